#pragma once

namespace corvane {

// Registers the report pages of the modules (their reports' definitions and data) with the
// report pages. The program and the report tool call it once at start, so that both run the
// modules' reports with the modules' own statements.
void RegisterReportModules();

} // namespace corvane
