#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Lets test failures show QString values as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace corvane::initdb {
enum class Content;
}

namespace corvane::test {

// Points the program's data folder (CORVANE_DATA_DIR) and its per-user settings
// (XDG_CONFIG_HOME) at a fresh temporary folder for the lifetime of the object, so that no
// test touches the real user's files.
class TempDataFolder
{
public:
    TempDataFolder();
    ~TempDataFolder();
    TempDataFolder(const TempDataFolder &) = delete;
    TempDataFolder &operator=(const TempDataFolder &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // The database path the program will look for.
    QString databasePath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_savedDataDir;
    QByteArray m_savedConfigHome;
};

// Writes a fresh database at path with the given content and returns the path.
QString makeDatabase(const QString &path, initdb::Content content);

// A database made once per test program and copied for each test that asks for it: building
// the demo pharmacy is cheap, but copying a finished file is cheaper still.
QString copyOfDemoDatabase(const QString &targetPath);

} // namespace corvane::test

struct sqlite3;

namespace corvane::test {

// A plain connection for checking what a database file holds, independent of the program's
// own data layer. Foreign keys are enforced, as the program runs.
class SqlFile
{
public:
    explicit SqlFile(const QString &path);
    ~SqlFile();
    SqlFile(const SqlFile &) = delete;
    SqlFile &operator=(const SqlFile &) = delete;

    // Runs statements; returns SQLite's primary result code (0 on success).
    int exec(const QString &sql);
    // The message of the last failure.
    QString errorMessage() const;
    // First column of the first row as text (empty when there is no row); throws on failure.
    QString text(const QString &sql);
    long long integer(const QString &sql) { return text(sql).toLongLong(); }
    // Prepares (without running) one statement; returns the message of a failure, or empty.
    QString prepareError(const QString &sql);

private:
    sqlite3 *m_db = nullptr;
};

} // namespace corvane::test
