#pragma once

#include "reports/ReportDefs.h"

#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace corvane {

class TLookupManager;
class TParameterGrid;

// One page of the report manager: the reports of a definition set on the left, the selected
// report's parameters on the right. The set is not owned.
class TfrmHVReportDefPicker : public QWidget
{
    Q_OBJECT

public:
    TfrmHVReportDefPicker(TReportDefManager *reportDefList, QWidget *parent = nullptr);
    ~TfrmHVReportDefPicker() override;

    TReportDefManager *ReportDefList() const { return FReportDefList; }
    QListWidget *ReportList() const { return m_reportList; }
    TParameterGrid *sgReportParameters() const { return m_grid; }
    QLabel *lblLookupDisplay() const { return m_lookupDisplay; }
    TLookupManager *LookupManager() const;
    void SetLookupManager(TLookupManager *manager);

    // Called after a report is selected.
    std::function<void(TfrmHVReportDefPicker *picker)> OnSelectReport;

    // The item of the selected line; null when none is selected.
    TReportItem *ActiveReportDef() const;
    // The line of the report of that name, ignoring case; -1 when none.
    int FindReport(const QString &reportName) const;
    // Selects a line (nothing for a line the list does not have) and loads its parameters.
    void SelectReport(int row);
    // Loads the selected report's parameters into the grid and tells OnSelectReport.
    void ReportListClick();
    std::unique_ptr<TReportParameterValueList> GetParameterValues() const;

    // Runs the selected report with the grid's values once they validate.
    void ExecuteReport(TReportExecution execAction);
    // Runs the named report with the given values; the grid is neither checked nor read.
    // False when the list has no report of that name.
    bool ExecuteReport(TReportExecution execAction, const QString &reportName,
                       TReportParameterValueList &parameters);
    void ExecuteCustomReport(TReportHandler *handler, TReportExecution execAction);
    void SetParameterValue(const QString &paramName, const QVariant &value,
                           const QString &reportName = {});

    // Keeps every parameter's default so that callers may change them for a while; a second
    // backup before the restore is refused.
    void BackupDefaultValues();
    void RestoreDefaultValues();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TReportDefManager *FReportDefList;
    QList<QPair<TReportParameterSet *, QVariant>> FBackupDefaults;
    bool m_backupExists = false;
    QListWidget *m_reportList;
    TParameterGrid *m_grid;
    QLabel *m_lookupDisplay;
    QPlainTextEdit *m_reportDetails;
};

} // namespace corvane
