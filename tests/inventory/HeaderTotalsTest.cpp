// Script totals: rounding codes, included tax, and loading agreeing with recomputing.
#include "common/ContextFixture.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "inventory/HeaderTotals.h"
#include "inventory/PriceExplanation.h"
#include "inventory/TaxTables.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::money;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// The demonstration tax codes: bit 0 is GST at 10 percent.
class HeaderTotalsTest : public ::testing::Test
{
protected:
    HeaderTotalsTest()
    {
        connection.open(path);
        TZQuery codes(&connection);
        codes.SetSQL(QStringLiteral("select * from TaxCodes order by TaxID"));
        codes.Open();
        taxes = std::make_unique<TTaxTables>(codes);
    }

    // A stored script row as the dispensing module reads it.
    std::unique_ptr<TZQuery> scriptRow(int scriptID)
    {
        auto row = std::make_unique<TZQuery>(&connection);
        row->SetSQL(
            QStringLiteral(
                "select S.TAXINC, S.TAXCODES, S.SUPPLY * S.PACKPRICE as SUBTOTAL, S.AMT_CLAIM, "
                "S.AMT_ROUND, V.AMT_TAX, V.AMT_GROSS from SCRIPTS S "
                "join SCRIPTS_VIEW V on V.SCRIPT_ID = S.SCRIPT_ID where S.SCRIPT_ID = %1")
                .arg(scriptID));
        row->Open();
        return row;
    }

    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("t.db3")));
    SqliteConnection connection;
    std::unique_ptr<TTaxTables> taxes;
};

TEST_F(HeaderTotalsTest, RoundingCodesAndIncludedTax)
{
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
        EXPECT_EQ(totals.RoundingCode, QStringLiteral("0.0"));
        if (c.taxInc) {
            SqlFile(path).exec(QStringLiteral("UPDATE SCRIPTS SET TAXINC = 1 WHERE SCRIPT_ID = 1"));
            totals.Load(*scriptRow(1));
        }
        totals.RoundingCode = QLatin1String(c.code);
        for (int round = 0; round < 2; ++round) { // the same again gives the same
            totals.UpdateReset(c.taxCodes, money(c.line), false);
            const THeaderTotalValues v = totals.Values();
            EXPECT_EQ(v.AmtNett, money(c.nett));
            EXPECT_EQ(v.AmtDetail, money(c.line));
            EXPECT_EQ(v.AmtTax, money(c.tax));
            EXPECT_EQ(v.AmtRound, money(c.round));
            EXPECT_EQ(v.AmtGross, money(c.gross));
            EXPECT_TRUE(totals.Modified());
        }
    }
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
        db.exec(QStringLiteral("UPDATE SCRIPTS SET TAXINC = %1, TAXCODES = 1, SUPPLY = 2, "
                               "PACKPRICE = 12.37, AMT_CLAIM = 5.00, AMT_ROUND = 0 "
                               "WHERE SCRIPT_ID = 1")
                    .arg(taxInc));
        auto row = scriptRow(1);
        THeaderTotals loaded(THeaderTotalType::htScript, *taxes);
        loaded.Load(*row);
        EXPECT_FALSE(loaded.Modified());
        THeaderTotals worked(THeaderTotalType::htScript, *taxes);
        worked.Load(*row);
        worked.UpdateReset(row->FieldByName(QStringLiteral("TAXCODES")).AsInteger(),
                           row->FieldByName(QStringLiteral("SUBTOTAL")).AsCurrency() -
                               row->FieldByName(QStringLiteral("AMT_CLAIM")).AsCurrency(),
                           false);
        EXPECT_EQ(loaded.Values().AmtTax, money("1.97"));
        EXPECT_EQ(loaded.Values().AmtNett, worked.Values().AmtNett);
        EXPECT_EQ(loaded.Values().AmtGross, worked.Values().AmtGross);
        EXPECT_EQ(loaded.Values().AmtGross,
                  Currency::fromString(row->FieldByName(QStringLiteral("AMT_GROSS")).AsString()));
    }
}

TEST_F(HeaderTotalsTest, EmptyStoredTaxLoadsAsNone)
{
    TZQuery row(&connection);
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
    TPriceExplanation explanation;
    TPriceCalc line(&explanation);
    line.Set(TPriceStepKind::psSupply, money("12.37"), {.Units = 1});
    totals.UpdateReset(1, money("12.37"), false, &explanation);
    ASSERT_EQ(explanation.Steps().size(), 3u);
    EXPECT_EQ(explanation.Steps()[1].Kind, TPriceStepKind::psTax);
    EXPECT_EQ(explanation.Steps()[1].Amount, money("1.24"));
    EXPECT_EQ(explanation.Steps()[2].Kind, TPriceStepKind::psTotalRounding);
    EXPECT_EQ(explanation.Amount(), totals.Values().AmtGross);
}

} // namespace
