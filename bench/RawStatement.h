#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::bench {

// A statement prepared by hand once and run as often as needed, as a careful caller of the raw
// API would: bound by position or by parameter name, stepped, every column of every row read.
class RawStatement
{
public:
    RawStatement(sqlite3 *db, const QByteArray &sql);
    ~RawStatement();
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    RawStatement &text(const char *name, const QByteArray &value);
    RawStatement &integer(const char *name, qint64 value);
    RawStatement &real(const char *name, double value);
    // Steps through up to limit rows (all when negative), reading every column of each; gives
    // the first column of the first row. The statement is reset and its bindings cleared.
    qint64 run(int limit = -1);
    sqlite3_stmt *handle() const { return m_stmt; }
    // Steps to the next row without reading it; false at the end.
    bool step();
    void reset();

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// What a caller of the raw API does with every column of the current row.
void TouchColumns(sqlite3_stmt *stmt, std::size_t &sink);

// The connections whose work a trace counts (the benchmark's own, and the dispensing modules').
void AddTracedConnection(sqlite3 *db);

// The statements started and the rows they returned on every traced connection while work ran
// (statements that triggers run count too).
struct TraceCounts
{
    std::int64_t Statements = 0;
    std::int64_t Rows = 0;
};
TraceCounts Traced(const std::function<void()> &work);

// Keeps the compiler from dropping reads whose results nobody uses.
extern volatile std::size_t g_sink;

} // namespace corvane::bench
