// corvane-admin: keeps a pharmacy's records safe from the command line, with no display:
// backups, their checks, restores and the check of the dispensing record.
#include "data/Backup.h"
#include "data/DispensingLog.h"
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

#include <sqlite3.h>

namespace {

// Exit codes are 2 for usage errors (usage()) and 1 for refusals and failures (fail()).
const char *const kUsage =
    "usage: corvane-admin [--database PATH] COMMAND\n"
    "  backup [--to FOLDER]  an online copy of the database, checked, named with date and time;\n"
    "                        the oldest backups past the number kept are removed\n"
    "  verify FILE           checks a backup or a database (integrity, references, row counts)\n"
    "  restore FILE          puts a checked backup in the database's place; refused while the\n"
    "                        database is open; the current file is kept aside\n"
    "  log verify            checks the dispensing record and names the first fault\n"
    "  The database is the program's own (corvane-initdb --print-database-path) unless --database\n"
    "  names one. Exit codes: 0 done, 1 refused or failed, 2 bad usage.\n";

int usage(const QString &problem)
{
    std::fprintf(stderr, "corvane-admin: %s\n%s", qPrintable(problem), kUsage);
    return 2;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "corvane-admin: %s\n", qPrintable(message));
    return 1;
}

// Prints one line per table, with the count as long long so it matches %lld.
void printCounts(const corvane::backup::CheckReport &report)
{
    for (const auto &count : report.counts)
        std::printf("  %-18s %lld rows\n", qPrintable(count.table),
                    static_cast<long long>(count.rows));
}

} // namespace

int main(int argc, char *argv[])
{
    // The arguments are read through QCoreApplication, so it must exist before the loop below.
    QCoreApplication app(argc, argv);
    using namespace corvane::backup;

    QStringList args = QCoreApplication::arguments().mid(1);
    QString database;
    QString backupFolder;
    QStringList command;
    // Options may come before, between or after the command words. A value following --database or
    // --to is taken before the check for "-", so a path that starts with "-" is accepted there.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--database") || arg == QLatin1String("--to")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return usage(arg + QStringLiteral(" needs a path"));
            (arg == QLatin1String("--database") ? database : backupFolder) = args.at(++i);
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return usage(QStringLiteral("unknown option ") + arg);
        } else {
            command << arg;
        }
    }
    if (command.isEmpty())
        return usage(QStringLiteral("no command given"));
    if (database.isEmpty())
        database = corvane::platform::databasePath();
    const QString verb = command.first();
    // Checked before any command runs, so "verify FILE --to X" is a usage error with exit 2.
    if (!backupFolder.isEmpty() && verb != QLatin1String("backup"))
        return usage(QStringLiteral("--to belongs to backup"));

    // Here only BackupError becomes exit 1; the log command catches its own errors.
    try {
        if (verb == QLatin1String("backup")) {
            if (command.size() != 1)
                return usage(QStringLiteral("backup takes no file; name the folder with --to"));
            // The folder and the number of backups to keep come from the database's own settings.
            // --to replaces only the folder, and the number kept still applies.
            const BackupSettings settings = readBackupSettings(database);
            const QString folder = backupFolder.isEmpty() ? settings.folder : backupFolder;
            // Progress is shown only for files over 50 MiB (52,428,800 bytes). It goes to stderr
            // so that stdout holds only the result lines. The "\r" rewrites one line.
            const bool showProgress = QFileInfo(database).size() > 50 * 1024 * 1024;
            const BackupResult result =
                backupDatabase(database, folder, settings.keep, [&](int done, int total) {
                    if (showProgress && total > 0)
                        std::fprintf(stderr, "\rcopying %3d %%", int(qint64(done) * 100 / total));
                });
            // Ends the line that the "\r" updates rewrote.
            if (showProgress)
                std::fputc('\n', stderr);
            std::printf("backup written and checked: %s\n", qPrintable(result.file));
            for (const QString &old : result.removed)
                std::printf("older backup removed (%d are kept): %s\n", settings.keep,
                            qPrintable(old));
            return 0;
        }
        if (verb == QLatin1String("verify")) {
            if (command.size() != 2)
                return usage(QStringLiteral("verify needs one file"));
            // Checks the named file, not the --database one.
            const CheckReport report = verifyFile(command.at(1));
            if (!report.ok()) {
                for (const QString &problem : report.problems)
                    std::fprintf(stderr, "  %s\n", qPrintable(problem));
                return fail(command.at(1) + QStringLiteral(" failed its check"));
            }
            std::printf("%s is whole:\n", qPrintable(command.at(1)));
            printCounts(report);
            return 0;
        }
        if (verb == QLatin1String("restore")) {
            if (command.size() != 2)
                return usage(QStringLiteral("restore needs one backup file"));
            // restoreDatabase returns an empty string when no earlier file was kept aside.
            const QString aside = restoreDatabase(database, command.at(1));
            std::printf("restored %s from %s\n", qPrintable(database), qPrintable(command.at(1)));
            if (!aside.isEmpty())
                std::printf("the database as it was is kept as %s\n", qPrintable(aside));
            return 0;
        }
        if (verb == QLatin1String("log")) {
            if (command.size() != 2 || command.at(1) != QLatin1String("verify"))
                return usage(QStringLiteral("the log command is: log verify"));
            // A missing file gets its own message rather than the general message that it cannot
            // be opened.
            if (!QFileInfo(database).isFile())
                return fail(QStringLiteral("There is no database at %1.").arg(database));
            sqlite3 *db = nullptr;
            // Opened read-only, so the check cannot change the record it checks.
            if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY,
                                nullptr) != SQLITE_OK) {
                // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed
                // here too.
                sqlite3_close(db);
                return fail(QStringLiteral("%1 cannot be opened.").arg(database));
            }
            // Waits up to 5 s for another connection's lock instead of failing at once with
            // SQLITE_BUSY.
            sqlite3_busy_timeout(db, 5000);
            corvane::dispensinglog::Findings findings;
            // An exception from verify still closes the connection and becomes exit 1.
            try {
                findings = corvane::dispensinglog::verify(db);
            } catch (const std::exception &error) {
                sqlite3_close(db);
                return fail(QString::fromUtf8(error.what()));
            }
            sqlite3_close(db);
            if (!findings.ok()) {
                std::fprintf(stderr, "The dispensing record is not as it was written:\n");
                for (const QString &fault : findings.faults)
                    std::fprintf(stderr, "  %s\n", qPrintable(fault));
                return 1;
            }
            std::printf("The dispensing record is whole: %lld sealed changes checked.\n",
                        static_cast<long long>(findings.seals));
            return 0;
        }
    } catch (const BackupError &error) {
        return fail(error.message());
    }
    // Reached only when no verb matched; the whole command is echoed back.
    return usage(QStringLiteral("unknown command ") + command.join(QLatin1Char(' ')));
}
