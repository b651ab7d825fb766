/*
 * Writes records as comma-separated text through StreamWriter, set up with Utf8WithBom, one line
 * per record, each ending in CRLF with a title line first. The class holds no buffer: start and
 * row hand each finished line to put, so finish has nothing left to write.
 */
#include "output/ExportWriter.h"

#include <algorithm>

namespace corvane {

namespace {

class CsvWriter final : public StreamWriter
{
public:
    explicit CsvWriter(QIODevice &out)
        : StreamWriter(out, Utf8WithBom)
    {}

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
    // A value is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled;
    // for example, a,"b becomes "a,""b" while plain abc stays as it is.
    static QString quoted(QString text)
    {
        const auto special = [](QChar c) {
            return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
                   c == QLatin1Char('\n');
        };
        if (std::none_of(text.cbegin(), text.cend(), special))
            return text;
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
};

} // namespace

std::unique_ptr<Writer> makeCsvWriter(QIODevice &out)
{
    return std::make_unique<CsvWriter>(out);
}

} // namespace corvane
