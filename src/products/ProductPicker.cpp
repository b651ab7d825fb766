/*
 * Runs the products list module: a searchable grid over the browse query of a products module that
 * the form owns. Its menu and toolbar commands add, edit, archive, pick and report on products and
 * open the coded support lists. The browse query is shaped once in setupGrid, filled on first show
 * by an empty search, and narrowed to one PRODUCT_ID after an add, pick or archive and on a found
 * scanned code. Editing goes through TfrmProductDialog::ShowMySelf on the same module and
 * refreshes the current row only when saved. The Archive command's state is recomputed on every
 * data-source event and product scroll.
 */
#include "products/ProductPicker.h"

#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "inventory/ProductScan.h"
#include "products/GenericsManager.h"
#include "products/ProductDialog.h"
#include "products/ProductSelector.h"
#include "products/Products.h"
#include "products/WizardNewProduct.h"

#include "data/DataSource.h"
#include "data/MainDataModule.h"
#include "forms/DBGridModel.h"
#include "platform/Dialogs.h"
#include "security/Permissions.h"
#include "shell/ModuleClass.h"
#include "shell/SettingsForm.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QToolBar>

namespace corvane {

namespace {

// Built before the form, so the delegating constructor can pass the module's connector and browse
// query to the base class.
std::unique_ptr<TdmProducts> makeProducts()
{
    TdmMain *main = &RequireScreenContext().Main();
    auto products = std::make_unique<TdmProducts>(main);
    // The list's statement is the search's base, so the store comes first.
    products->SetStoreFilter(QStringLiteral("00"));
    return products;
}

} // namespace

TfrmProducts::TfrmProducts(QWidget *owner, THVModuleClass *moduleOwner)
    : TfrmProducts(owner, moduleOwner, makeProducts())
{}

// The base class is initialised before m_products, so products is still the live pointer when its
// connector and browse query are passed over; the member then owns the module for the form's life.
TfrmProducts::TfrmProducts(QWidget *owner, THVModuleClass *moduleOwner,
                           std::unique_ptr<TdmProducts> products)
    : TfrmDBSearchModuleTBX(owner, products->DataConnector(), &products->qryProductsBrowse)
    , m_products(std::move(products))
    , m_moduleOwner(moduleOwner)
{
    setObjectName(QStringLiteral("frmProducts"));
    setWindowTitle(QStringLiteral("Products"));
    resize(1160, 620);
    // The grid is shaped before the search module is set up on the same query.
    setupGrid();
    // Products are found by brand; the key stays the product's.
    SetupSearchModule(QStringLiteral("PRODUCT_ID"), QStringLiteral("PRODUCTS"),
                      QStringLiteral("BRAND"), [this] { EditProduct(); });
    setupActions();
    SetSearchBarOnTop();
    SetCloseOnEscape(true);
    // The archive rule follows the list's own enabling of its commands.
    connect(DS_DataSource(), &TDataSource::dataSetEvent, this,
            [this](TDataEvent, TField *) { applyArchiveRule(); });
    m_products->AfterProductScroll = [this](TDataSet &) { applyArchiveRule(); };
    // Deleting a row of the list archives its product: the question says so.
    m_products->qryProductsBrowse.BeforeDelete = [](TDataSet &list) {
        if (!dialogs::Confirm(QStringLiteral("Archive %1 - are you sure?")
                                  .arg(list.FieldByName(QStringLiteral("BRAND")).AsString()),
                              QStringLiteral("Archive")))
            throw EAbort();
    };
    SetActionStates();
    applyArchiveRule();
}

// The scroll callback captures this, so it is cleared, and the list source detached, before the
// form's members, the products module among them, are destroyed.
TfrmProducts::~TfrmProducts()
{
    m_products->AfterProductScroll = nullptr;
    DS_DataSource()->SetDataSet(nullptr);
}

void TfrmProducts::setupGrid()
{
    TZQuery &list = m_products->qryProductsBrowse;
    // Columns of a joined statement are searched by their table's name for them.
    for (int i = 0; i < list.FieldCount(); ++i) {
        TField &field = list.Fields(i);
        field.Visible = false;
        if (field.Calculated() || field.FieldName == QLatin1String("INVENTORIED"))
            continue;
        field.Origin = (field.FieldName == QLatin1String("STORE_ID") ? QStringLiteral("S.")
                                                                     : QStringLiteral("P.")) +
                       field.FieldName;
    }
    const struct
    {
        const char *field;
        const char *title;
    } columns[] = {{"PRODUCT_ID", "ID#"},      {"BARCODE", "Barcode"},   {"GENERIC", nullptr},
                   {"BRAND", nullptr},         {"DESCRIPTION", nullptr}, {"MANUFACT", "MF"},
                   {"PREFERRED", "Preferred"}, {"INVENTORIED", nullptr}, {"STATUS", "Status"}};
    for (const auto &column : columns) {
        TField &field = list.FieldByName(QLatin1String(column.field));
        field.Visible = true;
        if (column.title)
            field.DisplayLabel = QLatin1String(column.title);
    }
    // Reset lets the model pick up the new visibility and labels before the columns are looked up.
    GridModel()->Reset();
    QHeaderView *header = ListGrid()->horizontalHeader();
    // Each listed column is moved in turn to its place in the list: if PRODUCT_ID is logical
    // column 5, it moves to visual 0, then BARCODE to 1, and so on, and each move leaves the ones
    // already placed in front.
    for (int target = 0; target < int(std::size(columns)); ++target) {
        const int logical = GridModel()->ColumnOfField(QLatin1String(columns[target].field));
        header->moveSection(header->visualIndex(logical), target);
    }
}

void TfrmProducts::setupActions()
{
    Action(QStringLiteral("actDelete"))->setText(QStringLiteral("&Archive"));
    Action(QStringLiteral("actDelete"))->setToolTip(QStringLiteral("Archive the product"));
    auto *menu = new QMenu(QStringLiteral("P&roducts"), this);
    menu->menuAction()->setProperty("groupIndex", 3);
    // Each action also goes on the form itself, so its shortcut works while the menu is closed.
    auto add = [this, menu](const char *name, const QString &caption, QKeySequence shortcut) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setProperty("tag", 1);
        menu->addAction(action);
        QWidget::addAction(action);
        return action;
    };
    QAction *picker = add("actProductPicker", QStringLiteral("Product Picker"),
                          QKeySequence(Qt::CTRL | Qt::Key_P));
    QAction *generics = add("actGenerics", QStringLiteral("Product Generics"), {});
    // The coded lists the product records refer to, kept in the system options' list editor.
    menu->addSeparator();
    const struct
    {
        const char *name;
        const char *caption;
        const char *listType;
    } codeLists[] = {{"actWarnings", "Drug &Warnings", "W"},
                     {"actTheraGroup", "Therapeutic &Group", "TG"},
                     {"actTheraClass", "Therapeutic &Class", "TC"},
                     {"actLocations", "&Locations", "L"},
                     {"actDrugForms", "Drug &Forms", "PF"},
                     {"actManufacturers", "&Manufacturers", "MF"}};
    for (const auto &list : codeLists) {
        QAction *action = add(list.name, QLatin1String(list.caption), {});
        const QString listType = QLatin1String(list.listType);
        // listType is a copy, so each action keeps its own list code after the loop moves on.
        connect(action, &QAction::triggered, this,
                [this, listType] { TfrmSettingsNEW::ShowSupportLists(this, listType); });
    }
    // The menu appears only if the form has a menu bar named ModuleMenu; its actions still work
    // through the form.
    if (auto *menus = findChild<QMenuBar *>(QStringLiteral("ModuleMenu")))
        menus->addMenu(menu);
    TBToolbar1()->addAction(picker);
    connect(picker, &QAction::triggered, this, &TfrmProducts::ProductPicker);
    connect(generics, &QAction::triggered, this, &TfrmProducts::Generics);

    // The report of the list goes through the module's report manager; without a module
    // there is none.
    if (m_moduleOwner)
        connect(Action(QStringLiteral("actPreview")), &QAction::triggered, this,
                &TfrmProducts::Preview);
    else
        SetUnavailable(QStringLiteral("actPreview"));
    // Printing is previewing: the preview has its own print command.
    SetUnavailable(QStringLiteral("actPrint"));
    connect(Action(QStringLiteral("actAdd")), &QAction::triggered, this, &TfrmProducts::AddProduct);
    connect(Action(QStringLiteral("actEdit")), &QAction::triggered, this,
            &TfrmProducts::EditProduct);
    connect(Action(QStringLiteral("actDelete")), &QAction::triggered, this,
            &TfrmProducts::ArchiveProduct);
}

// The first show runs the empty search once and sizes the columns to what it found.
void TfrmProducts::showEvent(QShowEvent *event)
{
    TfrmDBSearchModuleTBX::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The store's products are listed at once: a pharmacy's catalogue is short enough.
    QuerySearch(QString(), QString(), true);
    ListGrid()->resizeColumnsToContents();
    SearchEdit()->setFocus();
}

void TfrmProducts::RunSearch(const QString &text)
{
    // A pack's code scanned (or typed) into a search by name or text finds its product; the
    // product's number searched for is a number, whatever its shape.
    const TProductScan scan = SearchField() == QLatin1String("PRODUCT_ID")
                                  ? TProductScan()
                                  : FindScannedProduct(RequireScreenContext().Lookups(), text);
    if (scan.status == TProductScan::NotACode) {
        TfrmDBSearchModuleTBX::RunSearch(text);
        return;
    }
    // A found code narrows the list to that product. If the list comes back closed or empty, the
    // code is reported and left selected in the search edit.
    if (scan.status == TProductScan::Found) {
        DoQuerySearch(QStringLiteral("PRODUCT_ID"), QString::number(scan.productId));
        if (!ActiveDataSet()->Active() || ActiveDataSet()->IsEmpty()) {
            SearchStatus()->setText(
                QStringLiteral("The product with the code %1 is not listed here.").arg(scan.code));
            SearchEdit()->setFocus();
            SearchEdit()->selectAll();
            return;
        }
        SearchStatus()->clear();
        ListGrid()->setFocus();
        return;
    }
    // Said on the search bar, the code left selected for the next scan to replace.
    SearchStatus()->setText(scan.message);
    SearchEdit()->setFocus();
    SearchEdit()->selectAll();
}

// Only an open, non-empty list whose current PRODUCT_ID is above 2 can be archived, so a product
// numbered 2 never can.
void TfrmProducts::applyArchiveRule()
{
    QAction *archive = Action(QStringLiteral("actDelete"));
    TZQuery &list = m_products->qryProductsBrowse;
    const bool archivable = list.Active() && !list.IsEmpty() &&
                            list.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger() > 2;
    ControlAccessList().SetConditionalState(archive, archivable);
}

// The wizard fills productID; when it returns true with an ID, the list shows only the new
// product.
void TfrmProducts::AddProduct()
{
    int productID = 0;
    if (TfrmWizardNewProduct::ShowMySelf(productID, this) && productID > 0)
        DoQuerySearch(QStringLiteral("PRODUCT_ID"), QString::number(productID));
}

// Also run by the search module's callback set up in the constructor. Closed or empty lists do
// nothing, and the current row is refreshed only when the dialog reports a save.
void TfrmProducts::EditProduct()
{
    TZQuery &list = m_products->qryProductsBrowse;
    if (!list.Active() || list.IsEmpty())
        return;
    const int productID = list.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger();
    if (TfrmProductDialog::ShowMySelf(m_products.get(), productID, m_products->StoreFilter()))
        list.RefreshRecord();
}

void TfrmProducts::ProductPicker()
{
    // No store filter is passed here, unlike the dialog's component picker.
    const int productID = TfrmProductSelector::ShowProductSelector(QString(), QString(), 0);
    if (productID > 0)
        DoQuerySearch(QStringLiteral("PRODUCT_ID"), QString::number(productID));
}

void TfrmProducts::ArchiveProduct()
{
    // The same rule as applyArchiveRule is checked again, as this method can be called without the
    // action.
    TZQuery &list = m_products->qryProductsBrowse;
    if (!list.Active() || list.IsEmpty() ||
        list.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger() <= 2)
        return;
    // The number is kept as text before archiving, for the search that follows.
    const QString productID = list.FieldByName(QStringLiteral("PRODUCT_ID")).AsString();
    try {
        m_products->ArchiveProduct();
    } catch (const EAbort &) {
        return; // the user said no
    }
    // The archived product stays listed, now with its status "O".
    DoQuerySearch(QStringLiteral("PRODUCT_ID"), productID);
}

// Runs a report of the browse query through the owning module, titled after the window, e.g.
// "Products Report".
void TfrmProducts::Preview()
{
    if (m_moduleOwner)
        m_moduleOwner->RunTimeReport(&m_products->qryProductsBrowse,
                                     windowTitle() + QStringLiteral(" Report"), true, true);
}

void TfrmProducts::Generics()
{
    TZQuery &list = m_products->qryProductsBrowse;
    // -1 is passed when there is no current product; a product with no generic passes its own
    // GENERIC_ID.
    const int genericID = list.Active() && !list.IsEmpty()
                              ? list.FieldByName(QStringLiteral("GENERIC_ID")).AsInteger()
                              : -1;
    TfrmGenericsManager::ShowMySelf(this, genericID);
}

} // namespace corvane
