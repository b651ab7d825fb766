#pragma once

#include "utils/Exceptions.h"

namespace corvane {

// What a statement that found the database locked by another program says.
inline const QString kBusyMessage =
    QStringLiteral("Another workstation is saving; try again in a moment.");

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

// A save refused because another workstation changed or deleted the row since it was read.
// Nothing was written; the edits stay pending.
class ERecordChanged : public EZDatabaseError
{
public:
    ERecordChanged();
    const char *className() const override { return "ERecordChanged"; }
};

// A database file the program cannot work with at all (not one of ours, read-only, missing):
// the message says what is wrong, and the path which file was looked at.
class EDatabaseRefused : public Exception
{
public:
    EDatabaseRefused(const QString &message, const QString &path);
    QString path() const { return m_path; }
    const char *className() const override { return "EDatabaseRefused"; }

private:
    QString m_path;
};

// Plain words for a database refusal the user can act on (busy, read-only, disk full, a
// refused value, a record changed elsewhere), or an empty text when the error is a fault of the
// program itself and belongs in the error report.
QString UserDatabaseMessage(const std::exception &error);

} // namespace corvane
