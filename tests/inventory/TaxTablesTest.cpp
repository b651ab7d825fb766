// Tax codes loaded from the database and the tax they give.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "inventory/TaxTables.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

class TaxTablesTest : public ::testing::Test
{
protected:
    // Both triggers are dropped before TaxCodes is emptied and refilled, so rows with gaps are
    // written as given; the refusal the second test expects then comes from loading the tables.
    std::unique_ptr<TdmTaxTables> load(const QString &rows)
    {
        SqlFile(path).exec(
            QStringLiteral(
                "DROP TRIGGER TaxCodes_insert_no_gap; DROP TRIGGER TaxCodes_delete_no_gap; "
                "DELETE FROM TaxCodes; INSERT INTO TaxCodes (TAXID, TAXCODE, RATE, TAXDESCRIP) "
                "VALUES ") +
            rows);
        // The connection opens only after the rows are written through SqlFile.
        connection.open(path);
        connector.SetDatabaseObject(&connection);
        // Loading happens here, so a bad table makes load() throw.
        return std::make_unique<TdmTaxTables>(&connector);
    }

    static Currency money(const char *text) { return Currency::fromString(QLatin1String(text)); }

    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("tax.db3")));
    SqliteConnection connection;
    TZeosLibDataConnector connector;
};

TEST_F(TaxTablesTest, ComputesEachTaxToCentsThenAdds)
{
    auto module =
        load(QStringLiteral("(0, 'GST', 10, 'GOODS AND SERVICES'), (1, 'XX2', 2.5, NULL), "
                            "(2, 'LUX', 12.5, 'LUXURY')"));
    const TTaxTables &taxes = module->TaxTables();
    // Each id gives one line, CODE: DESCRIPTION, and a NULL description gives an empty string.
    EXPECT_EQ(taxes.DisplayLines(), (QStringList{QStringLiteral("GST: GOODS AND SERVICES"),
                                                 QString(), QStringLiteral("LUX: LUXURY")}));
    // Mask 3 selects ids 0 and 1: 10% of 10.00 is 1.00 plus 2.5% is 0.25, giving 1.25.
    EXPECT_EQ(taxes.GetTotalTax(3, money("10.00")), money("1.25"));
    // The tax is rounded to cents, and the half cent rounds up.
    EXPECT_EQ(taxes.GetTaxAmt(2, money("0.04")), money("0.01")); // 0.005
    EXPECT_EQ(taxes.GetTaxAmt(2, money("0.03")), money("0.00")); // 0.00375 held as 0.0038
    // The code lookup ignores case.
    EXPECT_EQ(taxes.GetTaxAmt(QStringLiteral("lux"), money("0.04")), money("0.01"));
    // An empty or unknown code gives an empty Currency, not an error.
    EXPECT_EQ(taxes.GetTaxAmt(QString(), money("10")), Currency());
    EXPECT_EQ(taxes.GetTaxAmt(QStringLiteral("NOPE"), money("10")), Currency());
    // Mask 0 selects no tax, so the price is unchanged.
    EXPECT_EQ(taxes.AfterTaxPrice(0, money("12.37")), money("12.37"));
    // Only bit 0 applies: 10% of 12.37 is 1.237, which rounds to 1.24.
    EXPECT_EQ(taxes.GetTotalTax(1 | 64, money("12.37")),
              money("1.24")); // bits beyond the table ignored
    // 10% of -0.05 is -0.005, which rounds away from zero to -0.01.
    EXPECT_EQ(taxes.GetTaxAmt(0, money("-0.05")), money("-0.01"));
}

TEST_F(TaxTablesTest, GapOrRepeatInTheIdsStopsLoading)
{
    // The first set skips id 1 and the second starts at 1 instead of 0; both must stop loading
    // with the same message.
    for (const char *rows : {"(0, 'GST', 10, 'A'), (2, 'LUX', 12.5, 'B')", "(1, 'GST', 10, 'A')"}) {
        SCOPED_TRACE(rows);
        // The fixture's connection is closed before load() opens it again for each set.
        connection.close();
        try {
            load(QLatin1String(rows));
            // Reaching this line means load() returned normally.
            FAIL() << "a gap was accepted";
        } catch (const Exception &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Inconsistent tax id numbers - cannot proceed"));
        }
    }
}

} // namespace
