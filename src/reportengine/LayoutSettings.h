#pragma once

#include "reportengine/ReportLayout.h"

namespace corvane {

// Writes a layout's printer and page set-up (size, orientation, margins) into the layout file at
// path and changes nothing else: comments, the order of the elements, white space and anything
// the program does not read stay as they are. The file is replaced only once the new text is
// complete and reads back as a layout with those settings; throws EReportLayout otherwise and
// leaves the file as it was.
void WriteLayoutSettings(const QString &path, const TReportLayout &layout);

// The same on a layout file's text; returns the new text.
QByteArray WithLayoutSettings(const QByteArray &text, const TReportLayout &layout,
                              const QString &name = {});

} // namespace corvane
