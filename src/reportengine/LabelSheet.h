#pragma once

#include "reportengine/ReportEngine.h"

#include <QPointF>

#include <functional>

namespace corvane {

// The run variable that names the first position to fill on the first sheet (from 1, across
// and then down), so that a part-used sheet of labels can be used up. The report parameter
// StartPosition sets it; without it the labels start at the top left.
inline constexpr const char *kStartPositionVariable = "StartPosition";

// The first position of a run from the variable's value: 1 when it is empty, else a whole
// number from 1 to the labels a sheet holds. Throws EReportLayout with a plain reason for
// anything else.
int LabelStartPosition(const QVariant &value, const TLabelSheet &sheet);

// The top left corner of a label on its sheet, in millimetres; position from 0, across and
// then down.
QPointF LabelOrigin(const TLabelSheet &sheet, QSizeF labelSize, int position);

// Places the engine's pages, one label each, onto sheets: across and then down, from the start
// position of the first sheet (the positions before it stay blank), a new sheet whenever one is
// full. Hands each sheet to its own sink once full, and the last one at Finish, so the preview,
// the printer and PDF files all get sheets.
class TLabelSheetComposer
{
public:
    TLabelSheetComposer(const TLabelSheet &sheet, QSizeF labelSize, int startPosition,
                        std::function<void(const TRenderedPage &)> sink);

    void operator()(const TRenderedPage &label);
    // Hands on the last sheet if it holds a label; returns the number of sheets handed on.
    int Finish();

private:
    void flush();

    TLabelSheet m_sheet;
    QSizeF m_labelSize;
    std::function<void(const TRenderedPage &)> m_sink;
    TRenderedPage m_current;
    int m_position = 0; // the next position on the current sheet, from 0
    int m_sheets = 0;
    bool m_holdsLabels = false;
};

} // namespace corvane
