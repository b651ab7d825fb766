#include "reportengine/ReportEngine.h"

#include "data/DataSet.h"
#include "output/ExportWriter.h"
#include "reportengine/LabelSheet.h"
#include "reportengine/ReportErrors.h"
#include "utils/Currency.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace corvane {

namespace {

// Text is measured on a 300 dpi reference, so layout does not depend on the screen.
constexpr double kReferenceDpi = 300;
constexpr double kMmPerInch = 25.4;

QFont qtFont(const TLayoutFont &font)
{
    QFont result(font.family);
    result.setPointSizeF(font.size);
    result.setBold(font.bold);
    result.setItalic(font.italic);
    return result;
}

const QImage &referenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        const int dotsPerMeter = qRound(kReferenceDpi / kMmPerInch * 1000);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// The height in millimetres that text needs in a box of the given width.
double textHeight(const QString &text, const TLayoutFont &font, double widthMm, bool wrap)
{
    QImage device = referenceDevice();
    const QFontMetricsF metrics(qtFont(font), &device);
    const double toPx = kReferenceDpi / kMmPerInch;
    const QRectF box(0, 0, widthMm * toPx, 1e6);
    const QRectF needed =
        metrics.boundingRect(box, int(wrap ? Qt::TextWordWrap : 0) | Qt::AlignLeft, text);
    return needed.height() / toPx;
}

const QRegularExpression &expressionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    return pattern;
}

} // namespace

// One run over the layout: the page being filled and where the next band goes.
class TReportEngine::Pass
{
public:
    Pass(TReportEngine &engine, const std::function<void(const TRenderedPage &)> *sink)
        : m_engine(engine)
        , m_layout(engine.m_layout)
        , m_sink(sink)
    {}

    int run()
    {
        m_engine.m_page = 0;
        // The report title opens the first page, above its page header.
        startPage(false);
        for (const TLayoutBand *title : m_layout.Bands(TBandKind::ReportTitle))
            place(*title);
        putPageHeader();
        if (const TLayoutBand *master = m_layout.Band(TBandKind::MasterData))
            runMaster(*master);
        for (const TLayoutBand *summary : m_layout.Bands(TBandKind::Summary))
            place(*summary);
        finishPage();
        return m_engine.m_page;
    }

private:
    void runMaster(const TLayoutBand &master)
    {
        TDataSet *data = m_engine.m_dataSets.value(master.dataSet.toUpper());
        if (!data)
            throw EReportLayout(QStringLiteral("Report %1: no data is bound as \"%2\"")
                                    .arg(m_layout.title, master.dataSet));
        const auto headers = m_layout.Bands(TBandKind::GroupHeader);
        const auto footers = m_layout.Bands(TBandKind::GroupFooter);
        if (!data->Active())
            data->Open();
        const int keep = data->RecNo();
        data->DisableControls();
        try {
            std::vector<QString> current(headers.size());
            bool first = true;
            for (data->First(); !data->Eof(); data->Next()) {
                // The outermost group whose value changed closes every group inside it.
                std::size_t changed = headers.size();
                std::vector<QString> values(headers.size());
                for (std::size_t g = 0; g < headers.size(); ++g) {
                    values[g] = m_engine.Evaluate(headers[g]->condition);
                    if (changed == headers.size() && (first || values[g] != current[g]))
                        changed = g;
                }
                if (!first)
                    closeGroups(footers, changed, headers.size());
                for (std::size_t g = changed; g < headers.size(); ++g)
                    place(*headers[g]);
                current = std::move(values);
                place(master);
                first = false;
            }
            if (!first)
                closeGroups(footers, 0, headers.size());
        } catch (...) {
            data->EnableControls();
            throw;
        }
        if (keep > 0)
            data->SetRecNo(keep);
        data->EnableControls();
    }

    void closeGroups(const std::vector<const TLayoutBand *> &footers, std::size_t from,
                     std::size_t levels)
    {
        for (std::size_t g = levels; g-- > from;)
            if (g < footers.size())
                place(*footers[g]);
    }

    // Each object's text and the height the band takes with its stretching objects grown.
    struct Measured
    {
        std::vector<QString> texts;
        std::vector<double> heights;
        double height = 0;
    };

    Measured measure(const TLayoutBand &band) const
    {
        Measured m;
        m.height = band.height;
        for (const TLayoutObject &object : band.objects) {
            QString text;
            double height = object.rect.height();
            // Counting pages needs only the heights: text that cannot grow is not worked out.
            if (object.kind == TLayoutObject::Text && (m_sink || object.stretch)) {
                text = m_engine.Evaluate(object.text, object.format);
                if (object.stretch)
                    height = std::max(height, textHeight(text, object.font, object.rect.width(),
                                                         object.wordWrap));
            }
            m.texts.push_back(text);
            m.heights.push_back(height);
            m.height = std::max(m.height, object.rect.top() + height);
        }
        return m;
    }

    double contentBottom() const
    {
        double bottom = m_layout.PaperSize().height() - m_layout.margins.bottom();
        if (const TLayoutBand *footer = m_layout.Band(TBandKind::PageFooter))
            bottom -= footer->height;
        return bottom;
    }

    void place(const TLayoutBand &band)
    {
        Measured m = measure(band);
        const bool atTop = m_y <= m_contentTop + 1e-9;
        if ((band.startNewPage && !atTop) || (m_y + m.height > contentBottom() && !atTop)) {
            finishPage();
            startPage();
            m = measure(band); // page numbers may have changed
        }
        put(band, m, m_y);
        m_y += m.height;
    }

    void put(const TLayoutBand &band, const Measured &m, double top)
    {
        const double left = m_layout.margins.left();
        for (std::size_t i = 0; i < band.objects.size(); ++i) {
            const TLayoutObject &object = band.objects[i];
            TPrimitive item;
            item.rect = QRectF(left + object.rect.left(), top + object.rect.top(),
                               object.rect.width(), m.heights[i]);
            item.lineWidth = object.lineWidth;
            switch (object.kind) {
            case TLayoutObject::Text:
                item.kind = TPrimitive::Text;
                item.text = m.texts[i];
                item.font = object.font;
                item.alignment = object.alignment;
                item.wordWrap = object.wordWrap;
                if (object.frame) {
                    TPrimitive frame = item;
                    frame.kind = TPrimitive::Rect;
                    frame.text.clear();
                    m_page.items.push_back(std::move(frame));
                }
                break;
            case TLayoutObject::Line:
                item.kind = TPrimitive::Line;
                break;
            case TLayoutObject::Rect:
                item.kind = TPrimitive::Rect;
                break;
            case TLayoutObject::Picture:
                item.kind = TPrimitive::Image;
                item.image.loadFromData(object.picture);
                break;
            }
            m_page.items.push_back(std::move(item));
        }
    }

    void startPage(bool withHeader = true)
    {
        ++m_engine.m_page;
        m_page = TRenderedPage{m_engine.m_page, m_layout.PaperSize(), {}};
        m_y = m_layout.margins.top();
        m_contentTop = m_y;
        if (withHeader)
            putPageHeader();
    }

    void putPageHeader()
    {
        if (const TLayoutBand *header = m_layout.Band(TBandKind::PageHeader)) {
            const Measured m = measure(*header);
            put(*header, m, m_y);
            m_y += m.height;
        }
        m_contentTop = m_y;
    }

    void finishPage()
    {
        if (const TLayoutBand *footer = m_layout.Band(TBandKind::PageFooter))
            put(*footer, measure(*footer), contentBottom());
        if (m_sink)
            (*m_sink)(m_page);
        m_page.items.clear();
    }

    TReportEngine &m_engine;
    const TReportLayout &m_layout;
    const std::function<void(const TRenderedPage &)> *m_sink;
    TRenderedPage m_page;
    double m_y = 0;
    double m_contentTop = 0;
};

TReportEngine::TReportEngine(TReportLayout layout)
    : m_layout(std::move(layout))
{}

void TReportEngine::BindDataSet(const QString &alias, TDataSet *dataSet)
{
    m_dataSets.insert(alias.toUpper(), dataSet);
}

void TReportEngine::SetVariable(const QString &name, const QVariant &value)
{
    m_variables.insert(name.toUpper(), value);
}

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
    m_totalPages = 0;
    if (m_layout.UsesTotalPages())
        m_totalPages = Pass(*this, nullptr).run();
    if (!sheets)
        return Pass(*this, &sink).run();
    const std::function<void(const TRenderedPage &)> labels = std::ref(*sheets);
    Pass(*this, &labels).run();
    return sheets->Finish();
}

void TReportEngine::SetLabelStartPosition(int position)
{
    SetVariable(QString::fromLatin1(kStartPositionVariable), position);
}

QString TReportEngine::fieldText(const QString &alias, const QString &fieldName,
                                 const QString &format) const
{
    TDataSet *data = m_dataSets.value(alias.toUpper());
    if (!data)
        throw EReportLayout(
            QStringLiteral("Report %1: no data is bound as \"%2\"").arg(m_layout.title, alias));
    const TField *field = data->FindField(fieldName);
    if (!field)
        throw EReportLayout(QStringLiteral("Report %1: \"%2\" has no field \"%3\"")
                                .arg(m_layout.title, alias, fieldName));
    const QVariant &value = field->Value();
    if (format.isEmpty() || value.isNull())
        return field->DisplayText();
    const QString kind = format.section(QLatin1Char(':'), 0, 0);
    const QString detail = format.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("currency")) {
        if (value.userType() == qMetaTypeId<Currency>())
            return value.value<Currency>().toString(2);
        // Amounts worked out in a statement come as floating point (with residues such as
        // 21.709999999999997 or 3.5e-15): to the nearest ten-thousandth, then to cents.
        if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float)
            return Currency::fromDouble(value.toDouble()).toString(2);
        return Currency::fromString(value.toString()).toString(2);
    }
    if (kind == QLatin1String("number"))
        return QString::number(value.toDouble(), 'f', std::clamp(detail.toInt(), 0, 10));
    if (kind == QLatin1String("date")) {
        const QDate date = value.userType() == QMetaType::QDate
                               ? value.toDate()
                               : QDate::fromString(value.toString().left(10), Qt::ISODate);
        return date.toString(detail.isEmpty() ? QStringLiteral("dd/MM/yyyy") : detail);
    }
    throw EReportLayout(
        QStringLiteral("Report %1: unknown format \"%2\"").arg(m_layout.title, format));
}

QString TReportEngine::Evaluate(const QString &text, const QString &format) const
{
    QString result;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : expressionPattern().globalMatch(text)) {
        result += text.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const QString inner = match.captured(1).trimmed();
        const qsizetype dot = inner.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            QString field = inner.mid(dot + 1).trimmed();
            if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) &&
                field.endsWith(QLatin1Char('"')))
                field = field.mid(1, field.size() - 2);
            result += fieldText(inner.left(dot).trimmed(), field, format);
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
    result += text.mid(from);
    return result;
}

void PaintReportPage(QPainter &painter, const TRenderedPage &page)
{
    const QRect viewport = painter.viewport();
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
            // Fonts are sized in points: draw in a coordinate system of points.
            painter.save();
            constexpr double kPointsPerMm = 72.0 / kMmPerInch;
            painter.scale(1 / kPointsPerMm, 1 / kPointsPerMm);
            // The painter turns point sizes into pixels at the device's resolution, and the
            // transform scales again: size the font so that it is item.font.size units high.
            QFont font = qtFont(item.font);
            font.setPointSizeF(item.font.size * 72.0 / painter.device()->logicalDpiY());
            painter.setFont(font);
            const QRectF box(item.rect.left() * kPointsPerMm, item.rect.top() * kPointsPerMm,
                             item.rect.width() * kPointsPerMm, item.rect.height() * kPointsPerMm);
            painter.drawText(box, item.alignment | (item.wordWrap ? Qt::TextWordWrap : 0),
                             item.text);
            painter.restore();
            break;
        }
        case TPrimitive::Line:
            painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
            break;
        case TPrimitive::Rect:
            painter.drawRect(item.rect);
            break;
        case TPrimitive::Image:
            if (!item.image.isNull())
                painter.drawImage(item.rect, item.image);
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
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

void TPagePainter::operator()(const TRenderedPage &page)
{
    // page.size is the paper as printed; a device turned to landscape (a printer set up from a
    // landscape layout) takes the paper's portrait size.
    const bool landscape = m_device.pageLayout().orientation() == QPageLayout::Landscape;
    m_device.setPageSize(
        QPageSize(landscape ? page.size.transposed() : page.size, QPageSize::Millimeter));
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(&m_device))
            throw EReportLayout(QStringLiteral("The report cannot be printed or written: the "
                                               "printer or file refused to start"));
    } else {
        m_device.newPage();
    }
    PaintReportPage(*m_painter, page);
}

void TPagePainter::Finish()
{
    if (!m_painter || !m_painter->end())
        throw EReportLayout(QStringLiteral("The report could not be finished"));
}

void PaintReportPages(QPagedPaintDevice &device, const std::vector<TRenderedPage> &pages)
{
    TPagePainter painter(device);
    for (const TRenderedPage &page : pages)
        painter(page);
    painter.Finish();
}

int WriteReportPdf(TReportEngine &engine, const QString &path)
{
    // Built beside the target and moved into place when complete: a report that fails half
    // way leaves the old file as it was.
    StagedFile staged(path);
    int pages = 0;
    {
        QPdfWriter writer(QFile::decodeName(staged.localPath()));
        writer.setResolution(int(kReferenceDpi));
        writer.setTitle(engine.Layout().title);
        writer.setCreator(QStringLiteral("Corvane"));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        TPagePainter painter(writer);
        pages = engine.Run([&painter](const TRenderedPage &page) { painter(page); });
        painter.Finish();
    }
    staged.commit();
    return pages;
}

} // namespace corvane
