#include "data/Backup.h"

#include "platform/Settings.h"

#include <QSettings>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvane::backup {

namespace {

const QString kPrefix = QStringLiteral("Corvane-");
const QString kSuffix = QStringLiteral(".db3");
const QString kPartial = QStringLiteral(".partial");
const char *const kStampFormat = "yyyy-MM-dd-HHmmss";

// One SQLite connection of this module's own, closed when it goes out of scope.
class Handle
{
public:
    Handle(const QString &path, int flags)
    {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString why =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            throw BackupError(QStringLiteral("%1 cannot be opened: %2").arg(path, why));
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Handle() { sqlite3_close(m_db); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    sqlite3 *db() const { return m_db; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    // Runs one statement; false when it fails (the message is in error()).
    bool tryExec(const char *sql)
    {
        return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    void exec(const char *sql, const QString &what)
    {
        if (!tryExec(sql))
            throw BackupError(QStringLiteral("%1: %2").arg(what, error()));
    }
    // The rows of a query's first column as text; throws BackupError when it fails.
    QStringList column(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) !=
            SQLITE_OK)
            throw BackupError(
                QStringLiteral("the file cannot be read as a database: %1").arg(error()));
        QStringList rows;
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            rows << (value ? QString::fromUtf8(value) : QString());
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw BackupError(
                QStringLiteral("the file cannot be read as a database: %1").arg(error()));
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
};

bool hasTable(Handle &db, const QString &table)
{
    return !db.column(
                  QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                                 "AND name = '%1' COLLATE NOCASE")
                      .arg(table))
                .isEmpty();
}

std::vector<TableCount> countRows(Handle &db)
{
    std::vector<TableCount> counts;
    for (const QString &table : countedTables()) {
        if (!hasTable(db, table))
            continue;
        // The names are this module's own list, never outside text.
        const QStringList rows =
            db.column(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        counts.push_back({table, rows.value(0).toLongLong()});
    }
    return counts;
}

// The checks a whole Corvane database passes, on an open connection.
QStringList problemsOf(Handle &db)
{
    QStringList problems;
    if (!hasTable(db, QStringLiteral("ZENTRO_META")) || !hasTable(db, QStringLiteral("SCRIPTS"))) {
        problems << QStringLiteral(
            "it is not a Corvane database (it has no scripts or settings tables)");
        return problems;
    }
    const QStringList integrity = db.column(QStringLiteral("PRAGMA integrity_check(20)"));
    if (integrity != QStringList{QStringLiteral("ok")}) {
        for (const QString &line : integrity)
            problems << QStringLiteral("damaged: ") + line;
    }
    const QStringList broken =
        db.column(QStringLiteral("SELECT \"table\" || ' row ' || rowid || ' refers to a "
                                 "missing ' || parent FROM pragma_foreign_key_check LIMIT 20"));
    for (const QString &line : broken)
        problems << QStringLiteral("broken reference: ") + line;
    return problems;
}

#ifdef Q_OS_UNIX
void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        throw BackupError(QStringLiteral("%1 cannot be opened to be written to disk").arg(path));
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        throw BackupError(QStringLiteral("%1 could not be written to disk").arg(path));
}

void syncFolder(const QString &folder)
{
    // Makes a rename in the folder last; a folder that cannot be synced is no reason to fail.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#else
// Elsewhere the file system's own flushing on close is relied on.
void syncFile(const QString &) {}
void syncFolder(const QString &) {}
#endif

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Renames over an existing file in one step; false when it fails.
bool replaceName(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    return !error;
}

QString stamp(const QDateTime &when)
{
    return when.toString(QString::fromLatin1(kStampFormat));
}

// A name in folder that no file has yet: base, or base with "-2", "-3" … before the suffix.
QString freeName(const QDir &folder, const QString &base, const QString &suffix)
{
    QString name = base + suffix;
    for (int n = 2; QFileInfo::exists(folder.filePath(name)) ||
                    QFileInfo::exists(folder.filePath(QStringLiteral(".") + name + kPartial));
         ++n)
        name = QStringLiteral("%1-%2%3").arg(base).arg(n).arg(suffix);
    return name;
}

QString countsDiffer(const std::vector<TableCount> &source, const std::vector<TableCount> &copy)
{
    for (const TableCount &want : source) {
        const auto found = std::find_if(copy.begin(), copy.end(),
                                        [&](const TableCount &c) { return c.table == want.table; });
        const qint64 got = found == copy.end() ? -1 : found->rows;
        if (got != want.rows)
            return QStringLiteral("the copy has %1 rows of %2 where the database has %3")
                .arg(got)
                .arg(want.table)
                .arg(want.rows);
    }
    return {};
}

const QString kChecksumSuffix = QStringLiteral(".sha256");

// The SHA-256 of a file's bytes, in hex; empty when it cannot be read.
QString fileChecksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Writes the checksum file of a backup in the form sha256sum reads ("<hex>  <name>").
void writeChecksum(const QString &partial, const QString &target)
{
    const QString sum = fileChecksum(partial);
    const QString file = target + kChecksumSuffix;
    QFile out(file + kPartial);
    if (sum.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write((sum + QStringLiteral("  ") + QFileInfo(target).fileName() + QLatin1Char('\n'))
                      .toUtf8()) < 0 ||
        !out.flush())
        throw BackupError(QStringLiteral("The backup's checksum cannot be written beside it."));
    out.close();
    syncFile(out.fileName());
    if (!replaceName(out.fileName(), file))
        throw BackupError(QStringLiteral("The backup's checksum cannot be written beside it."));
}

// A backup carries its own seal after its last page: a fixed mark and the SHA-256 of every byte
// before it. SQLite reads no further than the pages its header counts, so the file stays an
// ordinary database, and a copy taken under another name, without the checksum file, still
// tells a changed byte anywhere, in unused space as well.
constexpr char kSealMark[16] = {'C', 'O', 'R', 'V', 'A', 'N', 'E', '-',
                                'S', 'E', 'A', 'L', '-', 'v', '1', '\0'};
constexpr qint64 kSealSize = sizeof kSealMark + 32;

void appendSeal(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadWrite) || !hash.addData(&file) ||
        file.write(kSealMark, sizeof kSealMark) != qint64(sizeof kSealMark) ||
        file.write(hash.result()) != 32 || !file.flush())
        throw BackupError(QStringLiteral("The copy cannot be sealed."));
}

// The length of a file's pages without its seal; the whole length when it has none.
qint64 unsealedSize(QFile &file)
{
    const qint64 size = file.size();
    if (size < kSealSize || !file.seek(size - kSealSize))
        return size;
    return file.read(sizeof kSealMark) == QByteArray(kSealMark, sizeof kSealMark) ? size - kSealSize
                                                                                  : size;
}

// A problem when the file carries a seal its bytes no longer match.
QString sealProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read");
    const qint64 pages = unsealedSize(file);
    if (pages == file.size())
        return {};
    const QByteArray recorded = file.read(32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    file.seek(0);
    for (qint64 left = pages; left > 0;) {
        const QByteArray chunk = file.read(std::min<qint64>(left, 1 << 20));
        if (chunk.isEmpty())
            return QStringLiteral("it cannot be read");
        hash.addData(chunk);
        left -= chunk.size();
    }
    if (hash.result() != recorded)
        return QStringLiteral("its bytes differ from the seal written into it when the backup was "
                              "made (the file was changed or damaged since)");
    return {};
}

// A problem when the file has a checksum beside it that its bytes no longer match.
QString checksumProblem(const QString &path)
{
    QFile sumFile(path + kChecksumSuffix);
    if (!sumFile.exists())
        return {};
    if (!sumFile.open(QIODevice::ReadOnly))
        return QStringLiteral("its checksum file cannot be read");
    const QString recorded =
        QString::fromUtf8(sumFile.readLine()).section(QLatin1Char(' '), 0, 0).trimmed();
    if (recorded.compare(fileChecksum(path), Qt::CaseInsensitive) != 0)
        return QStringLiteral("its bytes differ from the checksum written when the backup was made "
                              "(the file was changed or damaged since)");
    return {};
}

} // namespace

QStringList countedTables()
{
    return {QStringLiteral("SCRIPTS"),        QStringLiteral("PATIENTINFO"),
            QStringLiteral("CLIENTS"),        QStringLiteral("PRODUCTS"),
            QStringLiteral("DOCTORS"),        QStringLiteral("ALLERGYOVERRIDES"),
            QStringLiteral("logheaders"),     QStringLiteral("LogDetail"),
            QStringLiteral("DISPENSING_LOG"), QStringLiteral("ZENTRO_META"),
            QStringLiteral("TEXTLISTS")};
}

CheckReport verifyFile(const QString &path)
{
    CheckReport report;
    const QFileInfo info(path);
    if (!info.isFile()) {
        report.problems << QStringLiteral("%1 does not exist or is not a file").arg(path);
        return report;
    }
    try {
        for (const QString &changed : {checksumProblem(path), sealProblem(path)})
            if (!changed.isEmpty())
                report.problems << changed;
        Handle db(path, SQLITE_OPEN_READONLY);
        report.problems << problemsOf(db);
        if (report.ok())
            report.counts = countRows(db);
    } catch (const BackupError &error) {
        report.problems << error.message();
    }
    return report;
}

QStringList backupsIn(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList({kPrefix + QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) { return !backupTime(name).isValid(); }),
                names.end());
    // The stamp sorts by time; several in one second carry "-2", "-3", which sort after.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const QDateTime ta = backupTime(a), tb = backupTime(b);
        return ta != tb ? ta > tb : a.size() != b.size() ? a.size() > b.size() : a > b;
    });
    for (QString &name : names)
        name = QDir(folder).filePath(name);
    return names;
}

QDateTime backupTime(const QString &file)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Corvane-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(-\\d+)?\\.db3$"));
    const QRegularExpressionMatch match = pattern.match(QFileInfo(file).fileName());
    if (!match.hasMatch())
        return {};
    return QDateTime::fromString(match.captured(1), QString::fromLatin1(kStampFormat));
}

BackupResult backupDatabase(const QString &database, const QString &folderPath, int keep,
                            const Progress &progress)
{
    if (!QFileInfo(database).isFile())
        throw BackupError(QStringLiteral("There is no database at %1.").arg(database));
    QDir folder(folderPath);
    if (!folder.exists() && !QDir().mkpath(folderPath))
        throw BackupError(QStringLiteral("The backup folder %1 cannot be made.").arg(folderPath));
    // Copies left by a backup that was stopped part-way are never backups.
    for (const QString &stale :
         folder.entryList({QStringLiteral(".") + kPrefix + QStringLiteral("*") + kPartial},
                          QDir::Files | QDir::Hidden))
        folder.remove(stale);

    const QString finalName =
        freeName(folder, kPrefix + stamp(QDateTime::currentDateTime()), kSuffix);
    const QString target = folder.filePath(finalName);
    const QString partial = folder.filePath(QStringLiteral(".") + finalName + kPartial);

    Handle source(database, SQLITE_OPEN_READONLY);
    // One read transaction: the copy and the counts it is checked against are the same moment,
    // while other copies of the program go on writing.
    source.exec("BEGIN", QStringLiteral("The database cannot be read"));
    const std::vector<TableCount> sourceCounts = countRows(source);
    try {
        {
            Handle copy(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            sqlite3_backup *job = sqlite3_backup_init(copy.db(), "main", source.db(), "main");
            if (!job)
                throw BackupError(QStringLiteral("The copy cannot start: %1").arg(copy.error()));
            int rc = SQLITE_OK;
            do {
                rc = sqlite3_backup_step(job, 256);
                if (progress)
                    progress(sqlite3_backup_pagecount(job) - sqlite3_backup_remaining(job),
                             sqlite3_backup_pagecount(job));
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    QThread::msleep(50);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(job);
            if (rc != SQLITE_DONE)
                throw BackupError(QStringLiteral("The copy failed: %1").arg(copy.error()));
            // A backup is one self-contained file, with no write-ahead log beside it.
            copy.exec("PRAGMA journal_mode=DELETE", QStringLiteral("The copy cannot be finished"));
            QStringList problems = problemsOf(copy);
            if (problems.isEmpty()) {
                const QString differ = countsDiffer(sourceCounts, countRows(copy));
                if (!differ.isEmpty())
                    problems << differ;
            }
            if (!problems.isEmpty())
                throw BackupError(QStringLiteral("The copy failed its check: %1")
                                      .arg(problems.join(QStringLiteral("; "))));
        }
        appendSeal(partial);
        syncFile(partial);
        writeChecksum(partial, target);
        if (!replaceName(partial, target))
            throw BackupError(QStringLiteral("The copy cannot be named %1.").arg(target));
        // The backup is the newest file of the folder, after its checksum: a listing by time
        // shows the backup first.
        std::error_code touched;
        std::filesystem::last_write_time(fsPath(target),
                                         std::filesystem::file_time_type::clock::now(), touched);
        syncFolder(folder.absolutePath());
    } catch (...) {
        QFile::remove(partial);
        QFile::remove(target + kChecksumSuffix);
        throw;
    }
    source.tryExec("COMMIT");

    BackupResult result;
    result.file = target;
    const QStringList all = backupsIn(folderPath);
    for (qsizetype i = std::max(keep, 1); i < all.size(); ++i) {
        if (QFile::remove(all.at(i))) {
            QFile::remove(all.at(i) + kChecksumSuffix);
            result.removed << all.at(i);
        }
    }
    return result;
}

QString restoreDatabase(const QString &database, const QString &backupFile)
{
    const QFileInfo databaseInfo(database);
    const QFileInfo backupInfo(backupFile);
    if (!backupInfo.isFile())
        throw BackupError(QStringLiteral("There is no backup at %1.").arg(backupFile));
    if (databaseInfo.exists() && databaseInfo.canonicalFilePath() == backupInfo.canonicalFilePath())
        throw BackupError(
            QStringLiteral("%1 is the database itself, not a backup of it.").arg(backupFile));
    const CheckReport check = verifyFile(backupFile);
    if (!check.ok())
        throw BackupError(
            QStringLiteral("The backup %1 failed its check, so nothing was changed: %2")
                .arg(backupFile, check.problems.join(QStringLiteral("; "))));

    const QDir folder = databaseInfo.absoluteDir();
    const QString stampText = stamp(QDateTime::currentDateTime());
    const QString incoming = database + QStringLiteral(".restoring");
    QFile::remove(incoming); // left by a restore that was stopped part-way

    QString aside;
    std::unique_ptr<Handle> current;
    if (databaseInfo.exists()) {
        current = std::make_unique<Handle>(database, SQLITE_OPEN_READWRITE);
        sqlite3_busy_timeout(current->db(), 0);
        // Every other connection to a database in write-ahead-log mode holds a shared lock on
        // it while open, so the exclusive lock is had only when nobody else has the file open;
        // exclusive locking mode keeps it until this connection closes.
        current->exec("PRAGMA locking_mode=EXCLUSIVE",
                      QStringLiteral("The database cannot be locked"));
        if (!current->tryExec("BEGIN EXCLUSIVE") || !current->tryExec("COMMIT"))
            throw BackupError(QStringLiteral(
                "The database is open in another copy of the program or another "
                "tool. Close it everywhere, then restore again; nothing was changed."));
        // Everything the write-ahead log holds goes into the file, and the log goes: the file
        // kept aside is whole by itself and no log can be replayed onto the restored file.
        current->exec("PRAGMA journal_mode=DELETE",
                      QStringLiteral("The database's log cannot be emptied"));
        aside = freeName(folder,
                         databaseInfo.fileName() + QStringLiteral(".before-restore-") + stampText,
                         QString());
        aside = folder.filePath(aside);
    }

    if (!QFile::copy(backupFile, incoming))
        throw BackupError(
            QStringLiteral("The backup cannot be copied beside the database (is the disk full?); "
                           "nothing was changed."));
    try {
        {
            // The seal belongs to the backup: the restored file ends with its last page, so
            // later writes never leave a stale seal behind.
            QFile copied(incoming);
            if (!copied.open(QIODevice::ReadWrite) || !copied.resize(unsealedSize(copied)))
                throw BackupError(QStringLiteral("The backup's copy cannot be prepared."));
        }
        {
            // The restored file starts in write-ahead-log mode as the program keeps it, so that
            // every copy that opens it holds it open visibly to a later restore.
            Handle restored(incoming, SQLITE_OPEN_READWRITE);
            restored.exec("PRAGMA journal_mode=WAL",
                          QStringLiteral("The backup's copy cannot be prepared"));
        }
        syncFile(incoming);
        if (!aside.isEmpty()) {
            std::error_code linkError;
            std::filesystem::create_hard_link(fsPath(database), fsPath(aside), linkError);
            if (linkError && !QFile::copy(database, aside))
                throw BackupError(
                    QStringLiteral("The current database cannot be kept aside as %1; nothing was "
                                   "changed.")
                        .arg(aside));
            syncFile(aside);
            // This connection's own emptied rollback journal goes when it closes.
            for (const QString &extra : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                if (QFileInfo::exists(database + extra) &&
                    !replaceName(database + extra, aside + extra))
                    throw BackupError(
                        QStringLiteral("%1 cannot be moved aside; nothing was changed.")
                            .arg(database + extra));
            }
        }
        if (!replaceName(incoming, database))
            throw BackupError(QStringLiteral(
                "The backup cannot take the database's name; the database is as it was."));
        syncFolder(folder.absolutePath());
    } catch (...) {
        QFile::remove(incoming);
        throw;
    }
    return aside;
}

QString workstationBackupFolder()
{
    return platform::openSettings()->value(QStringLiteral("Backups/Folder")).toString();
}

void setWorkstationBackupFolder(const QString &folder)
{
    auto settings = platform::openSettings();
    if (folder.trimmed().isEmpty())
        settings->remove(QStringLiteral("Backups/Folder"));
    else
        settings->setValue(QStringLiteral("Backups/Folder"), folder.trimmed());
    platform::syncSettings(*settings);
}

BackupSettings readBackupSettings(const QString &database)
{
    BackupSettings settings;
    QString shared;
    try {
        Handle db(database, SQLITE_OPEN_READONLY);
        if (hasTable(db, QStringLiteral("ZENTRO_META"))) {
            auto value = [&](int id) {
                return db
                    .column(QStringLiteral("SELECT META_VALUE FROM ZENTRO_META WHERE META_ID = %1")
                                .arg(id))
                    .value(0);
            };
            shared = value(kMetaBackupFolder).trimmed();
            bool ok = false;
            const int keep = value(kMetaBackupKeep).toInt(&ok);
            if (ok && keep > 0)
                settings.keep = keep;
            const int days = value(kMetaBackupWarnDays).toInt(&ok);
            if (ok && days > 0)
                settings.warnAfterDays = days;
        }
    } catch (const BackupError &) {
        // No readable database: the defaults stand, and the backup itself says what is wrong.
    }
    const QString own = workstationBackupFolder();
    settings.folder = !own.isEmpty() ? own
                      : !shared.isEmpty()
                          ? shared
                          : QFileInfo(database).absoluteDir().filePath(QStringLiteral("Backups"));
    return settings;
}

} // namespace corvane::backup
