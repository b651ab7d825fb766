#include "output/ExportWriter.h"


namespace corvane {

namespace {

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
            if (cell.kind == Cell::Number)
                m_body += QLatin1String("0,") + cell.text + QLatin1String("\r\nV\r\n");
            else
                m_body += QLatin1String("1,0\r\n") + quoted(cell.text) + QLatin1String("\r\n");
        }
        ++m_rowCount;
    }

    void finish() override
    {
        put(QStringLiteral("TABLE\r\n0,1\r\n%1\r\nVECTORS\r\n0,%2\r\n\"\"\r\nTUPLES\r\n0,%3\r\n"
                           "\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n")
                .arg(quoted(m_title), QString::number(m_columnCount), QString::number(m_rowCount)));
        put(m_body);
        put(QStringLiteral("-1,0\r\nEOD\r\n"));
    }

private:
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

} // namespace

std::unique_ptr<Writer> makeDifWriter(QIODevice &out, const QString &title)
{
    return std::make_unique<DifWriter>(out, title);
}

} // namespace corvane
