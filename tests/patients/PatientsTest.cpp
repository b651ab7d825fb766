// The patients data module over the demo database: saving with new address records,
// allergies, the checks on store, ward and category, and deleting from the list.
#include "PatientsFixture.h"

#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "patients/Patients.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

using PatientsTest = corvane::test::PatientsFixture;

// A patient whose street address key is 0 gets a new ADDRESSES record on save, keyed by the next
// ADDRESS_ID generator value, while the postal key of 7 is kept and the other edited fields are
// still written.
TEST_F(PatientsTest, SavingGivesAnAddressKeyOfZeroItsOwnRecord)
{
    // The keys are set straight in the database file before the module loads the patient, so the
    // edit starts from a zero street key.
    SqlFile(path).exec(QStringLiteral(
        "UPDATE CCENTRES SET ADDRESS_STREET = 0, ADDRESS_POSTAL = 7 WHERE CLIENT_ID2 = '1009A'"));
    // The expected key is read before saving, as the generator's current value plus one: a
    // generator at 500 would mean the new record is 501 and CCENTRES should then read "501/7".
    const long long next =
        SqlFile(path).integer(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = "
                                             "'ADDRESS_ID'")) +
        1;
    patients->EditPatient(QStringLiteral("1009A"));
    patients->qryPatientsEdit.Edit();
    edit("ST_ADDRES1").SetValue(QStringLiteral("9 HARBOUR ROAD"));
    edit("PHONE1").SetValue(QStringLiteral("07 3283 0000"));
    // The save must succeed before anything is read back, since the checks below go through their
    // own connection to the file.
    ASSERT_TRUE(patients->ApplyChanges(true));

    // Street and postal keys are joined with '/' so that one query checks both: the new street
    // key, and the postal key left at 7.
    EXPECT_EQ(db(QStringLiteral("SELECT ADDRESS_STREET || '/' || ADDRESS_POSTAL FROM CCENTRES "
                                "WHERE CLIENT_ID2 = '1009A'")),
              QStringLiteral("%1/7").arg(next));
    EXPECT_EQ(db(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES WHERE ADDRESS_ID = %1").arg(next)),
              QStringLiteral("9 HARBOUR ROAD"));
    EXPECT_EQ(db(QStringLiteral("SELECT PHONE1 FROM CCENTRES WHERE CLIENT_ID2 = '1009A'")),
              QStringLiteral("07 3283 0000"));
}

// A postal address that shared the street address's record gets a record of its own once
// it differs: the new postal address is written and the street address is left alone.
TEST_F(PatientsTest, PostalAddressLeavesASharedRecordWhenItDiffers)
{
    // The query returns a key only while 1001A's street and postal keys are equal, so an empty
    // result means there is no shared record to start from, and the assert stops the test.
    const QString shared = db(QStringLiteral("SELECT ADDRESS_STREET FROM CCENTRES WHERE "
                                             "CLIENT_ID2 = '1001A' AND ADDRESS_STREET = "
                                             "ADDRESS_POSTAL"));
    ASSERT_FALSE(shared.isEmpty());
    patients->EditPatient(QStringLiteral("1001A"));
    patients->qryPatientsEdit.Edit();
    edit("PL_ADDRES1").SetValue(QStringLiteral("PO BOX 12"));
    ASSERT_TRUE(patients->ApplyChanges(true));

    const QString postal =
        db(QStringLiteral("SELECT ADDRESS_POSTAL FROM CCENTRES WHERE CLIENT_ID2 = '1001A'"));
    // The postal key must have moved off the shared record, which still holds the unchanged street
    // address.
    EXPECT_NE(postal, shared);
    EXPECT_EQ(
        db(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES WHERE ADDRESS_ID = %1").arg(postal)),
        QStringLiteral("PO BOX 12"));
    EXPECT_EQ(
        db(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES WHERE ADDRESS_ID = %1").arg(shared)),
        QStringLiteral("14 SUTTON STREET"));
}

// A duplicate allergy is refused as it is added, with a dialog message, and the allowed addition
// still saves.
TEST_F(PatientsTest, DuplicateAllergyIsReportedAndTheRestIsSaved)
{
    patients->EditPatient(QStringLiteral("1001A"));
    // The patient must already have an allergy; the stored and shown counts are expected to grow
    // by exactly one.
    const int before = patients->qryAllergies.RecordCount();
    ASSERT_GT(before, 0);
    // Refused at once, so the list never shows more than is stored.
    EXPECT_FALSE(patients->AddAllergy(80)); // already recorded
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Unable to add / save record - possibly due to duplicate "
                                         "values in: Allergies")});
    // Code 102 is accepted once; a second add of it is refused even though the first is not yet
    // saved.
    EXPECT_TRUE(patients->AddAllergy(102));
    EXPECT_FALSE(patients->AddAllergy(102));
    // The message from the second refusal is taken here and not checked.
    dialogs::TakeShownTexts();
    // After the refused add, the current allergy row is still the one for 102, showing BISOPROLOL.
    EXPECT_EQ(patients->qryAllergies.FieldByName(QStringLiteral("DETAILS")).AsString(),
              QStringLiteral("BISOPROLOL"));
    ASSERT_TRUE(patients->ApplyChanges(true));
    // Only 102 adds a row to PATIENTINFO; the refused adds leave nothing stored.
    EXPECT_EQ(db(QStringLiteral("SELECT count(*) FROM PATIENTINFO WHERE PATIENT_ID = '1001A'")),
              QString::number(before + 1));
    EXPECT_EQ(patients->qryAllergies.RecordCount(), before + 1);
}

// Each bad store, ward or category raises an Exception with its message and leaves the field as it
// was; a real ward fills in WARDNAME.
TEST_F(PatientsTest, StoreWardAndCategoryChecks)
{
    patients->EditPatient(QStringLiteral("1003A"));
    patients->qryPatientsEdit.Edit();
    struct Case
    {
        const char *field;
        const char *value;
        const char *message;
    };
    for (const Case &c :
         {Case{"STORE_ID", "ZZ", "Value not found"}, Case{"WARD_ID", "NOWARD", "Invalid Ward"},
          Case{"ACCOUNTCAT", "QQ", "Value not found"}}) {
        // The value is read first so that, after the throw, the check can show the rejected value
        // was not kept.
        const QString before = edit(c.field).AsString();
        try {
            edit(c.field).SetValue(QLatin1String(c.value));
            // This is reached only when SetValue took the bad value without throwing.
            ADD_FAILURE() << c.field << " took " << c.value;
        } catch (const Exception &error) {
            EXPECT_EQ(error.message(), QLatin1String(c.message)) << c.field;
        }
        EXPECT_EQ(edit(c.field).AsString(), before) << c.field;
    }
    edit("WARD_ID").SetValue(QStringLiteral("RHOSP-5"));
    EXPECT_EQ(edit("WARDNAME").AsString(), QStringLiteral("REDCLIFFE PRIVATE - WARD 5"));
    edit("ACCOUNTCAT").SetValue(QStringLiteral("HS"));

    // GetLastAccountID is called twice and must match the ACCOUNT_ID generator both times, so
    // reading it does not advance the generator.
    const QString lastAccount =
        db(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'ACCOUNT_ID'"));
    EXPECT_EQ(QString::number(patients->GetLastAccountID()), lastAccount);
    EXPECT_EQ(QString::number(patients->GetLastAccountID()), lastAccount);
}

TEST_F(PatientsTest, DeletingAPatientWithDispensingsIsRefused)
{
    // A patient with no scripts, in an account of its own.
    SqlFile(path).exec(QStringLiteral(
        "INSERT INTO PATIENTS_VIEW (PATIENT_ID, ACCOUNT_ID, SURNAME, FIRSTNAME, STORE_ID) "
        "VALUES ('9001A', '9001', 'NEWTON', 'ISAAC', '00')"));
    // The browse list is opened after the insert, so it includes 9001A and count counts it.
    TZQuery &list = patients->qryPatientsBrowse;
    list.Open();
    const int count = list.RecordCount();
    // find leaves the list's cursor on the matching row, which DeleteBrowsedPatient then acts on;
    // it returns false with the cursor at Eof.
    auto find = [&](const char *id) {
        for (list.First(); !list.Eof(); list.Next())
            if (list.FieldByName(QStringLiteral("PATIENT_ID")).AsString() == QLatin1String(id))
                return true;
        return false;
    };

    ASSERT_TRUE(find("1001A"));
    // 1001A has dispensings, so the delete is refused with a message, the list keeps its size and
    // the CCENTRES row stays.
    EXPECT_FALSE(patients->DeleteBrowsedPatient());
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral(
                  "Patient cannot be deleted probably due to dispensings against it")});
    EXPECT_EQ(list.RecordCount(), count);
    EXPECT_EQ(db(QStringLiteral("SELECT count(*) FROM CCENTRES WHERE CLIENT_ID2 = '1001A'")),
              QStringLiteral("1"));

    ASSERT_TRUE(find("9001A"));
    // The new patient has no scripts, so it is deleted from the list and from CCENTRES.
    EXPECT_TRUE(patients->DeleteBrowsedPatient());
    EXPECT_EQ(list.RecordCount(), count - 1);
    EXPECT_EQ(db(QStringLiteral("SELECT count(*) FROM CCENTRES WHERE CLIENT_ID2 = '9001A'")),
              QStringLiteral("0"));
    // The account goes with its only member.
    EXPECT_EQ(db(QStringLiteral("SELECT count(*) FROM CLIENTS WHERE ACCOUNT_ID = '9001'")),
              QStringLiteral("0"));
}

} // namespace

namespace {

// Every insert, modify and delete statement of the three update objects must prepare against the
// demo database.
TEST_F(PatientsTest, EveryWritingStatementPrepares)
{
    SqlFile file(path);
    for (TZUpdateSQL *update :
         {&patients->updPatientsEdit, &patients->updAllergies, &patients->updDeletePatient})
        for (TUpdateKind kind :
             {TUpdateKind::ukInsert, TUpdateKind::ukModify, TUpdateKind::ukDelete}) {
            // Only the text before the first ';' is prepared, and kinds with no SQL are skipped; a
            // failing statement is printed with its error.
            const QString sql = update->SQL(kind).section(QLatin1Char(';'), 0, 0);
            if (!sql.isEmpty()) {
                EXPECT_EQ(file.prepareError(sql), QString()) << sql.toStdString();
            }
        }
}

} // namespace
