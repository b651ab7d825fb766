/*
 * Builds the report-picker pages of a report manager window. Each TfrmHVReportDefPicker lists the
 * reports of a TReportDefManager, keeps a pointer to each TReportItem in its list line, and loads
 * the selected report's parameters into a TParameterGrid when the current row changes or the
 * widget is shown. Running a report hands the grid's values and the list row to the definition
 * manager. TPickerPages stacks pickers in a QStackedWidget, gives each page a line in a category
 * list, and syncCategory keeps that list's selection in step with the shown page.
 * BackupDefaultValues and RestoreDefaultValues must come in pairs.
 */
#include "reports/ReportPicker.h"

#include "forms/CommonDialogs.h"
#include "reports/ParameterGrid.h"
#include "utils/Exceptions.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>

namespace corvane {

namespace {

// A panel with a caption over a field; more widgets may follow in its layout.
QWidget *captionedPanel(QWidget *owner, const QString &caption, QWidget *field)
{
    // Zero margins keep the panel flush with its neighbours. The field gets stretch 1, so widgets
    // added to the layout later keep their natural height.
    auto *panel = new QWidget(owner);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(caption, panel);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field, 1);
    return panel;
}

// Two panels side by side, the right one taking the room.
QSplitter *sideBySide(QWidget *owner, QWidget *left, QWidget *right)
{
    auto *splitter = new QSplitter(owner);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Stretch goes to index 1 only, so on a resize the extra width goes to the right panel and the
    // left one keeps its width.
    splitter->setStretchFactor(1, 1);
    return splitter;
}

} // namespace

TfrmHVReportDefPicker::TfrmHVReportDefPicker(TReportDefManager *reportDefList, QWidget *parent)
    : QWidget(parent)
    , FReportDefList(reportDefList)
    , m_reportList(new QListWidget(this))
    , m_grid(new TParameterGrid(this))
    , m_lookupDisplay(new QLabel(this))
    , m_reportDetails(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Report Selector"));
    m_reportList->setObjectName(QStringLiteral("ReportList"));
    m_grid->setObjectName(QStringLiteral("sgReportParameters"));
    m_lookupDisplay->setObjectName(QStringLiteral("lblLookupDisplay"));
    m_lookupDisplay->setMinimumHeight(30);
    m_lookupDisplay->setWordWrap(true);
    m_reportDetails->setObjectName(QStringLiteral("ReportDetails"));
    m_reportDetails->setReadOnly(true);
    m_reportDetails->setPlainText(QStringLiteral("Description not available"));
    m_reportDetails->hide();
    m_grid->setColumnWidth(0, 124);
    m_grid->setColumnWidth(1, 124);

    // The caption and grid come first, then the lookup label and the hidden details pane below
    // them. The grid's stretch keeps those two compact.
    QWidget *right = captionedPanel(this, QStringLiteral("Primary Records"), m_grid);
    right->layout()->addWidget(m_lookupDisplay);
    right->layout()->addWidget(m_reportDetails);
    QSplitter *splitter = sideBySide(this, m_reportList, right);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    setTabOrder(m_reportList, m_grid);

    if (FReportDefList) {
        // Each line carries its TReportItem pointer as a void* in Qt::UserRole, which QVariant
        // holds without registering the type. ActiveReportDef and the named ExecuteReport cast it
        // back, so the items must outlive the lines.
        for (const auto &[name, item] : FReportDefList->LoadReportNames()) {
            auto *line = new QListWidgetItem(name, m_reportList);
            line->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(item)));
        }
    }
    // An empty list has no line to select.
    if (m_reportList->count() > 0)
        m_reportList->setCurrentRow(0);

    // This is connected only after the first row is selected, so construction loads no parameters.
    // showEvent does that load.
    connect(m_reportList, &QListWidget::currentRowChanged, this, [this] { ReportListClick(); });
    m_grid->OnSelectDate = [](QDate &date, const QPoint &pos) {
        return TfrmCalender::ShowMyself(date, pos, 1);
    };
    m_grid->OnGetCheckList = [](const QStringList &items, int &checked, const QRect &coords) {
        return TfrmCheckListDialog::ShowMyself(items, checked, coords, true);
    };
    // Each row picked in the grid refreshes the lookup label from the grid's DisplayText.
    connect(m_grid, &TParameterGrid::RowSelected, this,
            [this] { m_lookupDisplay->setText(m_grid->DisplayText()); });
}

TfrmHVReportDefPicker::~TfrmHVReportDefPicker() = default;

TLookupManager *TfrmHVReportDefPicker::LookupManager() const
{
    return m_grid->LookupManager();
}

void TfrmHVReportDefPicker::SetLookupManager(TLookupManager *manager)
{
    m_grid->SetLookupManager(manager);
}

TReportItem *TfrmHVReportDefPicker::ActiveReportDef() const
{
    const QListWidgetItem *line = m_reportList->currentItem();
    return line ? static_cast<TReportItem *>(line->data(Qt::UserRole).value<void *>()) : nullptr;
}

int TfrmHVReportDefPicker::FindReport(const QString &reportName) const
{
    // This is a linear scan. With duplicate names the first line wins.
    for (int row = 0; row < m_reportList->count(); ++row)
        if (m_reportList->item(row)->text().compare(reportName, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

void TfrmHVReportDefPicker::SelectReport(int row)
{
    if (row < 0 || row >= m_reportList->count())
        return;
    // Setting the row that is already current emits no currentRowChanged, so the load has to be
    // called directly.
    if (m_reportList->currentRow() == row)
        ReportListClick();
    else
        m_reportList->setCurrentRow(row); // loads through the list's change
}

void TfrmHVReportDefPicker::ReportListClick()
{
    TReportItem *item = ActiveReportDef();
    if (!item)
        return;
    // The label is read after OnSelectReport runs, so it shows the grid as the callback left it.
    m_grid->LoadParameters(item->Parameters.get());
    if (OnSelectReport)
        OnSelectReport(this);
    m_lookupDisplay->setText(m_grid->DisplayText());
}

std::unique_ptr<TReportParameterValueList> TfrmHVReportDefPicker::GetParameterValues() const
{
    return m_grid->GetParameterValues();
}

void TfrmHVReportDefPicker::ExecuteReport(TReportExecution execAction)
{
    // Nothing runs when no line is selected or the grid does not validate. The value list lives
    // only for the call.
    if (!ActiveReportDef() || !m_grid->ValidateParams(true))
        return;
    std::unique_ptr<TReportParameterValueList> values = GetParameterValues();
    FReportDefList->ExecuteReport(execAction, m_reportList->currentRow(), values.get());
}

bool TfrmHVReportDefPicker::ExecuteReport(TReportExecution execAction, const QString &reportName,
                                          TReportParameterValueList &parameters)
{
    // The selection and the grid stay as they are. The row that was found, not the current row,
    // goes to the manager.
    const int row = FindReport(reportName);
    if (row < 0)
        return false;
    auto *item = static_cast<TReportItem *>(m_reportList->item(row)->data(Qt::UserRole)
                                                .value<void *>());
    parameters.AssignParameterValues(*item);
    FReportDefList->ExecuteReport(execAction, row, &parameters);
    return true;
}

void TfrmHVReportDefPicker::ExecuteCustomReport(TReportHandler *handler,
                                                TReportExecution execAction)
{
    // Unlike ExecuteReport, this runs without validating the grid.
    if (!ActiveReportDef())
        return;
    std::unique_ptr<TReportParameterValueList> values = GetParameterValues();
    FReportDefList->ExecuteCustomReport(handler, execAction, m_reportList->currentRow(),
                                        values.get());
}

void TfrmHVReportDefPicker::SetParameterValue(const QString &paramName, const QVariant &value,
                                              const QString &reportName)
{
    FReportDefList->SetParameterValue(paramName, value, reportName);
}

void TfrmHVReportDefPicker::BackupDefaultValues()
{
    // A second backup would replace the saved defaults with values callers may already have
    // changed.
    if (m_backupExists)
        throw EInvalidValue(QStringLiteral(
            "Report parameter backup already exists - perform restore first"));
    // Stores a pointer to every parameter set of every report together with its current default.
    // Those sets must stay alive until RestoreDefaultValues.
    for (int index = 0; index < FReportDefList->ReportCount(); ++index) {
        const TParameterCollection &sets = *FReportDefList->GetReportItem(index)->Parameters;
        for (int set = 0; set < sets.Count(); ++set)
            FBackupDefaults.append({sets.GetSetPointer(set), sets.GetDefaultValue(set)});
    }
    m_backupExists = true;
}

void TfrmHVReportDefPicker::RestoreDefaultValues()
{
    // Without a backup the list is empty, so this only clears the flag.
    for (const auto &[set, value] : std::as_const(FBackupDefaults))
        set->DefaultValue = value;
    FBackupDefaults.clear();
    m_backupExists = false;
}

void TfrmHVReportDefPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reloads on every show because construction selected the first line without loading it. When
    // grid row 0 is a parameter set, its second column gets the cell focus.
    ReportListClick();
    if (m_grid->rowCount() > 0 && m_grid->IsParameterSet(0))
        m_grid->setCurrentCell(0, 1);
}

namespace {
// The property key that Load stores each picker's page name under and Find compares against.
const char *const kPageNameProperty = "reportPage";
} // namespace

// Both widgets are parented to owner, which owns them. The page index and the category row stay
// aligned only while pages come and go through Load and UnLoad.
TPickerPages::TPickerPages(QWidget *owner)
    : m_categories(new QListWidget(owner))
    , m_pages(new QStackedWidget(owner))
{
    m_pages->setObjectName(QStringLiteral("pcReports"));
    m_categories->setObjectName(QStringLiteral("CategoryList"));
}

int TPickerPages::Count() const
{
    return m_pages->count();
}

TfrmHVReportDefPicker *TPickerPages::Picker(int index) const
{
    return qobject_cast<TfrmHVReportDefPicker *>(m_pages->widget(index));
}

TfrmHVReportDefPicker *TPickerPages::Current() const
{
    return Picker(m_pages->currentIndex());
}

int TPickerPages::Load(TfrmHVReportDefPicker *picker, const QString &pageName)
{
    picker->setProperty(kPageNameProperty, pageName);
    const int index = m_pages->addWidget(picker);
    // The category line is the picker's window title, for example "Report Selector" unless the
    // caller changed it.
    m_categories->addItem(picker->windowTitle());
    picker->show();
    // A picker docked later still follows the categories in the Tab order.
    QWidget::setTabOrder(m_categories, picker->ReportList());
    // Chains Tab from the categories to the report list and then to the grid.
    QWidget::setTabOrder(picker->ReportList(), picker->sgReportParameters());
    return index;
}

void TPickerPages::UnLoad(int index)
{
    TfrmHVReportDefPicker *picker = Picker(index);
    // Picker is null for an index outside the stack.
    if (!picker)
        return;
    // Clears the callback so a detached picker no longer calls the window's handler.
    picker->OnSelectReport = {};
    m_pages->removeWidget(picker);
    picker->hide();
    picker->setParent(nullptr);
    // Removing the category row at the same index keeps the rows aligned with the pages.
    delete m_categories->takeItem(index);
}

int TPickerPages::Find(const QString &pageName) const
{
    for (int index = 0; index < Count(); ++index)
        if (Picker(index)->property(kPageNameProperty).toString().compare(
                pageName, Qt::CaseInsensitive) == 0)
            return index;
    return -1;
}

TfrmHVReportDefPicker *TPickerPages::Activate(const QString &pageName)
{
    const int index = Find(pageName);
    // An unknown name falls back to page 0 and sets m_noCategory. For example, Activate("x") with
    // three pages shows page 0 with no category line selected. With no pages, Picker(0) is null
    // and nothing changes.
    TfrmHVReportDefPicker *picker = Picker(index >= 0 ? index : 0);
    if (!picker)
        return nullptr;
    m_pages->setCurrentWidget(picker);
    m_noCategory = index < 0;
    syncCategory();
    return picker;
}

TfrmHVReportDefPicker *TPickerPages::ActivateReport(const QString &pageName, int reportIdx)
{
    TfrmHVReportDefPicker *picker = Activate(pageName);
    // SelectReport ignores a row the list does not have.
    if (picker)
        picker->SelectReport(reportIdx);
    return picker;
}

bool TPickerPages::HasReports(const TfrmHVReportDefPicker *picker)
{
    return picker && picker->ReportList()->count() > 0;
}

TfrmHVReportDefPicker *TPickerPages::Changed()
{
    TfrmHVReportDefPicker *picker = Current();
    if (HasReports(picker)) {
        if (picker->ReportList()->currentRow() < 0)
            picker->SelectReport(0);
        else
            picker->ReportListClick();
    }
    Show(-1);
    return picker;
}

void TPickerPages::Show(int index)
{
    if (index >= 0 && index < Count()) {
        m_pages->setCurrentIndex(index);
        // Choosing a page explicitly ends the no-category state.
        m_noCategory = false;
    }
    syncCategory();
}

void TPickerPages::syncCategory()
{
    // Blocks signals so selecting the line emits no currentRowChanged to listeners on the category
    // list. setCurrentRow(-1) only unsets the current item, which is why the selection is also
    // cleared.
    const QSignalBlocker blocker(m_categories);
    m_categories->setCurrentRow(m_noCategory ? -1 : m_pages->currentIndex());
    if (m_noCategory)
        m_categories->clearSelection();
}

QWidget *TPickerPages::Panel(QWidget *owner)
{
    return sideBySide(owner, captionedPanel(owner, QStringLiteral("Categories"), m_categories),
                      m_pages);
}

} // namespace corvane
