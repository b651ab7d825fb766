/*
 * Implements RawStatement, a thin owner of one prepared sqlite3_stmt with binding by parameter
 * name, stepping and a run that reads every column of every row, together with the trace counts
 * used to compare how much each side of a scenario does. Bindings stay in place until reset clears
 * them, and run always resets, so each run starts from an unbound statement. Traced installs a
 * counting callback on each registered connection only while the work runs and removes it even
 * when the work throws.
 */
#include "RawStatement.h"

#include "data/DbErrors.h"

#include <QString>

#include <sqlite3.h>

#include <vector>

namespace corvane::bench {

volatile std::size_t g_sink = 0;

RawStatement::RawStatement(sqlite3 *db, const QByteArray &sql)
    : m_db(db)
{
    // The persistent flag marks the statement for long-term reuse. A prepare failure throws with
    // SQLite's message and error code.
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                           nullptr) != SQLITE_OK)
        throw EZSQLException(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_errcode(db));
}

RawStatement::~RawStatement()
{
    sqlite3_finalize(m_stmt);
}

RawStatement &RawStatement::text(const char *name, const QByteArray &value)
{
    // Index 0 means the statement has no parameter of that name, so the bind is skipped. One chain
    // can therefore bind names that some statements lack.
    if (const int i = sqlite3_bind_parameter_index(m_stmt, name))
        sqlite3_bind_text(m_stmt, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
}

RawStatement &RawStatement::integer(const char *name, qint64 value)
{
    if (const int i = sqlite3_bind_parameter_index(m_stmt, name))
        sqlite3_bind_int64(m_stmt, i, value);
    return *this;
}

RawStatement &RawStatement::real(const char *name, double value)
{
    if (const int i = sqlite3_bind_parameter_index(m_stmt, name))
        sqlite3_bind_double(m_stmt, i, value);
    return *this;
}

bool RawStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        throw EZSQLException(QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
    return false;
}

void RawStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

qint64 RawStatement::run(int limit)
{
    qint64 first = 0;
    std::size_t sink = 0;
    try {
        // A negative limit reads every row; otherwise at most limit rows are read.
        for (int n = 0; (limit < 0 || n < limit) && step(); ++n) {
            if (n == 0)
                first = sqlite3_column_int64(m_stmt, 0);
            TouchColumns(m_stmt, sink);
        }
    } catch (...) {
        // Reset before rethrowing, so a failed statement can still be run again.
        reset();
        throw;
    }
    reset();
    g_sink = sink;
    return first;
}

void TouchColumns(sqlite3_stmt *stmt, std::size_t &sink)
{
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
            sink += std::size_t(sqlite3_column_int64(stmt, c));
            break;
        case SQLITE_FLOAT:
            sink += std::size_t(sqlite3_column_double(stmt, c));
            break;
        case SQLITE_NULL:
            break;
        default:
            // Text and blob columns add their byte count, plus one when the text pointer is not
            // null.
            sink += std::size_t(sqlite3_column_bytes(stmt, c)) +
                    (sqlite3_column_text(stmt, c) != nullptr);
            break;
        }
    }
}

namespace {

std::vector<sqlite3 *> &tracedConnections()
{
    static std::vector<sqlite3 *> connections;
    return connections;
}

int countEvent(unsigned event, void *context, void *, void *)
{
    // The context is the TraceCounts that Traced passed to sqlite3_trace_v2.
    auto *counts = static_cast<TraceCounts *>(context);
    if (event == SQLITE_TRACE_STMT)
        ++counts->Statements;
    else if (event == SQLITE_TRACE_ROW)
        ++counts->Rows;
    return 0;
}

} // namespace

void AddTracedConnection(sqlite3 *db)
{
    tracedConnections().push_back(db);
}

TraceCounts Traced(const std::function<void()> &work)
{
    TraceCounts counts;
    for (sqlite3 *db : tracedConnections())
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, countEvent, &counts);
    try {
        work();
    } catch (...) {
        for (sqlite3 *db : tracedConnections())
            sqlite3_trace_v2(db, 0, nullptr, nullptr);
        throw;
    }
    for (sqlite3 *db : tracedConnections())
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return counts;
}

} // namespace corvane::bench
