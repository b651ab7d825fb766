#include "shell/Startup.h"

#include "appearance/ExceptionDialog.h"
#include "appearance/Themes.h"
#include "appearance/WindowLook.h"
#include "data/Backup.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "data/SchemaCheck.h"
#include "data/SchemaVersion.h"
#include "forms/MessageBoxes.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "mail/MessageEditor.h"
#include "platform/AppFolders.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"
#include "reports/ReportManager.h"
#include "reports/ReportScreens.h"
#include "shell/MainWindow.h"
#include "shell/RecordsCare.h"
#include "utils/Exceptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <ctime>
#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif
#include <memory>

namespace corvane {

namespace {

// Errors that reach the event loop go to the error dialog instead of ending the program.
class CorvaneApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            TExceptionDialogMail::ExceptionHandler(std::current_exception());
        }
        return false;
    }
};

// Builds the path, checks that the file exists and connects; false when the database refused
// this program's version. Raises on a missing file and on any database error.
bool ConnectToSQLite(TdmMain &main, TRuntimeData &runtime)
{
    const QString path = platform::databasePath();
    if (!QFileInfo::exists(path))
        throw EDatabaseRefused(QStringLiteral("Database file not found - cannot continue"), path);
    const bool connected = main.ConnectDatabase(QString(), path);
    if (connected) {
        // The program never changes the structure of its database: an older one is brought up
        // to date by corvane-initdb --upgrade.
        const QString refusal =
            SchemaVersionRefusal(DatabaseSchemaVersion(*main.Connection()), path);
        if (!refusal.isEmpty())
            throw EDatabaseRefused(refusal, path);
        const QStringList missing = MissingSchemaObjects(*main.Connection());
        if (!missing.isEmpty())
            throw EDatabaseRefused(
                QStringLiteral("The database lacks what this program needs (%1) - cannot "
                               "continue. Restore it from a backup, or have it rebuilt.")
                    .arg(missing.join(QStringLiteral(", "))),
                path);
        runtime.SetDefaultStore(QStringLiteral("00"), 2);
        runtime.DatabaseName = QStringLiteral("Default");
    }
    return connected;
}

// What a failed start says: the refusal as it stands, or for a database error the plain words
// and the file that was looked at.
bool restoreAsked()
{
    const QString file = TakePendingRestore();
    if (!file.isEmpty())
        RequestRestoreAtClose(file);
    return !file.isEmpty();
}

QString StartupRefusal(const std::exception &error)
{
    const auto *sql = dynamic_cast<const EZSQLException *>(&error);
    if (!sql)
        return QString::fromLocal8Bit(error.what());
    const QString path = platform::databasePath();
    if (sql->errorCode() == 26) // SQLITE_NOTADB
        return QStringLiteral("The file is not a Corvane database - cannot continue\n") + path;
    QString words = UserDatabaseMessage(error).section(QStringLiteral("\n\n"), 0, 0);
    if (words.isEmpty())
        words = sql->message().section(QLatin1Char('\n'), 0, 0);
    return QStringLiteral("The database could not be opened - cannot continue.\n%1\n%2")
        .arg(words, path);
}

// The milliseconds since the process started (before its libraries were loaded), where the
// system tells; else since the program's own first step.
double MillisecondsSinceStart()
{
    static QElapsedTimer sinceMain = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
#if defined(Q_OS_LINUX)
    // Field 22 of /proc/self/stat: the start in clock ticks after boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    timespec now{};
    if (stat.open(QIODevice::ReadOnly) && clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        bool ok = false;
        const qlonglong ticks = fields.value(19).toLongLong(&ok); // field 22, counted from 3
        const long perSecond = sysconf(_SC_CLK_TCK);
        if (ok && perSecond > 0)
            return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - double(ticks) / perSecond) *
                   1000.0;
    }
#endif
    return double(sinceMain.nsecsElapsed()) / 1e6;
}

// Prints the time to the window's first paint on the standard output and ends the program.
void ReportFirstPaint(QWidget *window)
{
    class FirstPaint : public QObject
    {
    public:
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !m_done) {
                m_done = true;
                // Once this paint has gone to the screen.
                QTimer::singleShot(0, qApp, [] {
                    std::printf("startup_ms=%.0f\n", MillisecondsSinceStart());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        bool m_done = false;
    };
    window->installEventFilter(new FirstPaint(window));
}

} // namespace

int RunApplication(int argc, char *argv[])
{
    CorvaneApplication app(argc, argv);
    // --startup-time: says how long the program took from its start to the first painted main
    // window, then ends.
    const bool timeStartup =
        QCoreApplication::arguments().contains(QStringLiteral("--startup-time"));
    MillisecondsSinceStart();
    QCoreApplication::setOrganizationName(QStringLiteral("Halvern"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION_STRING));
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // The desktop matches the windows to the installed corvane.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));
    QIcon appIcon;
    for (const char *size : {"48", "128", "256"})
        appIcon.addFile(QStringLiteral(":/icons/corvane-%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(appIcon);
    TWindowLook windowLook;
    windowLook.Install();

    WidgetDialogBackend dialogBackend;
    dialogs::setBackend(&dialogBackend);
    TWidgetReportScreens reportScreens;
    TReportScreens::Install(&reportScreens);
    InitializeHandler();

    auto runtime = std::make_unique<TRuntimeData>();
    // The look the workstation chose, else the one that follows the desktop.
    const QString look = runtime->DesktopTheme().isEmpty()
                             ? QString::fromLatin1(kDefaultVisualStyle)
                             : runtime->DesktopTheme();
    if (!ApplyVisualStyle(app, look) && !ApplyVisualStyle(app, QLatin1String(kDefaultVisualStyle)))
        std::fprintf(stderr, "The visual style %s is not available; the default look is used.\n",
                     qPrintable(look));

    int exitCode = 0;
    {
        // Owned here and destroyed in reverse order of creation when the program ends.
        std::unique_ptr<TdmMetaData> metaData;
        std::unique_ptr<TdmMain> main;
        std::unique_ptr<TAppContext> context;
        std::unique_ptr<TdmThemeManager> themes;
        std::unique_ptr<TfrmReportManager> reportManager;
        QPointer<TfrmMainLite> window;
        try {
            metaData = std::make_unique<TdmMetaData>();
            runtime->SetMetaData(metaData.get());
            main = std::make_unique<TdmMain>(runtime.get(), metaData.get());
            if (ConnectToSQLite(*main, *runtime)) {
                // The tax tables and inventory tools load here: inconsistent tax tables stop
                // the start before any window shows.
                context = std::make_unique<TAppContext>(*runtime, *metaData, *main);
                SetScreenContext(context.get());
                window = new TfrmMainLite(runtime.get());
                themes = std::make_unique<TdmThemeManager>();
                // Modules reach it through the report manager link.
                reportManager = std::make_unique<TfrmReportManager>(main->DataConnector());
                // Reports are mailed through the message editor.
                TdmReportTools::SetMailEditor([](const TReportMail &mail) {
                    return TfrmMessageEditor::ShowMyself(mail.FileName, mail.EmailAddress,
                                                         mail.Subject, mail.BodyText);
                });
                // Fill the screen even where no window manager maximises windows.
                if (const QScreen *screen = window->screen())
                    window->setGeometry(screen->availableGeometry());
                if (timeStartup)
                    ReportFirstPaint(window);
                window->showMaximized();
                // Said once the window shows: a break in the dispensing record, stale backups.
                QTimer::singleShot(0, window, [&main] {
                    for (const QString &warning :
                         RecordsWarningsAtStart(*main->Connection(), platform::databasePath()))
                        dialogs::Warning(warning);
                });
                exitCode = app.exec();
                // A backup when the newest is more than a day old (a restore keeps the current
                // file aside instead).
                const QString backupFailure = restoreAsked() || timeStartup
                                                  ? QString()
                                                  : BackupWhenDue(platform::databasePath(), true);
                if (!backupFailure.isEmpty()) {
                    std::fprintf(stderr, "%s\n", qPrintable(backupFailure));
                    dialogs::Error(backupFailure);
                }
            } else {
                exitCode = 1; // the database needs a newer program: said, and a failure
            }
        } catch (const std::exception &error) {
            // Start-up failed: say why, on screen and on the error output, then end with a
            // failure code. The workstation's settings are not written.
            const QString message = StartupRefusal(error);
            // (Without a screen the message box itself writes to the error output.)
            const QString platform = QGuiApplication::platformName();
            if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
                std::fprintf(stderr, "%s\n", qPrintable(message));
            dialogs::Error(message, QStringLiteral("CorvaneLite"));
            delete window;
            exitCode = 1;
        }
        SetScreenContext(nullptr);
    }
    // A restore asked for from System Options runs once the database is closed.
    if (const QString backupFile = TakePendingRestore(); !backupFile.isEmpty()) {
        try {
            const QString aside = backup::restoreDatabase(platform::databasePath(), backupFile);
            dialogs::Information(
                QStringLiteral("The database was restored from %1.\nThe database as it was is kept "
                               "as %2.\nStart Corvane again to go on working.")
                    .arg(backupFile, aside));
        } catch (const backup::BackupError &error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
            dialogs::Error(QStringLiteral("The restore was not done: %1").arg(error.message()));
            exitCode = 1;
        }
    }
    TdmReportTools::SetMailEditor({});
    UnInitializeHandler();
    TReportScreens::Install(nullptr);
    dialogs::setBackend(nullptr);
    return exitCode;
}

} // namespace corvane
