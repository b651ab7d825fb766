/*
 * Writes a table export as an Excel workbook through libxlsxwriter, building it in a staged file
 * that finish commits after closing the workbook. begin creates the workbook, a sheet named after
 * the title when that name is valid, the cell formats and a bold, frozen header row. Each row call
 * writes typed cells on the next row and keeps the widest text seen for each column; finish sets
 * the column widths from those values and then closes. excelFormat turns the configured
 * QDate/QTime format strings into Excel number formats, and every library result goes through
 * check.
 */
#include "output/ExportWriter.h"

#include <QRegularExpression>

#include <xlsxwriter.h>

namespace corvane {

namespace {

// The Excel number format that shows a date or time as a QDate/QTime format does.
QByteArray excelFormat(const QString &format)
{
    QString out;
    // Each step takes a run of n equal characters and translates the run as a whole; "dd.MM.yyyy"
    // gives the runs dd . MM . yyyy and becomes "dd.mm.yyyy".
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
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
            // A run of three or more z becomes three decimal places of seconds; a shorter run
            // becomes one.
            out += n >= 3 ? QLatin1String("000") : QLatin1String("0");
            break;
        case 't': // time zone: Excel has none
            break;
        case 'A':
        case 'a':
            out += c == QLatin1Char('A') ? QLatin1String("AM/PM") : QLatin1String("am/pm");
            // "AP" or "ap" uses up both letters, so n is set from the letter that follows rather
            // than from the run: "hh:mm AP" becomes "hh:mm AM/PM".
            n = (i + 1 < format.size() && format[i + 1].toLower() == QLatin1Char('p')) ? 2 : 1;
            break;
        case '\'': {
            // Quoted text; '' is a quote.
            if (n >= 2) {
                out += QLatin1String("\\'");
                n = 2;
                break;
            }
            // A single quote opens a literal that runs to the next quote, or to the end when no
            // quote closes it. The literal goes into Excel double quotes with any double quotes
            // removed, and n skips past the closing quote; "'at' hh" becomes "\"at\" hh".
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            const QString literal = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            out += QLatin1Char('"') + QString(literal).remove(QLatin1Char('"')) + QLatin1Char('"');
            n = end < 0 ? format.size() - i : end - i + 1;
            break;
        }
        default:
            // Other characters are copied; letters, digits and anything outside space / : - . ,
            // get a backslash so that Excel shows them as literal text.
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
    XlsxWriter(const QString &fileName, const TExportFormats &formats)
        : m_staged(fileName)
        , m_formats(formats)
    {}

    ~XlsxWriter() override
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }

    void begin(const std::vector<Column> &columns) override
    {
        m_book = workbook_new(m_staged.localPath().constData());
        if (!m_book)
            failExport(QStringLiteral("Cannot create the workbook"));
        // Sheet names are at most 31 characters, without []:*?/\ or apostrophes at the ends.
        QString name = m_formats.Title;
        name.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
        name = name.trimmed().left(31);
        while (name.startsWith(QLatin1Char('\'')))
            name.remove(0, 1);
        while (name.endsWith(QLatin1Char('\'')))
            name.chop(1);
        const QByteArray sheetName = name.toUtf8();
        // An empty name, or one that the library still rejects, is passed as null, which leaves
        // the sheet with the library's default name.
        const bool named = !name.isEmpty() && workbook_validate_sheet_name(
                                                  m_book, sheetName.constData()) == LXW_NO_ERROR;
        m_sheet = workbook_add_worksheet(m_book, named ? sheetName.constData() : nullptr);
        if (!m_sheet)
            failExport(QStringLiteral("Cannot add a sheet to the workbook"));

        // The money format fixes two decimals; the date, time and date-time formats come from the
        // export's format strings through excelFormat.
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_money = workbook_add_format(m_book);
        format_set_num_format(m_money, "0.00");
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, excelFormat(m_formats.DateFormat).constData());
        m_time = workbook_add_format(m_book);
        format_set_num_format(m_time, excelFormat(m_formats.TimeFormat).constData());
        m_dateTime = workbook_add_format(m_book);
        format_set_num_format(m_dateTime, excelFormat(m_formats.DateTimeFormat).constData());

        for (std::size_t c = 0; c < columns.size(); ++c) {
            check(worksheet_write_string(m_sheet, 0, lxw_col_t(c),
                                         columns[c].title.toUtf8().constData(), m_bold));
            // Column widths start at the title length in characters and grow in row.
            m_widths.push_back(int(columns[c].title.size()));
        }
        // Freezes row 0 so that the header stays visible while scrolling.
        worksheet_freeze_panes(m_sheet, 1, 0);
    }

    void row(const std::vector<Cell> &cells) override
    {
        // Row 0 holds the titles, so the first data row is written at row 1.
        ++m_row;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Cell &cell = cells[c];
            const auto column = lxw_col_t(c);
            // The width follows the length of the displayed text, even for numbers and dates that
            // are stored as values.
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
                    // A Time cell is always written as a date-time value, while Date and DateTime
                    // cells only from 1900 on; earlier dates fall through to the text case. A
                    // missing time counts as midnight, and milliseconds become a fraction of a
                    // second: 12:30:05.250 gives 5.25 seconds.
                    const QTime time = cell.time.isValid() ? cell.time : QTime(0, 0);
                    lxw_datetime moment{date.year(),   date.month(),
                                        date.day(),    time.hour(),
                                        time.minute(), time.second() + time.msec() / 1000.0};
                    // The cell kind picks which of the three formats made in begin applies.
                    lxw_format *format = cell.kind == Cell::Date   ? m_date
                                         : cell.kind == Cell::Time ? m_time
                                                                   : m_dateTime;
                    check(worksheet_write_datetime(m_sheet, m_row, column, &moment, format));
                    break;
                }
                [[fallthrough]];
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
        // Each width gets two characters of margin and is capped at 60: a longest text of 10 gives
        // 12, one of 70 gives 60.
        for (std::size_t c = 0; c < m_widths.size(); ++c)
            check(worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c),
                                       std::min(m_widths[c] + 2, 60), nullptr));
        // m_book is cleared before closing because workbook_close frees the workbook, so the
        // destructor must not free it a second time, whatever the close returns.
        lxw_workbook *book = std::exchange(m_book, nullptr);
        check(workbook_close(book));
        // The staged output is committed only after the close result has passed check.
        m_staged.commit();
    }

private:
    static void check(lxw_error error)
    {
        if (error == LXW_NO_ERROR)
            return;
        // The header takes row 0, so the data rows that fit number LXW_ROW_MAX - 1, which is the
        // limit the message gives.
        if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
            failExport(QStringLiteral("A worksheet holds at most %1 rows").arg(LXW_ROW_MAX - 1));
        // Any other error is reported with the library's own message text.
        failExport(QStringLiteral("Cannot write the workbook: %1")
                 .arg(QString::fromUtf8(lxw_strerror(error))));
    }

    StagedFile m_staged;
    TExportFormats m_formats;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr, *m_money = nullptr;
    lxw_format *m_date = nullptr, *m_time = nullptr, *m_dateTime = nullptr;
    lxw_row_t m_row = 0;
    std::vector<int> m_widths;
};

} // namespace

std::unique_ptr<Writer> makeXlsxWriter(const QString &fileName, const TExportFormats &formats)
{
    return std::make_unique<XlsxWriter>(fileName, formats);
}

} // namespace corvane
