// Modules: their main forms, the links from the main window's controls to the shown form's
// actions, menus, and report commands.
#include "shell/ModuleClass.h"

#include "utils/Exceptions.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// A module form with a search edit as its focus proxy and two menu bars, only the first of them
// named "ModuleMenu", so the focus and menu lookups have one right answer.
class PickerForm : public QDialog
{
public:
    explicit PickerForm(const QString &name)
    {
        setObjectName(name);
        // The caption differs from the object name so a test can tell a lookup by name from one by
        // title.
        setWindowTitle(name + QStringLiteral(" caption"));
        search = new QLineEdit(this);
        setFocusProxy(search);
        first = new QMenuBar(this);
        // GetMainMenu must return this bar and not the unnamed second one.
        first->setObjectName(QStringLiteral("ModuleMenu"));
        second = new QMenuBar(this);
    }
    QLineEdit *search;
    QMenuBar *first;
    QMenuBar *second;
};

// A form with no menu bar and no focus proxy, used where lookups must come back null.
class OtherForm : public QDialog
{};

// A module with ID 2 and two main forms. The second form carries one child dialog, and the report
// page is the prefix of every report call.
class TestModule : public THVModuleClass
{
public:
    explicit TestModule(QWidget *owner)
        : THVModuleClass(owner, 2)
    {
        patients = new PickerForm(QStringLiteral("frmPatientPicker"));
        AddMainForm(patients);
        scripts = new PickerForm(QStringLiteral("frmScriptPicker"));
        // AddMainForm returns the form's family, and AddChild hangs a child form on it; that child
        // is what ChildFormCount(1) counts and what the module must free.
        AddMainForm(scripts)->AddChild(new QDialog);
        ReportPage = QStringLiteral("Dispensing");
    }
    void CreateReportPages() override {}
    void LoadReportPages() override { ReportsLoaded = true; }

    PickerForm *patients;
    PickerForm *scripts;
};

// The main window's navigation panel: shortcut buttons stacked in a column.
struct MainWindowStandIn
{
    // The three buttons go into the layout in this order, so row() shows any reordering done by
    // RefreshActions.
    MainWindowStandIn()
    {
        auto *layout = new QVBoxLayout(&window);
        for (const char *name : {"btnOther", "btnEditPatient", "btnDispense"}) {
            auto *button = new QPushButton(QLatin1String(name), &window);
            button->setObjectName(QLatin1String(name));
            layout->addWidget(button);
        }
        // The stacked widget is the dock that MountMainForms fills.
        pages = new QStackedWidget(&window);
    }
    QPushButton *button(const char *name) const
    {
        return window.findChild<QPushButton *>(QLatin1String(name));
    }
    // The index in the layout is the button's position in the column, from 0 at the top.
    int row(const char *name) const { return window.layout()->indexOf(button(name)); }

    QWidget window;
    QStackedWidget *pages;
};

TEST(ModuleClassTest, MainFormsByNameClassAndActiveControl)
{
    MainWindowStandIn main;
    TestModule module(&main.window);
    ASSERT_EQ(module.MainFormCount(), 2);
    // Names are matched regardless of case: the upper-case name still finds the form.
    EXPECT_EQ(module.GetMainFormByName(QStringLiteral("FRMPATIENTPICKER")), module.patients);
    EXPECT_EQ(module.GetMainFormByName(QStringLiteral("frmNoSuchForm")), nullptr);
    EXPECT_EQ(module.GetMainFormByClass<PickerForm>(), module.patients);
    EXPECT_EQ(module.GetMainFormByClass<OtherForm>(), nullptr);
    // The active control of a module form is its focus proxy.
    EXPECT_EQ(module.GetMainActiveControl(module.scripts), module.scripts->search);
    OtherForm stranger;
    // stranger has a line edit child but no focus proxy, and GetMainActiveControl still returns
    // null for it.
    new QLineEdit(&stranger);
    EXPECT_EQ(module.GetMainActiveControl(&stranger), nullptr);
    EXPECT_EQ(module.ChildFormCount(1), 1);
    EXPECT_EQ(THVModuleClass::GetMainMenu(module.patients), module.patients->first);
    EXPECT_EQ(THVModuleClass::GetMainMenu(&stranger), nullptr);

    // A family built with a caption sets that caption as the parent form's window title and leaves
    // ParentName empty.
    TModuleFormFamily named(new QDialog, QStringLiteral("Patients"));
    EXPECT_EQ(named.ParentForm()->windowTitle(), QStringLiteral("Patients"));
    EXPECT_TRUE(named.ParentName().isEmpty());
    EXPECT_EQ(module.patients->windowTitle(), QStringLiteral("frmPatientPicker caption"));
}

TEST(ModuleClassTest, MountingDocksTheFormsAndDestroyingFreesThemOnce)
{
    MainWindowStandIn main;
    // QPointer turns null when its object is deleted, which shows whether the module freed the
    // forms.
    QPointer<QWidget> patients;
    QPointer<QWidget> child;
    {
        TestModule module(&main.window);
        patients = module.patients;
        child = module.GetChildForm(1, 0);
        module.MountMainForms(main.pages);
        EXPECT_EQ(main.pages->count(), 2);
        EXPECT_EQ(module.patients->parentWidget(), main.pages);
        // Dismounting empties the stack and hides the forms, but keeps them alive for the next
        // mount.
        module.DismountMainForms();
        EXPECT_EQ(main.pages->count(), 0);
        EXPECT_TRUE(module.patients->isHidden());
        // The forms are docked again before the module goes out of scope, so its destructor must
        // free forms that sit in another widget. The pointers turn null, the stack empties, and
        // each form is deleted once.
        module.MountMainForms(main.pages);
    }
    EXPECT_TRUE(patients.isNull());
    EXPECT_TRUE(child.isNull());
    EXPECT_EQ(main.pages->count(), 0);
}

TEST(ModuleClassTest, ActionLinksBindControlsKeepingTheirCaptions)
{
    MainWindowStandIn main;
    TestModule module(&main.window);
    main.window.show();
    QAction edit(QStringLiteral("&Edit"));
    QAction dispense(QStringLiteral("Dispense"));
    // The action starts disabled, so the test can show that its linked button copies the state.
    dispense.setEnabled(false);
    int edits = 0;
    QObject::connect(&edit, &QAction::triggered, [&] { ++edits; });

    // Without links, refreshing leaves the column as it was built.
    module.RefreshActions(module.patients); // no links: nothing changes
    EXPECT_EQ(main.row("btnOther"), 0);

    module.AddActionLink(QStringLiteral("btnEditPatient"), &edit);
    // A link to a button the window does not have is skipped; the two real links still take rows 0
    // and 1.
    module.AddActionLink(QStringLiteral("btnNotOnTheWindow"), &edit);
    module.AddActionLink(QStringLiteral("btnDispense"), &dispense);
    module.RefreshActions(module.patients);
    // The linked buttons come first, in the order of their links, with their own captions.
    EXPECT_EQ(main.row("btnEditPatient"), 0);
    EXPECT_EQ(main.row("btnDispense"), 1);
    EXPECT_EQ(main.row("btnOther"), 2);
    // The button keeps its own text rather than the action's "&Edit".
    EXPECT_EQ(main.button("btnEditPatient")->text(), QStringLiteral("btnEditPatient"));
    EXPECT_FALSE(main.button("btnDispense")->isEnabled());
    // Clicking the linked button triggers the action once.
    main.button("btnEditPatient")->click();
    EXPECT_EQ(edits, 1);

    // The control follows its action.
    dispense.setEnabled(true);
    EXPECT_TRUE(main.button("btnDispense")->isEnabled());
    edit.setVisible(false);
    EXPECT_TRUE(main.button("btnEditPatient")->isHidden());

    // Clearing with true drops every link and hides the buttons that were linked.
    module.ClearActionLinks(true);
    EXPECT_EQ(module.ActionLinkCount(), 0);
    EXPECT_TRUE(main.button("btnDispense")->isHidden());
}

// LoadMenuActions inserts each action above the menu's first entry, so {A, B} ends as B, A, then
// the existing entry.
TEST(ModuleClassTest, MenuActionsGoOnTopInReverseOrder)
{
    MainWindowStandIn main;
    TestModule module(&main.window);
    QMenu menu;
    menu.addAction(QStringLiteral("Existing"));
    QAction a(QStringLiteral("A"));
    QAction b(QStringLiteral("B"));
    module.LoadMenuActions({&a, &b}, &menu);
    QStringList texts;
    for (QAction *action : menu.actions())
        texts.append(action->text());
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Existing")}));
}

TEST(ModuleClassTest, ReportCommandsGoToTheReportManagerWithTheModulePage)
{
    // Records every call from the module as one string, in order, so a single comparison checks
    // page, arguments and sequence.
    struct Recorder : TReportManagerLink
    {
        void ExecuteReport(const QString &page, TReportExecution action, const QString &name,
                           const QString &email, const QVariant &key,
                           const QString &keyName) override
        {
            // The layout is page, action number, name, email, then keyName=key; a print has no
            // email, which leaves two spaces in "Label  SCRIPT_ID=7".
            calls.append(QStringLiteral("%1 %2 %3 %4 %5=%6")
                             .arg(page)
                             .arg(int(action))
                             .arg(name, email, keyName, key.toString()));
        }
        void SetParameterValue(const QString &page, const QString &name,
                               const QVariant &value) override
        {
            calls.append(page + QLatin1Char(' ') + name + QLatin1Char('=') + value.toString());
        }
        void ShowMyself(const QString &page, int index) override
        {
            calls.append(page + QStringLiteral(" show %1").arg(index));
        }
        QStringList calls;
    } recorder;

    MainWindowStandIn main;
    TestModule module(&main.window);
    // With no report manager registered, a report command throws.
    EXPECT_THROW(module.PrintReport(QStringLiteral("Label"), QStringLiteral("SCRIPT_ID"), 7),
                 Exception);

    // Registration is global, so the recorder is taken out again before it goes out of scope.
    TReportManagerLink::Register(&recorder);
    // PrintReport goes out as action 0 and EmailReport as action 4, each with the module's report
    // page "Dispensing" in front.
    module.PrintReport(QStringLiteral("Label"), QStringLiteral("SCRIPT_ID"), 7);
    module.EmailReport(QStringLiteral("Statement"), QStringLiteral("ACCOUNT_ID"),
                       QStringLiteral("A1"), QStringLiteral("a@b.example"));
    module.SetParameterValue(QStringLiteral("FROMDATE"), QStringLiteral("2026-12-01"));
    module.ShowReportManager();
    TReportManagerLink::Register(nullptr);
    EXPECT_EQ(recorder.calls,
              (QStringList{QStringLiteral("Dispensing 0 Label  SCRIPT_ID=7"),
                           QStringLiteral("Dispensing 4 Statement a@b.example ACCOUNT_ID=A1"),
                           QStringLiteral("Dispensing FROMDATE=2026-12-01"),
                           QStringLiteral("Dispensing show 0")}));
}

} // namespace
