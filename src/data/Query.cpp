/*
 * Runs SQL through SQLite for the dataset classes. TZQuery opens a statement text, turns its
 * columns into fields and fetches rows lazily from a live statement. TZUpdateSQL writes inserted,
 * changed and deleted records with its own texts, taking parameter values from the dataset's
 * record. Texts are split into statements, and the last statement of an opening text gives the
 * rows. Matches of names to fields and to placeholder slots are cached in plans checked against
 * the text, the dataset's layout version and the parameter revision, so repeated opens and writes
 * bind by position. Before a write, the stored row can be compared with the values it was read
 * with; afterwards it can be re-read through RefreshSQL.
 */
#include "data/Query.h"

#include "data/DataSource.h"
#include "data/DbErrors.h"

#include <sqlite3.h>

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace corvane {

namespace {

// The field type of a column: from the type it was declared with, else from its first value.
TFieldType typeFromDeclaration(const QByteArray &declared, int valueType, int *size)
{
    // Checked in order and the first match wins: "SMALLINT" is ftSmallint before the general INT
    // test, "NUMERIC(10,2)" is ftCurrency with size 10, "DATETIME" is tested before "DATE", and
    // anything unrecognised is ftString.
    const QByteArray d = declared.toUpper();
    *size = 0;
    // An expression column has no declared type, so the first row's storage class decides; with no
    // row the caller passes SQLITE_NULL, giving ftString.
    if (d.isEmpty()) {
        switch (valueType) {
        case SQLITE_INTEGER:
            return TFieldType::ftLargeint;
        case SQLITE_FLOAT:
            return TFieldType::ftFloat;
        case SQLITE_BLOB:
            return TFieldType::ftBlob;
        default:
            return TFieldType::ftString;
        }
    }
    // The first number in parentheses is the size: "VARCHAR(40)" gives 40. A declaration without
    // one leaves 0.
    static const QRegularExpression sizePattern(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch match = sizePattern.match(QString::fromLatin1(d));
    if (match.hasMatch())
        *size = match.captured(1).toInt();
    if (d.startsWith("SMALLINT") || d.startsWith("TINYINT"))
        return TFieldType::ftSmallint;
    if (d.contains("INT"))
        return TFieldType::ftLargeint;
    if (d.contains("CHAR") || d.contains("TEXT") || d.contains("CLOB")) {
        return TFieldType::ftString;
    }
    if (d.startsWith("NUMERIC") || d.startsWith("DECIMAL") || d.contains("MONEY") ||
        d.contains("CURRENCY"))
        return TFieldType::ftCurrency;
    if (d.contains("DOUBLE") || d.contains("REAL") || d.contains("FLOAT"))
        return TFieldType::ftFloat;
    if (d.startsWith("DATETIME") || d.startsWith("TIMESTAMP"))
        return TFieldType::ftDateTime;
    if (d.startsWith("DATE"))
        return TFieldType::ftDate;
    if (d.startsWith("TIME"))
        return TFieldType::ftTime;
    if (d.contains("BLOB"))
        return TFieldType::ftBlob;
    if (d.startsWith("BOOL"))
        return TFieldType::ftBoolean;
    return TFieldType::ftString;
}

// Any stored value as UTF-8 text, numbers converted by SQLite; NULL gives an empty string.
QString columnText(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// One value of the current row, held as the field's type expects. A stored value that does not
// fit the declared type (SQLite lets any column hold any value) is kept as its text, so that
// reading it as a number raises a clear error instead of giving a silent 0.
QVariant columnValue(sqlite3_stmt *stmt, int column, TFieldType type)
{
    // NULL stays a null QVariant whatever the field type.
    const int stored = sqlite3_column_type(stmt, column);
    if (stored == SQLITE_NULL)
        return {};
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        return columnText(stmt, column);
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
        if (stored == SQLITE_INTEGER) {
            const qlonglong value = sqlite3_column_int64(stmt, column);
            // Any nonzero integer reads as true, so 2 is true.
            return type == TFieldType::ftBoolean ? QVariant(value != 0) : QVariant(value);
        }
        if (stored == SQLITE_FLOAT) {
            const double value = sqlite3_column_double(stmt, column);
            // A REAL with no fraction passes the round trip: 3.0 becomes the integer 3, while 3.5
            // falls through to its text "3.5".
            if (value == double(qlonglong(value)))
                return qlonglong(value);
        }
        return columnText(stmt, column);
    case TFieldType::ftFloat:
        if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, column);
        return columnText(stmt, column);
    case TFieldType::ftCurrency:
        if (stored == SQLITE_INTEGER)
            return QVariant::fromValue(
                Currency::fromRaw(sqlite3_column_int64(stmt, column) * Currency::kScale));
        if (stored == SQLITE_FLOAT)
            return QVariant::fromValue(Currency::fromDouble(sqlite3_column_double(stmt, column)));
        // Text is parsed as currency; text that fails the parse stays text, per the rule above.
        try {
            return QVariant::fromValue(Currency::fromString(columnText(stmt, column)));
        } catch (const EConvertError &) {
            return columnText(stmt, column);
        }
    case TFieldType::ftDate: {
        // The usual "YYYY-MM-DD" straight from the bytes; anything else through the parser.
        const auto *p = reinterpret_cast<const unsigned char *>(sqlite3_column_text(stmt, column));
        const int n = sqlite3_column_bytes(stmt, column);
        // Fast path: at least ten bytes with '-' at positions 4 and 7, read digit by digit as
        // year, month and day.
        if (p && n >= 10 && p[4] == '-' && p[7] == '-') {
            // Reads count decimal digits starting at from, or returns -1 if any is not a digit.
            auto digits = [p](int from, int count) {
                int value = 0;
                for (int i = from; i < from + count; ++i) {
                    if (p[i] < '0' || p[i] > '9')
                        return -1;
                    value = value * 10 + (p[i] - '0');
                }
                return value;
            };
            const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
            // Exactly ten bytes, or a date followed by ' ' or 'T', as in a date-time stored in a
            // date column, whose time is dropped.
            if (y >= 0 && m >= 0 && d >= 0 && (n == 10 || p[10] == ' ' || p[10] == 'T')) {
                const QDate date(y, m, d);
                // An impossible date such as month 13 goes on to the general parser.
                if (date.isValid())
                    return date;
            }
        }
        // Dates that miss the fast path go through ConvertText like date-times and times.
        [[fallthrough]];
    }
    case TFieldType::ftDateTime:
    case TFieldType::ftTime: {
        const QString text = columnText(stmt, column);
        try {
            return ConvertText(text, type, QString());
        } catch (const EConvertError &) {
            // Text the parser rejects stays text.
            return text;
        }
    }
    case TFieldType::ftBlob:
        // Every storage class is returned as bytes; a text value gives its UTF-8.
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    case TFieldType::ftUnknown:
        break;
    }
    // ftUnknown reads as text.
    return columnText(stmt, column);
}

// Maps a Qt value to a SQLite binding. Dates and times become text in the forms "yyyy-MM-dd",
// "yyyy-MM-dd HH:mm:ss.zzz" and "HH:mm:ss", which columnValue reads back. Currency binds as a
// double, and any other type as its toString text. SQLITE_TRANSIENT makes SQLite copy each buffer,
// needed because the local QByteArray ends with its case.
void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    int rc;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (value.userType() == qMetaTypeId<Currency>()) {
        rc = sqlite3_bind_double(stmt, index, value.value<Currency>().toDouble());
    } else {
        switch (value.userType()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray text = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray text =
                value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QTime: {
            const QByteArray text = value.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw EZSQLException(QString::fromUtf8(sqlite3_errstr(rc)), rc & 0xff, rc);
}

// Binds every ":NAME" of a statement from params (found without regard to case); a name the
// collection does not hold is bound as null.
void bindByName(sqlite3_stmt *stmt, const TParams &params)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        // Anonymous '?' placeholders have no name and are skipped.
        const char *raw = sqlite3_bind_parameter_name(stmt, i);
        if (!raw)
            continue;
        // raw + 1 drops the prefix character, so ":ID" looks up "ID".
        const TParam *param = params.FindParam(QString::fromUtf8(raw + 1));
        bindValue(stmt, i, param ? param->Value() : QVariant());
    }
}

// Runs every statement of a text with the given parameters; returns the rows changed by the
// last one.
int runStatements(SqliteConnection &connection, const QString &sql, const TParams &params)
{
    int changed = 0;
    for (const QByteArray &piece : connection.splitStatements(sql.toUtf8())) {
        // Each statement comes from the connection's pool and goes back on both paths, including
        // the rethrow below.
        sqlite3_stmt *stmt = connection.acquireStatement(piece);
        try {
            // Only statements that write call prepareToWrite; a read-only text does not.
            if (!sqlite3_stmt_readonly(stmt))
                connection.prepareToWrite();
            bindByName(stmt, params);
            int rc;
            // Rows a statement returns are stepped through and dropped.
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                connection.raiseError(rc, QString::fromUtf8(piece));
            // sqlite3_changes reports the latest INSERT, UPDATE or DELETE on the connection, so a
            // text ending in a SELECT still returns the count of the write before it.
            changed = sqlite3_changes(connection.handle());
        } catch (...) {
            connection.releaseStatement(stmt);
            throw;
        }
        connection.releaseStatement(stmt);
    }
    return changed;
}

// Parameters for a statement that re-reads a row: ":NAME" and ":OLD_NAME" both take the
// record's current value of field NAME.
TParams refreshParams(const QString &sql, const TDataSet &dataSet,
                      const std::vector<QVariant> &values)
{
    TParams params;
    for (const QString &name : ParamNamesFromSQL(sql)) {
        TParam &param = params.CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
        // "OLD_PRICE" and "PRICE" both read field PRICE from values; a name with no field stays
        // null.
        const bool old = name.left(4).compare(QLatin1String("OLD_"), Qt::CaseInsensitive) == 0;
        if (const TField *field = dataSet.FindField(old ? name.mid(4) : name))
            param.SetValue(values[std::size_t(field->Index())]);
    }
    return params;
}

// Runs a statement that returns one row and copies its columns into the record's fields of
// the same names. No row leaves the record as it was.
// Runs a statement that returns at most one row and hands each column that has a data field of
// the same name, with its value, to take; false when there is no row.
bool readOneRow(SqliteConnection &connection, const QString &sql, const TParams &params,
                const TDataSet &dataSet,
                const std::function<void(const TField &field, const QVariant &value)> &take)
{
    // Only the last statement of the text is run.
    const QByteArray piece = connection.splitStatements(sql.toUtf8()).back();
    sqlite3_stmt *stmt = connection.acquireStatement(piece);
    bool found = false;
    try {
        bindByName(stmt, params);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            connection.raiseError(rc, sql);
        found = rc == SQLITE_ROW;
        // Columns without a same-named field, and calculated fields, are passed over.
        for (int c = 0; found && c < sqlite3_column_count(stmt); ++c)
            if (const TField *field =
                    dataSet.FindField(QString::fromUtf8(sqlite3_column_name(stmt, c))))
                if (!field->Calculated())
                    take(*field, columnValue(stmt, c, field->DataType));
        // Reset so any second row is left unread and the statement goes back to the pool stepped
        // clear.
        sqlite3_reset(stmt);
    } catch (...) {
        connection.releaseStatement(stmt);
        throw;
    }
    connection.releaseStatement(stmt);
    return found;
}

// Writes each matched column into the record by field index. Fields without a column keep their
// values, and when no row is found the record is left untouched.
void reloadRow(SqliteConnection &connection, const QString &sql, const TParams &params,
               const TDataSet &dataSet, TRecordData &record)
{
    readOneRow(connection, sql, params, dataSet,
               [&record](const TField &field, const QVariant &value) {
                   record.values[std::size_t(field.Index())] = value;
               });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TZUpdateSQL

QString &TZUpdateSQL::SQL(TUpdateKind kind)
{
    // Any kind other than insert or delete uses ModifySQL.
    switch (kind) {
    case TUpdateKind::ukInsert:
        return InsertSQL;
    case TUpdateKind::ukDelete:
        return DeleteSQL;
    default:
        return ModifySQL;
    }
}

const QString &TZUpdateSQL::SQL(TUpdateKind kind) const
{
    return const_cast<TZUpdateSQL *>(this)->SQL(kind);
}

// One plan per kind, discarded whenever its text changes. The isNull test tells a null text from
// an empty one, which compare equal as strings.
TZUpdateSQL::Plan &TZUpdateSQL::planFor(TUpdateKind kind)
{
    Plan &plan = m_plans[int(kind)];
    const QString &sql = SQL(kind);
    if (plan.sql != sql || plan.sql.isNull() != sql.isNull()) {
        plan = Plan();
        plan.sql = sql;
    }
    return plan;
}

// Rebuilds the parameter list when the kind, the text (through planFor), the dataset or its field
// layout changed. Then each value is filled from the dataset's current record: OLD_ names take the
// old value, others the current one, and names with no field are cleared. "UPDATE T SET A = :A
// WHERE ID = :OLD_ID" gives A as edited and ID as read.
void TZUpdateSQL::SetParams(TUpdateKind kind)
{
    Plan &plan = planFor(kind);
    // After planFor resets a plan its field list is empty, so a non-empty parameter list forces
    // the rebuild.
    if (m_paramsKind != int(kind) || m_params.Count() != int(plan.fieldOfParam.size()) ||
        plan.dataSet != m_dataSet || !m_dataSet ||
        plan.layoutVersion != m_dataSet->LayoutVersion()) {
        m_params.Clear();
        plan.fieldOfParam.clear();
        plan.oldOfParam.clear();
        for (const QString &name : ParamNamesFromSQL(plan.sql)) {
            m_params.CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
            const bool old = name.left(4).compare(QLatin1String("OLD_"), Qt::CaseInsensitive) == 0;
            const TField *field =
                m_dataSet ? m_dataSet->FindField(old ? name.mid(4) : name) : nullptr;
            plan.fieldOfParam.push_back(field ? field->Index() : -1);
            plan.oldOfParam.push_back(old);
        }
        plan.dataSet = m_dataSet;
        plan.layoutVersion = m_dataSet ? m_dataSet->LayoutVersion() : -1;
        plan.bindings.clear(); // parameter positions may have moved
        m_paramsKind = int(kind);
    }
    // Without a dataset every parameter is null.
    if (!m_dataSet) {
        for (int i = 0; i < m_params.Count(); ++i)
            m_params[i].Clear();
        return;
    }
    for (int i = 0; i < m_params.Count(); ++i) {
        TParam &param = m_params[i];
        const int field = plan.fieldOfParam[std::size_t(i)];
        if (field < 0) {
            param.Clear();
            continue;
        }
        // The field's type is set first, so SetValue keeps it instead of guessing from the value.
        param.SetDataType(m_dataSet->Fields(field).DataType);
        param.SetValue(plan.oldOfParam[std::size_t(i)] ? m_dataSet->OldValueOf(field)
                                                       : m_dataSet->ValueOf(field));
    }
}

// Splits the text once per connection and, on the first run, matches each statement's placeholders
// to parameters by name; later runs bind by position. SetParams runs here only when the current
// parameters belong to another kind, so values a caller already set are kept.
void TZUpdateSQL::ExecSQL(TUpdateKind kind, SqliteConnection &connection)
{
    Plan &plan = planFor(kind);
    if (plan.connection != &connection || plan.pieces.empty()) {
        plan.connection = &connection;
        plan.pieces = connection.splitStatements(plan.sql.toUtf8());
        plan.bindings.clear();
    }
    if (m_paramsKind != int(kind))
        SetParams(kind);
    // Bindings count only while there is one list per statement; planFor, SetParams and a new
    // split clear them.
    const bool bind = plan.bindings.size() == plan.pieces.size();
    if (!bind)
        plan.bindings.assign(plan.pieces.size(), {});
    for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
        sqlite3_stmt *stmt = connection.acquireStatement(plan.pieces[p]);
        try {
            std::vector<int> &binding = plan.bindings[p];
            if (!bind) {
                for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
                    const char *raw = sqlite3_bind_parameter_name(stmt, i);
                    int index = -1;
                    // The last parameter of a matching name wins; an unmatched placeholder binds
                    // null.
                    for (int k = 0; raw && k < m_params.Count(); ++k)
                        if (m_params[k].Name().compare(QString::fromUtf8(raw + 1),
                                                       Qt::CaseInsensitive) == 0)
                            index = k;
                    binding.push_back(index);
                }
            }
            for (std::size_t i = 0; i < binding.size(); ++i)
                bindValue(stmt, int(i) + 1,
                          binding[i] >= 0 ? m_params[binding[i]].Value() : QVariant());
            if (!sqlite3_stmt_readonly(stmt))
                connection.prepareToWrite();
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                connection.raiseError(rc, QString::fromUtf8(plan.pieces[p]));
        } catch (...) {
            connection.releaseStatement(stmt);
            throw;
        }
        connection.releaseStatement(stmt);
    }
}

// ---------------------------------------------------------------------------------------------
// TZQuery

TZQuery::TZQuery(SqliteConnection *connection)
    : m_connection(connection)
{
    // The connection is told of each query on it, and of its removal in the destructor and in
    // SetConnection.
    if (m_connection)
        m_connection->attachQuery(this);
}

TZQuery::~TZQuery()
{
    // The master link is cut first, so no scroll event reaches a query being destroyed.
    QObject::disconnect(m_masterLink);
    releaseCursor();
    if (m_connection)
        m_connection->detachQuery(this);
}

void TZQuery::SetConnection(SqliteConnection *connection)
{
    if (connection == m_connection)
        return;
    // Closing first hands the open statement back to the connection it came from.
    Close();
    if (m_connection)
        m_connection->detachQuery(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attachQuery(this);
}

// The opening text plus each non-blank statement of the update object, in modify, insert, delete
// and refresh order.
QStringList TZQuery::StatementTexts() const
{
    QStringList texts{ExecutableSQL()};
    if (m_updateObject)
        for (const QString *text : {&m_updateObject->ModifySQL, &m_updateObject->InsertSQL,
                                    &m_updateObject->DeleteSQL, &m_updateObject->RefreshSQL})
            if (!text->trimmed().isEmpty())
                texts << *text;
    return texts;
}

// The error names the query, or says "Query" when it has no name.
SqliteConnection &TZQuery::CheckedConnection() const
{
    if (!m_connection || !m_connection->isOpen())
        throw EZDatabaseError(QStringLiteral("%1: the database is not connected")
                                  .arg(Name.isEmpty() ? QStringLiteral("Query") : Name));
    return *m_connection;
}

// The same text does nothing, and an open query stays open. A new text rebuilds the parameters and
// keeps the values of names that survive: going from "WHERE ID = :ID" to "WHERE ID = :ID AND X =
// :X" keeps ID's value and adds an empty X. The new collection's revision makes bindOpenParams
// match slots again.
void TZQuery::SetSQL(const QString &sql)
{
    if (sql == m_sql)
        return;
    Close();
    m_sql = sql;
    TParams rebuilt;
    for (const QString &name : ParamNamesFromSQL(sql))
        rebuilt.CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
    rebuilt.AssignValues(m_params);
    m_params = std::move(rebuilt);
}

// Replaces any earlier master link. A scroll or data change of the master reopens this query
// through masterChanged.
void TZQuery::SetDataSource(TDataSource *source)
{
    QObject::disconnect(m_masterLink);
    m_masterSource = source;
    if (source)
        m_masterLink = QObject::connect(
            source, &TDataSource::dataSetEvent, source, [this](TDataEvent event, TField *) {
                if (event == TDataEvent::deDataSetScroll || event == TDataEvent::deDataSetChange)
                    masterChanged();
            });
}

// A closed query stays closed, and one in edit or insert state keeps its pending record instead of
// being reopened.
void TZQuery::masterChanged()
{
    if (!Active() || State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        return;
    Close();
    Open();
}

// Copies the master's current field values into parameters of the same names. Nothing happens
// while the master is missing or closed.
void TZQuery::takeMasterValues()
{
    if (!m_masterSource || !m_masterSource->DataSet() || !m_masterSource->DataSet()->Active())
        return;
    const TDataSet &master = *m_masterSource->DataSet();
    for (int i = 0; i < m_params.Count(); ++i)
        if (const TField *field = master.FindField(m_params[i].Name()))
            m_params[i].SetValue(field->Value());
}

// The update object is pointed back at this query so that SetParams reads its records.
void TZQuery::SetUpdateObject(TZUpdateSQL *updateObject)
{
    m_updateObject = updateObject;
    if (updateObject)
        updateObject->SetDataSet(this);
}

void TZQuery::bindParams(sqlite3_stmt *stmt, const TParams &params) const
{
    bindByName(stmt, params);
}

// Opening runs in this order: the connection check, the BeforeExecute hook, the master values,
// then the split text. Every statement but the last runs as a command. The last is stepped once to
// learn whether there is a row and what its columns are. That row stays pending in m_peeked for
// the first fetch, and the cursor is registered with the connection only while rows remain.
void TZQuery::InternalOpen()
{
    SqliteConnection &connection = CheckedConnection();
    BeforeExecute();
    takeMasterValues();
    const QString sql = ExecutableSQL();
    const std::vector<QByteArray> &pieces = openPlan(connection, sql).pieces;
    if (pieces.empty())
        throw EZDatabaseError(QStringLiteral("%1: no statement to open")
                                  .arg(Name.isEmpty() ? QStringLiteral("Query") : Name));
    // Statements before the last run first; the last one gives the rows.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        runStatements(connection, QString::fromUtf8(pieces[i]), m_params);
    sqlite3_stmt *stmt = connection.acquireStatement(pieces.back());
    m_stmt = stmt;
    m_consumed = 0;
    m_suspended = false;
    m_peeked = false;
    try {
        bindOpenParams(stmt);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            connection.raiseError(rc, sql);
        m_peeked = rc == SQLITE_ROW;
        // The same text gives the same columns: the fields stay matched to them as long as
        // nobody adds or removes one; only their types are taken again.
        const int columns = sqlite3_column_count(stmt);
        // Fields are defined again when the layout version, the column count or the fetch plan's
        // size no longer agree.
        if (m_openPlan.layoutVersion != LayoutVersion() || m_openPlan.columns != columns ||
            m_fetchPlan.size() != std::size_t(FieldCount())) {
            defineFields(stmt, m_peeked);
            m_openPlan.layoutVersion = LayoutVersion();
            m_openPlan.columns = columns;
        } else {
            for (std::size_t f = 0; f < m_fetchPlan.size(); ++f)
                m_fetchPlan[f].second = Fields(int(f)).DataType;
        }
    } catch (...) {
        // On failure the statement goes back to the pool, so a failed open leaves no cursor.
        releaseCursor();
        throw;
    }
    // An empty result gives its statement back at once; InternalFetch then finds neither a
    // statement nor a suspension and returns false.
    if (m_peeked)
        connection.addCursor(this);
    else
        releaseCursor();
}

// The split of the opening text is cached. A different text discards the whole plan, including its
// layout and parameter slots.
const TZQuery::OpenPlan &TZQuery::openPlan(SqliteConnection &connection, const QString &sql)
{
    if (m_openPlan.pieces.empty() || m_openPlan.sql != sql) {
        m_openPlan = OpenPlan();
        m_openPlan.pieces = connection.splitStatements(sql.toUtf8());
        m_openPlan.sql = sql;
    }
    return m_openPlan;
}

void TZQuery::bindOpenParams(sqlite3_stmt *stmt)
{
    // Each placeholder is matched to its parameter by name once; later opens bind by position.
    std::vector<int> &paramOf = m_openPlan.paramOfSlot;
    const int count = sqlite3_bind_parameter_count(stmt);
    // Slots are matched again when the parameter collection's revision moved or the statement has
    // another slot count.
    if (m_openPlan.paramsRevision != m_params.Revision() || int(paramOf.size()) != count) {
        paramOf.assign(std::size_t(count), -1);
        for (int i = 1; i <= count; ++i) {
            const char *raw = sqlite3_bind_parameter_name(stmt, i);
            const QString name = raw ? QString::fromUtf8(raw + 1) : QString();
            // The first matching parameter wins; an unmatched slot binds null.
            for (int k = 0; raw && k < m_params.Count(); ++k)
                if (m_params[k].Name().compare(name, Qt::CaseInsensitive) == 0) {
                    paramOf[std::size_t(i - 1)] = k;
                    break;
                }
        }
        m_openPlan.paramsRevision = m_params.Revision();
    }
    for (int i = 0; i < count; ++i) {
        const int param = paramOf[std::size_t(i)];
        bindValue(stmt, i + 1, param >= 0 ? m_params[param].Value() : QVariant());
    }
}

// Makes fields from the columns unless there are fields already, then maps each data field to a
// column: default fields by position, fields a form defined by name. A data field with no column
// raises "Field not found". Calculated fields get no column and read null through the fetch plan.
void TZQuery::defineFields(sqlite3_stmt *stmt, bool hasRow)
{
    const int columns = sqlite3_column_count(stmt);
    QStringList columnNames;
    columnNames.reserve(columns);
    for (int c = 0; c < columns; ++c)
        columnNames << QString::fromUtf8(sqlite3_column_name(stmt, c));
    // Fields made from an earlier result stay (with whatever labels and origins a form gave
    // them) while the result has the same columns; another result makes them afresh.
    bool sameColumns = m_defaultFields && FieldCount() == columns;
    // A stored name matches its column exactly, or as a de-duplicated "NAME_n" of it.
    for (int c = 0; sameColumns && c < columns; ++c)
        sameColumns = Fields(c).FieldName.compare(columnNames[c], Qt::CaseInsensitive) == 0 ||
                      Fields(c).FieldName.startsWith(columnNames[c] + QLatin1Char('_'));
    if (FieldCount() == 0 || (m_defaultFields && !sameColumns)) {
        // Fields made from the result; a repeated column name gets "_1", "_2", ...
        if (m_defaultFields)
            ClearFields();
        m_defaultFields = true;
        for (int c = 0; c < columns; ++c) {
            QString name = columnNames[c];
            const QString base = name;
            // Two columns named ID give fields ID and ID_1, and a third gives ID_2.
            for (int n = 1; FindField(name); ++n)
                name = QStringLiteral("%1_%2").arg(base).arg(n);
            int size = 0;
            const TFieldType type =
                typeFromDeclaration(sqlite3_column_decltype(stmt, c),
                                    hasRow ? sqlite3_column_type(stmt, c) : SQLITE_NULL, &size);
            TField &field = AddField(name, type, size);
            // SQLite knows the origin table and column only for a column read straight from a
            // table; expressions have none.
            const char *table = sqlite3_column_table_name(stmt, c);
            const char *origin = sqlite3_column_origin_name(stmt, c);
            if (table && origin) {
                field.SourceTable = QString::fromUtf8(table);
                field.SourceColumn = QString::fromUtf8(origin);
                int notNull = 0, primaryKey = 0, autoIncrement = 0;
                // Required only for NOT NULL columns that are not AUTOINCREMENT, so a key the
                // database assigns may be left empty.
                if (sqlite3_table_column_metadata(CheckedConnection().handle(), nullptr, table,
                                                  origin, nullptr, nullptr, &notNull, &primaryKey,
                                                  &autoIncrement) == SQLITE_OK)
                    field.Required = notNull && !autoIncrement;
            }
        }
    }
    // Match every data field to its column by name.
    m_columnOfField.assign(std::size_t(FieldCount()), -1);
    std::vector<bool> taken(std::size_t(columns), false);
    for (int f = 0; f < FieldCount(); ++f) {
        const TField &field = Fields(f);
        if (field.Calculated())
            continue;
        for (int c = 0; c < columns; ++c) {
            if (taken[std::size_t(c)])
                continue;
            // Each column is taken once, so two form fields of the same name need the name twice
            // in the result.
            if (m_defaultFields
                    ? c == f
                    : columnNames[c].compare(field.FieldName, Qt::CaseInsensitive) == 0) {
                m_columnOfField[std::size_t(f)] = c;
                taken[std::size_t(c)] = true;
                break;
            }
        }
        if (m_columnOfField[std::size_t(f)] < 0)
            throw EZDatabaseError(
                QStringLiteral("%1: Field '%2' not found")
                    .arg(Name.isEmpty() ? QStringLiteral("Query") : Name, field.FieldName));
    }
    // The fetch plan pairs each field, in field order, with its column and type; readRow follows
    // it.
    m_fetchPlan.clear();
    for (int f = 0; f < FieldCount(); ++f)
        m_fetchPlan.emplace_back(m_columnOfField[std::size_t(f)], Fields(f).DataType);
}

// A new shared record per row, with one value per field in field order.
TRecord TZQuery::readRow(sqlite3_stmt *stmt) const
{
    auto record = std::make_shared<TRecordData>();
    record->values.reserve(m_fetchPlan.size());
    for (const auto &[column, type] : m_fetchPlan)
        record->values.push_back(column >= 0 ? columnValue(stmt, column, type) : QVariant());
    return record;
}

// Whether stepping ends normally or fails, the statement goes back before the result is reported.
bool TZQuery::stepRow(SqliteConnection &connection)
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    releaseCursor();
    if (rc != SQLITE_DONE)
        connection.raiseError(rc, SQL());
    return false;
}

// Appends up to count rows to out and returns true while more may remain. The first row is the one
// InternalOpen already stepped to. m_consumed counts the rows handed out, which is what resuming
// skips.
bool TZQuery::InternalFetch(int count, std::vector<TRecord> &out)
{
    if (!m_stmt && !m_suspended)
        return false;
    SqliteConnection &connection = CheckedConnection();
    if (m_suspended) {
        // Pick up where the statement was let go: run it again and pass the rows already read.
        m_stmt = connection.acquireStatement(
            connection.splitStatements(ExecutableSQL().toUtf8()).back());
        m_suspended = false;
        bindParams(m_stmt, m_params);
        // After 1000 rows have been handed out, resuming steps 1000 times to skip them and once
        // more for the pending row; the earlier statements of the text are not run again.
        for (int skipped = 0; skipped < m_consumed; ++skipped)
            if (!stepRow(connection))
                return false;
        // The next row becomes the pending one, as InternalOpen leaves it.
        if (!stepRow(connection))
            return false;
        m_peeked = true;
        connection.addCursor(this);
    }
    for (int n = 0; n < count; ++n) {
        if (!m_peeked && !stepRow(connection))
            return false;
        m_peeked = false;
        out.push_back(readRow(m_stmt));
        ++m_consumed;
    }
    return true;
}

// Gives the live statement back to the pool but keeps m_consumed, so a later fetch can resume. A
// query without a statement is left as it is.
void TZQuery::suspendCursor()
{
    if (!m_stmt)
        return;
    // A row already stepped to but not read is read again on resuming.
    releaseCursor();
    m_suspended = true;
}

// Closing and destruction use it too. It clears the suspension, so a released cursor cannot be
// resumed.
void TZQuery::releaseCursor()
{
    if (m_connection)
        m_connection->removeCursor(this);
    if (m_stmt && m_connection)
        m_connection->releaseStatement(m_stmt);
    m_stmt = nullptr;
    m_peeked = false;
    m_suspended = false;
}

// Closing also forgets how many rows were read.
void TZQuery::InternalClose()
{
    releaseCursor();
    m_consumed = 0;
}

// Runs every statement of the text as a command; the rows affected are those of the last write.
void TZQuery::ExecSQL()
{
    SqliteConnection &connection = CheckedConnection();
    BeforeExecute();
    takeMasterValues();
    m_rowsAffected = runStatements(connection, ExecutableSQL(), m_params);
}

// Writes one record change. It sets the parameters from the record, then calls the BeforeExecute
// hook, where false skips the write and the re-read. It can check that the stored row still has
// the values it was read with. Then it runs the write statements and, for inserts and modifies,
// re-reads the row through RefreshSQL.
void TZQuery::InternalApplyChange(TUpdateKind kind, TRecordData &record)
{
    if (!m_updateObject)
        TDataSet::InternalApplyChange(kind, record);
    SqliteConnection &connection = CheckedConnection();
    if (m_updateObject->SQL(kind).trimmed().isEmpty())
        throw EZDatabaseError(QStringLiteral("%1: no statement to write this kind of change")
                                  .arg(Name.isEmpty() ? QStringLiteral("Query") : Name));
    m_updateObject->SetParams(kind);
    if (m_updateObject->BeforeExecute && !m_updateObject->BeforeExecute(kind))
        return;
    // Another workstation may have written the row since it was read: its change would be
    // overwritten or a row it replaced deleted. The saving transaction holds the write lock,
    // so nobody can change the row between this check and the write.
    if (kind != TUpdateKind::ukInsert && CheckConcurrentChanges)
        CheckRowUnchanged(connection, kind, record);
    m_updateObject->ExecSQL(kind, connection);
    if (kind == TUpdateKind::ukDelete || m_updateObject->RefreshSQL.trimmed().isEmpty())
        return;
    // Re-read what the database made of the row; old and new values are the same now.
    // A new value the write was given names the row as written, also where it differs from
    // the record's (a key drawn as the row was saved).
    const QString &refresh = m_updateObject->RefreshSQL;
    TParams params = refreshParams(refresh, *this, record.values);
    // OLD_ parameters keep the record's value; every other one takes the value of the write's
    // parameter of the same name, when there is one.
    for (int i = 0; i < params.Count(); ++i) {
        const QString &name = params[i].Name();
        if (name.left(4).compare(QLatin1String("OLD_"), Qt::CaseInsensitive) == 0)
            continue;
        if (const TParam *written = m_updateObject->Params().FindParam(name))
            params[i].SetValue(written->Value());
    }
    // The record now holds what the database stored, and calculated fields are worked out again
    // from it.
    reloadRow(connection, refresh, params, *this, record);
    CalculateFields(record);
}

// Uses RefreshSQL when there is one, else the query narrowed by KeyFields (names separated by
// ';'); false when neither exists.
bool TZQuery::RowStatement(const std::vector<QVariant> &values, QString &sql, TParams &params) const
{
    if (m_updateObject && !m_updateObject->RefreshSQL.trimmed().isEmpty()) {
        sql = m_updateObject->RefreshSQL;
        params = refreshParams(sql, *this, values);
        return true;
    }
    return KeyedRowStatement(KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts), values, sql,
                             params);
}

// Wraps the opening text. Keys "ID;LINE" give SELECT * FROM (text) WHERE "ID" = :REFRESH_KEY_0 AND
// "LINE" = :REFRESH_KEY_1, with the key values taken from values. The query's own parameters are
// copied after them so the inner text still binds.
bool TZQuery::KeyedRowStatement(const QStringList &keys, const std::vector<QVariant> &values,
                                QString &sql, TParams &params) const
{
    if (keys.isEmpty())
        return false;
    // The query itself, narrowed to the row with the same key.
    QStringList conditions;
    int n = 0;
    for (const QString &key : keys) {
        const TField &field = FieldByName(key.trimmed());
        // Keys bind under generated names, so a key field's name need not be a valid parameter
        // name.
        const QString name = QStringLiteral("REFRESH_KEY_%1").arg(n++);
        conditions << QStringLiteral("\"%1\" = :%2").arg(field.FieldName, name);
        params.CreateParam(field.DataType, name, TParamType::ptInput)
            .SetValue(values[std::size_t(field.Index())]);
    }
    for (int i = 0; i < m_params.Count(); ++i)
        params.CreateParam(m_params[i].DataType(), m_params[i].Name(), TParamType::ptInput)
            .SetValue(m_params[i].Value());
    sql = QStringLiteral("SELECT * FROM (%1) WHERE %2")
              .arg(ExecutableSQL(), conditions.join(QLatin1String(" AND ")));
    return true;
}

// Re-reads the current record in browse mode and signals a record change. With no current record
// nothing happens; with neither a refresh statement nor key fields it throws.
void TZQuery::RefreshRecord()
{
    CheckActive();
    CheckBrowseMode();
    TRecordData *record = CurrentRecord();
    if (!record)
        return;
    SqliteConnection &connection = CheckedConnection();
    QString sql;
    TParams params;
    if (!RowStatement(record->values, sql, params))
        throw EZDatabaseError(
            QStringLiteral("%1: a row cannot be re-read without a refresh statement or key fields")
                .arg(Name.isEmpty() ? QStringLiteral("Query") : Name));
    reloadRow(connection, sql, params, *this, *record);
    CalculateFields(*record);
    Notify(TDataEvent::deRecordChange);
}

// Compares the stored row with the values the record was read with: oldValues, or values when it
// was never edited. A missing row or any differing column throws ERecordChanged. Every
// non-calculated field with a column of the same name is compared, not only the keys.
void TZQuery::CheckRowUnchanged(SqliteConnection &connection, TUpdateKind kind,
                                const TRecordData &record)
{
    const std::vector<QVariant> &read = record.oldValues.empty() ? record.values : record.oldValues;
    // The row is found by the key fields, or else by the fields whose old values the write
    // statement itself names, and read through the query's own statement, so that every column
    // compares with the value it had when read.
    QStringList keys = KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Without KeyFields, a write such as "... WHERE ID = :OLD_ID" makes ID the key; each name is
    // taken once.
    if (keys.isEmpty())
        for (const QString &name : ParamNamesFromSQL(m_updateObject->SQL(kind)))
            if (name.left(4).compare(QLatin1String("OLD_"), Qt::CaseInsensitive) == 0 &&
                FindField(name.mid(4)) && !keys.contains(name.mid(4), Qt::CaseInsensitive))
                keys << name.mid(4);
    QString sql;
    TParams params;
    if (!KeyedRowStatement(keys, read, sql, params))
        return; // nothing identifies the row: it cannot be compared
    bool same = true;
    const bool found =
        readOneRow(connection, sql, params, *this, [&](const TField &field, const QVariant &value) {
            // QVariant equality, so a column that is null now where a value was read, or the
            // reverse, counts as a change.
            same = same && value == read[std::size_t(field.Index())];
        });
    if (!found || !same)
        throw ERecordChanged();
}

// ---------------------------------------------------------------------------------------------
// TZStoredProc

void TZStoredProc::InternalOpen()
{
    ExecProc();
}

// Always throws, and InternalOpen calls it, so opening fails the same way.
void TZStoredProc::ExecProc()
{
    throw EZDatabaseError(
        QStringLiteral(
            "Stored procedure '%1' cannot be run: an SQLite database has no stored procedures")
            .arg(StoredProcName));
}

} // namespace corvane
