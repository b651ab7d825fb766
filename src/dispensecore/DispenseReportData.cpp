/*
 * Builds the read-only data and the report definitions page for dispensing paper: script labels,
 * repeat forms, invoices, the doctor list and drug distribution by ward. TdmReportsDispense holds
 * six queries, maps each report name to its dataset aliases (ReportDataSets) and to the order its
 * queries open (ReportScripts), and binds each query's parameters in its BeforeOpen hook. Opening
 * a script or repeat query runs setScriptKey, which refuses a script with an unanswered allergy,
 * then takePatientOf hands the script's patient key to qryPatients, which opens next.
 * RunReportScript refuses the single-script reports of a cancelled script before the base runs
 * them. TDispenseReportDefs joins the handler, the data module, the parameters and the report list
 * file, and RegisterDispenseReportPage makes that page available by name.
 */
#include "dispensecore/DispenseReportData.h"

#include "data/DataConnector.h"
#include "data/RuntimeData.h"
#include "dispensecore/GenericWarnings.h"
#include "dispensecore/LabelBlock.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "reportengine/LookupConstants.h"
#include "reportengine/ReportHandlerFR.h"
#include "reportengine/ReportPages.h"
#include "reportengine/StandardParameters.h"
#include "utils/Exceptions.h"
#include "utils/Gs1.h"
#include "utils/TextUtils.h"

#include <QSettings>

#include <utility>

namespace corvane {

namespace {

// The script's money as the database defines it for every reader (SCRIPTS_TOTALS); the total
// payable keeps the name the layouts know it by.
const char *const kScriptTotals = "join SCRIPTS_TOTALS T on T.SCRIPT_ID = S.SCRIPT_ID ";

// The placeholders are filled by number, not by where they stand: %1 takes the totals join, which
// must stay after the other joins and just before WHERE, and its trailing space keeps "WHERE" a
// separate word; %2 and %3 take the warnings and barcode expressions.
const char *const kScriptsSql =
    "select S.*, P.Generic, P.BRAND, P.GENERIC_ID, P.PROD_FORM, P.DOSE_STRENGTH, "
    "P.PACKSIZE as SOURCEPACKSIZE, P.SIZE_UNITS, P.UNIT_SIZE, P.SCHEDULE, P.OPTIONS, "
    "D.SURNAME || ', ' || D.FIRSTNAME as DOCTORNAME, W.ccname, A.Notes, "
    "S.ACCOUNT_ID || '#' as CLIENT_ID, T.SUBTOTAL, "
    "S.SUPPLY * S.PACKSIZE as UNITS, T.AMT_TAX, T.AMT_GROSS as PATIENTCHG, "
    "ST.STORENAME, ST.ST_ADDRES1 as STOREADDRESS1, ST.ST_ADDRES2 as STOREADDRESS2, "
    "ST.ST_SUBURB as STORESUBURB, ST.ST_STATE as STORESTATE, ST.ST_PSTCODE as STOREPOSTCODE, "
    "ST.PHONE1 as STOREPHONE, %2 as WARNINGS, PV.PATIENTNAME, %3 as SCRIPTCODE "
    "from SCRIPTS S "
    "left join PRODUCTS P on P.PRODUCT_ID = S.PRODUCT_ID "
    "left join DOCTORS D on D.DOCTOR_ID = S.DOCTOR_ID and D.Store_ID = S.Store_ID "
    "left join CCENTRES W on W.CLIENT_ID2 = S.WARD_ID "
    "left join CLIENTS A on A.ACCOUNT_ID = S.ACCOUNT_ID "
    "left join STORES ST on ST.STORE_ID = S.STORE_ID "
    "left join PATIENTS_VIEW PV on PV.PATIENT_ID = S.PATIENT_ID "
    "%1"
    "WHERE S.SCRIPT_ID = :RXSCRIPT";

// The patient of the script just opened, bound through :PATIENT_ID by takePatientOf; INSURANCE,
// REPAT and CONCESSION each join a type and a number as "type:number".
const char *const kPatientsSql =
    "select P.*, P.HEALTH_FND || ':' || P.HFUNDMEMNO as INSURANCE, "
    "P.REPAT_TYPE || ':' || P.REPAT_NO as REPAT, P.CONC_TYPE || ':' || P.CONC_NO as CONCESSION "
    "from patients_View P where P.PATIENT_ID = :PATIENT_ID";

// No placeholders and no totals join: the repeat form needs no money. ORIGINALSCRIPT names the
// chain's initial script, which is LINKEDSCRIPT when set and otherwise the script itself.
const char *const kRepeatSql =
    "select S.STORE_ID, S.SCRIPT_ID, S.SCRIPTTYPE, S.DISPENSEDATE, S.PATIENT_ID, S.REPEATS, "
    "S.NODISPENSED, S.DIRECTIONS, S.EXTPHARMACY, S.PHARMACY_ID, S.SCRIPT_DATE, S.SUPPLY, "
    "S.PACKSIZE, S.LINKEDSCRIPT, S.REPEAT_ID, S.NEXTREPEAT_ID, "
    "coalesce(S.LINKEDSCRIPT, S.SCRIPT_ID) as ORIGINALSCRIPT, "
    "P.GENERIC, P.BRAND, P.GENERIC_ID, P.PROD_FORM, P.DOSE_STRENGTH, "
    "P.PACKSIZE as SOURCEPACKSIZE, P.SIZE_UNITS, P.UNIT_SIZE, P.SCHEDULE, P.OPTIONS, "
    "D.SURNAME || ', ' || D.FIRSTNAME as DOCTORNAME, D.PRESCRIBE_ID, "
    "S.ACCOUNT_ID || '#' as CLIENT_ID, S.SUPPLY * S.PACKSIZE as Units, "
    "ST.STORENAME, ST.ST_ADDRES1, ST.ST_ADDRES2, ST.ST_SUBURB, ST.ST_STATE, ST.ST_PSTCODE, "
    "ST.APPROVALNO "
    "from SCRIPTS S "
    "left join PRODUCTS P on P.PRODUCT_ID = S.PRODUCT_ID "
    "left join DOCTORS D on D.DOCTOR_ID = S.DOCTOR_ID and D.Store_ID = S.Store_ID "
    "left join STORES ST on ST.STORE_ID = S.STORE_ID "
    "WHERE S.SCRIPT_ID = :RXSCRIPT";

// The invoice reads its patient, doctor and store columns through joins, so it needs no patient
// dataset; Taxable is 'Y' when any TAXCODES bit is set (a value above 0) and 'N' otherwise.
const char *const kRxInvoiceSql =
    "select S.STORE_ID, S.SCRIPT_ID, S.SCRIPTTYPE, S.DISPENSEDATE, S.SCRIPT_DATE, S.PATIENT_ID, "
    "S.DOCTOR_ID, S.PHARMACIST, S.SUPPLY, S.PACKSIZE, S.PACKPRICE, S.DIRECTIONS, S.REPEATS, "
    "S.NODISPENSED, S.REPEAT_ID, S.LINKEDSCRIPT, S.TAXINC, S.TAXCODES, "
    "PT.SURNAME, PT.FIRSTNAME, PT.TITLE, PT.PATIENTNAME, S.WARD_ID as ward, PT.ST_ADDRES1, "
    "PT.ST_ADDRES2, PT.ST_SUBURB, PT.ST_STATE, PT.ST_PSTCODE, PT.HEALTHCARD, PT.CONC_NO, "
    "PT.REPAT_NO, PT.PSAFENTNO, PT.CONCEXPIRY, "
    "D.TITLE as DOCTORTITLE, D.SURNAME as DOCTORSURNAME, D.FIRSTNAME as DOCTORFIRSTNAME, "
    "D.PRESCRIBE_ID, "
    "P.BRAND, P.GENERIC, P.GENERIC_ID, P.DOSE_STRENGTH, P.PROD_FORM, P.SCHEDULE, "
    "R.storename, R.st_addres1 as StoreAddress1, R.ST_ADDRES2 as StoreAddress2, "
    "R.st_suburb as StoreSuburb, R.st_state as StoreState, R.st_pstcode as StorePostCode, "
    "R.PHONE1 as StorePhone, R.ABN as StoreABN, "
    "T.AMT_ROUND, T.AMT_CLAIM, T.AMT_TAX, T.SUBTOTAL, T.AMT_NETT, T.AMT_GROSS as PATIENTCHG, "
    "CASE WHEN S.Taxcodes > 0 THEN 'Y' ELSE 'N' END AS Taxable "
    "from SCRIPTS S "
    "left join PATIENTS_View PT on PT.Patient_ID = S.PATIENT_ID "
    "left join DOCTORS D on D.DOCTOR_ID = S.DOCTOR_ID and D.STORE_ID = S.STORE_ID "
    "left join PRODUCTS P on P.PRODUCT_ID = S.PRODUCT_ID "
    "left join STORES R on R.STORE_ID = S.STORE_ID "
    "%1"
    "WHERE S.SCRIPT_ID = :RXSCRIPT";

// The doctors of one store; qryDoctors' BeforeOpen binds :Store.
const char *const kDoctorsSql =
    "select * from DOCTORS where STORE_ID = :Store order by SURNAME, FIRSTNAME";

// The active scripts of one product in a period, by ward: ordered by the ward key so that each
// ward's scripts come together. Cancelled (and hidden) scripts supplied nothing.
const char *const kDrugDistSql =
    "select S.WARD_ID, Wards.CCNAME, S.PATIENT_ID, "
    "A.surname || ', ' || A.firstname as PATIENTNAME, S.script_id, S.dispensedate, "
    "S.PACKSIZE, S.PACKSIZE * S.SUPPLY as TOTALUNITS, P.BRAND, P.DOSE_STRENGTH, P.PROD_FORM "
    "FROM SCRIPTS S "
    "left join CCENTRES Wards on S.ward_id = Wards.client_id2 "
    "left join PRODUCTS P on P.PRODUCT_ID = S.PRODUCT_ID "
    "left join CLIENTS A on A.ACCOUNT_ID = S.ACCOUNT_ID "
    "where S.PRODUCT_ID = :Product and S.STATUS = 'A' "
    "and S.dispensedate between :StartDate and :EndDate "
    "and Wards.account_id like :Client escape '\\' "
    "order by S.WARD_ID, S.dispensedate, S.SCRIPT_ID";

// Gives the fields their column headings; a name the result does not carry is skipped, so a column
// renamed in the statement loses its heading without any error.
void labelFields(TDataSet &query,
                 std::initializer_list<std::pair<const char *, const char *>> labels)
{
    for (const auto &[name, label] : labels)
        if (TField *field = query.FindField(QLatin1String(name)))
            field->DisplayLabel = QLatin1String(label);
}

// A typed value matched literally by LIKE ... ESCAPE '\'; all values match everything.
QString likePattern(const QString &value)
{
    // A blank entry counts as no filter, as "*" does; any other text goes through LikeLiteral to
    // be matched literally.
    if (value.isEmpty() || value == QLatin1String("*") || value == kAllValuesMarker)
        return kAllValuesMarker;
    return LikeLiteral(value);
}

} // namespace

// --- Report data ------------------------------------------------------------------------------

TdmReportsDispense::TdmReportsDispense(THVDataConnector *connector, const QString &defaultStore,
                                       QObject *parent)
    : TReportDataModule(parent)
    , m_defaultStore(defaultStore)
    , m_connector(connector)
{
    // These names must be set first: AddDataSet registers each query under its Name, and the
    // report aliases and open scripts below refer to the queries by these names.
    qryRepeat.Name = QStringLiteral("qryRepeat");
    qryScripts.Name = QStringLiteral("qryScripts");
    qryPatients.Name = QStringLiteral("qryPatients");
    qryRxInvoice.Name = QStringLiteral("qryRxInvoice");
    qryDoctors.Name = QStringLiteral("qryDoctors");
    qryDrugDist.Name = QStringLiteral("qryDrugDist");
    // The label's WARNINGS: the warnings of the product's generic, one a line; its SCRIPTCODE:
    // the code its barcode carries, to find the script again when the label is scanned.
    qryScripts.SetSQL(
        QString::fromLatin1(kScriptsSql)
            .arg(QLatin1String(kScriptTotals), GenericWarningsText(QStringLiteral("P.GENERIC_ID")),
                 ScriptLabelCodeSql(QStringLiteral("S.STORE_ID"), QStringLiteral("S.SCRIPT_ID"))));
    qryPatients.SetSQL(QLatin1String(kPatientsSql));
    qryRepeat.SetSQL(QLatin1String(kRepeatSql));
    qryRxInvoice.SetSQL(QString::fromLatin1(kRxInvoiceSql).arg(QLatin1String(kScriptTotals)));
    qryDoctors.SetSQL(QLatin1String(kDoctorsSql));
    qryDrugDist.SetSQL(QLatin1String(kDrugDistSql));

    // Each report query only reads, so changes are neither allowed nor cached, and each is
    // registered with the module under its name.
    for (TZQuery *query :
         {&qryRepeat, &qryScripts, &qryPatients, &qryRxInvoice, &qryDoctors, &qryDrugDist}) {
        query->ReadOnly = true;
        query->CachedUpdates = false;
        AddDataSet(query->Name, query);
    }

    // Each of the three script queries binds its key just before it opens, so every open reads the
    // Script ID parameter again and repeats the allergy check.
    qryScripts.BeforeOpen = [this](TDataSet &) { setScriptKey(qryScripts); };
    qryRepeat.BeforeOpen = [this](TDataSet &) { setScriptKey(qryRepeat); };
    qryRxInvoice.BeforeOpen = [this](TDataSet &) { setScriptKey(qryRxInvoice); };
    // Only the label and repeat queries hand on their patient; the invoice takes its patient
    // columns from its own join.
    qryScripts.AfterOpen = [this](TDataSet &script) { takePatientOf(script); };
    qryRepeat.AfterOpen = [this](TDataSet &script) { takePatientOf(script); };
    // A blank or all-values Store parameter falls back to the store the module was built with, so
    // the list never asks for every store at once.
    qryDoctors.BeforeOpen = [this](TDataSet &) {
        // Without a store of its own the list is the active store's.
        QString store = GetParamValue(QStringLiteral("Store")).toString().trimmed();
        if (IsParamAllValues(QStringLiteral("Store")))
            store = m_defaultStore;
        qryDoctors.ParamByName(QStringLiteral("Store")).SetValue(store);
    };
    qryDoctors.AfterOpen = [](TDataSet &d) {
        labelFields(d, {{"DOCTOR_ID", "ID"},
                        {"SURNAME", "Surname"},
                        {"FIRSTNAME", "Firstname"},
                        {"ST_ADDRES1", "Street"},
                        {"ST_SUBURB", "Suburb"},
                        {"ST_STATE", "State"},
                        {"ST_PSTCODE", "Postcode"},
                        {"PHONE1", "Phone"},
                        {"PRESCRIBE_ID", "Prescribe #"}});
        // FAX is hidden from the listing while staying in the result.
        if (TField *fax = d.FindField(QStringLiteral("FAX")))
            fax->Visible = false;
    };
    // The dates are bound as ISO text (yyyy-MM-dd) for the between; the Client value goes through
    // likePattern, so a typed "%" or "_" matches only itself.
    qryDrugDist.BeforeOpen = [this](TDataSet &) {
        qryDrugDist.ParamByName(QStringLiteral("Product"))
            .SetValue(GetParamAsInteger(QStringLiteral("Product")));
        qryDrugDist.ParamByName(QStringLiteral("StartDate"))
            .SetValue(GetParamAsDate(QStringLiteral("StartDate")).toString(Qt::ISODate));
        qryDrugDist.ParamByName(QStringLiteral("EndDate"))
            .SetValue(GetParamAsDate(QStringLiteral("EndDate")).toString(Qt::ISODate));
        qryDrugDist.ParamByName(QStringLiteral("Client"))
            .SetValue(likePattern(GetParamValue(QStringLiteral("Client")).toString().trimmed()));
    };
    qryDrugDist.AfterOpen = [](TDataSet &d) {
        labelFields(d, {{"WARD_ID", "Ward ID"},
                        {"CCNAME", "Ward Name"},
                        {"PATIENT_ID", "Patient #"},
                        {"PATIENTNAME", "Patient Name"},
                        {"SCRIPT_ID", "RX #"},
                        {"DISPENSEDATE", "Date"},
                        {"TOTALUNITS", "Supply"}});
    };

    // Report alias = query, per report of the report list.
    const QStringList label{QStringLiteral("SCRIPT=qryScripts"),
                            QStringLiteral("PATIENT=qryPatients")};
    // Both label reports share one alias list: the layouts find the script as SCRIPT and its
    // patient as PATIENT.
    ReportDataSets.insert(QStringLiteral("cREPORT_DISP_SCRIPTLABEL_BASIC"), label);
    ReportDataSets.insert(QStringLiteral("cREPORT_DISP_SCRIPTLABEL_MULTI"), label);
    ReportDataSets.insert(
        QStringLiteral("cREPORT_DISP_SCRIPTREPEAT"),
        {QStringLiteral("Repeat=qryRepeat"), QStringLiteral("PATIENT=qryPatients")});
    // The invoice gets no PATIENT alias, since its statement already carries the patient's
    // columns.
    ReportDataSets.insert(QStringLiteral("cREPORT_DISP_SCRIPTINVOICE"),
                          {QStringLiteral("RxInvoice=qryRxInvoice")});
    ReportDataSets.insert(QStringLiteral("cREPORT_DISP_DOCTORLIST"),
                          {QStringLiteral("DOCTORS=qryDoctors")});
    ReportDataSets.insert(QStringLiteral("cREPORT_DISP_DRUGDISTXWARD"),
                          {QStringLiteral("DRUGDIST=qryDrugDist")});

    // Opening a script takes its patient's key; the patient is read after it.
    const QStringList labelScript{QStringLiteral("qryScripts.open;"),
                                  QStringLiteral("qryPatients.open;")};
    // The order matters: the script query must open first, because its AfterOpen binds PATIENT_ID;
    // opened the other way round, qryPatients would read with the previous key or with no key.
    ReportScripts.insert(QStringLiteral("cREPORT_DISP_SCRIPTLABEL_BASIC"), labelScript);
    ReportScripts.insert(QStringLiteral("cREPORT_DISP_SCRIPTLABEL_MULTI"), labelScript);
    ReportScripts.insert(QStringLiteral("cREPORT_DISP_SCRIPTREPEAT"),
                         {QStringLiteral("qryRepeat.open;"), QStringLiteral("qryPatients.open;")});
    ReportScripts.insert(QStringLiteral("cREPORT_DISP_SCRIPTINVOICE"),
                         {QStringLiteral("qryRxInvoice.open;")});
    ReportScripts.insert(QStringLiteral("cREPORT_DISP_DOCTORLIST"),
                         {QStringLiteral("qryDoctors.open;")});
    ReportScripts.insert(QStringLiteral("cREPORT_DISP_DRUGDISTXWARD"),
                         {QStringLiteral("qryDrugDist.open;")});

    // The connector is set last, after every query has been registered with the module.
    SetDataConnector(connector);
}

TdmReportsDispense::~TdmReportsDispense() = default;

// The statements behind the lookup parameters of this page; patients are found by account, lowest
// PATIENT_ID first, and any other constant is left to the base module.
QString TdmReportsDispense::LookupStatement(int lookupConst) const
{
    switch (lookupConst) {
    case lookupconst::kProduct:
        return QStringLiteral("select * from PRODUCTS where PRODUCT_ID = :PRODUCT_ID");
    case lookupconst::kStore:
        return QStringLiteral("select * from STORES where STORE_ID = :STORE_ID");
    case lookupconst::kPatient:
        return QStringLiteral("select * from PATIENTS_VIEW where ACCOUNT_ID = :ACCOUNT_ID "
                              "order by PATIENT_ID");
    case lookupconst::kRepeat:
        return QStringLiteral("select * from SCRIPTS where REPEAT_ID = :REPEAT_ID");
    case lookupconst::kScript:
        return QStringLiteral("select * from SCRIPTS where SCRIPT_ID = :SCRIPT_ID");
    default:
        return TReportDataModule::LookupStatement(lookupConst);
    }
}

void TdmReportsDispense::RunReportScript(const QString &reportNameID)
{
    // The reports of one script print nothing for a cancelled one.
    if (reportNameID == QLatin1String("cREPORT_DISP_SCRIPTLABEL_BASIC") ||
        reportNameID == QLatin1String("cREPORT_DISP_SCRIPTLABEL_MULTI") ||
        reportNameID == QLatin1String("cREPORT_DISP_SCRIPTREPEAT") ||
        reportNameID == QLatin1String("cREPORT_DISP_SCRIPTINVOICE")) {
        // Only a row whose STATUS is "C" stops the report; when the lookup finds no script, the
        // base runs the report and the script query reads nothing.
        const int scriptID = GetParamAsInteger(kScriptKeyName);
        QString status;
        if (LookupValue(QStringLiteral("select STATUS from SCRIPTS where SCRIPT_ID = :SCRIPT_ID"),
                        scriptID, status, QStringLiteral("STATUS")) &&
            status == QLatin1String("C"))
            throw EInvalidValue(CancelledScriptMessage(scriptID));
    }
    TReportDataModule::RunReportScript(reportNameID);
}

// The refusal is thrown before the key is bound, so the query does not open. Without a connector
// or database object the check is skipped and the key is bound anyway.
void TdmReportsDispense::setScriptKey(TZQuery &query)
{
    // A key that is no script number reads no script.
    const int scriptID = GetParamAsInteger(kScriptKeyName);
    // No paper of a script whose product the patient is allergic to without an override.
    if (m_connector && m_connector->DatabaseObject()) {
        const QString refusal = AllergyLabelRefusal(*m_connector->DatabaseObject(), scriptID);
        if (!refusal.isEmpty())
            throw Exception(refusal);
    }
    query.ParamByName(kScriptKeyName).SetValue(scriptID);
}

// Closing first makes the next open of qryPatients use the new key; an empty script query leaves
// an empty key, so the patient query then finds no row.
void TdmReportsDispense::takePatientOf(TDataSet &script)
{
    // No script: the patient's key is empty and no patient is read.
    qryPatients.Close();
    qryPatients.ParamByName(QStringLiteral("PATIENT_ID"))
        .SetValue(script.IsEmpty() ? QString()
                                   : script.FieldByName(QStringLiteral("PATIENT_ID")).AsString());
}

// --- Report definitions -----------------------------------------------------------------------

TDispenseReportDefs::TDispenseReportDefs(QObject *owner, THVDataConnector *dataConnector,
                                         const QString &defaultStore)
    : TReportDefManager(owner, kDispenseReportPage)
    , FReportHandler(std::make_unique<TReportHandlerFR>(owner))
    , FDataConnector(dataConnector)
    , FDataModule(std::make_unique<TdmReportsDispense>(dataConnector, defaultStore))
{
    // The report list and the layouts' archive both come from the runtime report folder; the
    // archive takes the page's name, with ".zip" added.
    const QString folder = TRuntimeData::ReportFolder();
    const QString reportListFile = folder + QStringLiteral("ReportDefines.dat");
    FReportHandler->SetArchiveFile(folder + kDispenseReportPage + QStringLiteral(".zip"));
    FReportHandler->SetDataModule(FDataModule.get());
    SetDefaultReportHandler(FReportHandler.get());

    using T = TReportParameterType;
    using P = TStandardParameter;
    // Adds one of the standard parameters as a lookup, under its standard name and label, bound to
    // the given lookup statement.
    const auto shared = [this](P parameter, int lookupConst) {
        NewParameter(StandardParameterName(parameter), StandardParameterLabel(parameter),
                     TReportParameterType::rptLookup, lookupConst);
    };
    shared(P::Client, 52);
    shared(P::Store, lookupconst::kStore);
    shared(P::Product, lookupconst::kProduct);
    shared(P::Manufacturer, 12);
    // The Script ID parameter is the key that setScriptKey and RunReportScript read; RxRepeat
    // looks up scripts by REPEAT_ID.
    NewParameter(kScriptKeyName, QStringLiteral("Script ID"), T::rptLookup, lookupconst::kScript);
    NewParameter(QStringLiteral("RxRepeat"), QStringLiteral("Repeat ID"), T::rptLookup,
                 lookupconst::kRepeat);
    shared(P::Doctor, 17);
    NewParameterDateRange();

    // The report list loads only after every parameter it may refer to has been defined; the store
    // is then set to the default store given to the page.
    LoadReportDefsFromFile(QStringLiteral("Dispense"), reportListFile);
    SetParameterValue(QStringLiteral("Store"), defaultStore);
}

TDispenseReportDefs::~TDispenseReportDefs() = default;

void RegisterDispenseReportPage()
{
    // Each time the page is built, the factory makes new definitions with their own handler and
    // their own data module.
    TReportPages::Register(kDispenseReportPage, [](QObject *owner, THVDataConnector *connector,
                                                   const QString &defaultStore) {
        return std::unique_ptr<TReportDefManager>(
            std::make_unique<TDispenseReportDefs>(owner, connector, defaultStore));
    });
}

QString CancelledScriptMessage(int scriptID)
{
    // The text RunReportScript throws for a cancelled script, naming the script's key.
    return QStringLiteral("Script %1 is cancelled: no label, repeat form or invoice is printed "
                          "for it.")
        .arg(scriptID);
}

// --- Labels -----------------------------------------------------------------------------------

int DefaultScriptLabel()
{
    // A per-user setting; 0 when it has never been stored.
    const auto settings = platform::openSettings();
    return settings->value(QStringLiteral("DefaultReports/ScriptLabel"), 0).toInt();
}

// Picks the report to print as the script label. A position inside the list returns that name, and
// an empty list returns an empty name. Otherwise the first name containing "Label" (any case) is
// used, or the first name when none does, and the user is told. For example, with names
// {"Invoice", "Script label basic"}, position 5 prints "Script label basic" and shows the message.
QString ScriptLabelReportName(const QStringList &names, int position)
{
    if (position >= 0 && position < names.size())
        return names.at(position);
    if (names.isEmpty())
        return {};
    QString fallback = names.first();
    for (const QString &name : names)
        if (name.contains(QLatin1String("Label"), Qt::CaseInsensitive)) {
            fallback = name;
            break;
        }
    // The message fires for every out-of-range position, including a negative one, each time a
    // label is asked for, until the setting points inside the list.
    dialogs::Information(QStringLiteral("The default script label (report %1) is not in the list "
                                        "of dispensing reports - \"%2\" is printed instead.")
                             .arg(position)
                             .arg(fallback));
    return fallback;
}

} // namespace corvane
