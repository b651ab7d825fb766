/*
 * Keeps each test's files and databases apart from the user's and from other tests. TempDataFolder
 * points the program's data folder and XDG_CONFIG_HOME at a fresh temporary folder, and puts back
 * the earlier values when it is destroyed. copyOfDemoDatabase builds the demo database once per
 * process and copies it to each target. SqlFile opens a database file directly through SQLite to
 * run statements and read single values. Because environment variables are process-wide, only one
 * TempDataFolder at a time gives a predictable result.
 */
#include "TestDatabase.h"

#include "data/ProductDescription.h"
#include "initdb/DatabaseBuilder.h"
#include "platform/AppFolders.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace corvane::test {

namespace {

// qgetenv returns a null array for a variable that was not set, so that case is unset again rather
// than set to an empty value.
void setOrUnset(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

TempDataFolder::TempDataFolder()
    : m_savedDataDir(qgetenv(platform::kDataDirVariable))
    , m_savedConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    // QTemporaryDir creates its folder in the constructor; if that failed, this throws before any
    // variable is changed.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    // Both variables are set only after both subfolders exist.
    qputenv(platform::kDataDirVariable, m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
}

TempDataFolder::~TempDataFolder()
{
    // Restoring here makes the redirect last exactly as long as the object.
    setOrUnset(platform::kDataDirVariable, m_savedDataDir);
    setOrUnset("XDG_CONFIG_HOME", m_savedConfigHome);
}

QString TempDataFolder::databasePath() const
{
    return platform::databasePath();
}

QString makeDatabase(const QString &path, initdb::Content content)
{
    initdb::BuildOptions options;
    options.content = content;
    options.force = true;
    initdb::buildDatabase(path, options);
    return path;
}

QString copyOfDemoDatabase(const QString &targetPath)
{
    // Static, so the cache folder and the demo file in it live until the program exits, shared by
    // all tests.
    static QTemporaryDir cache;
    // The tests of other things dispense without the pack check the demonstration pharmacy
    // asks for; the check's own tests switch it on.
    static const QString demo = [] {
        const QString made =
            makeDatabase(cache.filePath(QStringLiteral("demo.db3")), initdb::Content::Demo);
        if (SqlFile(made).exec(QStringLiteral(
                "UPDATE ZENTRO_META SET META_VALUE = '0' WHERE META_ID = 1005")) != 0)
            throw std::runtime_error("cannot switch the pack check off in the demo database");
        return made;
    }();
    // QFile::copy will not overwrite an existing file, so any earlier file at the target is
    // removed first.
    QFile::remove(targetPath);
    if (!QFile::copy(demo, targetPath))
        throw std::runtime_error("cannot copy the demo database to " + targetPath.toStdString());
    // Owner read and write are set on the copy so that it can be written to.
    QFile::setPermissions(targetPath, QFile::ReadOwner | QFile::WriteOwner);
    return targetPath;
}

} // namespace corvane::test

#include <sqlite3.h>

namespace corvane::test {

SqlFile::SqlFile(const QString &path)
{
    // A failed open can still give a handle holding the error, so the message is read before the
    // handle is closed.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        const std::string message = sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + message);
    }
    sqlite3_exec(m_db, "PRAGMA foreign_keys = 1", nullptr, nullptr, nullptr);
    corvane::RegisterProductDescription(m_db);
}

SqlFile::~SqlFile()
{
    sqlite3_close_v2(m_db);
}

int SqlFile::exec(const QString &sql)
{
    // Masking with 0xff keeps the low eight bits, which turns an extended result code into its
    // primary code; SQLITE_OK stays 0.
    return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) & 0xff;
}

QString SqlFile::errorMessage() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

QString SqlFile::text(const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db) + (": " + sql.toStdString()));
    QString result;
    // Steps once only: the first column of the first row is read and the rest of the result is
    // discarded.
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    // The statement is finalised before the throw so it is not leaked, and the message is still
    // read from the connection.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db) + (": " + sql.toStdString()));
    return result;
}

QString SqlFile::prepareError(const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    // Preparing checks the statement's syntax and the names it uses without running it.
    const int rc = sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK ? QString() : errorMessage();
}

} // namespace corvane::test
