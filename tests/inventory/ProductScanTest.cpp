// Products found by the code typed or scanned into a product field.
#include "common/ContextFixture.h"

#include "data/MainDataModule.h"
#include "inventory/ProductScan.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Product 1 carries a pack code (EAN-13 4006381333931), product 2 keeps its internal barcode.
class ProductScanTest : public ::testing::Test, public test::DemoContext
{
protected:
    // The SQL handed to the demo context gives product 1 the pack code 4006381333931 in APN, which
    // the cases below expect to find as product 1.
    ProductScanTest()
        : DemoContext("UPDATE PRODUCTS SET APN = '4006381333931' WHERE PRODUCT_ID = 1")
    {}
};

TEST_F(ProductScanTest, CodesFindTheirProductOrSayWhyNot)
{
    // The internal barcode is read from the demo data rather than written out, so the cases follow
    // whatever that data holds.
    const QString internal = stored("SELECT BARCODE FROM PRODUCTS WHERE PRODUCT_ID = 2");
    // Swapping only the last character between 1 and 2 keeps the length but no longer matches the
    // stored barcode; the case below expects NotACode for it, not BadCheck or NotFound.
    QString wrongInternal = internal;
    wrongInternal.back() =
        wrongInternal.back() == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
    // 0x1d is the ASCII group separator, which ends a variable-length GS1 element such as the
    // batch (10) when a scanner sends the code without brackets.
    const QChar gs(0x1d);
    // A fixed today makes the expiry cases independent of the clock: the (17) date 270131 lies
    // after it and 261130 before it.
    const QDate today(2026, 12, 14);
    struct Case
    {
        QString typed;
        TProductScan::Status status;
        int product;
    };
    // The cases cover the bare 13-digit code, the same code padded to 14 digits, the bracketed and
    // raw GS1 forms, an expired pack, a wrong check digit, a case code with indicator 1, a valid
    // but unknown code, the internal barcode bare and padded with 000, and plain text.
    const Case cases[] = {
        {QStringLiteral("4006381333931"), TProductScan::Found, 1},
        {QStringLiteral("04006381333931"), TProductScan::Found, 1},
        {QStringLiteral("(01)04006381333931(17)270131(10)B7"), TProductScan::Found, 1},
        {QStringLiteral("010400638133393117270131") + QStringLiteral("10B7") + gs +
             QStringLiteral("21S9"),
         TProductScan::Found, 1},
        {QStringLiteral("(01)04006381333931(17)261130(10)B7"), TProductScan::Expired, 0},
        {QStringLiteral("4006381333932"), TProductScan::BadCheck, 0},
        {QStringLiteral("14006381333938"), TProductScan::CaseCode, 0},
        {QStringLiteral("5012345678900"), TProductScan::NotFound, 0},
        {internal, TProductScan::Found, 2},
        {QStringLiteral("000") + internal, TProductScan::Found, 2},
        {wrongInternal, TProductScan::NotACode, 0},
        {QStringLiteral("AMOXIL"), TProductScan::NotACode, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const TProductScan scan = FindScannedProduct(main.Lookups(), c.typed, today);
        EXPECT_EQ(scan.status, c.status);
        EXPECT_EQ(scan.productId, c.product);
        // Only Found and NotACode leave the message empty; every other status must explain itself.
        EXPECT_EQ(scan.message.isEmpty(),
                  c.status == TProductScan::Found || c.status == TProductScan::NotACode)
            << scan.message.toStdString();
    }
    // The (10) batch and the YYMMDD (17) expiry are read from the scanned code itself, not from
    // the product row.
    const TProductScan pack = FindScannedProduct(
        main.Lookups(), QStringLiteral("(01)04006381333931(17)270131(10)B7"), today);
    EXPECT_EQ(pack.pack.batch, QStringLiteral("B7"));
    EXPECT_EQ(pack.pack.expiry, QDate(2027, 1, 31));
}

// The demo pharmacy's packs carry in-store codes (GS1 prefixes 200 to 299, never a real pack),
// each its own and with a right check digit, so that a new user can scan or type them.
TEST_F(ProductScanTest, EveryDemoProductCarriesItsOwnInStorePackCode)
{
    // SQLite's group_concat skips NULL APNs, and SkipEmptyParts drops empty pieces; product 1 is
    // left out because the fixture overwrote its code.
    const QStringList codes =
        stored("SELECT group_concat(APN, ' ') FROM PRODUCTS WHERE PRODUCT_ID <> 1")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Without this, an empty list would pass every check below.
    ASSERT_FALSE(codes.isEmpty());
    // The set is smaller than the list only when two products share a code.
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), codes.size());
    for (const QString &code : codes) {
        SCOPED_TRACE(code.toStdString());
        ASSERT_EQ(code.size(), 13);
        EXPECT_EQ(code.front(), QLatin1Char('2'));
        // The check digit is computed over the first 12 digits and must equal the 13th.
        EXPECT_EQ(Gs1CheckDigit(code.left(12)), code.back().digitValue());
    }
    // One of these codes is then looked up end to end, here without a date argument.
    const QString code = stored("SELECT APN FROM PRODUCTS WHERE PRODUCT_ID = 7");
    const TProductScan scan = FindScannedProduct(main.Lookups(), code);
    EXPECT_EQ(scan.status, TProductScan::Found);
    EXPECT_EQ(scan.productId, 7);
}

} // namespace
