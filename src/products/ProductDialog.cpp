/*
 * Builds and runs the dialog that edits one product record: a header with the generic and brand
 * names above three tabs of data-bound controls. All these controls are bound to the products
 * module's edit query, while the components grid and its units edit go through a second data
 * source on its components query. ShowMySelf opens the record and its components, runs the form
 * modally, and closes the edit record on every path out. On first show, the price points frame,
 * the option list and the markup box are loaded from the record. After that, ticks, clicks and the
 * picker buttons write fields only once DataSource()->Edit() succeeds, and a field-change listener
 * keeps the generic's colour and the markup box in step.
 */
#include "products/ProductDialog.h"

#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "products/Generics.h"
#include "products/PricePointsFrame.h"
#include "products/ProductSelector.h"
#include "products/Products.h"

#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/MainDataModule.h"
#include "data/Query.h"
#include "forms/CommonControls.h"
#include "forms/CommonDialogs.h"
#include "forms/DBControls.h"
#include "forms/DBGridModel.h"
#include "forms/Lookups.h"
#include "forms/SearchQuery.h"
#include "inventory/PricePoints.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// 31 is binary 11111, the low five bits of OPTIONS; clbOptionsClickCheck rewrites only these and
// keeps any higher bit as stored.
constexpr int kOptionBits = 31; // the five options of the list
constexpr int kBrokenPacks = 8;
constexpr int kPreferredBrand = 16;

// The edit is named after its field, so it can be found with findChild by that name; the caller
// sets any tooltip, alignment or number input afterwards.
TDBEdit *boundEdit(QWidget *parent, TDataSource *source, const char *field, bool upper = false)
{
    auto *edit = new TDBEdit(parent);
    edit->setObjectName(QLatin1String(field));
    edit->UpperCase = upper;
    edit->DataLink().SetDataSource(source);
    edit->DataLink().SetDataField(QLatin1String(field));
    return edit;
}

// The tooltip is also the accessible name, since the visible text is often just "..." or "+".
QToolButton *pickButton(QWidget *parent, const char *name, const QString &text, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// The form's data set and the component source are set before any control is built, so every
// boundEdit call below links to a data source that already has its query. The generics module is
// made on the main data module of the screen context and is owned by the form through a
// unique_ptr.
TfrmProductDialog::TfrmProductDialog(QWidget *parent, TdmProducts *products)
    : THVAdvancedDBForm(parent, products)
    , m_products(products)
    , m_componentSource(new TDataSource(this))
{
    setObjectName(QStringLiteral("frmProductDialog"));
    SetDataSet(&products->qryProductsEdit);
    m_componentSource->SetDataSet(&products->qryComponents);
    TdmMain *main = &RequireScreenContext().Main();
    FdmGenerics = std::make_unique<TdmGenerics>(main);

    // Everything goes into the base form's client area: the name rows first, then the tabs, which
    // take all the spare height.
    auto *layout = new QVBoxLayout(ClientArea());

    // Names at the top.
    auto *names = new QFormLayout;
    // Shows the generic's text; the linked GENERIC_ID is set only through the lookup or add
    // buttons, and highlightGeneric colours the text by that ID.
    m_generic = boundEdit(ClientArea(), DataSource(), "GENERIC", true);
    m_generic->setToolTip(QStringLiteral("Choose the generic from the list, or add a new one"));
    auto *lookup = pickButton(ClientArea(), "GenericButton", QStringLiteral("..."),
                              QStringLiteral("Choose the generic"));
    auto *addGeneric = pickButton(ClientArea(), "bAddGeneric", QStringLiteral("+"),
                                  QStringLiteral("Add a new generic name to the database"));
    connect(lookup, &QToolButton::clicked, this, &TfrmProductDialog::GenericButtonClick);
    connect(addGeneric, &QToolButton::clicked, this, &TfrmProductDialog::bAddGenericClick);
    m_brand = boundEdit(ClientArea(), DataSource(), "BRAND", true);
    names->addRow(BuddyLabel(QStringLiteral("&Generic Name:"), m_generic),
                  ControlRow(ClientArea(), {{m_generic, 1}, {lookup, 0}, {addGeneric, 0}}));
    names->addRow(BuddyLabel(QStringLiteral("&Brand Name:"), m_brand), m_brand);
    layout->addLayout(names);

    // The Details tab is index 0, which showEvent selects on first show.
    m_pages = new QTabWidget(ClientArea());
    m_pages->setObjectName(QStringLiteral("Pages"));
    m_pages->addTab(buildDetailsPage(), QStringLiteral("&Details"));
    m_pages->addTab(buildClassificationsPage(), QStringLiteral("C&lassifications"));
    m_pages->addTab(buildComponentsPage(), QStringLiteral("Com&ponents"));
    layout->addWidget(m_pages, 1);

    // Only field changes of GENERIC_ID and MARKUPPOINT1 are handled, whether a picker,
    // writeMarkupBasis or other code wrote them, so the view follows the record.
    connect(DataSource(), &TDataSource::dataSetEvent, this,
            [this](TDataEvent event, TField *field) {
                if (event == TDataEvent::deFieldChange && field &&
                    field->FieldName == QLatin1String("GENERIC_ID"))
                    highlightGeneric();
                if (event == TDataEvent::deFieldChange && field &&
                    field->FieldName == QLatin1String("MARKUPPOINT1")) {
                    // With its signals blocked, setting the box from the field emits none of its
                    // change signals back into the form.
                    const QSignalBlocker quiet(m_markupBasis);
                    m_markupBasis->setChecked(field->AsInteger() == 1);
                }
            });
}

// The components query belongs to the products module rather than to the form, so the source is
// detached from it here.
TfrmProductDialog::~TfrmProductDialog()
{
    m_componentSource->SetDataSet(nullptr);
}

// Grid layout: barcodes top left with options under them in rows 1 and 2, pack contents on the
// right in rows 0 and 1 with pricing under them, and only the right column stretching.
QWidget *TfrmProductDialog::buildDetailsPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    // Barcodes and options on the left.
    auto *barcodes = new QGroupBox(QStringLiteral("Barcodes"), page);
    auto *barcodeForm = new QFormLayout(barcodes);
    TDBEdit *apn = boundEdit(barcodes, DataSource(), "APN");
    apn->setToolTip(QStringLiteral("Industry standard barcode"));
    m_barcode = boundEdit(barcodes, DataSource(), "BARCODE");
    m_barcode->setToolTip(QStringLiteral("Internal use barcode"));
    auto *newBarcode = pickButton(barcodes, "BARCODEButton", QStringLiteral("New"),
                                  QStringLiteral("Create a new internal barcode"));
    connect(newBarcode, &QToolButton::clicked, this, &TfrmProductDialog::BARCODEButtonClick);
    barcodeForm->addRow(BuddyLabel(QStringLiteral("&Industry:"), apn), apn);
    barcodeForm->addRow(BuddyLabel(QStringLiteral("I&nternal:"), m_barcode),
                        ControlRow(barcodes, {{m_barcode, 1}, {newBarcode, 0}}));

    auto *options = new QGroupBox(QStringLiteral("&Options"), page);
    auto *optionsLayout = new QVBoxLayout(options);
    // The item order matters: RefreshFlags reads index 3 (broken packs) and index 4 (preferred
    // brand), and the whole list maps to the five bits of kOptionBits.
    m_options = new TqnCheckListBox(options);
    m_options->setObjectName(QStringLiteral("clbOptions"));
    m_options->AddItems({QStringLiteral("Authority"), QStringLiteral("Allow Price Variations"),
                         QStringLiteral("Allow Name Variations"),
                         QStringLiteral("Allow Broken Packs"), QStringLiteral("Preferred Brand")});
    // The index and state are ignored: each tick rewrites the five bits from the whole list at
    // once.
    m_options->OnClickCheck = [this](int, Qt::CheckState) { clbOptionsClickCheck(); };
    optionsLayout->addWidget(m_options);

    // Pack contents on the right.
    auto *contents = new QGroupBox(QStringLiteral("Pack Contents (In Units)"), page);
    auto *contentsForm = new QFormLayout(contents);
    TDBEdit *packSize = boundEdit(contents, DataSource(), "PACKSIZE");
    packSize->setAlignment(Qt::AlignRight);
    packSize->SetNumberInput(TNumberInput::niWhole);
    m_prodForm = boundEdit(contents, DataSource(), "PROD_FORM", true);
    auto *formButton = pickButton(contents, "PROD_FORMButton", QStringLiteral("..."),
                                  QStringLiteral("Choose the product form"));
    connect(formButton, &QToolButton::clicked, this, &TfrmProductDialog::PROD_FORMButtonClick);
    contentsForm->addRow(BuddyLabel(QStringLiteral("&Units x Form:"), packSize),
                         ControlRow(contents, {{packSize, 1}, {m_prodForm, 2}, {formButton, 0}}));
    TDBEdit *unitSize = boundEdit(contents, DataSource(), "UNIT_SIZE");
    unitSize->setAlignment(Qt::AlignRight);
    auto *sizeUnits = new TDBComboBox(contents);
    sizeUnits->setObjectName(QStringLiteral("SIZE_UNITS"));
    // The combo's items come from SizeUnitsList and it stores its choice in SIZE_UNITS through its
    // data link.
    sizeUnits->SetItems(SizeUnitsList());
    sizeUnits->DataLink().SetDataSource(DataSource());
    sizeUnits->DataLink().SetDataField(QStringLiteral("SIZE_UNITS"));
    contentsForm->addRow(BuddyLabel(QStringLiteral("Dose Si&ze:"), unitSize),
                         ControlRow(contents, {{unitSize, 1}, {sizeUnits, 1}}));
    TDBEdit *strength = boundEdit(contents, DataSource(), "DOSE_STRENGTH");
    contentsForm->addRow(BuddyLabel(QStringLiteral("Dose S&trength:"), strength), strength);
    TDBEdit *customSize = boundEdit(contents, DataSource(), "CUSTOMSIZE");
    contentsForm->addRow(BuddyLabel(QStringLiteral("&Custom Size:"), customSize), customSize);
    TDBEdit *doseForm = boundEdit(contents, DataSource(), "DOSE_FORM");
    auto *doseFormButton = pickButton(contents, "DOSE_FORMButton", QStringLiteral("..."),
                                      QStringLiteral("Choose the dose forms"));
    connect(doseFormButton, &QToolButton::clicked, this, &TfrmProductDialog::DOSE_FORMButtonClick);
    contentsForm->addRow(BuddyLabel(QStringLiteral("Dose &Form:"), doseForm),
                         ControlRow(contents, {{doseForm, 1}, {doseFormButton, 0}}));

    // Prices under the contents.
    auto *prices = new QGroupBox(QStringLiteral("Pricing"), page);
    auto *pricesLayout = new QVBoxLayout(prices);
    // It is created empty here because ShowMySelf builds the form before opening the edit record;
    // showEvent hands it the record.
    m_pricePoints = new TframePricePoints(prices);
    pricesLayout->addWidget(m_pricePoints);
    auto *costForm = new QFormLayout;
    TDBEdit *cost = boundEdit(prices, DataSource(), "COSTPERUNIT");
    cost->setAlignment(Qt::AlignRight);
    cost->SetNumberInput(TNumberInput::niMoney);
    costForm->addRow(BuddyLabel(QStringLiteral("Nett &Vendor Cost:"), cost), cost);
    // Not data-bound: it mirrors MARKUPPOINT1, ticked only when the field is exactly 1, and any
    // other value shows unticked.
    m_markupBasis = new QCheckBox(QStringLiteral("Calculate &Markups on Price Point 1"), prices);
    m_markupBasis->setObjectName(QStringLiteral("edMarkupCalcMethod"));
    // clicked fires only on a user's click, not on setChecked, so loading the box from the field
    // never writes back.
    connect(m_markupBasis, &QCheckBox::clicked, this, &TfrmProductDialog::edMarkupCalcMethodClick);
    costForm->addRow(QString(), m_markupBasis);
    // Override price; the label notes it has no effect while zero.
    TDBEdit *overide = boundEdit(prices, DataSource(), "OVERIDE_PR");
    overide->setAlignment(Qt::AlignRight);
    costForm->addRow(BuddyLabel(QStringLiteral("Override P&rice (Inactive When Zero):"), overide),
                     overide);
    pricesLayout->addLayout(costForm);

    grid->addWidget(barcodes, 0, 0);
    grid->addWidget(options, 1, 0, 2, 1);
    grid->addWidget(contents, 0, 1, 2, 1);
    grid->addWidget(prices, 2, 1);
    grid->setColumnStretch(1, 1);

    // Sets the tab order of the barcode, options and contents controls; the pricing controls are
    // not in this list.
    SetTabOrder({apn, m_barcode, newBarcode, m_options, packSize, m_prodForm, formButton, unitSize,
                 sizeUnits, strength, customSize, doseForm, doseFormButton});
    return page;
}

// A column of coded fields, each typed as an upper-case code beside a read-only text of that
// code's description from the same record, in a 1:3 width split.
QWidget *TfrmProductDialog::buildClassificationsPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // Each code with the details its list gives it.
    struct Coded
    {
        const char *field;
        const char *caption;
        const char *details;
    };
    // Each entry is the code field, its label with mnemonic, and the field that holds the
    // description shown beside it.
    const Coded coded[] = {
        {"SCHEDULE", "&Schedule:", "SCHEDULEDETAILS"},
        {"MANUFACT", "&Manufacturer:", "MANUFACTURER"},
        {"PRODTYPE", "&Category:", "PTYPE_DESC"},
        {"LOCATION", "L&ocation:", "LOCATIONDETAILS"},
        {"SHPA_CODE", "Cl&ass:", "THDETAILS"},
    };
    for (const Coded &code : coded) {
        TDBEdit *edit = boundEdit(page, DataSource(), code.field, true);
        auto *details = new TDBText(page);
        details->setObjectName(QLatin1String(code.details));
        details->DataLink().SetDataSource(DataSource());
        details->DataLink().SetDataField(QLatin1String(code.details));
        form->addRow(BuddyLabel(QLatin1String(code.caption), edit),
                     ControlRow(page, {{edit, 1}, {details, 3}}));
    }
    // The vendor follows the same pattern, a SUPPLIER code beside the SUPP_NAME text.
    TDBEdit *vendor = boundEdit(page, DataSource(), "SUPPLIER", true);
    auto *vendorName = new TDBText(page);
    vendorName->setObjectName(QStringLiteral("SUPP_NAME"));
    vendorName->DataLink().SetDataSource(DataSource());
    vendorName->DataLink().SetDataField(QStringLiteral("SUPP_NAME"));
    form->addRow(BuddyLabel(QStringLiteral("&Vendor:"), vendor),
                 ControlRow(page, {{vendor, 1}, {vendorName, 3}}));
    TDBEdit *reference = boundEdit(page, DataSource(), "SUPPLIER_REF", true);
    form->addRow(BuddyLabel(QStringLiteral("Vendor &Reference:"), reference), reference);
    TDBEdit *discount = boundEdit(page, DataSource(), "DISCOUNT");
    discount->setAlignment(Qt::AlignRight);
    form->addRow(BuddyLabel(QStringLiteral("Vendor D&iscount %:"), discount), discount);
    auto *costMethod = new TDBComboBox(page);
    costMethod->setObjectName(QStringLiteral("ACTIVE_COST"));
    // The stored values are the positions as text, so ACTIVE_COST holds the index of the chosen
    // name in CostMethodNames: the third name is stored as "2".
    QStringList methodValues;
    for (int i = 0; i < CostMethodNames().size(); ++i)
        methodValues << QString::number(i);
    costMethod->SetItems(CostMethodNames(), methodValues);
    costMethod->DataLink().SetDataSource(DataSource());
    costMethod->DataLink().SetDataField(QStringLiteral("ACTIVE_COST"));
    form->addRow(BuddyLabel(QStringLiteral("Cost Me&thod:"), costMethod), costMethod);
    // Read-only; the cost of goods is shown here but not edited.
    auto *costOfGoods = new TDBText(page);
    costOfGoods->setObjectName(QStringLiteral("COSTOFGOODS"));
    costOfGoods->DataLink().SetDataSource(DataSource());
    costOfGoods->DataLink().SetDataField(QStringLiteral("COSTOFGOODS"));
    form->addRow(QStringLiteral("Cost of Goods:"), costOfGoods);
    return page;
}

// A grid of the components query with a units edit for the current component and add and remove
// buttons under it.
QWidget *TfrmProductDialog::buildComponentsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *note = new QLabel(
        QStringLiteral("The products this product is built from, with the units of each."), page);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_components = new QTableView(page);
    m_components->setObjectName(QStringLiteral("gridComponents"));
    // The model reads through m_componentSource, so the grid shows whatever the components query
    // holds after OpenComponents.
    m_components->setModel(new TDBGridModel(m_componentSource, m_components));
    m_components->verticalHeader()->hide();
    m_components->horizontalHeader()->setStretchLastSection(true);
    m_components->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_components->setTabKeyNavigation(false);
    // Keeps the query's current record on the selected row so the units edit and DeleteComponent
    // act on it. Grid rows count from 0 and records from 1, so row 0 moves to record 1; nothing
    // happens if the index is invalid or the query is closed.
    connect(m_components->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                TZQuery &components = m_products->qryComponents;
                if (current.isValid() && components.Active())
                    components.SetRecNo(current.row() + 1);
            });
    layout->addWidget(m_components, 1);
    auto *units = new QFormLayout;
    // Bound through the component source, so it shows and edits UNITS of the current component
    // record.
    auto *unitsEdit = new TDBEdit(page);
    unitsEdit->setObjectName(QStringLiteral("UNITS"));
    unitsEdit->setAlignment(Qt::AlignRight);
    unitsEdit->DataLink().SetDataSource(m_componentSource);
    unitsEdit->DataLink().SetDataField(QStringLiteral("UNITS"));
    units->addRow(BuddyLabel(QStringLiteral("&Units of the selected component:"), unitsEdit),
                  unitsEdit);
    layout->addLayout(units);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("&Add Component..."), page);
    add->setObjectName(QStringLiteral("bAddComponent"));
    // With auto-default off, pressing Enter in the dialog never adds or removes a component.
    add->setAutoDefault(false);
    auto *remove = new QPushButton(QStringLiteral("&Remove Component"), page);
    remove->setObjectName(QStringLiteral("bDeleteComponent"));
    remove->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &TfrmProductDialog::AddComponent);
    connect(remove, &QPushButton::clicked, this, &TfrmProductDialog::DeleteComponent);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return page;
}

// The form is built before the record is opened, with the active window as parent. The store
// filter is kept so AddComponent offers only that store's products.
bool TfrmProductDialog::ShowMySelf(TdmProducts *products, int productID, const QString &storeID)
{
    bool saved = false;
    try {
        // Declared inside the try, the form is destroyed, and its component source detached,
        // before the changes are cancelled and the query closed below.
        TfrmProductDialog form(QApplication::activeWindow(), products);
        form.FStoreFilter = storeID;
        products->EditProduct(productID, storeID);
        // An empty result after EditProduct means no row for this product in this store; the
        // dialog is not run and false is returned.
        if (products->qryProductsEdit.IsEmpty()) {
            products->qryProductsEdit.Close();
            dialogs::Message(QStringLiteral("The product is not held by this store"));
            return false;
        }
        products->OpenComponents(productID);
        saved = ExecModal(form) == QDialog::Accepted;
    } catch (...) {
        products->CancelChanges();
        products->qryProductsEdit.Close();
        throw;
    }
    // Edits not saved are dropped with the record.
    products->CancelChanges();
    products->qryProductsEdit.Close();
    return saved;
}

// Runs its setup only on the first show. m_shown is set before the record check, so a later show
// never retries even if the record was closed the first time.
void TfrmProductDialog::showEvent(QShowEvent *event)
{
    THVAdvancedDBForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    TZQuery &product = m_products->qryProductsEdit;
    if (!product.Active())
        return;
    m_pricePoints->Initialise(&product, &m_products->PricePointEngine(), true);
    // Only the low five bits tick the list: an OPTIONS of 40 (32 + 8) gives 40 & 31 = 8.
    m_options->SetBitwiseChecked(product.FieldByName(QStringLiteral("OPTIONS")).AsInteger() &
                                 kOptionBits);
    {
        const QSignalBlocker quiet(m_markupBasis);
        m_markupBasis->setChecked(product.FieldByName(QStringLiteral("MARKUPPOINT1")).AsInteger() ==
                                  1);
    }
    // The title shows the product's number, e.g. "Product: 125".
    setWindowTitle(QStringLiteral("Product: ") +
                   product.FieldByName(QStringLiteral("PRODUCT_ID")).AsString());
    highlightGeneric();
    m_pages->setCurrentIndex(0);
    // Run after the options are loaded, since the flags are read from the ticks.
    RefreshFlags();
    m_generic->setFocus();
}

// A null GENERIC_ID and a GENERIC_ID of 0 both count as unlinked and get the normal text colour;
// any other ID takes the application palette's Link colour.
void TfrmProductDialog::highlightGeneric()
{
    const TDataSet *product = DataSet();
    const bool linked = product && product->Active() &&
                        !product->FieldByName(QStringLiteral("GENERIC_ID")).IsNull() &&
                        product->FieldByName(QStringLiteral("GENERIC_ID")).AsLargeInt() != 0;
    // A generic from the list shows in the highlight colour of the palette.
    QPalette palette = m_generic->palette();
    palette.setColor(QPalette::Text, linked ? QApplication::palette().color(QPalette::Link)
                                            : QApplication::palette().color(QPalette::Text));
    m_generic->setPalette(palette);
}

// BREAKABLE needs an open record with PACKSIZE over 1 and the fourth option ticked, while
// PREFERRED needs only the fifth. For example, with a pack of 10 and both ticked the status reads
// "BREAKABLE; PREFERRED", and with a pack of 1 it reads just "PREFERRED". An empty status is
// hidden.
void TfrmProductDialog::RefreshFlags()
{
    QStringList flags;
    const TDataSet *product = DataSet();
    const bool open = product && product->Active();
    if (open && product->FieldByName(QStringLiteral("PACKSIZE")).AsInteger() > 1 &&
        m_options->Checked(3))
        flags << QStringLiteral("BREAKABLE");
    if (m_options->Checked(4))
        flags << QStringLiteral("PREFERRED");
    const QString text = flags.join(QStringLiteral("; "));
    STATUS()->setText(text);
    STATUS()->setVisible(!text.isEmpty());
}

// If the record cannot be put into edit, nothing is written and the flags are not refreshed.
void TfrmProductDialog::clbOptionsClickCheck()
{
    if (!DataSource()->Edit())
        return;
    TField &options = DataSet()->FieldByName(QStringLiteral("OPTIONS"));
    // Bits the list does not show stay as they were.
    options.SetValue((options.AsInteger() & ~kOptionBits) | m_options->GetBitwiseChecked());
    RefreshFlags();
}

void TfrmProductDialog::edMarkupCalcMethodClick()
{
    // Written once the click has been dealt with, so the box shows its new state first.
    const bool onPricePoint1 = m_markupBasis->isChecked();
    QMetaObject::invokeMethod(
        this, [this, onPricePoint1] { writeMarkupBasis(onPricePoint1); }, Qt::QueuedConnection);
}

// Writes 1 or 0; the field change then comes back through the constructor's listener, which sets
// the box again with its signals blocked.
void TfrmProductDialog::writeMarkupBasis(bool onPricePoint1)
{
    if (!DataSource()->Edit())
        return;
    DataSet()->FieldByName(QStringLiteral("MARKUPPOINT1")).SetValue(onPricePoint1 ? 1 : 0);
}

// Offers the PF list by its details and stores the chosen IDENTIFIER. An empty key, from a
// cancelled or blank pick, leaves the record untouched.
void TfrmProductDialog::PROD_FORMButtonClick()
{
    // The query comes from the products module's connector; its two fields are declared with sizes
    // and captions for the picker's columns.
    auto forms = m_products->DataConnector()->CreateNewQuery(QStringLiteral(
        "select IDENTIFIER, DETAILS from TEXTLISTS where LISTTYPE = 'PF' order by DETAILS"));
    forms->AddField(QStringLiteral("IDENTIFIER"), TFieldType::ftString, 10).DisplayLabel =
        QStringLiteral("Form");
    forms->AddField(QStringLiteral("DETAILS"), TFieldType::ftString, 100).DisplayLabel =
        QStringLiteral("Details");
    const QString form = THVLookupPicker::LookupStringKey(forms.get(), QStringLiteral("IDENTIFIER"),
                                                          QStringLiteral("Product Forms"), true);
    if (form.isEmpty() || !DataSource()->Edit())
        return;
    DataSet()->FieldByName(QStringLiteral("PROD_FORM")).SetValue(form);
}

void TfrmProductDialog::DOSE_FORMButtonClick()
{
    auto forms = m_products->DataConnector()->CreateNewQuery(
        QStringLiteral("Select 0 as Include, Identifier as Code, Details as Form from TextLists "
                       "Where LISTTYPE = ") +
        TSearchQuery::Quoted(QStringLiteral("PF")));
    // selected goes in holding the current DOSE_FORM and receives the picker's choice, which is
    // written only if the picker returns true and the record enters edit.
    QString selected = DataSet()->FieldByName(QStringLiteral("DOSE_FORM")).AsString();
    if (!TfrmChoicePicker::ShowMySelf(QStringLiteral("Dose Forms (Max of 5)"), forms.get(), 1,
                                      selected))
        return;
    if (!DataSource()->Edit())
        return;
    DataSet()->FieldByName(QStringLiteral("DOSE_FORM")).SetValue(selected);
}

// Picks a generic by name and stores only its TEXTLIST_ID; a key of 0 means nothing was chosen.
// The new GENERIC_ID then recolours the name through the listener.
void TfrmProductDialog::GenericButtonClick()
{
    auto generics = m_products->DataConnector()->CreateNewQuery(QStringLiteral(
        "select DETAILS, TEXTLIST_ID from TEXTLISTS where LISTTYPE = 'GE' order by DETAILS"));
    generics->AddField(QStringLiteral("DETAILS"), TFieldType::ftString, 100).DisplayLabel =
        QStringLiteral("Generic");
    generics->AddField(QStringLiteral("TEXTLIST_ID"), TFieldType::ftLargeint).DisplayLabel =
        QStringLiteral("Generic ID");
    const int key = THVLookupPicker::LookupIntegerKey(generics.get(), QStringLiteral("TEXTLIST_ID"),
                                                      QStringLiteral("Generics"), true);
    if (key == 0 || !DataSource()->Edit())
        return;
    DataSet()->FieldByName(QStringLiteral("GENERIC_ID")).SetValue(key);
}

void TfrmProductDialog::bAddGenericClick()
{
    // The prompt starts with the name already in the generic edit.
    const auto name = dialogs::InputBox(
        QStringLiteral("New Generic"), QStringLiteral("Enter the generic name"), m_generic->text());
    // Cancelling or entering only spaces adds nothing; otherwise the trimmed name is used
    // throughout.
    if (!name || name->trimmed().isEmpty())
        return;
    int genericID = 0;
    // NewGeneric fills genericID; if it returns false, the record is left unchanged.
    if (!FdmGenerics->NewGeneric(name->trimmed(), genericID))
        return;
    if (!DataSource()->Edit())
        return;
    // The ID is written before the name, so the listener recolours the edit as soon as the ID is
    // set.
    DataSet()->FieldByName(QStringLiteral("GENERIC_ID")).SetValue(genericID);
    DataSet()->FieldByName(QStringLiteral("GENERIC")).SetValue(name->trimmed());
}

// Replaces the internal barcode with a new one from the products module, only after the user
// confirms.
void TfrmProductDialog::BARCODEButtonClick()
{
    if (!dialogs::Confirm(QStringLiteral("Create a new barcode?"),
                          QStringLiteral("Barcode Creation")))
        return;
    if (!DataSource()->Edit())
        return;
    DataSet()->FieldByName(QStringLiteral("BARCODE")).SetValue(m_products->NewBarcode());
}

// Lists only the store's products. A result of 0 or less means nothing was picked, while the
// product itself or one already in the list is refused with EInvalidValue before anything is
// added.
void TfrmProductDialog::AddComponent()
{
    const int productID = TfrmProductSelector::ShowProductSelector(FStoreFilter, QString(), 0);
    if (productID <= 0)
        return;
    if (productID == DataSet()->FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger())
        throw EInvalidValue(QStringLiteral("A product cannot be built from itself"));
    TZQuery &components = m_products->qryComponents;
    if (components.Active() && components.Locate(QStringLiteral("COMPONENT_PRODUCT"), {productID}))
        throw EInvalidValue(QStringLiteral("The product is already a component"));
    // The new component row gets 1 unit and is posted at once; the units edit can change it
    // afterwards.
    m_products->NewProductComponent(productID);
    components.FieldByName(QStringLiteral("UNITS")).SetValue(1);
    components.Post();
}

// Deletes the current component, the row selected in the grid, without asking; a closed or empty
// query is left alone.
void TfrmProductDialog::DeleteComponent()
{
    TZQuery &components = m_products->qryComponents;
    if (components.Active() && !components.IsEmpty())
        components.Delete();
}

} // namespace corvane
