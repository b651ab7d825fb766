/*
 * Runs the report and process windows. A picker window keeps pages of report pickers, some queued
 * as loaders that run the first time pages are looked up by name, index or count, or shown, and it
 * enables its toolbar only while the active picker has reports. The report manager adds preview,
 * print, email, PDF, options and page-setup buttons, a printer list kept in step with each
 * report's saved settings, and overloads that run a named report on a named page, mailing it
 * through a temporary PDF. It finds a report's handler by scanning every page for the picker
 * holding that item. The process manager runs the active report as a process, and a phase value
 * drives its progress bar, status text, wait cursor and whether it may close.
 */
#include "reports/ReportManager.h"

#include "data/DataConnector.h"
#include "forms/BaseForms.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"
#include "reportengine/ReportHandlerFR.h"
#include "reportengine/TemplateHandler.h"
#include "reports/ParameterGrid.h"
#include "reports/ReportOptionsForm.h"
#include "reports/ReportPicker.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace corvane {

namespace {

// The database's code for a constraint violation.
constexpr int kConstraintViolation = 19;

// Clears a value when the scope ends, whatever way it ends.
struct ClearAfter
{
    // Held by reference, so the cleared string must outlive the guard, as a member does when
    // ExecuteReport declares one.
    QString &value;
    ~ClearAfter() { value.clear(); }
};

} // namespace

// --- Picker windows --------------------------------------------------------------------------

TPickerWindow::TPickerWindow(QWidget *parent)
    : QDialog(parent)
    , m_pages(this)
    , m_toolbar(new QToolBar(this))
{
    // Stays disabled until SetActiveReport, a page change or showing the window finds an active
    // picker with reports.
    m_toolbar->setEnabled(false);
}

TPickerWindow::~TPickerWindow()
{
    // Pending loaders are dropped unrun before the loaded pages are unloaded.
    UnLoadAllReportPages();
}

int TPickerWindow::LoadReportPage(TfrmHVReportDefPicker *reportForm, const QString &reportPage)
{
    // Set before the pages take the form, so the newest loaded form is active until
    // pcReportsChange recomputes it.
    FActivePicker = reportForm;
    return m_pages.Load(reportForm, reportPage);
}

void TPickerWindow::AddPendingPage(std::function<void()> load)
{
    // Only queued here; it runs, in queue order, at the next page lookup or when the window is
    // shown.
    m_pendingPages.push_back(std::move(load));
}

// Const because the lookups that call it are const, so the queue it empties has to be mutable.
void TPickerWindow::loadPendingPages() const
{
    // The queue is tested again after each load, so loaders queued by a running loader run in the
    // same pass.
    while (!m_pendingPages.empty()) {
        // Taken out first: loading a page looks pages up again.
        const std::function<void()> load = std::move(m_pendingPages.front());
        m_pendingPages.erase(m_pendingPages.begin());
        // A loader that throws leaves the rest queued for the next lookup, since only its own
        // entry was removed.
        load();
    }
}

void TPickerWindow::UnLoadReportPage(int pageIdx)
{
    // Returns without change when Picker gives no form for the index, so the active picker is not
    // recomputed.
    if (!Picker(pageIdx))
        return;
    m_pages.UnLoad(pageIdx);
    // The unloaded page may have held the active picker, so the active picker and toolbar are
    // worked out again.
    pcReportsChange();
}

void TPickerWindow::UnLoadReportPage(const QString &reportPage)
{
    // The name lookup runs pending loaders first, so a page still queued can be unloaded by name.
    UnLoadReportPage(FindReportPageByName(reportPage));
}

void TPickerWindow::UnLoadAllReportPages()
{
    m_pendingPages.clear(); // pages never needed are never made
    // Backwards, so a removal never shifts an index still to be unloaded.
    for (int index = m_pages.Count() - 1; index >= 0; --index)
        m_pages.UnLoad(index);
    // Recomputes the active picker and the toolbar from whatever the pages now report.
    pcReportsChange();
}

int TPickerWindow::FindReportPageByName(const QString &reportPage) const
{
    // Queued pages are made first, so a page not yet built is still found by name.
    loadPendingPages();
    return m_pages.Find(reportPage);
}

int TPickerWindow::PageCount() const
{
    // Counts queued pages as well, once they are loaded.
    loadPendingPages();
    return m_pages.Count();
}

TfrmHVReportDefPicker *TPickerWindow::Picker(int pageIdx) const
{
    loadPendingPages();
    return m_pages.Picker(pageIdx);
}

void TPickerWindow::SetActiveReport(const QString &reportPage, int reportIdx)
{
    loadPendingPages();
    // When no picker answers for that page and report, the active picker and the toolbar are left
    // as they were.
    if (TfrmHVReportDefPicker *picker = m_pages.ActivateReport(reportPage, reportIdx)) {
        FActivePicker = picker;
        m_toolbar->setEnabled(TPickerPages::HasReports(picker));
    }
}

void TPickerWindow::CategoryListClick(int row)
{
    // Ignores -1, which a list sends when it loses its current row, and any row beyond the loaded
    // pages.
    if (row < 0 || row >= PageCount())
        return;
    m_pages.Show(row);
    pcReportsChange();
}

void TPickerWindow::pcReportsChange()
{
    // The pages decide which picker is active; the toolbar then follows whether that picker has
    // reports.
    FActivePicker = m_pages.Changed();
    m_toolbar->setEnabled(TPickerPages::HasReports(FActivePicker));
}

void TPickerWindow::showEvent(QShowEvent *event)
{
    // Loads queued pages before the base shows the window, so every page exists when it first
    // appears.
    loadPendingPages();
    QDialog::showEvent(event);
    pcReportsChange();
    // Focus goes to the report list, so Enter and the arrow keys act on reports from the start.
    if (FActivePicker)
        FActivePicker->ReportList()->setFocus();
}

// --- Report manager ----------------------------------------------------------------------------

TfrmReportManager::TfrmReportManager(THVDataConnector *connector, QWidget *parent)
    : TPickerWindow(parent)
    , FDataModule(std::make_unique<TdmReportOptions>(connector))
    , FReportOptions(std::make_unique<TReportOptions>())
    , FReportTools(std::make_unique<TdmReportTools>())
    , m_printers(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Reports"));
    setObjectName(QStringLiteral("frmReportManager"));
    // A replaceable factory: ExecuteCustomReport refuses custom reports when it is empty.
    CreateTemplateHandler = [](QObject *owner, TReportOptions &options) {
        return std::unique_ptr<TReportHandler>(std::make_unique<TTemplateHandler>(owner, options));
    };
    m_toolbar->setObjectName(QStringLiteral("pnlButtons"));
    m_printers->setObjectName(QStringLiteral("ReportPrinters"));

    // The slot may be a member function pointer or a lambda; the action's object name is set so
    // the button can be found by name.
    auto addButton = [this](const QString &name, const QString &text, auto slot) {
        auto *action = m_toolbar->addAction(text, this, slot);
        action->setObjectName(name);
        return action;
    };
    // A button that runs the standard report, with a menu offering the standard or custom one.
    const auto dropDown = [&](const char *name, const QString &text, auto standard,
                              const char *standardName, const QString &standardText,
                              const char *customName, const QString &customText,
                              TReportExecution action) {
        QAction *button = addButton(QLatin1String(name), text, standard);
        auto *menu = new QMenu(this);
        menu->addAction(standardText, this, standard)->setObjectName(QLatin1String(standardName));
        // The custom entry captures the action, so one lambda serves preview and print alike.
        menu->addAction(customText, this, [this, action] { ExecuteCustomReport(action); })
            ->setObjectName(QLatin1String(customName));
        button->setMenu(menu);
        return button;
    };
    QAction *preview =
        dropDown("tbxPreviewDefault", QStringLiteral("Preview"), &TfrmReportManager::bPreviewClick,
                 "bPreview", QStringLiteral("Preview Standard Report"), "tbxPreviewCustom",
                 QStringLiteral("Preview Custom Report"), TReportExecution::execPreview);
    QAction *print =
        dropDown("tbxPrintDefault", QStringLiteral("&Print"), &TfrmReportManager::bPrintClick,
                 "bPrint", QStringLiteral("Print Standard Report"), "tbxPrintCustom",
                 QStringLiteral("Print Custom Report"), TReportExecution::execPrint);
    // With MenuButtonPopup a click on the button runs the standard report at once and only its
    // arrow opens the menu.
    for (QAction *withMenu : {preview, print})
        if (auto *button = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(withMenu)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    addButton(QStringLiteral("bbEmail"), QStringLiteral("Email"), &TfrmReportManager::bbEmailClick);
    addButton(QStringLiteral("tbxPDF"), QStringLiteral("PDF"), &TfrmReportManager::tbxPDFClick);
    addButton(QStringLiteral("bbPageSetup"), QStringLiteral("Page Setup"),
              &TfrmReportManager::bbPageSetupClick);
    QAction *options = m_toolbar->addAction(QStringLiteral("Options"), this, [this] {
        if (FActivePicker && FActivePicker->ActiveReportDef())
            TfrmReportOptions::ShowMySelf(FDataModule.get(), *FActivePicker->ActiveReportDef());
    });
    options->setObjectName(QStringLiteral("TBXItem1"));
    options->setToolTip(
        QStringLiteral("The selected report's options: a custom template file and its sections"));

    for (const QString &name : QPrinterInfo::availablePrinterNames())
        m_printers->addItem(name);
    // No report is chosen yet, so this shows the system's default printer.
    MakePrinterCurrent(QString());
    // activated fires only on a user's choice, so MakePrinterCurrent setting the index never
    // writes a printer back to a report.
    connect(m_printers, &QComboBox::activated, this, &TfrmReportManager::ReportPrintersChange);
    connect(m_pages.Categories(), &QListWidget::currentRowChanged, this, [this](int row) {
        // Skips -1 and the row already shown, so a selection that follows a page change does not
        // show the page again.
        if (row >= 0 && row != m_pages.Pages()->currentIndex())
            CategoryListClick(row);
    });

    QWidget *pages = m_pages.Panel(this);

    auto *bottom = new QHBoxLayout;
    auto *printerLabel = new QLabel(QStringLiteral("Assigned Printer"), this);
    printerLabel->setBuddy(m_printers);
    bottom->addWidget(printerLabel);
    bottom->addWidget(m_printers, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolbar);
    layout->addWidget(pages, 1);
    layout->addLayout(bottom);
    resize(720, 460);

    // Registers this window as the shared report manager; the destructor clears it only while this
    // window is still the one registered.
    TReportManagerLink::Register(this);
}

TfrmReportManager::~TfrmReportManager()
{
    if (TReportManagerLink::Instance() == this)
        TReportManagerLink::Register(nullptr);
}

int TfrmReportManager::LoadReportPage(TfrmHVReportDefPicker *reportForm, const QString &reportPage)
{
    // Each report chosen in this picker moves the printer list to that report's printer.
    reportForm->OnSelectReport = [this](TfrmHVReportDefPicker *picker) {
        selectPrinterForReport(picker);
    };
    return TPickerWindow::LoadReportPage(reportForm, reportPage);
}

QStringList TfrmReportManager::ReportNameList(const QString &reportPage) const
{
    QStringList names;
    // An unknown page gives an empty list.
    if (TfrmHVReportDefPicker *picker = Picker(FindReportPageByName(reportPage)))
        for (int row = 0; row < picker->ReportList()->count(); ++row)
            names.append(picker->ReportList()->item(row)->text());
    return names;
}

void TfrmReportManager::ShowMyself(const QString &reportPage, int reportIndex)
{
    SetActiveReport(reportPage, reportIndex);
    // Modal: returns only after the user closes the window.
    ExecModal(*this);
}

void TfrmReportManager::SetParameterValue(int reportPage, const QString &paramName,
                                          const QVariant &value)
{
    if (TfrmHVReportDefPicker *picker = Picker(reportPage))
        picker->SetParameterValue(paramName, value);
}

void TfrmReportManager::SetParameterValue(const QString &reportPage, const QString &paramName,
                                          const QVariant &value)
{
    const int index = FindReportPageByName(reportPage);
    // An unknown page is ignored without a message.
    if (index >= 0)
        SetParameterValue(index, paramName, value);
}

void TfrmReportManager::BackupDefaultParameters(const QString &reportPage)
{
    if (TfrmHVReportDefPicker *picker = Picker(FindReportPageByName(reportPage)))
        picker->BackupDefaultValues();
}

void TfrmReportManager::RestoreDefaultParameters(const QString &reportPage)
{
    if (TfrmHVReportDefPicker *picker = Picker(FindReportPageByName(reportPage)))
        picker->RestoreDefaultValues();
}

// Matches by address, not by name, across every report of every page; the handler comes from the
// list that owns the item, and nullptr means no loaded page holds it.
TReportHandler *TfrmReportManager::handlerOf(const TReportItem &item) const
{
    for (int index = 0; index < PageCount(); ++index)
        for (int row = 0; row < Picker(index)->ReportDefList()->ReportCount(); ++row)
            if (Picker(index)->ReportDefList()->GetReportItem(row) == &item)
                return Picker(index)->ReportDefList()->ReportHandler(item);
    return nullptr;
}

void TfrmReportManager::mailReport(const TReportItem &item, const std::function<void()> &run)
{
    TReportHandler *handler = handlerOf(item);
    if (!handler)
        return;
    // The attachment name comes from the tools, made from the report ID and a pattern.
    const QString fileName =
        FReportTools->GetAttachmentFileName(item.ReportID + QStringLiteral("_%d.pdf"));
    // Deletes the temporary file on every way out, including an exception from the run or the
    // mail.
    struct RemoveAfter
    {
        QString file;
        ~RemoveAfter() { QFile::remove(file); }
    } removeAfter{fileName};
    // The handler is told where to write before the run, so the mailed file is the one it
    // produces.
    handler->SetOutputFileName(fileName);
    run();
    // Nothing to send when the report did not run (its parameters were refused).
    if (QFile::exists(fileName))
        FReportTools->EmailReportFile(fileName, FEmailAddress, QStringLiteral("Report Attached"),
                                      QString());
}

void TfrmReportManager::ExecuteReport(TReportExecution action)
{
    TfrmHVReportDefPicker *picker = FActivePicker;
    TReportItem *item = picker ? picker->ActiveReportDef() : nullptr;
    TReportHandler *handler = item ? handlerOf(*item) : nullptr;
    if (!handler)
        return;
    // For the layout handler the report's saved options are loaded into FReportOptions before the
    // run; whether they were found is not checked.
    if (dynamic_cast<TReportHandlerFR *>(handler))
        FDataModule->LoadReportOptions(item->ReportID, *FReportOptions);
    if (action == TReportExecution::execEmail) {
        // FEmailAddress is empty here unless a keyed call set it, and the picker runs its active
        // report.
        mailReport(*item, [picker] { picker->ExecuteReport(TReportExecution::execEmail); });
        return;
    }
    if (action == TReportExecution::execExportPDF && !dynamic_cast<TReportHandlerFR *>(handler)) {
        // The layout handler asks for its own file; template handlers are told where to write.
        QString fileName = item->ReportName + QStringLiteral(".pdf");
        // The user may cancel the file dialog, and then nothing runs.
        if (!TdmReportTools::GetReportFileName(fileName))
            return;
        handler->SetOutputFileName(fileName);
    }
    picker->ExecuteReport(action);
}

bool TfrmReportManager::ExecuteReport(TReportExecution action, const QString &reportPage,
                                      const QString &reportName,
                                      TReportParameterValueList &parameters)
{
    // An unknown page gives no picker, so the error names the page.
    TfrmHVReportDefPicker *picker = Picker(FindReportPageByName(reportPage));
    if (!picker) {
        dialogs::Error(QStringLiteral("Report page not found: %1").arg(reportPage));
        return false;
    }
    const int row = picker->FindReport(reportName);
    if (row < 0) {
        dialogs::Error(QStringLiteral("Report not found: %1").arg(reportName));
        return false;
    }
    if (action == TReportExecution::execEmail) {
        // The named report is the one mailed, whatever the picker shows.
        mailReport(*picker->ReportDefList()->GetReportItem(row), [&] {
            // Captured by reference: the lambda runs only inside mailReport, while the parameters
            // still exist.
            picker->ExecuteReport(TReportExecution::execEmail, reportName, parameters);
        });
        // Returns true even when nothing was mailed because the report did not run.
        return true;
    }
    return picker->ExecuteReport(action, reportName, parameters);
}

bool TfrmReportManager::ExecuteReport(TReportExecution action, const QString &reportPage,
                                      const QString &reportName, const QString &keyName,
                                      const QVariant &keyValue, const QString &emailAddress)
{
    // The address is used for this call only; ClearAfter empties it on return or throw, so a later
    // toolbar email does not reuse it.
    FEmailAddress = emailAddress;
    const ClearAfter clearAddress{FEmailAddress};
    TReportParameterValueList values;
    // The key value goes in as text under the key's name, the only parameter passed.
    values.NewParameterValue(keyName, keyValue.toString());
    return ExecuteReport(action, reportPage, reportName, values);
}

void TfrmReportManager::ExecuteReport(const QString &reportPage, TReportExecution action,
                                      const QString &reportName, const QString &emailAddress,
                                      const QVariant &keyValue, const QString &keyName)
{
    // The same run with the arguments reordered; the result is dropped.
    ExecuteReport(action, reportPage, reportName, keyName, keyValue, emailAddress);
}

bool TfrmReportManager::PrintReport(const QString &reportPage, const QString &reportName,
                                    const QString &keyName, const QVariant &keyValue)
{
    // No address is given, so FEmailAddress is emptied again.
    return ExecuteReport(TReportExecution::execPrint, reportPage, reportName, keyName, keyValue);
}

bool TfrmReportManager::PreviewReport(const QString &reportPage, const QString &reportName,
                                      const QString &keyName, const QVariant &keyValue)
{
    return ExecuteReport(TReportExecution::execPreview, reportPage, reportName, keyName, keyValue);
}

bool TfrmReportManager::EmailReport(const QString &reportPage, const QString &reportName,
                                    const QString &keyName, const QVariant &keyValue,
                                    const QString &emailAddress)
{
    return ExecuteReport(TReportExecution::execEmail, reportPage, reportName, keyName, keyValue,
                         emailAddress);
}

void TfrmReportManager::ExecuteCustomReport(TReportExecution action)
{
    TReportItem *item = FActivePicker ? FActivePicker->ActiveReportDef() : nullptr;
    if (!item)
        return;
    // A report without saved options counts as one without a custom template.
    if (!FDataModule->LoadReportOptions(item->ReportID, *FReportOptions) ||
        !(FReportOptions->Options & roCustomTemplate)) {
        dialogs::Information(
            QStringLiteral("\"%1\" has no custom template. Choose Options, tick \"Use Custom "
                           "Template File\" and name the template file.")
                .arg(item->ReportName));
        return;
    }
    if (!CreateTemplateHandler) {
        dialogs::Information(QStringLiteral("Custom template reports are not available"));
        return;
    }
    // The handler is owned here and destroyed once the run returns.
    std::unique_ptr<TReportHandler> handler = CreateTemplateHandler(this, *FReportOptions);
    handler->ReportOptions().TemplateFile = FReportOptions->TemplateFile;
    // The template reads the report's own data: the data module of the report's page.
    if (TReportHandler *standard = handlerOf(*item))
        handler->SetDataModule(standard->DataModule());
    // When no loaded page holds the item, the template handler runs without a data module set.
    FActivePicker->ExecuteCustomReport(handler.get(), action);
}

void TfrmReportManager::RunTimeReport(TDataSet *dataSet, const QString &title, bool printPreview,
                                      bool printLandscape)
{
    // A new layout handler for each call, unrelated to any page, so the optional hook can set it
    // up before it runs.
    TReportHandlerFR handler(this);
    if (PrepareRunTimeHandler)
        PrepareRunTimeHandler(handler);
    handler.RunTimeReport(
        printPreview ? TReportExecution::execPreview : TReportExecution::execPrint, dataSet, title,
        printLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool TfrmReportManager::AllowTags(const QString &keyField) const
{
    // The key is stored uppercased, so the match ignores case: after SetTagSQL(sql, "StockNo"),
    // AllowTags("stockno") is true; with no tag SQL it is always false.
    return !sTagSQL.isEmpty() && keyField.toUpper() == sTagKey;
}

void TfrmReportManager::SetTagSQL(const QString &sql, const QString &tagKey)
{
    sTagSQL = sql;
    sTagKey = tagKey.toUpper();
}

void TfrmReportManager::bbEmailClick()
{
    // Email needs a screen context and a configured mail setup; otherwise the user is told why.
    if (TAppContext *context = ScreenContext();
        context && TdmReportOptions::IsEmailConfigured(context->Meta()))
        ExecuteReport(TReportExecution::execEmail);
    else
        dialogs::Information(
            QStringLiteral("EMail not yet configured - go to System Options to setup"));
}

void TfrmReportManager::bbPageSetupClick()
{
    TReportItem *item = FActivePicker ? FActivePicker->ActiveReportDef() : nullptr;
    TReportHandler *handler = item ? handlerOf(*item) : nullptr;
    if (!handler)
        return;
    if (dynamic_cast<TReportHandlerFR *>(handler)) {
        // The layout keeps its own page: the handler edits and saves it.
        handler->LoadPageSettings(*item);
        return;
    }
    // Without saved options the margins start from the handler's page settings.
    if (!FDataModule->LoadReportOptions(item->ReportID, *FReportOptions))
        FReportOptions->Margins = handler->LoadPageSettings(*item);
    QPrinter printer;
    const TReportMargins &margins = FReportOptions->Margins;
    // QMarginsF takes left, top, right, bottom, so the fields are named one by one.
    printer.setPageMargins(QMarginsF(margins.Left, margins.Top, margins.Right, margins.Bottom),
                           QPageLayout::Millimeter);
    QPageSetupDialog dialog(&printer, this);
    // A cancelled dialog leaves the saved options as they were.
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    const QMarginsF chosen = printer.pageLayout().margins(QPageLayout::Millimeter);
    // The printer chosen in the list is saved with the margins.
    FReportOptions->PrinterName = m_currentPrinter;
    // The braces fill TReportMargins in its declared field order, so a change to that order
    // changes which margin lands where.
    FReportOptions->Margins = {float(chosen.left()), float(chosen.right()), float(chosen.top()),
                               float(chosen.bottom())};
    // The list follows the saved printer only when saving succeeded.
    if (FDataModule->SaveReportOptions(item->ReportID, *FReportOptions))
        MakePrinterCurrent(FReportOptions->PrinterName);
}

void TfrmReportManager::MakePrinterCurrent(const QString &printerName)
{
    int index = m_printers->findText(printerName);
    // A name not in the list falls back to the system's default printer.
    if (index < 0)
        index = m_printers->findText(QPrinterInfo::defaultPrinterName());
    m_printers->setCurrentIndex(index);
    // When neither is found the index is -1, the list shows no selection and the current printer
    // is empty.
    m_currentPrinter = index >= 0 ? m_printers->itemText(index) : QString();
}

void TfrmReportManager::ReportPrintersChange(int index)
{
    m_currentPrinter = m_printers->itemText(index);
    TReportItem *item = FActivePicker ? FActivePicker->ActiveReportDef() : nullptr;
    TReportHandler *handler = item ? handlerOf(*item) : nullptr;
    // Only the layout handler is told of the choice at once; other reports keep a printer only
    // through Page Setup.
    if (auto *layoutHandler = dynamic_cast<TReportHandlerFR *>(handler))
        layoutHandler->ReportPrinter(*item, m_currentPrinter);
}

void TfrmReportManager::selectPrinterForReport(TfrmHVReportDefPicker *picker)
{
    TReportItem *item = picker->ActiveReportDef();
    TReportHandler *handler = item ? handlerOf(*item) : nullptr;
    QString printerName;
    if (dynamic_cast<TReportHandlerFR *>(handler)) {
        // The layout handler knows its own printer; an empty name is passed, and the answer
        // becomes the list's choice.
        printerName = handler->ReportPrinter(*item, QString());
    } else if (item) {
        TReportOptions options;
        // Other reports use the printer in their saved options; without them the name stays empty
        // and the default printer is shown.
        if (FDataModule->LoadReportOptions(item->ReportID, options))
            printerName = options.PrinterName;
    }
    MakePrinterCurrent(printerName);
}

void TPickerWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Handled here, so Enter never reaches a default push button; each window decides what
        // Enter runs.
        DefaultAction();
        return;
    case Qt::Key_Escape:
        // Goes through reject, so a window that overrides reject may refuse to close.
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TfrmReportManager::DefaultAction()
{
    // Enter previews the standard report.
    bPreviewClick();
}

// --- Process manager -----------------------------------------------------------------------

TfrmProcessManager::TfrmProcessManager(THVDataConnector *connector, QWidget *parent)
    : TPickerWindow(parent)
    , m_connector(connector)
    , m_progress(new QProgressBar(this))
    , m_status(new QLabel(this))
    , m_close(new QPushButton(QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("Processes"));
    setObjectName(QStringLiteral("frmProcessManager"));
    m_toolbar->addAction(QStringLiteral("Execute"), this, &TfrmProcessManager::tbxExecuteClick)
        ->setObjectName(QStringLiteral("tbxExecute"));
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_close->setObjectName(QStringLiteral("tbxClose"));
    // Kept from being the default button, so focus on it does not let Enter close the window.
    m_close->setAutoDefault(false);
    // Close is disabled while a process runs, so accept is reached only when idle.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_status);
    bottom->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_pages.Panel(this), 1);
    layout->addLayout(bottom);
    // Starts inactive: Close enabled, the bar empty, the toolbar off until a picker with reports
    // is active.
    setPhase(Phase::Inactive);
    resize(640, 420);
}

TfrmProcessManager::~TfrmProcessManager() = default;

void TfrmProcessManager::ShowMyself(const QString &reportPage, int reportIdx)
{
    SetActiveReport(reportPage, reportIdx);
    ExecModal(*this);
}

void TfrmProcessManager::pcReportsChange()
{
    TPickerWindow::pcReportsChange();
    // While a process runs, a page change must not turn the toolbar back on.
    if (FProcessActive)
        m_toolbar->setEnabled(false);
}

QString TfrmProcessManager::Status() const
{
    return m_status->text();
}

void TfrmProcessManager::setPhase(Phase phase)
{
    // Only the running phase counts as active; Complete and Inactive both allow closing and a new
    // run.
    FProcessActive = phase == Phase::Running;
    m_close->setEnabled(!FProcessActive);
    m_toolbar->setEnabled(!FProcessActive && TPickerPages::HasReports(FActivePicker));
    m_progress->setMaximum(FProcessActive ? 0 : 100); // no maximum: the busy display
    // Complete shows a full bar; every other phase shows it empty.
    m_progress->setValue(phase == Phase::Complete ? 100 : 0);
    switch (phase) {
    case Phase::Running:
        // The cursor pushed here is never popped by setPhase: AfterExecute and the error path pop
        // it, one for each push.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_status->setText(QStringLiteral("Status: Processing"));
        break;
    case Phase::Complete:
        m_status->setText(QStringLiteral("Status: Complete"));
        break;
    case Phase::Inactive:
        m_status->setText(QStringLiteral("Status: Inactive"));
        break;
    }
}

void TfrmProcessManager::tbxExecuteClick()
{
    TReportItem *item = FActivePicker ? FActivePicker->ActiveReportDef() : nullptr;
    // The handler comes from the active picker's own list rather than from a scan of every page.
    TReportHandler *handler = item ? FActivePicker->ReportDefList()->ReportHandler(*item) : nullptr;
    // A second run cannot start while one is active.
    if (!handler || FProcessActive)
        return;
    // The phase changes only when the handler reports its start and end; a run that never calls
    // them leaves the window in its current phase.
    handler->BeforeExecute = [this](QObject *) { setPhase(Phase::Running); };
    handler->AfterExecute = [this](QObject *) {
        // Popped before the phase turns Complete, pairing the push made when Running began.
        QApplication::restoreOverrideCursor();
        setPhase(Phase::Complete);
    };
    // The handler serves other windows too: it forgets this one after the run.
    struct Unbind
    {
        TReportHandler *handler;
        ~Unbind()
        {
            // Runs on a normal return and when an exception leaves the try block, so the callbacks
            // never outlive this call.
            handler->BeforeExecute = {};
            handler->AfterExecute = {};
        }
    } unbind{handler};
    try {
        FActivePicker->ExecuteReport(TReportExecution::execProcess);
    } catch (const std::exception &error) {
        // Active means Running began and AfterExecute did not end it, so one wait cursor is still
        // pushed.
        if (FProcessActive)
            QApplication::restoreOverrideCursor();
        // Back to inactive, so Close and the toolbar work again whatever the error was.
        setPhase(Phase::Inactive);
        // A row the database refuses is the user's to mend; anything else is a fault.
        if (m_connector && m_connector->IsNativeDBSQLCode(error, kConstraintViolation)) {
            // The database's message is shown as it stands.
            dialogs::Error(QString::fromUtf8(error.what()));
            return;
        }
        // Rethrown after the window is reset; the callbacks are still cleared as the guard
        // unwinds.
        throw;
    }
}

void TfrmProcessManager::keyPressEvent(QKeyEvent *event)
{
    // Every key is ignored, Enter and Escape among them.
    if (FProcessActive)
        return; // nothing closes or starts while a process runs
    TPickerWindow::keyPressEvent(event);
}

void TfrmProcessManager::DefaultAction()
{
    tbxExecuteClick();
}

// QDialog's close from the title bar also goes through reject, so this guard holds the window open
// for every kind of close.
void TfrmProcessManager::reject()
{
    // The window stays while a process runs.
    if (!FProcessActive)
        QDialog::reject();
}

} // namespace corvane
