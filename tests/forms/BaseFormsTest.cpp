// The close rules of the edit dialogs, and the grid over a dataset.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DataModule.h"
#include "data/DataSource.h"
#include "data/DbErrors.h"
#include "data/Query.h"
#include "forms/BaseForms.h"
#include "forms/CommonDialogs.h"
#include "forms/DBControls.h"
#include "forms/DBGridModel.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <functional>

using namespace corvane;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// A data module over the Stores table whose only write-back is the phone: the ModifySQL sets
// PHONE1 on the row matched by its old STORE_ID, so whatever a dialog saves can be read straight
// from the file with phone().
class StoreModule : public THVDataModule
{
public:
    // The SQL and the update object are set before Open, and stores is registered as editable, so
    // the opened query already knows how to write back and the module's modified state covers its
    // edits.
    StoreModule(THVDataConnector *connector, SqliteConnection *connection)
        : stores(connection)
    {
        SetDataConnector(connector);
        stores.SetSQL(QStringLiteral("select * from Stores"));
        update.ModifySQL =
            QStringLiteral("UPDATE stores SET PHONE1 = :PHONE1 WHERE STORE_ID = :OLD_STORE_ID");
        stores.SetUpdateObject(&update);
        AddEditableDataSets({&stores});
        stores.Open();
    }
    // Posting only ends the edit: the module still counts as modified and the file keeps the old
    // phone until the form saves, as the close tests check.
    void change(const QString &phone)
    {
        stores.Edit();
        stores.FieldByName(QStringLiteral("PHONE1")).SetValue(phone);
        stores.Post();
    }
    TZQuery stores;
    TZUpdateSQL update;
};

// Each test works on its own copy of the demo database in a temporary folder, so saves made by one
// test never reach another.
class BaseFormsTest : public ::testing::Test
{
protected:
    QString phone() { return SqlFile(path).text(QStringLiteral("SELECT PHONE1 FROM Stores")); }

    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqliteConnection connection;
    TZeosLibDataConnector connector;
    // Members are built in declaration order, and this one sits between connector and module. The
    // connection is therefore open and set on the connector, and the dialog hooks reset, before
    // StoreModule's constructor opens its query.
    bool connected = [this] {
        connection.open(path);
        connector.SetDatabaseObject(&connection);
        dialogs::ResetForTesting();
        return true;
    }();
    StoreModule module{&connector, &connection};
    // The form has no parent and decides its close from the module's modified state.
    THVAdvancedDBForm form{nullptr, &module};
};

TEST_F(BaseFormsTest, CancelWithoutChangesClosesSilently)
{
    // The result starts as Rejected, as a Cancel or Escape close would. CloseQuery takes it by
    // reference and may turn it into Accepted.
    int result = QDialog::Rejected;
    EXPECT_TRUE(form.CloseQuery(result));
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());
}

TEST_F(BaseFormsTest, CancelWithChangesAsksAndFollowsTheAnswer)
{
    module.change(QStringLiteral("07 5555 0000"));

    // Cancel: the dialog stays open with its edits.
    dialogs::QueueAnswer(dialogs::Cancel);
    int result = QDialog::Rejected;
    // Answering Cancel makes CloseQuery return false, which keeps the dialog open. The question is
    // still recorded.
    EXPECT_FALSE(form.CloseQuery(result));
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Save changes to record before continuing?")});
    EXPECT_TRUE(module.IsDataModified());

    // Yes: saved, and the close becomes an OK.
    dialogs::QueueAnswer(dialogs::Yes);
    result = QDialog::Rejected;
    EXPECT_TRUE(form.CloseQuery(result));
    // Yes saves the edits, so the close is reported as an OK even though it began as Cancel.
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(phone(), QStringLiteral("07 5555 0000"));

    // No: the edits are thrown away.
    module.change(QStringLiteral("07 6666 0000"));
    dialogs::QueueAnswer(dialogs::No);
    result = QDialog::Rejected;
    EXPECT_TRUE(form.CloseQuery(result));
    EXPECT_FALSE(module.IsDataModified());
    // No drops the second edit, so the file still holds the phone saved by Yes.
    EXPECT_EQ(phone(), QStringLiteral("07 5555 0000"));
}

// A record that cannot be saved as it stands is not offered to be saved; its changes are lost
// only when the user agrees.
TEST_F(BaseFormsTest, AnIncompleteRecordIsLostOnlyWhenTheUserAgrees)
{
    // With validation on and PHONE1 required but empty, the record cannot be saved. The form asks
    // whether to close without saving instead of offering a save.
    module.ValidateBeforeSave = true;
    module.stores.FieldByName(QStringLiteral("PHONE1")).Required = true;
    module.change(QString());
    int result = QDialog::Rejected;
    dialogs::QueueAnswer(dialogs::No);
    EXPECT_FALSE(form.CloseQuery(result));
    EXPECT_TRUE(module.IsDataModified());
    dialogs::QueueAnswer(dialogs::Yes);
    EXPECT_TRUE(form.CloseQuery(result));
    // The result stays Rejected because nothing was saved. Two questions were shown: one for the
    // No and one for the Yes.
    EXPECT_EQ(result, int(QDialog::Rejected));
    const QStringList asked = dialogs::TakeShownTexts();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.at(0).startsWith(QLatin1String("Close without saving?")));
    EXPECT_FALSE(module.IsDataModified());
}

TEST_F(BaseFormsTest, FailedSaveKeepsTheDialogOpen)
{
    // The update is replaced by a write the database refuses. The EZSQLException leaves CloseQuery
    // uncaught, and the edits stay pending rather than being lost.
    module.update.ModifySQL =
        QStringLiteral("UPDATE stores SET STORENAME = NULL WHERE STORE_ID = :OLD_STORE_ID");
    module.change(QStringLiteral("x"));
    // The result starts as Accepted, the close a Save button would make.
    int result = QDialog::Accepted;
    EXPECT_THROW(form.CloseQuery(result), EZSQLException);
    EXPECT_TRUE(module.IsDataModified());
}

TEST_F(BaseFormsTest, ReadOnlyAndNoSaveModes)
{
    // In read-only mode Cancel reads Close, and Save and Apply are hidden. Closing then drops any
    // edits without a question.
    form.SetReadOnly(true);
    EXPECT_EQ(form.tbxCancel()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(form.tbxSave()->isHidden());
    EXPECT_TRUE(form.tbxApply()->isHidden());
    module.change(QStringLiteral("never saved"));
    int result = QDialog::Accepted;
    EXPECT_TRUE(form.CloseQuery(result));
    EXPECT_FALSE(module.IsDataModified());

    form.SetReadOnly(false);
    // A no-save form keeps Save but hides Apply. On close it posts a pending edit into the dataset
    // given by SetDataSet, leaving it in browse state with the typed value.
    form.SetNoSaveForm(true);
    EXPECT_FALSE(form.tbxSave()->isHidden());
    EXPECT_TRUE(form.tbxApply()->isHidden());
    form.SetDataSet(&module.stores);
    module.stores.Edit();
    module.stores.FieldByName(QStringLiteral("PHONE1")).SetValue(QStringLiteral("posted"));
    result = QDialog::Accepted;
    EXPECT_TRUE(form.CloseQuery(result));
    EXPECT_EQ(module.stores.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(module.stores.FieldByName(QStringLiteral("PHONE1")).AsString(),
              QStringLiteral("posted"));
}

TEST_F(BaseFormsTest, EscapeClosesUnlessDisabled)
{
    // A plain base form hides with Rejected on Escape. After SetDisableEscape(true) the same key
    // leaves it shown.
    THVBaseForm plain;
    plain.show();
    QTest::keyClick(&plain, Qt::Key_Escape);
    EXPECT_FALSE(plain.isVisible());
    EXPECT_EQ(plain.result(), int(QDialog::Rejected));
    plain.SetDisableEscape(true);
    plain.show();
    QTest::keyClick(&plain, Qt::Key_Escape);
    EXPECT_TRUE(plain.isVisible());
}

// Escape closes a dialog in which nothing was typed at once; after typing it asks, and No
// keeps the dialog with what was typed. The same for Cancel, and again after a reopening.
TEST_F(BaseFormsTest, EscapeAsksBeforeTypingIsLost)
{
    // This local form hides the fixture's form. The editors placed in its ClientArea are the ones
    // whose changes make a close ask first.
    THVBaseForm form;
    auto *name = new QLineEdit(form.ClientArea());
    auto *box = new QCheckBox(form.ClientArea());
    form.show();
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());

    const struct
    {
        const char *what;
        std::function<void()> change;
    } changes[] = {{"typing", [&] { QTest::keyClicks(name, QStringLiteral("SMITH")); }},
                   {"a check", [&] { QTest::keyClick(box, Qt::Key_Space); }}};
    // Each kind of change goes through the same three closes: Escape answered No, Cancel answered
    // No, then Escape answered Yes. Each close shows exactly one question.
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        form.show();
        c.change();
        dialogs::QueueAnswer(dialogs::No);
        QTest::keyClick(name, Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(dialogs::TakeShownTexts().size(), 1);
        dialogs::QueueAnswer(dialogs::No);
        form.tbxCancel()->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(dialogs::TakeShownTexts().size(), 1);
        dialogs::QueueAnswer(dialogs::Yes);
        QTest::keyClick(name, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(dialogs::TakeShownTexts().size(), 1);
        // What the dialog shows when it is next used counts as unchanged.
        form.MarkUnchanged();
    }
}

TEST_F(BaseFormsTest, GridShowsVisibleFieldsAndReadsRowsAsNeeded)
{
    // The model is built before the query opens, so it starts with no rows.
    auto scripts = connector.CreateNewQuery(
        QStringLiteral("select SCRIPT_ID, PACKPRICE, DISPENSEDATE, DETAILS from SCRIPTS "
                       "order by SCRIPT_ID"));
    TDataSource source;
    source.SetDataSet(scripts.get());
    TDBGridModel model(&source);
    EXPECT_EQ(model.rowCount(), 0);
    scripts->Open();
    // Visibility and labels are read when the model is reset. Hiding DETAILS leaves 3 of the 4
    // selected fields as columns, and PACKPRICE, now column 1, shows its DisplayLabel.
    scripts->FieldByName(QStringLiteral("DETAILS")).Visible = false;
    scripts->FieldByName(QStringLiteral("PACKPRICE")).DisplayLabel = QStringLiteral("Pack Price");
    model.Reset();
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Pack Price"));
    // Rows are read on demand. Right after the reset fewer than 5 are loaded, and fetchMore is
    // called until canFetchMore is false, when the count matches the table.
    EXPECT_LT(model.rowCount(), 5);
    ASSERT_TRUE(model.canFetchMore({}));
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(),
              SqlFile(path).integer(QStringLiteral("SELECT count(*) FROM SCRIPTS")));
    // The money column is right-aligned and shows decimals.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              int(Qt::AlignRight));
    const QString price = model.data(model.index(0, 1)).toString();
    EXPECT_TRUE(price.contains(QLatin1Char('.')))
        << price.toStdString(); // money shows two decimals
    // Display text passes through the field's OnGetText, so row 2, the third script by id, shows
    // with a # prefix.
    scripts->FieldByName(QStringLiteral("SCRIPT_ID")).OnGetText =
        [](TField &field, QString &text, bool) { text = QStringLiteral("#") + field.AsString(); };
    EXPECT_EQ(model.data(model.index(2, 0)).toString(),
              QStringLiteral("#") +
                  SqlFile(path).text(QStringLiteral(
                      "SELECT SCRIPT_ID FROM SCRIPTS ORDER BY SCRIPT_ID LIMIT 1 OFFSET 2")));
    EXPECT_EQ(scripts->RecNo(), 1); // drawing rows never moves the cursor
    // RowColour is asked per row and its colour is given as the foreground.
    model.RowColour = [](int row) { return row == 0 ? QColor(Qt::red) : QColor(); };
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // What the colour means shows too: an icon on the first column and words on every cell;
    // other cells' tips show their whole text.
    model.RowSign = [](int row) { return row == 0 ? QStringLiteral("Cancelled") : QString(); };
    // The sign icon appears only on column 0 of a row whose RowSign is not empty. The signed row's
    // tooltip is the sign, and an unsigned row's tooltip is its own display text.
    QPixmap mark(8, 8);
    mark.fill(Qt::black);
    model.RowSignIcon = QIcon(mark);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(model.data(model.index(0, 2), Qt::ToolTipRole).toString(),
              QStringLiteral("Cancelled"));
    EXPECT_EQ(model.data(model.index(1, 2), Qt::ToolTipRole), model.data(model.index(1, 2)));
    // Closing the dataset empties the model.
    scripts->Close();
    EXPECT_EQ(model.rowCount(), 0);
}

// The model keeps Qt's model rules through opening, fetching on demand, editing, a new result
// and closing; the tester fails the test on any broken rule.
TEST_F(BaseFormsTest, GridModelKeepsTheModelRulesWhileFetching)
{
    auto patients = connector.CreateNewQuery(
        QStringLiteral("select PATIENT_ID, SURNAME, FIRSTNAME from PATIENTS order by PATIENT_ID"));
    TDataSource source;
    source.SetDataSet(patients.get());
    TDBGridModel model(&source);
    // The tester checks every signal the model emits from here on and stops the test at the first
    // broken rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    patients->Open();
    model.Reset();
    while (model.canFetchMore({}))
        model.fetchMore({});
    ASSERT_GT(model.rowCount(), 2);
    patients->First();
    patients->Edit();
    patients->FieldByName(QStringLiteral("SURNAME")).SetValue(QStringLiteral("CHANGED"));
    patients->Post();
    // A posted edit on the first record shows at row 0 with no reset.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("CHANGED"));
    patients->Close();
    // The SQL is changed while the query is closed. After reopening, the reset picks up the new
    // shape: no rows and a single column.
    patients->SetSQL(QStringLiteral("select PATIENT_ID from PATIENTS where 0 = 1"));
    patients->Open();
    model.Reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 1);
}

} // namespace

TEST_F(BaseFormsTest, StoreDialogEditsThePositionedStore)
{
    QString shownCode;
    // The runner replaces the modal run of the dialog. It shows the dialog, types the phone,
    // presses Return and Save, and returns the dialog's result as the run's result.
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &form = dynamic_cast<TfrmStoreDialog &>(dialog);
        form.show();
        shownCode = form.StoreCode()->text();
        auto *phoneEdit = form.findChild<TDBEdit *>(QStringLiteral("PHONE1"));
        phoneEdit->setFocus();
        phoneEdit->selectAll();
        QTest::keyClicks(phoneEdit, QStringLiteral("07 3333 1234"));
        QTest::keyClick(phoneEdit, Qt::Key_Return);
        form.tbxSave()->click();
        return form.result();
    });
    // ShowMySelf returns true here because the runner returned the result Save left. The dialog
    // shows the code of the store it was given, "00".
    EXPECT_TRUE(TfrmStoreDialog::ShowMySelf(&module, &module.stores, QStringLiteral("00")));
    // Setting an empty runner lets later dialogs run normally.
    SetModalRunnerForTesting({});
    EXPECT_EQ(shownCode, QStringLiteral("00"));
    EXPECT_EQ(phone(), QStringLiteral("07 3333 1234"));
}
