/*
 * Packs a line item's text options into one semicolon-separated string and back, and prices
 * products for sales lines. TStringOptions holds the options as a list that is padded to a fixed
 * count. TLineItemFunctions reads and writes that list through the line's ITEMOPTIONS field and
 * reads the line's OPTIONS bits. It gets prices from TdmInventoryTools, and it refuses a zero
 * price unless the product's options allow a user-entered price. A change made with SetOption
 * reaches the database only through SaveOptions, and GetLineOption reloads the field first.
 */
#include "inventory/LineItems.h"

#include "data/DataSet.h"
#include "inventory/InventoryTools.h"
#include "utils/Exceptions.h"

namespace corvane {

namespace {

const QChar kDelimiter = QLatin1Char(';');

bool needsQuotes(const QString &option)
{
    // An option holding a quote must be quoted, because splitOptions treats any unquoted quote as
    // the start of a quoted run.
    return option.contains(QLatin1Char(' ')) || option.contains(QLatin1Char('"')) ||
           option.contains(kDelimiter);
}

// Inside quotes a doubled quote gives one literal quote, so `a;"b ""c""";` splits into a, `b "c"`
// and an empty last item. Empty text gives no items, while any other text gives one more item than
// it has unquoted delimiters.
QStringList splitOptions(const QString &text)
{
    QStringList items;
    if (text.isEmpty())
        return items;
    QString item;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                    item += text.at(++i);
                else
                    quoted = false;
            } else {
                item += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == kDelimiter) {
            items << item;
            item.clear();
        } else {
            item += c;
        }
    }
    items << item;
    return items;
}

} // namespace

TStringOptions::TStringOptions(int optionCount)
    : m_stringCount(optionCount)
{
    padOptions();
}

void TStringOptions::padOptions()
{
    // This only pads, and never trims, so text with more items than m_stringCount keeps all of
    // them.
    while (m_strings.size() < m_stringCount)
        m_strings << QString();
}

QString TStringOptions::GetOption(const QString &options, int index)
{
    LoadOptions(options);
    return GetOption(index);
}

void TStringOptions::SetOption(int option, const QString &value)
{
    // Writing past the end grows the list, so later saves carry more than m_stringCount items.
    while (m_strings.size() <= option)
        m_strings << QString();
    m_strings[option] = value;
}

void TStringOptions::LoadOptions(const QString &options)
{
    m_strings = splitOptions(options);
    padOptions();
}

QString TStringOptions::GetOptions() const
{
    QStringList written;
    for (const QString &option : m_strings) {
        if (needsQuotes(option)) {
            QString quoted = option;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            written << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            written << option;
        }
    }
    return written.join(kDelimiter);
}

void TStringOptions::SaveOptions(TField &field) const
{
    const QString text = GetOptions();
    // When there are exactly m_stringCount options and every one is empty, the text is only
    // delimiters and the field is stored as null. For a count of 3, ";;" becomes null.
    if (text == QString(std::max(0, m_stringCount - 1), kDelimiter))
        field.SetValue(QVariant());
    else
        field.SetValue(text);
}

TLineItemFunctions::TLineItemFunctions(TdmInventoryTools &tools, TDataSet *dataSet, int optionCount)
    : TStringOptions(optionCount)
    , m_tools(tools)
    , m_dataSet(dataSet)
{}

Currency TLineItemFunctions::getProductPrice(int productID, const QString &clientID,
                                             const QString &storeID, int productOptions,
                                             bool keepOptions, TPriceExplanation *explanation)
{
    // A product ID of 0 returns a zero price without querying.
    if (productID == 0)
        return {};
    int options = 0;
    const Currency price =
        m_tools.ProductSellPrice(productID, clientID, storeID, options, explanation);
    // When keepOptions is set, the product's own option bits replace the caller's, both for
    // m_options and for the zero-price check.
    if (keepOptions) {
        m_options = options;
        productOptions = options;
    }
    if (price.isZero() && !IsUserVariablePrice(productOptions))
        throw EInvalidValue(QStringLiteral(
            "Cannot add this product - it has a ZERO price and may not be setup correctly"));
    return price;
}

Currency TLineItemFunctions::ProductPackPrice(TdmInventoryTools &tools, int productID,
                                              const QString &clientID, const QString &storeID,
                                              TPriceExplanation *explanation)
{
    // A throwaway line with no data set and no options lets the product's own option bits decide
    // the zero-price check.
    TLineItemFunctions line(tools, nullptr, 0);
    return line.getProductPrice(productID, clientID, storeID, 0, true, explanation);
}

Currency TLineItemFunctions::ProductPackPrice(const TProductRequest &request,
                                              TPriceExplanation *explanation)
{
    return getProductPrice(request.ProductID, request.ClientID, request.Store, request.Options,
                           false, explanation);
}

Currency TLineItemFunctions::ProductPackPrice(const QString &clientID, const QString &storeID,
                                              TPriceExplanation *explanation)
{
    // This overload needs a data set, because it reads PRODUCT_ID without checking for null.
    return getProductPrice(m_dataSet->FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger(),
                           clientID, storeID, lineOptions(), false, explanation);
}

int TLineItemFunctions::lineOptions() const
{
    return m_dataSet ? m_dataSet->FieldByName(QStringLiteral("OPTIONS")).AsInteger() : 0;
}

QString TLineItemFunctions::GetLineOption(TSalesItemOptionType type)
{
    // This reloads from the field on each call, which discards any options set but not yet saved.
    LoadOptions(m_dataSet->FieldByName(QStringLiteral("ITEMOPTIONS")).AsString());
    return GetOption(int(type));
}

QString TLineItemFunctions::GetUserDefOption(TSalesItemOptionType type, const QString &defaultField)
{
    if (IsUserDefinedItem())
        return GetLineOption(type);
    return m_dataSet->FieldByName(defaultField).AsString();
}

void TLineItemFunctions::SetItemName(const QString &itemName)
{
    SetOption(int(TSalesItemOptionType::optItemName), itemName);
}

void TLineItemFunctions::SetItemDesc(const QString &desc)
{
    SetOption(int(TSalesItemOptionType::optItemDesc), desc);
}

void TLineItemFunctions::SaveOptions()
{
    TStringOptions::SaveOptions(m_dataSet->FieldByName(QStringLiteral("ITEMOPTIONS")));
}

bool TLineItemFunctions::IsUserDefinedItem() const
{
    return (lineOptions() & 4) != 0;
}

bool TLineItemFunctions::IsUserVariablePacksize() const
{
    // A variable pack size counts only when the source pack holds more than one unit.
    return m_dataSet->FieldByName(QStringLiteral("SOURCEPACKSIZE")).AsInteger() > 1 &&
           (lineOptions() & 8) != 0;
}

bool TLineItemFunctions::IsUserVariablePrice() const
{
    return IsUserVariablePrice(lineOptions());
}

bool TLineItemFunctions::IsInventoriedItem() const
{
    return !m_dataSet->FieldByName(QStringLiteral("GLASSET_ID")).AsString().isEmpty();
}

// This takes the product ID last and passes it on in the order the static overload expects.
Currency ProductPackPrice(TdmInventoryTools &tools, const QString &clientID, const QString &storeID,
                          int productID, TPriceExplanation *explanation)
{
    return TLineItemFunctions::ProductPackPrice(tools, productID, clientID, storeID, explanation);
}

} // namespace corvane
