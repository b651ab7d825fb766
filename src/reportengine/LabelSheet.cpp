/*
 * Works out where labels go on a sheet and gathers rendered label pages into sheet pages.
 * LabelStartPosition checks the 1-based start position, and LabelOrigin turns a 0-based position
 * into a top left corner. TLabelSheetComposer copies each label's primitives, moved to that
 * corner, into the current sheet. It hands the sheet to its sink when a further label no longer
 * fits, or at Finish.
 */
#include "reportengine/LabelSheet.h"

#include "reportengine/ReportErrors.h"

#include <cmath>

namespace corvane {

int LabelStartPosition(const QVariant &value, const TLabelSheet &sheet)
{
    const QString text = value.toString().trimmed();
    if (!value.isValid() || text.isEmpty())
        return 1;
    bool ok = false;
    const int position = text.toInt(&ok);
    if (!ok || position < 1 || position > sheet.Labels())
        throw EReportLayout(
            QStringLiteral("The labels cannot start at position \"%1\": a sheet holds %2 labels "
                           "(%3 across, %4 down), so the start position is a number from 1 to %2")
                .arg(text)
                .arg(sheet.Labels())
                .arg(sheet.across)
                .arg(sheet.down));
    return position;
}

QPointF LabelOrigin(const TLabelSheet &sheet, QSizeF labelSize, int position)
{
    // Example: with 3 across, position 7 gives column 1 and row 2, one label width plus gap to the
    // right and two label heights plus gaps down from the sheet's margins.
    const int column = position % sheet.across;
    const int row = position / sheet.across;
    return {sheet.left + column * (labelSize.width() + sheet.columnGap),
            sheet.top + row * (labelSize.height() + sheet.rowGap)};
}

TLabelSheetComposer::TLabelSheetComposer(const TLabelSheet &sheet, QSizeF labelSize,
                                         int startPosition,
                                         std::function<void(const TRenderedPage &)> sink)
    : m_sheet(sheet)
    , m_labelSize(labelSize)
    , m_sink(std::move(sink))
    , m_position(LabelStartPosition(startPosition, sheet) - 1)
{
    m_current.number = 1;
    m_current.size = sheet.size;
}

void TLabelSheetComposer::operator()(const TRenderedPage &label)
{
    // A full sheet goes out only when a further label arrives, so Finish decides whether a last,
    // partly filled sheet is handed on.
    if (m_position >= m_sheet.Labels())
        flush();
    const QPointF origin = LabelOrigin(m_sheet, m_labelSize, m_position++);
    m_current.items.reserve(m_current.items.size() + label.items.size());
    for (const TPrimitive &item : label.items) {
        m_current.items.push_back(item);
        m_current.items.back().rect.translate(origin);
    }
    m_holdsLabels = true;
}

int TLabelSheetComposer::Finish()
{
    if (m_holdsLabels)
        flush();
    return m_sheets;
}

void TLabelSheetComposer::flush()
{
    m_sink(m_current);
    ++m_sheets;
    m_current.items.clear();
    m_current.number = m_sheets + 1;
    m_position = 0;
    m_holdsLabels = false;
}

} // namespace corvane
