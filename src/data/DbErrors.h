#pragma once

#include "utils/Exceptions.h"

namespace corvane {

// An error reported by SQLite while preparing or running a statement; code is SQLite's
// primary result code (19 for a constraint, 5 for a locked database, ...).
class EZSQLException : public Exception
{
public:
    EZSQLException(QString message, int code, int extendedCode = 0)
        : Exception(std::move(message))
        , m_code(code)
        , m_extendedCode(extendedCode ? extendedCode : code)
    {}
    int errorCode() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }
    const char *className() const override { return "EZSQLException"; }

private:
    int m_code;
    int m_extendedCode;
};

// An error of the dataset layer itself: a closed dataset, an unknown field or parameter, a
// value that does not fit its field.
class EZDatabaseError : public Exception
{
public:
    explicit EZDatabaseError(QString message, int code = 0)
        : Exception(std::move(message))
        , m_code(code)
    {}
    int errorCode() const { return m_code; }
    const char *className() const override { return "EZDatabaseError"; }

private:
    int m_code;
};

} // namespace corvane
