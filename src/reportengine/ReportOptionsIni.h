#pragma once

#include <QString>

namespace corvane {

struct TReportItem;
class TReportOptions;

// A report's options kept in an INI file instead of the database: the section is the item's
// ReportNameID, with the keys TemplateSections (comma text), PrinterName, Orientation,
// ReportOptions and PageMargins (top, left, right, bottom).
//
// Loading sets the template file to the item's file name and reads the rest of the section
// (margins "0,0,0,0" when absent); it returns whether the section was there. A malformed value
// raises EConvertError and leaves reportOptions as it was.
bool LoadReportOptionsIni(const TReportItem &reportDef, const QString &reportFile,
                          TReportOptions &reportOptions);
// Writes the item's section afresh, keeping every other line of the file; the file is replaced
// whole or not at all. an Exception, in words,, when it cannot be written.
void SaveReportOptionsIni(const TReportItem &reportDef, const QString &reportFile,
                          const TReportOptions &reportOptions);

} // namespace corvane
