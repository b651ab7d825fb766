// The products data module: the store's list, the edited product with its checks and its cost
// and price recalculation, the save, and the components with their descriptions.
#include "common/ScreenFixture.h"

#include "data/LookupTools.h"
#include "products/Products.h"
#include "utils/Exceptions.h"

using namespace corvane;
using corvane::test::money;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// Product 9001 in stores "00" and "0" (different prices), bought from vendor TV1 (10.00 less
// 10%) or TV2 (20.00 less 50%); 9002 and 9003 are parts that 9001 is built from. 9004 is
// inactive, 9005 archived.
const char *const kFixture = R"(
INSERT INTO Stores (STORE_ID, STORENAME) VALUES ('0', 'TEST STORE');
INSERT INTO SUPPLIERS (SUPPLIER_ID, SUPP_NAME) VALUES ('TV1', 'VENDOR ONE'), ('TV2', 'VENDOR TWO');
INSERT INTO PRODUCTS (PRODUCT_ID, BRAND, GENERIC, PACKSIZE, UNIT_SIZE, SIZE_UNITS, PROD_FORM,
                      DOSE_STRENGTH, CUSTOMSIZE, STATUS, OPTIONS) VALUES
  (9001, 'ZZKIT', 'KIT', 10, 1, 'units', 'KIT', 'N/A', '', 'A', 16),
  (9002, 'ZZPART', 'PART', 30, 100, 'ml', 'MIXTURE', '5mg/ml', '', 'A', 0),
  (9003, 'ZZOTHER', 'OTHER', 20, 1, 'units', 'TAB', '10mg', '20s', 'A', 0),
  (9004, 'ZZSLEEPING', 'X', 1, 1, 'units', 'TAB', '', '', 'I', 0),
  (9005, 'ZZOLD', 'X', 1, 1, 'units', 'TAB', '', '', 'O', 0);
INSERT INTO PRODUCTSUPPLIERS (SUPPLIER_ID, PRODUCT_ID, COSTPERUNIT, DISCOUNT, SUPPLIER_REF) VALUES
  ('TV1', 9001, 10, 10, 'REF1'), ('TV2', 9001, 20, 50, 'REF2');
INSERT INTO STOREHOLDING (PRODUCT_ID, STORE_ID, SUPPLIER, PRICEOUT_1, PRICEOUT_2, PRICEOUT_3,
                          PRICEOUT_4, MARKUP_1, MARKUP_2, MARKUP_3, MARKUP_4, COSTOFGOODS,
                          ACTIVE_COST) VALUES
  (9001, '00', 'TV1', 18, 13.5, 5, 0, 100, 50, NULL, NULL, 9, 1),
  (9001, '0', 'TV1', 77, 77, 77, 77, NULL, NULL, NULL, NULL, 70, 1),
  (9002, '00', NULL, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 0, 0),
  (9003, '00', NULL, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 0, 0),
  (9004, '00', NULL, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 0, 0),
  (9005, '00', NULL, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 0, 0);
INSERT INTO PRODUCTCOMPONENTS (PARENT_PRODUCT, COMPONENT_PRODUCT, UNITS) VALUES (9001, 9002, 2);
)";

class ProductsTest : public corvane::test::ScreenFixture
{
protected:
    ProductsTest()
        : ScreenFixture(kFixture)
    {
        // The module is built on the fixture's main object. The store filter is set before any
        // query opens, so lists and edits read the "00" holdings and never store "0"'s 77.00
        // prices.
        products = std::make_unique<TdmProducts>(&main);
        products->SetStoreFilter(QStringLiteral("00"));
    }

    // Each SetValue made through this shorthand runs the module's field checks and recalculations
    // at once, which is why the tests read results straight after each set.
    TField &edit(const char *name)
    {
        return products->qryProductsEdit.FieldByName(QLatin1String(name));
    }
    // Loads product 9001 at store "00" and puts the edit query into edit mode, which every
    // SetValue below needs. The starting cost of goods is 9.00, from vendor TV1.
    void editKit()
    {
        products->EditProduct(9001, QStringLiteral("00"));
        products->qryProductsEdit.Edit();
    }

    std::unique_ptr<TdmProducts> products;
};

TEST_F(ProductsTest, ListLeavesOutInactiveKeepsArchivedAndDescribes)
{
    TZQuery &browse = products->qryProductsBrowse;
    browse.Open();
    auto row = [&](int id) { return browse.Locate(QStringLiteral("PRODUCT_ID"), {id}); };
    // The inactive product is left out of the list, while the archived one found next stays in it
    // with its "O" status shown.
    EXPECT_FALSE(row(9004));
    ASSERT_TRUE(row(9005));
    EXPECT_EQ(browse.FieldByName(QStringLiteral("STATUS")).AsString(), QStringLiteral("O"));
    ASSERT_TRUE(row(9001));
    EXPECT_EQ(browse.FieldByName(QStringLiteral("PREFERRED")).AsString(), QStringLiteral("Y"));
    ASSERT_TRUE(row(9002));
    EXPECT_EQ(browse.FieldByName(QStringLiteral("PREFERRED")).AsString(), QStringLiteral("N"));
    // The description is built from dose strength, unit size with its units, form and pack size.
    // With an empty CUSTOMSIZE nothing goes between size and form; compare 9003's "20s" in the
    // components test.
    EXPECT_EQ(browse.FieldByName(QStringLiteral("DESCRIPTION")).AsString(),
              QStringLiteral("5mg/ml 100ml MIXTURE x 30"));

    // Archiving writes "O" and the product stays in the catalogue.
    ASSERT_TRUE(row(9003));
    // ArchiveProduct acts on the browse query's current row, which Locate has just moved to 9003.
    EXPECT_TRUE(products->ArchiveProduct());
    EXPECT_EQ(stored("select STATUS from PRODUCTS where PRODUCT_ID = 9003"), QStringLiteral("O"));
    // An empty store filter is refused with EInvalidValue.
    EXPECT_THROW(products->SetStoreFilter(QString()), EInvalidValue);
}

TEST_F(ProductsTest, CodedFieldsAreCheckedAgainstTheirLists)
{
    editKit();
    struct Case
    {
        const char *field, *value, *companion, *details;
    } accepted[] = {
        {"SCHEDULE", "S4", "SCHEDULEDETAILS", "PRESCRIPTION ONLY MEDICINE"},
        {"MANUFACT", "PFI", "MANUFACTURER", "PFIZER"},
        {"PRODTYPE", "RX", "PTYPE_DESC", "PRESCRIPTION"},
        {"LOCATION", "FR", "LOCATIONDETAILS", "REFRIGERATOR"},
        {"SHPA_CODE", "CNS", "THDETAILS", "CENTRAL NERVOUS SYSTEM"},
    };
    for (const Case &c : accepted) {
        // A valid code fills its companion details field in the same step.
        edit(c.field).SetValue(QLatin1String(c.value));
        EXPECT_EQ(edit(c.companion).AsString(), QLatin1String(c.details)) << c.field;
        // A code of another list is refused and the field keeps its value.
        EXPECT_THROW(edit(c.field).SetValue(QStringLiteral("NOSUCH")), EInvalidValue) << c.field;
        // So is an empty code (each list has its own code for none); the details stay too.
        for (const QString &empty : {QString(), QStringLiteral("  ")})
            EXPECT_THROW(edit(c.field).SetValue(empty), EInvalidValue) << c.field;
        // After three refused sets, the code and its details still hold the accepted values, so a
        // refusal writes nothing to the record.
        EXPECT_EQ(edit(c.field).AsString(), QLatin1String(c.value));
        EXPECT_EQ(edit(c.companion).AsString(), QLatin1String(c.details)) << c.field;
    }
    // A generic not in its list is accepted and empties the generic name.
    edit("GENERIC_ID").SetValue(987654);
    EXPECT_TRUE(edit("GENERIC").AsString().isEmpty());

    // An empty supplier reference and a unit size of a million are both refused.
    EXPECT_THROW(edit("SUPPLIER_REF").SetValue(QString()), EInvalidValue);
    EXPECT_THROW(edit("UNIT_SIZE").SetValue(1000000), EInvalidValue);
    // Costs below nothing and packs of less than one unit are refused where they are set; the
    // record keeps what it had.
    const Currency cost = edit("COSTPERUNIT").AsCurrency();
    const Currency goods = edit("COSTOFGOODS").AsCurrency();
    const int packSize = edit("PACKSIZE").AsInteger();
    // The values read just above are compared after these refusals, which shows nothing was
    // written.
    EXPECT_THROW(edit("COSTPERUNIT").SetValue(QVariant::fromValue(money("-0.01"))), EInvalidValue);
    EXPECT_THROW(edit("COSTOFGOODS").SetValue(QVariant::fromValue(money("-1"))), EInvalidValue);
    EXPECT_THROW(edit("PACKSIZE").SetValue(0), EInvalidValue);
    EXPECT_THROW(edit("PACKSIZE").SetValue(-5), EInvalidValue);
    EXPECT_EQ(edit("COSTPERUNIT").AsCurrency(), cost);
    EXPECT_EQ(edit("COSTOFGOODS").AsCurrency(), goods);
    EXPECT_EQ(edit("PACKSIZE").AsInteger(), packSize);
    const QString barcode = edit("BARCODE").AsString();
    // An eight-digit barcode is refused and the earlier barcode is kept.
    EXPECT_THROW(edit("BARCODE").SetValue(QStringLiteral("12345678")), EInvalidValue);
    EXPECT_EQ(edit("BARCODE").AsString(), barcode);
}

TEST_F(ProductsTest, CostChangesCarryThroughToThePricePoints)
{
    editKit();
    // Vendor 1 at 10.00 less 10%: cost of goods 9.00; point 1 100% on cost, point 2 50% on
    // cost, points 3 and 4 fixed.
    edit("COSTPERUNIT").SetValue(QVariant::fromValue(money("20")));
    // The new cost is 20.00 less 10%, which gives 18.00. Point 1 at 100% markup gives 36.00 and
    // point 2 at 50% gives 27.00, while point 3 keeps its fixed 5.00.
    EXPECT_EQ(edit("COSTOFGOODS").AsCurrency(), money("18"));
    EXPECT_EQ(edit("PRICEOUT_1").AsCurrency(), money("36"));
    EXPECT_EQ(edit("PRICEOUT_2").AsCurrency(), money("27"));
    EXPECT_EQ(edit("PRICEOUT_3").AsCurrency(), money("5"));

    // The discount alone changes nothing until the cost or the cost method changes.
    edit("DISCOUNT").SetValue(50.0);
    EXPECT_EQ(edit("COSTOFGOODS").AsCurrency(), money("18"));
    // Setting ACTIVE_COST recomputes with the new discount: 20.00 less 50% is 10.00.
    edit("ACTIVE_COST").SetValue(1);
    EXPECT_EQ(edit("COSTOFGOODS").AsCurrency(), money("10"));

    // Markups on point 1: point 1 first, then point 2 on the new point 1.
    edit("MARKUPPOINT1").SetValue(1);
    // With MARKUPPOINT1 set, point 1 is 100% on the 10.00 cost, which is 20.00. Point 2 is then
    // 50% on that 20.00, which is 30.00.
    EXPECT_EQ(edit("PRICEOUT_1").AsCurrency(), money("20"));
    EXPECT_EQ(edit("PRICEOUT_2").AsCurrency(), money("30"));

    // Another vendor brings its own cost, discount and reference.
    edit("SUPPLIER").SetValue(QStringLiteral("TV2"));
    EXPECT_EQ(edit("SUPP_NAME").AsString(), QStringLiteral("VENDOR TWO"));
    EXPECT_EQ(edit("SUPPLIER_REF").AsString(), QStringLiteral("REF2"));
    // TV2's 20.00 less 50% also comes to 10.00, so the cost of goods does not change.
    EXPECT_EQ(edit("COSTOFGOODS").AsCurrency(), money("10"));
    // A vendor without a price for the product is refused; cost and reference stay.
    EXPECT_THROW(edit("SUPPLIER").SetValue(QStringLiteral("API01")), EInvalidValue);
    // The refused vendor shows no dialog; the caller gets only the exception.
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList());
    EXPECT_EQ(edit("SUPPLIER").AsString(), QStringLiteral("TV2"));
    EXPECT_EQ(edit("COSTPERUNIT").AsCurrency(), money("20"));
}

TEST_F(ProductsTest, SaveWritesEveryEditedValueInItsStoreOnly)
{
    editKit();
    edit("OVERIDE_PR").SetValue(QVariant::fromValue(money("12.5")));
    edit("DISCOUNT").SetValue(25.0);
    edit("SUPPLIER_REF").SetValue(QStringLiteral("NEWREF"));
    edit("MARKUPPOINT1").SetValue(1);
    edit("UNIT_STRN").SetValue(2.5);
    edit("COSTPERUNIT").SetValue(QVariant::fromValue(money("40")));
    products->qryProductsEdit.Post();
    ASSERT_TRUE(products->SaveChanges(false));

    // 40.00 less 25% gives a cost of goods of 30.00, and point 1 at 100% on that gives 60.00. The
    // four columns are joined so that one query checks them all.
    EXPECT_EQ(stored("select OVERIDE_PR || '/' || MARKUPPOINT1 || '/' || COSTOFGOODS || '/' || "
                     "PRICEOUT_1 from STOREHOLDING where PRODUCT_ID = 9001 and STORE_ID = '00'"),
              QStringLiteral("12.5/1/30/60"));
    // The discount, reference and cost go to the PRODUCTSUPPLIERS row of TV1, the vendor the
    // holding names.
    EXPECT_EQ(stored("select DISCOUNT || '/' || SUPPLIER_REF || '/' || COSTPERUNIT from "
                     "PRODUCTSUPPLIERS where PRODUCT_ID = 9001 and SUPPLIER_ID = 'TV1'"),
              QStringLiteral("25.0/NEWREF/40"));
    EXPECT_EQ(stored("select UNIT_STRN from PRODUCTS where PRODUCT_ID = 9001"),
              QStringLiteral("2.5"));
    // The other store's holding is untouched, and the record re-read is this store's.
    EXPECT_EQ(stored("select PRICEOUT_1 from STOREHOLDING where PRODUCT_ID = 9001 and "
                     "STORE_ID = '0'"),
              QStringLiteral("77"));
    // After the save the edit query holds store "00"'s row, with a cost of 30.00 and not store
    // "0"'s 70.00.
    EXPECT_EQ(edit("COSTOFGOODS").AsCurrency(), money("30"));
    EXPECT_EQ(edit("OVERIDE_PR").AsCurrency(), money("12.5"));

    // A row changed elsewhere since it was read refuses the save and keeps the edits.
    products->qryProductsEdit.Edit();
    edit("BRAND").SetValue(QStringLiteral("ZZMINE"));
    products->qryProductsEdit.Post();
    // The same holding row is changed through a separate connection to the database file, so it no
    // longer matches what the module read.
    SqlFile(path).exec(
        QStringLiteral("update STOREHOLDING set OVERIDE_PR = 1 where PRODUCT_ID = 9001 and "
                       "STORE_ID = '00'"));
    EXPECT_ANY_THROW(products->SaveChanges(false));
    EXPECT_TRUE(products->IsDataModified());
}

TEST_F(ProductsTest, HireRatesMustBeSetBeforeSaving)
{
    editKit();
    // The rate is set first and GLHIRE_ID second; the test expects the second set to replace the
    // rate with 25.0 and the period with "Y".
    edit("HIRE_DEPRATE").SetValue(10.0);
    edit("GLHIRE_ID").SetValue(410.0);
    EXPECT_DOUBLE_EQ(edit("HIRE_DEPRATE").AsFloat(), 25.0);
    EXPECT_EQ(edit("HIRE_DEPPERIOD").AsString(), QStringLiteral("Y"));
    products->qryProductsEdit.Post();
    // With no daily, weekly or monthly rate, the save is aborted with EAbort after the message is
    // shown, and the edits stay pending.
    EXPECT_THROW(products->SaveChanges(false), EAbort);
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Hire rates must be set before saving.")});
    EXPECT_TRUE(products->IsDataModified());

    products->qryProductsEdit.Edit();
    for (const char *rate : {"HIRE_DAILY", "HIRE_WEEKLY", "HIRE_MONTHLY"})
        edit(rate).SetValue(QVariant::fromValue(money("5")));
    products->qryProductsEdit.Post();
    EXPECT_TRUE(products->SaveChanges(false));
    EXPECT_EQ(stored("select GLHIRE_ID from PRODUCTS where PRODUCT_ID = 9001"),
              QStringLiteral("410"));
}

TEST_F(ProductsTest, ComponentsCarryTheirDescriptions)
{
    products->EditProduct(9001, QStringLiteral("00"));
    products->OpenComponents(9001);
    TZQuery &components = products->qryComponents;
    // The fixture holds a single component row, 9002 with 2 units.
    ASSERT_EQ(components.RecordCount(), 1);
    EXPECT_EQ(components.FieldByName(QStringLiteral("DESCRIPTION")).AsString(),
              QStringLiteral("5mg/ml 100ml MIXTURE x 30"));

    // Adding 9003 fills its description and brand from the product before the row is posted.
    products->NewProductComponent(9003);
    EXPECT_EQ(components.FieldByName(QStringLiteral("DESCRIPTION")).AsString(),
              QStringLiteral("10mg 20s TAB x 20"));
    EXPECT_EQ(components.FieldByName(QStringLiteral("BRAND")).AsString(),
              QStringLiteral("ZZOTHER"));
    components.Post();
    // A product id of -1 is refused. Cancel then drops anything still pending on the components
    // query, so the save carries only the posted 9003 row.
    EXPECT_THROW(products->NewProductComponent(-1), EInvalidValue);
    components.Cancel();
    ASSERT_TRUE(products->SaveChanges(false));
    // ProductDescription is a table-valued routine joined per component. Ordering by component id
    // puts 9002's description before 9003's.
    EXPECT_EQ(stored("select group_concat(Description, ';') from (select D.Description from "
                     "PRODUCTCOMPONENTS C, ProductDescription(C.COMPONENT_PRODUCT) D where "
                     "C.PARENT_PRODUCT = 9001 order by C.COMPONENT_PRODUCT)"),
              QStringLiteral("5mg/ml 100ml MIXTURE x 30;10mg 20s TAB x 20"));

    // The holdings list deletes the holding of its own product.
    products->OpenStoreHolding(9001);
    // The holding of store "0" is deleted and saved, leaving only "00" for the product.
    ASSERT_TRUE(
        products->qryStoreHolding.Locate(QStringLiteral("STORE_ID"), {QStringLiteral("0")}));
    products->qryStoreHolding.Delete();
    ASSERT_TRUE(products->SaveChanges(false));
    EXPECT_EQ(stored("select group_concat(STORE_ID) from STOREHOLDING where PRODUCT_ID = 9001"),
              QStringLiteral("00"));
}

TEST(ProductDescriptionRoutineTest, AnswersOnlyWithAProduct)
{
    TempDataFolder folder;
    // This test works on its own copy of the demo database, not on the fixture's data.
    const QString path =
        corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("d.db3")));
    SqlFile db(path);
    // An unknown id and a NULL both give zero rows rather than an error, while calling the routine
    // with no argument fails to prepare.
    EXPECT_EQ(db.text(QStringLiteral("select count(*) from ProductDescription(-1)")),
              QStringLiteral("0"));
    EXPECT_EQ(db.text(QStringLiteral("select count(*) from ProductDescription(NULL)")),
              QStringLiteral("0"));
    EXPECT_FALSE(db.prepareError(QStringLiteral("select * from ProductDescription")).isEmpty());
}

} // namespace
