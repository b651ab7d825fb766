/*
 * Declares the connector that forms and data modules use for every database task, and its
 * SQLite-backed implementation. THVDataConnector holds the shared state: a pointer to the
 * SqliteConnection bound by SetDatabaseObject, which the connector never deletes, the server kind,
 * and an optional table-rights handler. TZeosLibDataConnector inherits SetDatabaseObject and
 * overrides every other virtual except GetNewPrimaryKey and DBCreate, which therefore still raise
 * EAbstractError. A connection must be bound before calling the operations that reach it.
 */
#pragma once

#include "data/DataSet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

namespace corvane {

class SqliteConnection;
class TDataSource;
class TZQuery;
class TZStoredProc;
class TZUpdateSQL;

// Set from the connection's protocol in SetDatabaseObject; dbsFirebird and dbsInterbase both count
// as InterBase-compatible.
enum class TDatabaseServer { dbsSQLite, dbsFirebird, dbsInterbase };
// Only the enum overload of SortDataSet reads it: sdAscending appends " ASC", any other value "
// DESC".
enum class TSortDirection { sdAscending, sdDescending };
using TNativeTableRights = std::function<QString(const QString &tableName)>;
using TQNUpdateErrorEvent = std::function<void()>;

// The one gateway of the program to its database: transactions, applying and cancelling
// cached updates, statements, parameters, macros, sorting and query creation. Data modules and
// forms ask the connector and never the database components directly. In this base class
// every operation except SetDatabaseObject is abstract and raises EAbstractError.
class THVDataConnector
{
public:
    virtual ~THVDataConnector() = default;

    // The bound connection, or null before SetDatabaseObject; the connector does not own it.
    SqliteConnection *DatabaseObject() const { return m_databaseObject; }
    // Stays dbsSQLite until a bound connection's protocol names another server; binding null does
    // not reset it.
    TDatabaseServer DatabaseServer = TDatabaseServer::dbsSQLite;
    // Optional handler; GetNativeTableRights returns an empty string while it is empty.
    TNativeTableRights NativeTableRights;

    // 0: binds the connector to its connection and sets the server kind from its protocol.
    virtual void SetDatabaseObject(SqliteConnection *value);

    // Applies the datasets' cached changes in one transaction, each through its apply events
    // (DSApplyUpdates), and commits them.
    virtual void DBApplyUpdates(const QList<TDataSet *> &dataSets);
    // The same without the apply events: the statements only.
    virtual void DBApplyUpdatesWithoutEvents(const QList<TDataSet *> &dataSets);
    // In the SQLite connector this applies, then commits, each dataset's cached changes with no
    // transaction or apply events of its own.
    virtual void DSApplyUpdates(const QList<TDataSet *> &dataSets);
    virtual void DSApplyUpdates(std::initializer_list<TDataSet *> dataSets);
    // In the SQLite connector this runs BeforeApplyUpdates, ApplyUpdates and AfterApplyUpdates,
    // letting OnApplyUpdateError retry, abort or rethrow; it returns at once when nothing is
    // pending.
    virtual void DSApplyUpdates(TDataSet *dataSet);
    virtual void DBCancelUpdates(std::initializer_list<TDataSet *> dataSets);
    virtual void DBCancelUpdates(const QList<TDataSet *> &dataSets);
    // Clears cached changes without writing them.
    virtual void DBCommitUpdates(std::initializer_list<TDataSet *> dataSets);
    // Same as DBCancelUpdates in the SQLite connector: it only cancels the datasets' cached
    // changes.
    virtual void DSRollbackUpdates(std::initializer_list<TDataSet *> dataSets);
    virtual void RefreshRecord(TDataSet *dataSet);
    virtual bool UpdatesPending(std::initializer_list<TDataSet *> dataSets);
    virtual bool UpdatesPending(const QList<TDataSet *> &dataSets);
    virtual bool IsTransactionActive();
    virtual void StartTransaction();
    virtual void CommitTransaction();
    virtual void RollbackTransaction();
    virtual QString DBServerVersion();
    virtual QString DBConnectionString();
    virtual QString DBUserName();
    virtual QString DBPassword();
    virtual QString DBName();
    // The SQLite connector reads LAST_INSERT_ROWID() as an int.
    virtual int GetLastInsertID();
    virtual void SetDataSetDB(TDataSet *dataSet);
    virtual void SetDataSetDataSource(TDataSet *dataSet, TDataSource *dataSource);
    // The SQLite connector uses only connectString, the database file path.
    virtual void DBConnect(const QStringList *parameters, const QString &connectString,
                           const QString &userName, const QString &password);
    virtual int SetUserPassword(const QString &newPassword);
    virtual QString DBParamsToString(const SqliteConnection *database);
    virtual void SortDataSet(TDataSet *dataSet, const QString &sortField, TSortDirection direction);
    virtual void SortDataSet(TDataSet *dataSet, const QString &sortField, const QString &direction);
    virtual void DisableDataSetSort(TDataSet *dataSet);
    virtual void DSOpenEmpty(TDataSet *dataSet);
    // Opens the file on a throwaway connection and reports whether that worked; the bound
    // connection is unaffected.
    virtual bool TestDBConnection(const QString &connectString);
    virtual std::unique_ptr<TZQuery> CreateNewQuery();
    virtual std::unique_ptr<TZQuery> CreateNewQuery(const QString &sql);
    virtual std::unique_ptr<TZStoredProc> CreateNewStoredProc(const QString &procedureName);
    // 0 in the SQLite connector when the exception is neither native error class.
    virtual int NativeDBErrorCode(const std::exception &error);
    virtual int NativeDBSQLCode(const std::exception &error);
    virtual bool IsMacroDataSet(const TDataSet *dataSet);
    virtual QString GetMacroDataSetSQL(TDataSet *dataSet);
    virtual QString GetDataSetSQL(TDataSet *dataSet);
    virtual TParams &GetDataSetParams(TDataSet *dataSet);
    virtual TParam &GetDataSetParamByName(TDataSet *dataSet, const QString &paramName);
    virtual TParam &AddDataSetParam(TDataSet *dataSet, const QString &paramName,
                                    TParamType paramType, TFieldType dataType);
    virtual TParams *GetDataSetMacros(TDataSet *dataSet);
    virtual TParam &GetDataSetMacrosName(TDataSet *dataSet, const QString &macroName);
    virtual void ExpandDataSetMacros(TDataSet *dataSet);
    // A reference to the update object's text, editable in place.
    virtual QString &GetDataSetUpdateSQL(TDataSet *dataSet, TUpdateKind updateKind);
    virtual void SetDataSetUpdateParams(TZUpdateSQL *updateObject, TUpdateKind updateKind);
    virtual void SetUpdateErrorEvent(TDataSet *dataSet, TQNUpdateErrorEvent event);
    virtual int GetNewPrimaryKey(const QString &generatorName);
    virtual void ExecuteQuery(TDataSet *dataSet);
    virtual bool DBCreate(const QString &fileName, const QString &userName, const QString &password,
                          int sqlDialect, int pageSize);
    // A new connection to fileName with the bound connection's protocol; the caller owns it
    // through the returned pointer.
    virtual std::unique_ptr<SqliteConnection>
    DBConnectionCreate(const QString &name, const QString &fileName, const QString &userName,
                       const QString &password, int sqlDialect, int pageSize);
    // A termChar other than ';' is turned into ';' outside quotes before running; with
    // wrapInTransaction the whole script runs inside one unit of work.
    virtual bool ExecuteDBScript(const QString &script, SqliteConnection *database, QChar termChar,
                                 bool wrapInTransaction);

    // The rights string of a table from the handler, or empty without one.
    QString GetNativeTableRights(const QString &tableName) const;
    // True for dbsFirebird and dbsInterbase, never for dbsSQLite.
    bool ISDBInterbaseCompatible() const;
    // True only for exceptions whose class is exactly EZDatabaseError or EZSQLException.
    static bool IsNativeDBException(const std::exception &error);
    // Calls the virtual NativeDBErrorCode, so in the base class a native exception raises
    // EAbstractError.
    bool IsNativeDBErrorCode(const std::exception &error, int checkCode);
    bool IsNativeDBSQLCode(const std::exception &error, int checkCode);
    // Forwards to the dataset's SetTempState and returns its result unchanged.
    static TDataSetState SetTempDataSetState(TDataSet *dataSet, TDataSetState value);

private:
    SqliteConnection *m_databaseObject = nullptr;
};

// The connector over the program's SQLite connection and query classes.
class TZeosLibDataConnector : public THVDataConnector
{
public:
    void DBApplyUpdates(const QList<TDataSet *> &dataSets) override;
    void DBApplyUpdatesWithoutEvents(const QList<TDataSet *> &dataSets) override;
    void DSApplyUpdates(const QList<TDataSet *> &dataSets) override;
    void DSApplyUpdates(std::initializer_list<TDataSet *> dataSets) override;
    void DSApplyUpdates(TDataSet *dataSet) override;
    void DBCancelUpdates(std::initializer_list<TDataSet *> dataSets) override;
    void DBCancelUpdates(const QList<TDataSet *> &dataSets) override;
    void DBCommitUpdates(std::initializer_list<TDataSet *> dataSets) override;
    void DSRollbackUpdates(std::initializer_list<TDataSet *> dataSets) override;
    void RefreshRecord(TDataSet *dataSet) override;
    bool UpdatesPending(std::initializer_list<TDataSet *> dataSets) override;
    bool UpdatesPending(const QList<TDataSet *> &dataSets) override;
    bool IsTransactionActive() override;
    void StartTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    QString DBServerVersion() override;
    QString DBConnectionString() override;
    QString DBUserName() override;
    QString DBPassword() override;
    QString DBName() override;
    int GetLastInsertID() override;
    void SetDataSetDB(TDataSet *dataSet) override;
    void SetDataSetDataSource(TDataSet *dataSet, TDataSource *dataSource) override;
    void DBConnect(const QStringList *parameters, const QString &connectString,
                   const QString &userName, const QString &password) override;
    int SetUserPassword(const QString &newPassword) override;
    QString DBParamsToString(const SqliteConnection *database) override;
    void SortDataSet(TDataSet *dataSet, const QString &sortField,
                     TSortDirection direction) override;
    void SortDataSet(TDataSet *dataSet, const QString &sortField,
                     const QString &direction) override;
    void DisableDataSetSort(TDataSet *dataSet) override;
    void DSOpenEmpty(TDataSet *dataSet) override;
    bool TestDBConnection(const QString &connectString) override;
    std::unique_ptr<TZQuery> CreateNewQuery() override;
    std::unique_ptr<TZQuery> CreateNewQuery(const QString &sql) override;
    std::unique_ptr<TZStoredProc> CreateNewStoredProc(const QString &procedureName) override;
    int NativeDBErrorCode(const std::exception &error) override;
    int NativeDBSQLCode(const std::exception &error) override;
    bool IsMacroDataSet(const TDataSet *dataSet) override;
    QString GetMacroDataSetSQL(TDataSet *dataSet) override;
    QString GetDataSetSQL(TDataSet *dataSet) override;
    TParams &GetDataSetParams(TDataSet *dataSet) override;
    TParam &GetDataSetParamByName(TDataSet *dataSet, const QString &paramName) override;
    TParam &AddDataSetParam(TDataSet *dataSet, const QString &paramName, TParamType paramType,
                            TFieldType dataType) override;
    TParams *GetDataSetMacros(TDataSet *dataSet) override;
    TParam &GetDataSetMacrosName(TDataSet *dataSet, const QString &macroName) override;
    void ExpandDataSetMacros(TDataSet *dataSet) override;
    QString &GetDataSetUpdateSQL(TDataSet *dataSet, TUpdateKind updateKind) override;
    void SetDataSetUpdateParams(TZUpdateSQL *updateObject, TUpdateKind updateKind) override;
    void SetUpdateErrorEvent(TDataSet *dataSet, TQNUpdateErrorEvent event) override;
    void ExecuteQuery(TDataSet *dataSet) override;
    std::unique_ptr<SqliteConnection>
    DBConnectionCreate(const QString &name, const QString &fileName, const QString &userName,
                       const QString &password, int sqlDialect, int pageSize) override;
    bool ExecuteDBScript(const QString &script, SqliteConnection *database, QChar termChar,
                         bool wrapInTransaction) override;

private:
    // Throws EZDatabaseError when no connection is bound.
    SqliteConnection &connection();
    // Shared body of DBApplyUpdates (withEvents true) and DBApplyUpdatesWithoutEvents (false).
    void applyInTransaction(const QList<TDataSet *> &dataSets, bool withEvents);
};

} // namespace corvane
