#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::backup {

// A backup or restore that could not be done; the message says why in plain words.
class BackupError : public std::exception
{
public:
    explicit BackupError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toStdString())
    {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The rows of one table, as counted in a check.
struct TableCount
{
    QString table;
    qint64 rows = 0;
};

// What a check of a database file found: empty problems when it is whole.
struct CheckReport
{
    QStringList problems;
    std::vector<TableCount> counts;
    bool ok() const { return problems.isEmpty(); }
};

// The tables whose rows a backup counts against its source.
QStringList countedTables();

// Checks a database or backup file without changing it: SQLite's integrity check, the foreign
// keys, that it is a Corvane database, and the row counts of the main tables.
CheckReport verifyFile(const QString &path);

// Reports done pages out of total while a copy runs.
using Progress = std::function<void(int done, int total)>;

struct BackupResult
{
    QString file;        // the backup made
    QStringList removed; // older backups removed past the number kept
};

// Copies the database online (other copies of the program may go on working) into folder as
// "Corvane-YYYY-MM-DD-HHMMSS.db3": written under a temporary name, checked against the source's
// row counts of the same moment, then moved into place. Past keep backups, the oldest are
// removed. Throws BackupError.
BackupResult backupDatabase(const QString &database, const QString &folder, int keep = 30,
                            const Progress &progress = {});

// The backups in folder, newest first.
QStringList backupsIn(const QString &folder);
// When a backup file was made, from its name (invalid for another name).
QDateTime backupTime(const QString &file);

// Puts a backup in the database's place. Refused while any other connection has the database
// open; the backup is verified first; the current file is kept aside as
// "<database>.before-restore-YYYY-MM-DD-HHMMSS" (never deleted), with its write-ahead log emptied
// into it first so that no stale log can be replayed onto the restored file; the backup then
// takes the database's name in one rename. Returns the name the current file was kept under
// (empty when there was none). Throws BackupError.
QString restoreDatabase(const QString &database, const QString &backupFile);

// Where backups go and how many are kept. The folder is the workstation's own choice
// (a second disk or a USB stick), else the pharmacy's shared default kept in the database,
// else "Backups" beside the database.
inline constexpr int kMetaBackupFolder = 20230;
inline constexpr int kMetaBackupKeep = 20231;
inline constexpr int kMetaBackupWarnDays = 20232;
struct BackupSettings
{
    QString folder;
    int keep = 30;
    int warnAfterDays = 7;
};
BackupSettings readBackupSettings(const QString &database);
// The workstation's own backup folder (empty: the shared default).
QString workstationBackupFolder();
void setWorkstationBackupFolder(const QString &folder);

} // namespace corvane::backup
