/*
 * Two report benchmarks that each print one line of results to stdout. runReportPdf builds a
 * runtime report over up to 50,000 patients and times the engine laying out and painting every
 * page to PDF, sampling resident memory at the 100th and 1,000th page. It then lays the same pages
 * out into memory, times only painting them with a plain QPainter, and prints the ratio.
 * runReportBarcodes times an inline one-band layout with and without a barcode element over up to
 * 2,000 patients, taking the median of three runs for each.
 */
#include "ReportScenario.h"

#include "data/Query.h"
#include "reportengine/ReportEngine.h"
#include "reportengine/ReportHandlerFR.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace corvane::bench {

double residentMegabytes();

void runReportPdf(SqliteConnection &connection, const QString &templatePath)
{
    TZQuery patients(&connection);
    patients.SetSQL(QStringLiteral("select PATIENT_ID, SURNAME, FIRSTNAME, ST_ADDRES1, ST_SUBURB, "
                                   "PHONE1 from PATIENTS order by SURNAME, FIRSTNAME limit 50000"));
    patients.Open();
    TReportLayout layout = TReportLayout::LoadFile(templatePath);
    TReportHandlerFR::BuildRunTimeReport(layout, patients, QStringLiteral("DATA"),
                                         QStringLiteral("Patients"));
    // Both PDFs go into this temporary directory, which QTemporaryDir removes with its contents
    // when it goes out of scope.
    QTemporaryDir folder;

    // The whole run: laying out and painting page after page.
    double rss100 = 0, rss1000 = 0;
    int pages = 0;
    QElapsedTimer timer;
    timer.start();
    {
        TReportEngine engine(layout);
        engine.BindDataSet(QStringLiteral("DATA"), &patients);
        QPdfWriter writer(folder.filePath(QStringLiteral("ours.pdf")));
        writer.setResolution(300);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        TPagePainter painter(writer);
        engine.Run([&](const TRenderedPage &page) {
            painter(page);
            ++pages;
            if (pages == 100)
                rss100 = residentMegabytes();
            if (pages == 1000)
                rss1000 = residentMegabytes();
        });
        painter.Finish();
    }
    // With fewer than 1,000 pages, the second sample is taken at the end instead.
    if (rss1000 == 0) // fewer than 1,000 pages: the memory at the end
        rss1000 = residentMegabytes();
    const double ours = double(timer.nsecsElapsed()) / 1e6;

    // The same pages laid out beforehand, then only painted.
    std::vector<TRenderedPage> laidOut;
    {
        TReportEngine engine(layout);
        engine.BindDataSet(QStringLiteral("DATA"), &patients);
        // Each page is copied into the vector, so the layout work falls outside the second timing.
        engine.Run([&](const TRenderedPage &page) { laidOut.push_back(page); });
    }
    // Restarted after the layout, so only painting is measured from here.
    timer.restart();
    {
        QPdfWriter writer(folder.filePath(QStringLiteral("raw.pdf")));
        writer.setResolution(300);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QPainter painter;
        for (std::size_t i = 0; i < laidOut.size(); ++i) {
            // The page size is set before begin for the first page and before newPage for later
            // ones, so each page takes its own size.
            writer.setPageSize(QPageSize(laidOut[i].size, QPageSize::Millimeter));
            if (i == 0)
                painter.begin(&writer);
            else
                writer.newPage();
            PaintReportPage(painter, laidOut[i]);
        }
        painter.end();
    }
    const double raw = double(timer.nsecsElapsed()) / 1e6;
    // Growth example: 120 MB at page 100 and 150 MB at the end print 25%. 2,000 pages in 4,000 ms
    // print 500 pages per second.
    std::printf("report-pdf pages=%d pages_per_s=%.0f rss_100_mb=%.1f rss_last_mb=%.1f "
                "rss_growth=%.0f%% ours_ms=%.0f raw_paint_ms=%.0f ratio=%.2f\n",
                pages, pages / (ours / 1000), rss100, rss1000,
                rss100 > 0 && rss1000 > 0 ? (rss1000 / rss100 - 1) * 100 : 0.0, ours, raw,
                raw > 0 ? ours / raw : 0.0);
    std::fflush(stdout);
}

namespace {

// The milliseconds a page takes to lay out and write to PDF, the median of three runs.
double millisecondsPerPage(TDataSet &rows, const QString &barcode, const QString &pdf, int *pages)
{
    // The barcode argument replaces %1, so an empty one gives the plain layout.
    QByteArray xml = QStringLiteral(R"(<report title="Patients">
  <page width="210" height="297" left-margin="10" top-margin="10" right-margin="10" bottom-margin="10"/>
  <band type="MasterData" height="27.5" dataset="DATA">
    <text width="100" height="6" size="11" bold="true">[DATA."SURNAME"], [DATA."FIRSTNAME"]</text>
    <text top="7" width="100" height="5">[DATA."ST_ADDRES1"]</text>
    <text top="12" width="100" height="5">[DATA."ST_SUBURB"]</text>
    <text top="17" width="100" height="5">[DATA."PHONE1"]</text>
    %1
  </band>
</report>)")
                         .arg(barcode)
                         .toUtf8();
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    const TReportLayout layout = TReportLayout::Load(buffer);
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        TReportEngine engine(layout);
        engine.BindDataSet(QStringLiteral("DATA"), &rows);
        QElapsedTimer timer;
        timer.start();
        *pages = WriteReportPdf(engine, pdf);
        // Dividing by at least 1 keeps a run that wrote no pages from dividing by zero.
        runs.push_back(double(timer.nsecsElapsed()) / 1e6 / std::max(*pages, 1));
    }
    std::sort(runs.begin(), runs.end());
    // After sorting three runs, the middle one is the median. *pages holds the count from the last
    // run.
    return runs[1];
}

} // namespace

void runReportBarcodes(SqliteConnection &connection)
{
    TZQuery patients(&connection);
    patients.SetSQL(QStringLiteral("select PATIENT_ID, SURNAME, FIRSTNAME, ST_ADDRES1, ST_SUBURB, "
                                   "PHONE1 from PATIENTS order by SURNAME, FIRSTNAME limit 2000"));
    patients.Open();
    QTemporaryDir folder;
    int pages = 0;
    // Both layouts read the same open dataset, one after the other.
    const double plain =
        millisecondsPerPage(patients, {}, folder.filePath(QStringLiteral("plain.pdf")), &pages);
    const double coded = millisecondsPerPage(
        patients,
        QStringLiteral(R"(<barcode left="110" width="75" height="22" type="code128" )"
                       R"(text="RX[DATA.&quot;PATIENT_ID&quot;]"/>)"),
        folder.filePath(QStringLiteral("coded.pdf")), &pages);
    std::printf("report-pdf-barcode pages=%d plain_ms_per_page=%.3f barcode_ms_per_page=%.3f "
                "ratio=%.2f\n",
                pages, plain, coded, plain > 0 ? coded / plain : 0.0);
    std::fflush(stdout);
}

} // namespace corvane::bench
