/*
 * Wraps the SQLite C API in two classes that turn every failing return code into an InitDbError
 * carrying SQLite's message. Database opens or creates the file, registers ProductDescription on
 * the connection, and offers script execution, single-value queries and the last inserted row id.
 * Statement borrows that connection's raw handle, prepares one SQL text, binds parameters by
 * position and is stepped either once as a write (run, which resets it) or row by row as a query
 * (next, after which the caller calls reset).
 */
#include "SqliteHandle.h"

#include "data/ProductDescription.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace corvane::initdb {

namespace {

// With no connection there is no error text to read, so the message falls back to "out of memory".
[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw InitDbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

Statement::Statement(sqlite3 *db, const char *sql)
    : m_db(db)
{
    // A length of -1 reads the SQL up to its terminating NUL; if preparing fails the constructor
    // throws, so the destructor never runs for this object.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(db, sql);
}

Statement::~Statement()
{
    // Finalizing a null statement does nothing, so this is harmless for any statement.
    sqlite3_finalize(m_stmt);
}

void Statement::check(int rc, const char *what) const
{
    if (rc != SQLITE_OK)
        fail(m_db, what);
}

Statement &Statement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(m_stmt, index, value), "bind");
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value), "bind");
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this method returns.
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT),
          "bind");
    return *this;
}

Statement &Statement::bind(int index, const char *value)
{
    check(sqlite3_bind_text(m_stmt, index, value, -1, SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement &Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index), "bind");
    return *this;
}

void Statement::run()
{
    const int rc = sqlite3_step(m_stmt);
    // SQLITE_ROW is accepted so that a statement yielding rows can also be run for its effect;
    // only its first row is stepped.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(m_db, sqlite3_sql(m_stmt));
    // Bindings are cleared as well, so a parameter left unbound for the next row is NULL rather
    // than the previous row's value.
    reset();
}

bool Statement::next()
{
    // Unlike run, this never resets; a caller that stops early or reads to the end must call reset
    // before binding again.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(m_db, sqlite3_sql(m_stmt));
    return false;
}

std::int64_t Statement::columnInt(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::columnDouble(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::columnText(int column) const
{
    // For a NULL column the text pointer is null and the byte count 0, which gives an empty
    // string.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                             sqlite3_column_bytes(m_stmt, column));
}

void Statement::reset()
{
    // Resetting keeps the old bindings, so they are cleared separately.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Database::Database(const QString &path)
{
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can return a handle even when opening fails; its message is read before close
        // releases it.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        close();
        throw InitDbError("cannot create " + path.toStdString() + ": " + message);
    }
    if (RegisterProductDescription(m_db) != SQLITE_OK)
        fail(m_db, "register ProductDescription");
}

Database::~Database()
{
    close();
}

void Database::close()
{
    // The null check lets close be called explicitly and again from the destructor.
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::exec(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = utf8.constData();
    // Statement by statement, so that a failure names the statement that failed.
    while (tail && *tail) {
        sqlite3_stmt *stmt = nullptr;
        const char *start = tail;
        // tail is moved past the statement just prepared, so each pass handles the next one until
        // the text ends.
        if (sqlite3_prepare_v2(m_db, start, -1, &stmt, &tail) != SQLITE_OK) {
            // At most 200 bytes of the failing statement and what follows are quoted.
            const std::string text(start, std::min<size_t>(strlen(start), 200));
            fail(m_db, ("statement failed near: " + text).c_str());
        }
        if (!stmt)
            continue; // whitespace or a comment
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            // The text and message are copied before finalizing, which releases the statement.
            const std::string text = sqlite3_sql(stmt);
            const std::string message = sqlite3_errmsg(m_db);
            sqlite3_finalize(stmt);
            throw InitDbError("statement failed: " + message + "\n" + text);
        }
        sqlite3_finalize(stmt);
    }
}

std::int64_t Database::scalar(const char *sql)
{
    Statement stmt(m_db, sql);
    // A query that yields no row gives 0, the same as a real value of 0.
    return stmt.next() ? stmt.columnInt(0) : 0;
}

std::int64_t Database::lastInsertRowId() const
{
    // Reports the row id of the latest successful INSERT on this connection, which findOrAdd reads
    // straight after its insert.
    return sqlite3_last_insert_rowid(m_db);
}

} // namespace corvane::initdb
