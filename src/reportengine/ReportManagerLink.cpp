/*
 * Keeps the registered report manager in one file-level pointer. Register overwrites it and
 * Instance returns it, which is null until something registers. The base versions give no report
 * names and throw for run-time reports.
 */
#include "reportengine/ReportManagerLink.h"

#include "utils/Exceptions.h"

namespace corvane {

namespace {
TReportManagerLink *g_reportManager = nullptr;
} // namespace

TReportManagerLink *TReportManagerLink::Instance()
{
    return g_reportManager;
}

void TReportManagerLink::RunTimeReport(TDataSet *, const QString &, bool, bool)
{
    throw Exception(QStringLiteral("Run-time reports are not available"));
}

QStringList TReportManagerLink::ReportNameList(const QString &) const
{
    return {};
}

void TReportManagerLink::Register(TReportManagerLink *manager)
{
    g_reportManager = manager;
}

} // namespace corvane
