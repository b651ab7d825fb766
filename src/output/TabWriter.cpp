/*
 * Writes a table export as tab-separated lines in the chosen encoding, ending each line with the
 * given line end. start writes one line of column titles, each row call writes one line, and
 * finish writes nothing. Every title and value passes through oneLine before the join.
 */
#include "output/ExportWriter.h"


namespace corvane {

namespace {

class TabWriter final : public StreamWriter
{
public:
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
        // Cell kinds are ignored here: each value goes out as its display text.
        for (const Cell &cell : cells)
            values << oneLine(cell.text);
        put(values.join(QLatin1Char('\t')) + m_lineEnd);
    }

    void finish() override {}

private:
    QLatin1String m_lineEnd;
};

} // namespace

std::unique_ptr<Writer> makeTabWriter(QIODevice &out, StreamWriter::Encoding encoding,
                                      QLatin1String lineEnd)
{
    return std::make_unique<TabWriter>(out, encoding, lineEnd);
}

} // namespace corvane
