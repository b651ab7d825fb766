/*
 * Registers the report page of each module, here the dispensing page.
 */
#include "dispensecore/ReportModules.h"

#include "dispensecore/DispenseReportData.h"

namespace corvane {

void RegisterReportModules()
{
    RegisterDispenseReportPage();
}

} // namespace corvane
