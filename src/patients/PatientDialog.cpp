/*
 * A patient editing dialog built on the paged form: a header with names and ward sits above the
 * page control, the notes memo goes into the left panel, and three sections hold address, personal
 * details with allergies, and pricing options. Every data control links to the form's data source,
 * which is set to the patients module's edit query, while the allergy grid has its own source on
 * the allergy query. ShowMySelf has the module open the patient and then runs the form modally.
 * showEvent initialises the controls from the open record once, and the destructor detaches the
 * allergy source and closes the edit query.
 */
#include "patients/PatientDialog.h"

#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/MainDataModule.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "forms/CommonControls.h"
#include "forms/DBControls.h"
#include "forms/DBGridModel.h"
#include "forms/Lookups.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "patients/AddressFrame.h"
#include "patients/Patients.h"
#include "security/Permissions.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace corvane {

namespace {

// Makes a control of the given type, parented to parent, names it after the field, and links it to
// the source and field, so each bound control on the form carries its field's name.
template<typename Control> Control *bound(QWidget *parent, TDataSource *source, const char *field)
{
    auto *control = new Control(parent);
    control->setObjectName(QLatin1String(field));
    control->DataLink().SetDataSource(source);
    control->DataLink().SetDataField(QLatin1String(field));
    return control;
}

// Sets UpperCase from upper, which callers pass as true for names, codes and card numbers.
TDBEdit *boundEdit(QWidget *parent, TDataSource *source, const char *field, bool upper = false)
{
    TDBEdit *edit = bound<TDBEdit>(parent, source, field);
    edit->UpperCase = upper;
    return edit;
}

// The body surface area of a height in centimetres and a weight in kilograms, square metres to
// two decimals; empty without both.
QString bodySurfaceArea(const TDataSet &patient)
{
    // Uses FindField rather than FieldByName, so a record without these columns gives an empty
    // area instead of failing.
    const TField *height = patient.FindField(QStringLiteral("HEIGHT"));
    const TField *weight = patient.FindField(QStringLiteral("WEIGHT"));
    // A missing field, a null, or a value of zero or less gives an empty string, which also keeps
    // a negative product out of sqrt.
    if (!height || !weight || height->IsNull() || weight->IsNull() || height->AsFloat() <= 0 ||
        weight->AsFloat() <= 0)
        return {};
    // sqrt(height × weight / 3600): for 170 cm and 70 kg, 11900 / 3600 = 3.3056, whose root prints
    // as "1.82".
    return QString::number(std::sqrt(height->AsFloat() * weight->AsFloat() / 3600.0), 'f', 2);
}

} // namespace

// The allergy source is parented to the form, so Qt deletes it; the lookup picker is held by the
// unique_ptr.
TfrmPatientDialog::TfrmPatientDialog(QWidget *parent, TdmPatients *patients)
    : THVPagedDBForm(parent, patients)
    , m_patients(patients)
    , m_allergySource(new TDataSource(this))
    , m_lookupManager(std::make_unique<THVLookup4TBXPicker>())
{
    setObjectName(QStringLiteral("frmPatientDialog"));
    setMinimumWidth(717);
    // Every control below that links to DataSource() edits this query, so the edit query must be
    // opened before the form is shown for them to show a record.
    SetDataSet(&patients->qryPatientsEdit);
    m_allergySource->SetDataSet(&patients->qryAllergies);

    // Notes under the sections. They are the account's: every member shares them.
    auto *notes = bound<TDBQNTextMemo>(this, DataSource(), "NOTES");
    notes->setObjectName(QStringLiteral("PatientNotes"));
    notes->MaxLength = 255;
    // Without a pnlLeft child, no divider or caption is made and the memo stays a direct child of
    // the form.
    if (QWidget *left = findChild<QWidget *>(QStringLiteral("pnlLeft"))) {
        auto *divider = new QLabel(QStringLiteral("&Notes"), left);
        divider->setProperty("role", QStringLiteral("divider"));
        // With the memo as buddy, the label's Alt+N mnemonic moves focus to the notes.
        divider->setBuddy(notes);
        auto *shared = new QLabel(QStringLiteral("Shared by every member of the account."), left);
        shared->setObjectName(QStringLiteral("lbNotesShared"));
        shared->setWordWrap(true);
        // The memo is reparented into the panel before it goes into the panel's layout.
        notes->setParent(left);
        left->layout()->addWidget(divider);
        left->layout()->addWidget(notes);
        left->layout()->addWidget(shared);
    }

    // Names and ward above the pages.
    auto *top = new QWidget(ClientArea());
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    m_header = new QLabel(top);
    m_header->setObjectName(QStringLiteral("PanelHeader"));
    m_header->setProperty("role", QStringLiteral("header"));
    auto *names = new QFormLayout;
    auto *nameRow = new QHBoxLayout;
    m_title = boundEdit(top, DataSource(), "TITLE");
    TDBEdit *firstName = boundEdit(top, DataSource(), "FIRSTNAME", true);
    TDBEdit *surname = boundEdit(top, DataSource(), "SURNAME", true);
    auto *firstNameLabel = new QLabel(QStringLiteral("&Firstname"), top);
    firstNameLabel->setBuddy(firstName);
    auto *surnameLabel = new QLabel(QStringLiteral("&Surname"), top);
    surnameLabel->setBuddy(surname);
    nameRow->addWidget(m_title);
    nameRow->addWidget(firstNameLabel);
    nameRow->addWidget(firstName, 1);
    nameRow->addWidget(surnameLabel);
    nameRow->addWidget(surname, 1);
    auto *titleLabel = new QLabel(QStringLiteral("&Title"), top);
    titleLabel->setBuddy(m_title);
    names->addRow(titleLabel, nameRow);
    auto *wardRow = new QHBoxLayout;
    // The ward code is shown but disabled, so it cannot be changed here; the TDBText beside it
    // shows WARDNAME from the same record.
    TDBEdit *ward = boundEdit(top, DataSource(), "WARD_ID", true);
    ward->setEnabled(false);
    auto *wardName = new TDBText(top);
    wardName->setObjectName(QStringLiteral("CLIENTNAME"));
    wardName->DataLink().SetDataSource(DataSource());
    wardName->DataLink().SetDataField(QStringLiteral("WARDNAME"));
    wardRow->addWidget(ward);
    wardRow->addWidget(wardName, 1);
    names->addRow(QStringLiteral("Ward Code / Name"), wardRow);
    topLayout->addWidget(m_header);
    topLayout->addLayout(names);
    // The page control is taken out of its original layout and placed under the names panel, so
    // the names stay visible whichever section is chosen.
    PageControl()->parentWidget()->layout()->removeWidget(PageControl());
    auto *mainArea = new QWidget(ClientArea());
    auto *mainLayout = new QVBoxLayout(mainArea);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(top);
    mainLayout->addWidget(PageControl(), 1);
    // Only when the client area's second layout item is itself a layout does it receive the main
    // area.
    if (auto *body = ClientArea()->layout()->itemAt(1)->layout())
        body->addWidget(mainArea);
    ToolBar()->hide();

    // Address is added first, and showEvent selects the tree's first top-level item.
    AddSection(QStringLiteral("Address"), buildAddressPage());
    AddSection(QStringLiteral("Personal"), buildPersonalPage());
    AddSection(QStringLiteral("Options"), buildOptionsPage());
    connect(PageTree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // A null item, for example while the tree is cleared, leaves the header text unchanged.
        if (item)
            m_header->setText(QStringLiteral("Patients: ") + item->text(0));
    });

    // Tab in reading order: names, the fields of the pages, the notes, the sections, then
    // the buttons. Hidden pages drop out by themselves.
    QList<QWidget *> order{m_title, firstName, surname};
    // The focus chain is walked from the form until it comes back round to the form. It keeps
    // widgets inside the page control that accept Tab and are not their parent's focus proxy. The
    // walk happens here, after the pages are built, so every page's fields are present.
    for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if (PageControl()->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
            w->parentWidget()->focusProxy() != w)
            order << w; // as each page orders its own fields
    order << notes << PageTree() << tbxApply() << tbxSave() << tbxCancel();
    SetTabOrder(order);

    // Rights: the patient cannot be changed without the right to update accounts.
    THVDataConnector *connector = patients->DataConnector();
    // Rights come from the CLIENTS table and are registered against the edit query. When they give
    // no update right, the whole form is read-only.
    ControlAccessList().AddDataSet(&patients->qryPatientsEdit,
                                   connector->GetNativeTableRights(QStringLiteral("CLIENTS")));
    SetReadOnly(!ControlAccessList().CanUpdate(&patients->qryPatientsEdit));
    resize(760, 560);
}

TfrmPatientDialog::~TfrmPatientDialog()
{
    // The allergy source is detached, then the edit query is closed. Both queries belong to the
    // data module, which the form does not own, so without this the record would stay open after
    // the dialog.
    m_allergySource->SetDataSet(nullptr);
    m_patients->qryPatientsEdit.Close();
}

QWidget *TfrmPatientDialog::buildAddressPage()
{
    // The frame stays empty until showEvent initialises it with the open record and its key.
    m_address = new TframeAddress(this);
    return m_address;
}

QWidget *TfrmPatientDialog::buildPersonalPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsPersonal"));
    auto *layout = new QVBoxLayout(page);
    TDataSource *source = DataSource();
    // The label is parented to the field's own parent and gets the field as buddy, so each
    // caption's mnemonic focuses its field.
    auto row = [](QFormLayout *form, const char *caption, QWidget *field) {
        auto *label = new QLabel(QLatin1String(caption), field->parentWidget());
        label->setBuddy(field);
        form->addRow(label, field);
    };

    // Identity and measurements on the left, the cards that set a script's type on the right.
    auto *personal = new QGroupBox(QStringLiteral("Personal"), page);
    auto *left = new QFormLayout(personal);
    row(left, "Date of &birth", bound<TDBDateEdit>(personal, source, "BIRTHDATE"));
    auto *sex = bound<TDBComboBox>(personal, source, "SEX");
    // The first list holds the shown names and the second the stored codes; the empty first entry
    // stands for no value.
    sex->SetItems(
        {QString(), QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Unknown")},
        {QString(), QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("U")});
    row(left, "Se&x", sex);
    row(left, "&UR/MR No", boundEdit(personal, source, "UR_MR_NO", true));
    row(left, "&Health card", boundEdit(personal, source, "HEALTHCARD", true));
    row(left, "H&eight (cm)", boundEdit(personal, source, "HEIGHT"));
    row(left, "&Weight (kg)", boundEdit(personal, source, "WEIGHT"));
    auto *area = new QLabel(personal);
    area->setObjectName(QStringLiteral("BODY_AREA"));
    left->addRow(QStringLiteral("Body surface area (m²)"), area);
    // Every data set event on the form's source recomputes the area, but only while the edit query
    // is open. Editing height or weight therefore updates the label.
    connect(source, &TDataSource::dataSetEvent, area, [this, area](TDataEvent, TField *) {
        if (m_patients->qryPatientsEdit.Active())
            area->setText(bodySurfaceArea(m_patients->qryPatientsEdit));
    });

    auto *cards = new QGroupBox(QStringLiteral("Concession and veterans cards"), page);
    auto *right = new QFormLayout(cards);
    row(right, "&Concession type", boundEdit(cards, source, "CONC_TYPE", true));
    row(right, "Concession &number", boundEdit(cards, source, "CONC_NO", true));
    row(right, "Concession e&xpiry", bound<TDBDateEdit>(cards, source, "CONCEXPIRY"));
    auto *veterans = bound<TDBComboBox>(cards, source, "REPAT_TYPE");
    // Both lists start with an empty entry, so index 0 means no veterans type.
    QStringList types{QString()};
    QStringList typeIDs{QString()};
    TZQuery &list = m_patients->qryVeterans;
    // The veterans types are read once, when the dialog is built, and the query is closed again
    // afterwards. Types added later appear only in a dialog built after them.
    list.Open();
    for (list.First(); !list.Eof(); list.Next()) {
        types << list.FieldByName(QStringLiteral("VETERANSTYPE")).AsString();
        typeIDs << list.FieldByName(QStringLiteral("VETERANSTYPE_ID")).AsString();
    }
    list.Close();
    veterans->SetItems(types, typeIDs);
    row(right, "&Veterans type", veterans);
    row(right, "Veterans n&o", boundEdit(cards, source, "REPAT_NO", true));
    auto *columns = new QHBoxLayout;
    columns->addWidget(personal, 1);
    columns->addWidget(cards, 1);
    layout->addLayout(columns);

    auto *title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("Allergies"), page), 1);
    auto *add = new QToolButton(page);
    add->setText(QStringLiteral("&Add Allergy"));
    add->setFocusPolicy(Qt::StrongFocus);
    add->setToolTip(QStringLiteral("Add a drug allergy"));
    add->setObjectName(QStringLiteral("actAddAllergy"));
    auto *remove = new QToolButton(page);
    remove->setText(QStringLiteral("&Delete Allergy"));
    remove->setFocusPolicy(Qt::StrongFocus);
    remove->setToolTip(QStringLiteral("Delete selected drug allergy"));
    remove->setObjectName(QStringLiteral("actDeleteAllergy"));
    auto *none = new QToolButton(page);
    none->setText(QStringLiteral("No &Known Allergies"));
    none->setFocusPolicy(Qt::StrongFocus);
    none->setToolTip(
        QStringLiteral("Record that the patient was asked and has no known allergies"));
    none->setObjectName(QStringLiteral("actNoKnownAllergies"));
    title->addWidget(add);
    title->addWidget(remove);
    title->addWidget(none);
    connect(add, &QToolButton::clicked, this, &TfrmPatientDialog::AddAllergy);
    connect(remove, &QToolButton::clicked, this, &TfrmPatientDialog::DeleteAllergy);
    // Records "no known allergies" through the module, then refreshes the status line so it
    // reflects the change.
    connect(none, &QToolButton::clicked, this, [this] {
        m_patients->RecordNoKnownAllergies();
        showAllergyStatus();
    });
    m_allergyStatus = new QLabel(page);
    m_allergyStatus->setObjectName(QStringLiteral("lblAllergyStatus"));
    m_allergies = new QTableView(page);
    m_allergies->setObjectName(QStringLiteral("gridAllergies"));
    auto *model = new TDBGridModel(m_allergySource, m_allergies);
    m_allergies->setModel(model);
    m_allergies->verticalHeader()->hide();
    m_allergies->horizontalHeader()->setStretchLastSection(true);
    m_allergies->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With tab key navigation off, Tab leaves the grid for the next control instead of moving
    // between cells.
    m_allergies->setTabKeyNavigation(false);
    // This assignment replaces any AfterOpen handler already on the module's allergy query. At
    // every open it hides all fields except DETAILS and gives that field the caption Allergy.
    m_patients->qryAllergies.AfterOpen = [](TDataSet &data) {
        for (int i = 0; i < data.FieldCount(); ++i) {
            TField &field = data.Fields(i);
            field.Visible =
                field.FieldName.compare(QLatin1String("DETAILS"), Qt::CaseInsensitive) == 0;
            if (field.Visible)
                field.DisplayLabel = QStringLiteral("Allergy");
        }
    };
    // Grid rows count from 0 and RecNo from 1, so selecting row 2 moves the query to record 3.
    // This keeps DeleteAllergy acting on the selected row.
    connect(m_allergies->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_patients->qryAllergies.SetRecNo(current.row() + 1);
            });
    layout->addLayout(title);
    layout->addWidget(m_allergies, 1);
    layout->addWidget(m_allergyStatus);
    return page;
}

QWidget *TfrmPatientDialog::buildOptionsPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsOptions"));
    auto *group = new QGroupBox(QStringLiteral(" Pricing "), page);
    auto *form = new QFormLayout(group);
    m_pricePoint = new TDBComboBox(group);
    m_pricePoint->setObjectName(QStringLiteral("PricePoint"));
    QStringList names;
    QStringList values;
    // With a screen context, the runtime data fills the shown names and their stored values.
    // Without one, the only choice is the global default, stored as "0".
    if (TAppContext *context = ScreenContext())
        context->Runtime().SetPricePoints(names, &values, false);
    else {
        names << QStringLiteral("Global Default Pricing");
        values << QStringLiteral("0");
    }
    m_pricePoint->SetItems(names, values);
    m_pricePoint->DataLink().SetDataSource(DataSource());
    m_pricePoint->DataLink().SetDataField(QStringLiteral("PRICEPOINT"));
    // Changing the price structure re-runs RefreshControlAccess, which enables the surcharge only
    // away from the first entry.
    connect(m_pricePoint, &QComboBox::currentIndexChanged, this,
            &TfrmPatientDialog::RefreshControlAccess);
    m_customRepack = new QCheckBox(QStringLiteral("Custom &Repack Markup"), group);
    m_customRepack->setObjectName(QStringLiteral("cbUseCustomRepack"));
    // The handler is tied to clicked, which only the user fires, so setChecked in showEvent does
    // not edit the record.
    connect(m_customRepack, &QCheckBox::clicked, this, &TfrmPatientDialog::customRepackClicked);
    m_repackMarkup = boundEdit(group, DataSource(), "REPACK_CHG");
    m_repackMarkup->setObjectName(QStringLiteral("RepackMarkup"));
    // Both repack edits start disabled; RefreshControlAccess in showEvent enables them as the
    // record requires.
    m_repackMarkup->setEnabled(false);
    m_repackSurcharge = boundEdit(group, DataSource(), "REPACK_FEE");
    m_repackSurcharge->setObjectName(QStringLiteral("RepackSurcharge"));
    m_repackSurcharge->setEnabled(false);
    auto *priceLabel = new QLabel(QStringLiteral("Default &Price Structure"), group);
    priceLabel->setBuddy(m_pricePoint);
    form->addRow(priceLabel, m_pricePoint);
    form->addRow(m_customRepack, m_repackMarkup);
    auto *surchargeLabel = new QLabel(QStringLiteral("Custom Sur&charge"), group);
    surchargeLabel->setBuddy(m_repackSurcharge);
    form->addRow(surchargeLabel, m_repackSurcharge);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

bool TfrmPatientDialog::ShowMySelf(TdmPatients *patients, const QString &patientID)
{
    // An empty key returns false before any form is built.
    if (patientID.isEmpty())
        return false;
    // The form is built before EditPatient so that its controls are already linked when the record
    // opens. Being on the stack, it is destroyed on return, and its destructor closes the edit
    // query.
    TfrmPatientDialog form(QApplication::activeWindow(), patients);
    patients->EditPatient(patientID);
    return ExecModal(form) == QDialog::Accepted;
}

void TfrmPatientDialog::showEvent(QShowEvent *event)
{
    THVPagedDBForm::showEvent(event);
    // m_shown makes the initialisation run only on the first show. If the query is closed at that
    // point, it is still marked done and later shows change nothing.
    if (m_shown)
        return;
    m_shown = true;
    TZQuery &patient = m_patients->qryPatientsEdit;
    if (!patient.Active())
        return;
    const QString key = patient.FieldByName(QStringLiteral("PATIENT_ID")).AsString();
    setWindowTitle(QStringLiteral("Patient: ") + key);
    PageTree()->setCurrentItem(PageTree()->topLevelItem(0));
    m_address->Initialise(&patient, key, QLatin1Char('P'));
    // The box is ticked exactly when REPACK_CHG has a value. setChecked does not emit clicked, so
    // the record is not edited here.
    m_customRepack->setChecked(!patient.FieldByName(QStringLiteral("REPACK_CHG")).IsNull());
    showAllergyStatus();
    // This runs after the check box is set, so the markup edit's state matches it.
    RefreshControlAccess();
    m_title->setFocus(); // the first data field
}

void TfrmPatientDialog::AfterApply()
{
    // The keys of address records drawn by the save are now in the record, so a second save
    // uses them instead of drawing new ones.
    m_patients->qryPatientsEdit.RefreshRecord();
}

void TfrmPatientDialog::RefreshControlAccess()
{
    // The surcharge can be edited only when the price structure is not the first entry: index 0
    // leaves it disabled, and index 1 enables it. The markup follows the check box.
    m_repackSurcharge->setEnabled(m_pricePoint->currentIndex() > 0);
    m_repackMarkup->setEnabled(m_customRepack->isChecked());
}

void TfrmPatientDialog::customRepackClicked(bool checked)
{
    TZQuery &patient = m_patients->qryPatientsEdit;
    // The record is put into edit mode first, so that the field change below is allowed.
    if (patient.State() == TDataSetState::dsBrowse)
        patient.Edit();
    TField &markup = patient.FieldByName(QStringLiteral("REPACK_CHG"));
    // Ticking sets the markup to 0 only when it is null, so an existing value such as 12.5 is
    // kept. Unticking clears it to null, which is what showEvent reads as "no custom markup".
    if (checked && markup.IsNull())
        markup.SetValue(0);
    else if (!checked)
        markup.Clear();
    RefreshControlAccess();
}

void TfrmPatientDialog::AddAllergy()
{
    // Drug classes (their keys negated) and generics, plain allergens such as latex among them.
    auto generics = m_patients->DataConnector()->CreateNewQuery(QStringLiteral(
        "select DETAILS, TEXTLIST_ID from (select NAME || ' (drug class)' as DETAILS, -CLASS_ID "
        "as TEXTLIST_ID from DRUGCLASSES union all select DETAILS, TEXTLIST_ID from TEXTLISTS "
        "where LISTTYPE = 'GE') where TEXTLIST_ID <> 0 order by DETAILS"));
    // Titled columns, known before the list opens.
    generics->AddField(QStringLiteral("DETAILS"), TFieldType::ftString, 100).DisplayLabel =
        QStringLiteral("Allergy");
    generics->AddField(QStringLiteral("TEXTLIST_ID"), TFieldType::ftLargeint).DisplayLabel =
        QStringLiteral("ID");
    const int key = THVLookupPicker::LookupIntegerKey(generics.get(), QStringLiteral("TEXTLIST_ID"),
                                                      QStringLiteral("Allergies"), true);
    // A key of 0 adds nothing. The status line is refreshed either way.
    if (key != 0)
        m_patients->AddAllergy(key);
    showAllergyStatus();
}

void TfrmPatientDialog::showAllergyStatus()
{
    m_allergyStatus->setText(m_patients->AllergyStatus());
}

void TfrmPatientDialog::DeleteAllergy()
{
    TZQuery &allergies = m_patients->qryAllergies;
    // The row deleted is the query's current record, which follows the grid's selection. A closed
    // or empty query deletes nothing.
    if (allergies.Active() && !allergies.IsEmpty())
        allergies.Delete();
    showAllergyStatus();
}

void TfrmPatientDialog::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter save only while Save is enabled. They are consumed either way, so the base
    // form never sees them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (tbxSave()->isEnabled())
            tbxSave()->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape is routed through the Cancel button instead of the base form's handling.
        tbxCancel()->click();
        return;
    }
    THVPagedDBForm::keyPressEvent(event);
}

} // namespace corvane
