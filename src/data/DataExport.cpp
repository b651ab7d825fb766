/*
 * Exports the records of a dataset as CSV, tab-separated, fixed-width or HTML text, RTF, DIF,
 * SYLK, a Word document, an Excel workbook, or text on the clipboard. Execute checks the target,
 * picks a Writer for the export type and hands it to walk. walk collects the visible data fields
 * as columns, calls begin once with them, row once per record with cells made by cellOf, and then
 * finish. The text formats write through a QSaveFile that Execute commits after the walk, while
 * DocxWriter and XlsxWriter build their file in a StagedFile beside the target and rename it over
 * the target in finish. Every failure goes through fail as an Exception, which Execute turns into
 * erGeneral with the message kept in m_errorDetail.
 */
#include "data/DataExport.h"

#include "data/DataSet.h"
#include "utils/Currency.h"
#include "utils/Exceptions.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// One exported field as the writers see it; walk builds these in field order, and every cell
// vector later passed to row has the same length and order.
struct Column
{
    QString title;
    int width;    // in characters, as the field would be shown
    bool numeric; // a number field: its values line up on the right
};

// One value of a record as the formats write it.
struct Cell
{
    // cellOf picks the kind from the value's runtime type: Empty for null, Number for integers,
    // finite floats and Currency, Date/Time/DateTime for those types, and Text for everything
    // else.
    enum Kind { Empty, Number, Date, Time, DateTime, Text };
    Kind kind = Empty;
    QString text; // the value as text, in the export's date and time formats
    // Meaningful only for Number; the text formats write text instead, and only XlsxWriter writes
    // this value.
    double number = 0;
    bool money = false; // a currency amount, shown with two decimals
    QDate date;         // Date and DateTime
    QTime time;         // Time and DateTime
};

// walk calls begin once, then row once per record in cursor order, then finish; if any of them
// throws, the rest are skipped and the exception reaches Execute.
class Writer
{
public:
    virtual ~Writer() = default;
    virtual void begin(const std::vector<Column> &columns) = 0;
    virtual void row(const std::vector<Cell> &cells) = 0;
    virtual void finish() = 0;
};

// Every error in this file is raised through here; Execute catches the Exception and returns
// erGeneral with its message.
[[noreturn]] void fail(const QString &message)
{
    throw Exception(message);
}

QString nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A number without exponent and with no more digits than a double holds reliably.
QString numberText(double value)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 becomes "0.3", not
    // "0.30000000000000004". Values such as 1e20 or 1e-7 come out of 'g' with an exponent and are
    // rewritten in fixed form, "100000000000000000000" and "0.0000001", using the C locale so the
    // decimal sign is always a period.
    QString text = QString::number(value, 'g', 15);
    if (text.contains(QLatin1Char('e')))
        text = QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
    return text;
}

// Decides only whether a column is aligned right; how each value is written is chosen from the
// value itself in cellOf.
bool isNumericType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return true;
    default:
        return false;
    }
}

// Turns the current record's value of field into a Cell, keeping both a text form for the text
// formats and a typed form for the spreadsheet.
Cell cellOf(const TField &field, const TDataSetExport &options)
{
    Cell cell;
    const QVariant &value = field.Value();
    if (value.isNull())
        return cell;
    // A field that words its own text (codes shown as names) is written as it shows.
    const int type = field.OnGetText ? QMetaType::UnknownType : value.userType();
    // Tested before the switch because qMetaTypeId is a function result and not a constant, so it
    // cannot be a case label.
    if (type == qMetaTypeId<Currency>()) {
        const Currency amount = value.value<Currency>();
        cell.kind = Cell::Number;
        cell.number = amount.toDouble();
        cell.money = true;
        // The text always has two decimals; the double goes only to the spreadsheet, which shows
        // it with the "0.00" format.
        cell.text = amount.toString(2);
        return cell;
    }
    // The text comes from the integer itself and keeps every digit, while the double can round
    // above 2^53: 9007199254740993 is written as that text but as the number 9007199254740992.
    switch (type) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        cell.kind = Cell::Number;
        cell.number = value.toDouble();
        cell.text = value.toString();
        return cell;
    case QMetaType::Float:
    case QMetaType::Double:
        cell.number = value.toDouble();
        // NaN and infinity leave the switch and are written as the field's display text, so no
        // format is given a non-finite number.
        if (std::isfinite(cell.number)) {
            cell.kind = Cell::Number;
            cell.text = numberText(cell.number);
            return cell;
        }
        break;
    case QMetaType::QDate:
        cell.kind = Cell::Date;
        cell.date = value.toDate();
        cell.text = cell.date.toString(options.DateFormat);
        return cell;
    case QMetaType::QTime:
        cell.kind = Cell::Time;
        cell.time = value.toTime();
        cell.text = cell.time.toString(options.TimeFormat);
        return cell;
    // Date and time are kept apart so the spreadsheet can write one moment; the text uses the
    // combined DateTimeFormat.
    case QMetaType::QDateTime:
        cell.kind = Cell::DateTime;
        cell.date = value.toDateTime().date();
        cell.time = value.toDateTime().time();
        cell.text = value.toDateTime().toString(options.DateTimeFormat);
        return cell;
    default:
        break;
    }
    // Strings, booleans, non-finite floats and fields with OnGetText all end here, as the field
    // would show them.
    cell.kind = Cell::Text;
    cell.text = field.DisplayText();
    return cell;
}

// Goes through every record of the dataset with the controls quiet, and puts the cursor back
// where it stood however the walk ends.
void walk(const TDataSetExport &options, Writer &writer)
{
    // An inactive dataset is opened here and is left open afterwards.
    TDataSet &dataSet = *options.DataSet;
    if (!dataSet.Active())
        dataSet.Open();

    // fields and columns are filled in step, so index c means the same field in both; only visible
    // fields of kind fkData are exported.
    std::vector<const TField *> fields;
    std::vector<Column> columns;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField &field = dataSet.Fields(i);
        if (field.Visible && field.FieldKind == TFieldKind::fkData) {
            fields.push_back(&field);
            columns.push_back({field.DisplayName(), field.EffectiveDisplayWidth(),
                               isNumericType(field.DataType)});
        }
    }

    // Pairs DisableControls with EnableControls and puts the cursor back, even when a writer
    // throws in the middle of the walk.
    class CursorKeeper
    {
    public:
        explicit CursorKeeper(TDataSet &dataSet)
            : m_dataSet(dataSet)
            , m_recNo(dataSet.RecNo())
        {
            m_dataSet.DisableControls();
        }
        ~CursorKeeper()
        {
            // A unidirectional dataset cannot go back; it is left at its end.
            if (m_recNo > 0 && !m_dataSet.UniDirectional && m_dataSet.Active()) {
                // An exception leaving a destructor while another one unwinds would end the
                // program, so any std::exception is swallowed here.
                try {
                    m_dataSet.SetRecNo(m_recNo);
                } catch (const std::exception &) {
                    // The records were all read; going back to one of them does not fail.
                }
            }
            // Runs last, so the controls come back even when restoring the position was skipped or
            // failed.
            m_dataSet.EnableControls();
        }

    private:
        TDataSet &m_dataSet;
        int m_recNo;
    };

    // The titles go out before the cursor moves. finish runs after the keeper's scope, so the
    // cursor is back and the controls are on before Docx and Xlsx write their file, and before
    // that file can fail.
    writer.begin(columns);
    {
        CursorKeeper keeper(dataSet);
        // Reused for every record; each row overwrites every entry, so no value carries over from
        // the previous record.
        std::vector<Cell> cells(fields.size());
        // An empty dataset gives only the titles and whatever finish writes.
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            for (std::size_t c = 0; c < fields.size(); ++c)
                cells[c] = cellOf(*fields[c], options);
            writer.row(cells);
        }
    }
    writer.finish();
}

// ---------------------------------------------------------------------------------------------
// Text formats, written to a device

class StreamWriter : public Writer
{
public:
    enum Encoding { Utf8, Utf8WithBom, Latin1 };

    // Holds a reference to out, which must stay open for writing for as long as the writer is
    // used.
    StreamWriter(QIODevice &out, Encoding encoding)
        : m_out(out)
        , m_encoding(encoding)
    {}

    void begin(const std::vector<Column> &columns) override
    {
        // The byte order mark comes before anything else and is written once per export.
        if (m_encoding == Utf8WithBom)
            putBytes(QByteArrayLiteral("\xEF\xBB\xBF"));
        start(columns);
    }

protected:
    // Called by begin after any byte order mark; each format writes its header or title row here.
    virtual void start(const std::vector<Column> &columns) = 0;

    void put(const QString &text)
    {
        // With Latin1, toLatin1 turns characters outside Latin-1 into '?'. RTF escapes everything
        // past ASCII first, while DIF and SYLK pass text straight through.
        putBytes(m_encoding == Latin1 ? text.toLatin1() : text.toUtf8());
    }

    void putBytes(const QByteArray &bytes)
    {
        // A short or failed write (-1) stops the export with the device's error text.
        if (m_out.write(bytes) != bytes.size())
            fail(QStringLiteral("Cannot write the export: %1").arg(m_out.errorString()));
    }

private:
    QIODevice &m_out;
    Encoding m_encoding;
};

// Line breaks and tabs become spaces, for formats where they would end a cell or a line.
QString oneLine(QString text, QChar tabReplacement = QLatin1Char(' '))
{
    // The pair is replaced first so a Windows line break gives one space rather than two: "a\r\nb"
    // becomes "a b".
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\t'))
            c = tabReplacement;
    }
    return text;
}

class CsvWriter final : public StreamWriter
{
public:
    explicit CsvWriter(QIODevice &out)
        : StreamWriter(out, Utf8WithBom)
    {}

    // The title row, quoted like the values, with CRLF at the end of every line.
    void start(const std::vector<Column> &columns) override
    {
        QStringList titles;
        for (const Column &column : columns)
            titles << quoted(column.title);
        put(titles.join(QLatin1Char(',')) + QLatin1String("\r\n"));
    }

    void row(const std::vector<Cell> &cells) override
    {
        QStringList values;
        for (const Cell &cell : cells)
            values << quoted(cell.text);
        put(values.join(QLatin1Char(',')) + QLatin1String("\r\n"));
    }

    void finish() override {}

private:
    // Quotes only when a comma, quote or line break would break the record: "Smith" stays bare,
    // while He said "hi" becomes "He said ""hi""". Tabs and leading spaces are left unquoted.
    static QString quoted(QString text)
    {
        const auto special = [](QChar c) {
            return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
                   c == QLatin1Char('\n');
        };
        // Most values take this path and come back unchanged.
        if (std::none_of(text.cbegin(), text.cend(), special))
            return text;
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
};

class TabWriter final : public StreamWriter
{
public:
    // lineEnd is CRLF for files and LF for ExportText. QLatin1String only views its characters, so
    // callers pass literals that outlive the writer.
    TabWriter(QIODevice &out, Encoding encoding, QLatin1String lineEnd)
        : StreamWriter(out, encoding)
        , m_lineEnd(lineEnd)
    {}

    void start(const std::vector<Column> &columns) override
    {
        QStringList titles;
        for (const Column &column : columns)
            titles << oneLine(column.title);
        put(titles.join(QLatin1Char('\t')) + m_lineEnd);
    }

    void row(const std::vector<Cell> &cells) override
    {
        QStringList values;
        for (const Cell &cell : cells)
            values << oneLine(cell.text);
        // oneLine turns tabs and line breaks inside a value into spaces, so a value can never add
        // a column or a line.
        put(values.join(QLatin1Char('\t')) + m_lineEnd);
    }

    void finish() override {}

private:
    QLatin1String m_lineEnd;
};

// Columns as wide as their widest text, two spaces apart, numbers on the right. The widths
// are known only at the end, so the text is kept until then.
class FixedWidthWriter final : public StreamWriter
{
public:
    explicit FixedWidthWriter(QIODevice &out)
        : StreamWriter(out, Utf8)
    {}

    // Each width starts at its title's length; widths count QString size, that is UTF-16 units.
    void start(const std::vector<Column> &columns) override
    {
        m_columns = columns;
        QStringList titles;
        for (const Column &column : columns) {
            titles << oneLine(column.title);
            m_widths.push_back(int(titles.last().size()));
        }
        m_lines.push_back(titles);
    }

    // Every line is held in memory until finish, since a later row can still widen a column.
    void row(const std::vector<Cell> &cells) override
    {
        QStringList values;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            values << oneLine(cells[c].text);
            m_widths[c] = std::max(m_widths[c], int(values.last().size()));
        }
        m_lines.push_back(values);
    }

    // Example: titles Name and Qty (numeric) with a row Ann, 12 give widths 4 and 3, so the lines
    // are "Name  Qty" and "Ann    12".
    void finish() override
    {
        for (const QStringList &values : m_lines) {
            QString line;
            for (std::size_t c = 0; c < m_columns.size(); ++c) {
                if (c > 0)
                    line += QLatin1String("  ");
                // Every stored line has one entry per column, because walk passes as many cells as
                // there are columns.
                const QString &text = values[qsizetype(c)];
                line += m_columns[c].numeric ? text.rightJustified(m_widths[c])
                                             : text.leftJustified(m_widths[c]);
            }
            // Left-justified padding in the last column would leave trailing spaces, so they are
            // cut.
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            put(line + QLatin1String("\r\n"));
        }
    }

private:
    std::vector<Column> m_columns;
    std::vector<int> m_widths;
    std::vector<QStringList> m_lines;
};

class HtmlWriter final : public StreamWriter
{
public:
    HtmlWriter(QIODevice &out, const QString &title)
        : StreamWriter(out, Utf8)
        , m_title(title)
    {}

    // Writes the whole page head and the table header; with an empty title the page is called
    // Export and has no heading.
    void start(const std::vector<Column> &columns) override
    {
        m_numeric.clear();
        QString text = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                      "<title>%1</title>\n<style>\n"
                                      "table { border-collapse: collapse; }\n"
                                      "th, td { border: 1px solid #999; padding: 2px 6px; "
                                      "vertical-align: top; }\n"
                                      "th { background: #eee; text-align: left; }\n"
                                      "td.number { text-align: right; }\n"
                                      "</style>\n</head>\n<body>\n")
                           .arg(escaped(m_title.isEmpty() ? QStringLiteral("Export") : m_title));
        if (!m_title.isEmpty())
            text += QStringLiteral("<h1>%1</h1>\n").arg(escaped(m_title));
        text += QLatin1String("<table>\n<thead>\n<tr>");
        for (const Column &column : columns) {
            text += QLatin1String("<th>") + escaped(column.title) + QLatin1String("</th>");
            m_numeric.push_back(column.numeric);
        }
        text += QLatin1String("</tr>\n</thead>\n<tbody>\n");
        put(text);
    }

    // Numeric cells carry the number class, which the style written in start aligns right.
    void row(const std::vector<Cell> &cells) override
    {
        QString text = QStringLiteral("<tr>");
        for (std::size_t c = 0; c < cells.size(); ++c)
            text +=
                (m_numeric[c] ? QLatin1String("<td class=\"number\">") : QLatin1String("<td>")) +
                escaped(cells[c].text) + QLatin1String("</td>");
        put(text + QLatin1String("</tr>\n"));
    }

    void finish() override { put(QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n")); }

private:
    // Escapes &, <, > and quotes first and then turns line breaks into <br>, doing CRLF first so
    // it gives one break rather than two.
    static QString escaped(const QString &text)
    {
        QString html = text.toHtmlEscaped();
        html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        return html;
    }

    QString m_title;
    std::vector<bool> m_numeric;
};

// Column width for the word-processor formats, in twentieths of a point.
int columnTwips(const Column &column)
{
    // Widths are clamped to 4..40 characters at 110 twips each, plus 150 for padding: width 10
    // gives 1250, width 2 gives 590, and width 100 gives 4550.
    return std::clamp(column.width, 4, 40) * 110 + 150;
}

class RtfWriter final : public StreamWriter
{
public:
    RtfWriter(QIODevice &out, const QString &title)
        : StreamWriter(out, Latin1) // everything past ASCII is written as \uN
        , m_title(title)
    {}

    // \cellx takes the right edge of each cell, so right adds up the widths: columns of 1250 and
    // 590 give \cellx1250 and \cellx1840.
    void start(const std::vector<Column> &columns) override
    {
        int right = 0;
        for (const Column &column : columns) {
            right += columnTwips(column);
            // Each cell gets a single 10-twip border on all four sides.
            m_cells += QStringLiteral("\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                                      "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10"
                                      "\\cellx%1")
                           .arg(right);
            m_numeric.push_back(column.numeric);
        }
        QString text = QStringLiteral(
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\n");
        if (!m_title.isEmpty())
            text += QStringLiteral("{\\pard\\sa120\\b\\fs28 %1\\par}\n").arg(escaped(m_title));
        // \trhdr marks the title row as a header row, repeated at the top of each page.
        text += QLatin1String("\\trowd\\trhdr\\trgaph70\\trleft0") + m_cells;
        for (const Column &column : columns)
            text += QLatin1String("\\pard\\intbl{\\b ") + escaped(column.title) +
                    QLatin1String("}\\cell");
        put(text + QLatin1String("\\row\n"));
    }

    void row(const std::vector<Cell> &cells) override
    {
        // RTF has no table-wide definition, so every row repeats the row settings and the cell
        // definitions from start.
        QString text = QLatin1String("\\trowd\\trgaph70\\trleft0") + m_cells;
        for (std::size_t c = 0; c < cells.size(); ++c)
            text += (m_numeric[c] ? QLatin1String("\\pard\\intbl\\qr ")
                                  : QLatin1String("\\pard\\intbl ")) +
                    escaped(cells[c].text) + QLatin1String("\\cell");
        put(text + QLatin1String("\\row\n"));
    }

    void finish() override { put(QStringLiteral("\\pard\\par\n}\n")); }

private:
    static QString escaped(const QString &text)
    {
        QString rtf;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c == u'\\' || c == u'{' || c == u'}') {
                rtf += QLatin1Char('\\');
                rtf += QChar(c);
            } else if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                    ++i;
                rtf += QLatin1String("\\line ");
            } else if (c == u'\t') {
                rtf += QLatin1String("\\tab ");
            } else if (c >= 0x80) {
                // A signed 16-bit number, with "?" for readers that know no Unicode.
                rtf += QStringLiteral("\\u%1?").arg(int(std::int16_t(c)));
            } else if (c >= 0x20) {
                rtf += QChar(c);
            }
        }
        return rtf;
    }

    QString m_title;
    QString m_cells; // the cell definitions every row repeats
    std::vector<bool> m_numeric;
};

// Data Interchange Format: a header giving the size of the table, then one BOT ... tuple per
// row (titles first), each cell a type line and a value line. The size is known at the end,
// so the body is kept until then.
class DifWriter final : public StreamWriter
{
public:
    DifWriter(QIODevice &out, const QString &title)
        : StreamWriter(out, Latin1)
        , m_title(title)
    {}

    // The title row is written like a row of strings; m_rowCount includes it, so three records
    // give TUPLES 4.
    void start(const std::vector<Column> &columns) override
    {
        m_columnCount = int(columns.size());
        m_body += QLatin1String("-1,0\r\nBOT\r\n");
        for (const Column &column : columns)
            m_body += QLatin1String("1,0\r\n") + quoted(column.title) + QLatin1String("\r\n");
        ++m_rowCount;
    }

    void row(const std::vector<Cell> &cells) override
    {
        m_body += QLatin1String("-1,0\r\nBOT\r\n");
        for (const Cell &cell : cells) {
            // Only Number cells are written as numeric values ("0,value" then V); dates and Empty
            // cells go out as strings, an Empty cell as "".
            if (cell.kind == Cell::Number)
                m_body += QLatin1String("0,") + cell.text + QLatin1String("\r\nV\r\n");
            else
                m_body += QLatin1String("1,0\r\n") + quoted(cell.text) + QLatin1String("\r\n");
        }
        ++m_rowCount;
    }

    void finish() override
    {
        // The header needs the column and row counts, which is why the body waits in m_body until
        // now.
        put(QStringLiteral("TABLE\r\n0,1\r\n%1\r\nVECTORS\r\n0,%2\r\n\"\"\r\nTUPLES\r\n0,%3\r\n"
                           "\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n")
                .arg(quoted(m_title), QString::number(m_columnCount), QString::number(m_rowCount)));
        put(m_body);
        put(QStringLiteral("-1,0\r\nEOD\r\n"));
    }

private:
    // Every string is quoted, with line breaks and tabs turned into spaces and inner quotes
    // doubled.
    static QString quoted(const QString &text)
    {
        return QLatin1Char('"') +
               oneLine(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    }

    QString m_title;
    QString m_body;
    int m_columnCount = 0;
    int m_rowCount = 0;
};

// Symbolic Link format: one C record per cell that has a value, titles in the first row.
class SylkWriter final : public StreamWriter
{
public:
    explicit SylkWriter(QIODevice &out)
        : StreamWriter(out, Latin1)
    {}

    void start(const std::vector<Column> &columns) override
    {
        // The ID record opens the file, followed by one record per title in row 1.
        QString text = QStringLiteral("ID;PCORVANE\r\n");
        for (std::size_t c = 0; c < columns.size(); ++c)
            text += record(int(c), quoted(columns[c].title));
        put(text);
        ++m_row;
    }

    void row(const std::vector<Cell> &cells) override
    {
        QString text;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Cell &cell = cells[c];
            // Numbers go unquoted and text quoted, while cells with no text write no record at all
            // and leave their spot blank.
            if (cell.kind == Cell::Number)
                text += record(int(c), cell.text);
            else if (!cell.text.isEmpty())
                text += record(int(c), quoted(cell.text));
        }
        put(text);
        ++m_row;
    }

    // E closes the file.
    void finish() override { put(QStringLiteral("E\r\n")); }

private:
    QString record(int column, const QString &value) const
    {
        // Row and column are 1-based: while start runs m_row is 0, so the first title gives
        // C;Y1;X1;K"Name".
        return QStringLiteral("C;Y%1;X%2;K%3\r\n").arg(m_row + 1).arg(column + 1).arg(value);
    }

    static QString quoted(const QString &text)
    {
        // ';' separates fields within a record, so it is doubled inside values.
        return QLatin1Char('"') + oneLine(text).replace(QLatin1String(";"), QLatin1String(";;")) +
               QLatin1Char('"');
    }

    int m_row = 0;
};

// ---------------------------------------------------------------------------------------------
// Office formats, built in a temporary file beside the target

// A new file beside target that takes target's place once it is complete, and is removed
// when it never does.
class StagedFile
{
public:
    // The temporary file sits in the target's directory, so the later rename stays on one file
    // system. XXXXXX is filled in by QTemporaryFile, and the leading dot keeps the file hidden on
    // Unix-like systems.
    explicit StagedFile(const QString &target)
        : m_target(target)
        , m_temp(QFileInfo(target).absoluteDir().filePath(
              QStringLiteral(".%1.XXXXXX").arg(QFileInfo(target).fileName())))
    {
        // Opening creates the file, which fails when the directory cannot be written.
        if (!m_temp.open())
            fail(QStringLiteral("Cannot create a file in %1: %2")
                     .arg(nativeName(QFileInfo(target).absolutePath()), m_temp.errorString()));
        m_path = m_temp.fileName();
        // Closed at once because the zip and xlsx libraries write it by path; it is still removed
        // when the object is destroyed, unless commit succeeds.
        m_temp.close();
    }

    // Encoded in the form the file system expects, for the C libraries that open the path
    // themselves.
    QByteArray localPath() const { return QFile::encodeName(m_path); }

    void commit()
    {
        // The temporary file is private to its owner; the export is an ordinary document.
        const QFileInfo target(m_target);
        // An existing target keeps its permissions; a new one gets read and write for the owner
        // and read for group and others.
        QFile::setPermissions(m_path, target.exists() ? target.permissions()
                                                      : QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ReadUser | QFile::WriteUser |
                                                            QFile::ReadGroup | QFile::ReadOther);
        std::error_code error;
        // Replaces an existing target with the finished file in one step.
        std::filesystem::rename(std::filesystem::path(m_path.toStdU16String()),
                                std::filesystem::path(m_target.toStdU16String()), error);
        if (error)
            fail(QStringLiteral("Cannot write %1: %2")
                     .arg(nativeName(m_target), QString::fromStdString(error.message())));
        // Reached only after the rename, so a failed export still removes its temporary file.
        m_temp.setAutoRemove(false);
    }

private:
    QString m_target;
    QTemporaryFile m_temp;
    QString m_path;
};

// Drops control characters other than tab, LF and CR, then escapes &, <, > and quotes for use in
// text and attributes.
QString xmlEscaped(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) // characters XML cannot hold at all
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            clean += c;
    return clean.toHtmlEscaped();
}

// A Word document holding a title paragraph and a table.
class DocxWriter final : public Writer
{
public:
    DocxWriter(const QString &fileName, const QString &title)
        : m_fileName(fileName)
        , m_title(title)
    {}

    // Only word/document.xml is built here, in memory; the other package parts and the file itself
    // come in finish.
    void begin(const std::vector<Column> &columns) override
    {
        m_document = QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
            "<w:body>");
        if (!m_title.isEmpty())
            m_document += "<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr><w:b/>"
                          "<w:sz w:val=\"28\"/></w:rPr><w:t xml:space=\"preserve\">" +
                          xmlEscaped(m_title).toUtf8() + "</w:t></w:r></w:p>";
        m_document += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>"
                      "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (const Column &column : columns) {
            // Each width is kept as text for the grid and for every cell's tcW, and also summed to
            // decide the page orientation.
            m_widths.push_back(QByteArray::number(columnTwips(column)));
            m_numeric.push_back(column.numeric);
            m_tableWidth += columnTwips(column);
            m_document += "<w:gridCol w:w=\"" + m_widths.back() + "\"/>";
        }
        // tblHeader repeats the title row on each page.
        m_document += "</w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr>";
        for (std::size_t c = 0; c < columns.size(); ++c)
            addCell(c, columns[c].title, true);
        m_document += "</w:tr>";
    }

    void row(const std::vector<Cell> &cells) override
    {
        m_document += "<w:tr>";
        for (std::size_t c = 0; c < cells.size(); ++c)
            addCell(c, cells[c].text, false);
        m_document += "</w:tr>";
    }

    void finish() override
    {
        // A4 with 2 cm margins, turned on its side when the table is wider than the page.
        const bool landscape = m_tableWidth > 11906 - 2 * 1134;
        // The usable width is 11906 - 2 * 1134 = 9638 twips, so eight columns of width 10 (8 *
        // 1250 = 10000) turn the page to landscape.
        m_document += QByteArrayLiteral("</w:tbl><w:p/><w:sectPr>") +
                      (landscape ? "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"
                                 : "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>") +
                      "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" "
                      "w:left=\"1134\" w:header=\"709\" w:footer=\"709\" w:gutter=\"0\"/>"
                      "</w:sectPr></w:body></w:document>";

        const QByteArray contentTypes = QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>");
        const QByteArray relationships = QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>");

        // The file is created only now, after every row is in m_document, and is renamed over the
        // target only after the archive has closed.
        StagedFile staged(m_fileName);
        // The entries point at locals and m_document, which all outlive writeZip and so the
        // zip_close that reads them.
        writeZip(staged.localPath(), {{"[Content_Types].xml", &contentTypes},
                                      {"_rels/.rels", &relationships},
                                      {"word/document.xml", &m_document}});
        staged.commit();
    }

private:
    struct Entry
    {
        const char *name;
        const QByteArray *data; // must outlive the archive's closing, which reads it
    };

    // Title cells are bold and left-aligned, and numeric data cells are aligned right. Line breaks
    // of any kind become \n, and each line is its own w:t joined by w:br, so "a\r\nb" gives two
    // text runs.
    void addCell(std::size_t column, const QString &text, bool bold)
    {
        m_document +=
            "<w:tc><w:tcPr><w:tcW w:w=\"" + m_widths[column] + "\" w:type=\"dxa\"/></w:tcPr><w:p>";
        if (m_numeric[column] && !bold)
            m_document += "<w:pPr><w:jc w:val=\"right\"/></w:pPr>";
        m_document += bold ? "<w:r><w:rPr><w:b/></w:rPr>" : "<w:r>";
        QString lines = text;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        bool first = true;
        for (const QString &line : lines.split(QLatin1Char('\n'))) {
            if (!first)
                m_document += "<w:br/>";
            first = false;
            m_document +=
                "<w:t xml:space=\"preserve\">" + xmlEscaped(oneLine(line)).toUtf8() + "</w:t>";
        }
        m_document += "</w:r></w:p></w:tc>";
    }

    // zip_source_buffer is given 0 for freep, so it does not take over the bytes and reads them at
    // zip_close.
    static void writeZip(const QByteArray &path, std::initializer_list<Entry> entries)
    {
        int code = 0;
        zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!archive) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString message = QString::fromLocal8Bit(zip_error_strerror(&error));
            zip_error_fini(&error);
            fail(QStringLiteral("Cannot create the document: %1").arg(message));
        }
        for (const Entry &entry : entries) {
            zip_source_t *source = zip_source_buffer(archive, entry.data->constData(),
                                                     zip_uint64_t(entry.data->size()), 0);
            if (!source)
                abandon(archive);
            // libzip takes the source only when the add succeeds, so on failure it is freed here
            // before the archive is discarded.
            if (zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) <
                0) {
                zip_source_free(source);
                abandon(archive);
            }
        }
        // zip_close writes the whole archive; when it fails the archive stays open and abandon
        // discards it.
        if (zip_close(archive) != 0)
            abandon(archive);
    }

    // The message is read before zip_discard, which frees the archive it comes from.
    [[noreturn]] static void abandon(zip_t *archive)
    {
        const QString message = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        fail(QStringLiteral("Cannot write the document: %1").arg(message));
    }

    QString m_fileName;
    QString m_title;
    QByteArray m_document;
    std::vector<QByteArray> m_widths;
    std::vector<bool> m_numeric;
    int m_tableWidth = 0;
};

// The Excel number format that shows a date or time as a QDate/QTime format does.
QByteArray excelFormat(const QString &format)
{
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        // n counts the run of the same character starting at i; cases that consume another number
        // of characters reset it.
        qsizetype n = 1;
        while (i + n < format.size() && format[i + n] == c)
            ++n;
        switch (c.unicode()) {
        case 'd':
        case 'y':
        case 's':
        case 'm': // minutes; Excel tells them from months by the hours or seconds beside them
            out += QString(n, c);
            break;
        case 'M':
            out += QString(n, QLatin1Char('m'));
            break;
        case 'h':
        case 'H':
            out += QString(n, QLatin1Char('h'));
            break;
        case 'z':
            // Milliseconds become fraction digits: "zzz" gives "000", and a shorter run gives "0".
            out += n >= 3 ? QLatin1String("000") : QLatin1String("0");
            break;
        case 't': // time zone: Excel has none
            break;
        case 'A':
        case 'a':
            out += c == QLatin1Char('A') ? QLatin1String("AM/PM") : QLatin1String("am/pm");
            // AP and ap are consumed as a pair, and a lone A or a as one character.
            n = (i + 1 < format.size() && format[i + 1].toLower() == QLatin1Char('p')) ? 2 : 1;
            break;
        case '\'': {
            // Quoted text; '' is a quote.
            if (n >= 2) {
                out += QLatin1String("\\'");
                n = 2;
                break;
            }
            // Text up to the closing quote goes into Excel double quotes, with any double quotes
            // dropped: 'at' gives "at". An unclosed quote takes the rest of the format.
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            const QString literal = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            out += QLatin1Char('"') + QString(literal).remove(QLatin1Char('"')) + QLatin1Char('"');
            n = end < 0 ? format.size() - i : end - i + 1;
            break;
        }
        default:
            // Letters, digits and any character outside " /:-.," get a backslash so Excel shows
            // them as they are: T becomes \T.
            for (qsizetype k = 0; k < n; ++k) {
                if (c.isLetterOrNumber() || !QStringView(u" /:-.,").contains(c))
                    out += QLatin1Char('\\');
                out += c;
            }
            break;
        }
        i += n;
    }
    return out.toUtf8();
}

class XlsxWriter final : public Writer
{
public:
    // Keeps a reference to options, which must outlive the writer; the temporary file already
    // exists once construction succeeds.
    XlsxWriter(const QString &fileName, const TDataSetExport &options)
        : m_staged(fileName)
        , m_options(options)
    {}

    // A workbook still held here was never handed to workbook_close, so it is freed without being
    // written.
    ~XlsxWriter() override
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }

    void begin(const std::vector<Column> &columns) override
    {
        // The workbook writes to the temporary path only when it is closed in finish.
        m_book = workbook_new(m_staged.localPath().constData());
        if (!m_book)
            fail(QStringLiteral("Cannot create the workbook"));
        // Sheet names are at most 31 characters, without []:*?/\ or apostrophes at the ends.
        QString name = m_options.Title;
        // For example, "Sales: Q1/Q2" becomes "Sales Q1Q2". A name that is empty or still rejected
        // by the library gets the library's default name.
        name.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
        name = name.trimmed().left(31);
        while (name.startsWith(QLatin1Char('\'')))
            name.remove(0, 1);
        while (name.endsWith(QLatin1Char('\'')))
            name.chop(1);
        const QByteArray sheetName = name.toUtf8();
        const bool named = !name.isEmpty() && workbook_validate_sheet_name(
                                                  m_book, sheetName.constData()) == LXW_NO_ERROR;
        m_sheet = workbook_add_worksheet(m_book, named ? sheetName.constData() : nullptr);
        if (!m_sheet)
            fail(QStringLiteral("Cannot add a sheet to the workbook"));

        // One format each for bold titles, two-decimal money and the date, time and date-time
        // formats converted from the options' QDate/QTime formats.
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_money = workbook_add_format(m_book);
        format_set_num_format(m_money, "0.00");
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, excelFormat(m_options.DateFormat).constData());
        m_time = workbook_add_format(m_book);
        format_set_num_format(m_time, excelFormat(m_options.TimeFormat).constData());
        m_dateTime = workbook_add_format(m_book);
        format_set_num_format(m_dateTime, excelFormat(m_options.DateTimeFormat).constData());

        for (std::size_t c = 0; c < columns.size(); ++c) {
            check(worksheet_write_string(m_sheet, 0, lxw_col_t(c),
                                         columns[c].title.toUtf8().constData(), m_bold));
            // Widths start at the title length, grow in row and are applied and capped in finish.
            m_widths.push_back(int(columns[c].title.size()));
        }
        // Freezes the title row, so it stays in view while the sheet scrolls.
        worksheet_freeze_panes(m_sheet, 1, 0);
    }

    void row(const std::vector<Cell> &cells) override
    {
        // Raised before writing, so the first record lands in row 1, under the titles in row 0.
        ++m_row;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Cell &cell = cells[c];
            const auto column = lxw_col_t(c);
            m_widths[c] = std::max(m_widths[c], int(cell.text.size()));
            switch (cell.kind) {
            case Cell::Empty:
                break;
            case Cell::Number:
                check(worksheet_write_number(m_sheet, m_row, column, cell.number,
                                             cell.money ? m_money : nullptr));
                break;
            case Cell::Date:
            case Cell::Time:
            case Cell::DateTime:
                // Excel's dates begin in 1900; anything earlier stays text.
                if (cell.kind == Cell::Time || cell.date.year() >= 1900) {
                    // A time alone has no date, which Excel takes as its day 0.
                    const QDate &date = cell.date;
                    // A Date has no time, which is written as midnight. A Date or DateTime with an
                    // invalid date has year 0 and is written as text.
                    const QTime time = cell.time.isValid() ? cell.time : QTime(0, 0);
                    // Milliseconds become a fraction of a second: 12 s and 500 ms give 12.5.
                    lxw_datetime moment{date.year(),   date.month(),
                                        date.day(),    time.hour(),
                                        time.minute(), time.second() + time.msec() / 1000.0};
                    lxw_format *format = cell.kind == Cell::Date   ? m_date
                                         : cell.kind == Cell::Time ? m_time
                                                                   : m_dateTime;
                    check(worksheet_write_datetime(m_sheet, m_row, column, &moment, format));
                    break;
                }
                [[fallthrough]];
            // Empty cells write nothing, while Text and early dates are cut to the first 32767
            // UTF-16 units.
            case Cell::Text:
                // A cell holds at most 32767 characters.
                check(worksheet_write_string(m_sheet, m_row, column,
                                             cell.text.left(32767).toUtf8().constData(), nullptr));
                break;
            }
        }
    }

    void finish() override
    {
        // Each column gets its widest text plus 2, capped at 60: a widest text of 10 gives 12, and
        // one of 80 gives 60.
        for (std::size_t c = 0; c < m_widths.size(); ++c)
            check(worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c),
                                       std::min(m_widths[c] + 2, 60), nullptr));
        // m_book is cleared before closing, so the destructor never frees a workbook that
        // workbook_close has been given.
        lxw_workbook *book = std::exchange(m_book, nullptr);
        check(workbook_close(book));
        m_staged.commit();
    }

private:
    static void check(lxw_error error)
    {
        if (error == LXW_NO_ERROR)
            return;
        // The message counts rows without the title row, which takes one of the sheet's
        // LXW_ROW_MAX rows.
        if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
            fail(QStringLiteral("A worksheet holds at most %1 rows").arg(LXW_ROW_MAX - 1));
        fail(QStringLiteral("Cannot write the workbook: %1")
                 .arg(QString::fromUtf8(lxw_strerror(error))));
    }

    StagedFile m_staged;
    const TDataSetExport &m_options;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr, *m_money = nullptr;
    lxw_format *m_date = nullptr, *m_time = nullptr, *m_dateTime = nullptr;
    lxw_row_t m_row = 0;
    std::vector<int> m_widths;
};

} // namespace

// ---------------------------------------------------------------------------------------------

QString TDataSetExport::TypeName(TExportType type)
{
    switch (type) {
    case TExportType::etCsv:
        return QStringLiteral("Comma-Separated Text");
    case TExportType::etHtml:
        return QStringLiteral("HTML");
    case TExportType::etWord:
        return QStringLiteral("Microsoft Word");
    case TExportType::etExcel:
        return QStringLiteral("Microsoft Excel");
    case TExportType::etText:
        return QStringLiteral("Text");
    case TExportType::etRtf:
        return QStringLiteral("Rich Text");
    case TExportType::etTab:
        return QStringLiteral("Tab-Separated Text");
    case TExportType::etDif:
        return QStringLiteral("Data Interchange Format");
    case TExportType::etSylk:
        return QStringLiteral("SYLK Format");
    case TExportType::etClipboard:
        return QStringLiteral("Clipboard");
    }
    // Reached only for a value outside the listed export types.
    return {};
}

// Gives a file dialog filter such as "Microsoft Excel (*.xlsx)"; the clipboard has no file and
// gets an empty filter.
QString TDataSetExport::FileFilter(TExportType type)
{
    const char *patterns = nullptr;
    switch (type) {
    case TExportType::etCsv:
        patterns = "*.csv";
        break;
    case TExportType::etHtml:
        patterns = "*.html *.htm";
        break;
    case TExportType::etWord:
        patterns = "*.docx";
        break;
    case TExportType::etExcel:
        patterns = "*.xlsx";
        break;
    case TExportType::etText:
        patterns = "*.txt";
        break;
    case TExportType::etRtf:
        patterns = "*.rtf";
        break;
    case TExportType::etTab:
        patterns = "*.txt *.tsv";
        break;
    case TExportType::etDif:
        patterns = "*.dif";
        break;
    case TExportType::etSylk:
        patterns = "*.slk";
        break;
    case TExportType::etClipboard:
        return {};
    }
    return QStringLiteral("%1 (%2)").arg(TypeName(type), QLatin1String(patterns));
}

// erOk has no message; any other detail of a failure is in m_errorDetail, set by Execute.
QString TDataSetExport::ResultText(TExportResult result)
{
    switch (result) {
    case TExportResult::erOk:
        return {};
    case TExportResult::erInvalidFileName:
        return QStringLiteral("Filename is invalid");
    case TExportResult::erFileExists:
        return QStringLiteral("Selected file already exists");
    case TExportResult::erNoDataSet:
        return QStringLiteral("Dataset not set");
    case TExportResult::erGeneral:
        return QStringLiteral("General Export Error");
    }
    return {};
}

// Tab-separated text with LF line ends and no byte order mark, built in memory; with no dataset it
// returns an empty string.
QString TDataSetExport::ExportText()
{
    if (!DataSet)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TabWriter writer(buffer, StreamWriter::Utf8, QLatin1String("\n"));
    walk(*this, writer);
    return QString::fromUtf8(bytes);
}

// Returns a result code rather than throwing: the target checks come first, then the export, whose
// exceptions become erGeneral with their message in m_errorDetail.
TExportResult TDataSetExport::Execute()
{
    m_errorDetail.clear();
    if (!DataSet)
        return TExportResult::erNoDataSet;
    if (ExportType != TExportType::etClipboard) {
        const QFileInfo target(FileName);
        // A name of only spaces, a path that ends in a separator (empty fileName), an existing
        // directory or a missing parent directory are all invalid names.
        if (FileName.trimmed().isEmpty() || target.fileName().isEmpty() || target.isDir() ||
            !target.absoluteDir().exists())
            return TExportResult::erInvalidFileName;
        // Checked only after the name is known to be valid, so a bad name never reports
        // erFileExists.
        if (target.exists() && !AllowOverwrite)
            return TExportResult::erFileExists;
    }

    try {
        switch (ExportType) {
        case TExportType::etClipboard:
            // The clipboard needs a QGuiApplication; under a plain QCoreApplication the export
            // fails with a detail message instead of reaching the clipboard.
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
                m_errorDetail = QStringLiteral("There is no clipboard without the program's "
                                               "windows");
                return TExportResult::erGeneral;
            }
            QGuiApplication::clipboard()->setText(ExportText());
            break;
        case TExportType::etWord: {
            DocxWriter writer(FileName, Title);
            walk(*this, writer);
            break;
        }
        case TExportType::etExcel: {
            XlsxWriter writer(FileName, *this);
            walk(*this, writer);
            break;
        }
        default: {
            // QSaveFile writes beside the target and replaces it only on commit, so a walk that
            // throws leaves any existing file untouched.
            QSaveFile file(FileName);
            if (!file.open(QIODevice::WriteOnly))
                fail(QStringLiteral("Cannot create %1: %2")
                         .arg(nativeName(FileName), file.errorString()));
            // file is declared before writer, so the writer and its reference to the device are
            // destroyed first; among the listed types, only etSylk reaches the default case.
            std::unique_ptr<Writer> writer;
            switch (ExportType) {
            case TExportType::etCsv:
                writer = std::make_unique<CsvWriter>(file);
                break;
            case TExportType::etTab:
                writer = std::make_unique<TabWriter>(file, StreamWriter::Utf8WithBom,
                                                     QLatin1String("\r\n"));
                break;
            case TExportType::etText:
                writer = std::make_unique<FixedWidthWriter>(file);
                break;
            case TExportType::etHtml:
                writer = std::make_unique<HtmlWriter>(file, Title);
                break;
            case TExportType::etRtf:
                writer = std::make_unique<RtfWriter>(file, Title);
                break;
            case TExportType::etDif:
                writer = std::make_unique<DifWriter>(file, Title);
                break;
            default:
                writer = std::make_unique<SylkWriter>(file);
                break;
            }
            // The walk writes everything, including each format's finish, before the commit makes
            // the file appear under its name.
            walk(*this, *writer);
            if (!file.commit())
                fail(QStringLiteral("Cannot write %1: %2")
                         .arg(nativeName(FileName), file.errorString()));
            break;
        }
        }
    } catch (const Exception &error) {
        // Exception messages are kept as they are.
        m_errorDetail = error.message();
        return TExportResult::erGeneral;
    } catch (const std::exception &error) {
        // Other standard exceptions, including any thrown by the dataset, give their what() text
        // in the local encoding.
        m_errorDetail = QString::fromLocal8Bit(error.what());
        return TExportResult::erGeneral;
    }
    return TExportResult::erOk;
}

} // namespace corvane
