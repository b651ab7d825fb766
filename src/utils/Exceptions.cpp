/*
 * Builds the base exception, which keeps its message as a QString and as UTF-8 for what(), and
 * captures the call stack when it is raised. Frames come from the C library's backtrace symbols,
 * with demangled names where demangling succeeds; on other platforms the list stays empty.
 */
#include "utils/Exceptions.h"

#if defined(__GLIBC__) || defined(__APPLE__)
#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#endif

namespace corvane {

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toStdString())
    , m_stack(CaptureStackTrace(1))
{}

QStringList CaptureStackTrace(int skip)
{
    QStringList frames;
#if defined(__GLIBC__) || defined(__APPLE__)
    void *addresses[64];
    const int count = backtrace(addresses, 64);
    char **symbols = backtrace_symbols(addresses, count);
    if (!symbols)
        return frames;
    // Starting at skip + 1 also leaves out CaptureStackTrace's own frame.
    for (int i = skip + 1; i < count; ++i) {
        QString line = QString::fromLocal8Bit(symbols[i]);
        // "binary(mangled+0x1f) [0xaddr]": show the readable name where there is one.
        const qsizetype open = line.indexOf(QLatin1Char('(')),
                        plus = line.indexOf(QLatin1Char('+'), open);
        if (open >= 0 && plus > open + 1) {
            const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLatin1();
            int status = 0;
            char *readable = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
            if (status == 0 && readable)
                line = line.left(open + 1) + QString::fromLatin1(readable) + line.mid(plus);
            // The demangled name is malloc'd by the runtime and must be freed, like the symbol
            // array below.
            std::free(readable);
        }
        frames << line;
    }
    std::free(symbols);
#else
    Q_UNUSED(skip);
#endif
    return frames;
}

} // namespace corvane
