#include "Upgrade.h"

#include "SqliteHandle.h"
#include "Substances.h"
#include "data/DispensingLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace corvane::initdb {

namespace {

// Writes a consistent copy of the database at path (its log included) to a new file, read
// through a connection of its own: the upgrade's connection holds the write lock meanwhile, so
// what is copied is what the upgrade starts from.
void copyDatabase(const QString &path, const QString &copy)
{
    Database source(path);
    Database target(copy);
    sqlite3_backup *backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup)
        throw InitDbError("cannot copy the database to " + copy.toStdString() + ": " +
                          sqlite3_errmsg(target.handle()));
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(target.handle());
        target.close();
        QFile::remove(copy);
        throw InitDbError("cannot copy the database to " + copy.toStdString() + ": " + message);
    }
    target.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
}

QString copyPathFor(const QFileInfo &file)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    return file.absolutePath() + QLatin1Char('/') + file.completeBaseName() +
           QStringLiteral("-before-upgrade-") + stamp + suffix;
}

} // namespace

UpgradeOutcome upgradeDatabase(const QString &path, const QList<TSchemaStep> &steps)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw InitDbError(path.toStdString() + " does not exist");
    if (!file.isFile())
        throw InitDbError(path.toStdString() + " is not a file");
    const std::string notOurs = path.toStdString() + " is not a Corvane database";

    Database db(file.absoluteFilePath());
    sqlite3_busy_timeout(db.handle(), 5000);
    UpgradeOutcome outcome;
    std::int64_t tables = 0;
    try {
        tables = db.scalar("select count(*) from sqlite_master where type = 'table' and name "
                           "in ('ZENTRO_META', 'SCRIPTS', 'PATIENTINFO')");
        outcome.from = int(db.scalar("PRAGMA user_version"));
    } catch (const InitDbError &error) {
        // A file SQLite cannot read at all, or one it cannot read now.
        throw InitDbError(notOurs + " (" + error.what() + ")");
    }
    if (tables != 3)
        throw InitDbError(notOurs);
    outcome.to = steps.isEmpty() ? 0 : steps.constLast().Version;
    if (outcome.from > outcome.to)
        throw InitDbError(path.toStdString() + " was made for a newer program (version " +
                          std::to_string(outcome.from) + "; this one knows " +
                          std::to_string(outcome.to) + ")");
    if (outcome.from == outcome.to)
        return outcome;

    // Other workstations may read meanwhile but not write; the copy is what the file held
    // when the upgrade began.
    try {
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const InitDbError &error) {
        throw InitDbError(path.toStdString() +
                          " is being written by another workstation; try again when it is "
                          "free (" +
                          error.what() + ")");
    }
    outcome.copy = copyPathFor(file);
    try {
        if (QFileInfo::exists(outcome.copy))
            throw InitDbError(outcome.copy.toStdString() + " already exists");
        copyDatabase(file.absoluteFilePath(), outcome.copy);
    } catch (...) {
        db.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    const TSchemaStep *current = nullptr;
    try {
        for (const TSchemaStep &step : steps) {
            if (step.Version <= outcome.from)
                continue;
            current = &step;
            db.exec(step.Sql);
        }
        current = nullptr;
        fillKnownSubstances(db);
        // The dispensing record starts with what the file holds: every change recorded so far
        // that no seal covers yet is sealed in the upgrade's name.
        if (dispensinglog::isKept(db.handle()))
            dispensinglog::sealSince(
                db.handle(), db.scalar("SELECT coalesce(max(LOG_ID), 0) FROM DISPENSING_LOG"),
                QStringLiteral("corvane-initdb --upgrade"));
        if (db.scalar("select count(*) from pragma_foreign_key_check") != 0)
            throw InitDbError("the upgraded data break a foreign key (run PRAGMA "
                              "foreign_key_check on the copy to see where)");
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(outcome.to));
        db.exec(QStringLiteral("COMMIT"));
    } catch (const InitDbError &error) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        const std::string where = current ? "step " + std::to_string(current->Version) + " (" +
                                                current->Name.toStdString() + ") failed: "
                                          : std::string();
        throw InitDbError(where + error.what() + "\nNothing was changed; " + path.toStdString() +
                          " is as it was (a copy is at " + outcome.copy.toStdString() + ").");
    }
    return outcome;
}

} // namespace corvane::initdb
