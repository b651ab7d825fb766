/*
 * Reads and writes one report's options as a section of an INI file, where the section is named by
 * the item's ReportNameID. Loading goes through TOrderedIniFile and fills a copy of the options,
 * so a value that fails integer conversion throws before the caller's object is touched. Saving
 * does its own line handling. It reads the file as UTF-8, or as Latin-1 when that fails, and cuts
 * out every section with the item's header. It then inserts the new section where the first one
 * stood, or at the end, and writes all lines back with CRLF endings through QSaveFile.
 */
#include "reportengine/ReportOptionsIni.h"

#include "reportengine/ReportDefs.h"
#include "utils/Exceptions.h"
#include "utils/TextUtils.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace corvane {

namespace {

const QString kSections = QStringLiteral("TemplateSections");
const QString kPrinter = QStringLiteral("PrinterName");
const QString kOrientation = QStringLiteral("Orientation");
const QString kOptions = QStringLiteral("ReportOptions");
const QString kMargins = QStringLiteral("PageMargins");

// Throws EConvertError for text that is not a whole number, such as "2.5" or an empty string.
int integerOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

bool isSectionHeader(const QString &line)
{
    // Whitespace around the line is ignored, so " [Rep1] " counts as a header.
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

} // namespace

bool LoadReportOptionsIni(const TReportItem &reportDef, const QString &reportFile,
                          TReportOptions &reportOptions)
{
    TOrderedIniFile ini;
    ini.Load(reportFile);
    const QString section = reportDef.ReportNameID;
    TReportOptions read = reportOptions;
    read.TemplateFile = reportDef.FileName;
    read.Sections = FromCommaText(ini.ReadString(section, kSections));
    read.PrinterName = ini.ReadString(section, kPrinter);
    read.Orientation = integerOf(ini.ReadString(section, kOrientation, QStringLiteral("0")));
    read.Options = integerOf(ini.ReadString(section, kOptions, QStringLiteral("0")));
    read.SetMarginString(ini.ReadString(section, kMargins, QStringLiteral("0,0,0,0")));
    reportOptions = read;
    // The values are assigned even when the section is absent, and then come from the fallbacks
    // given above; the return value only tells whether the section was there.
    return ini.SectionExists(section);
}

void SaveReportOptionsIni(const TReportItem &reportDef, const QString &reportFile,
                          const TReportOptions &reportOptions)
{
    QStringList lines;
    QFile existing(reportFile);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("The report file %1 cannot be read: %2")
                                .arg(reportFile, existing.errorString()));
        const QByteArray bytes = existing.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes);
        // Latin-1 maps every byte, so a file that is not valid UTF-8 is still read rather than
        // refused.
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
        // Splits on CRLF, LF or CR alike. The empty piece left by a final line ending is dropped,
        // so each save does not add one more blank line.
        lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
    }

    const QString header = QLatin1Char('[') + reportDef.ReportNameID + QLatin1Char(']');
    const QStringList section{
        header,
        kSections + QLatin1Char('=') + CommaText(reportOptions.Sections),
        kPrinter + QLatin1Char('=') + reportOptions.PrinterName,
        kOrientation + QLatin1Char('=') + QString::number(reportOptions.Orientation),
        kOptions + QLatin1Char('=') + QString::number(reportOptions.Options),
        kMargins + QLatin1Char('=') + reportOptions.MarginString(),
    };

    // The item's old section goes, up to the next section; the new one takes its place.
    qsizetype at = -1;
    // Every matching section is removed, with headers compared case-insensitively, not just the
    // first. The index is stepped back after each removal so the line that moved into its place is
    // checked too. Example: lines [A], x=1, [R], y=2, [B] with header [R] lose [R] and y=2, and at
    // becomes 2.
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (!isSectionHeader(lines.at(index)) ||
            lines.at(index).trimmed().compare(header, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype end = index + 1;
        while (end < lines.size() && !isSectionHeader(lines.at(end)))
            ++end;
        lines.remove(index, end - index);
        if (at < 0)
            at = index;
        --index;
    }
    // With no old section, a blank line separates the new one from non-blank last content, and the
    // new section goes at the end.
    if (at < 0) {
        if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
            lines.append(QString());
        at = lines.size();
    }
    for (qsizetype index = 0; index < section.size(); ++index)
        lines.insert(at + index, section.at(index));

    // QSaveFile writes to a temporary file and replaces the report file only on commit, so a
    // failed write leaves the old file as it was.
    QSaveFile file(reportFile);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) < 0 ||
        !file.commit())
        throw Exception(QStringLiteral("The report options could not be saved to %1: %2")
                            .arg(reportFile, file.errorString()));
}

} // namespace corvane
