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

namespace corvane {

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

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(QStringLiteral("Primary Records"), right);
    caption->setBuddy(m_grid);
    rightLayout->addWidget(caption);
    rightLayout->addWidget(m_grid, 1);
    rightLayout->addWidget(m_lookupDisplay);
    rightLayout->addWidget(m_reportDetails);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_reportList);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    setTabOrder(m_reportList, m_grid);

    if (FReportDefList) {
        for (const auto &[name, item] : FReportDefList->LoadReportNames()) {
            auto *line = new QListWidgetItem(name, m_reportList);
            line->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(item)));
        }
    }
    // An empty list has no line to select.
    if (m_reportList->count() > 0)
        m_reportList->setCurrentRow(0);

    connect(m_reportList, &QListWidget::currentRowChanged, this, [this] { ReportListClick(); });
    m_grid->OnSelectDate = [](QDate &date, const QPoint &pos) {
        return TfrmCalender::ShowMyself(date, pos, 1);
    };
    m_grid->OnGetCheckList = [](const QStringList &items, int &checked, const QRect &coords) {
        return TfrmCheckListDialog::ShowMyself(items, checked, coords, true);
    };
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
    for (int row = 0; row < m_reportList->count(); ++row)
        if (m_reportList->item(row)->text().compare(reportName, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

void TfrmHVReportDefPicker::SelectReport(int row)
{
    if (row < 0 || row >= m_reportList->count())
        return;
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
    if (!ActiveReportDef() || !m_grid->ValidateParams(true))
        return;
    std::unique_ptr<TReportParameterValueList> values = GetParameterValues();
    FReportDefList->ExecuteReport(execAction, m_reportList->currentRow(), values.get());
}

bool TfrmHVReportDefPicker::ExecuteReport(TReportExecution execAction, const QString &reportName,
                                          TReportParameterValueList &parameters)
{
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
    if (m_backupExists)
        throw EInvalidValue(QStringLiteral(
            "Report parameter backup already exists - perform restore first"));
    for (int index = 0; index < FReportDefList->ReportCount(); ++index) {
        const TParameterCollection &sets = *FReportDefList->GetReportItem(index)->Parameters;
        for (int set = 0; set < sets.Count(); ++set)
            FBackupDefaults.append({sets.GetSetPointer(set), sets.GetDefaultValue(set)});
    }
    m_backupExists = true;
}

void TfrmHVReportDefPicker::RestoreDefaultValues()
{
    for (const auto &[set, value] : std::as_const(FBackupDefaults))
        set->DefaultValue = value;
    FBackupDefaults.clear();
    m_backupExists = false;
}

void TfrmHVReportDefPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ReportListClick();
    if (m_grid->rowCount() > 0 && m_grid->IsParameterSet(0))
        m_grid->setCurrentCell(0, 1);
}

} // namespace corvane
