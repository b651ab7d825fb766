// Placeholder entry point: shows where the program looks for its database. The real start-up
// (connection, version check, settings, main window) replaces this.
#include "platform/AppFolders.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvern"));
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION_STRING));

    const QString path = corvane::platform::databasePath();
    if (!QFileInfo::exists(path)) {
        const QString message = QStringLiteral("Database file not found - cannot continue");
        qCritical("%s: %s", qPrintable(message), qPrintable(path));
        QMessageBox::critical(nullptr, QStringLiteral("CorvaneLite"), message);
        return 1;
    }
    QMessageBox::information(nullptr, QStringLiteral("CorvaneLite"),
                             QStringLiteral("Corvane LITE %1\nDatabase: %2\n\nThe dispensing "
                                            "screens are not built yet.")
                                 .arg(QStringLiteral(CORVANE_VERSION_STRING), path));
    return 0;
}
