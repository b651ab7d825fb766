/*
 * Backs the patient screens with one data module: a browse query over every patient, an edit query
 * for one patient, and two code lists read from TEXTLISTS. Opening the edit query also opens its
 * allergy and "no known allergies" queries, and closing it closes them. SQL for the patient writes
 * is built from space-separated column names by small helpers. Each query that writes does so
 * through its own update object, whose hooks assign address keys, skip duplicate allergies or
 * report failed writes. Edits stay cached until saved, while a patient deleted from the browse
 * list is applied and committed at once.
 */
#include "patients/Patients.h"

#include "data/DataConnector.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/Transaction.h"
#include "patients/AddressUnit.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QDateTime>
#include <QLocale>

namespace corvane {

namespace {

// Native error code that DeleteBrowsedPatient reads as the database refusing the delete; any other
// failure is rethrown.
constexpr int kConstraintError = 19;

// Splits a space-separated column list and skips empty parts, so repeated or trailing spaces add
// no column.
QStringList names(const char *columns)
{
    return QString::fromLatin1(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// "  A = :A,\n  B = :B" for the columns, each from the parameter of its name.
QString assignments(const char *columns)
{
    QStringList lines;
    for (const QString &column : names(columns))
        lines << QStringLiteral("  %1 = :%1").arg(column);
    return lines.join(QStringLiteral(",\n"));
}

// Builds a whole insert statement, with the column and parameter lists in the same order:
// insertInto("T", "A B") gives "insert into T\n  (A, B)\nvalues\n  (:A, :B)".
QString insertInto(const QString &target, const char *columns)
{
    const QStringList list = names(columns);
    QStringList values;
    for (const QString &column : list)
        values << QLatin1Char(':') + column;
    return QStringLiteral("insert into %1\n  (%2)\nvalues\n  (%3)")
        .arg(target, list.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

// Sets a field's display label, and its display width only when width is positive. A field the
// data set lacks is passed over, so labelling an absent column is harmless.
void label(TDataSet &dataSet, const char *field, const char *text, int width = 0)
{
    if (TField *f = dataSet.FindField(QLatin1String(field))) {
        f->DisplayLabel = QLatin1String(text);
        if (width > 0)
            f->DisplayWidth = width;
    }
}

// A column alias paired with the display label it gets once the query opens.
struct Column
{
    const char *name;
    const char *label;
};

// One list of the text lists: its details and identifiers under the given names and labels.
void codeList(TZQuery &query, const char *name, const char *listType, Column details,
              Column identifier)
{
    query.Name = QLatin1String(name);
    // The list type goes into the SQL as literal text. For health funds the query reads LISTTYPE =
    // 'HI' and returns DETAILS as HEALTH_FUND and IDENTIFIER as HEALTHFUND_ID.
    query.SetSQL(QStringLiteral("select DETAILS as %1, IDENTIFIER as %2\nfrom TEXTLISTS\n"
                                "where LISTTYPE = '%3'\nORDER BY LISTTYPE,  DETAILS")
                     .arg(QLatin1String(details.name), QLatin1String(identifier.name),
                          QLatin1String(listType)));
    // The columns are captured by value; their name and label pointers are the string literals
    // given in the constructor, so they outlive the query.
    query.AfterOpen = [details, identifier](TDataSet &d) {
        label(d, details.name, details.label);
        label(d, identifier.name, identifier.label);
    };
}

} // namespace

TdmPatients::TdmPatients(TdmMain *main, QObject *parent)
    : THVDataModule(parent)
    , m_main(main)
{
    // The connector is set first, and then each query takes the main module's connection before
    // any SQL is set or any query is opened.
    SetDataConnector(main->DataConnector());
    for (TZQuery *query : {&qryPatientsBrowse, &qryPatientsEdit, &qryAllergies,
                           &qryNoKnownAllergies, &qryHealthFunds, &qryVeterans})
        query->SetConnection(main->Connection());
    setupBrowse();
    setupEdit();
    setupAllergies();
    setupNoKnownAllergies();
    codeList(qryHealthFunds, "qryHealthFunds", "HI", {"HEALTH_FUND", "Health Fund"},
             {"HEALTHFUND_ID", "Health Fund ID"});
    codeList(qryVeterans, "qryVeterans", "VT", {"VETERANSTYPE", "Veterans Type"},
             {"VETERANSTYPE_ID", "Veterans Type ID"});
    // Only these three queries are registered as editable. The browse list is not;
    // DeleteBrowsedPatient applies and commits its deletes itself.
    AddEditableDataSets({&qryPatientsEdit, &qryAllergies, &qryNoKnownAllergies});
}

TdmPatients::~TdmPatients()
{
    // Members are destroyed in reverse order of declaration, so qryAllergies and
    // qryNoKnownAllergies go before qryPatientsEdit. Clearing the hook keeps a close of
    // qryPatientsEdit during teardown from reaching them.
    qryPatientsEdit.BeforeClose = nullptr;
}

void TdmPatients::setupBrowse()
{
    qryPatientsBrowse.Name = QStringLiteral("qryPatientsBrowse");
    // ALLERGIES holds the text 'ALLERGIES' when the patient has a PATIENTINFO row of type 0 or 1,
    // the same two types qryAllergies lists; otherwise it is empty.
    qryPatientsBrowse.SetSQL(QStringLiteral(
        "select Surname, Firstname, Title, ST_Addres1, ST_Addres2, ST_State, ST_Suburb, "
        "ST_Pstcode, Phone1, Phone2, PatientName, Store_ID, Ward_ID, Account_ID, ACCOUNTCAT, "
        "PATIENT_ID, UR_MR_NO,\n"
        "case when exists (select 1 from PATIENTINFO I where I.PATIENT_ID = "
        "PATIENTS_VIEW.PATIENT_ID and I.INFOTYPE in (0, 1)) then 'ALLERGIES' else '' end as "
        "ALLERGIES\nfrom PATIENTS_VIEW"));
    // Through the view, so that an account goes with its last member; the scripts' foreign
    // key still refuses a patient with dispensings.
    updDeletePatient.DeleteSQL =
        QStringLiteral("delete from PATIENTS_VIEW\nwhere\n  PATIENT_ID = :OLD_PATIENT_ID");
    // The browse list's update object has only the delete statement, keyed on the row's old
    // PATIENT_ID.
    qryPatientsBrowse.SetUpdateObject(&updDeletePatient);
    qryPatientsBrowse.KeyFields = QStringLiteral("PATIENT_ID");
    // Labels and widths are applied after each open, because the fields exist only then.
    qryPatientsBrowse.AfterOpen = [](TDataSet &d) {
        label(d, "SURNAME", "Surname", 24);
        label(d, "FIRSTNAME", "Firstname", 20);
        label(d, "TITLE", "Title", 10);
        label(d, "ST_ADDRES1", "Street Address 1", 40);
        label(d, "ST_ADDRES2", "Street Address 2", 40);
        label(d, "ST_SUBURB", "Suburb", 30);
        label(d, "ST_STATE", "State", 6);
        label(d, "ST_PSTCODE", "Postcode", 4);
        label(d, "PHONE1", "Phone 1", 15);
        label(d, "PHONE2", "Phone 2", 15);
        label(d, "PATIENTNAME", "Patient Name", 72);
        label(d, "STORE_ID", "Store", 5);
        label(d, "WARD_ID", "Ward", 12);
        label(d, "ACCOUNT_ID", "Account ID", 10);
        label(d, "ACCOUNTCAT", "Category", 2);
        label(d, "UR_MR_NO", "UR/MR No", 10);
        label(d, "PATIENT_ID", "Patient ID", 12);
        label(d, "ALLERGIES", "Allergies", 12);
    };
    // Each scroll is forwarded to AfterPatientScroll only when one is set, so a caller may attach
    // or replace it after construction.
    qryPatientsBrowse.AfterScroll = [this](TDataSet &d) {
        if (AfterPatientScroll)
            AfterPatientScroll(d);
    };
}

void TdmPatients::setupEdit()
{
    qryPatientsEdit.Name = QStringLiteral("qryPatientsEdit");
    // ACCOUNTTYPE is the constant 'P' on every row. The left join leaves WARDNAME null for a
    // patient without a ward, rather than dropping the patient.
    qryPatientsEdit.SetSQL(QStringLiteral(
        "select P.*, 'P' as ACCOUNTTYPE, W.CCNAME as WARDNAME\nfrom PATIENTS_VIEW P\n"
        "left join CCENTRES W on W.client_id2 = P.ward_id\nwhere P.PATIENT_ID = :PATIENTID"));
    // The insert writes the full column list, ACCOUNT_ID, STORE_ID and PATIENT_ID included, each
    // from the parameter of its name.
    updPatientsEdit.InsertSQL = insertInto(
        QStringLiteral("PATIENTS_VIEW"),
        "ACCOUNT_ID ACCOUNTCAT ACCOUNTTYPE ADDRESS_POSTAL ADDRESS_STREET ADDRESSCONTROL "
        "AGEDTODATE BIRTHDATE CONC_NO CONC_TYPE CONCEXPIRY CREDITMAX CREDITSTOP DISCOUNT EMAIL "
        "ENTRYDATE EXT_REF EXT_STATE EXT_STATUS EXT1 EXT2 FAX FIRSTNAME HEALTH_FND HEALTHCARD "
        "HEIGHT HFUNDMEMNO MOBILE NOTES OKTOAGE OPTIONS OVER30 OVER60 OVER90 PATIENT_ID "
        "PATIENTNAME PHONE1 PHONE2 PL_ADDRES1 PL_ADDRES2 PL_PSTCODE PL_STATE PL_SUBURB "
        "PRICEPOINT PSAFENTNO REPACK_CHG REPACK_FEE REPAT_NO REPAT_TYPE SAFENET_EXTERNAL "
        "SAFENET_LOCAL SCRIPTCOUNT_EXTERNAL SCRIPTCOUNT_LOCAL SEX ST_ADDRES1 ST_ADDRES2 "
        "ST_PSTCODE ST_STATE ST_SUBURB STATUS STORE_ID SURNAME TAXEXEMPTIONS TITLE TOTALOS "
        "UR_MR_NO WARD_ID WEIGHT");
    // The account, store, type and key of a patient are not changed by an update.
    updPatientsEdit.ModifySQL =
        QStringLiteral("update PATIENTS_VIEW\nset\n") +
        assignments("ACCOUNTCAT ADDRESS_POSTAL ADDRESS_STREET BIRTHDATE CONC_NO CONC_TYPE "
                    "CONCEXPIRY EMAIL FAX FIRSTNAME HEALTH_FND HEALTHCARD HEIGHT HFUNDMEMNO "
                    "NOTES OPTIONS PHONE1 PHONE2 PL_ADDRES1 PL_ADDRES2 PL_PSTCODE PL_STATE "
                    "PL_SUBURB PRICEPOINT PSAFENTNO REPACK_CHG REPACK_FEE REPAT_NO REPAT_TYPE "
                    "SAFENET_EXTERNAL SAFENET_LOCAL SCRIPTCOUNT_EXTERNAL SCRIPTCOUNT_LOCAL SEX "
                    "ST_ADDRES1 ST_ADDRES2 ST_PSTCODE ST_STATE ST_SUBURB SURNAME TITLE "
                    "UR_MR_NO WARD_ID WEIGHT") +
        QStringLiteral("\nwhere\n  PATIENT_ID = :OLD_PATIENT_ID");
    updPatientsEdit.DeleteSQL =
        QStringLiteral("delete from PATIENTS_VIEW\nwhere\n  ACCOUNT_ID = :OLD_ACCOUNT_ID");
    // Only a modify runs assignAddressKeys first; inserts and deletes go ahead unchanged. Since
    // assignAddressKeys returns true, the modify always proceeds.
    updPatientsEdit.BeforeExecute = [this](TUpdateKind kind) {
        return kind != TUpdateKind::ukModify || assignAddressKeys();
    };
    qryPatientsEdit.SetUpdateObject(&updPatientsEdit);
    qryPatientsEdit.KeyFields = QStringLiteral("PATIENT_ID");
    qryPatientsEdit.AfterOpen = [this](TDataSet &edit) {
        // The local safety-net and script-count fields are made read-only after each open.
        for (const char *name : {"SAFENET_LOCAL", "SCRIPTCOUNT_LOCAL"})
            if (TField *f = edit.FindField(QLatin1String(name)))
                f->ReadOnly = true;
        label(edit, "ACCOUNT_ID", "ID");
        label(edit, "WARD_ID", "Ward");
        // The store is required, and a typed STORE_ID is checked by a lookup on Stores.
        if (TField *store = edit.FindField(QStringLiteral("STORE_ID"))) {
            store->Required = true;
            store->OnValidate = [this](TField &field) {
                QString found;
                m_main->Lookups().ValidateKey(
                    QStringLiteral("select * from Stores where STORE_ID = :STORE_ID"),
                    {field.AsString()}, QStringLiteral("STORE_ID"), true, found);
            };
        }
        if (TField *ward = edit.FindField(QStringLiteral("WARD_ID")))
            ward->OnValidate = [this](TField &field) {
                // A cleared ward is accepted without a lookup.
                if (field.IsNull())
                    return;
                TLookupTools *tools = &m_main->Lookups();
                // An unknown ward raises EInvalidValue, which rejects the typed value.
                if (!tools->LookupKey(QStringLiteral("select * from CCENTRES Where CLIENT_ID2 = "
                                                     ":CLIENT_ID"),
                                      {field.AsString()}))
                    throw EInvalidValue(QStringLiteral("Invalid Ward"));
                // After a successful lookup, the lookup data set holds the ward's row, and its
                // CCNAME becomes the shown WARDNAME.
                TDataSet &patient = *field.DataSet();
                TZQuery *ward = tools->LookupDataSet();
                patient.FieldByName(QStringLiteral("WARDNAME"))
                    .SetValue(ward->FieldByName(QStringLiteral("CCNAME")).Value());
                // Only a new patient takes the ward's store. An existing patient keeps its store,
                // which the update statement does not write in any case.
                if (patient.State() == TDataSetState::dsInsert)
                    patient.FieldByName(QStringLiteral("STORE_ID"))
                        .SetValue(ward->FieldByName(QStringLiteral("STORE_ID")).Value());
            };
        if (TField *category = edit.FindField(QStringLiteral("ACCOUNTCAT")))
            category->OnValidate = [this](TField &field) {
                // A null category is accepted; any other value must be an 'AC' identifier in
                // TEXTLISTS.
                if (field.IsNull())
                    return;
                QString found;
                m_main->Lookups().ValidateKey(
                    QStringLiteral("select * from TEXTLISTS where LISTTYPE = 'AC' and "
                                   "IDENTIFIER = :IDENTIFIER"),
                    {field.AsString()}, QStringLiteral("CATDESC"), true, found);
            };
        // The allergy queries open with the edit query's own PATIENTID, so they show the patient
        // just opened. The BeforeClose hook below closes them again, keeping all three opened and
        // closed together.
        qryAllergies.ParamByName(QStringLiteral("PatientID"))
            .SetValue(qryPatientsEdit.ParamByName(QStringLiteral("PATIENTID")).Value());
        qryAllergies.Open();
        qryNoKnownAllergies.ParamByName(QStringLiteral("PatientID"))
            .SetValue(qryPatientsEdit.ParamByName(QStringLiteral("PATIENTID")).Value());
        qryNoKnownAllergies.Open();
    };
    qryPatientsEdit.BeforeClose = [this](TDataSet &) {
        qryAllergies.Close();
        qryNoKnownAllergies.Close();
    };
}

bool TdmPatients::assignAddressKeys()
{
    // A patient saved without address records of its own gets new ones; a postal address
    // equal to the street address shares its record.
    TParams &params = updPatientsEdit.Params();
    TParam *street = params.FindParam(QStringLiteral("ADDRESS_STREET"));
    TParam *postal = params.FindParam(QStringLiteral("ADDRESS_POSTAL"));
    // A key counts as unassigned only when the parameter exists, is not null and holds 0. A null
    // or missing key is left alone.
    auto unassigned = [](const TParam *key) {
        return key && !key->IsNull() && key->Value().toLongLong() == 0;
    };
    const bool newStreet = unassigned(street);
    const bool newPostal = unassigned(postal);
    if (newStreet)
        street->SetValue(m_main->GetSelfGeneratedKey(QStringLiteral("ADDRESS_ID"), 1));
    // PostalSameAsStreet is asked after the street may have received its new key, and its answer
    // decides both branches below.
    const bool same = PostalSameAsStreet(params);
    if (newPostal) {
        // Example: with street and postal both 0 and equal addresses, the street gets a new key
        // and the postal takes the same one. With different addresses, or with a street key
        // already set, the postal gets a new key of its own.
        postal->SetValue(same && newStreet ? street->Value()
                                           : QVariant(m_main->GetSelfGeneratedKey(
                                                 QStringLiteral("ADDRESS_ID"), 1)));
    } else if (!same && street && postal && !street->IsNull() &&
               street->Value() == postal->Value()) {
        // One record held both addresses; now that they differ, the postal one gets its own
        // record, so that the edit is written rather than dropped.
        postal->SetValue(m_main->GetSelfGeneratedKey(QStringLiteral("ADDRESS_ID"), 1));
    }
    // The result is always true, so the modify is never cancelled here.
    return true;
}

void TdmPatients::setupAllergies()
{
    qryAllergies.Name = QStringLiteral("qryAllergies");
    // DETAILS is the generic's text for type 0, or the drug class name plus " (drug class)" for
    // type 1. "order by 4" sorts by that DETAILS column.
    qryAllergies.SetSQL(
        QStringLiteral("select I.patient_id, I.INFOTYPE, I.INFOLINK,\n"
                       "coalesce(G.Details, C.NAME || ' (drug class)') as DETAILS\n"
                       "from patientinfo I\n"
                       "left join TextLists G on I.infotype = 0 and I.infolink = G.textlist_id\n"
                       "left join DRUGCLASSES C on I.infotype = 1 and C.CLASS_ID = I.infolink\n"
                       "where I.infotype in (0, 1)\nand I.Patient_ID = :PatientID\n"
                       "order by 4"));
    updAllergies.InsertSQL =
        QStringLiteral("insert into PATIENTINFO (Patient_ID, INFOTYPE, INFOLINK)\n"
                       "Values (:PATIENT_ID, :INFOTYPE, :INFOLINK)");
    // A row is removed by patient, link and type together, so an entry with the same link but the
    // other type stays.
    updAllergies.DeleteSQL =
        QStringLiteral("delete from PAtientInfo\nwhere PATIENT_ID = :OLD_PATIENT_ID\n"
                       "and INFOLINK = :OLD_INFOLINK\nand INFOTYPE = :OLD_INFOTYPE;");
    // A duplicate is reported and left out; the rest of the save goes on.
    updAllergies.BeforeExecute = [this](TUpdateKind kind) {
        if (kind != TUpdateKind::ukInsert)
            return true;
        // The check reads PATIENT_ID, INFOTYPE and INFOLINK from qryAllergies' current record.
        // Returning false skips this one insert.
        const bool present = m_main->Lookups().LookupKey(
            QStringLiteral("select 1 from PATIENTINFO where PATIENT_ID = :P and INFOTYPE = :T "
                           "and INFOLINK = :L"),
            {qryAllergies.FieldByName(QStringLiteral("PATIENT_ID")).AsString(),
             qryAllergies.FieldByName(QStringLiteral("INFOTYPE")).AsInteger(),
             qlonglong(qryAllergies.FieldByName(QStringLiteral("INFOLINK")).AsLargeInt())});
        if (present)
            dialogs::Error(QStringLiteral("Unable to add / save record - possibly due to "
                                          "duplicate values in: ") +
                           QStringLiteral("Allergies"));
        return !present;
    };
    qryAllergies.SetUpdateObject(&updAllergies);
    // A failed allergy write shows the error, using the project's own message when the exception
    // is an Exception. It then cancels qryAllergies' cached updates through the connector and
    // aborts the apply.
    qryAllergies.OnApplyUpdateError = [this](TDataSet &, const std::exception &error,
                                             TUpdateAction &action) {
        const auto *own = dynamic_cast<const Exception *>(&error);
        dialogs::Error(own ? own->message() : QString::fromUtf8(error.what()));
        DataConnector()->DBCancelUpdates({&qryAllergies});
        action = TUpdateAction::uaAbort;
    };
}

void TdmPatients::setupNoKnownAllergies()
{
    qryNoKnownAllergies.Name = QStringLiteral("qryNoKnownAllergies");
    qryNoKnownAllergies.SetSQL(QStringLiteral(
        "select PATIENT_ID, RECORDED, OPERATOR from NOKNOWNALLERGIES where PATIENT_ID = "
        ":PatientID"));
    updNoKnownAllergies.InsertSQL = QStringLiteral(
        "insert into NOKNOWNALLERGIES (PATIENT_ID, RECORDED, OPERATOR) values (:PATIENT_ID, "
        ":RECORDED, :OPERATOR)");
    // The delete is keyed on PATIENT_ID alone, so it removes every row of that patient.
    updNoKnownAllergies.DeleteSQL =
        QStringLiteral("delete from NOKNOWNALLERGIES where PATIENT_ID = :OLD_PATIENT_ID");
    qryNoKnownAllergies.SetUpdateObject(&updNoKnownAllergies);
}

bool TdmPatients::RecordNoKnownAllergies()
{
    // The check covers the cached allergy rows, so allergies added but not yet saved also refuse
    // the record.
    if (!qryAllergies.IsEmpty()) {
        dialogs::Information(QStringLiteral("This patient has allergies listed: delete them "
                                            "first to record \"No known allergies\"."));
        return false;
    }
    // Any existing row is deleted first, so only the new time and operator remain.
    if (!qryNoKnownAllergies.IsEmpty())
        qryNoKnownAllergies.Delete(); // recorded again, now
    qryNoKnownAllergies.Append();
    qryNoKnownAllergies.FieldByName(QStringLiteral("PATIENT_ID"))
        .SetValue(qryPatientsEdit.ParamByName(QStringLiteral("PATIENTID")).Value());
    // RECORDED is stored as local time, as "yyyy-MM-dd HH:mm:ss" text.
    qryNoKnownAllergies.FieldByName(QStringLiteral("RECORDED"))
        .SetValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // OPERATOR is taken from the USER variable, else from USERNAME, else it is "DefaultUser".
    qryNoKnownAllergies.FieldByName(QStringLiteral("OPERATOR"))
        .SetValue(qEnvironmentVariable(
            "USER", qEnvironmentVariable("USERNAME", QStringLiteral("DefaultUser"))));
    qryNoKnownAllergies.Post();
    return true;
}

QString TdmPatients::AllergyStatus()
{
    // The checks run in this order, so listed allergies take precedence over a recorded "no known
    // allergies". An inactive query counts as empty, so with no patient open the result is
    // "Allergies not recorded".
    if (qryAllergies.Active() && !qryAllergies.IsEmpty())
        return {};
    if (qryNoKnownAllergies.Active() && !qryNoKnownAllergies.IsEmpty())
        return QStringLiteral("No known allergies (recorded %1 by %2)")
            .arg(QLocale().toString(
                     qryNoKnownAllergies.FieldByName(QStringLiteral("RECORDED")).AsDateTime(),
                     QLocale::ShortFormat),
                 qryNoKnownAllergies.FieldByName(QStringLiteral("OPERATOR")).AsString());
    return QStringLiteral("Allergies not recorded");
}

void TdmPatients::EditPatient(const QString &patientID)
{
    // Closing first fires BeforeClose, which closes the allergy queries. Open then runs AfterOpen
    // again with the new PATIENTID.
    qryPatientsEdit.Close();
    qryPatientsEdit.ParamByName(QStringLiteral("PATIENTID")).SetValue(patientID);
    qryPatientsEdit.Open();
}

int TdmPatients::GetLastAccountID()
{
    // Passes 0 here, where new address keys pass 1.
    return m_main->GetSelfGeneratedKey(QStringLiteral("ACCOUNT_ID"), 0);
}

bool TdmPatients::AddAllergy(int key)
{
    // A drug class comes from the picker as its key negated.
    const int type = key < 0 ? 1 : 0;
    // Example: key -7 gives type 1 and link 7; key 12 gives type 0 and link 12; key 0 counts as a
    // generic with link 0.
    const int link = key < 0 ? -key : key;
    // An allergy already in the list is refused at once, so the list shows what will be stored.
    const int linkColumn = qryAllergies.FieldByName(QStringLiteral("INFOLINK")).Index();
    const int typeColumn = qryAllergies.FieldByName(QStringLiteral("INFOTYPE")).Index();
    const int rows = qryAllergies.RecordCount();
    // The scan covers every row qryAllergies holds, saved or still cached. It matches on both link
    // and type, so generic 7 and drug class 7 are different allergies.
    for (int row = 0; row < rows; ++row) {
        if (qryAllergies.RowValue(row, linkColumn).toLongLong() == link &&
            qryAllergies.RowValue(row, typeColumn).toInt() == type) {
            dialogs::Error(QStringLiteral("Unable to add / save record - possibly due to "
                                          "duplicate values in: ") +
                           QStringLiteral("Allergies"));
            return false;
        }
    }
    QString details;
    // DETAILS is looked up the same way qryAllergies builds it, so an added row reads like a
    // loaded one until the next open.
    if (type == 1) {
        m_main->Lookups().ValidateKey(
            QStringLiteral("select NAME || ' (drug class)' as DETAILS from DRUGCLASSES where "
                           "CLASS_ID = :CLASS_ID"),
            {link}, QStringLiteral("DETAILS"), false, details);
    } else {
        m_main->Lookups().ValidateKey(
            QStringLiteral("select * from TEXTLISTS where LISTTYPE = 'GE' and IDENTIFIER = "
                           ":IDENTIFIER"),
            {QString::number(link)}, QStringLiteral("DETAILS"), false, details);
    }
    // An allergy recorded clears "no known allergies" (the database does the same).
    if (qryNoKnownAllergies.Active() && !qryNoKnownAllergies.IsEmpty())
        qryNoKnownAllergies.Delete();
    // The row is only cached. Its PATIENT_ID comes from the edit query's parameter, so the patient
    // must first have been opened with EditPatient.
    qryAllergies.Append();
    qryAllergies.FieldByName(QStringLiteral("PATIENT_ID"))
        .SetValue(qryPatientsEdit.ParamByName(QStringLiteral("PATIENTID")).Value());
    qryAllergies.FieldByName(QStringLiteral("INFOTYPE")).SetValue(type);
    qryAllergies.FieldByName(QStringLiteral("INFOLINK")).SetValue(link);
    qryAllergies.FieldByName(QStringLiteral("DETAILS")).SetValue(details);
    qryAllergies.Post();
    return true;
}

bool TdmPatients::DeleteBrowsedPatient()
{
    THVDataConnector *connector = DataConnector();
    // The delete is first cached on the browse query, then applied inside a unit of work that is
    // committed only when the apply succeeds.
    qryPatientsBrowse.Delete();
    try {
        TUnitOfWork work(*connector);
        qryPatientsBrowse.ApplyUpdates();
        work.Commit();
    } catch (const std::exception &error) {
        // On any failure the cached delete is cancelled, so the row stays in the list. Only the
        // constraint code turns into a message and false; every other error is rethrown.
        qryPatientsBrowse.CancelUpdates();
        if (connector->IsNativeDBErrorCode(error, kConstraintError)) {
            dialogs::Error(
                QStringLiteral("Patient cannot be deleted probably due to dispensings against it"));
            return false;
        }
        throw;
    }
    // This is reached only after a successful commit.
    qryPatientsBrowse.CommitUpdates();
    return true;
}

} // namespace corvane
