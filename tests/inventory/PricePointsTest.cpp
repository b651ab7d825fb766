// Price points, product descriptions, barcodes and new product defaults.
#include "common/ContextFixture.h"

#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "inventory/PricePoints.h"
#include "platform/Dialogs.h"
#include "utils/CheckDigits.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::money;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

class PricePointsTest : public corvane::test::PricingFixture
{
protected:
    // The store holding of product 1, in edit state.
    std::unique_ptr<TZQuery> holding()
    {
        // The query runs on the main connection and is left in edit state so the test can set its
        // fields directly. The caller owns it.
        auto q = std::make_unique<TZQuery>(main.Connection());
        q->SetSQL(QStringLiteral("select * from STOREHOLDING where PRODUCT_ID = 1"));
        q->Open();
        q->Edit();
        return q;
    }
};

TEST_F(PricePointsTest, MarkedUpFixedAndOnPointOne)
{
    auto q = holding();
    auto set = [&](const QString &name, const QVariant &value) {
        q->FieldByName(name).SetValue(value);
    };
    // The points are built on the open row before its fields are set, and every result below
    // follows the values set afterwards.
    TPricePoints points(*q);
    set(QStringLiteral("MARKUPPOINT1"), 0);
    set(QStringLiteral("COSTOFGOODS"), QVariant::fromValue(money("10")));
    set(QStringLiteral("MARKUP_1"), 33.333);
    // 10.00 at 33.333 percent is 13.3333, which becomes 13.33.
    EXPECT_EQ(points.CalcPricePoint(1), money("13.33"));
    set(QStringLiteral("COSTOFGOODS"), QVariant::fromValue(money("1")));
    set(QStringLiteral("MARKUP_1"), 12.5);
    // 1.00 at 12.5 percent is 1.125, which becomes 1.13. Going the other way, a price of 1.25 on a
    // cost of 1.00 is a 25 percent markup.
    EXPECT_EQ(points.CalcPricePoint(1), money("1.13"));
    EXPECT_DOUBLE_EQ(points.CalculateMarkup(1, money("1.25")).toDouble(), 25.0);

    // A null markup fixes the point: its price stands and it implies no markup.
    set(QStringLiteral("MARKUP_2"), QVariant());
    set(QStringLiteral("PRICEOUT_2"), QVariant::fromValue(money("7.77")));
    EXPECT_TRUE(points.IsFixedPricePoint(2));
    EXPECT_EQ(points.CalcPricePoint(2), money("7.77"));
    // For a fixed point CalculateMarkup returns a null QVariant rather than a number.
    EXPECT_TRUE(points.CalculateMarkup(2, money("9")).isNull());
    EXPECT_TRUE(points.CalculateMarkup(1, true).isNull());

    // No cost: any price implies a markup of 0, not a division.
    set(QStringLiteral("COSTOFGOODS"), QVariant::fromValue(Currency()));
    // With a zero cost the markup is the integer 0 held in the variant.
    EXPECT_EQ(points.CalculateMarkup(1, money("5")), QVariant(0));

    // Markups on point 1: points 2 to 4 take PRICEOUT_1 as their base.
    set(QStringLiteral("MARKUPPOINT1"), 1);
    set(QStringLiteral("PRICEOUT_1"), QVariant::fromValue(money("20")));
    set(QStringLiteral("MARKUP_3"), -10.0);
    // With MARKUPPOINT1 set, point 1 reports no cost base, and point 3's -10 percent applies to
    // PRICEOUT_1. So 20.00 less 10 percent is 18.00, and 25.00 is 25 percent above 20.00.
    EXPECT_EQ(points.CostOfGoods(1), Currency());
    EXPECT_EQ(points.CalcPricePoint(3), money("18.00"));
    EXPECT_DOUBLE_EQ(points.CalculateMarkup(3, money("25")).toDouble(), 25.0);
}

TEST_F(PricePointsTest, ProductDescriptions)
{
    struct Case
    {
        const char *strength, *sizeUnits, *custom, *form;
        bool withPack;
        const char *expected;
    } cases[] = {
        {"5mg/ml", "ml", "", "MIXTURE", true, "5mg/ml 100ml MIXTURE x 1"},
        {"N/A", "units", "", " TAB ", false, "TAB"},
        {"10mg", "units", " 30s ", "TAB", false, "10mg 30s TAB"},
    };
    for (const Case &c : cases) {
        TZQuery row(main.Connection());
        // Values are bound as parameters so each case's text, spaces included, reaches ProductDesc
        // unchanged.
        row.SetSQL(QStringLiteral("select 1 as PRODUCT_ID, :S as DOSE_STRENGTH, :U as SIZE_UNITS, "
                                  ":C as CUSTOMSIZE, :F as PROD_FORM, 100 as UNIT_SIZE, "
                                  "1 as PACKSIZE"));
        row.ParamByName(QStringLiteral("S")).SetValue(QLatin1String(c.strength));
        row.ParamByName(QStringLiteral("U")).SetValue(QLatin1String(c.sizeUnits));
        row.ParamByName(QStringLiteral("C")).SetValue(QLatin1String(c.custom));
        row.ParamByName(QStringLiteral("F")).SetValue(QLatin1String(c.form));
        row.Open();
        // In these cases the size is UNIT_SIZE 100 with its units. A "N/A" strength and a "units"
        // size are left out, a custom size replaces the size, surrounding spaces are trimmed, and
        // withPack adds " x " and the pack size.
        EXPECT_EQ(ProductDesc(row, c.withPack), QLatin1String(c.expected));
    }
    // An unknown product ID gives an empty description, while product 1 of the demonstration data
    // gives some text.
    EXPECT_EQ(ProductDesc(main.Lookups(), -5, true), QString());
    EXPECT_FALSE(ProductDesc(main.Lookups(), 1, true).isEmpty());
}

TEST_F(PricePointsTest, BarcodeCheckCharacterAndDuplicates)
{
    const QString stored =
        SqlFile(path).text(QStringLiteral("SELECT BARCODE FROM PRODUCTS WHERE PRODUCT_ID = 1"));
    ASSERT_FALSE(stored.isEmpty());
    // wrong differs from the stored barcode only in its last character, so it never equals it.
    QString wrong = stored;
    wrong[wrong.size() - 1] =
        stored.endsWith(QLatin1Char('1')) ? QLatin1Char('2') : QLatin1Char('1');
    // twelve is the body "12" with two leading zeros in front and its own check character after.
    const QString twelve = QStringLiteral("0012") + Mod11CheckCharOfText(QStringLiteral("12"));
    struct Case
    {
        QString barcode;
        int productID;
        int expected;
    } cases[] = {
        {stored, 1, 0}, // its own barcode
        {stored, 2, 2}, // another product's
        {QStringLiteral("00") + stored, 2, 2},
        {QString(), 2, 0}, // no barcode
        {QStringLiteral(" 000 "), 2, 0},
        {twelve, 2, 0}, // body "12" and its check character
        {QStringLiteral("00123"), 2, twelve.endsWith(QLatin1Char('3')) ? 0 : 1},
        {QStringLiteral("99999") + Mod11CheckCharOfText(QStringLiteral("99999")), 0, 0},
    };
    // The results seen here are 0 for an acceptable barcode, 2 for one another product holds, with
    // leading zeros ignored, and 1 for a wrong check character. "00123" is acceptable only when it
    // equals twelve.
    for (const Case &c : cases)
        EXPECT_EQ(ValidateBarcode(main.Lookups(), c.barcode, c.productID), c.expected)
            << c.barcode.toStdString();
    // A wrong check character that is nobody's barcode.
    SqlFile(path).exec(
        QStringLiteral("UPDATE PRODUCTS SET BARCODE = NULL WHERE BARCODE = '%1'").arg(wrong));
    // Clearing any product that holds wrong leaves only its check character to fail.
    EXPECT_EQ(ValidateBarcode(main.Lookups(), wrong, 0), 1);
}

TEST_F(PricePointsTest, NewProductDefaultsFallBackWhenSettingsAreEmpty)
{
    // The settings read are emptied, apart from one written as 12.5. The fields below therefore
    // show the values used when their settings are empty.
    SqlFile(path).exec(
        QStringLiteral("UPDATE ZENTRO_META SET META_VALUE = '' WHERE META_ID BETWEEN 5021 AND 5024;"
                       "UPDATE ZENTRO_META SET META_VALUE = '12.5' WHERE META_ID = 5201;"
                       "UPDATE ZENTRO_META SET META_VALUE = '' WHERE META_ID = 5203"));
    TZQuery product(main.Connection());
    // The always-false condition opens an empty result with the view's columns, so Append can add
    // a new row to fill.
    product.SetSQL(QStringLiteral("select * from INVENTORY_SINGLESTORE where 0 = 1"));
    product.Open();
    product.Append();
    SetNewProductDefaults(product, 42, QStringLiteral("00"), main.Lookups());
    auto text = [&](const char *name) {
        return product.FieldByName(QLatin1String(name)).AsString();
    };
    EXPECT_EQ(text("PRODUCT_ID"), QStringLiteral("42"));
    EXPECT_EQ(text("PRODTYPE"), QStringLiteral("00"));
    EXPECT_EQ(text("SHPA_CODE"), QStringLiteral("0000"));
    EXPECT_EQ(text("SCHEDULE"), QStringLiteral("0"));
    EXPECT_EQ(text("LOCATION"), QStringLiteral("00"));
    EXPECT_EQ(text("PROD_FORM"), QStringLiteral("UNIT"));
    EXPECT_EQ(text("MARKUP_1"), QStringLiteral("50"));
    EXPECT_EQ(text("MARKUP_2"), QStringLiteral("12.5"));
    // MARKUP_4 is left null rather than given a fallback.
    EXPECT_TRUE(product.FieldByName(QStringLiteral("MARKUP_4")).IsNull());
    EXPECT_EQ(text("SUPPLIER"), QStringLiteral("00000"));
}

} // namespace
