// The product selector's search: typed values to conditions (hostile ones included), order,
// the preferred filter and the client's price column.
#include "common/ScreenFixture.h"

#include "products/ProductSelectorData.h"
#include "utils/Exceptions.h"

using namespace corvane;
using corvane::test::money;

namespace {

// Names that LIKE would confuse: "50%" against "500", "A_C" against "ABC", a quote and a
// backslash. ZQGENERIC has three brands, the preferred one (option 16) not first by name; one
// product is inactive, and 9106 is held by another vendor.
const char *const kFixture = R"(
INSERT INTO SUPPLIERS (SUPPLIER_ID, SUPP_NAME) VALUES ('TV1', 'VENDOR ONE');
INSERT INTO PRODUCTS (PRODUCT_ID, BRAND, GENERIC, PACKSIZE, UNIT_SIZE, PROD_FORM, DOSE_STRENGTH,
                      MANUFACT, STATUS, OPTIONS) VALUES
  (9101, 'ZQ50% GEL', 'ZQX', 1, 1, 'GEL', '1%', 'PFI', 'A', 0),
  (9102, 'ZQ500 TAB', 'ZQX', 30, 1, 'TAB', '500mg', 'PFI', 'A', 0),
  (9103, 'ZQA_C', 'ZQX', 30, 2.5, 'TAB', '5mg', 'APO', 'A', 0),
  (9104, 'ZQABC', 'ZQX', 60, 2.5, 'CAP', '5mg', 'APO', 'A', 0),
  (9105, 'ZQO''BRIEN\', 'ZQX', 1, 1, 'CRM', '', 'APO', 'A', 0),
  (9106, 'ZQAAA', 'ZQGENERIC', 10, 1, 'TAB', '', 'APO', 'A', 0),
  (9107, 'ZQBBB', 'ZQGENERIC', 10, 1, 'TAB', '', 'APO', 'A', 16),
  (9108, 'ZQCCC', 'ZQGENERIC', 10, 1, 'TAB', '', 'APO', 'A', 0),
  (9109, 'ZQSLEEPING', 'ZQGENERIC', 10, 1, 'TAB', '', 'APO', 'I', 16);
INSERT INTO STOREHOLDING (PRODUCT_ID, STORE_ID, SUPPLIER, PRICEOUT_1, PRICEOUT_2, PRICEOUT_3,
                          PRICEOUT_4, COSTOFGOODS)
  SELECT PRODUCT_ID, '00', CASE PRODUCT_ID WHEN 9106 THEN 'TV1' ELSE NULL END, 11, 12.345, 13,
         14, 5
    FROM PRODUCTS WHERE PRODUCT_ID BETWEEN 9101 AND 9109;
UPDATE CCENTRES SET PRICEPOINT = 2, HI_VALUE = 0, HI_MARKUP = 0, LOW_MARKUP = 0,
                    MARKUPOPTIONS = 0, MINMARKUP = 0 WHERE CLIENT_ID2 = '1001A';
UPDATE CCENTRES SET PRICEPOINT = 0 WHERE CLIENT_ID2 = '1006A';
)";

class ProductSelectorDataTest : public corvane::test::ScreenFixture
{
protected:
    ProductSelectorDataTest()
        : ScreenFixture(kFixture)
        , selector(std::make_unique<TdmProductSelector>(main.DataConnector()))
    {}

    // The IDs found, in order.
    QList<int> find(const QStringList &values, const QString &order = QStringLiteral("BRAND"),
                    bool preferredOnly = false, const QString &vendor = {})
    {
        TProductSearch search;
        search.Store = QStringLiteral("00");
        search.Vendor = vendor;
        search.PreferredOnly = preferredOnly;
        search.UserValues = values;
        selector->DoProductSearch(search, order);
        QList<int> ids;
        TDataSet &rows = selector->qryProds;
        for (rows.First(); !rows.Eof(); rows.Next())
            ids << rows.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger();
        return ids;
    }
    static QStringList typed(int column, const QString &value)
    {
        QStringList values(8);
        values[column] = value;
        return values;
    }

    std::unique_ptr<TdmProductSelector> selector;
};

TEST_F(ProductSelectorDataTest, TypedValuesMatchLiterally)
{
    using S = TdmProductSelector;
    struct Case
    {
        int column;
        const char *value;
        QList<int> expected;
    } cases[] = {
        {S::uvName, "ZQ50%", {9101}},
        {S::uvName, "ZQA_", {9103}},
        {S::uvName, "zqo'brien\\", {9105}},
        {S::uvName, "ZQ' OR 1=1 --", {}},
        {S::uvForm, "CA", {9104}},
        {S::uvStrength, "1%", {9101}},
        {S::uvManufact, "PF", {9101, 9102}},
        {S::uvPackSize, " 60 ", {9104}},
        {S::uvUnitSize, "2.5", {9103, 9104}},
    };
    for (const Case &c : cases) {
        QStringList values = typed(c.column, QLatin1String(c.value));
        if (c.column != S::uvName)
            values[S::uvName] = QStringLiteral("ZQ");
        EXPECT_EQ(find(values), c.expected) << c.value;
    }
    // An ID finds its product whatever else is typed.
    QStringList byID = typed(S::uvProductID, QStringLiteral("9104"));
    byID[S::uvName] = QStringLiteral("NOTHING LIKE IT");
    byID[S::uvPackSize] = QStringLiteral("999");
    EXPECT_EQ(find(byID), QList<int>{9104});

    // Numbers must be numbers; nothing typed reaches the statement as SQL.
    for (const auto &[column, value] : {std::pair{S::uvProductID, "1 or 1=1"},
                                        {S::uvPackSize, "30; drop table PRODUCTS"},
                                        {S::uvUnitSize, "2,5"},
                                        {S::uvUnitSize, "UNIT_SIZE"}})
        EXPECT_THROW(find(typed(column, QLatin1String(value))), EInvalidValue) << value;
    EXPECT_THROW(find(typed(S::uvName, QStringLiteral("ZQ")), QStringLiteral("1; delete")),
                 EInvalidValue);
}

TEST_F(ProductSelectorDataTest, OrderPreferredFilterAndVendor)
{
    const QStringList generic = typed(TdmProductSelector::uvName, QStringLiteral("ZQGEN"));
    // Inactive products never show; the preferred brand leads its generic.
    EXPECT_EQ(find(generic, QStringLiteral("GENERIC")), (QList<int>{9107, 9106, 9108}));
    EXPECT_EQ(find(generic, QStringLiteral("generic"), true), QList<int>{9107});
    EXPECT_EQ(find(typed(TdmProductSelector::uvName, QStringLiteral("ZQ")), QStringLiteral("BRAND"),
                   false, QStringLiteral("TV1")),
              QList<int>{9106});
    const QStringList brands = typed(TdmProductSelector::uvName, QStringLiteral("ZQ"));
    EXPECT_EQ(find(brands).first(), 9101); // "ZQ50% GEL" first by brand
}

TEST_F(ProductSelectorDataTest, PriceColumnForTheClient)
{
    TProductSearch search;
    search.Store = QStringLiteral("00");
    search.UserValues = typed(TdmProductSelector::uvProductID, QStringLiteral("9102"));
    TField &price = selector->qryProds.FieldByName(QStringLiteral("PACKPRICE"));

    selector->DoProductSearch(search, QStringLiteral("BRAND"));
    EXPECT_TRUE(price.IsNull());

    // Price point 2 (12.345) rounded to cents.
    search.Client = QStringLiteral("1001A");
    selector->DoProductSearch(search, QStringLiteral("BRAND"));
    EXPECT_EQ(price.AsCurrency(), money("12.35"));

    // Without a price point the default pricing applies, as for the product looked up alone.
    search.Client = QStringLiteral("1006A");
    selector->DoProductSearch(search, QStringLiteral("BRAND"));
    int options = 0;
    EXPECT_EQ(price.AsCurrency(),
              tools().ProductSellPrice(9102, search.Client, QStringLiteral("00"), options));
    EXPECT_EQ(selector->ClientFilter(), QStringLiteral("1006A"));
}

// A screen of products is priced from the client's pricing read once: each row's price is the
// price of its product looked up alone, special prices (current, expired, by markup) included,
// and a special changed since the last search counts at the next.
TEST_F(ProductSelectorDataTest, AScreenIsPricedAsEachProductAlone)
{
    main.Connection()->exec(QStringLiteral(
        "INSERT INTO SPECIALPRICING (ACCOUNT_ID, PRODUCT_ID, SPECIAL_TYPE, SPECIAL_VALUE, "
        "EXPIRY_DATE) VALUES ('1001', 9103, 'P', 3.21, NULL), "
        "('1001', 9104, '%', 10, DATE('now', '+30 days')), "
        "('1001', 9106, 'P', 1.50, DATE('now', '-1 days'))"));
    TProductSearch search;
    search.Store = QStringLiteral("00");
    search.Client = QStringLiteral("1001A");
    search.UserValues = typed(TdmProductSelector::uvName, QStringLiteral("ZQ"));
    const auto check = [&] {
        selector->DoProductSearch(search, QStringLiteral("BRAND"));
        TDataSet &rows = selector->qryProds;
        int seen = 0;
        for (rows.First(); !rows.Eof(); rows.Next(), ++seen) {
            const int id = rows.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger();
            int options = 0;
            EXPECT_EQ(rows.FieldByName(QStringLiteral("PACKPRICE")).AsCurrency(),
                      tools().ProductSellPrice(id, search.Client, QStringLiteral("00"), options))
                << id;
        }
        EXPECT_GE(seen, 8);
    };
    check();
    main.Connection()->exec(
        QStringLiteral("UPDATE SPECIALPRICING SET SPECIAL_VALUE = 2.22 WHERE PRODUCT_ID = 9103"));
    check();
    selector->DoProductSearch(search, QStringLiteral("BRAND"));
    ASSERT_TRUE(selector->qryProds.Locate(QStringLiteral("PRODUCT_ID"), {9103}));
    EXPECT_EQ(selector->qryProds.FieldByName(QStringLiteral("PACKPRICE")).AsCurrency(),
              money("2.22"));
}

} // namespace
