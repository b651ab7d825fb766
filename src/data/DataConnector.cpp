/*
 * Implements the data connector pair. The base class answers SetDatabaseObject and a few helpers
 * itself and sends every other virtual operation to abstractCall. The SQLite-backed subclass
 * carries out each operation through the bound SqliteConnection, or by casting the dataset to
 * TZQuery, TZMacroQuery or TZStoredProc. The one shared state is the connection pointer set by
 * SetDatabaseObject, and calls that go through connection() throw until it is set, so binding
 * comes first. Cached updates move in two steps: ApplyUpdates writes a dataset's changes, and only
 * afterwards does CommitUpdates clear them.
 */
#include "data/DataConnector.h"

#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/DbErrors.h"
#include "data/MacroQuery.h"
#include "data/Transaction.h"

#include <cstring>

namespace corvane {

namespace {

// Marked noreturn so that each stub below that returns a value or a reference compiles without a
// return statement; every call ends in EAbstractError.
[[noreturn]] void abstractCall()
{
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

// Resolves a dataset to the query it must be, or throws EZDatabaseError naming it; a null pointer
// or an unnamed dataset is reported as "The dataset", so null input throws instead of being
// dereferenced.
TZQuery &asQuery(TDataSet *dataSet)
{
    if (auto *query = dynamic_cast<TZQuery *>(dataSet))
        return *query;
    throw EZDatabaseError(QStringLiteral("%1 is not a query")
                              .arg(dataSet && !dataSet->Name.isEmpty()
                                       ? dataSet->Name
                                       : QStringLiteral("The dataset")));
}

// Null for anything that is not a macro query, a null dataset included; each caller decides
// whether that is an error (GetMacroDataSetSQL throws) or not (ExpandDataSetMacros does nothing).
TZMacroQuery *asMacroQuery(TDataSet *dataSet)
{
    return dynamic_cast<TZMacroQuery *>(dataSet);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// THVDataConnector: everything but SetDatabaseObject is left to an implementation.

void THVDataConnector::SetDatabaseObject(SqliteConnection *value)
{
    m_databaseObject = value;
    // Binding null clears the pointer but leaves DatabaseServer at its previous value.
    if (!value)
        return;
    const QString protocol = value->protocol;
    // Case-sensitive substring tests in this order; the connection's default protocol "sqlite-3"
    // reaches only the third branch and gives dbsSQLite, and a protocol matching none leaves the
    // server kind unchanged.
    if (protocol.contains(QLatin1String("firebird")))
        DatabaseServer = TDatabaseServer::dbsFirebird;
    else if (protocol.contains(QLatin1String("interbase")))
        DatabaseServer = TDatabaseServer::dbsInterbase;
    else if (protocol.contains(QLatin1String("sqlite")))
        DatabaseServer = TDatabaseServer::dbsSQLite;
}

void THVDataConnector::DBApplyUpdates(const QList<TDataSet *> &)
{
    abstractCall();
}
void THVDataConnector::DBApplyUpdatesWithoutEvents(const QList<TDataSet *> &)
{
    abstractCall();
}
void THVDataConnector::DSApplyUpdates(const QList<TDataSet *> &)
{
    abstractCall();
}
void THVDataConnector::DSApplyUpdates(std::initializer_list<TDataSet *>)
{
    abstractCall();
}
void THVDataConnector::DSApplyUpdates(TDataSet *)
{
    abstractCall();
}
void THVDataConnector::DBCancelUpdates(std::initializer_list<TDataSet *>)
{
    abstractCall();
}
void THVDataConnector::DBCancelUpdates(const QList<TDataSet *> &)
{
    abstractCall();
}
void THVDataConnector::DBCommitUpdates(std::initializer_list<TDataSet *>)
{
    abstractCall();
}
void THVDataConnector::DSRollbackUpdates(std::initializer_list<TDataSet *>)
{
    abstractCall();
}
void THVDataConnector::RefreshRecord(TDataSet *)
{
    abstractCall();
}
bool THVDataConnector::UpdatesPending(std::initializer_list<TDataSet *>)
{
    abstractCall();
}
bool THVDataConnector::UpdatesPending(const QList<TDataSet *> &)
{
    abstractCall();
}
bool THVDataConnector::IsTransactionActive()
{
    abstractCall();
}
void THVDataConnector::StartTransaction()
{
    abstractCall();
}
void THVDataConnector::CommitTransaction()
{
    abstractCall();
}
void THVDataConnector::RollbackTransaction()
{
    abstractCall();
}
QString THVDataConnector::DBServerVersion()
{
    abstractCall();
}
QString THVDataConnector::DBConnectionString()
{
    abstractCall();
}
QString THVDataConnector::DBUserName()
{
    abstractCall();
}
QString THVDataConnector::DBPassword()
{
    abstractCall();
}
QString THVDataConnector::DBName()
{
    abstractCall();
}
int THVDataConnector::GetLastInsertID()
{
    abstractCall();
}
void THVDataConnector::SetDataSetDB(TDataSet *)
{
    abstractCall();
}
void THVDataConnector::SetDataSetDataSource(TDataSet *, TDataSource *)
{
    abstractCall();
}
void THVDataConnector::DBConnect(const QStringList *, const QString &, const QString &,
                                 const QString &)
{
    abstractCall();
}
int THVDataConnector::SetUserPassword(const QString &)
{
    abstractCall();
}
QString THVDataConnector::DBParamsToString(const SqliteConnection *)
{
    abstractCall();
}
void THVDataConnector::SortDataSet(TDataSet *, const QString &, TSortDirection)
{
    abstractCall();
}
void THVDataConnector::SortDataSet(TDataSet *, const QString &, const QString &)
{
    abstractCall();
}
void THVDataConnector::DisableDataSetSort(TDataSet *)
{
    abstractCall();
}
void THVDataConnector::DSOpenEmpty(TDataSet *)
{
    abstractCall();
}
bool THVDataConnector::TestDBConnection(const QString &)
{
    abstractCall();
}
std::unique_ptr<TZQuery> THVDataConnector::CreateNewQuery()
{
    abstractCall();
}
std::unique_ptr<TZQuery> THVDataConnector::CreateNewQuery(const QString &)
{
    abstractCall();
}
std::unique_ptr<TZStoredProc> THVDataConnector::CreateNewStoredProc(const QString &)
{
    abstractCall();
}
int THVDataConnector::NativeDBErrorCode(const std::exception &)
{
    abstractCall();
}
int THVDataConnector::NativeDBSQLCode(const std::exception &)
{
    abstractCall();
}
bool THVDataConnector::IsMacroDataSet(const TDataSet *)
{
    abstractCall();
}
QString THVDataConnector::GetMacroDataSetSQL(TDataSet *)
{
    abstractCall();
}
QString THVDataConnector::GetDataSetSQL(TDataSet *)
{
    abstractCall();
}
TParams &THVDataConnector::GetDataSetParams(TDataSet *)
{
    abstractCall();
}
TParam &THVDataConnector::GetDataSetParamByName(TDataSet *, const QString &)
{
    abstractCall();
}
TParam &THVDataConnector::AddDataSetParam(TDataSet *, const QString &, TParamType, TFieldType)
{
    abstractCall();
}
TParams *THVDataConnector::GetDataSetMacros(TDataSet *)
{
    abstractCall();
}
TParam &THVDataConnector::GetDataSetMacrosName(TDataSet *, const QString &)
{
    abstractCall();
}
void THVDataConnector::ExpandDataSetMacros(TDataSet *)
{
    abstractCall();
}
QString &THVDataConnector::GetDataSetUpdateSQL(TDataSet *, TUpdateKind)
{
    abstractCall();
}
void THVDataConnector::SetDataSetUpdateParams(TZUpdateSQL *, TUpdateKind)
{
    abstractCall();
}
void THVDataConnector::SetUpdateErrorEvent(TDataSet *, TQNUpdateErrorEvent)
{
    abstractCall();
}
int THVDataConnector::GetNewPrimaryKey(const QString &)
{
    abstractCall();
}
void THVDataConnector::ExecuteQuery(TDataSet *)
{
    abstractCall();
}
bool THVDataConnector::DBCreate(const QString &, const QString &, const QString &, int, int)
{
    abstractCall();
}
std::unique_ptr<SqliteConnection> THVDataConnector::DBConnectionCreate(const QString &,
                                                                       const QString &,
                                                                       const QString &,
                                                                       const QString &, int, int)
{
    abstractCall();
}
bool THVDataConnector::ExecuteDBScript(const QString &, SqliteConnection *, QChar, bool)
{
    abstractCall();
}

QString THVDataConnector::GetNativeTableRights(const QString &tableName) const
{
    return NativeTableRights ? NativeTableRights(tableName) : QString();
}

bool THVDataConnector::ISDBInterbaseCompatible() const
{
    return DatabaseServer == TDatabaseServer::dbsFirebird ||
           DatabaseServer == TDatabaseServer::dbsInterbase;
}

bool THVDataConnector::IsNativeDBException(const std::exception &error)
{
    // Anything not derived from Exception, such as a plain std::runtime_error, is never native.
    const auto *base = dynamic_cast<const Exception *>(&error);
    if (!base)
        return false;
    // className is compared exactly, so a subclass of either error class does not count here, even
    // though NativeDBErrorCode, which uses dynamic_cast, would read its code.
    return std::strcmp(base->className(), "EZDatabaseError") == 0 ||
           std::strcmp(base->className(), "EZSQLException") == 0;
}

bool THVDataConnector::IsNativeDBErrorCode(const std::exception &error, int checkCode)
{
    // NativeDBErrorCode is virtual, so in the base class a native exception leads to
    // EAbstractError; for a non-native one the && stops first and the result is false.
    return IsNativeDBException(error) && NativeDBErrorCode(error) == checkCode;
}

bool THVDataConnector::IsNativeDBSQLCode(const std::exception &error, int checkCode)
{
    return IsNativeDBException(error) && NativeDBSQLCode(error) == checkCode;
}

TDataSetState THVDataConnector::SetTempDataSetState(TDataSet *dataSet, TDataSetState value)
{
    return dataSet->SetTempState(value);
}

// ---------------------------------------------------------------------------------------------
// TZeosLibDataConnector

SqliteConnection &TZeosLibDataConnector::connection()
{
    // Every transaction, version and path call goes through here, so using the connector before
    // SetDatabaseObject fails with this error instead of a null dereference.
    if (!DatabaseObject())
        throw EZDatabaseError(QStringLiteral("The data connector has no database connection"));
    return *DatabaseObject();
}

void TZeosLibDataConnector::applyInTransaction(const QList<TDataSet *> &dataSets, bool withEvents)
{
    {
        // If any apply throws, Commit is never reached and the unit of work leaves scope
        // uncommitted; the second loop is then skipped, so the datasets keep their cached changes
        // and can be applied again.
        TUnitOfWork work(*this);
        for (TDataSet *dataSet : dataSets) {
            // With events, each dataset goes through the virtual single-dataset DSApplyUpdates,
            // with its handlers and retry; without them only active datasets apply, and
            // UpdatesPending is not checked.
            if (withEvents)
                DSApplyUpdates(dataSet);
            else if (dataSet->Active())
                dataSet->ApplyUpdates();
        }
        work.Commit();
    }
    // Runs only after the commit went through, since clearing the cached changes earlier would
    // lose them if the commit failed.
    for (TDataSet *dataSet : dataSets)
        if (dataSet->Active())
            dataSet->CommitUpdates();
}

void TZeosLibDataConnector::DBApplyUpdates(const QList<TDataSet *> &dataSets)
{
    applyInTransaction(dataSets, true);
}

void TZeosLibDataConnector::DBApplyUpdatesWithoutEvents(const QList<TDataSet *> &dataSets)
{
    applyInTransaction(dataSets, false);
}

void TZeosLibDataConnector::DSApplyUpdates(const QList<TDataSet *> &dataSets)
{
    // Opens no transaction of its own; a throw partway leaves the earlier datasets applied but
    // their caches not yet committed.
    for (TDataSet *dataSet : dataSets)
        if (dataSet->UpdatesPending())
            dataSet->ApplyUpdates();
    for (TDataSet *dataSet : dataSets)
        if (dataSet->Active())
            dataSet->CommitUpdates();
}

void TZeosLibDataConnector::DSApplyUpdates(std::initializer_list<TDataSet *> dataSets)
{
    // Unlike the list overload, this one does not call CommitUpdates afterwards.
    for (TDataSet *dataSet : dataSets)
        if (dataSet->UpdatesPending())
            dataSet->ApplyUpdates();
}

void TZeosLibDataConnector::DSApplyUpdates(TDataSet *dataSet)
{
    // The loop exists only for uaRetry: each pass checks UpdatesPending again and calls
    // BeforeApplyUpdates again before the next attempt.
    while (true) {
        if (!dataSet->UpdatesPending())
            return;
        if (dataSet->BeforeApplyUpdates)
            dataSet->BeforeApplyUpdates(*dataSet);
        try {
            dataSet->ApplyUpdates();
        } catch (const std::exception &error) {
            // Without an error handler the original exception propagates unchanged.
            if (!dataSet->OnApplyUpdateError)
                throw;
            // The handler starts from uaFail, so one that leaves action alone rethrows; uaRetry
            // loops, uaAbort swallows the error and control goes on to AfterApplyUpdates, and any
            // other value rethrows.
            TUpdateAction action = TUpdateAction::uaFail;
            dataSet->OnApplyUpdateError(*dataSet, error, action);
            if (action == TUpdateAction::uaRetry)
                continue;
            if (action != TUpdateAction::uaAbort)
                throw;
        }
        if (dataSet->AfterApplyUpdates)
            dataSet->AfterApplyUpdates(*dataSet);
        return;
    }
}

void TZeosLibDataConnector::DBCancelUpdates(std::initializer_list<TDataSet *> dataSets)
{
    // Copies the braced list into a QList and reuses the list overload, which cancels active
    // datasets only.
    DBCancelUpdates(QList<TDataSet *>(dataSets));
}

void TZeosLibDataConnector::DBCancelUpdates(const QList<TDataSet *> &dataSets)
{
    for (TDataSet *dataSet : dataSets)
        if (dataSet->Active())
            dataSet->CancelUpdates();
}

void TZeosLibDataConnector::DBCommitUpdates(std::initializer_list<TDataSet *> dataSets)
{
    // Clears the cached changes of active datasets without writing anything to the database.
    for (TDataSet *dataSet : dataSets)
        if (dataSet->Active())
            dataSet->CommitUpdates();
}

void TZeosLibDataConnector::DSRollbackUpdates(std::initializer_list<TDataSet *> dataSets)
{
    // Same effect as DBCancelUpdates: active datasets discard their cached changes.
    DBCancelUpdates(QList<TDataSet *>(dataSets));
}

void TZeosLibDataConnector::RefreshRecord(TDataSet *dataSet)
{
    dataSet->RefreshRecord();
}

bool TZeosLibDataConnector::UpdatesPending(std::initializer_list<TDataSet *> dataSets)
{
    return UpdatesPending(QList<TDataSet *>(dataSets));
}

bool TZeosLibDataConnector::UpdatesPending(const QList<TDataSet *> &dataSets)
{
    // True as soon as one dataset has pending changes; an empty list gives false.
    for (TDataSet *dataSet : dataSets)
        if (dataSet->UpdatesPending())
            return true;
    return false;
}

bool TZeosLibDataConnector::IsTransactionActive()
{
    return connection().isTransactionActive();
}

void TZeosLibDataConnector::StartTransaction()
{
    connection().startTransaction();
}

void TZeosLibDataConnector::CommitTransaction()
{
    connection().commitTransaction();
}

void TZeosLibDataConnector::RollbackTransaction()
{
    connection().rollbackTransaction();
}

QString TZeosLibDataConnector::DBServerVersion()
{
    return connection().serverVersion();
}

QString TZeosLibDataConnector::DBConnectionString()
{
    return connection().path();
}

QString TZeosLibDataConnector::DBUserName()
{
    return {}; // an SQLite file has no users
}

QString TZeosLibDataConnector::DBPassword()
{
    return {};
}

QString TZeosLibDataConnector::DBName()
{
    // A fixed name; the connection path is not consulted.
    return QStringLiteral("dbMain");
}

int TZeosLibDataConnector::GetLastInsertID()
{
    // Each call runs LAST_INSERT_ROWID() through a fresh query on the bound connection and reads
    // the rowid through AsInteger as an int.
    auto query = CreateNewQuery(QStringLiteral("SELECT LAST_INSERT_ROWID()"));
    query->Open();
    return query->Fields(0).AsInteger();
}

void TZeosLibDataConnector::SetDataSetDB(TDataSet *dataSet)
{
    // Datasets that are not TZQuery are left untouched, without an error.
    if (auto *query = dynamic_cast<TZQuery *>(dataSet))
        query->SetConnection(DatabaseObject());
}

void TZeosLibDataConnector::SetDataSetDataSource(TDataSet *dataSet, TDataSource *dataSource)
{
    asQuery(dataSet).SetDataSource(dataSource);
}

void TZeosLibDataConnector::DBConnect(const QStringList *, const QString &connectString,
                                      const QString &, const QString &)
{
    // Only connectString is used: the parameter list, user and password are ignored, and the file
    // opens read-write with the default busy timeout; an open failure throws EZSQLException.
    connection().open(connectString);
}

int TZeosLibDataConnector::SetUserPassword(const QString &)
{
    // An SQLite file has no password to change; 0 is returned every time.
    return 0;
}

QString TZeosLibDataConnector::DBParamsToString(const SqliteConnection *)
{
    return {};
}

void TZeosLibDataConnector::SortDataSet(TDataSet *dataSet, const QString &sortField,
                                        TSortDirection direction)
{
    // Example: field "Name" with sdDescending becomes "Name DESC", and any value other than
    // sdAscending counts as descending.
    dataSet->SetSortedFields(sortField + (direction == TSortDirection::sdAscending
                                              ? QStringLiteral(" ASC")
                                              : QStringLiteral(" DESC")));
}

void TZeosLibDataConnector::SortDataSet(TDataSet *dataSet, const QString &sortField,
                                        const QString &direction)
{
    // The direction is kept only when it is a nonempty, case-sensitive substring of "ASC DESC":
    // "DESC" gives "Name DESC", while "desc" or an empty string sorts by the bare field name.
    if (!direction.isEmpty() && QStringLiteral("ASC DESC").contains(direction, Qt::CaseSensitive))
        dataSet->SetSortedFields(sortField + QLatin1Char(' ') + direction);
    else
        dataSet->SetSortedFields(sortField);
}

void TZeosLibDataConnector::DisableDataSetSort(TDataSet *dataSet)
{
    // An empty sorted-fields text turns sorting off.
    dataSet->SetSortedFields(QString());
}

void TZeosLibDataConnector::DSOpenEmpty(TDataSet *dataSet)
{
    dataSet->Open();
}

bool TZeosLibDataConnector::TestDBConnection(const QString &connectString)
{
    // A separate local connection, so the bound one is not touched; the file opens read-write with
    // the default busy timeout.
    SqliteConnection test;
    try {
        test.open(connectString);
    } catch (const EZSQLException &) {
        return false;
    }
    const bool open = test.isOpen();
    // Closed before returning; true means the open succeeded.
    test.close();
    return open;
}

std::unique_ptr<TZQuery> TZeosLibDataConnector::CreateNewQuery()
{
    // Passes DatabaseObject() as it is, so a query made before a connection is bound receives
    // null.
    return std::make_unique<TZQuery>(DatabaseObject());
}

std::unique_ptr<TZQuery> TZeosLibDataConnector::CreateNewQuery(const QString &sql)
{
    auto query = CreateNewQuery();
    // Only sets the text; the query is neither opened nor executed here.
    query->SetSQL(sql);
    return query;
}

std::unique_ptr<TZStoredProc>
TZeosLibDataConnector::CreateNewStoredProc(const QString &procedureName)
{
    return std::make_unique<TZStoredProc>(DatabaseObject(), procedureName);
}

int TZeosLibDataConnector::NativeDBErrorCode(const std::exception &error)
{
    // Subclasses of either error class pass these casts; any other exception gives 0.
    if (const auto *sql = dynamic_cast<const EZSQLException *>(&error))
        return sql->errorCode();
    if (const auto *db = dynamic_cast<const EZDatabaseError *>(&error))
        return db->errorCode();
    return 0;
}

int TZeosLibDataConnector::NativeDBSQLCode(const std::exception &error)
{
    // SQLite has a single result code, so the SQL code is the same number.
    return NativeDBErrorCode(error);
}

bool TZeosLibDataConnector::IsMacroDataSet(const TDataSet *dataSet)
{
    return dynamic_cast<const TZMacroQuery *>(dataSet) != nullptr;
}

QString TZeosLibDataConnector::GetMacroDataSetSQL(TDataSet *dataSet)
{
    // A plain query or a null dataset throws Exception with "Non macro dataset passed".
    if (TZMacroQuery *query = asMacroQuery(dataSet))
        return query->SQL();
    throw Exception(QStringLiteral("Non macro dataset passed"));
}

QString TZeosLibDataConnector::GetDataSetSQL(TDataSet *dataSet)
{
    // Macro queries report ExecutedSQL and other queries their SQL text; a dataset that is neither
    // throws EZDatabaseError from asQuery.
    if (TZMacroQuery *query = asMacroQuery(dataSet))
        return query->ExecutedSQL();
    return asQuery(dataSet).SQL();
}

TParams &TZeosLibDataConnector::GetDataSetParams(TDataSet *dataSet)
{
    // Stored procedures are tested first, so one that is not a TZQuery still yields its
    // parameters; anything else must be a query.
    if (auto *procedure = dynamic_cast<TZStoredProc *>(dataSet))
        return procedure->Params();
    return asQuery(dataSet).Params();
}

TParam &TZeosLibDataConnector::GetDataSetParamByName(TDataSet *dataSet, const QString &paramName)
{
    return GetDataSetParams(dataSet).ParamByName(paramName);
}

TParam &TZeosLibDataConnector::AddDataSetParam(TDataSet *dataSet, const QString &paramName,
                                               TParamType paramType, TFieldType dataType)
{
    // CreateParam takes the data type first and the direction last, not in this method's argument
    // order.
    return GetDataSetParams(dataSet).CreateParam(dataType, paramName, paramType);
}

TParams *TZeosLibDataConnector::GetDataSetMacros(TDataSet *dataSet)
{
    TZMacroQuery *query = asMacroQuery(dataSet);
    // Null for a non-macro dataset, unlike GetDataSetMacrosName, which throws for the same input.
    return query ? &query->Macros() : nullptr;
}

TParam &TZeosLibDataConnector::GetDataSetMacrosName(TDataSet *dataSet, const QString &macroName)
{
    TZMacroQuery *query = asMacroQuery(dataSet);
    if (!query)
        throw Exception(QStringLiteral("Non macro dataset passed"));
    return query->MacroByName(macroName);
}

void TZeosLibDataConnector::ExpandDataSetMacros(TDataSet *dataSet)
{
    // Does nothing for datasets that are not macro queries.
    if (TZMacroQuery *query = asMacroQuery(dataSet))
        query->ExpandMacros();
}

QString &TZeosLibDataConnector::GetDataSetUpdateSQL(TDataSet *dataSet, TUpdateKind updateKind)
{
    // Returns a reference into the update object, so callers can edit that kind's SQL in place; a
    // query without an update object throws, naming the dataset.
    TZUpdateSQL *update = asQuery(dataSet).UpdateObject();
    if (!update)
        throw EZDatabaseError(QStringLiteral("%1 has no update object").arg(dataSet->Name));
    return update->SQL(updateKind);
}

void TZeosLibDataConnector::SetDataSetUpdateParams(TZUpdateSQL *updateObject,
                                                   TUpdateKind updateKind)
{
    updateObject->SetParams(updateKind);
}

// Both arguments are ignored; apply errors are handled through each dataset's OnApplyUpdateError
// in DSApplyUpdates.
void TZeosLibDataConnector::SetUpdateErrorEvent(TDataSet *, TQNUpdateErrorEvent) {}

void TZeosLibDataConnector::ExecuteQuery(TDataSet *dataSet)
{
    // Throws from asQuery when the dataset is not a TZQuery.
    asQuery(dataSet).ExecSQL();
}

std::unique_ptr<SqliteConnection>
TZeosLibDataConnector::DBConnectionCreate(const QString &, const QString &fileName, const QString &,
                                          const QString &, int, int)
{
    // Takes the bound connection's protocol, so a connector with no connection throws here before
    // anything opens; name, user, password, dialect and page size are ignored.
    auto second = std::make_unique<SqliteConnection>();
    second->protocol = connection().protocol;
    // If open throws, the unique_ptr frees the unopened connection on the way out.
    second->open(fileName);
    return second;
}

bool TZeosLibDataConnector::ExecuteDBScript(const QString &script, SqliteConnection *database,
                                            QChar termChar, bool wrapInTransaction)
{
    // A null database means the bound connection.
    SqliteConnection &target = database ? *database : connection();
    // SQLite itself separates statements at ";"; another delimiter is turned into one.
    QString text = script;
    // Example with termChar '^': the script a^b '^'^ becomes a;b '^'; and the '^' inside quotes
    // stays.
    if (termChar != QLatin1Char(';')) {
        QString converted;
        QChar quote;
        for (const QChar c : script) {
            // A quote opens only when none is open and closes only on the same character, so a
            // double quote inside single quotes does not end the string; a doubled '' closes and
            // reopens, leaving the state as it was.
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = quote.isNull() ? c : (quote == c ? QChar() : quote);
            converted += (c == termChar && quote.isNull()) ? QLatin1Char(';') : c;
        }
        text = converted;
    }
    // Without wrapping, the statements run in whatever transaction the caller has open, if any;
    // the result is true whenever the method returns.
    if (!wrapInTransaction) {
        target.exec(text);
        return true;
    }
    // If exec throws, Commit is skipped and the unit of work leaves scope uncommitted, so the
    // script is not committed in part through it.
    TUnitOfWork work(target);
    target.exec(text);
    work.Commit();
    return true;
}

} // namespace corvane
