#include "reports/ReportManager.h"

#include "forms/BaseForms.h"
#include "platform/Dialogs.h"
#include "reports/ParameterGrid.h"
#include "reports/ReportData.h"
#include "reports/ReportHandlerFR.h"
#include "reports/ReportOptionsForm.h"
#include "reports/ReportPicker.h"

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
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace corvane {

namespace {

const char *const kPageNameProperty = "reportPage";

// Clears a value when the scope ends, whatever way it ends.
struct ClearAfter
{
    QString &value;
    ~ClearAfter() { value.clear(); }
};

} // namespace

TfrmReportManager::TfrmReportManager(THVDataConnector *connector, QWidget *parent)
    : QDialog(parent)
    , FDataModule(std::make_unique<TdmReportOptions>(connector))
    , FReportOptions(std::make_unique<TReportOptions>())
    , FReportTools(std::make_unique<TdmReportTools>())
    , m_pages(new QStackedWidget(this))
    , m_categories(new QListWidget(this))
    , m_toolbar(new QToolBar(this))
    , m_printers(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Reports"));
    setObjectName(QStringLiteral("frmReportManager"));
    m_pages->setObjectName(QStringLiteral("pcReports"));
    m_categories->setObjectName(QStringLiteral("CategoryList"));
    m_toolbar->setObjectName(QStringLiteral("pnlButtons"));
    m_printers->setObjectName(QStringLiteral("ReportPrinters"));

    auto addButton = [this](const QString &name, const QString &text, auto slot) {
        auto *action = m_toolbar->addAction(text, this, slot);
        action->setObjectName(name);
        return action;
    };
    QAction *preview = addButton(QStringLiteral("tbxPreviewDefault"), QStringLiteral("Preview"),
                                 &TfrmReportManager::bPreviewClick);
    auto *previewMenu = new QMenu(this);
    previewMenu->addAction(QStringLiteral("Preview Standard Report"), this,
                           &TfrmReportManager::bPreviewClick)
        ->setObjectName(QStringLiteral("bPreview"));
    previewMenu->addAction(QStringLiteral("Preview Custom Report"), this,
                           [this] { ExecuteCustomReport(TReportExecution::execPreview); })
        ->setObjectName(QStringLiteral("tbxPreviewCustom"));
    preview->setMenu(previewMenu);
    QAction *print = addButton(QStringLiteral("tbxPrintDefault"), QStringLiteral("&Print"),
                               &TfrmReportManager::bPrintClick);
    auto *printMenu = new QMenu(this);
    printMenu->addAction(QStringLiteral("Print Standard Report"), this,
                         &TfrmReportManager::bPrintClick)
        ->setObjectName(QStringLiteral("bPrint"));
    printMenu->addAction(QStringLiteral("Print Custom Report"), this,
                         [this] { ExecuteCustomReport(TReportExecution::execPrint); })
        ->setObjectName(QStringLiteral("tbxPrintCustom"));
    print->setMenu(printMenu);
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
    options->setVisible(false);

    for (const QString &name : QPrinterInfo::availablePrinterNames())
        m_printers->addItem(name);
    MakePrinterCurrent(QString());
    connect(m_printers, &QComboBox::activated, this, &TfrmReportManager::ReportPrintersChange);
    connect(m_categories, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { CategoryListClick(m_categories->row(item)); });
    connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != m_pages->currentIndex())
            CategoryListClick(row);
    });

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *categoriesLabel = new QLabel(QStringLiteral("Categories"), left);
    categoriesLabel->setBuddy(m_categories);
    leftLayout->addWidget(categoriesLabel);
    leftLayout->addWidget(m_categories);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(1, 1);

    auto *bottom = new QHBoxLayout;
    auto *printerLabel = new QLabel(QStringLiteral("Assigned Printer"), this);
    printerLabel->setBuddy(m_printers);
    bottom->addWidget(printerLabel);
    bottom->addWidget(m_printers, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolbar);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    setTabOrder(m_categories, m_pages);
    setTabOrder(m_pages, m_printers);
    m_toolbar->setEnabled(false);
    resize(720, 460);

    TReportManagerLink::Register(this);
}

TfrmReportManager::~TfrmReportManager()
{
    if (TReportManagerLink::Instance() == this)
        TReportManagerLink::Register(nullptr);
    UnLoadAllReportPages();
}

int TfrmReportManager::LoadReportPage(TfrmHVReportDefPicker *reportForm, const QString &reportPage)
{
    FActivePicker = reportForm;
    reportForm->OnSelectReport = [this](TfrmHVReportDefPicker *picker) {
        selectPrinterForReport(picker);
    };
    reportForm->setProperty(kPageNameProperty, reportPage);
    const int index = m_pages->addWidget(reportForm);
    m_categories->addItem(reportForm->windowTitle());
    reportForm->show();
    return index;
}

void TfrmReportManager::UnLoadReportPage(int pageIdx)
{
    TfrmHVReportDefPicker *picker = Picker(pageIdx);
    if (!picker)
        return;
    picker->OnSelectReport = {};
    m_pages->removeWidget(picker);
    picker->hide();
    picker->setParent(nullptr);
    delete m_categories->takeItem(pageIdx);
    if (!m_changeSuspended)
        pcReportsChange();
}

void TfrmReportManager::UnLoadReportPage(const QString &reportPage)
{
    const int index = FindReportPageByName(reportPage);
    if (index >= 0)
        UnLoadReportPage(index);
}

void TfrmReportManager::UnLoadAllReportPages()
{
    m_changeSuspended = true;
    for (int index = PageCount() - 1; index >= 0; --index)
        UnLoadReportPage(index);
    m_changeSuspended = false;
    pcReportsChange();
}

int TfrmReportManager::FindReportPageByName(const QString &reportPage) const
{
    for (int index = 0; index < PageCount(); ++index)
        if (Picker(index)->property(kPageNameProperty).toString().compare(
                reportPage, Qt::CaseInsensitive) == 0)
            return index;
    return -1;
}

int TfrmReportManager::PageCount() const
{
    return m_pages->count();
}

TfrmHVReportDefPicker *TfrmReportManager::Picker(int pageIdx) const
{
    return qobject_cast<TfrmHVReportDefPicker *>(m_pages->widget(pageIdx));
}

QStringList TfrmReportManager::ReportNameList(const QString &reportPage) const
{
    QStringList names;
    if (TfrmHVReportDefPicker *picker = Picker(FindReportPageByName(reportPage)))
        for (int row = 0; row < picker->ReportList()->count(); ++row)
            names.append(picker->ReportList()->item(row)->text());
    return names;
}

void TfrmReportManager::SetActiveReport(const QString &reportPage, int reportIdx)
{
    const int index = FindReportPageByName(reportPage);
    TfrmHVReportDefPicker *picker = Picker(index >= 0 ? index : 0);
    if (!picker)
        return;
    {
        const QSignalBlocker blocker(m_categories);
        m_categories->setCurrentRow(index);
        if (index < 0)
            m_categories->clearSelection();
    }
    m_pages->setCurrentWidget(picker);
    FActivePicker = picker;
    picker->SelectReport(reportIdx);
    m_toolbar->setEnabled(picker->ReportList()->count() > 0);
}

void TfrmReportManager::ShowMyself(const QString &reportPage, int reportIndex)
{
    SetActiveReport(reportPage, reportIndex);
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
    const QString fileName = FReportTools->GetAttachmentFileName(item.ReportID
                                                                 + QStringLiteral("_%d.pdf"));
    struct RemoveAfter
    {
        QString file;
        ~RemoveAfter() { QFile::remove(file); }
    } removeAfter{fileName};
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
    if (dynamic_cast<TReportHandlerFR *>(handler))
        FDataModule->LoadReportOptions(item->ReportID, *FReportOptions);
    if (action == TReportExecution::execEmail) {
        mailReport(*item, [picker] { picker->ExecuteReport(TReportExecution::execEmail); });
        return;
    }
    if (action == TReportExecution::execExportPDF && !dynamic_cast<TReportHandlerFR *>(handler)) {
        // The layout handler asks for its own file; template handlers are told where to write.
        QString fileName = item->ReportName + QStringLiteral(".pdf");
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
            picker->ExecuteReport(TReportExecution::execEmail, reportName, parameters);
        });
        return true;
    }
    return picker->ExecuteReport(action, reportName, parameters);
}

bool TfrmReportManager::ExecuteReport(TReportExecution action, const QString &reportPage,
                                      const QString &reportName, const QString &keyName,
                                      const QVariant &keyValue, const QString &emailAddress)
{
    FEmailAddress = emailAddress;
    const ClearAfter clearAddress{FEmailAddress};
    TReportParameterValueList values;
    values.NewParameterValue(keyName, keyValue.toString());
    return ExecuteReport(action, reportPage, reportName, values);
}

void TfrmReportManager::ExecuteReport(const QString &reportPage, TReportExecution action,
                                      const QString &reportName, const QString &emailAddress,
                                      const QVariant &keyValue, const QString &keyName)
{
    ExecuteReport(action, reportPage, reportName, keyName, keyValue, emailAddress);
}

bool TfrmReportManager::PrintReport(const QString &reportPage, const QString &reportName,
                                    const QString &keyName, const QVariant &keyValue)
{
    return ExecuteReport(TReportExecution::execPrint, reportPage, reportName, keyName, keyValue);
}

bool TfrmReportManager::PreviewReport(const QString &reportPage, const QString &reportName,
                                      const QString &keyName, const QVariant &keyValue)
{
    return ExecuteReport(TReportExecution::execPreview, reportPage, reportName, keyName,
                         keyValue);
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
    if (!item || !FDataModule->LoadReportOptions(item->ReportID, *FReportOptions))
        return;
    if (!CreateTemplateHandler) {
        dialogs::Information(QStringLiteral("Custom template reports are not available"));
        return;
    }
    std::unique_ptr<TReportHandler> handler = CreateTemplateHandler(this, *FReportOptions);
    handler->ReportOptions().TemplateFile = FReportOptions->TemplateFile;
    FActivePicker->ExecuteCustomReport(handler.get(), action);
}

void TfrmReportManager::RunTimeReport(TDataSet *dataSet, const QString &title, bool printPreview,
                                      bool printLandscape)
{
    TReportHandlerFR handler(this);
    if (PrepareRunTimeHandler)
        PrepareRunTimeHandler(handler);
    handler.RunTimeReport(printPreview ? TReportExecution::execPreview
                                       : TReportExecution::execPrint,
                          dataSet, title,
                          printLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool TfrmReportManager::AllowTags(const QString &keyField) const
{
    return !sTagSQL.isEmpty() && keyField.toUpper() == sTagKey;
}

void TfrmReportManager::SetTagSQL(const QString &sql, const QString &tagKey)
{
    sTagSQL = sql;
    sTagKey = tagKey.toUpper();
}

void TfrmReportManager::bbEmailClick()
{
    if (TdmReportOptions::IsEmailConfigured())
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
    if (!FDataModule->LoadReportOptions(item->ReportID, *FReportOptions))
        FReportOptions->Margins = handler->LoadPageSettings(*item);
    QPrinter printer;
    const TReportMargins &margins = FReportOptions->Margins;
    printer.setPageMargins(QMarginsF(margins.Left, margins.Top, margins.Right, margins.Bottom),
                           QPageLayout::Millimeter);
    QPageSetupDialog dialog(&printer, this);
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    const QMarginsF chosen = printer.pageLayout().margins(QPageLayout::Millimeter);
    FReportOptions->PrinterName = m_currentPrinter;
    FReportOptions->Margins = {float(chosen.left()), float(chosen.right()), float(chosen.top()),
                               float(chosen.bottom())};
    if (FDataModule->SaveReportOptions(item->ReportID, *FReportOptions))
        MakePrinterCurrent(FReportOptions->PrinterName);
}

void TfrmReportManager::MakePrinterCurrent(const QString &printerName)
{
    int index = m_printers->findText(printerName);
    if (index < 0)
        index = m_printers->findText(QPrinterInfo::defaultPrinterName());
    m_printers->setCurrentIndex(index);
    m_currentPrinter = index >= 0 ? m_printers->itemText(index) : QString();
}

void TfrmReportManager::ReportPrintersChange(int index)
{
    m_currentPrinter = m_printers->itemText(index);
    TReportItem *item = FActivePicker ? FActivePicker->ActiveReportDef() : nullptr;
    TReportHandler *handler = item ? handlerOf(*item) : nullptr;
    if (auto *layoutHandler = dynamic_cast<TReportHandlerFR *>(handler))
        layoutHandler->ReportPrinter(*item, m_currentPrinter);
}

void TfrmReportManager::selectPrinterForReport(TfrmHVReportDefPicker *picker)
{
    TReportItem *item = picker->ActiveReportDef();
    TReportHandler *handler = item ? handlerOf(*item) : nullptr;
    QString printerName;
    if (dynamic_cast<TReportHandlerFR *>(handler)) {
        printerName = handler->ReportPrinter(*item, QString());
    } else if (item) {
        TReportOptions options;
        if (FDataModule->LoadReportOptions(item->ReportID, options))
            printerName = options.PrinterName;
    }
    MakePrinterCurrent(printerName);
}

void TfrmReportManager::CategoryListClick(int row)
{
    if (row < 0 || row >= PageCount())
        return;
    m_pages->setCurrentIndex(row);
    pcReportsChange();
}

void TfrmReportManager::pcReportsChange()
{
    FActivePicker = Picker(m_pages->currentIndex());
    const bool hasReports = FActivePicker && FActivePicker->ReportList()->count() > 0;
    if (hasReports) {
        if (FActivePicker->ReportList()->currentRow() < 0)
            FActivePicker->SelectReport(0);
        else
            FActivePicker->ReportListClick();
    }
    {
        const QSignalBlocker blocker(m_categories);
        m_categories->setCurrentRow(m_pages->currentIndex());
    }
    m_toolbar->setEnabled(hasReports);
}

void TfrmReportManager::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        bPreviewClick();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TfrmReportManager::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_pages->currentIndex() < 0 && PageCount() > 0)
        m_pages->setCurrentIndex(0);
    pcReportsChange();
    if (FActivePicker)
        FActivePicker->ReportList()->setFocus();
}

} // namespace corvane
