#pragma once

#include "data/Connection.h"
#include "data/DataSet.h"

#include <QMetaObject>
#include <QString>

struct sqlite3_stmt;

namespace corvane {

class TDataSource;
class TZQuery;

// The statements that write a query's cached changes back: one text per kind of change (each
// may hold several statements separated by ";"), and an optional statement that re-reads a
// row. ":NAME" takes the new value of field NAME, ":OLD_NAME" the value it had before.
class TZUpdateSQL
{
public:
    QString ModifySQL;
    QString InsertSQL;
    QString DeleteSQL;
    QString RefreshSQL;

    QString &SQL(TUpdateKind kind);
    const QString &SQL(TUpdateKind kind) const;

    // Asked before the statements of a change run; false skips them without an error.
    std::function<bool(TUpdateKind kind)> BeforeExecute;

    // The dataset whose changes this object writes (set when it becomes a query's update
    // object).
    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet) { m_dataSet = dataSet; }

    // The parameters of the statements of a kind, filled from the dataset's record: for each
    // parameter, a leading "OLD_" (any case) asks for the field's old value; otherwise the
    // field's value. A parameter naming no field keeps no value; without a dataset nothing is
    // filled.
    TParams &Params() { return m_params; }
    void SetParams(TUpdateKind kind);

    // Runs the statements of a kind with the current parameters.
    void ExecSQL(TUpdateKind kind, SqliteConnection &connection);

private:
    // What applying a kind of change needs, worked out once per statement text (applying runs
    // for every changed record).
    struct Plan
    {
        QString sql;                       // the text this plan is for
        std::vector<int> fieldOfParam;     // per parameter: field index or -1
        std::vector<bool> oldOfParam;      // per parameter: asks for the old value
        const TDataSet *dataSet = nullptr; // the dataset the field indexes belong to
        int layoutVersion = -1;
        const SqliteConnection *connection = nullptr;
        std::vector<QByteArray> pieces;         // the statements of the text
        std::vector<std::vector<int>> bindings; // per statement: parameter of each placeholder
    };
    Plan &planFor(TUpdateKind kind);

    TDataSet *m_dataSet = nullptr;
    TParams m_params;
    Plan m_plans[3];
    int m_paramsKind = -1; // the kind m_params were made for
};

// A query over the SQLite connection: named parameters, rows read as they are needed, a master
// data source that supplies parameter values, and cached updates written through an update
// object.
class TZQuery : public TDataSet, private PendingCursor
{
public:
    explicit TZQuery(SqliteConnection *connection = nullptr);
    ~TZQuery() override;

    SqliteConnection *Connection() const { return m_connection; }
    void SetConnection(SqliteConnection *connection);

    // The statement text. Changing it closes the query and rebuilds the parameters, keeping
    // the values of those with the same names.
    QString SQL() const { return m_sql; }
    virtual void SetSQL(const QString &sql);

    TParams &Params() { return m_params; }
    TParam &ParamByName(const QString &name) { return m_params.ParamByName(name); }

    // Parameters whose names match fields of the master take the master record's values, and
    // the query follows the master as it moves.
    TDataSource *DataSource() const { return m_masterSource; }
    void SetDataSource(TDataSource *source);

    // The update object that writes the cached changes (not owned).
    TZUpdateSQL *UpdateObject() const { return m_updateObject; }
    void SetUpdateObject(TZUpdateSQL *updateObject);

    // Fields that identify a row, separated by ";": used to re-read a row when the update
    // object has no refresh statement.
    QString KeyFields;

    // Runs the statement (or statements) without opening a result.
    void ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }

    void RefreshRecord() override;

    // A modified or deleted row is saved only when it is still stored as it was read (found
    // again by the key fields, or the fields whose old values the write statement names);
    // else ERecordChanged.
    bool CheckConcurrentChanges = true;

    // Every statement text this query runs: what it opens (a macro query with its macros as
    // they stand) and its update object's texts.
    QStringList StatementTexts() const;

protected:
    // The text that runs: the statement itself, or for a macro query its expansion.
    virtual QString ExecutableSQL() const { return m_sql; }
    // Called before every open and every execution.
    virtual void BeforeExecute() {}

    void InternalOpen() override;
    bool InternalFetch(int count, std::vector<TRecord> &out) override;
    void InternalClose() override;
    void InternalApplyChange(TUpdateKind kind, TRecordData &record) override;

    SqliteConnection &CheckedConnection() const;
    // The statement that reads one row again, with its parameters taken from values; false
    // when neither a refresh statement nor key fields identify a row.
    bool RowStatement(const std::vector<QVariant> &values, QString &sql, TParams &params) const;
    // The query's own statement narrowed to the row whose key fields hold these values.
    bool KeyedRowStatement(const QStringList &keys, const std::vector<QVariant> &values,
                           QString &sql, TParams &params) const;
    void CheckRowUnchanged(SqliteConnection &connection, TUpdateKind kind,
                           const TRecordData &record);
    void SetSQLText(const QString &sql) { m_sql = sql; }

private:
    void suspendCursor() override;
    void bindParams(sqlite3_stmt *stmt, const TParams &params) const;
    void takeMasterValues();
    void masterChanged();
    void defineFields(sqlite3_stmt *stmt, bool hasRow);
    TRecord readRow(sqlite3_stmt *stmt) const;
    void releaseCursor();
    // The next row of the open statement: true on a row; false at the end (the cursor is
    // released); throws on an error (released too).
    bool stepRow(SqliteConnection &connection);

    SqliteConnection *m_connection = nullptr;
    QString m_sql;
    TParams m_params;
    TDataSource *m_masterSource = nullptr;
    QMetaObject::Connection m_masterLink;
    TZUpdateSQL *m_updateObject = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_peeked = false;    // m_stmt stands on a row not yet read
    bool m_suspended = false; // the statement was let go and must be resumed
    int m_consumed = 0;       // rows read from the statement so far
    bool m_defaultFields = false;
    int m_rowsAffected = 0;
    std::vector<int> m_columnOfField;
    std::vector<std::pair<int, TFieldType>> m_fetchPlan; // per field: result column and type

    // What opening needs of the statement text, worked out once and kept while the text, the
    // parameters and the fields stay the same.
    struct OpenPlan
    {
        QString sql;                    // the text this plan is for
        std::vector<QByteArray> pieces; // its statements
        std::vector<int> paramOfSlot;   // per placeholder of the last one: parameter or -1
        int paramsRevision = -1;        // the parameters the slots point into
        int layoutVersion = -1;         // the fields matched to the result's columns
        int columns = -1;               // ... of a result with this many columns
    };
    OpenPlan m_openPlan;
    const OpenPlan &openPlan(SqliteConnection &connection, const QString &sql);
    void bindOpenParams(sqlite3_stmt *stmt);
};

// Stored procedures do not exist in an SQLite database; a procedure dataset says so clearly
// when it is opened or run.
class TZStoredProc : public TDataSet
{
public:
    explicit TZStoredProc(SqliteConnection *connection = nullptr, QString procedureName = {})
        : StoredProcName(std::move(procedureName))
        , m_connection(connection)
    {}
    QString StoredProcName;
    TParams &Params() { return m_params; }
    void ExecProc();

protected:
    void InternalOpen() override;
    bool InternalFetch(int, std::vector<TRecord> &) override { return false; }
    void InternalClose() override {}

private:
    SqliteConnection *m_connection;
    TParams m_params;
};

} // namespace corvane
