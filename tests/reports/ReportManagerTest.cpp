// The report manager and its pickers: pages, the selected report, reports run by name for one
// key, mail files, printers kept with layouts, the keys of the window and the module link.
#include "common/ScreenFixture.h"

#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "forms/BaseForms.h"
#include "platform/AppFolders.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"
#include "reportengine/ReportHandlerFR.h"
#include "reports/ParameterGrid.h"
#include "reports/ReportManager.h"
#include "reports/ReportPicker.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Records each run: the report, the action and the values; a mail run writes its file.
class RecordingHandler : public TReportHandler
{
public:
    // The owner is null, so the handler stands alone. Each run adds one line made of the report
    // name, the action as an int, and each parameter's name=value. For example, Receipt previewed
    // with key 1001 gives "Receipt 1 SCRIPT_ID=1001". The expectations below read 0 for a print, 1
    // for a preview and 4 for a mail.
    RecordingHandler()
        : TReportHandler(nullptr)
    {
        // The lambda reads ReportDef and ParamValues at the time of the run, so it records
        // whatever report and values the manager put into the handler just before executing.
        OnExecute = [this](TReportExecution action) {
            QString line = ReportDef().ReportName + QLatin1Char(' ') + QString::number(int(action));
            for (int index = 0; index < ParamValues()->Count(); ++index)
                line += QLatin1Char(' ') + ParamValues()->Items(index).ParameterName +
                        QLatin1Char('=') + ParamValues()->Items(index).ParameterValue.toString();
            runs.append(line);
            // A mail run must leave a file at OutputFileName, because the fixture's mail editor
            // checks that the file exists. The bytes written are only a marker.
            if (action == TReportExecution::execEmail) {
                QFile file(OutputFileName());
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("%PDF");
            }
        };
    }
    // Both overrides return empty values, so this handler names no printer and supplies default
    // margins for every report.
    QString ReportPrinter(const TReportItem &, const QString &) override { return {}; }
    TReportMargins LoadPageSettings(const TReportItem &) override { return {}; }

    // One line per execution in call order; tests compare the whole list, so an extra or missing
    // run fails them.
    QStringList runs;
};

// Builds page rpDisp with two reports, Label and Receipt, each holding SCRIPT_ID with default "1".
// It also installs a mail editor that records each mail instead of opening one.
class ReportManagerTest : public ::testing::Test
{
protected:
    ReportManagerTest()
    {
        // The parameter is declared once on the manager; each report then takes it with default
        // "1", which is why runs without a key show SCRIPT_ID=1.
        defs.NewParameter(QStringLiteral("SCRIPT_ID"), QStringLiteral("Script"),
                          TReportParameterType::rptText);
        for (const char *name : {"Label", "Receipt"}) {
            TReportItem *item = defs.NewReport(QLatin1String(name), QStringLiteral("x.fr3"));
            defs.AddParameterByName(*item, QStringLiteral("SCRIPT_ID"), QStringLiteral("1"));
        }
        // The fixture owns the picker through ownedPicker; picker is a plain pointer to it for the
        // tests.
        ownedPicker = std::make_unique<TfrmHVReportDefPicker>(&defs);
        picker = ownedPicker.get();
        picker->setWindowTitle(QStringLiteral("Dispensing"));
        manager.LoadReportPage(picker, QStringLiteral("rpDisp"));
        // The mail editor is global, so it is set here and cleared in the destructor. Each mail
        // adds "file name, address, subject" to mails and its full path to mailFiles, so a test
        // can later check that the file is gone. The file must exist while the editor runs, and
        // the editor returns true for every mail.
        TdmReportTools::SetMailEditor([this](const TReportMail &mail) {
            mails.append(QFileInfo(mail.FileName).fileName() + QLatin1Char(' ') +
                         mail.EmailAddress + QLatin1Char(' ') + mail.Subject);
            mailFiles.append(mail.FileName);
            EXPECT_TRUE(QFile::exists(mail.FileName));
            return true;
        });
    }
    // Both hooks are global and the mail editor captures this fixture; resetting them keeps a
    // later test from calling into a destroyed fixture.
    ~ReportManagerTest() override
    {
        TdmReportTools::SetMailEditor({});
        SetModalRunnerForTesting({});
    }

    corvane::test::TempDataFolder folder;
    // Members are initialised in declaration order, so the temporary folder exists before the demo
    // database is copied into it, and main is built before connected runs.
    QString path = corvane::test::copyOfDemoDatabase(folder.databasePath());
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    // The manager opens its options on the connected database.
    bool connected = (dialogs::ResetForTesting(), main.ConnectDatabase(QString(), path), true);
    corvane::test::ScreenContextScope screen{runtime, meta, main};
    RecordingHandler handler;
    // defs and empty share the recording handler, so runs from either page land in handler.runs;
    // empty gets no reports at all.
    TReportDefManager defs{nullptr, QStringLiteral("rpDisp"), &handler};
    TReportDefManager empty{nullptr, QStringLiteral("rpEmpty"), &handler};
    // Declared last of these members, so the database is already connected when the manager is
    // built.
    TfrmReportManager manager{main.DataConnector()};
    // Pickers belong to their modules; the manager hands them back when unloaded.
    std::unique_ptr<TfrmHVReportDefPicker> ownedPicker;
    TfrmHVReportDefPicker *picker = nullptr;
    QStringList mails, mailFiles;
};

// LoadReportPage returns the new page's index: rpDisp took 0 in the fixture, so rpEmpty gets 1.
// Name lookup ignores case ("RPEMPTY" finds 1), and an unknown page gives -1 or an empty name
// list.
TEST_F(ReportManagerTest, PagesFollowTheCategoryListAndAnEmptyPageDisablesTheToolbar)
{
    // Allocated with new because the manager reparents it while loaded; after UnLoadReportPage its
    // parent is null again and the test deletes it itself.
    auto *emptyPicker = new TfrmHVReportDefPicker(&empty);
    emptyPicker->setWindowTitle(QStringLiteral("Nothing"));
    EXPECT_EQ(manager.LoadReportPage(emptyPicker, QStringLiteral("rpEmpty")), 1);
    EXPECT_EQ(manager.FindReportPageByName(QStringLiteral("RPEMPTY")), 1);
    EXPECT_EQ(manager.FindReportPageByName(QStringLiteral("rpNone")), -1);
    EXPECT_EQ(manager.ReportNameList(QStringLiteral("rpDisp")),
              (QStringList{QStringLiteral("Label"), QStringLiteral("Receipt")}));
    EXPECT_TRUE(manager.ReportNameList(QStringLiteral("rpNone")).isEmpty());

    // An empty list selects nothing, and nothing can run from it.
    EXPECT_EQ(emptyPicker->ReportList()->currentRow(), -1);
    EXPECT_EQ(emptyPicker->ActiveReportDef(), nullptr);
    // Switching to the empty page disables the toolbar, and ExecuteReport then records no run.
    manager.CategoryListClick(1);
    EXPECT_EQ(manager.ActivePicker(), emptyPicker);
    EXPECT_FALSE(manager.Toolbar()->isEnabled());
    manager.ExecuteReport(TReportExecution::execPreview);
    EXPECT_TRUE(handler.runs.isEmpty());

    // Back on page 0 the first report, Label, is selected without any click.
    manager.CategoryListClick(0);
    EXPECT_EQ(manager.ActivePicker(), picker);
    EXPECT_TRUE(manager.Toolbar()->isEnabled());
    EXPECT_EQ(picker->ActiveReportDef()->ReportName, QStringLiteral("Label"));

    // Unloading removes both the page and its category line, leaving 1 of each.
    manager.UnLoadReportPage(QStringLiteral("rpEmpty"));
    EXPECT_EQ(manager.PageCount(), 1);
    EXPECT_EQ(manager.CategoryList()->count(), 1);
    EXPECT_EQ(emptyPicker->parent(), nullptr);
    delete emptyPicker;
}

// Module forms run a report by name for one key; a name the page does not have is an error the
// user sees and runs nothing.
// Opened on a page name no page has: the first page shows with no category line chosen, also
// once the window is shown; choosing a line from the keyboard then selects it as usual.
TEST_F(ReportManagerTest, UnknownPageNameLeavesNoCategoryChosen)
{
    auto *emptyPicker = new TfrmHVReportDefPicker(&empty);
    emptyPicker->setWindowTitle(QStringLiteral("Nothing"));
    manager.LoadReportPage(emptyPicker, QStringLiteral("rpEmpty"));
    QListWidget *categories = manager.CategoryList();
    // Both an unknown name and an empty name are tried; each time the first page becomes active
    // while the category list shows no current row and no selection, even after show().
    for (const QString &page : {QStringLiteral("rpNone"), QString()}) {
        manager.SetActiveReport(page, 0);
        manager.show();
        EXPECT_EQ(manager.ActivePicker(), picker) << page.toStdString();
        EXPECT_EQ(categories->currentRow(), -1) << page.toStdString();
        EXPECT_TRUE(categories->selectedItems().isEmpty()) << page.toStdString();
        manager.hide();
    }
    manager.show();
    // With focus on the list, moving the current row to 1 switches to the empty page, just as a
    // keyboard choice would.
    categories->setFocus();
    categories->setCurrentRow(1);
    EXPECT_EQ(manager.ActivePicker(), emptyPicker);
    EXPECT_EQ(categories->currentRow(), 1);
    // A known name selects its line.
    manager.hide();
    // A known name with report index 1 selects category row 0 and the second report, Receipt.
    manager.SetActiveReport(QStringLiteral("rpDisp"), 1);
    manager.show();
    EXPECT_EQ(categories->currentRow(), 0);
    EXPECT_EQ(picker->ReportList()->currentRow(), 1);
    manager.hide();
    manager.UnLoadReportPage(QStringLiteral("rpEmpty"));
    delete emptyPicker;
}

TEST_F(ReportManagerTest, NamedReportsRunWithTheirKeyOrAreReportedMissing)
{
    // The report name is matched without case ("receipt" finds Receipt), and the key replaces the
    // default 1. A preview records action 1 and a print records 0.
    EXPECT_TRUE(manager.PreviewReport(QStringLiteral("rpDisp"), QStringLiteral("receipt"),
                                      QStringLiteral("SCRIPT_ID"), 1001));
    EXPECT_TRUE(manager.PrintReport(QStringLiteral("rpDisp"), QStringLiteral("Label"),
                                    QStringLiteral("SCRIPT_ID"), 7));
    EXPECT_EQ(handler.runs, (QStringList{QStringLiteral("Receipt 1 SCRIPT_ID=1001"),
                                         QStringLiteral("Label 0 SCRIPT_ID=7")}));
    // Drains the messages from earlier steps so each check below sees only its own message.
    dialogs::TakeShownTexts();

    // Each entry pairs a lookup that fails, first on the report name and then on the page name,
    // with the exact message the user is shown.
    const struct
    {
        const char *page, *report, *message;
    } missing[] = {{"rpDisp", "Invoice", "Report not found: Invoice"},
                   {"rpNone", "Label", "Report page not found: rpNone"}};
    for (const auto &entry : missing) {
        EXPECT_FALSE(manager.PreviewReport(QLatin1String(entry.page), QLatin1String(entry.report),
                                           QStringLiteral("SCRIPT_ID"), 1));
        EXPECT_EQ(dialogs::TakeShownTexts(), QStringList(QLatin1String(entry.message)));
    }
    // Still two runs: failed lookups execute nothing.
    EXPECT_EQ(handler.runs.size(), 2);
}

// Mail files are made in a private folder under the report's name and removed after the mail
// editor is done; a named report mails itself, not the report the picker shows.
TEST_F(ReportManagerTest, MailedReportsAreTheOnesNamedAndTheirFilesAreRemoved)
{
    // The picker shows Label (index 0) while the mail below names Receipt, so the test can tell
    // which report was mailed.
    picker->SelectReport(0);
    EXPECT_TRUE(manager.EmailReport(QStringLiteral("rpDisp"), QStringLiteral("Receipt"),
                                    QStringLiteral("SCRIPT_ID"), 55,
                                    QStringLiteral("pat@example.org")));
    // ExecuteReport mails the report the picker shows, Label with its default key 1, to the
    // manager's own address.
    manager.SetEmailAddress(QStringLiteral("office@example.org"));
    manager.ExecuteReport(TReportExecution::execEmail);

    // Both runs record action 4. Each file name carries the page name and the report's index, so
    // Receipt at index 1 gives rpDisp.1_0.pdf and Label at index 0 gives rpDisp.0_0.pdf.
    EXPECT_EQ(handler.runs, (QStringList{QStringLiteral("Receipt 4 SCRIPT_ID=55"),
                                         QStringLiteral("Label 4 SCRIPT_ID=1")}));
    EXPECT_EQ(mails,
              (QStringList{QStringLiteral("rpDisp.1_0.pdf pat@example.org Report Attached"),
                           QStringLiteral("rpDisp.0_0.pdf office@example.org Report Attached")}));
    // The address of a module's mail is not kept for the next one.
    EXPECT_EQ(manager.EmailAddress(), QStringLiteral("office@example.org"));
    // Every mailed file has been deleted once the editor returned, and none was made in the
    // documents folder.
    for (const QString &file : mailFiles) {
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
        EXPECT_NE(QFileInfo(file).absolutePath(),
                  QDir(TdmReportTools::DocumentsFolder()).absolutePath());
    }
}

TEST_F(ReportManagerTest, ModulesReachTheManagerThroughTheLink)
{
    // The manager registers itself as the link's instance, so modules can reach it without holding
    // a pointer.
    ASSERT_EQ(TReportManagerLink::Instance(), &manager);
    // Prints Label with key 9 through the link; the key parameter's name comes last in this call.
    TReportManagerLink::Instance()->ExecuteReport(
        QStringLiteral("rpDisp"), TReportExecution::execPrint, QStringLiteral("Label"), QString(),
        9, QStringLiteral("SCRIPT_ID"));
    // Changes the stored default on page rpDisp; the check reads it back from Receipt (index 1).
    TReportManagerLink::Instance()->SetParameterValue(QStringLiteral("rpDisp"),
                                                      QStringLiteral("SCRIPT_ID"), 42);
    EXPECT_EQ(handler.runs, QStringList(QStringLiteral("Label 0 SCRIPT_ID=9")));
    EXPECT_EQ(defs.GetReportItem(1)->Parameters->GetDefaultValue(0).toInt(), 42);

    {
        // A newer manager takes over the link while it lives. When it is destroyed the link is
        // null rather than pointing back to the first manager, so the link keeps only the latest
        // instance.
        TfrmReportManager second(main.DataConnector());
        EXPECT_EQ(TReportManagerLink::Instance(), &second);
    }
    EXPECT_EQ(TReportManagerLink::Instance(), nullptr);
}

// Enter previews the selected report, Escape closes; a page name nobody has shows the first
// page without a category selected.
TEST_F(ReportManagerTest, TheWindowOpensOnThePageAskedAndAnswersEnterAndEscape)
{
    // Each case gives the page name asked for, the report index, the category row expected while
    // the dialog is open, and the line that Enter should record. "RPDISP" still finds row 0 and
    // Receipt; "rpNone" leaves row -1 and runs the first page's Label.
    const struct
    {
        const char *page;
        int report;
        int categoryRow;
        const char *run;
    } cases[] = {{"RPDISP", 1, 0, "Receipt 1 SCRIPT_ID=1"},
                 {"rpNone", 0, -1, "Label 1 SCRIPT_ID=1"}};
    for (const auto &entry : cases) {
        handler.runs.clear();
        // The value -2 tells "runner never called" apart from the -1 of an unchosen row.
        int categoryRow = -2;
        // The runner takes the place of the modal loop. It reads the category row while the dialog
        // is up, presses Return to preview (action 1) and Escape to close, then returns the
        // dialog's result.
        SetModalRunnerForTesting([&](QDialog &dialog) {
            categoryRow = manager.CategoryList()->currentRow();
            QTest::keyClick(&dialog, Qt::Key_Return);
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return dialog.result();
        });
        manager.ShowMyself(QLatin1String(entry.page), entry.report);
        EXPECT_EQ(categoryRow, entry.categoryRow) << entry.page;
        EXPECT_EQ(handler.runs, QStringList(QLatin1String(entry.run))) << entry.page;
    }
}

// The window opens on the report list; Tab walks from the categories into the page in reading
// order.
TEST_F(ReportManagerTest, KeyboardWalksTheWindowInReadingOrder)
{
    manager.show();
    // Activation is needed before focusWidget reports anything; the window's first focus is the
    // report list, not the categories.
    QApplication::setActiveWindow(&manager);
    EXPECT_EQ(QApplication::focusWidget(), picker->ReportList());
    manager.CategoryList()->setFocus();
    // Tab order runs from categories to the report list, then on to the parameter grid.
    QTest::keyClick(manager.CategoryList(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker->ReportList());
    QTest::keyClick(picker->ReportList(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker->sgReportParameters());
    manager.hide();
}

// A custom report runs over the template its options name, with the report's own data module
// and parameter values; without options that ask for a template the user is told how to set
// one up, and the options can be opened from the toolbar.
TEST_F(ReportManagerTest, CustomReportsRunOverTheirTemplateWithTheReportsData)
{
    // The data module is set on the main handler; the custom run below must report it as
    // data=dmDispense, so it reaches the handler the factory makes.
    QObject reportData;
    handler.SetDataModule(&reportData);
    picker->SelectReport(0);
    QStringList customRuns;
    // The factory makes a fresh RecordingHandler for each custom run and redirects its OnExecute
    // into customRuns, which leaves handler.runs empty throughout.
    manager.CreateTemplateHandler = [&customRuns](QObject *, TReportOptions &) {
        auto custom = std::make_unique<RecordingHandler>();
        // The raw pointer is valid only while the returned unique_ptr keeps the handler alive,
        // which covers every call of this lambda during that run.
        custom->OnExecute = [&customRuns, handler = custom.get()](TReportExecution action) {
            QString line = QStringLiteral("%1 %2 %3")
                               .arg(handler->ReportDef().ReportName)
                               .arg(int(action))
                               .arg(handler->ReportOptions().TemplateFile);
            for (int index = 0; index < handler->ParamValues()->Count(); ++index)
                line += QLatin1Char(' ') + handler->ParamValues()->Items(index).ParameterName +
                        QLatin1Char('=') +
                        handler->ParamValues()->Items(index).ParameterValue.toString();
            // Records the data module's object name, or "no data" when the handler has none.
            line += handler->DataModule()
                        ? QStringLiteral(" data=") + handler->DataModule()->objectName()
                        : QStringLiteral(" no data");
            customRuns.append(line);
        };
        return std::unique_ptr<TReportHandler>(std::move(custom));
    };
    // The name is set after the factory is installed but before any run; the lambda reads it at
    // run time, so the order does not matter.
    reportData.setObjectName(QStringLiteral("dmDispense"));

    // The options action must exist and be visible so the user can reach the options from the
    // toolbar.
    QAction *options = manager.findChild<QAction *>(QStringLiteral("TBXItem1"));
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());

    // Options are stored under "rpDisp.0", the page name with the index of Label, the report that
    // is selected.
    TdmReportOptions store(main.DataConnector());
    TReportOptions stored;
    stored.TemplateFile = QStringLiteral("label.rtf");
    const struct
    {
        bool save;
        int options;
        bool runs;
    } cases[] = {
        {false, 0, false},              // no options stored
        {true, 0, false},               // options without a custom template
        {true, roCustomTemplate, true}, // "Use Custom Template File"
    };
    // The cases must run in this order: the first relies on nothing having been saved yet, and the
    // options saved in one case stay stored for the next.
    for (const auto &entry : cases) {
        customRuns.clear();
        stored.Options = entry.options;
        if (entry.save) {
            ASSERT_TRUE(store.SaveReportOptions(QStringLiteral("rpDisp.0"), stored));
        }
        manager.ExecuteCustomReport(TReportExecution::execPreview);
        // Each pass drains the shown messages, so a message cannot carry over into the next case.
        const QStringList told = dialogs::TakeShownTexts();
        if (entry.runs) {
            // A successful run records the preview action 1, the stored template file, the default
            // key and the data module name.
            EXPECT_EQ(customRuns,
                      QStringList(QStringLiteral("Label 1 label.rtf SCRIPT_ID=1 data=dmDispense")));
            EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_TRUE(customRuns.isEmpty()) << entry.options;
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().contains(QLatin1String("Use Custom Template File")));
        }
    }
    EXPECT_TRUE(handler.runs.isEmpty());
}

TEST_F(ReportManagerTest, DefaultsAreBackedUpOnceAndRestored)
{
    // A second backup without a restore in between throws EInvalidValue.
    picker->BackupDefaultValues();
    EXPECT_THROW(picker->BackupDefaultValues(), EInvalidValue);
    // Page index 0 is rpDisp; this sets Label's default to 77.
    manager.SetParameterValue(0, QStringLiteral("SCRIPT_ID"), 77);
    EXPECT_EQ(defs.GetReportItem(0)->Parameters->GetDefaultValue(0).toInt(), 77);
    // Restoring puts back the backed-up "1" and clears the backup, so a new backup is allowed
    // afterwards.
    manager.RestoreDefaultParameters(QStringLiteral("rpDisp"));
    EXPECT_EQ(defs.GetReportItem(0)->Parameters->GetDefaultValue(0).toString(),
              QStringLiteral("1"));
    EXPECT_NO_THROW(picker->BackupDefaultValues());
}

// The same minimal layout, one page with a title band, is written for both Label.fr3 and
// Receipt.fr3 below.
const char *const kLayout = R"(<report title="Label">
  <page width="100" height="50"/>
  <band type="ReportTitle" height="5"><text width="50" height="5">Label</text></band>
</report>)";

// A printer chosen for a layout report is kept in its layout, so selecting the report again
// selects that printer; run-time list reports run through the manager too.
TEST_F(ReportManagerTest, PrintersAreKeptWithTheLayoutAndListReportsRun)
{
    const QString reports = platform::reportsFolder();
    QDir().mkpath(reports);
    // The file names match those given to NewReport below, so the layout handler finds a file for
    // each report.
    for (const char *name : {"Label.fr3", "Receipt.fr3"}) {
        QFile file(reports + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kLayout);
    }
    // RunTimeReport below needs this template in the reports folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_RUNTIME_TEMPLATE),
                            reports + QStringLiteral("RunTimeTemplate.fr3")));
    TReportHandlerFR layouts(nullptr);
    TReportDefManager layoutDefs(nullptr, QStringLiteral("rpLayouts"), &layouts);
    layoutDefs.NewReport(QStringLiteral("Label"), QStringLiteral("Label.fr3"));
    layoutDefs.NewReport(QStringLiteral("Receipt"), QStringLiteral("Receipt.fr3"));
    auto layoutPicker = std::make_unique<TfrmHVReportDefPicker>(&layoutDefs);
    // Loaded as page 1 (rpDisp is 0), then made active; Label, index 0, starts selected.
    manager.LoadReportPage(layoutPicker.get(), QStringLiteral("rpLayouts"));
    manager.CategoryListClick(1);

    // The combo box is filled by hand, so the test does not depend on which printers are
    // installed.
    manager.ReportPrinters()->addItem(QStringLiteral("Label Printer"));
    manager.ReportPrinters()->addItem(QStringLiteral("Office"));
    // Choosing a printer while Label is selected keeps it with Label's layout. Selecting Receipt
    // shows another printer, and returning to Label brings "Label Printer" back in both
    // CurrentPrinter and the combo box.
    manager.ReportPrintersChange(
        manager.ReportPrinters()->findText(QStringLiteral("Label Printer")));
    layoutPicker->SelectReport(1);
    EXPECT_NE(manager.CurrentPrinter(), QStringLiteral("Label Printer"));
    layoutPicker->SelectReport(0);
    EXPECT_EQ(manager.CurrentPrinter(), QStringLiteral("Label Printer"));
    EXPECT_EQ(manager.ReportPrinters()->currentText(), QStringLiteral("Label Printer"));

    TZQuery patients;
    patients.SetConnection(main.DataConnector()->DatabaseObject());
    patients.SetSQL(QStringLiteral("select SURNAME from PATIENTS"));
    patients.Open();
    int previews = 0;
    // The hook replaces the run-time handler's preview, so each preview with at least one page
    // raises the count instead of opening a window.
    manager.PrepareRunTimeHandler = [&previews](TReportHandlerFR &handler) {
        handler.Preview = [&previews](std::vector<TRenderedPage> pages, const TReportLayout &) {
            previews += pages.empty() ? 0 : 1;
        };
    };
    TReportManagerLink::Instance()->RunTimeReport(&patients, QStringLiteral("Patients"), true,
                                                  false);
    EXPECT_EQ(previews, 1);
}

// A process runs with the window closed to the user; a constraint the database refuses ends
// with the message, any other error goes on. An empty page offers nothing to run.
TEST_F(ReportManagerTest, ProcessesShowTheirProgressAndConstraintErrorsEndThere)
{
    // An empty process page leaves the toolbar disabled and no report selected once the page
    // change is handled.
    TfrmProcessManager processes(main.DataConnector());
    auto *emptyPicker = new TfrmHVReportDefPicker(&empty);
    processes.LoadReportPage(emptyPicker, QStringLiteral("prEmpty"));
    processes.pcReportsChange();
    EXPECT_FALSE(processes.Toolbar()->isEnabled());
    EXPECT_EQ(emptyPicker->ReportList()->currentRow(), -1);
    processes.UnLoadReportPage(QStringLiteral("prEmpty"));
    delete emptyPicker;

    // The same definitions are loaded under the process page name prDisp.
    const auto processPicker = std::make_unique<TfrmHVReportDefPicker>(&defs);
    processes.LoadReportPage(processPicker.get(), QStringLiteral("prDisp"));
    processes.pcReportsChange();
    EXPECT_TRUE(processes.Toolbar()->isEnabled());
    QStringList seen;
    std::function<void()> fail;
    // Replaces the recording with a line of action, status text and Close-button state taken
    // during the run; fail, when set, throws from inside the run.
    handler.OnExecute = [&](TReportExecution action) {
        seen.append(QStringLiteral("%1 %2 %3")
                        .arg(int(action))
                        .arg(processes.Status())
                        .arg(processes.CloseButton()->isEnabled()));
        if (fail)
            fail();
    };
    // A run with no error ends at status "Complete".
    processes.tbxExecuteClick();
    EXPECT_EQ(processes.Status(), QStringLiteral("Status: Complete"));

    dialogs::TakeShownTexts();
    // This error, with code 19, is shown to the user and not thrown, and the status falls back to
    // "Inactive".
    fail = [] { throw EZSQLException(QStringLiteral("UNIQUE constraint failed: X.ID"), 19); };
    processes.tbxExecuteClick();
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList(QStringLiteral("UNIQUE constraint failed: X.ID")));
    EXPECT_EQ(processes.Status(), QStringLiteral("Status: Inactive"));

    // With code 10 the error leaves tbxExecuteClick. Afterwards the process is no longer active,
    // Close is enabled again and BeforeExecute is not set.
    fail = [] { throw EZSQLException(QStringLiteral("disk I/O error"), 10); };
    EXPECT_THROW(processes.tbxExecuteClick(), EZSQLException);
    // All three runs saw action 5, "Processing" and a disabled Close button (0) while they ran.
    EXPECT_EQ(seen, QStringList(3, QStringLiteral("5 Status: Processing 0")));
    EXPECT_FALSE(processes.ProcessActive());
    EXPECT_TRUE(processes.CloseButton()->isEnabled());
    EXPECT_FALSE(handler.BeforeExecute);
}

} // namespace

// At the window's own size the check boxes in front of the parameter labels stand inside the
// grid's visible area and inside the window, so own value or all values can be switched
// without resizing anything.
TEST_F(ReportManagerTest, ParameterCheckBoxesAreInSightAtTheDefaultWindowSize)
{
    // Six parameters with long labels, each defaulting to "%", on one report of a separate page.
    TReportDefManager wide{nullptr, QStringLiteral("rpWide"), &handler};
    const QStringList labels{QStringLiteral("Theraputic Group"), QStringLiteral("Imprest Location"),
                             QStringLiteral("Manufacturer ID"),  QStringLiteral("From Date"),
                             QStringLiteral("To Date"),          QStringLiteral("Quote Status")};
    TReportItem *item = wide.NewReport(QStringLiteral("Sales By Group"), QStringLiteral("x.fr3"));
    for (int index = 0; index < labels.size(); ++index) {
        const QString name = QStringLiteral("P%1").arg(index);
        wide.NewParameter(name, labels.at(index), TReportParameterType::rptText);
        wide.AddParameterByName(*item, name, QStringLiteral("%"));
    }
    auto widePicker = std::make_unique<TfrmHVReportDefPicker>(&wide);
    widePicker->setWindowTitle(QStringLiteral("Wide"));
    manager.LoadReportPage(widePicker.get(), QStringLiteral("rpWide"));
    manager.SetActiveReport(QStringLiteral("rpWide"), 0);
    manager.show();
    // Waiting for exposure gives the grid its real geometry before the rectangles are checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));

    TParameterGrid *grid = widePicker->sgReportParameters();
    ASSERT_GE(grid->rowCount(), labels.size());
    ASSERT_TRUE(grid->isVisible());
    for (int row = 0; row < labels.size(); ++row) {
        // Each row is scrolled into view first, so only the box's placement across the grid and
        // the window is being tested.
        grid->scrollToItem(grid->item(row, 0));
        const QRect box = grid->CheckBoxRect(row);
        ASSERT_FALSE(box.isEmpty()) << row;
        EXPECT_TRUE(grid->viewport()->rect().contains(box)) << row;
        // Maps the box from viewport coordinates into the window's coordinates for the second
        // check.
        const QRect inWindow(grid->viewport()->mapTo(&manager, box.topLeft()), box.size());
        EXPECT_TRUE(manager.rect().contains(inWindow)) << row;
    }
    // A row past the last parameter has no check box and gives an empty rectangle.
    EXPECT_TRUE(grid->CheckBoxRect(labels.size()).isEmpty());
    manager.hide();
}
