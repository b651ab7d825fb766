#pragma once

#include "utils/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvane {

class TDataSet;
class TLookupTools;

// Whole cents, halves away from zero, exactly: 2.345 gives 2.35, -2.345 gives -2.35.
inline Currency RoundPrice(Currency value)
{
    return RoundCents(value);
}

// The four sell prices of a product record (PRICEOUT_1 to PRICEOUT_4). A point whose markup
// (MARKUP_n) is null is fixed: its price is typed. Otherwise its price is its base cost marked
// up: PRICEOUT_1 for points 2 to 4 when MARKUPPOINT1 is 1, COSTOFGOODS in every other case.
class TPricePoints
{
public:
    explicit TPricePoints(TDataSet &dataSet)
        : m_dataSet(&dataSet)
    {}

    static QString MarkupFieldName(int index);
    static QString PricePointFieldName(int index);
    bool IsFixedPricePoint(int index) const;
    bool CalcMarkupOnPoint1() const;
    Currency CostOfGoods(int pricePoint) const;
    // The fixed price as stored, or the base cost marked up and rounded to cents.
    Currency CalcPricePoint(int index) const;
    // The markup implied by the point's current price: null when fixed (or isFixedMarkup),
    // 0 when the base cost is 0, otherwise (price - cost) x 100 / cost.
    QVariant CalculateMarkup(int index, bool isFixedMarkup) const;
    QVariant CalculateMarkup(int index, Currency pricePoint) const;

    TDataSet &DataSet() const { return *m_dataSet; }

private:
    QVariant markupFromPrice(int index, bool isFixedMarkup, Currency price) const;
    TDataSet *m_dataSet;
};

// A picked product on its way to a line item.
struct TProductRequest
{
    QString Store;
    QString ClientID;
    QString VendorID;
    int Options = 0;
    int ProductID = 0;
    int GenericID = 0;
    QString Schedule;
    QString BrandName;
    QString GenericName;
    QString Description;
    Currency NettUnitCost;
    int PackSize = 0;
    QString SizeUnits;
    double UnitSize = 0;
    bool BuildProduct = false;
    QString DefaultTaxCodes;
    int MinOrderQty = 0;
    int OuterSize = 0;
    int StockBalance = 0;
    // Whether the product was found by scanning the pack's code, and the pack's batch and
    // expiry when the code gave them.
    bool PackScanned = false;
    QString PackBatch;
    QDate PackExpiry;
};

// A part pack to price from the whole pack's price.
struct TRepackRequest
{
    int Supply = 0;
    Currency BasePrice;   // price of the whole source pack
    Currency RepackPrice; // not used by the pricing
    int NewPackSize = 0;
    int OrigPackSize = 0;
    Currency RepackMarkup; // the patient's own markup percent
    Currency RepackFee;
    bool CustomWasteMarkup = false; // use RepackMarkup instead of the repack table
};

// Fills the request from a product row; the tax codes by context ("Dispense", "Hire", other).
void GatherProductRequest(TDataSet &dataSet, TProductRequest &request, const QString &context);
// Looks the request's product up and gathers from it; false when there is no such product.
bool SetProductRequest(TLookupTools &lookup, TProductRequest &request, const QString &context);

// "5mg/ml 100ml MIXTURE x 1": strength, size or custom size, form, and the pack size when asked.
QString ProductDesc(TDataSet &dataSet, bool includePackSize);
QString ProductDesc(TLookupTools &lookup, int productID, bool includePackSize);

// 0 valid (or no barcode at all), 1 wrong check character, 2 already on another product.
// Leading zeros are not part of the barcode; its last character is the check character.
int ValidateBarcode(TLookupTools &lookup, const QString &barcode, int productID = 0);

// The defaults of a new product record, some of them from the settings.
void SetNewProductDefaults(TDataSet &dataSet, int productID, const QString &storeID,
                           TLookupTools &lookupTools);

// The fixed lists of the product screens.
const QStringList &SizeUnitsList();
const QStringList &StrengthUnitsList();
const QStringList &ProductStatusNames();
const QStringList &ProductStatusCodes();
const QStringList &StockMovementKinds();
const QStringList &CostMethodNames();

} // namespace corvane
