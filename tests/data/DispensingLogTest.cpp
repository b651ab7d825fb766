// The dispensing record: what the program writes is sealed, and each kind of tampering is named.
#include "data/DispensingLog.h"
#include "common/TestDatabase.h"
#include "data/Connection.h"
#include "data/Transaction.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace corvane;

namespace {

// Fixture that gives each test its own copy of the demo database. The copy is opened the way the
// program opens it, with write-ahead logging, and has the dispensing log installed for the
// operator "pharmacist", which is the name later seals are expected to carry.
class DispensingLogTest : public ::testing::Test
{
protected:
    // The order is fixed: the copy must exist before it is opened, and install runs on the open
    // connection, so every change a test makes after SetUp goes through the installed log.
    void SetUp() override
    {
        database = test::copyOfDemoDatabase(data.databasePath());
        program.open(database);
        program.useWriteAheadLog();
        dispensinglog::install(program, QStringLiteral("pharmacist"));
    }

    // Verifies through the program's own connection. With newest left at 0 a full check runs;
    // QuickCheck passes 10 and expects findings.seals to be at most 10.
    dispensinglog::Findings check(qint64 newest = 0)
    {
        return dispensinglog::verify(program.handle(), newest);
    }

    // A change the way the program makes it: in a unit of work.
    void programChange(const QString &sql)
    {
        // Only Commit is expected to seal the change. A unit of work that leaves scope without
        // Commit is rolled back, as the block at the end of the first test shows.
        TUnitOfWork work(program);
        program.exec(sql);
        work.Commit();
    }

    // Declared first, so it is destroyed last and the folder outlives the connection that has a
    // file open in it.
    test::TempDataFolder data;
    QString database;
    SqliteConnection program;
};

TEST_F(DispensingLogTest, WhatTheProgramWritesIsSealed)
{
    // The untouched demo database must already verify; on failure the fault texts are printed one
    // per line.
    EXPECT_TRUE(check().ok()) << check().faults.join(QLatin1Char('\n')).toStdString();
    programChange(
        QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'ONE DAILY' WHERE SCRIPT_ID = 3"));
    programChange(QStringLiteral(
        "INSERT INTO ALLERGYOVERRIDES (SCRIPT_ID, GENERIC_ID, OVERRIDETIME, OPERATOR) "
        "VALUES (3, 1, '2026-01-01', 'pharmacist')"));
    programChange(QStringLiteral(
        "DELETE FROM PATIENTINFO WHERE rowid = (SELECT min(rowid) FROM PATIENTINFO)"));
    const dispensinglog::Findings findings = check();
    EXPECT_TRUE(findings.ok()) << findings.faults.join(QLatin1Char('\n')).toStdString();
    // SqlFile opens the same file on a separate connection, so these reads see only what was
    // committed.
    test::SqlFile file(database);
    // Every change-log header must have a matching seal; a count of 0 means no header was left
    // unsealed.
    EXPECT_EQ(
        file.integer(QStringLiteral("SELECT count(*) FROM logheaders H WHERE NOT EXISTS "
                                    "(SELECT 1 FROM DISPENSING_LOG D WHERE D.LOG_ID = H.LOG_ID)")),
        0);
    EXPECT_EQ(file.text(QStringLiteral(
                  "SELECT OPERATOR FROM DISPENSING_LOG ORDER BY SEAL_ID DESC LIMIT 1")),
              QStringLiteral("pharmacist"));
    // A work that is rolled back leaves neither a change nor a seal.
    const long long seals = file.integer(QStringLiteral("SELECT count(*) FROM DISPENSING_LOG"));
    {
        // There is no Commit, so the unit of work is expected to roll back when the scope ends.
        // The seal count taken above must not change and the database must still verify.
        TUnitOfWork work(program);
        program.exec(
            QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'TWICE DAILY' WHERE SCRIPT_ID = 3"));
    }
    EXPECT_EQ(file.integer(QStringLiteral("SELECT count(*) FROM DISPENSING_LOG")), seals);
    EXPECT_TRUE(check().ok());
}

// Each way of changing the record behind the program's back, and the words that name it.
TEST_F(DispensingLogTest, TamperingIsNamed)
{
    struct Case
    {
        const char *what;
        const char *sql;
        const char *named;
    };
    // what labels the trace, sql is run by an outside tool on a fresh copy, and named is a
    // fragment expected somewhere in the fault text. Dropping a log trigger lets a change through
    // unlogged; it must still be caught by comparing the row with its newest sealed change.
    const Case cases[] = {
        {"script changed with another tool",
         "UPDATE SCRIPTS SET DIRECTIONS = 'X' WHERE SCRIPT_ID = 5",
         "script 5 was changed outside the program"},
        {"log row deleted",
         "DELETE FROM logheaders WHERE LOG_ID = (SELECT min(LOG_ID) FROM logheaders WHERE "
         "TABLENAME = 'SCRIPTS' "
         "AND RECORD_ID = 2)",
         "was deleted from the change log"},
        {"log row edited",
         "UPDATE logheaders SET USERNAME = 'SOMEONE' WHERE TABLENAME = 'SCRIPTS' AND RECORD_ID = 3",
         "(script 3) was edited after it was sealed"},
        {"trigger dropped, script changed",
         "DROP TRIGGER SCRIPTS_log_update; UPDATE SCRIPTS SET DIRECTIONS = 'Y' WHERE SCRIPT_ID = 7",
         "script 7 differs from what its newest sealed change recorded"},
        {"seal deleted", "DELETE FROM DISPENSING_LOG WHERE SEAL_ID = 20",
         "the chain is broken before seal 21"},
        {"seal edited",
         "UPDATE DISPENSING_LOG SET OPERATOR = 'x' WHERE "
         "SEAL_ID = 30",
         "seal 30 (change 30) was edited"},
        {"script inserted with the log off",
         "DROP TRIGGER SCRIPTS_log_insert; CREATE TEMP TABLE T AS SELECT * FROM SCRIPTS WHERE "
         "SCRIPT_ID = 1; "
         "UPDATE T SET SCRIPT_ID = NULL, REPEAT_ID = NULL, LINKEDSCRIPT = NULL; "
         "INSERT INTO SCRIPTS SELECT * FROM T",
         "has no change-log row"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder and copy for each case, so one kind of tampering cannot hide or cause
        // another; the fixture's database is not used here.
        test::TempDataFolder folder;
        const QString copy = test::copyOfDemoDatabase(folder.databasePath());
        test::SqlFile tool(copy);
        ASSERT_EQ(tool.exec(QString::fromUtf8(c.sql)), 0) << tool.errorMessage().toStdString();
        // Opened read-only so verification cannot write to the file it judges. verify is called
        // without newest, so every case gets the full check.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
        const dispensinglog::Findings findings = dispensinglog::verify(db);
        sqlite3_close(db);
        ASSERT_FALSE(findings.ok());
        EXPECT_TRUE(findings.faults.join(QLatin1Char('\n')).contains(QString::fromUtf8(c.named)))
            << findings.faults.join(QLatin1Char('\n')).toStdString();
    }
}

// Script 3 is expected to show three entries: its addition, the program's sealed change, and the
// outside change. The outside change is listed but unsealed, so it is the last entry and the only
// one with sealed false.
TEST_F(DispensingLogTest, HistoryListsEachChangeAndWhoSealedIt)
{
    programChange(
        QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'ONE DAILY' WHERE SCRIPT_ID = 3"));
    test::SqlFile(database).exec(
        QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'TWO DAILY' WHERE SCRIPT_ID = 3"));
    const auto history = dispensinglog::scriptHistory(program.handle(), 3);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].what, QStringLiteral("Added"));
    EXPECT_TRUE(history[0].sealed);
    EXPECT_EQ(history[1].what, QStringLiteral("Changed"));
    EXPECT_EQ(history[1].who, QStringLiteral("pharmacist"));
    ASSERT_EQ(history[1].changes.size(), 1);
    // A change line reads "DIRECTIONS: " followed by the values and ends with the new one.
    EXPECT_TRUE(history[1].changes[0].startsWith(QStringLiteral("DIRECTIONS: ")));
    EXPECT_TRUE(history[1].changes[0].endsWith(QStringLiteral("ONE DAILY")));
    EXPECT_FALSE(history[2].sealed);
}

// With newest at 10 only the latest seals are checked. An outside change made after the last seal
// is still reported, and it comes first in the faults.
TEST_F(DispensingLogTest, QuickCheckSeesAnUnsealedChangeAtTheEnd)
{
    programChange(
        QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'ONE DAILY' WHERE SCRIPT_ID = 3"));
    EXPECT_TRUE(check(10).ok());
    test::SqlFile(database).exec(
        QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'X' WHERE SCRIPT_ID = 4"));
    const dispensinglog::Findings findings = check(10);
    ASSERT_FALSE(findings.ok());
    EXPECT_TRUE(findings.faults.first().contains(
        QStringLiteral("script 4 was changed outside the program")));
    EXPECT_LE(findings.seals, 10);
}

TEST_F(DispensingLogTest, AdminLogVerifyExitCodes)
{
    // Runs the admin tool as a separate process with "--database <copy> log verify". Merged
    // channels put its message into output whichever stream it writes to. It waits at most 60000
    // ms.
    auto run = [&](QString *output) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(CORVANE_ADMIN_PATH),
                      {QStringLiteral("--database"), database, QStringLiteral("log"),
                       QStringLiteral("verify")});
        process.waitForFinished(60000);
        *output = QString::fromUtf8(process.readAll());
        return process.exitCode();
    };
    QString output;
    // Exit code 0 on the untouched copy. After an outside change the code is 1 and the output
    // names the script.
    EXPECT_EQ(run(&output), 0) << output.toStdString();
    test::SqlFile(database).exec(
        QStringLiteral("UPDATE SCRIPTS SET DIRECTIONS = 'X' WHERE SCRIPT_ID = 6"));
    EXPECT_EQ(run(&output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("script 6 was changed outside the program")))
        << output.toStdString();
}

} // namespace
