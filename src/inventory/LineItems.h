#pragma once

#include "inventory/PricePoints.h"
#include "utils/Currency.h"

#include <QString>
#include <QStringList>

namespace corvane {

class TDataSet;
class TField;
class TPriceExplanation;
class TdmInventoryTools;

// A fixed number of text options kept as one text: the options joined by ";", an option with
// blanks, quotes or ";" written in double quotes with its quotes doubled.
class TStringOptions
{
public:
    explicit TStringOptions(int optionCount);
    virtual ~TStringOptions() = default;

    QString GetOption(int option) const { return m_strings.value(option); }
    QString GetOption(const QString &options, int index);
    void SetOption(int option, const QString &value);
    // A longer text keeps its extra options.
    void LoadOptions(const QString &options);
    QString GetOptions() const;
    // Null when every option is empty, otherwise the text.
    void SaveOptions(TField &field) const;

private:
    void padOptions();
    QStringList m_strings;
    int m_stringCount;
};

enum class TSalesItemOptionType { optItemName, optItemDesc, optItemNote };

// Pricing and options of a line item (a script line). The line dataset carries PRODUCT_ID,
// OPTIONS, SOURCEPACKSIZE, GLASSET_ID and ITEMOPTIONS.
class TLineItemFunctions : public TStringOptions
{
public:
    TLineItemFunctions(TdmInventoryTools &tools, TDataSet *dataSet, int optionCount);

    // The price of one pack of the product for the client in the store. 0 for no product;
    // EInvalidValue "Cannot add this product - it has a ZERO price and may not be setup
    // correctly" when the price is 0 and the product's price may not be varied.
    static Currency ProductPackPrice(TdmInventoryTools &tools, int productID,
                                     const QString &clientID, const QString &storeID,
                                     TPriceExplanation *explanation = nullptr);
    Currency ProductPackPrice(const TProductRequest &productRequest,
                              TPriceExplanation *explanation = nullptr);
    // The line's own product.
    Currency ProductPackPrice(const QString &clientID, const QString &storeID,
                              TPriceExplanation *explanation = nullptr);

    QString GetLineOption(TSalesItemOptionType type);
    QString GetUserDefOption(TSalesItemOptionType type, const QString &defaultField);
    void SetItemName(const QString &itemName);
    void SetItemDesc(const QString &desc);
    void SaveOptions();

    bool IsUserDefinedItem() const;
    bool IsUserVariablePacksize() const;
    bool IsUserVariablePrice() const;
    static bool IsUserVariablePrice(int options) { return (options & 2) != 0; }
    bool IsInventoriedItem() const;
    int Options() const { return m_options; }

private:
    Currency getProductPrice(int productID, const QString &clientID, const QString &storeID,
                             int productOptions, bool keepOptions, TPriceExplanation *explanation);
    int lineOptions() const;

    TdmInventoryTools &m_tools;
    TDataSet *m_dataSet;
    int m_options = 0;
};

// The pack price of a product for a client in a store.
Currency ProductPackPrice(TdmInventoryTools &tools, const QString &clientID, const QString &storeID,
                          int productID, TPriceExplanation *explanation = nullptr);

} // namespace corvane
