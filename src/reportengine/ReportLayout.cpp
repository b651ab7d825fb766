/*
 * Reads and writes the XML report layout format as a TReportLayout. Load walks the stream token by
 * token. A Reader helper fetches each attribute, checks it against a range, and turns any bad
 * value into EReportLayout carrying the layout's name and the current line. A pointer to the open
 * band lets each drawing object attach to the band it sits in. Once the stream ends, Load checks
 * that the margins leave room and that the label grid fits its sheet. Save writes the same
 * elements back, leaving out attributes whose values Load would restore by default, and the file
 * functions wrap both with QFile and QSaveFile.
 */
#include "reportengine/ReportLayout.h"

#include "reportengine/ReportErrors.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <utility>

namespace corvane {

namespace {

// Anything larger is a damaged or hostile file, not a report.
constexpr double kMaxPageSide = 2000; // mm
// Counted over all bands of one file, not per band.
constexpr std::size_t kMaxObjects = 20000;
constexpr std::size_t kMaxBands = 5000;

// Holds the stream by reference, so fail() can report the line of the token being read; name only
// labels the messages.
struct Reader
{
    QXmlStreamReader &xml;
    QString name;

    // Marked noreturn, so helpers such as bandKind can end on a call to it without a return value.
    [[noreturn]] void fail(const QString &why) const
    {
        throw EReportLayout(QStringLiteral("Report layout %1 cannot be used (line %2): %3")
                                .arg(name)
                                .arg(xml.lineNumber())
                                .arg(why));
    }

    // A missing or empty attribute gives the fallback unchecked; anything else must parse and lie
    // within low..high inclusive. For number("height", 5, 0, 2000), "2000" is accepted, "2000.5"
    // and "abc" fail, and a non-finite parse is refused by isfinite.
    double number(const char *attribute, double fallback, double low, double high) const
    {
        const QStringView text = xml.attributes().value(QLatin1String(attribute));
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const double value = text.toDouble(&ok); // always the C locale
        if (!ok || !std::isfinite(value) || value < low || value > high)
            fail(QStringLiteral("%1=\"%2\" is not a number from %3 to %4")
                     .arg(QLatin1String(attribute), text.toString())
                     .arg(low)
                     .arg(high));
        return value;
    }

    // A whole number from 1 to high (default 1).
    int count(const char *attribute, int high) const
    {
        // Passes 1 as the fallback and the lower bound, so "0" fails the range test, while "2.5"
        // passes it and is then refused here as not whole.
        const double value = number(attribute, 1, 1, high);
        if (value != std::floor(value))
            fail(QStringLiteral("%1=\"%2\" is not a whole number")
                     .arg(QLatin1String(attribute))
                     .arg(value));
        return int(value);
    }

    // Case-sensitive: only "true" and "1" are true; "TRUE", "yes" or a missing attribute give
    // false.
    bool flag(const char *attribute) const
    {
        const QStringView text = xml.attributes().value(QLatin1String(attribute));
        return text == QLatin1String("true") || text == QLatin1String("1");
    }

    // A missing attribute reads as an empty string.
    QString text(const char *attribute) const
    {
        return xml.attributes().value(QLatin1String(attribute)).toString();
    }

    // Left and width are each bounded by maxWidth on their own, not by their sum; top and height
    // by the page-side limit. Missing values are 0.
    QRectF rect(double maxWidth) const
    {
        return {number("left", 0, 0, maxWidth), number("top", 0, 0, kMaxPageSide),
                number("width", 0, 0, maxWidth), number("height", 0, 0, kMaxPageSide)};
    }

    // Always returns exactly one horizontal and one vertical flag; a missing or unknown value
    // falls back to left or top.
    int alignment() const
    {
        int flags = 0;
        const QString horizontal = text("align");
        flags |= horizontal == QLatin1String("right")    ? Qt::AlignRight
                 : horizontal == QLatin1String("center") ? Qt::AlignHCenter
                                                         : Qt::AlignLeft;
        const QString vertical = text("valign");
        flags |= vertical == QLatin1String("bottom")   ? Qt::AlignBottom
                 : vertical == QLatin1String("center") ? Qt::AlignVCenter
                                                       : Qt::AlignTop;
        return flags;
    }
};

// Matches the type attribute case-sensitively; a missing type is empty, matches nothing and fails.
TBandKind bandKind(const Reader &r, QStringView name)
{
    static const std::pair<const char *, TBandKind> kinds[] = {
        {"ReportTitle", TBandKind::ReportTitle}, {"PageHeader", TBandKind::PageHeader},
        {"GroupHeader", TBandKind::GroupHeader}, {"MasterData", TBandKind::MasterData},
        {"GroupFooter", TBandKind::GroupFooter}, {"PageFooter", TBandKind::PageFooter},
        {"Summary", TBandKind::Summary}};
    for (const auto &[text, kind] : kinds)
        if (name == QLatin1String(text))
            return kind;
    r.fail(QStringLiteral("unknown band \"%1\"").arg(name.toString()));
}

// The names of the barcode types in a layout file.
constexpr std::pair<const char *, TBarcodeType> kBarcodeTypes[] = {
    {"code128", TBarcodeType::Code128},
    {"ean13", TBarcodeType::Ean13},
    {"qr", TBarcodeType::Qr},
    {"datamatrix", TBarcodeType::DataMatrix}};

// A missing type attribute is empty and fails like an unknown name.
TBarcodeType barcodeType(const Reader &r)
{
    const QString name = r.text("type");
    for (const auto &[text, type] : kBarcodeTypes)
        if (name == QLatin1String(text))
            return type;
    r.fail(
        QStringLiteral("unknown barcode type \"%1\" (code128, ean13, qr or datamatrix)").arg(name));
}

// Maps the enum back through the same table the reader uses, so written names read back; a value
// not in the table is written as "code128".
const char *barcodeTypeName(TBarcodeType type)
{
    for (const auto &[text, kind] : kBarcodeTypes)
        if (kind == type)
            return text;
    return "code128";
}

} // namespace

QSizeF TReportLayout::PaperSize() const
{
    // An A4 page of 210 x 297 in landscape gives 297 x 210.
    return landscape ? pageSize.transposed() : pageSize;
}

QSizeF TReportLayout::OutputPaperSize() const
{
    // The sheet's size is used as stored; landscape does not swap it.
    return sheet ? sheet->size : PaperSize();
}

// The pointers point into bands and become invalid if that vector is resized.
std::vector<const TLayoutBand *> TReportLayout::Bands(TBandKind kind) const
{
    std::vector<const TLayoutBand *> found;
    for (const TLayoutBand &band : bands)
        if (band.kind == kind)
            found.push_back(&band);
    return found;
}

// The first band of the kind in file order, or nullptr when there is none.
const TLayoutBand *TReportLayout::Band(TBandKind kind) const
{
    for (const TLayoutBand &band : bands)
        if (band.kind == kind)
            return &band;
    return nullptr;
}

// A case-insensitive substring search of band conditions and object texts and conditions; barcode
// data lives in text, so it is searched too, while formats and group conditions are not.
bool TReportLayout::UsesTotalPages() const
{
    const auto uses = [](const QString &text) {
        return text.contains(QLatin1String("TotalPages#"), Qt::CaseInsensitive);
    };
    for (const TLayoutBand &band : bands) {
        if (uses(band.printIf))
            return true;
        for (const TLayoutObject &object : band.objects)
            if (uses(object.text) || uses(object.printIf))
                return true;
    }
    return false;
}

TReportLayout TReportLayout::Load(QIODevice &device, const QString &name)
{
    QXmlStreamReader xml(&device);
    Reader r{xml, name};
    TReportLayout layout;
    std::size_t objects = 0;
    bool sawReport = false;
    // Set right after each push_back, and a new band is pushed only while this is null, so the
    // pointer is never held across a push_back.
    TLayoutBand *band = nullptr;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Tested before the start-element filter, so closing a band clears it and any later object
        // outside a band fails.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("band"))
            band = nullptr;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView element = xml.name();
        if (element == QLatin1String("report")) {
            sawReport = true;
            layout.title = r.text("title");
            layout.printer = r.text("printer");
        } else if (!sawReport) {
            r.fail(QStringLiteral("the file does not start with <report>"));
        } else if (element == QLatin1String("page")) {
            layout.pageSize = {r.number("width", 210, 10, kMaxPageSide),
                               r.number("height", 297, 10, kMaxPageSide)};
            layout.landscape = r.text("orientation") == QLatin1String("landscape");
            const double side = std::min(layout.pageSize.width(), layout.pageSize.height()) / 2;
            layout.margins = {
                r.number("left-margin", 10, 0, side), r.number("top-margin", 10, 0, side),
                r.number("right-margin", 10, 0, side), r.number("bottom-margin", 10, 0, side)};
        } else if (element == QLatin1String("sheet")) {
            // Offsets and gaps are each bounded by the sheet's own size; whether the whole grid
            // fits is checked after the loop.
            TLabelSheet next;
            next.size = {r.number("width", 210, 10, kMaxPageSide),
                         r.number("height", 297, 10, kMaxPageSide)};
            next.across = r.count("across", 100);
            next.down = r.count("down", 100);
            next.left = r.number("left", 0, 0, next.size.width());
            next.top = r.number("top", 0, 0, next.size.height());
            next.columnGap = r.number("column-gap", 0, 0, next.size.width());
            next.rowGap = r.number("row-gap", 0, 0, next.size.height());
            layout.sheet = next;
        } else if (element == QLatin1String("band")) {
            // band is cleared only by a band's end tag, so a <band> start while it is set is
            // nested.
            if (band)
                r.fail(QStringLiteral("a <band> inside a band"));
            if (layout.bands.size() >= kMaxBands)
                r.fail(QStringLiteral("more than %1 bands").arg(kMaxBands));
            TLayoutBand next;
            // Read as a view and matched by bandKind; a missing type is empty and fails there.
            next.kind = bandKind(r, xml.attributes().value(QLatin1String("type")));
            next.height = r.number("height", 5, 0, kMaxPageSide);
            next.dataSet = r.text("dataset");
            next.condition = r.text("condition");
            next.startNewPage = r.flag("new-page");
            next.printIf = r.text("print-if");
            next.repeatOnNewPage = r.flag("repeat");
            next.resetPageNumbers = r.flag("reset-page-numbers");
            if ((next.repeatOnNewPage || next.resetPageNumbers) &&
                next.kind != TBandKind::GroupHeader)
                r.fail(QStringLiteral("only a GroupHeader band repeats or numbers its pages"));
            if (next.kind == TBandKind::MasterData && next.dataSet.isEmpty())
                r.fail(QStringLiteral("a MasterData band needs a dataset"));
            layout.bands.push_back(std::move(next));
            band = &layout.bands.back();
        } else if (element == QLatin1String("text") || element == QLatin1String("line") ||
                   element == QLatin1String("rect") || element == QLatin1String("picture") ||
                   element == QLatin1String("barcode")) {
            if (!band)
                r.fail(QStringLiteral("<%1> outside a band").arg(element.toString()));
            // Pre-incremented, so the object that would be number 20001 fails.
            if (++objects > kMaxObjects)
                r.fail(QStringLiteral("more than %1 objects").arg(kMaxObjects));
            TLayoutObject object;
            object.kind = element == QLatin1String("text")      ? TLayoutObject::Text
                          : element == QLatin1String("line")    ? TLayoutObject::Line
                          : element == QLatin1String("rect")    ? TLayoutObject::Rect
                          : element == QLatin1String("picture") ? TLayoutObject::Picture
                                                                : TLayoutObject::Barcode;
            // Bounded by the printed width, so a landscape A4 page allows 297 mm.
            object.rect = r.rect(layout.PaperSize().width());
            object.lineWidth = r.number("line-width", 0.2, 0, 10);
            object.format = r.text("format");
            // Without the attribute the family keeps the TLayoutFont default; an attribute that is
            // present but empty gives an empty family.
            object.font.family = xml.attributes().hasAttribute(QLatin1String("font"))
                                     ? r.text("font")
                                     : object.font.family;
            object.font.size = r.number("size", 10, 1, 200);
            object.font.bold = r.flag("bold");
            object.font.italic = r.flag("italic");
            object.alignment = r.alignment();
            object.wordWrap = r.flag("wrap");
            object.stretch = r.flag("stretch");
            object.frame = r.flag("frame");
            object.printIf = r.text("print-if");
            object.collapse = r.flag("collapse");
            if (object.kind == TLayoutObject::Picture) {
                object.pictureField = r.text("field");
                object.pictureFile = r.text("file");
                // Unlike flag(), this defaults to true, and only "false" or "0" turn it off;
                // humanReadable below follows the same rule.
                object.keepAspect = r.text("keep-aspect") != QLatin1String("false") &&
                                    r.text("keep-aspect") != QLatin1String("0");
                if (!object.pictureField.isEmpty() && !object.pictureFile.isEmpty())
                    r.fail(QStringLiteral("a picture takes a field or a file, not both"));
                if (!object.pictureField.isEmpty() &&
                    !object.pictureField.contains(QLatin1Char('.')))
                    r.fail(QStringLiteral("picture field \"%1\" is not ALIAS.FIELD")
                               .arg(object.pictureField));
                // Consumes the element's text and its end tag, so the loop never sees the
                // picture's end. The text is read even when a field or file is given, but it is
                // decoded only for an embedded picture.
                const QString embedded = xml.readElementText();
                if (object.pictureField.isEmpty() && object.pictureFile.isEmpty())
                    object.picture = QByteArray::fromBase64(embedded.toLatin1());
            } else if (object.kind == TLayoutObject::Barcode) {
                object.barcodeType = barcodeType(r);
                object.text = r.text("text");
                object.humanReadable = r.text("human-readable") != QLatin1String("false") &&
                                       r.text("human-readable") != QLatin1String("0");
                if (object.text.isEmpty())
                    r.fail(QStringLiteral("a barcode needs its data in text=\"...\""));
                // A barcode's data comes only from its attribute; any content is skipped up to its
                // end tag.
                xml.skipCurrentElement();
            } else if (object.kind == TLayoutObject::Text)
                object.text = xml.readElementText();
            else
                xml.skipCurrentElement();
            // The element has been fully consumed by this point, and the object is appended to the
            // band that is open.
            band->objects.push_back(std::move(object));
        } else {
            // Only unknown elements reached by the loop land here; content inside objects was
            // consumed above.
            r.fail(QStringLiteral("unknown element <%1>").arg(element.toString()));
        }
    }
    // A malformed stream stops the loop through atEnd(), and the parser's reason is reported here.
    if (xml.hasError())
        r.fail(xml.errorString());
    // Catches an empty stream, or one that ends before any element.
    if (!sawReport)
        r.fail(QStringLiteral("the file holds no <report>"));
    const QSizeF paper = layout.PaperSize();
    // Checked against the page as printed. With 210 mm across, margins of 105 and 105 each passed
    // their own cap, but their sum of 210 leaves no width and fails.
    if (layout.margins.top() + layout.margins.bottom() >= paper.height() ||
        layout.margins.left() + layout.margins.right() >= paper.width())
        r.fail(QStringLiteral("the margins leave no room on the page"));
    // Labels take the printed page size and are laid out across and then down. Three by eight
    // labels of 70 x 37 mm on A4 need 0 + 3*70 + 2*0 = 210 by 8*37 = 296 mm, which fits 210 x 297.
    // The message names no line because the stream has ended.
    if (const std::optional<TLabelSheet> &sheet = layout.sheet) {
        // A hundredth of a millimetre of slack for figures rounded in the file.
        constexpr double slack = 0.01;
        const double width =
            sheet->left + sheet->across * paper.width() + (sheet->across - 1) * sheet->columnGap;
        const double height =
            sheet->top + sheet->down * paper.height() + (sheet->down - 1) * sheet->rowGap;
        if (width > sheet->size.width() + slack || height > sheet->size.height() + slack)
            throw EReportLayout(
                QStringLiteral("Report layout %1 cannot be used: %2 x %3 labels of %4 x %5 mm "
                               "need %6 x %7 mm, more than the %8 x %9 mm sheet")
                    .arg(name)
                    .arg(sheet->across)
                    .arg(sheet->down)
                    .arg(paper.width())
                    .arg(paper.height())
                    .arg(width)
                    .arg(height)
                    .arg(sheet->size.width())
                    .arg(sheet->size.height()));
    }
    return layout;
}

void TReportLayout::Save(QIODevice &device) const
{
    // Indexed by the enum values, so these must stay in the order of TBandKind's declaration;
    // objectNames follows the order of TLayoutObject::Kind.
    static const char *const bandNames[] = {"ReportTitle", "PageHeader",  "GroupHeader",
                                            "MasterData",  "GroupFooter", "PageFooter",
                                            "Summary"};
    static const char *const objectNames[] = {"text", "line", "rect", "picture", "barcode"};
    // 'g' with ten significant digits in the C locale, so a figure such as 0.2 is written as "0.2"
    // and reads back the same.
    const auto number = [](double value) { return QString::number(value, 'g', 10); };
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("report"));
    xml.writeAttribute(QStringLiteral("title"), title);
    if (!printer.isEmpty())
        xml.writeAttribute(QStringLiteral("printer"), printer);
    // Attributes written after writeEmptyElement go onto that empty element. The size is saved
    // unswapped, next to the orientation, exactly as Load reads it.
    xml.writeEmptyElement(QStringLiteral("page"));
    xml.writeAttribute(QStringLiteral("width"), number(pageSize.width()));
    xml.writeAttribute(QStringLiteral("height"), number(pageSize.height()));
    xml.writeAttribute(QStringLiteral("orientation"),
                       landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    xml.writeAttribute(QStringLiteral("left-margin"), number(margins.left()));
    xml.writeAttribute(QStringLiteral("top-margin"), number(margins.top()));
    xml.writeAttribute(QStringLiteral("right-margin"), number(margins.right()));
    xml.writeAttribute(QStringLiteral("bottom-margin"), number(margins.bottom()));
    if (sheet) {
        xml.writeEmptyElement(QStringLiteral("sheet"));
        xml.writeAttribute(QStringLiteral("width"), number(sheet->size.width()));
        xml.writeAttribute(QStringLiteral("height"), number(sheet->size.height()));
        xml.writeAttribute(QStringLiteral("across"), QString::number(sheet->across));
        xml.writeAttribute(QStringLiteral("down"), QString::number(sheet->down));
        xml.writeAttribute(QStringLiteral("left"), number(sheet->left));
        xml.writeAttribute(QStringLiteral("top"), number(sheet->top));
        xml.writeAttribute(QStringLiteral("column-gap"), number(sheet->columnGap));
        xml.writeAttribute(QStringLiteral("row-gap"), number(sheet->rowGap));
    }
    for (const TLayoutBand &band : bands) {
        xml.writeStartElement(QStringLiteral("band"));
        xml.writeAttribute(QStringLiteral("type"), QLatin1String(bandNames[int(band.kind)]));
        xml.writeAttribute(QStringLiteral("height"), number(band.height));
        // Empty or false attributes are left out; Load reads them back as empty or false.
        if (!band.dataSet.isEmpty())
            xml.writeAttribute(QStringLiteral("dataset"), band.dataSet);
        if (!band.condition.isEmpty())
            xml.writeAttribute(QStringLiteral("condition"), band.condition);
        if (band.startNewPage)
            xml.writeAttribute(QStringLiteral("new-page"), QStringLiteral("true"));
        if (!band.printIf.isEmpty())
            xml.writeAttribute(QStringLiteral("print-if"), band.printIf);
        if (band.repeatOnNewPage)
            xml.writeAttribute(QStringLiteral("repeat"), QStringLiteral("true"));
        if (band.resetPageNumbers)
            xml.writeAttribute(QStringLiteral("reset-page-numbers"), QStringLiteral("true"));
        for (const TLayoutObject &object : band.objects) {
            xml.writeStartElement(QLatin1String(objectNames[object.kind]));
            xml.writeAttribute(QStringLiteral("left"), number(object.rect.left()));
            xml.writeAttribute(QStringLiteral("top"), number(object.rect.top()));
            xml.writeAttribute(QStringLiteral("width"), number(object.rect.width()));
            xml.writeAttribute(QStringLiteral("height"), number(object.rect.height()));
            if (!object.printIf.isEmpty())
                xml.writeAttribute(QStringLiteral("print-if"), object.printIf);
            if (object.collapse)
                xml.writeAttribute(QStringLiteral("collapse"), QStringLiteral("true"));
            // Load reads every attribute for every kind of object, so attributes not written for a
            // kind come back as their defaults: the font of lines, rectangles and pictures, and
            // the line width of texts and barcodes.
            if (object.kind == TLayoutObject::Text) {
                xml.writeAttribute(QStringLiteral("font"), object.font.family);
                xml.writeAttribute(QStringLiteral("size"), number(object.font.size));
                const auto flag = [&xml](const char *name, bool on) {
                    if (on)
                        xml.writeAttribute(QLatin1String(name), QStringLiteral("true"));
                };
                flag("bold", object.font.bold);
                flag("italic", object.font.italic);
                flag("wrap", object.wordWrap);
                flag("stretch", object.stretch);
                flag("frame", object.frame);
                if (!object.format.isEmpty())
                    xml.writeAttribute(QStringLiteral("format"), object.format);
                // Only right or centre and bottom or centre are written; any other horizontal or
                // vertical flag writes nothing and reads back as left or top.
                const int h = object.alignment & Qt::AlignHorizontal_Mask;
                const int v = object.alignment & Qt::AlignVertical_Mask;
                if (h == Qt::AlignRight || h == Qt::AlignHCenter)
                    xml.writeAttribute(QStringLiteral("align"), h == Qt::AlignRight
                                                                    ? QStringLiteral("right")
                                                                    : QStringLiteral("center"));
                if (v == Qt::AlignBottom || v == Qt::AlignVCenter)
                    xml.writeAttribute(QStringLiteral("valign"), v == Qt::AlignBottom
                                                                     ? QStringLiteral("bottom")
                                                                     : QStringLiteral("center"));
                // Written as character data with escaping, and read back by readElementText.
                xml.writeCharacters(object.text);
            } else if (object.kind == TLayoutObject::Barcode) {
                xml.writeAttribute(QStringLiteral("type"),
                                   QLatin1String(barcodeTypeName(object.barcodeType)));
                // Written as an attribute because Load takes a barcode's data only from text="..."
                // and refuses it when empty.
                xml.writeAttribute(QStringLiteral("text"), object.text);
                xml.writeAttribute(QStringLiteral("font"), object.font.family);
                if (!object.humanReadable)
                    xml.writeAttribute(QStringLiteral("human-readable"), QStringLiteral("false"));
            } else {
                xml.writeAttribute(QStringLiteral("line-width"), number(object.lineWidth));
                if (object.kind == TLayoutObject::Picture) {
                    if (!object.keepAspect)
                        xml.writeAttribute(QStringLiteral("keep-aspect"), QStringLiteral("false"));
                    // The first non-empty source is written, which matches Load's rule that a
                    // picture names a field or a file, not both.
                    if (!object.pictureField.isEmpty())
                        xml.writeAttribute(QStringLiteral("field"), object.pictureField);
                    else if (!object.pictureFile.isEmpty())
                        xml.writeAttribute(QStringLiteral("file"), object.pictureFile);
                    else
                        xml.writeCharacters(QString::fromLatin1(object.picture.toBase64()));
                }
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
}

void TReportLayout::SaveFile(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EReportLayout(
            QStringLiteral("Report layout %1 cannot be written: %2").arg(path, file.errorString()));
    Save(file);
    if (!file.commit())
        throw EReportLayout(
            QStringLiteral("Report layout %1 cannot be written: %2").arg(path, file.errorString()));
}

TReportLayout TReportLayout::LoadFile(const QString &path)
{
    // The path doubles as the layout's name in Load's error messages.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportLayout(
            QStringLiteral("Report layout %1 cannot be read: %2").arg(path, file.errorString()));
    return Load(file, path);
}

} // namespace corvane
