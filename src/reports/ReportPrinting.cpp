/*
 * Picks the printer a report should go to, sets a QPrinter to the layout's paper, and drives
 * printing through the print dialog. PrintReport asks the current TReportPrinterService for the
 * installed and default printers and passes them to ChooseReportPrinter. It shows that function's
 * message as a warning, preselects its printer, applies SetUpReportPrinter and then shows the
 * dialog. Printing to a file paints the pages directly; otherwise the pages in the dialog's range
 * go to PrintPages with the chosen printer and copy count. Tests swap the service through Install,
 * and Current reads it on every call.
 */
#include "reports/ReportPrinting.h"

#include "platform/Dialogs.h"
#include "reportengine/PrintQueues.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace corvane {

namespace {

// Set by Install and read by Current; null means the built-in print-system service.
TReportPrinterService *g_installed = nullptr;

} // namespace

TPrinterChoice ChooseReportPrinter(const QString &layoutPrinter, const QStringList &installed,
                                   const QString &defaultPrinter)
{
    const auto find = [&installed](const QString &name) {
        return MatchPrinterName(installed, name);
    };
    // The default as the print system spells it; failing that, the first printer there is.
    QString fallback = find(defaultPrinter);
    // When the default is not installed or none is set, installed.value(0) gives the first
    // printer, or an empty string when the list is empty.
    if (fallback.isEmpty())
        fallback = installed.value(0);
    if (layoutPrinter.trimmed().isEmpty())
        return {fallback, {}};
    if (const QString found = find(layoutPrinter.trimmed()); !found.isEmpty())
        return {found, {}};
    const QString missing =
        QStringLiteral("The printer \"%1\" that this report prints on is not installed on this "
                       "computer.")
            .arg(layoutPrinter.trimmed());
    if (fallback.isEmpty())
        return {{},
                missing + QStringLiteral(" No other printer is installed either: the print "
                                         "dialog offers what it can, or save the report as PDF.")};
    // Tells the message which fallback was used. Example: installed {"A","B"} and no default set:
    // find("") is empty and fallback is "A", so "A" != "" and the message names the first printer
    // "A".
    const bool isDefault = fallback == find(defaultPrinter);
    return {fallback,
            missing + QStringLiteral(" The report goes to the %1 printer \"%2\" unless "
                                     "you choose another in the print dialog.")
                          .arg(isDefault ? QStringLiteral("default") : QStringLiteral("first"),
                               fallback)};
}

void SetUpReportPrinter(QPrinter &printer, const TReportLayout &layout)
{
    // The layout places everything on the whole sheet, at its own size.
    const bool landscape = !layout.sheet && layout.landscape;
    // A sheet of labels is always set up portrait at the sheet's own size; the layout's landscape
    // flag applies only to plain pages.
    const QSizeF paper = layout.sheet ? layout.sheet->size : layout.pageSize;
    QPageLayout page(QPageSize(paper, QPageSize::Millimeter),
                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Full-page mode with zero margins makes the layout's millimetre coordinates start at the
    // paper's corner.
    page.setMode(QPageLayout::FullPageMode);
    printer.setPageLayout(page);
    printer.setFullPage(true);
    printer.setDocName(layout.title);
}

QStringList TReportPrinterService::InstalledPrinters() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString TReportPrinterService::DefaultPrinter() const
{
    return QPrinterInfo::defaultPrinterName();
}

bool TReportPrinterService::ExecPrintDialog(QPrinter &printer, const TPrinterChoice &,
                                            QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TReportPrinterService::Install(TReportPrinterService *service)
{
    g_installed = service;
}

TReportPrinterService &TReportPrinterService::Current()
{
    static TReportPrinterService printSystem;
    // Uses the installed service when there is one; otherwise it uses the function-local one,
    // built on the first call, which asks QPrinterInfo.
    return g_installed ? *g_installed : printSystem;
}

bool PrintReport(const std::vector<TRenderedPage> &pages, const TReportLayout &layout,
                 QWidget *parent)
{
    TReportPrinterService &service = TReportPrinterService::Current();
    const TPrinterChoice choice =
        ChooseReportPrinter(layout.printer, service.InstalledPrinters(), service.DefaultPrinter());
    if (!choice.message.isEmpty())
        dialogs::Warning(choice.message, QStringLiteral("Print"));
    QPrinter printer(QPrinter::HighResolution);
    if (!choice.printer.isEmpty())
        printer.setPrinterName(choice.printer);
    // After the printer, whose own default paper it would otherwise keep.
    SetUpReportPrinter(printer, layout);
    if (!service.ExecPrintDialog(printer, choice, parent))
        return false;
    // A file name set in the dialog means print-to-file: the pages are painted straight onto this
    // printer instead of going through PrintPages.
    if (!printer.outputFileName().isEmpty()) {
        // Printed to a file from the dialog.
        printer.setFullPage(true);
        PaintReportPages(printer, pages);
        return true;
    }
    // A printer gets the report as PDF on the layout's own paper, unscaled, through the print
    // system: the pages chosen in the dialog, as many copies as asked for.
    std::vector<TRenderedPage> chosen;
    for (std::size_t at = 0; at < pages.size(); ++at) {
        const int sheet = int(at) + 1; // as the dialog counts them, whatever the page shows
        // Example: five pages and a dialog range of 2 to 3: at 1 and 2 (sheets 2 and 3) are kept.
        // A toPage of 0 leaves the range open to the last page, and any other range kind keeps
        // every page.
        if (printer.printRange() != QPrinter::PageRange ||
            (sheet >= printer.fromPage() && (printer.toPage() == 0 || sheet <= printer.toPage())))
            chosen.push_back(pages[at]);
    }
    try {
        // A copy count below 1 is raised to 1. An EPrinting thrown here is shown to the user and
        // returned as false, the same as a cancel.
        PrintPages(chosen, layout, printer.printerName(), std::max(1, printer.copyCount()));
    } catch (const EPrinting &error) {
        dialogs::Error(error.message(), QStringLiteral("Print"));
        return false;
    }
    return true;
}

} // namespace corvane
