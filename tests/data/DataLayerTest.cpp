// The dataset layer over SQLite: connection and transactions, queries read on demand, cached
// updates through update objects, and the connector's apply rules.
#include "common/TestDatabase.h"

#include "data/Blobs.h"
#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DataModule.h"
#include "data/DataSource.h"
#include "data/DbErrors.h"
#include "data/MacroQuery.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "platform/Dialogs.h"

#include <QFile>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempDataFolder;

namespace {

// Each test gets its own copy of the demo database in a temporary folder, with a connection opened
// on it and a connector bound to that connection. Members are built in declaration order, so path
// exists before the constructor body opens it. They are destroyed in reverse order, so connector
// and connection go before path and folder.
class DataLayerTest : public ::testing::Test
{
protected:
    DataLayerTest()
    {
        connection.open(path);
        connector.SetDatabaseObject(&connection);
        // Runs for every test so each starts from the same dialog state. Later tests queue answers
        // with QueueAnswer and QueueInput and read back what was shown with TakeShownTexts.
        dialogs::ResetForTesting();
    }

    // The query is owned by the caller and comes back closed; the caller sets parameters and opens
    // it.
    std::unique_ptr<TZQuery> query(const QString &sql) { return connector.CreateNewQuery(sql); }

    // Gives the first column of the first row as text, or a null QString when the result has no
    // row. An aggregate such as count(*) always has a row, so a count of zero comes back as "0",
    // not as an empty string.
    QString scalar(const QString &sql)
    {
        auto q = query(sql);
        q->Open();
        return q->IsEmpty() ? QString() : q->Fields(0).AsString();
    }

    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqliteConnection connection;
    TZeosLibDataConnector connector;
};

// Allergies of a patient, edited with cached updates the way the patient dialog does.
struct AllergyEditor
{
    // Reads the type-0 info rows of one patient, with the generic's name joined in from TextLists.
    // The update object has only insert and delete statements, so this editor is used only to
    // append and delete rows.
    explicit AllergyEditor(SqliteConnection *connection,
                           const QString &patient = QStringLiteral("1001A"))
        : query(connection)
    {
        query.Name = QStringLiteral("qryAllergies");
        query.SetSQL(QStringLiteral(
            "select I.patient_id, I.INFOLINK, G.Details from patientinfo I "
            "left join TextLists G on I.infolink = G.textlist_id and G.listtype = 'GE' "
            "where I.infotype = 0 and I.Patient_ID = :PatientID"));
        // Only the patient and the link are written; Details comes from the join and is not
        // stored.
        update.InsertSQL =
            QStringLiteral("insert into PATIENTINFO (Patient_ID, INFOTYPE, INFOLINK) "
                           "Values (:PATIENT_ID, 0, :INFOLINK)");
        // The row is found by the old values of patient and link together with info type 0, since
        // those identify a row in this table.
        update.DeleteSQL =
            QStringLiteral("delete from PAtientInfo where PATIENT_ID = :OLD_PATIENT_ID "
                           "and INFOLINK = :OLD_INFOLINK and INFOTYPE = 0;");
        query.SetUpdateObject(&update);
        // The name is given in lower case while the statement says :PatientID; parameter lookup
        // ignores case.
        query.ParamByName(QStringLiteral("patientid")).SetValue(patient);
        // Opened at construction, so tests can read RecordCount and the first row right away.
        query.Open();
    }

    // Append and Post only cache the new row. Nothing reaches the database until the connector
    // applies the updates.
    void add(const QString &patient, qint64 generic)
    {
        query.Append();
        query.FieldByName(QStringLiteral("PATIENT_ID")).SetValue(patient);
        query.FieldByName(QStringLiteral("INFOLINK")).SetValue(generic);
        query.Post();
    }

    TZQuery query;
    TZUpdateSQL update;
};

TEST_F(DataLayerTest, ConnectionRefusesFilesThatAreNotDatabases)
{
    SqliteConnection other;
    try {
        // A missing file must fail rather than be created as a new empty database.
        other.open(folder.filePath(QStringLiteral("missing.db3")));
        FAIL() << "a missing file opened";
    } catch (const EZSQLException &error) {
        EXPECT_EQ(error.errorCode(), 14); // SQLITE_CANTOPEN
    }

    // A file that exists but is not a database: 4096 bytes of 'x'.
    const QString text = folder.filePath(QStringLiteral("notes.db3"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_THROW(other.open(text), EZSQLException);
    EXPECT_FALSE(other.isOpen());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // After the refused open the file still holds the same 4096 bytes, so the failed open wrote
    // nothing into it.
    EXPECT_EQ(file.readAll(), QByteArray(4096, 'x'));
}

// A NUL byte in a statement (a damaged report list, a pasted search) is refused plainly: SQLite
// would stop reading there and the splitting would make no progress.
TEST_F(DataLayerTest, StatementsWithANulByteAreRefused)
{
    // The length is passed explicitly because a QByteArray built from a bare char pointer would
    // stop at the first NUL. The three cases are a NUL in mid-statement, a NUL on its own, and a
    // NUL right after a complete statement.
    for (const QByteArray &sql : {QByteArray("select 1\0 where 1", 18), QByteArray("\0", 1),
                                  QByteArray("select 1;\0select 2", 19)}) {
        try {
            connection.splitStatements(sql);
            ADD_FAILURE() << "accepted";
        } catch (const EZDatabaseError &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String("NUL character")))
                << error.message().toStdString();
        }
    }
    // A trailing comment after the last semicolon is not counted as a statement, so this gives 2.
    EXPECT_EQ(connection.splitStatements("select 1; select 2; -- the end").size(), 2u);
}

// Transactions nest by level. The inner rollback takes back only the FAX change, and the outer
// commit keeps PHONE1. That leaves "OUTER" with the demo's original FAX.
TEST_F(DataLayerTest, InnerRollbackUndoesOnlyTheInnerLevel)
{
    connector.StartTransaction();
    connection.exec(QStringLiteral("UPDATE Stores SET PHONE1 = 'OUTER' WHERE STORE_ID = '00'"));
    connector.StartTransaction();
    EXPECT_TRUE(connector.IsTransactionActive());
    connection.exec(QStringLiteral("UPDATE Stores SET FAX = 'INNER' WHERE STORE_ID = '00'"));
    // After rolling back the inner level, the outer level is still open.
    connector.RollbackTransaction();
    EXPECT_TRUE(connector.IsTransactionActive());
    connector.CommitTransaction();
    EXPECT_FALSE(connector.IsTransactionActive());
    EXPECT_EQ(scalar(QStringLiteral("SELECT PHONE1 || '|' || FAX FROM Stores")),
              QStringLiteral("OUTER|07 3283 4411"));

    // The outermost rollback undoes every level, committed inner ones included.
    connector.StartTransaction();
    connector.StartTransaction();
    connection.exec(QStringLiteral("UPDATE Stores SET FAX = 'GONE'"));
    connector.CommitTransaction();
    // Rolling back the outermost level also discards the FAX change that the inner level had
    // committed.
    connector.RollbackTransaction();
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAX FROM Stores")), QStringLiteral("07 3283 4411"));
    // No level is open any more, so an unbalanced commit is refused with an error instead of being
    // ignored.
    EXPECT_THROW(connector.CommitTransaction(), EZDatabaseError);
}

TEST_F(DataLayerTest, UnitOfWorkRollsBackUnlessCommitted)
{
    const QString fax = QStringLiteral("SELECT FAX FROM Stores");
    try {
        // The unit of work is destroyed by the exception without Commit, and that rolls the write
        // back.
        TUnitOfWork work(connector);
        connection.exec(QStringLiteral("UPDATE Stores SET FAX = 'LOST'"));
        throw std::runtime_error("failed half way");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(connection.isTransactionActive());
    EXPECT_EQ(scalar(fax), QStringLiteral("07 3283 4411"));

    // An inner unit that fails takes only its own work with it.
    {
        // A unit of work can be built on the connection or on the connector; this test nests one
        // of each.
        TUnitOfWork outer(connection);
        connection.exec(QStringLiteral("UPDATE Stores SET PHONE1 = 'KEPT'"));
        {
            // Left without Commit, so leaving this block rolls back the inner level only. PHONE1 =
            // 'KEPT' survives, and the outer transaction is still active.
            TUnitOfWork inner(connector);
            connection.exec(QStringLiteral("UPDATE Stores SET FAX = 'LOST'"));
        }
        EXPECT_TRUE(connection.isTransactionActive());
        outer.Commit();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT PHONE1 || '|' || FAX FROM Stores")),
              QStringLiteral("KEPT|07 3283 4411"));
}

// Nothing modal may wait for the user while the database is locked for writing: a question
// there is refused as a programming fault, a message is told once the write has ended.
TEST_F(DataLayerTest, NoModalBoxWhileAWriteIsOpen)
{
    // Records every text shown and marks it " (locked)" if a transaction was active at that
    // moment. The final list therefore tells when each message was delivered. The input and file
    // pickers answer as if cancelled.
    struct RecordingBackend : dialogs::Backend
    {
        QStringList shown;
        SqliteConnection *connection = nullptr;
        dialogs::Button show(dialogs::Kind, const QString &, const QString &text, int,
                             dialogs::Button) override
        {
            shown << text + (connection->isTransactionActive() ? QStringLiteral(" (locked)")
                                                               : QString());
            return dialogs::Ok;
        }
        std::optional<QString> input(const QString &, const QString &, const QString &) override
        {
            return std::nullopt;
        }
        std::optional<QString> fileName(bool, const QString &, const QString &,
                                        const QString &) override
        {
            return std::nullopt;
        }
        std::optional<QString> folderName(const QString &, const QString &) override
        {
            return std::nullopt;
        }
    } backend;
    backend.connection = &connection;
    dialogs::setBackend(&backend);
    {
        TUnitOfWork work(connector);
        // Questions that would wait for the user are refused with an exception while the unit of
        // work holds the write.
        EXPECT_THROW(dialogs::Confirm(QStringLiteral("Save?")), Exception);
        EXPECT_THROW(dialogs::InputBox(QStringLiteral("Name"), QStringLiteral("Name:")), Exception);
        // An error message does not throw. It is held back, so nothing has been shown yet.
        dialogs::Error(QStringLiteral("Duplicate left out"));
        EXPECT_TRUE(backend.shown.isEmpty());
        {
            // Committing an inner level does not end the write, so the held message still waits.
            TUnitOfWork inner(connector);
            inner.Commit();
        }
        EXPECT_TRUE(backend.shown.isEmpty());
        work.Commit();
    }
    // The backend is removed before the checks. With no backend, Confirm answers false, as the
    // last line expects.
    dialogs::setBackend(nullptr);
    // Exactly one text, without " (locked)": the held message was shown only after work.Commit
    // ended the transaction.
    EXPECT_EQ(backend.shown, QStringList{QStringLiteral("Duplicate left out")});
    EXPECT_TRUE(dialogs::Confirm(QStringLiteral("Anything else?")) == false);
}

TEST_F(DataLayerTest, SecondProgramWaitsForTheLockThenReportsIt)
{
    SqliteConnection second;
    // The second connection waits only briefly (100) for a lock before giving up.
    second.open(path, 100);
    connector.StartTransaction();
    connection.exec(QStringLiteral("UPDATE Stores SET PHONE1 = 'BUSY'"));
    try {
        // The first connection holds the write lock, so this start waits out the short timeout and
        // fails with SQLITE_BUSY.
        second.startTransaction();
        FAIL() << "the second connection wrote while the first held the lock";
    } catch (const EZSQLException &error) {
        EXPECT_EQ(error.errorCode(), 5); // SQLITE_BUSY
        // Plain words on every screen that shows the message, not the statement that waited.
        EXPECT_EQ(error.message(), kBusyMessage);
        EXPECT_TRUE(UserDatabaseMessage(error).startsWith(kBusyMessage));
    }
    // A start that failed leaves no half-open level on the second connection.
    EXPECT_EQ(second.transactionLevel(), 0);
    connector.CommitTransaction();
    // Once the first connection commits, the lock is free and the second can write.
    second.startTransaction();
    second.commitTransaction();
}

// A connection opened only to read never writes: the file is opened read-only, so a reader
// needs no write permission on the file or its folder.
TEST_F(DataLayerTest, ReadOnlyConnectionReadsAndNeverWrites)
{
    SqliteConnection reader;
    // The same demo copy, opened in read-only mode; table lookups still work.
    reader.open(path, 100, SqliteConnection::OpenMode::ReadOnly);
    EXPECT_TRUE(reader.isReadOnly());
    EXPECT_TRUE(reader.hasTable(QStringLiteral("STORES")));
    try {
        // Any write through this connection fails with SQLITE_READONLY.
        reader.exec(QStringLiteral("UPDATE Stores SET PHONE1 = 'READER'"));
        FAIL() << "a read-only connection wrote";
    } catch (const EZSQLException &error) {
        EXPECT_EQ(error.errorCode(), 8); // SQLITE_READONLY
    }
}

TEST_F(DataLayerTest, QueryReadsRowsOnDemandWithTypedFields)
{
    // With :SCRIPTID never set, it is bound as null, so the first condition holds and every script
    // is returned.
    auto scripts = query(QStringLiteral("select * from SCRIPTS_VIEW where status <> 'R' "
                                        "and ((:SCRIPTID is null) or (SCRIPT_ID = :SCRIPTID)) "
                                        "ORDER BY DISPENSEDATE DESC"));
    scripts->Open();
    // Open reads at most one row; the rest are fetched as the cursor moves.
    EXPECT_LE(scripts->FetchedCount(), 1);
    // Field types, sizes, source table and the required flag are worked out from the result's
    // columns. Origin stays empty for SCRIPT_ID.
    EXPECT_EQ(scripts->FieldByName(QStringLiteral("DISPENSEDATE")).DataType, TFieldType::ftDate);
    EXPECT_EQ(scripts->FieldByName(QStringLiteral("PACKPRICE")).DataType, TFieldType::ftCurrency);
    EXPECT_EQ(scripts->FieldByName(QStringLiteral("DETAILS")).Size, 40);
    EXPECT_EQ(scripts->FieldByName(QStringLiteral("SCRIPT_ID")).SourceTable,
              QStringLiteral("SCRIPTS"));
    EXPECT_TRUE(scripts->FieldByName(QStringLiteral("SCRIPT_ID")).Origin.isEmpty());
    EXPECT_TRUE(scripts->FieldByName(QStringLiteral("DISPENSEDATE")).Required);
    // Rows come newest first, and in the demo copy the newest dispense date is today.
    EXPECT_EQ(scripts->FieldByName(QStringLiteral("DISPENSEDATE")).AsDate(), QDate::currentDate());

    // RecordCount gives the full total even though only one row had been fetched. It matches
    // count(*) on SCRIPTS.
    const int total = scripts->RecordCount();
    EXPECT_EQ(QString::number(total), scalar(QStringLiteral("SELECT count(*) FROM SCRIPTS")));
    // Starting far in the future lets the first row pass the descending-order check.
    QDate previous = QDate(9999, 1, 1);
    int seen = 0;
    for (scripts->First(); !scripts->Eof(); scripts->Next()) {
        const QDate date = scripts->FieldByName(QStringLiteral("DISPENSEDATE")).AsDate();
        EXPECT_LE(date, previous);
        previous = date;
        ++seen;
    }
    EXPECT_EQ(seen, total);

    // One script by its key; parameter names ignore case.
    scripts->Close();
    scripts->ParamByName(QStringLiteral("scriptid")).SetValue(7);
    scripts->Open();
    // Bound to key 7, the same text now yields exactly that one script.
    EXPECT_EQ(scripts->RecordCount(), 1);
    EXPECT_EQ(scripts->FieldByName(QStringLiteral("script_id")).AsInteger(), 7);
}

// A query opened again reuses what it worked out from its text, and works it out afresh when the
// parameters, the fields or the result's columns change.
TEST_F(DataLayerTest, QueryOpenedAgainFollowsItsParametersFieldsAndColumns)
{
    // A table of the test's own, so it can be altered later without touching demo data.
    connection.exec(QStringLiteral("create table BENCHT (A integer, B text)"));
    connection.exec(QStringLiteral("insert into BENCHT values (1, 'one'), (2, 'two')"));
    auto q = query(QStringLiteral("select * from BENCHT where A = :A or B = :B"));
    // Each call closes and reopens, so every check below is a fresh opening. An empty result gives
    // "(none)".
    const auto firstB = [&] {
        q->Close();
        q->Open();
        return q->IsEmpty() ? QStringLiteral("(none)")
                            : q->FieldByName(QStringLiteral("B")).AsString();
    };
    // A = 1 matches the 'one' row. Changing A to 2 on the next opening must rebind and give 'two'.
    q->ParamByName(QStringLiteral("A")).SetValue(1);
    EXPECT_EQ(firstB(), QStringLiteral("one"));
    q->ParamByName(QStringLiteral("A")).SetValue(2);
    EXPECT_EQ(firstB(), QStringLiteral("two"));

    // Parameters made again: each placeholder is matched to its parameter by name again.
    q->Close();
    // Only a lower-case "b" is recreated. :A has no parameter, so it is bound as null, and A =
    // null is never true in SQL; the row is found by B = 'one'.
    q->Params().Clear();
    q->Params()
        .CreateParam(TFieldType::ftString, QStringLiteral("b"), TParamType::ptInput)
        .SetValue(QStringLiteral("one"));
    EXPECT_EQ(firstB(), QStringLiteral("one")); // :A is bound as null

    // A field's type changed between openings is read as the new type.
    q->FieldByName(QStringLiteral("A")).DataType = TFieldType::ftString;
    // Reopening with A declared as a string reads the integer column 1 as a QString value.
    firstB();
    EXPECT_EQ(q->FieldByName(QStringLiteral("A")).Value().typeId(), QMetaType::QString);

    // A column added to the table comes with the next opening.
    q->Close();
    // SQLite gives existing rows the default, so both rows read C = 7 once the query picks up the
    // new column.
    connection.exec(QStringLiteral("alter table BENCHT add column C integer default 7"));
    firstB();
    ASSERT_EQ(q->FieldCount(), 3);
    EXPECT_EQ(q->FieldByName(QStringLiteral("C")).AsInteger(), 7);

    // A calculated field added between openings of a query with fields of its own is worked
    // out, its data fields still read from their columns.
    auto own = query(QStringLiteral("select B, C from BENCHT where A = 1"));
    // Declaring C gives the query a field list of its own. It is opened and closed once so there
    // is prior state before the calculated field is added.
    own->AddField(QStringLiteral("C"), TFieldType::ftLargeint);
    own->Open();
    own->Close();
    // TWICE has no column; it is filled only by OnCalcFields, which doubles C, so 7 gives 14.
    own->AddField(QStringLiteral("TWICE"), TFieldType::ftLargeint, 0, TFieldKind::fkCalculated);
    own->OnCalcFields = [](TDataSet &d) {
        d.FieldByName(QStringLiteral("TWICE"))
            .SetValue(2 * d.FieldByName(QStringLiteral("C")).AsInteger());
    };
    own->Open();
    EXPECT_EQ(own->FieldByName(QStringLiteral("C")).AsInteger(), 7);
    EXPECT_EQ(own->FieldByName(QStringLiteral("TWICE")).AsInteger(), 14);
}

TEST_F(DataLayerTest, BadNamesAndValuesRaiseClearErrors)
{
    auto stores = query(QStringLiteral("select * from Stores where STORE_ID = :STORE_ID"));
    // An unknown parameter name is an error, not a silent new parameter.
    EXPECT_THROW(stores->ParamByName(QStringLiteral("STORE")), EZDatabaseError);
    // Moving on a closed query is an error.
    EXPECT_THROW(stores->First(), EZDatabaseError); // closed
    stores->ParamByName(QStringLiteral("STORE_ID")).SetValue(QStringLiteral("00"));
    stores->Open();
    try {
        // The error message names the missing column so the fault can be found.
        stores->FieldByName(QStringLiteral("NOSUCHCOLUMN"));
        FAIL();
    } catch (const EZDatabaseError &error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("NOSUCHCOLUMN")));
    }
    // Text that is not a number never reads as 0.
    EXPECT_THROW(stores->FieldByName(QStringLiteral("STORENAME")).AsInteger(), EConvertError);
    // Currency conversion is as strict as integer conversion: store name text is refused.
    EXPECT_THROW(stores->FieldByName(QStringLiteral("STORENAME")).AsCurrency(), EConvertError);
    // Edit has not been called yet, so setting a value is refused.
    EXPECT_THROW(stores->FieldByName(QStringLiteral("PHONE1")).SetValue(QStringLiteral("x")),
                 EZDatabaseError);
    stores->Edit();
    // "12,5x" is not a valid amount even in edit mode. The field keeps its prior value, which here
    // compares equal to Currency().
    EXPECT_THROW(
        stores->FieldByName(QStringLiteral("STOCKVALUE")).SetValue(QStringLiteral("12,5x")),
        EZDatabaseError);
    EXPECT_EQ(stores->FieldByName(QStringLiteral("STOCKVALUE")).AsCurrency(), Currency());
    // Cancel leaves the store record as it was read.
    stores->Cancel();

    // A value stored against its column's type is kept as text and refused as a number.
    connection.exec(QStringLiteral("UPDATE Stores SET POSAC_START = 'abc'"));
    // POSAC_START now holds 'abc'; SQLite keeps it as text despite the column's type.
    auto odd = query(QStringLiteral("select POSAC_START from Stores"));
    odd->Open();
    EXPECT_EQ(odd->Fields(0).AsString(), QStringLiteral("abc"));
    EXPECT_THROW(odd->Fields(0).AsLargeInt(), EConvertError);

    auto broken = query(QStringLiteral("select * from NO_SUCH_TABLE"));
    // Opening a statement on an unknown table throws, and the query is left closed rather than
    // half open.
    EXPECT_THROW(broken->Open(), EZSQLException);
    EXPECT_FALSE(broken->Active());
}

TEST_F(DataLayerTest, ValidationKeepsTheOldValueAndEventsRunInOrder)
{
    auto stores = query(QStringLiteral("select * from Stores"));
    QStringList events;
    // Events are recorded in order to check when each one fires.
    stores->BeforeEdit = [&](TDataSet &) { events << QStringLiteral("BeforeEdit"); };
    stores->BeforePost = [&](TDataSet &) { events << QStringLiteral("BeforePost"); };
    stores->AfterPost = [&](TDataSet &) { events << QStringLiteral("AfterPost"); };
    stores->Open();
    TField &phone = stores->FieldByName(QStringLiteral("PHONE1"));
    // A value starting with 'X' is refused before it is stored.
    phone.OnValidate = [](TField &field) {
        if (field.AsString().startsWith(QLatin1Char('X')))
            throw EInvalidValue(QStringLiteral("Invalid phone"));
    };
    phone.OnChange = [&](TField &) { events << QStringLiteral("OnChange"); };
    stores->Edit();
    // The refused value raises to the caller, does not replace the field's value, and fires no
    // OnChange.
    EXPECT_THROW(phone.SetValue(QStringLiteral("X1")), EInvalidValue);
    EXPECT_EQ(phone.AsString(), QStringLiteral("07 3283 4410"));
    phone.SetValue(QStringLiteral("07 0000 0000"));
    stores->Post();
    // Only one OnChange: the accepted value. BeforeEdit comes before it, and BeforePost then
    // AfterPost come at Post.
    EXPECT_EQ(events.join(QLatin1Char(',')),
              QStringLiteral("BeforeEdit,OnChange,BeforePost,AfterPost"));
    // OldValue still holds the value as read from the database, because with cached updates
    // nothing has been written yet.
    EXPECT_EQ(phone.OldValue().toString(), QStringLiteral("07 3283 4410"));
    EXPECT_TRUE(stores->UpdatesPending());
}

TEST_F(DataLayerTest, CachedUpdatesApplyThroughTheUpdateObjectInOneTransaction)
{
    // Patient 1003A has exactly one allergy row to start with.
    AllergyEditor editor(&connection, QStringLiteral("1003A"));
    ASSERT_EQ(editor.query.RecordCount(), 1);
    const qint64 existing = editor.query.FieldByName(QStringLiteral("INFOLINK")).AsLargeInt();
    const qint64 aspirin =
        scalar(QStringLiteral("SELECT TEXTLIST_ID FROM TEXTLISTS WHERE DETAILS = 'ASPIRIN'"))
            .toLongLong();
    const qint64 warfarin =
        scalar(QStringLiteral("SELECT TEXTLIST_ID FROM TEXTLISTS WHERE DETAILS = 'WARFARIN'"))
            .toLongLong();

    // Cached as a delete. At apply time the delete statement finds the row by its old patient and
    // link.
    editor.query.Delete(); // the old row, by its old values
    editor.add(QStringLiteral("1003A"), aspirin);
    editor.add(QStringLiteral("1003A"), warfarin);
    // The database still holds the single original row: the delete and two inserts are only
    // cached.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM PATIENTINFO WHERE PATIENT_ID = '1003A'")),
              QStringLiteral("1"));

    // The cached delete and both inserts are applied together.
    connector.DBApplyUpdates(QList<TDataSet *>{&editor.query});
    EXPECT_FALSE(editor.query.UpdatesPending());
    // The result is the two new links in ascending order; for example, links 12 and 9 give "9,12".
    // The old link is gone.
    EXPECT_EQ(
        scalar(
            QStringLiteral("SELECT group_concat(INFOLINK) FROM (SELECT INFOLINK FROM PATIENTINFO "
                           "WHERE PATIENT_ID = '1003A' ORDER BY INFOLINK)")),
        QStringLiteral("%1,%2").arg(std::min(aspirin, warfarin)).arg(std::max(aspirin, warfarin)));
    // The old link differs from aspirin, so the final list cannot be the old row left in place.
    EXPECT_NE(existing, aspirin);
}

TEST_F(DataLayerTest, FailedApplyRollsBackAndKeepsTheChangesPending)
{
    AllergyEditor editor(&connection);
    const int before = editor.query.RecordCount();
    // The first row of patient 1001A; adding this link again duplicates an existing row.
    const qint64 amoxicillin = editor.query.FieldByName(QStringLiteral("INFOLINK")).AsLargeInt();
    const qint64 warfarin =
        scalar(QStringLiteral("SELECT TEXTLIST_ID FROM TEXTLISTS WHERE DETAILS = 'WARFARIN'"))
            .toLongLong();
    editor.add(QStringLiteral("1001A"), warfarin);    // fine on its own
    editor.add(QStringLiteral("1001A"), amoxicillin); // a duplicate: the database refuses it

    try {
        connector.DBApplyUpdates(QList<TDataSet *>{&editor.query});
        FAIL() << "a duplicate allergy was accepted";
    } catch (const EZSQLException &error) {
        // The error comes from SQLite itself. Code 19 is SQLite's constraint failure.
        EXPECT_TRUE(THVDataConnector::IsNativeDBException(error));
        EXPECT_TRUE(connector.IsNativeDBErrorCode(error, 19));
    }
    // The failed apply leaves no transaction open.
    EXPECT_FALSE(connector.IsTransactionActive());
    EXPECT_TRUE(editor.query.UpdatesPending());
    // The warfarin insert succeeded, but it was rolled back with the duplicate, so the count is
    // unchanged.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM PATIENTINFO WHERE PATIENT_ID = '1001A'")),
              QString::number(before)); // the first insert went with the rollback

    // Taking the duplicate out lets the rest through.
    editor.query.Last();
    // The last row is the cached duplicate. Deleting a row never written drops it from the cache,
    // so only the warfarin insert remains to apply.
    editor.query.Delete();
    connector.DBApplyUpdates(QList<TDataSet *>{&editor.query});
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM PATIENTINFO WHERE PATIENT_ID = '1001A'")),
              QString::number(before + 1));

    // Cancelling restores the rows as they were read.
    editor.query.First();
    // A delete and an insert are cached and then cancelled. Link 1 is never written, and the rows
    // return to before + 1 as last applied.
    editor.query.Delete();
    editor.add(QStringLiteral("1001A"), 1);
    connector.DBCancelUpdates({&editor.query});
    EXPECT_FALSE(editor.query.UpdatesPending());
    EXPECT_EQ(editor.query.RecordCount(), before + 1);
}

// Opening a batch runs its leading statements first; each of them goes through the statement
// cache that also holds the batch being opened, and must not pull it from under the open.
TEST_F(DataLayerTest, LongBatchesOpenWhileTheirPiecesFillTheCache)
{
    QString batch;
    // 600 distinct statements that leave the data as it is. FAX is set to itself, and only the
    // first (0 = 0) matches any row at all.
    for (int i = 0; i < 600; ++i)
        batch += QStringLiteral("update Stores set FAX = FAX where 0 = %1;\n").arg(i);
    // The batch's last statement is the select that gives the result, and it takes a parameter.
    batch += QStringLiteral("select STORE_ID, :TAG as TAG from Stores");
    auto stores = query(batch);
    stores->ParamByName(QStringLiteral("TAG")).SetValue(QStringLiteral("last"));
    // Two rounds: the second opening works against a cache that the first round already filled
    // with the batch's pieces.
    for (int round = 0; round < 2; ++round) {
        stores->Close();
        stores->Open();
        // The demo has a single store, and TAG shows that the parameter reached the final
        // statement.
        ASSERT_EQ(stores->RecordCount(), 1);
        EXPECT_EQ(stores->FieldByName(QStringLiteral("TAG")).AsString(), QStringLiteral("last"));
    }
}

TEST_F(DataLayerTest, StatementBatchesBindTheirParametersInEveryStatement)
{
    // The script insert as the dispensing module writes it: recursive triggers on, the repeat
    // counter advanced, the script inserted, recursive triggers off.
    auto scripts = query(QStringLiteral("select * from Scripts where SCRIPT_ID = :SCRIPT_ID"));
    // The update object's insert is a batch of four statements run in order. :REPEATS appears in
    // two of them and must be bound in each.
    TZUpdateSQL update;
    update.InsertSQL = QStringLiteral(
        "PRAGMA recursive_triggers = on;\n"
        "update Generators set KEY_VALUE = KEY_VALUE + 1 where KEY_ID = 'REPEAT_ID' and (:REPEATS "
        "> 0);\n"
        "insert into Scripts (SCRIPT_ID, STORE_ID, DISPENSEDATE, SOURCE, PATIENT_ID, DOCTOR_ID, "
        "REPEATS, "
        "NODISPENSED, STATUS, WARD_ID, ACCOUNT_ID, SUPPLY, PACKSIZE, PACKPRICE, NEXTREPEAT_ID) "
        "values "
        "(:SCRIPT_ID, :STORE_ID, :DISPENSEDATE, :SOURCE, :PATIENT_ID, :DOCTOR_ID, :REPEATS, "
        ":NODISPENSED, "
        ":STATUS, :WARD_ID, :ACCOUNT_ID, :SUPPLY, :PACKSIZE, :PACKPRICE, case when :REPEATS > 0 "
        "then "
        "(Select KEY_VALUE from Generators where KEY_ID = 'REPEAT_ID') else 0 end);\n"
        "PRAGMA recursive_triggers = off;");
    scripts->SetUpdateObject(&update);
    // No script has id -1, so the query opens empty and ready for an append.
    scripts->ParamByName(QStringLiteral("SCRIPT_ID")).SetValue(-1);
    scripts->Open();
    EXPECT_TRUE(scripts->IsEmpty());
    const QString repeatBefore =
        scalar(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'REPEAT_ID'"));
    scripts->Append();
    // The values line up with the names below by position, 14 of each. The price goes in as text
    // "12.50".
    const QVariantList values = {90001,
                                 QStringLiteral("00"),
                                 QDate::currentDate(),
                                 QStringLiteral("D"),
                                 QStringLiteral("1008A"),
                                 QStringLiteral("0000"),
                                 3,
                                 0,
                                 QStringLiteral("A"),
                                 QStringLiteral("GEN"),
                                 QStringLiteral("1008"),
                                 1,
                                 30,
                                 QStringLiteral("12.50")};
    const QStringList names = {
        QStringLiteral("SCRIPT_ID"), QStringLiteral("STORE_ID"),    QStringLiteral("DISPENSEDATE"),
        QStringLiteral("SOURCE"),    QStringLiteral("PATIENT_ID"),  QStringLiteral("DOCTOR_ID"),
        QStringLiteral("REPEATS"),   QStringLiteral("NODISPENSED"), QStringLiteral("STATUS"),
        QStringLiteral("WARD_ID"),   QStringLiteral("ACCOUNT_ID"),  QStringLiteral("SUPPLY"),
        QStringLiteral("PACKSIZE"),  QStringLiteral("PACKPRICE")};
    for (int i = 0; i < names.size(); ++i)
        scripts->FieldByName(names[i]).SetValue(values[i]);
    scripts->Post();
    // REPEATS is 3, so the generator is advanced and the insert reads it back. For example, a
    // repeat value of 41 before gives NEXTREPEAT_ID 42.
    connector.DBApplyUpdates(QList<TDataSet *>{scripts.get()});
    // The price reads back as 12.5 after the numeric column stores it, and the date is stored in
    // ISO form.
    EXPECT_EQ(scalar(QStringLiteral(
                  "SELECT NEXTREPEAT_ID || '|' || PACKPRICE || '|' || DISPENSEDATE FROM SCRIPTS "
                  "WHERE SCRIPT_ID = 90001")),
              QStringLiteral("%1|12.5|%2")
                  .arg(repeatBefore.toInt() + 1)
                  .arg(QDate::currentDate().toString(Qt::ISODate)));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA recursive_triggers")), QStringLiteral("0"));
}

TEST_F(DataLayerTest, ModifyUsesOldValuesAndRefreshReadsBack)
{
    auto meta = query(QStringLiteral(
        "Select META_ID, IDENTIFIER, META_VALUE, META_BLOB, GUINAME from ZENTRO_META "
        "where META_ID < 30000 order by GUINAME"));
    TZUpdateSQL update;
    // The row is found by its old key, so the key itself can change in the same update.
    update.ModifySQL =
        QStringLiteral("update Zentro_Meta set META_VALUE = :META_VALUE, META_BLOB = :META_BLOB, "
                       "META_ID = :META_ID where META_ID = :OLD_META_ID");
    // The refresh reads the row back by its old key and returns GUINAME upper-cased, which shows
    // when the refresh has run.
    update.RefreshSQL = QStringLiteral(
        "select META_ID, upper(GUINAME) as GUINAME from ZENTRO_META where META_ID = :OLD_META_ID");
    meta->SetUpdateObject(&update);
    meta->Open();
    ASSERT_TRUE(meta->Locate(QStringLiteral("META_ID"), {1010}));
    meta->Edit();
    meta->FieldByName(QStringLiteral("META_VALUE")).SetValue(QStringLiteral("2.10"));
    meta->FieldByName(QStringLiteral("META_ID")).SetValue(1011); // the key itself changes
    meta->Post();
    // Applying moves row 1010 to 1011 with the new value; no row 1010 is left.
    connector.DBApplyUpdates(QList<TDataSet *>{meta.get()});
    EXPECT_EQ(scalar(QStringLiteral("SELECT META_VALUE FROM ZENTRO_META WHERE META_ID = 1011")),
              QStringLiteral("2.10"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ZENTRO_META WHERE META_ID = 1010")),
              QStringLiteral("0"));
    // Upper case shows that the refresh statement ran after the modify and its columns were copied
    // into the current row.
    EXPECT_EQ(meta->FieldByName(QStringLiteral("GUINAME")).AsString(),
              QStringLiteral("DISPENSE ROUNDING"));

    // Re-reading the current row from the database.
    connection.exec(
        QStringLiteral("UPDATE ZENTRO_META SET META_VALUE = '3.5' WHERE META_ID = 1011"));
    // The connector's refresh uses the same refresh statement, so GUINAME stays upper-cased.
    // META_VALUE is not in that select.
    connector.RefreshRecord(meta.get());
    EXPECT_EQ(meta->FieldByName(QStringLiteral("GUINAME")).AsString(),
              QStringLiteral("DISPENSE ROUNDING"));
    auto keyed = query(QStringLiteral("select * from ZENTRO_META order by META_ID"));
    // With no update object, KeyFields tells the query which column finds the current row when it
    // is re-read.
    keyed->KeyFields = QStringLiteral("META_ID");
    keyed->Open();
    ASSERT_TRUE(keyed->Locate(QStringLiteral("META_ID"), {1011}));
    connection.exec(
        QStringLiteral("UPDATE ZENTRO_META SET META_VALUE = '1.5' WHERE META_ID = 1011"));
    // The row is re-read by META_ID = 1011 and picks up the value written directly to the
    // database.
    keyed->RefreshRecord();
    EXPECT_EQ(keyed->FieldByName(QStringLiteral("META_VALUE")).AsString(), QStringLiteral("1.5"));
}

// A long result half read stays consistent when the program writes in between.
TEST_F(DataLayerTest, HalfReadResultSurvivesAWrite)
{
    auto products = query(QStringLiteral("select PRODUCT_ID from PRODUCTS order by PRODUCT_ID"));
    products->Open();
    // Moving 9 rows leaves the result only partly fetched, under 50 rows.
    products->MoveBy(9);
    EXPECT_LT(products->FetchedCount(), 50);
    connector.StartTransaction();
    connection.exec(QStringLiteral("UPDATE Stores SET FAX = 'X'"));
    connector.CommitTransaction();
    QList<qint64> ids;
    // Reading the whole list after the write must give every product once, in ascending order,
    // with no row repeated or skipped.
    for (products->First(); !products->Eof(); products->Next())
        ids << products->Fields(0).AsLargeInt();
    EXPECT_EQ(QString::number(ids.size()), scalar(QStringLiteral("SELECT count(*) FROM PRODUCTS")));
    for (int i = 1; i < ids.size(); ++i)
        ASSERT_LT(ids[i - 1], ids[i]) << "row " << i << " repeated or out of order";
}

TEST_F(DataLayerTest, ClientSideSortAndLocate)
{
    auto doctors = query(QStringLiteral("select DOCTOR_ID, SURNAME from DOCTORS"));
    doctors->Open();
    // Each case pairs the direction text with the sort description it must produce.
    struct Case
    {
        const char *direction;
        const char *sorted;
    } cases[] = {
        {"", "SURNAME"}, {"DESC", "SURNAME DESC"}, {"desc", "SURNAME"}, {"ASC", "SURNAME ASC"}};
    TDataSet &ds = *doctors;
    for (const Case &c : cases) {
        // Only an exact "DESC" or "ASC" is carried into the description. Lower-case "desc" gives
        // plain "SURNAME".
        connector.SortDataSet(&ds, QStringLiteral("SURNAME"), QLatin1String(c.direction));
        EXPECT_EQ(ds.SortedFields(), QLatin1String(c.sorted));
    }
    connector.DisableDataSetSort(&ds);
    // After the text sorts are turned off, the enum form sorts descending, and "UNKNOWN" comes
    // first.
    connector.SortDataSet(&ds, QStringLiteral("SURNAME"), TSortDirection::sdDescending);
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SURNAME")).AsString(), QStringLiteral("UNKNOWN"));
    // With both options set, "o'c" finds doctor 0102's surname; "NOBODY" is not found with the
    // defaults.
    EXPECT_TRUE(ds.Locate(QStringLiteral("SURNAME"), {QStringLiteral("o'c")}, true, true));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DOCTOR_ID")).AsString(), QStringLiteral("0102"));
    EXPECT_FALSE(ds.Locate(QStringLiteral("SURNAME"), {QStringLiteral("NOBODY")}));
}

TEST_F(DataLayerTest, MasterSourceDrivesDetailParameters)
{
    auto patients = query(QStringLiteral(
        "select PATIENT_ID from PATIENTS_VIEW where PATIENT_ID in ('1001A', '1016A') "
        "order by PATIENT_ID"));
    // The data source wraps the patient query so it can drive the detail query's parameter.
    TDataSource source;
    source.SetDataSet(patients.get());
    auto allergies =
        query(QStringLiteral("select INFOLINK from PATIENTINFO where PATIENT_ID = :PATIENT_ID"));
    // PATIENT_ID of the allergies query now comes from the source's current row.
    connector.SetDataSetDataSource(allergies.get(), &source);
    patients->Open();
    allergies->Open();
    EXPECT_EQ(allergies->RecordCount(), 2);
    // Moving the master to 1016A rebinds the detail parameter, which then holds that patient's two
    // rows.
    patients->Next();
    EXPECT_EQ(allergies->ParamByName(QStringLiteral("PATIENT_ID")).AsString(),
              QStringLiteral("1016A"));
    EXPECT_EQ(allergies->RecordCount(), 2);
}

// How the connector applies a dataset with an error handler.
TEST_F(DataLayerTest, ApplyErrorHandlerCanAbortRetryOrFail)
{
    // Two editors: one with a clean addition, one with an addition that duplicates 1001A's first
    // link.
    AllergyEditor good(&connection, QStringLiteral("1002A"));
    AllergyEditor bad(&connection);
    const qint64 duplicate = bad.query.FieldByName(QStringLiteral("INFOLINK")).AsLargeInt();
    const qint64 warfarin =
        scalar(QStringLiteral("SELECT TEXTLIST_ID FROM TEXTLISTS WHERE DETAILS = 'WARFARIN'"))
            .toLongLong();
    good.add(QStringLiteral("1002A"), warfarin);
    bad.add(QStringLiteral("1001A"), duplicate);

    // Abort: the error is dropped, the other dataset is written and the transaction commits.
    int calls = 0;
    // Abort drops the failed dataset's error; the handler is called once.
    bad.query.OnApplyUpdateError = [&](TDataSet &, const std::exception &, TUpdateAction &action) {
        ++calls;
        action = TUpdateAction::uaAbort;
    };
    // bad is listed first. After its abort, good is still applied and the transaction commits.
    connector.DBApplyUpdates(QList<TDataSet *>{&bad.query, &good.query});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM PATIENTINFO WHERE PATIENT_ID = '1002A'")),
              QStringLiteral("1"));

    // Retry: the handler mends the record and the apply runs again.
    bad.add(QStringLiteral("1001A"), duplicate);
    // The handler cancels the cached duplicate, so the retried apply has nothing left to fail on.
    bad.query.OnApplyUpdateError = [&](TDataSet &dataSet, const std::exception &,
                                       TUpdateAction &action) {
        dataSet.CancelUpdates();
        action = TUpdateAction::uaRetry;
    };
    EXPECT_NO_THROW(connector.DBApplyUpdates(QList<TDataSet *>{&bad.query}));

    // Fail (the handler's default): the error goes on to the caller.
    bad.add(QStringLiteral("1001A"), duplicate);
    // A handler that leaves the action untouched means fail: the error reaches the caller.
    bad.query.OnApplyUpdateError = [](TDataSet &, const std::exception &, TUpdateAction &) {};
    EXPECT_THROW(connector.DBApplyUpdates(QList<TDataSet *>{&bad.query}), EZSQLException);
    // After the failure the duplicate is still cached for the user to correct.
    EXPECT_TRUE(bad.query.UpdatesPending());
}

TEST_F(DataLayerTest, ApplyWithoutTransactionSkipsCleanAndClosedDataSets)
{
    AllergyEditor clean(&connection, QStringLiteral("1002A"));
    AllergyEditor changed(&connection, QStringLiteral("1004A"));
    // Never opened; the apply must pass over it.
    TZQuery closed(&connection);
    changed.add(
        QStringLiteral("1004A"),
        scalar(QStringLiteral("SELECT TEXTLIST_ID FROM TEXTLISTS WHERE DETAILS = 'WARFARIN'"))
            .toLongLong());
    // Applied without a transaction: the clean and closed datasets are passed over, and the
    // changed one gets its one new row, making two for 1004A.
    connector.DSApplyUpdates(QList<TDataSet *>{&clean.query, &changed.query, &closed});
    EXPECT_FALSE(changed.query.UpdatesPending());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM PATIENTINFO WHERE PATIENT_ID = '1004A'")),
              QStringLiteral("2"));
}

class DerivedSqlError : public EZSQLException
{
public:
    using EZSQLException::EZSQLException;
    // A subclass that reports another class name.
    const char *className() const override { return "EDerivedSqlError"; }
};

TEST_F(DataLayerTest, ConnectorBasics)
{
    EXPECT_EQ(connector.DatabaseServer, TDatabaseServer::dbsSQLite);
    EXPECT_FALSE(connector.ISDBInterbaseCompatible());
    // Even with code 19, the subclass is not counted as a native SQLite error.
    EXPECT_FALSE(THVDataConnector::IsNativeDBException(DerivedSqlError(QStringLiteral("x"), 19)));
    EXPECT_FALSE(THVDataConnector::IsNativeDBException(Exception(QStringLiteral("plain"))));
    // A plain exception has no native code and reports 0.
    EXPECT_EQ(connector.NativeDBErrorCode(Exception(QStringLiteral("plain"))), 0);

    // The base connector has no database behind it, so transaction calls raise EAbstractError.
    THVDataConnector abstract;
    EXPECT_THROW(abstract.StartTransaction(), EAbstractError);
    // The SQLite connector also raises EAbstractError for key generation and database creation.
    EXPECT_THROW(connector.GetNewPrimaryKey(QStringLiteral("SCRIPTS")), EAbstractError);
    EXPECT_THROW(connector.DBCreate({}, {}, {}, 3, 4096), EAbstractError);
    EXPECT_EQ(connector.GetNativeTableRights(QStringLiteral("SCRIPTS")), QString());
    // Table rights stay empty until a NativeTableRights callback is set, and then come from it.
    connector.NativeTableRights = [](const QString &) { return QStringLiteral("SIUDR"); };
    EXPECT_EQ(connector.GetNativeTableRights(QStringLiteral("SCRIPTS")), QStringLiteral("SIUDR"));

    auto plain = query(QStringLiteral("select 1"));
    try {
        // Asking a plain query for macro SQL is an error with this exact message. Asking for its
        // macros gives nullptr instead.
        connector.GetMacroDataSetSQL(plain.get());
        FAIL();
    } catch (const Exception &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Non macro dataset passed"));
    }
    EXPECT_EQ(connector.GetDataSetMacros(plain.get()), nullptr);
    // Succeeds for the demo copy and fails for a file that does not exist.
    EXPECT_TRUE(connector.TestDBConnection(path));
    EXPECT_FALSE(connector.TestDBConnection(folder.filePath(QStringLiteral("nothing.db3"))));

    connection.exec(
        QStringLiteral("INSERT INTO SUPPLIERS (SUPPLIER_ID, SUPP_NAME) VALUES ('ZZ001', 'TEST')"));
    // The last insert id is the rowid of the supplier row just inserted.
    EXPECT_EQ(
        connector.GetLastInsertID(),
        scalar(QStringLiteral("SELECT rowid FROM SUPPLIERS WHERE SUPPLIER_ID = 'ZZ001'")).toInt());
    // No stored procedures exist here, so opening the one created fails.
    EXPECT_THROW(connector.CreateNewStoredProc(QStringLiteral("DISPENSEREPEAT"))->Open(),
                 EZDatabaseError);
}

// The data module's save cycle.
class SaveCycleTest : public DataLayerTest
{
protected:
    // A module with two editable datasets, each with a modify-only update object. It is opened in
    // the constructor so tests can edit at once.
    class Module : public THVDataModule
    {
    public:
        Module(THVDataConnector *connector, SqliteConnection *connection)
            : stores(connection)
            , doctors(connection)
        {
            SetDataConnector(connector);
            stores.SetSQL(QStringLiteral("select * from Stores"));
            doctors.SetSQL(QStringLiteral("select * from DOCTORS where DOCTOR_ID = '0101'"));
            storesUpdate.ModifySQL =
                QStringLiteral("UPDATE stores SET PHONE1 = :PHONE1, ST_ADDRES1 = :ST_ADDRES1 "
                               "WHERE stores.STORE_ID = :OLD_STORE_ID");
            doctorsUpdate.ModifySQL = QStringLiteral(
                "UPDATE DOCTORS SET SURNAME = :SURNAME WHERE DOCTOR_ID = :OLD_DOCTOR_ID");
            stores.SetUpdateObject(&storesUpdate);
            doctors.SetUpdateObject(&doctorsUpdate);
            // The order given here is the order used when reporting the first failing required
            // field.
            AddEditableDataSets({&stores, &doctors});
            stores.Open();
            doctors.Open();
        }
        TZQuery stores, doctors;
        TZUpdateSQL storesUpdate, doctorsUpdate;
    };
};

TEST_F(SaveCycleTest, SaveChangesAsksValidatesAndApplies)
{
    Module module(&connector, &connection);
    // Nothing changed: true, and no box.
    EXPECT_TRUE(module.SaveChanges(true));
    // With nothing modified, SaveChanges returns true without showing anything.
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());

    // The user declines: nothing written, the edit stays pending.
    module.stores.Edit();
    module.stores.FieldByName(QStringLiteral("PHONE1")).SetValue(QStringLiteral("07 9999 0000"));
    module.stores.Post();
    // The queued "No" answers the save question. The change is not written and stays pending.
    dialogs::QueueAnswer(dialogs::No);
    EXPECT_FALSE(module.SaveChanges(true));
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Record has changed - save changes?")});
    EXPECT_TRUE(module.IsDataModified());

    // Required fields: the first failing one of the first dataset is named; an empty string
    // fails like a null.
    module.ValidateBeforeSave = true;
    // Only the stores field is named in the message below, by its DisplayLabel, though doctors'
    // SURNAME also fails.
    module.stores.FieldByName(QStringLiteral("STORENAME")).Required = true;
    module.stores.FieldByName(QStringLiteral("STORENAME")).DisplayLabel =
        QStringLiteral("Store Name");
    module.doctors.FieldByName(QStringLiteral("SURNAME")).Required = true;
    module.stores.Edit();
    // An empty string is set on STORENAME, while SURNAME is cleared to null; both count as
    // missing.
    module.stores.FieldByName(QStringLiteral("STORENAME")).SetValue(QString());
    module.stores.Post();
    module.doctors.Edit();
    module.doctors.FieldByName(QStringLiteral("SURNAME")).Clear();
    module.doctors.Post();
    EXPECT_FALSE(module.SaveChanges(true));
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral(
                  "Record is incomplete.\r\nThe following field requires a value: Store Name")});

    // Without validation the save goes ahead; here the database refuses the empty surname and
    // nothing of the batch is written.
    module.ValidateBeforeSave = false;
    // Passing false skips the question. The database then refuses the empty surname, and the store
    // change in the same batch is rolled back with it.
    EXPECT_THROW(module.SaveChanges(false), EZSQLException);
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());
    EXPECT_TRUE(module.IsDataModified());
    // PHONE1 still holds the demo's value, since the failed batch wrote nothing.
    EXPECT_EQ(scalar(QStringLiteral("SELECT PHONE1 FROM Stores")), QStringLiteral("07 3283 4410"));

    // Discards the pending changes of both datasets.
    module.CancelChanges();
    EXPECT_FALSE(module.IsDataModified());
    module.stores.Edit();
    // Edit and SetValue without Post; SaveChanges still finds the edit and writes it once "Yes" is
    // answered.
    module.stores.FieldByName(QStringLiteral("PHONE1")).SetValue(QStringLiteral("07 1111 2222"));
    dialogs::QueueAnswer(dialogs::Yes);
    EXPECT_TRUE(module.SaveChanges(true));
    EXPECT_FALSE(module.IsDataModified());
    EXPECT_EQ(scalar(QStringLiteral("SELECT PHONE1 FROM Stores")), QStringLiteral("07 1111 2222"));
}

TEST_F(SaveCycleTest, ModuleWithoutConnectorReportsNothingAndCannotApply)
{
    Module module(&connector, &connection);
    // With the connector removed, the module reports no modification, SaveChanges returns true,
    // and ApplyChanges returns false.
    module.SetDataConnector(nullptr);
    module.stores.Edit();
    module.stores.FieldByName(QStringLiteral("PHONE1")).SetValue(QStringLiteral("1"));
    module.stores.Post();
    EXPECT_FALSE(module.IsDataModified());
    EXPECT_TRUE(module.SaveChanges(true));
    EXPECT_FALSE(module.ApplyChanges(true));
}

} // namespace

namespace {

TEST_F(DataLayerTest, StringListsInBlobsAndAmountsFromTheUser)
{
    auto options =
        query(QStringLiteral("select * from reportoptions where REPORT_ID = :REPORT_ID"));
    options->ParamByName(QStringLiteral("REPORT_ID")).SetValue(QStringLiteral("rpDispP1.0"));
    options->Open();
    options->Append();
    options->FieldByName(QStringLiteral("REPORT_ID")).SetValue(QStringLiteral("rpDispP1.0"));
    // The list includes an empty string and non-ASCII text, and both must come back unchanged.
    const QStringList sections = {QStringLiteral("Heading"), QString(),
                                  QStringLiteral("Footer – ünïcode")};
    // Written into the CustomSections blob of the appended row. The read that follows gives the
    // same three strings.
    SaveStringsToBlob(*options, QStringLiteral("CustomSections"), sections);
    EXPECT_EQ(ReadStringsFromBlob(*options, QStringLiteral("CustomSections")), sections);

    // Only digits, signs and the point are kept; a negative amount is asked again.
    dialogs::QueueInput(QStringLiteral("-5"));
    // "-5" is refused and asked again. "$12.50 off" keeps only "12.50", which is 1250 cents.
    dialogs::QueueInput(QStringLiteral("$12.50 off"));
    EXPECT_EQ(InputCurrency(QStringLiteral("Discount amount"), false, Currency()),
              Currency::fromCents(1250));
    // A cancelled input gives back the default passed in, 300 cents here.
    dialogs::QueueInput(std::nullopt);
    EXPECT_EQ(InputCurrency(QStringLiteral("Discount amount"), true, Currency::fromCents(300)),
              Currency::fromCents(300));
}

} // namespace
