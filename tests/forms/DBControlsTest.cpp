// Controls bound to fields: typing edits the record, refused values leave the field as it was.
#include "common/TestDatabase.h"

#include "appearance/ExceptionDialog.h"
#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "forms/DBControls.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Each member is built from those declared above it. source is declared last, so it is destroyed
// first, while the stores query it points at still exists.
class DBControlsTest : public ::testing::Test
{
protected:
    DBControlsTest()
    {
        connection.open(path);
        connector.SetDatabaseObject(&connection);
        stores = connector.CreateNewQuery(QStringLiteral("select * from Stores"));
        stores->Open();
        source.SetDataSet(stores.get());
        dialogs::ResetForTesting();
        // InitializeHandler is paired with UnInitializeHandler in the destructor. The validation
        // test expects a thrown exception to end up as a shown text instead of escaping the key
        // click.
        InitializeHandler();
    }
    ~DBControlsTest() override { UnInitializeHandler(); }

    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqliteConnection connection;
    TZeosLibDataConnector connector;
    std::unique_ptr<TZQuery> stores;
    TDataSource source;
};

TEST_F(DBControlsTest, TypingEditsTheRecordAndValidationKeepsTheOldValue)
{
    TDBEdit edit;
    // UpperCase makes the edit show and type in capitals. The first store's suburb appears as
    // REDCLIFFE, and typed "scarborough" becomes SCARBOROUGH.
    edit.UpperCase = true;
    edit.DataLink().SetDataSource(&source);
    edit.DataLink().SetDataField(QStringLiteral("ST_SUBURB"));
    EXPECT_EQ(edit.text(), QStringLiteral("REDCLIFFE"));
    // The validator throws for any value containing a digit; that is how "ward 9" is refused
    // below.
    stores->FieldByName(QStringLiteral("ST_SUBURB")).OnValidate = [](TField &field) {
        if (field.AsString().contains(QLatin1Char('9')))
            throw EInvalidValue(QStringLiteral("Suburbs have no digits"));
    };

    edit.show();
    edit.setFocus();
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("scarborough"));
    EXPECT_EQ(stores->State(), TDataSetState::dsEdit); // typing put the record in edit state
    EXPECT_EQ(edit.text(), QStringLiteral("SCARBOROUGH"));
    // Return posts the typed text into the field.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(stores->FieldByName(QStringLiteral("ST_SUBURB")).AsString(),
              QStringLiteral("SCARBOROUGH"));

    edit.clear();
    // The refused value produces exactly one message. Both the field and the edit go back to
    // SCARBOROUGH.
    QTest::keyClicks(&edit, QStringLiteral("ward 9"));
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList{QStringLiteral("Suburbs have no digits")});
    EXPECT_EQ(stores->FieldByName(QStringLiteral("ST_SUBURB")).AsString(),
              QStringLiteral("SCARBOROUGH"));
    EXPECT_EQ(edit.text(), QStringLiteral("SCARBOROUGH"));

    // Without automatic editing a record in browse state stays as it is.
    stores->Cancel();
    // Cancel returns the record to browse state. With AutoEdit off, binding the field again leaves
    // the edit read-only, since typing could no longer start an edit.
    source.AutoEdit = false;
    edit.DataLink().SetDataField(QStringLiteral("ST_SUBURB"));
    EXPECT_TRUE(edit.isReadOnly());
}

TEST_F(DBControlsTest, ChoicesFlagsDatesAndStaticText)
{
    TDBComboBox state;
    // Display texts and stored values are parallel lists. The stored QLD shows as Queensland, and
    // picking index 1 writes VIC.
    state.SetItems({QStringLiteral("Queensland"), QStringLiteral("Victoria")},
                   {QStringLiteral("QLD"), QStringLiteral("VIC")});
    state.DataLink().SetDataSource(&source);
    state.DataLink().SetDataField(QStringLiteral("ST_STATE"));
    EXPECT_EQ(state.currentText(), QStringLiteral("Queensland"));
    state.setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the test emits it itself.
    emit state.activated(1);
    EXPECT_EQ(stores->FieldByName(QStringLiteral("ST_STATE")).AsString(), QStringLiteral("VIC"));

    TDBCheckBox flag;
    flag.DataLink().SetDataSource(&source);
    flag.DataLink().SetDataField(QStringLiteral("POSAC_START"));
    EXPECT_FALSE(flag.isChecked());
    // Clicking the unchecked flag writes 1 to the integer field.
    flag.click();
    EXPECT_EQ(stores->FieldByName(QStringLiteral("POSAC_START")).AsInteger(), 1);

    TDBText label;
    label.DataLink().SetDataSource(&source);
    label.DataLink().SetDataField(QStringLiteral("STORENAME"));
    EXPECT_EQ(label.text(), QStringLiteral("HARBOURSIDE COMMUNITY PHARMACY"));
    // Cancel drops the edits the combo and the flag made to the store record.
    stores->Cancel();

    auto patients = connector.CreateNewQuery(
        QStringLiteral("select PATIENT_ID, BIRTHDATE from PATIENTS_VIEW order by PATIENT_ID"));
    patients->Open();
    TDataSource patientSource;
    patientSource.SetDataSet(patients.get());
    TDBDateEdit birth;
    birth.DataLink().SetDataSource(&patientSource);
    birth.DataLink().SetDataField(QStringLiteral("BIRTHDATE"));
    // The date edit shows its date as day/month/year text.
    EXPECT_EQ(birth.date(), QDate(1958, 3, 14));
    EXPECT_EQ(birth.text(), QStringLiteral("14/03/1958"));
    // Moving to the next record updates the date edit without rebinding it.
    patients->Next();
    EXPECT_EQ(birth.date(),
              patients->FieldByName(QStringLiteral("BIRTHDATE")).AsDate()); // follows the record
}

} // namespace

TEST_F(DBControlsTest, MemoFieldShowsItsLabelUntilAskedUnlessAutoDisplay)
{
    auto notes = connector.CreateNewQuery(
        QStringLiteral("select STORE_ID, STORENAME || ' notes' as REMARKS from Stores"));
    // REMARKS is declared as a memo field with a display label before Open. With AutoDisplay off,
    // the memo then shows the label in brackets in place of the text and stays read-only until a
    // double-click loads it.
    TField &remarks = notes->AddField(QStringLiteral("REMARKS"), TFieldType::ftMemo);
    remarks.DisplayLabel = QStringLiteral("Remarks");
    notes->Open();
    TDataSource notesSource;
    notesSource.SetDataSet(notes.get());

    TDBQNTextMemo memo;
    memo.SetAutoDisplay(false);
    memo.DataLink().SetDataSource(&notesSource);
    memo.DataLink().SetDataField(QStringLiteral("REMARKS"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("(Remarks)"));
    EXPECT_TRUE(memo.isReadOnly());
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton);
    EXPECT_TRUE(memo.MemoLoaded());
    EXPECT_TRUE(memo.toPlainText().endsWith(QStringLiteral(" notes")));

    // Typing edits the record; Escape leaves the typing alone for the window to ask about.
    const QString stored = memo.toPlainText();
    memo.show();
    memo.setFocus();
    memo.moveCursor(QTextCursor::End);
    // Typing at the end puts the dataset into edit state. The test expects Escape neither to undo
    // the typed text nor to clear IsDirty.
    QTest::keyClicks(&memo, QStringLiteral(" and more"));
    EXPECT_EQ(notes->State(), TDataSetState::dsEdit);
    QTest::keyClick(&memo, Qt::Key_Escape);
    EXPECT_EQ(memo.toPlainText(), stored + QStringLiteral(" and more"));
    EXPECT_TRUE(memo.IsDirty());

    // With AutoDisplay on, moving to another record loads that record's text at once, and it
    // matches the field's value.
    memo.SetAutoDisplay(true);
    notes->Cancel();
    notes->Next();
    EXPECT_TRUE(memo.MemoLoaded());
    EXPECT_EQ(memo.toPlainText(), remarks.AsString());
    notesSource.SetDataSet(nullptr);
}
