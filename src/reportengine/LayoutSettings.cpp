#include "reportengine/LayoutSettings.h"

#include "reportengine/ReportErrors.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace corvane {

namespace {

using Attributes = std::vector<std::pair<QString, QString>>;

QString number(double value)
{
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

// Writes an element's attributes in their own order, the changed ones with their new values;
// those it did not have are added at the end, and an empty new value removes one.
void writeAttributes(QXmlStreamWriter &out, const QXmlStreamAttributes &attributes,
                     const Attributes &changes)
{
    std::vector<bool> written(changes.size(), false);
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.isDefault())
            continue; // supplied by a DTD, not written in the file
        const QString name = attribute.qualifiedName().toString();
        QString value = attribute.value().toString();
        bool keep = true;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (changes[i].first == name) {
                value = changes[i].second;
                keep = !value.isEmpty();
                written[i] = true;
            }
        }
        if (keep)
            out.writeAttribute(name, value);
    }
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (!written[i] && !changes[i].second.isEmpty())
            out.writeAttribute(changes[i].first, changes[i].second);
}

} // namespace

QByteArray WithLayoutSettings(const QByteArray &text, const TReportLayout &layout,
                              const QString &name)
{
    QXmlStreamReader in(text);
    // Names and namespace declarations are copied as written.
    in.setNamespaceProcessing(false);
    QByteArray result;
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter out(&buffer);
    int depth = 0;
    bool pageWritten = false;
    // What stands outside the root element goes one a line, as in the file.
    bool topLevelWritten = false;
    const auto nextTopLevel = [&] {
        if (depth == 0 && topLevelWritten)
            out.writeCharacters(QStringLiteral("\n"));
        topLevelWritten = topLevelWritten || depth == 0;
    };
    while (!in.atEnd()) {
        switch (in.readNext()) {
        case QXmlStreamReader::StartDocument:
            if (!in.documentVersion().isEmpty()) {
                nextTopLevel();
                if (in.isStandaloneDocument())
                    out.writeStartDocument(in.documentVersion().toString(), true);
                else
                    out.writeStartDocument(in.documentVersion().toString());
            }
            break;
        case QXmlStreamReader::DTD:
            nextTopLevel();
            out.writeDTD(in.text().toString());
            break;
        case QXmlStreamReader::Comment:
            nextTopLevel();
            out.writeComment(in.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            nextTopLevel();
            out.writeProcessingInstruction(in.processingInstructionTarget().toString(),
                                           in.processingInstructionData().toString());
            break;
        case QXmlStreamReader::Characters:
            if (in.isCDATA())
                out.writeCDATA(in.text().toString());
            else if (depth > 0)
                out.writeCharacters(in.text().toString());
            break;
        case QXmlStreamReader::EntityReference:
            out.writeEntityReference(in.name().toString());
            break;
        case QXmlStreamReader::StartElement: {
            nextTopLevel();
            ++depth;
            const QString element = in.qualifiedName().toString();
            out.writeStartElement(element);
            if (depth == 1 && element == QLatin1String("report")) {
                writeAttributes(out, in.attributes(), {{QStringLiteral("printer"), layout.printer}});
            } else if (depth == 2 && element == QLatin1String("page") && !pageWritten) {
                writeAttributes(out, in.attributes(), pageAttributes(layout));
                pageWritten = true;
            } else {
                writeAttributes(out, in.attributes(), {});
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (depth == 1 && !pageWritten) {
                // A layout that took the default page gets one, before its end.
                out.writeCharacters(QStringLiteral("  "));
                out.writeEmptyElement(QStringLiteral("page"));
                writeAttributes(out, {}, pageAttributes(layout));
                out.writeCharacters(QStringLiteral("\n"));
                pageWritten = true;
            }
            --depth;
            out.writeEndElement();
            break;
        default:
            break;
        }
    }
    if (in.hasError())
        throw EReportLayout(QStringLiteral("Report layout %1 cannot be changed (line %2): %3")
                                .arg(name)
                                .arg(in.lineNumber())
                                .arg(in.errorString()));
    out.writeEndDocument();
    // White space outside the root element is not reported: end the file with a line break.
    result.append('\n');
    return result;
}

void WriteLayoutSettings(const QString &path, const TReportLayout &layout)
{
    const auto fail = [&path](const QString &why) {
        throw EReportLayout(QStringLiteral("Report layout %1 cannot be written: %2").arg(path, why));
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

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        fail(file.errorString());
}

} // namespace corvane
