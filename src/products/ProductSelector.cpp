/*
 * Runs the product selector dialog: a one-row table of typed values, a results grid over the
 * selector data module's qryProds, a read-only field for the other name, and Find, Reset and
 * Select buttons, with the criteria grid at the left. Find turns the criteria and typed values
 * into a TProductSearch, lets a scanned pack code replace them with that product's ID, runs the
 * data module's search and highlights the first row. Select moves the dataset to the view's
 * current row and accepts the dialog. ShowProductSelector then copies that record, and any scanned
 * pack's batch and expiry, into the request.
 */
#include "products/ProductSelector.h"

#include "appearance/Look.h"
#include "products/ProductLookups.h"

#include "data/DataSource.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "forms/DBGridModel.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "inventory/ProductScan.h"
#include "platform/Dialogs.h"
#include "products/ProductSelectorData.h"
#include "reports/ParameterGrid.h"
#include "utils/Exceptions.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Row indexes into the criteria grid; they follow the order in which defineCriteria adds the rows.
enum CriteriaRow { rowOrder, rowStore, rowVendor, rowClient, rowPreferred };
const QString kBrandName = QStringLiteral("Brand Name");
const QString kGenericName = QStringLiteral("Generic Name");
// The OPTIONS bit that marks a preferred brand; the data module filters and sorts on the same
// value.
constexpr int kPreferredBrand = 16;
// The vendor value column is hidden because the vendor comes from the criteria row, and the Tab
// handling in eventFilter skips it.
constexpr int kHiddenVendorColumn = TdmProductSelector::uvVendor;

// The result columns, in the order shown; the name column shows BRAND or GENERIC.
const char *const kResultColumns[] = {"PRODUCT_ID",    "NAME",     "MANUFACT",  "PROD_FORM",
                                      "DOSE_STRENGTH", "PACKSIZE", "UNIT_SIZE", "STOCK_BAL",
                                      "PACKPRICE",     "ALLERGY"};
// Pairs with kResultColumns by index, so both arrays must keep the same length and order.
const char *const kResultLabels[] = {"ID #",      "Product Name", "MF",       "Form",   "Strength",
                                     "Pack Size", "Unit Size",    "In Stock", " Price", "Allergy"};

} // namespace

TfrmProductSelector::TfrmProductSelector(const TProductRequest &request,
                                         THVDataConnector *connector, QWidget *parent)
    : TfrmCriteriaForm(parent)
    , m_request(request)
    , m_options(request.Options)
    , m_data(std::make_unique<TdmProductSelector>(connector))
    , m_source(std::make_unique<TDataSource>())
    , m_lookups(std::make_unique<TProductLookupMgr>())
{
    // The parameter grid resolves its lookups through m_lookups, which dies with the dialog, so
    // the destructor unhooks it again.
    gParamGrid()->SetLookupManager(m_lookups.get());
    setObjectName(QStringLiteral("frmProductSelector"));
    setWindowTitle(QStringLiteral("Product Selector"));
    // Options of 0 leave the choice to the screen context's meta setting. Without a context they
    // stay 0, which means brand order and no preferred filter.
    if (m_options == 0 && ScreenContext())
        m_options = ScreenContext()->Meta().GetMetaInteger(5005);
    // Bit 2 set means generic order. For example, options 3 start in generic order with the
    // preferred filter on, and options 1 start in brand order.
    m_brandOrder = (m_options & 2) == 0;

    // The typed values: one row under the column captions.
    m_userValues = new QTableWidget(1, 8, MainPanel());
    m_userValues->setObjectName(QStringLiteral("gUserValues"));
    m_userValues->setHorizontalHeaderLabels(
        {QStringLiteral("ID #"), kBrandName.section(' ', 0, 0), QStringLiteral("Vendor"),
         QStringLiteral("Manufac"), QStringLiteral("Form"), QStringLiteral("Strength"),
         QStringLiteral("Pack size"), QStringLiteral("Unit Size")});
    m_userValues->verticalHeader()->hide();
    m_userValues->setColumnHidden(kHiddenVendorColumn, true);
    m_userValues->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_userValues->horizontalHeader()->setSectionResizeMode(TdmProductSelector::uvName,
                                                           QHeaderView::Stretch);
    // The height fits the header plus exactly one row and a small margin, so the value row never
    // scrolls.
    m_userValues->setFixedHeight(m_userValues->horizontalHeader()->sizeHint().height() +
                                 m_userValues->verticalHeader()->defaultSectionSize() + 4);
    m_userValues->setAccessibleName(QStringLiteral("Search values"));
    // Routes key presses through eventFilter for the Tab handling there.
    m_userValues->installEventFilter(this);
    // Every cell gets an item here, so item(0, c) is never null in Find, Reset or the itemChanged
    // handler.
    for (int c = 0; c < 8; ++c)
        m_userValues->setItem(0, c, new QTableWidgetItem);
    // Enter in a value being typed ends the typing and finds at once: the cell's editor keeps
    // that Enter to itself, and its text reaches the cell only after it closes.
    connect(m_userValues->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                // The delegate closes its editor with SubmitModelCache on Enter, while Tab and
                // loss of focus use other hints, so only Enter starts a search.
                if (hint == QAbstractItemDelegate::SubmitModelCache)
                    Find();
            });
    connect(m_userValues, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Typed text is upper case; a name or size typed clears the ID.
        const QSignalBlocker blocker(m_userValues);
        const QString upper = item->text().toUpper();
        if (upper != item->text())
            item->setText(upper);
        // Column 0 holds the ID, and a non-empty ID overrides every other value in
        // DoProductSearch. Typing "PANA" as the name after an ID of "123" therefore clears the ID,
        // and the search goes by name.
        if (item->column() > 0 && !item->text().isEmpty())
            m_userValues->item(0, 0)->setText(QString());
    });

    m_source->SetDataSet(&m_data->qryProds);
    m_model = new TDBGridModel(m_source.get(), this);
    // Rows whose OPTIONS value carries the preferred bit get the palette's link colour. Every
    // other row, and every row when the field is missing, gets an invalid colour, which means the
    // default.
    m_model->RowColour = [this](int row) {
        TDataSet &data = m_data->qryProds;
        const TField *options = data.FindField(QStringLiteral("OPTIONS"));
        if (!options || (data.RowValue(row, options->Index()).toInt() & kPreferredBrand) == 0)
            return QColor();
        return palette().color(QPalette::Active, QPalette::Link);
    };
    // Derived from RowColour, so the sign and the colour always mark the same rows.
    m_model->RowSign = [this](int row) {
        return m_model->RowColour(row).isValid() ? QStringLiteral("Preferred brand") : QString();
    };
    m_model->RowSignIcon = ThemedIcon(QStringLiteral("starred"));
    m_results = new QTableView(MainPanel());
    m_results->setObjectName(QStringLiteral("DBG_Products"));
    m_results->setModel(m_model);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setTabKeyNavigation(false);
    m_results->verticalHeader()->hide();
    m_results->horizontalHeader()->setStretchLastSection(true);
    m_results->setAccessibleName(QStringLiteral("Products found"));
    connect(m_results, &QTableView::doubleClicked, this, [this] { Select(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateSelect(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { updateSelect(); });

    m_otherCaption = new QLabel(MainPanel());
    m_otherName = new QLineEdit(MainPanel());
    m_otherName->setObjectName(QStringLiteral("edtOtherName"));
    m_otherName->setReadOnly(true);
    m_otherName->setFocusPolicy(Qt::NoFocus);
    m_otherCaption->setBuddy(m_otherName);
    // The dataset's record number is 1-based, hence the +1. Keeping it on the view's current row
    // makes showOtherName read the highlighted product.
    connect(m_results->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_data->qryProds.SetRecNo(current.row() + 1);
                showOtherName();
            });
    auto *other = new QHBoxLayout;
    other->addWidget(m_otherCaption);
    other->addWidget(m_otherName, 1);

    m_find = new QPushButton(QStringLiteral("&Find"), MainPanel());
    m_find->setObjectName(QStringLiteral("actFind"));
    m_reset = new QPushButton(QStringLiteral("&Reset Search"), MainPanel());
    m_reset->setObjectName(QStringLiteral("actReset"));
    m_select = new QPushButton(QStringLiteral("&Select"), MainPanel());
    m_select->setObjectName(QStringLiteral("actSelect"));
    for (QPushButton *button : {m_find, m_reset, m_select}) {
        // With auto-default off, Enter is not taken by a button; keyPressEvent decides between
        // Find and Select.
        button->setAutoDefault(false);
        ToolbarDock()->addWidget(button);
    }
    connect(m_find, &QPushButton::clicked, this, [this] { Find(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { Reset(); });
    connect(m_select, &QPushButton::clicked, this, [this] { Select(); });
    tbxClose()->setText(QStringLiteral("Cancel"));

    auto *main = static_cast<QVBoxLayout *>(MainPanel()->layout());
    // The base leaves a stretch under its toolbar: the list takes the room instead.
    delete main->takeAt(main->count() - 1);
    main->addWidget(m_userValues);
    main->addWidget(m_results, 1);
    main->addLayout(other);

    gParamGrid()->setToolTip(QStringLiteral("Shortcuts :-\nToggle Item Order: Ctrl-O\n"
                                            "Toggle Preferred Filter: Ctrl-P"));
    // The cellChanged connection is made after the criteria are loaded, so filling the grid does
    // not run criteriaChanged.
    defineCriteria();
    connect(gParamGrid(), &QTableWidget::cellChanged, this, [this] { criteriaChanged(); });
    m_data->SetDataSetSQL(gParamGrid()->IsUseAllValuesSet(rowStore));
    // Sets the captions and the column order for the starting order; no query is open yet, so no
    // search runs.
    ChangeOrder(m_brandOrder);
    setTabOrder(m_userValues, m_results);
    resize(1000, 560);
}

TfrmProductSelector::~TfrmProductSelector()
{
    // The model is a child object and is destroyed after m_data and m_source. Detaching it, and
    // emptying the source, first leaves it nothing freed to read.
    m_results->setModel(nullptr);
    m_source->SetDataSet(nullptr);
    gParamGrid()->SetLookupManager(nullptr);
}

void TfrmProductSelector::defineCriteria()
{
    // Filter bits for rows that may take either their own value or all values.
    const int both = FilterBit(ptUseMyValue) | FilterBit(ptUseAllValues);
    TParameterDefines &defs = DataCriteria();
    TReportParameterDef *order =
        defs.NewParameter(QStringLiteral("ItemOrder"), QStringLiteral("Item Order"),
                          TReportParameterType::rptPickList);
    TParameterDefines::SetPickListValues(*order, {kBrandName, kGenericName});
    // The order row only allows its own value, so a brand or generic order is always chosen.
    AddCriteria(order, m_brandOrder ? kBrandName : kGenericName)->ValidParamFilters =
        FilterBit(ptUseMyValue);

    TReportParameterSet *store =
        AddCriteria(defs.NewParameter(QStringLiteral("Store"), QStringLiteral("StoreID"),
                                      TReportParameterType::rptLookup, 0, 5),
                    m_request.Store.isEmpty() ? QStringLiteral("00") : m_request.Store);
    store->ValidParamFilters = FilterBit(ptUseMyValue);
    store->ReadOnly = true;

    // Vendor and client: their own value when the request names one, else all values.
    const auto lookupRow = [&](const char *name, const char *label, int lookup,
                               const QString &value) {
        TReportParameterSet *set =
            AddCriteria(defs.NewParameter(QLatin1String(name), QLatin1String(label),
                                          TReportParameterType::rptLookup, 0, lookup),
                        value);
        set->ValidParamFilters = both;
        // For example, a request with VendorID "V1" starts with that vendor's own value in force,
        // while an empty VendorID starts with all vendors.
        set->ActiveParamFilter = value.isEmpty() ? ptUseAllValues : ptUseMyValue;
        return set;
    };
    lookupRow("Vendor", "VendorID", 4, m_request.VendorID);
    // The client comes from the request and cannot be edited here.
    lookupRow("Client", "ClientID", 7, m_request.ClientID)->ReadOnly = true;

    TReportParameterSet *preferred = AddCriteria(
        defs.NewParameter(QStringLiteral("BooleanYN"), QStringLiteral("Preferred Filter"),
                          TReportParameterType::rptBooleanYN),
        QStringLiteral("Yes"));
    preferred->ValidParamFilters = both;
    // Bit 1 of the options starts the dialog with the preferred filter in force.
    preferred->ActiveParamFilter = (m_options & 1) ? ptUseMyValue : ptUseAllValues;
    // Loads the grid once, after every row has been added.
    LoadCriteria();
}

bool TfrmProductSelector::PreferredFilter() const
{
    // All values on the preferred row means no filter. Otherwise "Yes" or "True", in any case,
    // turns the filter on.
    if (gParamGrid()->IsUseAllValuesSet(rowPreferred))
        return false;
    const QString value = gParamGrid()->GetParameterValue(rowPreferred);
    return value.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0 ||
           value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void TfrmProductSelector::criteriaChanged()
{
    // Any value other than the exact generic caption counts as brand order.
    const bool brand = gParamGrid()->GetParameterValue(rowOrder) != kGenericName;
    m_data->SetDataSetSQL(gParamGrid()->IsUseAllValuesSet(rowStore));
    // A changed order goes through ChangeOrder, which redoes the captions and columns.
    if (brand != m_brandOrder)
        ChangeOrder(brand);
    else if (m_data->qryProds.Active())
        Find();
}

void TfrmProductSelector::ChangeOrder(bool brandName)
{
    m_brandOrder = brandName;
    const QString name = brandName ? QStringLiteral("BRAND") : QStringLiteral("GENERIC");
    const QString other = brandName ? QStringLiteral("GENERIC") : QStringLiteral("BRAND");
    m_userValues->horizontalHeaderItem(TdmProductSelector::uvName)
        ->setText(brandName ? QStringLiteral("Brand") : QStringLiteral("Generic"));
    m_otherCaption->setText(brandName ? QStringLiteral("Generic") : QStringLiteral("Brand"));
    TDataSet &data = m_data->qryProds;
    // Every field is hidden first, and then only the listed result columns are shown. The NAME
    // entry maps to BRAND or GENERIC, depending on the order.
    for (int i = 0; i < data.FieldCount(); ++i)
        data.Fields(i).Visible = false;
    for (std::size_t c = 0; c < std::size(kResultColumns); ++c) {
        const QString column = QLatin1String(kResultColumns[c]);
        if (TField *field = data.FindField(column == QLatin1String("NAME") ? name : column)) {
            field->Visible = true;
            field->DisplayLabel = QLatin1String(kResultLabels[c]);
        }
    }
    // Gives the unlisted name field a title-case label; for example, "GENERIC" becomes "Generic".
    data.FieldByName(other).DisplayLabel = other.at(0) + other.mid(1).toLower();
    // The model is reset before the sections are moved, so its logical columns match the newly
    // visible fields.
    m_model->Reset();
    // The dataset keeps its field order; the view shows the columns in the order above.
    QHeaderView *header = m_results->horizontalHeader();
    // Moves each listed column to its place; for example, if PRODUCT_ID sits at logical column 3,
    // it is moved to visual position 0. Fields the model lacks (logical < 0) are skipped.
    for (int visual = 0; visual < int(std::size(kResultColumns)); ++visual) {
        const QString column = QLatin1String(kResultColumns[visual]);
        const int logical = m_model->ColumnOfField(column == QLatin1String("NAME") ? name : column);
        if (logical >= 0 && header->visualIndex(logical) != visual)
            header->moveSection(header->visualIndex(logical), visual);
    }
    if (data.Active())
        Find();
}

void TfrmProductSelector::showOtherName()
{
    TDataSet &data = m_data->qryProds;
    const QString other = m_brandOrder ? QStringLiteral("GENERIC") : QStringLiteral("BRAND");
    // Left empty while no list is open or the list has no rows.
    m_otherName->setText(data.Active() && !data.IsEmpty() ? data.FieldByName(other).AsString()
                                                          : QString());
}

void TellScanRefusal(const TProductScan &scan)
{
    // An expired pack gets a warning with its own title; any other refusal is shown as
    // information.
    if (scan.status == TProductScan::Expired)
        dialogs::Warning(scan.message, QStringLiteral("Expired Pack"));
    else
        dialogs::Information(scan.message);
}

void TfrmProductSelector::Find()
{
    TProductSearch search;
    search.Store = gParamGrid()->GetParameterValue(rowStore);
    if (!gParamGrid()->IsUseAllValuesSet(rowVendor))
        search.Vendor = gParamGrid()->GetParameterValue(rowVendor);
    if (!gParamGrid()->IsUseAllValuesSet(rowClient))
        search.Client = gParamGrid()->GetParameterValue(rowClient);
    search.PreferredOnly = PreferredFilter();
    // Collects all eight values, including the hidden vendor cell, in column order.
    for (int c = 0; c < m_userValues->columnCount(); ++c)
        search.UserValues << m_userValues->item(0, c)->text();

    // A pack's code scanned (or typed) where the name goes: its product, picked at once.
    m_scannedPack = {};
    m_packScanned = false;
    QTableWidgetItem *name = m_userValues->item(0, TdmProductSelector::uvName);
    TAppContext *context = ScreenContext();
    // Without a screen context there is nothing to look codes up in, so a default scan result is
    // used.
    const TProductScan scan =
        context ? FindScannedProduct(context->Lookups(), name->text()) : TProductScan();
    // Any status other than NotACode means the name cell held a code. Anything short of Found is
    // explained to the user and the values are cleared.
    if (scan.status != TProductScan::NotACode) {
        if (scan.status != TProductScan::Found) {
            TellScanRefusal(scan);
            Reset(); // ready for the next scan
            return;
        }
        m_scannedPack = scan.pack;
        m_packScanned = true;
        // A scanned pack is searched by its ID alone: the vendor and preferred filters are
        // dropped, and a one-value list leaves every other cell empty.
        search.Vendor.clear();
        search.PreferredOnly = false;
        search.UserValues = {QString::number(scan.productId)};
    }
    try {
        m_data->DoProductSearch(search,
                                m_brandOrder ? QStringLiteral("BRAND") : QStringLiteral("GENERIC"));
    } catch (const EInvalidValue &error) {
        // A value that DoProductSearch refuses is shown as a warning, and the typed values are
        // kept so they can be corrected.
        dialogs::Warning(error.message());
        return;
    }
    m_model->Reset();
    // An empty result shows a message and then clears the search, leaving the cursor in the name
    // cell.
    if (m_data->qryProds.IsEmpty()) {
        dialogs::Information(QStringLiteral("No matching products found"));
        Reset();
        return;
    }
    m_results->setFocus();
    m_results->selectRow(0);
    m_results->resizeColumnsToContents();
    showOtherName();
    updateSelect();
    // A product found by scanning is picked without waiting for Enter.
    if (m_packScanned)
        Select();
}

void TfrmProductSelector::Reset()
{
    // Moving the current cell closes an open editor before the values are cleared.
    m_userValues->setCurrentCell(0, 0);
    const QSignalBlocker blocker(m_userValues);
    for (int c = 0; c < m_userValues->columnCount(); ++c)
        m_userValues->item(0, c)->setText(QString());
    // Closing the query makes the next Escape cancel the dialog instead of clearing again.
    m_data->qryProds.Close();
    m_model->Reset();
    showOtherName();
    updateSelect();
    // Leaves the cursor in the name cell, ready for the next name or scan.
    m_userValues->setCurrentCell(0, TdmProductSelector::uvName);
    m_userValues->setFocus();
}

bool TfrmProductSelector::CanSelect()
{
    TDataSet &data = m_data->qryProds;
    // All three conditions are needed: an open query, at least one record, and a current row in
    // the view.
    return data.Active() && data.RecordCount() > 0 && m_results->currentIndex().isValid();
}

void TfrmProductSelector::updateSelect()
{
    m_select->setEnabled(CanSelect());
}

void TfrmProductSelector::Select()
{
    if (!CanSelect())
        return;
    // GatherProductRequest reads the dataset's current record, so it is moved to the view's row
    // before accepting.
    m_data->qryProds.SetRecNo(m_results->currentIndex().row() + 1);
    accept();
}

void TfrmProductSelector::TogglePreferred()
{
    // Clicks the preferred row's caption as the mouse would, then applies the criteria.
    gParamGrid()->CaptionClick(0, rowPreferred);
    criteriaChanged();
}

bool TfrmProductSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_userValues && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab walks the visible value cells, then on to the list.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Tab moves right and Backtab moves left, skipping the hidden vendor column; for
            // example, Tab from the name cell (1) lands on column 3. Past either end, the key is
            // not handled here, and focus moves on in the tab order.
            const int step = key->key() == Qt::Key_Tab ? 1 : -1;
            int column = m_userValues->currentColumn() + step;
            if (column == kHiddenVendorColumn)
                column += step;
            if (column >= 0 && column < m_userValues->columnCount()) {
                m_userValues->setCurrentCell(0, column);
                return true;
            }
        }
    }
    return TfrmCriteriaForm::eventFilter(watched, event);
}

void TfrmProductSelector::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the list picks the highlighted product; anywhere else it searches.
        if (focusWidget() == m_results)
            Select();
        else
            Find();
        return;
    case Qt::Key_Escape:
        // Escape works in two stages: the first clears an open list, and the second cancels the
        // dialog.
        if (m_data->qryProds.Active())
            Reset();
        else
            reject();
        return;
    case Qt::Key_O:
        if (event->modifiers() == Qt::ControlModifier) {
            // Writes the opposite order into the order row's value cell. The grid's cellChanged
            // signal then runs criteriaChanged, which calls ChangeOrder.
            gParamGrid()->item(rowOrder, 1)->setText(m_brandOrder ? kGenericName : kBrandName);
            return;
        }
        break;
    case Qt::Key_P:
        if (event->modifiers() == Qt::ControlModifier) {
            TogglePreferred();
            return;
        }
        break;
    default:
        break;
    }
    TfrmCriteriaForm::keyPressEvent(event);
}

void TfrmProductSelector::showEvent(QShowEvent *event)
{
    TfrmCriteriaForm::showEvent(event);
    // Every showing starts with empty values and the cursor in the name cell.
    Reset();
}

bool TfrmProductSelector::ShowProductSelector(TProductRequest &request, const QString &context,
                                              QWidget *parent)
{
    TfrmProductSelector dialog(request, RequireScreenContext().Connector(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reads the record that Select made current.
    GatherProductRequest(dialog.DataModule().qryProds, request, context);
    // The batch and expiry are filled only when the product was picked by scanning.
    if (const TScannedPack *pack = dialog.ScannedPack()) {
        request.PackScanned = true;
        request.PackBatch = pack->batch;
        request.PackExpiry = pack->expiry;
    }
    return true;
}

int TfrmProductSelector::ShowProductSelector(const QString &store, const QString &clientID,
                                             int options)
{
    TProductRequest request;
    request.Store = store;
    request.ClientID = clientID;
    request.Options = options;
    // Returns 0 when the dialog is cancelled.
    return ShowProductSelector(request) ? request.ProductID : 0;
}

} // namespace corvane
