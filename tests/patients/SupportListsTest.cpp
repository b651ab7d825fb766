// The commands that open the system options: the main window's System Options, and the
// patient list's Drug Warnings and Sig Codes on their own code lists.
#include "common/ScreenFixture.h"

#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "forms/BaseForms.h"
#include "patients/PatientPicker.h"
#include "platform/Dialogs.h"
#include "shell/MainWindow.h"
#include "shell/SettingsForm.h"

#include <QAction>
#include <QMenuBar>
#include <QTableView>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The fixture connects a copy of the demo database with store "00", then swaps the modal runner
// for one that records a settings dialog's active page, tree visibility and grid rows, and closes
// it.
class SupportListsTest : public ::testing::Test
{
protected:
    SupportListsTest()
    {
        dialogs::ResetForTesting();
        runtime.SetMetaData(&meta);
        runtime.SetDefaultStore(QStringLiteral("00"), 2);
        main.ConnectDatabase(QString(), path);
        screen = std::make_unique<corvane::test::ScreenContextScope>(runtime, meta, main);
        // Records what the dialog shows and closes it.
        SetModalRunnerForTesting([this](QDialog &dialog) {
            // Any other dialog is rejected without being recorded, so shownPage stays -1.
            auto *settings = dynamic_cast<TfrmSettingsNEW *>(&dialog);
            if (!settings)
                return int(QDialog::Rejected);
            shownPage = settings->ActivePage();
            treeShown = settings->PageTree()->isVisibleTo(settings);
            rows =
                settings->findChild<QTableView *>(QStringLiteral("CodesGrid"))->model()->rowCount();
            dialog.done(QDialog::Rejected);
            return dialog.result();
        });
    }
    // The runner captures this, so it is cleared before the fixture goes away and no later dialog
    // can call into a destroyed fixture.
    ~SupportListsTest() override { SetModalRunnerForTesting({}); }

    // Counts the TextLists rows of one LISTTYPE, such as "W" or "SC", through a separate
    // connection, for comparison with the rows the grid showed.
    int count(const char *type)
    {
        return corvane::test::SqlFile(path)
            .text(QStringLiteral("select count(*) from TextLists where LISTTYPE = '%1'")
                      .arg(QLatin1String(type)))
            .toInt();
    }

    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<corvane::test::ScreenContextScope> screen;
    // Both -1 values and false mean no settings dialog has been shown yet.
    int shownPage = -1;
    bool treeShown = false;
    int rows = -1;
};

// Warnings and Sig Codes each open the settings on the text lists page, with the page tree hidden
// and one grid row per list entry.
TEST_F(SupportListsTest, PatientListOpensTheWarningAndSigCodeLists)
{
    TfrmPatientPicker form(nullptr);
    for (const auto &[action, type] :
         {std::pair{"actWarnings", "W"}, std::pair{"actSigCodes", "SC"}}) {
        QAction *command = form.Action(QLatin1String(action));
        ASSERT_TRUE(command->isEnabled()) << action;
        // This is reset before each trigger so that a page recorded by the previous action cannot
        // pass the check.
        shownPage = -1;
        command->trigger();
        EXPECT_EQ(shownPage, TfrmSettingsNEW::epTextLists) << action;
        EXPECT_FALSE(treeShown) << action;
        EXPECT_EQ(rows, count(type)) << action;
    }
}

TEST_F(SupportListsTest, MainWindowOpensTheSystemOptions)
{
    auto window = std::make_unique<TfrmMainLite>(&runtime);
    // With delete-on-close off, the window is freed only by its unique_ptr.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QAction *options = window->findChild<QAction *>(QStringLiteral("actSystemOptions"));
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->isEnabled());
    options->trigger();
    // System Options opens on the stores page with the page tree shown.
    EXPECT_EQ(shownPage, TfrmSettingsNEW::epStores);
    EXPECT_TRUE(treeShown);
}

} // namespace
