/*
 * Works on product records through their field names: it reads and derives the four price points
 * and their markups, fills a product request, builds description text, checks barcodes and writes
 * a new product's defaults. Lookups go through TLookupTools::LookupKey, and LookupDataSet is read
 * only after LookupKey succeeds, because the row it holds is the one just found. Field access uses
 * FieldByName for fields a row must carry and FindField where a field may be absent. The fixed
 * lists at the end are built once and shared by reference.
 */
#include "inventory/PricePoints.h"

#include "data/DataSet.h"
#include "data/LookupTools.h"
#include "data/ProductDescription.h"
#include "data/Query.h"
#include "utils/CheckDigits.h"
#include "utils/Exceptions.h"

namespace corvane {

namespace {

// Shared by SetProductRequest and the ID form of ProductDesc, so both see the same product row.
const char *const kProductByIdSQL = "select * from PRODUCTS where PRODUCT_ID = :product_ID";

QString name(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

QString TPricePoints::MarkupFieldName(int index)
{
    return QStringLiteral("MARKUP_%1").arg(index);
}

QString TPricePoints::PricePointFieldName(int index)
{
    return QStringLiteral("PRICEOUT_%1").arg(index);
}

bool TPricePoints::IsFixedPricePoint(int index) const
{
    // Only a null markup makes a point fixed. A stored markup of 0 still counts as calculated, and
    // its price is the base cost itself.
    return m_dataSet->FieldByName(MarkupFieldName(index)).IsNull();
}

bool TPricePoints::CalcMarkupOnPoint1() const
{
    return m_dataSet->FieldByName(QStringLiteral("MARKUPPOINT1")).AsInteger() == 1;
}

Currency TPricePoints::CostOfGoods(int pricePoint) const
{
    // Point 1 always builds on COSTOFGOODS. For example, with MARKUPPOINT1 = 1 and PRICEOUT_1 =
    // 10.00, points 2 to 4 build on 10.00 whatever COSTOFGOODS holds.
    if (pricePoint != 1 && CalcMarkupOnPoint1())
        return m_dataSet->FieldByName(PricePointFieldName(1)).AsCurrency();
    return m_dataSet->FieldByName(QStringLiteral("COSTOFGOODS")).AsCurrency();
}

Currency TPricePoints::CalcPricePoint(int index) const
{
    if (IsFixedPricePoint(index))
        return m_dataSet->FieldByName(PricePointFieldName(index)).AsCurrency();
    const Currency markup = m_dataSet->FieldByName(MarkupFieldName(index)).AsCurrency();
    // A calculated price is rounded to whole cents by RoundPrice, so it can differ slightly from
    // the exact markup.
    return RoundPrice(CostOfGoods(index).Markup(markup));
}

QVariant TPricePoints::CalculateMarkup(int index, bool isFixedMarkup) const
{
    return markupFromPrice(index, isFixedMarkup,
                           m_dataSet->FieldByName(PricePointFieldName(index)).AsCurrency());
}

QVariant TPricePoints::CalculateMarkup(int index, Currency pricePoint) const
{
    return markupFromPrice(index, IsFixedPricePoint(index), pricePoint);
}

QVariant TPricePoints::markupFromPrice(int index, bool isFixedMarkup, Currency price) const
{
    const Currency cost = CostOfGoods(index);
    if (isFixedMarkup)
        return {};
    // A zero base cost gives 0 instead of dividing by zero.
    if (cost.isZero())
        return 0;
    // Both amounts are in the same raw units, so the scale cancels. For example, cost 8.00 and
    // price 10.00 give 2.00 × 100 / 8.00 = 25.
    return double((price - cost).raw()) * 100.0 / double(cost.raw());
}

void GatherProductRequest(TDataSet &dataSet, TProductRequest &request, const QString &context)
{
    auto f = [&](const char *fieldName) -> TField & {
        return dataSet.FieldByName(name(fieldName));
    };
    request.ProductID = f("PRODUCT_ID").AsInteger();
    request.BrandName = f("BRAND").AsString();
    request.GenericName = f("GENERIC").AsString();
    request.PackSize = f("PACKSIZE").AsInteger();
    request.Description = ProductDesc(dataSet, true);
    request.SizeUnits = f("SIZE_UNITS").AsString();
    request.UnitSize = f("UNIT_SIZE").AsFloat();
    request.Options = f("OPTIONS").AsInteger();
    // The context is matched exactly. Any other text, the empty one included, takes
    // DEFAULT_TAXCODES.
    if (context == QLatin1String("Dispense"))
        request.DefaultTaxCodes = f("DIS_TAXCODES").AsString();
    else if (context == QLatin1String("Hire"))
        request.DefaultTaxCodes = f("HIRE_TAXCODES").AsString();
    else
        request.DefaultTaxCodes = f("DEFAULT_TAXCODES").AsString();
    request.Schedule = f("SCHEDULE").AsString();
    request.GenericID = f("GENERIC_ID").AsInteger();
    // Only rows that carry NETTUNITCOST fill the vendor, order and stock figures. From other rows
    // those request fields keep whatever they held before.
    if (dataSet.FindField(QStringLiteral("NETTUNITCOST"))) {
        request.NettUnitCost = f("NETTUNITCOST").AsCurrency();
        request.MinOrderQty = f("MinOrderQty").AsInteger();
        request.OuterSize = f("Outer_Size").AsInteger();
        request.StockBalance = f("STOCK_BAL").AsInteger();
        request.VendorID = f("SUPPLIER").AsString();
    }
}

bool SetProductRequest(TLookupTools &lookup, TProductRequest &request, const QString &context)
{
    // When the product is not found, the request is left untouched.
    if (!lookup.LookupKey(name(kProductByIdSQL), {request.ProductID}))
        return false;
    GatherProductRequest(*lookup.LookupDataSet(), request, context);
    return true;
}

QString ProductDesc(TDataSet &dataSet, bool includePackSize)
{
    // No PRODUCT_ID field, or a null one, gives empty text rather than a description built from
    // empty parts.
    const TField *id = dataSet.FindField(QStringLiteral("PRODUCT_ID"));
    if (!id || id->IsNull())
        return {};
    // A field the row does not carry counts as empty.
    auto text = [&dataSet](const char *fieldName) {
        const TField *field = dataSet.FindField(QLatin1String(fieldName));
        return field ? field->AsString() : QString();
    };
    // The six texts are passed in this fixed order, and a field the row lacks is passed as empty.
    return ProductDescriptionText({text("DOSE_STRENGTH"), text("SIZE_UNITS"), text("CUSTOMSIZE"),
                                   text("PROD_FORM"), text("UNIT_SIZE"), text("PACKSIZE")},
                                  includePackSize);
}

QString ProductDesc(TLookupTools &lookup, int productID, bool includePackSize)
{
    if (!lookup.LookupKey(name(kProductByIdSQL), {productID}))
        return {};
    return ProductDesc(*lookup.LookupDataSet(), includePackSize);
}

int ValidateBarcode(TLookupTools &lookup, const QString &barcode, int productID)
{
    // The text is trimmed and its leading zeros are dropped. For example, " 00123457 " leaves the
    // body "123457".
    QString body = barcode.trimmed();
    while (body.startsWith(QLatin1Char('0')))
        body.remove(0, 1);
    // No barcode at all is not a wrong one.
    if (body.isEmpty())
        return 0;
    // The barcode as stored is body and check character together, typed with or without its
    // leading zeros; the product's own barcode is no duplicate.
    if (lookup.LookupKey(QStringLiteral("SELECT Product_ID from Products where Barcode in "
                                        "(:Barcode, :Typed) and Product_ID <> :Product_ID"),
                         {body, barcode.trimmed(), QString::number(productID)}))
        return 2;
    // The last character is split off as the check, so "123457" compares "7" with the character
    // Mod11CheckCharOfText gives for "12345". The duplicate test runs first, so a barcode that is
    // both duplicated and wrong returns 2.
    const QString check = body.right(1);
    body.chop(1);
    return Mod11CheckCharOfText(body) == check ? 0 : 1;
}

void SetNewProductDefaults(TDataSet &dataSet, int productID, const QString &storeID,
                           TLookupTools &lookupTools)
{
    auto set = [&](const char *fieldName, const QVariant &value) {
        dataSet.FieldByName(name(fieldName)).SetValue(value);
    };
    // The value starts empty and is whatever ValidateKey leaves in it for that META_ID.
    auto meta = [&](int metaID) {
        QString value;
        lookupTools.ValidateKey(
            QStringLiteral("select META_VALUE from ZENTRO_META where META_ID = :META_ID"), {metaID},
            QStringLiteral("META_VALUE"), false, value);
        return value;
    };
    // The setting is cut to the field's width before the empty test. For example, "ABC" at width 2
    // gives "AB", and a missing setting gives the fall-back text.
    auto metaOr = [&](int metaID, int width, const char *fallBack) {
        const QString value = meta(metaID).left(width);
        return value.isEmpty() ? name(fallBack) : value;
    };
    // A productID of 0 or below leaves PRODUCT_ID as the dataset already has it.
    if (productID > 0)
        set("PRODUCT_ID", productID);
    set("STORE_ID", storeID);
    set("PROD_FORM", QStringLiteral("UNIT"));
    set("SIZE_UNITS", QStringLiteral("gm"));
    set("PACKSIZE", 1);
    set("STRN_UNITS", QStringLiteral("mg"));
    set("UNIT_SIZE", 1);
    set("UNIT_STRN", 1);
    set("PRODTYPE", metaOr(5021, 2, "00"));
    set("SHPA_CODE", metaOr(5022, 7, "0000"));
    set("SCHEDULE", metaOr(5023, 2, "0"));
    set("LOCATION", metaOr(5024, 3, "00"));
    set("MANUFACT", QStringLiteral("00"));
    set("SUPPLIER", QStringLiteral("00000"));
    set("OPTIONS", 0);
    set("MARKUPPOINT1", 0);
    // Points 1 to 4 take their markups from settings 5200 to 5203. An empty setting stores null,
    // which IsFixedPricePoint reads as a fixed point.
    for (int i = 0; i < 4; ++i) {
        // Stored settings are plain numbers ("50", "12.5"); an empty one leaves the point fixed.
        const QString markup = meta(5200 + i).trimmed();
        dataSet.FieldByName(TPricePoints::MarkupFieldName(i + 1))
            .SetValue(markup.isEmpty() ? QVariant()
                                       : QVariant(ParseStoredAmount(markup).toDouble()));
    }
    for (const char *zero : {"OVERIDE_PR", "DISCOUNT", "SUPPLIER_REF", "HIRE_DAILY", "HIRE_WEEKLY",
                             "HIRE_MONTHLY", "HIRE_DEPPERIOD", "HIRE_DEPRATE", "HIRE_SALVAGE"})
        set(zero, 0);
    set("MINORDERUNITS", 1);
    set("UNITSPERCARTON", 1);
}

// The function-local static is built on the first call only, and every caller gets a reference to
// that same list.
const QStringList &SizeUnitsList()
{
    static const QStringList list{QStringLiteral("gm"), QStringLiteral("kg"), QStringLiteral("ml"),
                                  QStringLiteral("L"), QStringLiteral("units")};
    return list;
}

const QStringList &StrengthUnitsList()
{
    // The single text is split at each comma, so each unit is one entry.
    static const QStringList list =
        QStringLiteral("mg,mcg,ug,mg/g,mg/mg,mg/l,mg/ml,mg/h,ug/ml,ug/g,ug/h,g/"
                       "kg,kg/kg,Percent,ml/g,ml/ml,ml/l,IU,IU/ml,MIU/ml,mmol/"
                       "ml,Other,N/A")
            .split(QLatin1Char(','));
    return list;
}

const QStringList &ProductStatusNames()
{
    static const QStringList list{QStringLiteral("Active"), QStringLiteral("Restricted"),
                                  QStringLiteral("Hold"), QStringLiteral("Other"),
                                  QStringLiteral("Inactive")};
    return list;
}

// This list has five entries, as ProductStatusNames does, so an index valid in one is valid in the
// other.
const QStringList &ProductStatusCodes()
{
    static const QStringList list{QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("H"),
                                  QStringLiteral("Z"), QStringLiteral("I")};
    return list;
}

const QStringList &StockMovementKinds()
{
    static const QStringList list{QStringLiteral("Adjustment"),  QStringLiteral("Stocktake "),
                                  QStringLiteral("Transfer"),    QStringLiteral("Wastage"),
                                  QStringLiteral("Bonus Stock"), QStringLiteral("Build")};
    return list;
}

const QStringList &CostMethodNames()
{
    static const QStringList list{QStringLiteral("Max of Vendor & Last Into Store"),
                                  QStringLiteral("Vendor Cost "),
                                  QStringLiteral("Last Into Store Cost"),
                                  QStringLiteral("Weighted Average"), QStringLiteral("Auto Build")};
    return list;
}

} // namespace corvane
