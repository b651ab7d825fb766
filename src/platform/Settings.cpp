/*
 * Opens the per-user settings store, saves it with a check for write errors, and supplies the
 * program's title, version and folder.
 */
#include "platform/Settings.h"

#include "utils/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace corvane::platform {

std::unique_ptr<QSettings> openSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Halvern"), QStringLiteral("Corvane"));
}

void syncSettings(QSettings &settings)
{
    settings.sync();
    // Write failures are reported only through status(), so it is read after sync(); the message
    // names the store's file or registry path.
    if (settings.status() != QSettings::NoError)
        throw Exception(QStringLiteral("The workstation settings could not be saved to %1")
                            .arg(settings.fileName()));
}

QString applicationTitle()
{
    return QStringLiteral("CorvaneLite");
}

QString applicationVersion()
{
    return QStringLiteral(CORVANE_VERSION_STRING);
}

QString programFolder()
{
    // Before an application object exists, the current directory is used instead of the
    // executable's folder.
    QString folder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace corvane::platform
