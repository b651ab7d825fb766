/*
 * Works out sell prices, part-pack prices and cost of goods for products. Free functions hold the
 * arithmetic. ParseDefaultMarkups and ParseWastageTable read the settings. PriceForClient records
 * override, special, price point or band, then client markup, minimum markup and rounding as steps
 * of a TPriceCalc. RepackPrice scales a whole-pack price, and CostOfGoodsByMethod picks a cost by
 * the product's method. TdmInventoryTools owns five reused queries over the connector; each query
 * method closes, binds, opens, reads and closes again. Settings are read at construction, and a
 * faulty markup or wastage setting is stored and raised only when a price needs it.
 */
#include "inventory/InventoryTools.h"

#include "data/DataConnector.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "utils/Exceptions.h"
#include "utils/TextUtils.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Keys into the meta store: the markup bands and wastage table are read as blob text, and the
// price point names as a comma list.
const int kDefaultMarkupsMeta = 21005;
const int kWastageTableMeta = 21010;
const int kPricePointNamesMeta = 5110;

// Only the columns the price needs: a sell price is worked out for every row a product list
// shows, so the view's other columns are left unread.
const char *const kProductSQL =
    "SELECT P.PRODUCT_ID, P.OPTIONS, P.PRICEOUT_1, P.PRICEOUT_2, P.PRICEOUT_3, P.PRICEOUT_4, "
    "P.COSTOFGOODS, P.OVERIDE_PR from productpickerbystore P "
    "WHERE PRODUCT_ID = :PRODUCTID and STORE_ID = :STOREID";
// The left join still returns the client's row when the product has no special; the special
// columns are then empty.
const char *const kClientSQL =
    "Select C.PricePoint, C.HI_VALUE, C.HI_MARKUP, C.LOW_MARKUP, C.MARKUPOPTIONS, C.MINMARKUP, "
    "S.SPECIAL_TYPE, S.SPECIAL_VALUE, S.expiry_date from CCentres C left join specialpricing S "
    "on S.account_id = C.account_id and s.product_id = :productId where C.CLIENT_ID2 = :CLIENT_ID";
// A client's pricing row with every special price of its account, one row a special.
const char *const kPriceListSQL =
    "Select C.PricePoint, C.HI_VALUE, C.HI_MARKUP, C.LOW_MARKUP, C.MARKUPOPTIONS, C.MINMARKUP, "
    "S.PRODUCT_ID, S.SPECIAL_TYPE, S.SPECIAL_VALUE, S.expiry_date from CCentres C left join "
    "specialpricing S on S.account_id = C.account_id where C.CLIENT_ID2 = :CLIENT_ID";
// The vendor's discount is applied here, exactly, rather than in SQL's floating point.
const char *const kCostSQL =
    "Select V.COSTPERUNIT, V.DISCOUNT, S.LAST_COST, S.STOCK_BAL, S.STOCKVALUE, S.COSTOFGOODS "
    "FROM storeholding S left join productSuppliers V on S.supplier = V.supplier_id and "
    "s.product_id = V.product_id where s.product_id = :ProductID and S.Store_id = :StoreID";
// The left joins keep a component that has no holding or no product row; ComponentCost skips such
// rows.
const char *const kComponentSQL =
    "select C.UNITS, H.COSTOFGOODS, P.PACKSIZE from ProductComponents C "
    "left join products P on P.product_id = c.component_product "
    "left join storeholding H on h.product_id = c.component_product and h.store_id = :STORE_ID "
    "where C.parent_product = :PRODUCT_ID";

// Turns a Latin-1 literal into a QString for SQL text and field names.
QString field(const char *name)
{
    return QString::fromLatin1(name);
}

// A markup or limit held as a double in the database, to four decimals.
Currency percentOf(const TField &f)
{
    return f.AsCurrency();
}

// The markup that (price - cost) is of cost is below percent; exact for every amount a price
// can be.
bool markupBelow(Currency price, Currency cost, Currency percent)
{
    // (price - cost) x 100 / cost < percent, with cost > 0, in ten-thousandths of a percent.
    const Currency markup = (price - cost).MulDiv(100 * Currency::kScale, cost.raw());
    // Only when the quotient equals percent can the true value still fall short.
    if (markup != percent)
        return markup < percent;
    // Equal to four decimals: the remainder decides.
    return (price - cost).raw() * 100 * Currency::kScale < percent.raw() * cost.raw();
}

} // namespace

// Splits on '"', so the three quoted lists fall at positions 1, 3 and 5. Band i takes the i-th
// number of each list, and numbers past the fifth are ignored. Empty text splits into one part and
// throws, as does any list with fewer than five entries.
TDefaultMarkups ParseDefaultMarkups(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('"'));
    // "a","b","c" splits into: "", a, ",", b, ",", c, "".
    if (parts.size() < 7)
        throw EConvertError(
            QStringLiteral("The default pricing levels need three quoted lists: '%1'").arg(text));
    const QStringList lists[3] = {parts.at(1).split(QLatin1Char(',')),
                                  parts.at(3).split(QLatin1Char(',')),
                                  parts.at(5).split(QLatin1Char(','))};
    // Zero-initialises all bands before filling them.
    TDefaultMarkups bands{};
    for (int i = 0; i < 5; ++i) {
        for (const QStringList &list : lists)
            if (list.size() <= i)
                throw EConvertError(
                    QStringLiteral("The default pricing levels need five numbers in each list: "
                                   "'%1'")
                        .arg(text));
        bands[std::size_t(i)] = {i, ParseStoredAmount(lists[0].at(i)),
                                 ParseStoredAmount(lists[1].at(i)),
                                 ParseStoredAmount(lists[2].at(i))};
    }
    return bands;
}

std::vector<Currency> ParseWastageTable(const QString &text)
{
    std::vector<Currency> table;
    for (const QString &entry : FromCommaText(text))
        table.push_back(ParseStoredAmount(entry));
    return table;
}

// A zero newVendorCost means no new cost. Weighted average with StockValue 50.00, PackSize 100 and
// StockBalance 200 gives 50.00 × 100 / 200 = 25.00 a pack. An auto-build product with no component
// cost, or a build quantity of zero or less, keeps its current cost.
Currency CostOfGoodsByMethod(const TCostFacts &facts, Currency newVendorCost)
{
    // A new vendor cost stands in for the stored vendor cost wherever that is used.
    const Currency vendor = newVendorCost.isZero() ? facts.VendorCost : newVendorCost;
    switch (facts.Method) {
    case cmMaxVendorLast:
        return std::max(vendor, facts.LastCost);
    case cmVendor:
        return vendor;
    case cmLastIntoStore:
        // Falls back to the vendor cost when the last cost is zero or negative.
        return facts.LastCost > Currency() ? facts.LastCost : vendor;
    case cmWeightedAverage:
        if (facts.PackSize <= 0)
            return facts.CurrentCost;
        // stock value / (balance / pack size), as stock value x pack size / balance.
        if (facts.StockBalance > 0)
            return facts.StockValue.MulDiv(facts.PackSize, facts.StockBalance);
        return vendor;
    case cmAutoBuild:
        if (facts.BuildQty <= 0 || !facts.ComponentCost)
            return facts.CurrentCost;
        return facts.ComponentCost->MulDiv(1, facts.BuildQty);
    default:
        // A method value this switch does not list uses the vendor cost.
        return vendor;
    }
}

void PriceForClient(const TProductPricing &product, const TClientPricing &client,
                    const TDefaultMarkups &bands, const QStringList &pricePointNames,
                    const QDate &today, TPriceCalc &calc)
{
    // Wraps fixed bands in a getter so both overloads share one body.
    PriceForClient(
        product, client, [&]() -> const TDefaultMarkups & { return bands; }, pricePointNames, today,
        calc);
}

// Precedence runs from a positive override, to a current special, to the client's price point.
// Client markup and minimum markup apply only on the price-point path. Rounding applies to every
// path and is recorded only when it changes the value.
void PriceForClient(const TProductPricing &product, const TClientPricing &client,
                    const std::function<const TDefaultMarkups &()> &defaultMarkups,
                    const QStringList &pricePointNames, const QDate &today, TPriceCalc &calc)
{
    const Currency cost = product.CostOfGoods;
    // A special counts when its value is nonzero and it has no expiry or expires today or later.
    const bool specialCurrent = !client.SpecialValue.isZero() &&
                                (!client.SpecialExpiry.isValid() || client.SpecialExpiry >= today);
    if (product.OverridePrice > Currency()) {
        calc.Set(TPriceStepKind::psOverride, product.OverridePrice);
    } else if (specialCurrent) {
        // Type "P" gives the special value as the price; any other type marks up the cost by that
        // value.
        if (client.SpecialType == QLatin1String("P"))
            calc.Set(TPriceStepKind::psSpecialPrice, client.SpecialValue);
        else
            calc.Set(TPriceStepKind::psSpecialMarkup, cost.Markup(client.SpecialValue),
                     {.Rate = client.SpecialValue, .Base = cost});
    } else {
        const int point = client.PricePoint;
        // Points 1 to 4 index PriceOut[0] to PriceOut[3]. A missing name in a short names list
        // comes out empty.
        if (point >= 1 && point <= 4) {
            calc.Set(TPriceStepKind::psPricePoint, product.PriceOut[point - 1],
                     {.Index = point, .Name = pricePointNames.value(point - 1)});
        } else if (point == 5) {
            calc.Set(TPriceStepKind::psCostPrice, cost, {.Base = cost});
        } else if (point == 0) {
            // The first band that covers the cost; a cost above every limit takes the last.
            const TDefaultMarkups &bands = defaultMarkups();
            // For example, with limits 5, 10, 20, 50 and 100 and a cost of 12, the third band is
            // taken.
            const auto covering = std::find_if(bands.begin(), bands.end(), [&](const auto &band) {
                return band.CostLimit >= cost;
            });
            const TDefaultMarkupBand &band = covering == bands.end() ? bands.back() : *covering;
            calc.Set(TPriceStepKind::psDefaultBand, cost.Markup(band.MarkupPercent) + band.Fee,
                     {.Index = band.Band, .Rate = band.MarkupPercent, .Base = cost});
        } else {
            // Any other point value records a price of zero, carrying the point as its index.
            calc.Set(TPriceStepKind::psPricePoint, Currency(), {.Index = point});
        }

        bool high = false;
        // Option 0 always takes the high markup. Option 1 takes it above HiValue and option 2
        // below HiValue; with HiValue 100 and a price of 120, option 1 takes HiMarkup. Any other
        // option takes the low markup.
        switch (client.MarkupOptions) {
        case 0:
            high = true;
            break;
        case 1:
            high = calc.Value() > client.HiValue;
            break;
        case 2:
            high = calc.Value() < client.HiValue;
            break;
        default:
            break;
        }
        const Currency markup = high ? client.HiMarkup : client.LowMarkup;
        const double stored = high ? client.HiMarkupStored : client.LowMarkupStored;
        // The stored double is used when it is a number, and the four-decimal markup when it is
        // NaN. The step is recorded when either of them is nonzero.
        if (!markup.isZero() || (!std::isnan(stored) && stored != 0.0))
            calc.Set(TPriceStepKind::psClientMarkup,
                     std::isnan(stored) ? calc.Value().Markup(markup)
                                        : calc.Value().MarkupStored(stored),
                     {.Rate = markup});

        // The cost must be positive, because markupBelow divides by it. A price below the minimum
        // markup is raised to the cost marked up by MinMarkup.
        if (cost > Currency() && markupBelow(calc.Value(), cost, client.MinMarkup))
            calc.Set(TPriceStepKind::psMinimumMarkup, cost.Markup(client.MinMarkup),
                     {.Rate = client.MinMarkup, .Base = cost});
    }
    const Currency rounded = RoundPrice(calc.Value());
    if (rounded != calc.Value())
        calc.Set(TPriceStepKind::psRoundCents, rounded);
}

// Only a true part pack is repriced. The custom path marks the base up and then scales it by
// NewPackSize / OrigPackSize. The wastage path marks the whole-pack price up by a table entry
// chosen by the pack share.
void RepackPrice(const TRepackRequest &r, const std::vector<Currency> &wastageTable,
                 TPriceCalc &calc)
{
    // Not a part pack, or no sizes to share by: the whole-pack price stands.
    if (r.OrigPackSize <= r.NewPackSize || r.NewPackSize <= 0)
        return;
    const Currency base = calc.Value();
    if (r.CustomWasteMarkup) {
        calc.Set(TPriceStepKind::psRepackCustom,
                 base.Markup(r.RepackMarkup).MulDiv(r.NewPackSize, r.OrigPackSize),
                 {.Rate = r.RepackMarkup,
                  .Base = base,
                  .Units = r.NewPackSize,
                  .OfUnits = r.OrigPackSize});
    } else {
        // The share of the pack in steps of 5 percent, rounded up: ceil(new x 20 / orig).
        const std::int64_t k =
            (std::int64_t(r.NewPackSize) * 20 + r.OrigPackSize - 1) / r.OrigPackSize;
        if (k >= std::int64_t(wastageTable.size()))
            throw Exception(QStringLiteral("The repack pricing table has no entry %1 (it has %2 "
                                           "entries) - check the repack pricing settings")
                                .arg(k)
                                .arg(wastageTable.size()));
        const Currency entry = wastageTable[std::size_t(k)];
        calc.Set(TPriceStepKind::psRepackWastage, base.Markup(entry),
                 {.Index = int(k),
                  .Rate = entry,
                  .Base = base,
                  .Units = r.NewPackSize,
                  .OfUnits = r.OrigPackSize});
    }
    const Currency rounded = RoundPrice(calc.Value());
    if (rounded != calc.Value())
        calc.Set(TPriceStepKind::psRoundCents, rounded);
}

// Without a meta store, no names or wastage text are read, and the markup bands fail to parse from
// empty text; that fault is kept as an error.
TdmInventoryTools::TdmInventoryTools(THVDataConnector *connector, TdmMetaData *metaData,
                                     QObject *parent)
    : QObject(parent)
    , m_connector(connector)
    , m_metaData(metaData)
    , m_qryProducts(connector->CreateNewQuery(field(kProductSQL)))
    , m_qryClient(connector->CreateNewQuery(field(kClientSQL)))
    , m_qryPriceList(connector->CreateNewQuery(field(kPriceListSQL)))
    , m_qryCost(connector->CreateNewQuery(field(kCostSQL)))
    , m_qryComponents(connector->CreateNewQuery(field(kComponentSQL)))
{
    m_qryProducts->Name = QStringLiteral("qryProducts");
    m_qryClient->Name = QStringLiteral("qryClientPricing");
    m_qryPriceList->Name = QStringLiteral("qryClientPriceList");
    m_qryCost->Name = QStringLiteral("qryCostOfGoods");
    m_qryComponents->Name = QStringLiteral("qryComponents");
    if (m_metaData) {
        m_pricePointNames = FromCommaText(m_metaData->GetMetaString(kPricePointNamesMeta));
        m_wastageText = m_metaData->GetMetaBlobString(kWastageTableMeta);
    }
    LoadDefaultMarkups();
}

TdmInventoryTools::~TdmInventoryTools() = default;

// The flags and messages are reset before each parse, so a successful reload clears an earlier
// fault. The wastage text is the one read at construction; only its parsing is repeated here.
void TdmInventoryTools::LoadDefaultMarkups()
{
    // A faulty setting must not stop the program from starting (the options dialog is where it
    // is mended): the fault is kept and raised when a price needs the setting.
    m_markupsError.clear();
    m_markupsLoaded = false;
    try {
        m_defaultMarkups = ParseDefaultMarkups(
            m_metaData ? m_metaData->GetMetaBlobString(kDefaultMarkupsMeta) : QString());
        m_markupsLoaded = true;
    } catch (const EConvertError &error) {
        m_markupsError = error.message();
    }
    m_wastageError.clear();
    m_wastageTable.clear();
    try {
        m_wastageTable = ParseWastageTable(m_wastageText);
    } catch (const EConvertError &error) {
        m_wastageError = error.message();
    }
}

// Raises the kept parse message for as long as the bands have not loaded.
const TDefaultMarkups &TdmInventoryTools::DefaultMarkups() const
{
    if (!m_markupsLoaded)
        throw EConvertError(m_markupsError);
    return m_defaultMarkups;
}

const std::vector<Currency> &TdmInventoryTools::WastageTable() const
{
    if (!m_wastageError.isEmpty())
        throw EConvertError(m_wastageError);
    return m_wastageTable;
}

namespace {

// The client's pricing row of an open query on it (the special price columns aside); the query
// is closed on a fault.
TClientPricing clientRow(TZQuery &q, const QString &clientID)
{
    // The query is closed before each throw, so a failed price leaves no statement open.
    if (q.IsEmpty()) {
        q.Close();
        throw EInvalidValue(
            QStringLiteral("No pricing is set up for client \"%1\" - the price cannot be worked "
                           "out. Check the patient's pricing options.")
                .arg(clientID));
    }
    TClientPricing client;
    client.ClientID = clientID;
    // These four columns must be non-null, and the error names the first one that is null.
    for (const char *name : {"HI_VALUE", "HI_MARKUP", "LOW_MARKUP", "MARKUPOPTIONS"})
        if (q.FieldByName(field(name)).IsNull()) {
            q.Close();
            throw EInvalidValue(
                QStringLiteral("The pricing of client \"%1\" has no %2 - the price cannot be "
                               "worked out. Check the patient's pricing options.")
                    .arg(clientID, field(name)));
        }
    client.PricePoint = q.FieldByName(QStringLiteral("PricePoint")).AsInteger();
    client.HiValue = q.FieldByName(QStringLiteral("HI_VALUE")).AsCurrency();
    client.HiMarkup = percentOf(q.FieldByName(QStringLiteral("HI_MARKUP")));
    client.LowMarkup = percentOf(q.FieldByName(QStringLiteral("LOW_MARKUP")));
    // The raw doubles are kept beside the four-decimal values for MarkupStored in PriceForClient.
    client.HiMarkupStored = q.FieldByName(QStringLiteral("HI_MARKUP")).AsFloat();
    client.LowMarkupStored = q.FieldByName(QStringLiteral("LOW_MARKUP")).AsFloat();
    client.MarkupOptions = q.FieldByName(QStringLiteral("MARKUPOPTIONS")).AsInteger();
    client.MinMarkup = percentOf(q.FieldByName(QStringLiteral("MINMARKUP")));
    return client;
}

// The special price columns of the current row of a client pricing query.
TClientPriceList::Special specialOf(TZQuery &q)
{
    // PriceForClient ignores a special whose value is zero.
    return {q.FieldByName(QStringLiteral("SPECIAL_TYPE")).AsString(),
            q.FieldByName(QStringLiteral("SPECIAL_VALUE")).AsCurrency(),
            q.FieldByName(QStringLiteral("expiry_date")).AsDate()};
}

} // namespace

TClientPricing TClientPriceList::ForProduct(int productID) const
{
    // Without an entry for the product, the copy keeps Client's own special fields.
    TClientPricing client = Client;
    const auto found = Specials.constFind(productID);
    if (found != Specials.constEnd()) {
        client.SpecialType = found->Type;
        client.SpecialValue = found->Value;
        client.SpecialExpiry = found->Expiry;
    }
    return client;
}

// Runs one query per call, reading the client and this product's special from its first row.
TClientPricing TdmInventoryTools::clientPricing(const QString &clientID, int productID)
{
    TZQuery &q = *m_qryClient;
    q.Close();
    q.ParamByName(QStringLiteral("productId")).SetValue(productID);
    q.ParamByName(QStringLiteral("CLIENT_ID")).SetValue(clientID);
    q.Open();
    TClientPricing client = clientRow(q, clientID);
    const TClientPriceList::Special special = specialOf(q);
    client.SpecialType = special.Type;
    client.SpecialValue = special.Value;
    client.SpecialExpiry = special.Expiry;
    q.Close();
    return client;
}

const char *TdmInventoryTools::ClientPriceListSQL()
{
    return kPriceListSQL;
}

// Reads the client once, then walks every row, starting at the one clientRow read. Rows without a
// product come from the left join finding no special and are skipped. For a product that appears
// twice, the later row replaces the earlier.
TClientPriceList TdmInventoryTools::ClientPriceList(const QString &clientID)
{
    TZQuery &q = *m_qryPriceList;
    q.Close();
    q.ParamByName(QStringLiteral("CLIENT_ID")).SetValue(clientID);
    q.Open();
    TClientPriceList prices;
    prices.Client = clientRow(q, clientID);
    const TField &product = q.FieldByName(QStringLiteral("PRODUCT_ID"));
    for (; !q.Eof(); q.Next())
        if (!product.IsNull())
            prices.Specials.insert(product.AsInteger(), specialOf(q));
    q.Close();
    return prices;
}

// options is set before pricing, so the caller has it even when pricing then throws.
Currency TdmInventoryTools::ProductSellPrice(int productID, const QString &clientID,
                                             const QString &storeID, int &options,
                                             TPriceExplanation *explanation)
{
    TZQuery &q = *m_qryProducts;
    q.Close();
    q.ParamByName(QStringLiteral("PRODUCTID")).SetValue(productID);
    q.ParamByName(QStringLiteral("STOREID")).SetValue(storeID);
    q.Open();
    if (q.IsEmpty())
        throw EInvalidValue(
            QStringLiteral("Product %1 is not held in store \"%2\" - it has no price there")
                .arg(productID)
                .arg(storeID));
    options = q.FieldByName(QStringLiteral("OPTIONS")).AsInteger();
    const TProductPricing product = productPricing(q);
    // Closed at once: an open statement would hold a read lock on the file while the
    // pharmacist works on, keeping a second copy of the program from saving.
    q.Close();
    return sellPrice(product, clientID, explanation);
}

TProductPricing TdmInventoryTools::productPricing(TDataSet &dsProduct)
{
    TProductPricing product;
    product.ProductID = dsProduct.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger();
    // Built once on first use from the price point field names.
    static const QString priceOut[4] = {
        TPricePoints::PricePointFieldName(1), TPricePoints::PricePointFieldName(2),
        TPricePoints::PricePointFieldName(3), TPricePoints::PricePointFieldName(4)};
    for (int i = 0; i < 4; ++i)
        product.PriceOut[i] = dsProduct.FieldByName(priceOut[i]).AsCurrency();
    product.CostOfGoods = dsProduct.FieldByName(QStringLiteral("COSTOFGOODS")).AsCurrency();
    product.OverridePrice = dsProduct.FieldByName(QStringLiteral("OVERIDE_PR")).AsCurrency();
    return product;
}

// clientFilter is used as the client id for the pricing query.
Currency TdmInventoryTools::ProductSellPrice(TDataSet &dsProduct, const QString &clientFilter,
                                             TPriceExplanation *explanation)
{
    return sellPrice(productPricing(dsProduct), clientFilter, explanation);
}

// Uses a price list loaded in advance, so it runs no query; it fits lists that price many rows.
Currency TdmInventoryTools::ProductSellPrice(TDataSet &dsProduct, const TClientPriceList &prices,
                                             TPriceExplanation *explanation) const
{
    const TProductPricing product = productPricing(dsProduct);
    return priceFor(product, prices.ForProduct(product.ProductID), explanation);
}

Currency TdmInventoryTools::sellPrice(const TProductPricing &product, const QString &clientID,
                                      TPriceExplanation *explanation)
{
    return priceFor(product, clientPricing(clientID, product.ProductID), explanation);
}

// Prices as of the current date. The band getter reads DefaultMarkups only if the price-point path
// needs bands.
Currency TdmInventoryTools::priceFor(const TProductPricing &product, const TClientPricing &client,
                                     TPriceExplanation *explanation) const
{
    TPriceCalc calc(explanation);
    PriceForClient(
        product, client, [this]() -> const TDefaultMarkups & { return DefaultMarkups(); },
        m_pricePointNames, QDate::currentDate(), calc);
    return calc.Value();
}

Currency TdmInventoryTools::RepackedProductPrice(const TRepackRequest &repackRequest,
                                                 TPriceExplanation *explanation) const
{
    // An explanation carries on from the whole-pack price it explains; one that does not end
    // at that price (or is new) starts from it.
    TPriceCalc calc(explanation, repackRequest.BasePrice);
    if (calc.Value() != repackRequest.BasePrice)
        calc.Set(TPriceStepKind::psPricePoint, repackRequest.BasePrice);
    const bool partPack =
        repackRequest.OrigPackSize > repackRequest.NewPackSize && repackRequest.NewPackSize > 0;
    static const std::vector<Currency> noTable;
    // The wastage table is fetched only for a wastage part pack, so a faulty table raises only
    // there.
    RepackPrice(repackRequest,
                partPack && !repackRequest.CustomWasteMarkup ? WastageTable() : noTable, calc);
    return calc.Value();
}

// Returns no value when no component contributes a cost. For example, 2 units of a component
// costing 10.00 in packs of 100 add 10.00 × 2 / 100 = 0.20.
std::optional<Currency> TdmInventoryTools::ComponentCost(int productID, const QString &storeID)
{
    TZQuery &q = *m_qryComponents;
    q.Close();
    q.ParamByName(QStringLiteral("PRODUCT_ID")).SetValue(productID);
    q.ParamByName(QStringLiteral("STORE_ID")).SetValue(storeID);
    q.Open();
    std::optional<Currency> total;
    const TField &units = q.FieldByName(QStringLiteral("UNITS"));
    const TField &cost = q.FieldByName(QStringLiteral("COSTOFGOODS"));
    const TField &packSize = q.FieldByName(QStringLiteral("PACKSIZE"));
    for (q.First(); !q.Eof(); q.Next()) {
        // A component without a holding or a pack size adds nothing (it has no unit cost).
        if (cost.IsNull() || packSize.AsInteger() <= 0)
            continue;
        // units x cost / pack size in one step, so the unit cost is not rounded on its own.
        total = total.value_or(Currency()) +
                cost.AsCurrency().MulDiv(units.AsCurrency().raw(),
                                         Currency::kScale * packSize.AsInteger());
    }
    q.Close();
    return total;
}

// The cost method, pack size and build quantity come from the product row, and the rest from the
// holding and supplier row, which may be missing and leaves those facts at their defaults. The
// discount is applied as a negative markup on the cost per unit. Component costs are queried only
// for auto-build products.
Currency TdmInventoryTools::CostOfGoods(TDataSet &dsProducts, Currency newVendorCost)
{
    const int productID = dsProducts.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger();
    const QString storeID = dsProducts.FieldByName(QStringLiteral("STORE_ID")).AsString();
    TCostFacts facts;
    facts.Method = dsProducts.FieldByName(QStringLiteral("ACTIVE_COST")).AsInteger();
    facts.PackSize = dsProducts.FieldByName(QStringLiteral("PACKSIZE")).AsInteger();
    facts.BuildQty = dsProducts.FieldByName(QStringLiteral("BUILD_QTY")).AsInteger();

    TZQuery &q = *m_qryCost;
    q.Close();
    q.ParamByName(QStringLiteral("ProductID")).SetValue(productID);
    q.ParamByName(QStringLiteral("StoreID")).SetValue(storeID);
    q.Open();
    if (!q.IsEmpty()) {
        const Currency discount = percentOf(q.FieldByName(QStringLiteral("DISCOUNT")));
        facts.VendorCost =
            q.FieldByName(QStringLiteral("COSTPERUNIT")).AsCurrency().Markup(-discount);
        facts.LastCost = q.FieldByName(QStringLiteral("LAST_COST")).AsCurrency();
        facts.StockBalance = q.FieldByName(QStringLiteral("STOCK_BAL")).AsLargeInt();
        facts.StockValue = q.FieldByName(QStringLiteral("STOCKVALUE")).AsCurrency();
        facts.CurrentCost = q.FieldByName(QStringLiteral("COSTOFGOODS")).AsCurrency();
    }
    q.Close();
    if (facts.Method == cmAutoBuild)
        facts.ComponentCost = ComponentCost(productID, storeID);
    return CostOfGoodsByMethod(facts, newVendorCost);
}

} // namespace corvane
