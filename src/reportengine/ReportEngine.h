#pragma once

#include "reportengine/ReportLayout.h"
#include "utils/Currency.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QVariant>

#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;

namespace corvane {

class TDataSet;
class TField;

// One line of laid-out text: where its baseline starts within its object's box, in millimetres.
struct TTextLine
{
    QString text;
    QPointF baseline;
    double top = 0; // the line's box within the object's box
    double height = 0;
    double width = 0; // of its ink, as measured
};

// What a laid-out page holds: positioned text, lines, rectangles, images and filled shapes, in
// millimetres from the paper's top left corner. The same page paints the preview, the printer and
// PDF files.
struct TPrimitive
{
    // Path: path filled in black, its coordinates from the rect's top left corner (a barcode).
    enum Kind { Text, Line, Rect, Image, Path };
    Kind kind = Text;
    QRectF rect; // a line runs from the top left to the bottom right corner
    QString text;
    TLayoutFont font;
    int alignment = 0;
    bool wordWrap = false;
    double lineWidth = 0.2;
    QImage image;
    QPainterPath path;
    // Text: the lines as the engine broke them, painted exactly there on every device, so
    // what the engine measured is what prints.
    std::vector<TTextLine> lines;
};

// Breaks text into lines the way the page is painted: the lines and the height they take.
struct TTextBlock
{
    std::vector<TTextLine> lines;
    double height = 0;
};
TTextBlock LayoutText(const QString &text, const TLayoutFont &font, double widthMm, bool wrap,
                      int alignment);

struct TRenderedPage
{
    int number = 0; // from 1
    QSizeF size;    // the paper, in millimetres
    std::vector<TPrimitive> items;
};

// Runs a layout over the datasets bound to its aliases and hands out pages one at a time, so a
// report of any length needs the memory of one page. Text expressions in square brackets:
// [ALIAS."FIELD"] (the field of the dataset bound as ALIAS, in the object's format),
// [Page#], [TotalPages#], [Date], [Time], [NAME] for a variable set with SetVariable, and in
// group footers and the summary the totals [SUM(ALIAS."FIELD")], [AVG(...)], [MIN(...)],
// [MAX(...)] and [COUNT()] over the group's or the report's rows.
// A layout that shows the total number of pages is run twice, counting pages the first time.
// Footers (group, page) and the summary show the last row printed before them.
class TReportEngine
{
public:
    explicit TReportEngine(TReportLayout layout);

    const TReportLayout &Layout() const { return m_layout; }
    void BindDataSet(const QString &alias, TDataSet *dataSet);
    void SetVariable(const QString &name, const QVariant &value);
    // For a layout whose labels go onto sheets: the first position to fill on the first sheet,
    // from 1, across and then down (the variable StartPosition). Run refuses a position the
    // sheet does not have.
    void SetLabelStartPosition(int position);

    // Lays out every page, giving each to sink as soon as it is complete; returns the number of
    // pages. A layout whose labels go onto sheets gives sheets, each holding several pages.
    // Throws EReportLayout for an expression that names an unknown alias or field.
    int Run(const std::function<void(const TRenderedPage &page)> &sink);

    // The text of an object's expression with the current rows (exposed for tests).
    QString Evaluate(const QString &text, const QString &format = {}) const;
    // Whether a print-if condition holds with the current rows; throws EReportLayout for one
    // that cannot be read.
    bool Condition(const QString &condition) const;

    // A field's value and text as an earlier row had them.
    struct TFieldState
    {
        QVariant value;
        QString display;
    };
    // The running totals of one group (or of the whole report), by aggregate expression.
    struct TTotal
    {
        int count = 0;
        bool numeric = true;
        Currency sum;
        QVariant min, max;
        QString minText, maxText;
    };

private:
    class Pass;
    QString fieldText(const QString &alias, const QString &field, const QString &format) const;
    QString formatValue(const QVariant &value, const QString &display, const QString &format) const;
    QString totalText(const QString &function, const QString &argument,
                      const QString &format) const;

    TReportLayout m_layout;
    QHash<QString, TDataSet *> m_dataSets; // by upper-case alias
    QHash<QString, QVariant> m_variables;  // by upper-case name
    int m_page = 0;       // as shown: counts from 1 again where a group renumbers its pages
    int m_totalPages = 0; // of the current run of numbered pages
    // While footers print: the last printed row's fields, by "ALIAS.FIELD" in upper case.
    const QHash<QString, TFieldState> *m_lastRow = nullptr;
    // While group footers and the summary print: their totals.
    const QHash<QString, TTotal> *m_totals = nullptr;
};

// Paints a laid-out page onto a painter whose device has the paper's size (the printer, a PDF
// writer, or the preview's image at any zoom).
void PaintReportPage(QPainter &painter, const TRenderedPage &page);
// Paints pages one after another onto a paged device (a printer or a PDF writer), one sheet a
// page of the page's own size: hand it the pages as the engine makes them.
class TPagePainter
{
public:
    explicit TPagePainter(QPagedPaintDevice &device);
    ~TPagePainter();
    TPagePainter(const TPagePainter &) = delete;
    TPagePainter &operator=(const TPagePainter &) = delete;

    void operator()(const TRenderedPage &page);
    // Ends the document; throws EReportLayout when no page could be painted.
    void Finish();

private:
    QPagedPaintDevice &m_device;
    std::unique_ptr<QPainter> m_painter;
};

// Paints pages, one a sheet, onto any paged device (a printer or a PDF writer).
void PaintReportPages(QPagedPaintDevice &device, const std::vector<TRenderedPage> &pages);

// Writes every page of the engine's report to a PDF file; returns the number of pages.
int WriteReportPdf(TReportEngine &engine, const QString &path);

} // namespace corvane
