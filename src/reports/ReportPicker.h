#pragma once

#include "reportengine/ReportDefs.h"

#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;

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

// The pages of a manager window: one picker a page, named by its module, its caption a line of
// the category list. Pickers are not owned: unloading hands them back hidden and without parent.
class TPickerPages
{
public:
    explicit TPickerPages(QWidget *owner);

    QStackedWidget *Pages() const { return m_pages; }
    QListWidget *Categories() const { return m_categories; }
    int Count() const;
    TfrmHVReportDefPicker *Picker(int index) const;
    TfrmHVReportDefPicker *Current() const;
    int Load(TfrmHVReportDefPicker *picker, const QString &pageName);
    void UnLoad(int index);
    // The first page of that name, ignoring case; -1 when none.
    int Find(const QString &pageName) const;
    // Shows the page of that name with its category line selected; page 0 without a selected
    // line when no page has that name. The picker shown; null when there are no pages.
    TfrmHVReportDefPicker *Activate(const QString &pageName);
    // Shows the page of that name (as Activate) with line reportIdx of its picker selected.
    TfrmHVReportDefPicker *ActivateReport(const QString &pageName, int reportIdx);
    // After the page changed: the shown picker loads its selected report (line 0 when none is
    // selected and the list has one) and its category line is selected (none while the window
    // stays on the page it was opened on for a name no page has). The picker shown.
    TfrmHVReportDefPicker *Changed();
    static bool HasReports(const TfrmHVReportDefPicker *picker);
    // Shows a page and selects its category line; -1 keeps the page shown.
    void Show(int index);
    // The category list under its caption beside the pages.
    QWidget *Panel(QWidget *owner);

private:
    void syncCategory();

    // In reading order: Tab walks from the categories into the page.
    QListWidget *m_categories;
    QStackedWidget *m_pages;
    // Opened on a page name no page has: the first page shows, and no category line is chosen
    // until one is.
    bool m_noCategory = false;
};

} // namespace corvane
