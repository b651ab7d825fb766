/*
 * Thin entry points from the dispensing screens to the report manager singleton. Each one fetches
 * TReportManagerLink::Instance() and, when none is running, tells the user in an error dialog
 * instead of acting. ExecuteScriptLabel picks a report name from the dispensing page's list and
 * hands it to ExecuteScriptReport, which passes the script number as the value keyed by
 * kScriptKeyName. ShowDispenseReports presets the page's Store and script parameters before
 * showing the manager.
 */
#include "dispense/DispenseReports.h"

#include "data/RuntimeData.h"
#include "dispensecore/ScriptService.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportManagerLink.h"

namespace corvane {

namespace {

// Store code from the current screen's application context, or an empty string when there is no
// context, in which case the Store parameter is set blank.
QString defaultStoreCode()
{
    const TAppContext *context = ScreenContext();
    return context ? context->Runtime().DefaultStoreCode() : QString();
}

} // namespace

void ExecuteScriptReport(TReportExecution action, const QString &reportName, int scriptID)
{
    TReportManagerLink *manager = TReportManagerLink::Instance();
    if (!manager) {
        dialogs::Error(QStringLiteral("Reports are not available: the report manager is not "
                                      "running"));
        return;
    }
    // The script number goes to the manager as text, keyed by kScriptKeyName.
    manager->ExecuteReport(kDispenseReportPage, action, reportName, QString(),
                           QString::number(scriptID), kScriptKeyName);
}

void ExecuteScriptLabel(TReportExecution action, int scriptID)
{
    TReportManagerLink *manager = TReportManagerLink::Instance();
    // A missing manager gives an empty list, so "not running" and "page not loaded" both end in
    // the message below.
    const QStringList names =
        manager ? manager->ReportNameList(kDispenseReportPage) : QStringList();
    if (names.isEmpty()) {
        dialogs::Error(QStringLiteral("No script label can be printed: the dispensing reports "
                                      "(%1) are not loaded")
                           .arg(kDispenseReportPage));
        return;
    }
    // The name comes from TScriptService::LabelReport over the list just read, and the manager is
    // looked up again inside ExecuteScriptReport.
    ExecuteScriptReport(action, TScriptService::LabelReport(names), scriptID);
}

bool DispenseReportsAvailable()
{
    return TReportManagerLink::Instance() != nullptr;
}

void ShowDispenseReports(int scriptID)
{
    TReportManagerLink *manager = TReportManagerLink::Instance();
    if (!manager) {
        dialogs::Error(QStringLiteral("Reports are not available: the report manager is not "
                                      "running"));
        return;
    }
    manager->SetParameterValue(kDispenseReportPage, QStringLiteral("Store"), defaultStoreCode());
    // A zero or negative id leaves the script parameter alone; ShowReports passes 0 when the
    // script has no row.
    if (scriptID > 0)
        manager->SetParameterValue(kDispenseReportPage, kScriptKeyName, QString::number(scriptID));
    manager->ShowMyself(kDispenseReportPage, 0);
}

} // namespace corvane
