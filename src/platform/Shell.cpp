/*
 * Hands mail, documents, printing and the calculator to the desktop, and each function returns
 * whether the hand-off could be started. Mail and documents go through QDesktopServices URLs.
 * Printing and the calculator start detached processes, and the program used is chosen at compile
 * time for each platform. A true result means only that the URL was accepted or the process was
 * started, not that the user's program finished its work.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace corvane::platform {

bool OpenDefaultMailApp(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + address));
}

bool OpenMail(const QString &address, const QString &subject, const QString &body)
{
    // QUrlQuery percent-encodes subject and body, so the URL becomes "mailto:" + address +
    // "?subject=…&body=…" even when the texts hold spaces or ampersands.
    QUrl url(QStringLiteral("mailto:") + address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), subject);
    query.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(query);
    return QDesktopServices::openUrl(url);
}

bool OpenDocument(const QString &fileOrUrl)
{
    // An existing path becomes a file URL. Any other text is parsed as a URL, and an unparsable
    // one returns false without calling the desktop.
    const QUrl url =
        QFileInfo::exists(fileOrUrl) ? QUrl::fromLocalFile(fileOrUrl) : QUrl(fileOrUrl);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool PrintDocument(const QString &file)
{
    if (!QFileInfo::exists(file))
        return false;
#ifdef Q_OS_WIN
    // The empty argument fills the window-title slot that start reads from its first quoted
    // argument, so the later arguments are not taken as a title.
    return QProcess::startDetached(QStringLiteral("cmd"),
                                   {QStringLiteral("/c"), QStringLiteral("start"), QString(),
                                    QStringLiteral("/min"), QStringLiteral("print"), file});
#else
    // With no lp on the PATH, this returns false without trying anything else.
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    return !lp.isEmpty() && QProcess::startDetached(lp, {file});
#endif
}

bool WindowsCalculator()
{
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("calc.exe"), {});
#else
    // Candidates are tried in order, and the first one that is both found and started ends the
    // search.
    for (const char *name :
         {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty() && QProcess::startDetached(program, {}))
            return true;
    }
    return false;
#endif
}

} // namespace corvane::platform
