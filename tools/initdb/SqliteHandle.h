#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::initdb {

// A failure while preparing a database file; the message is meant for the terminal.
class InitDbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement with positional binding; reset after each step() of a write.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, int value) { return bind(index, std::int64_t{value}); }
    Statement &bind(int index, double value);
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const char *value);
    Statement &bindNull(int index);

    // Runs a write and resets the statement for the next row.
    void run();
    // Steps a query: true while a row is available.
    bool next();
    std::int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    void reset();

private:
    void check(int rc, const char *what) const;
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// An open database handle that closes itself.
class Database
{
public:
    explicit Database(const QString &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs one or more statements separated by semicolons.
    void exec(const QString &sql);
    std::int64_t scalar(const char *sql);
    std::int64_t lastInsertRowId() const;
    sqlite3 *handle() const { return m_db; }
    void close();

private:
    sqlite3 *m_db = nullptr;
};

} // namespace corvane::initdb
