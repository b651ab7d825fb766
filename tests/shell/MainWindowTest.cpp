// The main window with a module: docking its forms, the forms tree, the remembered page and
// form, merged menus and the shortcut buttons bound to the shown form's actions.
#include "common/TestDatabase.h"

#include "platform/Dialogs.h"
#include "shell/MainWindow.h"
#include "shell/ModuleClass.h"
#include "data/RuntimeData.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// A browse form with its own menus and the two actions the shortcut buttons run.
class BrowseForm : public QDialog
{
public:
    BrowseForm(const QString &name, const QString &caption)
    {
        setObjectName(name);
        setWindowTitle(caption);
        search = new QLineEdit(this);
        setFocusProxy(search);
        auto *menus = new QMenuBar(this);
        for (auto [title, group] :
             {std::pair{"&File", 0}, std::pair{"&Edit", 2}, std::pair{"Dispense", 3}})
            menus->addMenu(QLatin1String(title))->menuAction()->setProperty("groupIndex", group);
        scripts = new QAction(QStringLiteral("Scripts"), this);
        addScript = new QAction(QStringLiteral("Add Script"), this);
        addScript->setEnabled(false);
    }
    QLineEdit *search;
    QAction *scripts;
    QAction *addScript;
};

class FakeDispenseModule : public THVModuleClass
{
public:
    explicit FakeDispenseModule(QWidget *owner)
        : THVModuleClass(owner, 2)
    {
        AddMainForm(new BrowseForm(QStringLiteral("frmPatientPicker"), QStringLiteral("Patients")));
        AddMainForm(new BrowseForm(QStringLiteral("frmOther"), QStringLiteral("Other")));
    }
    void CreateReportPages() override {}
    void LoadReportPages() override { ++loads; }
    void RefreshActions(QWidget *activeForm) override
    {
        ClearActionLinks(false);
        if (auto *form = dynamic_cast<BrowseForm *>(activeForm)) {
            AddActionLink(QStringLiteral("tbDispenseViewRx"), form->scripts);
            AddActionLink(QStringLiteral("tbDispenseAddRx"), form->addScript);
            AddActionLink(QStringLiteral("tbDispenseOutsideRepeat"), form->addScript);
        }
        THVModuleClass::RefreshActions(activeForm);
    }
    int loads = 0;
};

class MainWindowTest : public ::testing::Test
{
protected:
    MainWindowTest()
    {
        dialogs::ResetForTesting();
        TfrmMainLite::RegisterModule(
            2, [](TfrmMainLite *window) { return std::make_unique<FakeDispenseModule>(window); });
        runtime.DatabaseName = QStringLiteral("harbourside");
    }

    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction *menu : window->MirrowMenu()->actions())
            titles.append(menu->text());
        return titles;
    }

    corvane::test::TempDataFolder folder;
    TRuntimeData runtime;
    std::unique_ptr<TfrmMainLite> window = [this] {
        auto w = std::make_unique<TfrmMainLite>(&runtime);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }();
};

TEST_F(MainWindowTest, FirstShowDocksTheModuleAndSelectsTheFirstForm)
{
    runtime.SetDesktopOption(1, 5); // a page that no longer exists
    window->show();
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral(" / Database: HARBOURSIDE")));
    EXPECT_EQ(window->NavPanel()->currentIndex(), 0);
    ASSERT_NE(window->ActiveModule(), nullptr);
    EXPECT_EQ(window->PcMain()->count(), 2);
    EXPECT_EQ(window->ModuleFormsTree()->topLevelItemCount(), 2);
    EXPECT_EQ(window->ModuleFormsTree()->currentItem()->text(0), QStringLiteral("Patients"));
    EXPECT_EQ(window->PcMain()->currentWidget()->objectName(), QStringLiteral("frmPatientPicker"));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("PanelHeader"))->text(),
              QStringLiteral("Patients"));
    // The form's File replaces the window's; its Edit and Dispense come before Tools and Help.
    EXPECT_EQ(menuTitles(), (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                         QStringLiteral("Dispense"), QStringLiteral("&Tools"),
                                         QStringLiteral("&Help")}));
    EXPECT_NE(window->MirrowMenu()->actions().first()->menu()->title(), QString());

    // The shortcut buttons run the form's actions and keep their own captions.
    QPushButton *viewRx = window->ShortcutButton(QStringLiteral("tbDispenseViewRx"));
    QPushButton *addRx = window->ShortcutButton(QStringLiteral("tbDispenseAddRx"));
    EXPECT_EQ(viewRx->text(), QStringLiteral("Browse All Scripts - F4"));
    EXPECT_TRUE(viewRx->isEnabled());
    EXPECT_FALSE(addRx->isEnabled());
    auto *form = static_cast<BrowseForm *>(window->PcMain()->currentWidget());
    int opened = 0;
    QObject::connect(form->scripts, &QAction::triggered, [&] { ++opened; });
    viewRx->click();
    EXPECT_EQ(opened, 1);

    // Bound again after the module is activated again, a click still runs the action once.
    window->ActivateModule(2);
    viewRx->click();
    EXPECT_EQ(opened, 2);
}

TEST_F(MainWindowTest, RememberedFormAndReactivation)
{
    runtime.SetActiveModuleForm(2, 1);
    window->show();
    EXPECT_EQ(window->ModuleFormsTree()->currentItem()->text(0), QStringLiteral("Other"));

    // Choosing the first form is remembered.
    window->ModuleFormsTree()->setCurrentItem(window->ModuleFormsTree()->topLevelItem(0));
    EXPECT_EQ(runtime.GetActiveModuleForm(2), 0);

    // Activating the active module again docks its forms afresh.
    auto *module = static_cast<FakeDispenseModule *>(window->ActiveModule());
    const int loads = module->loads;
    window->ActivateModule(2);
    EXPECT_EQ(module->loads, loads + 1);
    EXPECT_EQ(window->PcMain()->count(), 2);
    EXPECT_EQ(window->ModuleFormsTree()->currentItem()->text(0), QStringLiteral("Patients"));

    // An out-of-range remembered form falls back to the first.
    runtime.SetActiveModuleForm(2, 9);
    window->ActivateModule(2);
    EXPECT_EQ(window->ModuleFormsTree()->currentItem()->text(0), QStringLiteral("Patients"));
}

} // namespace
