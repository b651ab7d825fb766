/*
 * Keeps one process-wide report manager link: Register stores the pointer, replacing any earlier
 * one, and Instance returns it, or null before registration.
 */
#include "reports/ReportManagerLink.h"

namespace corvane {

namespace {
TReportManagerLink *g_reportManager = nullptr;
} // namespace

TReportManagerLink *TReportManagerLink::Instance()
{
    return g_reportManager;
}

void TReportManagerLink::Register(TReportManagerLink *manager)
{
    g_reportManager = manager;
}

} // namespace corvane
