#pragma once

#include "reports/ReportManagerLink.h"

#include <QString>

namespace corvane {

// The dispensing module's page of the report manager.
QString DispenseReportPage();

// True when a report manager is there to run reports; label and report commands are disabled
// without one.
bool DispenseReportsAvailable();

// The name of the workstation's script label: the report at position defaultScriptLabel of the
// page's list. A position outside the list takes the first report and says so; empty (and the
// user told) when the page has no reports.
QString ScriptLabelReportName(int defaultScriptLabel);

// Runs a report of the page for one script, the key "RxScript" being the script's number.
void RunScriptReport(TReportExecution action, const QString &reportName, int scriptID);

// Shows the report manager on the page, with the store and, when given, the script filled in.
void ShowDispenseReports(int scriptID);

} // namespace corvane
