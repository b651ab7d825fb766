// The main data module (connection, version check, keys), the meta store and the settings
// module's code-list rules.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "platform/Dialogs.h"
#include "utils/CheckDigits.h"
#include "utils/Exceptions.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// folder is declared before path because path's initializer calls folder.filePath. runtime and
// meta come before main, which is built from their addresses.
class MainDataModuleTest : public ::testing::Test
{
protected:
    // Clears the recorded dialog texts, so TakeShownTexts later sees only messages from this test.
    MainDataModuleTest() { dialogs::ResetForTesting(); }

    // Can be called again in a test to reconnect; settings, meta values and the logo are reloaded
    // each time.
    bool connect() { return main.ConnectDatabase(QString(), path); }

    TempDataFolder folder;
    QString path =
        corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("Corvane.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
};

TEST_F(MainDataModuleTest, ConnectsAndLoadsTheStartupSettings)
{
    // The meta rows are written by an outside tool before connecting, so their values can only
    // reach runtime if they are read at connect time. No dialog may be shown, and SCRIPTS must
    // report the full rights string.
    SqlFile(path).exec(
        QStringLiteral("UPDATE ZENTRO_META SET META_VALUE = '600' WHERE META_ID = 20220; "
                       "UPDATE ZENTRO_META SET META_VALUE = '3' WHERE META_ID = 5005; "
                       "UPDATE ZENTRO_META SET META_VALUE = '2' WHERE META_ID = 20050"));
    ASSERT_TRUE(connect());
    EXPECT_EQ(runtime.ServerTimeZone, 600);
    EXPECT_TRUE(runtime.PreferredBrandsFilter);
    EXPECT_EQ(runtime.ActivePosting, TPostingEvents::pePurchaseOrders);
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());
    EXPECT_EQ(main.DataConnector()->GetNativeTableRights(QStringLiteral("SCRIPTS")),
              QStringLiteral("SIUDR"));
}

// A file in the older journal mode is turned to write-ahead logging when the program connects,
// once; the connection writes with full synchronisation.
TEST_F(MainDataModuleTest, ConnectingTurnsOlderFilesToWriteAheadLogging)
{
    SqlFile(path).exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    ASSERT_EQ(SqlFile(path).text(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    ASSERT_TRUE(connect());
    auto q = main.DataConnector()->CreateNewQuery(
        QStringLiteral("select * from pragma_journal_mode, pragma_synchronous, "
                       "pragma_foreign_keys"));
    q->Open();
    EXPECT_EQ(q->Fields(0).AsString(), QStringLiteral("wal"));
    EXPECT_EQ(q->Fields(1).AsInteger(), 2); // FULL
    EXPECT_EQ(q->Fields(2).AsInteger(), 1);
}

// The running version is 1.0.0.0. An empty requirement passes, as do equal versions with or
// without trailing zero parts. Both 1.0.1 and 2 fail, leaving the connection closed and showing
// exactly one message that names both versions.
TEST_F(MainDataModuleTest, VersionCheck)
{
    struct Case
    {
        const char *required;
        bool passes;
    } cases[] = {{"", true}, {"1.0.0.0", true}, {"1.0.0", true}, {"1.0.1", false}, {"2", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.required);
        // Every case rewrites the same meta row and reconnects the same fixture. The shown texts
        // are taken each pass so no message carries into the next case.
        SqlFile(path).exec(
            QStringLiteral("UPDATE ZENTRO_META SET META_VALUE = '%1' WHERE META_ID = 30005")
                .arg(QLatin1String(c.required)));
        EXPECT_EQ(connect(), c.passes);
        EXPECT_EQ(main.Connection()->isOpen(), c.passes);
        const QStringList shown = dialogs::TakeShownTexts();
        if (c.passes)
            EXPECT_TRUE(shown.isEmpty());
        else
            EXPECT_EQ(shown, QStringList{
                                 QStringLiteral(
                                     "Incorrect Zentro Version: Minimum version required is - %1 / "
                                     "Your version is - 1.0.0.0 - Please update your Zentro")
                                     .arg(QLatin1String(c.required))});
    }
}

TEST_F(MainDataModuleTest, KeysFromTheSequenceAndTheCounters)
{
    ASSERT_TRUE(connect());
    // Reads SQLite's AUTOINCREMENT counter for SCRIPTS. With a step of 1 the key is seq+1, and
    // with 0 it is seq: if seq is 40, then 41 and 40. A table with no sequence row starts at 1.
    const int scripts = SqlFile(path).integer(
        QStringLiteral("SELECT seq FROM SQLITE_SEQUENCE WHERE name = 'SCRIPTS'"));
    EXPECT_EQ(main.GetPrimaryKey(QStringLiteral("SCRIPTS"), 1), scripts + 1);
    EXPECT_EQ(main.GetPrimaryKey(QStringLiteral("SCRIPTS"), 0), scripts);
    EXPECT_EQ(main.GetPrimaryKey(QStringLiteral("NEVER_USED"), 1), 1);
    EXPECT_EQ(main.GetPrimaryKey(QStringLiteral("x' OR '1'='1"), 1), 1); // quoted, never pasted

    // Inside an open transaction the key is read without ending it.
    main.DataConnector()->StartTransaction();
    // Inside an open transaction the new key is seq+1 and the transaction stays active. After the
    // rollback, LastPrimaryKey still reports that value.
    EXPECT_EQ(main.GetNewPrimaryKey(QStringLiteral("SCRIPTS")), scripts + 1);
    EXPECT_TRUE(main.DataConnector()->IsTransactionActive());
    main.DataConnector()->RollbackTransaction();
    EXPECT_EQ(main.LastPrimaryKey(), scripts + 1);

    // Counters in Generators: step 0 reads and step 1 advances, so a value of 12 gives 13 and then
    // 14. An unknown counter gives 0.
    const int address = main.GetSelfGeneratedKey(QStringLiteral("ADDRESS_ID"), 0);
    EXPECT_EQ(main.GetSelfGeneratedKey(QStringLiteral("ADDRESS_ID"), 1), address + 1);
    EXPECT_EQ(main.GetSelfGeneratedKey(QStringLiteral("ADDRESS_ID"), 1), address + 2);
    EXPECT_EQ(main.GetSelfGeneratedKey(QStringLiteral("NO_SUCH_COUNTER"), 1), 0);

    // A counter advanced inside the caller's transaction is undone with it.
    main.DataConnector()->StartTransaction();
    main.GetSelfGeneratedKey(QStringLiteral("ACCOUNT_ID"), 1);
    main.DataConnector()->RollbackTransaction();
    // After the rollback, the step-0 read must equal what an outside connection finds in
    // Generators, so the advance was undone.
    EXPECT_EQ(main.GetSelfGeneratedKey(QStringLiteral("ACCOUNT_ID"), 0),
              SqlFile(path).integer(
                  QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'ACCOUNT_ID'")));

    // The barcode is the BARCODE counter's current value followed by one mod-11 check character;
    // chopped(1) drops that character.
    const QString barcode = main.GenerateBarcode();
    const QString number = barcode.chopped(1);
    EXPECT_EQ(number.toInt(), main.GetSelfGeneratedKey(QStringLiteral("BARCODE"), 0));
    EXPECT_EQ(barcode.right(1), Mod11CheckCharOfText(number));
}

TEST_F(MainDataModuleTest, ClientLogoComesFromTheMetaBlobWithoutAFile)
{
    // A 16x8 JPEG is built in memory only. It is stored in the meta blob, read back byte for byte,
    // and after a reconnect it appears as runtime.ClientLogo.
    QImage logo(16, 8, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "JPG");
    ASSERT_TRUE(connect());
    meta.GatherMetaBlob(jpeg, 20021);
    EXPECT_EQ(meta.GetMetaBlob(20021), jpeg);
    ASSERT_TRUE(connect());
    EXPECT_EQ(runtime.ClientLogo.size(), QSize(16, 8));
}

TEST_F(MainDataModuleTest, MetaValuesByType)
{
    // Dates with dot, dash or slash separators all parse. An empty value gives 0 and an invalid
    // date. Text that is not a number or a date throws EConvertError. Missing ids give an empty
    // string and 0.
    SqlFile(path).exec(QStringLiteral(
        "INSERT INTO ZENTRO_META (META_ID, META_VALUE) VALUES (901, '31.12.2012'), (902, "
        "'31-12-2012'), "
        "(903, '31/12/2012'), (904, ''), (905, 'twelve'), (906, '1'), (907, 'not a date')"));
    ASSERT_TRUE(connect());
    for (int id : {901, 902, 903})
        EXPECT_EQ(meta.GetMetaDate(id), QDate(2012, 12, 31)) << id;
    EXPECT_EQ(meta.GetMetaInteger(904), 0);
    EXPECT_FALSE(meta.GetMetaDate(904).isValid());
    EXPECT_THROW(meta.GetMetaInteger(905), EConvertError);
    EXPECT_THROW(meta.GetMetaDate(907), EConvertError);
    EXPECT_TRUE(meta.GetMetaBoolean(906));
    EXPECT_EQ(meta.GetMetaString(999999), QString());
    EXPECT_EQ(meta.GetMetaInteger(999999), 0);
    EXPECT_EQ(meta.GetMetaString(20213), QString());

    // Written at once, read by the getters after the next start.
    EXPECT_TRUE(meta.SetMetaValue(904, QStringLiteral("7")));
    EXPECT_EQ(meta.GetMetaInteger(904), 0);
    ASSERT_TRUE(connect());
    EXPECT_EQ(meta.GetMetaInteger(904), 7);

    // Price point names follow the global default.
    runtime.SetMetaData(&meta);
    QStringList pick;
    runtime.SetPricePoints(pick, nullptr, false);
    EXPECT_EQ(pick, (QStringList{QStringLiteral("Global Default Pricing"), QStringLiteral("Retail"),
                                 QStringLiteral("Concession"), QStringLiteral("Trade"),
                                 QStringLiteral("Staff")}));
    // The closing date itself counts as closed; the next day is open.
    SqlFile(path).exec(
        QStringLiteral("UPDATE ZENTRO_META SET META_VALUE = '31/12/2025' WHERE META_ID = 30035"));
    ASSERT_TRUE(connect());
    EXPECT_TRUE(runtime.IsPeriodClosed(QDate(2025, 12, 31)));
    EXPECT_FALSE(runtime.IsPeriodClosed(QDate(2026, 1, 1)));
}

TEST_F(MainDataModuleTest, CodeListRules)
{
    ASSERT_TRUE(connect());
    TdmSettings settings(main.DataConnector(), &main);
    settings.qryTextLists.Open();
    const int next = main.GetPrimaryKey(QStringLiteral("TEXTLISTS"), 1);

    // A generic left without an identifier gets the next TEXTLISTS key, as text, when posted.
    settings.NewTextList(QStringLiteral("GE"));
    settings.qryTextLists.FieldByName(QStringLiteral("DETAILS"))
        .SetValue(QStringLiteral("NEW GENERIC"));
    settings.qryTextLists.Post();
    EXPECT_EQ(settings.qryTextLists.FieldByName(QStringLiteral("IDENTIFIER")).AsString(),
              QString::number(next));

    settings.NewTextList(QStringLiteral("PS"));
    // Typed in lower case, but saved as "S9".
    settings.qryTextLists.FieldByName(QStringLiteral("IDENTIFIER")).SetText(QStringLiteral("s9"));
    settings.qryTextLists.FieldByName(QStringLiteral("DETAILS"))
        .SetValue(QStringLiteral("APPENDIX"));
    settings.qryTextLists.Post();

    settings.NewTextList(QStringLiteral("PT")); // no details: left out without an error
    settings.qryTextLists.FieldByName(QStringLiteral("IDENTIFIER")).SetText(QStringLiteral("zz"));
    settings.qryTextLists.Post();

    // Writes the posted rows, which are then checked on a separate connection: the generic, the
    // upper-cased identifier, and no row for the entry without details.
    EXPECT_TRUE(settings.SaveChanges(false));
    SqlFile db(path);
    EXPECT_EQ(
        db.text(
            QStringLiteral("SELECT IDENTIFIER FROM TEXTLISTS WHERE TEXTLIST_ID = %1").arg(next)),
        QString::number(next));
    EXPECT_EQ(db.integer(QStringLiteral(
                  "SELECT count(*) FROM TEXTLISTS WHERE LISTTYPE = 'PS' AND IDENTIFIER = 'S9'")),
              1);
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM TEXTLISTS WHERE IDENTIFIER = 'ZZ'")),
              0);

    // A duplicate generic: the changes are cancelled, the error shown and passed on.
    settings.NewTextList(QStringLiteral("GE"));
    settings.qryTextLists.FieldByName(QStringLiteral("DETAILS"))
        .SetValue(QStringLiteral("ASPIRIN"));
    settings.qryTextLists.Post();
    // Earlier texts are discarded so that the count after the failed save is exactly the one error
    // message.
    dialogs::TakeShownTexts();
    EXPECT_THROW(settings.SaveChanges(false), EZSQLException);
    EXPECT_EQ(dialogs::TakeShownTexts().size(), 1);
    EXPECT_FALSE(settings.IsDataModified());
}

} // namespace

// Values bind to placeholders by position, so their names (:STORE_ID, :S, :A, :B) need not match
// anything.
TEST_F(MainDataModuleTest, LookupToolsBindValuesByPosition)
{
    ASSERT_TRUE(connect());
    TLookupTools *tools = &main.Lookups();

    QString value;
    EXPECT_TRUE(
        tools->ValidateKey(QStringLiteral("select * from Stores where STORE_ID = :STORE_ID"),
                           {QStringLiteral("00")}, QStringLiteral("EMAIL_ADDRESS"), true, value));
    EXPECT_EQ(value, QStringLiteral("dispensary@harbourside-pharmacy.example"));

    // Text is bound, not pasted: a quote in the value finds nothing instead of breaking out.
    EXPECT_FALSE(tools->LookupKey(QStringLiteral("select * from Stores where STORE_ID = :S"),
                                  {QStringLiteral("00' OR '1'='1")}));
    // An integer and a text value bound in order; both must match one product.
    EXPECT_TRUE(tools->LookupKey(
        QStringLiteral("SELECT PRODUCT_ID FROM PRODUCTS WHERE PRODUCT_ID = :A AND BARCODE = :B"),
        {2, QStringLiteral("1000021")}));

    // An empty value answers false before the statement is even prepared.
    EXPECT_FALSE(
        tools->LookupKey(QStringLiteral("select * from NoSuchTable where X = :X"), {QVariant()}));
    EXPECT_FALSE(
        tools->LookupKey(QStringLiteral("select * from NoSuchTable where X = :X"), {QString()}));

    // On a miss the out value is cleared. With the last flag set, the same miss throws
    // EInvalidValue instead of returning false.
    EXPECT_FALSE(tools->ValidateKey(QStringLiteral("select * from Stores where STORE_ID = :S"),
                                    {QStringLiteral("99")}, QStringLiteral("STORENAME"), false,
                                    value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_THROW(tools->ValidateKey(QStringLiteral("select * from Stores where STORE_ID = :S"),
                                    {QStringLiteral("99")}, QStringLiteral("STORENAME"), true,
                                    value),
                 EInvalidValue);
}
