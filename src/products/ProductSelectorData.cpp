/*
 * Holds qryProds, a read-only query over a macro SQL statement, for the product selector. The
 * constructor defines the stored fields and hooks that price each row for the client and flag
 * allergies. SetDataSetSQL sets the column list and table and adds the two calculated fields.
 * DoProductSearch resets every condition macro to the true expression "0=0", sets the ones the
 * search fills, chooses the ordering and opens the query.
 */
#include "products/ProductSelectorData.h"

#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "products/FieldDefs.h"

#include "data/DataConnector.h"
#include "forms/SearchQuery.h"
#include "inventory/InventoryTools.h"
#include "reportengine/SqlFragments.h"
#include "utils/Exceptions.h"

namespace corvane {

namespace {

// Must equal the bit the dialog uses to colour preferred rows.
constexpr int kPreferredBrand = 16;

// The status is compared trimmed: a stored "I" is inactive however the code is padded.
const char *const kSearchSQL =
    "SELECT ^MA_COLUMNS from ^MA_TABLE P WHERE trim(STATUS) <> 'I' and ^MA_PRODUCT_ID and "
    "^MA_STORE_ID and ^MA_PROD_FORM and ^MA_STRENGTH and ^MA_PACKSIZE and ^MA_UNIT_SIZE and "
    "^MA_BRAND and ^MA_MANUFACT and ^MA_VENDOR_ID and ^MA_PREFERRED ORDER By ^MA_ORDER";

using enum TFieldType;

// The stored fields only; PACKPRICE and ALLERGY are added as calculated fields in SetDataSetSQL.
const TFieldDef kFields[] = {
    {"PRODUCT_ID", ftLargeint},
    {"GENERIC_ID", ftLargeint},
    {"BARCODE", ftString, 26},
    {"APN", ftString, 26},
    {"GENERIC", ftString, 60},
    {"BRAND", ftString, 60},
    {"PROD_FORM", ftString, 24},
    {"PACKSIZE", ftLargeint},
    {"SIZE_UNITS", ftString, 16},
    {"UNIT_SIZE", ftFloat},
    {"UNIT_STRN", ftFloat},
    {"STRN_UNITS", ftString, 16},
    {"DOSE_STRENGTH", ftString, 25},
    {"SCHEDULE", ftString, 4},
    {"MANUFACT", ftString, 8},
    {"OPTIONS", ftSmallint},
    {"STORE_ID", ftString, 10},
    {"STOCK_BAL", ftFloat},
    {"COM_STOCK", ftFloat},
    {"STATUS", ftString, 4},
    {"PRICEOUT_1", ftCurrency},
    {"PRICEOUT_2", ftCurrency},
    {"PRICEOUT_3", ftCurrency},
    {"PRICEOUT_4", ftCurrency},
    {"COSTOFGOODS", ftCurrency},
    {"OVERIDE_PR", ftCurrency},
    {"DEFAULT_TAXCODES", ftString, 22},
    {"DIS_TAXCODES", ftString, 22},
    {"HIRE_TAXCODES", ftString, 22},
    {"SUPPLIER", ftString, 10},
    {"VENDOR_ID", ftString, 10},
    {"NETTUNITCOST", ftString, 510},
    {"MINORDERQTY", ftSmallint},
    {"OUTER_SIZE", ftSmallint},
    {"BUILD_QTY", ftSmallint},
    {"CUSTOMSIZE", ftString, 50},
};

// Reads a typed value trimmed, or empty when the list is shorter than the index. This is how a
// scanned search's one-value list leaves every other condition unset.
QString cell(const QStringList &values, int index)
{
    return index < values.size() ? values.at(index).trimmed() : QString();
}

QString startsWith(const QString &column, const QString &text)
{
    return column + QStringLiteral(" Like ") + TSearchQuery::LikePrefix(text);
}

} // namespace

using namespace sqlfragments;

TdmProductSelector::TdmProductSelector(THVDataConnector *connector, QObject *parent)
    : THVDataModule(parent)
    , m_allergies(*connector->DatabaseObject())
{
    SetDataConnector(connector);
    qryProds.Name = QStringLiteral("qryProds");
    qryProds.SetConnection(connector->DatabaseObject());
    qryProds.SetMacroChar(QLatin1Char('^'));
    // An unset macro expands to 0=0, so each condition the search does not fill is always true.
    qryProds.SetMacroExprDef(QStringLiteral("0=0"));
    qryProds.SetSQL(QLatin1String(kSearchSQL));
    DefineFields(qryProds, kFields);
    qryProds.ReadOnly = true;
    // Each opening prices its rows from the client's pricing as it stands then.
    qryProds.AfterClose = [this](TDataSet &) { m_prices.reset(); };
    qryProds.OnCalcFields = [this](TDataSet &d) {
        // With no client, the price and allergy fields stay empty.
        if (FClientFilter.isEmpty())
            return;
        TdmInventoryTools &tools = RequireScreenContext().InventoryTools();
        // The client's pricing is read once for the whole result, not once a row.
        if (!m_prices)
            m_prices = std::make_unique<TClientPriceList>(tools.ClientPriceList(FClientFilter));
        d.FieldByName(QStringLiteral("PACKPRICE"))
            .SetValue(QVariant::fromValue(tools.ProductSellPrice(d, *m_prices)));
        // The same matcher as the dispensing stop, over the client's allergies.
        const QList<TAllergyMatch> matches =
            m_allergies.Match(int(d.FieldByName(QStringLiteral("GENERIC_ID")).AsLargeInt()));
        // The first match decides: a caution gives "CAUTION", any other match "ALLERGY", and no
        // match leaves the field empty.
        d.FieldByName(QStringLiteral("ALLERGY"))
            .SetValue(matches.isEmpty()              ? QString()
                      : matches.constFirst().Caution ? QStringLiteral("CAUTION")
                                                     : QStringLiteral("ALLERGY"));
    };
    SetDataSetSQL(false);
}

TdmProductSelector::~TdmProductSelector() = default;

void TdmProductSelector::SetDataSetSQL(bool allStores)
{
    Q_UNUSED(allStores);
    qryProds.Close();
    qryProds.MacroByName(QStringLiteral("MA_COLUMNS")).SetAsString(QStringLiteral("P.*"));
    qryProds.MacroByName(QStringLiteral("MA_TABLE"))
        .SetAsString(QStringLiteral("PRODUCTPICKERBYSTORE"));
    // Each field is added only once, since this runs again on every criteria change.
    if (!qryProds.FindField(QStringLiteral("PACKPRICE")))
        qryProds.AddField(QStringLiteral("PACKPRICE"), ftCurrency, 0, TFieldKind::fkCalculated)
            .DisplayLabel = QStringLiteral(" Price");
    if (!qryProds.FindField(QStringLiteral("ALLERGY")))
        qryProds.AddField(QStringLiteral("ALLERGY"), ftString, 7, TFieldKind::fkCalculated)
            .DisplayLabel = QStringLiteral("Allergy");
    // The statement as it will run, with every other macro unset.
    qryProds.ExpandMacros();
}

void TdmProductSelector::DoProductSearch(const TProductSearch &search, const QString &aOrder)
{
    // Normalises the order before checking it, so " generic " is accepted as GENERIC; any other
    // word throws.
    const QString order = aOrder.trimmed().toUpper();
    if (order != QLatin1String("BRAND") && order != QLatin1String("GENERIC"))
        throw EInvalidValue(
            QStringLiteral("Products are listed by brand or generic name, not %1").arg(aOrder));
    // Kept for the calculated fields, which price rows and match allergies for this client.
    FClientFilter = search.Client;
    m_allergies.SetPatient(FClientFilter);
    qryProds.Close();
    // Every condition macro is reset first, so a condition from the previous search cannot linger;
    // only the column list and table are kept.
    const QString unset = qryProds.MacroExprDef();
    for (int i = 0; i < qryProds.MacroCount(); ++i) {
        TParam &macro = qryProds.Macros()[i];
        if (macro.Name() != QLatin1String("MA_COLUMNS") &&
            macro.Name() != QLatin1String("MA_TABLE"))
            macro.SetAsString(unset);
    }
    auto set = [this](const char *macro, const QString &value) {
        qryProds.MacroByName(QLatin1String(macro)).SetAsString(value);
    };
    if (!search.Store.isEmpty())
        set("MA_STORE_ID", Condition(QStringLiteral("STORE_ID ="), QuotedString(search.Store)));
    if (!search.Vendor.isEmpty())
        set("MA_VENDOR_ID", Condition(QStringLiteral("SUPPLIER ="), QuotedString(search.Vendor)));
    if (search.PreferredOnly)
        set("MA_PREFERRED", QStringLiteral("(%1 & OPTIONS) = %1").arg(kPreferredBrand));

    const QStringList &values = search.UserValues;
    const QString productID = cell(values, uvProductID);
    // For example, an ID of "42" with "PAN" typed as the brand gives only PRODUCT_ID = 42, plus
    // the store, vendor and preferred conditions.
    if (!productID.isEmpty()) {
        // An ID finds its product whatever else was typed.
        set("MA_PRODUCT_ID", Condition(QStringLiteral("PRODUCT_ID ="),
                                       IntegerLiteral(productID, QStringLiteral("ID #"))));
    } else {
        set("MA_BRAND", startsWith(order, cell(values, uvName)));
        // Pairs with macroOf by index.
        const std::pair<int, const char *> prefixes[] = {
            {uvForm, "PROD_FORM"}, {uvManufact, "MANUFACT"}, {uvStrength, "DOSE_STRENGTH"}};
        const char *const macroOf[] = {"MA_PROD_FORM", "MA_MANUFACT", "MA_STRENGTH"};
        for (std::size_t i = 0; i < std::size(prefixes); ++i)
            if (const QString typed = cell(values, prefixes[i].first); !typed.isEmpty())
                set(macroOf[i], startsWith(QLatin1String(prefixes[i].second), typed));
        if (const QString typed = cell(values, uvPackSize); !typed.isEmpty())
            set("MA_PACKSIZE", Condition(QStringLiteral("PACKSIZE ="),
                                         IntegerLiteral(typed, QStringLiteral("Pack size"))));
        if (const QString typed = cell(values, uvUnitSize); !typed.isEmpty())
            set("MA_UNIT_SIZE", Condition(QStringLiteral("UNIT_SIZE ="),
                                          NumberLiteral(typed, QStringLiteral("Unit Size"))));
    }
    // Within a generic the preferred brand comes first, unless only preferred brands are shown.
    QString ordering = order;
    // For example, GENERIC order without the filter sorts by "GENERIC,CASE …". With the filter on,
    // every row is already preferred, so the extra key is left off.
    if (order == QLatin1String("GENERIC") && !search.PreferredOnly)
        ordering += QStringLiteral(",CASE WHEN (%1 = (%1 & OPTIONS)) THEN 0 ELSE 1 END")
                        .arg(kPreferredBrand);
    set("MA_ORDER", ordering);
    // Opening runs OnCalcFields for each row, filling PACKPRICE and ALLERGY.
    qryProds.Open();
}

} // namespace corvane
