#pragma once

#include "data/DataModule.h"
#include "data/MacroQuery.h"
#include "data/Query.h"
#include "inventory/PricePoints.h"
#include "utils/Currency.h"

#include <functional>
#include <memory>

namespace corvane {

class TdmMain;

// The events every product record carries, the product dialog's and the new product wizard's
// alike: coded fields checked against their code lists (their details filled in), the barcode,
// the vendor and its reference checked, and the cost of goods and the four price points
// worked out again when the vendor cost, cost method, cost of goods or markup basis changes.
// Fields the record does not have are skipped.
void InstallProductRecordEvents(TDataSet &record, TPricePoints &engine);
// The cost of goods from a vendor unit cost less the vendor discount: by the store's cost
// method for a saved product, the nett cost itself for a new one. The price points follow.
void UpdateProductCostOfGoods(TDataSet &record, Currency costPerUnit);
// The four price points from the cost of goods, point 1 first.
void RecalcProductPricePoints(TDataSet &record, TPricePoints &engine);

// The products of one store: the list the product window browses, one product with its store
// holding being edited (cached until the dialog saves it), and the store holdings, vendor
// prices and components of a product. While the user types, the edited product keeps its coded
// fields checked against the code lists, and a change of vendor, vendor cost, cost method, cost
// of goods or markup basis works out the cost of goods and the four price points again.
class TdmProducts : public THVDataModule
{
    Q_OBJECT

public:
    explicit TdmProducts(TdmMain *main, QObject *parent = nullptr);
    ~TdmProducts() override;

    TZMacroQuery qryProductsBrowse;
    TZQuery qryProductsEdit;
    TZQuery qryStoreHolding;
    TZQuery qryComponents;
    TZQuery qryComponentLookup;
    TZQuery qryVendorPrices;
    TZUpdateSQL updProductsBrowse;
    TZUpdateSQL updStoreProduct;
    TZUpdateSQL updStoreHolding;
    TZUpdateSQL updComponents;

    QString StoreFilter() const { return FStoreFilter; }
    // Lists the products held by this store; an empty store is refused.
    void SetStoreFilter(const QString &value);
    TPricePoints &PricePointEngine() const { return *FPricePoints; }
    // Called after every move in the product list.
    std::function<void(TDataSet &)> AfterProductScroll;

    // Opens one product in a store for editing (in the store of the last edit when storeID is
    // empty).
    void EditProduct(int productID, const QString &storeID);
    QString NewBarcode();
    void OpenStoreHolding(int productID);
    void OpenComponents(int productID);
    // Appends the product as a component of the product being edited; EInvalidValue "Invalid
    // Product ID" when there is no such product.
    void NewProductComponent(int productID);
    void NewProduct();
    // Archives the current product of the list at once (its status becomes "O").
    bool ArchiveProduct();

    // The cost of goods from a vendor unit cost, less the vendor discount, by the store's cost
    // method; then the price points follow.
    void UpdateCostOfGoods(Currency costPerUnit);
    void RecalcPricePoints();

private:
    void setupBrowse();
    void setupEdit();
    void setupHoldingsAndComponents();
    void defineEditFields();
    void checkHireRates();

    TdmMain *m_main;
    QString FStoreFilter;
    std::unique_ptr<TPricePoints> FPricePoints;
};

} // namespace corvane
