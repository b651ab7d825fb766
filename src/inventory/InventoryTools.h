#pragma once

#include <limits>

#include "inventory/PriceExplanation.h"
#include "inventory/PricePoints.h"
#include "utils/Currency.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class TDataSet;
class THVDataConnector;
class TZQuery;
class TdmMetaData;

// One band of the global default pricing: costs up to CostLimit are marked up by
// MarkupPercent and then have Fee added.
struct TDefaultMarkupBand
{
    int Band = 0;
    Currency CostLimit;
    Currency Fee;
    Currency MarkupPercent;
};
using TDefaultMarkups = std::array<TDefaultMarkupBand, 5>;

// The default bands from their stored text: three quoted comma lists of five numbers (cost
// limits, fees, markup percents), e.g. "10,20,50,100,99999","1,1,0.5,0,0","60,50,40,30,25".
// Throws EConvertError naming what is missing.
TDefaultMarkups ParseDefaultMarkups(const QString &text);
// The repack table from its stored comma text: entry k is the markup percent (a reduction
// when negative) on the whole-pack price for a part pack of more than 5(k-1) and at most 5k
// percent of the pack.
std::vector<Currency> ParseWastageTable(const QString &text);

// The pricing facts of a client (patient): its price point, its markups and its special price
// for the product being priced.
struct TClientPricing
{
    QString ClientID;
    int PricePoint = 0;
    Currency HiValue;
    Currency HiMarkup;
    Currency LowMarkup;
    // The markups as the database holds them, applied at that precision (HiMarkup and
    // LowMarkup, to four decimals, are what the price explanation shows); not a number when
    // the pricing was not read from the database.
    double HiMarkupStored = std::numeric_limits<double>::quiet_NaN();
    double LowMarkupStored = std::numeric_limits<double>::quiet_NaN();
    int MarkupOptions = 0;
    Currency MinMarkup;
    QString SpecialType;
    Currency SpecialValue;
    QDate SpecialExpiry; // invalid: no expiry
};

// A client's pricing for every product at once: its pricing row, and its special prices by
// product (Client carries none of them until one product's price is asked for).
struct TClientPriceList
{
    TClientPricing Client;
    struct Special
    {
        QString Type;
        Currency Value;
        QDate Expiry;
    };
    QHash<int, Special> Specials;
    // The client's pricing for one product: the row with the product's special, if any.
    TClientPricing ForProduct(int productID) const;
};

// The pricing facts of a product in a store.
struct TProductPricing
{
    int ProductID = 0;
    int Options = 0;
    Currency PriceOut[4];
    Currency CostOfGoods;
    Currency OverridePrice;
};

// Cost methods of a store holding (ACTIVE_COST).
enum TCostMethod {
    cmMaxVendorLast = 0,
    cmVendor = 1,
    cmLastIntoStore = 2,
    cmWeightedAverage = 3,
    cmAutoBuild = 4
};
// What the cost of goods is worked out from.
struct TCostFacts
{
    int Method = 0;
    Currency CurrentCost; // the holding's cost now, kept when nothing else can be had
    Currency VendorCost;  // the vendor's nett unit cost
    Currency LastCost;    // the last cost into store
    std::int64_t StockBalance = 0;
    Currency StockValue;
    int PackSize = 0;                      // 0: unknown
    int BuildQty = 0;                      // 0: unknown
    std::optional<Currency> ComponentCost; // built products: the summed component cost
};
// The cost of goods by the holding's cost method; newVendorCost 0 means none. A pack size or
// build quantity of 0 never divides: the current cost is kept.
Currency CostOfGoodsByMethod(const TCostFacts &facts, Currency newVendorCost);

// The sell price of one pack for a client, from the facts alone: override, special price,
// price point or default band, client markup, minimum markup, cents. today decides whether a
// special has expired. The steps go to calc.
void PriceForClient(const TProductPricing &product, const TClientPricing &client,
                    const TDefaultMarkups &bands, const QStringList &pricePointNames,
                    const QDate &today, TPriceCalc &calc);
// The same with the bands asked for only when the price needs them.
void PriceForClient(const TProductPricing &product, const TClientPricing &client,
                    const std::function<const TDefaultMarkups &()> &defaultMarkups,
                    const QStringList &pricePointNames, const QDate &today, TPriceCalc &calc);

// A part pack's price from the whole-pack price (calc's value): the repack table's entry, or
// the patient's own markup scaled to the share. A repack to as many units as the pack or more,
// or one without sizes, keeps the price.
void RepackPrice(const TRepackRequest &request, const std::vector<Currency> &wastageTable,
                 TPriceCalc &calc);

// Prices products for clients: sell prices, part packs, cost of goods and built products.
// Made once at start-up; the default bands and the repack table are read then, so changes to
// them take effect at the next start.
class TdmInventoryTools : public QObject
{
    Q_OBJECT

public:
    TdmInventoryTools(THVDataConnector *connector, TdmMetaData *metaData,
                      QObject *parent = nullptr);
    ~TdmInventoryTools() override;

    // The sell price of one pack of the product in the store for the client; options receives
    // the product's option bits. The product query is closed again after reading (an open
    // statement would keep other copies of the program from writing). Throws EInvalidValue when the
    // product has no holding in the store or the client has no pricing row.
    Currency ProductSellPrice(int productID, const QString &clientID, const QString &storeID,
                              int &options, TPriceExplanation *explanation = nullptr);
    // The same for a product row that carries PRODUCT_ID, PRICEOUT_1 to PRICEOUT_4,
    // COSTOFGOODS and OVERIDE_PR (the product selector's rows).
    Currency ProductSellPrice(TDataSet &dsProduct, const QString &clientFilter,
                              TPriceExplanation *explanation = nullptr);
    // The same from a client's price list, read once for a whole screen of products.
    Currency ProductSellPrice(TDataSet &dsProduct, const TClientPriceList &prices,
                              TPriceExplanation *explanation = nullptr) const;
    // Reads the client's pricing row and all its special prices in one statement (the text
    // ClientPriceListSQL gives, with :CLIENT_ID). EInvalidValue as for one product's price when
    // the client has no pricing row or the row lacks a markup.
    TClientPriceList ClientPriceList(const QString &clientID);
    static const char *ClientPriceListSQL();
    Currency RepackedProductPrice(const TRepackRequest &repackRequest,
                                  TPriceExplanation *explanation = nullptr) const;
    // dsProducts carries STORE_ID, PRODUCT_ID, PACKSIZE, ACTIVE_COST and BUILD_QTY.
    Currency CostOfGoods(TDataSet &dsProducts, Currency newVendorCost);
    // The summed cost of a built product's components; nothing when it has none.
    std::optional<Currency> ComponentCost(int productID, const QString &storeID);
    Currency ComponentCostPrice(int productID, const QString &storeID)
    {
        return ComponentCost(productID, storeID).value_or(Currency());
    }
    void LoadDefaultMarkups();

    // The settings as read at creation; EConvertError when the stored text was faulty.
    const TDefaultMarkups &DefaultMarkups() const;
    const std::vector<Currency> &WastageTable() const;

    TZQuery &qryProducts() { return *m_qryProducts; }

private:
    TClientPricing clientPricing(const QString &clientID, int productID);
    Currency priceFor(const TProductPricing &product, const TClientPricing &client,
                      TPriceExplanation *explanation) const;
    static TProductPricing productPricing(TDataSet &dsProduct);
    Currency sellPrice(const TProductPricing &product, const QString &clientID,
                       TPriceExplanation *explanation);

    THVDataConnector *m_connector;
    TdmMetaData *m_metaData;
    std::unique_ptr<TZQuery> m_qryProducts;
    std::unique_ptr<TZQuery> m_qryClient;
    std::unique_ptr<TZQuery> m_qryPriceList;
    std::unique_ptr<TZQuery> m_qryCost;
    std::unique_ptr<TZQuery> m_qryComponents;
    bool m_markupsLoaded = false;
    TDefaultMarkups m_defaultMarkups{};
    QString m_markupsError;
    QString m_wastageText;
    std::vector<Currency> m_wastageTable;
    QString m_wastageError;
    QStringList m_pricePointNames;
};

} // namespace corvane
