#pragma once

#include "forms/PickerForms.h"

#include <memory>

namespace corvane {

class TdmProducts;
class THVModuleClass;

// The "Products" window: the products held by the store, found by typing. From it the
// pharmacist opens a product in the product dialog, adds one with the new product wizard,
// finds one through the product selector, archives one, keeps the generic names and
// previews a report of the list. A pack's code scanned into the search finds its product. The
// window owns its products data module.
class TfrmProducts : public TfrmDBSearchModuleTBX
{
    Q_OBJECT

public:
    explicit TfrmProducts(QWidget *owner, THVModuleClass *moduleOwner = nullptr);
    ~TfrmProducts() override;

    TdmProducts &Products() const { return *m_products; }

    // The commands' work, callable without the actions.
    void AddProduct();
    void EditProduct();
    void ProductPicker();
    void ArchiveProduct();
    void Preview();
    void Generics();

protected:
    void showEvent(QShowEvent *event) override;
    void RunSearch(const QString &text) override;

private:
    TfrmProducts(QWidget *owner, THVModuleClass *moduleOwner,
                 std::unique_ptr<TdmProducts> products);
    void setupGrid();
    void setupActions();
    // Products 1 and 2 belong to the program and are never archived.
    void applyArchiveRule();

    std::unique_ptr<TdmProducts> m_products;
    THVModuleClass *m_moduleOwner;
    bool m_shown = false;
};

} // namespace corvane
