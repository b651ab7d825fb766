/*
 * Writes a table export as a SYLK spreadsheet in Latin-1. start writes the ID record and the
 * titles as row 1, each row call writes its cells as the next row, and finish writes the closing E
 * record. m_row counts the rows already written and gives the Y coordinate of each C record.
 */
#include "output/ExportWriter.h"


namespace corvane {

namespace {

// Symbolic Link format: one C record per cell that has a value, titles in the first row.
class SylkWriter final : public StreamWriter
{
public:
    explicit SylkWriter(QIODevice &out)
        : StreamWriter(out, Latin1)
    {}

    void start(const std::vector<Column> &columns) override
    {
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
            // Number cells go out bare so that they load as numbers. Text cells are quoted, and
            // empty ones produce no record.
            if (cell.kind == Cell::Number)
                text += record(int(c), cell.text);
            else if (!cell.text.isEmpty())
                text += record(int(c), quoted(cell.text));
        }
        put(text);
        ++m_row;
    }

    void finish() override { put(QStringLiteral("E\r\n")); }

private:
    QString record(int column, const QString &value) const
    {
        // While start runs, m_row is 0, so the titles land in Y1, the first data row is Y2, and
        // column 0 is X1.
        return QStringLiteral("C;Y%1;X%2;K%3\r\n").arg(m_row + 1).arg(column + 1).arg(value);
    }

    static QString quoted(const QString &text)
    {
        // A semicolon inside a value is doubled so that it is not read as the field separator.
        return QLatin1Char('"') + oneLine(text).replace(QLatin1String(";"), QLatin1String(";;")) +
               QLatin1Char('"');
    }

    int m_row = 0;
};

} // namespace

std::unique_ptr<Writer> makeSylkWriter(QIODevice &out)
{
    return std::make_unique<SylkWriter>(out);
}

} // namespace corvane
