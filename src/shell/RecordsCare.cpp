/*
 * Checks the dispensing record and the backups when the program starts, makes a backup at close
 * when the newest one is a day old or more, and holds a restore request until close. Problems come
 * back as text for the caller to show; an empty result means nothing to report. Backup settings
 * are read for the given database on each call. runBackup is shared by the backup at close and
 * BackupNow. The restore request lives in a file-scope string that RequestRestoreAtClose sets and
 * TakePendingRestore empties.
 */
#include "shell/RecordsCare.h"

#include "data/Backup.h"
#include "data/Connection.h"
#include "data/DispensingLog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include <memory>
#include <utility>

namespace corvane {

namespace {

// How many of the newest seals the check at start reads: enough to cover a busy day, quick on
// any database.
constexpr int kSealsCheckedAtStart = 2000;
// Files above this size are copied with a progress window.
constexpr qint64 kLargeFile = 20 * 1024 * 1024;

} // namespace

QStringList RecordsWarningsAtStart(SqliteConnection &connection, const QString &database,
                                   const QDateTime &now)
{
    QStringList warnings;
    try {
        const dispensinglog::Findings findings =
            dispensinglog::verify(connection.handle(), kSealsCheckedAtStart, 1);
        // Only the first fault found is put in the warning.
        if (!findings.ok())
            warnings
                << QStringLiteral(
                       "The dispensing record is broken: %1.\nRun \"corvane-admin log verify\" for "
                       "the whole check, and tell whoever looks after this computer.")
                       .arg(findings.faults.first());
    } catch (const std::exception &error) {
        // Any std::exception from the check becomes a warning instead of stopping the start.
        warnings << QStringLiteral("The dispensing record could not be checked: %1")
                        .arg(QString::fromUtf8(error.what()));
    }

    const backup::BackupSettings settings = backup::readBackupSettings(database);
    const QStringList backups = backup::backupsIn(settings.folder);
    if (!QFileInfo(settings.folder).isDir()) {
        // The default folder beside the database is made by the first backup; a folder the
        // pharmacy chose (a second disk, a USB stick) that is gone is worth saying.
        if (QDir(settings.folder) !=
            QDir(QFileInfo(database).absoluteDir().filePath(QStringLiteral("Backups"))))
            warnings << QStringLiteral(
                            "The backup folder %1 cannot be found (is the disk or USB stick "
                            "connected?). Backups are made there when Corvane closes; choose "
                            "another folder in System Options, Backups, if it has moved.")
                            .arg(QDir::toNativeSeparators(settings.folder));
    } else if (!backups.isEmpty()) {
        // The first listed backup is taken as the newest. For example, with warnAfterDays 7, a
        // backup 8 days old warns and one 7 days old does not. An existing but empty folder gives
        // no warning.
        const QDateTime newest = backup::backupTime(backups.first());
        const qint64 days = newest.daysTo(now);
        if (days > settings.warnAfterDays)
            warnings << QStringLiteral(
                            "The newest backup is %1 days old (%2). Make one now in System "
                            "Options, Backups, or with \"corvane-admin backup\".")
                            .arg(days)
                            .arg(QLocale().toString(newest, QLocale::ShortFormat));
    }
    return warnings;
}

namespace {

QString s_pendingRestore;

// One backup with the settings of the database, with a progress window for a large file when
// asked. Throws backup::BackupError.
QString runBackup(const QString &database, bool showProgress)
{
    const backup::BackupSettings settings = backup::readBackupSettings(database);
    std::unique_ptr<QProgressDialog> progress;
    // Progress is shown only when asked for and the file is over 20 MiB. Otherwise progress stays
    // null and the callback does nothing.
    if (showProgress && QFileInfo(database).size() > kLargeFile) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Backing up the database…"),
                                                     QString(), 0, 100);
        progress->setWindowTitle(QStringLiteral("Backup"));
        progress->setMinimumDuration(0);
        progress->setWindowModality(Qt::ApplicationModal);
    }
    return backup::backupDatabase(database, settings.folder, settings.keep,
                                  [&](int done, int total) {
                                      if (progress && total > 0) {
                                          // The 64-bit product keeps done * 100 from overflowing
                                          // on large counts; done 15 of total 60 gives 25. Events
                                          // are processed without user input so the dialog
                                          // repaints while the copy runs.
                                          progress->setValue(int(qint64(done) * 100 / total));
                                          QApplication::processEvents(
                                              QEventLoop::ExcludeUserInputEvents);
                                      }
                                  })
        .file;
}

} // namespace

QString BackupWhenDue(const QString &database, bool showProgress, const QDateTime &now)
{
    const QStringList backups = backup::backupsIn(backup::readBackupSettings(database).folder);
    // Skips the backup when the newest one is under 24 hours old; a backup 23 hours old means none
    // is made. With no backups, one is always made.
    if (!backups.isEmpty() && backup::backupTime(backups.first()).secsTo(now) < 24 * 3600)
        return {};
    try {
        runBackup(database, showProgress);
    } catch (const backup::BackupError &error) {
        // Only BackupError is turned into a message; any other exception propagates to the caller.
        return QStringLiteral("The backup made when Corvane closes failed: %1")
            .arg(error.message());
    }
    return {};
}

QString BackupNow(const QString &database, QString *made)
{
    // made must be non-null. It is written only when the backup succeeds, and an empty return
    // means success.
    try {
        *made = runBackup(database, true);
    } catch (const backup::BackupError &error) {
        return error.message();
    }
    return {};
}

void RequestRestoreAtClose(const QString &backupFile)
{
    s_pendingRestore = backupFile;
}

QString TakePendingRestore()
{
    // Returns the requested file and empties the request, so a second call yields an empty string.
    return std::exchange(s_pendingRestore, QString());
}

} // namespace corvane
