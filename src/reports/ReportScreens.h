#pragma once

#include "reportengine/ReportHandlerFR.h"

namespace corvane {

// The report screens of the program: the preview window, the print dialog (on the layout's
// printer when it is installed) and the page set-up dialog. Installed at start-up, so that
// every layout handler, wherever it was made, shows and prints its reports through them.
class TWidgetReportScreens : public TReportScreens
{
public:
    void Preview(std::vector<TRenderedPage> pages, const TReportLayout &layout) override;
    void Print(std::vector<TRenderedPage> pages, const TReportLayout &layout) override;
    bool EditPageSettings(TReportLayout &layout) override;
};

} // namespace corvane
