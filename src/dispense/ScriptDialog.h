#pragma once

#include "forms/BaseForms.h"
#include "reportengine/ReportManagerLink.h"

#include <QStringList>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class QWidget;

namespace corvane {

class TDataSource;
class TDBComboBox;
class TDBCheckBox;
class TDBDateEdit;
class TDBEdit;
class TDBQNTextMemo;
class TdmDispense;
class TField;
class TqnCheckListBox;
struct TProductRequest;

// What opens the script dialog: a script to show, or a patient to start a new script for.
struct TScriptRequest
{
    QString PatientID;
    int ScriptID = 0;
    // -1: the new script records a repeat dispensed from another pharmacy; above 0: the own
    // repeat of that number is dispensed (staged, and written only when saved).
    int RepeatID = 0;
    QString Store;
    QString AccountID;
    QString MemberID;
};

// One script: the product with its pack size, number of packs and pack price, directions,
// script type and options, beside the patient's particulars, allergies and the script's totals.
// It edits the dispensing data module's edit query; the caller decides whether the dialog saves
// in a transaction of its own. A product whose generic the patient is allergic to is taken only
// when the pharmacist confirms, and that decision is kept with the script.
class TfrmScriptDialog : public THVAdvancedDBForm
{
    Q_OBJECT

public:
    TfrmScriptDialog(QWidget *parent, TdmDispense *dispense);
    ~TfrmScriptDialog() override;

    static bool ShowMySelf(TdmDispense *dispense, int scriptID, const QString &patientID,
                           bool useTransaction, bool outsideRepeat);
    static bool ShowMySelf(TdmDispense *dispense, const TScriptRequest &request,
                           bool useTransaction);

    bool EditAllowed() const { return m_editAllowed; }
    bool UseTransaction() const { return m_useTransaction; }
    void SetUseTransaction(bool use) { m_useTransaction = use; }
    bool OutsideRepeat() const { return m_outsideRepeat; }
    void SetOutsideRepeat(bool outside) { m_outsideRepeat = outside; }

    // The product field's command: the product selector, then TakeProduct.
    void PickProduct();
    // Enter in the product field: a pack's code (EAN-13, UPC-A, GTIN-14, a GS1 element string)
    // or the program's own barcode takes its product and keeps the pack's batch and expiry
    // with the script; an expired pack, a wrong check digit or a code of no product is said
    // in plain words and the field is ready for the next scan; a name opens the selector.
    void TakeTypedProduct(const QString &typed);
    // Copies a picked product into the script, which prices it. A product whose generic the
    // patient is allergic to is taken only when the pharmacist says so. True when taken.
    bool TakeProduct(const TProductRequest &picked);
    // The steps that made the pack price and the totals, in a window of their own.
    void ShowPriceExplanation();
    QString PriceExplanationText() const;
    // The lines of the Warnings page: allergies without an override, the overrides confirmed,
    // the generic's own warnings.
    QStringList WarningLines();

    // The prescriber field's command: the typed code or surname finds the store's doctor (the
    // list of the doctors it fits opens when it fits several); false, after saying why in
    // plain words, when none is found.
    bool TakeDoctor();
    // The list of the store's doctors (F4 in the prescriber field), filtered by the typed text;
    // the highlighted doctor is taken with Enter.
    void PickDoctor();

    // Label and report commands.
    void PrintLabel(TReportExecution action);
    // The multi-part label of the saved script, previewed (a double click on the label panel).
    void PreviewMultiPartLabel();
    void ShowReports();

    // Controls, for the keyboard and for tests.
    QLineEdit *ProductIDBarcode() const { return m_product; }
    QFrame *pnlLabel() const { return m_labelPanel; }
    QToolButton *ProductButton() const { return m_productButton; }
    TDBEdit *SUPPLY() const { return m_supply; }
    TDBEdit *PACKSIZE() const { return m_packSize; }
    TDBEdit *PACKPRICE() const { return m_packPrice; }
    TDBQNTextMemo *DIRECTIONS() const { return m_directions; }
    QPlainTextEdit *PatientNotes() const { return m_patientNotes; }
    TDBComboBox *SCRIPTTYPE() const { return m_scriptType; }
    TqnCheckListBox *ScriptOptions() const { return m_options; }
    TDBEdit *REPEAT_ID() const { return m_repeatID; }
    QLineEdit *DOCTOR_ID() const { return m_doctor; }
    QLabel *DOCTORNAME() const { return m_doctorName; }
    TDBEdit *REPEATS() const { return m_repeats; }
    TDBDateEdit *SCRIPT_DATE() const { return m_scriptDate; }
    QLabel *DispenseDate() const { return m_dispenseDate; }
    TDBEdit *EXTPHARMACY() const { return m_extPharmacy; }
    QTableWidget *gridTotals() const { return m_totals; }
    QPushButton *ExplainButton() const { return m_explain; }
    QPushButton *HistoryButton() const { return m_history; }
    QTabWidget *pcPatientInfo() const { return m_patientInfo; }
    QWidget *tsWarnings() const { return m_warningsPage; }
    QPlainTextEdit *WarningsText() const { return m_warnings; }
    QLabel *lblDrugDetails() const { return m_drugDetails; }
    QLabel *lblAlternateName() const { return m_alternateName; }
    QLabel *ParsedDirs() const { return m_parsedDirs; }
    QAction *actPrintLabel() const { return m_actPrintLabel; }
    QAction *actPreviewLabel() const { return m_actPreviewLabel; }
    QAction *actReports() const { return m_actReports; }
    QAction *actPrintRepeat() const { return m_actPrintRepeat; }
    QAction *actPreviewRepeat() const { return m_actPreviewRepeat; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void AfterApply() override;

private:
    QWidget *buildTop();
    QWidget *buildScriptPanel();
    QWidget *buildProductPanel();
    QWidget *buildSummary();
    QWidget *buildRightPanel();
    void buildToolbar(QWidget *host);

    bool closeQuery(int &modalResult);
    // Puts the allergy question for what the script's product matches and nothing answers yet;
    // false when the pharmacist declines.
    bool confirmPendingAllergies();
    // With the dispensing option on, the pack of a product picked by name (and of a repeat) is
    // scanned before the save that leads to the label: another product or strength is stopped
    // with both named; a skipped check is recorded with the script. False saves nothing.
    bool checkPack();
    bool save(bool userPrompt);
    void showPatientDetails();
    void loadScriptTypesAndOptions();
    void setEditState();
    void setScriptCaption();
    void setPackEditing();
    void refreshDisplay();
    void showDrugDetails();
    void showTotals();
    void showWarnings();
    void updateStatusLabel();
    void updatePrintActions();
    void optionClicked(int index);
    void scriptTypeChanged();
    void dataChange(TField *field);
    void showProduct();
    void showDoctor();
    bool isNewScript() const;
    // The typed directions as they will be stored: sig codes spelt out, and when that is longer
    // than a label holds, cut at a whole word if the pharmacist agrees. False keeps the typing.
    bool directionsToStore(QString &text);

    TdmDispense *m_dispense;
    TDataSet *m_script;
    TDataSource *m_patientSource;
    TDataSource *m_allergySource;
    bool m_editAllowed = false;
    bool m_useTransaction = true;
    bool m_outsideRepeat = false;
    bool m_shown = false;
    bool m_pickingProduct = false;
    bool m_packToCheck = false;

    QLabel *m_patientName = nullptr;
    QLabel *m_patientID = nullptr;
    QLabel *m_patientAge = nullptr;
    QLabel *m_allergyBanner = nullptr;
    QLabel *m_patientAddress = nullptr;
    QStringList m_patientFieldNames;
    QList<QLabel *> m_patientFields;
    QLabel *m_pharmacist = nullptr;
    TDBDateEdit *m_scriptDate = nullptr;
    TDBEdit *m_store = nullptr;
    QPlainTextEdit *m_patientNotes = nullptr;
    TDBComboBox *m_scriptType = nullptr;
    QWidget *m_top = nullptr;
    QWidget *m_scriptPanel = nullptr;
    QWidget *m_productPanel = nullptr;
    TDBEdit *m_ward = nullptr;
    QLabel *m_wardName = nullptr;
    QLineEdit *m_doctor = nullptr;
    QLabel *m_dispenseDate = nullptr;
    bool m_takingDoctor = false;
    QLabel *m_doctorName = nullptr;
    TqnCheckListBox *m_options = nullptr;
    TDBEdit *m_repeatID = nullptr;
    TDBEdit *m_extPharmacy = nullptr;
    QLineEdit *m_product = nullptr;
    QFrame *m_labelPanel = nullptr;
    QToolButton *m_productButton = nullptr;
    TDBEdit *m_supply = nullptr;
    TDBEdit *m_packSize = nullptr;
    TDBEdit *m_packPrice = nullptr;
    TDBEdit *m_repeats = nullptr;
    QLabel *m_dispenseCount = nullptr;
    QLabel *m_linkedScript = nullptr;
    TDBQNTextMemo *m_directions = nullptr;
    QTableWidget *m_totals = nullptr;
    QPushButton *m_explain = nullptr;
    QPushButton *m_history = nullptr;
    QComboBox *m_taxCodes = nullptr;
    TDBCheckBox *m_wardCharge = nullptr;
    QLabel *m_drugDetails = nullptr;
    QLabel *m_alternateName = nullptr;
    QLabel *m_rxDr = nullptr;
    QLabel *m_parsedDirs = nullptr;
    QLabel *m_labelPatient = nullptr;
    QTabWidget *m_patientInfo = nullptr;
    QWidget *m_warningsPage = nullptr;
    QPlainTextEdit *m_warnings = nullptr;
    QTableView *m_allergies = nullptr;
    QAction *m_actReports = nullptr;
    QAction *m_actPrintLabel = nullptr;
    QAction *m_actPreviewLabel = nullptr;
    QAction *m_actPrintRepeat = nullptr;
    QAction *m_actPreviewRepeat = nullptr;
};

} // namespace corvane
