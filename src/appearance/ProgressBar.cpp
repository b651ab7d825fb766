/*
 * Draws a rounded progress bar by hand in paintEvent. In normal mode the bar's width follows
 * Position over Max; in marquee mode a fixed-width block slides across the trough, moved 2 pixels
 * by each timer tick(). Setters store, clamp or reject a value and call update(), so the next
 * paint shows it. Shadow adds a nineteenth pixel row for a faint line, and SetShadow fixes the
 * widget's height to match.
 */
#include "appearance/ProgressBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace corvane {

namespace {

struct Colours
{
    QColor top, bottom, border;
};

// csOriginal falls to the default branch, as does any other value.
Colours coloursFor(TUbuntuProgressColorSets set)
{
    switch (set) {
    case TUbuntuProgressColorSets::csBlue:
        return {QColor(0x7F, 0xB2, 0xE5), QColor(0x2F, 0x6E, 0xB5), QColor(0x23, 0x55, 0x8C)};
    case TUbuntuProgressColorSets::csRed:
        return {QColor(0xF0, 0x8A, 0x7A), QColor(0xC0, 0x39, 0x2B), QColor(0x8E, 0x2A, 0x20)};
    default:
        return {QColor(0xF8, 0xA0, 0x6A), QColor(0xDD, 0x5A, 0x1E), QColor(0xA8, 0x43, 0x14)};
    }
}

} // namespace

TUbuntuProgress::TUbuntuProgress(QWidget *parent)
    : QWidget(parent)
{
    resize(150, 19);
    setMinimumSize(100, 18);
    // The interval matches the default msMedium speed; the timer only runs once SetMode picks
    // marquee.
    connect(&m_timer, &QTimer::timeout, this, &TUbuntuProgress::tick);
    m_timer.setInterval(20);
}

QSize TUbuntuProgress::sizeHint() const
{
    return {150, barHeight()};
}

void TUbuntuProgress::SetColorSet(TUbuntuProgressColorSets set)
{
    m_colorSet = set;
    update();
}

void TUbuntuProgress::SetMarqueeWidth(int width)
{
    // Rejected unless the block fits inside the trough at the width the widget has when called: at
    // width 150 only 1 to 146 is taken.
    if (width > 0 && width < this->width() - 3) {
        m_marqueeWidth = width;
        update();
    }
}

void TUbuntuProgress::SetMax(int max)
{
    if (max <= 0)
        return;
    m_max = max;
    // Both are clamped so painting never runs past the end: SetMax(40) with position 50 leaves
    // position 40.
    m_position = std::min(m_position, m_max);
    m_step = std::min(m_step, m_max);
    update();
}

void TUbuntuProgress::SetMode(TUbuntuProgressMode mode)
{
    m_mode = mode;
    if (mode == TUbuntuProgressMode::pmMarquee)
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void TUbuntuProgress::SetPosition(int position)
{
    if (position >= 0 && position <= m_max) {
        m_position = position;
        update();
    }
}

void TUbuntuProgress::SetShadow(bool shadow)
{
    m_shadow = shadow;
    setFixedHeight(barHeight());
    update();
}

void TUbuntuProgress::SetSpeed(TMarqueeSpeed speed)
{
    m_speed = speed;
    m_timer.setInterval(speed == TMarqueeSpeed::msSlow     ? 50
                        : speed == TMarqueeSpeed::msMedium ? 20
                                                           : 10);
}

void TUbuntuProgress::SetStep(int step)
{
    if (step >= 1 && step <= m_max)
        m_step = step;
}

void TUbuntuProgress::StepIt()
{
    if (m_mode != TUbuntuProgressMode::pmNormal)
        return;
    // Wraps only once the sum passes Max: with Max 100 and Step 30, 70 becomes 100, then 130 wraps
    // to 0.
    m_position += m_step;
    if (m_position > m_max)
        m_position = 0;
    update();
}

void TUbuntuProgress::tick()
{
    // The block's right edge cycles over width plus block width, so it enters from fully outside
    // and leaves fully before wrapping. With width 150 and block 30, a right-moving 178 becomes 0
    // and a left-moving 0 becomes 178.
    const int span = width() + m_marqueeWidth;
    m_marqueePos = MarqueeMode == TMarqueeMode::mmToRight ? (m_marqueePos + 2) % span
                                                          : (m_marqueePos - 2 + span) % span;
    update();
}

void TUbuntuProgress::resizeEvent(QResizeEvent *event)
{
    if (MarqueeMode == TMarqueeMode::mmToRight)
        m_marqueePos += event->size().width() - event->oldSize().width();
    QWidget::resizeEvent(event);
}

void TUbuntuProgress::hideEvent(QHideEvent *event)
{
    if (parentWidget())
        parentWidget()->update();
    QWidget::hideEvent(event);
}

void TUbuntuProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = 18;
    const QRectF frame(0.5, 0.5, width() - 1.0, h - 1.0);
    // Trough.
    QLinearGradient trough(0, 0, 0, h);
    trough.setColorAt(0, QColor(0xC9, 0xCF, 0xD6));
    trough.setColorAt(1, QColor(0xEE, 0xF1, 0xF4));
    QPainterPath path;
    path.addRoundedRect(frame, 4, 4);
    painter.fillPath(path, trough);
    painter.setPen(QColor(0x8E, 0x99, 0xA6));
    painter.drawPath(path);
    if (BackgroundDividers) {
        painter.setPen(QColor(0xD8, 0xDD, 0xE3));
        for (int x = 10; x < width() - 2; x += 10)
            painter.drawLine(x, 3, x, h - 4);
    }
    // Bar.
    const Colours colours = coloursFor(m_colorSet);
    QRectF bar;
    // The block spans m_marqueePos minus its width up to m_marqueePos, clipped to one pixel inside
    // each side of the frame; a normal bar at width 150, position 50 and max 100 is 74 pixels
    // wide.
    if (m_mode == TUbuntuProgressMode::pmMarquee)
        bar = QRectF(m_marqueePos - m_marqueeWidth, 1, m_marqueeWidth, h - 2)
                  .intersected(frame.adjusted(1, 0, -1, 0));
    else
        bar = QRectF(1, 1, (width() - 2) * double(m_position) / m_max, h - 2);
    // Nothing is drawn at position 0, or while the block is wholly outside the trough.
    if (bar.width() > 0) {
        QLinearGradient fill(0, 0, 0, h);
        fill.setColorAt(0, colours.top);
        fill.setColorAt(1, colours.bottom);
        QPainterPath barPath;
        barPath.addRoundedRect(bar, 3, 3);
        painter.fillPath(barPath, fill);
        painter.setPen(colours.border);
        painter.drawPath(barPath);
        if (ProgressDividers) {
            painter.setPen(colours.top.lighter(115));
            for (int x = 10; x < bar.right() - 1; x += 10)
                if (x > bar.left() + 1)
                    painter.drawLine(x, 3, x, h - 4);
        }
    }
    if (m_shadow) {
        painter.setPen(QColor(0, 0, 0, 40));
        painter.drawLine(3, h, width() - 4, h);
    }
}

} // namespace corvane
