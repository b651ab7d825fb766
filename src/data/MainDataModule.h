#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace corvane {

class SqliteConnection;
class THVDataConnector;
class TRuntimeData;
class TZQuery;
class TdmMetaData;
class TLookupTools;

// Owns the program's one database connection and its connector: opens the file, refuses a
// database that demands a newer program, loads the start-up settings into the run-time state,
// and hands out keys for new records.
class TdmMain : public QObject
{
    Q_OBJECT

public:
    TdmMain(TRuntimeData *runtime, TdmMetaData *metaData, QObject *parent = nullptr);
    ~TdmMain() override;

    THVDataConnector *DataConnector() const { return m_dataConnector.get(); }
    TRuntimeData *Runtime() const { return m_runtime; }
    SqliteConnection *Connection() const { return m_connection.get(); }
    int LastPrimaryKey() const { return m_lastPrimaryKey; }
    // Quick keyed checks over the connection; made when the database is connected.
    TLookupTools &Lookups() const;

    // Opens the database file; false when its minimum version refused this program (the user
    // has been told and the connection is closed again). Database errors propagate.
    bool ConnectDatabase(const QString &userParams, const QString &connectString);
    // The key the next row inserted into the table will receive, read in a transaction of its
    // own unless one is open.
    int GetNewPrimaryKey(const QString &generatorName);
    int GetPrimaryKey(const QString &generatorName, int increment);
    // Advances the program's own counter (when increment > 0) and returns its value.
    int GetSelfGeneratedKey(const QString &keyField, int increment);
    QString GenerateBarcode();

private:
    void initialiseConnection();
    bool checkDatabaseVersion();
    void loadStartupSettings();
    void loadClientLogo(const QString &fileName);

    TRuntimeData *m_runtime;
    TdmMetaData *m_metaData;
    std::unique_ptr<SqliteConnection> m_connection;
    std::unique_ptr<THVDataConnector> m_dataConnector;
    std::unique_ptr<TZQuery> m_qryUtility;
    std::unique_ptr<TLookupTools> m_lookups;
    int m_lastPrimaryKey = 0;
};

} // namespace corvane
