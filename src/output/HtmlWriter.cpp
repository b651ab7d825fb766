/*
 * Writes a table export as a standalone HTML page in UTF-8. start writes the head, an embedded
 * stylesheet, an optional heading and the header row; each row call adds one table row, and finish
 * closes the table and the document. start records for each column whether it is numeric, and row
 * reads those flags by cell position to right-align numeric cells through the "number" class, so
 * start has to come before any row. Titles and cell text all pass through escaped.
 */
#include "output/ExportWriter.h"


namespace corvane {

namespace {

class HtmlWriter final : public StreamWriter
{
public:
    HtmlWriter(QIODevice &out, const QString &title)
        : StreamWriter(out, Utf8)
        , m_title(title)
    {}

    void start(const std::vector<Column> &columns) override
    {
        // Cleared so that a second start on the same writer does not add its flags after those of
        // an earlier table.
        m_numeric.clear();
        // An empty title still gives the page "Export" as its <title>, but no <h1> heading is
        // written for it.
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

    void row(const std::vector<Cell> &cells) override
    {
        QString text = QStringLiteral("<tr>");
        // Cell c takes its alignment from column c's flag; with columns (name, amount) and amount
        // numeric, a row writes <td> and then <td class="number">.
        for (std::size_t c = 0; c < cells.size(); ++c)
            text +=
                (m_numeric[c] ? QLatin1String("<td class=\"number\">") : QLatin1String("<td>")) +
                escaped(cells[c].text) + QLatin1String("</td>");
        put(text + QLatin1String("</tr>\n"));
    }

    void finish() override { put(QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n")); }

private:
    static QString escaped(const QString &text)
    {
        // Escaping comes first so that the inserted <br> tags are not escaped themselves.
        QString html = text.toHtmlEscaped();
        // "\r\n" is replaced before a lone "\n" so that a Windows line end gives one <br>, not
        // two: "a\r\nb" becomes "a<br>b".
        html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        return html;
    }

    QString m_title;
    std::vector<bool> m_numeric;
};

} // namespace

std::unique_ptr<Writer> makeHtmlWriter(QIODevice &out, const QString &title)
{
    return std::make_unique<HtmlWriter>(out, title);
}

} // namespace corvane
