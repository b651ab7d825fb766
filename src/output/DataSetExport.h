#pragma once

#include <QString>

namespace corvane {

class TDataSet;

enum class TExportType {
    etCsv,
    etHtml,
    etWord,
    etExcel,
    etText,
    etRtf,
    etTab,
    etDif,
    etSylk,
    etClipboard,
};

enum class TExportResult { erOk, erInvalidFileName, erFileExists, erNoDataSet, erGeneral };

// Writes the visible data fields of a dataset, every record from the first, to a file in one
// of the formats spreadsheets and word processors read, or to the clipboard. Column titles are
// the fields' display names. The dataset is opened when it is closed and its current record is
// kept. The file appears only once it is complete: a failed export leaves no partial file and
// an existing file untouched.
class TDataSetExport
{
public:
    TDataSet *DataSet = nullptr;
    TExportType ExportType = TExportType::etCsv;
    QString FileName;
    // How date, time and date-time values are written (as QDate::toString takes them).
    QString DateFormat = QStringLiteral("d/MM/yyyy");
    QString TimeFormat = QStringLiteral("h:mm AP");
    QString DateTimeFormat = QStringLiteral("h:mm AP d/MM/yyyy");
    // An existing file is refused (erFileExists) unless this is set.
    bool AllowOverwrite = false;
    // Heading of HTML, Word and RTF documents and name of the Excel sheet, when set.
    QString Title;

    // The name of a format as the export dialog lists it, and its file dialog filter
    // ("Comma-Separated Text (*.csv)"; empty for the clipboard).
    static QString TypeName(TExportType type);
    static QString FileFilter(TExportType type);
    // The message for a result; empty for erOk.
    static QString ResultText(TExportResult result);

    TExportResult Execute();
    // What went wrong when Execute returned erGeneral (the dataset's or the file's error).
    QString ErrorDetail() const { return m_errorDetail; }

    // The records as tab-separated lines under a line of titles, as Execute puts them on the
    // clipboard. Throws the dataset's exceptions; empty without a dataset.
    QString ExportText();

private:
    QString m_errorDetail;
};

} // namespace corvane
