/*
 * Turns barcode data into a vector drawing with the zint encoder and fits it into a box.
 * DrawBarcode first looks in a process-wide cache guarded by a mutex. On a miss it calls make,
 * which encodes through encode, refits a linear code's bar height to the box's proportions, then
 * scales the encoder's rectangles, hexagons, circles and strings into one ink path and a list of
 * captions. PutBarcode turns those captions into text primitives sitting on the caption baselines
 * and returns the ink. Every encoding failure surfaces as EReportLayout, which DrawBarcode throws
 * again with the report's name in front.
 */
#include "reportengine/Barcode.h"

#include "reportengine/ReportErrors.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {

namespace {

// Converts a size in millimetres to points: 72 points per inch over 25.4 mm per inch, about 2.835,
// so a 3 mm caption becomes about 8.5 pt.
constexpr double kPointsPerMm = 72.0 / 25.4;
// Drawings kept for reuse; the cache starts afresh when it holds more.
constexpr qsizetype kCachedDrawings = 512;
// Bar heights of a linear code, in modules: a code never gets flatter than this to fill a box.
constexpr float kMinBarHeight = 5;
// Upper bound for the fitted bar height, so a very tall, narrow box cannot ask the encoder for an
// unbounded symbol.
constexpr float kMaxBarHeight = 1000;

// Lets Symbol free the zint symbol with ZBarcode_Delete whenever it leaves scope, including when
// refuse throws partway through an encode.
struct SymbolDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

bool isLinear(TBarcodeType type)
{
    return type == TBarcodeType::Code128 || type == TBarcodeType::Ean13;
}

// Maps each TBarcodeType to its zint symbology; the fallback after the switch is reached only for
// a value outside the enumerators.
int symbology(TBarcodeType type)
{
    switch (type) {
    case TBarcodeType::Code128:
        return BARCODE_CODE128;
    case TBarcodeType::Ean13:
        return BARCODE_EANX;
    case TBarcodeType::Qr:
        return BARCODE_QRCODE;
    case TBarcodeType::DataMatrix:
        return BARCODE_DATAMATRIX;
    }
    return BARCODE_CODE128;
}

// Every encoding failure goes through here, so the messages share one form naming the data, the
// type's display name and the reason.
[[noreturn]] void refuse(TBarcodeType type, const QString &data, const QString &reason)
{
    throw EReportLayout(QStringLiteral("barcode data \"%1\" cannot be drawn as %2: %3")
                            .arg(data, BarcodeTypeName(type), reason));
}

// Encodes the data and lays it out as vectors; bar height in modules for a linear code (0: the
// encoder's own).
Symbol encode(TBarcodeType type, const QString &data, const QByteArray &utf8, bool humanReadable,
              float barHeight)
{
    Symbol symbol(ZBarcode_Create());
    if (!symbol)
        refuse(type, data, QStringLiteral("out of memory"));
    symbol->symbology = symbology(type);
    // UNICODE_MODE matches the bytes handed over below, which are the data's UTF-8 encoding.
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = humanReadable ? 1 : 0;
    // Zero or less keeps the encoder's own height, which make then reads back as the first of its
    // two sample heights.
    if (barHeight > 0)
        symbol->height = barHeight;
    // Square Data Matrix symbols only: a box drawn for one keeps its shape whatever the data.
    if (type == TBarcodeType::DataMatrix)
        symbol->option_3 = DM_SQUARE;
    // Encoding and vector layout are two steps; the layout runs only when encoding returned below
    // ZINT_ERROR, so a warning still draws.
    int result = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(utf8.data()),
                                 int(utf8.size()));
    if (result < ZINT_ERROR)
        result = ZBarcode_Buffer_Vector(symbol.get(), 0);
    // A missing vector also counts as failure, because make dereferences symbol->vector without
    // checking it.
    if (result >= ZINT_ERROR || !symbol->vector) {
        // "Error 275: Invalid check digit '8', expecting '7'": the reason without its number.
        static const QRegularExpression number(
            QStringLiteral("^\\s*(Error|Warning)?\\s*\\d+:\\s*"));
        // The encoder's text is copied into reason before refuse throws, since unwinding destroys
        // symbol and the buffer holding that text.
        QString reason = QString::fromUtf8(symbol->errtxt).remove(number).trimmed();
        refuse(type, data, reason.isEmpty() ? QStringLiteral("the encoder refused it") : reason);
    }
    return symbol;
}

std::shared_ptr<const TBarcodeDrawing> make(TBarcodeType type, const QString &data, QSizeF box,
                                            bool humanReadable)
{
    const QByteArray utf8 = data.toUtf8();
    // The first encode, at the encoder's own height, both checks the data and gives the first
    // sample for the height fit.
    Symbol symbol = encode(type, data, utf8, humanReadable, 0);
    if (type == TBarcodeType::Ean13) {
        static const QRegularExpression digits(QStringLiteral("^\\d{12,13}$"));
        if (!digits.match(data).hasMatch())
            refuse(type, data,
                   QStringLiteral("EAN-13 takes 12 digits, or 13 with the check digit"));
    }
    // Only linear codes are refitted; two-dimensional codes keep their square modules and are only
    // scaled further down.
    if (isLinear(type) && box.width() > 0 && symbol->height > 0) {
        // The drawing is a*height + b units high: learn a and b from a second height, then
        // choose the bar height that gives the drawing the box's proportions.
        const float h1 = symbol->height;
        const float height1 = symbol->vector->height;
        const float h2 = h1 * 2;
        const Symbol taller = encode(type, data, utf8, humanReadable, h2);
        // Example: if bar height 50 gives a drawing 60 high and height 100 gives 110, then a = 1
        // and b = 10; for a 40 by 20 mm box and a drawing 100 units wide, wanted is 50, so the bar
        // height becomes 40.
        const float a = (taller->vector->height - height1) / (h2 - h1);
        const float b = height1 - a * h1;
        const float wanted = float(box.height() / box.width()) * symbol->vector->width;
        // A slope of zero or less cannot be solved for a height, so the first encoding is kept as
        // it is.
        if (a > 0) {
            const float barHeight = std::clamp((wanted - b) / a, kMinBarHeight, kMaxBarHeight);
            symbol = encode(type, data, utf8, humanReadable, barHeight);
        }
    }

    const zint_vector &vector = *symbol->vector;
    auto drawing = std::make_shared<TBarcodeDrawing>();
    if (vector.width <= 0 || vector.height <= 0)
        return drawing;
    // One uniform scale, the smaller of the two ratios, so the whole symbol fits and the spare
    // room is split evenly on both sides by left and top.
    const double scale = std::min(box.width() / vector.width, box.height() / vector.height);
    const double left = (box.width() - vector.width * scale) / 2;
    const double top = (box.height() - vector.height * scale) / 2;
    const auto at = [&](double x, double y) { return QPointF(left + x * scale, top + y * scale); };

    QPainterPath &ink = drawing->ink;
    // WindingFill keeps overlapping shapes filled, where odd-even filling would cancel out their
    // overlaps.
    ink.setFillRule(Qt::WindingFill);
    // Colour -1 is the foreground and 7 black; the others are colours or the background.
    for (const zint_vector_rect *r = vector.rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)
            ink.addRect(QRectF(at(r->x, r->y), QSizeF(r->width * scale, r->height * scale)));
    // Each hexagon becomes six corners around its centre, the first at 90 degrees plus its
    // rotation and each next one 60 degrees further on.
    for (const zint_vector_hexagon *h = vector.hexagons; h; h = h->next) {
        QPolygonF corners;
        for (int i = 0; i < 6; ++i) {
            const double angle = (90 + 60 * i + h->rotation) * std::numbers::pi / 180;
            corners << at(h->x + h->diameter / 2 * std::cos(angle),
                          h->y + h->diameter / 2 * std::sin(angle));
        }
        ink.addPolygon(corners);
        ink.closeSubpath();
    }
    // Only circles of colour 0 with no outline width are added, as filled dots; all other circles
    // are skipped.
    for (const zint_vector_circle *c = vector.circles; c; c = c->next)
        if (c->colour == 0 && c->width == 0)
            ink.addEllipse(at(c->x, c->y), c->diameter / 2 * scale, c->diameter / 2 * scale);

    for (const zint_vector_string *s = vector.strings; s; s = s->next) {
        const double size = s->fsize * scale;
        const QPointF base = at(s->x, s->y);
        // Gives at least one font size of room per character, so a string the encoder reports as
        // narrower still gets enough width.
        const double width = std::max<double>(s->width * scale, size * s->length);
        TBarcodeDrawing::Caption caption;
        caption.text = QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length);
        caption.pointSize = size * kPointsPerMm;
        caption.baseline = base.y();
        caption.width = width;
        // halign 1 and 2 align the text against x; any other value, including 0, centres the text
        // on x.
        switch (s->halign) {
        case 1: // starts at x
            caption.left = base.x();
            caption.alignment = Qt::AlignLeft;
            break;
        case 2: // ends at x
            caption.left = base.x() - width;
            caption.alignment = Qt::AlignRight;
            break;
        default:
            caption.left = base.x() - width / 2;
            caption.alignment = Qt::AlignHCenter;
            break;
        }
        drawing->captions.push_back(std::move(caption));
    }
    return drawing;
}

} // namespace

QString BarcodeTypeName(TBarcodeType type)
{
    switch (type) {
    case TBarcodeType::Code128:
        return QStringLiteral("Code 128");
    case TBarcodeType::Ean13:
        return QStringLiteral("EAN-13");
    case TBarcodeType::Qr:
        return QStringLiteral("QR Code");
    case TBarcodeType::DataMatrix:
        return QStringLiteral("Data Matrix");
    }
    return {};
}

std::shared_ptr<const TBarcodeDrawing> DrawBarcode(TBarcodeType type, const QString &data,
                                                   QSizeF box, bool humanReadable,
                                                   const QString &report)
{
    // Function-local statics: one cache shared by every caller in the process, with the mutex
    // guarding each access to it.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const TBarcodeDrawing>> drawings;
    // Type, human-readable flag and both box sides (to 12 significant digits) each end with a bar,
    // and the data comes last, so data holding bars cannot be confused with the fixed fields.
    const QString key = QStringLiteral("%1|%2|%3|%4|")
                            .arg(int(type))
                            .arg(humanReadable ? 1 : 0)
                            .arg(box.width(), 0, 'g', 12)
                            .arg(box.height(), 0, 'g', 12) +
                        data;
    {
        // The lock covers only the lookup, so encoding runs unlocked; two threads may then build
        // the same drawing, and the later insert replaces the earlier one.
        const QMutexLocker lock(&mutex);
        if (const auto found = drawings.constFind(key); found != drawings.cend())
            return found.value();
    }
    std::shared_ptr<const TBarcodeDrawing> drawing;
    try {
        drawing = make(type, data, box, humanReadable);
    } catch (const EReportLayout &error) {
        throw EReportLayout(QStringLiteral("Report %1: %2").arg(report, error.message()));
    }
    const QMutexLocker lock(&mutex);
    // The cache is bounded by emptying it outright at 512 entries; drawings already handed out
    // stay alive through their shared_ptr.
    if (drawings.size() >= kCachedDrawings)
        drawings.clear();
    drawings.insert(key, drawing);
    return drawing;
}

QPainterPath PutBarcode(const TLayoutObject &object, const QString &data, const QRectF &box,
                        const QString &report, std::vector<TPrimitive> &items)
{
    const auto drawing =
        DrawBarcode(object.barcodeType, data, box.size(), object.humanReadable, report);
    for (const TBarcodeDrawing::Caption &caption : drawing->captions) {
        // Laid out as every text is, then moved so that its baseline is the barcode's.
        TPrimitive text;
        text.kind = TPrimitive::Text;
        text.text = caption.text;
        text.font = object.font;
        text.font.size = caption.pointSize;
        // Top alignment puts the first line's baseline at its ascent below the rect's top, which
        // the placement below relies on.
        text.alignment = caption.alignment | Qt::AlignTop;
        TTextBlock block =
            LayoutText(caption.text, text.font, caption.width, false, text.alignment);
        const double ascent = block.lines.empty() ? 0 : block.lines.front().baseline.y();
        // Example: a caption baseline 25 mm down with an ascent of 2.5 mm gives a rect whose top
        // is 22.5 mm below box.top().
        text.rect = QRectF(box.left() + caption.left, box.top() + caption.baseline - ascent,
                           caption.width, block.height);
        text.lines = std::move(block.lines);
        items.push_back(std::move(text));
    }
    return drawing->ink;
}

} // namespace corvane
