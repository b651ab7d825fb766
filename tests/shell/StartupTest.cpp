// How the built program starts or refuses to.
#include "common/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// The settings file's place inside the temporary folder; every refusal asserts that nothing was
// created here, so a start that writes settings before refusing the database fails the test.
QString settingsFile(const TempDataFolder &folder)
{
    return folder.filePath(QStringLiteral("config/Halvern/Corvane.conf"));
}

// The built program against prepared data folders: what it refuses, with which exit code, and
// that a refusal writes neither settings nor database.
class StartupTest : public ::testing::Test
{
protected:
    // A fresh temporary folder per test, so one test's database or settings never reach another;
    // the cases of one test share it, which is why each case removes the database first.
    TempDataFolder folder;

    // Runs the program (through setpriv when prefix is given) and returns its exit code.
    int run(QString *errors, const QStringList &prefix = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start with no display, so the test reaches the
        // database checks on a build machine.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        // With a prefix, setpriv is started and the program path has to be the last item of that
        // prefix, as the read-only test builds it.
        if (prefix.isEmpty())
            process.start(QStringLiteral(CORVANE_PROGRAM_PATH), {});
        else
            process.start(QStringLiteral("setpriv"), prefix);
        // With standard input closed, anything the program reads from it ends at once instead of
        // waiting until the timeout.
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) {
            // The second wait collects the killed process before the QProcess object is destroyed.
            process.kill();
            process.waitForFinished();
            return -1;
        }
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitCode();
    }

    // A missing or unreadable file gives an empty array, so the "missing file" case compares equal
    // before and after as long as nothing is created.
    QByteArray databaseBytes() const
    {
        QFile file(folder.databasePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(StartupTest, RefusalsAndTheirExitCodes)
{
    // Only prepare differs between cases; message is a piece that stderr must contain, not the
    // whole text.
    struct Case
    {
        const char *name;
        std::function<void(const QString &path)> prepare;
        int exitCode;
        const char *message;
    } cases[] = {
        {"missing file", [](const QString &) {}, 1, "Database file not found - cannot continue"},
        {"not a database",
         [](const QString &path) {
             // 2048 bytes of 'z', with no SQLite header, get the same message as an empty file.
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray(2048, 'z'));
         },
         1, "The file is not a Corvane database - cannot continue"},
        {"empty file",
         [](const QString &path) {
             // Opening for writing creates a file of zero bytes, which is refused differently from
             // an absent one.
             QFile file(path);
             file.open(QIODevice::WriteOnly);
         },
         1, "The file is not a Corvane database - cannot continue"},
        {"newer version required",
         [](const QString &path) {
             corvane::test::copyOfDemoDatabase(path);
             // The expected message shows both versions, so this case also pins the program's own
             // version at 1.0.0.0.
             SqlFile(path).exec(QStringLiteral(
                 "UPDATE ZENTRO_META SET META_VALUE = '9.0.0.0' WHERE META_ID = 30005"));
         },
         1, "Minimum version required is - 9.0.0.0 / Your version is - 1.0.0.0"},
        {"tax id gap",
         [](const QString &path) {
             corvane::test::copyOfDemoDatabase(path);
             // The trigger is dropped before the DELETE so that the DELETE can leave TAXID 1
             // missing.
             SqlFile(path).exec(QStringLiteral(
                 "DROP TRIGGER TaxCodes_delete_no_gap; DELETE FROM TaxCodes WHERE TAXID = 1"));
         },
         1, "Inconsistent tax id numbers - cannot proceed"},
        {"missing table",
         [](const QString &path) {
             corvane::test::copyOfDemoDatabase(path);
             // With these objects gone, the file gets the "not a Corvane database" message rather
             // than the message that lists what is lacking.
             SqlFile(path).exec(QStringLiteral(
                 "DROP TABLE REPORTOPTIONS; DROP VIEW Zentro_Meta_view; DROP TABLE ZENTRO_META"));
         },
         1, "The file is not a Corvane database - cannot continue"},
        {"older schema",
         [](const QString &path) {
             corvane::test::copyOfDemoDatabase(path);
             // Only SQLite's user_version changes; the expected text ends with the upgrade command
             // the user is told to run.
             SqlFile(path).exec(QStringLiteral("PRAGMA user_version = 1"));
         },
         1, "- cannot continue.\nBring it up to date with:\n  corvane-initdb --upgrade"},
        {"newer schema",
         [](const QString &path) {
             corvane::test::copyOfDemoDatabase(path);
             // The message is cut before the program's own schema number, so the case doesn't
             // change when that number does.
             SqlFile(path).exec(QStringLiteral("PRAGMA user_version = 99"));
         },
         1, "The database was made for a newer program (version 99; this program knows "},
        {"missing view",
         [](const QString &path) {
             corvane::test::copyOfDemoDatabase(path);
             // One message must name both the missing view and the missing table, in this order.
             SqlFile(path).exec(QStringLiteral("DROP VIEW PATIENTS_VIEW; DROP TABLE LOGDETAIL"));
         },
         1, "The database lacks what this program needs (view PATIENTS_VIEW, table LOGDETAIL)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case relies on this: its prepare does nothing, so the database must be absent.
        QFile::remove(folder.databasePath());
        c.prepare(folder.databasePath());
        // Taken after prepare, so it holds the file exactly as the program is given it.
        const QByteArray before = databaseBytes();
        QString errors;
        EXPECT_EQ(run(&errors), c.exitCode) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << errors.toStdString();
        // "atabase" matches both "Database" and "database". For example, "Inconsistent tax id
        // numbers" and the older-schema text contain neither, so the path is not looked for there.
        if (QByteArray(c.message).contains("atabase")) { // the file looked at, on its own line
            EXPECT_TRUE(
                errors.contains(QLatin1Char('\n') + folder.databasePath() + QLatin1Char('\n')))
                << errors.toStdString();
        }
        EXPECT_EQ(databaseBytes(), before);
        EXPECT_FALSE(QFile::exists(settingsFile(folder)));
    }
}

// A database the user cannot write is refused at start, in plain words, untouched.
TEST_F(StartupTest, ReadOnlyDatabaseIsRefused)
{
    const QString path = folder.databasePath();
    corvane::test::copyOfDemoDatabase(path);
    // With the rollback journal, the database file is the only file involved, so its permissions
    // alone decide the outcome. The ASSERT stops the test if the mode did not change.
    SqlFile(path).exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    ASSERT_EQ(SqlFile(path).text(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));

    // Read-only to the user who runs the program; root reads through file modes, so the
    // program is run as an ordinary user there.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QStringList prefix;
    // An effective uid of 0 reads and writes regardless of file modes, so the program has to run
    // under another uid.
    if (geteuid() == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "setpriv is needed to run the program as an ordinary user";
        // Walks up from the database's folder toward "/" and gives others read and search rights
        // on each folder under the temp path. Without this, the ordinary user could not reach the
        // file. Folders outside the temp path stay as they are.
        for (QString dir = QFileInfo(path).absolutePath(); dir != QStringLiteral("/");
             dir = QFileInfo(dir).absolutePath())
            if (dir.startsWith(QDir::tempPath() + QLatin1Char('/')))
                QFile::setPermissions(dir,
                                      QFile::permissions(dir) | QFile::ReadOther | QFile::ExeOther);
        // Sets both the real and effective uid and gid to 65534 and drops supplementary groups, so
        // no group can grant write access. The program path comes last, because run() passes the
        // whole list to setpriv.
        prefix = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QStringLiteral(CORVANE_PROGRAM_PATH)};
    }
    const QByteArray before = databaseBytes();
    QString errors;
    EXPECT_EQ(run(&errors, prefix), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("cannot be written from this workstation")))
        << errors.toStdString();
    // A plain refusal, not the generic error text, is expected.
    EXPECT_FALSE(errors.contains(QLatin1String("application error"))) << errors.toStdString();
    EXPECT_EQ(databaseBytes(), before);
}

} // namespace
