#pragma once

#include "inventory/PricePoints.h"
#include "reports/CriteriaForm.h"
#include "utils/Gs1.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace corvane {

class TDataSource;
class TDBGridModel;
class TdmProductSelector;
class THVDataConnector;
class TProductLookupMgr;

// The dialog through which a product is chosen: the start of a brand or generic name and
// optional manufacturer, form, strength, pack or unit size are typed in one row, Enter finds,
// and Enter (or a double click) in the list picks the highlighted product. A pack's code
// scanned (or typed) where the name goes, ended by Enter, picks its product at once. Criteria at
// the left: item order, store, vendor, client (whose price for one pack is shown) and the preferred
// filter. Ctrl+O toggles the order, Ctrl+P the preferred filter; Escape clears the search, or
// cancels when nothing is listed.
struct TProductScan;

// Says in plain words why a scanned code took no product: an expired pack as a warning, a
// wrong check digit or a code of no product as information.
void TellScanRefusal(const TProductScan &scan);

class TfrmProductSelector : public TfrmCriteriaForm
{
    Q_OBJECT

public:
    // Options: bit 1 starts with the preferred filter in force, bit 2 in generic-name order;
    // 0 takes the pharmacy's setting.
    TfrmProductSelector(const TProductRequest &request, THVDataConnector *connector,
                        QWidget *parent = nullptr);
    ~TfrmProductSelector() override;

    // Shows the dialog; on Select fills the request from the chosen product (context: the
    // module asking, which decides its tax codes) and returns true.
    static bool ShowProductSelector(TProductRequest &request, const QString &context = {},
                                    QWidget *parent = nullptr);
    // The chosen product's ID, or 0.
    static int ShowProductSelector(const QString &store, const QString &clientID, int options);

    void ChangeOrder(bool brandName);
    void Reset();
    void Find();
    // The list is open, not empty and has a current row.
    bool CanSelect();
    void Select();
    // What the code of the pack picked by scanning said; null when picked by name.
    const TScannedPack *ScannedPack() const { return m_packScanned ? &m_scannedPack : nullptr; }

    QTableWidget *UserValues() const { return m_userValues; }
    QTableView *ResultGrid() const { return m_results; }
    TdmProductSelector &DataModule() const { return *m_data; }
    bool BrandOrder() const { return m_brandOrder; }
    bool PreferredFilter() const;
    void TogglePreferred();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void defineCriteria();
    void criteriaChanged();
    void updateSelect();
    void showOtherName();

    TProductRequest m_request;
    TScannedPack m_scannedPack;
    bool m_packScanned = false;
    int m_options = 0;
    bool m_brandOrder = true;
    std::unique_ptr<TdmProductSelector> m_data;
    std::unique_ptr<TDataSource> m_source;
    // The criteria's lookups (the vendor row's).
    std::unique_ptr<TProductLookupMgr> m_lookups;
    TDBGridModel *m_model = nullptr;
    QTableWidget *m_userValues = nullptr;
    QTableView *m_results = nullptr;
    QLabel *m_otherCaption = nullptr;
    QLineEdit *m_otherName = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_select = nullptr;
};

} // namespace corvane
