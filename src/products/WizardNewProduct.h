#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace corvane {

class TDataSet;
class TDataSource;
class TDBComboBox;
class TDBEdit;
class TdmGenerics;
class TdmProductWizard;
class TframePricePoints;
class TInputSnapshot;

// The new product wizard: the product's names, then its contents and packaging, then its
// selling prices. Next moves on once the page is complete; Finish saves the product with its
// holding in the active store.
class TfrmWizardNewProduct : public QDialog
{
    Q_OBJECT

public:
    enum Page { pgNames, pgDetails, pgSelling };

    explicit TfrmWizardNewProduct(QWidget *parent = nullptr);
    ~TfrmWizardNewProduct() override;

    // Runs the wizard; true and the new product's key when the product was saved.
    static bool ShowMySelf(int &productID, QWidget *parent = nullptr);

    TdmProductWizard &DataModule() const { return *FDataModule; }
    TdmGenerics &Generics() const { return *FdmGenerics; }
    TDataSet &Record() const;
    // Appends the new product and binds the pages to it.
    void Start();

    int CurrentPage() const;
    void SetPage(int page);
    // The page's required entries are all filled in.
    bool PageComplete() const;
    void UpdateButtons();
    void Next();
    void Back();
    // Saves the product; true when it was saved (the wizard then closes with OK).
    bool Finish();

    QPushButton *btnBack() const { return m_back; }
    QPushButton *btnNext() const { return m_next; }
    QPushButton *btnFinish() const { return m_finish; }
    QPushButton *btnCancel() const { return m_cancel; }
    QComboBox *GenericEdit() const { return m_generic; }
    QToolButton *bAddGeneric() const { return m_addGeneric; }
    QCheckBox *cbMarkupOnPoint1() const { return m_markupBasis; }
    TDBEdit *CustomSize() const { return m_customSize; }
    QLabel *DescriptionLabel() const { return m_description; }
    TDBComboBox *SizeUnits() const { return m_sizeUnits; }
    TframePricePoints *PricePoints() const { return m_pricePoints; }

    // "+": asks for a new generic's name and adds it.
    void AddGeneric();
    void PROD_FORMButtonClick();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    QWidget *buildNamesPage();
    QWidget *buildDetailsPage();
    QWidget *buildSellingPage();
    void loadGenerics();
    void genericTextChanged(const QString &text);
    void genericEditingFinished();
    void sizeUnitsChanged();
    void markupBasisClicked();
    void writeMarkupBasis(bool onPricePoint1);
    void commitEdits();

    std::unique_ptr<TdmProductWizard> FDataModule;
    std::unique_ptr<TdmGenerics> FdmGenerics;
    // What the wizard showed when it opened: typing since then is not lost without asking.
    std::unique_ptr<TInputSnapshot> m_unchanged;
    TDataSource *m_source;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_pageTitle = nullptr;
    TDBEdit *m_brand = nullptr;
    QComboBox *m_generic = nullptr;
    QToolButton *m_addGeneric = nullptr;
    TDBEdit *m_packSize = nullptr;
    TDBEdit *m_prodForm = nullptr;
    TDBEdit *m_unitSize = nullptr;
    TDBComboBox *m_sizeUnits = nullptr;
    TDBEdit *m_unitStrength = nullptr;
    TDBEdit *m_customSize = nullptr;
    QLabel *m_description = nullptr;
    TDBEdit *m_cost = nullptr;
    QCheckBox *m_markupBasis = nullptr;
    TframePricePoints *m_pricePoints = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_finish = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_loadingGeneric = false;
};

} // namespace corvane
