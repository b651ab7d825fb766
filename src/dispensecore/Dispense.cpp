/*
 * Keeps the data for dispensing prescriptions: a browse query that lists scripts, an edit query
 * that holds one script together with its product, doctor, ward, account and totals, and the
 * patient, allergies, sig codes, generic warnings and allergy overrides that go with it.
 * EditScript, NewScript and StageRepeat each reopen the edit query, and its AfterOpen handler
 * (editOpened) then installs the field checks and reloads the totals, the patient, the overrides
 * and the warnings. Saving runs through updScriptsEdit, whose insert first rechecks a staged
 * repeat, then draws the script key inside the transaction and bumps the repeat-number generator.
 * Override rows take that drawn key when they are written. The free functions turn stored values
 * into the text the screens show.
 */
#include "dispensecore/Dispense.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "dispensecore/DispenseReportData.h"
#include "dispensecore/GenericWarnings.h"
#include "inventory/AppContext.h"
#include "inventory/InventoryTools.h"
#include "inventory/LineItems.h"
#include "utils/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <sqlite3.h>

namespace corvane {

namespace {

// Written as the pharmacist on new scripts and staged repeats, and as the operator of an override
// when the script has no pharmacist.
const QString kOperator = QStringLiteral("DefaultUser");

// A null SCRIPTID lists every script whose status is not 'R'; a bound SCRIPTID narrows the list to
// that one script.
const char *const kBrowseSQL = "select * from SCRIPTS_VIEW\n"
                               "where status <> 'R'\n"
                               "and ((:SCRIPTID is null) or (SCRIPT_ID = :SCRIPTID))";
// SetPatientFilter adds this to the statement only when a patient is given, so PATIENTID exists as
// a parameter only then.
const char *const kPatientCondition = "\nand PATIENT_ID = :PATIENTID";

// The columns the insert writes from the parameters of the same names (LINKEDSCRIPT is empty
// on a new script and names the chain's initial script on a repeat).
const char *const kInsertColumns =
    "SCRIPT_ID STORE_ID DISPENSEDATE SOURCE FIRST_SCRIPT PATIENT_ID PRODUCT_ID DIRECTIONS "
    "DOCTOR_ID PHARMACIST SCRIPT_OWING REPEATS NODISPENSED SCRIPTTYPE AUTHORITY DETAILS "
    "WARDCHARGE STATUS EXTPROD_ID REPEAT_ID PHARMACY_ID EXTPHARMACY SCRIPT_DATE ACCOUNT_ID "
    "WARD_ID TAXINC AMT_ROUND SUPPLY PACKSIZE PACKPRICE AMT_CLAIM TAXCODES OPTIONS LINKEDSCRIPT "
    "PACKBATCH PACKEXPIRY PACKCHECK";
// The key, store, patient, account, first-script, next-repeat and linked-script columns are
// never changed after the insert.
const char *const kModifyColumns =
    "DISPENSEDATE SOURCE PRODUCT_ID DIRECTIONS DOCTOR_ID PHARMACIST SCRIPT_OWING REPEATS "
    "NODISPENSED SCRIPTTYPE AUTHORITY DETAILS WARDCHARGE STATUS EXTPROD_ID REPEAT_ID "
    "PHARMACY_ID EXTPHARMACY SCRIPT_DATE WARD_ID TAXINC AMT_ROUND SUPPLY PACKSIZE PACKPRICE "
    "AMT_CLAIM TAXCODES OPTIONS PACKBATCH PACKEXPIRY PACKCHECK";

// Splits a space-separated column list into names. SkipEmptyParts means a doubled space never
// yields an empty column name.
QStringList names(const char *columns)
{
    return QString::fromLatin1(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// One script row with its joined details. REPEATCOUNT counts the active repeat rows of the chain:
// for a repeat the chain key is its LINKEDSCRIPT, otherwise its own SCRIPT_ID. Example: initial
// script 10 has active repeats 11 and 12, both linked to 10; opening 10 or 12 gives 2. The same
// text serves the edit query, its refresh after a write, and the source row in StageRepeat.
QString editSQL()
{
    return QStringLiteral(
        "select S.*,\n"
        "  P.Generic, P.BRAND, P.GENERIC_ID, P.PROD_FORM, P.CUSTOMSIZE,\n"
        "  P.PACKSIZE as SOURCEPACKSIZE, P.SIZE_UNITS, P.UNIT_SIZE, P.SCHEDULE,\n"
        "  P.OPTIONS as ProductOptions,\n"
        "  D.SURNAME || ', ' || D.FIRSTNAME as DOCTORNAME,\n"
        "  W.ccname as WARDNAME,\n"
        "  A.Notes,\n"
        "  S.ACCOUNT_ID || '#' as CLIENT_ID,\n"
        "  T.SUBTOTAL, T.AMT_TAX, T.AMT_NETT,\n"
        "  (select CAST(COUNT(*) AS Integer) from SCRIPTS R\n"
        "    where R.linkedscript = case when S.repeat_id is not null\n"
        "                                then S.linkedscript else S.Script_iD end\n"
        "      and R.repeat_id is not null and R.status = 'A') as REPEATCOUNT\n"
        "from Scripts S\n"
        "join SCRIPTS_TOTALS T on T.SCRIPT_ID = S.SCRIPT_ID\n"
        "left join products P on P.product_id = S.product_id\n"
        "left join doctors D on D.doctor_id = S.doctor_id and D.STORE_ID = S.STORE_ID\n"
        "left join ccentres W on W.client_id2 = S.ward_id\n"
        "left join Clients A on A.account_id = S.account_id\n"
        "WHERE S.SCRIPT_ID = :SCRIPT_ID");
}

// A field the data set lacks is skipped, so one list of labels can serve results whose columns
// differ. A width of 0 or less keeps the field's own width.
void label(TDataSet &dataSet, const char *field, const char *text, int width = 0)
{
    if (TField *f = dataSet.FindField(QLatin1String(field))) {
        f->DisplayLabel = QLatin1String(text);
        if (width > 0)
            f->DisplayWidth = width;
    }
}

TField &field(TDataSet &dataSet, const char *name)
{
    return dataSet.FieldByName(QLatin1String(name));
}

// Gives a query the fields of its result before it is first opened, so that calculated fields
// can stand beside them and the types do not depend on the first row read: every column with
// the type its declaration gives (read from an empty run of the statement), except those
// already defined.
void defineResultFields(TZQuery &query)
{
    // A separate query on the same connection, so the fields and state of the real query are not
    // touched by the probe.
    TZQuery probe(query.Connection());
    // The condition "where 0" returns no rows, but the result still carries each column's declared
    // type. Example: "select * from (select * from SCRIPTS_VIEW ...) where 0".
    probe.SetSQL(QStringLiteral("select * from (%1) where 0").arg(query.SQL()));
    probe.Open();
    for (int i = 0; i < probe.FieldCount(); ++i) {
        const TField &column = probe.Fields(i);
        // Fields added before this call (calculated ones, and columns given a type on purpose)
        // keep the definition they were given.
        if (query.FindField(column.FieldName))
            continue;
        TField &f = query.AddField(column.FieldName, column.DataType, column.Size);
        f.Required = column.Required;
        f.SourceTable = column.SourceTable;
        f.SourceColumn = column.SourceColumn;
    }
    probe.Close();
}

// Opens a short list and reads it whole, so that no read of the file stays open behind it
// (an open read would keep showing the file as it was).
void openWhole(TDataSet &dataSet)
{
    dataSet.Open();
    // The count is discarded; calling it is what makes the whole result be read.
    dataSet.RecordCount();
}

// True for the database's refusal of a second active row carrying one repeat of a chain.
bool isActiveRepeatConflict(const std::exception &error)
{
    // Only the SQL exception type carries an extended code, so any other exception gives false.
    const auto *sql = dynamic_cast<const EZSQLException *>(&error);
    // Both the unique-constraint code and the REPEAT_ID column in the message must match. Any
    // other unique violation, such as a duplicate key, is left as an ordinary error.
    return sql && sql->extendedCode() == SQLITE_CONSTRAINT_UNIQUE &&
           sql->message().contains(QLatin1String("SCRIPTS.REPEAT_ID"), Qt::CaseInsensitive);
}

// Used both by the apply-error handler and by recheckStagedRepeat, so the pharmacist reads the
// same words whichever of the two catches the conflict.
QString dispensedElsewhere(int repeatID)
{
    return QStringLiteral("Repeat # %1 was dispensed at another workstation while it was open "
                          "here, so this dispensing was not saved. Your entries are still on "
                          "the screen; close the script with Cancel.")
        .arg(repeatID);
}

// Sets the fields of a record as they are, without the new-record defaults and the checks
// and pricing that typing a value runs: for values copied from a saved row or put back as
// they were. Everything is restored when the object goes.
class TQuietRecord
{
public:
    // Takes out OnNewRecord, so that an Append does not run newScriptDefaults, and each field's
    // OnValidate, kept in field order.
    explicit TQuietRecord(TDataSet &dataSet)
        : m_dataSet(dataSet)
        , m_newRecord(std::exchange(dataSet.OnNewRecord, nullptr))
    {
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            m_validate.push_back(std::exchange(dataSet.Fields(i).OnValidate, nullptr));
    }
    ~TQuietRecord()
    {
        m_dataSet.OnNewRecord = std::move(m_newRecord);
        // Handlers are put back by position, up to the smaller of the field count and the saved
        // count. The fields must therefore keep their order while the object lives.
        for (int i = 0; i < m_dataSet.FieldCount() && i < int(m_validate.size()); ++i)
            m_dataSet.Fields(i).OnValidate = std::move(m_validate[std::size_t(i)]);
    }
    // Copying is deleted so that each saved handler is moved back exactly once.
    TQuietRecord(const TQuietRecord &) = delete;
    TQuietRecord &operator=(const TQuietRecord &) = delete;

private:
    TDataSet &m_dataSet;
    std::function<void(TDataSet &)> m_newRecord;
    std::vector<std::function<void(TField &)>> m_validate;
};

// Turns the database's recursive triggers on for the lifetime of the object and puts the
// setting back as it was, whatever happens in between.
class TRecursiveTriggers
{
public:
    explicit TRecursiveTriggers(SqliteConnection &connection)
        : m_db(connection.handle())
    {
        sqlite3_stmt *stmt = nullptr;
        // If prepare or step fails, m_was stays false: the object then turns triggers on and turns
        // them off again when it goes.
        if (sqlite3_prepare_v2(m_db, "PRAGMA recursive_triggers", -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            m_was = sqlite3_column_int(stmt, 0) != 0;
        // Finalizing a null statement is a no-op in SQLite, so this covers a failed prepare too.
        sqlite3_finalize(stmt);
        // The setting is changed only when it was off. When it was already on, neither the
        // constructor nor the destructor touches it.
        if (!m_was)
            connection.exec(QStringLiteral("PRAGMA recursive_triggers = on"));
    }
    ~TRecursiveTriggers()
    {
        // Uses the raw call, whose failure comes back as an ignored return code rather than as an
        // exception from the destructor.
        if (!m_was)
            sqlite3_exec(m_db, "PRAGMA recursive_triggers = off", nullptr, nullptr, nullptr);
    }
    TRecursiveTriggers(const TRecursiveTriggers &) = delete;
    TRecursiveTriggers &operator=(const TRecursiveTriggers &) = delete;

private:
    sqlite3 *m_db;
    bool m_was = false;
};

} // namespace

// The position of a name in this list is the number stored in SCRIPTTYPE. The browse shows it
// through value(), which gives empty text for a number outside the list, and ValidateScriptType
// checks its bounds against this size.
const QStringList &ScriptTypes()
{
    static const QStringList types{QStringLiteral("Private"),    QStringLiteral("Government"),
                                   QStringLiteral("Concession"), QStringLiteral("Dental"),
                                   QStringLiteral("Veterans"),   QStringLiteral("Doctors Bag"),
                                   QStringLiteral("Narcotic")};
    return types;
}

// Captions of the script options; ScriptStatusText tests the option bit numbered soHold.
const QStringList &ScriptOptions()
{
    static const QStringList options{QStringLiteral("Hold / Multidose"), QStringLiteral("Deferred"),
                                     QStringLiteral("Outside Repeat"), QStringLiteral("Authority"),
                                     QStringLiteral("Script Owing")};
    return options;
}

// Precedence is cancelled, then on hold, then repeat, then active. Example: status 'A' with the
// hold bit set on a repeat gives "On hold". Statuses other than "C" are not told apart here.
QString ScriptStatusText(const QString &status, int options, bool repeat)
{
    if (status == QLatin1String("C"))
        return QStringLiteral("Cancelled");
    if (options & (1 << soHold))
        return QStringLiteral("On hold");
    if (repeat)
        return QStringLiteral("Repeat");
    return QStringLiteral("Active");
}

// Counts whole months elapsed, showing months below 24 and whole years from 24 on. Example: born
// on the 15th, with today the 10th of the same month two years later: 24 months, less 1 because
// the day is earlier, gives "Age 23 months".
QString PatientAgeText(const QDate &birth, const QDate &today)
{
    // An invalid birth date or one later than today gives the not-recorded text instead of a
    // negative age.
    if (!birth.isValid() || birth > today)
        return QStringLiteral("Date of birth not recorded");
    int months = (today.year() - birth.year()) * 12 + today.month() - birth.month();
    if (today.day() < birth.day())
        --months;
    const QString born = QLocale().toString(birth, QLocale::ShortFormat);
    // Exactly one month takes no plural "s".
    if (months < 24)
        return QStringLiteral("Age %1 month%2 (born %3)")
            .arg(months)
            .arg(months == 1 ? QString() : QStringLiteral("s"), born);
    return QStringLiteral("Age %1 (born %2)").arg(months / 12).arg(born);
}

QString MoneyText(Currency amount)
{
    const Currency cents = RoundCents(amount);
    return cents < Currency() ? QStringLiteral("-$") + (-cents).toString(2)
                              : QStringLiteral("$") + cents.toString(2);
}

QString ExpandSigCodes(const QString &directions, const QHash<QString, QString> &codes)
{
    // A leading '/' marks literal directions: the text after it is returned unexpanded.
    if (directions.startsWith(QLatin1Char('/')))
        return directions.mid(1);
    static const QRegularExpression word(QStringLiteral("\\S+"));
    static const QString trailing = QStringLiteral(",.;:");
    QString result;
    qsizetype from = 0;
    // Each run of non-space characters is looked up uppercased in codes. The whitespace between
    // runs is copied exactly as typed.
    for (const QRegularExpressionMatch &match : word.globalMatch(directions)) {
        result += directions.mid(from, match.capturedStart() - from);
        QString token = match.captured();
        QString tail;
        // Trailing ",.;:" are held aside and put back after the expansion. A token of one
        // character keeps its mark, so a lone "." stays. Example: with BD meaning "twice daily",
        // "1 bd." becomes "1 twice daily.".
        while (token.size() > 1 && trailing.contains(token.back())) {
            tail.prepend(token.back());
            token.chop(1);
        }
        const auto meaning = codes.constFind(token.toUpper());
        result += (meaning != codes.constEnd() ? *meaning : token) + tail;
        from = match.capturedEnd();
    }
    return result + directions.mid(from);
}

QString CutAtWord(const QString &text, int length)
{
    if (text.size() <= length)
        return text;
    // Cuts at the last space at or before position length, or hard at length when there is none
    // (or only a leading one). Example: "take one tablet" with length 8 finds the space at 8 and
    // gives "take one".
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '), length);
    return (space > 0 ? text.left(space) : text.left(length)).trimmed();
}

QList<bool> TaxCodeChecks(int taxCodes, int count)
{
    QList<bool> checks;
    for (int i = 0; i < count; ++i)
        checks << (i < 31 && (taxCodes & (1 << i)) != 0);
    return checks;
}

QString RepeatCheckMessage(TRepeatCheck check)
{
    switch (check) {
    case rcValid:
        // No message for a valid repeat; callers test for rcValid before they use the text.
        return {};
    case rcNotFound:
        return QStringLiteral("The Repeat was not found.");
    case rcDispensed:
        return QStringLiteral("This Repeat # has already been dispensed");
    case rcNoRepeats:
        return QStringLiteral("This script has no repeat left to dispense.");
    case rcCancelled:
        return QStringLiteral("This script has been cancelled - its repeats cannot be dispensed.");
    }
    // Reached only for a value outside the listed cases.
    return QStringLiteral("This repeat cannot be dispensed.");
}

void TRecursiveTriggersQuery::InternalApplyChange(TUpdateKind kind, TRecordData &record)
{
    // Every change this query applies runs with recursive triggers on. The guard puts the setting
    // back even when the apply throws.
    TRecursiveTriggers on(CheckedConnection());
    TZQuery::InternalApplyChange(kind, record);
}

// ---------------------------------------------------------------------------------------------

TdmDispense::TdmDispense(TAppContext &context, QObject *parent)
    : THVDataModule(parent)
    , m_context(context)
    , m_main(&context.Main())
{
    TdmMain *main = m_main;
    SetDataConnector(main->DataConnector());
    // All queries read and write through the main data module's single connection.
    for (TZQuery *query :
         {static_cast<TZQuery *>(&qryScriptsBrowse), static_cast<TZQuery *>(&qryScriptsEdit),
          &qryPatients, &qryAllergies, &qryValidateRepeat, &qrySigCodes, &qryGenericWarnings,
          &qryAllergyOverrides})
        query->SetConnection(main->Connection());
    // Must follow the connection setup: setupBrowse and setupEdit probe the database through
    // defineResultFields.
    setupBrowse();
    setupEdit();
    setupPatient();
    setupRepeats();
    setupWarningsAndOverrides();
    // The allergy matcher uses the same connection and is pointed at a patient by openPatient.
    m_allergyMatcher = std::make_unique<TAllergyMatcher>(*main->Connection());
    // Registers the script and its allergy overrides as the data sets this module edits.
    AddEditableDataSets({&qryScriptsEdit, &qryAllergyOverrides});
    // Script totals use the context's tax tables. The module's rounding code replaces the default
    // only when it is set.
    FHeaderTotals =
        std::make_unique<THeaderTotals>(THeaderTotalType::htScript, context.TaxTables());
    if (!context.Module.Rounding.isEmpty())
        FHeaderTotals->RoundingCode = context.Module.Rounding;
    // Reads the sig codes once at construction; editOpened reads them again on each open of a
    // script.
    openWhole(qrySigCodes);
}

TdmDispense::~TdmDispense()
{
    // Clears the edit query's handlers that capture this, so that a close during destruction does
    // not reach members that are already gone.
    qryScriptsEdit.BeforeClose = nullptr;
    qryScriptsEdit.AfterOpen = nullptr;
}

void TdmDispense::setupBrowse()
{
    qryScriptsBrowse.Name = QStringLiteral("qryScriptsBrowse");
    qryScriptsBrowse.SetSQL(QLatin1String(kBrowseSQL));
    qryScriptsBrowse.ParamByName(QStringLiteral("SCRIPTID")).SetDataType(TFieldType::ftLargeint);
    qryScriptsBrowse.KeyFields = QStringLiteral("SCRIPT_ID");
    // Cancelling a script writes only its status, keyed by its old key, and then rereads the row
    // from SCRIPTS_VIEW.
    updCancelScript.ModifySQL = QStringLiteral("update Scripts\nset\n  STATUS = :STATUS\nwhere\n"
                                               "  SCRIPT_ID = :OLD_SCRIPT_ID");
    updCancelScript.RefreshSQL =
        QStringLiteral("select * from SCRIPTS_VIEW\nwhere\n  SCRIPT_ID = :OLD_SCRIPT_ID");
    qryScriptsBrowse.SetUpdateObject(&updCancelScript);
    // Calculated fields are added before defineResultFields, so the probe leaves them as they are.
    // REPEATCOUNT is given as an integer here rather than taking the view's declared type.
    qryScriptsBrowse.AddField(QStringLiteral("REPEATSLEFT"), TFieldType::ftInteger, 0,
                              TFieldKind::fkCalculated);
    qryScriptsBrowse.AddField(QStringLiteral("DESCRIPTION"), TFieldType::ftString, 40,
                              TFieldKind::fkCalculated);
    qryScriptsBrowse.AddField(QStringLiteral("SCRIPTSTATUS"), TFieldType::ftString, 10,
                              TFieldKind::fkCalculated);
    qryScriptsBrowse.AddField(QStringLiteral("REPEATCOUNT"), TFieldType::ftInteger);
    defineResultFields(qryScriptsBrowse);
    // Example: REPEATS 5 with NODISPENSED 2 gives REPEATSLEFT 3. A row counts as a repeat when its
    // REPEAT_ID is not empty.
    qryScriptsBrowse.OnCalcFields = [](TDataSet &d) {
        field(d, "REPEATSLEFT")
            .SetValue(field(d, "REPEATS").AsInteger() - field(d, "NODISPENSED").AsInteger());
        field(d, "DESCRIPTION").SetValue(ProductDesc(d, true));
        field(d, "SCRIPTSTATUS")
            .SetValue(ScriptStatusText(field(d, "STATUS").AsString(),
                                       field(d, "SCRIPTOPTIONS").AsInteger(),
                                       !field(d, "REPEAT_ID").AsString().isEmpty()));
    };
    // Forwards to ScriptsAfterScroll only when a handler has been set.
    qryScriptsBrowse.AfterScroll = [this](TDataSet &d) {
        if (ScriptsAfterScroll)
            ScriptsAfterScroll(d);
    };
    qryScriptsBrowse.AfterOpen = [](TDataSet &d) {
        label(d, "STORE_ID", "Store ID");
        label(d, "SCRIPT_ID", "Script ID");
        label(d, "DISPENSEDATE", "Dispense Date");
        label(d, "DOCTOR_ID", "Dr");
        label(d, "PHARMACIST", "Pharmacist");
        label(d, "SCRIPT_OWING", "Script Owing");
        label(d, "REPEATS", "Repeats");
        label(d, "NODISPENSED", "No Dispensed");
        label(d, "AUTHORITY", "Authority");
        label(d, "GENERIC", "Generic");
        label(d, "BRAND", "Brand");
        label(d, "PACKSIZE", "Packsize");
        label(d, "SIZE_UNITS", "Size Units");
        label(d, "UNIT_SIZE", "Unit Size");
        label(d, "DETAILS", "Details");
        label(d, "GENERIC_ID", "Generic ID");
        label(d, "PROD_FORM", "Form");
        label(d, "OPTIONS", "Options");
        label(d, "WARD_ID", "Ward");
        label(d, "SCRIPTTYPE", "Script Type");
        label(d, "WARDCHARGE", "Ward Chg");
        label(d, "STATUS", "Status");
        label(d, "PRODUCT_ID", "Product ID");
        label(d, "REPEATSLEFT", "Reps");
        label(d, "REPEAT_ID", "Repeat ID");
        label(d, "PATIENT_ID", "Patient ID");
        label(d, "REPEATCOUNT", "Dispense Count");
        label(d, "SUPPLY", "Supply");
        label(d, "PACKPRICE", "Pack Price");
        label(d, "AMT_TAX", "Tax Amt");
        label(d, "AMT_GROSS", "Charge");
        label(d, "DESCRIPTION", "Description");
        label(d, "STRN_UNITS", "Strength Units");
        label(d, "UNIT_STRN", "Unit Strength");
        label(d, "CUSTOMSIZE", "Custom Size");
        // A stored "0" shows as N and any other non-null value as Y. A null keeps the default
        // empty text.
        const auto yesNo = [](TField &f, QString &text, bool) {
            if (!f.IsNull())
                text =
                    f.AsString() == QLatin1String("0") ? QStringLiteral("N") : QStringLiteral("Y");
        };
        field(d, "SCRIPT_OWING").OnGetText = yesNo;
        field(d, "AUTHORITY").OnGetText = yesNo;
        // Shows the type's name by its stored number; a number outside ScriptTypes shows empty.
        field(d, "SCRIPTTYPE").OnGetText = [](TField &f, QString &text, bool) {
            text = f.IsNull() ? QString() : ScriptTypes().value(f.AsInteger());
        };
        label(d, "SCRIPTSTATUS", "Status");
        // Money in whole cents with two decimals, as every screen shows it.
        for (const char *money : {"AMT_GROSS", "AMT_TAX", "PACKPRICE"}) {
            TField &amount = field(d, money);
            amount.Alignment = TAlignment::taRightJustify;
            // Stored amounts are parsed and shown through MoneyText; an empty stored value stays
            // empty.
            amount.OnGetText = [](TField &f, QString &text, bool) {
                const QString stored = f.AsString().trimmed();
                text = stored.isEmpty() ? QString() : MoneyText(ParseStoredAmount(stored));
            };
        }
    };
}

void TdmDispense::setupEdit()
{
    qryScriptsEdit.Name = QStringLiteral("qryScriptsEdit");
    qryScriptsEdit.SetSQL(editSQL());
    qryScriptsEdit.ParamByName(QStringLiteral("SCRIPT_ID")).SetDataType(TFieldType::ftLargeint);
    qryScriptsEdit.KeyFields = QStringLiteral("SCRIPT_ID");

    // Each insert column is bound from the parameter of the same name.
    QStringList columns = names(kInsertColumns);
    QStringList values;
    for (const QString &column : columns)
        values << QLatin1Char(':') + column;
    // NEXTREPEAT_ID is added after the parameter list is built, so its value is the expression
    // below and not a parameter.
    columns << QStringLiteral("NEXTREPEAT_ID");
    // A fresh repeat number while the chain has a repeat left after this dispensing: on a new
    // script (nothing dispensed yet) whenever it has repeats, on the last repeat none.
    values << QStringLiteral("case when :REPEATS > :NODISPENSED then (Select KEY_VALUE from "
                             "Generators where KEY_ID = 'REPEAT_ID') else 0 end");
    // The generator update runs first and only when a repeat remains, so the insert's subselect
    // reads the number just drawn. Example: a repeat staged with REPEATS 3 and NODISPENSED 2 draws
    // a fresh number; with NODISPENSED 3 nothing is drawn and NEXTREPEAT_ID is 0.
    updScriptsEdit.InsertSQL =
        QStringLiteral("update Generators\nset KEY_VALUE = KEY_VALUE + 1\nwhere\n"
                       "KEY_ID = 'REPEAT_ID'\nand (:REPEATS > :NODISPENSED);\n"
                       "insert into Scripts\n  (%1)\nvalues\n  (%2);")
            .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    // Updates write only the modifiable columns, matched by the row's old key.
    QStringList sets;
    for (const QString &column : names(kModifyColumns))
        sets << QStringLiteral("  %1 = :%1").arg(column);
    updScriptsEdit.ModifySQL = QStringLiteral("update Scripts\nset\n") +
                               sets.join(QStringLiteral(",\n")) +
                               QStringLiteral("\nwhere\n  SCRIPT_ID = :OLD_SCRIPT_ID;");
    updScriptsEdit.DeleteSQL =
        QStringLiteral("delete from Scripts\nwhere\n  SCRIPT_ID = :OLD_SCRIPT_ID");
    // What the database made of the row (its key, its tax) is read back after every write.
    updScriptsEdit.RefreshSQL = editSQL();
    // Only inserts are intercepted. The repeat is rechecked before the key is drawn, so a refused
    // repeat takes no key.
    updScriptsEdit.BeforeExecute = [this](TUpdateKind kind) {
        if (kind != TUpdateKind::ukInsert)
            return true;
        recheckStagedRepeat();
        return assignNewScriptKey();
    };
    qryScriptsEdit.SetUpdateObject(&updScriptsEdit);
    // The database's last guard: a second active row for one repeat of a chain is refused by
    // its unique index, and the pharmacist is told so in the same words as the check's.
    qryScriptsEdit.OnApplyUpdateError = [this](TDataSet &, const std::exception &error,
                                               TUpdateAction &) {
        // A unique-index refusal becomes ERepeatRefused only while a repeat is staged. Other
        // errors pass through untouched.
        if (m_stagedRepeat > 0 && isActiveRepeatConflict(error))
            throw ERepeatRefused(rcDispensed, dispensedElsewhere(m_stagedRepeat));
    };
    // Must come after SetSQL: the result probe reads the statement from the query.
    defineEditFields();

    // Each open of a script (existing, new or staged repeat) reloads everything that depends on
    // it.
    qryScriptsEdit.AfterOpen = [this](TDataSet &) { editOpened(); };
    qryScriptsEdit.BeforeClose = [this](TDataSet &) {
        // Clearing the staged repeat here means a script opened later is not taken for a repeat.
        // StageRepeat therefore sets it only after its own close and reopen.
        m_stagedRepeat = 0;
        qryGenericWarnings.Close();
        qryAllergyOverrides.Close();
    };
    qryScriptsEdit.OnNewRecord = [this](TDataSet &d) { newScriptDefaults(d); };
    qryScriptsEdit.OnCalcFields = [](TDataSet &d) {
        // Example: PACKPRICE 12.50 with SUPPLY 2 gives SUBTOTAL 25.00.
        field(d, "SUBTOTAL")
            .SetValue(QVariant::fromValue(field(d, "PACKPRICE").AsCurrency() *
                                          std::int64_t(field(d, "SUPPLY").AsInteger())));
    };
    qryScriptsEdit.BeforePost = [this](TDataSet &d) {
        // The rounding is copied just before posting, so the stored AMT_ROUND matches the totals
        // last computed.
        field(d, "AMT_ROUND").SetValue(QVariant::fromValue(FHeaderTotals->Values().AmtRound));
    };
}

void TdmDispense::defineEditFields()
{
    // Columns worked out by the statement, typed as the module holds them.
    qryScriptsEdit.AddField(QStringLiteral("DOCTORNAME"), TFieldType::ftString, 72);
    qryScriptsEdit.AddField(QStringLiteral("WARDNAME"), TFieldType::ftString, 50);
    qryScriptsEdit.AddField(QStringLiteral("CLIENT_ID"), TFieldType::ftString, 11);
    qryScriptsEdit.AddField(QStringLiteral("AMT_TAX"), TFieldType::ftString, 10);
    qryScriptsEdit.AddField(QStringLiteral("AMT_NETT"), TFieldType::ftCurrency);
    qryScriptsEdit.AddField(QStringLiteral("REPEATCOUNT"), TFieldType::ftInteger);
    qryScriptsEdit.AddField(QStringLiteral("SUBTOTAL"), TFieldType::ftCurrency, 0,
                            TFieldKind::fkCalculated);
    defineResultFields(qryScriptsEdit);
}

void TdmDispense::editOpened()
{
    TDataSet &d = qryScriptsEdit;
    // Only what the script itself needs is required; the joined columns are read, not written.
    static const char *const required[] = {"DOCTOR_ID",  "BRAND",    "DISPENSEDATE",
                                           "PATIENT_ID", "REPEATS",  "WARD_ID",
                                           "SUPPLY",     "PACKSIZE", "PACKPRICE"};
    // Each open starts from no required and no read-only fields, then marks only the listed ones.
    // A name missing from the result is skipped.
    for (int i = 0; i < d.FieldCount(); ++i) {
        TField &f = d.Fields(i);
        f.Required = false;
        f.ReadOnly = false;
    }
    for (const char *name : required)
        if (TField *f = d.FindField(QLatin1String(name)))
            f->Required = true;
    label(d, "DOCTOR_ID", "Dr");
    label(d, "PHARMACIST", "Operator");
    label(d, "BRAND", "Product ID / Brand");
    label(d, "WARDNAME", "Ward Name");
    label(d, "DETAILS", "Details");
    label(d, "DIRECTIONS", "Directions");
    label(d, "SOURCE", "Source");
    label(d, "NOTES", "Patient Notes");
    label(d, "WARDCHARGE", "Ward Charge");
    label(d, "PROD_FORM", "Form");
    label(d, "SUPPLY", "Packs");
    label(d, "PACKSIZE", "Packsize");
    label(d, "PACKPRICE", "Pack Price");
    label(d, "REPEATS", "Total Repeats");
    label(d, "DISPENSEDATE", "Dispense Date");
    label(d, "WARD_ID", "Ward");

    // A null code clears the shown name. Any other code must exist in the record's store. An empty
    // store makes lookupText return false, so the code is then refused too.
    field(d, "DOCTOR_ID").OnValidate = [this](TField &f) {
        QString name;
        if (f.IsNull()) {
            field(*f.DataSet(), "DOCTORNAME").Clear();
            return;
        }
        // lookupText returns false without a query when either parameter is null or empty.
        if (!lookupText("select SURNAME || ', ' || coalesce(FIRSTNAME, '') from DOCTORS where "
                        "DOCTOR_ID = :DOCTOR_ID and STORE_ID = :STORE_ID",
                        {f.AsString(), field(*f.DataSet(), "STORE_ID").AsString()}, name))
            throw EInvalidValue(
                QStringLiteral("No doctor of this store has the code %1.").arg(f.AsString()));
        field(*f.DataSet(), "DOCTORNAME").SetValue(name);
    };
    field(d, "WARD_ID").OnValidate = [this](TField &f) {
        QString name;
        // An empty or unknown ward is refused; a found one puts its name in WARDNAME.
        if (!lookupText("select CCNAME from CCENTRES Where CLIENT_ID2 = :CLIENT_ID", {f.AsString()},
                        name))
            throw EInvalidValue(QStringLiteral("Value not found"));
        field(*f.DataSet(), "WARDNAME").SetValue(name);
    };
    field(d, "SCRIPTTYPE").OnValidate = [this](TField &f) {
        // A null type passes; otherwise the patient's concession or repatriation details decide.
        if (!f.IsNull() && !ValidateScriptType(f.AsInteger()))
            throw EInvalidValue(QStringLiteral("Invalid script type for this patient"));
    };
    field(d, "SCRIPT_DATE").OnValidate = [](TField &f) {
        if (!f.IsNull() && f.AsDate() > QDate::currentDate())
            throw EInvalidValue(QStringLiteral("The script date cannot be in the future."));
    };
    // A size below 1 is refused. Only scripts with source 'D' are repriced and have their totals
    // refreshed when the size changes.
    field(d, "PACKSIZE").OnValidate = [this](TField &f) {
        if (!f.IsNull() && f.AsInteger() < 1)
            throw EInvalidValue(QStringLiteral("The pack size must be 1 or more."));
        if (field(*f.DataSet(), "SOURCE").AsString() != QLatin1String("D"))
            return;
        field(*f.DataSet(), "PACKPRICE").SetValue(QVariant::fromValue(ScriptPackPrice()));
        RefreshTotals();
    };

    field(d, "PACKPRICE").OnGetText = [](TField &f, QString &text, bool) {
        // Shows the price rounded to cents with two decimals; a null price keeps the default text.
        if (!f.IsNull())
            text = RoundCents(f.AsCurrency()).toString(2);
    };
    field(d, "SUPPLY").OnValidate = [this](TField &f) {
        // The upper limit comes from MaxPacks on each check, so a changed setting applies at once.
        const int most = MaxPacks();
        if (!f.IsNull() && (f.AsInteger() < 1 || f.AsInteger() > most))
            throw EInvalidValue(
                QStringLiteral("Packs must be a whole number from 1 to %1.").arg(most));
    };
    field(d, "REPEATS").OnValidate = [](TField &f) {
        if (!f.IsNull() && (f.AsInteger() < 0 || f.AsInteger() > kMaxRepeats))
            throw EInvalidValue(
                QStringLiteral("Total repeats must be from 0 to %1.").arg(kMaxRepeats));
    };
    field(d, "PACKPRICE").OnValidate = [](TField &f) {
        if (!f.IsNull() && f.AsCurrency() < Currency())
            throw EInvalidValue(QStringLiteral("The pack price cannot be below $0.00."));
    };

    // The sig codes as the list holds them now.
    qrySigCodes.Close();
    openWhole(qrySigCodes);
    m_sigCodes.clear();
    // Keys are trimmed and uppercased to match ExpandSigCodes, which uppercases each word before
    // its lookup.
    for (qrySigCodes.First(); !qrySigCodes.Eof(); qrySigCodes.Next())
        m_sigCodes.insert(field(qrySigCodes, "IDENTIFIER").AsString().trimmed().toUpper(),
                          field(qrySigCodes, "DETAILS").AsString());

    // Loads the header totals from the record just opened.
    FHeaderTotals->Load(d);
    // EditScript clears the filter, so an existing script supplies its own patient here. NewScript
    // and StageRepeat set the filter before the open.
    if (FPatientIDFilter.isEmpty() && !d.IsEmpty())
        FPatientIDFilter = field(d, "PATIENT_ID").AsString();
    if (!FPatientIDFilter.isEmpty())
        openPatient(FPatientIDFilter);
    qryAllergyOverrides.Close();
    // An empty result binds a null key, so no overrides are listed for it.
    qryAllergyOverrides.ParamByName(QStringLiteral("SCRIPT_ID"))
        .SetValue(d.IsEmpty() ? QVariant() : field(d, "SCRIPT_ID").Value());
    openWhole(qryAllergyOverrides);
    // Warnings follow the record's generic, or generic 0 when it has none.
    RefreshWarnings();
}

void TdmDispense::openPatient(const QString &patientID)
{
    // The patient row, the allergy list and the matcher are all switched to the same patient, one
    // after another.
    qryPatients.Close();
    qryPatients.ParamByName(QStringLiteral("PATIENTID")).SetValue(patientID);
    openWhole(qryPatients);
    qryAllergies.Close();
    qryAllergies.ParamByName(QStringLiteral("PatientID")).SetValue(patientID);
    openWhole(qryAllergies);
    m_allergyMatcher->SetPatient(patientID);
}

void TdmDispense::setupPatient()
{
    qryPatients.Name = QStringLiteral("qryPatients");
    qryPatients.SetSQL(
        QStringLiteral("select\nP.*,\nP.HEALTH_FND || ':' || P.HFUNDMEMNO as INSURANCE,\n"
                       "P.REPAT_TYPE || ':' || P.REPAT_NO as REPAT,\n"
                       "P.CONC_TYPE || ':' || P.CONC_NO as CONCESSION\nfrom patients_View P\n"
                       "where P.PATIENT_ID = :PATIENTID"));
    qryAllergies.Name = QStringLiteral("qryAllergies");
    // Type 0 links to a text-list entry and type 1 to a drug class. coalesce takes whichever join
    // matched, and the rows are ordered by that text.
    qryAllergies.SetSQL(
        QStringLiteral("select I.INFOTYPE as ALLERGYTYPE, I.INFOLINK as GENERIC_ID,\n"
                       "coalesce(G.DETAILS, C.NAME) as DETAILS\nfrom patientinfo I\n"
                       "left join TextLists G on I.infotype = 0 and I.infolink = G.textlist_id\n"
                       "left join DRUGCLASSES C on I.infotype = 1 and C.CLASS_ID = I.infolink\n"
                       "where I.infotype in (0, 1)\nand I.Patient_ID = :PatientID\n"
                       "order by 3"));
    // The type and link columns stay in the result for matching but are hidden from the grid.
    qryAllergies.AfterOpen = [](TDataSet &d) {
        label(d, "DETAILS", "Allergies");
        for (const char *hidden : {"ALLERGYTYPE", "GENERIC_ID"})
            if (TField *key = d.FindField(QLatin1String(hidden)))
                key->Visible = false;
    };
    qrySigCodes.Name = QStringLiteral("qrySigCodes");
    qrySigCodes.SetSQL(QStringLiteral("select * from textLists where listtype = 'SC'"));
}

void TdmDispense::setupRepeats()
{
    qryValidateRepeat.Name = QStringLiteral("qryValidateRepeat");
    // Finds the dispensed script whose next repeat number is the one asked for. DispensedRepeat is
    // filled when an active row already carries that number. CHAINSTATUS is the status of the
    // chain's initial script.
    qryValidateRepeat.SetSQL(QStringLiteral(
        "select S.SCRIPT_ID, S.LINKEDSCRIPT, S.REPEATS, S.NODISPENSED, S.STATUS,\n"
        "  NextRx.REPEAT_ID as DispensedRepeat,\n"
        "  (select L.STATUS from Scripts L where L.SCRIPT_ID = S.LINKEDSCRIPT) as CHAINSTATUS\n"
        "from scripts S\nleft join Scripts NextRx\n"
        "on NextRx.Repeat_ID = S.nextrepeat_id\nand NextRx.Status = 'A'\n"
        "where s.nextrepeat_id = :RepeatID\nand s.source = 'D'"));
    // Typed as a string because repeat numbers come in as text, trimmed by ValidateRepeat.
    qryValidateRepeat.ParamByName(QStringLiteral("RepeatID")).SetDataType(TFieldType::ftString);
}

void TdmDispense::setupWarningsAndOverrides()
{
    qryGenericWarnings.Name = QStringLiteral("qryGenericWarnings");
    qryGenericWarnings.SetSQL(GenericWarningsSelect());
    qryGenericWarnings.AfterOpen = [](TDataSet &d) {
        label(d, "DETAILS", "Warnings");
        if (TField *key = d.FindField(QStringLiteral("TEXTLIST_ID")))
            key->Visible = false;
    };

    qryAllergyOverrides.Name = QStringLiteral("qryAllergyOverrides");
    // Ordered by confirmation time, then by id, so overrides are listed in the order they were
    // confirmed.
    qryAllergyOverrides.SetSQL(QStringLiteral(
        "select O.OVERRIDE_ID, O.SCRIPT_ID, O.ALLERGYTYPE, O.GENERIC_ID,\n"
        "coalesce(G.DETAILS, C.NAME) as DETAILS, O.MATCHED, O.OVERRIDETIME, O.OPERATOR\n"
        "from ALLERGYOVERRIDES O\n"
        "left join TEXTLISTS G on O.ALLERGYTYPE = 0 and G.TEXTLIST_ID = O.GENERIC_ID\n"
        "left join DRUGCLASSES C on O.ALLERGYTYPE = 1 and C.CLASS_ID = O.GENERIC_ID\n"
        "where O.SCRIPT_ID = :SCRIPT_ID\norder by O.OVERRIDETIME, O.OVERRIDE_ID"));
    qryAllergyOverrides.ParamByName(QStringLiteral("SCRIPT_ID"))
        .SetDataType(TFieldType::ftLargeint);
    // Only an insert statement is set, so an override row is only ever added.
    updAllergyOverrides.InsertSQL = QStringLiteral(
        "insert into ALLERGYOVERRIDES (SCRIPT_ID, ALLERGYTYPE, GENERIC_ID, MATCHED, "
        "OVERRIDETIME, OPERATOR)\n"
        "values (:SCRIPT_ID, :ALLERGYTYPE, :GENERIC_ID, :MATCHED, :OVERRIDETIME, :OPERATOR)");
    // An override belongs to the script saved before it in the same transaction: a new
    // script's record holds the key drawn by that save once its row has been read back.
    updAllergyOverrides.BeforeExecute = [this](TUpdateKind kind) {
        if (kind != TUpdateKind::ukInsert)
            return false;
        // Read from the edit record at execution time, after the script's own insert and refresh,
        // so a new script's drawn key is already there. No key throws rather than storing an
        // orphan row.
        const TField &key = field(qryScriptsEdit, "SCRIPT_ID");
        if (!qryScriptsEdit.Active() || key.IsNull())
            throw Exception(QStringLiteral("An allergy override cannot be stored before its "
                                           "script"));
        updAllergyOverrides.Params().ParamByName(QStringLiteral("SCRIPT_ID")).SetValue(key.Value());
        return true;
    };
    qryAllergyOverrides.SetUpdateObject(&updAllergyOverrides);
    qryAllergyOverrides.AfterOpen = [](TDataSet &d) {
        // The module fills every value (the keys at the save), so nothing here is for the
        // user to complete, and an empty list is no incomplete record.
        for (int i = 0; i < d.FieldCount(); ++i)
            d.Fields(i).Required = false;
        label(d, "DETAILS", "Allergy");
        label(d, "MATCHED", "Matched");
        label(d, "OVERRIDETIME", "Confirmed");
        label(d, "OPERATOR", "Operator");
    };
}

bool TdmDispense::assignNewScriptKey()
{
    // Drawn inside the saving transaction on every attempt: a save that fails or a dialog that
    // is cancelled takes no key, and two workstations never draw the same one.
    const int key = m_main->GetNewPrimaryKey(QStringLiteral("SCRIPTS"));
    // The key goes into the update's parameters; m_savedScriptID keeps it for LastPrimaryKey.
    updScriptsEdit.Params().ParamByName(QStringLiteral("SCRIPT_ID")).SetValue(key);
    m_savedScriptID = key;
    // True lets the insert run.
    return true;
}

// ---------------------------------------------------------------------------------------------

bool TdmDispense::EditScript(int ScriptID)
{
    // Cleared so that editOpened opens the patient of the script being read.
    FPatientIDFilter.clear();
    qryScriptsEdit.Close();
    qryScriptsEdit.ParamByName(QStringLiteral("SCRIPT_ID")).SetValue(ScriptID);
    openWhole(qryScriptsEdit);
    // An unknown ID returns false, leaving the query open and empty.
    if (qryScriptsEdit.IsEmpty())
        return false;
    qryScriptsEdit.Edit();
    return true;
}

void TdmDispense::NewScript(const QString &PatientID)
{
    // Set before the open: the open runs editOpened, which opens this patient. Then Append runs
    // newScriptDefaults, which throws "Patient not found" unless that patient was read.
    FPatientIDFilter = PatientID;
    qryScriptsEdit.Close();
    qryScriptsEdit.ParamByName(QStringLiteral("SCRIPT_ID")).SetValue(QVariant());
    DataConnector()->DSOpenEmpty(&qryScriptsEdit);
    qryScriptsEdit.Append();
    // Set after the defaults, on the appended record.
    field(qryScriptsEdit, "PATIENT_ID").SetValue(PatientID);
}

void TdmDispense::newScriptDefaults(TDataSet &d)
{
    // Every default below that comes from the patient needs the row opened by editOpened.
    if (!qryPatients.Active() || qryPatients.IsEmpty())
        throw EInvalidValue(QStringLiteral("Patient not found"));
    field(d, "ACCOUNT_ID").SetValue(field(qryPatients, "ACCOUNT_ID").Value());
    field(d, "CLIENT_ID").SetValue(field(qryPatients, "PATIENT_ID").Value());
    for (const char *flag : {"AUTHORITY", "WARDCHARGE", "SCRIPT_OWING"})
        field(d, flag).SetValue(0);
    // With no runtime data the store is empty, so the approval lookup returns false and
    // PHARMACY_ID stays empty.
    const QString store = m_main->Runtime() ? m_main->Runtime()->DefaultStoreCode() : QString();
    field(d, "STORE_ID").SetValue(store);
    QString approval;
    lookupText("select APPROVALNO from Stores where STORE_ID = :STORE_ID", {store}, approval);
    field(d, "PHARMACY_ID").SetValue(approval);
    field(d, "REPEATS").SetValue(0);
    field(d, "SUPPLY").SetValue(1);
    field(d, "NODISPENSED").SetValue(0);
    // The insert writes its own expression for NEXTREPEAT_ID, so this 0 only fills the new record.
    field(d, "NEXTREPEAT_ID").SetValue(0);
    const QDate today = QDate::currentDate();
    field(d, "DISPENSEDATE").SetValue(today);
    field(d, "SCRIPT_DATE").SetValue(today);
    field(d, "STATUS").SetValue(QStringLiteral("A"));
    field(d, "SOURCE").SetValue(QStringLiteral("D"));
    field(d, "SCRIPTTYPE").SetValue(0);
    field(d, "PHARMACIST").SetValue(kOperator);
    field(d, "TAXINC").SetValue(0);
    field(d, "AMT_CLAIM").SetValue(QVariant::fromValue(Currency()));
    field(d, "AMT_ROUND").SetValue(QVariant::fromValue(Currency()));
    field(d, "TAXCODES").SetValue(0);
    field(d, "PACKPRICE").SetValue(QVariant::fromValue(Currency()));
    // The prescriber is chosen by the pharmacist; the script cannot be saved without one.
    field(d, "DOCTOR_ID").Clear();
    field(d, "OPTIONS").SetValue(0);
    // The ward comes from the patient; its name is shown only when the lookup finds it.
    field(d, "WARD_ID").SetValue(field(qryPatients, "WARD_ID").Value());
    QString wardName;
    if (lookupText("select CLIENTNAME from CLIENTS_VIEW Where CLIENT_ID2 = :CLIENT_ID",
                   {field(d, "WARD_ID").AsString()}, wardName))
        field(d, "WARDNAME").SetValue(wardName);
}

bool TdmDispense::lookupText(const char *sql, std::initializer_list<QVariant> params,
                             QString &value)
{
    // Returns the first column of the first row. The result is false with an empty value when no
    // row matches.
    value.clear();
    // A null or empty-string parameter returns false before any query runs.
    for (const QVariant &param : params)
        if (param.isNull() || (param.typeId() == QMetaType::QString && param.toString().isEmpty()))
            return false;
    TZQuery *query = nullptr;
    // One query is kept per statement and reused on later calls with the same statement.
    for (const auto &[text, kept] : m_lookups)
        if (text == sql)
            query = kept.get();
    if (!query) {
        m_lookups.emplace_back(sql, DataConnector()->CreateNewQuery(QString::fromLatin1(sql)));
        query = m_lookups.back().second.get();
        query->Name = QStringLiteral("qryDispenseLookup");
    }
    query->Close();
    int index = 0;
    // Values are bound by position, in the order the parameters appear in the statement.
    for (const QVariant &param : params)
        query->Params()[index++].SetValue(param);
    openWhole(*query);
    const bool found = !query->IsEmpty();
    if (found)
        value = query->Fields(0).AsString();
    // Closed after the read so that no read stays open between calls.
    query->Close();
    return found;
}

void TdmDispense::ShowScript(int ScriptID)
{
    // Must come before the binding: SetPatientFilter sets SCRIPTID back to null.
    SetPatientFilter(QString());
    qryScriptsBrowse.ParamByName(QStringLiteral("SCRIPTID")).SetValue(ScriptID);
    qryScriptsBrowse.Open();
}

void TdmDispense::SetPatientFilter(const QString &PatientID)
{
    // Closes the list but does not reopen it; ShowScript and ShowPatientScripts open it.
    qryScriptsBrowse.Close();
    m_browsePatient = PatientID;
    // Two statements rather than one with "(:PATIENTID is null) or ...", so that the
    // database reads one patient's scripts through its index.
    const QString sql = QLatin1String(kBrowseSQL) +
                        (PatientID.isEmpty() ? QString() : QLatin1String(kPatientCondition));
    // The statement is replaced only when it differs, so an unchanged filter keeps the prepared
    // statement.
    if (qryScriptsBrowse.SQL() != sql)
        qryScriptsBrowse.SetSQL(sql);
    // A null script ID lists every script the filter allows.
    qryScriptsBrowse.ParamByName(QStringLiteral("SCRIPTID")).SetValue(QVariant());
    if (!PatientID.isEmpty())
        qryScriptsBrowse.ParamByName(QStringLiteral("PATIENTID")).SetValue(PatientID);
}

void TdmDispense::ShowPatientScripts(const QString &PatientID)
{
    SetPatientFilter(PatientID);
    qryScriptsBrowse.Open();
}

int TdmDispense::LastPrimaryKey() const
{
    // The key drawn by the last insert attempt of this module.
    return m_savedScriptID;
}

int TdmDispense::DefaultScriptLabel()
{
    return corvane::DefaultScriptLabel();
}

void TdmDispense::ScatterProduct(const TProductRequest &ProductRequest)
{
    TDataSet &d = qryScriptsEdit;
    // SOURCEPACKSIZE and the product ID are set before PACKSIZE. The PACKSIZE check reprices a 'D'
    // script against the new product's own pack size.
    field(d, "SIZE_UNITS").SetValue(ProductRequest.SizeUnits);
    field(d, "PRODUCTOPTIONS").SetValue(ProductRequest.Options);
    field(d, "UNIT_SIZE").SetValue(ProductRequest.UnitSize);
    // The tax codes are reset to 0 for the new product.
    field(d, "TAXCODES").SetValue(0);
    field(d, "SOURCEPACKSIZE").SetValue(ProductRequest.PackSize);
    field(d, "GENERIC").SetValue(ProductRequest.GenericName);
    field(d, "BRAND").SetValue(ProductRequest.BrandName);
    field(d, "GENERIC_ID").SetValue(ProductRequest.GenericID);
    field(d, "SCHEDULE").SetValue(ProductRequest.Schedule);
    field(d, "PACKSIZE").SetValue(ProductRequest.PackSize);
    // Warnings follow the new generic.
    RefreshWarnings();
}

void TdmDispense::TakeProduct(const TProductRequest &Picked, const QList<TAllergyMatch> &Overrides)
{
    TDataSet &d = qryScriptsEdit;
    // A record left in browse is put into edit, and on failure that edit is simply cancelled.
    const bool wasBrowsing = d.State() == TDataSetState::dsBrowse;
    if (wasBrowsing)
        d.Edit();
    // Snapshot of the record and the override count, taken so that a failure can restore both.
    const std::vector<QVariant> before = *d.ActiveValues();
    TDataSet &o = qryAllergyOverrides;
    const int overridesBefore = o.Active() ? o.RecordCount() : 0;
    try {
        field(d, "PRODUCT_ID").SetValue(Picked.ProductID);
        ScatterProduct(Picked);
        // A scanned pack is marked "S"; otherwise the check mark is cleared, with the pick's batch
        // and expiry.
        setPack(Picked.PackScanned ? QStringLiteral("S") : QString(), Picked.PackBatch,
                Picked.PackExpiry);
        for (const TAllergyMatch &allergy : Overrides)
            ConfirmAllergyOverride(allergy);
    } catch (...) {
        // The script stays as it was: the old product with its pack and price.
        if (o.State() == TDataSetState::dsInsert)
            o.Cancel();
        // Overrides appended during this call are deleted from the end, back to the count before.
        while (o.Active() && o.RecordCount() > overridesBefore) {
            o.Last();
            o.Delete();
        }
        if (wasBrowsing) {
            d.Cancel();
        } else {
            // The old values are written back without validators or new-record defaults, so that
            // no check or repricing runs again. Only fields that differ are set.
            TQuietRecord quiet(d);
            for (int i = 0; i < d.FieldCount() && i < int(before.size()); ++i)
                if (d.Fields(i).Value() != before[std::size_t(i)])
                    d.Fields(i).SetValue(before[std::size_t(i)]);
        }
        RefreshTotals();
        RefreshWarnings();
        // The caller gets the original error once the record is back as it was.
        throw;
    }
}

void TdmDispense::setPack(const QString &check, const QString &batch, const QDate &expiry)
{
    TDataSet &d = qryScriptsEdit;
    // An empty value clears its field instead of storing an empty string or an invalid date.
    const auto set = [&](const char *name, const QVariant &value, bool empty) {
        if (empty)
            field(d, name).Clear();
        else
            field(d, name).SetValue(value);
    };
    set("PACKCHECK", check, check.isEmpty());
    set("PACKBATCH", batch, batch.isEmpty());
    set("PACKEXPIRY", expiry, !expiry.isValid());
}

bool TdmDispense::PackCheckWanted() const
{
    bool ok = false;
    // The setting is a number read as a bit set. Text that is not a number gives false.
    const int options = m_context.Meta().GetMetaString(kDispenseOptionsMeta).trimmed().toInt(&ok);
    return ok && (options & kScanPackBeforeLabel) != 0;
}

bool TdmDispense::PackChecked()
{
    // Both a scanned pack ("S") and a skipped check ("K") count as checked.
    return qryScriptsEdit.Active() && !field(qryScriptsEdit, "PACKCHECK").IsNull();
}

void TdmDispense::TakeCheckedPack(const QString &batch, const QDate &expiry)
{
    if (qryScriptsEdit.State() == TDataSetState::dsBrowse)
        qryScriptsEdit.Edit();
    setPack(QStringLiteral("S"), batch, expiry);
}

void TdmDispense::SkipPackCheck()
{
    if (qryScriptsEdit.State() == TDataSetState::dsBrowse)
        qryScriptsEdit.Edit();
    // "K" marks the check as skipped, with no batch and no expiry.
    setPack(QStringLiteral("K"), {}, {});
}

// ---------------------------------------------------------------------------------------------

bool TdmDispense::ValidateScriptType(int ScriptType)
{
    // Numbers outside ScriptTypes are refused.
    if (ScriptType < 0 || ScriptType >= ScriptTypes().size())
        return false;
    const bool patient = qryPatients.Active() && !qryPatients.IsEmpty();
    switch (ScriptType) {
    // Veterans needs a repatriation number on the patient.
    case stVeterans:
        return patient && !field(qryPatients, "REPAT_NO").AsString().trimmed().isEmpty();
    // Concession needs a concession number, or else an expiry date that has not passed; the expiry
    // day itself still counts.
    case stConcession: {
        if (!patient)
            return false;
        if (!field(qryPatients, "CONC_NO").AsString().trimmed().isEmpty())
            return true;
        const QDate expiry = field(qryPatients, "CONCEXPIRY").AsDate();
        return expiry.isValid() && QDate::currentDate() <= expiry;
    }
    // Every other type is accepted, even with no patient read.
    default:
        return true;
    }
}

int TdmDispense::DefaultScriptType()
{
    // The checks run in order: no patient gives private, a repatriation number gives veterans, and
    // a valid expiry gives concession until it passes. A patient without either gives private.
    if (!qryPatients.Active() || qryPatients.IsEmpty())
        return stPrivate;
    if (!field(qryPatients, "REPAT_NO").AsString().trimmed().isEmpty())
        return stVeterans;
    const QDate expiry = field(qryPatients, "CONCEXPIRY").AsDate();
    if (expiry.isValid())
        return QDate::currentDate() > expiry ? stPrivate : stConcession;
    return stPrivate;
}

// ---------------------------------------------------------------------------------------------

TRepeatCheck TdmDispense::ValidateRepeat(const QString &NextRepeatID)
{
    TZQuery &q = qryValidateRepeat;
    q.Close();
    q.ParamByName(QStringLiteral("RepeatID")).SetValue(NextRepeatID.trimmed());
    // The first failing test decides. Example: a repeat already dispensed on a cancelled chain
    // gives rcDispensed.
    TRepeatCheck result = rcValid;
    try {
        q.Open();
        // Example for the third test: REPEATS 2 with NODISPENSED 2 leaves none, so rcNoRepeats.
        if (q.IsEmpty())
            result = rcNotFound;
        else if (field(q, "DispensedRepeat").AsString() == NextRepeatID.trimmed())
            result = rcDispensed;
        else if (field(q, "REPEATS").AsInteger() < 1 ||
                 field(q, "REPEATS").AsInteger() - field(q, "NODISPENSED").AsInteger() < 1)
            result = rcNoRepeats;
        else if (field(q, "STATUS").AsString() != QLatin1String("A") ||
                 (!field(q, "LINKEDSCRIPT").IsNull() &&
                  field(q, "CHAINSTATUS").AsString() != QLatin1String("A")))
            result = rcCancelled;
    } catch (...) {
        // The query is closed on both the error path and the normal path.
        q.Close();
        throw;
    }
    q.Close();
    return result;
}

void TdmDispense::StageRepeat(int RepeatID)
{
    const QString number = QString::number(RepeatID);
    if (const TRepeatCheck check = ValidateRepeat(number); check != rcValid)
        throw ERepeatRefused(check, RepeatCheckMessage(check));
    // The row the repeat is dispensed from, read as the edit query reads a script.
    QString sourceKey;
    // An empty result leaves sourceKey empty, which reads as key 0, finds no row, and is refused
    // as not found.
    lookupText("select SCRIPT_ID from Scripts where NEXTREPEAT_ID = :REPEATID and SOURCE = 'D'",
               {RepeatID}, sourceKey);
    std::unique_ptr<TZQuery> source = DataConnector()->CreateNewQuery(editSQL());
    source->ParamByName(QStringLiteral("SCRIPT_ID")).SetValue(sourceKey.toLongLong());
    openWhole(*source);
    if (source->IsEmpty())
        throw ERepeatRefused(rcNotFound, RepeatCheckMessage(rcNotFound));
    const TField &linked = field(*source, "LINKEDSCRIPT");
    // The chain is the source's linked script, or the source itself when it is the initial script.
    const QVariant chain = linked.IsNull() ? field(*source, "SCRIPT_ID").Value() : linked.Value();
    QString chainRepeats = field(*source, "REPEATS").AsString();
    // The chain's initial script sets the total repeats. The source's own value stays when that
    // lookup fails.
    lookupText("select REPEATS from Scripts where SCRIPT_ID = :SCRIPT_ID", {chain}, chainRepeats);
    const QString store = m_main->Runtime() ? m_main->Runtime()->DefaultStoreCode() : QString();
    QString approval;
    lookupText("select APPROVALNO from Stores where STORE_ID = :STORE_ID", {store}, approval);

    TDataSet &d = qryScriptsEdit;
    // The close runs BeforeClose, which resets m_stagedRepeat. It is set again only after the
    // record is built.
    d.Close();
    // Set before the open, so that editOpened opens the source script's patient.
    FPatientIDFilter = field(*source, "PATIENT_ID").AsString();
    qryScriptsEdit.ParamByName(QStringLiteral("SCRIPT_ID")).SetValue(QVariant());
    DataConnector()->DSOpenEmpty(&qryScriptsEdit);
    {
        // The chain's values as they were saved; only what makes this dispensing differs.
        TQuietRecord quiet(d);
        d.Append();
        for (int i = 0; i < d.FieldCount(); ++i) {
            TField &f = d.Fields(i);
            // Copies every non-calculated field that the source row has, by name.
            if (const TField *from = source->FindField(f.FieldName); from && !f.Calculated())
                f.SetValue(from->Value());
        }
        field(d, "SCRIPT_ID").Clear(); // drawn as the repeat is saved
        field(d, "FIRST_SCRIPT").Clear();
        field(d, "STORE_ID").SetValue(store);
        field(d, "PHARMACY_ID").SetValue(approval);
        field(d, "LINKEDSCRIPT").SetValue(chain);
        field(d, "DISPENSEDATE").SetValue(QDate::currentDate());
        field(d, "PHARMACIST").SetValue(kOperator);
        field(d, "REPEATS").SetValue(chainRepeats.toInt());
        // Example: dispensed from the initial script, with NODISPENSED 0, the repeat gets 1.
        field(d, "NODISPENSED").SetValue(field(*source, "NODISPENSED").AsInteger() + 1);
        field(d, "STATUS").SetValue(QStringLiteral("A"));
        field(d, "REPEAT_ID").SetValue(number);
        field(d, "NEXTREPEAT_ID").SetValue(0); // drawn as the repeat is saved, while one is left
        setPack({}, {}, {});                   // a new pack is dispensed
    }
    m_stagedRepeat = RepeatID;
    RefreshTotals();
    RefreshWarnings();
}

void TdmDispense::recheckStagedRepeat()
{
    if (m_stagedRepeat <= 0)
        return;
    // Inside the saving transaction, which holds the write lock: nobody can dispense the
    // repeat between this check and the insert.
    const TRepeatCheck check = ValidateRepeat(QString::number(m_stagedRepeat));
    // A repeat dispensed elsewhere since it was staged gets the wording for another workstation;
    // any other refusal gets the usual text.
    if (check == rcDispensed)
        throw ERepeatRefused(check, dispensedElsewhere(m_stagedRepeat));
    if (check != rcValid)
        throw ERepeatRefused(check, RepeatCheckMessage(check));
}

// ---------------------------------------------------------------------------------------------

int TdmDispense::recordGenericID() const
{
    // 0 while no script is open or it has no generic.
    if (!qryScriptsEdit.Active())
        return 0;
    const TField *generic = qryScriptsEdit.FindField(QStringLiteral("GENERIC_ID"));
    return generic && !generic->IsNull() ? int(generic->AsLargeInt()) : 0;
}

QList<TAllergyMatch> TdmDispense::MatchingAllergies(int GenericID)
{
    return m_allergyMatcher->Match(GenericID);
}

QList<TAllergyMatch> TdmDispense::PendingAllergies()
{
    // The matches for the record's generic, less those already overridden for the same allergy
    // type and link.
    QList<TAllergyMatch> open = MatchingAllergies(recordGenericID());
    if (open.isEmpty() || !qryAllergyOverrides.Active())
        return open;
    const int type = field(qryAllergyOverrides, "ALLERGYTYPE").Index();
    const int key = field(qryAllergyOverrides, "GENERIC_ID").Index();
    const int rows = qryAllergyOverrides.RecordCount();
    // Override rows are read by position, so the overrides' cursor does not move.
    for (int row = 0; row < rows; ++row) {
        const int overriddenType = qryAllergyOverrides.RowValue(row, type).toInt();
        const int overridden = qryAllergyOverrides.RowValue(row, key).toInt();
        open.removeIf(
            [&](const TAllergyMatch &m) { return m.SameAllergy(overriddenType, overridden); });
    }
    return open;
}

QList<TAllergyMatch> TdmDispense::UnconfirmedAllergies()
{
    QList<TAllergyMatch> open = PendingAllergies();
    // Caution matches are dropped; what is left must be confirmed before the save.
    open.removeIf([](const TAllergyMatch &m) { return m.Caution; });
    return open;
}

void TdmDispense::ConfirmAllergyOverride(const TAllergyMatch &Allergy)
{
    TDataSet &o = qryAllergyOverrides;
    if (!o.Active())
        openWhole(o);
    o.Append();
    // The script key may still be null on a new script; the override insert fills it at the save.
    field(o, "SCRIPT_ID").SetValue(field(qryScriptsEdit, "SCRIPT_ID").Value());
    field(o, "ALLERGYTYPE").SetValue(Allergy.AllergyType);
    field(o, "GENERIC_ID").SetValue(Allergy.AllergyLink);
    field(o, "DETAILS").SetValue(Allergy.Allergy);
    field(o, "MATCHED")
        .SetValue(Allergy.Caution ? QStringLiteral("caution: ") + Allergy.Matched
                                  : Allergy.Matched);
    // Stored as text in local time, which also makes it sort in time order.
    field(o, "OVERRIDETIME")
        .SetValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const QString pharmacist = field(qryScriptsEdit, "PHARMACIST").AsString();
    field(o, "OPERATOR").SetValue(pharmacist.isEmpty() ? kOperator : pharmacist);
    // Posted to the local record only; the row reaches the database when the module saves.
    o.Post();
}

void TdmDispense::RefreshWarnings()
{
    qryGenericWarnings.Close();
    // Generic 0 when the script has no product.
    qryGenericWarnings.ParamByName(QStringLiteral("GENERIC_ID")).SetValue(recordGenericID());
    openWhole(qryGenericWarnings);
}

QStringList TdmDispense::GenericWarnings()
{
    QStringList warnings;
    // Empty until the warnings have been opened.
    if (!qryGenericWarnings.Active())
        return warnings;
    const int details = field(qryGenericWarnings, "DETAILS").Index();
    const int rows = qryGenericWarnings.RecordCount();
    for (int row = 0; row < rows; ++row)
        warnings << qryGenericWarnings.RowValue(row, details).toString();
    return warnings;
}

// ---------------------------------------------------------------------------------------------

Currency TdmDispense::ScriptPackPrice(TPriceExplanation *explanation)
{
    TDataSet &d = qryScriptsEdit;
    const int productID = int(field(d, "PRODUCT_ID").AsLargeInt());
    // A script without a product is priced at zero.
    if (productID == 0)
        return {};
    Currency price = ProductPackPrice(m_context.InventoryTools(), field(d, "PATIENT_ID").AsString(),
                                      field(d, "STORE_ID").AsString(), productID, explanation);
    const bool patient = qryPatients.Active() && !qryPatients.IsEmpty();
    const Currency repackFee = patient ? field(qryPatients, "REPACK_FEE").AsCurrency() : Currency();
    const int packSize = field(d, "PACKSIZE").AsInteger();
    const int sourcePackSize = field(d, "SOURCEPACKSIZE").AsInteger();
    // A pack size that differs from the product's own pack is priced as a repack, taking the
    // supply, the repack fee and, when the patient has REPACK_CHG, its markup.
    if (packSize != sourcePackSize) {
        TRepackRequest request;
        request.Supply = field(d, "SUPPLY").AsInteger();
        request.BasePrice = price;
        request.NewPackSize = packSize;
        request.OrigPackSize = sourcePackSize;
        request.RepackFee = repackFee;
        const TField *charge =
            patient ? qryPatients.FindField(QStringLiteral("REPACK_CHG")) : nullptr;
        request.CustomWasteMarkup = charge && !charge->IsNull();
        if (request.CustomWasteMarkup)
            request.RepackMarkup = charge->AsCurrency();
        price = m_context.InventoryTools().RepackedProductPrice(request, explanation);
    }
    // For a patient with a positive price point, the repack fee is added as a patient fee step.
    if (patient && field(qryPatients, "PRICEPOINT").AsInteger() > 0) {
        TPriceCalc calc(explanation, price);
        calc.Set(TPriceStepKind::psPatientFee, price + repackFee);
        price = calc.Value();
    }
    return price;
}

void TdmDispense::RefreshHeaderRecord()
{
    FHeaderTotals->Load(qryScriptsEdit);
}

void TdmDispense::RefreshTotals()
{
    TDataSet &d = qryScriptsEdit;
    // Example: pack price 10.00 × 3 packs − claim 5.00 gives a line of 25.00, which goes to the
    // totals with the record's tax codes.
    const Currency line =
        field(d, "PACKPRICE").AsCurrency() * std::int64_t(field(d, "SUPPLY").AsInteger()) -
        field(d, "AMT_CLAIM").AsCurrency();
    FHeaderTotals->UpdateReset(field(d, "TAXCODES").AsInteger(), line, false);
}

TPriceExplanation TdmDispense::ExplainPrice()
{
    TPriceExplanation explanation;
    TDataSet &d = qryScriptsEdit;
    if (!d.Active() || d.IsEmpty())
        return explanation;
    // Only 'D' scripts have their price worked out again to explain it.
    if (field(d, "SOURCE").AsString() == QLatin1String("D")) {
        try {
            ScriptPackPrice(&explanation);
        } catch (const Exception &) {
            // A product that cannot be priced now keeps the price it was given.
        }
    }
    TPriceCalc calc(&explanation);
    const Currency packPrice = field(d, "PACKPRICE").AsCurrency();
    // The entered price is added as a step when it differs from the worked-out price or when there
    // is no step yet.
    if (calc.Value() != packPrice || explanation.Steps().empty())
        calc.Set(TPriceStepKind::psEnteredPrice, packPrice);
    const int supply = field(d, "SUPPLY").AsInteger();
    calc.Set(TPriceStepKind::psSupply,
             packPrice * std::int64_t(supply) - field(d, "AMT_CLAIM").AsCurrency(),
             {.Units = supply});
    // The totals are run on a copy, so explaining a price does not change the module's totals.
    THeaderTotals totals = *FHeaderTotals;
    totals.UpdateReset(field(d, "TAXCODES").AsInteger(), calc.Value(), false, &explanation);
    return explanation;
}

THeaderTotalValues TdmDispense::HeaderTotals() const
{
    return FHeaderTotals->Values();
}

QString TdmDispense::Sigs2Directions(const QString &Directions) const
{
    return ExpandSigCodes(Directions, m_sigCodes);
}

int TdmDispense::MaxPacks() const
{
    bool ok = false;
    const int most = m_context.Meta().GetMetaString(kMaxPacksMeta).trimmed().toInt(&ok);
    // The setting must parse as a number of at least 1; otherwise the default applies.
    return ok && most >= 1 ? most : kDefaultMaxPacks;
}

QList<TDoctorMatch> TdmDispense::FindDoctors(const QString &Typed)
{
    QList<TDoctorMatch> doctors;
    const QString typed = Typed.trimmed();
    QString pattern = typed;
    // Backslash, '%' and '_' are escaped, so that typed text matches literally. Example: "sm_"
    // becomes the pattern "sm\_%".
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    pattern += QLatin1Char('%');
    // Matches a code or surname starting with the typed text in the record's store, and leaves out
    // the unknown-doctor code. An exact code match sorts first.
    std::unique_ptr<TZQuery> query = DataConnector()->CreateNewQuery(QStringLiteral(
        "select DOCTOR_ID, SURNAME || coalesce(', ' || FIRSTNAME, '') as DOCTORNAME\n"
        "from DOCTORS\nwhere STORE_ID = :STORE_ID and DOCTOR_ID <> :UNKNOWN\n"
        "and (DOCTOR_ID like :CODE escape '\\' or SURNAME like :SURNAME escape '\\')\n"
        "order by case when upper(DOCTOR_ID) = upper(:EXACT) then 0 else 1 end, SURNAME, "
        "FIRSTNAME, DOCTOR_ID"));
    query->ParamByName(QStringLiteral("STORE_ID"))
        .SetValue(field(qryScriptsEdit, "STORE_ID").AsString());
    query->ParamByName(QStringLiteral("UNKNOWN")).SetValue(QLatin1String(kUnknownDoctor));
    query->ParamByName(QStringLiteral("CODE")).SetValue(pattern);
    query->ParamByName(QStringLiteral("SURNAME")).SetValue(pattern);
    query->ParamByName(QStringLiteral("EXACT")).SetValue(typed);
    openWhole(*query);
    for (query->First(); !query->Eof(); query->Next())
        doctors.append(
            {field(*query, "DOCTOR_ID").AsString(), field(*query, "DOCTORNAME").AsString()});
    query->Close();
    return doctors;
}

void TdmDispense::SetDoctor(const QString &DoctorID)
{
    // The code is trimmed and uppercased; setting it runs the DOCTOR_ID check, which looks up the
    // name.
    const QString code = DoctorID.trimmed().toUpper();
    if (code.isEmpty() || code == QLatin1String(kUnknownDoctor))
        throw EInvalidValue(QStringLiteral("Choose the prescriber: type the doctor's code or "
                                           "surname, or press F4 for the list of doctors."));
    TDataSet &d = qryScriptsEdit;
    if (d.State() == TDataSetState::dsBrowse)
        d.Edit();
    field(d, "DOCTOR_ID").SetValue(code);
}

bool TdmDispense::RepeatsFixed()
{
    TDataSet &d = qryScriptsEdit;
    // Repeats can be changed only while inserting a new 'D' script that is not a staged repeat.
    return !d.Active() || d.State() != TDataSetState::dsInsert || m_stagedRepeat > 0 ||
           field(d, "SOURCE").AsString() != QLatin1String("D");
}

QString TdmDispense::Refusal()
{
    TDataSet &d = qryScriptsEdit;
    // The checks apply only to a non-empty record being inserted or edited. The first one that
    // fails gives the message.
    if (d.Active() && !d.IsEmpty() &&
        (d.State() == TDataSetState::dsInsert || d.State() == TDataSetState::dsEdit)) {
        if (field(d, "PRODUCT_ID").AsLargeInt() <= 0)
            return QStringLiteral("Choose a product first: press F4 in the Product field.");
        const int most = MaxPacks();
        const int packs = field(d, "SUPPLY").AsInteger();
        if (packs < 1 || packs > most)
            return QStringLiteral("Packs must be a whole number from 1 to %1.").arg(most);
        if (field(d, "PACKSIZE").AsInteger() < 1)
            return QStringLiteral("The pack size must be 1 or more.");
        if (field(d, "PACKPRICE").AsCurrency() < Currency())
            return QStringLiteral("The pack price cannot be below $0.00.");
        if (field(d, "DIRECTIONS").AsString().trimmed().isEmpty())
            return QStringLiteral("Enter the directions for the label.");
        const QString doctor = field(d, "DOCTOR_ID").AsString().trimmed();
        // A prescriber is required only on a new script that is not a staged repeat.
        if (d.State() == TDataSetState::dsInsert && m_stagedRepeat == 0 &&
            (doctor.isEmpty() || doctor == QLatin1String(kUnknownDoctor)))
            return QStringLiteral("Choose the prescriber: type the doctor's code or surname, "
                                  "or press F4 for the list of doctors.");
        const int repeats = field(d, "REPEATS").AsInteger();
        if (repeats < 0 || repeats > kMaxRepeats)
            return QStringLiteral("Total repeats must be from 0 to %1.").arg(kMaxRepeats);
        const QDate written = field(d, "SCRIPT_DATE").AsDate();
        if (written.isValid() && written > QDate::currentDate())
            return QStringLiteral("The script date cannot be in the future.");
    }
    // When none of these checks refuses, the base module's checks decide.
    return THVDataModule::Refusal();
}

} // namespace corvane
