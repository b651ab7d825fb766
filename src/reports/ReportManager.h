#pragma once

#include "reportengine/ReportDefs.h"
#include "reportengine/ReportManagerLink.h"
#include "reports/ReportPicker.h"

#include <QDialog>
#include <QPageLayout>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QListWidget;
class QProgressBar;
class QLabel;
class QPushButton;
class QToolBar;
class QToolButton;

namespace corvane {

class THVDataConnector;
class TdmReportOptions;
class TdmReportTools;

// A window of picker pages with a category list and a toolbar that works on the selected
// item; the report manager and the process manager are two.
class TPickerWindow : public QDialog
{
    Q_OBJECT

public:
    ~TPickerWindow() override;

    // Pages. A loaded picker is not owned: unloading hands it back hidden and without parent.
    int LoadReportPage(TfrmHVReportDefPicker *reportForm, const QString &reportPage);
    // A page made only when first needed: load runs once, before any page is looked up or
    // the window shows, and is expected to load its page.
    void AddPendingPage(std::function<void()> load);
    void UnLoadReportPage(int pageIdx);
    void UnLoadReportPage(const QString &reportPage);
    void UnLoadAllReportPages();
    int FindReportPageByName(const QString &reportPage) const;
    int PageCount() const;
    TfrmHVReportDefPicker *Picker(int pageIdx) const;
    TfrmHVReportDefPicker *ActivePicker() const { return FActivePicker; }
    QListWidget *CategoryList() const { return m_pages.Categories(); }
    QToolBar *Toolbar() const { return m_toolbar; }
    // Shows the page of that name (the first page, with no category selected, when no page has
    // that name) with line reportIdx of its list selected.
    void SetActiveReport(const QString &reportPage, int reportIdx);
    void CategoryListClick(int row);
    // The active picker follows the page shown; the toolbar works only when it has items.
    virtual void pcReportsChange();

protected:
    explicit TPickerWindow(QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // Enter runs the window's default command, Escape closes.
    void keyPressEvent(QKeyEvent *event) override;
    virtual void DefaultAction() = 0;

    QPointer<TfrmHVReportDefPicker> FActivePicker;
    TPickerPages m_pages;
    QToolBar *m_toolbar;

private:
    void loadPendingPages() const;
    mutable std::vector<std::function<void()>> m_pendingPages;
};

// The one window through which every report is run: one page per module, each a report
// picker; the toolbar previews, prints, mails or writes the selected report as PDF on the
// printer assigned to it. Module forms reach it through the report manager link to run a
// report by name for one record without showing it.
class TfrmReportManager : public TPickerWindow, public TReportManagerLink
{
    Q_OBJECT

public:
    explicit TfrmReportManager(THVDataConnector *connector, QWidget *parent = nullptr);
    ~TfrmReportManager() override;

    // Also selects the printer of each report selected on the page.
    int LoadReportPage(TfrmHVReportDefPicker *reportForm, const QString &reportPage);
    // The report names of a page's picker; empty when no page has that name.
    QStringList ReportNameList(const QString &reportPage) const override;
    void SetParameterValue(int reportPage, const QString &paramName, const QVariant &value);
    void BackupDefaultParameters(const QString &reportPage);
    void RestoreDefaultParameters(const QString &reportPage);

    // Runs the selected report of the active page.
    void ExecuteReport(TReportExecution action);
    // Runs a named report of a page with the values given; false (and the user told) when the
    // page or the report is not there.
    bool ExecuteReport(TReportExecution action, const QString &reportPage,
                       const QString &reportName, TReportParameterValueList &parameters);
    bool ExecuteReport(TReportExecution action, const QString &reportPage,
                       const QString &reportName, const QString &keyName, const QVariant &keyValue,
                       const QString &emailAddress = {});
    bool PrintReport(const QString &reportPage, const QString &reportName, const QString &keyName,
                     const QVariant &keyValue);
    bool PreviewReport(const QString &reportPage, const QString &reportName, const QString &keyName,
                       const QVariant &keyValue);
    bool EmailReport(const QString &reportPage, const QString &reportName, const QString &keyName,
                     const QVariant &keyValue, const QString &emailAddress);
    // Runs the selected report over its stored document template; nothing without stored
    // options for it.
    void ExecuteCustomReport(TReportExecution action);
    bool AllowTags(const QString &keyField) const;

    // The report manager link.
    void ExecuteReport(const QString &reportPage, TReportExecution action,
                       const QString &reportName, const QString &emailAddress,
                       const QVariant &keyValue, const QString &keyName) override;
    void SetParameterValue(const QString &reportPage, const QString &paramName,
                           const QVariant &value) override;
    void ShowMyself(const QString &reportPage, int reportIndex) override;
    void RunTimeReport(TDataSet *dataSet, const QString &title, bool printPreview,
                       bool printLandscape) override;

    QString EmailAddress() const { return FEmailAddress; }
    void SetEmailAddress(const QString &address) { FEmailAddress = address; }
    QString UserFilter() const { return fUSerFilter; }
    void SetUserFilter(const QString &filter) { fUSerFilter = filter; }
    QString TagSQL() const { return sTagSQL; }
    void SetTagSQL(const QString &sql, const QString &tagKey);
    QString ActiveTagKey() const { return sTagKey; }

    // The printer the next report prints on: the one assigned to it, else the system default.
    QString CurrentPrinter() const { return m_currentPrinter; }
    QComboBox *ReportPrinters() const { return m_printers; }
    TdmReportTools *ReportTools() const { return FReportTools.get(); }

    // Makes the handler of each run-time report; tests replace its output.
    std::function<void(class TReportHandlerFR &handler)> PrepareRunTimeHandler;
    // Makes the document-template handler of custom reports (a TTemplateHandler unless a test
    // puts another in its place).
    std::function<std::unique_ptr<TReportHandler>(QObject *owner, TReportOptions &options)>
        CreateTemplateHandler;

    // Toolbar and window events.
    void bPreviewClick() { ExecuteReport(TReportExecution::execPreview); }
    void bPrintClick() { ExecuteReport(TReportExecution::execPrint); }
    void tbxPDFClick() { ExecuteReport(TReportExecution::execExportPDF); }
    void bbEmailClick();
    void bbPageSetupClick();
    void ReportPrintersChange(int index);

protected:
    void MakePrinterCurrent(const QString &printerName);
    void DefaultAction() override;

private:
    void selectPrinterForReport(TfrmHVReportDefPicker *picker);
    // Writes the report to a fresh mail file, hands it to the mail editor, removes it.
    void mailReport(const TReportItem &item, const std::function<void()> &run);
    TReportHandler *handlerOf(const TReportItem &item) const;

    QString sTagSQL, sTagKey, fRecordID, fUSerFilter, FEmailAddress;
    std::unique_ptr<TdmReportOptions> FDataModule;
    std::unique_ptr<TReportOptions> FReportOptions;
    std::unique_ptr<TdmReportTools> FReportTools;
    QString m_currentPrinter;
    QComboBox *m_printers;
};

// The sibling window for pickers whose items are processes: runs the selected one with a
// progress display and keeps the window open until it ends.
class TfrmProcessManager : public TPickerWindow
{
    Q_OBJECT

public:
    explicit TfrmProcessManager(THVDataConnector *connector, QWidget *parent = nullptr);
    ~TfrmProcessManager() override;

    void ShowMyself(const QString &reportPage, int reportIdx);

    // Runs the selected process. A constraint the database refuses is shown to the user; any
    // other error goes on to the caller.
    void tbxExecuteClick();
    void pcReportsChange() override;
    bool ProcessActive() const { return FProcessActive; }
    QString Status() const;
    QPushButton *CloseButton() const { return m_close; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void DefaultAction() override;
    void reject() override;

private:
    // Running, done, or back to inactive after a failure.
    enum class Phase { Running, Complete, Inactive };
    void setPhase(Phase phase);

    THVDataConnector *m_connector;
    bool FProcessActive = false;
    QProgressBar *m_progress;
    QLabel *m_status;
    QPushButton *m_close;
};

} // namespace corvane
