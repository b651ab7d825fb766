// Sell prices, part packs, cost of goods and their explanations.
#include "common/ContextFixture.h"

#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "inventory/InventoryTools.h"
#include "inventory/LineItems.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::money;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// The steps' changes add up to the amount they explain.
void expectStepsSum(const TPriceExplanation &explanation, Currency amount)
{
    // Starts at zero and adds every step, so a step missing from or added to the explanation shows
    // up as a difference from amount.
    Currency sum;
    for (const TPriceStep &step : explanation.Steps())
        sum += step.Amount;
    // The explanation's lines are printed with any failure.
    EXPECT_EQ(sum, amount) << explanation.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(explanation.Amount(), amount);
}

std::vector<TPriceStepKind> kinds(const TPriceExplanation &explanation)
{
    // The step kinds in order, compared whole with each case's expected list.
    std::vector<TPriceStepKind> result;
    for (const TPriceStep &step : explanation.Steps())
        result.push_back(step.Kind);
    return result;
}

TEST(MoneyArithmetic, ExactMarkupsAndCentsRounding)
{
    // RoundPrice takes halves away from zero: 2.345 goes to 2.35 and -2.345 to -2.35, while 2.3449
    // stays at 2.34.
    EXPECT_EQ(RoundPrice(money("2.345")), money("2.35"));
    EXPECT_EQ(RoundPrice(money("-2.345")), money("-2.35"));
    EXPECT_EQ(RoundPrice(money("2.3449")), money("2.34"));
    // 10.00 at 33.333 % is 13.3333; 1.00 at 12.5 % is 1.125, which rounds away from zero.
    EXPECT_EQ(RoundPrice(money("10").Markup(money("33.333"))), money("13.33"));
    EXPECT_EQ(RoundPrice(money("1").Markup(money("12.5"))), money("1.13"));
    // Held to four decimals with halves to even, as a currency value holds a product.
    EXPECT_EQ(money("0.0001").MulDiv(1, 2), money("0"));
    EXPECT_EQ(money("0.0003").MulDiv(1, 2), money("0.0002"));
    EXPECT_EQ(money("0.0005").MulDiv(1, 2), money("0.0002"));
    EXPECT_EQ(money("-0.0007").MulDiv(1, 2), money("-0.0004"));
    EXPECT_EQ(money("123456789.1234").MulDiv(3, 7), money("52910052.4815"));
    // A zero divisor throws EConvertError rather than dividing.
    EXPECT_THROW(money("1").MulDiv(1, 0), EConvertError);
}

TEST(StoredSettings, ParsedInTheFixedFormatWhateverTheWorkstationUses)
{
    // The German locale writes decimals with a comma, so parsing "0.5" and "1.25e1" under it
    // checks that the parsers do not follow the default locale. The default is set back to C
    // before the checks.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Three quoted lists give limits, fees and percents, one entry per band, so band 2 is limit
    // 50, fee 0.5 and 40 percent.
    const TDefaultMarkups bands = ParseDefaultMarkups(
        QStringLiteral("\"10,20,50,100,99999\",\"1,1,0.5,0,0\",\"60,50,40,30,25\""));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(bands[2].CostLimit, money("50"));
    EXPECT_EQ(bands[2].Fee, money("0.5"));
    EXPECT_EQ(bands[4].MarkupPercent, money("25"));
    EXPECT_EQ(ParseStoredAmount(QStringLiteral("1.25e1")), money("12.5"));
    EXPECT_EQ(ParseWastageTable(QStringLiteral("-90,-62.5,0")),
              (std::vector<Currency>{money("-90"), money("-62.5"), money("0")}));
    // These are refused: only two lists, a first list one entry short of the others, a value that
    // is not a number, and an empty text.
    for (const char *faulty : {"\"10,20\",\"1,1\"", "\"1,2,3,4\",\"1,2,3,4,5\",\"1,2,3,4,5\"",
                               "\"1,2,3,4,x\",\"1,2,3,4,5\",\"1,2,3,4,5\"", ""})
        EXPECT_THROW(ParseDefaultMarkups(QLatin1String(faulty)), EConvertError) << faulty;
}

// The price of one pack from the facts alone.
struct SellCase
{
    const char *name;
    // Going by the cases' step kinds, 1 to 4 choose a PriceOut, 5 the cost price and 0 the default
    // bands.
    int pricePoint;
    const char *override;
    // "P" sets a fixed price and "%" a markup on cost, as the cases use them.
    const char *specialType;
    const char *special;
    int expiryDays; // from today; 99 none
    // Decides between the high and low markups against hiValue; each case's name gives the rule it
    // checks.
    int markupOptions;
    const char *hiValue;
    const char *hiMarkup;
    const char *lowMarkup;
    // A floor on the markup over cost. A price below cost plus this markup is raised to it.
    const char *minMarkup;
    const char *cost;
    const char *expected;
    // The expected step kinds, in order.
    std::vector<TPriceStepKind> steps;
};

using K = TPriceStepKind;

// clang-format off
const SellCase kSellCases[] = {
    {"override wins and is rounded", 1, "9.999", "P", "4.00", 99, 0, "0", "10", "0", "50", "5",
     "10.00", {K::psOverride, K::psRoundCents}},
    {"fixed special expiring today applies", 1, "0", "P", "4.95", 0, 0, "0", "0", "0", "0", "5",
     "4.95", {K::psSpecialPrice}},
    {"expired special falls to the price point", 2, "0", "P", "4.95", -1, 0, "0", "0", "0", "0",
     "5", "8.00", {K::psPricePoint}},
    {"percent special on cost", 1, "0", "%", "12.5", 30, 0, "0", "0", "0", "0", "5.01", "5.64",
     {K::psSpecialMarkup, K::psRoundCents}},
    {"price point 4", 4, "0", "", "0", 99, 0, "0", "0", "0", "0", "5", "6.00", {K::psPricePoint}},
    {"cost price", 5, "0", "", "0", 99, 0, "0", "0", "0", "0", "5", "5.00", {K::psCostPrice}},
    {"cost on a level's limit uses that level", 0, "0", "", "0", 99, 0, "0", "0", "0", "0", "20",
     "31.00", {K::psDefaultBand}},
    {"cost above the last limit uses the last level", 0, "0", "", "0", 99, 0, "0", "0", "0", "0",
     "100000", "125000.00", {K::psDefaultBand}},
    {"option 0: the high markup always", 1, "0", "", "0", 99, 0, "0", "10", "99", "0", "5",
     "11.00", {K::psPricePoint, K::psClientMarkup}},
    {"option 1: a price equal to the limit takes the low markup", 1, "0", "", "0", 99, 1, "10",
     "50", "5", "0", "5", "10.50", {K::psPricePoint, K::psClientMarkup}},
    {"option 1: above the limit takes the high markup", 1, "0", "", "0", 99, 1, "9.99", "50",
     "5", "0", "5", "15.00", {K::psPricePoint, K::psClientMarkup}},
    {"option 2: below the limit takes the high markup", 1, "0", "", "0", 99, 2, "10.01", "50",
     "5", "0", "5", "15.00", {K::psPricePoint, K::psClientMarkup}},
    {"other options take the low markup", 1, "0", "", "0", 99, 7, "0", "50", "5", "0", "5",
     "10.50", {K::psPricePoint, K::psClientMarkup}},
    {"markups under cost come back to cost", 3, "0", "", "0", 99, 3, "0", "0", "-60", "0", "5",
     "5.00", {K::psPricePoint, K::psClientMarkup, K::psMinimumMarkup}},
    {"minimum markup on cost", 5, "0", "", "0", 99, 0, "0", "0", "0", "15", "3.33", "3.83",
     {K::psCostPrice, K::psMinimumMarkup, K::psRoundCents}},
    {"a markup exactly at the minimum stays", 4, "0", "", "0", 99, 0, "0", "0", "0", "20", "5",
     "6.00", {K::psPricePoint}},
};
// clang-format on

TEST(SellPrice, EachSourceMarkupAndRoundingWithItsExplanation)
{
    // Limits 10, 20, 50, 100 and 99999, with fees 1, 1, 0.5, 0 and 0, and markups from 60 down to
    // 25 percent.
    const TDefaultMarkups bands = ParseDefaultMarkups(
        QStringLiteral("\"10,20,50,100,99999\",\"1,1,0.5,0,0\",\"60,50,40,30,25\""));
    // A fixed date keeps the expiry offsets and results the same on every run.
    const QDate today(2026, 3, 15);
    for (const SellCase &c : kSellCases) {
        SCOPED_TRACE(c.name);
        TProductPricing product;
        // Some worked cases: a cost of 20 sits on the second limit, so 20 plus 50 percent plus the
        // 1.00 fee is 31.00. 100000 is above 99999 and takes 25 percent with no fee, giving
        // 125000.00. 5.01 plus 12.5 percent is 5.63625, rounded to 5.64, and 3.33 with a 15
        // percent minimum is 3.8295, rounded to 3.83.
        product.CostOfGoods = money(c.cost);
        product.OverridePrice = money(c.override);
        // Price points 10.00, 8.00, 7.00 and 6.00.
        product.PriceOut[0] = money("10");
        product.PriceOut[1] = money("8");
        product.PriceOut[2] = money("7");
        product.PriceOut[3] = money("6");
        TClientPricing client;
        client.PricePoint = c.pricePoint;
        client.SpecialType = QLatin1String(c.specialType);
        client.SpecialValue = money(c.special);
        // 99 leaves the expiry unset. 0 expires today and still applies, while -1 has expired.
        if (c.expiryDays != 99)
            client.SpecialExpiry = today.addDays(c.expiryDays);
        client.MarkupOptions = c.markupOptions;
        client.HiValue = money(c.hiValue);
        client.HiMarkup = money(c.hiMarkup);
        client.LowMarkup = money(c.lowMarkup);
        client.MinMarkup = money(c.minMarkup);

        TPriceExplanation explanation;
        TPriceCalc explained(&explanation);
        // The same pricing runs once with an explanation and once without, and both must give the
        // same value, so recording steps does not change the price.
        PriceForClient(product, client, bands, {}, today, explained);
        TPriceCalc plain;
        PriceForClient(product, client, bands, {}, today, plain);
        EXPECT_EQ(plain.Value(), money(c.expected));
        EXPECT_EQ(explained.Value(), plain.Value());
        EXPECT_EQ(kinds(explanation), c.steps);
        expectStepsSum(explanation, plain.Value());
    }
}

struct RepackCase
{
    int newSize;
    int origSize;
    bool custom;
    // Used only when custom is true, as a percent on the full pack price before the share is
    // taken.
    const char *markup;
    const char *expected;
};

TEST(RepackPrice, TableEntriesCustomMarkupAndSizesThatCannotShare)
{
    // The demonstration table: a part pack is charged its share plus a little, a full pack in
    // full.
    const std::vector<Currency> table = ParseWastageTable(QStringLiteral(
        "-90,-85,-80,-75,-70,-65,-60,-55,-50,-45,-40,-35,-30,-25,-20,-15,-10,-5,0,0,0"));
    const RepackCase cases[] = {
        {30, 100, false, "0", "8.00"},   // entry 6: 40 % of the pack
        {31, 100, false, "0", "9.00"},   // entry 7: 45 %
        {7, 100, false, "0", "4.00"},    // entry 2: 20 %
        {99, 100, false, "0", "20.00"},  // entry 20
        {30, 100, true, "10", "6.60"},   // 22.00 for the pack, 30 of 100 of it
        {1, 3, true, "0", "6.67"},       // 6.6667 rounded to cents
        {100, 100, false, "0", "20.00"}, // not a part pack
        {120, 100, false, "0", "20.00"},
        {30, 0, false, "0", "20.00"}, // no sizes to share by: the price stands
        {0, 100, false, "0", "20.00"},
    };
    for (const RepackCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.newSize << " of " << c.origSize);
        TRepackRequest request;
        request.BasePrice = money("20");
        request.NewPackSize = c.newSize;
        request.OrigPackSize = c.origSize;
        request.CustomWasteMarkup = c.custom;
        request.RepackMarkup = money(c.markup);
        TPriceExplanation explanation;
        // The calc starts from zero and its first step sets the 20.00 base, so the steps add up to
        // the final price.
        TPriceCalc calc(&explanation, Currency());
        calc.Set(TPriceStepKind::psPricePoint, request.BasePrice);
        RepackPrice(request, table, calc);
        EXPECT_EQ(calc.Value(), money(c.expected));
        expectStepsSum(explanation, calc.Value());
    }
    TRepackRequest beyond;
    beyond.BasePrice = money("20");
    beyond.NewPackSize = 30;
    beyond.OrigPackSize = 100;
    TPriceCalc calc(nullptr, beyond.BasePrice);
    // A six-entry table has no entry 6, which 30 of 100 uses, and RepackPrice throws Exception.
    EXPECT_THROW(RepackPrice(beyond, std::vector<Currency>(6), calc), Exception);
}

TEST(CostOfGoods, EachMethodWithAndWithoutANewVendorCost)
{
    // The facts hold a cost of each kind, so each method's result shows which one it took. For
    // example, 2.50 is the 10.00 component cost over a build quantity of 4.
    TCostFacts facts;
    facts.CurrentCost = money("7.77");
    facts.VendorCost = money("5.00");
    facts.LastCost = money("6.00");
    facts.StockBalance = 250;
    facts.StockValue = money("12.50");
    facts.PackSize = 100;
    facts.BuildQty = 4;
    facts.ComponentCost = money("10.00");
    struct Case
    {
        int method;
        const char *newVendor;
        const char *expected;
    } cases[] = {
        {0, "0", "6.00"}, {0, "6.50", "6.50"}, {1, "0", "5.00"}, {1, "4.00", "4.00"},
        {2, "0", "6.00"}, {2, "4.00", "6.00"}, {3, "0", "5.00"}, {3, "4.00", "5.00"},
        {4, "0", "2.50"}, {4, "4.00", "2.50"}, {9, "0", "5.00"}, {9, "4.00", "4.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CostOfGoodsByMethod((facts.Method = c.method, facts), money(c.newVendor)),
                  money(c.expected))
            << c.method << " " << c.newVendor;

    // Last into store falls back to the vendor when nothing came in; the weighted average to
    // the vendor without stock.
    TCostFacts empty = facts;
    // With no last cost and no stock balance, both methods fall back to a vendor cost.
    empty.LastCost = {};
    empty.StockBalance = 0;
    EXPECT_EQ(CostOfGoodsByMethod((empty.Method = cmLastIntoStore, empty), {}), money("5.00"));
    EXPECT_EQ(CostOfGoodsByMethod((empty.Method = cmWeightedAverage, empty), money("4")),
              money("4.00"));
    // No pack size, no build quantity, no components: the current cost is kept.
    TCostFacts unknown = facts;
    unknown.PackSize = 0;
    EXPECT_EQ(CostOfGoodsByMethod((unknown.Method = cmWeightedAverage, unknown), {}),
              money("7.77"));
    unknown.BuildQty = 0;
    EXPECT_EQ(CostOfGoodsByMethod((unknown.Method = cmAutoBuild, unknown), {}), money("7.77"));
    unknown.BuildQty = 4;
    unknown.ComponentCost.reset();
    // Method is still cmAutoBuild from the call above, so this checks that a build quantity with
    // no component cost also keeps 7.77.
    EXPECT_EQ(CostOfGoodsByMethod(unknown, {}), money("7.77"));
}

// The demonstration pharmacy, connected as the program connects, with its pricing tools.
class InventoryToolsTest : public corvane::test::PricingFixture
{
protected:
    InventoryToolsTest()
        // Product 1: cost 5.00, price points 10, 8, 7 and 6, price may not vary.
        : PricingFixture("UPDATE STOREHOLDING SET COSTOFGOODS = 5, PRICEOUT_1 = 10, "
                         "PRICEOUT_2 = 8, PRICEOUT_3 = 7, PRICEOUT_4 = 6, OVERIDE_PR = 0 "
                         "WHERE PRODUCT_ID IN (1, 3);"
                         "UPDATE PRODUCTS SET OPTIONS = 0 WHERE PRODUCT_ID = 1;")
    {}

    // The base is built before this member, so path is already set when db opens it.
    SqlFile db{path};
};

TEST_F(InventoryToolsTest, DemonstrationPatientsPriceByTheirOwnRules)
{
    struct Case
    {
        const char *patient;
        int product;
        const char *expected;
    } cases[] = {
        {"1001A", 1, "4.95"},  // fixed special price
        {"1001A", 3, "9.00"},  // special expired: default level 1, 60 % on 5.00 plus 1.00
        {"1012A", 1, "5.25"},  // 5 % special on cost
        {"1006A", 1, "10.00"}, // price point 1
        {"1014A", 1, "8.00"},  // price point 2
        {"1011A", 1, "5.60"},  // price point 3 less 20 %, kept above 5 % on cost
        {"1017A", 1, "6.00"},  // price point 4
        {"1013A", 1, "5.75"},  // cost with the 15 % minimum markup
        {"1008A", 3, "9.90"},  // default level plus 10 %
        {"1018A", 3, "10.35"}, // up to 50.00: 15 %
        {"1010A", 1, "12.00"}, // below 20.00: 20 %
        {"1003A", 3, "9.72"},  // the low markup of 8 %
        {"1001A", 4, "9.99"},  // override price
    };
    // Each patient prices by the rules the demonstration data holds for them, and the price with
    // an explanation must equal the one without.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.patient);
        TPriceExplanation explanation;
        const Currency price = ProductPackPrice(tools(), QLatin1String(c.patient),
                                                QStringLiteral("00"), c.product, &explanation);
        EXPECT_EQ(price, money(c.expected));
        EXPECT_EQ(
            ProductPackPrice(tools(), QLatin1String(c.patient), QStringLiteral("00"), c.product),
            price);
        expectStepsSum(explanation, price);
    }
    // A part pack for the patient with a repack markup of her own carries the explanation on.
    TPriceExplanation explanation;
    TRepackRequest repack;
    // Price point 1 gives 10.00. The 10 percent repack markup makes it 11.00, and 30 of 100 of
    // that is 3.30, so the repack step is 3.30 less 10.00, or -6.70.
    repack.BasePrice =
        ProductPackPrice(tools(), QStringLiteral("1006A"), QStringLiteral("00"), 1, &explanation);
    repack.NewPackSize = 30;
    repack.OrigPackSize = 100;
    repack.CustomWasteMarkup = true;
    repack.RepackMarkup = money("10");
    EXPECT_EQ(tools().RepackedProductPrice(repack, &explanation), money("3.30"));
    EXPECT_EQ(kinds(explanation),
              (std::vector<TPriceStepKind>{K::psPricePoint, K::psRepackCustom}));
    expectStepsSum(explanation, money("3.30"));
    EXPECT_EQ(explanation.Lines().last(),
              QStringLiteral("Repack 30 of 100: patient's repack markup 10%: -6.7000 = 3.3000"));

    // Product 0 gives an empty price rather than an error.
    EXPECT_EQ(TLineItemFunctions::ProductPackPrice(tools(), 0, QStringLiteral("1001A"),
                                                   QStringLiteral("00")),
              Currency());
}

TEST_F(InventoryToolsTest, MissingPricingIsAnErrorNotAZeroPrice)
{
    // An unknown patient, or 99 in place of "00", throws EInvalidValue rather than pricing at
    // zero.
    EXPECT_THROW(ProductPackPrice(tools(), QStringLiteral("NOSUCH"), QStringLiteral("00"), 1),
                 EInvalidValue);
    EXPECT_THROW(ProductPackPrice(tools(), QStringLiteral("1001A"), QStringLiteral("99"), 1),
                 EInvalidValue);
    // A zero price is refused unless the product's price may vary.
    // (No cost either: a price under cost is raised to it.)
    ASSERT_EQ(db.exec(QStringLiteral(
                  "UPDATE STOREHOLDING SET PRICEOUT_1 = 0, COSTOFGOODS = 0 WHERE PRODUCT_ID = 1")),
              0);
    // The message is checked as well as the type, and FAIL marks a call that returned instead of
    // throwing.
    try {
        ProductPackPrice(tools(), QStringLiteral("1006A"), QStringLiteral("00"), 1);
        FAIL() << "a zero price was accepted";
    } catch (const EInvalidValue &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot add this product - it has a ZERO price "
                                                  "and may not be setup correctly"));
    }
    // With OPTIONS = 2 the same zero price comes back as an empty Currency.
    ASSERT_EQ(db.exec(QStringLiteral("UPDATE PRODUCTS SET OPTIONS = 2 WHERE PRODUCT_ID = 1")), 0);
    EXPECT_EQ(ProductPackPrice(tools(), QStringLiteral("1006A"), QStringLiteral("00"), 1),
              Currency());
}

TEST_F(InventoryToolsTest, FaultySettingsDoNotStopStartButRefuseThePricesThatNeedThem)
{
    // Faulty text is gathered into meta for two settings before the tools are built from it, and
    // building does not throw.
    meta.GatherMetaBlob("\"10,20\"", 21005);
    meta.GatherMetaBlob("-90,x", 21010);
    TdmInventoryTools faulty(main.DataConnector(), &meta);
    int options = 0;
    // A special price and a price point need no levels; the default levels do.
    EXPECT_EQ(faulty.ProductSellPrice(1, QStringLiteral("1001A"), QStringLiteral("00"), options),
              money("4.95"));
    EXPECT_EQ(faulty.ProductSellPrice(1, QStringLiteral("1006A"), QStringLiteral("00"), options),
              money("10"));
    EXPECT_THROW(faulty.ProductSellPrice(3, QStringLiteral("1008A"), QStringLiteral("00"), options),
                 EConvertError);
    TRepackRequest repack;
    repack.BasePrice = money("10");
    repack.NewPackSize = 3;
    repack.OrigPackSize = 10;
    EXPECT_THROW(faulty.RepackedProductPrice(repack), EConvertError);
    // The fixture's tools keep intact settings, so 3 of 10 takes entry 6, 40 percent of 10.00,
    // which is 4.00.
    EXPECT_EQ(tools().RepackedProductPrice(repack), money("4.00")); // entry 6: 40 %
}

TEST_F(InventoryToolsTest, BuiltProductCostsFromItsComponents)
{
    // Product 5 is built from 10 units of product 1 (cost 5.00 a pack) and half a pack of
    // product 3; product 2 has no holding.
    const int pack1 =
        int(db.integer(QStringLiteral("SELECT PACKSIZE FROM PRODUCTS WHERE PRODUCT_ID = 1")));
    const int pack3 =
        int(db.integer(QStringLiteral("SELECT PACKSIZE FROM PRODUCTS WHERE PRODUCT_ID = 3")));
    // The second component quantity is half of product 3's pack size as a decimal, for example 50
    // for a pack of 100.
    ASSERT_EQ(db.exec(QStringLiteral("INSERT INTO PRODUCTCOMPONENTS VALUES (5, 1, 10), (5, 3, %1);"
                                     "DELETE FROM STOREHOLDING WHERE PRODUCT_ID = 2;"
                                     "INSERT INTO PRODUCTCOMPONENTS VALUES (5, 2, 1);"
                                     "UPDATE PRODUCTS SET BUILD_QTY = 2 WHERE PRODUCT_ID = 5;"
                                     "UPDATE STOREHOLDING SET ACTIVE_COST = 4, COSTOFGOODS = 1.23 "
                                     "WHERE PRODUCT_ID = 5")
                          .arg(pack3 / 2.0)),
              0);
    // Ten units of product 1 cost 5.00 times 10 over its pack size, and half a pack of product 3
    // at 5.00 is 2.50. Product 2, with no holding, adds nothing.
    const Currency expected = money("5").MulDiv(10, pack1) + money("2.5");
    EXPECT_EQ(tools().ComponentCostPrice(5, QStringLiteral("00")), expected);
    // Product 6 has no components, so its component cost is empty.
    EXPECT_EQ(tools().ComponentCostPrice(6, QStringLiteral("00")), Currency());

    TZQuery product(main.Connection());
    product.SetSQL(QStringLiteral("select * from INVENTORY_SINGLESTORE where PRODUCT_ID = 5"));
    product.Open();
    // With BUILD_QTY 2, the cost of goods is the component cost over 2.
    EXPECT_EQ(tools().CostOfGoods(product, {}), expected.MulDiv(1, 2));
    // Closing before the update and reopening after makes the query read the changed BUILD_QTY,
    // after which the stored COSTOFGOODS of 1.23 is used.
    product.Close();
    ASSERT_EQ(db.exec(QStringLiteral("UPDATE PRODUCTS SET BUILD_QTY = NULL WHERE PRODUCT_ID = 5")),
              0);
    product.Open();
    EXPECT_EQ(tools().CostOfGoods(product, {}), money("1.23"));
}

} // namespace
