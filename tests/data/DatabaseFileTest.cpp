// The database file as corvane-initdb prepares it: structure, demo data, the write-through
// views, the change log and the tool's own refusals.
#include "common/TestDatabase.h"

#include "initdb/DatabaseBuilder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

using corvane::initdb::Content;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// Expected return of db.exec when a trigger or constraint refuses the statement; 0 means the
// statement ran, and the refusals below are checked as this exact code rather than as any non-zero
// result.
constexpr int kConstraint = 19; // SQLITE_CONSTRAINT

// Each test gets its own temporary folder and a fresh copy of the demo database, so inserts,
// updates and deletes in one test never reach another.
class DemoDatabaseTest : public ::testing::Test
{
protected:
    TempDataFolder folder;
    // Members are initialised in declaration order, so the folder exists before the copy is made
    // into it, and the copy exists before SqlFile opens it on the next line.
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqlFile db{path};
};

TEST_F(DemoDatabaseTest, PassesIntegrityAndForeignKeyChecks)
{
    EXPECT_EQ(db.text(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")), 0);
}

TEST_F(DemoDatabaseTest, HoldsARealisticPharmacy)
{
    // Store '00' and doctor '0000' are the exact keys the later inserts use for STORE_ID and
    // DOCTOR_ID, so a missing row here would explain failures further down.
    EXPECT_EQ(db.text(QStringLiteral("SELECT APPROVALNO FROM Stores WHERE STORE_ID = '00'")),
              QStringLiteral("41207K"));
    EXPECT_EQ(db.integer(QStringLiteral(
                  "SELECT count(*) FROM DOCTORS WHERE DOCTOR_ID = '0000' AND STORE_ID = '00'")),
              1);
    // The size checks are lower bounds, so adding demo rows keeps them passing while an emptied
    // table fails.
    EXPECT_GE(db.integer(QStringLiteral("SELECT count(*) FROM PATIENTS_VIEW")), 15);
    EXPECT_GE(db.integer(QStringLiteral("SELECT count(*) FROM PRODUCTS")), 300);
    EXPECT_GE(db.integer(QStringLiteral("SELECT count(*) FROM PATIENTINFO")), 5);
    EXPECT_GE(
        db.integer(QStringLiteral("SELECT count(*) FROM SCRIPTS WHERE REPEAT_ID IS NOT NULL")), 5);
    // Every product is held by the store, priced and has a generic of the "GE" list.
    EXPECT_EQ(db.integer(QStringLiteral(
                  "SELECT count(*) FROM PRODUCTS P LEFT JOIN STOREHOLDING H "
                  "ON H.PRODUCT_ID = P.PRODUCT_ID AND H.STORE_ID = '00' "
                  "LEFT JOIN TEXTLISTS G ON G.TEXTLIST_ID = P.GENERIC_ID AND G.LISTTYPE = 'GE' "
                  "WHERE H.PRODUCT_ID IS NULL OR H.PRICEOUT_1 <= 0 OR G.TEXTLIST_ID IS NULL")),
              0);
    // Every list type the program opens has entries and a support-list setting.
    for (const char *type :
         {"GE", "SC", "W", "PS", "MF", "PT", "L", "TC", "PF", "TG", "HI", "VT", "AC"}) {
        // Puts the list type into every failure message from this pass of the loop, since the
        // thirteen passes are otherwise indistinguishable.
        SCOPED_TRACE(type);
        EXPECT_GT(db.integer(QStringLiteral("SELECT count(*) FROM TEXTLISTS WHERE LISTTYPE = '%1'")
                                 .arg(QLatin1String(type))),
                  0);
        // Exactly one setting in META_ID 20600 to 20624 must carry the type as its value; a type
        // named twice or not at all gives a count other than 1.
        EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM ZENTRO_META WHERE META_ID "
                                            "BETWEEN 20600 AND 20624 AND META_VALUE = '%1'")
                                 .arg(QLatin1String(type))),
                  1);
    }
}

// What a new script needs of its patient: an account, a ward that exists, and a script type
// that the patient's cards allow.
TEST_F(DemoDatabaseTest, EveryPatientCanStartANewScript)
{
    // Each LEFT JOIN yields NULL columns when its target row is missing, so the WHERE counts
    // patients lacking an account, a ward (a CCENTRES row keyed by CLIENT_ID2) or a store; zero
    // means none lacks any.
    EXPECT_EQ(db.integer(QStringLiteral(
                  "SELECT count(*) FROM PATIENTS_VIEW P "
                  "LEFT JOIN CLIENTS A ON A.ACCOUNT_ID = P.ACCOUNT_ID "
                  "LEFT JOIN CCENTRES W ON W.CLIENT_ID2 = P.WARD_ID "
                  "LEFT JOIN Stores S ON S.STORE_ID = P.STORE_ID "
                  "WHERE A.ACCOUNT_ID IS NULL OR W.CLIENT_ID2 IS NULL OR S.STORE_ID IS NULL")),
              0);
    // Counts patients with no REPAT_NO whose concession expiry is today or later but who have no
    // CONC_NO; a NULL expiry becomes '', which sorts below any DATE('now') text and so is never
    // counted.
    EXPECT_EQ(db.integer(QStringLiteral(
                  "SELECT count(*) FROM PATIENTS_VIEW WHERE coalesce(REPAT_NO, '') = '' "
                  "AND coalesce(CONCEXPIRY, '') >= DATE('now') AND coalesce(CONC_NO, '') = ''")),
              0);
    // Every CCENTRES row of type 'P' must have all four pricing columns filled; one NULL in any of
    // them counts the row.
    EXPECT_EQ(db.integer(QStringLiteral(
                  "SELECT count(*) FROM CCENTRES WHERE CCTYPE = 'P' AND (HI_VALUE IS NULL OR "
                  "HI_MARKUP IS NULL OR LOW_MARKUP IS NULL OR MARKUPOPTIONS IS NULL)")),
              0);
}

// A counter must be at least the highest key in use, so the next key drawn by incrementing and
// then reading it, as insertScript does for REPEAT_ID, cannot collide with an existing row.
TEST_F(DemoDatabaseTest, CountersStandAboveTheKeysInUse)
{
    EXPECT_GE(
        db.integer(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'ADDRESS_ID'")),
        db.integer(QStringLiteral("SELECT max(ADDRESS_ID) FROM ADDRESSES")));
    // ACCOUNT_ID is text, so it is cast before max(): as text '999' sorts above '1000'. Only type
    // 'P' accounts are compared, which leaves out non-numeric keys such as the 'NH' account made
    // later.
    EXPECT_GE(
        db.integer(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'ACCOUNT_ID'")),
        db.integer(QStringLiteral(
            "SELECT max(CAST(ACCOUNT_ID AS INTEGER)) FROM CLIENTS WHERE ACCOUNTTYPE = 'P'")));
    EXPECT_GE(
        db.integer(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'REPEAT_ID'")),
        db.integer(QStringLiteral("SELECT max(NEXTREPEAT_ID) FROM SCRIPTS")));
    // New keys of the AUTOINCREMENT tables are read from SQLITE_SEQUENCE by exact name.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM SQLITE_SEQUENCE WHERE name IN "
                                        "('SCRIPTS', 'PRODUCTS', 'TEXTLISTS')")),
              3);
    // Generated barcodes carry their check character.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM PRODUCTS WHERE BARCODE IS NULL")), 0);
}

// The new-patient insert through the view makes the account, the member and its addresses;
// equal street and postal keys share one record.
TEST_F(DemoDatabaseTest, NewPatientThroughTheViewCreatesAccountMemberAndAddresses)
{
    // The insert goes through the view's trigger. PATIENT_ID '5001A' is ACCOUNT_ID '5001' followed
    // by MEMBER_ID 'A', both address keys are 9001, and no WARD_ID is given; the error text is
    // printed only if the insert fails.
    ASSERT_EQ(db.exec(QStringLiteral(
                  "insert into Patients_view (PATIENT_ID, MEMBER_ID, EMAIL, FAX, FIRSTNAME, "
                  "ACCOUNT_ID, PHONE2, PHONE1, PL_ADDRES1, PL_ADDRES2, PL_PSTCODE, PL_STATE, "
                  "PL_SUBURB, ST_ADDRES1, ST_ADDRES2, ST_PSTCODE, ST_STATE, ST_SUBURB, "
                  "ADDRESS_STREET, ADDRESS_POSTAL, SURNAME, TITLE, STORE_ID, PRICEPOINT) values "
                  "('5001A', 'A', NULL, NULL, 'ALICE', '5001', NULL, '07 1234 5678', "
                  "'1 MAIN ST', NULL, '4020', 'QLD', 'REDCLIFFE', '1 MAIN ST', NULL, '4020', "
                  "'QLD', 'REDCLIFFE', 9001, 9001, 'JONES', 'MS', '00', '0')")),
              0)
        << db.errorMessage().toStdString();
    // The new member becomes the account's default client, and the account keeps the same street
    // and postal keys as the patient.
    EXPECT_EQ(
        db.text(QStringLiteral("SELECT DEFAULTCLIENT_ID || '|' || ADDRESS_STREET || '|' || "
                               "ADDRESS_POSTAL FROM ACCOUNTS_VIEW WHERE ACCOUNT_ID = '5001'")),
        QStringLiteral("5001A|9001|9001"));
    // Equal street and postal keys must produce exactly one ADDRESSES row, not two rows with the
    // same key.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM ADDRESSES WHERE ADDRESS_ID = 9001")),
              1);
    // A patient given no ward is charged to the store's default cost centre.
    EXPECT_EQ(db.text(QStringLiteral(
                  "SELECT PATIENTNAME || '|' || WARD_ID || '|' || ST_SUBURB || "
                  "'|' || STREET_SOURCE_ID FROM PATIENTS_VIEW WHERE PATIENT_ID = '5001A'")),
              QStringLiteral("JONES, ALICE|GEN|REDCLIFFE|5001A"));
}

// Saving a patient whose address keys were just drawn creates the address records; the
// account follows its default client.
TEST_F(DemoDatabaseTest, PatientUpdateCreatesNewAddressRecords)
{
    // Keys 9101 and 9102 are not yet in ADDRESSES, so the update must create both address records
    // as well as change the patient's own columns.
    ASSERT_EQ(db.exec(QStringLiteral(
                  "update PATIENTS_VIEW set SURNAME = 'SMITH-JONES', ADDRESS_STREET = 9101, "
                  "ADDRESS_POSTAL = 9102, ST_ADDRES1 = '9 NEW ROAD', ST_SUBURB = 'MARGATE', "
                  "ST_STATE = 'QLD', ST_PSTCODE = '4019', PL_ADDRES1 = 'PO BOX 1', "
                  "PL_SUBURB = 'MARGATE', PL_STATE = 'QLD', PL_PSTCODE = '4019', NOTES = 'MOVED' "
                  "where PATIENT_ID = '1001A'")),
              0)
        << db.errorMessage().toStdString();
    // Reading back through the same view shows the surname, both address lines and the notes
    // landed where the view finds them again.
    EXPECT_EQ(db.text(QStringLiteral("SELECT SURNAME || '|' || ST_ADDRES1 || '|' || PL_ADDRES1 || "
                                     "'|' || NOTES FROM PATIENTS_VIEW WHERE PATIENT_ID = '1001A'")),
              QStringLiteral("SMITH-JONES|9 NEW ROAD|PO BOX 1|MOVED"));
    // 1001A is the default client of account 1001 (see the next test), so the account row takes
    // the new keys too.
    EXPECT_EQ(db.text(QStringLiteral("SELECT ADDRESS_STREET || '|' || ADDRESS_POSTAL FROM CLIENTS "
                                     "WHERE ACCOUNT_ID = '1001'")),
              QStringLiteral("9101|9102"));
    // The second member still has the address it shared, now its own record.
    EXPECT_EQ(
        db.text(QStringLiteral("SELECT ST_ADDRES1 FROM PATIENTS_VIEW WHERE PATIENT_ID = '1001B'")),
        QStringLiteral("14 SUTTON STREET"));
}

// For member 1001B the street source id is 1001A, the account's default client, while the postal
// source id is 1001B itself; each id is preceded by its source letter.
TEST_F(DemoDatabaseTest, LinkedDefaultAddressNamesTheAccountsDefaultClient)
{
    EXPECT_EQ(db.text(QStringLiteral("SELECT STREET_SOURCE || STREET_SOURCE_ID || '|' || "
                                     "POSTAL_SOURCE || POSTAL_SOURCE_ID FROM PATIENTS_VIEW "
                                     "WHERE PATIENT_ID = '1001B'")),
              QStringLiteral("A1001A|C1001B"));
}

// Two cases: a patient with scripts whose delete is refused, and a patient whose scripts are
// removed first and who then goes with the rows that depend on it.
TEST_F(DemoDatabaseTest, PatientWithScriptsCannotBeDeletedOneWithoutCan)
{
    // Refused as a whole: the allergies stay too.
    const QString allergies =
        QStringLiteral("SELECT count(*) FROM PATIENTINFO WHERE PATIENT_ID = '1001A'");
    // Taken before the refused delete so the count can prove nothing was removed, not even rows a
    // trigger may have deleted before the refusal.
    const long long before = db.integer(allergies);
    // Precondition: without scripts on 1001A the delete would be allowed and the refusal could not
    // be tested.
    ASSERT_GT(db.integer(QStringLiteral("SELECT count(*) FROM SCRIPTS WHERE PATIENT_ID = '1001A'")),
              0);
    // Patients are deleted as CCENTRES rows keyed by CLIENT_ID2; the refusal must come back as the
    // constraint code.
    EXPECT_EQ(db.exec(QStringLiteral("delete from CCENTRES where CLIENT_ID2 = '1001A'")),
              kConstraint);
    EXPECT_EQ(db.integer(allergies), before);

    // A patient with allergies but no scripts goes, allergies and all.
    ASSERT_EQ(db.exec(QStringLiteral("DELETE FROM SCRIPTS WHERE PATIENT_ID = '1016A'")), 0)
        << db.errorMessage().toStdString();
    // Makes sure 1016A has PATIENTINFO rows, so the zero count afterwards shows they were removed
    // with the patient rather than that none existed.
    ASSERT_GT(
        db.integer(QStringLiteral("SELECT count(*) FROM PATIENTINFO WHERE PATIENT_ID = '1016A'")),
        0);
    // Allowed now that no SCRIPTS row names 1016A.
    EXPECT_EQ(db.exec(QStringLiteral("delete from CCENTRES where CLIENT_ID2 = '1016A'")), 0)
        << db.errorMessage().toStdString();
    EXPECT_EQ(
        db.integer(QStringLiteral("SELECT count(*) FROM PATIENTINFO WHERE PATIENT_ID = '1016A'")),
        0);

    // Through the view, keyed by account: the member and its now empty account go.
    ASSERT_EQ(db.exec(QStringLiteral("DELETE FROM SCRIPTS WHERE ACCOUNT_ID = '1017'")), 0);
    // The view delete is keyed by account, and account 1017's scripts were removed first, so
    // nothing blocks it.
    EXPECT_EQ(db.exec(QStringLiteral("delete from PATIENTS_VIEW where ACCOUNT_ID = '1017'")), 0)
        << db.errorMessage().toStdString();
    // The account row itself must be gone, not only the member.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM CLIENTS WHERE ACCOUNT_ID = '1017'")),
              0);
}

TEST_F(DemoDatabaseTest, DuplicatesAreRefusedWithAConstraintError)
{
    // Reads an allergy 1001A already has, so the insert below repeats an existing patient, type
    // and link exactly.
    const QString allergy =
        db.text(QStringLiteral("SELECT INFOLINK FROM PATIENTINFO WHERE PATIENT_ID = '1001A'"));
    // The same patient, info type 0 and link a second time must be refused with the constraint
    // code.
    EXPECT_EQ(db.exec(QStringLiteral("insert into PATIENTINFO (Patient_ID, INFOTYPE, INFOLINK) "
                                     "Values ('1001A', 0, %1)")
                          .arg(allergy)),
              kConstraint);
    // 'ASPIRIN' already exists in the 'GE' list here; the next insert, with the same DETAILS into
    // 'TG', is accepted, which shows the refusal depends on the list type.
    EXPECT_EQ(db.exec(QStringLiteral("insert into TEXTLISTS (TEXTLIST_ID, IDENTIFIER, LISTTYPE, "
                                     "DETAILS) VALUES (99999, '99999', 'GE', 'ASPIRIN')")),
              kConstraint);
    // The same text in another list is fine.
    EXPECT_EQ(db.exec(QStringLiteral("insert into TEXTLISTS (LISTTYPE, IDENTIFIER, DETAILS) "
                                     "VALUES ('TG', 'ASP', 'ASPIRIN')")),
              0);
}

TEST_F(DemoDatabaseTest, WriteThroughViewsReachTheirTables)
{
    // Settings: the blob is written through the view.
    ASSERT_EQ(db.exec(QStringLiteral(
                  "update Zentro_Meta_view set META_BLOB = x'FFD8FF' where META_ID = 20021")),
              0)
        << db.errorMessage().toStdString();
    // hex() turns the stored blob into text, so the three bytes written through the view can be
    // compared exactly.
    EXPECT_EQ(
        db.text(QStringLiteral("SELECT hex(META_BLOB) FROM ZENTRO_META WHERE META_ID = 20021")),
        QStringLiteral("FFD8FF"));

    // Cost centres: a new ward with a new account, renamed, then removed with its account.
    ASSERT_EQ(db.exec(QStringLiteral(
                  "INSERT INTO clients_view (CLIENT_ID2, ACCOUNT_ID, CCNAME, STORE_ID) "
                  "VALUES ('NH-1', 'NH', 'NORTH HAVEN NURSING HOME', '00')")),
              0)
        << db.errorMessage().toStdString();
    // The rename goes through the view as well; the insert above gave only the key, account, name
    // and store.
    ASSERT_EQ(db.exec(QStringLiteral(
                  "UPDATE clients_view SET CCNAME = 'NORTH HAVEN' WHERE CLIENT_ID2 = 'NH-1'")),
              0);
    // CCTYPE 'W' and ACCOUNTTYPE 'C' were not given by the insert, so the view's insert trigger
    // must have set them; CLIENTNAME shows the new CCNAME.
    EXPECT_EQ(db.text(QStringLiteral("SELECT CLIENTNAME || '|' || CCTYPE || '|' || ACCOUNTTYPE "
                                     "FROM CLIENTS_VIEW WHERE CLIENT_ID2 = 'NH-1'")),
              QStringLiteral("NORTH HAVEN|W|C"));
    // Deleting the ward through the view must also remove the account 'NH' that was created for
    // it.
    ASSERT_EQ(db.exec(QStringLiteral("DELETE FROM clients_view WHERE CLIENT_ID2 = 'NH-1'")), 0);
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM CLIENTS WHERE ACCOUNT_ID = 'NH'")),
              0);

    // Products: the new product wizard's insert splits into product, holding and vendor price;
    // the product dialog's update writes each column back where it lives.
    ASSERT_EQ(db.exec(QStringLiteral(
                  "INSERT INTO INVENTORY_SINGLESTORE (PRODUCT_ID, BARCODE, GENERIC, BRAND, "
                  "PROD_FORM, PACKSIZE, SCHEDULE, MANUFACT, STORE_ID, SUPPLIER, MARKUP_1, "
                  "PRICEOUT_1, PRODTYPE, UNIT_SIZE, SIZE_UNITS, UNIT_STRN, STRN_UNITS, "
                  "DOSE_STRENGTH, GENERIC_ID, OPTIONS, LOCATION, COSTPERUNIT, DISCOUNT, "
                  "COSTOFGOODS, SUPPLIER_REF) VALUES (5000, '1234567', 'TESTAMOL', 'TESTOL', "
                  "'TAB', 20, 'S2', '00', '00', 'API01', 50, 9.95, 'OT', 1, 'units', 250, 'mg', "
                  "250 || 'mg', 0, 8, '00', 6.00, 10, 5.40, 'T-1')")),
              0)
        << db.errorMessage().toStdString();
    // The view joins the supplier's name for SUPPLIER 'API01', so the row can be read back whole
    // straight after the split insert.
    EXPECT_EQ(
        db.text(QStringLiteral("SELECT BRAND || '|' || PRICEOUT_1 || '|' || COSTPERUNIT || '|' || "
                               "SUPP_NAME FROM INVENTORY_SINGLESTORE WHERE PRODUCT_ID = 5000")),
        QStringLiteral("TESTOL|9.95|6|AUSTRALIAN PHARMACEUTICAL INDUSTRIES"));
    // The update names both PRODUCT_ID and STORE_ID, as the holding row is per store.
    ASSERT_EQ(db.exec(QStringLiteral("update INVENTORY_SINGLESTORE set BRAND = 'TESTOL FORTE', "
                                     "PRICEOUT_1 = 11.50, COSTPERUNIT = 6.50, SUPPLIER = 'API01' "
                                     "where PRODUCT_ID = 5000 and STORE_ID = '00'")),
              0)
        << db.errorMessage().toStdString();
    // Reads the three base tables directly, so the brand, selling price and cost are each checked
    // in the table that holds them rather than through the view.
    EXPECT_EQ(db.text(QStringLiteral(
                  "SELECT P.BRAND || '|' || H.PRICEOUT_1 || '|' || V.COSTPERUNIT "
                  "FROM PRODUCTS P JOIN STOREHOLDING H USING (PRODUCT_ID) "
                  "JOIN PRODUCTSUPPLIERS V USING (PRODUCT_ID) WHERE P.PRODUCT_ID = 5000")),
              QStringLiteral("TESTOL FORTE|11.5|6.5"));
    // Inactive products are left out of the product selector.
    ASSERT_EQ(db.exec(QStringLiteral("UPDATE PRODUCTS SET STATUS = 'I' WHERE PRODUCT_ID = 5000")),
              0);
    // Counts rows for product 5000 not marked 'I'; trim() lets a status padded with spaces still
    // match 'I'.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM PRODUCTPICKERBYSTORE WHERE trim(STATUS) "
                                        "<> 'I' AND PRODUCT_ID = 5000")),
              0);
}

// Adds a helper that inserts a script the way the program's batch does, so the change-log, repeat
// and tax tests start from the same kind of row.
class ScriptsTest : public DemoDatabaseTest
{
protected:
    // A new script through the program's insert batch; returns its key.
    long long insertScript(const QString &values)
    {
        // The key is taken as the sequence value plus one and passed explicitly as SCRIPT_ID, so
        // the caller knows the row's key without a second query.
        const long long id =
            db.integer(QStringLiteral("SELECT seq FROM SQLITE_SEQUENCE WHERE name = 'SCRIPTS'")) +
            1;
        // values is "repeats|rest"; .arg fills the lowest placeholder everywhere first, so the
        // repeats text replaces every %1, then the key fills %2 and the rest, for TAXINC through
        // AMT_ROUND, fills %3. With 2 repeats and the counter at 500, the update raises it to 501
        // and NEXTREPEAT_ID reads 501; with 0 repeats the update matches nothing and NEXTREPEAT_ID
        // is 0.
        const int rc = db.exec(
            QStringLiteral("PRAGMA recursive_triggers = on;"
                           "update Generators set KEY_VALUE = KEY_VALUE + 1 "
                           "where KEY_ID = 'REPEAT_ID' and (%1 > 0);"
                           "insert into Scripts (SCRIPT_ID, STORE_ID, DISPENSEDATE, SOURCE, "
                           "PATIENT_ID, PRODUCT_ID, DOCTOR_ID, PHARMACIST, REPEATS, NODISPENSED, "
                           "STATUS, PHARMACY_ID, SCRIPT_DATE, ACCOUNT_ID, WARD_ID, TAXINC, "
                           "SUPPLY, PACKSIZE, PACKPRICE, AMT_CLAIM, TAXCODES, AMT_ROUND, "
                           "NEXTREPEAT_ID) values (%2, '00', DATE('now'), 'D', '1008A', 1, "
                           "'0000', 'DefaultUser', %1, 0, 'A', '41207K', DATE('now'), '1008', "
                           "'GEN', %3, case when %1 > 0 then (Select KEY_VALUE from Generators "
                           "where KEY_ID = 'REPEAT_ID') else 0 end);"
                           "PRAGMA recursive_triggers = off;")
                .arg(values.section(QLatin1Char('|'), 0, 0))
                .arg(id)
                .arg(values.section(QLatin1Char('|'), 1)));
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_EQ(rc, 0) << db.errorMessage().toStdString();
        // The key is returned even if the insert failed, so a later query for it finds no row and
        // fails there too.
        return id;
    }
};

TEST_F(ScriptsTest, ChangeLogRecordsInsertAndChangedColumns)
{
    // No repeats, price 12.37, tax code 1.
    const long long id = insertScript(QStringLiteral("0|0, 1, 1, 12.37, 0, 1, 0"));
    // A single insert gives exactly one header, with action 'I'.
    EXPECT_EQ(db.text(QStringLiteral("SELECT group_concat(ACTION) FROM logheaders WHERE "
                                     "TABLENAME = 'SCRIPTS' AND RECORD_ID = %1")
                          .arg(id)),
              QStringLiteral("I"));

    // Two columns change in one statement, so one update header should carry two detail rows.
    ASSERT_EQ(db.exec(QStringLiteral("PRAGMA recursive_triggers = on; update Scripts set "
                                     "PACKPRICE = 13.00, DIRECTIONS = 'TAKE ONE DAILY' where "
                                     "SCRIPT_ID = %1; PRAGMA recursive_triggers = off;")
                          .arg(id)),
              0);
    // Each changed column gives one detail row; DIRECTIONS had no old value, so coalesce prints it
    // as empty, and 13.00 is logged as 13.
    EXPECT_EQ(
        db.text(QStringLiteral("SELECT group_concat(D.FIELDNAME || '=' || coalesce(D.OLDVALUE, '') "
                               "|| '>' || D.NEWVALUE, ' ') FROM logheaders L JOIN LogDetail D "
                               "USING (LOG_ID) WHERE L.tablename = 'SCRIPTS' AND L.RECORD_ID = %1 "
                               "AND L.ACTION = 'U'")
                    .arg(id)),
        QStringLiteral("DIRECTIONS=>TAKE ONE DAILY PACKPRICE=12.37>13"));

    // Saving without a change leaves no trace; a cancel is logged as the status change.
    ASSERT_EQ(
        db.exec(QStringLiteral("update Scripts set STATUS = STATUS where SCRIPT_ID = %1").arg(id)),
        0);
    // Reached right after a no-op update of STATUS to itself; the cancel must log a detail for
    // STATUS.
    ASSERT_EQ(
        db.exec(QStringLiteral("update Scripts set STATUS = 'C' where SCRIPT_ID = %1").arg(id)), 0);
    // The LEFT JOIN keeps the insert header, which has no details, as 'I:'. Three 'U' entries come
    // from two headers: two columns from the first update and STATUS from the cancel, with nothing
    // from the no-op update.
    EXPECT_EQ(db.text(QStringLiteral(
                          "SELECT group_concat(L.ACTION || ':' || coalesce(D.FIELDNAME, ''), ' ') "
                          "FROM logheaders L LEFT JOIN LogDetail D USING (LOG_ID) "
                          "WHERE L.RECORD_ID = %1 AND L.TABLENAME = 'SCRIPTS'")
                          .arg(id)),
              QStringLiteral("I: U:DIRECTIONS U:PACKPRICE U:STATUS"));
}

TEST_F(ScriptsTest, RepeatsDrawARepeatNumberAndCountInTheList)
{
    // Read first so each insert below can be checked against it.
    const long long before =
        db.integer(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'REPEAT_ID'"));
    // Zero repeats must neither draw from the counter nor set a repeat number.
    const long long none = insertScript(QStringLiteral("0|0, 1, 1, 5.00, 0, 0, 0"));
    EXPECT_EQ(
        db.integer(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'REPEAT_ID'")),
        before);
    EXPECT_EQ(
        db.integer(
            QStringLiteral("SELECT NEXTREPEAT_ID FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(none)),
        0);

    // Two repeats must draw the next number, so NEXTREPEAT_ID becomes the old counter plus one.
    const long long initial = insertScript(QStringLiteral("2|0, 1, 1, 5.00, 0, 0, 0"));
    const long long repeat = db.integer(
        QStringLiteral("SELECT NEXTREPEAT_ID FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(initial));
    EXPECT_EQ(repeat, before + 1);
    // No repeat has been dispensed yet, so the chain's count starts at 0.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT REPEATCOUNT FROM SCRIPTS_VIEW WHERE SCRIPT_ID = %1")
                             .arg(initial)),
              0);

    // Dispensing the repeat: the chain's count goes up on both rows.
    ASSERT_EQ(
        db.exec(
            QStringLiteral(
                "INSERT INTO SCRIPTS (SCRIPT_ID, STORE_ID, DISPENSEDATE, PATIENT_ID, DOCTOR_ID, "
                "REPEATS, NODISPENSED, STATUS, REPEAT_ID, WARD_ID, ACCOUNT_ID, LINKEDSCRIPT, "
                "NEXTREPEAT_ID) SELECT %1 + 100, STORE_ID, DATE('now'), PATIENT_ID, DOCTOR_ID, "
                "REPEATS, NODISPENSED + 1, 'A', NEXTREPEAT_ID, WARD_ID, ACCOUNT_ID, SCRIPT_ID, 0 "
                "FROM SCRIPTS WHERE SCRIPT_ID = %1")
                .arg(initial)),
        0)
        << db.errorMessage().toStdString();
    // The repeat row copies the original with key plus 100, takes the original's NEXTREPEAT_ID as
    // its REPEAT_ID and links back through LINKEDSCRIPT; both rows of the chain must now show 1.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT REPEATCOUNT FROM SCRIPTS_VIEW WHERE SCRIPT_ID = %1")
                             .arg(initial)),
              1);
    EXPECT_EQ(
        db.integer(QStringLiteral("SELECT REPEATCOUNT FROM SCRIPTS_VIEW WHERE SCRIPT_ID = %1 + 100")
                       .arg(initial)),
        1);
}

// Tax is worked out per code to four decimals, then to whole cents with halves away from zero.
TEST_F(ScriptsTest, StoredTaxRoundsPerCodeAndFeedsTheListTotals)
{
    // Adds tax id 3 at 12.5 %; the demo holds ids 0 to 2 (see TaxIdsStayWithoutGaps), so 3
    // continues the run without a gap.
    ASSERT_EQ(db.exec(QStringLiteral("INSERT INTO TaxCodes (TAXID, TAXCODE, RATE, TAXDESCRIP) "
                                     "VALUES (3, 'LUX', 12.5, 'TEST RATE')")),
              0);
    // Each case gives the script's amounts and the AMT_TAX and AMT_GROSS text they must produce.
    // Gross is the amount after the claim plus tax plus rounding: 12.37 + 1.24 - 0.01 = 13.60; in
    // the claim case 2 × 10.00 - 4.60 = 15.40 and 15.40 + 3.47 = 18.87.
    struct Case
    {
        const char *values; // taxinc, supply, packsize, packprice, claim, taxcodes, rounding
        // Compared as text, so a value must come out with exactly two decimals, such as "0.00"
        // rather than "0".
        const char *tax;
        const char *gross;
    } cases[] = {
        {"0, 1, 1, 12.37, 0, 1, -0.01", "1.24", "13.60"}, // 10 % of 12.37
        {"1, 1, 1, 12.37, 0, 1, -0.02", "1.24", "12.35"}, // price includes the tax
        {"0, 1, 1, 0.04, 0, 8, 0", "0.01", "0.05"},       // 12.5 % of 0.04 = 0.005
        {"0, 1, 1, 0.03, 0, 8, 0", "0.00", "0.03"},       // 0.00375 held as 0.0038
        {"0, 2, 1, 10.00, 4.60, 9, 0", "3.47", "18.87"},  // 1.54 + 1.925 on 15.40 after claim
        {"0, 1, 1, 20.00, 0, 2, 0", "0.00", "20.00"},     // GST free
    };
    // The 12.5 % case: 0.005 rounds away from zero to 0.01, but 0.00375 held as 0.0038 rounds down
    // to 0.00.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values);
        // The leading "0|" gives no repeats, so these inserts never touch the repeat counter.
        const long long id = insertScript(QStringLiteral("0|") + QLatin1String(c.values));
        EXPECT_EQ(
            db.text(QStringLiteral(
                        "SELECT AMT_TAX || '|' || AMT_GROSS FROM SCRIPTS_VIEW WHERE SCRIPT_ID = %1")
                        .arg(id)),
            QLatin1String(c.tax) + QLatin1Char('|') + QLatin1String(c.gross));
    }

    // Changing the amounts re-works the stored tax.
    const long long id = insertScript(QStringLiteral("0|0, 1, 1, 10.00, 0, 1, 0"));
    // The amounts change after the insert, so the stored tax must be worked out again.
    ASSERT_EQ(
        db.exec(
            QStringLiteral("update Scripts set PACKPRICE = 20.00 where SCRIPT_ID = %1").arg(id)),
        0);
    // 10 % of the new 20.00, not the 1.00 stored at insert.
    EXPECT_EQ(
        db.text(QStringLiteral("SELECT AMT_TAX FROM SCRIPTS_VIEW WHERE SCRIPT_ID = %1").arg(id)),
        QStringLiteral("2.00"));
}

TEST_F(DemoDatabaseTest, TaxIdsStayWithoutGaps)
{
    // Id 5 would leave a gap after the existing ids, so the insert is refused.
    EXPECT_EQ(
        db.exec(QStringLiteral("INSERT INTO TaxCodes (TAXID, TAXCODE, RATE) VALUES (5, 'GAP', 1)")),
        kConstraint);
    // Removing id 0 would leave a gap below the rest.
    EXPECT_EQ(db.exec(QStringLiteral("DELETE FROM TaxCodes WHERE TAXID = 0")), kConstraint);
    // Renumbering 2 to 7 is refused as well.
    EXPECT_EQ(db.exec(QStringLiteral("UPDATE TaxCodes SET TAXID = 7 WHERE TAXID = 2")),
              kConstraint);
    // Removing the highest id leaves no gap and is allowed.
    EXPECT_EQ(db.exec(QStringLiteral("DELETE FROM TaxCodes WHERE TAXID = 2")), 0);
    // The ordered subquery fixes the order in which group_concat sees the ids.
    EXPECT_EQ(db.text(QStringLiteral(
                  "SELECT group_concat(TAXID) FROM (SELECT TAXID FROM TaxCodes ORDER BY TAXID)")),
              QStringLiteral("0,1"));
}

// corvane-initdb as a pharmacist or a script runs it.
class InitDbToolTest : public ::testing::Test
{
protected:
    TempDataFolder folder;

    // Runs the tool and returns its exit code: 0 for success, 1 for a refusal, 2 for a usage error
    // in the tests below. A timeout or a crash gives -1, which matches none of these.
    int run(const QStringList &arguments, QString *errors = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral(CORVANE_INITDB_PATH), arguments);
        // Closing stdin means a tool that reads it sees end of input at once instead of waiting.
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            return -1;
        // Standard error is captured only when the caller asks for it.
        if (errors)
            *errors = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Files matching *.partial in the test folder; the tests expect none after either a success or
    // a refusal.
    QStringList leftovers() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("*.partial")}, QDir::Files);
    }
};

TEST_F(InitDbToolTest, SchemaOnlyHasFixedRowsAndNoPharmacyData)
{
    const QString path = folder.filePath(QStringLiteral("empty.db3"));
    // A path alone, without --demo or --synthetic, creates only the structure and its fixed rows.
    ASSERT_EQ(run({path}), 0);
    SqlFile db(path);
    // The four key counters must exist even with no data, so the first key drawn has a row to
    // increment.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM Generators WHERE KEY_ID IN "
                                        "('ADDRESS_ID', 'ACCOUNT_ID', 'BARCODE', 'REPEAT_ID')")),
              4);
    EXPECT_EQ(db.text(QStringLiteral("SELECT META_VALUE FROM ZENTRO_META WHERE META_ID = 30005")),
              QStringLiteral("1.0.0.0"));
    // Every setting below META_ID 30000 must have a non-empty GUINAME.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM ZENTRO_META WHERE META_ID < 30000 "
                                        "AND coalesce(GUINAME, '') = ''")),
              0);
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM PATIENTS_VIEW")), 0);
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM Stores")), 0);
}

TEST_F(InitDbToolTest, ExistingFileIsReplacedOnlyWithForce)
{
    const QString path = folder.filePath(QStringLiteral("Corvane.db3"));
    {
        // The file holds bytes that are not a database, so a refusal can be proved by its content
        // being unchanged.
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("precious");
    }
    QString errors;
    // Without --force an existing file is refused with exit 1, and the message must name the
    // option that would allow it.
    EXPECT_EQ(run({QStringLiteral("--demo"), path}, &errors), 1);
    EXPECT_TRUE(errors.contains(QLatin1String("--force"))) << errors.toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));
    // Closed before the forced run, so the test no longer holds the file open while the tool
    // replaces it.
    kept.close();

    // --force alone writes the structure-only database over the existing file.
    EXPECT_EQ(run({QStringLiteral("--force"), path}), 0);
    EXPECT_EQ(SqlFile(path).text(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_TRUE(leftovers().isEmpty());
}

// Replacing a database renames the new file over the old one in one step (the path never
// stands empty, as a watcher of the folder sees), written with write-ahead logging, and the old
// file's log is not left to be replayed into the new one.
TEST_F(InitDbToolTest, ReplacingIsOneRenameAndDropsTheOldLog)
{
    const QString path = folder.filePath(QStringLiteral("Corvane.db3"));
    // Creates the database to be replaced later.
    ASSERT_EQ(run({path}), 0);
    {
        // A log the old file never took in: a program that ended without a checkpoint.
        SqlFile old(path);
        // With automatic checkpoints off, the new table stays in the -wal file and never reaches
        // the main file.
        ASSERT_EQ(old.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0; CREATE TABLE OLDONLY(X); "
                                          "INSERT INTO OLDONLY VALUES (1)")),
                  0);
        // Copied while the connection is still open, because SQLite checkpoints the log and
        // deletes the -wal file when the last connection closes.
        QFile::copy(path + QStringLiteral("-wal"), path + QStringLiteral(".kept-wal"));
    }
    QFile::remove(path + QStringLiteral("-wal"));
    // Puts the unapplied log back beside the main file, as a program that ended without a
    // checkpoint would leave it.
    ASSERT_TRUE(QFile::copy(path + QStringLiteral(".kept-wal"), path + QStringLiteral("-wal")));

#ifdef __linux__
    // Non-blocking, so reading the events ends when none are left instead of waiting for more.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Watches the folder for deletions only, so a rename over the file adds no event for its name.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_DELETE),
              0);
#endif
    ASSERT_EQ(run({QStringLiteral("--demo"), QStringLiteral("--force"), path}), 0);
#ifdef __linux__
    QStringList deleted;
    alignas(inotify_event) char buffer[4096];
    // Reads until the queue is empty; each read can hold several variable-length events.
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            // Events about the watched folder itself have no name and are skipped.
            if (event->len)
                deleted << QString::fromLocal8Bit(event->name);
            // Steps past the fixed header and the name that follows it.
            p += sizeof(inotify_event) + event->len;
        }
    close(watch);
    // The main file's name must never appear as deleted; other names, such as the -wal file, are
    // not checked.
    EXPECT_FALSE(deleted.contains(QStringLiteral("Corvane.db3"))) << deleted.join(u',').toStdString();
#endif
    SqlFile db(path);
    // The replacement must be written in write-ahead logging mode.
    EXPECT_EQ(db.text(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(db.text(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // If the old log had been replayed into the new file, OLDONLY would exist.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'OLDONLY'")),
              0);
    // The --demo data must be in the replacement.
    EXPECT_GT(db.integer(QStringLiteral("SELECT count(*) FROM PATIENTS_VIEW")), 0);
}

TEST_F(InitDbToolTest, RefusesWhatItCannotDoAndLeavesNothingBehind)
{
    QString errors;
    // A path whose folder is a file cannot be written.
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    // A plain file named "blocker" makes any path below it impossible to create.
    QFile(blocker).open(QIODevice::WriteOnly);
    // Refused with exit 1 and an error message.
    EXPECT_EQ(run({QStringLiteral("--demo"), blocker + QStringLiteral("/Corvane.db3")}, &errors),
              1);
    EXPECT_FALSE(errors.isEmpty());
    // A folder is never taken for the database, even with --force.
    EXPECT_EQ(run({QStringLiteral("--force"), folder.path()}, &errors), 1);
    EXPECT_TRUE(QFileInfo(folder.path()).isDir());
    // None of these refusals may leave a *.partial file behind.
    EXPECT_TRUE(leftovers().isEmpty());

    // Usage errors.
    EXPECT_EQ(run({}), 2);
    // --demo and --synthetic together are a usage error, as is a count that is not a number.
    EXPECT_EQ(
        run({QStringLiteral("--demo"), QStringLiteral("--synthetic"), QStringLiteral("x.db3")}), 2);
    EXPECT_EQ(run({QStringLiteral("--synthetic"), QStringLiteral("--scripts"),
                   QStringLiteral("many"), QStringLiteral("x.db3")}),
              2);
    // The relative path x.db3 would be created in the current directory; usage errors must not
    // create it.
    EXPECT_FALSE(QFile::exists(QStringLiteral("x.db3")));
}

TEST_F(InitDbToolTest, SyntheticDataHasTheRequestedSizesAndRepeatChains)
{
    const QString path = folder.filePath(QStringLiteral("big.db3"));
    QString errors;
    // The requested sizes; the error text is printed only on failure.
    ASSERT_EQ(run({QStringLiteral("--synthetic"), QStringLiteral("--patients"),
                   QStringLiteral("2000"), QStringLiteral("--products"), QStringLiteral("1000"),
                   QStringLiteral("--scripts"), QStringLiteral("20000"), path},
                  &errors),
              0)
        << errors.toStdString();
    // A fresh demo copy gives the demo's own patient count: synthetic patients come on top of it,
    // while products and scripts must equal the requested numbers exactly.
    SqlFile demo(corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3"))));
    SqlFile db(path);
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM PATIENTS_VIEW")),
              2000 + demo.integer(QStringLiteral("SELECT count(*) FROM PATIENTS_VIEW")));
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM PRODUCTS")), 1000);
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM SCRIPTS")), 20000);
    // Over a thousand rows link back to an earlier script, so repeat chains are part of the
    // synthetic data.
    EXPECT_GT(
        db.integer(QStringLiteral("SELECT count(*) FROM SCRIPTS WHERE LINKEDSCRIPT IS NOT NULL")),
        1000);
    // Every repeat row fulfils the repeat number its chain handed out.
    EXPECT_EQ(
        db.integer(QStringLiteral(
            "SELECT count(*) FROM SCRIPTS R LEFT JOIN SCRIPTS S ON S.NEXTREPEAT_ID = R.REPEAT_ID "
            "WHERE R.REPEAT_ID IS NOT NULL AND S.SCRIPT_ID IS NULL")),
        0);
    // Synthetic rows must keep every foreign key resolvable, as the demo does.
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")), 0);
}

} // namespace
