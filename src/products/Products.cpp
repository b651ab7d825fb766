/*
 * Holds the data behind the product screens. It has a browse of one store's products and the
 * edited product as one product-and-store row of INVENTORY_SINGLESTORE. It also has that product's
 * store holdings, components and vendor prices. Edits of the product, its holdings and its
 * components are saved together, after checkHireRates has had its chance to abort the save.
 * InstallProductRecordEvents attaches the field checks and knock-on calculations shared with the
 * new-product wizard: a change of unit cost or cost method recomputes COSTOFGOODS, and a change of
 * COSTOFGOODS or of the markup point recomputes the four price points. SetStoreFilter must choose
 * a store before the browse is opened, and EditProduct falls back on that store when it is given
 * none.
 */
#include "products/Products.h"

#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "products/FieldDefs.h"

#include "data/DataConnector.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "inventory/InventoryTools.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

namespace corvane {

namespace {

// The OPTIONS bit that makes the browse's PREFERRED column read "Y".
constexpr int kPreferredBrand = 16;
// The upper limit that the UNIT_SIZE and UNIT_STRN checks apply.
constexpr double kMaxUnitSize = 999999;

QString name(const char *text)
{
    // Makes a QString of a Latin-1 constant so it can be passed as a field name or as SQL text.
    return QLatin1String(text);
}

// "  A = :A,\n  B = :B" for the columns, each from the parameter of its name.
QString assignments(const char *columns)
{
    // Runs of spaces in the list are skipped, so no empty column is produced.
    QStringList lines;
    for (const QString &column :
         QString::fromLatin1(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        lines << QStringLiteral("  %1 = :%1").arg(column);
    return lines.join(QStringLiteral(",\n"));
}

// Starts after the SELECT and carries the FROM and join, so the statements below place it before
// their where. Inventoried is "Y" when the product has a GLASSET_ID. The left join is filtered on
// S.STORE_ID in the browse, so only products with a holding in that store are listed.
const char *const kBrowseColumns =
    "P.PRODUCT_ID, P.BARCODE, P.APN, P.GENERIC, P.GENERIC_ID, P.BRAND, P.SHPA_CODE, "
    "P.CUSTOMSIZE, P.PROD_FORM, P.PACKSIZE, P.SCHEDULE, P.MANUFACT, P.STATUS, P.PRODTYPE, "
    "P.UNIT_SIZE, P.SIZE_UNITS, P.DOSE_STRENGTH, P.BUILD_QTY, P.OPTIONS, case WHEN "
    "P.GLASSET_ID is null THEN 'N' ELSE 'Y' END As Inventoried FROM PRODUCTS P left join "
    "storeholding S on P.product_id = s.product_id";

// An inactive product ("I", however the code is padded) is not listed; an archived one is.
const char *const kBrowseSingleStore = "SELECT S.STORE_ID, %1 where S.STORE_ID = :STORE_ID "
                                       "and trim(P.STATUS) <> 'I'";
// Reads back the single browse row identified by its old product and store key pair.
const char *const kRefreshSingleStore =
    "SELECT %1 where P.PRODUCT_ID = :OLD_PRODUCT_ID and S.STORE_ID = :OLD_STORE_ID";
// Both parameters are set by EditProduct before the query is opened.
const char *const kEditSingleStore = "select * from INVENTORY_SINGLESTORE where Product_ID = "
                                     ":PA_PRODUCT_ID AND store_id = :PA_STORE_ID";

// Every value the product dialog edits is written back, the vendor's discount and reference and
// the override price and markup basis with the rest: a price saved without the value it was
// worked out from would not survive the next reading.
const char *const kStoreProductColumns =
    "BARCODE APN GENERIC BRAND SHPA_CODE CUSTOMSIZE PROD_FORM DOSE_FORM PACKSIZE SCHEDULE "
    "MANUFACT SUPPLIER MARKUP_1 MARKUP_2 MARKUP_3 MARKUP_4 PRICEOUT_1 PRICEOUT_2 PRICEOUT_3 "
    "PRICEOUT_4 COSTPERUNIT COSTOFGOODS ACTIVE_COST GLCOST_ID GLSALES_ID GLHIRE_ID GLASSET_ID "
    "STATUS PRODTYPE UNIT_SIZE SIZE_UNITS DOSE_STRENGTH DEFAULT_TAXCODES DIS_TAXCODES "
    "HIRE_TAXCODES LIKENESS GENERIC_ID TRADE_TYPE HIRE_DAILY HIRE_WEEKLY HIRE_MONTHLY "
    "HIRE_DEPPERIOD HIRE_DEPRATE HIRE_SALVAGE PBS_QTY OPTIONS LOCATION LIFE_DAYS MIN_STOCK "
    "MAX_STOCK BUILD_QTY OVERIDE_PR DISCOUNT SUPPLIER_REF MARKUPPOINT1 UNIT_STRN STRN_UNITS";

using enum TFieldType;

// The edited product, one row of INVENTORY_SINGLESTORE.
const TFieldDef kEditFields[] = {
    {"PRODUCT_ID", ftLargeint, 0, true},
    {"BARCODE", ftString, 10},
    {"APN", ftString, 13},
    {"GENERIC", ftString, 30, true, "Generic"},
    {"BRAND", ftString, 30, true, "Brand"},
    {"SHPA_CODE", ftString, 10},
    {"CUSTOMSIZE", ftString, 10, false, "Custom Size"},
    {"PROD_FORM", ftString, 10},
    {"PACKSIZE", ftLargeint, 0, true},
    {"SCHEDULE", ftString, 10},
    {"MANUFACT", ftString, 10},
    {"MARKUP_1", ftFloat, 0, false, nullptr, "0.0##%"},
    {"MARKUP_2", ftFloat, 0, false, nullptr, "0.0##%"},
    {"MARKUP_3", ftFloat, 0, false, nullptr, "0.0##%"},
    {"MARKUP_4", ftFloat, 0, false, nullptr, "0.0##%"},
    {"STATUS", ftString, 2},
    {"PRODTYPE", ftString, 10},
    {"UNIT_SIZE", ftFloat, 0, true},
    {"SIZE_UNITS", ftString, 8},
    {"UNIT_STRN", ftFloat, 0, true},
    {"STRN_UNITS", ftString, 8},
    {"DOSE_STRENGTH", ftString, 25},
    {"LIKENESS", ftBlob},
    {"GENERIC_ID", ftLargeint},
    {"TRADE_TYPE", ftString, 1},
    {"SUPPLIER", ftString, 5},
    {"PTYPE_DESC", ftString, 30},
    {"THDETAILS", ftString, 30},
    {"GLCOST_ID", ftFloat, 0, false, nullptr, "#000.000"},
    {"GLSALES_ID", ftFloat, 0, false, nullptr, "#000.000"},
    {"GLASSET_ID", ftFloat, 0, false, nullptr, "#000.000"},
    {"GLHIRE_ID", ftFloat, 0, false, nullptr, "#000.000"},
    {"HIRE_DAILY", ftCurrency},
    {"HIRE_WEEKLY", ftCurrency},
    {"HIRE_MONTHLY", ftCurrency},
    {"HIRE_DEPPERIOD", ftString, 1},
    {"HIRE_DEPRATE", ftFloat, 0, false, nullptr, "0.00%"},
    {"HIRE_SALVAGE", ftFloat, 0, false, nullptr, "0.00%"},
    {"PBS_QTY", ftSmallint},
    {"OPTIONS", ftSmallint},
    {"LOCATION", ftString, 10},
    {"LIFE_DAYS", ftFloat},
    {"SCHEDULEDETAILS", ftString, 100},
    {"LOCATIONDETAILS", ftString, 100},
    {"DEFAULT_TAXCODES", ftString, 11},
    {"DIS_TAXCODES", ftString, 11},
    {"HIRE_TAXCODES", ftString, 11},
    {"PRICEOUT_1", ftCurrency},
    {"PRICEOUT_2", ftCurrency},
    {"PRICEOUT_3", ftCurrency},
    {"PRICEOUT_4", ftCurrency},
    {"OVERIDE_PR", ftCurrency},
    {"COSTPERUNIT", ftCurrency},
    {"DISCOUNT", ftFloat},
    {"SUPPLIER_REF", ftString, 12},
    {"COSTOFGOODS", ftCurrency},
    {"SUPP_NAME", ftString, 35},
    {"ACTIVE_COST", ftSmallint},
    {"STORE_ID", ftString, 2},
    {"STOCK_BAL", ftFloat},
    {"COM_STOCK", ftFloat},
    {"MIN_STOCK", ftFloat},
    {"MAX_STOCK", ftFloat},
    {"LAST_COST", ftCurrency},
    {"MANUFACTURER", ftString, 100},
    {"MARKUPPOINT1", ftSmallint},
    {"BUILD_QTY", ftSmallint},
    {"STOCKVALUE", ftCurrency},
    {"DOSE_FORM", ftString, 50},
};

// STORE_ID comes first and INVENTORIED is last, matching the order of the browse's select and its
// alias.
const TFieldDef kBrowseFields[] = {
    {"STORE_ID", ftString, 10},
    {"PRODUCT_ID", ftLargeint, 0, true, "Product ID"},
    {"BARCODE", ftString, 10, false, "Barcode"},
    {"APN", ftString, 13},
    {"GENERIC", ftString, 30, false, "Generic"},
    {"GENERIC_ID", ftLargeint},
    {"BRAND", ftString, 30, false, "Brand"},
    {"SHPA_CODE", ftString, 10},
    {"CUSTOMSIZE", ftString, 25, false, "Custom Size"},
    {"PROD_FORM", ftString, 10, false, "Form"},
    {"PACKSIZE", ftLargeint, 0, false, "Pack Size"},
    {"SCHEDULE", ftString, 10},
    {"MANUFACT", ftString, 10, false, "Manufacturer"},
    {"STATUS", ftString, 2, false, "Status"},
    {"PRODTYPE", ftString, 10},
    {"UNIT_SIZE", ftFloat, 0, false, "Unit Size"},
    {"SIZE_UNITS", ftString, 8, false, "Size Units"},
    {"DOSE_STRENGTH", ftString, 25, false, "Dose Strength"},
    {"BUILD_QTY", ftSmallint},
    {"OPTIONS", ftSmallint, 0, false, "Options"},
    {"INVENTORIED", ftString, 1, false, "Inventoried"},
};

// The coded fields of a product and where each finds its details. Every list has a code for
// "none" (schedule 0, maker 00, ...), so a product always names one.
struct CodedField
{
    const char *field;
    // The LISTTYPE of the TEXTLISTS rows the code is looked up in.
    const char *listType;
    // The field that receives the DETAILS of the row that was found.
    const char *companion;
    // The word used for the field in the message for an empty code.
    const char *what;
};
const CodedField kCodedFields[] = {
    {"SCHEDULE", "PS", "SCHEDULEDETAILS", "schedule"},
    {"MANUFACT", "MF", "MANUFACTURER", "manufacturer"},
    {"PRODTYPE", "PT", "PTYPE_DESC", "product category"},
    {"LOCATION", "L", "LOCATIONDETAILS", "location"},
    {"SHPA_CODE", "TC", "THDETAILS", "therapeutic class"},
};

// The list type comes only from the constant table and is written into the text. The identifier
// stays a parameter.
QString listStatement(const char *listType)
{
    return QStringLiteral("select * from TEXTLISTS where LISTTYPE = '%1' and IDENTIFIER = "
                          ":IDENTIFIER")
        .arg(QLatin1String(listType));
}

TdmInventoryTools &inventoryTools()
{
    return RequireScreenContext().InventoryTools();
}

} // namespace

void InstallProductRecordEvents(TDataSet &record, TPricePoints &engine)
{
    // A record without one of the fields (the wizard's has no cost method or ledger accounts)
    // simply goes without its event: the handler lands on a field nobody reads.
    TField unused(nullptr, QString(), ftString);
    // Returns the record's field of that name, or the throwaway field when the record has none.
    auto field = [&record, &unused](const char *fieldName) -> TField & {
        TField *found = record.FindField(name(fieldName));
        return found ? *found : unused;
    };

    for (const CodedField &coded : kCodedFields) {
        // The record and the engine are captured by reference, so both must outlive the record's
        // events; each module owns both. The table entry is captured by copy.
        field(coded.field).OnValidate = [&record, coded](TField &f) {
            TField &companion = record.FieldByName(name(coded.companion));
            // An empty code would hide what the product is (an S8 drug read as unscheduled):
            // the list's own "none" code says that plainly.
            if (f.AsString().trimmed().isEmpty())
                throw EInvalidValue(
                    QStringLiteral("The %1 cannot be empty: choose a code from its list.")
                        .arg(QLatin1String(coded.what)));
            // The companion field is set to whatever details the lookup leaves here.
            QString details;
            RequireScreenContext().Lookups().ValidateKey(listStatement(coded.listType),
                                                         {f.AsString()}, QStringLiteral("DETAILS"),
                                                         true, details);
            companion.SetValue(details);
        };
    }
    // A null generic ID is not looked up and clears GENERIC. Otherwise the ID is passed as its
    // decimal text to match IDENTIFIER, and GENERIC takes that row's DETAILS.
    field("GENERIC_ID").OnValidate = [&record](TField &f) {
        QString details;
        if (!f.IsNull())
            RequireScreenContext().Lookups().ValidateKey(listStatement("GE"),
                                                         {QString::number(f.AsLargeInt())},
                                                         QStringLiteral("DETAILS"), false, details);
        record.FieldByName(QStringLiteral("GENERIC")).SetValue(details);
    };
    field("BARCODE").OnValidate = [&record](TField &f) {
        // The product's own ID is passed along with the barcode. A result of 2 is refused as a
        // duplicate, 1 as invalid, and any other result passes.
        switch (ValidateBarcode(RequireScreenContext().Lookups(), f.AsString(),
                                record.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger())) {
        case 2:
            throw EInvalidValue(QStringLiteral("Duplicate Barcode"));
        case 1:
            throw EInvalidValue(QStringLiteral("Invalid Barcode"));
        default:
            break;
        }
    };
    for (const char *sizeField : {"UNIT_SIZE", "UNIT_STRN"})
        field(sizeField).OnValidate = [](TField &f) {
            // A null value passes. A unit size of 1000000 is refused, and the message names the
            // field by its display name.
            if (!f.IsNull() && f.AsFloat() > kMaxUnitSize)
                throw EInvalidValue(QStringLiteral("%1 must not be more than %2")
                                        .arg(f.DisplayName())
                                        .arg(kMaxUnitSize));
        };
    field("SUPPLIER").OnValidate = [&record](TField &f) {
        TLookupTools &lookup = RequireScreenContext().Lookups();
        auto set = [&record](const char *fieldName, const QVariant &value) {
            record.FieldByName(name(fieldName)).SetValue(value);
        };
        // A record being inserted has no key yet, so it can have no vendor-price row; only the
        // vendor's name is looked up for it.
        if (record.State() == TDataSetState::dsInsert) {
            QString vendorName;
            lookup.ValidateKey(
                QStringLiteral("select * from SUPPLIERS where SUPPLIER_ID = :VENDOR_ID"),
                {f.AsString()}, QStringLiteral("SUPP_NAME"), true, vendorName);
            set("SUPP_NAME", vendorName);
            return;
        }
        // The new vendor's discount comes with its unit cost, so that the cost of goods is
        // worked out from that vendor's nett price.
        if (!lookup.LookupKey(
                QStringLiteral("SELECT S.supp_name, P.supplier_ref, P.CostPerUnit, P.DISCOUNT from "
                               "productsuppliers P left JOIN suppliers S ON "
                               "S.supplier_id=P.supplier_id where P.PRODUCT_ID = :PRODUCT_ID and "
                               "P.supplier_id = :SUPPLIER_ID"),
                {qlonglong(record.FieldByName(QStringLiteral("PRODUCT_ID")).AsLargeInt()),
                 f.AsString()}))
            throw EInvalidValue(QStringLiteral("Vendor not found"));
        // The row for this product and vendor. The vendor's name, reference, unit cost and
        // discount are copied into the record, with DISCOUNT set before COSTPERUNIT so that the
        // cost of goods is worked out from the new discount.
        TZQuery &found = *lookup.LookupDataSet();
        const QVariant vendorName = found.FieldByName(QStringLiteral("SUPP_NAME")).Value();
        const QVariant reference = found.FieldByName(QStringLiteral("SUPPLIER_REF")).Value();
        const QVariant cost = found.FieldByName(QStringLiteral("COSTPERUNIT")).Value();
        const QVariant discount = found.FieldByName(QStringLiteral("DISCOUNT")).Value();
        set("SUPP_NAME", vendorName);
        set("DISCOUNT", discount);
        set("COSTPERUNIT", cost);
        set("SUPPLIER_REF", reference);
    };
    field("SUPPLIER_REF").OnValidate = [](TField &f) {
        if (f.AsString().isEmpty())
            throw EInvalidValue(QStringLiteral("Vendor Reference must have a value"));
    };
    // A null pack size passes; 0 or a negative size is refused.
    field("PACKSIZE").OnValidate = [](TField &f) {
        if (!f.IsNull() && f.AsLargeInt() < 1)
            throw EInvalidValue(QStringLiteral("The pack size must be 1 or more."));
    };
    field("COSTPERUNIT").OnValidate = [&record](TField &f) {
        // After a refused negative cost, nothing is recomputed. Otherwise the cost of goods
        // follows the new unit cost, and its own check then drives the price points.
        if (f.AsCurrency() < Currency())
            throw EInvalidValue(QStringLiteral("A cost cannot be below $0.00."));
        UpdateProductCostOfGoods(record, f.AsCurrency());
    };
    field("ACTIVE_COST").OnChange = [&record](TField &) {
        // A change of cost method recomputes the cost of goods from the unit cost that the record
        // already holds.
        UpdateProductCostOfGoods(record,
                                 record.FieldByName(QStringLiteral("COSTPERUNIT")).AsCurrency());
    };
    field("COSTOFGOODS").OnValidate = [&record, &engine](TField &f) {
        if (f.AsCurrency() < Currency())
            throw EInvalidValue(QStringLiteral("A cost cannot be below $0.00."));
        // The price points follow every accepted cost of goods.
        RecalcProductPricePoints(record, engine);
    };
    field("MARKUPPOINT1").OnValidate = [&record, &engine](TField &) {
        // A change of markup point reworks all four prices.
        RecalcProductPricePoints(record, engine);
    };
    field("GLHIRE_ID").OnValidate = [&record](TField &f) {
        // Depreciation defaults for a hire item, written over a rate already set.
        if (f.IsNull())
            return;
        // The defaults are written only when a rate above 0 is already present. A rate of 10
        // becomes 25, with period "Y" and salvage 50; a zero or null rate is left alone.
        if (record.FieldByName(QStringLiteral("HIRE_DEPRATE")).AsFloat() > 0) {
            record.FieldByName(QStringLiteral("HIRE_DEPRATE")).SetValue(25);
            record.FieldByName(QStringLiteral("HIRE_DEPPERIOD")).SetValue(QStringLiteral("Y"));
            record.FieldByName(QStringLiteral("HIRE_SALVAGE")).SetValue(50);
        }
    };
}

TdmProducts::TdmProducts(TdmMain *main, QObject *parent)
    : THVDataModule(parent)
    , m_main(main)
{
    SetDataConnector(main->DataConnector());
    // Every query shares the main module's connection.
    for (TZQuery *query : {static_cast<TZQuery *>(&qryProductsBrowse), &qryProductsEdit,
                           &qryStoreHolding, &qryComponents, &qryComponentLookup, &qryVendorPrices})
        query->SetConnection(main->Connection());
    // Edits of a product, its holdings and its components are saved together.
    AddEditableDataSets({&qryProductsEdit, &qryStoreHolding, &qryComponents});
    // Must exist before setupEdit, which hands *FPricePoints to InstallProductRecordEvents.
    FPricePoints = std::make_unique<TPricePoints>(qryProductsEdit);
    // Runs before changes are saved, where it can stop the save.
    FBeforeSaveChanges = [this](THVDataModule &) { checkHireRates(); };
    setupBrowse();
    setupEdit();
    setupHoldingsAndComponents();
}

TdmProducts::~TdmProducts()
{
    // The handler closes the holdings and components queries, so it is removed before the members
    // are torn down.
    qryProductsEdit.BeforeClose = nullptr;
}

void TdmProducts::setupBrowse()
{
    qryProductsBrowse.Name = QStringLiteral("qryProductsBrowse");
    DefineFields(qryProductsBrowse, kBrowseFields);
    qryProductsBrowse.AddField(QStringLiteral("PREFERRED"), ftString, 1, TFieldKind::fkCalculated)
        .DisplayLabel = QStringLiteral("Preferred");
    qryProductsBrowse
        .AddField(QStringLiteral("DESCRIPTION"), ftString, 40, TFieldKind::fkCalculated)
        .DisplayLabel = QStringLiteral("Description");
    // With OPTIONS 24 the product is preferred ("Y"); with OPTIONS 8 it is not ("N").
    qryProductsBrowse.OnCalcFields = [](TDataSet &d) {
        d.FieldByName(QStringLiteral("DESCRIPTION")).SetValue(ProductDesc(d, true));
        const int options = d.FieldByName(QStringLiteral("OPTIONS")).AsInteger();
        d.FieldByName(QStringLiteral("PREFERRED"))
            .SetValue((options & kPreferredBrand) == kPreferredBrand ? QStringLiteral("Y")
                                                                     : QStringLiteral("N"));
    };
    // Archiving keeps the product and its history.
    updProductsBrowse.DeleteSQL =
        QStringLiteral("update products set STATUS = 'O' where PRODUCT_ID = :OLD_PRODUCT_ID");
    // Deleting a browse row runs the archiving update above, not a delete.
    qryProductsBrowse.SetUpdateObject(&updProductsBrowse);
    // A product is listed once per store, so its browse key is the pair.
    qryProductsBrowse.KeyFields = QStringLiteral("PRODUCT_ID;STORE_ID");
    // Forwarded only when a callback has been set.
    qryProductsBrowse.AfterScroll = [this](TDataSet &d) {
        if (AfterProductScroll)
            AfterProductScroll(d);
    };
}

void TdmProducts::SetStoreFilter(const QString &value)
{
    // A blank store is refused before anything changes, so the current browse stays as it was.
    if (value.trimmed().isEmpty())
        throw EInvalidValue(QStringLiteral("A store must be chosen to list its products"));
    FStoreFilter = value;
    // The query is left closed with its new statement and store; the caller opens it.
    qryProductsBrowse.Close();
    qryProductsBrowse.SetSQL(QString::fromLatin1(kBrowseSingleStore).arg(name(kBrowseColumns)));
    updProductsBrowse.RefreshSQL =
        QString::fromLatin1(kRefreshSingleStore).arg(name(kBrowseColumns));
    qryProductsBrowse.ParamByName(QStringLiteral("STORE_ID")).SetValue(value);
}

void TdmProducts::setupEdit()
{
    qryProductsEdit.Name = QStringLiteral("qryProductsEdit");
    qryProductsEdit.SetSQL(name(kEditSingleStore));
    DefineFields(qryProductsEdit, kEditFields);
    qryProductsEdit.AddField(QStringLiteral("PRODUCTDESC"), ftString, 40, TFieldKind::fkCalculated);
    // Writes every column of kStoreProductColumns, each from the parameter of its name, to the row
    // found by the old key pair.
    updStoreProduct.ModifySQL =
        QStringLiteral("update INVENTORY_SINGLESTORE set\n") + assignments(kStoreProductColumns) +
        QStringLiteral("\nwhere PRODUCT_ID = :OLD_PRODUCT_ID and STORE_ID = :OLD_STORE_ID");
    // The product as saved in the store being edited, not in whichever store comes first.
    updStoreProduct.RefreshSQL = QStringLiteral(
        "select COM_STOCK, COSTOFGOODS, COSTPERUNIT, DISCOUNT, GENERIC_ID, LAST_COST, MAX_STOCK, "
        "MIN_STOCK, OVERIDE_PR from Inventory_SingleStore where PRODUCT_ID = :OLD_PRODUCT_ID "
        "and STORE_ID = :OLD_STORE_ID");
    qryProductsEdit.SetUpdateObject(&updStoreProduct);
    qryProductsEdit.KeyFields = QStringLiteral("PRODUCT_ID;STORE_ID");
    // The holdings and components belong to the product being closed, so they are closed with it.
    qryProductsEdit.BeforeClose = [this](TDataSet &) {
        qryStoreHolding.Close();
        qryComponents.Close();
    };

    InstallProductRecordEvents(qryProductsEdit, *FPricePoints);
}

void TdmProducts::setupHoldingsAndComponents()
{
    qryStoreHolding.Name = QStringLiteral("qryStoreHolding");
    // PACKSINSTOCK is the stock balance in whole packs: 20 units with a pack size of 10 gives 2.
    qryStoreHolding.SetSQL(QStringLiteral(
        "SELECT H.store_id, H.supplier, H.priceout_1, H.priceout_2, H.priceout_3, H.priceout_4, "
        "cast(H.stock_bal / I.packsize as Integer) as PACKSINSTOCK FROM storeholding H LEFT JOIN "
        "PRODUCTS I ON H.product_id=I.product_id WHERE H.product_id = :PRODUCT_ID"));
    // Holdings can only be deleted through this list; there is no insert or modify statement.
    updStoreHolding.DeleteSQL =
        QStringLiteral("delete from storeholding where PRODUCT_ID = :OLD_PRODUCT_ID and STORE_ID = "
                       ":OLD_STORE_ID");
    // The list's rows do not carry their product: it is the list's parameter.
    updStoreHolding.BeforeExecute = [this](TUpdateKind) {
        updStoreHolding.Params()
            .ParamByName(QStringLiteral("OLD_PRODUCT_ID"))
            .SetValue(qryStoreHolding.ParamByName(QStringLiteral("PRODUCT_ID")).Value());
        return true;
    };
    qryStoreHolding.SetUpdateObject(&updStoreHolding);
    // Every row belongs to the same product, so the store alone identifies it.
    qryStoreHolding.KeyFields = QStringLiteral("STORE_ID");
    qryStoreHolding.AfterOpen = [](TDataSet &d) {
        const std::pair<const char *, const char *> labels[] = {
            {"STORE_ID", "Store"},       {"SUPPLIER", "Vendor"},    {"PRICEOUT_1", "Price 1"},
            {"PRICEOUT_2", "Price 2"},   {"PRICEOUT_3", "Price 3"}, {"PRICEOUT_4", "Price 4"},
            {"PACKSINSTOCK", "In Stock"}};
        // A field the result lacks is skipped.
        for (const auto &[fieldName, text] : labels)
            if (TField *f = d.FindField(name(fieldName)))
                f->DisplayLabel = name(text);
    };

    qryComponents.Name = QStringLiteral("qryComponents");
    qryComponents.SetSQL(QStringLiteral(
        "select C.parent_product, C.component_product, C.units, P.BRAND, (Select Description "
        "from ProductDescription(C.component_product)) as Description from productcomponents C "
        "left join PRODUCTS P on P.PRODUCT_ID = C.component_product where C.parent_product = "
        ":PA_PRODUCT_ID"));
    const TFieldDef componentFields[] = {
        {"PARENT_PRODUCT", ftLargeint, 0, false, "Parent ID"},
        {"COMPONENT_PRODUCT", ftLargeint, 0, false, "Product ID"},
        {"UNITS", ftFloat, 0, false, "Units"},
        {"BRAND", ftString, 30, false, "Brand"},
        {"DESCRIPTION", ftString, 100, false, "Details"},
    };
    DefineFields(qryComponents, componentFields);
    // Updates and deletes go by the old key pair, so a row's component product can be changed in
    // place.
    updComponents.InsertSQL = QStringLiteral(
        "insert into productcomponents (PARENT_PRODUCT, COMPONENT_PRODUCT, UNITS) values "
        "(:PARENT_PRODUCT, :COMPONENT_PRODUCT, :UNITS)");
    updComponents.ModifySQL = QStringLiteral(
        "update productcomponents set COMPONENT_PRODUCT = :COMPONENT_PRODUCT, UNITS = :UNITS "
        "where PARENT_PRODUCT = :OLD_PARENT_PRODUCT AND COMPONENT_PRODUCT = "
        ":OLD_COMPONENT_PRODUCT");
    updComponents.DeleteSQL = QStringLiteral(
        "delete from productcomponents where PARENT_PRODUCT = :OLD_PARENT_PRODUCT AND "
        "COMPONENT_PRODUCT = :OLD_COMPONENT_PRODUCT");
    qryComponents.SetUpdateObject(&updComponents);
    qryComponents.KeyFields = QStringLiteral("PARENT_PRODUCT;COMPONENT_PRODUCT");

    // Offers only products whose BUILD_QTY is null or 0.
    qryComponentLookup.Name = QStringLiteral("qryComponentLookup");
    qryComponentLookup.SetSQL(QStringLiteral(
        "SELECT * FROM INVENTORY_LOOKUP WHERE (BUILD_QTY is null) or (BUILD_QTY = 0)"));
    qryVendorPrices.Name = QStringLiteral("qryVendorPrices");
    // Every vendor's price for one product. It has no update object, so it is not written back.
    qryVendorPrices.SetSQL(
        QStringLiteral("SELECT P.*, S.supp_name from productsuppliers P left JOIN suppliers S ON "
                       "S.supplier_id=P.supplier_id where P.PRODUCT_ID = :PRODUCT_ID"));
}

void TdmProducts::EditProduct(int productID, const QString &storeID)
{
    qryProductsEdit.Close();
    qryProductsEdit.ParamByName(QStringLiteral("PA_PRODUCT_ID")).SetValue(productID);
    TParam &store = qryProductsEdit.ParamByName(QStringLiteral("PA_STORE_ID"));
    // When no store is given, the store of the previous call is kept, and the browse's store is
    // used only if none was ever set. For example, EditProduct(5, "") after EditProduct(4, "02")
    // opens product 5 in store 02.
    if (!storeID.isEmpty())
        store.SetValue(storeID);
    else if (store.IsNull())
        store.SetValue(FStoreFilter);
    qryProductsEdit.Open();
}

QString TdmProducts::NewBarcode()
{
    // Only returns the barcode; the caller puts it in the record.
    return m_main->GenerateBarcode();
}

void TdmProducts::OpenStoreHolding(int productID)
{
    // Each opener closes first so the new product ID takes effect.
    qryStoreHolding.Close();
    qryStoreHolding.ParamByName(QStringLiteral("PRODUCT_ID")).SetValue(productID);
    qryStoreHolding.Open();
}

void TdmProducts::OpenComponents(int productID)
{
    qryComponents.Close();
    qryComponents.ParamByName(QStringLiteral("PA_PRODUCT_ID")).SetValue(productID);
    qryComponents.Open();
}

void TdmProducts::NewProductComponent(int productID)
{
    TProductRequest request;
    request.ProductID = productID;
    // The ID is checked through SetProductRequest, which also supplies the brand and description
    // that are shown.
    if (!SetProductRequest(m_main->Lookups(), request, QStringLiteral("Inventory")))
        throw EInvalidValue(QStringLiteral("Invalid Product ID"));
    // The parent is the product open in qryProductsEdit, which must therefore be open.
    const QVariant parent = qryProductsEdit.FieldByName(QStringLiteral("PRODUCT_ID")).Value();
    if (!qryComponents.Active())
        OpenComponents(parent.toInt());
    // The new component starts at 0 units.
    qryComponents.Append();
    auto set = [this](const char *fieldName, const QVariant &value) {
        qryComponents.FieldByName(name(fieldName)).SetValue(value);
    };
    set("PARENT_PRODUCT", parent);
    set("COMPONENT_PRODUCT", productID);
    set("UNITS", 0);
    set("BRAND", request.BrandName);
    set("DESCRIPTION", request.Description);
}

void TdmProducts::NewProduct()
{
    // Opens an empty record with no defaults filled in.
    DataConnector()->DSOpenEmpty(&qryProductsEdit);
    qryProductsEdit.Append();
}

bool TdmProducts::ArchiveProduct()
{
    // Through updProductsBrowse this sets STATUS to "O" rather than removing the row, and it is
    // applied at once.
    qryProductsBrowse.Delete();
    try {
        DataConnector()->DBApplyUpdatesWithoutEvents({&qryProductsBrowse});
    } catch (...) {
        // On failure the pending archive is undone so the row reappears, and the error goes on to
        // the caller.
        qryProductsBrowse.CancelUpdates();
        throw;
    }
    return true;
}

void TdmProducts::UpdateCostOfGoods(Currency costPerUnit)
{
    UpdateProductCostOfGoods(qryProductsEdit, costPerUnit);
}

void TdmProducts::RecalcPricePoints()
{
    RecalcProductPricePoints(qryProductsEdit, *FPricePoints);
}

void UpdateProductCostOfGoods(TDataSet &record, Currency costPerUnit)
{
    const Currency discount = record.FieldByName(QStringLiteral("DISCOUNT")).AsCurrency();
    // The unit cost net of the record's own DISCOUNT.
    const Currency nett = costPerUnit.Markup(-discount);
    TField &costOfGoods = record.FieldByName(QStringLiteral("COSTOFGOODS"));
    // A product not saved yet has no store holding for a cost method to work on.
    if (record.State() == TDataSetState::dsInsert)
        costOfGoods.SetValue(QVariant::fromValue(nett));
    else
        costOfGoods.SetValue(QVariant::fromValue(inventoryTools().CostOfGoods(record, nett)));
}

void RecalcProductPricePoints(TDataSet &record, TPricePoints &engine)
{
    // Point 1 first: points marked up on it use its new price.
    for (int n = 1; n <= 4; ++n)
        record.FieldByName(TPricePoints::PricePointFieldName(n))
            .SetValue(QVariant::fromValue(engine.CalcPricePoint(n)));
}

void TdmProducts::checkHireRates()
{
    if (!qryProductsEdit.Active() || qryProductsEdit.IsEmpty())
        return;
    if (qryProductsEdit.FieldByName(QStringLiteral("GLHIRE_ID")).IsNull())
        return;
    // Only a product with a hire account is checked. Any one of the three rates at zero shows the
    // error and throws EAbort, which stops the save.
    for (const char *rate : {"HIRE_DAILY", "HIRE_WEEKLY", "HIRE_MONTHLY"})
        if (qryProductsEdit.FieldByName(name(rate)).AsCurrency().isZero()) {
            dialogs::Error(QStringLiteral("Hire rates must be set before saving."));
            throw EAbort();
        }
}

} // namespace corvane
