#include "output/ExportWriter.h"


namespace corvane {

namespace {

class RtfWriter final : public StreamWriter
{
public:
    RtfWriter(QIODevice &out, const QString &title)
        : StreamWriter(out, Latin1) // everything past ASCII is written as \uN
        , m_title(title)
    {}

    void start(const std::vector<Column> &columns) override
    {
        // right accumulates because \cellx gives each cell's right edge, not its width: columns
        // 1500 and 2000 twips wide give \cellx1500 and then \cellx3500.
        int right = 0;
        for (const Column &column : columns) {
            right += columnTwips(column);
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
        text += QLatin1String("\\trowd\\trhdr\\trgaph70\\trleft0") + m_cells;
        for (const Column &column : columns)
            text += QLatin1String("\\pard\\intbl{\\b ") + escaped(column.title) +
                    QLatin1String("}\\cell");
        put(text + QLatin1String("\\row\n"));
    }

    void row(const std::vector<Cell> &cells) override
    {
        // Every row repeats \trowd and the cell definitions, because RTF starts each table row
        // afresh.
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
            // Characters are handled one at a time, and each kind gets its own RTF form.
            const char16_t c = text[i].unicode();
            // Backslash and braces are RTF control characters, so a backslash before them makes
            // them plain text.
            if (c == u'\\' || c == u'{' || c == u'}') {
                rtf += QLatin1Char('\\');
                rtf += QChar(c);
            } else if (c == u'\r' || c == u'\n') {
                // "\r\n" counts as one break: i skips the '\n' so that it does not give a second
                // \line.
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

} // namespace

std::unique_ptr<Writer> makeRtfWriter(QIODevice &out, const QString &title)
{
    return std::make_unique<RtfWriter>(out, title);
}

} // namespace corvane
