#pragma once

#include <QString>

namespace corvane {
class SqliteConnection;
}

namespace corvane::bench {

// A list report of up to 50,000 patients written to PDF: prints pages per second, resident
// memory after 100 pages and after 1,000 (or the last), and the whole run against painting the same
// laid-out pages straight onto a PDF writer.
void runReportPdf(SqliteConnection &connection, const QString &templatePath);

// Pages of ten patients written to PDF, with and without a Code 128 barcode on every row: prints
// the milliseconds a page takes each way and their ratio.
void runReportBarcodes(SqliteConnection &connection);

} // namespace corvane::bench
