// The check list, and the small shared dialogs: choices, check list pop-up, calendar, export.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/Query.h"
#include "forms/BaseForms.h"
#include "forms/CommonControls.h"
#include "forms/CommonDialogs.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Clears the modal runner when a test ends. Several runners below capture the test's locals by
// reference, and a runner left installed would point at locals that no longer exist once a later
// test runs.
struct ModalRunnerReset
{
    ~ModalRunnerReset() { SetModalRunnerForTesting({}); }
};

TEST(CheckListBoxTest, BitMasks)
{
    TqnCheckListBox list;
    list.AddItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Bit i of the mask stands for item i. Here 5 is binary 101, so A and C are checked and B is
    // not, and reading the mask back gives 5 again.
    list.SetBitwiseChecked(5);
    EXPECT_TRUE(list.Checked(0));
    EXPECT_FALSE(list.Checked(1));
    EXPECT_TRUE(list.Checked(2));
    EXPECT_EQ(list.GetBitwiseChecked(), 5);

    list.SetBitwiseChecked(2);
    EXPECT_EQ(list.GetBitwiseChecked(), 2);
    // The test expects 0 and -1 to be ignored. The mask set just before, 2 (only B), survives both
    // calls.
    for (int none : {0, -1}) {
        list.SetBitwiseChecked(none);
        EXPECT_EQ(list.GetBitwiseChecked(), 2) << none;
    }
    // GetText joins every item's text with newlines, whether the item is checked or not.
    EXPECT_EQ(list.GetText(), QStringLiteral("A\nB\nC"));
}

TEST(CheckListBoxTest, TogglingByKeyAndMouseRespectsDisabledItemsAndRefusals)
{
    TqnCheckListBox list;
    list.resize(200, 120);
    list.AddItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list.show();
    QList<int> clicked;
    list.OnClickCheck = [&](int index, Qt::CheckState) { clicked.append(index); };

    // A disabled item ignores Space. It stays unchecked, and OnClickCheck is never called, so the
    // recorded list stays empty.
    list.SetItemEnabled(1, false);
    list.setCurrentRow(1);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_FALSE(list.Checked(1));
    EXPECT_TRUE(clicked.isEmpty());

    // A click on the check box of the first item; a click on its text does not toggle.
    const QRect first = list.visualItemRect(list.item(0));
    // The first click is 8 pixels in from the row's left edge, at half its height. The second is
    // 10 pixels in from the right edge. OnClickCheck ends up with index 0 recorded just once, for
    // the first click.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      first.topLeft() + QPoint(8, first.height() / 2));
    EXPECT_TRUE(list.Checked(0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      first.topRight() + QPoint(-10, first.height() / 2));
    EXPECT_TRUE(list.Checked(0));
    EXPECT_EQ(clicked, QList<int>{0});

    // With AllowGrayed on, Space steps item 2 from unchecked to partially checked, then checked,
    // then back to unchecked. The three key clicks record these states in that order.
    list.AllowGrayed = true;
    list.setCurrentRow(2);
    QList<Qt::CheckState> states;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&list, Qt::Key_Space);
        states.append(list.State(2));
    }
    EXPECT_EQ(states, (QList<Qt::CheckState>{Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked}));

    // An OnChanging handler that returns false refuses the change, so Space leaves item 2
    // unchecked.
    list.OnChanging = [](int, Qt::CheckState) { return false; };
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(list.State(2), Qt::Unchecked);
}

TEST(CheckListDialogTest, MinimumHeightFitsEveryItemAndOkReturnsTheMask)
{
    ModalRunnerReset reset;
    const QStringList items{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                            QStringLiteral("Thu"), QStringLiteral("Fri")};
    int shownHeight = 0;
    int expectedHeight = 0;
    bool scrolls = true;
    // The runner stands in for the modal loop. It shows the dialog so its geometry is real,
    // compares the shown height with MinimumHeightFor(5), and checks that the list has no scroll
    // range. It then ticks Fri and accepts.
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &form = dynamic_cast<TfrmCheckListDialog &>(dialog);
        form.show();
        shownHeight = form.height();
        expectedHeight = form.MinimumHeightFor(5);
        scrolls = form.cbList()->verticalScrollBar()->maximum() > 0;
        form.cbList()->SetChecked(4, true);
        return int(QDialog::Accepted);
    });
    // Mon and Tue start checked (0b00011). Ticking Fri, item 4 and bit 16, makes the accepted mask
    // 0b10011, which is 19.
    int mask = 0b00011;
    ASSERT_TRUE(TfrmCheckListDialog::ShowMyself(items, mask, QRect(10, 10, 150, 40), true));
    EXPECT_EQ(shownHeight, expectedHeight);
    EXPECT_FALSE(scrolls);
    EXPECT_EQ(mask, 0b10011);

    // A rejected dialog makes ShowMyself return false and leaves the mask as the accepted call
    // wrote it.
    SetModalRunnerForTesting([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(TfrmCheckListDialog::ShowMyself(items, mask, QRect(10, 10, 150, 40), false));
    EXPECT_EQ(mask, 0b10011);
}

TEST(CalendarTest, SizeAndDateHandling)
{
    ModalRunnerReset reset;
    // Both expected sizes add twice the style's default frame width to the width and to the
    // height.
    const int frame = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    EXPECT_EQ(TfrmCalender::SizeFor(1), QSize(2 * frame + 176, 2 * frame + 153 + 24));
    // Six months: four across, and a second row for the last two.
    EXPECT_EQ(TfrmCalender::SizeFor(6), QSize(2 * frame + 4 * 182 - 6, 2 * frame + 2 * 153 + 24));

    const QDate start(2026, 3, 14);
    QDate date = start;
    int months = 0;
    // The start is 14 March and six months are asked for. The first calendar selects the start
    // date and the sixth shows month 8, so the calendars run over consecutive months from the
    // start date's month.
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &form = dynamic_cast<TfrmCalender &>(dialog);
        months = form.MonthCount();
        EXPECT_EQ(form.MonthCalendar(0)->selectedDate(), start);
        EXPECT_EQ(form.MonthCalendar(5)->monthShown(), 8);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(TfrmCalender::ShowMyself(date, QPoint(0, 0), 6));
    EXPECT_EQ(months, 6);
    EXPECT_EQ(date, start);

    // A date picked in the form is not written back when the dialog is rejected: date stays at the
    // start.
    SetModalRunnerForTesting([](QDialog &dialog) {
        dynamic_cast<TfrmCalender &>(dialog).SetSelectedDate(QDate(2026, 4, 2));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(TfrmCalender::ShowMyself(date, QPoint(0, 0), 1));
    EXPECT_EQ(date, start);
    // The same pick, accepted this time, is written back, so date becomes 2 April.
    SetModalRunnerForTesting([](QDialog &dialog) {
        dynamic_cast<TfrmCalender &>(dialog).SetSelectedDate(QDate(2026, 4, 2));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(TfrmCalender::ShowMyself(date, QPoint(0, 0), 1));
    EXPECT_EQ(date, QDate(2026, 4, 2));
}

class DatabaseDialogsTest : public ::testing::Test
{
protected:
    // The dialogs test state is reset before anything can show a message, so later TakeShownTexts
    // calls see only this test's texts.
    DatabaseDialogsTest()
    {
        dialogs::ResetForTesting();
        connection.open(path);
        connector.SetDatabaseObject(&connection);
    }
    ~DatabaseDialogsTest() override { SetModalRunnerForTesting({}); }

    // Member order matters. folder must exist before path copies the demo database into it.
    // connection is declared before connector, so the connector, which is given a pointer to it,
    // is destroyed first.
    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqliteConnection connection;
    TZeosLibDataConnector connector;
};

TEST_F(DatabaseDialogsTest, ChoicePickerTicksNamedRowsOnceAndDropsUnknownOnes)
{
    // The constant CHOSEN column is column 0, which the runner reads through CheckStateRole.
    // IDENTIFIER is column 1, the same index passed to ShowMySelf.
    auto schedules = connector.CreateNewQuery(
        QStringLiteral("select 0 as CHOSEN, IDENTIFIER, DETAILS from TEXTLISTS "
                       "where LISTTYPE = 'PS' order by TEXTLIST_ID"));
    QString ticked;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &form = dynamic_cast<TfrmChoicePicker &>(dialog);
        EXPECT_TRUE(form.tbxSave()->isEnabled());
        QAbstractItemModel *model = form.gridChoices()->model();
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked)
                names.append(model->data(model->index(row, 1)).toString());
        ticked = names.join(QLatin1Char(','));
        // The user ticks the first row too.
        model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        return int(QDialog::Accepted);
    });
    // The selection repeats S3 and names NOSUCH. The runner sees S2 and S3 ticked once each, in
    // row order, and NOSUCH is dropped. After the runner also ticks row 0, the result is rewritten
    // in row order and joined with semicolons.
    QString selected = QStringLiteral("S3;S2;S3;NOSUCH");
    ASSERT_TRUE(
        TfrmChoicePicker::ShowMySelf(QStringLiteral("Schedules"), schedules.get(), 1, selected));
    EXPECT_EQ(ticked, QStringLiteral("S2,S3"));
    EXPECT_EQ(selected, QStringLiteral("0;S2;S3"));

    // After Close, a rejected picker returns false and selected keeps the previous result.
    schedules->Close();
    SetModalRunnerForTesting([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(
        TfrmChoicePicker::ShowMySelf(QStringLiteral("Schedules"), schedules.get(), 1, selected));
    EXPECT_EQ(selected, QStringLiteral("0;S2;S3"));
}

TEST_F(DatabaseDialogsTest, ExportWritesOnlyTheCheckedFieldsAndRefusesAnExistingFile)
{
    auto stores = connector.CreateNewQuery(
        QStringLiteral("select STORE_ID, STORENAME, PHONE1, FAX, APPROVALNO from STORES"));
    // Items 2 and 3 are PHONE1 and FAX, in the select's order. Unchecking them leaves STORE_ID,
    // STORENAME and APPROVALNO in the header. The test also expects the export to leave PHONE1
    // marked not visible on the dataset.
    TfrmExportDSDialog form;
    form.AddDataSet(stores.get(), QStringLiteral("Stores"));
    ASSERT_EQ(form.ExportFields()->count(), 5);
    EXPECT_EQ(form.ExportMethods()->count(), 10);
    EXPECT_EQ(form.ExportMethods()->itemText(0), QStringLiteral("Comma-Separated Text"));
    form.ExportFields()->SetChecked(2, false);
    form.ExportFields()->SetChecked(3, false);
    const QString file = folder.filePath(QStringLiteral("stores.csv"));
    form.ExportFileName()->setText(file);

    // Success is reported through one shown message. Draining it here leaves the later checks with
    // only their own texts.
    ASSERT_TRUE(form.Export());
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList{QStringLiteral("Export completed")});
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString header = QString::fromUtf8(written.readLine()).trimmed();
    EXPECT_TRUE(header.endsWith(QStringLiteral("STORE_ID,STORENAME,APPROVALNO")))
        << header.toStdString();
    EXPECT_FALSE(stores->FieldByName(QStringLiteral("PHONE1")).Visible);

    // Typing the name of a file that now exists makes Export return false with a message.
    EXPECT_FALSE(form.Export());
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Cannot export: Selected file already exists")});
    // Chosen through the file chooser, which asked before replacing it, the file is replaced.
    dialogs::QueueInput(file);
    // QueueInput supplies the file chooser's answer before BrowseFileName opens it. The same path
    // comes back, Export then writes, and its success message is drained so the next check starts
    // empty.
    form.BrowseFileName();
    EXPECT_TRUE(form.Export());
    dialogs::TakeShownTexts();

    // An empty file name is refused with a different message from an existing file.
    form.ExportFileName()->clear();
    EXPECT_FALSE(form.Export());
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Cannot export: Filename is invalid")});
}

TEST(TextEditorTest, SavesAndOpensThroughTheFileChooser)
{
    corvane::test::TempDataFolder folder;
    const QString file = folder.filePath(QStringLiteral("notes.txt"));
    TfrmTextEditor editor;
    editor.TextMemo()->setPlainText(QStringLiteral("Take one tablet\ntwice daily"));
    // The reset comes after the editor is built. Each QueueInput then answers the next file
    // chooser an action opens: first Save writes the text, then Open reads it back into the
    // cleared memo.
    dialogs::ResetForTesting();
    dialogs::QueueInput(file);
    editor.findChild<QAction *>(QStringLiteral("actFileSave"))->trigger();
    editor.TextMemo()->clear();
    dialogs::QueueInput(file);
    editor.findChild<QAction *>(QStringLiteral("actFileOpen"))->trigger();
    EXPECT_EQ(editor.TextMemo()->toPlainText(), QStringLiteral("Take one tablet\ntwice daily"));

    dialogs::QueueInput(std::nullopt); // cancelled: the text stays
    editor.findChild<QAction *>(QStringLiteral("actFileOpen"))->trigger();
    EXPECT_FALSE(editor.TextMemo()->toPlainText().isEmpty());
    // Loading a missing file returns false and shows a message. last() takes the newest text in
    // case earlier texts are still recorded.
    EXPECT_FALSE(editor.LoadFile(folder.filePath(QStringLiteral("missing.txt"))));
    EXPECT_TRUE(dialogs::TakeShownTexts().last().startsWith(QStringLiteral("Cannot open")));
}

TEST(AboutBoxTest, NamesTheProgramAndItsVersion)
{
    TfrmAbout about;
    // The expected title and memo are built from platform::applicationTitle and
    // applicationVersion. The checks therefore hold for whatever those return, with each detail
    // line split by a tab.
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About ") + platform::applicationTitle());
    EXPECT_EQ(about.AboutMemo()->toPlainText(),
              QStringLiteral("Application Details\nApplication Tier:   \t") +
                  platform::applicationTitle() + QStringLiteral("\nApplication Version:\t") +
                  platform::applicationVersion());
}

} // namespace

namespace {

TEST(PrintStringsTest, PrintsEveryLineOrReportsThePrinter)
{
    corvane::test::TempDataFolder folder;
    dialogs::ResetForTesting();
    // Printing to a PDF file in the temporary folder lets the test count pages by reading the file
    // back.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(folder.filePath(QStringLiteral("lines.pdf")));
    QStringList lines;
    for (int i = 0; i < 150; ++i) // more than one page
        lines.append(QStringLiteral("Line %1").arg(i));
    EXPECT_TRUE(PrintStrings(lines, &pdf));
    // Keeping the newline in the counted pattern leaves out the PDF's page tree entry, /Type
    // /Pages, so only page objects are counted.
    QFile printed(pdf.outputFileName());
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // Two pages of text.
    EXPECT_EQ(printed.readAll().count("/Type /Page\n"), 2);

    // A PDF path inside a folder that does not exist makes PrintStrings return false and show one
    // error. An empty list still returns true on this printer.
    QPrinter nowhere;
    nowhere.setOutputFormat(QPrinter::PdfFormat);
    nowhere.setOutputFileName(folder.filePath(QStringLiteral("no/such/folder/x.pdf")));
    EXPECT_FALSE(PrintStrings(lines, &nowhere));
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList{QStringLiteral("Error Printing text.")});
    EXPECT_TRUE(PrintStrings({}, &nowhere)); // nothing to print
}

} // namespace
