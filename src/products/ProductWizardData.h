#pragma once

#include "data/DataModule.h"
#include "data/Query.h"
#include "inventory/PricePoints.h"

#include <memory>

namespace corvane {

class TdmMain;

// The one new product of the new product wizard: its defaults, the same checks as the product
// dialog's record, and its insert, which makes the product, its vendor price and its holding
// in the active store in one go. The product's key is drawn when it is saved, inside the
// saving transaction: a wizard that is cancelled takes none, and two workstations saving at
// the same time never get the same one.
class TdmProductWizard : public THVDataModule
{
    Q_OBJECT

public:
    explicit TdmProductWizard(TdmMain *main, QObject *parent = nullptr);
    ~TdmProductWizard() override;

    TZQuery qryProductsWizard;
    TZUpdateSQL updProduct;

    TPricePoints &PricePointEngine() const { return *FPricePoints; }

    // Opens the empty record, appends the new product and fills its defaults for the active
    // store. It has no key until it is saved.
    void NewProduct();
    // Writes a new internal barcode into the record.
    void NewBarcode();
    // How the product will be described: strength, size, form and pack size.
    QString Description() const;
    // The key of the product saved last, or 0 before a save.
    int SavedProductID() const { return m_savedProductID; }
    // The store the product is made for.
    QString StoreID() const { return m_storeID; }

private:
    void defineFields();
    bool beforeInsert();
    // Refuses (EInvalidValue) a form code that is not in the forms list ("PF"); an empty code
    // passes.
    void checkForm(const QString &form) const;

    TdmMain *m_main;
    std::unique_ptr<TPricePoints> FPricePoints;
    QString m_storeID = QStringLiteral("00");
    int m_pendingProductID = 0;
    int m_savedProductID = 0;
    bool m_fillingDefaults = false;
};

} // namespace corvane
