// Script totals: rounding codes, included tax, loading agreeing with recomputing, and the
// database's totals of a stored script agreeing with the script dialog's to the cent.
#include "common/ContextFixture.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "inventory/HeaderTotals.h"
#include "inventory/PriceExplanation.h"
#include "inventory/TaxTables.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace corvane;
using corvane::test::money;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// A copy of the demonstration database and its tax codes.
struct DemoTaxes
{
    // Opens the copy and reads its tax codes.
    void open()
    {
        // The connection opens the copy at path, which the member initializers made before any
        // constructor body ran. Changes to TaxCodes are written before open() is called, as
        // ScriptTotalsTable does, so that the tables built below read them.
        connection.open(path);
        TZQuery codes(&connection);
        codes.SetSQL(QStringLiteral("select * from TaxCodes order by TaxID"));
        codes.Open();
        // Each call replaces the tables. Until the first call taxes is null, so every fixture must
        // call open() before anything dereferences *taxes.
        taxes = std::make_unique<TTaxTables>(codes);
    }

    // Members are initialized in declaration order. So folder exists when path's initializer asks
    // it for a file name and copies the demonstration database there, and path is set before
    // connection is used.
    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("t.db3")));
    SqliteConnection connection;
    std::unique_ptr<TTaxTables> taxes;
};

// The demonstration tax codes: bit 0 is GST at 10 percent.
class HeaderTotalsTest : public ::testing::Test, protected DemoTaxes
{
protected:
    // The plain fixture keeps the demonstration rates, so tax code bit 0 is GST at 10 percent for
    // every test that uses this fixture.
    HeaderTotalsTest() { open(); }

    // A stored script row as the dispensing module reads it.
    std::unique_ptr<TZQuery> scriptRow(int scriptID)
    {
        // The row runs on the fixture's connection and is opened after any SqlFile write made
        // before the call. The caller owns the returned query.
        auto row = std::make_unique<TZQuery>(&connection);
        // SUBTOTAL is worked out as SUPPLY times PACKPRICE, and AMT_TAX and AMT_GROSS come from
        // SCRIPTS_VIEW, so a loaded script carries the database's figures rather than the
        // dialog's.
        row->SetSQL(
            QStringLiteral(
                "select S.TAXINC, S.TAXCODES, S.SUPPLY * S.PACKPRICE as SUBTOTAL, S.AMT_CLAIM, "
                "S.AMT_ROUND, V.AMT_TAX, V.AMT_GROSS from SCRIPTS S "
                "join SCRIPTS_VIEW V on V.SCRIPT_ID = S.SCRIPT_ID where S.SCRIPT_ID = %1")
                .arg(scriptID));
        row->Open();
        return row;
    }
};

TEST_F(HeaderTotalsTest, RoundingCodesAndIncludedTax)
{
    // Each case gives the rounding code, tax included or not, the tax codes and the line amount,
    // then the expected nett, tax, rounding and gross. With code "3.5" and tax code 1, 12.37
    // without tax gets 1.24 tax, 13.61 before rounding, and -0.01 to reach 13.60. With tax
    // included the nett is 12.37 less 1.24, or 11.13, and -0.02 takes 12.37 to 12.35.
    struct Case
    {
        const char *code;
        bool taxInc;
        int taxCodes;
        const char *line, *nett, *tax, *round, *gross;
    } cases[] = {
        {"0.0", false, 0, "3.01", "3.01", "0", "0", "3.01"},
        {"0.0", false, 0, "3.0149", "3.0149", "0", "-0.0049", "3.01"},
        {"2.10", false, 0, "3.01", "3.01", "0", "0.09", "3.10"},
        {"3.5", false, 1, "12.37", "12.37", "1.24", "-0.01", "13.60"},
        {"3.5", true, 1, "12.37", "11.13", "1.24", "-0.02", "12.35"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.line << " inc " << c.taxInc);
        THeaderTotals totals(THeaderTotalType::htScript, *taxes);
        // A new set of script totals starts with code "0.0" before anything is assigned.
        EXPECT_EQ(totals.RoundingCode, QStringLiteral("0.0"));
        // Only the tax-included case writes TAXINC to script 1, and Load takes it from the re-read
        // row. The write stays in the file for any later case, and this case is the last.
        if (c.taxInc) {
            SqlFile(path).exec(QStringLiteral("UPDATE SCRIPTS SET TAXINC = 1 WHERE SCRIPT_ID = 1"));
            totals.Load(*scriptRow(1));
        }
        // The code is assigned after Load, so the case's code is the one used in both branches.
        totals.RoundingCode = QLatin1String(c.code);
        // Running UpdateReset twice on the same totals checks that a second pass starts over
        // rather than adding tax or rounding to the first pass's results.
        for (int round = 0; round < 2; ++round) { // the same again gives the same
            totals.UpdateReset(c.taxCodes, money(c.line), false);
            const THeaderTotalValues v = totals.Values();
            EXPECT_EQ(v.AmtNett, money(c.nett));
            EXPECT_EQ(v.AmtDetail, money(c.line));
            EXPECT_EQ(v.AmtTax, money(c.tax));
            EXPECT_EQ(v.AmtRound, money(c.round));
            EXPECT_EQ(v.AmtGross, money(c.gross));
            // UpdateReset leaves the totals marked as modified on both passes.
            EXPECT_TRUE(totals.Modified());
        }
    }
    // Code "2" is not one the totals can round by, so Update with false throws EConvertError.
    // Passing true, for a rounding the user gave, does not throw with the same code.
    THeaderTotals faulty(THeaderTotalType::htScript, *taxes);
    faulty.RoundingCode = QStringLiteral("2");
    EXPECT_THROW(faulty.Update(0, money("1"), false), EConvertError);
    faulty.Update(0, money("1"), true); // a rounding of the user's own needs no code
}

TEST_F(HeaderTotalsTest, LoadingAStoredScriptAgreesWithWorkingItOutAgain)
{
    SqlFile db(path);
    for (int taxInc : {0, 1}) {
        SCOPED_TRACE(taxInc);
        // Script 1 is rewritten on each pass: 2 packs at 12.37 make SUBTOTAL 24.74, less the 5.00
        // claim that leaves 19.74, and 10 percent of it is 1.974, held as 1.97 tax in both passes.
        db.exec(QStringLiteral("UPDATE SCRIPTS SET TAXINC = %1, TAXCODES = 1, SUPPLY = 2, "
                               "PACKPRICE = 12.37, AMT_CLAIM = 5.00, AMT_ROUND = 0 "
                               "WHERE SCRIPT_ID = 1")
                    .arg(taxInc));
        auto row = scriptRow(1);
        THeaderTotals loaded(THeaderTotalType::htScript, *taxes);
        loaded.Load(*row);
        // Loading alone does not mark the totals as modified.
        EXPECT_FALSE(loaded.Modified());
        // A second set is loaded from the same row and then recomputed from the row's tax codes
        // and subtotal less claim. The comparisons below therefore check that the stored figures
        // agree with working them out again.
        THeaderTotals worked(THeaderTotalType::htScript, *taxes);
        worked.Load(*row);
        worked.UpdateReset(row->FieldByName(QStringLiteral("TAXCODES")).AsInteger(),
                           row->FieldByName(QStringLiteral("SUBTOTAL")).AsCurrency() -
                               row->FieldByName(QStringLiteral("AMT_CLAIM")).AsCurrency(),
                           false);
        EXPECT_EQ(loaded.Values().AmtTax, money("1.97"));
        EXPECT_EQ(loaded.Values().AmtNett, worked.Values().AmtNett);
        EXPECT_EQ(loaded.Values().AmtGross, worked.Values().AmtGross);
        // The view's gross is text, parsed with Currency::fromString, and must equal the loaded
        // gross.
        EXPECT_EQ(loaded.Values().AmtGross,
                  Currency::fromString(row->FieldByName(QStringLiteral("AMT_GROSS")).AsString()));
    }
}

TEST_F(HeaderTotalsTest, EmptyStoredTaxLoadsAsNone)
{
    TZQuery row(&connection);
    // A literal row plays the stored script. The empty AMT_TAX text must load as no tax, and the
    // 0.05 rounding is added to the 12.5 subtotal for a gross of 12.55.
    row.SetSQL(QStringLiteral("select 0 as TAXINC, 12.5 as SUBTOTAL, '' as AMT_TAX, "
                              "0.05 as AMT_ROUND"));
    row.Open();
    THeaderTotals totals(THeaderTotalType::htScript, *taxes);
    totals.Load(row);
    EXPECT_EQ(totals.Values().AmtTax, Currency());
    EXPECT_EQ(totals.Values().AmtGross, money("12.55"));
}

TEST_F(HeaderTotalsTest, TaxAndRoundingExplainedFromTheLineAmount)
{
    THeaderTotals totals(THeaderTotalType::htScript, *taxes);
    totals.RoundingCode = QStringLiteral("3.5");
    // TPriceCalc writes into explanation, so the supply step recorded by line.Set is step 0 and
    // UpdateReset appends to the same explanation.
    TPriceExplanation explanation;
    TPriceCalc line(&explanation);
    line.Set(TPriceStepKind::psSupply, money("12.37"), {.Units = 1});
    // With code "3.5", 12.37 gets a tax step of 1.24 and a rounding step of -0.01, so the three
    // steps add to the gross of 13.60.
    totals.UpdateReset(1, money("12.37"), false, &explanation);
    ASSERT_EQ(explanation.Steps().size(), 3u);
    EXPECT_EQ(explanation.Steps()[1].Kind, TPriceStepKind::psTax);
    EXPECT_EQ(explanation.Steps()[1].Amount, money("1.24"));
    EXPECT_EQ(explanation.Steps()[2].Kind, TPriceStepKind::psTotalRounding);
    EXPECT_EQ(explanation.Amount(), totals.Values().AmtGross);
}

// ---------------------------------------------------------------------------------------------
// The database's script totals (SCRIPTS_TOTALS, SCRIPTS_VIEW) against the script dialog's

// One script's money as the dialog is given it.
struct ScriptAmounts
{
    // Number of packs; the subtotal is packPrice times supply.
    int supply;
    Currency packPrice;
    // Taken off the subtotal before tax; default-constructed when there is no claim.
    Currency claim;
    // Chooses which of two blank totals a script starts from: one loaded with TAXINC 0, the other
    // with TAXINC 1.
    bool taxInc;
    // Assigned to RoundingCode before the totals are worked out.
    const char *roundingCode;
};

// Every cent from 0.01 to 500.00 (one pack, no claim, no rounding), then a spread of
// four-decimal pack prices up to 500.00 with 1 to 3 packs, claims, prices with and without the
// tax in them and the rounding codes a module may have.
std::vector<ScriptAmounts> scriptAmountsTable()
{
    // The first part holds 50000 entries, one per cent from 0.01 to 500.00. The second adds 4000,
    // for 54000 in all.
    std::vector<ScriptAmounts> table;
    for (int cents = 1; cents <= 50000; ++cents)
        table.push_back({1, Currency::fromCents(cents), {}, false, "0.0"});
    const char *const codes[] = {"0.0", "1.05", "2.10", "3.5"};
    // A fixed seed makes the same table on every run. The multiply and add are on uint32_t, so
    // they wrap modulo 2^32 rather than overflow.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The shifted seed modulo 5000000, plus 1, gives raw values from 1 to 5000000, which the
        // header comment's four-decimal prices up to 500.00 match.
        const Currency price = Currency::fromRaw(1 + std::int64_t((seed >> 4) % 5000000));
        // Supply cycles through 1, 2 and 3 with i.
        const int supply = 1 + i % 3;
        const Currency subTotal = price * std::int64_t(supply);
        // The claims are none, one cent, 7.42 and a third of the subtotal. The choice changes
        // every 3 entries and repeats every 12.
        const Currency claims[] = {{}, money("0.01"), money("7.42"), subTotal.MulDiv(1, 3)};
        Currency claim = claims[(i / 3) % 4];
        // A claim larger than the subtotal is dropped, so the amount given to the totals is never
        // negative. For example, 7.42 on a 0.5000 pack price becomes no claim.
        if (claim > subTotal)
            claim = {};
        // Tax included switches every 12 entries and the rounding code every 24. For example, i =
        // 30 gives 1 pack, the 7.42 claim if the subtotal allows it, no tax included and code
        // "1.05".
        table.push_back({supply, price, claim, (i / 12) % 2 == 1, codes[(i / 24) % 4]});
    }
    return table;
}

// Tax code 0 at the rate of the parameter.
class ScriptTotalsTable : public ::testing::TestWithParam<const char *>, protected DemoTaxes
{
protected:
    // The base is built first, so path and its copy exist when the body runs. The rate is written
    // before open() so the tax tables read the parameter's rate, which goes into the SQL unquoted
    // as a number.
    ScriptTotalsTable()
    {
        SqlFile(path).exec(QStringLiteral("UPDATE TaxCodes SET RATE = %1 WHERE TAXID = 0")
                               .arg(QLatin1String(GetParam())));
        open();
    }

    // The totals of a script whose price does or does not include its tax, before any line.
    THeaderTotals emptyTotals(bool taxInc)
    {
        TZQuery row(&connection);
        // The literal row plays a script with no lines yet. Load takes TAXINC from it, and the
        // totals are returned by value.
        row.SetSQL(QStringLiteral("select %1 as TAXINC, 0 as SUBTOTAL, '' as AMT_TAX, "
                                  "0 as AMT_ROUND")
                       .arg(taxInc ? 1 : 0));
        row.Open();
        THeaderTotals totals(THeaderTotalType::htScript, *taxes);
        totals.Load(row);
        return totals;
    }
};

TEST_P(ScriptTotalsTable, StoredTotalsAreTheDialogsToTheCent)
{
    const std::vector<ScriptAmounts> table = scriptAmountsTable();
    // The two blanks are loaded once and copied for each script, so the table needs no query per
    // script.
    const THeaderTotals blank[] = {emptyTotals(false), emptyTotals(true)};
    // Indexed like table, and found again by the key offset when the stored rows are read.
    std::vector<THeaderTotalValues> shown; // what the dialog shows for each script
    // Inserted scripts take keys from firstKey up and are read back with SCRIPT_ID >= firstKey.
    // The count check at the end therefore also needs no other script at or above that key.
    const int firstKey = 500000;
    {
        // Saved as the dialog saves a script: its amounts and the rounding it worked out; the
        // database adds the tax.
        SqlFile db(path);
        // All batches go into one transaction, committed after the last batch. A failed statement
        // stops the test through ASSERT_EQ.
        ASSERT_EQ(db.exec(QStringLiteral("BEGIN")), 0);
        QStringList rows;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const ScriptAmounts &s = table[i];
            THeaderTotals totals = blank[s.taxInc ? 1 : 0];
            totals.RoundingCode = QLatin1String(s.roundingCode);
            // Tax code 1 is used for every script, matching the TAXCODES = 1 the insert writes.
            totals.UpdateReset(1, s.packPrice * std::int64_t(s.supply) - s.claim, false);
            shown.push_back(totals.Values());
            // The six values map in order to column1 to column6 of the VALUES list. Amounts are
            // written to four decimals, and the rounding saved is the one the dialog worked out.
            rows << QStringLiteral("(%1, %2, %3, %4, %5, %6)")
                        .arg(firstKey + int(i))
                        .arg(s.supply)
                        .arg(s.packPrice.toString(4), s.claim.toString(4))
                        .arg(s.taxInc ? 1 : 0)
                        .arg(totals.Values().AmtRound.toString(4));
            // Rows are sent in batches of 5000, and the last partial batch is sent at the final
            // entry.
            if (rows.size() == 5000 || i + 1 == table.size()) {
                // Columns the table does not vary are copied from script 1 by the join.
                ASSERT_EQ(db.exec(QStringLiteral(
                                      "INSERT INTO SCRIPTS (SCRIPT_ID, STORE_ID, DISPENSEDATE, "
                                      "PATIENT_ID, DOCTOR_ID, WARD_ID, ACCOUNT_ID, SUPPLY, "
                                      "PACKPRICE, AMT_CLAIM, TAXCODES, TAXINC, AMT_ROUND) "
                                      "SELECT V.column1, S.STORE_ID, S.DISPENSEDATE, "
                                      "S.PATIENT_ID, S.DOCTOR_ID, S.WARD_ID, S.ACCOUNT_ID, "
                                      "V.column2, V.column3, V.column4, 1, V.column5, V.column6 "
                                      "FROM (VALUES %1) V JOIN SCRIPTS S ON S.SCRIPT_ID = 1")
                                      .arg(rows.join(QLatin1Char(',')))),
                          0)
                    << db.errorMessage().toStdString();
                rows.clear();
            }
        }
        ASSERT_EQ(db.exec(QStringLiteral("COMMIT")), 0);
    }

    // The stored figures come from SCRIPTS_TOTALS, plus the view's text of tax and gross, read
    // through the fixture's connection after the commit.
    TZQuery stored(&connection);
    stored.SetSQL(
        QStringLiteral(
            "select T.SCRIPT_ID, T.SUBTOTAL, T.AMT_CLAIM, T.AMT_NETT, T.AMT_TAX, T.AMT_ROUND, "
            "T.AMT_GROSS, V.AMT_TAX as TAX_TEXT, V.AMT_GROSS as GROSS_TEXT "
            "from SCRIPTS_TOTALS T join SCRIPTS_VIEW V on V.SCRIPT_ID = T.SCRIPT_ID "
            "where T.SCRIPT_ID >= %1 order by T.SCRIPT_ID")
            .arg(firstKey));
    stored.Open();
    // The first six figures are compared as currency to four decimals. The last two are the view's
    // text compared with the dialog's values rounded to cents. expected below is in the same
    // order.
    const char *const figures[] = {"SUBTOTAL",  "AMT_CLAIM", "AMT_NETT", "AMT_TAX",
                                   "AMT_ROUND", "AMT_GROSS", "TAX_TEXT", "GROSS_TEXT"};
    std::map<std::string, int> differences;
    std::vector<std::string> examples;
    std::size_t rowsRead = 0;
    for (; !stored.Eof(); stored.Next(), ++rowsRead) {
        // The key less firstKey gives the table index, and ASSERT_LT stops the test before an
        // out-of-range key could index table or shown.
        const std::size_t i =
            std::size_t(stored.FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger() - firstKey);
        ASSERT_LT(i, table.size());
        const ScriptAmounts &s = table[i];
        const THeaderTotalValues &v = shown[i];
        const QString expected[] = {(s.packPrice * std::int64_t(s.supply)).toString(4),
                                    s.claim.toString(4),
                                    v.AmtNett.toString(4),
                                    v.AmtTax.toString(4),
                                    v.AmtRound.toString(4),
                                    v.AmtGross.toString(4),
                                    RoundCents(v.AmtTax).toString(2),
                                    RoundCents(v.AmtGross).toString(2)};
        for (int f = 0; f < 8; ++f) {
            const TField &field = stored.FieldByName(QLatin1String(figures[f]));
            const QString got = f < 6 ? field.AsCurrency().toString(4) : field.AsString();
            if (got == expected[f])
                continue;
            // Each differing figure is counted. At most ten differences are kept as readable
            // examples, so a wide failure does not flood the output.
            ++differences[figures[f]];
            if (examples.size() < 10)
                examples.push_back(
                    QStringLiteral("%1 x %2 less %3%4: %5 %6, dialog %7")
                        .arg(s.supply)
                        .arg(s.packPrice.toString(4), s.claim.toString(4),
                             s.taxInc ? QStringLiteral(" (tax included)") : QString(),
                             QLatin1String(figures[f]), got, expected[f])
                        .toStdString());
        }
    }
    // Every inserted script must come back through the view join.
    EXPECT_EQ(rowsRead, table.size());
    // operator[] gives 0 for a figure that never differed, so each figure is reported on its own.
    for (const char *figure : figures)
        EXPECT_EQ(differences[figure], 0) << figure;
    for (const std::string &example : examples)
        ADD_FAILURE() << example;
}

// Each rate from 0 to 12.5 reruns the whole table. The name function turns "8.25" into "Rate8_25",
// because test names may not contain dots.
INSTANTIATE_TEST_SUITE_P(TaxRates, ScriptTotalsTable,
                         ::testing::Values("0", "0.5", "1.5", "3.3", "8.25", "10", "12.5"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return "Rate" + QString::fromLatin1(info.param)
                                                 .replace(QLatin1Char('.'), QLatin1Char('_'))
                                                 .toStdString();
                         });

} // namespace
