#pragma once

#include <QDateTime>
#include <QStringList>

namespace corvane {

class SqliteConnection;

// What the program says at start about the pharmacy's records: a break in the newest part of
// the dispensing record, a backup folder that is missing, a newest backup older than the set
// number of days. Empty when all is well.
QStringList RecordsWarningsAtStart(SqliteConnection &connection, const QString &database,
                                   const QDateTime &now = QDateTime::currentDateTime());

// The backup made when the program closes: only when the newest backup is more than a day old
// (or there is none), with a progress window for a large file. Returns what went wrong, in
// words (empty when the backup was made or was not due).
QString BackupWhenDue(const QString &database, bool showProgress,
                      const QDateTime &now = QDateTime::currentDateTime());

// A backup made on request; returns what went wrong (empty when made, its file in made).
QString BackupNow(const QString &database, QString *made);

// A restore asked for from the running program waits until it has closed its database.
void RequestRestoreAtClose(const QString &backupFile);
// The backup a restore was asked for, once (empty when none).
QString TakePendingRestore();

} // namespace corvane
