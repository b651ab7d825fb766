/*
 * Builds a Word document: begin and row add XML to m_document in memory, and finish closes the
 * body and packs three parts into a zip archive. Calls must come in the order begin, then row for
 * each record, then finish. Column widths come from columnTwips once, in begin, and every cell
 * reuses them. finish chooses the page orientation from the summed width, writes the archive with
 * libzip to a StagedFile's local path and commits it only once the archive has closed without
 * error.
 */
#include "output/ExportWriter.h"

#include <zip.h>

namespace corvane {

namespace {

// A Word document holding a title paragraph and a table.
class DocxWriter final : public Writer
{
public:
    // Nothing touches the disk until finish.
    DocxWriter(const QString &fileName, const QString &title)
        : m_fileName(fileName)
        , m_title(title)
    {}

    void begin(const std::vector<Column> &columns) override
    {
        m_document = QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
            "<w:body>");
        // The title is bold at 28 half-points (14 pt), with 120 twips (6 pt) of space after it.
        if (!m_title.isEmpty())
            m_document += "<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr><w:b/>"
                          "<w:sz w:val=\"28\"/></w:rPr><w:t xml:space=\"preserve\">" +
                          xmlEscaped(m_title).toUtf8() + "</w:t></w:r></w:p>";
        m_document += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>"
                      "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                      "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (const Column &column : columns) {
            // Each width is formatted once, for the gridCol here and for every cell's tcW in
            // addCell. m_tableWidth keeps the twips total used for orientation.
            m_widths.push_back(QByteArray::number(columnTwips(column)));
            m_numeric.push_back(column.numeric);
            m_tableWidth += columnTwips(column);
            m_document += "<w:gridCol w:w=\"" + m_widths.back() + "\"/>";
        }
        // tblHeader makes Word repeat the title row at the top of each page.
        m_document += "</w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr>";
        for (std::size_t c = 0; c < columns.size(); ++c)
            addCell(c, columns[c].title, true);
        m_document += "</w:tr>";
    }

    void row(const std::vector<Cell> &cells) override
    {
        m_document += "<w:tr>";
        for (std::size_t c = 0; c < cells.size(); ++c)
            addCell(c, cells[c].text, false);
        m_document += "</w:tr>";
    }

    void finish() override
    {
        // A4 with 2 cm margins, turned on its side when the table is wider than the page.
        const bool landscape = m_tableWidth > 11906 - 2 * 1134;
        m_document += QByteArrayLiteral("</w:tbl><w:p/><w:sectPr>") +
                      (landscape ? "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"
                                 : "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>") +
                      "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" "
                      "w:left=\"1134\" w:header=\"709\" w:footer=\"709\" w:gutter=\"0\"/>"
                      "</w:sectPr></w:body></w:document>";

        // The minimal package: content types for the parts, plus a root relationship that points
        // to word/document.xml.
        const QByteArray contentTypes = QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>");
        const QByteArray relationships = QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>");

        StagedFile staged(m_fileName);
        // If writeZip throws, commit is never reached.
        writeZip(staged.localPath(), {{"[Content_Types].xml", &contentTypes},
                                      {"_rels/.rels", &relationships},
                                      {"word/document.xml", &m_document}});
        staged.commit();
    }

private:
    struct Entry
    {
        const char *name;
        const QByteArray *data; // must outlive the archive's closing, which reads it
    };

    // Header cells are bold and left-aligned, while numeric data cells are right-aligned. CRLF and
    // a lone CR both become LF, and each line becomes its own w:t, separated by w:br. For example,
    // "a\r\nb" gives a, then a break, then b.
    void addCell(std::size_t column, const QString &text, bool bold)
    {
        m_document +=
            "<w:tc><w:tcPr><w:tcW w:w=\"" + m_widths[column] + "\" w:type=\"dxa\"/></w:tcPr><w:p>";
        if (m_numeric[column] && !bold)
            m_document += "<w:pPr><w:jc w:val=\"right\"/></w:pPr>";
        m_document += bold ? "<w:r><w:rPr><w:b/></w:rPr>" : "<w:r>";
        QString lines = text;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        bool first = true;
        for (const QString &line : lines.split(QLatin1Char('\n'))) {
            if (!first)
                m_document += "<w:br/>";
            first = false;
            m_document +=
                "<w:t xml:space=\"preserve\">" + xmlEscaped(oneLine(line)).toUtf8() + "</w:t>";
        }
        m_document += "</w:r></w:p></w:tc>";
    }

    static void writeZip(const QByteArray &path, std::initializer_list<Entry> entries)
    {
        int code = 0;
        // ZIP_TRUNCATE empties any file already at the staged path. On failure there is no
        // archive, so the error text is built from the code.
        zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!archive) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString message = QString::fromLocal8Bit(zip_error_strerror(&error));
            zip_error_fini(&error);
            failExport(QStringLiteral("Cannot create the document: %1").arg(message));
        }
        for (const Entry &entry : entries) {
            // With freep 0, libzip neither copies nor frees the buffer; it reads it at zip_close.
            zip_source_t *source = zip_source_buffer(archive, entry.data->constData(),
                                                     zip_uint64_t(entry.data->size()), 0);
            if (!source)
                abandon(archive);
            if (zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) <
                0) {
                // A source that zip_file_add refused is still owned by the caller, so it is freed
                // here.
                zip_source_free(source);
                abandon(archive);
            }
        }
        // After a failed zip_close the archive is still open and must be discarded.
        if (zip_close(archive) != 0)
            abandon(archive);
    }

    [[noreturn]] static void abandon(zip_t *archive)
    {
        // The message is read first, because zip_discard frees the archive that holds it.
        const QString message = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        failExport(QStringLiteral("Cannot write the document: %1").arg(message));
    }

    QString m_fileName;
    QString m_title;
    QByteArray m_document;
    std::vector<QByteArray> m_widths;
    std::vector<bool> m_numeric;
    int m_tableWidth = 0;
};

} // namespace

std::unique_ptr<Writer> makeDocxWriter(const QString &fileName, const QString &title)
{
    return std::make_unique<DocxWriter>(fileName, title);
}

} // namespace corvane
