// The new product wizard: the new record's defaults, the product, vendor price and store
// holding its save makes, the key drawn only by the save, the pack-size option added to the
// others, a barcode taken meanwhile refused before anything is written; and the wizard's pages.
#include "common/ScreenFixture.h"

#include "data/LookupTools.h"
#include "forms/BaseForms.h"
#include "forms/DBControls.h"
#include "platform/Dialogs.h"
#include "products/Generics.h"
#include "products/PricePointsFrame.h"
#include "products/ProductWizardData.h"
#include "products/WizardNewProduct.h"
#include "utils/Exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace corvane;
using corvane::test::money;
using corvane::test::SqlFile;

namespace {

// Default markups of 100, 50 and 25 percent; the fourth point is fixed. One generic to link.
const char *const kFixture = R"(
INSERT OR REPLACE INTO ZENTRO_META (META_ID, META_VALUE) VALUES (5200, '100'), (5201, '50'),
  (5202, '25'), (5203, '');
INSERT INTO TEXTLISTS (TEXTLIST_ID, LISTTYPE, IDENTIFIER, DETAILS) VALUES
  (9200, 'GE', '9200', 'ZZWIZGENERIC');
)";

class ProductWizardTest : public corvane::test::ScreenFixture
{
protected:
    ProductWizardTest()
        : ScreenFixture(kFixture)
    {}

    TField &field(TdmProductWizard &wizard, const char *name)
    {
        return wizard.qryProductsWizard.FieldByName(QLatin1String(name));
    }
    // A complete product: brand, generic, twelve 5 mg tablets at 10.00.
    void fill(TdmProductWizard &wizard, const char *brand)
    {
        // Each field is set in turn, and COSTPERUNIT is set last through SetText, so the cost and
        // the price points it drives are worked out from a record that is already complete.
        field(wizard, "BRAND").SetValue(QLatin1String(brand));
        field(wizard, "GENERIC_ID").SetValue(9200);
        field(wizard, "PACKSIZE").SetValue(12);
        field(wizard, "UNIT_STRN").SetValue(5);
        field(wizard, "PROD_FORM").SetValue(QStringLiteral("TAB"));
        field(wizard, "PRICEOUT_4").SetValue(QVariant::fromValue(money("30")));
        field(wizard, "COSTPERUNIT").SetText(QStringLiteral("10"));
    }
    // SQLITE_SEQUENCE holds the highest AUTOINCREMENT key SQLite has handed out for PRODUCTS;
    // coalesce gives 0 while no row exists yet. If this value is unchanged before and after a
    // step, that step drew no key.
    QString productSequence()
    {
        return stored("select coalesce(max(seq), 0) from SQLITE_SEQUENCE where name = 'PRODUCTS'");
    }
};

// NewProduct fills the record with its defaults but draws no PRODUCT_ID; the key is drawn only
// when the record is saved.
TEST_F(ProductWizardTest, NewRecordHasTheDefaultsAndNoKey)
{
    TdmProductWizard wizard(&main);
    wizard.NewProduct();
    EXPECT_TRUE(field(wizard, "PRODUCT_ID").IsNull());
    const std::pair<const char *, const char *> expected[] = {
        {"STORE_ID", "00"}, {"PROD_FORM", "UNIT"},    {"SIZE_UNITS", "gm"},
        {"PACKSIZE", "1"},  {"STRN_UNITS", "mg"},     {"UNIT_SIZE", "1"},
        {"MANUFACT", "00"}, {"SUPPLIER", "00000"},    {"OPTIONS", "0"},
        {"PRODTYPE", "00"}, {"SHPA_CODE", "0000"},    {"SCHEDULE", "0"},
        {"LOCATION", "00"}, {"MARKUP_1", "100"},      {"MARKUP_3", "25"},
        {"STATUS", "A"},    {"DOSE_STRENGTH", "1mg"}, {"MINORDERUNITS", "1"}};
    for (const auto &[name, value] : expected)
        EXPECT_EQ(field(wizard, name).AsString(), QLatin1String(value)) << name;
    EXPECT_TRUE(field(wizard, "MARKUP_4").IsNull()); // an empty setting leaves the point fixed
    // The default vendor and product type come with their descriptions as well as their codes.
    EXPECT_EQ(field(wizard, "SUPP_NAME").AsString(), QStringLiteral("NO VENDOR"));
    EXPECT_EQ(field(wizard, "PTYPE_DESC").AsString(), QStringLiteral("GENERAL"));
    // A code that is not in its list is refused, as in the product dialog.
    EXPECT_THROW(field(wizard, "SCHEDULE").SetValue(QStringLiteral("Q9")), EInvalidValue);
    // The refused value is never written, so the field keeps the default it had before.
    EXPECT_EQ(field(wizard, "SCHEDULE").AsString(), QStringLiteral("0"));
}

TEST_F(ProductWizardTest, SaveMakesProductVendorPriceAndStoreHoldingWithAKeyDrawnThen)
{
    const QString before = productSequence();
    TdmProductWizard wizard(&main);
    wizard.NewProduct();
    fill(wizard, "ZZWIZARD");
    // The cost of a new product is the vendor cost less discount; the points follow.
    EXPECT_EQ(field(wizard, "COSTOFGOODS").AsCurrency(), money("10"));
    // Worked example: a cost of 10 with a 100 percent markup gives 20 at point 1. With 50 percent
    // it gives 15 at point 2. PRICEOUT_4 stays at the 30 set by fill, because point 4 is fixed.
    EXPECT_EQ(field(wizard, "PRICEOUT_1").AsCurrency(), money("20"));
    EXPECT_EQ(field(wizard, "PRICEOUT_2").AsCurrency(), money("15"));
    // Built from UNIT_STRN 5 with the default mg, the default UNIT_SIZE 1 with gm, the form TAB
    // and PACKSIZE 12.
    EXPECT_EQ(wizard.Description(), QStringLiteral("5mg 1gm TAB x 12"));
    EXPECT_EQ(productSequence(), before); // nothing drawn while typing

    ASSERT_TRUE(wizard.SaveChanges(false));
    // The saved key must be the highest in PRODUCTS, so the save both drew it and wrote it.
    const int id = wizard.SavedProductID();
    EXPECT_EQ(QString::number(id), stored("select max(PRODUCT_ID) from PRODUCTS"));
    const QString where = QStringLiteral(" where PRODUCT_ID = %1").arg(id);
    auto row = [&](const char *sql) { return stored(qPrintable(QLatin1String(sql) + where)); };
    // GENERIC is copied from the DETAILS of TEXTLISTS row 9200. OPTIONS 8 comes from the pack size
    // of 12 alone, since the options were left at 0.
    EXPECT_EQ(row("select BRAND || '|' || GENERIC || '|' || GENERIC_ID || '|' || DOSE_STRENGTH "
                  "|| '|' || OPTIONS || '|' || STATUS from PRODUCTS"),
              QStringLiteral("ZZWIZARD|ZZWIZGENERIC|9200|5mg|8|A"));
    // The store holding row carries the default vendor and location, and the prices worked out
    // before the save.
    EXPECT_EQ(
        row("select STORE_ID || '|' || SUPPLIER || '|' || PRICEOUT_1 || '|' || PRICEOUT_2 "
            "|| '|' || PRICEOUT_4 || '|' || COSTOFGOODS || '|' || LOCATION from STOREHOLDING"),
        QStringLiteral("00|00000|20|15|30|10|00"));
    // The vendor price row holds the unit cost typed in fill.
    EXPECT_EQ(row("select SUPPLIER_ID || '|' || COSTPERUNIT from PRODUCTSUPPLIERS"),
              QStringLiteral("00000|10"));
}

TEST_F(ProductWizardTest, PackSizeOptionIsAddedToTheOtherOptions)
{
    const struct
    {
        int packSize;
        int options;
        const char *saved;
    } cases[] = {{12, 16, "24"}, {12, 8, "8"}, {1, 16, "16"}, {1, 0, "0"}};
    for (const auto &c : cases) {
        TdmProductWizard wizard(&main);
        wizard.NewProduct();
        fill(wizard, "ZZOPTIONS");
        // OPTIONS is set before PACKSIZE, so the pack-size bit is laid onto options that are
        // already chosen.
        field(wizard, "OPTIONS").SetValue(c.options);
        field(wizard, "PACKSIZE").SetValue(c.packSize);
        ASSERT_TRUE(wizard.SaveChanges(false));
        EXPECT_EQ(stored(qPrintable(QStringLiteral("select OPTIONS from PRODUCTS where "
                                                   "PRODUCT_ID = %1")
                                        .arg(wizard.SavedProductID()))),
                  QLatin1String(c.saved))
            << c.packSize << " " << c.options;
    }
}

TEST_F(ProductWizardTest, TwoWorkstationsOpenTogetherAndEachSavesItsOwnProduct)
{
    // Both wizards are open before either saves, each on its own connection.
    TRuntimeData otherRuntime;
    TdmMetaData otherMeta;
    otherRuntime.SetMetaData(&otherMeta);
    // A second TdmMain, with its own runtime data and metadata, acts as another workstation.
    TdmMain other(&otherRuntime, &otherMeta);
    // It connects to the same database file as main, so both wizards compete for keys in one
    // PRODUCTS table.
    other.ConnectDatabase(QString(), path);
    TdmProductWizard first(&main);
    TdmProductWizard second(&other);
    first.NewProduct();
    second.NewProduct();
    fill(first, "ZZFIRST");
    fill(second, "ZZSECOND");
    // The wizard opened second saves first, so the keys cannot follow the order of NewProduct
    // calls. They are drawn at save time.
    ASSERT_TRUE(second.SaveChanges(false));
    ASSERT_TRUE(first.SaveChanges(false));
    // Different keys show the two saves did not take the same sequence value.
    EXPECT_NE(first.SavedProductID(), second.SavedProductID());
    EXPECT_EQ(stored(qPrintable(QStringLiteral("select BRAND from PRODUCTS where PRODUCT_ID = %1")
                                    .arg(first.SavedProductID()))),
              QStringLiteral("ZZFIRST"));
    EXPECT_EQ(stored(qPrintable(QStringLiteral("select BRAND from PRODUCTS where PRODUCT_ID = %1")
                                    .arg(second.SavedProductID()))),
              QStringLiteral("ZZSECOND"));
}

TEST_F(ProductWizardTest, CancelledWizardTakesNoKeyAndTakenBarcodeIsRefusedUnwritten)
{
    const QString before = productSequence();
    const QString products = stored("select count(*) from PRODUCTS");
    {
        TdmProductWizard wizard(&main);
        wizard.NewProduct();
        fill(wizard, "ZZCANCELLED");
        // Cancelling and then destroying the wizard at the end of the block must leave the
        // sequence untouched.
        wizard.CancelChanges();
    }
    EXPECT_EQ(productSequence(), before);

    TdmProductWizard wizard(&main);
    wizard.NewProduct();
    fill(wizard, "ZZBARCODE");
    // NewBarcode puts a barcode into the BARCODE field, and this barcode is then given to product
    // 3 from outside.
    wizard.NewBarcode();
    const QString barcode = field(wizard, "BARCODE").AsString();
    // Another workstation gives the same barcode to a product meanwhile.
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral("UPDATE PRODUCTS SET BARCODE = '%1' WHERE "
                                                "PRODUCT_ID = 3")
                                     .arg(barcode)),
              0);
    try {
        wizard.SaveChanges(false);
        // This line is reached only if SaveChanges returns instead of throwing.
        FAIL() << "the save went through";
    } catch (const EInvalidValue &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Duplicate Barcode"));
    }
    // The duplicate is found before any key is drawn or any row is written.
    EXPECT_EQ(productSequence(), before);
    EXPECT_EQ(stored("select count(*) from PRODUCTS"), products);
    EXPECT_TRUE(wizard.IsDataModified()); // the edits are kept
    // SavedProductID stays 0 when no save succeeded.
    EXPECT_EQ(wizard.SavedProductID(), 0);
}

// The wizard's pages as the pharmacist walks them.
TEST_F(ProductWizardTest, PagesMoveOnWhenCompleteAndFinishSaves)
{
    TfrmWizardNewProduct form;
    // Start opens the wizard on the names page, where Back is never enabled.
    form.Start();
    EXPECT_EQ(form.CurrentPage(), TfrmWizardNewProduct::pgNames);
    EXPECT_FALSE(form.btnBack()->isEnabled());
    EXPECT_FALSE(form.btnNext()->isEnabled()); // brand and generic still empty

    auto *brand = form.findChild<TDBEdit *>(QStringLiteral("BRAND"));
    brand->setText(QStringLiteral("ZZPAGES"));
    // setText does not emit textEdited in Qt, so the signals a user's typing and Enter would send
    // are emitted here by hand.
    emit brand->textEdited(brand->text());
    emit brand->returnPressed();
    // A brand alone is not enough to move on.
    EXPECT_FALSE(form.btnNext()->isEnabled());
    form.GenericEdit()->setEditText(QStringLiteral("zzwizgeneric"));
    // A name of the list links the product to that generic.
    EXPECT_EQ(form.Record().FieldByName(QStringLiteral("GENERIC_ID")).AsInteger(), 9200);
    // A lower-case name that matches the list links to that generic, and the edit shows the list's
    // own spelling.
    EXPECT_EQ(form.GenericEdit()->currentText(), QStringLiteral("ZZWIZGENERIC"));
    EXPECT_TRUE(form.btnNext()->isEnabled());
    form.GenericEdit()->setEditText(QStringLiteral("ZZWIZGENERIC PLUS"));
    // A name that is not in the list clears the link instead of keeping the last match.
    EXPECT_TRUE(form.Record().FieldByName(QStringLiteral("GENERIC_ID")).IsNull());

    // "+" adds the typed name as a generic and links it.
    dialogs::QueueInput(QStringLiteral("ZZWIZGENERIC PLUS"));
    // AddGeneric takes its name from the queued input, adds it to TEXTLISTS and links the new id.
    form.AddGeneric();
    const int added = form.Record().FieldByName(QStringLiteral("GENERIC_ID")).AsInteger();
    EXPECT_GT(added, 0);
    EXPECT_EQ(
        stored(qPrintable(
            QStringLiteral("select DETAILS from TEXTLISTS where TEXTLIST_ID = %1").arg(added))),
        QStringLiteral("ZZWIZGENERIC PLUS"));

    form.Next();
    ASSERT_EQ(form.CurrentPage(), TfrmWizardNewProduct::pgDetails);
    // A custom size is for products counted in units only.
    form.Record().FieldByName(QStringLiteral("SIZE_UNITS")).SetValue(QStringLiteral("units"));
    // SIZE_UNITS of units enables the custom size.
    EXPECT_TRUE(form.CustomSize()->isEnabled());
    form.Record().FieldByName(QStringLiteral("CUSTOMSIZE")).SetValue(QStringLiteral("20s"));
    // Changing to ml disables the custom size again and clears what was typed there.
    form.Record().FieldByName(QStringLiteral("SIZE_UNITS")).SetValue(QStringLiteral("ml"));
    EXPECT_FALSE(form.CustomSize()->isEnabled());
    EXPECT_TRUE(form.Record().FieldByName(QStringLiteral("CUSTOMSIZE")).IsNull());
    form.Record().FieldByName(QStringLiteral("PACKSIZE")).SetValue(12);
    // The description the product will have, with the strength built from its units.
    form.Record().FieldByName(QStringLiteral("UNIT_STRN")).SetValue(2.5);
    // Built from 2.5 with the default mg, the default size 1 in ml, the default form UNIT and pack
    // size 12.
    EXPECT_EQ(form.DescriptionLabel()->text(), QStringLiteral("2.5mg 1ml UNIT x 12"));

    form.Next();
    // The selling page is the last page: Finish takes the place of Next.
    ASSERT_EQ(form.CurrentPage(), TfrmWizardNewProduct::pgSelling);
    EXPECT_FALSE(form.btnFinish()->isHidden());
    EXPECT_TRUE(form.btnNext()->isHidden());
    EXPECT_FALSE(form.btnFinish()->isEnabled()); // no vendor cost yet
    form.Record().FieldByName(QStringLiteral("COSTPERUNIT")).SetText(QStringLiteral("4"));
    // Point 4 is fixed: its price is all it needs, its markup stays empty.
    EXPECT_TRUE(form.PricePoints()->FixedBox(4)->isChecked());
    EXPECT_TRUE(form.PricePoints()->MarkupEdit(4)->text().isEmpty());
    // A vendor cost is all Finish still needed, because point 4 is fixed and needs no markup.
    EXPECT_TRUE(form.btnFinish()->isEnabled());

    // Markups on price point 1: written once the click is over, and points 2 and 3 follow.
    form.cbMarkupOnPoint1()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Record().FieldByName(QStringLiteral("MARKUPPOINT1")).AsInteger(), 1);
    // Worked example: point 1 is 4 × 2 = 8, and point 2 is 8 × 1.5 = 12. The same markup on cost
    // would give 6.
    EXPECT_EQ(form.Record().FieldByName(QStringLiteral("PRICEOUT_2")).AsCurrency(), money("12"));

    // Going back and forward again must keep the record as it is.
    form.Back();
    EXPECT_EQ(form.CurrentPage(), TfrmWizardNewProduct::pgDetails);
    form.Next();
    ASSERT_TRUE(form.Finish());
    const int id = form.DataModule().SavedProductID();
    // OPTIONS 8 comes from pack size 12, and GENERIC_ID is the generic added with "+".
    EXPECT_EQ(stored(qPrintable(QStringLiteral("select BRAND || '|' || OPTIONS || '|' || "
                                               "GENERIC_ID from PRODUCTS where PRODUCT_ID = %1")
                                    .arg(id))),
              QStringLiteral("ZZPAGES|8|%1").arg(added));
}

// The form typed on the Details page must be a code of the forms list; a strength in percent
// is described as "1 %".
TEST_F(ProductWizardTest, FormComesFromTheFormsListAndPercentReadsAsPercent)
{
    TfrmWizardNewProduct form;
    form.Start();
    form.show();
    form.activateWindow();
    // The key clicks below need the window to be active, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *brand = form.findChild<TDBEdit *>(QStringLiteral("BRAND"));
    brand->setText(QStringLiteral("ZZFORMS"));
    emit brand->textEdited(brand->text());
    emit brand->returnPressed();
    form.GenericEdit()->setEditText(QStringLiteral("ZZWIZGENERIC"));
    form.Next();
    ASSERT_EQ(form.CurrentPage(), TfrmWizardNewProduct::pgDetails);
    TField &prodForm = form.Record().FieldByName(QStringLiteral("PROD_FORM"));
    // The details page starts on the default form, UNIT.
    ASSERT_EQ(prodForm.AsString(), QStringLiteral("UNIT"));

    auto *formEdit = form.findChild<TDBEdit *>(QStringLiteral("PROD_FORM"));
    ASSERT_NE(formEdit, nullptr);
    // This drains any messages shown earlier, so only those from the typing are counted.
    dialogs::TakeShownTexts();
    for (const auto &[typed, kept] : {std::pair{"XYZ", "UNIT"}, std::pair{"TAB", "TAB"}}) {
        formEdit->setFocus();
        // selectAll makes the typed text replace the current form instead of being appended to it.
        formEdit->selectAll();
        QTest::keyClicks(formEdit, QLatin1String(typed));
        // Tab leaves the editor, which is when the typed form is checked and committed.
        QTest::keyClick(formEdit, Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(prodForm.AsString(), QLatin1String(kept)) << typed;
    }
    const QStringList shown = dialogs::TakeShownTexts();
    // Exactly one message is expected: the one for XYZ. TAB is accepted without a message.
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.first().contains(QLatin1String("\"XYZ\" is not in the list of forms")));
    // Refused in the data too, whatever sets it.
    EXPECT_THROW(prodForm.SetValue(QStringLiteral("NOFORM")), EInvalidValue);

    // A strength in Percent is written with a space, "1 %", while mg is joined to the number,
    // "1mg".
    form.Record().FieldByName(QStringLiteral("STRN_UNITS")).SetValue(QStringLiteral("Percent"));
    form.Record().FieldByName(QStringLiteral("UNIT_STRN")).SetValue(1);
    EXPECT_EQ(form.Record().FieldByName(QStringLiteral("DOSE_STRENGTH")).AsString(),
              QStringLiteral("1 %"));
    EXPECT_TRUE(form.DescriptionLabel()->text().startsWith(QLatin1String("1 % ")))
        << form.DescriptionLabel()->text().toStdString();
    form.Record().FieldByName(QStringLiteral("STRN_UNITS")).SetValue(QStringLiteral("mg"));
    EXPECT_EQ(form.Record().FieldByName(QStringLiteral("DOSE_STRENGTH")).AsString(),
              QStringLiteral("1mg"));
}

TEST_F(ProductWizardTest, CancelOfAnIncompleteProductLeavesNothing)
{
    const QString before = productSequence();
    // Every modal dialog is rejected at once, as if the user cancelled the wizard straight away.
    SetModalRunnerForTesting([](QDialog &dialog) {
        dialog.reject();
        return int(dialog.result());
    });
    int id = -1;
    // A rejected wizard returns false and leaves the id it was given at -1.
    EXPECT_FALSE(TfrmWizardNewProduct::ShowMySelf(id));
    // The runner is reset, so later dialogs run normally again.
    SetModalRunnerForTesting({});
    EXPECT_EQ(id, -1);
    EXPECT_EQ(productSequence(), before);
}

} // namespace
