/*
 * The System Options dialog, which lists setting records by section and edits the chosen one in
 * place. A tree of sections filters the setting rows of qrySettings by a META_ID range. Picking a
 * row moves the dataset's record, and the record's scroll callback calls SelectEditorPage. That
 * method maps the META_ID to one page of a stacked editor and loads it with m_loading set, so that
 * loading writes nothing. Each editor writes back through writeSetting, which posts every change
 * at once. Opened with a list type, the same form edits one support list, or picks a code from it.
 * done() closes off typed fields, stores the mail password and saves the module pages.
 */
#include "shell/SettingsForm.h"

#include "data/Backup.h"
#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "forms/CommonControls.h"
#include "forms/CommonDialogs.h"
#include "forms/DBControls.h"
#include "forms/DBGridModel.h"
#include "forms/Lookups.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "inventory/PricePoints.h"
#include "inventory/TaxTables.h"
#include "mail/MailAccount.h"
#include "platform/Dialogs.h"
#include "security/SmtpPassword.h"
#include "shell/ModuleClass.h"
#include "shell/RecordsCare.h"
#include "utils/Exceptions.h"
#include "utils/TextUtils.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

// A filter over a grid model whose rows are a dataset's rows: the predicate sees the dataset
// row, and compares values, so nothing typed or stored is ever read as an expression.
class TRowFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Set by the form to test a source row by its index. When it is left empty, every row passes.
    // The closures capture the dataset by reference, so that dataset has to outlive any filtering.
    std::function<bool(int sourceRow)> Accept;
    // invalidateFilter is protected, so this public wrapper lets the form run Accept again after
    // changing the predicate or adding or removing rows.
    void Refilter() { invalidateFilter(); }

protected:
    // The grid models are flat, so the parent index is not needed and only the row number goes to
    // the predicate.
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        return !Accept || Accept(sourceRow);
    }
};

// The option names for setting 1105 in loadOptions. Item i stands for bit i of the stored value,
// so the order of these names must not change.
const char *const kScriptTypes[] = {"Private",  "Government",  "Concession", "Dental",
                                    "Veterans", "Doctors Bag", "Narcotic"};

// Settings never listed: they belong to editors that other settings open.
const int kUnlisted[] = {1210, 1211, 5401, 5402, 5403, 5404, 4201, 4202, 3201, 3202};

// A module's section lists its range of settings. The dispensing section takes in its default
// tax codes (1100); the products of every edition are priced and coded by the inventory
// settings, so that section is shown whether or not the inventory module is.
struct TModuleSection
{
    // Shown as the section's caption in the page tree, and matched by SelectSection.
    const char *caption;
    // Passed to IsModuleActive, and stored under roleModule so that the module's workstation page
    // can be found for the section.
    int module;
    // low and high form an inclusive META_ID range: a setting is listed when low <= id <= high.
    int low;
    int high;
    // When true, the section is added even where the runtime reports the module inactive, or where
    // there is no runtime.
    bool always = false;
};
// Added in this order after the fixed sections. For example, Dispense lists ids 1000 to 1100, so
// the tax-code setting 1100 falls in it, while General Ledger lists only id 0.
const TModuleSection kModuleSections[] = {
    {"Quotes", 512, 9000, 9999},
    {"Accounts Payable", 8, 3000, 3999},
    {"Accounts Receivable", 16, 4000, 4999},
    {"Dispense", 2, 1000, 1100},
    {"Hire", 256, 7000, 7999},
    {"Sales Orders", 4, 2000, 2999},
    {"Point Of Sale", 1, 5, 999},
    {"Inventory", 32, 5000, 5999, true},
    {"Manufacture", 64, 6000, 6999},
    {"General Ledger", 128, 0, 0},
};

// Data roles on the top-level tree items, starting above Qt::UserRole. Low and high hold the
// range, Stores marks the store list, and Module is set only on module sections.
enum TSectionRole { roleLow = Qt::UserRole + 1, roleHigh, roleStores, roleModule };

// Indices into m_editPanels. buildEditsPage adds the panels in exactly this order, and loadEdits
// selects them by these values, so the two must stay in step.
enum TEditPanel {
    panelRounding,
    panelText,
    panelPort,
    panelPassword,
    panelAuth,
    panelCode,
    panelPercent,
    panelCostMethod
};

// The mail server's authentication choice that sends to an internal relay without a login.
constexpr int kRelayAuth = int(TSmtpAuth::Relay);

// The settings edited as a rounding method plus cents.
bool isRounding(int metaID)
{
    return metaID == 10 || metaID == 1010 || metaID == 2010 || metaID == 7010 || metaID == 9010;
}

// The default tax codes of a module's new lines: one bit per tax table.
bool isTaxCodes(int metaID)
{
    // PageForSetting tests this before its edits test, so these ids get the check-list page of tax
    // tables.
    return metaID == 100 || metaID == 1100 || metaID == 2100 || metaID == 5100 || metaID == 7100 ||
           metaID == 9100;
}

// The code a new product starts with, and the code list it comes from.
struct TDefaultCode
{
    // The setting whose value is the default code.
    int metaID;
    // The LISTTYPE these codes have in TEXTLISTS. It is used in the check and in the lookup query,
    // and comes from this table, never from typed text.
    const char *listType;
    // The list's name, shown in the details and warnings when a code is not found.
    const char *listName;
};
// Four inventory settings, 5021 to 5024, each tied to one code list.
const TDefaultCode kDefaultCodes[] = {{5021, "PT", "Product Categories"},
                                      {5022, "TC", "Therapeutic Class"},
                                      {5023, "PS", "Schedules"},
                                      {5024, "L", "Locations"}};

// Shown under the percent field whenever the stored or typed value passes checking. A failed check
// replaces it with the error message.
const QString kMarkupNote =
    QStringLiteral("The percent a new product's price point is marked up on its cost of goods. "
                   "Empty: the point starts with a fixed price.");

// Both a test and a lookup: it returns a pointer into the static table, which stays valid, or
// nullptr when the id is not a default-code setting.
const TDefaultCode *defaultCodeOf(int metaID)
{
    for (const TDefaultCode &code : kDefaultCodes)
        if (code.metaID == metaID)
            return &code;
    return nullptr;
}

// The setting whose META_VALUE holds the price point names. It is edited on the grid page, not as
// a blob.
constexpr int kPricePointNames = 5110;
constexpr int kCostMethod = 5215;
// The cost methods a store may take by default; building from components is a product's own.
constexpr int kStoreCostMethods = 4;

// The four ids 5200 to 5203 inclusive are the default markup settings.
bool isDefaultMarkup(int metaID)
{
    return metaID >= 5200 && metaID <= 5203;
}

// What was typed, in capitals, the cursor staying where it was.
QString typedInCapitals(QLineEdit *edit, const QString &typed)
{
    // Only a changed text is set back. setText moves the cursor to the end, so the old position is
    // restored. setText does not raise textEdited, so the handler that calls this is not
    // re-entered.
    const QString upper = typed.toUpper();
    if (upper != typed) {
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    }
    return upper;
}

// The layout of one panel of a page: its controls edge to edge.
template<typename Layout> Layout *bareLayout(QWidget *panel)
{
    // Creating the layout with the panel as parent installs it as that panel's layout.
    auto *layout = new Layout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QString shortened(const QString &text)
{
    // For example, a 100-character value becomes its first 57 characters plus "...", 60 in all. A
    // value of exactly 60 characters is left whole.
    return text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
}

QTableView *makeGrid(QWidget *parent, const char *name)
{
    // The grids are read-only and show one whole row as chosen. Their rows follow a dataset, and
    // edits go through separate fields.
    auto *grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    // Tab moves focus out of the grid instead of from cell to cell.
    grid->setTabKeyNavigation(false);
    return grid;
}

} // namespace

// The form owns a new TdmSettings over the main module's connector, passed to the base class.
// m_settings is that same module, cast back. A non-empty supportList opens the form on that one
// support list, without its section tree or toolbar.
TfrmSettingsNEW::TfrmSettingsNEW(QWidget *parent, TdmMain &main, const QString &supportList,
                                 const TModulePageSource &modulePages)
    : THVPagedDBForm(parent, new TdmSettings(main.DataConnector(), &main))
    , m_main(main)
    , m_settings(static_cast<TdmSettings *>(DataModule()))
    , FSupportList(supportList)
{
    setObjectName(QStringLiteral("frmSettingsNEW"));
    setWindowTitle(QStringLiteral("System Options"));
    // The form's own dataset is the settings query, which the base class's Apply and Save work on.
    SetDataSet(&m_settings->qrySettings);
    // The pages are built before the scroll callback is set, because the callback loads editors
    // that must already exist.
    buildPages();
    // From here on, every move of the settings record, whether made by the list or by SetRecNo,
    // shows and loads that setting's editor.
    m_settings->OnSettingsScroll = [this](TDataSet &) { SelectEditorPage(); };

    TZQuery &settings = m_settings->qrySettings;
    settings.Open();
    settings.RecordCount(); // the list filters every row
    // Every field is hidden except GUINAME, so the list has one column, headed Setting Name.
    for (int f = 0; f < settings.FieldCount(); ++f)
        settings.Fields(f).Visible = false;
    TField &name = settings.FieldByName(QStringLiteral("GUINAME"));
    name.Visible = true;
    name.DisplayLabel = QStringLiteral("Setting Name");
    // The grid model is reset after the fields' visibility has changed, so that its columns are
    // read again.
    m_settingsModel->Reset();

    BuildPageTree();
    // The modules' workstation settings, for the sections of the active modules.
    if (modulePages) {
        // Only module sections carry roleModule. The fixed sections are skipped.
        for (int i = 0; i < PageTree()->topLevelItemCount(); ++i) {
            const QVariant module = PageTree()->topLevelItem(i)->data(0, roleModule);
            if (!module.isValid())
                continue;
            // The source may return null for a module without a workstation page. A page it
            // returns is parented to the client stack and loaded now, then kept for clientPageOf
            // and for Save in done().
            if (TModuleSettingsPage *page = modulePages(module.toInt(), m_clientPages)) {
                m_clientPages->addWidget(page);
                page->Load();
                m_modulePages.emplace_back(module.toInt(), page);
            }
        }
    }

    // In the normal mode the first section is chosen, which fills the list through sectionChanged.
    if (FSupportList.isEmpty()) {
        if (PageTree()->topLevelItemCount() > 0)
            PageTree()->setCurrentItem(PageTree()->topLevelItem(0));
        PageTree()->setFocus();
    } else {
        // In support-list mode the Support Lists section is chosen. Then the listed setting whose
        // META_VALUE equals the list type is selected. Selecting it moves the record, and the
        // scroll callback then opens the codes through loadTextLists.
        if (auto *left = findChild<QWidget *>(QStringLiteral("pnlLeft")))
            left->hide();
        ToolBar()->hide(); // its one command belongs to the dispensing section
        SelectSection(QStringLiteral("Support Lists"));
        TDataSet &rows = m_settings->qrySettings;
        const int valueField = settingField("META_VALUE").Index();
        const int idField = settingField("META_ID").Index();
        // Only the rows the filter shows, ids 20600 to 20699, are searched. When none matches, the
        // section's first setting stays chosen.
        for (int row = 0; row < m_settingsFilter->rowCount(); ++row) {
            const int source = m_settingsFilter->mapToSource(m_settingsFilter->index(row, 0)).row();
            if (rows.RowValue(source, valueField).toString() == FSupportList) {
                SelectSetting(rows.RowValue(source, idField).toInt());
                break;
            }
        }
        // The codes grid gets the focus, so the keyboard works on the list at once.
        m_codes->setFocus();
    }
    resize(900, 560);
}

// The scroll callback is cleared first, so that closing the datasets below cannot load editors
// into a form that is being destroyed.
TfrmSettingsNEW::~TfrmSettingsNEW()
{
    m_settings->OnSettingsScroll = nullptr;
    // This drops the focusChanged connection made in buildTextListsPage, so that focus moves while
    // the child widgets are torn down do not call syncDeleteCode.
    disconnect(qApp, nullptr, this, nullptr);
    // The controls let go of the datasets before the data module goes.
    for (TDataSource *source : findChildren<TDataSource *>())
        source->SetDataSet(nullptr);
    // The editable datasets are closed while the data module still exists. The data sources were
    // detached just before.
    for (TDataSet *dataSet : m_settings->EditableDataSets())
        dataSet->Close();
}

// Returns false without a screen context. Otherwise it returns true only when the dialog was
// accepted (OK or Save).
bool TfrmSettingsNEW::ShowMySelf(QWidget *owner, const QString &,
                                 const TModulePageSource &modulePages)
{
    TAppContext *context = ScreenContext();
    if (!context)
        return false;
    TdmMain *main = &context->Main();
    TfrmSettingsNEW form(owner, *main, QString(), modulePages);
    return ExecModal(form) == QDialog::Accepted;
}

// Opens the editor on one support list, with no module pages.
bool TfrmSettingsNEW::ShowSupportLists(QWidget *owner, const QString &listType)
{
    TAppContext *context = ScreenContext();
    if (!context)
        return false;
    TdmMain *main = &context->Main();
    TfrmSettingsNEW form(owner, *main, listType);
    return ExecModal(form) == QDialog::Accepted;
}

// An empty list type, or no screen context, returns false without opening anything. selection is
// changed only when the dialog was accepted with a valid picked value.
bool TfrmSettingsNEW::SupportListPicker(QWidget *owner, const QString &listType,
                                        const QString &keyCol, QString &selection)
{
    TAppContext *context = ScreenContext();
    if (!context || listType.isEmpty())
        return false;
    TfrmSettingsNEW form(owner, context->Main(), listType);
    form.EnterSupportListPickMode(keyCol);
    // PickedValue is set in done() from the key column of the highlighted code.
    if (ExecModal(form) != QDialog::Accepted || !form.PickedValue().isValid())
        return false;
    selection = form.PickedValue().toString();
    return true;
}

// The text is trimmed before it is read, so " 12 " gives 12. A picked code such as "A1" brings a
// warning and a false result, and selection is left as it was.
bool TfrmSettingsNEW::SupportListPicker(QWidget *owner, const QString &listType,
                                        const QString &keyCol, int &selection)
{
    QString text;
    if (!SupportListPicker(owner, listType, keyCol, text))
        return false;
    bool ok = false;
    // toInt reports through ok, so a code that is not a number is not read as 0.
    const int number = text.trimmed().toInt(&ok);
    if (!ok) {
        dialogs::Warning(
            QStringLiteral("The chosen code '%1' is not a whole number, so it cannot be used here.")
                .arg(text));
        return false;
    }
    selection = number;
    return true;
}

// Call after construction and before running the dialog. The settings list is hidden and the width
// drops by that panel's width, down to at least 480: for example, 900 less 260 gives 640, while
// 900 less 500 would give 400 and is raised to 480. Apply stays hidden until a code is added.
void TfrmSettingsNEW::EnterSupportListPickMode(const QString &keyCol)
{
    FSupportListPickMode = true;
    m_pickKey = keyCol;
    if (auto *left = findChild<QWidget *>(QStringLiteral("pnlLeft")))
        left->hide();
    ToolBar()->hide();
    // The width is read before the panel is hidden, so the form shrinks by that amount.
    const int narrower = m_settingsPanel->width();
    m_settingsPanel->hide();
    resize(std::max(480, width() - narrower), height());
    m_codes->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Apply returns in addCode once a new code exists to save. Until then the only way out with a
    // code is Select.
    tbxApply()->hide();
    tbxSave()->setText(QStringLiteral("Select"));
    // Enter on the list chooses the highlighted code; Enter in a code's fields (while adding
    // one) does not close the dialog, so Select is not the default button.
    connect(m_codes, &QTableView::activated, this, [this] { tbxSave()->click(); });
    m_codes->setFocus();
}

// Checks are made in order: the explicit ids first, then tax codes, then the single-field
// settings, then the text lists. For example, 1105 goes to the options page, 1100 to tax codes,
// 21005 to the grid, 20211 to edits and 20605 to text lists. An id such as 20650, though listed
// under Support Lists, gets the blank page.
TfrmSettingsNEW::TEditorPage TfrmSettingsNEW::PageForSetting(int metaID)
{
    switch (metaID) {
    case 5:
    case 1005:
    case 1105:
    case 2005:
    case 5005:
    case 6005:
    case 7005:
    case 9005:
        return epOptions;
    case kPricePointNames:
    case 21005:
    case 21010:
        return epStringGrid;
    default:
        break;
    }
    // Tested before the edits test: none of these ids is matched there, so the order only keeps
    // them apart.
    if (isTaxCodes(metaID))
        return epTaxCodes;
    // Rounding, 1015, the email ids, the backup ids, the default codes, the default markups and
    // the cost method are all single values edited on one panel each.
    if (isRounding(metaID) || metaID == 1015 || (metaID >= 20210 && metaID <= 20214) ||
        (metaID >= backup::kMetaBackupFolder && metaID <= backup::kMetaBackupWarnDays) ||
        defaultCodeOf(metaID) || isDefaultMarkup(metaID) || metaID == kCostMethod)
        return epEdits;
    // Only 20600 to 20624 are code lists, whose META_VALUE names the LISTTYPE shown.
    if (metaID >= 20600 && metaID <= 20624)
        return epTextLists;
    return epNone;
}

// ---------------------------------------------------------------------------------------------
// Building

void TfrmSettingsNEW::buildPages()
{
    // The Local Client Settings action stays disabled until a section with a module page is
    // chosen. sectionChanged turns it on.
    m_clientSettings = ToolBar()->addAction(QStringLiteral("&Local Client Settings"));
    m_clientSettings->setObjectName(QStringLiteral("actClientSettings"));
    m_clientSettings->setEnabled(false);
    connect(m_clientSettings, &QAction::triggered, this, &TfrmSettingsNEW::showClientPage);

    auto *body = new QWidget(PageControl());
    auto *bodyLayout = bareLayout<QHBoxLayout>(body);

    // Left panel: the settings query feeds a data source, then a grid model, then a row filter,
    // then the list grid. Each section swaps the filter's predicate.
    m_settingsPanel = new QWidget(body);
    auto *listLayout = new QVBoxLayout(m_settingsPanel);
    listLayout->setContentsMargins(5, 5, 0, 5);
    m_settingsSource = new TDataSource(this);
    m_settingsSource->SetDataSet(&m_settings->qrySettings);
    m_settingsModel = new TDBGridModel(m_settingsSource, this);
    // The filter is kept as its base type in the member and cast back to TRowFilter wherever
    // Accept is set.
    auto *filter = new TRowFilter(this);
    filter->setSourceModel(m_settingsModel);
    m_settingsFilter = filter;
    m_settingsList = makeGrid(m_settingsPanel, "SettingsList");
    m_settingsList->setModel(m_settingsFilter);
    auto *listLabel = new QLabel(QStringLiteral("&Settings"), m_settingsPanel);
    listLabel->setBuddy(m_settingsList);
    listLayout->addWidget(listLabel);
    listLayout->addWidget(m_settingsList, 1);
    m_settingsPanel->setMinimumWidth(240);
    // A new current row, from the user or from SelectSetting, goes to settingsListClicked, which
    // moves the record. Rows set under m_syncing are ignored there.
    connect(m_settingsList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { settingsListClicked(); });
    // The filter resets whenever the grid model reloads its rows, for example after a post, and
    // the highlight is then put back on the current record.
    connect(m_settingsFilter, &QAbstractItemModel::modelReset, this,
            &TfrmSettingsNEW::syncSettingsSelection);

    auto *editorArea = new QWidget(body);
    auto *editorLayout = new QVBoxLayout(editorArea);
    editorLayout->setContentsMargins(5, 5, 5, 5);
    // Hidden until showProblem reports a stored value that cannot be read. A successful write
    // hides it again.
    m_problem = new QLabel(editorArea);
    m_problem->setObjectName(QStringLiteral("SettingProblem"));
    m_problem->setWordWrap(true);
    m_problem->setFrameShape(QFrame::StyledPanel);
    m_problem->setMargin(6);
    m_problem->setVisible(false);
    m_editors = new QStackedWidget(editorArea);
    m_editors->setObjectName(QStringLiteral("EditorPages"));
    editorLayout->addWidget(m_problem);
    editorLayout->addWidget(m_editors, 1);
    // showPage picks the page by int(TEditorPage), so these pages are added in that enum's order,
    // starting with a blank page for epNone.
    m_editors->addWidget(new QWidget(m_editors)); // epNone
    m_editors->addWidget(buildOptionsPage());
    m_editors->addWidget(buildEditsPage());
    m_editors->addWidget(buildStringGridPage());
    m_editors->addWidget(buildTextListsPage());
    m_editors->addWidget(buildStoresPage());
    m_editors->addWidget(buildClientPage());
    m_editors->addWidget(buildTaxCodesPage());

    bodyLayout->addWidget(m_settingsPanel);
    bodyLayout->addWidget(editorArea, 1);
    PageControl()->addWidget(body);
    PageControl()->setCurrentWidget(body);
    // Every change of section goes to sectionChanged.
    connect(PageTree(), &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { sectionChanged(item); });
}

// A check list in which item i is bit i of the stored value. The note replaces it in meaning when
// the setting has no option names.
QWidget *TfrmSettingsNEW::buildOptionsPage()
{
    auto *page = new QWidget(m_editors);
    page->setObjectName(QStringLiteral("tsOptions"));
    auto *layout = bareLayout<QVBoxLayout>(page);
    m_options = new TqnCheckListBox(page);
    m_options->setObjectName(QStringLiteral("OptionsList"));
    m_optionsNote = new QLabel(QStringLiteral("This setting has no options to choose from."), page);
    m_optionsNote->setVisible(false);
    layout->addWidget(m_options, 1);
    layout->addWidget(m_optionsNote);
    // Every click writes the whole bit value again. m_loading keeps the checks made while loading
    // from writing.
    m_options->OnClickCheck = [this](int, Qt::CheckState) { writeCheckedBits(*m_options); };
    return page;
}

// One stacked panel per TEditPanel, with a prompt above it holding the setting's name, and the
// backup box below it for the backup settings only.
QWidget *TfrmSettingsNEW::buildEditsPage()
{
    auto *page = new QWidget(m_editors);
    page->setObjectName(QStringLiteral("tsEdits"));
    auto *layout = bareLayout<QVBoxLayout>(page);
    m_editPrompt = new QLabel(page);
    m_editPrompt->setObjectName(QStringLiteral("EditPrompt"));
    m_editPanels = new QStackedWidget(page);
    layout->addWidget(m_editPrompt);
    layout->addWidget(m_editPanels);
    // Hidden until loadEdits shows a backup setting.
    m_backupBox = buildBackupBox(page);
    layout->addWidget(m_backupBox);
    layout->addStretch(1);
    // Only the panel shown takes room, so its field stands right under the prompt.
    connect(m_editPanels, &QStackedWidget::currentChanged, this, [this](int current) {
        for (int i = 0; i < m_editPanels->count(); ++i)
            m_editPanels->widget(i)->setSizePolicy(
                i == current ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                i == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        m_editPanels->adjustSize();
    });

    // Rounding: a method and the cents it rounds to.
    auto *rounding = new QWidget(m_editPanels);
    // Method index 0 turns rounding off. roundingChanged then forces the cents to 0 and disables
    // them.
    auto *roundingLayout = new QFormLayout(rounding);
    m_roundMethod = new QComboBox(rounding);
    m_roundMethod->setObjectName(QStringLiteral("RoundMethod"));
    m_roundMethod->addItems(RoundingMethodNames());
    m_roundCents = new QSpinBox(rounding);
    m_roundCents->setObjectName(QStringLiteral("RoundCents"));
    m_roundCents->setRange(0, 100);
    m_roundCents->setSuffix(QStringLiteral(" cents"));
    roundingLayout->addRow(QStringLiteral("&Method:"), m_roundMethod);
    roundingLayout->addRow(QStringLiteral("C&ents:"), m_roundCents);
    // activated fires only on a user's choice, so setting the index while loading writes nothing.
    connect(m_roundMethod, &QComboBox::activated, this, [this] { roundingChanged(true); });
    // valueChanged also fires when loadEdits sets the cents. roundingChanged returns early under
    // m_loading.
    connect(m_roundCents, &QSpinBox::valueChanged, this, [this] { roundingChanged(false); });
    m_editPanels->addWidget(rounding);

    // A line of text.
    auto *text = new QWidget(m_editPanels);
    auto *textLayout = bareLayout<QVBoxLayout>(text);
    m_text = new QLineEdit(text);
    m_text->setObjectName(QStringLiteral("SettingText"));
    m_text->setMaxLength(255);
    textLayout->addWidget(m_text);
    // textEdited fires only on typing, never on setText, so loading does not write. The upperCase
    // property is set per setting in loadEdits.
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString &typed) {
        writeSetting("META_VALUE", m_text->property("upperCase").toBool()
                                       ? typedInCapitals(m_text, typed)
                                       : typed);
    });
    m_editPanels->addWidget(text);

    // A whole-number setting: the mail server's port, the most packs of one script.
    auto *port = new QWidget(m_editPanels);
    auto *portLayout = bareLayout<QVBoxLayout>(port);
    m_port = new QSpinBox(port);
    m_port->setObjectName(QStringLiteral("SettingPort"));
    // A start range only. loadEdits sets each setting's own upper bound before setting its value.
    m_port->setRange(1, 65535);
    portLayout->addWidget(m_port);
    // valueChanged fires on programmatic changes too, including a clamp by setRange, so writes are
    // made only outside loading.
    connect(m_port, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_loading)
            writeSetting("META_VALUE", QString::number(value));
    });
    m_editPanels->addWidget(port);

    // The password: masked, never loaded back, kept where SmtpPassword decides.
    auto *password = new QWidget(m_editPanels);
    auto *passwordLayout = bareLayout<QVBoxLayout>(password);
    m_password = new QLineEdit(password);
    m_password->setObjectName(QStringLiteral("SettingPassword"));
    // The text is masked, and input methods are turned off so that their composing does not show
    // what is typed.
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_passwordNote = new QLabel(password);
    m_passwordNote->setObjectName(QStringLiteral("PasswordNote"));
    m_passwordNote->setWordWrap(true);
    passwordLayout->addWidget(m_password);
    passwordLayout->addWidget(m_passwordNote);
    // Typing only marks the password as typed. It is written by storePassword on Apply or on an
    // accepted close, never into the settings record.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    m_editPanels->addWidget(password);

    // How the mail server is logged in to.
    auto *auth = new QWidget(m_editPanels);
    auto *authLayout = bareLayout<QVBoxLayout>(auth);
    m_auth = new QComboBox(auth);
    m_auth->setObjectName(QStringLiteral("SettingAuth"));
    // The item's index is what is stored. The relay warning and the range in loadEdits both treat
    // kRelayAuth as the relay choice, so that item must stay at that index.
    m_auth->addItems({QStringLiteral("0 - None"), QStringLiteral("1 - User name and password"),
                      QStringLiteral("2 - SASL"),
                      QStringLiteral("3 - Internal relay (no login, may send unencrypted)")});
    m_authWarning = new QLabel(
        QStringLiteral("Warning: with \"Internal relay\" the messages, with the reports attached, "
                       "go to the mail server without encryption when it offers none (such as "
                       "a relay on port 25), and no user name or password is sent. Choose it "
                       "only for the pharmacy's own relay on its own network."),
        auth);
    m_authWarning->setObjectName(QStringLiteral("RelayWarning"));
    m_authWarning->setWordWrap(true);
    m_authWarning->setFrameShape(QFrame::StyledPanel);
    m_authWarning->setMargin(6);
    m_authWarning->setVisible(false);
    authLayout->addWidget(m_auth);
    authLayout->addWidget(m_authWarning);
    // Only a user's choice writes, and the warning follows the choice at once.
    connect(m_auth, &QComboBox::activated, this, [this](int index) {
        m_authWarning->setVisible(index == kRelayAuth);
        writeSetting("META_VALUE", QString::number(index));
    });
    m_editPanels->addWidget(auth);

    // The code a new product starts with: typed, or chosen from its list (F4 or the button).
    auto *code = new QWidget(m_editPanels);
    auto *codeLayout = bareLayout<QGridLayout>(code);
    m_code = new QLineEdit(code);
    m_code->setObjectName(QStringLiteral("SettingCode"));
    // Ten characters, the same length as a code's identifier on the lists page and in the lookup.
    m_code->setMaxLength(10);
    auto *codeButton = new QToolButton(code);
    codeButton->setObjectName(QStringLiteral("SettingCodeLookup"));
    codeButton->setText(QStringLiteral("..."));
    codeButton->setToolTip(QStringLiteral("Choose from the list (F4)"));
    codeButton->setFocusPolicy(Qt::NoFocus);
    m_codeDetails = new QLabel(code);
    m_codeDetails->setObjectName(QStringLiteral("SettingCodeDetails"));
    m_codeDetails->setWordWrap(true);
    codeLayout->addWidget(m_code, 0, 0);
    codeLayout->addWidget(codeButton, 0, 1);
    codeLayout->addWidget(m_codeDetails, 1, 0, 1, 2);
    codeLayout->setColumnStretch(0, 1);
    // F4 works only while the code field has the focus, because of WidgetShortcut.
    auto *lookupKey = new QAction(m_code);
    lookupKey->setShortcut(QKeySequence(Qt::Key_F4));
    lookupKey->setShortcutContext(Qt::WidgetShortcut);
    m_code->addAction(lookupKey);
    connect(lookupKey, &QAction::triggered, this, &TfrmSettingsNEW::lookupDefaultCode);
    connect(codeButton, &QToolButton::clicked, this, &TfrmSettingsNEW::lookupDefaultCode);
    // Each keystroke puts the text in capitals and refreshes the details, but nothing is written
    // until the field is left.
    connect(m_code, &QLineEdit::textEdited, this, [this](const QString &typed) {
        typedInCapitals(m_code, typed);
        defaultCodeTyped(false);
    });
    // editingFinished comes on Enter or on losing focus, and it is then that the typed code is
    // checked and kept.
    connect(m_code, &QLineEdit::editingFinished, this, [this] { defaultCodeTyped(true); });
    m_editPanels->addWidget(code);

    // A new product's default markup on one price point: a percent, or empty for a fixed price.
    auto *percent = new QWidget(m_editPanels);
    auto *percentLayout = bareLayout<QGridLayout>(percent);
    m_percent = new QLineEdit(percent);
    m_percent->setObjectName(QStringLiteral("SettingPercent"));
    m_percent->setMaxLength(10);
    m_percent->setAlignment(Qt::AlignRight);
    m_percentNote = new QLabel(percent);
    m_percentNote->setObjectName(QStringLiteral("SettingPercentNote"));
    m_percentNote->setWordWrap(true);
    percentLayout->addWidget(m_percent, 0, 0);
    percentLayout->addWidget(new QLabel(QStringLiteral("%"), percent), 0, 1);
    percentLayout->addWidget(m_percentNote, 1, 0, 1, 3);
    percentLayout->setColumnStretch(2, 1);
    connect(m_percent, &QLineEdit::textEdited, this, [this] { defaultMarkupTyped(false); });
    connect(m_percent, &QLineEdit::editingFinished, this, [this] { defaultMarkupTyped(true); });
    m_editPanels->addWidget(percent);

    // The cost method a store's products start with.
    auto *costMethod = new QWidget(m_editPanels);
    auto *costLayout = bareLayout<QVBoxLayout>(costMethod);
    m_costMethod = new QComboBox(costMethod);
    m_costMethod->setObjectName(QStringLiteral("SettingCostMethod"));
    // Only the first kStoreCostMethods names are offered. The chosen index, 0 to 3, is what is
    // stored.
    m_costMethod->addItems(CostMethodNames().mid(0, kStoreCostMethods));
    costLayout->addWidget(m_costMethod);
    connect(m_costMethod, &QComboBox::activated, this,
            [this](int index) { writeSetting("META_VALUE", QString::number(index)); });
    m_editPanels->addWidget(costMethod);

    // Every panel after the first starts ignored by the layout, so the page is sized to the panel
    // shown. The currentChanged handler moves the Preferred policy as panels change.
    for (int i = 1; i < m_editPanels->count(); ++i)
        m_editPanels->widget(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return page;
}

// A table whose shape loadStringGrid sets per setting: price point names, pricing levels or
// wastage entries.
QWidget *TfrmSettingsNEW::buildStringGridPage()
{
    auto *page = new QWidget(m_editors);
    page->setObjectName(QStringLiteral("tsStringGrid"));
    auto *layout = bareLayout<QVBoxLayout>(page);
    m_grid = new QTableWidget(page);
    m_grid->setObjectName(QStringLiteral("SettingsGrid"));
    m_grid->setTabKeyNavigation(false);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_gridNote = new QLabel(page);
    m_gridNote->setWordWrap(true);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_gridNote);
    // cellChanged also fires on setItem and setText, so gridCellChanged ignores changes made under
    // m_loading.
    connect(m_grid, &QTableWidget::cellChanged, this, &TfrmSettingsNEW::gridCellChanged);
    return page;
}

// The codes of one LISTTYPE from qryTextLists, with fields bound to the current record and Add and
// Delete buttons.
QWidget *TfrmSettingsNEW::buildTextListsPage()
{
    auto *page = new QWidget(m_editors);
    page->setObjectName(QStringLiteral("tsTextLists"));
    auto *layout = bareLayout<QVBoxLayout>(page);
    TZQuery &codes = m_settings->qryTextLists;
    m_codesSource = new TDataSource(this);
    m_codesSource->SetDataSet(&codes);
    m_codesModel = new TDBGridModel(m_codesSource, this);
    auto *filter = new TRowFilter(this);
    filter->setSourceModel(m_codesModel);
    m_codesFilter = filter;
    m_codes = makeGrid(page, "CodesGrid");
    m_codes->setModel(m_codesFilter);
    layout->addWidget(m_codes, 1);
    connect(m_codes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { syncCodeSelection(); });
    // m_syncing keeps this programmatic selection from calling syncCodeSelection and moving the
    // record again.
    connect(m_codesFilter, &QAbstractItemModel::modelReset, this, [this] {
        // After the rows were read again the grid follows the current record.
        if (!m_syncing && m_settings->qryTextLists.Active() &&
            m_settings->qryTextLists.RecNo() > 0) {
            // RecNo counts from 1 while model rows count from 0, so record n is row n - 1. A
            // record the filter hides maps to an invalid index and is skipped.
            const QModelIndex source = m_codesModel->index(m_settings->qryTextLists.RecNo() - 1, 0);
            const QModelIndex shown = m_codesFilter->mapFromSource(source);
            if (shown.isValid()) {
                m_syncing = true;
                m_codes->setCurrentIndex(shown);
                m_syncing = false;
            }
        }
    });

    auto *editLayout = new QFormLayout;
    m_identifier = new TDBEdit(page);
    m_identifier->setObjectName(QStringLiteral("CodeIdentifier"));
    // Identifiers are kept in capitals, up to 10 characters, matching the code field of the edits
    // page.
    m_identifier->UpperCase = true;
    m_identifier->setMaxLength(10);
    m_identifier->DataLink().SetDataSource(m_codesSource);
    m_identifier->DataLink().SetDataField(QStringLiteral("IDENTIFIER"));
    m_details = new TDBEdit(page);
    m_details->setObjectName(QStringLiteral("CodeDetails"));
    m_details->setMaxLength(255);
    m_details->DataLink().SetDataSource(m_codesSource);
    m_details->DataLink().SetDataField(QStringLiteral("DETAILS"));
    m_identifierLabel = new QLabel(QStringLiteral("&Identifier:"), page);
    m_identifierLabel->setBuddy(m_identifier);
    auto *detailsLabel = new QLabel(QStringLiteral("De&tails:"), page);
    detailsLabel->setBuddy(m_details);
    editLayout->addRow(m_identifierLabel, m_identifier);
    editLayout->addRow(detailsLabel, m_details);
    layout->addLayout(editLayout);

    auto *buttons = new QHBoxLayout;
    m_addCode = new QPushButton(QStringLiteral("&Add"), page);
    m_addCode->setObjectName(QStringLiteral("btnAddCode"));
    m_addCode->setAutoDefault(false);
    m_deleteCode = new QPushButton(QStringLiteral("&Delete"), page);
    m_deleteCode->setObjectName(QStringLiteral("btnDeleteCode"));
    m_deleteCode->setAutoDefault(false);
    buttons->addWidget(m_addCode);
    buttons->addWidget(m_deleteCode);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Delete works on the code the grid has chosen, so it is offered only while the grid has
    // the focus (not while a code's fields are typed in); the button takes no focus itself.
    m_deleteCode->setFocusPolicy(Qt::NoFocus);
    m_deleteCode->setEnabled(false);
    // Connected to the application, so it sees every focus move. The destructor disconnects it.
    connect(qApp, &QApplication::focusChanged, this, &TfrmSettingsNEW::syncDeleteCode);
    connect(m_addCode, &QPushButton::clicked, this, &TfrmSettingsNEW::addCode);
    connect(m_deleteCode, &QPushButton::clicked, this, &TfrmSettingsNEW::deleteCode);
    // The Delete key deletes a code only while the grid has the focus, which matches when the
    // button is enabled.
    auto *deleteKey = new QAction(m_codes);
    deleteKey->setShortcut(QKeySequence::Delete);
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    m_codes->addAction(deleteKey);
    connect(deleteKey, &QAction::triggered, this, &TfrmSettingsNEW::deleteCode);
    return page;
}

// A read-only list of stores. The Edit button, a double click and Enter all open editStore for the
// current row.
QWidget *TfrmSettingsNEW::buildStoresPage()
{
    auto *page = new QWidget(m_editors);
    page->setObjectName(QStringLiteral("tsStores"));
    auto *layout = bareLayout<QVBoxLayout>(page);
    m_storesSource = new TDataSource(this);
    m_storesSource->SetDataSet(&m_settings->qryStores);
    m_storesModel = new TDBGridModel(m_storesSource, this);
    m_stores = makeGrid(page, "StoresGrid");
    m_stores->setModel(m_storesModel);
    auto *edit = new QPushButton(QStringLiteral("&Edit"), page);
    edit->setObjectName(QStringLiteral("btnEditStore"));
    edit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(edit);
    buttons->addStretch(1);
    layout->addWidget(m_stores, 1);
    layout->addLayout(buttons);
    connect(edit, &QPushButton::clicked, this, &TfrmSettingsNEW::editStore);
    // On a double click, editStore still reads the grid's current index, not the clicked index,
    // which is the same row by then.
    connect(m_stores, &QTableView::doubleClicked, this, &TfrmSettingsNEW::editStore);
    connect(m_stores, &QTableView::activated, this, &TfrmSettingsNEW::editStore);
    return page;
}

// Holds the module pages that the constructor adds, one per active module that has one.
QWidget *TfrmSettingsNEW::buildClientPage()
{
    auto *page = new QWidget(m_editors);
    page->setObjectName(QStringLiteral("tsClient"));
    auto *layout = bareLayout<QVBoxLayout>(page);
    m_clientPages = new QStackedWidget(page);
    m_clientPages->setObjectName(QStringLiteral("ClientPages"));
    layout->addWidget(m_clientPages);
    return page;
}

// A check list of tax tables, stored as bits like the options page.
QWidget *TfrmSettingsNEW::buildTaxCodesPage()
{
    auto *page = new QWidget(m_editors);
    page->setObjectName(QStringLiteral("tsTaxCodes"));
    auto *layout = bareLayout<QVBoxLayout>(page);
    auto *label = new QLabel(
        QStringLiteral("&Tax codes a new line of this section is charged unless its product "
                       "says otherwise:"),
        page);
    label->setWordWrap(true);
    m_taxCodes = new TqnCheckListBox(page);
    m_taxCodes->setObjectName(QStringLiteral("TaxCodesList"));
    label->setBuddy(m_taxCodes);
    layout->addWidget(label);
    layout->addWidget(m_taxCodes, 1);
    // Tax ID i is bit i.
    m_taxCodes->OnClickCheck = [this](int, Qt::CheckState) { writeCheckedBits(*m_taxCodes); };
    return page;
}

// Items come from the tax tables. Without a screen context the list is empty and no box is shown.
void TfrmSettingsNEW::loadTaxCodes()
{
    const QScopedValueRollback<bool> loading(m_loading, true);
    QStringList items;
    if (TAppContext *context = ScreenContext()) {
        const TTaxTables &tables = context->TaxTables();
        // Code i gives bit i. DisplayLines().value(i) gives an empty string past its end, and the
        // code itself is then shown.
        for (int i = 0; i < tables.CodeList().size(); ++i) {
            const QString line = tables.DisplayLines().value(i);
            items << (line.isEmpty() ? tables.CodeList().at(i) : line);
        }
    }
    showCheckedBits(*m_taxCodes, items);
}

// Fills the list and checks item i when bit i of the stored value is set. For example, a value of
// 5 (binary 101) checks items 0 and 2.
void TfrmSettingsNEW::showCheckedBits(TqnCheckListBox &list, const QStringList &items)
{
    list.clear();
    list.AddItems(items);
    const QString stored = settingField("META_VALUE").AsString();
    int bits = 0;
    try {
        // When the value cannot be read, every box shows unchecked and the problem label explains
        // why.
        bits = ParseOptionBits(stored);
    } catch (const EConvertError &error) {
        showProblem(currentName(), stored, error.message());
    }
    // At most 31 items are checked, since 1 << 31 falls outside a signed int. Items after the 31st
    // always show unchecked.
    for (int i = 0; i < items.size() && i < 31; ++i)
        list.SetChecked(i, (bits & (1 << i)) != 0);
    if (list.count() > 0)
        list.setCurrentRow(0);
}

// Bits of the listed items come from the check boxes, and all other bits are kept. For example,
// with 3 items, stored 26 (11010) and items 0 and 1 checked, the result is (26 & ~7) | 3 = 27.
void TfrmSettingsNEW::writeCheckedBits(const TqnCheckListBox &list)
{
    if (m_loading)
        return;
    // Bits beyond the listed items are kept as they are.
    int stored = 0;
    // A stored value that cannot be read counts as 0, so its unlisted bits are not kept.
    try {
        stored = ParseOptionBits(settingField("META_VALUE").AsString());
    } catch (const EConvertError &) {
    }
    // With 31 or more items the mask covers every bit, so the check boxes decide the whole value.
    const int listed = list.count() >= 31 ? ~0 : (1 << list.count()) - 1;
    writeSetting("META_VALUE", QString::number((stored & ~listed) | list.GetBitwiseChecked()));
    m_problem->setVisible(false);
}

// The workstation's own backup folder, the newest backup, and Back Up Now and Restore. loadEdits
// shows the box only for the backup settings.
QWidget *TfrmSettingsNEW::buildBackupBox(QWidget *parent)
{
    auto *box = new QGroupBox(QStringLiteral("Backups from this workstation"), parent);
    box->setObjectName(QStringLiteral("BackupBox"));
    box->setVisible(false);
    auto *layout = new QVBoxLayout(box);
    auto *folderRow = new QHBoxLayout;
    auto *folderLabel = new QLabel(QStringLiteral("This &workstation's folder:"), box);
    m_workstationFolder = new QLineEdit(box);
    m_workstationFolder->setObjectName(QStringLiteral("WorkstationBackupFolder"));
    m_workstationFolder->setPlaceholderText(QStringLiteral("the shared default"));
    // Read from this workstation's setting, not from the database. Empty means the shared default,
    // as the placeholder says.
    m_workstationFolder->setText(backup::workstationBackupFolder());
    folderLabel->setBuddy(m_workstationFolder);
    auto *browse = new QPushButton(QStringLiteral("&Browse…"), box);
    auto *useFolder = new QPushButton(QStringLiteral("&Use Folder"), box);
    useFolder->setObjectName(QStringLiteral("UseBackupFolder"));
    // The folder's path on a row of its own, so that a long path shows whole.
    layout->addWidget(folderLabel);
    folderRow->addWidget(m_workstationFolder, 1);
    folderRow->addWidget(browse);
    folderRow->addWidget(useFolder);
    layout->addLayout(folderRow);
    m_newestBackup = new QLabel(box);
    m_newestBackup->setObjectName(QStringLiteral("NewestBackup"));
    m_newestBackup->setWordWrap(true);
    layout->addWidget(m_newestBackup);
    auto *buttons = new QHBoxLayout;
    auto *backUp = new QPushButton(QStringLiteral("Back Up &Now"), box);
    backUp->setObjectName(QStringLiteral("BackUpNow"));
    auto *restore = new QPushButton(QStringLiteral("&Restore…"), box);
    restore->setObjectName(QStringLiteral("RestoreBackup"));
    buttons->addWidget(backUp);
    buttons->addWidget(restore);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, [this] {
        if (const auto folder =
                dialogs::SelectFolder(QStringLiteral("Backup Folder"), m_workstationFolder->text()))
            m_workstationFolder->setText(*folder);
    });
    // An empty path is accepted and returns to the shared default. A path that is not an existing
    // folder is refused and nothing is saved.
    connect(useFolder, &QPushButton::clicked, this, [this] {
        const QString folder = m_workstationFolder->text().trimmed();
        if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
            dialogs::Warning(
                QStringLiteral("The folder %1 does not exist. Connect the disk or make the folder, "
                               "then choose it again.")
                    .arg(folder));
            return;
        }
        backup::setWorkstationBackupFolder(folder);
        showNewestBackup();
    });
    // Backs up the open database by its path. On success the message names the file made. Either
    // way the newest backup line is refreshed.
    connect(backUp, &QPushButton::clicked, this, [this] {
        QString made;
        const QString failure = BackupNow(m_main.Connection()->path(), &made);
        if (failure.isEmpty())
            dialogs::Information(QStringLiteral("The backup was made and checked:\n%1").arg(made));
        else
            dialogs::Error(QStringLiteral("The backup failed: %1").arg(failure));
        showNewestBackup();
    });
    connect(restore, &QPushButton::clicked, this, &TfrmSettingsNEW::restoreBackup);
    return box;
}

// The folder and the number kept come from readBackupSettings for this database. The first entry
// of backupsIn is the one reported as the newest.
void TfrmSettingsNEW::showNewestBackup()
{
    const backup::BackupSettings settings = backup::readBackupSettings(m_main.Connection()->path());
    // When there is no backup the text says that one is made on closing, matching BackupWhenDue in
    // RecordsCare.
    const QStringList backups = backup::backupsIn(settings.folder);
    m_newestBackup->setText(
        backups.isEmpty()
            ? QStringLiteral("No backup in %1 yet; one is made when Corvane closes.")
                  .arg(settings.folder)
            : QStringLiteral("Backups go to %1. The newest was made %2; %3 are kept.")
                  .arg(settings.folder, QLocale().toString(backup::backupTime(backups.first()),
                                                           QLocale::ShortFormat))
                  .arg(settings.keep));
}

// A chosen backup is verified, then confirmed. Only then is the restore queued for when the
// program closes, and every window is closed.
void TfrmSettingsNEW::restoreBackup()
{
    const QString database = m_main.Connection()->path();
    const auto file = dialogs::OpenFileName(QStringLiteral("Restore From Backup"),
                                            QStringLiteral("Corvane backups (Corvane-*.db3)"),
                                            backup::readBackupSettings(database).folder);
    // A cancelled dialog or an empty name does nothing.
    if (!file || file->isEmpty())
        return;
    // A file that fails verification is refused with all its problems joined by "; ", before the
    // user is asked anything.
    const backup::CheckReport check = backup::verifyFile(*file);
    if (!check.ok()) {
        dialogs::Error(QStringLiteral("%1 cannot be restored: %2")
                           .arg(*file, check.problems.join(QStringLiteral("; "))));
        return;
    }
    const QDateTime made = backup::backupTime(*file);
    // When the file gives no valid time, the question says "an unknown date" rather than an empty
    // date.
    const QString when = made.isValid() ? QLocale().toString(made, QLocale::LongFormat)
                                        : QStringLiteral("an unknown date");
    if (!dialogs::ConfirmWarning(
            QStringLiteral(
                "Restore the database from %1, made %2?\n\nCorvane will close, keep the current "
                "database "
                "aside beside it (named \"before-restore\" with today's date) and put the backup "
                "in its "
                "place. Everything entered since the backup was made will no longer be in the "
                "database. Every other copy of Corvane on this database must be closed "
                "first.\n\nStart "
                "Corvane again afterwards.")
                .arg(*file, when),
            QStringLiteral("Restore")))
        return;
    // The restore is recorded first, because TakePendingRestore reads it once the database is
    // closed. The dialog is then rejected and the windows are closed so that the program ends.
    RequestRestoreAtClose(*file);
    reject();
    if (QWidget *window = QApplication::activeWindow())
        window->close();
    QApplication::closeAllWindows();
}

// The fixed sections come first, then the module sections in table order. Each item carries its
// range, and module items also carry their module number.
void TfrmSettingsNEW::BuildPageTree()
{
    auto add = [this](const QString &caption, int low, int high, bool stores = false) {
        QTreeWidgetItem *item = AddSection(caption, nullptr);
        item->setData(0, roleLow, low);
        item->setData(0, roleHigh, high);
        item->setData(0, roleStores, stores);
        return item;
    };
    // The range 0 to -1 matches no id, but this section is never filtered: the stores flag sends
    // it to the store list.
    add(QStringLiteral("Store Locations"), 0, -1, true);
    add(QStringLiteral("Support Lists"), 20600, 20699);
    add(QStringLiteral("Global Defaults"), 21005, 21010);
    add(QStringLiteral("Email Settings"), 20210, 20214);
    add(QStringLiteral("Backups"), backup::kMetaBackupFolder, backup::kMetaBackupWarnDays);
    const TRuntimeData *runtime = m_main.Runtime();
    // Without a runtime, only sections marked always are added, which leaves Inventory alone.
    for (const TModuleSection &section : kModuleSections)
        if (section.always || (runtime && runtime->IsModuleActive(section.module)))
            add(QLatin1String(section.caption), section.low, section.high)
                ->setData(0, roleModule, section.module);
}

// ---------------------------------------------------------------------------------------------
// Sections and the settings list

bool TfrmSettingsNEW::SelectSection(const QString &caption)
{
    // Matches the caption exactly. Returns false, changing nothing, when no top-level item has it.
    for (int i = 0; i < PageTree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = PageTree()->topLevelItem(i);
        if (item->text(0) == caption) {
            // setCurrentItem on the item that is already current emits no change, so the section
            // is opened directly.
            if (PageTree()->currentItem() == item)
                sectionChanged(item);
            else
                PageTree()->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

// Opens a section: the store list for the stores section, otherwise the filtered settings with the
// first one chosen.
void TfrmSettingsNEW::sectionChanged(QTreeWidgetItem *item)
{
    // FPageIsChanging stops the nested calls that changing the list and the record can set off.
    if (!item || FPageIsChanging)
        return;
    // Pending typing is kept first, while the record is still on the setting it was typed for.
    keepTyped();
    FPageIsChanging = true;
    // The Local Client Settings command is offered only when this section's module has a
    // workstation page.
    m_clientSettings->setEnabled(clientPageOf(item) != nullptr);
    const bool stores = item->data(0, roleStores).toBool();
    // The settings list is hidden for the store section. ListedSettings then returns nothing.
    m_settingsPanel->setVisible(!stores);
    if (stores) {
        TZQuery &query = m_settings->qryStores;
        if (!query.Active())
            openStores();
        m_problem->setVisible(false);
        showPage(epStores);
        if (m_storesModel->rowCount() > 0)
            m_stores->setCurrentIndex(m_storesModel->index(0, 0));
    } else {
        applySettingsFilter(item->data(0, roleLow).toInt(), item->data(0, roleHigh).toInt());
    }
    FPageIsChanging = false;
}

// Lists the ids in [low, high] that are not in kUnlisted, chooses the first, and shows its editor.
// For example, Email Settings lists ids 20210 to 20214.
void TfrmSettingsNEW::applySettingsFilter(int low, int high)
{
    TDataSet &settings = m_settings->qrySettings;
    // The dataset is put in browse mode before its rows are filtered and its record moved.
    settings.CheckBrowseMode();
    const int idField = settingField("META_ID").Index();
    // The predicate holds a reference to qrySettings and the field's index. Both stay fixed while
    // the form lives.
    static_cast<TRowFilter *>(m_settingsFilter)->Accept = [&settings, idField, low, high](int row) {
        const int id = settings.RowValue(row, idField).toInt();
        return id >= low && id <= high &&
               std::find(std::begin(kUnlisted), std::end(kUnlisted), id) == std::end(kUnlisted);
    };
    static_cast<TRowFilter *>(m_settingsFilter)->Refilter();
    // An empty section shows the blank editor page and no problem.
    if (m_settingsFilter->rowCount() == 0) {
        m_problem->setVisible(false);
        showPage(epNone);
        return;
    }
    const int first = m_settingsFilter->mapToSource(m_settingsFilter->index(0, 0)).row();
    // Set under m_syncing, so settingsListClicked does not move the record a second time.
    m_syncing = true;
    m_settingsList->setCurrentIndex(m_settingsFilter->index(0, 0));
    m_syncing = false;
    // SetRecNo is 1-based. A record already in place raises no scroll, so the editor is loaded
    // directly.
    if (settings.RecNo() != first + 1)
        settings.SetRecNo(first + 1); // its scroll shows the setting's page
    else
        SelectEditorPage();
}

// The ids in the order listed. The list is empty while the settings list is hidden, in the store
// section or the picker.
QList<int> TfrmSettingsNEW::ListedSettings() const
{
    QList<int> ids;
    // isVisibleTo(this) tests the panel against the form itself, so the result holds before the
    // form is shown. The const_cast is needed only because isVisibleTo takes a non-const widget.
    if (!m_settingsPanel->isVisibleTo(const_cast<TfrmSettingsNEW *>(this)))
        return ids;
    const int idField = settingField("META_ID").Index();
    for (int row = 0; row < m_settingsFilter->rowCount(); ++row)
        ids << m_settings->qrySettings
                   .RowValue(m_settingsFilter->mapToSource(m_settingsFilter->index(row, 0)).row(),
                             idField)
                   .toInt();
    return ids;
}

// Only settings the current section lists can be found. Returns false, changing nothing, for any
// other id.
bool TfrmSettingsNEW::SelectSetting(int metaID)
{
    const int idField = settingField("META_ID").Index();
    for (int row = 0; row < m_settingsFilter->rowCount(); ++row) {
        const QModelIndex index = m_settingsFilter->index(row, 0);
        const int source = m_settingsFilter->mapToSource(index).row();
        if (m_settings->qrySettings.RowValue(source, idField).toInt() == metaID) {
            // Making the row current raises currentRowChanged, and through it settingsListClicked,
            // which moves the record. A row that is already current raises nothing.
            m_settingsList->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// Each of the two calls returns at once unless the edits page shows a setting of its own kind, so
// at most one of them does anything.
void TfrmSettingsNEW::keepTyped()
{
    // What was typed into a checked field and not yet left counts as left.
    defaultCodeTyped(true);
    defaultMarkupTyped(true);
}

// Moves the settings record to the chosen row, which shows its editor. Rows set under m_syncing
// are ignored.
void TfrmSettingsNEW::settingsListClicked()
{
    if (m_syncing)
        return;
    const QModelIndex index = m_settingsList->currentIndex();
    if (!index.isValid())
        return;
    // The dataset row is taken before keepTyped, since a post made there rebuilds the list and its
    // current index.
    const int source = m_settingsFilter->mapToSource(index).row();
    // Keeping what was typed writes the setting being left, and the list, read again, shows
    // that one: the setting chosen is shown again before it is opened.
    keepTyped();
    const QModelIndex chosen = m_settingsFilter->mapFromSource(m_settingsModel->index(source, 0));
    if (chosen.isValid() && m_settingsList->currentIndex() != chosen) {
        m_syncing = true;
        m_settingsList->setCurrentIndex(chosen);
        m_syncing = false;
    }
    TDataSet &settings = m_settings->qrySettings;
    // RecNo counts from 1, so row n is record n + 1. When the record is already there no scroll
    // comes, so the page is loaded here.
    if (settings.RecNo() != source + 1)
        settings.SetRecNo(source + 1);
    else
        SelectEditorPage();
}

void TfrmSettingsNEW::syncSettingsSelection()
{
    // The list was rebuilt (a record was written): keep the current setting highlighted.
    TDataSet &settings = m_settings->qrySettings;
    // Returns when there is no current record (RecNo 0 or less) or while another step is syncing.
    if (m_syncing || !settings.Active() || settings.RecNo() <= 0)
        return;
    const QModelIndex shown =
        m_settingsFilter->mapFromSource(m_settingsModel->index(settings.RecNo() - 1, 0));
    if (!shown.isValid())
        return;
    m_syncing = true;
    m_settingsList->setCurrentIndex(shown);
    m_syncing = false;
}

// Picks the editor for the current setting, hides any earlier problem, and loads that editor. The
// stores, client and blank pages need no loading.
void TfrmSettingsNEW::SelectEditorPage()
{
    // With no open or non-empty settings, the current page stays as it is.
    if (!m_settings->qrySettings.Active() || m_settings->qrySettings.IsEmpty())
        return;
    const TEditorPage page = PageForSetting(currentMetaID());
    m_problem->setVisible(false);
    showPage(page);
    switch (page) {
    case epOptions:
        loadOptions();
        break;
    case epEdits:
        loadEdits();
        break;
    case epStringGrid:
        loadStringGrid();
        break;
    case epTextLists:
        loadTextLists();
        break;
    case epTaxCodes:
        loadTaxCodes();
        break;
    default:
        break;
    }
}

// m_activePage is what the typing handlers check, so they act only while their editor is shown.
void TfrmSettingsNEW::showPage(TEditorPage page)
{
    m_activePage = page;
    m_editors->setCurrentIndex(int(page));
}

// For example: "Cents: the stored value 'abc' cannot be read (reason), so the default is shown." A
// stored value over 60 characters is shortened.
void TfrmSettingsNEW::showProblem(const QString &what, const QString &stored, const QString &reason)
{
    m_problem->setText(QStringLiteral("%1: the stored value '%2' cannot be read (%3), so the "
                                      "default is shown. A change made here replaces it.")
                           .arg(what, shortened(stored), reason));
    m_problem->setVisible(true);
}

// Empty while the label is hidden, even though it may keep its last text.
QString TfrmSettingsNEW::ProblemText() const
{
    return m_problem->isVisibleTo(const_cast<TfrmSettingsNEW *>(this)) ? m_problem->text()
                                                                       : QString();
}

// Every current... helper reads the current record of qrySettings. They have meaning only while
// that record is the setting being edited.
int TfrmSettingsNEW::currentMetaID() const
{
    return settingField("META_ID").AsInteger();
}

QString TfrmSettingsNEW::currentName() const
{
    return settingField("GUINAME").AsString();
}

TField &TfrmSettingsNEW::settingField(const char *name) const
{
    return m_settings->qrySettings.FieldByName(QLatin1String(name));
}

// Writes one field of the current setting record and posts it at once.
void TfrmSettingsNEW::writeSetting(const char *fieldName, const QVariant &value)
{
    // While an editor is being loaded nothing is written, so showing a value never changes it.
    if (m_loading)
        return;
    TDataSet &settings = m_settings->qrySettings;
    TField &field = settings.FieldByName(QLatin1String(fieldName));
    // An equal value is not written, so an unchanged setting is not edited and posted again.
    if (field.Value() == value)
        return;
    // Edit is called only from browse mode. A record already being edited or inserted takes the
    // value as it is.
    if (settings.State() == TDataSetState::dsBrowse)
        settings.Edit();
    field.SetValue(value);
    // Posting here makes every change part of the module's modified data that HasChanges reports.
    settings.Post();
}

// ---------------------------------------------------------------------------------------------
// Editor pages

void TfrmSettingsNEW::loadOptions()
{
    // Setting 1105 lists the fixed script types. Any other option setting takes its names from
    // META_BLOB as comma text, and an empty blob shows the note instead.
    const QScopedValueRollback<bool> loading(m_loading, true);
    const int id = currentMetaID();
    QStringList items;
    if (id == 1105) {
        for (const char *type : kScriptTypes)
            items << QLatin1String(type);
    } else {
        items = FromCommaText(QString::fromUtf8(settingField("META_BLOB").AsBytes()));
    }
    showCheckedBits(*m_options, items);
    m_optionsNote->setVisible(items.isEmpty());
}

// Shows one panel for the current setting with its stored value. A value that cannot be read shows
// the default with the problem label. The backup box is shown only for the backup ids.
void TfrmSettingsNEW::loadEdits()
{
    const QScopedValueRollback<bool> loading(m_loading, true);
    const int id = currentMetaID();
    const QString stored = settingField("META_VALUE").AsString();
    m_editPrompt->setText(currentName() + QLatin1Char(':'));
    QWidget *field = nullptr;
    if (isRounding(id)) {
        TRoundingSetting rounding;
        try {
            rounding = ParseRoundingSetting(stored);
        } catch (const EConvertError &error) {
            showProblem(currentName(), stored, error.message());
        }
        m_roundMethod->setCurrentIndex(rounding.Method);
        m_roundCents->setValue(rounding.Cents);
        // Cents can be set only when a rounding method is chosen.
        m_roundCents->setEnabled(rounding.Method != 0);
        m_editPanels->setCurrentIndex(panelRounding);
        field = m_roundMethod;
    } else if (id == 20211 || id == 1015 || id == backup::kMetaBackupKeep ||
               id == backup::kMetaBackupWarnDays) {
        // Whole numbers, each in its own range: the mail server's port, the most packs of a
        // script, the backups kept, the days before a warning about them.
        struct Range
        {
            int id, high, fallback;
        };
        // Each row holds an id, its highest allowed value and its default. Every one starts at 1.
        // The default is passed to ParseStoredInteger and is also shown when parsing throws.
        static const Range ranges[] = {{20211, 65535, 25},
                                       {1015, 9999, 99},
                                       {backup::kMetaBackupKeep, 1000, 30},
                                       {backup::kMetaBackupWarnDays, 365, 7}};
        // The enclosing test admits exactly these four ids, so the search always finds an entry
        // and the dereference is sound.
        const Range range = *std::find_if(std::begin(ranges), std::end(ranges),
                                          [id](const Range &r) { return r.id == id; });
        int number = range.fallback;
        try {
            number = ParseStoredInteger(stored, 1, range.high, range.fallback);
        } catch (const EConvertError &error) {
            showProblem(currentName(), stored, error.message());
        }
        // The range is set before the value, under m_loading. For example, going from port 587 to
        // the warning days clamps to 365 without a write, then the value 7 is set.
        m_port->setRange(1, range.high);
        m_port->setValue(number);
        m_editPanels->setCurrentIndex(panelPort);
        field = m_port;
    } else if (id == 20213) {
        // -1 means not yet known. The stored password is read once, cached as 0 or 1, and updated
        // by storePassword.
        if (m_passwordStored < 0)
            m_passwordStored = ReadSmtpPassword(*m_main.DataConnector()).isEmpty() ? 0 : 1;
        // A typed password not yet stored stays in the field when the user moves to another
        // setting and back.
        if (!m_passwordTyped)
            m_password->clear();
        m_password->setPlaceholderText(m_passwordStored == 1
                                           ? QStringLiteral("A password is stored; type a new "
                                                            "one to replace it")
                                           : QStringLiteral("No password is stored"));
        // Says where the password goes, according to whether a desktop keyring is available.
        m_passwordNote->setText(
            SmtpKeyringAvailable()
                ? QStringLiteral("Kept in the desktop keyring, not in the database file.")
                : QStringLiteral("No desktop keyring is available: the password is kept in the "
                                 "database file as entered."));
        m_editPanels->setCurrentIndex(panelPassword);
        field = m_password;
    } else if (id == 20214) {
        // Values outside 0 to kRelayAuth are handled by ParseStoredInteger. On an error, 0 is
        // shown with the problem.
        int auth = 0;
        try {
            auth = ParseStoredInteger(stored, 0, kRelayAuth, 0);
        } catch (const EConvertError &error) {
            showProblem(currentName(), stored, error.message());
        }
        m_auth->setCurrentIndex(auth);
        m_authWarning->setVisible(auth == kRelayAuth);
        m_editPanels->setCurrentIndex(panelAuth);
        field = m_auth;
    } else if (const TDefaultCode *code = defaultCodeOf(id)) {
        // The stored code is shown as it is, with its details, or a note that it is not in the
        // list.
        m_code->setText(stored);
        showDefaultCodeDetails(code->metaID, stored);
        m_editPanels->setCurrentIndex(panelCode);
        field = m_code;
    } else if (isDefaultMarkup(id)) {
        // The stored markup is shown in its checked form. A refused value leaves the field empty,
        // which here means a fixed price.
        try {
            m_percent->setText(CheckedDefaultMarkup(stored));
        } catch (const EInvalidValue &error) {
            m_percent->clear();
            showProblem(currentName(), stored, error.message());
        }
        m_percentNote->setText(kMarkupNote);
        m_editPanels->setCurrentIndex(panelPercent);
        field = m_percent;
    } else if (id == kCostMethod) {
        // Cost methods are indexed 0 to kStoreCostMethods - 1, the items the combo box offers.
        int method = 0;
        try {
            method = ParseStoredInteger(stored, 0, kStoreCostMethods - 1, 0);
        } catch (const EConvertError &error) {
            showProblem(currentName(), stored, error.message());
        }
        m_costMethod->setCurrentIndex(method);
        m_editPanels->setCurrentIndex(panelCostMethod);
        field = m_costMethod;
    } else {
        // The server's name is kept in capitals as always; a user name is kept as typed, for
        // the server compares it exactly.
        m_text->setProperty("upperCase", id != 20212 && id != backup::kMetaBackupFolder);
        m_text->setText(stored);
        m_editPanels->setCurrentIndex(panelText);
        field = m_text;
    }
    // The prompt is tied to whichever field this setting shows.
    m_editPrompt->setBuddy(field);
    // The backup settings are the ids from kMetaBackupFolder to kMetaBackupWarnDays inclusive.
    const bool backups = id >= backup::kMetaBackupFolder && id <= backup::kMetaBackupWarnDays;
    m_backupBox->setVisible(backups);
    if (backups)
        showNewestBackup();
}

// metaID must be a default-code setting, since the table entry is dereferenced. The "found"
// property left on the label is what defaultCodeTyped reads.
void TfrmSettingsNEW::showDefaultCodeDetails(int metaID, const QString &value)
{
    const TDefaultCode &code = *defaultCodeOf(metaID);
    m_codeDetails->setProperty("found", false);
    if (value.isEmpty()) {
        m_codeDetails->setText(QStringLiteral("Empty: a new product takes the list's first "
                                              "code for none."));
        return;
    }
    QString details;
    // The list type and the code go in as bound parameters, so typed text is never part of the
    // query.
    const bool found = m_main.Lookups().ValidateKey(
        QStringLiteral("select DETAILS from TEXTLISTS where LISTTYPE = :LISTTYPE and "
                       "IDENTIFIER = :IDENTIFIER"),
        {QLatin1String(code.listType), value}, QStringLiteral("DETAILS"), false, details);
    // The lookup dataset is closed after each check, so that it is not left open between
    // keystrokes.
    if (TZQuery *query = m_main.Lookups().LookupDataSet())
        query->Close();
    m_codeDetails->setText(
        found
            ? details
            : QStringLiteral("Not in the list of %1: not kept.").arg(QLatin1String(code.listName)));
    m_codeDetails->setProperty("found", found);
}

// Checks a typed default code on each keystroke and keeps it when the field is left. For example,
// typing "AN" against a list holding only "ANT" says not found. Leaving with "AN" warns and puts
// the stored code back.
void TfrmSettingsNEW::defaultCodeTyped(bool leaving)
{
    if (m_loading || m_activePage != epEdits)
        return;
    const TDefaultCode *code = defaultCodeOf(currentMetaID());
    if (!code)
        return;
    // While typing the details say whether the list has the code; leaving the field keeps it,
    // so that a code is never kept for the part of it typed so far.
    const QString typed = m_code->text().trimmed();
    showDefaultCodeDetails(code->metaID, typed);
    // Nothing is written while typing, or when the code left in the field equals the stored one.
    if (!leaving || typed == settingField("META_VALUE").AsString())
        return;
    // An empty code is kept, clearing the default. Otherwise only a code the list was found to
    // hold is kept.
    if (typed.isEmpty() || m_codeDetails->property("found").toBool()) {
        writeSetting("META_VALUE", typed);
        m_problem->setVisible(false);
        return;
    }
    // Only a code of the list is kept; the stored one comes back.
    const QString stored = settingField("META_VALUE").AsString();
    dialogs::Warning(QStringLiteral("The code '%1' is not in the list of %2, so the default "
                                    "stays '%3'.")
                         .arg(typed, QLatin1String(code->listName), stored));
    // The stored code is put back with m_loading set, so no handler reached meanwhile writes.
    const QScopedValueRollback<bool> loading(m_loading, true);
    m_code->setText(stored);
    showDefaultCodeDetails(code->metaID, stored);
}

// Offers the codes of the setting's list, ordered by their details. A chosen code is kept as
// though typed and the field left. A cancelled pick changes nothing.
void TfrmSettingsNEW::lookupDefaultCode()
{
    const TDefaultCode *code = defaultCodeOf(currentMetaID());
    if (!code || m_activePage != epEdits)
        return;
    auto list = m_main.DataConnector()->CreateNewQuery(
        QStringLiteral("select IDENTIFIER, DETAILS from TEXTLISTS where LISTTYPE = '%1' "
                       "order by DETAILS")
            .arg(QLatin1String(code->listType)));
    list->AddField(QStringLiteral("IDENTIFIER"), TFieldType::ftString, 10).DisplayLabel =
        QStringLiteral("Code");
    list->AddField(QStringLiteral("DETAILS"), TFieldType::ftString, 100).DisplayLabel =
        QStringLiteral("Details");
    // An empty result means the picker was cancelled.
    const QString chosen = THVLookupPicker::LookupStringKey(
        list.get(), QStringLiteral("IDENTIFIER"), QStringLiteral("List Lookup"), true);
    if (chosen.isEmpty())
        return;
    m_code->setText(chosen);
    defaultCodeTyped(true);
    m_code->setFocus();
}

// Works only on the edits page for a default markup setting.
void TfrmSettingsNEW::defaultMarkupTyped(bool leaving)
{
    if (m_loading || m_activePage != epEdits || !isDefaultMarkup(currentMetaID()))
        return;
    // Checked as typed, kept on leaving the field: a number is never kept for its first digits.
    try {
        // The checked form is both what is compared with the stored value and what is written, so
        // two spellings of one value are not written twice.
        const QString percent = CheckedDefaultMarkup(m_percent->text());
        m_percentNote->setText(kMarkupNote);
        if (!leaving || percent == settingField("META_VALUE").AsString())
            return;
        writeSetting("META_VALUE", percent);
        m_problem->setVisible(false);
    } catch (const EInvalidValue &error) {
        m_percentNote->setText(error.message());
        if (!leaving)
            return;
        // Leaving with a refused number puts the stored one back; the note said why.
        const QScopedValueRollback<bool> loading(m_loading, true);
        m_percent->setText(settingField("META_VALUE").AsString());
    }
}

// Writes the method and the cents as one value. For example, method 2 with 5 cents is stored as
// FormatRoundingSetting of {2, 5}.
void TfrmSettingsNEW::roundingChanged(bool methodChosen)
{
    if (m_loading)
        return;
    // Choosing no method sets the cents to 0 under m_loading, so that change does not write on its
    // own before the combined write below.
    if (methodChosen && m_roundMethod->currentIndex() == 0) {
        const QScopedValueRollback<bool> loading(m_loading, true);
        m_roundCents->setValue(0);
    }
    m_roundCents->setEnabled(m_roundMethod->currentIndex() != 0);
    writeSetting("META_VALUE",
                 FormatRoundingSetting({m_roundMethod->currentIndex(), m_roundCents->value()}));
    m_problem->setVisible(false);
}

// Builds the grid for one of three settings. The price point names come from META_VALUE. The
// pricing levels and the wastage entries come from META_BLOB. The problem label reports a blob
// that cannot be read.
void TfrmSettingsNEW::loadStringGrid()
{
    const QScopedValueRollback<bool> loading(m_loading, true);
    const int id = currentMetaID();
    const QString stored = QString::fromUtf8(settingField("META_BLOB").AsBytes());
    m_grid->clear();
    const QColor background = palette().color(QPalette::Window);
    // Numbers are right-aligned. Price point names are added without this helper, so they keep the
    // default alignment.
    auto cell = [](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return item;
    };
    if (id == kPricePointNames) {
        const QStringList names = ParsePricePointNames(settingField("META_VALUE").AsString());
        // One row per price point. names.at(row) needs ParsePricePointNames to return at least
        // kPricePointCount names.
        m_grid->setRowCount(kPricePointCount);
        m_grid->setColumnCount(1);
        m_grid->setHorizontalHeaderLabels({QStringLiteral("Name")});
        QStringList rows;
        for (int row = 0; row < kPricePointCount; ++row) {
            rows << QStringLiteral("Price Point %1").arg(row + 1);
            m_grid->setItem(row, 0, new QTableWidgetItem(names.at(row)));
        }
        m_grid->setVerticalHeaderLabels(rows);
        m_gridNote->setText(QStringLiteral(
            "The names the price screens give the four price points of every product."));
    } else if (id == 21005) {
        // The default levels stay when the blob cannot be read.
        TPricingLevels levels = DefaultPricingLevels();
        try {
            levels = ParsePricingLevels(stored);
        } catch (const EConvertError &error) {
            showProblem(currentName(), stored, error.message());
        }
        // The last level's limit is kept here so that gridCellChanged can write it back unchanged.
        m_hiddenLimit = levels.Limits.at(4);
        m_grid->setRowCount(5);
        m_grid->setColumnCount(3);
        m_grid->setHorizontalHeaderLabels(
            {QStringLiteral("Level"), QStringLiteral("Fee"), QStringLiteral("Markup")});
        m_grid->setVerticalHeaderLabels({QStringLiteral("0 to"), QStringLiteral("Level 1 to"),
                                         QStringLiteral("Level 2 to"), QStringLiteral("Level 3 to"),
                                         QStringLiteral("Level 4+")});
        for (int row = 0; row < 5; ++row) {
            m_grid->setItem(row, 0, cell(levels.Limits.at(row)));
            m_grid->setItem(row, 1, cell(levels.Fees.at(row)));
            m_grid->setItem(row, 2, cell(levels.Markups.at(row)));
        }
        // The last level covers every cost above the one before: its own limit is kept but
        // neither shown nor chosen.
        auto *hidden = new QTableWidgetItem;
        hidden->setFlags(Qt::NoItemFlags);
        hidden->setBackground(background);
        m_grid->setItem(4, 0, hidden);
        m_gridNote->setText(QStringLiteral(
            "A product's cost of goods falls in the first level whose limit is not below it; "
            "its price is the cost marked up by the level's percent, plus the level's fee."));
    } else {
        // The default entries stay when the blob cannot be read.
        QStringList entries = DefaultWastageEntries();
        try {
            entries = ParseWastageEntries(stored);
        } catch (const EConvertError &error) {
            showProblem(currentName(), stored, error.message());
        }
        m_grid->setRowCount(kWastageEntries);
        m_grid->setColumnCount(1);
        m_grid->setHorizontalHeaderLabels({QStringLiteral("% Added To Whole-Pack Price")});
        QStringList rows;
        for (int k = 0; k < kWastageEntries; ++k) {
            rows << WastageRowLabel(k) + QStringLiteral(" of pack");
            m_grid->setItem(k, 0, cell(entries.at(k)));
        }
        // The first row's label is set again without " of pack".
        rows[0] = WastageRowLabel(0);
        m_grid->setVerticalHeaderLabels(rows);
        m_gridNote->setText(QStringLiteral(
            "A part pack is priced at the whole-pack price plus the percent of the row for the "
            "share of the pack sold; a negative percent reduces it (-50 charges half the "
            "whole-pack price)."));
    }
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A first cell is made current so the keyboard can start editing at once.
    m_grid->setCurrentCell(0, 0);
}

// Checks an edited cell and writes the whole setting from the grid. On refusal it warns and puts
// the stored value back in that cell.
void TfrmSettingsNEW::gridCellChanged(int row, int column)
{
    if (m_loading)
        return;
    QTableWidgetItem *changed = m_grid->item(row, column);
    // Skips the hidden last-level limit, which has no flags and so cannot be edited.
    if (!changed || !(changed->flags() & Qt::ItemIsEditable))
        return;
    if (currentMetaID() == kPricePointNames) {
        QStringList names;
        for (int r = 0; r < m_grid->rowCount(); ++r)
            names << m_grid->item(r, 0)->text();
        try {
            writeSetting("META_VALUE", FormatPricePointNames(names));
            m_problem->setVisible(false);
            // The cell is trimmed under m_loading, since setText fires cellChanged again.
            const QScopedValueRollback<bool> loading(m_loading, true);
            changed->setText(changed->text().trimmed());
        } catch (const EInvalidValue &error) {
            dialogs::Warning(error.message());
            const QScopedValueRollback<bool> loading(m_loading, true);
            // After a refused name, that row's stored name comes back.
            changed->setText(ParsePricePointNames(settingField("META_VALUE").AsString()).at(row));
        }
        return;
    }
    // Checks one cell by its column header and row label, so that errors read, for example, "Fee
    // in row 'Level 2 to'".
    auto text = [this](int r, int c) {
        const QString what = QStringLiteral("%1 in row '%2'")
                                 .arg(m_grid->horizontalHeaderItem(c)->text(),
                                      m_grid->verticalHeaderItem(r)->text());
        return CheckedStoredNumber(m_grid->item(r, c)->text(), what);
    };
    try {
        // The edited cell is checked first, so that its own error is the one reported rather than
        // an error from another cell.
        text(row, column);
        QString blob;
        if (currentMetaID() == 21005) {
            TPricingLevels levels;
            for (int r = 0; r < 5; ++r) {
                // The fifth limit comes from m_hiddenLimit, never from the blank cell.
                levels.Limits << (r < 4 ? text(r, 0) : m_hiddenLimit);
                levels.Fees << text(r, 1);
                levels.Markups << text(r, 2);
            }
            blob = FormatPricingLevels(levels);
        } else {
            QStringList entries;
            for (int r = 0; r < m_grid->rowCount(); ++r)
                entries << text(r, 0);
            blob = FormatWastageEntries(entries);
        }
        // Blobs are written as UTF-8, matching how loadStringGrid reads them.
        writeSetting("META_BLOB", blob.toUtf8());
        m_problem->setVisible(false);
        const QScopedValueRollback<bool> loading(m_loading, true);
        changed->setText(changed->text().trimmed());
    } catch (const EInvalidValue &error) {
        dialogs::Warning(error.message());
        // The cell shows the stored value again.
        const QScopedValueRollback<bool> loading(m_loading, true);
        const QString stored = QString::fromUtf8(settingField("META_BLOB").AsBytes());
        // When the stored blob cannot be read either, the cell shows "0".
        QString previous = QStringLiteral("0");
        try {
            if (currentMetaID() == 21005) {
                const TPricingLevels levels = ParsePricingLevels(stored);
                previous = (column == 0   ? levels.Limits
                            : column == 1 ? levels.Fees
                                          : levels.Markups)
                               .at(row);
            } else {
                previous = ParseWastageEntries(stored).at(row);
            }
        } catch (const EConvertError &) {
        }
        changed->setText(previous);
    }
}

// Opens the codes on first use with only the identifier and details columns visible, then filters
// them to the LISTTYPE held in the setting's META_VALUE.
void TfrmSettingsNEW::loadTextLists()
{
    TZQuery &codes = m_settings->qryTextLists;
    if (!codes.Active()) {
        codes.Open();
        codes.RecordCount(); // the grid filters every row
        // The identifier and the details; any other column of the table stays out of view.
        for (int f = 0; f < codes.FieldCount(); ++f) {
            TField &field = codes.Fields(f);
            field.Visible =
                field.FieldName.compare(QLatin1String("IDENTIFIER"), Qt::CaseInsensitive) == 0 ||
                field.FieldName.compare(QLatin1String("DETAILS"), Qt::CaseInsensitive) == 0;
        }
        m_codesModel->Reset();
    }
    // The codes dataset is put in browse mode before it is filtered for the new list type.
    codes.CheckBrowseMode();
    m_listType = settingField("META_VALUE").AsString();
    const int typeField = codes.FieldByName(QStringLiteral("LISTTYPE")).Index();
    static_cast<TRowFilter *>(m_codesFilter)->Accept = [&codes, typeField,
                                                        type = m_listType](int row) {
        return codes.RowValue(row, typeField).toString() == type;
    };
    static_cast<TRowFilter *>(m_codesFilter)->Refilter();
    // Generics and warnings number themselves: their identifiers are not shown.
    const bool generated = m_listType == QLatin1String("GE") || m_listType == QLatin1String("W");
    const int identifierColumn = m_codesModel->ColumnOfField(QStringLiteral("IDENTIFIER"));
    m_codes->setColumnHidden(identifierColumn, generated);
    if (!generated)
        m_codes->setColumnWidth(identifierColumn, 90);
    m_identifier->setVisible(!generated);
    m_identifierLabel->setVisible(!generated);
    // The fields can be used only while the list shows at least one code.
    const bool any = m_codesFilter->rowCount() > 0;
    m_identifier->setEnabled(any);
    m_details->setEnabled(any);
    syncDeleteCode();
    if (any)
        m_codes->setCurrentIndex(m_codesFilter->index(0, 0));
}

// Moves the codes record to the highlighted row, with RecNo counting from 1. A failure there is
// shown as a warning.
void TfrmSettingsNEW::syncCodeSelection()
{
    if (m_syncing)
        return;
    const QModelIndex index = m_codes->currentIndex();
    if (!index.isValid())
        return;
    TDataSet &codes = m_settings->qryTextLists;
    const int source = m_codesFilter->mapToSource(index).row();
    try {
        if (codes.RecNo() != source + 1)
            codes.SetRecNo(source + 1);
    } catch (const Exception &error) {
        dialogs::Warning(error.message());
    }
}

// Delete is enabled only while the grid has the focus and shows a code.
void TfrmSettingsNEW::syncDeleteCode()
{
    m_deleteCode->setEnabled(m_codes->hasFocus() && m_codesFilter->rowCount() > 0);
}

// Adds a code to the current list, shows and chooses it, then puts the focus on its first editable
// field.
void TfrmSettingsNEW::addCode()
{
    if (m_listType.isEmpty())
        return;
    TZQuery &codes = m_settings->qryTextLists;
    try {
        codes.CheckBrowseMode();
        // NewTextList is given the list type, and the new row is then made to pass the filter.
        m_settings->NewTextList(m_listType);
    } catch (const Exception &error) {
        dialogs::Warning(error.message());
        return;
    }
    static_cast<TRowFilter *>(m_codesFilter)->Refilter();
    const QModelIndex shown =
        m_codesFilter->mapFromSource(m_codesModel->index(codes.RecNo() - 1, 0));
    // Selected under m_syncing, since the dataset record is already the new row.
    m_syncing = true;
    if (shown.isValid())
        m_codes->setCurrentIndex(shown);
    m_syncing = false;
    m_identifier->setEnabled(true);
    m_details->setEnabled(true);
    syncDeleteCode();
    // In the picker, Apply is shown so that a new code can be saved before it is selected.
    if (FSupportListPickMode) {
        tbxApply()->show();
        STATUS()->setText(QStringLiteral("Use APPLY to save new additions"));
        STATUS()->show();
    }
    // The identifier is skipped when it is hidden (generated lists) or read-only, and the details
    // field takes the focus instead.
    if (m_identifier->isVisible() && !codes.FieldByName(QStringLiteral("IDENTIFIER")).ReadOnly)
        m_identifier->setFocus();
    else
        m_details->setFocus();
}

// Removes the highlighted code. A row still being inserted is cancelled rather than deleted.
void TfrmSettingsNEW::deleteCode()
{
    TZQuery &codes = m_settings->qryTextLists;
    const QModelIndex index = m_codes->currentIndex();
    if (!codes.Active() || !index.isValid())
        return;
    try {
        // The record is moved to the highlighted row first, so that the row the user sees is the
        // one removed.
        syncCodeSelection();
        if (codes.State() == TDataSetState::dsInsert)
            codes.Cancel();
        else
            codes.Delete();
    } catch (const Exception &error) {
        dialogs::Warning(error.message());
        return;
    }
    static_cast<TRowFilter *>(m_codesFilter)->Refilter();
    const bool any = m_codesFilter->rowCount() > 0;
    m_identifier->setEnabled(any);
    m_details->setEnabled(any);
    syncDeleteCode();
    if (any) {
        // The first code left is chosen, and the record is moved to it.
        m_codes->setCurrentIndex(m_codesFilter->index(0, 0));
        syncCodeSelection();
    }
}

// Only the code and the name of each store are listed.
void TfrmSettingsNEW::openStores()
{
    // Opened on first use by sectionChanged, and again after a store edit.
    TZQuery &stores = m_settings->qryStores;
    stores.Open();
    for (int f = 0; f < stores.FieldCount(); ++f)
        stores.Fields(f).Visible = false;
    TField &id = stores.FieldByName(QStringLiteral("STORE_ID"));
    TField &name = stores.FieldByName(QStringLiteral("STORENAME"));
    id.Visible = name.Visible = true;
    id.DisplayLabel = QStringLiteral("Store ID");
    name.DisplayLabel = QStringLiteral("Store Name");
    m_storesModel->Reset();
    // Column 0 is fitted to the store codes, and the name column stretches.
    m_stores->resizeColumnToContents(0);
}

// Edits the highlighted store in a separate data module, then reloads the list on the same row.
void TfrmSettingsNEW::editStore()
{
    TZQuery &stores = m_settings->qryStores;
    const QModelIndex index = m_stores->currentIndex();
    if (!stores.Active() || !index.isValid())
        return;
    // The record is moved to the highlighted row so that its STORE_ID is read.
    stores.SetRecNo(index.row() + 1);
    const QString storeID = stores.FieldByName(QStringLiteral("STORE_ID")).AsString();
    // The store is edited through a data module of its own, so that cancelling the store
    // dialog never throws away the settings edited here.
    TdmSettings storeModule(m_main.DataConnector(), &m_main);
    storeModule.qryStores.Open();
    // A store that can no longer be found in a fresh read is not opened.
    if (!storeModule.qryStores.Locate(QStringLiteral("STORE_ID"), {storeID}))
        return;
    // The list is reloaded only after a confirmed edit. Reopening shows the change, and the same
    // row position is chosen again.
    if (TfrmStoreDialog::ShowMySelf(&storeModule, &storeModule.qryStores, storeID)) {
        stores.Close();
        openStores();
        m_stores->setCurrentIndex(m_storesModel->index(index.row(), 0));
    }
}

// Finds the page by the item's module number. Returns nullptr for a null item, a fixed section, or
// a module without a page.
TModuleSettingsPage *TfrmSettingsNEW::clientPageOf(const QTreeWidgetItem *item) const
{
    const QVariant module = item ? item->data(0, roleModule) : QVariant();
    if (module.isValid())
        for (const auto &[moduleID, page] : m_modulePages)
            if (moduleID == module.toInt())
                return page;
    return nullptr;
}

// Shows the current section's module page instead of a setting's editor.
void TfrmSettingsNEW::showClientPage()
{
    TModuleSettingsPage *page = clientPageOf(PageTree()->currentItem());
    if (!page)
        return;
    m_problem->setVisible(false);
    m_clientPages->setCurrentWidget(page);
    showPage(epClient);
    page->FocusControl()->setFocus();
}

// ---------------------------------------------------------------------------------------------
// The mail password and closing

void TfrmSettingsNEW::storePassword()
{
    // Does nothing unless a password was typed. An empty typed password is stored as empty and
    // counts as none stored.
    if (!m_passwordTyped)
        return;
    WriteSmtpPassword(*m_main.DataConnector(), m_password->text());
    m_passwordTyped = false;
    m_passwordStored = m_password->text().isEmpty() ? 0 : 1;
    m_password->clear();
    // Reloaded when the password is being shown, so the placeholder says a password is now stored.
    if (m_activePage == epEdits && currentMetaID() == 20213)
        loadEdits();
}

// Called after Apply. The typed password is stored then too, and an error from storing it is shown
// rather than passed on.
void TfrmSettingsNEW::AfterApply()
{
    try {
        storePassword();
    } catch (const Exception &error) {
        dialogs::Error(error.message());
    }
}

// Covers only the data module's records. A typed password is handled apart in done().
bool TfrmSettingsNEW::HasChanges() const
{
    return m_settings->IsDataModified();
}

// The steps run in a fixed order. Typing is kept, and accepted datasets go to browse mode. The
// picker requires a code, and a pending password is asked about. CloseQuery then runs, and on
// accept the password and the module pages are saved. An early return leaves the dialog open.
void TfrmSettingsNEW::done(int result)
{
    int modalResult = result;
    try {
        keepTyped();
        if (modalResult == QDialog::Accepted)
            for (TDataSet *dataSet : m_settings->EditableDataSets())
                if (dataSet->Active())
                    dataSet->CheckBrowseMode();
        // On Select, the highlighted code's key column value becomes the picked value. Without a
        // highlighted code the dialog stays open.
        if (FSupportListPickMode && modalResult == QDialog::Accepted) {
            // Select takes the highlighted code; without one there is nothing to choose.
            TZQuery &codes = m_settings->qryTextLists;
            if (!m_codes->currentIndex().isValid() || !codes.Active() || codes.IsEmpty()) {
                dialogs::Warning(QStringLiteral("Choose a code from the list first, or Cancel."));
                return;
            }
            syncCodeSelection();
            m_picked = codes.FieldByName(m_pickKey).Value();
        }
        // A typed password is an edit too, though it is kept outside the settings records.
        if (modalResult != QDialog::Accepted && m_passwordTyped && !m_settings->IsDataModified()) {
            const dialogs::Button answer =
                dialogs::ConfirmCancel(QStringLiteral("Save changes to record before continuing?"));
            if (answer == dialogs::Cancel)
                return;
            if (answer == dialogs::Yes)
                modalResult = QDialog::Accepted;
        }
        // A false result from CloseQuery keeps the dialog open.
        if (!CloseQuery(modalResult))
            return;
        if (modalResult == QDialog::Accepted) {
            storePassword();
            // Each module page saves its own workstation settings, and only on an accepted close.
            for (const auto &entry : m_modulePages)
                entry.second->Save();
        }
    } catch (const Exception &error) {
        // Any exception keeps the dialog open with the error shown, so nothing is closed
        // half-saved.
        dialogs::Error(error.message());
        return;
    }
    QDialog::done(modalResult);
}

} // namespace corvane
