#pragma once

#include "forms/BaseForms.h"

#include <memory>

class QCheckBox;
class QTabWidget;
class QTableView;
class QToolButton;

namespace corvane {

class TDataSource;
class TDBComboBox;
class TDBEdit;
class TdmGenerics;
class TdmProducts;
class TframePricePoints;
class TqnCheckListBox;

// One product of one store: names and generic, barcodes, options, pack contents, the four
// price points with their vendor cost and markup basis, the product's classifications and
// vendor, and the products it is built from. Edits the products data module's edit record
// (and its components), saved together.
class TfrmProductDialog : public THVAdvancedDBForm
{
    Q_OBJECT

public:
    TfrmProductDialog(QWidget *parent, TdmProducts *products);
    ~TfrmProductDialog() override;

    // Opens the product in the store and runs the dialog; true when it was saved. The edit
    // record is closed afterwards, whatever happened.
    static bool ShowMySelf(TdmProducts *products, int productID, const QString &storeID);

    TdmGenerics &Generics() const { return *FdmGenerics; }
    TframePricePoints *PricePoints() const { return m_pricePoints; }
    TqnCheckListBox *clbOptions() const { return m_options; }
    QCheckBox *edMarkupCalcMethod() const { return m_markupBasis; }
    TDBEdit *GenericEdit() const { return m_generic; }
    QTabWidget *Pages() const { return m_pages; }
    QTableView *gridComponents() const { return m_components; }

    // The buttons' work, callable without clicking.
    void PROD_FORMButtonClick();
    void DOSE_FORMButtonClick();
    void GenericButtonClick();
    void bAddGenericClick();
    void BARCODEButtonClick();
    void AddComponent();
    void DeleteComponent();
    // "BREAKABLE" and "PREFERRED" in the status bar, from the ticked options.
    void RefreshFlags();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildDetailsPage();
    QWidget *buildClassificationsPage();
    QWidget *buildComponentsPage();
    void clbOptionsClickCheck();
    void edMarkupCalcMethodClick();
    void writeMarkupBasis(bool onPricePoint1);
    void highlightGeneric();

    TdmProducts *m_products;
    std::unique_ptr<TdmGenerics> FdmGenerics;
    QString FStoreFilter;
    TDataSource *m_componentSource;
    QTabWidget *m_pages = nullptr;
    TDBEdit *m_generic = nullptr;
    TDBEdit *m_brand = nullptr;
    TDBEdit *m_prodForm = nullptr;
    TDBEdit *m_barcode = nullptr;
    TqnCheckListBox *m_options = nullptr;
    TframePricePoints *m_pricePoints = nullptr;
    QCheckBox *m_markupBasis = nullptr;
    QTableView *m_components = nullptr;
    bool m_shown = false;
};

} // namespace corvane
