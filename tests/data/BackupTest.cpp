// Backups, their checks and restores, through the library and through corvane-admin.
#include "data/Backup.h"
#include "common/TestDatabase.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corvane;
using namespace corvane::backup;

namespace {

class BackupTest : public ::testing::Test
{
protected:
    // Each test gets its own copy of the demo database, at the path the program looks for inside
    // the temporary data folder.
    void SetUp() override { database = test::copyOfDemoDatabase(data.databasePath()); }

    // Backups go into a Backups subfolder of the same temporary folder.
    QString folder() const { return data.filePath(QStringLiteral("Backups")); }

    // Runs corvane-admin with the test's database; returns its exit code.
    int admin(const QStringList &arguments, QString *output = nullptr)
    {
        QProcess process;
        // Merged channels put standard error into the same output, so any message the tool prints
        // can be searched.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // QStringLiteral needs a literal, so CORVANE_ADMIN_PATH must expand to one. The test's
        // database is always passed before the command's own arguments.
        process.start(QStringLiteral(CORVANE_ADMIN_PATH),
                      QStringList{QStringLiteral("--database"), database} + arguments);
        process.waitForFinished(60000);
        if (output)
            *output = QString::fromUtf8(process.readAll());
        return process.exitCode();
    }

    test::TempDataFolder data;
    QString database;
};

// XORs the byte at offset with a non-zero mask, so the byte always changes while the file keeps
// its size. ASSERT inside a void helper only returns from the helper.
void flipByte(const QString &path, qint64 offset)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    char byte = 0;
    file.getChar(&byte);
    file.seek(offset);
    // getChar moved one byte forward, so the position is moved back to write over the same byte.
    file.putChar(char(byte ^ 0x5a));
}

// A writer thread inserts marker rows in write-ahead log mode while backupDatabase runs. The
// backup must pass verifyFile, hold between 20 rows and the writer's final count, and use the
// delete journal mode.
TEST_F(BackupTest, BackupIsACheckedSnapshotWhileAnotherConnectionWrites)
{
    // Another copy of the program writes change-log rows as fast as it can meanwhile.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        test::SqlFile other(database);
        // WAL lets the writer commit while the backup reads, and the busy timeout makes it wait up
        // to 5000 ms for a lock instead of failing at once. Failed inserts are not counted.
        other.exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000"));
        while (!stop) {
            if (other.exec(QStringLiteral("INSERT INTO logheaders (TABLENAME, RECORD_ID, ACTION) "
                                          "VALUES ('X', 1, 'I')")) == 0)
                ++written;
        }
    });
    // The backup starts only after at least 20 inserts have committed, which gives the copy a
    // known lower bound.
    while (written < 20)
        QThread::msleep(1);
    BackupResult result;
    ASSERT_NO_THROW(result = backupDatabase(database, folder(), 30));
    // The stop flag is set only after the backup returns, so writes go on for its whole length.
    stop = true;
    writer.join();

    const CheckReport report = verifyFile(result.file);
    EXPECT_TRUE(report.ok()) << report.problems.join(QLatin1Char('\n')).toStdString();
    const long long inCopy =
        test::SqlFile(result.file)
            .integer(QStringLiteral("SELECT count(*) FROM logheaders WHERE TABLENAME = 'X'"));
    // The upper bound is read after join, so it counts every insert the writer committed.
    EXPECT_GE(inCopy, 20);
    EXPECT_LE(inCopy, written.load());
    // A backup is one file: no log beside it to lose.
    EXPECT_EQ(test::SqlFile(result.file).text(QStringLiteral("PRAGMA journal_mode")),
              QStringLiteral("delete"));
}

// With 2 kept, three backups leave the two newest, and the oldest one's checksum file goes with
// it.
TEST_F(BackupTest, OldestBackupsBeyondTheNumberKeptAreRemoved)
{
    QStringList made;
    for (int i = 0; i < 3; ++i)
        made << backupDatabase(database, folder(), 2).file;
    const QStringList kept = backupsIn(folder());
    ASSERT_EQ(kept.size(), 2);
    // backupsIn lists the newest first: made.at(2) is the last backup made.
    EXPECT_EQ(kept, (QStringList{made.at(2), made.at(1)}));
    EXPECT_FALSE(QFile::exists(made.at(0) + QStringLiteral(".sha256")));
}

TEST_F(BackupTest, VerifyFindsAFlippedByteAndADamagedStructure)
{
    const QString file = backupDatabase(database, folder(), 30).file;
    EXPECT_TRUE(verifyFile(file).ok());

    // A byte inside a row's text: the structure is whole, the checksum is not.
    const QString changed = data.filePath(QStringLiteral("changed.db3"));
    QFile::copy(file, changed);
    QFile::copy(file + QStringLiteral(".sha256"), changed + QStringLiteral(".sha256"));
    // Half the file size plus 100 lands in the middle of the file, well past its start.
    flipByte(changed, QFileInfo(changed).size() / 2 + 100);
    EXPECT_FALSE(verifyFile(changed).ok());

    // The same under another name, without the checksum file: the backup's own seal tells.
    const QString renamed = data.filePath(QStringLiteral("renamed.db3"));
    // Only the database is copied, not its .sha256 file.
    QFile::copy(file, renamed);
    EXPECT_TRUE(verifyFile(renamed).ok());
    flipByte(renamed, QFileInfo(renamed).size() / 2 + 100);
    const CheckReport sealed = verifyFile(renamed);
    EXPECT_TRUE(sealed.problems.join(QLatin1Char(' ')).contains(QStringLiteral("seal")))
        << sealed.problems.join(QLatin1Char(';')).toStdString();

    // A page header wrecked: the database check itself fails, with no checksum to help.
    const QString wrecked = data.filePath(QStringLiteral("wrecked.db3"));
    QFile::copy(file, wrecked);
    // Nineteen bytes are flipped, at offsets 4096, 8192 and so on up to 77824.
    for (qint64 page = 1; page < 20; ++page)
        flipByte(wrecked, page * 4096);
    EXPECT_FALSE(verifyFile(wrecked).ok());

    // A file that does not exist is expected to give a failed report rather than an exception.
    EXPECT_FALSE(verifyFile(data.filePath(QStringLiteral("missing.db3"))).ok());

    QString output;
    // The verify command exits 1 and mentions the checksum for a changed file, and exits 0 for the
    // intact backup.
    EXPECT_EQ(admin({QStringLiteral("verify"), changed}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("checksum"))) << output.toStdString();
    EXPECT_EQ(admin({QStringLiteral("verify"), file}), 0);
}

TEST_F(BackupTest, RestoreKeepsTheCurrentFileAsideAndRefusesABadBackup)
{
    const QString file = backupDatabase(database, folder(), 30).file;
    // Counts the rows marked CHANGED: 5 means the edit made after the backup is present, 0 means
    // the backup's state.
    auto changedRows = [](const QString &path) {
        return test::SqlFile(path).integer(
            QStringLiteral("SELECT count(*) FROM SCRIPTS WHERE DIRECTIONS = 'CHANGED'"));
    };
    ASSERT_EQ(test::SqlFile(database).exec(
                  QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'CHANGED' WHERE SCRIPT_ID IN "
                                 "(SELECT SCRIPT_ID FROM SCRIPTS LIMIT 5)")),
              0);

    const QString bad = data.filePath(QStringLiteral("bad.db3"));
    QFile::copy(file, bad);
    QFile::copy(file + QStringLiteral(".sha256"), bad + QStringLiteral(".sha256"));
    flipByte(bad, QFileInfo(bad).size() / 2);
    // A backup that fails its checks is refused with BackupError, and the live database keeps its
    // 5 changed rows.
    EXPECT_THROW(restoreDatabase(database, bad), BackupError);
    EXPECT_EQ(changedRows(database), 5);

    // restoreDatabase returns where the replaced database was set aside, and that file still holds
    // the 5 changed rows.
    const QString aside = restoreDatabase(database, file);
    EXPECT_EQ(changedRows(database), 0);
    EXPECT_EQ(changedRows(aside), 5);
    // No temporary .restoring file is left behind after a restore.
    EXPECT_FALSE(QFile::exists(database + QStringLiteral(".restoring")));

    // The restored file carries no seal of its own that later writes could leave stale.
    ASSERT_EQ(test::SqlFile(database).exec(
                  QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'AFTER' WHERE SCRIPT_ID IN "
                                 "(SELECT SCRIPT_ID FROM SCRIPTS LIMIT 5)")),
              0);
    // Verifying after a later write must still pass, so the restored file carries nothing that
    // flags such writes as damage.
    const CheckReport restored = verifyFile(database);
    EXPECT_TRUE(restored.ok()) << restored.problems.join(QLatin1Char(';')).toStdString();
}

TEST_F(BackupTest, RestoreIsRefusedWhileTheProgramHasTheDatabaseOpen)
{
    // While a connection opened the way the program opens it is in use, the admin restore is
    // expected to exit 1 with a message. Once that connection is destroyed at the end of the
    // block, the same restore exits 0.
    const QString file = backupDatabase(database, folder(), 30).file;
    {
        SqliteConnection program;
        program.open(database);
        program.useWriteAheadLog();
        TZQuery query(&program);
        query.SetSQL(QStringLiteral("SELECT count(*) FROM SCRIPTS"));
        query.Open();
        query.Close();
        QString output;
        EXPECT_EQ(admin({QStringLiteral("restore"), file}, &output), 1);
        EXPECT_TRUE(output.contains(QStringLiteral("open in another copy")))
            << output.toStdString();
    }
    EXPECT_EQ(admin({QStringLiteral("restore"), file}), 0);
}

// A backup or restore killed at any moment leaves the database and the earlier backups whole,
// and no half-written file that looks like a backup.
TEST_F(BackupTest, KilledBackupOrRestoreLeavesEverythingWhole)
{
    const QString first = backupDatabase(database, folder(), 30).file;
    // Kill delays from 0 to 40 ms make the kill land at different stages of each command,
    // including before it has done anything.
    for (const int delayMs : {0, 2, 5, 10, 20, 40}) {
        for (const QString &verb : {QStringLiteral("backup"), QStringLiteral("restore")}) {
            QProcess process;
            QStringList arguments{QStringLiteral("--database"), database, verb};
            // backup takes the target folder after --to; restore takes the first backup's path.
            arguments << (verb == QLatin1String("backup")
                              ? QStringList{QStringLiteral("--to"), folder()}
                              : QStringList{first});
            process.start(QStringLiteral(CORVANE_ADMIN_PATH), arguments);
            ASSERT_TRUE(process.waitForStarted());
            QThread::msleep(delayMs);
            // On Unix QProcess::kill sends SIGKILL, so the tool gets no chance to clean up.
            process.kill();
            process.waitForFinished();

            const CheckReport current = verifyFile(database);
            EXPECT_TRUE(current.ok())
                << verb.toStdString() << " killed after " << delayMs
                << " ms: " << current.problems.join(QLatin1Char(';')).toStdString();
            // Every backup in the folder must also verify, including any that a killed backup
            // managed to finish.
            for (const QString &backup : backupsIn(folder()))
                EXPECT_TRUE(verifyFile(backup).ok()) << backup.toStdString();
        }
    }
    // The next backup clears what a killed one left.
    backupDatabase(database, folder(), 30);
    // QDir::Hidden is included so that partial files whose names start with a dot are counted too.
    EXPECT_TRUE(QDir(folder())
                    .entryList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

// Exit code 2 means bad usage: no command, verify without a file, restore with two files, or an
// unknown command. Code 1 is a failed command, such as restoring a missing file, and 0 is success.
TEST_F(BackupTest, AdminSaysBadUsage)
{
    EXPECT_EQ(admin({}), 2);
    EXPECT_EQ(admin({QStringLiteral("verify")}), 2);
    EXPECT_EQ(admin({QStringLiteral("restore"), QStringLiteral("a"), QStringLiteral("b")}), 2);
    EXPECT_EQ(admin({QStringLiteral("frobnicate")}), 2);
    EXPECT_EQ(admin({QStringLiteral("restore"), data.filePath(QStringLiteral("none.db3"))}), 1);
    QString output;
    EXPECT_EQ(admin({QStringLiteral("backup"), QStringLiteral("--to"), folder()}, &output), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("backup written and checked")))
        << output.toStdString();
}

} // namespace
