/*
 * A three-page modal dialog that creates one product record: its names, then its contents and
 * packaging, then its vendor cost and four price points. Every bound widget reaches the wizard
 * module's product query through one data source, whose data-set events refresh the description
 * label, the custom size edit and the Next and Finish buttons. ShowMySelf builds the form, Start
 * opens a new record and loads the generic names, and the dialog then runs modally. Finish saves
 * through the module, while Cancel either keeps a complete modified product or cancels the record.
 * The generic combo is not data-bound, so its text and the matching list id are written into
 * GENERIC and GENERIC_ID by hand.
 */
#include "products/WizardNewProduct.h"

#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "products/Generics.h"
#include "products/PricePointsFrame.h"
#include "products/ProductWizardData.h"

#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/MainDataModule.h"
#include "forms/BaseForms.h"
#include "forms/CommonControls.h"
#include "forms/DBControls.h"
#include "forms/Lookups.h"
#include "inventory/PricePoints.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The longest generic name the combo's edit accepts.
constexpr int kGenericNameLength = 30;

// The edit takes the field name as its object name and is linked to that field of the source;
// upper turns on its UpperCase setting.
TDBEdit *boundEdit(QWidget *parent, TDataSource *source, const char *field, bool upper = false)
{
    auto *edit = new TDBEdit(parent);
    edit->setObjectName(QLatin1String(field));
    edit->UpperCase = upper;
    edit->DataLink().SetDataSource(source);
    edit->DataLink().SetDataField(QLatin1String(field));
    return edit;
}

// Like boundEdit, but a combo offering the given fixed items.
TDBComboBox *boundCombo(QWidget *parent, TDataSource *source, const char *field,
                        const QStringList &items)
{
    auto *combo = new TDBComboBox(parent);
    combo->setObjectName(QLatin1String(field));
    combo->SetItems(items);
    combo->DataLink().SetDataSource(source);
    combo->DataLink().SetDataField(QLatin1String(field));
    return combo;
}

// Both wizard modules are built on this main data module of the current screen context.
TdmMain &mainModule()
{
    TdmMain *main = &RequireScreenContext().Main();
    return *main;
}

// Indexed by the stacked widget's page index, so the order must follow the order in which the
// constructor adds the pages.
const char *const kPageTitles[] = {"Product Name", "Details", "Selling"};

} // namespace

TfrmWizardNewProduct::TfrmWizardNewProduct(QWidget *parent)
    : QDialog(parent)
    , FDataModule(std::make_unique<TdmProductWizard>(&mainModule()))
    , FdmGenerics(std::make_unique<TdmGenerics>(&mainModule()))
    , m_source(new TDataSource(this))
{
    setObjectName(QStringLiteral("frmWizardNewProduct"));
    setWindowTitle(QStringLiteral("New Product"));
    // The source points at the query before the pages are built, so every bound edit links to that
    // query.
    m_source->SetDataSet(&FDataModule->qryProductsWizard);

    auto *layout = new QVBoxLayout(this);
    m_pageTitle = new QLabel(this);
    m_pageTitle->setObjectName(QStringLiteral("PageTitle"));
    m_pageTitle->setProperty("role", QStringLiteral("header"));
    QFont bold = m_pageTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_pageTitle->setFont(bold);
    layout->addWidget(m_pageTitle);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildNamesPage());
    m_pages->addWidget(buildDetailsPage());
    m_pages->addWidget(buildSellingPage());
    layout->addWidget(m_pages, 1);

    auto *footer = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("New Product Wizard"), this);
    caption->setEnabled(false);
    footer->addWidget(caption, 1);
    m_back = new QPushButton(QStringLiteral("<< &Back"), this);
    m_next = new QPushButton(QStringLiteral("&Next >>"), this);
    m_finish = new QPushButton(QStringLiteral("&Finish"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton *button : {m_back, m_next, m_finish, m_cancel}) {
        button->setAutoDefault(false);
        footer->addWidget(button);
    }
    layout->addLayout(footer);
    connect(m_back, &QPushButton::clicked, this, &TfrmWizardNewProduct::Back);
    connect(m_next, &QPushButton::clicked, this, &TfrmWizardNewProduct::Next);
    connect(m_finish, &QPushButton::clicked, this, &TfrmWizardNewProduct::Finish);
    connect(m_cancel, &QPushButton::clicked, this, &TfrmWizardNewProduct::reject);
    // Any event other than a field change, a change with no field, or a change to SIZE_UNITS
    // re-checks the custom size. Every event refreshes the description and the buttons.
    connect(m_source, &TDataSource::dataSetEvent, this, [this](TDataEvent event, TField *field) {
        if (event != TDataEvent::deFieldChange || !field ||
            field->FieldName == QLatin1String("SIZE_UNITS"))
            sizeUnitsChanged();
        m_description->setText(FDataModule->Description());
        UpdateButtons();
    });
}

TfrmWizardNewProduct::~TfrmWizardNewProduct()
{
    // The frame lets go of the record's fields, which go with the module.
    delete m_pricePoints;
    // m_source is a Qt child and is deleted after the module members are gone, so it is detached
    // here and keeps no pointer to the destroyed query.
    m_source->SetDataSet(nullptr);
}

TDataSet &TfrmWizardNewProduct::Record() const
{
    return FDataModule->qryProductsWizard;
}

QWidget *TfrmWizardNewProduct::buildNamesPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("Product Name"), page);
    auto *form = new QFormLayout(box);
    m_brand = boundEdit(box, m_source, "BRAND", true);
    form->addRow(BuddyLabel(QStringLiteral("&Brand Name:"), m_brand), m_brand);
    m_generic = new QComboBox(box);
    m_generic->setObjectName(QStringLiteral("GenericEdit"));
    m_generic->setEditable(true);
    // Typed text never becomes a list item; only loadGenerics fills the list.
    m_generic->setInsertPolicy(QComboBox::NoInsert);
    m_generic->lineEdit()->setMaxLength(kGenericNameLength);
    m_generic->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    m_generic->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_addGeneric = new QToolButton(box);
    m_addGeneric->setObjectName(QStringLiteral("bAddGeneric"));
    m_addGeneric->setText(QStringLiteral("+"));
    m_addGeneric->setToolTip(QStringLiteral("Add a new generic name to the database"));
    m_addGeneric->setAccessibleName(m_addGeneric->toolTip());
    form->addRow(BuddyLabel(QStringLiteral("&Generic Name:"), m_generic),
                 ControlRow(box, {{m_generic, 1}, {m_addGeneric, 0}}));
    layout->addWidget(box);
    auto *note = new QLabel(
        QStringLiteral("Note: A group name describes how this product may be similar to another - "
                       "ie if it's a small car, or a large car, it's a car!"),
        page);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);

    // Typing keeps the record's generic fields in step; leaving the edit decides whether "+" is
    // offered.
    connect(m_generic, &QComboBox::editTextChanged, this,
            &TfrmWizardNewProduct::genericTextChanged);
    connect(m_generic->lineEdit(), &QLineEdit::editingFinished, this,
            &TfrmWizardNewProduct::genericEditingFinished);
    connect(m_addGeneric, &QToolButton::clicked, this, &TfrmWizardNewProduct::AddGeneric);
    connect(m_brand, &QLineEdit::textChanged, this, &TfrmWizardNewProduct::UpdateButtons);
    return page;
}

QWidget *TfrmWizardNewProduct::buildDetailsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("Contents and Packaging"), page);
    auto *form = new QFormLayout(box);
    // Whole numbers only; PageComplete treats an empty pack size as incomplete.
    m_packSize = boundEdit(box, m_source, "PACKSIZE");
    m_packSize->setAlignment(Qt::AlignRight);
    m_packSize->SetNumberInput(TNumberInput::niWhole);
    m_prodForm = boundEdit(box, m_source, "PROD_FORM", true);
    auto *formButton = new QToolButton(box);
    formButton->setObjectName(QStringLiteral("PROD_FORMButton"));
    formButton->setText(QStringLiteral("..."));
    formButton->setToolTip(QStringLiteral("Choose the form"));
    formButton->setAccessibleName(formButton->toolTip());
    connect(formButton, &QToolButton::clicked, this, &TfrmWizardNewProduct::PROD_FORMButtonClick);
    form->addRow(BuddyLabel(QStringLiteral("&Units x Form:"), m_packSize),
                 ControlRow(box, {{m_packSize, 1}, {m_prodForm, 2}, {formButton, 0}}));
    m_unitSize = boundEdit(box, m_source, "UNIT_SIZE");
    m_unitSize->setAlignment(Qt::AlignRight);
    m_sizeUnits = boundCombo(box, m_source, "SIZE_UNITS", SizeUnitsList());
    form->addRow(BuddyLabel(QStringLiteral("Unit &Size:"), m_unitSize),
                 ControlRow(box, {{m_unitSize, 1}, {m_sizeUnits, 1}}));
    m_unitStrength = boundEdit(box, m_source, "UNIT_STRN");
    m_unitStrength->setAlignment(Qt::AlignRight);
    TDBComboBox *strengthUnits = boundCombo(box, m_source, "STRN_UNITS", StrengthUnitsList());
    form->addRow(BuddyLabel(QStringLiteral("Unit S&trength:"), m_unitStrength),
                 ControlRow(box, {{m_unitStrength, 1}, {strengthUnits, 1}}));
    m_customSize = boundEdit(box, m_source, "CUSTOMSIZE");
    form->addRow(BuddyLabel(QStringLiteral("&Custom Unit Size:"), m_customSize), m_customSize);
    layout->addWidget(box);
    layout->addWidget(new QLabel(
        QStringLiteral("This is how the product will be described in reports and tables:"), page));
    auto *description = new QLabel(page);
    description->setObjectName(QStringLiteral("PRODUCTDESC"));
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_description = description;
    QFont bold = description->font();
    bold.setBold(true);
    description->setFont(bold);
    layout->addWidget(description);
    layout->addStretch(1);
    // Only the four required edits drive the buttons; the custom size is optional and PageComplete
    // does not check it.
    for (TDBEdit *edit : {m_packSize, m_prodForm, m_unitSize, m_unitStrength})
        connect(edit, &QLineEdit::textChanged, this, &TfrmWizardNewProduct::UpdateButtons);
    return page;
}

QWidget *TfrmWizardNewProduct::buildSellingPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_markupBasis = new QCheckBox(QStringLiteral("Base &markups on Price Point 1"), page);
    m_markupBasis->setObjectName(QStringLiteral("cbMarkupOnPoint1"));
    // clicked fires only on a user click, not on setChecked, so filling the box from code does not
    // write the field.
    connect(m_markupBasis, &QCheckBox::clicked, this, &TfrmWizardNewProduct::markupBasisClicked);
    layout->addWidget(m_markupBasis);
    m_pricePoints = new TframePricePoints(page);
    layout->addWidget(m_pricePoints);
    auto *form = new QFormLayout;
    m_cost = boundEdit(page, m_source, "COSTPERUNIT");
    m_cost->setAlignment(Qt::AlignRight);
    m_cost->SetNumberInput(TNumberInput::niMoney);
    form->addRow(BuddyLabel(QStringLiteral("Nett &Vendor Cost:"), m_cost), m_cost);
    layout->addLayout(form);
    layout->addStretch(1);
    connect(m_cost, &QLineEdit::textChanged, this, &TfrmWizardNewProduct::UpdateButtons);
    // Each point's price, markup and fixed box can change the Selling page's completeness.
    for (int n = 1; n <= 4; ++n) {
        connect(m_pricePoints->PriceEdit(n), &QLineEdit::textChanged, this,
                &TfrmWizardNewProduct::UpdateButtons);
        connect(m_pricePoints->MarkupEdit(n), &QLineEdit::textChanged, this,
                &TfrmWizardNewProduct::UpdateButtons);
        connect(m_pricePoints->FixedBox(n), &QCheckBox::toggled, this,
                &TfrmWizardNewProduct::UpdateButtons);
    }
    return page;
}

void TfrmWizardNewProduct::Start()
{
    // Bound controls are not refreshed while the module sets up the new record; they are enabled
    // again even when NewProduct throws, and the exception still propagates.
    Record().DisableControls();
    try {
        FDataModule->NewProduct();
    } catch (...) {
        Record().EnableControls();
        throw;
    }
    Record().EnableControls();
    // The frame is given the record only once the record exists, together with the module's price
    // point engine.
    m_pricePoints->Initialise(&Record(), &FDataModule->PricePointEngine(), true);
    loadGenerics();
    // The starting SIZE_UNITS decides whether the custom size edit is enabled.
    sizeUnitsChanged();
    m_description->setText(FDataModule->Description());
    SetPage(pgNames);
    m_brand->setFocus();
}

// Returns true only when the dialog was accepted and the module reports a positive saved ID.
// Otherwise a record that is still open has its changes cancelled. The record is closed in both
// cases.
bool TfrmWizardNewProduct::ShowMySelf(int &productID, QWidget *parent)
{
    TfrmWizardNewProduct form(parent);
    form.Start();
    const bool saved = ExecModal(form) == QDialog::Accepted;
    if (saved)
        productID = form.FDataModule->SavedProductID();
    else if (form.Record().Active())
        form.FDataModule->CancelChanges();
    form.Record().Close();
    return saved && productID > 0;
}

// The query is reopened so that newly added generics appear. m_loadingGeneric silences
// genericTextChanged while the list is cleared and filled, so the record is not rewritten, and the
// text the user typed is put back afterwards with no item selected.
void TfrmWizardNewProduct::loadGenerics()
{
    TZQuery &generics = FdmGenerics->qryGenerics;
    generics.Close();
    generics.Open();
    const QString typed = m_generic->currentText();
    m_loadingGeneric = true;
    m_generic->clear();
    for (generics.First(); !generics.Eof(); generics.Next())
        m_generic->addItem(generics.FieldByName(QStringLiteral("GENERIC_NAME")).AsString(),
                           generics.FieldByName(QStringLiteral("GENERIC_ID")).Value());
    m_generic->setCurrentIndex(-1);
    m_generic->setEditText(typed);
    m_loadingGeneric = false;
}

void TfrmWizardNewProduct::genericTextChanged(const QString &text)
{
    if (m_loadingGeneric)
        return;
    {
        // Typed in upper case.
        const QString upper = text.toUpper();
        // Setting the upper-case text emits editTextChanged again. That second call has nothing
        // left to change and runs the rest of the method, so each change is handled once, in upper
        // case.
        if (upper != text) {
            const int at = m_generic->lineEdit()->cursorPosition();
            m_generic->setEditText(upper);
            m_generic->lineEdit()->setCursorPosition(at);
            return;
        }
    }
    TDataSet &record = Record();
    if (!record.Active())
        return;
    // MatchFixedString ignores case, so "car" finds a listed "CAR".
    const int index = m_generic->findText(text.trimmed(), Qt::MatchFixedString);
    TField &genericID = record.FieldByName(QStringLiteral("GENERIC_ID"));
    // A name of the list links the product to that generic; any other text links it to none.
    if (index >= 0)
        genericID.SetValue(m_generic->itemData(index));
    else if (!genericID.IsNull())
        genericID.Clear();
    record.FieldByName(QStringLiteral("GENERIC")).SetValue(text.trimmed());
    // A name linked to a listed generic is drawn in the link colour; free text uses the normal
    // window text colour.
    QPalette palette = m_generic->palette();
    palette.setColor(QPalette::Text,
                     palette.color(index >= 0 ? QPalette::Link : QPalette::WindowText));
    m_generic->lineEdit()->setPalette(palette);
    UpdateButtons();
}

void TfrmWizardNewProduct::genericEditingFinished()
{
    // "+" is offered for a name that is not the generic chosen from the list.
    const QString text = m_generic->currentText().trimmed();
    const int index = m_generic->findText(text, Qt::MatchFixedString);
    m_addGeneric->setEnabled(!text.isEmpty() && index < 0);
}

void TfrmWizardNewProduct::AddGeneric()
{
    const auto name =
        dialogs::InputBox(QStringLiteral("New Generic"), QStringLiteral("Enter the generic name"),
                          m_generic->currentText().trimmed());
    // A cancelled or blank input changes nothing.
    if (!name || name->trimmed().isEmpty())
        return;
    int genericID = 0;
    // NewGeneric reports the new id through genericID; when it returns false the record and list
    // are left as they were.
    if (!FdmGenerics->NewGeneric(name->trimmed(), genericID))
        return;
    // The reload adds the new name to the list. The id is then written explicitly rather than left
    // to the text match.
    loadGenerics();
    m_generic->setEditText(name->trimmed());
    TDataSet &record = Record();
    record.FieldByName(QStringLiteral("GENERIC_ID")).SetValue(genericID);
    record.FieldByName(QStringLiteral("GENERIC")).SetValue(name->trimmed());
    m_addGeneric->setEnabled(false);
    UpdateButtons();
}

void TfrmWizardNewProduct::PROD_FORMButtonClick()
{
    // The support list rows of type 'PF' are offered in a picker that shows the Form and Details
    // columns.
    auto forms = FDataModule->DataConnector()->CreateNewQuery(QStringLiteral(
        "select IDENTIFIER, DETAILS from TEXTLISTS where LISTTYPE = 'PF' order by DETAILS"));
    forms->AddField(QStringLiteral("IDENTIFIER"), TFieldType::ftString, 10).DisplayLabel =
        QStringLiteral("Form");
    forms->AddField(QStringLiteral("DETAILS"), TFieldType::ftString, 100).DisplayLabel =
        QStringLiteral("Details");
    const QString form = THVLookupPicker::LookupStringKey(forms.get(), QStringLiteral("IDENTIFIER"),
                                                          QStringLiteral("Support List"), true);
    // Nothing is written when the picker returns no identifier or the record cannot be put into
    // edit mode.
    if (form.isEmpty() || !m_source->Edit())
        return;
    Record().FieldByName(QStringLiteral("PROD_FORM")).SetValue(form);
    m_unitSize->setFocus();
}

void TfrmWizardNewProduct::sizeUnitsChanged()
{
    if (!Record().Active())
        return;
    // A custom size describes a product counted in units only.
    const bool units =
        Record().FieldByName(QStringLiteral("SIZE_UNITS")).AsString() == QLatin1String("units");
    // For example, a SIZE_UNITS of "ml" clears any CUSTOMSIZE and disables its edit.
    if (!units && !Record().FieldByName(QStringLiteral("CUSTOMSIZE")).IsNull())
        Record().FieldByName(QStringLiteral("CUSTOMSIZE")).Clear();
    m_customSize->setEnabled(units);
}

void TfrmWizardNewProduct::markupBasisClicked()
{
    // The captions change at once; only the field write waits for the queue.
    m_pricePoints->RefreshMarkupCaptions();
    const bool onPricePoint1 = m_markupBasis->isChecked();
    // Written once the click has been dealt with.
    QMetaObject::invokeMethod(
        this, [this, onPricePoint1] { writeMarkupBasis(onPricePoint1); }, Qt::QueuedConnection);
}

void TfrmWizardNewProduct::writeMarkupBasis(bool onPricePoint1)
{
    if (!Record().Active() || !m_source->Edit())
        return;
    // Stored as 1 when markups are based on point 1, otherwise 0.
    Record().FieldByName(QStringLiteral("MARKUPPOINT1")).SetValue(onPricePoint1 ? 1 : 0);
}

int TfrmWizardNewProduct::CurrentPage() const
{
    return m_pages->currentIndex();
}

// Finish replaces Next on the Selling page, and Back is disabled only on the Names page.
void TfrmWizardNewProduct::SetPage(int page)
{
    m_pages->setCurrentIndex(page);
    m_pageTitle->setText(QLatin1String(kPageTitles[page]));
    m_back->setEnabled(page > pgNames);
    const bool last = page == pgSelling;
    m_finish->setVisible(last);
    m_next->setVisible(!last);
    m_finish->setDefault(last);
    m_next->setDefault(!last);
    UpdateButtons();
    if (page == pgNames)
        m_brand->setFocus();
    else if (page == pgDetails)
        m_packSize->setFocus();
    else
        m_cost->setFocus(); // the prices follow from the cost
    // Leaving or entering a page re-checks the custom size against the current SIZE_UNITS.
    sizeUnitsChanged();
}

// The brand and generic are required on every page, so clearing the brand also disables Next on
// the Details page. The Names page needs nothing more.
bool TfrmWizardNewProduct::PageComplete() const
{
    auto filled = [](const QLineEdit *edit) { return !edit->text().trimmed().isEmpty(); };
    if (!filled(m_brand) || m_generic->currentText().trimmed().isEmpty())
        return false;
    switch (m_pages->currentIndex()) {
    case pgDetails:
        return filled(m_packSize) && filled(m_unitSize) && filled(m_unitStrength) &&
               filled(m_prodForm);
    case pgSelling:
        if (!filled(m_cost))
            return false;
        for (int n = 1; n <= 4; ++n) {
            if (!filled(m_pricePoints->PriceEdit(n)))
                return false;
            // A fixed point has no markup: its price is all it needs.
            if (!m_pricePoints->FixedBox(n)->isChecked() && !filled(m_pricePoints->MarkupEdit(n)))
                return false;
        }
        return true;
    default:
        return true;
    }
}

void TfrmWizardNewProduct::UpdateButtons()
{
    const bool complete = PageComplete();
    m_next->setEnabled(complete);
    m_finish->setEnabled(complete);
}

void TfrmWizardNewProduct::Next()
{
    // The focused edit writes its text first, so the record holds what the page shows before the
    // move.
    commitEdits();
    if (PageComplete() && CurrentPage() < pgSelling)
        SetPage(CurrentPage() + 1);
}

void TfrmWizardNewProduct::Back()
{
    commitEdits();
    if (CurrentPage() > pgNames)
        SetPage(CurrentPage() - 1);
}

void TfrmWizardNewProduct::commitEdits()
{
    // Edits write their text into the record when they lose the focus.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    // The combo is unbound, so GENERIC is written from its trimmed text here.
    if (Record().Active())
        Record()
            .FieldByName(QStringLiteral("GENERIC"))
            .SetValue(m_generic->currentText().trimmed());
}

// Returns false and leaves the dialog open when the page is incomplete or the save fails.
bool TfrmWizardNewProduct::Finish()
{
    commitEdits();
    if (!PageComplete())
        return false;
    if (!FDataModule->SaveChanges(false))
        return false;
    accept();
    return true;
}

// Cancel comes here, and so does Escape, through QDialog's key handling.
void TfrmWizardNewProduct::reject()
{
    commitEdits();
    // A complete product may still be kept when the user says so; an incomplete one cannot,
    // and what was typed in it is dropped only when the user agrees.
    if (FDataModule->IsDataModified() && FDataModule->ValidateData(false)) {
        // If the user declines to keep the product, or the save fails, the record is cancelled and
        // the dialog closes without saving.
        if (FDataModule->ConfirmChanges() && FDataModule->SaveChanges(false)) {
            accept();
            return;
        }
    } else if (m_unchanged && m_unchanged->Differs(*this) && !ConfirmLoseChanges()) {
        return;
    }
    FDataModule->CancelChanges();
    QDialog::reject();
}

bool TfrmWizardNewProduct::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // The snapshot is taken once, after the first Show has been handled, so it holds the inputs as
    // Start left them.
    if (event->type() == QEvent::Show && !m_unchanged) {
        m_unchanged = std::make_unique<TInputSnapshot>();
        m_unchanged->Take(*this);
    }
    return handled;
}

void TfrmWizardNewProduct::keyPressEvent(QKeyEvent *event)
{
    // Enter in an edit does not move the wizard on; Next and Finish are pressed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace corvane
