// What the program says at start about the dispensing record and the backups, and its backup
// at close.
#include "shell/RecordsCare.h"
#include "common/TestDatabase.h"
#include "data/Backup.h"
#include "data/Connection.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Every test works on a fresh copy of the demo database with an open connection.
class RecordsCareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database = test::copyOfDemoDatabase(data.databasePath());
        connection.open(database);
    }
    QString defaultFolder() const
    {
        // The backups are expected in a "Backups" folder beside the database file.
        return QFileInfo(database).absoluteDir().filePath(QStringLiteral("Backups"));
    }

    test::TempDataFolder data;
    QString database;
    SqliteConnection connection;
};

TEST_F(RecordsCareTest, StartWarnsOfABrokenRecordAStaleBackupAndAMissingFolder)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A fresh copy gives no warning at start.
    EXPECT_TRUE(RecordsWarningsAtStart(connection, database, now).isEmpty());

    // A backup eight days old, with a week as the limit.
    const QString made = backup::backupDatabase(database, defaultFolder()).file;
    // The rename alone makes the backup count as eight days old, so its age is taken from the
    // stamp in the file name. Eight days against a limit of a week gives one warning.
    const QString old =
        QDir(defaultFolder())
            .filePath(QStringLiteral("Corvane-%1.db3")
                          .arg(now.addDays(-8).toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
    ASSERT_TRUE(QFile::rename(made, old));
    QStringList warnings = RecordsWarningsAtStart(connection, database, now);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("The newest backup is 8 days old")));

    // A workstation folder that does not exist gives one warning that names it.
    backup::setWorkstationBackupFolder(data.filePath(QStringLiteral("usb-stick")));
    warnings = RecordsWarningsAtStart(connection, database, now);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("usb-stick")))
        << warnings.first().toStdString();
    backup::setWorkstationBackupFolder({});

    // A script row changed straight in the file, past the program, is reported first.
    test::SqlFile(database).exec(
        QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'X' WHERE SCRIPT_ID = 2"));
    warnings = RecordsWarningsAtStart(connection, database, now);
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(
        warnings.first().contains(QStringLiteral("script 2 was changed outside the program")));
}

TEST_F(RecordsCareTest, CloseBacksUpOnlyWhenTheNewestIsADayOld)
{
    const QDateTime now = QDateTime::currentDateTime();
    // An empty result means no problem: the first call makes the only backup, an hour later none
    // is due, and two days later a second one is made.
    EXPECT_TRUE(BackupWhenDue(database, false, now).isEmpty());
    ASSERT_EQ(backup::backupsIn(defaultFolder()).size(), 1);
    EXPECT_TRUE(BackupWhenDue(database, false, now.addSecs(3600)).isEmpty());
    EXPECT_EQ(backup::backupsIn(defaultFolder()).size(), 1);
    EXPECT_TRUE(BackupWhenDue(database, false, now.addDays(2)).isEmpty());
    EXPECT_EQ(backup::backupsIn(defaultFolder()).size(), 2);

    // A folder that cannot be made is said, not hidden.
    QFile blocker(data.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    backup::setWorkstationBackupFolder(blocker.fileName() + QStringLiteral("/inside"));
    EXPECT_TRUE(BackupWhenDue(database, false, now.addDays(4))
                    .startsWith(QStringLiteral("The backup made when")));
    backup::setWorkstationBackupFolder({});
}

} // namespace
