/*
 * Resolves the folder for the shared database and the reports. It uses the environment variable's
 * folder when that is set and non-empty, or else the platform's common data folder plus the
 * program's subfolder; the result always ends in '/'.
 */
#include "platform/AppFolders.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif

namespace corvane::platform {

namespace {

// Converts separators to '/' and adds a trailing one only when it is missing; an empty folder
// becomes "/".
QString withTrailingSeparator(QString folder)
{
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString commonApplicationData()
{
#ifdef Q_OS_WIN
    wchar_t *path = nullptr;
    QString result;
    // On failure the result stays empty; CoTaskMemFree accepts the null pointer left in that case.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path)))
        result = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return result;
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

} // namespace

QString applicationDataFolder()
{
    const QString overridden = qEnvironmentVariable(kDataDirVariable);
    if (!overridden.isEmpty())
        return withTrailingSeparator(overridden);
    return withTrailingSeparator(commonApplicationData()) + QStringLiteral("Halvern/Corvane/");
}

QString databasePath()
{
    return applicationDataFolder() + QLatin1String(kDatabaseFileName);
}

QString reportsFolder()
{
    return applicationDataFolder() + QStringLiteral("Reports/");
}

} // namespace corvane::platform
