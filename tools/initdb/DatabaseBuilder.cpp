#include "DatabaseBuilder.h"

#include "DemoData.h"
#include "SqliteHandle.h"
#include "data/DispensingLog.h"
#include "data/SchemaVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <filesystem>
#include <list>
#include <memory>
#include <system_error>

namespace corvane::initdb {

namespace {

QString resourceText(const QString &name)
{
    QFile file(QStringLiteral(":/db/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw InitDbError("missing built-in resource " + name.toStdString());
    return QString::fromUtf8(file.readAll());
}

void fill(Database &db, const BuildOptions &options)
{
    db.exec(QStringLiteral("BEGIN"));
    db.exec(resourceText(QStringLiteral("schema.sql")));
    // A fresh file has the structure the last upgrade step reaches.
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(CurrentSchemaVersion()));
    if (options.content != Content::SchemaOnly)
        addDemoData(db);
    if (options.content == Content::Synthetic)
        addSyntheticData(db, options);
    // The dispensing record starts with what the file was made with.
    dispensinglog::sealSince(db.handle(), 0, QStringLiteral("corvane-initdb"));
    db.exec(QStringLiteral("COMMIT"));
}

void verify(Database &db)
{
    if (db.scalar("select count(*) from pragma_foreign_key_check") != 0)
        throw InitDbError("the prepared data break a foreign key (run PRAGMA foreign_key_check)");
}

} // namespace

// Writes the layouts of one built-in folder as a layout archive (name.zip). The archive is the
// program's own: it is always replaced, while layouts the pharmacy changed live beside it as
// loose files, which are found first.
void writeLayoutArchive(const QString &sourceFolder, const QString &archive)
{
    const QString partial = archive + QStringLiteral(".partial");
    QFile::remove(partial);
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw InitDbError("cannot write " + archive.toStdString());
    std::list<QByteArray> contents; // kept until the archive is written
    bool ok = true;
    for (const QString &name : QDir(sourceFolder).entryList(QDir::Files, QDir::Name)) {
        QFile file(QDir(sourceFolder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            ok = false;
            break;
        }
        contents.push_back(file.readAll());
        zip_source_t *source =
            zip_source_buffer(zip, contents.back().constData(), zip_uint64_t(contents.back().size()), 0);
        if (!source ||
            zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            ok = false;
            break;
        }
    }
    if (!ok || zip_close(zip) != 0) {
        // A failed close leaves the handle open.
        zip_discard(zip);
        QFile::remove(partial);
        throw InitDbError("cannot write " + archive.toStdString());
    }
    QFile::remove(archive);
    if (!QFile::rename(partial, archive)) {
        QFile::remove(partial);
        throw InitDbError("cannot write " + archive.toStdString());
    }
    QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                       QFile::ReadOther);
}

void layOutReports(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw InitDbError("cannot create the folder " + folder.toStdString());
    // Each built-in folder of layouts is a module's layout archive.
    for (const QString &name : QDir(QStringLiteral(":/reports")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        writeLayoutArchive(QStringLiteral(":/reports/") + name,
                           QDir(folder).filePath(name + QStringLiteral(".zip")));
    // Layouts and lists the pharmacy may have changed are kept; missing ones are added.
    for (const QString &name : QDir(QStringLiteral(":/reports")).entryList(QDir::Files)) {
        const QString target = QDir(folder).filePath(name);
        if (QFile::exists(target))
            continue;
        if (!QFile::copy(QStringLiteral(":/reports/") + name, target))
            throw InitDbError("cannot write " + target.toStdString());
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);
    }
}

void buildDatabase(const QString &path, const BuildOptions &options)
{
    const QFileInfo target(path);
    if (target.exists() && !options.force)
        throw InitDbError(path.toStdString() + " already exists; use --force to replace it");
    if (target.exists() && !target.isFile())
        throw InitDbError(path.toStdString() + " exists and is not a file");
    if (!QDir().mkpath(target.absolutePath()))
        throw InitDbError("cannot create the folder " + target.absolutePath().toStdString());

    const QString partial = target.absoluteFilePath() + QStringLiteral(".partial");
    QFile::remove(partial);
    try {
        Database db(partial);
        // The temporary file is thrown away on any failure, so it needs no journal.
        db.exec(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
                               "PRAGMA foreign_keys = 1; PRAGMA cache_size = -200000"));
        fill(db, options);
        if (options.content != Content::SchemaOnly)
            addDemoOverrides(db, partial);
        verify(db);
        // Write-ahead logging, so that readers on other workstations never block a save.
        db.exec(QStringLiteral("ANALYZE; PRAGMA journal_mode = WAL"));
        db.close();
    } catch (...) {
        QFile::remove(partial);
        throw;
    }

    // The old file's log belongs to the old file: left beside the new one it would be
    // replayed into it.
    const QString full = target.absoluteFilePath();
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(full + suffix) && !QFile::remove(full + suffix)) {
            QFile::remove(partial);
            throw InitDbError("cannot remove " + (full + suffix).toStdString());
        }
    }
    // Renamed over the old file in one step: the path always holds a whole database.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(partial.toStdU16String()),
                            std::filesystem::path(full.toStdU16String()), error);
    if (error) {
        QFile::remove(partial);
        throw InitDbError("cannot write " + path.toStdString() + ": " + error.message());
    }
    layOutReports(target.absolutePath() + QStringLiteral("/Reports"));
}

} // namespace corvane::initdb
