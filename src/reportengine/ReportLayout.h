#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QIODevice;

namespace corvane {

// A report layout as its file describes it: one page format and the bands that fill pages.
// Every length is in millimetres, font sizes in points. The file format is our own XML,
// documented in docs/report-layouts.md.

enum class TBandKind {
    ReportTitle, // once, at the top of the first page
    PageHeader,  // at the top of every page
    GroupHeader, // before the first row of each group of the master data
    MasterData,  // once for every row of its dataset
    GroupFooter, // after the last row of each group
    PageFooter,  // at the foot of every page
    Summary,     // once, after the last row
};

struct TLayoutFont
{
    QString family = QStringLiteral("Sans Serif");
    double size = 10;
    bool bold = false;
    bool italic = false;
};

// The symbologies a barcode object can draw.
enum class TBarcodeType { Code128, Ean13, Qr, DataMatrix };

struct TLayoutObject
{
    enum Kind { Text, Line, Rect, Picture, Barcode };
    Kind kind = Text;
    QRectF rect; // within the band
    // Text: literal text with expressions in square brackets ([ALIAS."FIELD"], [Page#], ...).
    // Barcode: the data to encode, with expressions in the same form.
    QString text;
    // How a field's value is written: empty (as the field shows it), "currency",
    // "number:DECIMALS" or "date:PATTERN".
    QString format;
    TLayoutFont font;
    int alignment = 0; // Qt::Alignment flags
    bool wordWrap = false;
    bool stretch = false; // grows downwards to hold its text, and its band with it
    bool frame = false;   // a thin frame around a text
    // Printed only while this condition holds (see docs/report-layouts.md); empty: always.
    QString printIf;
    // An empty text (or one whose condition does not hold) takes no room: what is below it
    // moves up, as a missing second address line should.
    bool collapse = false;
    double lineWidth = 0.2;
    // A picture comes from one of: its own encoded data (PNG, JPEG), a blob field
    // ("ALIAS.FIELD") or a file in the report folder (a name relative to it).
    QByteArray picture;
    QString pictureField;
    QString pictureFile;
    bool keepAspect = true; // a picture keeps its proportions, centred in its box
    TBarcodeType barcodeType = TBarcodeType::Code128;
    bool humanReadable = true; // a linear barcode prints its data under the bars
};

struct TLayoutBand
{
    TBandKind kind = TBandKind::MasterData;
    double height = 5;
    QString dataSet;   // master data: the alias of the dataset whose rows it prints
    QString condition; // group header: the expression whose change starts a new group
    bool startNewPage = false;
    QString printIf; // printed only while this condition holds; empty: always
    // Group header: printed again at the top of every page its group continues onto.
    bool repeatOnNewPage = false;
    // Group header: every group starts a page numbered 1, and [TotalPages#] counts the
    // group's pages ("label 1 of 2").
    bool resetPageNumbers = false;
    std::vector<TLayoutObject> objects;
};

// Labels printed several to a sheet: the layout's page is one label, and the labels are placed
// across and then down a sheet of this size (an A4 sheet of 3 x 8 labels, say).
struct TLabelSheet
{
    QSizeF size{210, 297};
    int across = 1;
    int down = 1;
    double left = 0;      // from the sheet's left edge to the first column
    double top = 0;       // from the sheet's top edge to the first row
    double columnGap = 0; // between neighbouring labels of a row
    double rowGap = 0;    // between neighbouring rows

    int Labels() const { return across * down; }
};

struct TReportLayout
{
    QString title;
    QString printer; // the printer the report goes to; empty for the workstation's default
    QSizeF pageSize{210, 297};
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10};
    std::vector<TLayoutBand> bands;
    std::optional<TLabelSheet> sheet; // when the pages are labels placed onto sheets

    // The page as printed (landscape swaps the sides).
    QSizeF PaperSize() const;
    // The paper that goes through the printer: the sheet when labels are placed onto sheets,
    // else the page.
    QSizeF OutputPaperSize() const;
    // The bands of one kind, in file order.
    std::vector<const TLayoutBand *> Bands(TBandKind kind) const;
    const TLayoutBand *Band(TBandKind kind) const;
    // Whether any text shows the total number of pages (which takes a counting pass).
    bool UsesTotalPages() const;

    // Reads a layout; throws EReportLayout with the reason and, where known, the line.
    static TReportLayout Load(QIODevice &device, const QString &name = {});
    static TReportLayout LoadFile(const QString &path);
    // Writes the layout in the same format; the file is replaced only once complete.
    void Save(QIODevice &device) const;
    void SaveFile(const QString &path) const;
};

} // namespace corvane
