/*
 * A modal form that creates, edits or repeats one dispensing script, bound to the dispensing
 * module's qryScriptsEdit. ShowMySelf stages the record and runs the form, and the first show
 * fills the banner, types, options, edit state, totals, label preview and warnings from the
 * module's queries. Field changes reported by the data source drive refreshes of pricing,
 * directions, doctor and product text. Product picks pass TScriptService's allergy stop before the
 * product is taken whole. Every save runs one chain: pending directions and typed doctor, allergy
 * confirmation, pack check, then the module's save or apply.
 */
#include "dispense/ScriptDialog.h"

#include "appearance/ExceptionDialog.h"
#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/LookupTools.h"
#include "data/Query.h"
#include "dispense/DispenseReports.h"
#include "dispense/ScriptHistory.h"
#include "dispensecore/Dispense.h"
#include "dispensecore/PackCheck.h"
#include "dispensecore/ScriptService.h"
#include "forms/CommonControls.h"
#include "forms/DBControls.h"
#include "forms/DBGridModel.h"
#include "inventory/AppContext.h"
#include "inventory/PriceExplanation.h"
#include "inventory/PricePoints.h"
#include "inventory/ProductScan.h"
#include "inventory/TaxTables.h"
#include "patients/AddressUnit.h"
#include "platform/Dialogs.h"
#include "products/ProductSelector.h"
#include "shell/ModuleClass.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Product options that free the pack price and the pack size.
constexpr int kPriceMayVary = 2;
// Both are tested as bits of PRODUCTOPTIONS in setPackEditing, and a null PRODUCTOPTIONS enables
// both edits.
constexpr int kBrokenPacksAllowed = 8;
// Sub total, less claim, nett, tax, rounding, total payable.
constexpr int kTotalRows = 6;

// Creates a data-aware control named after its field, so it can be found by object name, and links
// it to the source and field; the parent owns it.
template<typename Control> Control *bound(QWidget *parent, TDataSource *source, const char *field)
{
    auto *control = new Control(parent);
    control->setObjectName(QLatin1String(field));
    control->DataLink().SetDataSource(source);
    control->DataLink().SetDataField(QLatin1String(field));
    return control;
}

// The label takes the buddy's current parent, so the buddy must already sit under its final
// parent; the buddy is where the label's mnemonic sends the focus.
QLabel *buddyLabel(const QString &caption, QWidget *buddy)
{
    auto *label = new QLabel(caption, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

// A display-only label whose text can be selected and copied with the mouse.
QLabel *valueLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Gives the field's display text, or an empty string when the dataset is closed or has no such
// field, so callers never have to test for either case.
QString fieldText(const TDataSet &data, const char *name)
{
    if (!data.Active())
        return {};
    const TField *field = data.FindField(QLatin1String(name));
    return field ? field->DisplayText() : QString();
}

} // namespace

// Builds the whole form around the module's qryScriptsEdit; no record values are read here, only
// in showEvent once the query is open.
TfrmScriptDialog::TfrmScriptDialog(QWidget *parent, TdmDispense *dispense)
    : THVAdvancedDBForm(parent, dispense)
    , m_dispense(dispense)
    , m_script(&dispense->qryScriptsEdit)
    , m_patientSource(new TDataSource(this))
    , m_allergySource(new TDataSource(this))
{
    setObjectName(QStringLiteral("frmScriptDialog"));
    setWindowTitle(QStringLiteral("Script"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    dispense->ValidateBeforeSave = true;
    // The form's own source follows the script, while the patient and allergy queries each get a
    // source owned by the form.
    SetDataSet(m_script);
    m_patientSource->SetDataSet(&dispense->qryPatients);
    m_allergySource->SetDataSet(&dispense->qryAllergies);

    // The top banner goes above three columns (product and script panels, totals, then label and
    // patient tabs), stretched 5:3:4; every control exists before SetTabOrder below.
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    buildToolbar(ClientArea());
    auto *body = new QWidget(ClientArea());
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->addWidget(buildTop());
    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(buildProductPanel());
    left->addWidget(buildScriptPanel(), 1);
    columns->addLayout(left, 5);
    columns->addWidget(buildSummary(), 3);
    columns->addWidget(buildRightPanel(), 4);
    bodyLayout->addLayout(columns, 1);
    layout->addWidget(body, 1);

    // The buttons keep their own width at the right of the bar.
    if (auto *bar = qobject_cast<QBoxLayout *>(tbxSave()->parentWidget()->layout()))
        bar->insertStretch(bar->indexOf(STATUS()) + 1, 1);
    tbxSave()->setText(QStringLiteral("&Save"));
    tbxSave()->setToolTip(QStringLiteral("Save the script (Ctrl+S)"));
    // Apply saves as Save does, and tells a refused repeat in the same plain words.
    disconnect(tbxApply(), &QPushButton::clicked, this, nullptr);
    // save(false) runs without a prompt, and AfterApply and MarkUnchanged run only when it
    // succeeds, so a refused save leaves the form's changed state as it was.
    connect(tbxApply(), &QPushButton::clicked, this, [this] {
        if (save(false)) {
            AfterApply();
            MarkUnchanged();
        }
    });
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (tbxSave()->isVisible() && tbxSave()->isEnabled()) {
            tbxSave()->setFocus(Qt::ShortcutFocusReason); // the field being typed in is kept
            tbxSave()->click();
        }
    });

    // The product and what is dispensed of it first, as the dialog opens there; then the
    // script's particulars, the totals and the patient's information.
    SetTabOrder({m_product,     m_productButton, m_supply,     m_packSize,   m_packPrice,
                 m_directions,  m_doctor,        m_repeats,    m_scriptType, m_options,
                 m_repeatID,    m_extPharmacy,   m_scriptDate, m_history,    m_explain,
                 m_patientInfo, m_allergies,     m_warnings,   tbxApply(),   tbxSave(),
                 tbxCancel()});

    // Only a field change that carries a field goes to dataChange; a record change, scroll or
    // dataset change only resets the product box to the script's BRAND.
    connect(
        DataSource(), &TDataSource::dataSetEvent, this, [this](TDataEvent event, TField *field) {
            if (event == TDataEvent::deFieldChange && field)
                dataChange(field);
            else if (event == TDataEvent::deRecordChange || event == TDataEvent::deDataSetScroll ||
                     event == TDataEvent::deDataSetChange)
                showProduct();
        });
    resize(1120, 700);
}

TfrmScriptDialog::~TfrmScriptDialog()
{
    // The base dialog hides itself when it goes, and the field that loses the focus then would
    // call back into this dialog, already gone: its fields say nothing more to it.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
    // The three sources are unhooked from the module's datasets, which outlive this form.
    m_patientSource->SetDataSet(nullptr);
    m_allergySource->SetDataSet(nullptr);
    DataSource()->SetDataSet(nullptr);
}

// Creates the report and label actions, groups the label and repeat ones under drop-down buttons,
// and registers three of the actions on the form itself as well as on the toolbar.
void TfrmScriptDialog::buildToolbar(QWidget *host)
{
    auto *toolbar = new QToolBar(host);
    toolbar->setObjectName(QStringLiteral("ToolBar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // host already has the vertical layout made in the constructor, so the toolbar is placed above
    // the body.
    host->layout()->addWidget(toolbar);
    m_actReports = new QAction(QStringLiteral("&Reports"), this);
    m_actReports->setObjectName(QStringLiteral("actReports"));
    m_actPrintLabel = new QAction(QStringLiteral("&Print Label"), this);
    m_actPrintLabel->setObjectName(QStringLiteral("actPrintLabel"));
    m_actPreviewLabel = new QAction(QStringLiteral("Pre&view Label"), this);
    m_actPreviewLabel->setObjectName(QStringLiteral("actPreviewLabel"));
    m_actPrintRepeat = new QAction(QStringLiteral("P&rint Repeat"), this);
    m_actPrintRepeat->setObjectName(QStringLiteral("actPrintRepeat"));
    m_actPreviewRepeat = new QAction(QStringLiteral("Preview Repeat"), this);
    m_actPreviewRepeat->setObjectName(QStringLiteral("actPreviewRepeat"));
    m_actPrintLabel->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    m_actPreviewLabel->setIcon(QIcon::fromTheme(QStringLiteral("document-print-preview")));
    toolbar->addAction(m_actReports);
    // Makes an instant-popup tool button whose menu holds the given actions; the toolbar owns the
    // button and the button owns the menu.
    auto menuButton = [toolbar, this](const QString &caption, const char *name,
                                      QList<QAction *> actions) {
        auto *button = new QToolButton(toolbar);
        button->setObjectName(QLatin1String(name));
        button->setText(caption);
        button->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(button);
        menu->addActions(actions);
        button->setMenu(menu);
        toolbar->addWidget(button);
        return button;
    };
    QToolButton *label =
        menuButton(QStringLiteral("&Label"), "tbLabel", {m_actPrintLabel, m_actPreviewLabel});
    label->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    label->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QToolButton *repeat =
        menuButton(QStringLiteral("Repeat"), "tbRepeat", {m_actPrintRepeat, m_actPreviewRepeat});
    // The repeat form is not printed in this edition.
    repeat->setEnabled(false);
    connect(m_actPrintLabel, &QAction::triggered, this,
            [this] { PrintLabel(TReportExecution::execPrint); });
    connect(m_actPreviewLabel, &QAction::triggered, this,
            [this] { PrintLabel(TReportExecution::execPreview); });
    connect(m_actReports, &QAction::triggered, this, &TfrmScriptDialog::ShowReports);
    addActions({m_actReports, m_actPrintLabel, m_actPreviewLabel});
}

// The patient banner and the script particulars; the patient values are plain labels filled by
// showPatientDetails, while the script date and store are bound to the script.
QWidget *TfrmScriptDialog::buildTop()
{
    m_top = new QFrame(this);
    m_top->setObjectName(QStringLiteral("pnlTop"));
    static_cast<QFrame *>(m_top)->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(m_top);
    m_patientID = valueLabel(m_top, QStringLiteral("PATIENT_ID"));
    m_patientName = valueLabel(m_top, QStringLiteral("PatientName"));
    QFont bold = m_patientName->font();
    bold.setBold(true);
    // The name is shown 20% larger than the form's font.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_patientName->setFont(bold);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_patientName);
    nameRow->addWidget(m_patientID);
    // The patient banner: age and date of birth, and the allergies where nobody can miss them.
    m_patientAge = valueLabel(m_top, QStringLiteral("lblPatientAge"));
    nameRow->addWidget(m_patientAge);
    m_allergyBanner = valueLabel(m_top, QStringLiteral("lblAllergyBanner"));
    m_allergyBanner->setWordWrap(true);
    nameRow->addWidget(m_allergyBanner, 1);
    grid->addLayout(nameRow, 0, 0, 1, 6);

    // Particulars of the patient row, in two columns of label and value.
    const struct
    {
        const char *field;
        const char *caption;
    } particulars[] = {{"BIRTHDATE", "Date Of Birth:"}, {"UR_MR_NO", "UR/MR:"},
                       {"CONCESSION", "Concession:"},   {"REPAT", "Repat:"},
                       {"HEALTHCARD", "Healthcard:"},   {"INSURANCE", "Insurance:"},
                       {"SAFENET_LOCAL", "Safety Net:"}};
    // Two caption/value pairs per row from grid row 1, so the seven particulars fill rows 1 to 3
    // in columns 0 to 3 and row 4 holds only Safety Net; the address uses columns 4 and 5.
    int row = 1;
    int column = 0;
    for (const auto &particular : particulars) {
        QLabel *value = valueLabel(m_top, QLatin1String(particular.field));
        grid->addWidget(new QLabel(QLatin1String(particular.caption), m_top), row, column);
        grid->addWidget(value, row, column + 1);
        // The names and labels are kept in the same order, and showPatientDetails pairs them by
        // index.
        m_patientFieldNames << QLatin1String(particular.field);
        m_patientFields << value;
        column += 2;
        if (column == 4) {
            column = 0;
            ++row;
        }
    }
    m_patientAddress = valueLabel(m_top, QStringLiteral("PatientAddress"));
    m_patientAddress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Address:"), m_top), 1, 4, Qt::AlignTop);
    // The address spans rows 1 to 3 of column 5.
    grid->addWidget(m_patientAddress, 1, 5, 3, 1, Qt::AlignTop);

    // The script's own particulars on the right.
    auto *script = new QFormLayout;
    // The prescription's own date, entered on a new script; the day it is dispensed beside it.
    m_scriptDate = bound<TDBDateEdit>(m_top, DataSource(), "SCRIPT_DATE");
    m_scriptDate->setEnabled(false);
    // No date later than today can be chosen as the script date.
    m_scriptDate->setMaximumDate(QDate::currentDate());
    m_dispenseDate = valueLabel(m_top, QStringLiteral("DISPENSEDATE"));
    m_store = bound<TDBEdit>(m_top, DataSource(), "STORE_ID");
    m_store->setEnabled(false);
    // Wide enough for four digits plus a margin.
    m_store->setMaximumWidth(m_store->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    m_pharmacist = valueLabel(m_top, QStringLiteral("Pharmacist"));
    script->addRow(buddyLabel(QStringLiteral("Script Date:"), m_scriptDate), m_scriptDate);
    script->addRow(QStringLiteral("Dispense Date:"), m_dispenseDate);
    script->addRow(QStringLiteral("Store:"), m_store);
    script->addRow(QStringLiteral("Dispensed By:"), m_pharmacist);
    // The script particulars span rows 0 to 3 of column 6, and the notes take column 7.
    grid->addLayout(script, 0, 6, 4, 1);

    // The account's notes, shown for reference: they are kept with the patient, not here.
    m_patientNotes = new QPlainTextEdit(m_top);
    m_patientNotes->setObjectName(QStringLiteral("PatientNotes"));
    m_patientNotes->setReadOnly(true);
    m_patientNotes->setPlaceholderText(QStringLiteral("Patient Notes"));
    // Click-only focus keeps the notes out of the tab chain.
    m_patientNotes->setFocusPolicy(Qt::ClickFocus);
    m_patientNotes->setToolTip(QStringLiteral("The account's notes; change them in the patient's "
                                              "record"));
    m_patientNotes->setMaximumHeight(m_patientNotes->fontMetrics().lineSpacing() * 4 + 12);
    grid->addWidget(m_patientNotes, 0, 7, 4, 1);
    grid->setColumnStretch(5, 2);
    grid->setColumnStretch(7, 3);
    return m_top;
}

// The product, pack quantities, directions, prescriber and repeat counts. The product box is not
// bound to a field: showProduct sets its text from BRAND, and eventFilter handles its keys.
QWidget *TfrmScriptDialog::buildProductPanel()
{
    auto *panel = new QGroupBox(QStringLiteral("Dispensed"), this);
    m_productPanel = panel;
    panel->setObjectName(QStringLiteral("pnlBottomLeft"));
    auto *form = new QGridLayout(panel);

    // The product: a pack's code scanned (or typed) and Enter finds it; F4, Alt+Down, the
    // button or a name typed and Enter open the product selector.
    m_product = new QLineEdit(panel);
    m_product->setObjectName(QStringLiteral("ProductIDBarcode"));
    m_product->setPlaceholderText(QStringLiteral("Scan the pack, or F4 to choose the product"));
    m_product->setToolTip(QStringLiteral("Scan the pack's barcode (or type its digits and press "
                                         "Enter), or press F4 or Alt+Down to choose the product"));
    connect(m_product, &QLineEdit::editingFinished, this, [this] {
        // Typing left without Enter is not a product: the field shows the script's again.
        if (!m_product->hasFocus() && m_product->isModified()) {
            m_product->setModified(false);
            showProduct();
        }
    });
    // F4, Alt+Down and Enter in this box are handled in eventFilter.
    m_product->installEventFilter(this);
    m_productButton = new QToolButton(panel);
    m_productButton->setObjectName(QStringLiteral("btnProduct"));
    m_productButton->setText(QStringLiteral("…"));
    m_productButton->setToolTip(QStringLiteral("Choose the product (F4)"));
    // With no focus of its own, the button leaves the focus in the product box when clicked.
    m_productButton->setFocusPolicy(Qt::NoFocus);
    connect(m_productButton, &QToolButton::clicked, this, &TfrmScriptDialog::PickProduct);
    auto *productRow = new QHBoxLayout;
    productRow->addWidget(m_product, 1);
    productRow->addWidget(m_productButton);
    form->addWidget(buddyLabel(QStringLiteral("&Product:"), m_product), 0, 0);
    form->addLayout(productRow, 0, 1, 1, 5);

    m_supply = bound<TDBEdit>(panel, DataSource(), "SUPPLY");
    m_packSize = bound<TDBEdit>(panel, DataSource(), "PACKSIZE");
    m_packPrice = bound<TDBEdit>(panel, DataSource(), "PACKPRICE");
    for (TDBEdit *number : {m_supply, m_packSize, m_packPrice})
        number->setAlignment(Qt::AlignRight);
    // Whole numbers for packs and pack size, money for the price.
    m_supply->SetNumberInput(TNumberInput::niWhole);
    m_packSize->SetNumberInput(TNumberInput::niWhole);
    m_packPrice->SetNumberInput(TNumberInput::niMoney);
    form->addWidget(buddyLabel(QStringLiteral("Pac&ks:"), m_supply), 1, 0);
    form->addWidget(m_supply, 1, 1);
    form->addWidget(buddyLabel(QStringLiteral("Pack si&ze:"), m_packSize), 1, 2);
    form->addWidget(m_packSize, 1, 3);
    form->addWidget(buddyLabel(QStringLiteral("Pack pr&ice:"), m_packPrice), 1, 4);
    form->addWidget(m_packPrice, 1, 5);

    m_directions = bound<TDBQNTextMemo>(panel, DataSource(), "DIRECTIONS");
    // The length is checked once the sig codes are spelt out, never cut while typing.
    m_directions->OnCommit = [this](QString &text) { return directionsToStore(text); };
    // A live preview of the spelt-out directions while the memo has edits not yet committed;
    // otherwise the label shows the stored text set by dataChange or directionsToStore.
    connect(m_directions, &QPlainTextEdit::textChanged, this, [this] {
        if (m_directions->IsDirty())
            m_parsedDirs->setText(m_dispense->Sigs2Directions(m_directions->toPlainText()));
    });
    m_directions->setPlaceholderText(QStringLiteral("Directions"));
    m_directions->setMaximumHeight(m_directions->fontMetrics().lineSpacing() * 3 + 14);
    form->addWidget(buddyLabel(QStringLiteral("&Directions:"), m_directions), 2, 0, Qt::AlignTop);
    form->addWidget(m_directions, 2, 1, 1, 5);
    auto *hint = new QLabel(
        QStringLiteral("Start directions with a \"/\" to disable sig translations"), panel);
    hint->setObjectName(QStringLiteral("lblDirectionsHint"));
    hint->setWordWrap(true);
    hint->setEnabled(false);
    form->addWidget(hint, 3, 1, 1, 5);

    // The prescriber: the store's doctor found by code or surname as typed, or from the list.
    m_doctor = new QLineEdit(panel);
    m_doctor->setObjectName(QStringLiteral("DOCTOR_ID"));
    // Enabled only for a new editable script, by setEditState.
    m_doctor->setEnabled(false);
    m_doctor->setPlaceholderText(QStringLiteral("Code or surname, F4 for the list"));
    m_doctor->setToolTip(QStringLiteral("The prescriber: type the doctor's code or surname, or "
                                        "press F4 for the list of the store's doctors"));
    m_doctor->installEventFilter(this);
    connect(m_doctor, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Codes and surnames in capitals, as the doctors are kept; still the user's typing.
        const int at = m_doctor->cursorPosition();
        m_doctor->setText(text.toUpper());
        m_doctor->setCursorPosition(at);
        // setText clears the modified flag, so the flag is raised again for editingFinished to
        // take the doctor.
        m_doctor->setModified(true);
    });
    // m_takingDoctor stops a second lookup when TakeDoctor or PickDoctor opens a dialog or moves
    // the focus, which ends this editing again.
    connect(m_doctor, &QLineEdit::editingFinished, this, [this] {
        if (!m_takingDoctor && m_doctor->isModified())
            TakeDoctor();
    });
    m_doctorName = valueLabel(panel, QStringLiteral("DOCTORNAME"));
    form->addWidget(buddyLabel(QStringLiteral("Do&ctor:"), m_doctor), 4, 0);
    form->addWidget(m_doctor, 4, 1);
    form->addWidget(m_doctorName, 4, 2, 1, 4);

    m_repeats = bound<TDBEdit>(panel, DataSource(), "REPEATS");
    m_repeats->setEnabled(false);
    m_repeats->setAlignment(Qt::AlignRight);
    m_repeats->SetNumberInput(TNumberInput::niWhole);
    m_repeats->setMaxLength(1);
    m_repeats->setToolTip(QStringLiteral("The repeats the prescriber allowed, 0 to %1; set on a "
                                         "new script")
                              .arg(kMaxRepeats));
    m_dispenseCount = valueLabel(panel, QStringLiteral("DISPENSECOUNT"));
    m_linkedScript = valueLabel(panel, QStringLiteral("LINKEDSCRIPT"));
    form->addWidget(buddyLabel(QStringLiteral("Total Repeats:"), m_repeats), 5, 0);
    form->addWidget(m_repeats, 5, 1);
    form->addWidget(new QLabel(QStringLiteral("Repeat No:"), panel), 5, 2);
    form->addWidget(m_dispenseCount, 5, 3);
    form->addWidget(new QLabel(QStringLiteral("Original Rx:"), panel), 5, 4);
    form->addWidget(m_linkedScript, 5, 5);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setColumnStretch(5, 1);
    return panel;
}

// The script type, ward, options, and the outside-repeat reference with its external pharmacy.
QWidget *TfrmScriptDialog::buildScriptPanel()
{
    auto *panel = new QGroupBox(QStringLiteral("Script"), this);
    m_scriptPanel = panel;
    panel->setObjectName(QStringLiteral("pnlTopLeft"));
    auto *form = new QGridLayout(panel);

    // The type combo is bound later, in loadScriptTypesAndOptions, once its items exist.
    m_scriptType = new TDBComboBox(panel);
    m_scriptType->setObjectName(QStringLiteral("SCRIPTTYPE"));
    form->addWidget(buddyLabel(QStringLiteral("Script &Type:"), m_scriptType), 0, 0);
    form->addWidget(m_scriptType, 0, 1, 1, 3);

    m_ward = bound<TDBEdit>(panel, DataSource(), "WARD_ID");
    m_ward->setEnabled(false);
    m_wardName = valueLabel(panel, QStringLiteral("WARDNAME"));
    form->addWidget(new QLabel(QStringLiteral("Ward:"), panel), 1, 0);
    form->addWidget(m_ward, 1, 1);
    form->addWidget(m_wardName, 1, 2, 1, 2);

    m_options = new TqnCheckListBox(panel);
    m_options->setObjectName(QStringLiteral("ScriptOptions"));
    m_options->setMaximumHeight(m_options->fontMetrics().lineSpacing() * 6 + 12);
    m_options->OnClickCheck = [this](int index, Qt::CheckState) { optionClicked(index); };
    // OnChanging answers false for Outside Repeat, and for Authority while the script type is at
    // index 0; every other item answers true.
    m_options->OnChanging = [this](int index, Qt::CheckState) {
        if (index == soOutsideRepeat)
            return false; // set by the command that opened the script
        if (index == soAuthority)
            return m_scriptType->currentIndex() > 0;
        return true;
    };
    form->addWidget(buddyLabel(QStringLiteral("&Options:"), m_options), 3, 0, Qt::AlignTop);
    form->addWidget(m_options, 3, 1, 1, 3);

    m_repeatID = bound<TDBEdit>(panel, DataSource(), "REPEAT_ID");
    m_extPharmacy = bound<TDBEdit>(panel, DataSource(), "EXTPHARMACY");
    // External pharmacy codes are kept in upper case.
    m_extPharmacy->UpperCase = true;
    // Both are enabled only while Outside Repeat is ticked on an editable script; showEvent and
    // optionClicked set this.
    m_repeatID->setEnabled(false);
    m_extPharmacy->setEnabled(false);
    form->addWidget(buddyLabel(QStringLiteral("Repeat &No:"), m_repeatID), 4, 0);
    form->addWidget(m_repeatID, 4, 1);
    form->addWidget(buddyLabel(QStringLiteral("E&xt Pharmacy:"), m_extPharmacy), 4, 2);
    form->addWidget(m_extPharmacy, 4, 3);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setRowStretch(5, 1);

    // A script type the patient cannot have is refused at once, and the list offered again.
    connect(m_scriptType, &QComboBox::activated, this, [this](int) { scriptTypeChanged(); });
    return panel;
}

// The totals grid with fixed captions, plus the explain, history, applied-taxes and ward-charge
// controls; showTotals fills column 1 row by row, in caption order.
QWidget *TfrmScriptDialog::buildSummary()
{
    auto *panel = new QGroupBox(QStringLiteral("Totals"), this);
    panel->setObjectName(QStringLiteral("pnlSummary"));
    auto *layout = new QVBoxLayout(panel);
    m_totals = new QTableWidget(kTotalRows, 2, panel);
    m_totals->setObjectName(QStringLiteral("gridTotals"));
    m_totals->horizontalHeader()->hide();
    m_totals->verticalHeader()->hide();
    m_totals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_totals->setSelectionMode(QAbstractItemView::NoSelection);
    m_totals->setFocusPolicy(Qt::NoFocus);
    m_totals->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_totals->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Rows are at least 24 pixels high, and the grid is sized to show all six rows without
    // scrolling.
    const int rowHeight = std::max(24, m_totals->fontMetrics().height() + 8);
    m_totals->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_totals->setFixedHeight(rowHeight * kTotalRows + 2 * m_totals->frameWidth());
    // The column adds up from the top: the packs' price, less the claim, is the nett amount
    // (after taking out the tax a price includes); nett, tax and rounding make the total.
    const QStringList captions{QStringLiteral("Sub Total"), QStringLiteral("Less Claim"),
                               QStringLiteral("Nett"),      QStringLiteral("Tax"),
                               QStringLiteral("Rounding"),  QStringLiteral("Total Payable")};
    for (int row = 0; row < kTotalRows; ++row) {
        auto *caption = new QTableWidgetItem(captions.at(row));
        caption->setBackground(palette().brush(QPalette::Window));
        auto *value = new QTableWidgetItem;
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setBackground(palette().brush(QPalette::Base));
        value->setForeground(palette().brush(QPalette::Text));
        // The last row, Total Payable, is shown in bold.
        if (row == kTotalRows - 1) {
            QFont bold = value->font();
            bold.setBold(true);
            value->setFont(bold);
            caption->setFont(bold);
        }
        m_totals->setItem(row, 0, caption);
        m_totals->setItem(row, 1, value);
    }
    layout->addWidget(m_totals);

    m_explain = new QPushButton(QStringLiteral("Expl&ain Price…"), panel);
    m_explain->setObjectName(QStringLiteral("btnExplainPrice"));
    m_explain->setAutoDefault(false);
    m_explain->setToolTip(QStringLiteral("How the pack price and the totals were worked out (F9)"));
    connect(m_explain, &QPushButton::clicked, this, &TfrmScriptDialog::ShowPriceExplanation);
    // F9 works anywhere in the form, not only on the button.
    auto *explainKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(explainKey, &QShortcut::activated, this, &TfrmScriptDialog::ShowPriceExplanation);
    m_history = new QPushButton(QStringLiteral("&History…"), panel);
    m_history->setObjectName(QStringLiteral("btnHistory"));
    m_history->setAutoDefault(false);
    m_history->setToolTip(QStringLiteral("Every recorded change of this script, and who made it"));
    connect(m_history, &QPushButton::clicked, this, [this] {
        // A new script has no SCRIPT_ID yet, so there is no history to show.
        if (isNewScript())
            return;
        ShowScriptHistory(this, *m_dispense->DataConnector()->DatabaseObject(),
                          m_script->FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger());
    });
    auto *scriptButtons = new QHBoxLayout;
    scriptButtons->addStretch(1);
    scriptButtons->addWidget(m_history);
    scriptButtons->addWidget(m_explain);
    layout->addLayout(scriptButtons);

    auto *form = new QFormLayout;
    m_taxCodes = new QComboBox(panel);
    m_taxCodes->setObjectName(QStringLiteral("cbTaxCodes"));
    // Display only: refreshDisplay fills it with one item naming the applied codes.
    m_taxCodes->setEnabled(false);
    form->addRow(QStringLiteral("Applied Taxes:"), m_taxCodes);
    layout->addLayout(form);
    m_wardCharge = bound<TDBCheckBox>(panel, DataSource(), "WARDCHARGE");
    m_wardCharge->setText(QStringLiteral("Charge To Ward"));
    m_wardCharge->setEnabled(false);
    layout->addWidget(m_wardCharge);
    layout->addStretch(1);
    return panel;
}

// The label preview and the patient tabs; eventFilter watches the label frame for double-clicks,
// which preview the multi-part label.
QWidget *TfrmScriptDialog::buildRightPanel()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    // The label as it will print.
    auto *label = new QFrame(panel);
    label->setObjectName(QStringLiteral("pnlLabel"));
    label->setFrameShape(QFrame::Box);
    label->setBackgroundRole(QPalette::Base);
    label->setAutoFillBackground(true);
    label->setToolTip(QStringLiteral("The label as it will print; double-click to preview the "
                                     "multi-part label"));
    label->installEventFilter(this);
    m_labelPanel = label;
    auto *lines = new QVBoxLayout(label);
    m_drugDetails = valueLabel(label, QStringLiteral("lblDrugDetails"));
    QFont bold = m_drugDetails->font();
    bold.setBold(true);
    m_drugDetails->setFont(bold);
    m_alternateName = valueLabel(label, QStringLiteral("lblAlternateName"));
    m_parsedDirs = valueLabel(label, QStringLiteral("ParsedDirs"));
    m_labelPatient = valueLabel(label, QStringLiteral("lblPatient"));
    m_rxDr = valueLabel(label, QStringLiteral("lblRxDr"));
    for (QLabel *line : {m_drugDetails, m_alternateName, m_parsedDirs, m_labelPatient, m_rxDr}) {
        line->setWordWrap(true);
        line->setForegroundRole(QPalette::Text);
        lines->addWidget(line);
    }
    lines->addStretch(1);
    layout->addWidget(label, 2);

    m_patientInfo = new QTabWidget(panel);
    m_patientInfo->setObjectName(QStringLiteral("pcPatientInfo"));
    // The Warnings page is a tab only while there is a warning.
    m_warningsPage = new QWidget(m_patientInfo);
    m_warningsPage->setObjectName(QStringLiteral("tsWarnings"));
    // Not added as a tab here; showWarnings inserts it and removes it.
    m_warningsPage->hide();
    auto *warningLayout = new QVBoxLayout(m_warningsPage);
    m_warnings = new QPlainTextEdit(m_warningsPage);
    m_warnings->setObjectName(QStringLiteral("WarningsText"));
    m_warnings->setReadOnly(true);
    m_warnings->setTabChangesFocus(true);
    warningLayout->addWidget(m_warnings);
    auto *allergyPage = new QWidget(m_patientInfo);
    allergyPage->setObjectName(QStringLiteral("tsAllergies"));
    auto *allergyLayout = new QVBoxLayout(allergyPage);
    m_allergies = new QTableView(allergyPage);
    m_allergies->setObjectName(QStringLiteral("gridAllergies"));
    // The grid reads the module's qryAllergies through m_allergySource; showEvent later hides
    // every column except DETAILS.
    m_allergies->setModel(new TDBGridModel(m_allergySource, m_allergies));
    m_allergies->verticalHeader()->hide();
    m_allergies->horizontalHeader()->setStretchLastSection(true);
    m_allergies->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_allergies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_allergies->setTabKeyNavigation(false);
    allergyLayout->addWidget(m_allergies);
    m_patientInfo->addTab(allergyPage, QStringLiteral("All&ergies"));
    layout->addWidget(m_patientInfo, 3);
    return panel;
}

// --- Opening -----------------------------------------------------------------------------------

bool TfrmScriptDialog::ShowMySelf(TdmDispense *dispense, int scriptID, const QString &patientID,
                                  bool useTransaction, bool outsideRepeat)
{
    TScriptRequest request;
    request.ScriptID = scriptID;
    request.PatientID = patientID;
    // RepeatID -1 marks an outside repeat; 0 means no repeat, so the script id or the patient
    // decides.
    request.RepeatID = outsideRepeat ? -1 : 0;
    return ShowMySelf(dispense, request, useTransaction);
}

bool TfrmScriptDialog::ShowMySelf(TdmDispense *dispense, const TScriptRequest &request,
                                  bool useTransaction)
{
    // The edit query is closed when the dialog ends, whatever the result.
    struct CloseScript
    {
        TdmDispense *dispense;
        ~CloseScript() { dispense->qryScriptsEdit.Close(); }
    } closeScript{dispense};
    // closeScript is built first, so it is destroyed after the form: the query closes only once
    // the form has detached its sources, on every return path including the early ones.
    TfrmScriptDialog form(QApplication::activeWindow(), dispense);
    form.m_useTransaction = useTransaction;
    form.m_outsideRepeat = request.RepeatID == -1;
    // The checks run in order: a positive RepeatID stages that repeat; otherwise a ScriptID of 0
    // or less makes a new script for the patient; otherwise the script is opened for edit. For
    // example, ScriptID 0 with an empty PatientID returns false without showing the form.
    if (request.RepeatID > 0) {
        dispense->StageRepeat(request.RepeatID);
    } else if (request.ScriptID <= 0) {
        if (request.PatientID.isEmpty())
            return false;
        dispense->NewScript(request.PatientID);
    } else if (!dispense->EditScript(request.ScriptID)) {
        dialogs::Information(QStringLiteral("Script number not found."));
        return false;
    }
    // True when the form ends Accepted; closeQuery decides what happens before that.
    return ExecModal(form) == QDialog::Accepted;
}

// Fills the form once, on the first show with an open query; later shows change nothing. Types are
// loaded, and a new script's type is set, before the edit state and totals are worked out, and
// OPTIONS is applied only after the option items exist.
void TfrmScriptDialog::showEvent(QShowEvent *event)
{
    THVAdvancedDBForm::showEvent(event);
    if (m_shown || !m_script->Active())
        return;
    m_shown = true;
    // The allergies by name only.
    TDataSet &allergies = m_dispense->qryAllergies;
    for (int i = 0; i < allergies.FieldCount(); ++i)
        allergies.Fields(i).Visible = allergies.Fields(i).FieldName.compare(
                                          QLatin1String("DETAILS"), Qt::CaseInsensitive) == 0;
    if (auto *model = qobject_cast<TDBGridModel *>(m_allergies->model()))
        model->Reset();
    showPatientDetails();
    loadScriptTypesAndOptions();
    setEditState();
    setScriptCaption();
    setPackEditing();
    refreshDisplay();
    // The stored OPTIONS bits tick the matching items.
    m_options->SetBitwiseChecked(m_script->FieldByName(QStringLiteral("OPTIONS")).AsInteger());
    if (m_outsideRepeat) {
        // An outside repeat requested by the opening command is ticked here, and optionClicked
        // writes it into OPTIONS.
        m_options->SetChecked(soOutsideRepeat, true);
        optionClicked(soOutsideRepeat);
    }
    const bool outside = m_options->Checked(soOutsideRepeat);
    m_repeatID->setEnabled(m_editAllowed && outside);
    m_extPharmacy->setEnabled(m_editAllowed && outside);
    updateStatusLabel();
    updatePrintActions();
    m_options->SetItemEnabled(soAuthority, m_scriptType->currentIndex() > 0);
    showProduct();
    // What is stored is what prints: the sig codes were spelt out as the directions were typed.
    m_parsedDirs->setText(m_script->FieldByName(QStringLiteral("DIRECTIONS")).AsString());
    showWarnings();
    // The focus starts in the product box, ready for a scan.
    m_product->setFocus(Qt::OtherFocusReason);
}

// The patient values come from qryPatients and are blanked when it is closed or empty; the
// script's values (patient id, ward, dates, count, pharmacist) come from the script row in either
// case.
void TfrmScriptDialog::showPatientDetails()
{
    const TDataSet &patient = m_dispense->qryPatients;
    // IsEmpty is called through const_cast on the shared patient query.
    const bool found = patient.Active() && !const_cast<TDataSet &>(patient).IsEmpty();
    m_patientAddress->setText(found ? MultiLineAccountAddress(patient).join(QLatin1Char('\n'))
                                    : QString());
    for (int i = 0; i < m_patientFields.size(); ++i)
        m_patientFields.at(i)->setText(
            found ? fieldText(patient, m_patientFieldNames.at(i).toLatin1().constData())
                  : QString());
    m_patientName->setText(found ? fieldText(patient, "PATIENTNAME") : QString());
    m_labelPatient->setText(m_patientName->text());
    m_patientAge->setText(
        found ? PatientAgeText(patient.FieldByName(QStringLiteral("BIRTHDATE")).AsDate(),
                               QDate::currentDate())
              : QString());
    // The banner turns white on red when the allergy matcher holds any allergy; the same answer is
    // also set as the label's "allergic" property.
    const bool allergic = !m_dispense->AllergyMatcher().Allergies().isEmpty();
    m_allergyBanner->setText(found ? m_dispense->AllergyMatcher().StatusText() : QString());
    m_allergyBanner->setProperty("allergic", allergic);
    m_allergyBanner->setStyleSheet(
        allergic ? QStringLiteral("QLabel { color: white; background-color: #b3261e; "
                                  "font-weight: bold; padding: 2px 6px; }")
                 : QStringLiteral("QLabel { padding: 2px 6px; }"));
    m_patientID->setText(fieldText(*m_script, "PATIENT_ID"));
    m_wardName->setText(fieldText(*m_script, "WARDNAME"));
    showDoctor();
    m_dispenseDate->setText(fieldText(*m_script, "DISPENSEDATE"));
    m_dispenseCount->setText(fieldText(*m_script, "NODISPENSED"));
    m_linkedScript->setText(fieldText(*m_script, "LINKEDSCRIPT"));
    m_pharmacist->setText(fieldText(*m_script, "PHARMACIST"));
    // The account's notes as they are now (a new script has none of its own yet).
    const TField *notes = found ? patient.FindField(QStringLiteral("NOTES")) : nullptr;
    // A null or missing patient note falls back to the script's own NOTES field.
    if (!notes || notes->IsNull())
        notes = m_script->FindField(QStringLiteral("NOTES"));
    m_patientNotes->setPlainText(notes ? notes->AsString() : QString());
}

void TfrmScriptDialog::loadScriptTypesAndOptions()
{
    QStringList values;
    // Each type's value is its position as text, from 0 to n-1, so the stored SCRIPTTYPE is the
    // combo index.
    for (int type = 0; type < ScriptTypes().size(); ++type)
        values << QString::number(type);
    m_scriptType->SetItems(ScriptTypes(), values);
    m_scriptType->DataLink().SetDataSource(DataSource());
    m_scriptType->DataLink().SetDataField(QStringLiteral("SCRIPTTYPE"));
    // Only a new script (insert state with no staged repeat) gets the default type here.
    if (m_script->State() == TDataSetState::dsInsert && m_dispense->StagedRepeat() == 0) {
        // The type the patient's cards call for; it always passes its own check.
        m_script->FieldByName(QStringLiteral("SCRIPTTYPE"))
            .SetValue(m_dispense->DefaultScriptType());
    }
    // The options are rebuilt from scratch, which is why showEvent applies the ticks afterwards.
    m_options->clear();
    m_options->AddItems(corvane::ScriptOptions());
}

void TfrmScriptDialog::setEditState()
{
    const QString source = m_script->FieldByName(QStringLiteral("SOURCE")).AsString();
    const QString status = m_script->FieldByName(QStringLiteral("STATUS")).AsString();
    // Editing needs SOURCE "D" and a STATUS other than "C"; for example, an external script
    // (SOURCE "X") or a cancelled one opens read-only with its panels disabled.
    m_editAllowed = source == QLatin1String("D") && status != QLatin1String("C");
    SetReadOnly(!m_editAllowed);
    for (QWidget *panel : {m_scriptPanel, m_productPanel, m_top})
        panel->setEnabled(m_editAllowed);
    m_scriptType->setEnabled(m_editAllowed);
    // A new script takes its prescriber, its total of repeats and its date; a saved script,
    // and a repeat of one, keep theirs.
    const bool fresh = m_editAllowed && isNewScript();
    m_doctor->setEnabled(fresh);
    m_repeats->setEnabled(fresh && !m_dispense->RepeatsFixed());
    m_scriptDate->setEnabled(fresh);
    // History needs a saved script.
    m_history->setEnabled(!isNewScript());
    // Outside Repeat is never clickable; only showEvent ticks it.
    m_options->SetItemEnabled(soOutsideRepeat, false);
}

void TfrmScriptDialog::setScriptCaption()
{
    const TDataSet &s = *m_script;
    // The store and script number are run together, and a linked script adds the original Rx, or
    // else a repeat id adds the repeat number. For example, store 01, script 123 and repeat 7 give
    // "Script 01123 / Repeat # 017"; SOURCE "X" prefixes EXTERNAL.
    QString caption =
        QStringLiteral("Script ") + fieldText(s, "STORE_ID") + fieldText(s, "SCRIPT_ID");
    if (!s.FieldByName(QStringLiteral("LINKEDSCRIPT")).IsNull())
        caption += QStringLiteral(" / Repeat Dispensed On Rx: ") + fieldText(s, "LINKEDSCRIPT");
    else if (!s.FieldByName(QStringLiteral("REPEAT_ID")).IsNull())
        caption +=
            QStringLiteral(" / Repeat # ") + fieldText(s, "STORE_ID") + fieldText(s, "REPEAT_ID");
    if (fieldText(s, "SOURCE") == QLatin1String("X"))
        caption.prepend(QStringLiteral("EXTERNAL "));
    setWindowTitle(caption);
}

void TfrmScriptDialog::setPackEditing()
{
    const TField &options = m_script->FieldByName(QStringLiteral("PRODUCTOPTIONS"));
    if (options.IsNull()) {
        m_packPrice->setEnabled(true);
        m_packSize->setEnabled(true);
        return;
    }
    // Each bit enables its own field: options 10 (2 plus 8) enable both, options 2 only the price,
    // and options 0 neither.
    const int bits = options.AsInteger();
    m_packPrice->setEnabled((bits & kPriceMayVary) != 0);
    m_packSize->setEnabled((bits & kBrokenPacksAllowed) != 0);
}

void TfrmScriptDialog::refreshDisplay()
{
    showDrugDetails();
    showTotals();
    // TAXCODES is a bitmask over the tax tables' code list, where bit i names code i; for example,
    // 5 with codes A, B and C shows "A, C".
    const int taxCodes = m_script->FieldByName(QStringLiteral("TAXCODES")).AsInteger();
    QStringList applied;
    {
        const QStringList &codes = m_dispense->Context().TaxTables().CodeList();
        // Bits beyond the list's length, or beyond bit 30, are ignored, which keeps 1 << i inside
        // an int.
        for (int i = 0; i < codes.size() && i < 31; ++i)
            if (taxCodes & (1 << i))
                applied << codes.at(i);
    }
    // With tax codes 0 the list shows none, not what the previous product had.
    m_taxCodes->clear();
    m_taxCodes->addItem(applied.isEmpty() ? QStringLiteral("None")
                                          : applied.join(QStringLiteral(", ")));
}

void TfrmScriptDialog::showDrugDetails()
{
    const TDataSet &s = *m_script;
    QString quantity;
    // An external script shows SUPPLY as entered; otherwise a script with a brand shows pack size
    // times packs, so 30 and 2 give " Qty 60".
    if (fieldText(s, "SOURCE") == QLatin1String("X"))
        quantity = QStringLiteral(" Qty ") + fieldText(s, "SUPPLY");
    else if (!fieldText(s, "BRAND").isEmpty())
        quantity = QStringLiteral(" Qty ") +
                   QString::number(s.FieldByName(QStringLiteral("PACKSIZE")).AsLargeInt() *
                                   s.FieldByName(QStringLiteral("SUPPLY")).AsLargeInt());
    const TField &details = s.FieldByName(QStringLiteral("DETAILS"));
    const TField &product = s.FieldByName(QStringLiteral("PRODUCT_ID"));
    // A non-empty DETAILS replaces the brand-and-description text; with neither DETAILS nor a
    // positive product the line is cleared.
    if (!details.IsNull() && !details.AsString().isEmpty())
        m_drugDetails->setText(details.AsString() + quantity);
    else if (!product.IsNull() && product.AsInteger() > 0)
        m_drugDetails->setText(
            fieldText(s, "BRAND") + QLatin1Char(' ') +
            ProductDesc(m_dispense->Context().Lookups(), product.AsInteger(), false) +
            QLatin1Char(' ') + quantity);
    else
        m_drugDetails->clear();
    m_alternateName->setText(fieldText(s, "GENERIC"));
}

void TfrmScriptDialog::showTotals()
{
    // The rows follow the captions: Sub Total adds the claim back and Less Claim shows it negated,
    // so AmtDetail 40.00 with a claim of 15.00 shows 55.00 and -15.00.
    const THeaderTotalValues totals = m_dispense->HeaderTotals();
    const Currency claim = m_script->FieldByName(QStringLiteral("AMT_CLAIM")).AsCurrency();
    // The totals' line amount is the sub-total with the claim already taken off.
    const Currency values[kTotalRows] = {totals.AmtDetail + claim, -claim,
                                         totals.AmtNett,           totals.AmtTax,
                                         totals.AmtRound,          totals.AmtGross};
    for (int row = 0; row < kTotalRows; ++row)
        m_totals->item(row, 1)->setText(MoneyText(values[row]));
}

void TfrmScriptDialog::updateStatusLabel()
{
    QString text;
    // Cancelled takes precedence over On Hold; with neither, the status label is hidden.
    if (fieldText(*m_script, "STATUS") == QLatin1String("C"))
        text = QStringLiteral("Cancelled");
    else if (m_options->Checked(soHold))
        text = QStringLiteral("On Hold");
    STATUS()->setText(text);
    STATUS()->setVisible(!text.isEmpty());
}

void TfrmScriptDialog::updatePrintActions()
{
    // A held or cancelled script prints no label, nor one whose product the patient is
    // allergic to without an override; without a report manager nothing can be printed.
    const bool cancelled =
        m_script->Active() &&
        m_script->FieldByName(QStringLiteral("STATUS")).AsString() == QLatin1String("C");
    // Any unconfirmed allergy blocks labels; confirmPendingAllergies and TakeProduct call this
    // again once that may have changed.
    const bool labels = !m_options->Checked(soHold) && !cancelled && DispenseReportsAvailable() &&
                        m_dispense->UnconfirmedAllergies().isEmpty();
    m_actPreviewLabel->setEnabled(labels);
    m_actPrintLabel->setEnabled(labels);
    m_actReports->setEnabled(labels);
    if (auto *button = findChild<QToolButton *>(QStringLiteral("tbLabel")))
        button->setEnabled(labels);
    // The repeat actions stay disabled, like the Repeat button.
    m_actPreviewRepeat->setEnabled(false);
    m_actPrintRepeat->setEnabled(false);
}

void TfrmScriptDialog::optionClicked(int index)
{
    if (index == soOutsideRepeat) {
        const bool outside = m_options->Checked(soOutsideRepeat);
        m_repeatID->setEnabled(m_editAllowed && outside);
        m_extPharmacy->setEnabled(m_editAllowed && outside);
    }
    // On an editable script the ticks are mirrored into OPTIONS as a bitmask, putting a browsing
    // script into edit first; on a read-only script only the display changes.
    if (m_editAllowed) {
        if (m_script->State() == TDataSetState::dsBrowse)
            m_script->Edit();
        m_script->FieldByName(QStringLiteral("OPTIONS")).SetValue(m_options->GetBitwiseChecked());
    }
    updateStatusLabel();
    updatePrintActions();
}

void TfrmScriptDialog::scriptTypeChanged()
{
    const int type = m_scriptType->currentIndex();
    // A rejected type beeps and reopens the list on the next event-loop turn, after the current
    // activation has finished; Authority's state is left as it was.
    if (type >= 0 && !m_dispense->ValidateScriptType(type)) {
        QApplication::beep();
        QTimer::singleShot(0, m_scriptType, [combo = m_scriptType] { combo->showPopup(); });
        return;
    }
    m_options->SetItemEnabled(soAuthority, type > 0);
}

void TfrmScriptDialog::dataChange(TField *field)
{
    const QString name = field->FieldName.toUpper();
    static const QStringList pricing{QStringLiteral("PACKSIZE"), QStringLiteral("PACKPRICE"),
                                     QStringLiteral("SUPPLY"), QStringLiteral("TAXCODES"),
                                     QStringLiteral("PRODUCT_ID")};
    // Pricing fields refresh pack editing, the module's totals and the display. While a product is
    // being taken each of its fields would trigger this, so TakeProduct does it once at the end.
    if (pricing.contains(name)) {
        if (m_pickingProduct)
            return; // done once the whole product is in
        setPackEditing();
        m_dispense->RefreshTotals();
        refreshDisplay();
    } else if (name == QLatin1String("DIRECTIONS")) {
        // The text posted to DIRECTIONS is what the label preview shows.
        m_parsedDirs->setText(field->AsString());
    } else if (name == QLatin1String("DOCTOR_ID") || name == QLatin1String("DOCTORNAME")) {
        showDoctor();
    } else if (name == QLatin1String("BRAND")) {
        showProduct();
    } else if (name == QLatin1String("SCRIPTTYPE")) {
        m_options->SetItemEnabled(soAuthority, field->AsInteger() > 0);
    }
}

void TfrmScriptDialog::showProduct()
{
    m_product->setText(fieldText(*m_script, "BRAND"));
}

bool TfrmScriptDialog::isNewScript() const
{
    // A staged repeat in insert state does not count as a new script.
    return m_script->Active() && m_script->State() == TDataSetState::dsInsert &&
           m_dispense->StagedRepeat() == 0;
}

void TfrmScriptDialog::showDoctor()
{
    // Typing in progress (focused and modified) is left alone; otherwise the box shows the stored
    // DOCTOR_ID.
    if (!m_doctor->hasFocus() || !m_doctor->isModified()) {
        m_doctor->setText(fieldText(*m_script, "DOCTOR_ID"));
        m_doctor->setModified(false);
    }
    m_doctorName->setText(fieldText(*m_script, "DOCTORNAME"));
    m_rxDr->setText(m_doctorName->text().isEmpty() ? QString()
                                                   : QStringLiteral("Dr ") + m_doctorName->text());
}

// Looks up a typed doctor. kUnknownDoctor and no match are refused with a message and the text
// selected again. Several matches whose first is not an exact code open the list; otherwise the
// first match is set. For example, "SMI" matching two surnames opens PickDoctor. Returns whether
// the script now has the doctor.
bool TfrmScriptDialog::TakeDoctor()
{
    const QString typed = m_doctor->text().trimmed();
    // Cleared before any dialog, so editingFinished raised while one is open does not start this
    // again.
    m_doctor->setModified(false);
    if (typed.isEmpty())
        return false;
    const QScopedValueRollback<bool> taking(m_takingDoctor, true);
    try {
        if (typed == QLatin1String(kUnknownDoctor))
            throw EInvalidValue(QStringLiteral("%1 stands for an unknown doctor. Choose the "
                                               "prescriber: type the doctor's code or surname, "
                                               "or press F4 for the list.")
                                    .arg(typed));
        const QList<TDoctorMatch> found = m_dispense->FindDoctors(typed);
        if (found.isEmpty())
            throw EInvalidValue(QStringLiteral("No doctor of this store has the code or a "
                                               "surname starting \"%1\". Press F4 for the list.")
                                    .arg(typed));
        if (found.size() > 1 && found.first().DoctorID.compare(typed, Qt::CaseInsensitive) != 0) {
            PickDoctor();
            // The list decides: the answer is true when the script has a doctor afterwards,
            // including one it already had.
            return !fieldText(*m_script, "DOCTOR_ID").isEmpty();
        }
        m_dispense->SetDoctor(found.first().DoctorID);
    } catch (const EInvalidValue &refused) {
        dialogs::Information(refused.message());
        m_doctor->setFocus(Qt::OtherFocusReason);
        m_doctor->selectAll();
        return false;
    }
    showDoctor();
    return true;
}

// Lists the doctors matching the typed text, or every doctor when none match, and sets the chosen
// one; a refusal from SetDoctor is shown as a message.
void TfrmScriptDialog::PickDoctor()
{
    if (!m_doctor->isEnabled())
        return;
    const QScopedValueRollback<bool> taking(m_takingDoctor, true);
    QList<TDoctorMatch> doctors = m_dispense->FindDoctors(m_doctor->text());
    if (doctors.isEmpty())
        doctors = m_dispense->FindDoctors(QString());
    QDialog box(this);
    box.setObjectName(QStringLiteral("frmDoctorList"));
    box.setWindowTitle(QStringLiteral("Doctors"));
    auto *layout = new QVBoxLayout(&box);
    auto *list = new QListWidget(&box);
    list->setObjectName(QStringLiteral("lstDoctors"));
    for (const TDoctorMatch &doctor : doctors) {
        auto *item =
            new QListWidgetItem(doctor.DoctorID + QStringLiteral("  ") + doctor.Name, list);
        item->setData(Qt::UserRole, doctor.DoctorID);
    }
    // The first row is preselected, so Enter takes it.
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    connect(list, &QListWidget::itemActivated, &box, &QDialog::accept);
    layout->addWidget(buttons);
    list->setFocus();
    if (ExecModal(box) == QDialog::Accepted && list->currentItem()) {
        try {
            m_dispense->SetDoctor(list->currentItem()->data(Qt::UserRole).toString());
            m_doctor->setModified(false);
        } catch (const EInvalidValue &refused) {
            dialogs::Information(refused.message());
        }
    }
    // The box is reset from the script however the list was closed.
    showDoctor();
    m_doctor->setFocus(Qt::OtherFocusReason);
}

// The memo's commit hook. Sig codes are spelt out, and text longer than kDirectionsLength may be
// cut at a word boundary with the user's consent. Answering No returns false, refusing the commit,
// and the focus is sent back to the memo. On success the stored text and the label preview both
// get the spelt-out form.
bool TfrmScriptDialog::directionsToStore(QString &text)
{
    QString spelt = m_dispense->Sigs2Directions(text);
    if (spelt.size() > kDirectionsLength) {
        const QString cut = CutAtWord(spelt, kDirectionsLength);
        if (!dialogs::ConfirmWarning(
                QStringLiteral("The directions are %1 characters long once the sig codes are "
                               "spelt out; a label holds %2.\n\nCut them to:\n\"%3\"?\n\n"
                               "Choose No to shorten them yourself.")
                    .arg(spelt.size())
                    .arg(kDirectionsLength)
                    .arg(cut),
                QStringLiteral("Directions Too Long"))) {
            // Back to the directions once the focus has finished moving away.
            QTimer::singleShot(0, m_directions,
                               [memo = m_directions] { memo->setFocus(Qt::OtherFocusReason); });
            return false;
        }
        spelt = cut;
    }
    text = spelt;
    m_parsedDirs->setText(spelt);
    return true;
}

// --- Product -------------------------------------------------------------------------------------

void TfrmScriptDialog::PickProduct()
{
    // Works only on an editable script with the product panel enabled; the selector is asked for
    // the script's store and patient, and a product taken moves the focus on to the packs field.
    if (!m_editAllowed || !m_productPanel->isEnabled())
        return;
    TProductRequest request;
    request.Store = fieldText(*m_script, "STORE_ID");
    request.ClientID = fieldText(*m_script, "PATIENT_ID");
    if (!TfrmProductSelector::ShowProductSelector(request, QStringLiteral("Dispense"), this))
        return;
    // An exception from TakeProduct leaves here before the focus moves.
    if (TakeProduct(request))
        m_supply->setFocus(Qt::TabFocusReason);
    else
        m_product->setFocus(Qt::OtherFocusReason);
}

// A code that is not a code is a name and goes to the selector. A found pack builds a request
// marked as scanned with its batch and expiry, so checkPack does not ask again. Other outcomes are
// told by TellScanRefusal. Any path that does not take a product resets the box and selects it for
// the next scan.
void TfrmScriptDialog::TakeTypedProduct(const QString &typed)
{
    if (!m_editAllowed || !m_productPanel->isEnabled())
        return;
    TLookupTools &lookups = m_dispense->Context().Lookups();
    const TProductScan scan = FindScannedProduct(lookups, typed);
    m_product->setModified(false);
    if (scan.status == TProductScan::NotACode) {
        // A name: the product selector.
        showProduct();
        PickProduct();
        return;
    }
    if (scan.status == TProductScan::Found) {
        TProductRequest request;
        request.Store = fieldText(*m_script, "STORE_ID");
        request.ClientID = fieldText(*m_script, "PATIENT_ID");
        request.ProductID = scan.productId;
        if (SetProductRequest(lookups, request, QStringLiteral("Dispense"))) {
            request.PackScanned = true;
            request.PackBatch = scan.pack.batch;
            request.PackExpiry = scan.pack.expiry;
            if (TakeProduct(request)) {
                m_supply->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    } else {
        TellScanRefusal(scan);
    }
    // Ready for the next scan: the field shows the script's product, all of it selected.
    showProduct();
    m_product->setFocus(Qt::OtherFocusReason);
    m_product->selectAll();
}

bool TfrmScriptDialog::TakeProduct(const TProductRequest &picked)
{
    // The allergy stop: the pharmacist is told what the patient is allergic to and decides,
    // before anything of the product is taken. Asked here, long before the save's write.
    TScriptService service(*m_dispense);
    // CheckProduct works out the decision; only a decision that needs an answer asks, and No
    // leaves the script untouched.
    const TProductDecision decision = service.CheckProduct(picked);
    if (decision.NeedsAnswer() &&
        !dialogs::ConfirmWarning(decision.Question(), QStringLiteral("Allergy Warning")))
        return false;
    // The product is taken whole or not at all; either way the dialog shows the script as it
    // now is before a refusal is told.
    m_pickingProduct = true;
    // Any exception is held so the display can be refreshed with m_pickingProduct cleared, and is
    // then thrown again to the caller.
    std::exception_ptr refused;
    try {
        service.TakeProduct(decision);
    } catch (...) {
        refused = std::current_exception();
    }
    m_pickingProduct = false;
    setPackEditing();
    refreshDisplay();
    showProduct();
    showWarnings();
    updatePrintActions();
    if (refused)
        std::rethrow_exception(refused);
    // A product picked by name has its pack scanned before the label prints.
    m_packToCheck = !picked.PackScanned;
    return true;
}

bool TfrmScriptDialog::checkPack()
{
    const TField &product = m_script->FieldByName(QStringLiteral("PRODUCT_ID"));
    // The check is skipped unless the script is editable, has a product, was picked rather than
    // scanned (or is a staged repeat), the module wants pack checks, and none is recorded yet.
    if (!m_editAllowed || product.IsNull() || product.AsInteger() <= 0 ||
        !(m_packToCheck || m_dispense->StagedRepeat() > 0) || !m_dispense->PackCheckWanted() ||
        m_dispense->PackChecked())
        return true;
    const int productID = product.AsInteger();
    TLookupTools &lookups = m_dispense->Context().Lookups();

    QDialog box(this);
    box.setObjectName(QStringLiteral("frmPackCheck"));
    box.setWindowTitle(QStringLiteral("Check the Pack"));
    auto *layout = new QVBoxLayout(&box);
    auto *prompt = new QLabel(QStringLiteral("Scan the pack of %1 before the label prints.")
                                  .arg(PackProductName(lookups, productID)),
                              &box);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto *code = new QLineEdit(&box);
    code->setObjectName(QStringLiteral("PackCode"));
    code->setPlaceholderText(QStringLiteral("Scan the pack's barcode"));
    prompt->setBuddy(code);
    layout->addWidget(code);
    auto *problem = new QLabel(&box);
    problem->setObjectName(QStringLiteral("lblPackProblem"));
    problem->setWordWrap(true);
    problem->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold"));
    layout->addWidget(problem);
    auto *buttons = new QDialogButtonBox(&box);
    QPushButton *skip =
        buttons->addButton(QStringLiteral("S&kip Check"), QDialogButtonBox::ActionRole);
    skip->setObjectName(QStringLiteral("btnSkipCheck"));
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    // Enter belongs to the scan: no button is pressed by it.
    for (QPushButton *button : {skip, cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    layout->addWidget(buttons);

    bool skipped = false;
    TScannedPack pack;
    // The lambdas capture locals by reference, and they run only inside ExecModal while those
    // locals exist.
    connect(code, &QLineEdit::returnPressed, &box, [&] {
        if (code->text().trimmed().isEmpty())
            return;
        const TPackCheck check = CheckPackForScript(lookups, productID, code->text());
        if (check.outcome == TPackCheck::Right) {
            pack = check.pack;
            box.accept();
            return;
        }
        problem->setText(check.message);
        // A wrong pack is shown both inline and in a warning, and the focus returns with the text
        // selected for the next scan.
        dialogs::Warning(check.message, QStringLiteral("Wrong Pack"));
        code->setFocus(Qt::OtherFocusReason);
        code->selectAll();
    });
    connect(skip, &QPushButton::clicked, &box, [&] {
        if (!dialogs::ConfirmWarning(QStringLiteral("Print the label without scanning the pack? "
                                                    "The skipped check is recorded with the "
                                                    "script under your name."),
                                     QStringLiteral("Skip the Pack Check")))
            return;
        skipped = true;
        box.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    code->setFocus(Qt::OtherFocusReason);
    // Cancel returns false with nothing recorded; a right pack records its batch and expiry, and a
    // confirmed skip records a skipped check.
    if (ExecModal(box) != QDialog::Accepted) {
        m_product->setFocus(Qt::OtherFocusReason);
        return false; // nothing saved
    }
    if (skipped)
        m_dispense->SkipPackCheck();
    else
        m_dispense->TakeCheckedPack(pack.batch, pack.expiry);
    // Once a pack is taken, a later save does not ask again.
    m_packToCheck = false;
    return true;
}

QStringList TfrmScriptDialog::WarningLines()
{
    // Three groups, in order: pending allergy matches (a caution, or a block on labels), the
    // overrides in qryAllergyOverrides, then the module's generic warnings.
    QStringList lines;
    for (const TAllergyMatch &allergy : m_dispense->PendingAllergies())
        lines << (allergy.Caution
                      ? QStringLiteral("CAUTION: the patient is allergic to %1 (%2); you will be "
                                       "asked to acknowledge it when the script is saved.")
                      : QStringLiteral("ALLERGY: the patient is allergic to %1 (%2) and no "
                                       "override was confirmed; no label can be printed."))
                     .arg(allergy.Allergy, allergy.Matched);
    TDataSet &overrides = m_dispense->qryAllergyOverrides;
    // Walking the overrides leaves the query's current row at its end.
    if (overrides.Active())
        for (overrides.First(); !overrides.Eof(); overrides.Next())
            lines << QStringLiteral("ALLERGY OVERRIDE: %1 (%4), dispensed despite the allergy; "
                                    "confirmed %2 by %3.")
                         .arg(
                             overrides.FieldByName(QStringLiteral("DETAILS")).AsString(),
                             QLocale().toString(
                                 overrides.FieldByName(QStringLiteral("OVERRIDETIME")).AsDateTime(),
                                 QLocale::ShortFormat),
                             overrides.FieldByName(QStringLiteral("OPERATOR")).AsString(),
                             overrides.FieldByName(QStringLiteral("MATCHED")).AsString());
    for (const QString &warning : m_dispense->GenericWarnings())
        lines << QStringLiteral("Warning: ") + warning;
    return lines;
}

void TfrmScriptDialog::showWarnings()
{
    // The Warnings tab exists only while there are lines: it is removed and hidden when there are
    // none, otherwise inserted first and brought to the front.
    const QStringList lines = WarningLines();
    m_warnings->setPlainText(lines.join(QLatin1Char('\n')));
    const int at = m_patientInfo->indexOf(m_warningsPage);
    if (lines.isEmpty()) {
        if (at >= 0)
            m_patientInfo->removeTab(at);
        m_warningsPage->hide();
        return;
    }
    if (at < 0)
        m_patientInfo->insertTab(0, m_warningsPage, QStringLiteral("&Warnings"));
    m_patientInfo->setCurrentWidget(m_warningsPage);
}

// --- Price explained ---------------------------------------------------------------------------

QString TfrmScriptDialog::PriceExplanationText() const
{
    return m_dispense->ExplainPrice().Lines().join(QLatin1Char('\n'));
}

void TfrmScriptDialog::ShowPriceExplanation()
{
    QDialog box(this);
    box.setObjectName(QStringLiteral("frmPriceExplanation"));
    box.setWindowTitle(QStringLiteral("How the price was worked out"));
    auto *layout = new QVBoxLayout(&box);
    auto *text = new QPlainTextEdit(&box);
    text->setObjectName(QStringLiteral("ExplanationText"));
    text->setReadOnly(true);
    text->setPlainText(PriceExplanationText());
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Unwrapped text about 52 "M" characters wide and 16 lines high.
    text->setMinimumSize(text->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 52,
                         text->fontMetrics().lineSpacing() * 16);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &box);
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);
    ExecModal(box);
}

// --- Labels and reports --------------------------------------------------------------------------

void TfrmScriptDialog::PrintLabel(TReportExecution action)
{
    // The action's enabled state carries the hold, cancel, allergy and report-manager rules of
    // updatePrintActions.
    if (!m_actPrintLabel->isEnabled())
        return;
    // The label prints the saved script.
    if (m_editAllowed && m_dispense->IsDataModified() && !save(true))
        return;
    // SCRIPT_ID is read after the save, so the label is run for the script number the record then
    // holds.
    ExecuteScriptLabel(action, m_script->FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger());
}

void TfrmScriptDialog::PreviewMultiPartLabel()
{
    // Reached from a double-click on the label frame, so the preview action's enabled state is
    // checked here.
    if (!m_actPreviewLabel->isEnabled())
        return;
    // Like the basic label, it prints the saved script, found by its number.
    if (m_editAllowed && m_dispense->IsDataModified() && !save(true))
        return;
    ExecuteScriptReport(TReportExecution::execPreview, kScriptLabelMultiReport,
                        m_script->FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger());
}

void TfrmScriptDialog::ShowReports()
{
    if (!m_actReports->isEnabled())
        return;
    // 0 is passed when there is no script row, so ShowDispenseReports leaves the script parameter
    // unset.
    ShowDispenseReports(m_script->Active() && !m_script->IsEmpty()
                            ? m_script->FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger()
                            : 0);
}

// --- Closing -------------------------------------------------------------------------------------

bool TfrmScriptDialog::save(bool userPrompt)
{
    // The field being typed in keeps its text.
    if (QWidget *focus = focusWidget(); focus && focus != tbxSave())
        tbxSave()->setFocus(Qt::OtherFocusReason);
    // Directions still dirty after the focus moved had their commit refused in directionsToStore,
    // so nothing is saved until they are shortened.
    if (m_directions->IsDirty()) {
        m_directions->setFocus(Qt::OtherFocusReason);
        return false; // the pharmacist shortens them first
    }
    // A doctor typed but not yet taken is looked up now, and a refusal stops the save.
    if (m_doctor->isModified() && !TakeDoctor())
        return false;
    // The allergy stop of the paths that bring a product without a pick (a repeat, an edit, an
    // allergy recorded since): answered before anything is written; No saves nothing.
    if (!confirmPendingAllergies())
        return false;
    // The pack taken from the shelf, when the pharmacy asks for it to be scanned.
    if (!checkPack())
        return false;
    // A refused save says why (after its write has ended) and keeps the dialog's data.
    try {
        // Inside a transaction the module's SaveChanges handles the save; otherwise
        // ValidateData(true) must pass before ApplyChanges(false) writes.
        if (m_useTransaction)
            return m_dispense->SaveChanges(userPrompt);
        if (!m_dispense->ValidateData(true))
            return false;
        return m_dispense->ApplyChanges(false);
    } catch (const ERepeatRefused &refused) {
        // Nothing was written; the dialog keeps what was entered.
        dialogs::Information(refused.message());
        return false;
    } catch (...) {
        // Any other failure goes to the exception dialog and the form stays open.
        TExceptionDialogMail::ExceptionHandler(std::current_exception());
        return false;
    }
}

bool TfrmScriptDialog::confirmPendingAllergies()
{
    // (A saved script the patient has since become allergic to is answered by saving it.)
    if (!m_editAllowed)
        return true;
    TScriptService service(*m_dispense);
    const QString question = service.PendingAllergyQuestion();
    if (question.isEmpty())
        return true;
    if (!dialogs::ConfirmWarning(question, QStringLiteral("Allergy Warning")))
        return false;
    // After Yes the service confirms the pending allergies, then the warnings and print actions
    // are refreshed so a label can print.
    service.ConfirmPendingAllergies();
    showWarnings();
    updatePrintActions();
    return true;
}

bool TfrmScriptDialog::closeQuery(int &modalResult)
{
    // A read-only form drops its changes and closes. Accepted saves without a prompt. Any other
    // result asks: Stay keeps the form open, Save saves, Drop cancels the module's changes.
    // AskOnCancel takes modalResult by reference, and done passes it on.
    if (IsReadOnly()) {
        m_dispense->CancelChanges();
        return true;
    }
    if (modalResult == QDialog::Accepted)
        return save(false);
    switch (AskOnCancel(modalResult)) {
    case TCancelAnswer::Stay:
        return false;
    case TCancelAnswer::Save:
        return save(false);
    case TCancelAnswer::Drop:
        break;
    }
    m_dispense->CancelChanges();
    return true;
}

void TfrmScriptDialog::done(int result)
{
    // accept and reject both end here, so every close passes closeQuery, and a false answer keeps
    // the dialog open.
    int modalResult = result;
    if (closeQuery(modalResult))
        QDialog::done(modalResult);
}

void TfrmScriptDialog::AfterApply()
{
    // The header record is read again after an Apply so the totals show what was written.
    m_dispense->RefreshHeaderRecord();
    showTotals();
}

bool TfrmScriptDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Doctor F4 opens the list. Product F4 or Alt+Down opens the selector, and Enter with
    // modified, non-empty text takes that text as a scan. A double-click on the label frame
    // previews the multi-part label. Handled events return true, so the control never sees them.
    if (watched == m_doctor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F4) {
        PickDoctor();
        return true;
    }
    if (watched == m_product && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F4 ||
            (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
            PickProduct();
            return true;
        }
        // A scanner types the code and ends it with Enter.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            m_product->isModified() && !m_product->text().trimmed().isEmpty()) {
            TakeTypedProduct(m_product->text());
            return true;
        }
    }
    if (watched == m_labelPanel && event->type() == QEvent::MouseButtonDblClick) {
        PreviewMultiPartLabel();
        return true;
    }
    return THVAdvancedDBForm::eventFilter(watched, event);
}

} // namespace corvane
