/*
 * Shows laid-out report pages one at a time in a modal dialog. The current page is painted into a
 * QImage at the scale effectiveScale derives from the zoom and the viewport, then shown as a
 * pixmap in a label inside a scroll area. A page change or zoom change re-renders, and so does a
 * viewport resize when the zoom is fitted. Printing and PDF export use the same TRenderedPage
 * list, through PrintReport and PaintReportPages. Page numbers start at 1, so m_pages is indexed
 * at m_current - 1.
 */
#include "reports/ReportPreview.h"

#include "platform/Dialogs.h"
#include "reportengine/ReportErrors.h"
#include "reports/ReportPrinting.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

// Ascending zoom factors. keyPressEvent binary-searches them, so they must stay sorted.
constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

} // namespace

TfrmReportPreview::TfrmReportPreview(std::vector<TRenderedPage> pages, const TReportLayout &report,
                                     QWidget *parent)
    : QDialog(parent)
    , m_pages(std::move(pages))
    , m_layout(report)
    , m_title(report.title)
{
    // The bands are dropped because the pages are already laid out.
    m_layout.bands.clear();
    setObjectName(QStringLiteral("frmReportPreview"));
    setWindowTitle(QStringLiteral("Preview - %1").arg(m_title));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto *bar = new QHBoxLayout;
    // With autoDefault off, no button becomes the default, so Enter in the page box clicks
    // nothing.
    const auto button = [this, bar](const QString &text, const QString &name, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("&First"), QStringLiteral("btnFirst"), [this] { SetCurrentPage(1); });
    button(QStringLiteral("Pre&vious"), QStringLiteral("btnPrior"),
           [this] { SetCurrentPage(m_current - 1); });
    m_pageNumber = new QSpinBox(this);
    m_pageNumber->setObjectName(QStringLiteral("spnPage"));
    // The minimum of 1 keeps the spin box valid for an empty report, while the label then reads
    // "of 0".
    m_pageNumber->setRange(1, std::max(1, PageCount()));
    m_pageNumber->setAccessibleName(QStringLiteral("Page"));
    connect(m_pageNumber, &QSpinBox::valueChanged, this, &TfrmReportPreview::SetCurrentPage);
    bar->addWidget(m_pageNumber);
    m_pageTotal = new QLabel(QStringLiteral("of %1").arg(PageCount()), this);
    bar->addWidget(m_pageTotal);
    button(QStringLiteral("&Next"), QStringLiteral("btnNext"),
           [this] { SetCurrentPage(m_current + 1); });
    button(QStringLiteral("&Last"), QStringLiteral("btnLast"),
           [this] { SetCurrentPage(PageCount()); });
    bar->addSpacing(12);
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("cbxZoom"));
    m_zoomBox->setAccessibleName(QStringLiteral("Zoom"));
    // The item data is what SetZoom receives: 0 fits the page, -1 fits the width, and any other
    // value is a factor (1.0 is 100%).
    m_zoomBox->addItem(QStringLiteral("Whole page"), 0.0);
    m_zoomBox->addItem(QStringLiteral("Page width"), -1.0);
    for (double step : kZoomSteps)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(qRound(step * 100)), step);
    // activated fires only on user choice, so SetZoom's own setCurrentIndex does not come back
    // here.
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { SetZoom(m_zoomBox->itemData(index).toDouble()); });
    bar->addWidget(m_zoomBox);
    bar->addStretch(1);
    button(QStringLiteral("&Print..."), QStringLiteral("btnPrint"), [this] { Print(); });
    button(QStringLiteral("&Save as PDF..."), QStringLiteral("btnSavePdf"), [this] { savePdf(); });
    button(QStringLiteral("&Close"), QStringLiteral("btnClose"), [this] { reject(); });

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_page = new QLabel(m_scroll);
    m_page->setObjectName(QStringLiteral("lblPage"));
    m_scroll->setWidget(m_page);
    m_scroll->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);
    resize(900, 700);
    // The viewport has no final size yet. For the default fitted zoom, the resize filter renders
    // again once the layout has placed it.
    render();
}

void TfrmReportPreview::ShowReport(TReportEngine &engine, QWidget *parent)
{
    std::vector<TRenderedPage> pages;
    engine.Run([&pages](const TRenderedPage &page) { pages.push_back(page); });
    TfrmReportPreview preview(std::move(pages), engine.Layout(), parent);
    preview.exec();
}

void TfrmReportPreview::SetCurrentPage(int page)
{
    // Clamps to 1..max(1, count). For example, 7 with 5 pages becomes 5, and 0 becomes 1. The same
    // page returns early only when a pixmap is already shown.
    page = std::clamp(page, 1, std::max(1, PageCount()));
    if (page == m_current && m_page->pixmap().isNull() == false)
        return;
    m_current = page;
    // Blocked so setValue does not re-enter through valueChanged.
    const QSignalBlocker blocker(m_pageNumber);
    m_pageNumber->setValue(page);
    render();
}

void TfrmReportPreview::SetZoom(double zoom)
{
    m_zoom = zoom;
    // A zoom not in the box leaves the box on its previous entry.
    const int index = m_zoomBox->findData(zoom);
    if (index >= 0)
        m_zoomBox->setCurrentIndex(index);
    render();
}

double TfrmReportPreview::effectiveScale() const
{
    // At 96 logical dpi this gives about 3.78 px/mm, so a fixed 1.5 zoom draws at about 5.67
    // px/mm. Zoom values of 0 or below with no pages fall to the 0.1 floor.
    const double screenPerMm = logicalDpiX() / 25.4;
    if (m_pages.empty() || m_zoom > 0)
        return screenPerMm * std::max(m_zoom, 0.1);
    const QSizeF size = m_pages[std::size_t(m_current - 1)].size;
    // Fitting leaves an 8 px margin. For example, a 792 px wide room on a 210 mm page gives about
    // 3.77 px/mm. Whole-page fit also takes the height ratio's minimum, and both fits floor at
    // 0.5.
    const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
    const double width = room.width() / size.width();
    if (m_zoom < 0)
        return std::max(width, 0.5);
    return std::max(std::min(width, room.height() / size.height()), 0.5);
}

QImage TfrmReportPreview::PageImage() const
{
    if (m_pages.empty())
        return {};
    const TRenderedPage &page = m_pages[std::size_t(m_current - 1)];
    const double scale = effectiveScale();
    // The size is rounded to pixels and is at least 1x1. Since scale is px/mm, scale * 1000 is
    // dots per metre, so the image records the page's real size.
    QImage image((page.size * scale).toSize().expandedTo(QSize(1, 1)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(scale * 1000));
    image.setDotsPerMeterY(qRound(scale * 1000));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintReportPage(painter, page);
    return image;
}

void TfrmReportPreview::render()
{
    if (!m_page)
        return;
    const QImage image = PageImage();
    // The label is sized to the image so the scroll area can scroll over the whole page.
    m_page->setPixmap(QPixmap::fromImage(image));
    m_page->resize(image.size());
}

void TfrmReportPreview::SaveAsPdf(const QString &path) const
{
    QPdfWriter writer(path);
    writer.setTitle(m_title);
    writer.setCreator(QStringLiteral("Corvane"));
    // 300 dpi with zero margins, so pages are painted onto the full sheet.
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    PaintReportPages(writer, m_pages);
}

bool TfrmReportPreview::Print()
{
    return PrintReport(m_pages, m_layout, this);
}

void TfrmReportPreview::savePdf()
{
    const std::optional<QString> path = dialogs::SaveFileName(
        QStringLiteral("Save as PDF"), QStringLiteral("PDF documents (*.pdf)"),
        m_title + QStringLiteral(".pdf"));
    // An empty optional means the user cancelled the dialog.
    if (path)
        SaveAsPdf(*path);
}

void TfrmReportPreview::keyPressEvent(QKeyEvent *event)
{
    const auto zoomBy = [this](int direction) {
        // The factor is recovered from the shown scale, so fitted zooms step from what is on
        // screen. A width fit at 1.1 goes to 1.25 on + and to 1.0 on -. The epsilon makes an exact
        // step move: at 1.0, + gives 1.25 and - gives 0.75. At the ends it stays at 4.0 or 0.25.
        const double now = effectiveScale() / (logicalDpiX() / 25.4);
        double next = now;
        if (direction > 0) {
            const auto it =
                std::upper_bound(std::begin(kZoomSteps), std::end(kZoomSteps), now + 1e-6);
            next = it == std::end(kZoomSteps) ? kZoomSteps[std::size(kZoomSteps) - 1] : *it;
        } else {
            const auto it =
                std::lower_bound(std::begin(kZoomSteps), std::end(kZoomSteps), now - 1e-6);
            next = it == std::begin(kZoomSteps) ? kZoomSteps[0] : *(it - 1);
        }
        SetZoom(next);
    };
    switch (event->key()) {
    case Qt::Key_PageDown:
        SetCurrentPage(m_current + 1);
        return;
    case Qt::Key_PageUp:
        SetCurrentPage(m_current - 1);
        return;
    case Qt::Key_Home:
        SetCurrentPage(1);
        return;
    case Qt::Key_End:
        SetCurrentPage(PageCount());
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(1);
        return;
    case Qt::Key_Minus:
        zoomBy(-1);
        return;
    default:
        break;
    }
    // QKeySequence matches the platform's Print and Save bindings. Unhandled keys fall to QDialog,
    // which closes on Escape.
    if (event->matches(QKeySequence::Print)) {
        Print();
        return;
    }
    if (event->matches(QKeySequence::Save)) {
        savePdf();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // The fitted zooms follow the room the page has, once the layout has given it.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_zoom <= 0)
        render();
    return QDialog::eventFilter(watched, event);
}

} // namespace corvane
