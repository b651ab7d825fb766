#pragma once

#include "data/AllergyMatcher.h"
#include "data/DataModule.h"
#include "data/MacroQuery.h"

#include <QStringList>

#include <memory>

namespace corvane {

class THVDataConnector;
struct TClientPriceList;

// What the product selector searches with: the criteria rows (an empty store, vendor or client
// stands for all values) and the typed values of its one-row grid, in column order: ID #, name
// start, vendor (not typed), manufacturer, form, strength, pack size, unit size.
struct TProductSearch
{
    QString Store;
    QString Vendor;
    QString Client;
    bool PreferredOnly = false;
    QStringList UserValues;
};

// The product selector's search: products held by a store, found by the start of their brand or
// generic name and optional manufacturer, form, strength, pack and unit size (or by their ID
// alone), in name order with preferred brands first within a generic, and with a client's price
// for one pack when a client is known, and (ALLERGY) "ALLERGY" on the products an allergy of that
// patient stops, "CAUTION" on those it cautions against. Typed values never reach the statement as
// SQL: names are quoted prefix patterns that match literally, and numbers are checked to be
// numbers.
class TdmProductSelector : public THVDataModule
{
    Q_OBJECT

public:
    enum UserValue {
        uvProductID,
        uvName,
        uvVendor,
        uvManufact,
        uvForm,
        uvStrength,
        uvPackSize,
        uvUnitSize
    };

    explicit TdmProductSelector(THVDataConnector *connector, QObject *parent = nullptr);
    ~TdmProductSelector() override;

    TZMacroQuery qryProds;

    QString ClientFilter() const { return FClientFilter; }
    // The rows come from the view with one row per product and store either way.
    void SetDataSetSQL(bool allStores);
    // Runs the search in order of the column aOrder ("BRAND" or "GENERIC"). EInvalidValue for
    // a typed number that is not one, or another order.
    void DoProductSearch(const TProductSearch &search, const QString &aOrder);

private:
    QString FClientFilter;
    TAllergyMatcher m_allergies;
    // The client's pricing, read once for the rows of a search when the first is priced.
    std::unique_ptr<TClientPriceList> m_prices;
};

} // namespace corvane
