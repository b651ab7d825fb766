/*
 * Builds the search form used to browse and pick rows, and its variant that searches a database
 * query. The base form puts a toolbar, a grid over a data-source model, a search bar and a hidden
 * Ok/Cancel bar into one vertical layout. Commands are child QActions found by object name; their
 * "tag" property drives SetActionStates and their "category" property drives SetActionCategory.
 * Data-source events keep the grid's current row and the dataset's record number in step in both
 * directions, guarded by m_syncing, and refresh command states. The database form routes searches,
 * sorts and filters through a TSearchQuery over the same dataset, and TFilterBuilderDialog turns
 * one field, operator and value into a bracketed condition.
 */
#include "forms/PickerForms.h"

#include "appearance/ExceptionDialog.h"
#include "appearance/Look.h"
#include "data/DataConnector.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "forms/BaseForms.h"
#include "forms/CommonDialogs.h"
#include "forms/DBGridModel.h"
#include "platform/Dialogs.h"
#include "security/Permissions.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Shows the hourglass for as long as it lives.
struct BusyCursor
{
    // Qt stacks override cursors, so nested BusyCursor objects each restore only the cursor they
    // pushed.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Widgets get object names because other methods find them by name: focusNextPrevChild builds the
// Tab order from them, and EnableFindFunction finds the search bar.
TfrmPickerModuleTBX::TfrmPickerModuleTBX(QWidget *parent)
    : QDialog(parent)
    , m_dataSource(new TDataSource(this))
    , m_controlAccessList(std::make_unique<TControlAccessList>())
{
    setWindowTitle(QStringLiteral("Search"));
    resize(784, 361);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("TBToolbar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolbar);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("ListGrid"));
    m_model = new TDBGridModel(m_dataSource, this);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->verticalHeader()->setMinimumWidth(16);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    // A row is coloured only when a key field is set, something is tagged and the Tag command is
    // enabled. The key is read from each row's own value rather than from the current record, so
    // every visible row is checked.
    m_model->RowBackground = [this](int row) {
        TDataSet *dataSet = ActiveDataSet();
        if (KeyField.isEmpty() || m_tags.isEmpty() || !dataSet ||
            !Action(QStringLiteral("actTag"))->isEnabled())
            return QColor();
        const TField *key = dataSet->FindField(KeyField);
        return key && IsTagged(dataSet->RowValue(row, key->Index())) ? QColor(0x00, 0x80, 0x80)
                                                                     : QColor();
    };
    // The mark follows the background, so a row shows the tagged sign exactly when it is coloured.
    m_model->RowSign = [this](int row) {
        return m_model->RowBackground(row).isValid() ? QStringLiteral("Tagged") : QString();
    };
    m_model->RowSignIcon = ThemedIcon(QStringLiteral("emblem-default"));
    layout->addWidget(m_grid, 1);

    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("tbarSearch"));
    auto *search = new QHBoxLayout(m_searchBar);
    search->setContentsMargins(4, 4, 4, 4);
    auto *doSearch = new QPushButton(QStringLiteral("Search"), m_searchBar);
    doSearch->setObjectName(QStringLiteral("tbxDoSearch"));
    doSearch->setToolTip(QStringLiteral("Click to perform search"));
    doSearch->setMinimumSize(70, 25);
    m_searchFields = new QComboBox(m_searchBar);
    m_searchFields->setObjectName(QStringLiteral("cbSearchFields"));
    m_searchFields->setFixedWidth(145);
    m_searchEdit = new QLineEdit(m_searchBar);
    m_searchEdit->setObjectName(QStringLiteral("SearchEdit"));
    m_searchEdit->setToolTip(QStringLiteral("Click here to enter desired search criteria"));
    m_searchEdit->setPlaceholderText(QStringLiteral("Type what to search for and press Enter"));
    QFont font = m_searchEdit->font();
    font.setPointSize(10);
    m_searchEdit->setFont(font);
    auto *reset = new QPushButton(QStringLiteral("Reset"), m_searchBar);
    reset->setObjectName(QStringLiteral("tbxSearchReset"));
    reset->setToolTip(QStringLiteral("Click to reset search"));
    reset->setMinimumSize(70, 25);
    // What the last search found nothing for, or why it failed.
    m_searchStatus = new QLabel(m_searchBar);
    m_searchStatus->setObjectName(QStringLiteral("lbSearchStatus"));
    search->addWidget(doSearch);
    search->addWidget(m_searchFields);
    search->addSpacing(10);
    search->addWidget(m_searchEdit, 1);
    search->addWidget(m_searchStatus);
    search->addWidget(reset);
    // Both are filtered: arrow and page keys in the edit move the list, and a character typed in
    // the list starts a search (see eventFilter).
    m_searchEdit->installEventFilter(this);
    m_grid->installEventFilter(this);

    m_lookupBar = new QWidget(this);
    m_lookupBar->setObjectName(QStringLiteral("tbarLookupTools"));
    auto *lookup = new QHBoxLayout(m_lookupBar);
    lookup->setContentsMargins(4, 4, 4, 4);
    lookup->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("Ok"), m_lookupBar);
    ok->setObjectName(QStringLiteral("tbLookupOk"));
    ok->setMinimumSize(70, 25);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), m_lookupBar);
    cancel->setObjectName(QStringLiteral("tbLookupCancel"));
    cancel->setMinimumSize(70, 25);
    lookup->addWidget(cancel);
    lookup->addWidget(ok);
    // Hidden until SetLookupScheme or SelectOnly shows it; keyPressEvent also tests whether it is
    // hidden to decide what Escape does.
    m_lookupBar->setVisible(false);
    layout->addWidget(m_searchBar);
    layout->addWidget(m_lookupBar);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter searches in the search edit and opens the highlighted row in the list; no button
    // takes it over.
    for (QPushButton *button : {doSearch, reset, ok, cancel})
        button->setAutoDefault(false);
    // Tab leaves the list instead of walking its cells.
    m_grid->setTabKeyNavigation(false);

    // The standard commands; tag 1 keeps a command out of the automatic enabling.
    addAction(QStringLiteral("actPreview"), QStringLiteral("File"), QStringLiteral("Pre&view"), {},
              false, 2);
    // SetActionStates reads tags 2 to 5. Tag 2 needs rows and the view right, 3 the insert right,
    // 4 rows and either the update right or a view-only source, and 5 rows and the delete right.
    // These commands start disabled until the first data event.
    addAction(QStringLiteral("actPrint"), QStringLiteral("File"), QStringLiteral("&Print"), {},
              false, 2);
    addAction(QStringLiteral("actReports"), {}, QStringLiteral("&Reports"), {}, true, 1);
    m_toolbar->addSeparator();
    addAction(QStringLiteral("actAdd"), QStringLiteral("Records"), QStringLiteral("&Add"),
              QKeySequence(Qt::ALT | Qt::Key_A), false, 3);
    // F2 opens the highlighted row (Alt+E belongs to the Edit menu).
    addAction(QStringLiteral("actEdit"), QStringLiteral("Records"), QStringLiteral("&Edit"),
              QKeySequence(Qt::Key_F2), false, 4);
    addAction(QStringLiteral("actDelete"), QStringLiteral("Records"), QStringLiteral("&Delete"),
              QKeySequence(Qt::ALT | Qt::Key_D), false, 5);
    m_toolbar->addSeparator();
    QAction *tag = addAction(QStringLiteral("actTag"), QStringLiteral("Tags"),
                             QStringLiteral("Tag"), QKeySequence(Qt::CTRL | Qt::Key_T), true, 1);
    auto *tagMenu = new QMenu(this);
    tag->setMenu(tagMenu);
    QAction *unTag =
        addAction(QStringLiteral("actUnTag"), QStringLiteral("Tags"), QStringLiteral("Un-Tag"),
                  QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_T), true, 1);
    QAction *viewTags = addAction(QStringLiteral("actViewTags"), QStringLiteral("Tags"),
                                  QStringLiteral("View Tags"), {}, true, 1);
    QAction *clearTags = addAction(QStringLiteral("actClearTags"), QStringLiteral("Tags"),
                                   QStringLiteral("Clear Tags"), {}, true, 1);
    // Tag stays on the toolbar as a button carrying the menu; the other three commands are taken
    // off the toolbar and reached only through that menu, which also holds Tag itself.
    for (QAction *item : {tag, unTag, clearTags, viewTags}) {
        if (item != tag)
            m_toolbar->removeAction(item);
        tagMenu->addAction(item);
    }
    QAction *fileExport =
        addAction(QStringLiteral("actFileExport"), QStringLiteral("File"), QStringLiteral("Export"),
                  QKeySequence(Qt::ALT | Qt::Key_X), false, 1);
    // The export is named after the form's window title and covers only the active dataset.
    connect(fileExport, &QAction::triggered, this, [this] {
        if (TDataSet *data = ActiveDataSet())
            TfrmExportDSDialog::ExportDataSetsDialog({data}, {windowTitle()});
    });
    QAction *find = addAction(QStringLiteral("actFind"), QStringLiteral("Records"),
                              QStringLiteral("Find"), QKeySequence::Find, true, 1);
    // Find and Reset get no toolbar button; buildModuleMenu lists them in the Edit menu.
    m_toolbar->removeAction(find);
    QAction *searchReset = addAction(QStringLiteral("actSearchReset"), QStringLiteral("Records"),
                                     QStringLiteral("Reset"), {}, true, 1);
    m_toolbar->removeAction(searchReset);

    connect(tag, &QAction::triggered, this, &TfrmPickerModuleTBX::TagCurrent);
    connect(unTag, &QAction::triggered, this, &TfrmPickerModuleTBX::UnTagCurrent);
    connect(clearTags, &QAction::triggered, this, &TfrmPickerModuleTBX::ClearTags);
    connect(find, &QAction::triggered, this, [this] { m_searchEdit->setFocus(); });
    connect(searchReset, &QAction::triggered, this, &TfrmPickerModuleTBX::SearchReset);
    connect(reset, &QPushButton::clicked, this, &TfrmPickerModuleTBX::SearchReset);
    connect(doSearch, &QPushButton::clicked, this, [this] { RunSearch(m_searchEdit->text()); });
    connect(m_searchEdit, &QLineEdit::returnPressed, this,
            [this] { RunSearch(m_searchEdit->text()); });
    // The combo holds the model's headers in column order, so its index is used directly as a
    // column number.
    connect(m_searchFields, &QComboBox::activated, this, [this](int index) {
        if (TField *field = m_model->FieldOfColumn(index))
            FillSearchCombo(field->FieldName);
    });
    // Nothing runs when no default command is set or the list is empty.
    connect(m_grid, &QTableView::doubleClicked, this, [this] {
        if (DefaultGridAction && ActiveDataSet() && !ActiveDataSet()->IsEmpty())
            DefaultGridAction();
    });
    // Grid to dataset; syncGridToCursor goes the other way, and m_syncing stops each direction
    // from setting off the other.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { syncCursorToGrid(current); });
    // A field change alone refreshes nothing; a scroll or dataset change also moves the grid's
    // current row.
    connect(m_dataSource, &TDataSource::dataSetEvent, this, [this](TDataEvent event, TField *) {
        if (event == TDataEvent::deDataSetScroll || event == TDataEvent::deDataSetChange)
            syncGridToCursor();
        if (event != TDataEvent::deFieldChange)
            dataChanged();
    });
    // Tag 0: enabled only while the list has rows, and the tag that SetActionCategory switches.
    QAction *calendar =
        addAction(QStringLiteral("actCalender"), QStringLiteral("File"), QStringLiteral("Calendar"),
                  QKeySequence(Qt::CTRL | Qt::Key_D), true, 0);
    m_toolbar->removeAction(calendar);
    // The calendar opens on today's date at the mouse pointer.
    connect(calendar, &QAction::triggered, this, [] {
        QDate date = QDate::currentDate();
        TfrmCalender::ShowMyself(date, QCursor::pos(), 1);
    });
    // Exit works whatever the list holds: out of the enabling by rows.
    QAction *exit = addAction(QStringLiteral("actExit"), QStringLiteral("File"),
                              QStringLiteral("E&xit"), QKeySequence(Qt::ALT | Qt::Key_F4), true, 1);
    m_toolbar->removeAction(exit);
    connect(exit, &QAction::triggered, this, [this] {
        // Docked in the main window, Exit ends the program rather than hiding the page.
        if (isWindow())
            reject();
        else
            window()->close();
    });
    // Built last because the menus look up the actions made above by name; a name not yet made
    // would be skipped.
    buildModuleMenu(layout);
    // Focus given to the form goes to the search edit.
    setFocusProxy(m_searchEdit);
}

void TfrmPickerModuleTBX::buildModuleMenu(QVBoxLayout *layout)
{
    m_moduleMenu = new QMenuBar(this);
    m_moduleMenu->setObjectName(QStringLiteral("ModuleMenu"));
    // A name with no action is skipped, so no empty entry appears.
    auto add = [this](QMenu *menu, const char *name) {
        if (QAction *action = Action(QLatin1String(name)))
            menu->addAction(action);
    };
    // Group indexes place the menus when the main window merges them into its own.
    QMenu *file = m_moduleMenu->addMenu(QStringLiteral("&File"));
    file->menuAction()->setProperty("groupIndex", 0);
    for (const char *name : {"actPreview", "actPrint", "actFileExport"})
        add(file, name);
    file->addSeparator();
    add(file, "actCalender");
    file->addSeparator();
    add(file, "actExit");
    QMenu *edit = m_moduleMenu->addMenu(QStringLiteral("&Edit"));
    edit->menuAction()->setProperty("groupIndex", 2);
    for (const char *name : {"actAdd", "actEdit", "actDelete"})
        add(edit, name);
    edit->addSeparator();
    add(edit, "actFind");
    // Forwarded by triggering the actSearchReset action, so whatever is connected to that action
    // runs.
    QAction *resetFind = edit->addAction(QStringLiteral("Reset Find"));
    connect(resetFind, &QAction::triggered, Action(QStringLiteral("actSearchReset")),
            &QAction::trigger);
    edit->addSeparator();
    m_filtersMenu = edit->addMenu(QStringLiteral("Filters"));
    m_filtersMenu->menuAction()->setVisible(false); // shown once a form offers filters
    QMenu *tags = edit->addMenu(QStringLiteral("Tags"));
    for (const char *name : {"actTag", "actUnTag", "actClearTags", "actViewTags"})
        add(tags, name);
    edit->addSeparator();
    add(edit, "actReports");
    // Set as the layout's menu bar, it sits above every widget in the vertical stack.
    layout->setMenuBar(m_moduleMenu);
}

TfrmPickerModuleTBX::~TfrmPickerModuleTBX() = default;

TDataSet *TfrmPickerModuleTBX::ActiveDataSet() const
{
    return m_dataSource->DataSet();
}

QAction *TfrmPickerModuleTBX::addAction(const QString &name, const QString &category,
                                        const QString &caption, const QKeySequence &shortcut,
                                        bool enabled, int tag)
{
    // Each command is a child of the form, found later by object name. Category and tag are
    // dynamic properties read by SetActionCategory and SetActionStates. Every action goes on the
    // toolbar, and callers remove those that should not show there.
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    action->setProperty("category", category);
    action->setProperty("tag", tag);
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    m_toolbar->addAction(action);
    return action;
}

QAction *TfrmPickerModuleTBX::Action(const QString &name) const
{
    // Returns null when no child action has that name.
    return findChild<QAction *>(name);
}

void TfrmPickerModuleTBX::syncCursorToGrid(const QModelIndex &current)
{
    TDataSet *dataSet = ActiveDataSet();
    // Grid rows count from 0 and record numbers from 1, so row 4 moves to record 5. Nothing is
    // done when the record is already current, which avoids a needless scroll event.
    if (m_syncing || !current.isValid() || !dataSet || !dataSet->Active() ||
        dataSet->RecNo() == current.row() + 1)
        return;
    m_syncing = true;
    try {
        dataSet->SetRecNo(current.row() + 1);
    } catch (...) {
        // The flag is cleared before the error dialog, so a failed move does not leave both
        // directions of syncing blocked.
        m_syncing = false;
        TExceptionDialogMail::ExceptionHandler(std::current_exception());
        return;
    }
    m_syncing = false;
}

void TfrmPickerModuleTBX::syncGridToCursor()
{
    TDataSet *dataSet = ActiveDataSet();
    // A record number below 1 means there is no current record to select.
    if (m_syncing || !dataSet || !dataSet->Active() || dataSet->RecNo() < 1)
        return;
    m_syncing = true;
    const QModelIndex index =
        m_model->index(dataSet->RecNo() - 1, std::max(m_grid->currentIndex().column(), 0));
    if (index.isValid())
        m_grid->setCurrentIndex(index);
    m_syncing = false;
}

void TfrmPickerModuleTBX::dataChanged()
{
    // Command states are recomputed first, then the access list applies the dataset's rights over
    // them, so the rights win.
    SetActionStates();
    if (TDataSet *dataSet = ActiveDataSet())
        m_controlAccessList->SetAccessStates(dataSet);
}

void TfrmPickerModuleTBX::FillSearchCombo(const QString &key)
{
    m_searchFields->clear();
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_searchFields->addItem(m_model->headerData(c, Qt::Horizontal).toString());
    // KeyField keeps the first key it is given; later calls change only the search field.
    if (KeyField.isEmpty())
        KeyField = key;
    // ColumnOfField gives -1 for a field the grid does not show; SetSearchColumn then selects
    // nothing.
    SetSearchColumn(ColumnFieldIndex(key));
    m_searchField = key;
}

int TfrmPickerModuleTBX::ColumnFieldIndex(const QString &field) const
{
    return m_model->ColumnOfField(field);
}

void TfrmPickerModuleTBX::SetSearchColumn(int column)
{
    m_activeCol = column;
    // Drops any font set on that header section and un-bolds the whole header before the new
    // column is marked.
    m_model->setHeaderData(column, Qt::Horizontal, {}, Qt::FontRole);
    QFont normal = m_grid->horizontalHeader()->font();
    normal.setBold(false);
    m_grid->horizontalHeader()->setFont(normal);
    if (column >= 0)
        m_searchFields->setCurrentIndex(column);
    // For column -1, no combo entry is selected and the sort indicator is hidden.
    m_grid->horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        m_grid->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
}

void TfrmPickerModuleTBX::SetLookupScheme(bool)
{
    // Turns the form into a tool window for picking: commands and menu hidden, Ok/Cancel shown
    // under the search bar, and the grid's default command accepts the dialog.
    setWindowFlag(Qt::Tool, true);
    m_toolbar->setVisible(false);
    m_moduleMenu->setVisible(false);
    m_lookupBar->setVisible(true);
    SetSearchBarOnTop();
    DefaultGridAction = [this] { accept(); };
    // Widened when narrower than the grid plus 5 pixels.
    if (width() < m_grid->width() + 5)
        resize(m_grid->width() + 5, height());
}

void TfrmPickerModuleTBX::SetSearchBarOnTop()
{
    // The bars move to positions 0 and 1 of the layout, above the grid; focusNextPrevChild follows
    // layout order, so Tab follows too.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->removeWidget(m_searchBar);
    layout->insertWidget(0, m_searchBar);
    layout->removeWidget(m_lookupBar);
    layout->insertWidget(1, m_lookupBar);
    m_searchEdit->setFocus();
}

bool TfrmPickerModuleTBX::focusNextPrevChild(bool next)
{
    // Tab walks the bars and the list in the order they stand, top to bottom. Done here
    // rather than through the focus chain, from which a table view can drop out.
    QList<QWidget *> order;
    auto addBar = [&order](QWidget *bar) {
        for (const char *name : {"tbxDoSearch", "cbSearchFields", "SearchEdit", "tbxSearchReset",
                                 "tbLookupCancel", "tbLookupOk"})
            if (auto *w = bar->findChild<QWidget *>(QLatin1String(name)))
                order << w;
    };
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *item = layout->itemAt(i)->widget();
        if (item == m_grid)
            order << m_grid;
        else if (item == m_searchBar || item == m_lookupBar)
            addBar(item);
    }
    order.removeIf([](QWidget *w) {
        return !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus);
    });
    // When the focused widget is not one of these, Qt's own focus chain decides.
    const qsizetype at = order.indexOf(focusWidget());
    if (at < 0 || order.isEmpty())
        return QDialog::focusNextPrevChild(next);
    // Wraps both ways: with 4 widgets, forward from index 3 goes to 0, and backward from 0 adds 3
    // and lands on 3.
    const qsizetype to = (at + (next ? 1 : order.size() - 1)) % order.size();
    order.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool TfrmPickerModuleTBX::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the list runs its default command on the highlighted row; text typed in it
    // starts a new search with it.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return and Enter are swallowed even when nothing runs, so the list never passes them on
        // to the dialog.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (DefaultGridAction && ActiveDataSet() && !ActiveDataSet()->IsEmpty())
                DefaultGridAction();
            return true;
        }
        const QString text = key->text();
        // Only a single printable, non-space character without Ctrl or Alt starts a search, so
        // Space, shortcuts and other keys reach the grid as usual. The character replaces the
        // edit's text.
        if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            m_searchEdit->isVisibleTo(this) && m_searchEdit->isEnabled()) {
            m_searchEdit->setText(text);
            m_searchEdit->setFocus();
            m_searchEdit->setCursorPosition(1);
            return true;
        }
    }
    // The arrow and page keys in the search edit move in the list, which takes the focus.
    if (watched == m_searchEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            if (m_model->rowCount() > 0) {
                m_grid->setFocus();
                // A fresh event with the same key and modifiers is sent to the grid, since the
                // original belongs to the edit's filtering.
                QKeyEvent copy(key->type(), key->key(), key->modifiers());
                QCoreApplication::sendEvent(m_grid, &copy);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmPickerModuleTBX::SelectOnly(bool search)
{
    // Like SetLookupScheme, but it keeps the layout order and window flags; search decides whether
    // the search bar shows at all.
    m_toolbar->setVisible(false);
    m_searchBar->setVisible(search);
    m_lookupBar->setVisible(true);
    if (search)
        m_searchEdit->setFocus();
    DefaultGridAction = [this] { accept(); };
}

bool TfrmPickerModuleTBX::InsertAccess() const
{
    return m_controlAccessList->CanInsert(ActiveDataSet());
}

bool TfrmPickerModuleTBX::UpdateAccess() const
{
    return m_controlAccessList->CanUpdate(ActiveDataSet());
}

bool TfrmPickerModuleTBX::DeleteAccess() const
{
    return m_controlAccessList->CanDelete(ActiveDataSet());
}

void TfrmPickerModuleTBX::SetActionStates()
{
    TDataSet *dataSet = ActiveDataSet();
    // rows means an open dataset that is not empty.
    const bool rows = dataSet && dataSet->Active() && !dataSet->IsEmpty();
    for (QAction *action : findChildren<QAction *>()) {
        // Only the form's commands: menus' own actions have no tag.
        if (!action->property("tag").isValid())
            continue;
        switch (action->property("tag").toInt()) {
        case 0:
            SetCommandEnabled(action, rows);
            break;
        case 2:
            SetCommandEnabled(action, rows && m_controlAccessList->CanView(dataSet));
            break;
        case 3:
            SetCommandEnabled(action, InsertAccess());
            break;
        case 4:
            SetCommandEnabled(action, rows && (UpdateAccess() || IsDataViewOnly(m_dataSource)));
            break;
        case 5:
            SetCommandEnabled(action, rows && DeleteAccess());
            break;
        case 6:
            SetCommandEnabled(action, rows && InsertAccess());
            break;
        default:
            break;
        }
    }
    // Set again after the loop, so actAdd follows the insert right alone whatever its tag.
    if (QAction *add = Action(QStringLiteral("actAdd")))
        SetCommandEnabled(add, InsertAccess());
}

void TfrmPickerModuleTBX::SetUnavailable(const QString &name)
{
    if (QAction *action = Action(name))
        MarkCommandUnavailable(action);
}

void TfrmPickerModuleTBX::SetActionCategory(const QString &category, bool enable)
{
    // Only tag 0 commands of the category are switched, with the category matched
    // case-insensitively; commands with other tags keep their own rules.
    for (QAction *action : findChildren<QAction *>())
        if (action->property("category").toString().compare(category, Qt::CaseInsensitive) == 0 &&
            action->property("tag").toInt() == 0)
            SetCommandEnabled(action, enable);
}

bool TfrmPickerModuleTBX::IsTagged(const QVariant &key) const
{
    // Tags are kept as strings, so a key of 12 and a key of "12" are the same tag; a null key is
    // never tagged.
    return !key.isNull() && m_tags.contains(key.toString());
}

void TfrmPickerModuleTBX::TagCurrent()
{
    TDataSet *dataSet = ActiveDataSet();
    if (KeyField.isEmpty() || !dataSet || !dataSet->Active())
        return;
    const QVariant key = dataSet->FieldByName(KeyField).Value();
    // Null keys and keys already tagged are not added; repainting the viewport redraws the row
    // colours from m_tags.
    if (!key.isNull() && !m_tags.contains(key.toString()))
        m_tags << key.toString();
    m_grid->viewport()->update();
}

void TfrmPickerModuleTBX::UnTagCurrent()
{
    TDataSet *dataSet = ActiveDataSet();
    if (KeyField.isEmpty() || !dataSet || !dataSet->Active())
        return;
    // Removes every copy of the current key's text; nothing changes when it was not tagged.
    m_tags.removeAll(dataSet->FieldByName(KeyField).AsString());
    m_grid->viewport()->update();
}

void TfrmPickerModuleTBX::ClearTags()
{
    m_tags.clear();
    m_grid->viewport()->update();
}

// The base form's search does nothing; the database form defines its own RunSearch.
void TfrmPickerModuleTBX::RunSearch(const QString &) {}

void TfrmPickerModuleTBX::SearchReset()
{
    // Closing the dataset empties the list until the next search opens it.
    if (TDataSet *dataSet = ActiveDataSet())
        dataSet->Close();
    m_searchEdit->clear();
    m_searchEdit->setFocus();
}

void TfrmPickerModuleTBX::keyPressEvent(QKeyEvent *event)
{
    // Escape is ignored, passing it to the parent, only when close-on-escape is off and no
    // Ok/Cancel bar shows; otherwise the dialog handles it and rejects.
    if (event->key() == Qt::Key_Escape && !m_closeOnEscape && m_lookupBar->isHidden()) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

TfrmDBSearchModuleTBX::TfrmDBSearchModuleTBX(QWidget *parent, THVDataConnector *connector,
                                             TDataSet *dataSet)
    : TfrmPickerModuleTBX(parent)
    , m_connector(connector)
    , m_search(std::make_unique<TSearchQuery>(connector, dataSet))
{
    // The dataset is attached before the model reset, so the grid picks up its fields.
    DS_DataSource()->SetDataSet(dataSet);
    GridModel()->Reset();
    m_gridMenu = new QMenu(this);
    QAction *onValue = new QAction(QStringLiteral("Filter On Selected Value"), this);
    onValue->setObjectName(QStringLiteral("actFilterOnSelectedValue"));
    // Tag 1 keeps it out of SetActionStates; it goes only into the grid's context menu, not the
    // toolbar.
    onValue->setProperty("tag", 1);
    auto *filterSet =
        addAction(QStringLiteral("actFilterSet"), QStringLiteral("Filter"),
                  QStringLiteral("Set F&ilter"), QKeySequence(Qt::ALT | Qt::Key_I), true, 1);
    auto *filterOn =
        addAction(QStringLiteral("actFilterOn"), QStringLiteral("Filter"),
                  QStringLiteral("Filter O&n"), QKeySequence(Qt::ALT | Qt::Key_N), false, 1);
    // No Alt+F: it opens the File menu.
    auto *filterOff = addAction(QStringLiteral("actFilterOff"), QStringLiteral("Filter"),
                                QStringLiteral("Filter Of&f"), {}, false, 1);
    for (QAction *action : {filterSet, filterOn, filterOff})
        m_filtersMenu->addAction(action);
    // The base form hides the Filters menu; this form shows it once it holds the three filter
    // commands.
    m_filtersMenu->menuAction()->setVisible(true);
    m_gridMenu->addAction(onValue);
    m_gridMenu->addAction(filterOff);
    ListGrid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        ListGrid(), &QWidget::customContextMenuRequested, this, [this, onValue](const QPoint &at) {
            // Clicks outside a cell open no menu. Otherwise the column is remembered for Filter On
            // Selected Value, and the cell is made current, which moves the dataset to that row
            // through syncCursorToGrid.
            const QModelIndex index = ListGrid()->indexAt(at);
            if (!index.isValid())
                return;
            m_menuColumn = index.column();
            ListGrid()->setCurrentIndex(index);
            onValue->setText(QStringLiteral("Filter on ") +
                             GridModel()->headerData(index.column(), Qt::Horizontal).toString());
            m_gridMenu->popup(ListGrid()->viewport()->mapToGlobal(at));
        });
    connect(onValue, &QAction::triggered, this, [this] {
        BusyCursor busy;
        ApplyColumnFilter(m_menuColumn);
    });
    connect(filterSet, &QAction::triggered, this, &TfrmDBSearchModuleTBX::filterSetup);
    connect(filterOn, &QAction::triggered, this, [this, filterOn] {
        // Filter On is disabled before the pending filter is applied; ApplyPeristantFilter then
        // enables only Filter Off.
        filterOn->setEnabled(false);
        BusyCursor busy;
        ApplyPeristantFilter(m_pendingFilter, false, false);
    });
    connect(filterOff, &QAction::triggered, this, &TfrmDBSearchModuleTBX::RemoveFilter);
    connect(Action(QStringLiteral("actViewTags")), &QAction::triggered, this,
            &TfrmDBSearchModuleTBX::ViewTags);
    // Clear Tags also drops the query's column filter, while the base form's handler empties the
    // tag list.
    connect(Action(QStringLiteral("actClearTags")), &QAction::triggered, this,
            [this] { m_search->ColumnFilter.clear(); });
    connect(ListGrid()->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmDBSearchModuleTBX::TitleClick);
    // Every delete on this dataset asks first; EAbort stops the delete when the answer is no.
    dataSet->BeforeDelete = [](TDataSet &) {
        if (!dialogs::Confirm(QStringLiteral("Delete this record - are you sure?")))
            throw EAbort();
    };
}

TfrmDBSearchModuleTBX::~TfrmDBSearchModuleTBX()
{
    // Removes the confirmation from whichever dataset is attached now.
    if (TDataSet *dataSet = ActiveDataSet())
        dataSet->BeforeDelete = nullptr;
}

void TfrmDBSearchModuleTBX::SetupSearchModule(const QString &keyField, const QString &tableName,
                                              const QString &searchField,
                                              std::function<void()> defaultAction)
{
    // Tags and key look-ups use the key, whatever column the list is searched on.
    KeyField = keyField;
    // With no search field given, the search runs on the key.
    FillSearchCombo(searchField.isEmpty() ? keyField : searchField);
    m_search->SearchField = SearchField();
    TDataSet *dataSet = ActiveDataSet();
    // Table rights come from the connector for tableName. Each listed command is tied to one
    // right; for example, Export needs the edit right, and Print and Preview the view right.
    ControlAccessList().AddDataSet(dataSet, m_connector->GetNativeTableRights(tableName));
    const struct
    {
        const char *name;
        TPermissions right;
    } rules[] = {{"actAdd", perAdd},         {"actEdit", perEdit},  {"actDelete", perDelete},
                 {"actFileExport", perEdit}, {"actPrint", perView}, {"actPreview", perView},
                 {"actUnTag", perView}};
    for (const auto &rule : rules)
        ControlAccessList().AddAction(Action(QLatin1String(rule.name)), rule.right, dataSet);
    if (defaultAction)
        DefaultGridAction = std::move(defaultAction);
    // Applied at once, so commands reflect the rights before any data event arrives.
    ControlAccessList().SetAccessStates(dataSet);
}

void TfrmDBSearchModuleTBX::QuerySearch(const QString &searchValue, const QString &filterValue,
                                        bool openDataSet)
{
    BusyCursor busy;
    // The form's search field and wildcard are copied into the query on every search, so changes
    // made since the last one take effect.
    m_search->SearchField = SearchField();
    m_search->QryWildCard = QryWildCard;
    m_search->QuerySearch(searchValue, filterValue, openDataSet);
}

void TfrmDBSearchModuleTBX::RunSearch(const QString &text)
{
    try {
        m_search->SearchField = SearchField();
        // With FullNameSearchON, a SURNAME search holding a space or comma, such as "Smith, John",
        // goes to the full-name search. Any other search keeps the current column filter.
        if (FullNameSearchON && SearchField() == QLatin1String("SURNAME") &&
            (text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char(','))))
            FullNameSearch(text);
        else
            QuerySearch(text, m_search->ColumnFilter, false);
        ListGrid()->setFocus();
        // The query is prepared without opening; the dataset opens here, after focus moves to the
        // list.
        ActiveDataSet()->Open();
        // No rows and no text gives "The list is empty.", and no rows after a search gives
        // "Nothing found". Any row clears the status.
        SearchStatus()->setText(ActiveDataSet()->IsEmpty()
                                    ? (text.isEmpty()
                                           ? QStringLiteral("The list is empty.")
                                           : QStringLiteral("Nothing found for \"%1\".").arg(text))
                                    : QString());
        // Columns are sized after the open, so fitting can measure the rows just read.
        FitColumns();
    } catch (const std::exception &error) {
        // A search that fails leaves the list closed; say why on the search bar.
        const auto *own = dynamic_cast<const Exception *>(&error);
        // The program's own exceptions give their message; others fall back to what(), read in the
        // local 8-bit encoding.
        SearchStatus()->setText(QStringLiteral("The search failed: ") +
                                (own ? own->message() : QString::fromLocal8Bit(error.what())));
    }
}

void TfrmDBSearchModuleTBX::showEvent(QShowEvent *event)
{
    TfrmPickerModuleTBX::showEvent(event);
    if (ColumnsFitContents)
        FitColumns();
}

void TfrmDBSearchModuleTBX::FitColumns()
{
    const int charWidth = ListGrid()->fontMetrics().averageCharWidth();
    // A code list is short: all of it is read, so that every text is measured.
    while (ColumnsFitContents && GridModel()->canFetchMore({}))
        GridModel()->fetchMore({});
    for (int c = 0; c < GridModel()->columnCount(); ++c) {
        if (ColumnsFitContents) {
            // Whole texts, but no column wider than most of a screen.
            ListGrid()->resizeColumnToContents(c);
            // Capped at 90 average characters.
            ListGrid()->setColumnWidth(c, std::min(ListGrid()->columnWidth(c), 90 * charWidth));
        } else if (TField *field = GridModel()->FieldOfColumn(c)) {
            // The field's display width is held between 6 and 24 characters, plus 16 pixels. A
            // width of 40 at 7 pixels a character gives 24*7+16 = 184.
            ListGrid()->setColumnWidth(
                c, std::clamp(field->EffectiveDisplayWidth(), 6, 24) * charWidth + 16);
        }
    }
}

void TfrmDBSearchModuleTBX::DoQuerySearch(const QString &searchOnField, const QString &searchValue)
{
    // Searches once on another field, then puts the previous search field back on both the form
    // and the query. Errors from the search are swallowed, so the restore always happens.
    const QString previous = SearchField();
    SetSearchField(searchOnField);
    try {
        QuerySearch(searchValue, m_search->ColumnFilter, false);
        ListGrid()->setFocus();
        ActiveDataSet()->Open();
    } catch (const std::exception &) {
    }
    SetSearchField(previous);
    m_search->SearchField = previous;
}

void TfrmDBSearchModuleTBX::FullNameSearch(const QString &searchValue)
{
    m_search->SearchField = SearchField();
    m_search->FullNameSearch(searchValue);
}

void TfrmDBSearchModuleTBX::ApplyPeristantFilter(const QString &filter, bool forceOpen,
                                                 bool keepOpen)
{
    // While a filter is in force, Filter Off is the only filter command enabled.
    Action(QStringLiteral("actFilterOff"))->setEnabled(true);
    Action(QStringLiteral("actFilterSet"))->setEnabled(false);
    Action(QStringLiteral("actFilterOn"))->setEnabled(false);
    TDataSet *dataSet = ActiveDataSet();
    // Whether the list had rows and what was searched are kept, so RemoveFilter can reopen and
    // search again as before.
    m_reopenAfterFilter = dataSet->Active() && !dataSet->IsEmpty();
    m_searchTextBeforeFilter = SearchEdit()->text();
    if (dataSet->Active())
        dataSet->CheckBrowseMode();
    m_search->ColumnFilter = filter;
    KeepDataOpen = keepOpen;
    // The search opens the dataset only when forced or when it had rows before the filter.
    QuerySearch(SearchEdit()->text(), m_search->ColumnFilter, forceOpen || m_reopenAfterFilter);
}

void TfrmDBSearchModuleTBX::ApplyColumnFilter(int column, const QString &filter)
{
    // Only one filter at a time: an active one is removed first, which also restores its column's
    // caption.
    if (Action(QStringLiteral("actFilterOff"))->isEnabled())
        RemoveFilter();
    TField *field = GridModel()->FieldOfColumn(column);
    if (!field)
        return;
    m_filteredColumn = column;
    m_columnCaption = field->DisplayLabel;
    // The filtered column is relabelled; its label is kept in m_columnCaption for RemoveFilter.
    field->DisplayLabel = field->DisplayName() + QStringLiteral(" (filtered)");
    GridModel()->Reset();
    // With no filter given, the search query builds the condition from the field.
    ApplyPeristantFilter(filter.isEmpty() ? m_search->ColumnFilterCondition(*field) : filter, false,
                         false);
}

void TfrmDBSearchModuleTBX::RemoveFilter()
{
    // Searches again with the text from before the filter and no column filter, and reopens only
    // if the list had rows then.
    SearchEdit()->setText(m_searchTextBeforeFilter);
    m_search->ColumnFilter.clear();
    QuerySearch(m_searchTextBeforeFilter, QString(), false);
    if (m_reopenAfterFilter)
        ActiveDataSet()->Open();
    m_reopenAfterFilter = false;
    m_pendingFilter.clear();
    // Back to the unfiltered state: only Set Filter is enabled, and the search edit is usable
    // again.
    Action(QStringLiteral("actFilterOn"))->setEnabled(false);
    Action(QStringLiteral("actFilterOff"))->setEnabled(false);
    Action(QStringLiteral("actFilterSet"))->setEnabled(true);
    SearchEdit()->setEnabled(true);
    // Only a filter set from a column changed a caption; m_filteredColumn then goes back to -1.
    if (TField *field = GridModel()->FieldOfColumn(m_filteredColumn)) {
        field->DisplayLabel = m_columnCaption;
        GridModel()->Reset();
    }
    m_filteredColumn = -1;
}

bool TfrmDBSearchModuleTBX::GetTagFilter(QString &tagSQL) const
{
    if (TagList().isEmpty() || KeyField.isEmpty())
        return false;
    const TField *key = ActiveDataSet()->FindField(KeyField);
    // The flag tells TagFilter whether the key is one of the three integer types; a key field
    // missing from the dataset counts as not integer.
    const bool integer =
        key && (key->DataType == TFieldType::ftInteger || key->DataType == TFieldType::ftLargeint ||
                key->DataType == TFieldType::ftSmallint);
    tagSQL = TSearchQuery::TagFilter(KeyField, TagList(), integer);
    return true;
}

void TfrmDBSearchModuleTBX::ViewTags()
{
    QString filter;
    if (!GetTagFilter(filter))
        return;
    // Shows only tagged rows: the list is closed and the search text cleared, then the tag
    // condition is applied as a filter with the dataset forced open.
    ActiveDataSet()->Close();
    SearchEdit()->clear();
    ApplyPeristantFilter(filter, true, false);
}

void TfrmDBSearchModuleTBX::TitleClick(int column)
{
    TField *field = GridModel()->FieldOfColumn(column);
    if (!field)
        return;
    if (field->Calculated()) {
        dialogs::Message(QStringLiteral("Calculated fields cannot be searched or sorted"));
        return;
    }
    SetSearchField(field->FieldName);
    SetSearchColumn(column);
    m_search->SearchField = field->FieldName;
    // One direction flag serves all columns, so each header click flips it, even when the click is
    // on a different column.
    m_sortAscending = !m_sortAscending;
    const TSortDirection direction =
        m_sortAscending ? TSortDirection::sdAscending : TSortDirection::sdDescending;
    TDataSet *dataSet = ActiveDataSet();
    // With KeepDataOpen, or with an open list and search text, the connector sorts the dataset in
    // place; otherwise the query runs again.
    if (KeepDataOpen || (dataSet->Active() && !SearchEdit()->text().isEmpty()))
        m_connector->SortDataSet(dataSet, field->FieldName, direction);
    else
        QuerySearch(SearchEdit()->text(), QString(), false);
    ListGrid()->horizontalHeader()->setSortIndicator(column, m_sortAscending ? Qt::AscendingOrder
                                                                             : Qt::DescendingOrder);
    if (SearchEdit()->isEnabled())
        SearchEdit()->setFocus();
}

void TfrmDBSearchModuleTBX::EnableFindFunction(bool enable)
{
    Action(QStringLiteral("actFind"))->setEnabled(enable);
    Action(QStringLiteral("actSearchReset"))->setEnabled(enable);
    // The search bar is found by its object name and hidden or shown along with both commands.
    findChild<QWidget *>(QStringLiteral("tbarSearch"))->setVisible(enable);
}

void TfrmDBSearchModuleTBX::filterSetup()
{
    TFilterBuilderDialog dialog(ActiveDataSet(), this);
    // A cancelled dialog or an empty expression leaves the filter commands as they were. Otherwise
    // the condition waits in m_pendingFilter until Filter On applies it.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.Expression().isEmpty())
        return;
    m_pendingFilter = dialog.Expression();
    Action(QStringLiteral("actFilterOn"))->setEnabled(true);
    Action(QStringLiteral("actFilterOff"))->setEnabled(true);
    Action(QStringLiteral("actFilterSet"))->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------

TFilterBuilderDialog::TFilterBuilderDialog(TDataSet *dataSet, QWidget *parent)
    : QDialog(parent)
    , m_dataSet(dataSet)
{
    setWindowTitle(QStringLiteral("Filter setup dialog"));
    auto *form = new QFormLayout(this);
    m_field = new QComboBox(this);
    // Calculated fields are left out, as TitleClick also refuses them. The display name is shown,
    // and the field name is kept as item data for BuildCondition.
    for (int f = 0; f < dataSet->FieldCount(); ++f)
        if (!dataSet->Fields(f).Calculated())
            m_field->addItem(dataSet->Fields(f).DisplayName(), dataSet->Fields(f).FieldName);
    m_operator = new QComboBox(this);
    m_operator->addItems({QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                          QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="),
                          QStringLiteral("like"), QStringLiteral("is empty"),
                          QStringLiteral("is not empty")});
    m_value = new QLineEdit(this);
    m_value->setPlaceholderText(QStringLiteral("% matches any text"));
    form->addRow(QStringLiteral("Field"), m_field);
    form->addRow(QStringLiteral("Condition"), m_operator);
    form->addRow(QStringLiteral("Value"), m_value);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    // OK is checked against the built expression, so an unknown field, an unknown operator or a
    // value the field rejects keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Expression().isEmpty())
            dialogs::Warning(QStringLiteral("The value is not valid for this field."));
        else
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TFilterBuilderDialog::Expression() const
{
    return BuildCondition(*m_dataSet, m_field->currentData().toString(), m_operator->currentText(),
                          m_value->text());
}

QString TFilterBuilderDialog::BuildCondition(const TDataSet &dataSet, const QString &fieldName,
                                             const QString &op, const QString &value)
{
    const TField *field = dataSet.FindField(fieldName);
    // The empty tests take no value and are handled before this list is consulted.
    static const QStringList operators = {
        QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),   QStringLiteral("<="),
        QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("like")};
    if (!field)
        return {};
    // The field name is put in double quotes with inner quotes doubled: a field named my"col
    // becomes "my""col".
    const QString column =
        QLatin1Char('"') +
        QString(field->FieldName).replace(QLatin1String("\""), QLatin1String("\"\"")) +
        QLatin1Char('"');
    // For field CODE this gives ("CODE" is null); the value is ignored.
    if (op == QLatin1String("is empty"))
        return QStringLiteral("(%1 is null)").arg(column);
    if (op == QLatin1String("is not empty"))
        return QStringLiteral("(%1 is not null)").arg(column);
    if (!operators.contains(op))
        return {};
    // like always quotes the value as text; other operators let the field's type shape the
    // literal. An empty literal means the value was rejected, and no condition is built.
    const QString literal = op == QLatin1String("like") ? TSearchQuery::Quoted(value)
                                                        : TSearchQuery::Literal(*field, value);
    if (literal.isEmpty())
        return {};
    // Field CODE, operator > and a literal L give ("CODE" > L).
    return QStringLiteral("(%1 %2 %3)").arg(column, op, literal);
}

} // namespace corvane
