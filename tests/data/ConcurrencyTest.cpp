// Two workstations on one database file: a save never overwrites what the other saved since
// it read the row, and a workstation that is reading never holds up the other's save.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/Query.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

using namespace corvane;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// One workstation: its own connection, and the store record edited with cached updates.
struct Workstation
{
    explicit Workstation(const QString &path)
    {
        connection.open(path);
        connector.SetDatabaseObject(&connection);
        store.SetConnection(&connection);
        store.SetSQL(QStringLiteral("select STORE_ID, PHONE1, FAX from Stores where STORE_ID = '00'"));
        update.ModifySQL = QStringLiteral(
            "update Stores set PHONE1 = :PHONE1, FAX = :FAX where STORE_ID = :OLD_STORE_ID");
        update.DeleteSQL = QStringLiteral("delete from Stores where STORE_ID = :OLD_STORE_ID");
        store.SetUpdateObject(&update);
        store.Open();
    }

    void set(const char *field, const QString &value)
    {
        store.Edit();
        store.FieldByName(QLatin1String(field)).SetValue(value);
        store.Post();
    }
    void save() { connector.DBApplyUpdates(QList<TDataSet *>{&store}); }

    SqliteConnection connection;
    TZeosLibDataConnector connector;
    TZQuery store;
    TZUpdateSQL update;
};

class ConcurrencyTest : public ::testing::Test
{
protected:
    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
};

TEST_F(ConcurrencyTest, SaveOverAnotherWorkstationsChangeIsRefusedAndTheEditsKept)
{
    Workstation a(path), b(path);
    a.set("PHONE1", QStringLiteral("07 1111 1111"));
    b.set("FAX", QStringLiteral("07 2222 2222"));
    b.save();

    EXPECT_THROW(a.save(), ERecordChanged);
    EXPECT_FALSE(a.connection.isTransactionActive());
    EXPECT_TRUE(a.store.UpdatesPending());
    EXPECT_EQ(a.store.FieldByName(QStringLiteral("PHONE1")).AsString(),
              QStringLiteral("07 1111 1111"));
    SqlFile db(path);
    EXPECT_EQ(db.text(QStringLiteral("select FAX from Stores")), QStringLiteral("07 2222 2222"));
    EXPECT_NE(db.text(QStringLiteral("select PHONE1 from Stores")), QStringLiteral("07 1111 1111"));
    EXPECT_FALSE(UserDatabaseMessage(ERecordChanged()).isEmpty());

    // Opened again, the record shows the other change and saves.
    a.connector.DBCancelUpdates({&a.store});
    a.store.Close();
    a.store.Open();
    EXPECT_EQ(a.store.FieldByName(QStringLiteral("FAX")).AsString(), QStringLiteral("07 2222 2222"));
    a.set("PHONE1", QStringLiteral("07 1111 1111"));
    a.save();
    EXPECT_EQ(db.text(QStringLiteral("select PHONE1 || '|' || FAX from Stores")),
              QStringLiteral("07 1111 1111|07 2222 2222"));
}

TEST_F(ConcurrencyTest, RowDeletedElsewhereIsReportedTheSameWay)
{
    Workstation a(path), b(path);
    a.set("PHONE1", QStringLiteral("07 1111 1111"));
    b.store.Delete();
    b.connection.exec(QStringLiteral("PRAGMA foreign_keys = 0")); // the store has patients
    b.save();
    EXPECT_THROW(a.save(), ERecordChanged);
    EXPECT_TRUE(a.store.UpdatesPending());
}

// A list left open half read on one workstation does not stop the other from saving.
TEST_F(ConcurrencyTest, HalfReadListDoesNotBlockASave)
{
    SqliteConnection reader;
    reader.open(path);
    TZQuery list(&reader);
    list.SetSQL(QStringLiteral("select * from TEXTLISTS order by TEXTLIST_ID"));
    list.Open(); // reads the first rows only; the statement stays open for the rest
    ASSERT_FALSE(list.AllFetched());

    Workstation a(path);
    a.connection.close();
    a.connection.open(path, 200); // a short wait: a block would fail at once
    a.store.Open();
    a.set("PHONE1", QStringLiteral("07 3333 3333"));
    EXPECT_NO_THROW(a.save());
    list.FetchUpTo(1000000);
    EXPECT_TRUE(list.AllFetched());
}

// The same with the reader in another process.
TEST_F(ConcurrencyTest, ReaderInAnotherProcessDoesNotBlockASave)
{
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_HOLD_READ"), path);
    reader.setProcessEnvironment(env);
    reader.start(QStringLiteral("/proc/self/exe"),
                 {QStringLiteral("--gtest_filter=ConcurrencyReader.HoldsAReadOpen")});
    ASSERT_TRUE(reader.waitForStarted());
    QByteArray output;
    while (!output.contains("reading") && reader.waitForReadyRead(30000))
        output += reader.readAllStandardOutput();
    ASSERT_TRUE(output.contains("reading")) << output.toStdString();

    Workstation a(path);
    a.connection.close();
    a.connection.open(path, 200);
    a.store.Open();
    a.set("PHONE1", QStringLiteral("07 4444 4444"));
    EXPECT_NO_THROW(a.save());

    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAll().toStdString();
}

// The other process of the test above: holds a read open until its input closes.
TEST(ConcurrencyReader, HoldsAReadOpen)
{
    const QByteArray path = qgetenv("CORVANE_HOLD_READ");
    if (path.isEmpty())
        GTEST_SKIP() << "run by ReaderInAnotherProcessDoesNotBlockASave";
    SqliteConnection connection;
    connection.open(QString::fromLocal8Bit(path));
    TZQuery list(&connection);
    list.SetSQL(QStringLiteral("select * from TEXTLISTS order by TEXTLIST_ID"));
    list.Open();
    ASSERT_FALSE(list.AllFetched());
    std::printf("reading\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    list.FetchUpTo(1000000);
    EXPECT_TRUE(list.AllFetched());
}

} // namespace
