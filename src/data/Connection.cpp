#include "data/Connection.h"

#include "data/DbErrors.h"
#include "data/ProductDescription.h"
#include "data/Query.h"
#include "platform/Dialogs.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace corvane {

namespace {

// Upper bound on statements kept for reuse; a release past it finalizes the statement instead.
constexpr std::size_t kMaxCachedStatements = 128;

} // namespace

// Connections of this process inside an outermost transaction, shared by all instances and read by
// the dialog layer's check.
int SqliteConnection::s_openWrites = 0;

SqliteConnection::SqliteConnection()
{
    // Registers the check once per process, on the first construction, through a function-local
    // static initializer.
    static const bool guarded = [] {
        dialogs::setWriteOpenCheck([] { return s_openWrites > 0; });
        return true;
    }();
    Q_UNUSED(guarded);
}

SqliteConnection::~SqliteConnection()
{
    // Queries that outlive their connection are left without one, not with a dangling one.
    for (TZQuery *query : std::vector<TZQuery *>(m_queries))
        query->SetConnection(nullptr);
    close();
}

void SqliteConnection::open(const QString &path, int busyTimeoutMs, OpenMode mode)
{
    // Any earlier handle is closed first, so a failed open leaves the connection closed rather
    // than on the old file.
    close();
    if (!QFileInfo(path).isFile())
        throw EZSQLException(QStringLiteral("unable to open database file: %1").arg(path),
                             SQLITE_CANTOPEN);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(
        path.toUtf8().constData(), &db,
        mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // A null db means SQLite could not allocate; otherwise the handle holds the message and
        // must still be closed.
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        // rc & 0xff keeps the primary code: extended 266 (SQLITE_IOERR_READ) becomes 10
        // (SQLITE_IOERR); the full code goes along too.
        throw EZSQLException(QStringLiteral("%1: %2").arg(message, path), rc & 0xff, rc);
    }
    m_db = db;
    m_path = path;
    // From here on every rc carries its extended code, which is why codes are masked with 0xff.
    sqlite3_extended_result_codes(m_db, 1);
    // Lock conflicts are retried for up to busyTimeoutMs before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // The database's routines that are code, not schema.
    if (const int registered = RegisterProductDescription(m_db); registered != SQLITE_OK) {
        close();
        throw EZSQLException(QStringLiteral("cannot register ProductDescription: %1").arg(path),
                             registered & 0xff, registered);
    }
    try {
        // Reading the schema proves the file is a database before anything else happens.
        exec(QStringLiteral("PRAGMA foreign_keys = 1; PRAGMA synchronous = FULL; "
                            "PRAGMA cache_size = -32000; SELECT count(*) FROM sqlite_master"));
    } catch (const EZSQLException &error) {
        close();
        // Only the first line is kept because raiseError appends the statement text after a line
        // break.
        throw EZSQLException(
            QStringLiteral("%1: %2").arg(error.message().section(QLatin1Char('\n'), 0, 0), path),
            error.errorCode(), error.extendedCode());
    }
}

bool SqliteConnection::isReadOnly() const
{
    // Also true when SQLite fell back to read-only because a file opened read-write could not be
    // written.
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

bool SqliteConnection::hasTable(const QString &name)
{
    // The name is bound as a parameter, so one statement text is reused from the cache for every
    // name.
    const QByteArray sql = "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND "
                           "upper(name) = upper(?1)";
    sqlite3_stmt *stmt = acquireStatement(sql);
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // The statement is given back before any error is raised, so a failure never leaks it.
    releaseStatement(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raiseError(rc, QString::fromUtf8(sql));
    return rc == SQLITE_ROW;
}

void SqliteConnection::useWriteAheadLog()
{
    // Kept in the file once set: an older file is converted the first time. Readers then never
    // block a writer, and a writer never blocks readers.
    sqlite3_stmt *stmt = acquireStatement("PRAGMA journal_mode = WAL");
    const int rc = sqlite3_step(stmt);
    // Read before the reset, since column text stays valid only until then.
    const QString mode =
        rc == SQLITE_ROW
            ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))
            : QString();
    sqlite3_reset(stmt);
    releaseStatement(stmt);
    if (rc != SQLITE_ROW)
        raiseError(rc, QStringLiteral("PRAGMA journal_mode = WAL"));
    // The mode stays as it was when the file cannot be written, or when another program has
    // it open in the older mode.
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw EZSQLException(QStringLiteral("the journal mode stays %1").arg(mode),
                             isReadOnly() ? SQLITE_READONLY : SQLITE_BUSY);
}

void SqliteConnection::close()
{
    if (!m_db)
        return;
    // Cursors are suspended before the handle under their statements goes away.
    for (PendingCursor *cursor : m_cursors)
        cursor->suspendCursor();
    // Only cached statements are finalized here; a statement still borrowed loses its entry in
    // m_textOf, so releaseStatement finalizes it later, and sqlite3_close_v2 keeps the handle
    // alive until then.
    for (sqlite3_stmt *stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
    m_cache.clear();
    m_textOf.clear();
    m_batches.clear();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    // A connection closed inside a transaction no longer counts as an open write.
    if (m_level > 0)
        --s_openWrites;
    m_level = 0;
}

void SqliteConnection::raiseError(int rc, const QString &context) const
{
    // Extended 517 (SQLITE_BUSY_SNAPSHOT) masks to 5 (SQLITE_BUSY), so every busy or locked
    // variant gets the plain message.
    const int primary = rc & 0xff;
    // Another program holding the write lock is not a fault: every screen that shows the
    // message shows plain words, not the statement that waited.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw EZSQLException(kBusyMessage, primary, rc);
    QString message =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        message += QStringLiteral("\n") + context;
    throw EZSQLException(message, rc & 0xff, rc);
}

std::vector<QByteArray> SqliteConnection::splitStatements(const QByteArray &sql)
{
    // The split is remembered per exact text, so a repeated batch is parsed once.
    auto found = m_batches.constFind(sql);
    if (found != m_batches.constEnd())
        return found.value();
    if (!m_db)
        throw EZDatabaseError(QStringLiteral("The database is not connected"));
    // SQLite stops reading at a NUL byte, so the rest of the text would silently not run (or,
    // worse, never be passed).
    if (sql.contains('\0'))
        throw EZDatabaseError(
            QStringLiteral("The statement holds a NUL character and cannot be run: %1")
                .arg(QString::fromUtf8(sql.left(sql.indexOf('\0')).right(200))));
    std::vector<QByteArray> pieces;
    const char *tail = sql.constData();
    const char *end = tail + sql.size();
    // Each prepare consumes one statement and moves tail past it; whitespace or a comment alone
    // yields a null stmt and is skipped.
    while (tail && tail < end) {
        sqlite3_stmt *stmt = nullptr;
        const char *start = tail;
        const int rc = sqlite3_prepare_v2(m_db, start, int(end - start), &stmt, &tail);
        if (rc != SQLITE_OK)
            raiseError(rc,
                       QString::fromUtf8(start, int(std::min<std::ptrdiff_t>(end - start, 400))));
        if (stmt) {
            // sqlite3_sql gives this statement's own text, which becomes its cache key in
            // acquireStatement.
            pieces.emplace_back(sqlite3_sql(stmt));
            sqlite3_finalize(stmt);
        }
        // A prepare that reads nothing would otherwise loop forever.
        if (tail == start)
            break; // nothing more that SQLite reads
    }
    // Past 512 entries the whole memo is dropped rather than evicted entry by entry.
    if (m_batches.size() > 512)
        m_batches.clear();
    return m_batches.insert(sql, std::move(pieces)).value();
}

sqlite3_stmt *SqliteConnection::acquireStatement(const QByteArray &sql)
{
    if (!m_db)
        throw EZDatabaseError(QStringLiteral("The database is not connected"));
    // A cached statement leaves the cache while borrowed, so two borrowers of the same text never
    // share a handle; the second prepares its own.
    auto found = m_cache.find(sql);
    if (found != m_cache.end()) {
        sqlite3_stmt *stmt = found.value();
        m_cache.erase(found);
        return stmt;
    }
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        raiseError(rc, QString::fromUtf8(sql));
    }
    // Text holding only whitespace or a comment prepares to no statement without an error.
    if (!stmt)
        throw EZDatabaseError(QStringLiteral("Empty statement: %1").arg(QString::fromUtf8(sql)));
    // Remembers the text so that releaseStatement can put the statement back under the same key.
    m_textOf.insert(stmt, sql);
    return stmt;
}

void SqliteConnection::releaseStatement(sqlite3_stmt *stmt)
{
    if (!stmt)
        return;
    const QByteArray text = m_textOf.value(stmt);
    // Statements not from acquireStatement, those outliving a close, and those past the cache
    // limit are finalized instead of kept.
    if (!m_db || text.isNull() || std::size_t(m_cache.size()) >= kMaxCachedStatements) {
        m_textOf.remove(stmt);
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    m_cache.insert(text, stmt);
}

void SqliteConnection::exec(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    for (const QByteArray &piece : splitStatements(utf8)) {
        sqlite3_stmt *stmt = acquireStatement(piece);
        // Only statements that change the database suspend pending cursors; plain reads run
        // alongside them.
        if (!sqlite3_stmt_readonly(stmt))
            prepareToWrite();
        int rc;
        // Rows of any SELECT in the batch are stepped through and discarded.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            sqlite3_reset(stmt);
            releaseStatement(stmt);
            raiseError(rc, QString::fromUtf8(piece));
        }
        releaseStatement(stmt);
    }
}

void SqliteConnection::startTransaction()
{
    // Only the outermost level starts a real transaction; inner levels are savepoints named by
    // depth, so the second call makes level1 and the third level2.
    if (m_level == 0) {
        prepareToWrite();
        // IMMEDIATE takes the write lock at once, so a conflict shows up here as busy rather than
        // at the first write.
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        ++s_openWrites;
        if (m_hooks.begun) {
            try {
                // If the begun hook throws, the transaction and the write count are undone before
                // the error goes on, and m_level stays 0.
                m_hooks.begun();
            } catch (...) {
                exec(QStringLiteral("ROLLBACK"));
                if (--s_openWrites == 0)
                    dialogs::WriteEnded();
                throw;
            }
        }
    } else {
        exec(QStringLiteral("SAVEPOINT level%1").arg(m_level));
    }
    ++m_level;
}

void SqliteConnection::commitTransaction()
{
    if (m_level == 0)
        throw EZDatabaseError(QStringLiteral("Commit without an active transaction"));
    if (m_level > 1) {
        // Releases the innermost savepoint: at m_level 3 that is level2, made when the level was
        // 2.
        exec(QStringLiteral("RELEASE level%1").arg(m_level - 1));
        --m_level;
        return;
    }
    // The hook runs before COMMIT, so a throw from it leaves the transaction open and m_level
    // unchanged.
    if (m_hooks.committing)
        m_hooks.committing();
    exec(QStringLiteral("COMMIT"));
    m_level = 0;
    if (--s_openWrites == 0)
        dialogs::WriteEnded();
}

void SqliteConnection::rollbackTransaction()
{
    if (m_level == 0)
        throw EZDatabaseError(QStringLiteral("Rollback without an active transaction"));
    // The level and the write count drop before any SQL runs, so they stay lowered even if the
    // rollback statement throws.
    --m_level;
    const bool outermost = m_level == 0;
    if (outermost)
        --s_openWrites;
    // SQLite ends the whole transaction by itself after some errors; there is then nothing
    // left to undo at any level.
    if (!sqlite3_get_autocommit(m_db)) {
        if (outermost)
            exec(QStringLiteral("ROLLBACK"));
        else
            exec(QStringLiteral("ROLLBACK TO level%1; RELEASE level%1").arg(m_level));
    }
    // WriteEnded fires only when the last open write of the process ends.
    if (outermost && s_openWrites == 0)
        dialogs::WriteEnded();
}

std::int64_t SqliteConnection::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

QString SqliteConnection::serverVersion() const
{
    // The linked SQLite version as one number, such as 3045001 for 3.45.1.
    return QString::number(sqlite3_libversion_number());
}

void SqliteConnection::prepareToWrite()
{
    // A copy: a cursor may remove itself while letting go.
    const std::vector<PendingCursor *> cursors = m_cursors;
    for (PendingCursor *cursor : cursors)
        cursor->suspendCursor();
}

void SqliteConnection::addCursor(PendingCursor *cursor)
{
    // Adding the same cursor twice keeps a single entry.
    if (std::find(m_cursors.begin(), m_cursors.end(), cursor) == m_cursors.end())
        m_cursors.push_back(cursor);
}

void SqliteConnection::removeCursor(PendingCursor *cursor)
{
    m_cursors.erase(std::remove(m_cursors.begin(), m_cursors.end(), cursor), m_cursors.end());
}

} // namespace corvane
