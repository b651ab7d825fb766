/*
 * Fixed-width text export: start and row only keep each title and cell as one-line text and widen
 * their column as needed, and finish pads every kept line and writes them all, so nothing reaches
 * the device before finish. Lines are written as UTF-8 with no byte order mark.
 */
#include "output/ExportWriter.h"


namespace corvane {

namespace {

// Columns as wide as their widest text, two spaces apart, numbers on the right. The widths
// are known only at the end, so the text is kept until then.
class FixedWidthWriter final : public StreamWriter
{
public:
    explicit FixedWidthWriter(QIODevice &out)
        : StreamWriter(out, Utf8)
    {}

    void start(const std::vector<Column> &columns) override
    {
        m_columns = columns;
        QStringList titles;
        for (const Column &column : columns) {
            titles << oneLine(column.title);
            // Titles count toward the width, so a column is never narrower than its title.
            m_widths.push_back(int(titles.last().size()));
        }
        m_lines.push_back(titles);
    }

    void row(const std::vector<Cell> &cells) override
    {
        QStringList values;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            values << oneLine(cells[c].text);
            // A column's width is the longest text seen in it so far; e.g. the title Name with the
            // values Ann and Andersen gives 8.
            m_widths[c] = std::max(m_widths[c], int(values.last().size()));
        }
        m_lines.push_back(values);
    }

    void finish() override
    {
        for (const QStringList &values : m_lines) {
            QString line;
            for (std::size_t c = 0; c < m_columns.size(); ++c) {
                if (c > 0)
                    line += QLatin1String("  ");
                const QString &text = values[qsizetype(c)];
                line += m_columns[c].numeric ? text.rightJustified(m_widths[c])
                                             : text.leftJustified(m_widths[c]);
            }
            // The padding of trailing columns is cut off, so each line ends at its last non-blank
            // character; every line ends with CR LF.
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

} // namespace

std::unique_ptr<Writer> makeFixedWidthWriter(QIODevice &out)
{
    return std::make_unique<FixedWidthWriter>(out);
}

} // namespace corvane
