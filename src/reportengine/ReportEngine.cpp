/*
 * Lays out a report layout against bound datasets as pages of drawing primitives (text lines,
 * lines, boxes, images, barcode paths) measured in millimetres, then paints those pages on any
 * paged device or a PDF. Run makes one Pass over the layout, or two when TotalPages# is used: a
 * counting pass without a sink records the pages of each numbered run, and the rendering pass
 * hands each finished page to a sink. A pass prints the titles, page header, master rows with
 * their group headers and footers, and the summary. Each band is measured (print-if, stretch,
 * collapse, moves), placed, and split over pages at line boundaries. Bracket expressions go
 * through Evaluate, and print-if conditions through ConditionReader; while a closing band prints,
 * the pass lends the engine its last printed row and totals through m_lastRow and m_totals.
 */
#include "reportengine/ReportEngine.h"

#include "data/DataSet.h"
#include "output/ExportWriter.h"
#include "reportengine/Barcode.h"
#include "reportengine/LabelSheet.h"
#include "reportengine/ReportErrors.h"
#include "reportengine/ReportPicture.h"
#include "utils/Currency.h"
#include "utils/Exceptions.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

namespace corvane {

namespace {

constexpr double kMmPerInch = 25.4;
// Text is laid out in tenths of a point on a 72 dpi reference, where a font's size in pixels
// is its size in those units. Hinting is off, so glyph advances scale exactly to any device:
// the lines broken here are the lines painted on the preview, the PDF and the printer.
constexpr double kUnitsPerPoint = 10;
// Layout units per millimetre: 72 / 25.4 points per millimetre times 10 tenths, about 28.35, so a
// box 50 mm wide is about 1417 units wide.
constexpr double kUnitsPerMm = 72.0 / kMmPerInch * kUnitsPerPoint;
// Tolerance for comparing edges and heights, so that floating-point residue from the unit
// conversions does not make a band seem a hair too tall or make two touching objects seem to
// overlap.
constexpr double kEpsilon = 1e-6;

// The caller passes pointSize already in the units it wants; hinting is turned off so glyph
// advances stay proportional to the size, which the line breaking relies on.
QFont layoutFont(const TLayoutFont &font, double pointSize)
{
    QFont result(font.family);
    result.setPointSizeF(pointSize);
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

const QImage &referenceDevice()
{
    // A 1×1 image set to 72 dpi, where 72 / 25.4 × 1000 rounds to 2835 dots per metre; on it a
    // point is one pixel, so a font sized at size × 10 points measures in tenths of a point. It is
    // built once, on first use.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = qRound(72 / kMmPerInch * 1000);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

const QRegularExpression &expressionPattern()
{
    // Captures the text between a [ and the next ]; brackets cannot nest and cannot be empty, so
    // in "[a[b]]" only "[b]" matches and "[]" is left as plain text.
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    return pattern;
}

const QRegularExpression &totalPattern()
{
    // The whole inner text must be one aggregate call, in any letter case; the argument may be
    // empty, as in COUNT(), which counts rows.
    static const QRegularExpression pattern(
        QStringLiteral("^(SUM|AVG|MIN|MAX|COUNT)\\s*\\((.*)\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// "ALIAS."FIELD"" or "ALIAS.FIELD" split into its alias and field; false for anything else.
bool splitFieldReference(const QString &inner, QString &alias, QString &field)
{
    // Only the first dot splits, so "A.B.C" gives alias A and field "B.C"; text with no dot, or
    // with a dot in the first position, is not a reference.
    const qsizetype dot = inner.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    alias = inner.left(dot).trimmed();
    field = inner.mid(dot + 1).trimmed();
    // A field name in double quotes may hold blanks or dots: Orders."Net.Amount" gives alias
    // Orders and field Net.Amount.
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
        field = field.mid(1, field.size() - 2);
    return !alias.isEmpty() && !field.isEmpty();
}

QString totalKey(const QString &function, const QString &argument)
{
    // The case and the outer blanks of the argument are folded so that the key collected from a
    // footer matches the key read back when it prints: "sum( o.amt )" and "SUM(O.AMT)" share one
    // total.
    return function.toUpper() + QLatin1Char('(') + argument.trimmed().toUpper() + QLatin1Char(')');
}

QString fieldKey(const QString &alias, const QString &field)
{
    // Keys the kept last-row values; fieldText builds the same key, so alias and field match in
    // any letter case.
    return alias.toUpper() + QLatin1Char('.') + field.toUpper();
}

// An amount when the value is one (a number of any kind, or text holding one).
std::optional<Currency> amountOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.userType() == qMetaTypeId<Currency>())
        return value.value<Currency>();
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Whole numbers become raw units by multiplying by the scale, so 7 is held as 7 ×
        // Currency::kScale.
        return Currency::fromRaw(value.toLongLong() * Currency::kScale);
    case QMetaType::Double:
    case QMetaType::Float:
        return Currency::fromDouble(value.toDouble());
    default:
        // Any other type is read as text; text that is not an amount gives no amount rather than
        // an error.
        try {
            return Currency::fromString(value.toString());
        } catch (const Exception &) {
            return std::nullopt;
        }
    }
}

// An amount as plain text: no trailing zeros after the point.
QString plainAmount(Currency amount)
{
    // Four decimals, then the trailing zeros and a bare point are cut: 12.5000 gives 12.5 and
    // 3.0000 gives 3. The point check keeps the zeros of a text that has no decimal part, such as
    // 100.
    QString text = amount.toString(4);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

namespace {

// The metrics of a font on the reference device, kept: reports use a handful of fonts.
const QFontMetricsF &referenceMetrics(const TLayoutFont &font)
{
    // One cache per thread, keyed by family, size, bold and italic (a bold upright 10-point font
    // gives "Sans/10b-"). The values are shared pointers, so the reference returned stays valid
    // when later inserts make the hash reallocate.
    thread_local QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    const QString key = font.family + QLatin1Char('/') + QString::number(font.size) +
                        (font.bold ? QLatin1Char('b') : QLatin1Char('-')) +
                        (font.italic ? QLatin1Char('i') : QLatin1Char('-'));
    std::shared_ptr<QFontMetricsF> &metrics = cache[key];
    // Metrics are built on first request, at ten times the point size on the 72 dpi device, so
    // they measure in layout units.
    if (!metrics)
        metrics = std::make_shared<QFontMetricsF>(layoutFont(font, font.size * kUnitsPerPoint),
                                                  &referenceDevice());
    return *metrics;
}

} // namespace

// Breaks text into lines for a box widthMm wide and returns, in millimetres relative to the box,
// each line's text, baseline, top, height and natural width, along with the height of the whole
// block. Empty text returns the block as constructed, with no lines.
TTextBlock LayoutText(const QString &text, const TLayoutFont &font, double widthMm, bool wrap,
                      int alignment)
{
    TTextBlock block;
    if (text.isEmpty())
        return block;
    const double width = widthMm * kUnitsPerMm;
    const int horizontal = alignment & Qt::AlignHorizontal_Mask;
    const auto offset = [&](double natural) {
        return horizontal & Qt::AlignRight     ? width - natural
               : horizontal & Qt::AlignHCenter ? (width - natural) / 2
                                               : 0.0;
    };
    // Most texts of a report are one line that is not wrapped: no line breaking is needed.
    if (!wrap && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        const QFontMetricsF &metrics = referenceMetrics(font);
        // Trailing blanks are cut so that they do not count in the width used for alignment, and
        // so that they are not painted.
        QString part = text;
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        const double natural = metrics.horizontalAdvance(part);
        // The baseline sits one ascent below the top of the line; every value is divided by
        // kUnitsPerMm to give millimetres.
        block.lines.push_back(TTextLine{part,
                                        QPointF(offset(natural), metrics.ascent()) / kUnitsPerMm, 0,
                                        metrics.height() / kUnitsPerMm, natural / kUnitsPerMm});
        block.height = metrics.height() / kUnitsPerMm;
        return block;
    }
    QString shaped = text;
    // CR LF is folded first so that it gives one break, not two; line ends then become Unicode
    // line separators, which QTextLayout breaks at within one paragraph.
    shaped.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shaped.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shaped, layoutFont(font, font.size * kUnitsPerPoint), &referenceDevice());
    QTextOption option;
    // With wrap, lines break at word boundaries, and anywhere inside a word wider than the box;
    // without wrap, only the explicit line ends break. Design metrics keep the widths unrounded.
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    double y = 0;
    layout.beginLayout();
    // Lines are stacked with no gap: each starts at the sum of the heights of the lines above it.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        QString part = shaped.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        const double natural = line.naturalTextWidth();
        block.lines.push_back(
            TTextLine{part, QPointF(offset(natural), y + line.ascent()) / kUnitsPerMm,
                      y / kUnitsPerMm, line.height() / kUnitsPerMm, natural / kUnitsPerMm});
        y += line.height();
    }
    layout.endLayout();
    // The block is exactly as tall as its lines together.
    block.height = y / kUnitsPerMm;
    return block;
}

// One run over the layout: the page being filled and where the next band goes.
class TReportEngine::Pass
{
public:
    // pagesPerRun: from a counting pass, the number of pages of each run of numbered pages.
    Pass(TReportEngine &engine, const std::function<void(const TRenderedPage &)> *sink,
         std::vector<int> pagesPerRun = {})
        : m_engine(engine)
        , m_layout(engine.m_layout)
        , m_sink(sink)
        , m_pagesPerRun(std::move(pagesPerRun))
        , m_headers(m_layout.Bands(TBandKind::GroupHeader))
        , m_footers(m_layout.Bands(TBandKind::GroupFooter))
        , m_pageHeader(m_layout.Band(TBandKind::PageHeader))
        , m_pageFooter(m_layout.Band(TBandKind::PageFooter))
        , m_open(m_headers.size(), false)
        , m_totals(m_headers.size() + 1)
    {}

    // The engine's row and totals pointers may point into this pass, so they are cleared when it
    // ends, also when a run stops on an exception, and no later Evaluate reads through them.
    ~Pass()
    {
        m_engine.m_lastRow = nullptr;
        m_engine.m_totals = nullptr;
    }

    // Lays out the whole report once and returns the number of sheets started. The first page
    // starts without its header so that the report titles come above it; the summary reads the
    // report's totals, which are the last entry of m_totals.
    int run()
    {
        // Page numbering restarts with each pass, so the counting pass and the rendering pass
        // number pages alike.
        m_engine.m_page = 0;
        m_run = 0;
        // The report title opens the first page, above its page header.
        startPage(false);
        for (const TLayoutBand *title : m_layout.Bands(TBandKind::ReportTitle))
            place(*title);
        putPageHeader();
        if (const TLayoutBand *master = m_layout.Band(TBandKind::MasterData))
            runMaster(*master);
        {
            // The scope ends before finishPage, so the summary sees the report totals and the last
            // page's footer does not.
            const Closing closing(*this, &m_totals.back());
            for (const TLayoutBand *summary : m_layout.Bands(TBandKind::Summary))
                place(*summary);
        }
        finishPage();
        return m_sheets;
    }

    const std::vector<int> &pagesPerRun() const { return m_pagesPerRun; }

private:
    // While a footer or the summary prints, expressions read the last printed row and the
    // totals of the rows the band closes.
    class Closing
    {
    public:
        // Saves the engine's pointers, then shows the band the pass's last row (only once a master
        // row has printed) and the given totals. The destructor puts the saved pointers back, so a
        // page footer that prints while a group footer splits over pages hands the group's view
        // back afterwards.
        Closing(Pass &pass, const QHash<QString, TTotal> *totals)
            : m_engine(pass.m_engine)
            , m_lastRow(m_engine.m_lastRow)
            , m_totals(m_engine.m_totals)
        {
            if (pass.m_rowsPlaced)
                m_engine.m_lastRow = &pass.m_lastRow;
            m_engine.m_totals = totals;
        }
        ~Closing()
        {
            m_engine.m_lastRow = m_lastRow;
            m_engine.m_totals = m_totals;
        }
        Closing(const Closing &) = delete;
        Closing &operator=(const Closing &) = delete;

    private:
        TReportEngine &m_engine;
        const QHash<QString, TFieldState> *m_lastRow;
        const QHash<QString, TTotal> *m_totals;
    };

    // One object of a band as printed this time.
    struct Placed
    {
        // Index of the object in its band's objects; put uses it to reach the object's font, kind
        // and frame.
        std::size_t object = 0;
        QRectF rect; // within the band
        QString text;
        std::vector<TTextLine> lines; // within rect
        // False when the object's print-if failed or the object collapsed; put then skips it.
        bool shown = true;
    };
    struct Instance
    {
        const TLayoutBand *band = nullptr;
        std::vector<Placed> items;
        // The height the band takes this time, which may differ from its design height.
        double height = 0;
    };

    // The fields of the master data a closing band may show, and the totals any shows.
    void collectClosingNeeds(const QString &alias)
    {
        // Totals are collected only from group footers and the summary, each key once; fields of
        // the master alias are collected from every other band, so that any band that closes can
        // show the last printed row.
        const auto scan = [&](const QString &text, bool totals) {
            for (const QRegularExpressionMatch &match : expressionPattern().globalMatch(text)) {
                const QString inner = match.captured(1).trimmed();
                QString a, f;
                const QRegularExpressionMatch total = totalPattern().match(inner);
                if (total.hasMatch()) {
                    const QString key = totalKey(total.captured(1), total.captured(2));
                    if (totals && std::none_of(m_totalNeeds.begin(), m_totalNeeds.end(),
                                               [&](const auto &need) { return need.first == key; }))
                        m_totalNeeds.push_back({key, total.captured(2).trimmed()});
                } else if (splitFieldReference(inner, a, f) &&
                           a.compare(alias, Qt::CaseInsensitive) == 0) {
                    m_lastRowFields.insert(fieldKey(a, f), f);
                }
            }
        };
        // The master band itself reads the live row, so it is not scanned.
        for (const TLayoutBand &band : m_layout.bands) {
            if (band.kind == TBandKind::MasterData)
                continue;
            const bool totals =
                band.kind == TBandKind::GroupFooter || band.kind == TBandKind::Summary;
            scan(band.printIf, totals);
            for (const TLayoutObject &object : band.objects) {
                scan(object.text, totals);
                scan(object.printIf, totals);
            }
        }
    }

    // Copies the value and display text of each wanted field of the current row. A field the
    // dataset does not have is left out, and fieldText then looks it up in the dataset itself.
    void refreshLastRow(TDataSet &data)
    {
        for (auto it = m_lastRowFields.cbegin(); it != m_lastRowFields.cend(); ++it)
            if (const TField *field = data.FindField(it.value()))
                m_lastRow.insert(it.key(), TFieldState{field->Value(), field->DisplayText()});
    }

    // Adds the current row to every level of totals: each group's and the report's. A need with no
    // argument, such as COUNT(), counts rows; with a field, a null value is skipped entirely, so
    // COUNT(x) counts only non-null values.
    void addToTotals()
    {
        for (const auto &[key, argument] : m_totalNeeds) {
            QVariant value;
            QString display;
            if (!argument.isEmpty()) {
                QString alias, name;
                // A total's argument must be a field reference to a bound dataset; anything else
                // raises here, on the first row, rather than when the total prints.
                if (!splitFieldReference(argument, alias, name))
                    throw EReportLayout(QStringLiteral("Report %1: a total needs a field: %2")
                                            .arg(m_layout.title, key));
                TDataSet *source = m_engine.m_dataSets.value(alias.toUpper());
                const TField *field = source ? source->FindField(name) : nullptr;
                if (!field)
                    throw EReportLayout(
                        QStringLiteral("Report %1: unknown field in %2").arg(m_layout.title, key));
                value = field->Value();
                if (value.isNull())
                    continue;
                display = field->DisplayText();
            }
            const std::optional<Currency> amount = amountOf(value);
            // Every level gets every row; a group's level is cleared when its header prints again.
            // Rows of 5 and 12.5 give count 2, sum 17.5, min 5 and max 12.5.
            for (QHash<QString, TTotal> &level : m_totals) {
                TTotal &total = level[key];
                // The first counted value seeds both min and max.
                const bool firstValue = total.count == 0;
                ++total.count;
                if (argument.isEmpty())
                    continue;
                // A single value that is not an amount makes the total non-numeric for good; SUM
                // and AVG then raise in totalText, while MIN, MAX and COUNT still print.
                if (!amount)
                    total.numeric = false;
                else
                    total.sum += *amount;
                // Compares as amounts when both values are amounts, and otherwise by display text,
                // so a mix of numbers and text compares as text.
                const auto less = [&](const QVariant &a, const QString &aText, const QVariant &b,
                                      const QString &bText) {
                    const std::optional<Currency> x = amountOf(a), y = amountOf(b);
                    return x && y ? *x < *y : aText < bText;
                };
                if (firstValue || less(value, display, total.min, total.minText)) {
                    total.min = value;
                    total.minText = display;
                }
                if (firstValue || less(total.max, total.maxText, value, display)) {
                    total.max = value;
                    total.maxText = display;
                }
            }
        }
    }

    // Walks the master dataset from its first row, closing and opening groups as their conditions
    // change, placing each row and adding it to the totals. Controls are re-enabled on every exit,
    // and a positive record number is restored.
    void runMaster(const TLayoutBand &master)
    {
        TDataSet *data = m_engine.m_dataSets.value(master.dataSet.toUpper());
        if (!data)
            throw EReportLayout(QStringLiteral("Report %1: no data is bound as \"%2\"")
                                    .arg(m_layout.title, master.dataSet));
        collectClosingNeeds(master.dataSet);
        const std::size_t groups = m_headers.size();
        // An inactive dataset is opened here and left open.
        if (!data->Active())
            data->Open();
        const int keep = data->RecNo();
        data->DisableControls();
        try {
            std::vector<QString> current(groups);
            bool first = true;
            for (data->First(); !data->Eof(); data->Next()) {
                // The outermost group whose value changed closes every group inside it.
                std::size_t changed = groups;
                std::vector<QString> values(groups);
                // Every group condition is evaluated against the current row before anything
                // prints. With groups for region and city, rows (North, Leeds) then (North, York)
                // give changed = 1, so only the city group closes and reopens; on the first row
                // changed is 0 and every header prints.
                for (std::size_t g = 0; g < groups; ++g) {
                    values[g] = m_engine.Evaluate(m_headers[g]->condition);
                    if (changed == groups && (first || values[g] != current[g]))
                        changed = g;
                }
                // Footers close before the new row is added, so each footer's totals hold only its
                // own group's rows.
                if (!first)
                    closeGroups(changed);
                // A reopened group's totals are cleared before its header prints; the report's
                // totals, the last entry, are never cleared.
                for (std::size_t g = changed; g < groups; ++g) {
                    m_totals[g].clear();
                    place(*m_headers[g]);
                    m_open[g] = true;
                }
                current = std::move(values);
                place(master, data);
                // The row is added after it is placed; a page footer printed while the row splits
                // over pages sees the totals without it.
                addToTotals();
                first = false;
            }
            // After the last row every open group closes, innermost first; an empty dataset prints
            // no group headers or footers.
            if (!first)
                closeGroups(0);
        } catch (...) {
            data->EnableControls();
            throw;
        }
        if (keep > 0)
            data->SetRecNo(keep);
        data->EnableControls();
    }

    // Closes groups from the innermost down to from. Each group is marked closed before its footer
    // prints, so a page break inside the footer does not repeat that group's header. Footers pair
    // with headers by position; a header with no footer closes silently.
    void closeGroups(std::size_t from)
    {
        for (std::size_t g = m_headers.size(); g-- > from;) {
            m_open[g] = false;
            if (g < m_footers.size()) {
                const Closing closing(*this, &m_totals[g]);
                place(*m_footers[g]);
            }
        }
    }

    // For every object of a band, the objects right above it that push it down when they grow
    // or pull it up when they close up: they overlap it across and nothing lies between.
    const std::vector<std::vector<std::size_t>> &objectsAbove(const TLayoutBand &band)
    {
        // Cached per band, since the same band is measured for each row.
        auto found = m_above.find(&band);
        if (found != m_above.end())
            return found->second;
        const auto &objects = band.objects;
        std::vector<std::vector<std::size_t>> above(objects.size());
        for (std::size_t j = 0; j < objects.size(); ++j) {
            const QRectF &b = objects[j].rect;
            std::vector<std::size_t> candidates;
            for (std::size_t i = 0; i < objects.size(); ++i) {
                const QRectF &a = objects[i].rect;
                // A candidate starts above j's top, ends at or above it, and shares some
                // horizontal extent with j; edges that only touch do not count as overlapping.
                if (i != j && a.top() < b.top() - kEpsilon && a.bottom() <= b.top() + kEpsilon &&
                    a.left() < b.right() && b.left() < a.right())
                    candidates.push_back(i);
            }
            for (std::size_t i : candidates) {
                const QRectF &a = objects[i].rect;
                // A candidate is dropped when another candidate lies below it within its columns.
                // For a column of A (0–5), B (6–10) and C (12–15), C gets only B and B gets only
                // A, so a move passes down one link at a time.
                const bool between =
                    std::any_of(candidates.begin(), candidates.end(), [&](std::size_t k) {
                        return k != i && a.bottom() <= objects[k].rect.top() + kEpsilon &&
                               objects[k].rect.left() < a.right() &&
                               a.left() < objects[k].rect.right();
                    });
                if (!between)
                    above[j].push_back(i);
            }
        }
        return m_above.emplace(&band, std::move(above)).first->second;
    }

    // Works out how a band prints this time: evaluates print-ifs and texts, stretches texts to
    // their lines, collapses hidden or blank objects, moves the objects below by what the objects
    // above them gained or gave up, and returns the band's resulting height.
    Instance measure(const TLayoutBand &band)
    {
        Instance m{&band, {}, band.height};
        const std::size_t count = band.objects.size();
        m.items.resize(count);
        std::vector<double> delta(count, 0);
        bool moves = false;
        double originalBottom = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const TLayoutObject &object = band.objects[i];
            Placed &item = m.items[i];
            item.object = i;
            item.rect = object.rect;
            // Counting pages needs only the heights: what cannot change them is not worked out.
            const bool needed = m_sink || object.stretch || object.collapse;
            if (needed && !object.printIf.isEmpty())
                item.shown = m_engine.Condition(object.printIf);
            if (object.kind == TLayoutObject::Text && item.shown && needed) {
                item.text = m_engine.Evaluate(object.text, object.format);
                if (m_sink || object.stretch) {
                    TTextBlock block = LayoutText(item.text, object.font, object.rect.width(),
                                                  object.wordWrap, object.alignment);
                    // Stretch only grows a box; a text shorter than its box keeps the box's
                    // height.
                    if (object.stretch)
                        item.rect.setHeight(std::max(item.rect.height(), block.height));
                    item.lines = std::move(block.lines);
                }
            }
            // A collapsing object that is hidden, or a collapsing text that is blank, takes no
            // height; its negative delta pulls up the objects below it.
            if (object.collapse && (!item.shown || (object.kind == TLayoutObject::Text &&
                                                    item.text.trimmed().isEmpty()))) {
                item.shown = false;
                item.rect.setHeight(0);
            }
            delta[i] = item.rect.height() - object.rect.height();
            moves = moves || std::abs(delta[i]) > kEpsilon;
            originalBottom = std::max(originalBottom, object.rect.bottom());
        }
        double bottom = 0;
        if (moves) {
            // Objects move by what the objects right above them grew or gave up, in order of
            // their tops so that a move passes on down the band.
            const auto &above = objectsAbove(band);
            std::vector<std::size_t> order(count);
            for (std::size_t i = 0; i < count; ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return band.objects[a].rect.top() < band.objects[b].rect.top();
            });
            std::vector<double> shift(count, 0);
            // Each object moves by the largest move among the objects right above it, each of
            // those being that object's own shift plus its own change; objects with nothing above
            // stay put. Sorting by top makes every shift known before the objects below read it.
            for (std::size_t j : order) {
                bool any = false;
                for (std::size_t i : above[j]) {
                    const double by = shift[i] + delta[i];
                    shift[j] = any ? std::max(shift[j], by) : by;
                    any = true;
                }
                m.items[j].rect.translate(0, shift[j]);
            }
        }
        for (const Placed &item : m.items)
            bottom = std::max(bottom, item.rect.bottom());
        // When objects moved, the band keeps the space it had under its lowest object: in a band
        // 20 high whose objects end at 15, a text growing by 8 moves the bottom to 23, giving
        // max(23, 20 + 23 − 15) = 28. Without moves the band is at least its design height.
        m.height = moves ? std::max(bottom, band.height + bottom - originalBottom)
                         : std::max(band.height, bottom);
        return m;
    }

    // Splits a band instance at the last line boundary at or above cut: what prints here and
    // what continues on the next page. Returns false when nothing fits above cut.
    static bool split(const Instance &whole, double cut, Instance &head, Instance &tail)
    {
        // Lower the cut to the top of the first line that does not fit, in every text it
        // crosses; a shape it crosses goes whole to the next page.
        for (bool settled = false; !settled && cut > kEpsilon;) {
            settled = true;
            for (const Placed &item : whole.items) {
                // Only items that cross the cut need a decision.
                if (!(item.rect.top() < cut - kEpsilon && item.rect.bottom() > cut + kEpsilon))
                    continue;
                // at ends as the bottom of the last line that ends at or above the cut, or as the
                // item's top when no line does.
                double at = item.rect.top();
                for (const TTextLine &line : item.lines) {
                    if (item.rect.top() + line.top + line.height > cut + kEpsilon)
                        break;
                    at = item.rect.top() + line.top + line.height;
                }
                // A text whose lines stop short of the cut lowers it to their end; a shape, or a
                // text with no line above the cut, lowers it to its own top and goes whole to the
                // tail. Lowering may cross another item, so the scan repeats until nothing
                // changes. With a text at 20 with 4 mm lines and a cut at 30, the lines end at 24,
                // 28 and 32, so the cut drops to 28.
                if (item.lines.empty() || at < cut - kEpsilon) {
                    if (!item.lines.empty() && at > item.rect.top() + kEpsilon)
                        cut = at;
                    else
                        cut = item.rect.top();
                    settled = false;
                }
            }
        }
        // Nothing fits above the cut.
        if (cut <= kEpsilon)
            return false;
        head = Instance{whole.band, {}, cut};
        tail = Instance{whole.band, {}, std::max(0.0, whole.height - cut)};
        for (const Placed &item : whole.items) {
            // Items that start above the cut go into the head, clipped at the cut, keeping only
            // the lines that fit.
            if (item.rect.top() < cut - kEpsilon) {
                Placed upper = item;
                if (upper.rect.bottom() > cut) {
                    upper.rect.setBottom(cut);
                    std::erase_if(upper.lines, [&](const TTextLine &line) {
                        return item.rect.top() + line.top + line.height > cut + kEpsilon;
                    });
                }
                head.items.push_back(std::move(upper));
            }
            // Items reaching below the cut continue in the tail, moved up by the cut; a text drops
            // the lines the head printed and moves the rest up by offset. In the example the third
            // line moves up by 8 and starts at 0 in the tail.
            if (item.rect.bottom() > cut + kEpsilon) {
                Placed lower = item;
                const double offset = std::max(0.0, cut - item.rect.top());
                lower.rect = QRectF(item.rect.left(), std::max(0.0, item.rect.top() - cut),
                                    item.rect.width(), item.rect.height() - offset);
                std::erase_if(lower.lines,
                              [&](const TTextLine &line) { return line.top < offset - kEpsilon; });
                for (TTextLine &line : lower.lines) {
                    line.top -= offset;
                    line.baseline.ry() -= offset;
                }
                if (item.rect.top() < cut - kEpsilon && lower.lines.empty())
                    continue; // a text whose every line printed above
                tail.items.push_back(std::move(lower));
            }
        }
        return true;
    }

    double contentBottom() const
    {
        // The lowest point a band may reach: the paper height less the bottom margin and the page
        // footer's design height.
        double bottom = m_layout.PaperSize().height() - m_layout.margins.bottom();
        if (const TLayoutBand *footer = m_pageFooter)
            bottom -= footer->height;
        return bottom;
    }

    // The room a band has at the top of a new page, below the headers that repeat there.
    double freshRoom() const
    {
        // Counts the design heights of the page header and of the open groups whose headers
        // repeat, not their measured heights.
        double top = m_layout.margins.top();
        if (const TLayoutBand *header = m_pageHeader)
            top += header->height;
        for (std::size_t g = 0; g < m_headers.size(); ++g)
            if (m_open[g] && m_headers[g]->repeatOnNewPage)
                top += m_headers[g]->height;
        return contentBottom() - top;
    }

    bool holds(const TLayoutBand &band) const
    {
        return band.printIf.isEmpty() || m_engine.Condition(band.printIf);
    }

    // True while nothing but the headers is on the page, because m_contentTop is set after them; a
    // band at the top never moves to a new page, so an oversized band cannot keep moving.
    bool atTop() const { return m_y <= m_contentTop + kEpsilon; }

    void newPage()
    {
        finishPage();
        startPage();
    }

    // Places a band below the last, on a new page when it does not fit and would fit there,
    // split over pages at line boundaries when it would not fit on any page. Master data
    // passes its dataset: its row is the last printed row once any of it is on the page.
    void place(const TLayoutBand &band, TDataSet *row = nullptr)
    {
        if (!holds(band))
            return;
        // A band that restarts numbering starts a new page only once a master row has printed;
        // that page counts from 1 and opens a new run of numbered pages.
        if (band.resetPageNumbers && m_rowsPlaced) {
            m_renumber = true;
            newPage();
        }
        Instance m = measure(band);
        // The band moves to a new page when it is not at the top and either it asks for a new page
        // or it does not fit here but would fit whole below a fresh page's headers.
        if (!atTop() && (band.startNewPage || (m_y + m.height > contentBottom() + kEpsilon &&
                                               m.height <= freshRoom() + kEpsilon))) {
            newPage();
            m = measure(band); // page numbers may have changed
        }
        // The first part placed with a row marks rows as placed and copies the row for closing
        // bands; m_rowRefreshed makes a band split over pages copy it only once.
        const auto putHere = [&](Instance &part) {
            if (row && !m_rowsPlaced)
                m_rowsPlaced = true;
            if (row && !m_rowRefreshed) {
                refreshLastRow(*row);
                m_rowRefreshed = true;
            }
            const double height = part.height;
            put(std::move(part), m_y);
            m_y += height;
        };
        m_rowRefreshed = false;
        while (m_y + m.height > contentBottom() + kEpsilon) {
            Instance head, tail;
            // split fails when not even one line fits in the room left; on a partly filled page
            // the band tries again on a new one.
            if (!split(m, contentBottom() - m_y, head, tail)) {
                if (atTop())
                    break; // taller than a page in one piece: it prints cut off at the foot
                newPage();
                continue;
            }
            putHere(head);
            newPage();
            // The tail is not measured again, so its texts keep the values they had when the band
            // was measured.
            m = std::move(tail);
        }
        putHere(m);
    }

    // Hands the instance's texts and lines to the page's items.
    void put(Instance &&m, double top)
    {
        // Band coordinates start at the left margin; top is already measured from the top of the
        // paper.
        const double left = m_layout.margins.left();
        for (Placed &placed : m.items) {
            if (!placed.shown)
                continue;
            const TLayoutObject &object = m.band->objects[placed.object];
            TPrimitive item;
            item.rect = placed.rect.translated(left, top);
            item.lineWidth = object.lineWidth;
            switch (object.kind) {
            case TLayoutObject::Text: {
                item.kind = TPrimitive::Text;
                item.text = std::move(placed.text);
                item.font = object.font;
                item.alignment = object.alignment;
                item.wordWrap = object.wordWrap;
                item.lines = std::move(placed.lines);
                double textHeight = 0;
                for (const TTextLine &line : item.lines)
                    textHeight = std::max(textHeight, line.top + line.height);
                const int vertical = object.alignment & Qt::AlignVertical_Mask;
                const double room = item.rect.height() - textHeight;
                // The spare height below the lines goes above them for bottom alignment, or half
                // of it for centring; lines that already fill or overflow the box get no offset.
                const double offset = room <= 0                     ? 0
                                      : vertical & Qt::AlignBottom  ? room
                                      : vertical & Qt::AlignVCenter ? room / 2
                                                                    : 0;
                // A text that may not grow shows the lines that start inside its box.
                std::erase_if(item.lines, [&](const TTextLine &line) {
                    // The first line is always kept, so a box too short for any line still shows
                    // one.
                    return &line != &item.lines.front() &&
                           line.top + offset >= item.rect.height() - kEpsilon;
                });
                for (TTextLine &line : item.lines) {
                    line.top += offset;
                    line.baseline.ry() += offset;
                }
                // The frame goes into the page before the text, with the same box and line width,
                // so it paints underneath the text.
                if (object.frame) {
                    TPrimitive frame = item;
                    frame.kind = TPrimitive::Rect;
                    frame.text.clear();
                    frame.lines.clear();
                    m_page.items.push_back(std::move(frame));
                }
                break;
            }
            case TLayoutObject::Line:
                item.kind = TPrimitive::Line;
                break;
            case TLayoutObject::Rect:
                item.kind = TPrimitive::Rect;
                break;
            case TLayoutObject::Picture:
                item.kind = TPrimitive::Image;
                if (m_sink) // counting pages needs no pictures
                    item.image = LayoutPicture(object, m_engine.m_dataSets, m_layout.title);
                // The box is fitted to the image's size, keeping its aspect when the object asks
                // for that.
                item.rect = FitPicture(item.rect, item.image.size(), object.keepAspect);
                break;
            case TLayoutObject::Barcode:
                item.kind = TPrimitive::Path;
                if (m_sink) // counting pages needs no barcodes
                    item.path = PutBarcode(object, m_engine.Evaluate(object.text), item.rect,
                                           m_layout.title, m_page.items);
                break;
            }
            m_page.items.push_back(std::move(item));
        }
    }

    // Counts the sheet and the page number (back to 1 when a band asked for renumbering). When a
    // counting pass supplied a total for the current numbered run, TotalPages# takes it; otherwise
    // the value stays as it was.
    void startPage(bool withHeader = true)
    {
        ++m_sheets;
        if (m_renumber) {
            m_renumber = false;
            m_engine.m_page = 1;
            ++m_run;
        } else {
            ++m_engine.m_page;
        }
        m_engine.m_totalPages =
            m_run < m_pagesPerRun.size() ? m_pagesPerRun[m_run] : m_engine.m_totalPages;
        // A fresh page carries its sheet number and the layout's paper size.
        m_page = TRenderedPage{m_sheets, m_layout.PaperSize(), {}};
        m_y = m_layout.margins.top();
        // Reset here so that a page started without its header is at its top until putPageHeader
        // moves the mark down.
        m_contentTop = m_y;
        if (withHeader)
            putPageHeader();
    }

    // The page header, then the headers of the groups that go on over the page.
    void putPageHeader()
    {
        // Headers are measured like any band, so they may stretch; they never split or move to
        // another page.
        if (const TLayoutBand *header = m_pageHeader; header && holds(*header)) {
            Instance m = measure(*header);
            const double height = m.height;
            put(std::move(m), m_y);
            m_y += height;
        }
        for (std::size_t g = 0; g < m_headers.size(); ++g)
            if (m_open[g] && m_headers[g]->repeatOnNewPage && holds(*m_headers[g])) {
                Instance m = measure(*m_headers[g]);
                const double height = m.height;
                put(std::move(m), m_y);
                m_y += height;
            }
        // Everything above this mark is headers, which atTop relies on.
        m_contentTop = m_y;
    }

    // Prints the page footer at contentBottom. It sees the last printed row once a row has
    // printed, and whatever totals are exposed at that moment: a group footer's or the summary's
    // while one spills over pages, none otherwise. It then records the page number and hands the
    // page to the sink.
    void finishPage()
    {
        if (const TLayoutBand *footer = m_pageFooter) {
            const Closing closing(*this, m_engine.m_totals);
            if (holds(*footer))
                put(measure(*footer), contentBottom());
        }
        // pagesPerRun grows as runs appear; each entry keeps the largest page number seen in its
        // run, which is the run's page count.
        if (m_run >= m_pagesPerRun.size())
            m_pagesPerRun.resize(m_run + 1);
        m_pagesPerRun[m_run] = std::max(m_pagesPerRun[m_run], m_engine.m_page);
        // The counting pass has no sink, so its pages are dropped.
        if (m_sink)
            (*m_sink)(m_page);
        m_page.items.clear();
    }

    TReportEngine &m_engine;
    const TReportLayout &m_layout;
    const std::function<void(const TRenderedPage &)> *m_sink;
    std::vector<int> m_pagesPerRun;
    // Group headers in layout order, outermost first; footer g closes header g.
    const std::vector<const TLayoutBand *> m_headers;
    const std::vector<const TLayoutBand *> m_footers;
    const TLayoutBand *const m_pageHeader; // found once: layouts may have many bands
    const TLayoutBand *const m_pageFooter;
    std::vector<bool> m_open;                              // groups whose header has printed
    std::vector<QHash<QString, TTotal>> m_totals;          // each group's, then the report's
    std::vector<std::pair<QString, QString>> m_totalNeeds; // key, field reference
    QHash<QString, QString> m_lastRowFields;               // key -> field name
    QHash<QString, TFieldState> m_lastRow;
    // objectsAbove results, keyed by band address; valid while the layout lives in the engine.
    std::unordered_map<const TLayoutBand *, std::vector<std::vector<std::size_t>>> m_above;
    // Set once the first master row is on a page; from then on closing bands read the kept last
    // row.
    bool m_rowsPlaced = false;
    bool m_rowRefreshed = false;
    bool m_renumber = false;
    // Index of the current run of numbered pages, raised on each renumbering.
    std::size_t m_run = 0;
    int m_sheets = 0;
    TRenderedPage m_page;
    // Top of the next band, in millimetres from the top edge of the paper.
    double m_y = 0;
    double m_contentTop = 0;
};

TReportEngine::TReportEngine(TReportLayout layout)
    : m_layout(std::move(layout))
{}

void TReportEngine::BindDataSet(const QString &alias, TDataSet *dataSet)
{
    // Aliases are kept in upper case and looked up that way; binding an alias again replaces the
    // earlier dataset.
    m_dataSets.insert(alias.toUpper(), dataSet);
}

void TReportEngine::SetVariable(const QString &name, const QVariant &value)
{
    // Variable names are kept in upper case, so expressions find them in any case; setting a name
    // again replaces the value.
    m_variables.insert(name.toUpper(), value);
}

// Runs the layout and returns the number of pages. When TotalPages# is used, a first pass lays
// everything out without painting to count each numbered run's pages, then the rendering pass
// hands each page to sink. For a label layout, pages go to a composer that puts them onto sheets,
// and the count is whatever the composer's Finish returns.
int TReportEngine::Run(const std::function<void(const TRenderedPage &page)> &sink)
{
    // Labels placed onto sheets: the start position is checked before anything is laid out.
    std::optional<TLabelSheetComposer> sheets;
    if (m_layout.sheet)
        sheets.emplace(*m_layout.sheet, m_layout.PaperSize(),
                       LabelStartPosition(
                           m_variables.value(QString::fromLatin1(kStartPositionVariable).toUpper()),
                           *m_layout.sheet),
                       sink);
    // Reset so that TotalPages# read during the counting pass gives 0 rather than a value left
    // from an earlier run.
    m_totalPages = 0;
    std::vector<int> pagesPerRun;
    if (m_layout.UsesTotalPages()) {
        Pass counting(*this, nullptr);
        counting.run();
        pagesPerRun = counting.pagesPerRun();
    }
    if (!sheets)
        return Pass(*this, &sink, std::move(pagesPerRun)).run();
    // std::ref makes the std::function call the one composer rather than a copy of it, so Finish
    // sees every page.
    const std::function<void(const TRenderedPage &)> labels = std::ref(*sheets);
    Pass(*this, &labels, std::move(pagesPerRun)).run();
    return sheets->Finish();
}

void TReportEngine::SetLabelStartPosition(int position)
{
    SetVariable(QString::fromLatin1(kStartPositionVariable), position);
}

// Formats by a "kind:detail" format; an empty format or a null value gives display unchanged.
QString TReportEngine::formatValue(const QVariant &value, const QString &display,
                                   const QString &format) const
{
    if (format.isEmpty() || value.isNull())
        return display;
    const QString kind = format.section(QLatin1Char(':'), 0, 0);
    // section(1) takes everything after the first colon, so a date pattern may hold colons, as in
    // "date:dd/MM/yyyy hh:mm".
    const QString detail = format.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("currency")) {
        if (value.userType() == qMetaTypeId<Currency>())
            return value.value<Currency>().toString(2);
        // Amounts worked out in a statement come as floating point (with residues such as
        // 21.709999999999997 or 3.5e-15): to the nearest ten-thousandth, then to cents.
        if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float)
            return Currency::fromDouble(value.toDouble()).toString(2);
        // Text that is not an amount raises EConvertError here; fieldText reports it along with
        // the field.
        return Currency::fromString(value.toString()).toString(2);
    }
    if (kind == QLatin1String("number")) {
        // Decimals are clamped to 0–4: "number:6" uses 4, and "number" or "number:x" uses 0.
        const int decimals = std::clamp(detail.toInt(), 0, 4);
        if (const std::optional<Currency> amount = amountOf(value))
            return amount->toString(decimals);
        return QString::number(value.toDouble(), 'f', decimals);
    }
    if (kind == QLatin1String("date")) {
        // A value that is not a date is read from its first ten characters as an ISO date; text
        // that is not one gives an invalid date, which prints as empty text.
        const QDate date = value.userType() == QMetaType::QDate
                               ? value.toDate()
                               : QDate::fromString(value.toString().left(10), Qt::ISODate);
        return date.toString(detail.isEmpty() ? QStringLiteral("dd/MM/yyyy") : detail);
    }
    throw EReportLayout(
        QStringLiteral("Report %1: unknown format \"%2\"").arg(m_layout.title, format));
}

// Reads alias.field for a bracket expression. The kept last-row value comes first, so footers and
// the summary show the last printed row rather than the row the dataset has moved on to; otherwise
// the bound dataset's current row is used.
QString TReportEngine::fieldText(const QString &alias, const QString &fieldName,
                                 const QString &format) const
{
    // A value the format cannot take is told with the report and the field that hold it.
    const auto formatted = [&](const QVariant &value, const QString &display) {
        try {
            return formatValue(value, display, format);
        } catch (const EConvertError &) {
            throw EReportLayout(QStringLiteral("Report %1: the field %2.%3 holds \"%4\", which "
                                               "is not an amount for the format %5")
                                    .arg(m_layout.title, alias, fieldName, value.toString(),
                                         format.section(QLatin1Char(':'), 0, 0)));
        }
    };
    if (m_lastRow) {
        const auto kept = m_lastRow->constFind(fieldKey(alias, fieldName));
        if (kept != m_lastRow->constEnd())
            return formatted(kept->value, kept->display);
    }
    TDataSet *data = m_dataSets.value(alias.toUpper());
    if (!data)
        throw EReportLayout(
            QStringLiteral("Report %1: no data is bound as \"%2\"").arg(m_layout.title, alias));
    const TField *field = data->FindField(fieldName);
    if (!field)
        throw EReportLayout(QStringLiteral("Report %1: \"%2\" has no field \"%3\"")
                                .arg(m_layout.title, alias, fieldName));
    const QVariant &value = field->Value();
    // A null value or no format prints the field's own display text.
    if (format.isEmpty() || value.isNull())
        return field->DisplayText();
    return formatted(value, field->DisplayText());
}

QString TReportEngine::totalText(const QString &function, const QString &argument,
                                 const QString &format) const
{
    const QString key = totalKey(function, argument);
    // Totals are exposed only while a closing band prints; anywhere else a total raises.
    if (!m_totals)
        throw EReportLayout(QStringLiteral("Report %1: [%2] is a total, which prints only in "
                                           "group footers and the summary")
                                .arg(m_layout.title, key));
    // A key that was never collected gives a default total with count 0, so COUNT prints 0 and the
    // other functions print empty text.
    const TTotal total = m_totals->value(key);
    const QString name = function.toUpper();
    if (name == QLatin1String("COUNT"))
        return QString::number(total.count);
    if (total.count == 0)
        return {};
    if (name == QLatin1String("MIN"))
        return formatValue(total.min, total.minText, format);
    if (name == QLatin1String("MAX"))
        return formatValue(total.max, total.maxText, format);
    if (!total.numeric)
        throw EReportLayout(QStringLiteral("Report %1: [%2] adds up values that are not numbers")
                                .arg(m_layout.title, key));
    // AVG divides the raw sum by the count, rounding half away from zero by adding the count to
    // twice the sum before dividing by twice the count. Raw 5 over 2 rows gives (10 + 2) / 4 = 3,
    // raw −5 gives (−10 − 2) / 4 = −3, and raw 10 over 3 rows gives 23 / 6 = 3.
    const Currency amount =
        name == QLatin1String("SUM")
            ? total.sum
            : Currency::fromRaw(
                  (total.sum.raw() * 2 + (total.sum.raw() < 0 ? -total.count : total.count)) /
                  (2 * std::int64_t(total.count)));
    // Unformatted amounts print without trailing zeros; a format gets the amount as a Currency,
    // with the plain text as its display.
    return format.isEmpty() ? plainAmount(amount)
                            : formatValue(QVariant::fromValue(amount), plainAmount(amount), format);
}

// Replaces each [expression] in text with its value and keeps the text around it. Inside the
// brackets the tests run in this order: a total, alias.field, Page#, TotalPages#, Date, Time, then
// a variable by name in any case; anything else raises. format applies only to totals and fields,
// and a variable whose name holds a dot is read as a field.
QString TReportEngine::Evaluate(const QString &text, const QString &format) const
{
    QString result;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : expressionPattern().globalMatch(text)) {
        // Copies the literal text between the previous match and this one.
        result += text.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const QString inner = match.captured(1).trimmed();
        QString alias, field;
        const QRegularExpressionMatch total = totalPattern().match(inner);
        if (total.hasMatch()) {
            result += totalText(total.captured(1), total.captured(2), format);
        } else if (splitFieldReference(inner, alias, field)) {
            result += fieldText(alias, field, format);
        } else if (inner.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0) {
            result += QString::number(m_page);
        } else if (inner.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0) {
            result += QString::number(m_totalPages);
        } else if (inner.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0) {
            result += QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        } else if (inner.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0) {
            result += QTime::currentTime().toString(QStringLiteral("hh:mm"));
        } else if (m_variables.contains(inner.toUpper())) {
            result += m_variables.value(inner.toUpper()).toString();
        } else {
            throw EReportLayout(
                QStringLiteral("Report %1: unknown expression [%2]").arg(m_layout.title, inner));
        }
    }
    // Copies the text after the last match, or the whole text when nothing matched.
    result += text.mid(from);
    return result;
}

namespace {

// Reads a print-if condition: comparisons (= <> < > <= >=) of expressions in square brackets,
// 'quoted text' and numbers, joined with and, or, not and parentheses. Numbers compare as
// numbers, anything else as text; a value on its own holds when it is not empty, 0 or false.
class ConditionReader
{
public:
    // Holds references to the text and the title; Condition builds the reader and reads it within
    // one call, so both outlive it.
    ConditionReader(const TReportEngine &engine, const QString &text, const QString &title)
        : m_engine(engine)
        , m_text(text)
        , m_title(title)
    {}

    // The whole text must be used up: "[A.X] = 1 2" fails at "2".
    bool read()
    {
        const bool value = anyOf();
        skipSpace();
        if (m_at < m_text.size())
            fail(QStringLiteral("unexpected \"%1\"").arg(m_text.mid(m_at)));
        return value;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw EReportLayout(QStringLiteral("Report %1: the condition \"%2\" cannot be read: %3")
                                .arg(m_title, m_text, why));
    }

    void skipSpace()
    {
        while (m_at < m_text.size() && m_text.at(m_at).isSpace())
            ++m_at;
    }

    // Matches a keyword in any case only when no letter or digit follows it, so "order" is not
    // read as "or" followed by "der".
    bool word(QLatin1String name)
    {
        skipSpace();
        const qsizetype end = m_at + name.size();
        if (m_text.mid(m_at, name.size()).compare(name, Qt::CaseInsensitive) != 0 ||
            (end < m_text.size() && m_text.at(end).isLetterOrNumber()))
            return false;
        m_at = end;
        return true;
    }

    // or binds loosest, then and, then not. The right-hand side is evaluated before it is
    // combined, so it is always parsed and the position moves past it; short-circuiting would
    // leave the reader in the middle of the text.
    bool anyOf()
    {
        bool value = allOf();
        while (word(QLatin1String("or")))
            value = allOf() || value;
        return value;
    }

    bool allOf()
    {
        bool value = negation();
        while (word(QLatin1String("and")))
            value = negation() && value;
        return value;
    }

    bool negation()
    {
        // Recursive, so "not not x" reads as x.
        if (word(QLatin1String("not")))
            return !negation();
        skipSpace();
        if (m_at < m_text.size() && m_text.at(m_at) == QLatin1Char('(')) {
            ++m_at;
            const bool value = anyOf();
            skipSpace();
            if (m_at >= m_text.size() || m_text.at(m_at) != QLatin1Char(')'))
                fail(QStringLiteral("a \"(\" is not closed"));
            ++m_at;
            return value;
        }
        return comparison();
    }

    // Text that reads wholly as a number, with blanks around it allowed; empty text is not a
    // number.
    static std::optional<double> number(const QString &value)
    {
        bool ok = false;
        const double n = value.trimmed().toDouble(&ok);
        return ok ? std::optional<double>(n) : std::nullopt;
    }

    bool comparison()
    {
        const QString left = operand();
        skipSpace();
        // Two-character operators are tried first, so that "<=" is not read as "<" followed by a
        // stray "=".
        static const QLatin1String operators[] = {
            QLatin1String("<="), QLatin1String(">="), QLatin1String("<>"), QLatin1String("!="),
            QLatin1String("="),  QLatin1String("<"),  QLatin1String(">")};
        for (const QLatin1String op : operators) {
            if (m_text.mid(m_at, op.size()) != op)
                continue;
            m_at += op.size();
            const QString right = operand();
            const std::optional<double> a = number(left), b = number(right);
            // Numbers compare by value, anything else by case-sensitive QString::compare: "10" <
            // "9" is false as numbers, but "10a" < "9a" holds as text.
            const int order = a && b ? (*a < *b   ? -1
                                        : *a > *b ? 1
                                                  : 0)
                                     : QString::compare(left, right);
            if (op == QLatin1String("<="))
                return order <= 0;
            if (op == QLatin1String(">="))
                return order >= 0;
            if (op == QLatin1String("<>") || op == QLatin1String("!="))
                return order != 0;
            if (op == QLatin1String("="))
                return order == 0;
            return op == QLatin1String("<") ? order < 0 : order > 0;
        }
        // A lone value holds when it is a non-zero number, or a non-empty text other than "false"
        // in any case: "0.00" fails and "No" holds.
        const QString value = left.trimmed();
        if (const std::optional<double> n = number(value))
            return *n != 0;
        return !value.isEmpty() && value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }

    QString operand()
    {
        skipSpace();
        if (m_at >= m_text.size())
            fail(QStringLiteral("a value is missing at the end"));
        const QChar first = m_text.at(m_at);
        // Takes everything up to the first ] and hands it to Evaluate with its brackets, which
        // Evaluate needs to find the expression.
        if (first == QLatin1Char('[')) {
            const qsizetype end = m_text.indexOf(QLatin1Char(']'), m_at);
            if (end < 0)
                fail(QStringLiteral("a \"[\" is not closed"));
            const QString expression = m_text.mid(m_at, end - m_at + 1);
            m_at = end + 1;
            return m_engine.Evaluate(expression);
        }
        if (first == QLatin1Char('\'')) {
            // Two quotes stand for one inside quoted text.
            QString value;
            for (++m_at; m_at < m_text.size(); ++m_at) {
                if (m_text.at(m_at) == QLatin1Char('\'')) {
                    if (m_at + 1 < m_text.size() && m_text.at(m_at + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        ++m_at;
                        continue;
                    }
                    ++m_at;
                    return value;
                }
                value += m_text.at(m_at);
            }
            // The text ended inside the quotes.
            fail(QStringLiteral("a quote is not closed"));
        }
        // A bare operand is digits and dots with an optional leading minus, such as -2.5; a bare
        // word such as yes fails.
        const qsizetype start = m_at;
        while (m_at < m_text.size() &&
               (m_text.at(m_at).isDigit() || m_text.at(m_at) == QLatin1Char('.') ||
                (m_at == start && m_text.at(m_at) == QLatin1Char('-'))))
            ++m_at;
        if (m_at == start)
            fail(QStringLiteral("\"%1\" is not a value").arg(m_text.mid(m_at)));
        return m_text.mid(start, m_at - start);
    }

    const TReportEngine &m_engine;
    const QString &m_text;
    const QString &m_title;
    qsizetype m_at = 0;
};

} // namespace

bool TReportEngine::Condition(const QString &condition) const
{
    return ConditionReader(*this, condition, m_layout.title).read();
}

// Paints one page stretched to the painter's viewport. The scale makes one unit one millimetre of
// the page, so items are drawn at their millimetre coordinates and pen widths are in millimetres.
void PaintReportPage(QPainter &painter, const TRenderedPage &page)
{
    const QRect viewport = painter.viewport();
    // The state saved here is restored at the end, so the next page starts from the same
    // untransformed painter.
    painter.save();
    // Millimetres on the device, whatever its resolution.
    painter.scale(viewport.width() / page.size.width(), viewport.height() / page.size.height());
    for (const TPrimitive &item : page.items) {
        QPen pen(Qt::black);
        pen.setWidthF(item.lineWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (item.kind) {
        case TPrimitive::Text: {
            // Lines go where the engine put them, in the units it measured them in; the
            // painter turns point sizes into pixels at the device's resolution, and the
            // transform scales again: size the font so that it is as many units high.
            painter.save();
            painter.translate(item.rect.topLeft());
            painter.scale(1 / kUnitsPerMm, 1 / kUnitsPerMm);
            // The font is sized so that it comes out size × 10 units high on this device: a
            // 10-point font on a 300 dpi device is set to 100 × 72 / 300 = 24 points, which the
            // device draws 100 pixels high, here 100 units.
            painter.setFont(layoutFont(item.font, item.font.size * kUnitsPerPoint * 72.0 /
                                                      painter.device()->logicalDpiY()));
            for (const TTextLine &line : item.lines)
                painter.drawText(line.baseline * kUnitsPerMm, line.text);
            painter.restore();
            break;
        }
        case TPrimitive::Line:
            // A line runs from the box's top-left corner to its bottom-right corner, so a
            // horizontal rule is a box of zero height.
            painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
            break;
        case TPrimitive::Rect:
            painter.drawRect(item.rect);
            break;
        case TPrimitive::Image:
            if (!item.image.isNull())
                painter.drawImage(item.rect, item.image);
            break;
        case TPrimitive::Path:
            painter.save();
            // Path coordinates are relative to the box's top-left corner.
            painter.translate(item.rect.topLeft());
            painter.fillPath(item.path, Qt::black);
            painter.restore();
            break;
        }
    }
    painter.restore();
}

TPagePainter::TPagePainter(QPagedPaintDevice &device)
    : m_device(device)
{}

TPagePainter::~TPagePainter()
{
    // Ends a painter that is still active, as when a run stops on an exception before Finish.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

// Paints one page as the device's next page: the first call begins painting and later calls start
// a new page. The page size is set before either, so each page gets its own paper size.
void TPagePainter::operator()(const TRenderedPage &page)
{
    // page.size is the paper as printed; a device turned to landscape (a printer set up from a
    // landscape layout) takes the paper's portrait size.
    const bool landscape = m_device.pageLayout().orientation() == QPageLayout::Landscape;
    m_device.setPageSize(
        QPageSize(landscape ? page.size.transposed() : page.size, QPageSize::Millimeter));
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        // The first page raises when the device will not start painting.
        if (!m_painter->begin(&m_device))
            throw EReportLayout(QStringLiteral("The report cannot be printed or written: the "
                                               "printer or file refused to start"));
    } else {
        m_device.newPage();
    }
    PaintReportPage(*m_painter, page);
}

// Ends painting; raises when no page was ever painted or when ending fails.
void TPagePainter::Finish()
{
    if (!m_painter || !m_painter->end())
        throw EReportLayout(QStringLiteral("The report could not be finished"));
}

// Paints stored pages in order; an empty list raises in Finish.
void PaintReportPages(QPagedPaintDevice &device, const std::vector<TRenderedPage> &pages)
{
    TPagePainter painter(device);
    for (const TRenderedPage &page : pages)
        painter(page);
    painter.Finish();
}

// Writes the report as a PDF at path and returns the page count that Run returns.
int WriteReportPdf(TReportEngine &engine, const QString &path)
{
    // Built beside the target and moved into place when complete: a report that fails half
    // way leaves the old file as it was.
    StagedFile staged(path);
    int pages = 0;
    {
        // The writer and painter live in an inner scope, so the PDF is finished and closed before
        // the staged file is committed; an exception skips the commit.
        QPdfWriter writer(QFile::decodeName(staged.localPath()));
        // Texts and pictures are drawn at 300 dpi; positions stay in millimetres whatever the
        // resolution.
        writer.setResolution(300);
        writer.setTitle(engine.Layout().title);
        writer.setCreator(QStringLiteral("Corvane"));
        // With no margins the painter's viewport is the whole sheet, so the layout's own margins
        // are the only ones.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        TPagePainter painter(writer);
        // Each page is painted as soon as the pass finishes it, so finished pages are not kept in
        // memory.
        pages = engine.Run([&painter](const TRenderedPage &page) { painter(page); });
        painter.Finish();
    }
    staged.commit();
    return pages;
}

} // namespace corvane
