// The dispensing data module over the demo database: new-script defaults and script types,
// saving (keys drawn as the script is saved), pricing with and without repacking, the repeat
// chain and its checks, two workstations dispensing one repeat, the allergy stop's data and
// the script list.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "dispensecore/Dispense.h"
#include "inventory/AppContext.h"
#include "inventory/InventoryTools.h"
#include "inventory/LineItems.h"
#include "inventory/TaxTables.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

Currency money(const char *text)
{
    return Currency::fromString(QLatin1String(text));
}

// One workstation: its own connection to the file and a dispensing data module over it.
struct Workstation
{
    explicit Workstation(const QString &path)
    {
        runtime.SetMetaData(&meta);
        runtime.SetDefaultStore(QStringLiteral("00"), 2); // as start-up sets it
        main.ConnectDatabase(QString(), path);
        context = std::make_unique<TAppContext>(runtime, meta, main);
        dispense = std::make_unique<TdmDispense>(*context);
    }
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<TAppContext> context;
    std::unique_ptr<TdmDispense> dispense;
};

class DispenseDataTest : public ::testing::Test
{
protected:
    DispenseDataTest()
    {
        dialogs::ResetForTesting();
        change(QStringLiteral("DELETE FROM SCRIPTS WHERE PATIENT_ID IN ('1017A', "
                              "'1013A')")); // patients of the tests' own scripts
        runtime.SetMetaData(&meta);
        runtime.SetDefaultStore(QStringLiteral("00"), 2);
        main.ConnectDatabase(QString(), path);
        context = std::make_unique<TAppContext>(runtime, meta, main);
        dm = std::make_unique<TdmDispense>(*context);
    }

    QString db(const QString &sql) { return SqlFile(path).text(sql); }
    // Changes the file as another program would.
    void change(const QString &sql)
    {
        SqlFile file(path);
        EXPECT_EQ(file.exec(sql), 0) << file.errorMessage().toStdString();
    }
    long long number(const QString &sql) { return SqlFile(path).integer(sql); }
    long long scriptSequence()
    {
        return number(QStringLiteral("SELECT seq FROM SQLITE_SEQUENCE WHERE name = 'SCRIPTS'"));
    }
    TField &edit(const char *name) { return dm->qryScriptsEdit.FieldByName(QLatin1String(name)); }
    int product(const char *brand, const char *strength = nullptr)
    {
        return int(
            number(QStringLiteral("SELECT PRODUCT_ID FROM PRODUCTS WHERE BRAND = '%1'%2 ORDER BY "
                                  "PRODUCT_ID LIMIT 1")
                       .arg(QLatin1String(brand),
                            strength ? QStringLiteral(" AND DOSE_STRENGTH LIKE '%1%'")
                                           .arg(QLatin1String(strength))
                                     : QString())));
    }
    // Picks a product into the new or open script as the script dialog does.
    void pick(TdmDispense &module, int productID)
    {
        TProductRequest request;
        request.ProductID = productID;
        request.Store = QStringLiteral("00");
        request.ClientID =
            module.qryScriptsEdit.FieldByName(QStringLiteral("PATIENT_ID")).AsString();
        ASSERT_TRUE(
            SetProductRequest(module.Context().Lookups(), request, QStringLiteral("Dispense")));
        module.qryScriptsEdit.FieldByName(QStringLiteral("PRODUCT_ID")).SetValue(productID);
        module.ScatterProduct(request);
        // A new script is saved only with its prescriber and directions; the tests about
        // other things take these.
        TDataSet &script = module.qryScriptsEdit;
        if (script.State() == TDataSetState::dsInsert && module.StagedRepeat() == 0 &&
            script.FieldByName(QStringLiteral("DOCTOR_ID")).IsNull())
            module.SetDoctor(QStringLiteral("0101"));
        if (script.FieldByName(QStringLiteral("DIRECTIONS")).AsString().isEmpty())
            script.FieldByName(QStringLiteral("DIRECTIONS")).SetValue(QStringLiteral("ONE DAILY"));
    }
    QString nextRepeat(int scriptID)
    {
        return db(
            QStringLiteral("SELECT NEXTREPEAT_ID FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(scriptID));
    }
    // A repeat dispensed and saved as the list does it; the new row's key.
    int saveRepeat(TdmDispense &module, const QString &repeat)
    {
        module.StageRepeat(repeat.toInt());
        EXPECT_TRUE(module.SaveChanges(false));
        module.qryScriptsEdit.Close();
        return module.LastPrimaryKey();
    }
    // What a dispensing writes: the scripts, the overrides, the script keys and the repeat
    // numbers drawn.
    QString fileState()
    {
        return db(QStringLiteral(
            "SELECT (SELECT count(*) FROM SCRIPTS) || '/' || (SELECT count(*) FROM "
            "ALLERGYOVERRIDES) || '/' || (SELECT seq FROM SQLITE_SEQUENCE WHERE name = "
            "'SCRIPTS') || '/' || (SELECT KEY_VALUE FROM Generators WHERE KEY_ID = "
            "'REPEAT_ID')"));
    }
    // A new script saved for the patient; its key.
    int saveNewScript(TdmDispense &module, const char *patient, int productID, int repeats = 0)
    {
        module.NewScript(QLatin1String(patient));
        pick(module, productID);
        module.qryScriptsEdit.FieldByName(QStringLiteral("REPEATS")).SetValue(repeats);
        EXPECT_TRUE(module.SaveChanges(false));
        module.qryScriptsEdit.Close();
        return module.LastPrimaryKey();
    }

    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<TAppContext> context;
    std::unique_ptr<TdmDispense> dm;
    TdmInventoryTools &tools() { return context->InventoryTools(); }
};

// ---------------------------------------------------------------------------------------------
// New scripts

TEST_F(DispenseDataTest, NewScriptTakesItsDefaultsAndNoKey)
{
    const long long sequence = scriptSequence();
    dm->NewScript(QStringLiteral("1004A"));
    EXPECT_EQ(dm->qryScriptsEdit.State(), TDataSetState::dsInsert);
    EXPECT_EQ(edit("PATIENT_ID").AsString(), QStringLiteral("1004A"));
    EXPECT_EQ(edit("ACCOUNT_ID").AsString(), QStringLiteral("1004"));
    EXPECT_EQ(edit("STORE_ID").AsString(), QStringLiteral("00"));
    EXPECT_EQ(edit("PHARMACY_ID").AsString(),
              db(QStringLiteral("SELECT APPROVALNO FROM Stores WHERE STORE_ID = '00'")));
    // The prescriber is the pharmacist's to choose: no "unknown doctor" is put in its place.
    EXPECT_TRUE(edit("DOCTOR_ID").IsNull());
    EXPECT_TRUE(edit("DOCTORNAME").AsString().isEmpty());
    EXPECT_EQ(edit("WARD_ID").AsString(), QStringLiteral("BAYV-A"));
    EXPECT_EQ(edit("WARDNAME").AsString(), QStringLiteral("BAYVIEW AGED CARE - WING A"));
    EXPECT_EQ(edit("DISPENSEDATE").AsDate(), QDate::currentDate());
    EXPECT_EQ(edit("SCRIPT_DATE").AsDate(), QDate::currentDate());
    EXPECT_EQ(edit("STATUS").AsString(), QStringLiteral("A"));
    EXPECT_EQ(edit("SOURCE").AsString(), QStringLiteral("D"));
    EXPECT_EQ(edit("PHARMACIST").AsString(), QStringLiteral("DefaultUser"));
    EXPECT_EQ(edit("SUPPLY").AsInteger(), 1);
    EXPECT_EQ(edit("REPEATS").AsInteger(), 0);
    EXPECT_TRUE(edit("SCRIPT_ID").IsNull()); // drawn when the script is saved
    // Allergies of the patient are at hand for the allergy check.
    EXPECT_EQ(dm->qryAllergies.RecordCount(), 1);
    // A dialog cancelled now has taken no key.
    dm->CancelChanges();
    EXPECT_EQ(scriptSequence(), sequence);
}

// A new script is refused in plain words, in the order the pharmacist fills it in, until it is
// complete; values out of range are refused where they are set, the record kept as it was.
TEST_F(DispenseDataTest, NewScriptIsRefusedInPlainWordsUntilComplete)
{
    dm->NewScript(QStringLiteral("1017A"));
    EXPECT_EQ(dm->Refusal(), QStringLiteral("Choose a product first: press F4 in the Product "
                                            "field."));
    EXPECT_FALSE(dm->ValidateData(true));
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList{dm->Refusal()});

    TProductRequest request;
    request.ProductID = product("AMOXIL", "500");
    request.Store = QStringLiteral("00");
    request.ClientID = QStringLiteral("1017A");
    ASSERT_TRUE(SetProductRequest(context->Lookups(), request, QStringLiteral("Dispense")));
    edit("PRODUCT_ID").SetValue(request.ProductID);
    dm->ScatterProduct(request);
    EXPECT_EQ(dm->Refusal(), QStringLiteral("Enter the directions for the label."));

    // Packs from 1 to the setting (99 unless set), pack size from 1, price from 0.
    const struct
    {
        const char *field;
        QVariant value;
        const char *refusal;
    } refused[] = {
        {"SUPPLY", 0, "Packs must be a whole number from 1 to 99."},
        {"SUPPLY", -3, "Packs must be a whole number from 1 to 99."},
        {"SUPPLY", 100, "Packs must be a whole number from 1 to 99."},
        {"PACKSIZE", 0, "The pack size must be 1 or more."},
        {"PACKPRICE", QVariant::fromValue(money("-0.01")), "The pack price cannot be below $0.00."},
        {"REPEATS", 10, "Total repeats must be from 0 to 9."},
        {"REPEATS", -1, "Total repeats must be from 0 to 9."},
    };
    for (const auto &c : refused) {
        const QVariant before = edit(c.field).Value();
        try {
            edit(c.field).SetValue(c.value);
            ADD_FAILURE() << c.field << " took " << c.value.toString().toStdString();
        } catch (const EInvalidValue &error) {
            EXPECT_EQ(error.message(), QLatin1String(c.refusal)) << c.field;
        }
        EXPECT_EQ(edit(c.field).Value(), before) << c.field;
    }
    edit("SUPPLY").SetValue(99);
    edit("SUPPLY").SetValue(5);
    {
        // A pharmacy that sets its own ceiling.
        change(QStringLiteral("INSERT INTO ZENTRO_META (META_ID, IDENTIFIER, META_VALUE, GUINAME) "
                              "VALUES (%1, 'DISPENSE_MAXPACKS', '4', 'Most Packs') ON CONFLICT "
                              "(META_ID) DO UPDATE SET META_VALUE = '4'")
                   .arg(kMaxPacksMeta));
        Workstation other(path);
        other.dispense->NewScript(QStringLiteral("1013A"));
        EXPECT_EQ(other.dispense->MaxPacks(), 4);
        EXPECT_THROW(
            other.dispense->qryScriptsEdit.FieldByName(QStringLiteral("SUPPLY")).SetValue(5),
            EInvalidValue);
        other.dispense->CancelChanges();
    }

    // The prescriber: a doctor of the store, never the unknown one.
    edit("DIRECTIONS").SetValue(QStringLiteral("ONE DAILY"));
    EXPECT_EQ(dm->Refusal(), QStringLiteral("Choose the prescriber: type the doctor's code or "
                                            "surname, or press F4 for the list of doctors."));
    EXPECT_THROW(dm->SetDoctor(QStringLiteral("0000")), EInvalidValue);
    try {
        dm->SetDoctor(QStringLiteral("9999"));
        ADD_FAILURE() << "an unknown code was taken";
    } catch (const EInvalidValue &error) {
        EXPECT_EQ(error.message(), QStringLiteral("No doctor of this store has the code 9999."));
    }
    EXPECT_TRUE(edit("DOCTOR_ID").IsNull());
    dm->SetDoctor(QStringLiteral("0103"));
    EXPECT_EQ(edit("DOCTORNAME").AsString(), QStringLiteral("PATEL, RAJESH"));

    // Three repeats: saved with the repeat number the insert draws.
    const long long counter =
        number(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'REPEAT_ID'"));
    edit("REPEATS").SetValue(3);
    EXPECT_FALSE(dm->RepeatsFixed());
    EXPECT_TRUE(dm->Refusal().isEmpty()) << dm->Refusal().toStdString();
    ASSERT_TRUE(dm->SaveChanges(false));
    EXPECT_EQ(db(QStringLiteral("SELECT DOCTOR_ID || '/' || REPEATS || '/' || NEXTREPEAT_ID || "
                                "'/' || SUPPLY FROM SCRIPTS WHERE SCRIPT_ID = %1")
                     .arg(dm->LastPrimaryKey())),
              QStringLiteral("0103/3/%1/5").arg(counter + 1));
    // A saved script, and a repeat of it, keep their total.
    ASSERT_TRUE(dm->EditScript(dm->LastPrimaryKey()));
    EXPECT_TRUE(dm->RepeatsFixed());
    dm->StageRepeat(int(counter + 1));
    EXPECT_TRUE(dm->RepeatsFixed());
    EXPECT_TRUE(dm->Refusal().isEmpty()) << dm->Refusal().toStdString();
}

// The prescriber field finds the store's doctors by code or surname as typed, the exact code
// first; typed text is taken literally, and the unknown doctor is never offered.
TEST_F(DispenseDataTest, DoctorsFoundByCodeOrSurname)
{
    dm->NewScript(QStringLiteral("1017A"));
    const auto codes = [this](const char *typed) {
        QStringList found;
        for (const TDoctorMatch &doctor : dm->FindDoctors(QLatin1String(typed)))
            found << doctor.DoctorID;
        return found.join(QLatin1Char(','));
    };
    EXPECT_EQ(codes("0103"), QStringLiteral("0103"));
    EXPECT_EQ(codes("ngu"), QStringLiteral("0101"));
    EXPECT_EQ(codes("O'C"), QStringLiteral("0102"));
    EXPECT_EQ(codes("010"), QStringLiteral("0105,0104,0106,0101,0102,0103"));
    EXPECT_EQ(codes("%"), QString());
    EXPECT_EQ(codes("_"), QString());
    EXPECT_EQ(codes("UNKNOWN"), QString());
    EXPECT_EQ(codes("0000"), QString());
    EXPECT_EQ(dm->FindDoctors(QStringLiteral("0101")).value(0).Name,
              QStringLiteral("NGUYEN, THANH"));
}

// Sig codes: each word that is a code of list "SC" becomes its meaning; a leading "/" keeps
// the directions as typed.
TEST_F(DispenseDataTest, SigCodesAreSpeltOut)
{
    const QHash<QString, QString> codes{
        {QStringLiteral("1TDS"), QStringLiteral("TAKE ONE THREE TIMES A DAY")},
        {QStringLiteral("PRN"), QStringLiteral("WHEN REQUIRED")}};
    const struct
    {
        const char *typed;
        const char *printed;
    } cases[] = {
        {"1TDS WITH FOOD", "TAKE ONE THREE TIMES A DAY WITH FOOD"},
        {"1tds prn", "TAKE ONE THREE TIMES A DAY WHEN REQUIRED"},
        {"WITH FOOD 1TDS.", "WITH FOOD TAKE ONE THREE TIMES A DAY."},
        {"1TDS, PRN", "TAKE ONE THREE TIMES A DAY, WHEN REQUIRED"},
        {"  1TDS  ", "  TAKE ONE THREE TIMES A DAY  "},
        {"1TDSX 11TDS", "1TDSX 11TDS"},
        {"/1TDS WITH FOOD", "1TDS WITH FOOD"},
        {"WITH FOOD /1TDS", "WITH FOOD /1TDS"},
        {"", ""},
        {"/", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandSigCodes(QLatin1String(c.typed), codes), QLatin1String(c.printed))
            << c.typed;

    // The module reads the list of the file.
    dm->NewScript(QStringLiteral("1017A"));
    EXPECT_EQ(dm->Sigs2Directions(QStringLiteral("1TDS WITH FOOD")),
              QStringLiteral("TAKE ONE THREE TIMES A DAY WITH FOOD"));
    EXPECT_EQ(dm->Sigs2Directions(QStringLiteral("/1TDS")), QStringLiteral("1TDS"));

    // Too long for a label: cut at a whole word.
    const struct
    {
        const char *text;
        int length;
        const char *cut;
    } cuts[] = {{"TAKE ONE DAILY", 20, "TAKE ONE DAILY"},
                {"TAKE ONE DAILY", 10, "TAKE ONE"},
                {"TAKE ONE DAILY", 8, "TAKE ONE"},
                {"TAKE ONE DAILY", 7, "TAKE"},
                {"SUPERCALIFRAGILISTIC", 5, "SUPER"}};
    for (const auto &c : cuts)
        EXPECT_EQ(CutAtWord(QLatin1String(c.text), c.length), QLatin1String(c.cut)) << c.text;
}

// Type 2 is valid with a concession number or a concession that has not expired; the type a
// new script starts with always passes its own check.
TEST_F(DispenseDataTest, ScriptTypesFollowRepatriationAndConcession)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const struct
    {
        const char *repat;
        const char *concNo;
        QString expiry;
        int defaultType;
        bool concession;
        bool veterans;
    } cases[] = {
        {"QX1", "309 1", today, 4, true, true}, // a veteran whatever the concession
        {nullptr, nullptr, yesterday, 0, false, false},
        {nullptr, nullptr, today, 2, true, false},     // unexpired, no card number
        {nullptr, "309 1", yesterday, 0, true, false}, // card number, expired date
        {nullptr, "309 1", QString(), 0, true, false},
        {nullptr, nullptr, QString(), 0, false, false},
    };
    for (const auto &c : cases) {
        change(QStringLiteral("UPDATE CCENTRES SET REPAT_NO = %1, CONC_NO = %2, CONCEXPIRY = %3 "
                              "WHERE CLIENT_ID2 = '1008A'")
                   .arg(c.repat ? QStringLiteral("'%1'").arg(QLatin1String(c.repat))
                                : QStringLiteral("NULL"),
                        c.concNo ? QStringLiteral("'%1'").arg(QLatin1String(c.concNo))
                                 : QStringLiteral("NULL"),
                        c.expiry.isEmpty() ? QStringLiteral("NULL")
                                           : QStringLiteral("'%1'").arg(c.expiry)));
        dm->NewScript(QStringLiteral("1008A"));
        SCOPED_TRACE(QStringLiteral("%1/%2/%3")
                         .arg(QLatin1String(c.repat), QLatin1String(c.concNo), c.expiry)
                         .toStdString());
        EXPECT_EQ(dm->DefaultScriptType(), c.defaultType);
        EXPECT_TRUE(dm->ValidateScriptType(dm->DefaultScriptType()));
        EXPECT_EQ(dm->ValidateScriptType(stConcession), c.concession);
        EXPECT_EQ(dm->ValidateScriptType(stVeterans), c.veterans);
        EXPECT_TRUE(dm->ValidateScriptType(stPrivate));
        EXPECT_TRUE(dm->ValidateScriptType(stNarcotic));
        EXPECT_FALSE(dm->ValidateScriptType(7));
        dm->CancelChanges();
    }
}

TEST_F(DispenseDataTest, RejectedValuesKeepThePreviousOne)
{
    dm->NewScript(QStringLiteral("1017A")); // no repatriation number
    try {
        edit("SCRIPTTYPE").SetValue(int(stVeterans));
        ADD_FAILURE() << "veterans type taken";
    } catch (const EInvalidValue &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid script type for this patient"));
    }
    EXPECT_EQ(edit("SCRIPTTYPE").AsInteger(), 0);
    try {
        edit("SCRIPT_DATE").SetValue(QDate::currentDate().addDays(1));
        ADD_FAILURE() << "future date taken";
    } catch (const EInvalidValue &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The script date cannot be in the future."));
    }
    EXPECT_EQ(edit("SCRIPT_DATE").AsDate(), QDate::currentDate());
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(DispenseDataTest, SavedScriptGetsItsKeyAndRepeatNumberAsItIsSaved)
{
    const int amoxil = product("AMOXIL", "500");
    const long long sequence = scriptSequence();
    const QString repeatCounter =
        QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'REPEAT_ID'");
    const long long counter = number(repeatCounter);

    // Without repeats the counter stays and no repeat is pending.
    dm->NewScript(QStringLiteral("1017A"));
    pick(*dm, amoxil);
    edit("DIRECTIONS").SetValue(QStringLiteral("ONE THREE TIMES A DAY"));
    ASSERT_TRUE(dm->SaveChanges(false));
    const int first = dm->LastPrimaryKey();
    EXPECT_EQ(first, sequence + 1);
    EXPECT_EQ(edit("SCRIPT_ID").AsInteger(), first); // the record knows the key it was saved with
    EXPECT_EQ(number(repeatCounter), counter);
    EXPECT_EQ(db(QStringLiteral("SELECT NEXTREPEAT_ID || '/' || PRODUCT_ID || '/' || DIRECTIONS "
                                "FROM SCRIPTS WHERE SCRIPT_ID = %1")
                     .arg(first)),
              QStringLiteral("0/%1/ONE THREE TIMES A DAY").arg(amoxil));

    // With repeats the counter advances once and the script carries the new number.
    const int second = saveNewScript(*dm, "1017A", amoxil, 2);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(number(repeatCounter), counter + 1);
    EXPECT_EQ(
        number(
            QStringLiteral("SELECT NEXTREPEAT_ID FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(second)),
        counter + 1);

    // A saved script edited again is updated, not inserted a second time.
    ASSERT_TRUE(dm->EditScript(second));
    edit("SUPPLY").SetValue(2);
    ASSERT_TRUE(dm->SaveChanges(false));
    EXPECT_EQ(number(QStringLiteral("SELECT SUPPLY FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(second)),
              2);
    EXPECT_EQ(scriptSequence(), sequence + 2);
    EXPECT_FALSE(dm->EditScript(999999));
    EXPECT_TRUE(dm->qryScriptsEdit.Active());
}

// Two workstations start a script each; both save, with different keys. A dialog that is
// cancelled in between takes none.
TEST_F(DispenseDataTest, TwoWorkstationsSavingNewScriptsNeverShareAKey)
{
    const int amoxil = product("AMOXIL", "500");
    const long long sequence = scriptSequence();
    Workstation other(path);
    dm->NewScript(QStringLiteral("1017A"));
    pick(*dm, amoxil);
    other.dispense->NewScript(QStringLiteral("1013A"));
    pick(*other.dispense, amoxil);
    TdmDispense cancelled(*context);
    cancelled.NewScript(QStringLiteral("1017A"));
    cancelled.CancelChanges();

    ASSERT_TRUE(other.dispense->SaveChanges(false));
    ASSERT_TRUE(dm->SaveChanges(false));
    EXPECT_EQ(other.dispense->LastPrimaryKey(), sequence + 1);
    EXPECT_EQ(dm->LastPrimaryKey(), sequence + 2);
    EXPECT_EQ(db(QStringLiteral("SELECT group_concat(PATIENT_ID) FROM (SELECT PATIENT_ID FROM "
                                "SCRIPTS WHERE SCRIPT_ID > %1 ORDER BY SCRIPT_ID)")
                     .arg(sequence)),
              QStringLiteral("1013A,1017A"));
}

// The database's recursive triggers are on while a script is written and set back after,
// also when the write fails.
TEST_F(DispenseDataTest, RecursiveTriggersAreSetBackWhateverHappens)
{
    SqliteConnection &connection = *main.Connection();
    auto recursive = [&connection] {
        auto query = std::make_unique<TZQuery>(&connection);
        query->SetSQL(QStringLiteral("PRAGMA recursive_triggers"));
        query->Open();
        return query->Fields(0).AsInteger();
    };
    const int key = saveNewScript(*dm, "1017A", product("AMOXIL", "500"));
    int during = -1;
    const auto saved = dm->updScriptsEdit.BeforeExecute;
    dm->updScriptsEdit.BeforeExecute = [&](TUpdateKind kind) {
        during = recursive();
        return saved(kind);
    };
    ASSERT_TRUE(dm->EditScript(key));
    change(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON SCRIPTS "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    edit("SUPPLY").SetValue(2); // refused by the database
    EXPECT_THROW(dm->SaveChanges(false), std::exception);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(recursive(), 0);
    EXPECT_TRUE(dm->IsDataModified()); // the edit is kept
}

// A script without tax rows has a net amount and a tax of 0, not nothing.
TEST_F(DispenseDataTest, ScriptWithoutTaxRowsHasANetAmount)
{
    const int key = saveNewScript(*dm, "1017A", product("AMOXIL", "500"));
    ASSERT_EQ(
        number(QStringLiteral("SELECT count(*) FROM SCRIPTS_TAX WHERE SCRIPT_ID = %1").arg(key)),
        0);
    ASSERT_TRUE(dm->EditScript(key));
    ASSERT_FALSE(edit("AMT_NETT").IsNull());
    EXPECT_EQ(edit("AMT_NETT").AsCurrency(),
              edit("PACKPRICE").AsCurrency() * std::int64_t(edit("SUPPLY").AsInteger()));
    EXPECT_EQ(ParseStoredAmount(edit("AMT_TAX").AsString()), Currency());
    EXPECT_EQ(dm->HeaderTotals().AmtTax, Currency());
    EXPECT_EQ(dm->HeaderTotals().AmtNett, edit("AMT_NETT").AsCurrency());
}

// ---------------------------------------------------------------------------------------------
// Pricing

TEST_F(DispenseDataTest, PackPriceWithAndWithoutRepack)
{
    const int amoxil = product("AMOXIL", "500");
    const int packSize = int(
        number(QStringLiteral("SELECT PACKSIZE FROM PRODUCTS WHERE PRODUCT_ID = %1").arg(amoxil)));
    ASSERT_EQ(packSize, 20);
    const struct
    {
        const char *patient;
        bool fee; // price point above 0: the patient's fee is added
    } cases[] = {{"1017A", false}, {"1006A", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.patient);
        if (c.fee)
            change(QStringLiteral("UPDATE CCENTRES SET REPACK_CHG = NULL WHERE "
                                  "CLIENT_ID2 = '1006A'"));
        dm->NewScript(QLatin1String(c.patient));
        pick(*dm, amoxil);
        const Currency whole =
            ProductPackPrice(tools(), QLatin1String(c.patient), QStringLiteral("00"), amoxil);
        const Currency fee = c.fee ? money("1.50") : Currency();
        EXPECT_EQ(edit("PACKPRICE").AsCurrency(), whole + fee);
        EXPECT_EQ(dm->HeaderTotals().AmtNett, whole + fee);

        // Six of twenty is within 30 percent of the pack: entry 6 of the repack table, -60%.
        edit("PACKSIZE").SetValue(6);
        EXPECT_EQ(edit("PACKPRICE").AsCurrency(), RoundCents(whole.Markup(money("-60"))) + fee);
        const TPriceExplanation explanation = dm->ExplainPrice();
        EXPECT_EQ(explanation.Amount(), dm->HeaderTotals().AmtGross);
        bool repackStep = false;
        for (const TPriceStep &step : explanation.Steps())
            repackStep = repackStep || step.Kind == TPriceStepKind::psRepackWastage;
        EXPECT_TRUE(repackStep);
        dm->CancelChanges();
    }
}

// The patient's own repack markup replaces the table.
TEST_F(DispenseDataTest, PatientRepackMarkupPricesThePartPack)
{
    const int amoxil = product("AMOXIL", "500");
    dm->NewScript(QStringLiteral("1006A")); // price point 1, fee 1.50, repack markup 10%
    pick(*dm, amoxil);
    const Currency whole =
        ProductPackPrice(tools(), QStringLiteral("1006A"), QStringLiteral("00"), amoxil);
    edit("PACKSIZE").SetValue(10);
    EXPECT_EQ(edit("PACKPRICE").AsCurrency(),
              RoundCents(whole.Markup(money("10")).MulDiv(10, 20)) + money("1.50"));
}

TEST_F(DispenseDataTest, ExternalScriptKeepsItsPriceAndNoProductCostsNothing)
{
    const int key = saveNewScript(*dm, "1017A", product("AMOXIL", "500"));
    change(QStringLiteral("UPDATE SCRIPTS SET SOURCE = 'X', PACKPRICE = 3.33 WHERE SCRIPT_ID = %1")
               .arg(key));
    ASSERT_TRUE(dm->EditScript(key));
    edit("PACKSIZE").SetValue(5);
    EXPECT_EQ(edit("PACKPRICE").AsCurrency(), money("3.33"));

    // Without a product the pack costs nothing.
    dm->NewScript(QStringLiteral("1017A"));
    edit("PACKSIZE").SetValue(5);
    EXPECT_EQ(edit("PACKPRICE").AsCurrency(), Currency());
}

TEST_F(DispenseDataTest, PriceExplanationEndsAtTheTotalPayable)
{
    dm->NewScript(QStringLiteral("1006A"));
    pick(*dm, product("AMOXIL", "500"));
    edit("SUPPLY").SetValue(2);
    dm->RefreshTotals();
    const TPriceExplanation explanation = dm->ExplainPrice();
    ASSERT_FALSE(explanation.Steps().empty());
    EXPECT_EQ(explanation.Amount(), dm->HeaderTotals().AmtGross);
    bool fee = false, supply = false;
    for (const TPriceStep &step : explanation.Steps()) {
        fee = fee || step.Kind == TPriceStepKind::psPatientFee;
        if (step.Kind == TPriceStepKind::psSupply) {
            supply = true;
            EXPECT_EQ(step.Total, edit("PACKPRICE").AsCurrency() * std::int64_t(2));
        }
    }
    EXPECT_TRUE(fee);
    EXPECT_TRUE(supply);
    // A price typed over the worked-out one is shown as such.
    edit("PACKPRICE").SetValue(QVariant::fromValue(money("99.00")));
    dm->RefreshTotals();
    const TPriceExplanation typed = dm->ExplainPrice();
    bool entered = false;
    for (const TPriceStep &step : typed.Steps())
        entered = entered ||
                  (step.Kind == TPriceStepKind::psEnteredPrice && step.Total == money("99.00"));
    EXPECT_TRUE(entered);
    EXPECT_EQ(typed.Amount(), dm->HeaderTotals().AmtGross);
}

TEST_F(DispenseDataTest, TaxCodeChecksFollowTheBitsAndClearForZero)
{
    EXPECT_EQ(TaxCodeChecks(5, 4), (QList<bool>{true, false, true, false}));
    EXPECT_EQ(TaxCodeChecks(0, 3), (QList<bool>{false, false, false}));
    EXPECT_EQ(TaxCodeChecks(8, 2), (QList<bool>{false, false})); // beyond the list: ignored
    EXPECT_EQ(MoneyText(money("12.5")), QStringLiteral("$12.50"));
    EXPECT_EQ(MoneyText(money("-1.005")), QStringLiteral("-$1.01"));
}

// ---------------------------------------------------------------------------------------------
// Repeats

TEST_F(DispenseDataTest, RepeatChainIsDispensedToItsEnd)
{
    const int initial = saveNewScript(*dm, "1017A", product("AMOXIL", "500"), 2);
    const QString firstRepeat = nextRepeat(initial);
    ASSERT_EQ(dm->ValidateRepeat(firstRepeat), rcValid);
    const int one = saveRepeat(*dm, firstRepeat);
    ASSERT_GT(one, initial);
    EXPECT_EQ(dm->LastPrimaryKey(), one);
    const QString row = QStringLiteral(
        "SELECT NODISPENSED || '/' || REPEATS || '/' || LINKEDSCRIPT || '/' || REPEAT_ID || '/' "
        "|| (NEXTREPEAT_ID <> 0) || '/' || DISPENSEDATE || '/' || STATUS || '/' || PRODUCT_ID "
        "|| '/' || PACKPRICE FROM SCRIPTS WHERE SCRIPT_ID = %1");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString chainProduct =
        db(QStringLiteral("SELECT PRODUCT_ID || '/' || PACKPRICE FROM SCRIPTS WHERE SCRIPT_ID = %1")
               .arg(initial));
    EXPECT_EQ(
        db(row.arg(one)),
        QStringLiteral("1/2/%1/%2/1/%3/A/%4").arg(initial).arg(firstRepeat, today, chainProduct));
    EXPECT_EQ(dm->ValidateRepeat(firstRepeat), rcDispensed);
    try {
        dm->StageRepeat(firstRepeat.toInt());
        FAIL() << "a dispensed repeat was staged again";
    } catch (const ERepeatRefused &refused) {
        EXPECT_EQ(refused.Check(), rcDispensed);
        EXPECT_EQ(refused.message(), RepeatCheckMessage(rcDispensed));
    }

    const QString secondRepeat = nextRepeat(one);
    const int two = saveRepeat(*dm, secondRepeat);
    ASSERT_GT(two, one);
    EXPECT_EQ(
        db(row.arg(two)),
        QStringLiteral("2/2/%1/%2/0/%3/A/%4").arg(initial).arg(secondRepeat, today, chainProduct));
    // The list counts the chain's dispensings.
    ASSERT_TRUE(dm->EditScript(initial));
    EXPECT_EQ(edit("REPEATCOUNT").AsInteger(), 2);
}

// A staged repeat is a record of the edit query only: the file does not change until it is
// saved, and cancelling it leaves the repeat as it was, still to be dispensed.
TEST_F(DispenseDataTest, StagedRepeatWritesNothingUntilSaved)
{
    const int initial = saveNewScript(*dm, "1017A", product("AMOXIL", "500"), 2);
    const QString pending = nextRepeat(initial);
    const QString before = fileState();
    dm->StageRepeat(pending.toInt());
    EXPECT_EQ(dm->StagedRepeat(), pending.toInt());
    EXPECT_EQ(dm->qryScriptsEdit.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(edit("SCRIPT_ID").IsNull());
    EXPECT_EQ(edit("LINKEDSCRIPT").AsInteger(), initial);
    EXPECT_EQ(edit("REPEAT_ID").AsString(), pending);
    EXPECT_EQ(edit("NODISPENSED").AsInteger(), 1);
    EXPECT_EQ(edit("PATIENT_ID").AsString(), QStringLiteral("1017A"));
    EXPECT_FALSE(edit("BRAND").AsString().isEmpty());
    EXPECT_EQ(dm->HeaderTotals().AmtGross, edit("PACKPRICE").AsCurrency());
    EXPECT_TRUE(dm->IsDataModified());
    EXPECT_EQ(fileState(), before);
    EXPECT_EQ(dm->ValidateRepeat(pending), rcValid);

    dm->CancelChanges();
    dm->qryScriptsEdit.Close();
    EXPECT_EQ(dm->StagedRepeat(), 0);
    EXPECT_EQ(fileState(), before);
    EXPECT_EQ(dm->ValidateRepeat(pending), rcValid);
}

TEST_F(DispenseDataTest, RepeatCheckCodes)
{
    const int amoxil = product("AMOXIL", "500");
    const int open = saveNewScript(*dm, "1017A", amoxil, 1);
    const int cancelled = saveNewScript(*dm, "1017A", amoxil, 1);
    const int noRepeats = saveNewScript(*dm, "1017A", amoxil, 1);
    const int noneLeft = saveNewScript(*dm, "1017A", amoxil, 2);
    change(QStringLiteral("UPDATE SCRIPTS SET STATUS = 'C' WHERE SCRIPT_ID = %1;"
                          "UPDATE SCRIPTS SET REPEATS = 0 WHERE SCRIPT_ID = %2;"
                          "UPDATE SCRIPTS SET NODISPENSED = 2 WHERE SCRIPT_ID = %3")
               .arg(cancelled)
               .arg(noRepeats)
               .arg(noneLeft));
    const struct
    {
        QString repeat;
        TRepeatCheck check;
    } cases[] = {{nextRepeat(open), rcValid},
                 {QStringLiteral("987654"), rcNotFound},
                 {nextRepeat(noRepeats), rcNoRepeats},
                 {nextRepeat(noneLeft), rcNoRepeats},
                 {nextRepeat(cancelled), rcCancelled}};
    const QString before = fileState();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.repeat.toStdString());
        EXPECT_EQ(dm->ValidateRepeat(c.repeat), c.check);
        EXPECT_FALSE(dm->qryValidateRepeat.Active());
        if (c.check == rcValid)
            continue;
        EXPECT_FALSE(RepeatCheckMessage(c.check).isEmpty());
        try {
            dm->StageRepeat(c.repeat.toInt());
            ADD_FAILURE() << "the repeat was staged";
        } catch (const ERepeatRefused &refused) {
            EXPECT_EQ(refused.Check(), c.check);
            EXPECT_EQ(refused.message(), RepeatCheckMessage(c.check));
        }
        EXPECT_EQ(dm->StagedRepeat(), 0);
    }
    EXPECT_EQ(fileState(), before);
}

// A repeat of a chain whose initial script was cancelled (through the list) is not dispensed,
// and one staged before the chain was cancelled is refused by its save.
TEST_F(DispenseDataTest, CancelledChainIsNeverRepeated)
{
    const int initial = saveNewScript(*dm, "1017A", product("AMOXIL", "500"), 3);
    const int first = saveRepeat(*dm, nextRepeat(initial));
    ASSERT_GT(first, 0);
    const QString pending = nextRepeat(first);
    Workstation other(path);
    other.dispense->StageRepeat(pending.toInt());

    dm->ShowScript(initial);
    ASSERT_EQ(dm->qryScriptsBrowse.RecordCount(), 1);
    dm->qryScriptsBrowse.Edit();
    dm->qryScriptsBrowse.FieldByName(QStringLiteral("STATUS")).SetValue(QStringLiteral("C"));
    main.DataConnector()->DBApplyUpdatesWithoutEvents({&dm->qryScriptsBrowse});
    EXPECT_EQ(db(QStringLiteral("SELECT STATUS FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(initial)),
              QStringLiteral("C"));

    EXPECT_EQ(dm->ValidateRepeat(pending), rcCancelled);
    const QString before = fileState();
    EXPECT_THROW(dm->StageRepeat(pending.toInt()), ERepeatRefused);
    try {
        other.dispense->SaveChanges(false);
        FAIL() << "a repeat of a cancelled chain was saved";
    } catch (const ERepeatRefused &refused) {
        EXPECT_EQ(refused.Check(), rcCancelled);
    }
    EXPECT_EQ(fileState(), before);
}

// Two workstations open the same repeat. The first save wins; the second is told plainly
// that the repeat was dispensed elsewhere while it was open, nothing of it is written, and
// what it entered is kept. The database's unique index refuses a second active row whatever
// writes it.
TEST_F(DispenseDataTest, TwoWorkstationsOpenOneRepeatFirstSaveWins)
{
    const int initial = saveNewScript(*dm, "1017A", product("AMOXIL", "500"), 2);
    const QString pending = nextRepeat(initial);
    Workstation other(path);
    dm->StageRepeat(pending.toInt());
    other.dispense->StageRepeat(pending.toInt());
    TDataSet &theirs = other.dispense->qryScriptsEdit;
    edit("DIRECTIONS").SetValue(QStringLiteral("ONE TWICE DAILY"));
    theirs.FieldByName(QStringLiteral("DIRECTIONS")).SetValue(QStringLiteral("TAKE WITH FOOD"));
    theirs.FieldByName(QStringLiteral("SUPPLY")).SetValue(2);

    ASSERT_TRUE(dm->SaveChanges(false));
    const int won = dm->LastPrimaryKey();
    const QString afterWin = fileState();
    try {
        other.dispense->SaveChanges(false);
        FAIL() << "the repeat was saved twice";
    } catch (const ERepeatRefused &refused) {
        EXPECT_EQ(refused.Check(), rcDispensed);
        EXPECT_TRUE(refused.message().contains(QLatin1String("dispensed at another workstation "
                                                             "while it was open")))
            << refused.message().toStdString();
        EXPECT_TRUE(refused.message().contains(pending));
    }
    // Nothing half-written: no row, no key, no repeat number, no override.
    EXPECT_EQ(fileState(), afterWin);
    // What was entered is still there, pending, ready to be looked at or cancelled.
    EXPECT_EQ(theirs.UpdateStatus(), TUpdateStatus::usInserted);
    EXPECT_EQ(theirs.FieldByName(QStringLiteral("DIRECTIONS")).AsString(),
              QStringLiteral("TAKE WITH FOOD"));
    EXPECT_EQ(theirs.FieldByName(QStringLiteral("SUPPLY")).AsInteger(), 2);
    EXPECT_TRUE(other.dispense->IsDataModified());
    EXPECT_EQ(other.dispense->StagedRepeat(), pending.toInt());

    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM SCRIPTS WHERE REPEAT_ID = '%1' AND "
                                    "STATUS = 'A'")
                         .arg(pending)),
              1);
    EXPECT_EQ(db(QStringLiteral("SELECT DIRECTIONS FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(won)),
              QStringLiteral("ONE TWICE DAILY"));

    // Another writer copying the row is refused; a cancelled copy is not in the way.
    SqlFile raw(path);
    const QString copy = QStringLiteral(
        "INSERT INTO SCRIPTS (STORE_ID, DISPENSEDATE, PATIENT_ID, DOCTOR_ID, WARD_ID, REPEATS, "
        "NODISPENSED, STATUS, REPEAT_ID, LINKEDSCRIPT) SELECT STORE_ID, DISPENSEDATE, "
        "PATIENT_ID, DOCTOR_ID, WARD_ID, REPEATS, NODISPENSED, '%1', REPEAT_ID, LINKEDSCRIPT "
        "FROM SCRIPTS WHERE SCRIPT_ID = %2");
    EXPECT_NE(raw.exec(copy.arg(QStringLiteral("A")).arg(won)), 0);
    EXPECT_TRUE(raw.errorMessage().contains(QStringLiteral("UNIQUE")));
    EXPECT_EQ(raw.exec(copy.arg(QStringLiteral("C")).arg(won)), 0);
}

// A workstation killed with a repeat's dialog open (the whole path from the list, a real
// process, no display) leaves the file as it was: no row, no key, no repeat number used.
TEST_F(DispenseDataTest, WorkstationKilledWithRepeatOpenLeavesNothing)
{
    const int initial = saveNewScript(*dm, "1017A", product("AMOXIL", "500"), 2);
    const QString pending = nextRepeat(initial);
    const QString before = fileState();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CORVANE_REPEAT_CHILD), {path, pending});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray said;
    while (!said.contains('\n') && child.waitForReadyRead(60000))
        said += child.readAllStandardOutput();
    ASSERT_EQ(said.trimmed(), QByteArray("OPEN ") + pending.toLatin1()) << said.toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    EXPECT_EQ(fileState(), before);
    EXPECT_EQ(dm->ValidateRepeat(pending), rcValid);
    EXPECT_EQ(db(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // The repeat is still there to be dispensed.
    EXPECT_GT(saveRepeat(*dm, pending), initial);
}

// ---------------------------------------------------------------------------------------------
// Taking a product

// A product that cannot be priced is not taken at all: the script keeps its product, pack
// size, price, totals and overrides, and saves that way. For a new script and for one opened
// again.
TEST_F(DispenseDataTest, RefusedProductLeavesTheScriptAsItWas)
{
    const int amoxil = product("AMOXIL", "500");
    const int unpriced = product("PANADOL", "500");
    change(QStringLiteral("UPDATE STOREHOLDING SET PRICEOUT_1 = 0, PRICEOUT_2 = 0, PRICEOUT_3 = "
                          "0, PRICEOUT_4 = 0, COSTOFGOODS = 0, LAST_COST = 0 WHERE PRODUCT_ID = "
                          "%1; UPDATE PRODUCTS SET OPTIONS = 0 WHERE PRODUCT_ID = %1")
               .arg(unpriced));
    ASSERT_THROW(ProductPackPrice(tools(), QStringLiteral("1017A"), QStringLiteral("00"), unpriced),
                 EInvalidValue);
    const int saved = saveNewScript(*dm, "1017A", amoxil);
    const char *const columns[] = {"PRODUCT_ID", "BRAND",      "GENERIC",        "GENERIC_ID",
                                   "PACKSIZE",   "PACKPRICE",  "SOURCEPACKSIZE", "PRODUCTOPTIONS",
                                   "TAXCODES",   "SIZE_UNITS", "SUPPLY"};
    const struct
    {
        const char *name;
        std::function<void()> open;
    } cases[] = {{"new script",
                  [&] {
                      dm->NewScript(QStringLiteral("1017A"));
                      pick(*dm, amoxil);
                  }},
                 {"saved script", [&] { ASSERT_TRUE(dm->EditScript(saved)); }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        edit("SUPPLY").SetValue(2);
        dm->RefreshTotals();
        QStringList before;
        for (const char *column : columns)
            before << edit(column).AsString();
        const Currency gross = dm->HeaderTotals().AmtGross;
        ASSERT_FALSE(gross.isZero());

        TProductRequest request;
        request.ProductID = unpriced;
        request.Store = QStringLiteral("00");
        request.ClientID = QStringLiteral("1017A");
        ASSERT_TRUE(SetProductRequest(main.Lookups(), request, QStringLiteral("Dispense")));
        const QList<TAllergyMatch> confirmed{{atGeneric, int(request.GenericID),
                                              QStringLiteral("TEST"), QStringLiteral("TEST"),
                                              false}};
        EXPECT_THROW(dm->TakeProduct(request, confirmed), EInvalidValue);

        QStringList after;
        for (const char *column : columns)
            after << edit(column).AsString();
        EXPECT_EQ(after, before);
        EXPECT_EQ(dm->HeaderTotals().AmtGross, gross);
        EXPECT_EQ(dm->qryAllergyOverrides.RecordCount(), 0);

        ASSERT_TRUE(dm->SaveChanges(false));
        const int key = edit("SCRIPT_ID").AsInteger();
        dm->qryScriptsEdit.Close();
        EXPECT_EQ(db(QStringLiteral("SELECT PRODUCT_ID || '/' || SUPPLY FROM SCRIPTS WHERE "
                                    "SCRIPT_ID = %1")
                         .arg(key)),
                  before.at(0) + QStringLiteral("/2"));
        EXPECT_EQ(
            Currency::fromString(
                db(QStringLiteral("SELECT PACKPRICE FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(key))),
            Currency::fromString(before.at(5)));
        EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM ALLERGYOVERRIDES WHERE SCRIPT_ID "
                                        "= %1")
                             .arg(key)),
                  0);
    }
}

// ---------------------------------------------------------------------------------------------
// Allergies and warnings

// John Smith (1001A) is allergic to amoxicillin.
TEST_F(DispenseDataTest, AllergyMatchAndStoredOverride)
{
    change(QStringLiteral("DELETE FROM ALLERGYOVERRIDES")); // only this test's overrides
    const int amoxil = product("AMOXIL", "500");
    const int amoxicillin = int(number(QStringLiteral(
        "SELECT TEXTLIST_ID FROM TEXTLISTS WHERE LISTTYPE = 'GE' AND DETAILS = 'AMOXICILLIN'")));
    dm->NewScript(QStringLiteral("1001A"));
    const int atorvastatin = int(
        number(QStringLiteral("SELECT GENERIC_ID FROM PRODUCTS WHERE BRAND = 'LIPITOR' LIMIT 1")));
    ASSERT_GT(atorvastatin, 0);
    EXPECT_TRUE(dm->MatchingAllergies(atorvastatin).isEmpty());
    const QList<TAllergyMatch> matches = dm->MatchingAllergies(amoxicillin);
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches.first().Allergy, QStringLiteral("AMOXICILLIN"));

    pick(*dm, amoxil);
    ASSERT_EQ(dm->UnconfirmedAllergies().size(), 1);
    EXPECT_EQ(dm->GenericWarnings(), QStringList{QStringLiteral("COMPLETE THE WHOLE COURSE")});
    dm->ConfirmAllergyOverride(matches.first());
    EXPECT_TRUE(dm->UnconfirmedAllergies().isEmpty());
    // Nothing is stored while the script is not saved.
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM ALLERGYOVERRIDES")), 0);
    ASSERT_TRUE(dm->SaveChanges(false));
    const int key = dm->LastPrimaryKey();
    EXPECT_EQ(db(QStringLiteral("SELECT SCRIPT_ID || '/' || GENERIC_ID || '/' || OPERATOR || '/' "
                                "|| substr(OVERRIDETIME, 1, 10) || '/' || MATCHED FROM "
                                "ALLERGYOVERRIDES")),
              QStringLiteral("%1/%2/DefaultUser/%3/AMOXICILLIN")
                  .arg(key)
                  .arg(amoxicillin)
                  .arg(QDate::currentDate().toString(Qt::ISODate)));

    // Opened again, the script shows its override and needs no other.
    ASSERT_TRUE(dm->EditScript(key));
    EXPECT_EQ(dm->qryAllergyOverrides.RecordCount(), 1);
    EXPECT_TRUE(dm->UnconfirmedAllergies().isEmpty());
}

// An override goes with its script, in one transaction: when either cannot be written neither
// is, and a cancelled script stores none.
TEST_F(DispenseDataTest, OverrideIsStoredOnlyWithItsScript)
{
    change(QStringLiteral("DELETE FROM ALLERGYOVERRIDES")); // only this test's overrides
    const int amoxil = product("AMOXIL", "500");
    const long long sequence = scriptSequence();
    dm->NewScript(QStringLiteral("1001A"));
    pick(*dm, amoxil);
    dm->ConfirmAllergyOverride(dm->UnconfirmedAllergies().value(0));
    change(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ALLERGYOVERRIDES "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(dm->SaveChanges(false), std::exception);
    EXPECT_EQ(scriptSequence(), sequence);
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM ALLERGYOVERRIDES")), 0);
    change(QStringLiteral("DROP TRIGGER refuse"));
    ASSERT_TRUE(dm->SaveChanges(false)); // the edits were kept
    EXPECT_EQ(dm->LastPrimaryKey(), sequence + 1);
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM ALLERGYOVERRIDES WHERE SCRIPT_ID = %1")
                         .arg(dm->LastPrimaryKey())),
              1);

    TdmDispense other(*context);
    other.NewScript(QStringLiteral("1001A"));
    pick(other, amoxil);
    other.ConfirmAllergyOverride(other.UnconfirmedAllergies().value(0));
    other.CancelChanges();
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM ALLERGYOVERRIDES")), 1);
}

// ---------------------------------------------------------------------------------------------
// The script list

TEST_F(DispenseDataTest, ListShowsFlagsTypesAndRepeatsLeft)
{
    const int key = saveNewScript(*dm, "1017A", product("AMOXIL", "500"), 5);
    change(QStringLiteral("UPDATE SCRIPTS SET AUTHORITY = 1, NODISPENSED = 2, "
                          "SCRIPTTYPE = 4, PACKPRICE = 12.5 WHERE SCRIPT_ID = %1")
               .arg(key));
    dm->ShowScript(key);
    TDataSet &list = dm->qryScriptsBrowse;
    ASSERT_EQ(list.RecordCount(), 1);
    const auto text = [&list](const char *name) {
        return list.FieldByName(QLatin1String(name)).DisplayText();
    };
    EXPECT_EQ(text("AUTHORITY"), QStringLiteral("Y"));
    EXPECT_EQ(text("SCRIPT_OWING"), QStringLiteral("N"));
    EXPECT_EQ(text("SCRIPTTYPE"), QStringLiteral("Veterans"));
    EXPECT_EQ(list.FieldByName(QStringLiteral("REPEATSLEFT")).AsInteger(), 3);
    EXPECT_EQ(text("AMT_GROSS"), QStringLiteral("$12.50"));
    EXPECT_TRUE(text("DESCRIPTION").contains(QStringLiteral("500")));
    EXPECT_EQ(list.FieldByName(QStringLiteral("AMT_GROSS")).DisplayLabel, QStringLiteral("Charge"));
}

// The patient of the list is a bound value: a patient key with a quote finds nothing rather
// than changing the statement.
TEST_F(DispenseDataTest, PatientFilterIsBound)
{
    const int amoxil = product("AMOXIL", "500");
    saveNewScript(*dm, "1017A", amoxil);
    saveNewScript(*dm, "1017A", amoxil);
    dm->ShowPatientScripts(QStringLiteral("1017A"));
    EXPECT_EQ(dm->qryScriptsBrowse.RecordCount(), 2);
    EXPECT_TRUE(dm->qryScriptsBrowse.SQL().contains(QStringLiteral(":PATIENTID")));
    dm->ShowPatientScripts(QStringLiteral("1017A' or '1' = '1"));
    EXPECT_EQ(dm->qryScriptsBrowse.RecordCount(), 0);
    dm->ShowPatientScripts(QString());
    EXPECT_EQ(dm->qryScriptsBrowse.RecordCount(),
              number(QStringLiteral("SELECT count(*) FROM SCRIPTS WHERE STATUS <> 'R'")));
}

} // namespace
