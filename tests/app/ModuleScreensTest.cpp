// The dispensing module's screens as they meet the shell and the other modules: its patient
// list docked in the main window with the shortcut buttons, the products and generics it opens,
// the product lookup of its report parameters, and its page of workstation settings in the
// system options dialog.
#include "common/ScreenFixture.h"

#include "dispense/DispenseModule.h"
#include "dispense/DispenseSettingsPage.h"
#include "forms/ScreenContext.h"
#include "patients/PatientPicker.h"
#include "patients/Patients.h"
#include "platform/Settings.h"
#include "products/Generics.h"
#include "products/GenericsManager.h"
#include "products/ProductPicker.h"
#include "products/ProductSelector.h"
#include "products/ProductSelectorData.h"
#include "products/Products.h"
#include "shell/MainWindow.h"
#include "shell/SettingsForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

class ModuleScreensTest : public corvane::test::ScreenFixture
{
protected:
    ~ModuleScreensTest() override { SetModalRunnerForTesting({}); }

    // The program's window with the dispensing module, shown as start-up shows it.
    std::unique_ptr<TfrmMainLite> showMainWindow()
    {
        TfrmMainLite::RegisterModule(TDispenseModule::ModuleId, [](TfrmMainLite *owner) {
            return std::make_unique<TDispenseModule>(owner, RequireScreenContext().Connector());
        });
        auto window = std::make_unique<TfrmMainLite>(&runtime);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        return window;
    }
};

TEST_F(ModuleScreensTest, MainWindowShowsThePatientListWithItsShortcuts)
{
    auto window = showMainWindow();
    auto *module = dynamic_cast<TDispenseModule *>(window->ActiveModule());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(window->PcMain()->currentWidget(), module->PatientPicker());
    QPushButton *viewRx = window->ShortcutButton(QStringLiteral("tbDispenseViewRx"));
    EXPECT_EQ(viewRx->text(), QStringLiteral("Browse All Scripts - F4"));
    EXPECT_FALSE(viewRx->isEnabled()); // no patient is listed yet
    module->PatientPicker()->SearchEdit()->setText(QStringLiteral("SMITH MARY"));
    QTest::keyClick(module->PatientPicker()->SearchEdit(), Qt::Key_Return);
    EXPECT_TRUE(viewRx->isEnabled());
    EXPECT_TRUE(window->ShortcutButton(QStringLiteral("tbDispenseAddRx"))->isEnabled());

    // F4 and F5 from the list open the patient's scripts and a new script.
    QStringList shown;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        shown << QString::fromLatin1(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    module->PatientPicker()->ListGrid()->setFocus();
    QTest::keyClick(module->PatientPicker()->ListGrid(), Qt::Key_F4);
    dialogs::TakeShownTexts();
    QTest::keyClick(module->PatientPicker()->ListGrid(), Qt::Key_F5);
    SetModalRunnerForTesting({});
    EXPECT_EQ(shown, (QStringList{QStringLiteral("corvane::TfrmScriptPicker"),
                                  QStringLiteral("corvane::TfrmScriptDialog")}));

    // Find Script No opens the script; a text that is no number is refused.
    const QString script = stored("SELECT SCRIPT_ID FROM SCRIPTS ORDER BY SCRIPT_ID LIMIT 1");
    QString opened;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        dialog.show();
        opened = dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    dialogs::QueueInput(script);
    window->ShortcutButton(QStringLiteral("tbDispenseFindScript"))->click();
    SetModalRunnerForTesting({});
    EXPECT_EQ(opened, QStringLiteral("Script 00") + script);
    dialogs::TakeShownTexts();
    dialogs::QueueInput(QStringLiteral("12a"));
    window->ShortcutButton(QStringLiteral("tbDispenseFindScript"))->click();
    EXPECT_EQ(dialogs::TakeShownTexts().last(),
              QStringLiteral("'12a' is not a valid integer value"));
    dialogs::QueueInput(std::nullopt);
    window->ShortcutButton(QStringLiteral("tbDispenseFindScript"))->click();
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList{QStringLiteral("Script No")});

    // Every menu of the window has its own mnemonic, and no command's Alt shortcut takes one.
    QSet<QChar> mnemonics;
    for (QAction *menu : window->MirrowMenu()->actions()) {
        if (!menu->isVisible() || menu->isSeparator())
            continue;
        const qsizetype amp = menu->text().indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << qPrintable(menu->text());
        const QChar letter = menu->text().at(amp + 1).toUpper();
        EXPECT_FALSE(mnemonics.contains(letter)) << qPrintable(menu->text());
        mnemonics.insert(letter);
    }
    for (QAction *action : window->findChildren<QAction *>()) {
        const QKeySequence key = action->shortcut();
        if (key.isEmpty() || key[0].keyboardModifiers() != Qt::AltModifier ||
            key[0].key() > 0xffff) // Alt with a function key (Alt+F4) is no mnemonic
            continue;
        const QChar letter = QChar(int(key[0].key())).toUpper();
        EXPECT_FALSE(mnemonics.contains(letter)) << qPrintable(action->objectName());
    }
    EXPECT_EQ(module->PatientPicker()->Action(QStringLiteral("actEdit"))->shortcut(),
              QKeySequence(Qt::Key_F2));
    // Exit works with the list empty.
    module->PatientPicker()->Patients()->qryPatientsBrowse.Close();
    EXPECT_TRUE(module->PatientPicker()->Action(QStringLiteral("actExit"))->isEnabled());

    // File > Exit of the docked list closes the program's window, not just the page.
    module->PatientPicker()->Action(QStringLiteral("actExit"))->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(module->PatientPicker()->isHidden());
}

TEST_F(ModuleScreensTest, MainWindowOpensProductsAndGenericsManager)
{
    auto window = showMainWindow();
    QStringList opened;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        opened << dialog.objectName();
        dialog.show();
        if (auto *products = dynamic_cast<TfrmProducts *>(&dialog)) {
            EXPECT_TRUE(products->Products().qryProductsBrowse.Active());
        }
        if (auto *generics = dynamic_cast<TfrmGenericsManager *>(&dialog)) {
            EXPECT_TRUE(generics->Generics().qryGenerics.Active());
        }
        return int(QDialog::Rejected);
    });
    QPushButton *drugs = window->ShortcutButton(QStringLiteral("tbDispenseViewDrugs"));
    ASSERT_TRUE(drugs->isEnabled());
    drugs->click();
    QAction *generics = window->findChild<QAction *>(QStringLiteral("actGenericsManager"));
    ASSERT_TRUE(generics->isEnabled());
    generics->trigger();
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("frmProducts"), QStringLiteral("frmGenericsManager")}));
}

// Report parameters that name a product are filled by picking in the selector.
TEST_F(ModuleScreensTest, DispensingLookupOfAProduct)
{
    TLookupMgr lookups;
    QTimer::singleShot(0, [this] {
        auto *selector = qobject_cast<TfrmProductSelector *>(QApplication::activeModalWidget());
        ASSERT_NE(selector, nullptr);
        selector->UserValues()
            ->item(0, TdmProductSelector::uvName)
            ->setText(QStringLiteral("AMOXIL"));
        selector->Find();
        selector->Select();
    });
    const QVariant key = lookups.LookupKey(2);
    EXPECT_EQ(key.toString(),
              stored("select min(PRODUCT_ID) from PRODUCTPICKERBYSTORE where BRAND = 'AMOXIL' "
                     "and STORE_ID = '00'"));
    EXPECT_EQ(lookups.DisplayValue(), QStringLiteral("AMOXIL"));
}

// The default script label is chosen from the dispensing report page, on the page the
// dispensing module adds to the system options dialog under its section.
TEST_F(ModuleScreensTest, DefaultScriptLabelIsChosenFromTheDispensingReportPage)
{
    auto open = [this] {
        return std::make_unique<TfrmSettingsNEW>(
            nullptr, main, QString(), [](int moduleID, QWidget *parent) -> TModuleSettingsPage * {
                return moduleID == TDispenseModule::ModuleId ? new TDispenseSettingsPage(parent)
                                                             : nullptr;
            });
    };
    {
        // No report list: the choice says why it is empty, and Save stores no choice.
        platform::openSettings()->setValue(QStringLiteral("DefaultReports/ScriptLabel"), 7);
        auto form = open();
        auto *choice = form->findChild<QComboBox *>(QStringLiteral("ScriptLabelChoice"));
        ASSERT_NE(choice, nullptr);
        EXPECT_FALSE(choice->isEnabled());
        auto *note = form->findChild<QLabel *>(QStringLiteral("ScriptLabelNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->text().contains(QStringLiteral("lists no reports")));
        form->done(QDialog::Accepted);
    }
    EXPECT_EQ(platform::openSettings()->value(QStringLiteral("DefaultReports/ScriptLabel")).toInt(),
              7);
    QDir().mkpath(TRuntimeData::ReportFolder());
    QFile list(QDir(TRuntimeData::ReportFolder()).filePath(QStringLiteral("ReportDefines.dat")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[REPORTNAMEPAGES]\nBasic=rpDispP1\nStock=rpStockP1\nMulti=rpDispP1\n\n"
               "[Basic]\nReportName=Script Label\nReportFile=Label.fr3\n\n"
               "[Stock]\nReportName=Stock\nReportFile=Stock.fr3\n\n"
               "[Multi]\nReportName=Script Label (Multi-part)\nReportFile=Multi.fr3\n");
    list.close();

    {
        auto form = open();
        ASSERT_TRUE(form->SelectSection(QStringLiteral("Dispense")));
        ASSERT_TRUE(form->actClientSettings()->isEnabled());
        form->actClientSettings()->trigger();
        EXPECT_EQ(form->ActivePage(), TfrmSettingsNEW::epClient);
        auto *choice = form->findChild<QComboBox *>(QStringLiteral("ScriptLabelChoice"));
        ASSERT_NE(choice, nullptr);
        ASSERT_EQ(choice->count(), 2);
        EXPECT_EQ(choice->currentIndex(), 0);
        EXPECT_EQ(choice->itemText(1), QStringLiteral("Script Label (Multi-part)"));
        choice->setCurrentIndex(1);
        form->done(QDialog::Accepted);
    }
    EXPECT_EQ(platform::openSettings()->value(QStringLiteral("DefaultReports/ScriptLabel")).toInt(),
              1);
    // The next dialog shows the stored choice; Cancel keeps it.
    auto form = open();
    auto *choice = form->findChild<QComboBox *>(QStringLiteral("ScriptLabelChoice"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentIndex(), 1);
    choice->setCurrentIndex(0);
    form->done(QDialog::Rejected);
    EXPECT_EQ(platform::openSettings()->value(QStringLiteral("DefaultReports/ScriptLabel")).toInt(),
              1);
}

} // namespace
