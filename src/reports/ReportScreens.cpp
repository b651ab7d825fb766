/*
 * Connects the report engine's screen hooks to Qt windows. Preview opens a modal preview window,
 * Print hands off to PrintReport, and page settings round-trip the layout through a page set-up
 * dialog.
 */
#include "reports/ReportScreens.h"

#include "reports/ReportPreview.h"
#include "reports/ReportPrinting.h"

#include <QPageSetupDialog>
#include <QPrinter>

namespace corvane {

void TWidgetReportScreens::Preview(std::vector<TRenderedPage> pages, const TReportLayout &layout)
{
    TfrmReportPreview preview(std::move(pages), layout);
    preview.exec();
}

void TWidgetReportScreens::Print(std::vector<TRenderedPage> pages, const TReportLayout &layout)
{
    // PrintReport's result, false on a cancel or a print error, is not passed on.
    PrintReport(pages, layout);
}

bool TWidgetReportScreens::EditPageSettings(TReportLayout &layout)
{
    QPrinter printer;
    printer.setPageLayout(
        QPageLayout(QPageSize(layout.pageSize, QPageSize::Millimeter),
                    layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    layout.margins, QPageLayout::Millimeter));
    QPageSetupDialog dialog(&printer);
    // On cancel the layout is left untouched; on accept, the size, orientation and margins are
    // read back in millimetres, the units they were set in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QPageLayout chosen = printer.pageLayout();
    layout.pageSize = chosen.pageSize().size(QPageSize::Millimeter);
    layout.landscape = chosen.orientation() == QPageLayout::Landscape;
    layout.margins = chosen.margins(QPageLayout::Millimeter);
    return true;
}

} // namespace corvane
