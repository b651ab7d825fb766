/*
 * Data module for a new patient. qryPatients is opened empty, given one appended row with account
 * defaults, and written through updPatients' insert statement into Patients_view. Just before the
 * insert runs, assignAccountKeys fills the key parameters: an account, member code and address
 * keys when the row has no account, and in every case the patient key. That key is kept for
 * SavedPatientID. SamePersonPatientID looks for a stored patient matching the new row's names and
 * date of birth.
 */
#include "patients/NewEntities.h"

#include "data/DataConnector.h"
#include "data/MainDataModule.h"
#include "data/RuntimeData.h"
#include "patients/AddressUnit.h"

namespace corvane {

namespace {
const char *const kInsertColumns[] = {
    "PATIENT_ID",     "MEMBER_ID",      "EMAIL",      "FAX",        "FIRSTNAME",  "ACCOUNT_ID",
    "PHONE2",         "PHONE1",         "PL_ADDRES1", "PL_ADDRES2", "PL_PSTCODE", "PL_STATE",
    "PL_SUBURB",      "ST_ADDRES1",     "ST_ADDRES2", "ST_PSTCODE", "ST_STATE",   "ST_SUBURB",
    "ADDRESS_STREET", "ADDRESS_POSTAL", "SURNAME",    "TITLE",      "STORE_ID",   "PRICEPOINT",
    "BIRTHDATE"};
} // namespace

TdmNewEntities::TdmNewEntities(TdmMain *main, QObject *parent)
    : THVDataModule(parent)
    , m_main(main)
{
    SetDataConnector(main->DataConnector());
    qryPatients.SetConnection(main->Connection());
    qryPatients.Name = QStringLiteral("qryPatients");
    qryPatients.SetSQL(QStringLiteral(
        "select 'P' as ACCOUNTTYPE, PATIENT_ID, ACCOUNT_ID, MEMBER_ID, WARD_ID, PATIENTNAME, "
        "ADDRESS_POSTAL, ADDRESS_STREET, ST_ADDRES1, ST_ADDRES2, ST_SUBURB, ST_STATE, "
        "ST_PSTCODE, PL_ADDRES1, PL_ADDRES2, PL_SUBURB, PL_STATE, PL_PSTCODE, PHONE1, PHONE2, "
        "FAX, TITLE, FIRSTNAME, SURNAME, EMAIL, BIRTHDATE, STORE_ID, PRICEPOINT\n"
        "from patients_view"));
    QStringList names;
    QStringList values;
    // The insert statement names each column and binds a same-named parameter, such as "insert
    // into Patients_view (PATIENT_ID, MEMBER_ID, ...) values (:PATIENT_ID, :MEMBER_ID, ...)".
    // ACCOUNTTYPE is not written.
    for (const char *column : kInsertColumns) {
        names << QLatin1String(column);
        values << QLatin1Char(':') + QLatin1String(column);
    }
    updPatients.InsertSQL =
        QStringLiteral("insert into Patients_view (%1)\nvalues (%2)")
            .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    // Only inserts need keys; any other kind of update goes ahead unchanged.
    updPatients.BeforeExecute = [this](TUpdateKind kind) {
        return kind != TUpdateKind::ukInsert || assignAccountKeys();
    };
    qryPatients.SetUpdateObject(&updPatients);
    // A new row gets the runtime's default store; with no runtime STORE_ID is left as it is.
    qryPatients.OnNewRecord = [this](TDataSet &data) {
        if (TRuntimeData *runtime = m_main->Runtime())
            data.FieldByName(QStringLiteral("STORE_ID")).SetValue(runtime->DefaultStoreCode());
    };
    defineFields();
    AddEditableDataSets({&qryPatients});
}

TdmNewEntities::~TdmNewEntities() = default;

// The fields are declared before use so that the form can bind to a row opened empty, with labels
// and required flags for those that are validated.
void TdmNewEntities::defineFields()
{
    struct Definition
    {
        const char *name;
        TFieldType type;
        int size;
        const char *label;
        bool required;
    };
    const Definition fields[] = {
        {"ST_ADDRES1", TFieldType::ftString, 40, "Street Address 1", true},
        {"ST_ADDRES2", TFieldType::ftString, 40, "Street Address 2", false},
        {"ST_SUBURB", TFieldType::ftString, 30, "Street Suburb", true},
        {"ST_STATE", TFieldType::ftString, 6, "Street State", true},
        {"ST_PSTCODE", TFieldType::ftString, 4, "Street Post Code", true},
        {"PL_ADDRES1", TFieldType::ftString, 40, "Postal Address 1", true},
        {"PL_ADDRES2", TFieldType::ftString, 40, "Postal Address 2", false},
        {"PL_SUBURB", TFieldType::ftString, 30, "Postal Suburb", true},
        {"PL_STATE", TFieldType::ftString, 6, "Postal State", true},
        {"PL_PSTCODE", TFieldType::ftString, 4, "Postal Post Code", true},
        {"PHONE1", TFieldType::ftString, 15, nullptr, false},
        {"PHONE2", TFieldType::ftString, 15, nullptr, false},
        {"FAX", TFieldType::ftString, 15, nullptr, false},
        {"TITLE", TFieldType::ftString, 10, nullptr, false},
        {"FIRSTNAME", TFieldType::ftString, 35, "Firstname", true},
        {"SURNAME", TFieldType::ftString, 35, "Surname", true},
        {"EMAIL", TFieldType::ftString, 40, nullptr, false},
        {"BIRTHDATE", TFieldType::ftDate, 0, "Date of birth", false},
        {"ADDRESS_POSTAL", TFieldType::ftLargeint, 0, nullptr, false},
        {"ADDRESS_STREET", TFieldType::ftLargeint, 0, nullptr, false},
        {"ACCOUNT_ID", TFieldType::ftString, 10, nullptr, false},
        {"PATIENT_ID", TFieldType::ftString, 12, nullptr, false},
        {"STORE_ID", TFieldType::ftString, 2, nullptr, false},
        {"PRICEPOINT", TFieldType::ftString, 1, "Price Point", false},
        {"MEMBER_ID", TFieldType::ftString, 5, nullptr, false},
        {"ACCOUNTTYPE", TFieldType::ftString, 1, nullptr, false},
    };
    for (const Definition &d : fields) {
        TField &field = qryPatients.AddField(QLatin1String(d.name), d.type, d.size);
        if (d.label)
            field.DisplayLabel = QLatin1String(d.label);
        field.Required = d.required;
    }
}

// Address keys start at 0, so neither address is linked until the address frame or
// assignAccountKeys sets one. ACCOUNT_ID stays null when accountID is empty, which makes the save
// draw a new account.
void TdmNewEntities::NewPatient(const QString &accountID)
{
    DataConnector()->DSOpenEmpty(&qryPatients);
    qryPatients.Append();
    if (!accountID.isEmpty())
        qryPatients.FieldByName(QStringLiteral("ACCOUNT_ID")).SetValue(accountID);
    qryPatients.FieldByName(QStringLiteral("ADDRESS_STREET")).SetValue(0);
    qryPatients.FieldByName(QStringLiteral("ADDRESS_POSTAL")).SetValue(0);
    qryPatients.FieldByName(QStringLiteral("PRICEPOINT")).SetValue(QStringLiteral("0"));
    qryPatients.FieldByName(QStringLiteral("ACCOUNTTYPE")).SetValue(QStringLiteral("P"));
}

bool TdmNewEntities::assignAccountKeys()
{
    // Drawn on every attempt inside the saving transaction: a failed save gives its keys back.
    TParams &params = updPatients.Params();
    // Only a patient without an account gets new keys here; a patient added to an existing account
    // keeps the member code and address keys already in its row.
    if (params.ParamByName(QStringLiteral("ACCOUNT_ID")).IsNull()) {
        const int account = m_main->GetSelfGeneratedKey(QStringLiteral("ACCOUNT_ID"), 1);
        params.ParamByName(QStringLiteral("ACCOUNT_ID")).SetValue(QString::number(account));
        // Any account type other than "C" makes this patient member "A", the account's first
        // member.
        if (qryPatients.FieldByName(QStringLiteral("ACCOUNTTYPE")).AsString() != QLatin1String("C"))
            params.ParamByName(QStringLiteral("MEMBER_ID")).SetValue(QStringLiteral("A"));
        const int street = m_main->GetSelfGeneratedKey(QStringLiteral("ADDRESS_ID"), 1);
        params.ParamByName(QStringLiteral("ADDRESS_STREET")).SetValue(street);
        // Postal values equal to the street values share the street key, so only one address
        // record is drawn; otherwise a second ADDRESS_ID is drawn.
        params.ParamByName(QStringLiteral("ADDRESS_POSTAL"))
            .SetValue(PostalSameAsStreet(params)
                          ? street
                          : m_main->GetSelfGeneratedKey(QStringLiteral("ADDRESS_ID"), 1));
    }
    // The patient key is the account key followed by the member code: account 1042 with member "A"
    // gives "1042A".
    m_savedPatientID = params.ParamByName(QStringLiteral("ACCOUNT_ID")).AsString() +
                       params.ParamByName(QStringLiteral("MEMBER_ID")).AsString();
    params.ParamByName(QStringLiteral("PATIENT_ID")).SetValue(m_savedPatientID);
    return true;
}

// Names are matched in upper case, as the form's edits enter them, and the date is sent as
// yyyy-MM-dd. With several matches, the lowest PATIENT_ID is returned.
QString TdmNewEntities::SamePersonPatientID()
{
    const QDate birth = qryPatients.FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
    if (!birth.isValid())
        return {};
    auto query = DataConnector()->CreateNewQuery(
        QStringLiteral("select PATIENT_ID from PATIENTS_VIEW where SURNAME = :SURNAME and "
                       "FIRSTNAME = :FIRSTNAME and BIRTHDATE = :BIRTHDATE order by PATIENT_ID"));
    query->ParamByName(QStringLiteral("SURNAME"))
        .SetValue(qryPatients.FieldByName(QStringLiteral("SURNAME")).AsString().toUpper());
    query->ParamByName(QStringLiteral("FIRSTNAME"))
        .SetValue(qryPatients.FieldByName(QStringLiteral("FIRSTNAME")).AsString().toUpper());
    query->ParamByName(QStringLiteral("BIRTHDATE"))
        .SetValue(birth.toString(QStringLiteral("yyyy-MM-dd")));
    query->Open();
    return query->IsEmpty() ? QString()
                            : query->FieldByName(QStringLiteral("PATIENT_ID")).AsString();
}

} // namespace corvane
