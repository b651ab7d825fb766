#pragma once

#include <QByteArray>
#include <QString>

#include <QHash>
#include <QMultiHash>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane {

class TZQuery;

// A dataset whose result is still being read row by row from an open statement. Before the
// connection writes, it asks every such cursor to let go of its statement, so that no read
// snapshot is held across a write (another program on the same file could otherwise make the
// write fail); the cursor picks up where it stopped when it needs more rows.
class PendingCursor
{
public:
    virtual void suspendCursor() = 0;

protected:
    ~PendingCursor() = default;
};

// The one SQLite connection of the program: foreign keys on, a busy timeout so that a second
// program on the same file waits for the lock, transactions nested by level (inner levels are
// savepoints, so an inner rollback undoes only the inner work), and a cache of prepared
// statements.
class SqliteConnection
{
public:
    SqliteConnection();
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    enum class OpenMode { ReadWrite, ReadOnly };
    // Opens an existing database file; throws EZSQLException when it cannot be opened or is
    // not a database. ReadOnly never writes the file, so a reader works in a read-only folder.
    void open(const QString &path, int busyTimeoutMs = 5000, OpenMode mode = OpenMode::ReadWrite);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // The file or its folder cannot be written by this user.
    bool isReadOnly() const;
    // Whether the database has a table or view of this name (any case).
    bool hasTable(const QString &name);
    // Puts the file in write-ahead-log mode; throws EZSQLException (SQLITE_READONLY) when the
    // file or its folder cannot be written.
    void useWriteAheadLog();
    QString path() const { return m_path; }
    // The protocol the connection speaks, as connection strings name it.
    QString protocol = QStringLiteral("sqlite-3");
    sqlite3 *handle() const { return m_db; }

    // Runs statements that take no parameters and return nothing.
    void exec(const QString &sql);

    // Nested transactions.
    void startTransaction();
    void commitTransaction();
    void rollbackTransaction();
    int transactionLevel() const { return m_level; }
    // Work of every outermost write transaction: begun runs right after it begins, committing
    // just before it commits. When committing throws, nothing is committed and the caller's
    // unit of work rolls back.
    struct TransactionHooks
    {
        std::function<void()> begun;
        std::function<void()> committing;
    };
    void setTransactionHooks(TransactionHooks hooks) { m_hooks = std::move(hooks); }
    bool isTransactionActive() const { return m_level > 0; }

    std::int64_t lastInsertRowId() const;
    QString serverVersion() const;

    // A prepared statement for exactly this text, from the cache when one is free. Release it
    // with releaseStatement when done.
    sqlite3_stmt *acquireStatement(const QByteArray &sql);
    void releaseStatement(sqlite3_stmt *stmt);

    // The statements of a text that may hold several, separated by ";" (a ";" inside quotes
    // or a trigger body does not split). Empty pieces and comments are left out. A copy: running
    // the pieces splits further texts, and the cache may move or drop its entries meanwhile.
    std::vector<QByteArray> splitStatements(const QByteArray &sql);

    // The queries that run on this connection, in the order they were made.
    void attachQuery(TZQuery *query) { m_queries.push_back(query); }
    void detachQuery(TZQuery *query) { std::erase(m_queries, query); }
    const std::vector<TZQuery *> &queries() const { return m_queries; }

    // Lets go of every pending cursor; called before anything is written.
    void prepareToWrite();
    void addCursor(PendingCursor *cursor);
    void removeCursor(PendingCursor *cursor);

    // Throws EZSQLException for a failed result code, with SQLite's message.
    [[noreturn]] void raiseError(int rc, const QString &context = {}) const;

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
    int m_level = 0;
    TransactionHooks m_hooks;
    // Connections of this program with a write transaction open.
    static int s_openWrites;
    std::vector<PendingCursor *> m_cursors;
    std::vector<TZQuery *> m_queries;
    // Free prepared statements by text; a statement in use is not in the cache.
    QMultiHash<QByteArray, sqlite3_stmt *> m_cache;
    QHash<sqlite3_stmt *, QByteArray> m_textOf; // the text each statement was prepared from
    QHash<QByteArray, std::vector<QByteArray>> m_batches;
};

} // namespace corvane
