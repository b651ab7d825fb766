#pragma once

#include "dispensecore/DispenseReportData.h"
#include "reportengine/ReportManagerLink.h"

#include <QString>

namespace corvane {

// Prints or previews (any action of the report manager) the workstation's default script
// label for a script. Nothing when the dispensing page is not loaded (the user is told).
void ExecuteScriptLabel(TReportExecution action, int scriptID);

// True when a report manager is there to run reports; label and report commands are disabled
// without one.
bool DispenseReportsAvailable();

// Shows the report manager on the dispensing page, with the store and, when given, the script
// filled in.
void ShowDispenseReports(int scriptID);

// Runs a report of the dispensing page for one script ("Script Invoice", "Script Label
// (Multi-part)", "Script Repeat").
void ExecuteScriptReport(TReportExecution action, const QString &reportName, int scriptID);

} // namespace corvane
