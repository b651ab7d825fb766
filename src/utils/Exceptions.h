#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <string>

namespace corvane {

// Base of every exception the program raises: a message for the user, and the class name the
// error dialog shows and some callers compare.
class Exception : public std::exception
{
public:
    // Records where the exception was raised, for the error report.
    explicit Exception(QString message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }
    virtual const char *className() const { return "Exception"; }
    // The calls that led to the exception, innermost first (empty where the platform cannot
    // tell).
    const QStringList &stackTrace() const { return m_stack; }

private:
    QString m_message;
    std::string m_utf8;
    QStringList m_stack;
};

// The current call stack, innermost first, leaving out skip frames.
QStringList CaptureStackTrace(int skip = 0);

// Input the user must correct; shown as a plain message, never reported as a fault.
class EInvalidValue : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EInvalidValue"; }
};

// A text that does not convert to the number or date it must hold.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EConvertError"; }
};

// Stops an operation quietly (a delete the user did not confirm); never shown.
class EAbort : public Exception
{
public:
    EAbort()
        : Exception(QStringLiteral("Operation aborted"))
    {}
    const char *className() const override { return "EAbort"; }
};

// An operation that an implementation leaves out on purpose was called.
class EAbstractError : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EAbstractError"; }
};

} // namespace corvane
