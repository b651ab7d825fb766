/*
 * Rewrites a report layout file's printer and page settings and keeps every other character of its
 * text as written. WithLayoutSettings decodes the file in its declared encoding and uses
 * QXmlStreamReader only to find where the <report> tag and its first <page> tag sit. It rebuilds
 * just those tags through editedTag, splices them back and encodes the result again.
 * WriteLayoutSettings applies this to a file, reloads the result with TReportLayout::Load to check
 * the settings took, and only then replaces the file through QSaveFile.
 */
#include "reportengine/LayoutSettings.h"

#include "reportengine/ReportErrors.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

namespace corvane {

namespace {

using Attributes = std::vector<std::pair<QString, QString>>;

QString number(double value)
{
    // Ten significant digits write values such as 210 or 12.7 without trailing noise such as
    // 12.699999.
    return QString::number(value, 'g', 10);
}

Attributes pageAttributes(const TReportLayout &layout)
{
    return {{QStringLiteral("width"), number(layout.pageSize.width())},
            {QStringLiteral("height"), number(layout.pageSize.height())},
            {QStringLiteral("orientation"),
             layout.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")},
            {QStringLiteral("left-margin"), number(layout.margins.left())},
            {QStringLiteral("top-margin"), number(layout.margins.top())},
            {QStringLiteral("right-margin"), number(layout.margins.right())},
            {QStringLiteral("bottom-margin"), number(layout.margins.bottom())}};
}

QString escaped(QString value, QChar quote)
{
    // '&' goes first, or the '&' of the entities added next would be escaped again; line breaks
    // and tabs become character references because XML attribute normalisation would read literal
    // ones as spaces.
    value.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('\n'), QLatin1String("&#10;"))
        .replace(QLatin1Char('\t'), QLatin1String("&#9;"));
    // Only the quote that delimits the value is escaped, so a value in single quotes keeps its
    // double quotes as they are.
    return quote == QLatin1Char('\'') ? value.replace(quote, QLatin1String("&apos;"))
                                      : value.replace(quote, QLatin1String("&quot;"));
}

// A start tag as written in the file ("<page width='89' .../>") with the changed attributes'
// values replaced in place, those it lacks added after its last one and those changed to empty
// removed; its other attributes, their quotes and the line breaks between them stay as written.
// The tag has been read by the XML reader, so it is well formed.
QString editedTag(const QString &tag, const Attributes &changes)
{
    const auto space = [&tag](qsizetype at) { return at < tag.size() && tag[at].isSpace(); };
    // Skips the element name, from just after '<' up to the first space, '/' or '>'.
    qsizetype at = 1;
    while (at < tag.size() && !tag[at].isSpace() && tag[at] != QLatin1Char('/') &&
           tag[at] != QLatin1Char('>'))
        ++at;
    QString result = tag.left(at);
    std::vector<bool> written(changes.size(), false);
    for (;;) {
        qsizetype next = at;
        while (space(next))
            ++next;
        // Stops at the tag's end, leaving at before the closing '/>' or '>', which is appended
        // unchanged at the end.
        if (next >= tag.size() || tag[next] == QLatin1Char('/') || tag[next] == QLatin1Char('>'))
            break;
        const qsizetype nameStart = next;
        while (next < tag.size() && !tag[next].isSpace() && tag[next] != QLatin1Char('='))
            ++next;
        const QString name = tag.mid(nameStart, next - nameStart);
        while (space(next))
            ++next;
        ++next; // '='
        while (space(next))
            ++next;
        const QChar quote = next < tag.size() ? tag[next] : QChar();
        const qsizetype valueStart = next + 1;
        // The value runs to the next occurrence of its own quote character, which cannot appear
        // unescaped inside it.
        const qsizetype valueEnd = tag.indexOf(quote, valueStart);
        if (valueEnd < 0)
            throw EReportLayout(
                QStringLiteral("A report layout's tag cannot be read: %1").arg(tag));
        const auto change =
            std::find_if(changes.begin(), changes.end(),
                         [&name](const auto &changed) { return changed.first == name; });
        if (change == changes.end()) {
            // An unchanged attribute is copied with its leading whitespace, name, '=' and quotes
            // exactly as they were.
            result += tag.mid(at, valueEnd + 1 - at);
        } else {
            written[std::size_t(change - changes.begin())] = true;
            // An empty new value drops the attribute together with the whitespace before it;
            // otherwise the spacing and quote stay and only the value is replaced.
            if (!change->second.isEmpty())
                result += tag.mid(at, valueStart - at) + escaped(change->second, quote) + quote;
        }
        at = valueEnd + 1;
    }
    // Example: "<page width='89'/>" with a new height of 50 gives "<page width='89'
    // height=\"50\"/>".
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (!written[i] && !changes[i].second.isEmpty())
            result += QStringLiteral(" %1=\"%2\"")
                          .arg(changes[i].first, escaped(changes[i].second, QLatin1Char('"')));
    return result + tag.mid(at);
}

} // namespace

QByteArray WithLayoutSettings(const QByteArray &bytes, const TReportLayout &layout,
                              const QString &name)
{
    const auto fail = [&name](const QString &why, qint64 line) {
        throw EReportLayout(QStringLiteral("Report layout %1 cannot be changed (line %2): %3")
                                .arg(name)
                                .arg(line)
                                .arg(why));
    };
    // The text in the file's own encoding, written back in it.
    QString encoding = QStringLiteral("UTF-8");
    {
        // A throwaway reader scans only up to the first element to learn the declared encoding;
        // without a declaration UTF-8 is kept.
        QXmlStreamReader probe(bytes);
        while (!probe.atEnd() && probe.readNext() != QXmlStreamReader::StartElement)
            if (probe.tokenType() == QXmlStreamReader::StartDocument &&
                !probe.documentEncoding().isEmpty())
                encoding = probe.documentEncoding().toString();
    }
    const QByteArray encodingName = encoding.toLatin1();
    // ConvertInitialBom keeps a byte order mark as U+FEFF in the text, so the encoder writes it
    // back, and the offsets below must count it.
    QStringDecoder decoder(encodingName.constData(), QStringDecoder::Flag::ConvertInitialBom);
    QStringEncoder encoder(encodingName.constData());
    if (!decoder.isValid() || !encoder.isValid())
        fail(QStringLiteral("its encoding %1 is not known").arg(encoding), 1);
    const QString text = decoder.decode(bytes);
    // The reader would take the byte order mark for text before the document.
    const qsizetype bom = text.startsWith(QChar(0xFEFF)) ? 1 : 0;

    // The spans of the file's text to replace: the <report> tag and its first <page> tag.
    struct Edit
    {
        qsizetype from, to;
        QString text;
    };
    std::vector<Edit> edits;
    QXmlStreamReader in(text.mid(bom));
    int depth = 0;
    bool pageSeen = false;
    while (!in.atEnd()) {
        const QXmlStreamReader::TokenType token = in.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        // depth tracks nesting, 1 for the root and 2 for its children: only a root named report
        // and the first page directly under it are edited.
        const bool report = depth == 1 && in.name() == QLatin1String("report");
        const bool page = depth == 2 && in.name() == QLatin1String("page") && !pageSeen;
        if (!report && !page)
            continue;
        // The reader stands just after the tag, which starts at the last '<' before it (an
        // attribute value holds no '<').
        const qsizetype to = bom + in.characterOffset();
        const qsizetype from = text.lastIndexOf(QLatin1Char('<'), to - 1);
        const QString tag = text.mid(from, to - from);
        if (report) {
            edits.push_back(
                {from, to, editedTag(tag, {{QStringLiteral("printer"), layout.printer}})});
        } else {
            edits.push_back({from, to, editedTag(tag, pageAttributes(layout))});
            pageSeen = true;
        }
    }
    if (in.hasError())
        fail(in.errorString(), in.lineNumber());
    if (edits.empty())
        fail(QStringLiteral("the file holds no <report>"), 1);
    // Example: "<report/>" becomes "<report>", a line break, the new page tag and "</report>"; an
    // open <report ...> tag just gets the page tag added after it.
    if (!pageSeen) {
        // A layout on the default page gets a page element, first in the report.
        const QString page = editedTag(QStringLiteral("<page/>"), pageAttributes(layout));
        Edit &report = edits.front();
        if (report.text.endsWith(QLatin1String("/>")))
            report.text = report.text.chopped(2) + QStringLiteral(">\n  ") + page +
                          QStringLiteral("\n</report>");
        else
            report.text += QStringLiteral("\n  ") + page;
    }
    QString result = text;
    // Applied back to front, so each replacement leaves the offsets of the edits before it valid;
    // the report tag's edit comes first in the vector, the page tag's after it.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
        result.replace(edit->from, edit->to - edit->from, edit->text);
    QByteArray encoded = encoder.encode(result);
    // An encoder error means some character, such as one in the printer name, has no form in the
    // file's encoding.
    if (encoder.hasError())
        fail(QStringLiteral("the new settings cannot be written in its encoding %1").arg(encoding),
             1);
    return encoded;
}

void WriteLayoutSettings(const QString &path, const TReportLayout &layout)
{
    const auto fail = [&path](const QString &why) {
        throw EReportLayout(
            QStringLiteral("Report layout %1 cannot be written: %2").arg(path, why));
    };
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly))
        fail(original.errorString());
    const QByteArray text = WithLayoutSettings(original.readAll(), layout, path);
    original.close();

    // What is written must read back as the layout with its new settings.
    QByteArray check = text;
    QBuffer buffer(&check);
    buffer.open(QIODevice::ReadOnly);
    const TReportLayout written = TReportLayout::Load(buffer, path);
    if (written.printer != layout.printer || written.pageSize != layout.pageSize ||
        written.landscape != layout.landscape || written.margins != layout.margins)
        fail(QStringLiteral("the file's page settings did not take"));

    // QSaveFile writes to a temporary file and replaces the original only on commit, so a failed
    // write leaves the old layout in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        fail(file.errorString());
}

} // namespace corvane
