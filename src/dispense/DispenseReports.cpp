#include "dispense/DispenseReports.h"

#include "data/MainDataModule.h"
#include "data/RuntimeData.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

namespace corvane {

namespace {

const QString kRxScript = QStringLiteral("RxScript");

TReportManagerLink &reportManager()
{
    TReportManagerLink *link = TReportManagerLink::Instance();
    if (!link)
        throw Exception(QStringLiteral("Reports are not available"));
    return *link;
}

QString defaultStore()
{
    TdmMain *main = TdmMain::Instance();
    return main && main->Runtime() ? main->Runtime()->DefaultStoreCode() : QStringLiteral("00");
}

} // namespace

QString DispenseReportPage()
{
    return QStringLiteral("rpDispP1");
}

bool DispenseReportsAvailable()
{
    return TReportManagerLink::Instance() != nullptr;
}

QString ScriptLabelReportName(int defaultScriptLabel)
{
    const TReportManagerLink *manager = TReportManagerLink::Instance();
    const QStringList names =
        manager ? manager->ReportNameList(DispenseReportPage()) : QStringList();
    if (names.isEmpty()) {
        dialogs::Information(QStringLiteral("There are no dispensing reports to print a label "
                                            "with."));
        return {};
    }
    if (defaultScriptLabel < 0 || defaultScriptLabel >= names.size()) {
        dialogs::Information(QStringLiteral("The default script label (report %1) is not in the "
                                            "list of dispensing reports; \"%2\" is used instead. "
                                            "Choose the label in System Options.")
                                 .arg(defaultScriptLabel + 1)
                                 .arg(names.first()));
        return names.first();
    }
    return names.at(defaultScriptLabel);
}

void RunScriptReport(TReportExecution action, const QString &reportName, int scriptID)
{
    if (reportName.isEmpty() || scriptID <= 0)
        return;
    reportManager().ExecuteReport(DispenseReportPage(), action, reportName, QString(),
                                  QString::number(scriptID), kRxScript);
}

void ShowDispenseReports(int scriptID)
{
    TReportManagerLink &manager = reportManager();
    manager.SetParameterValue(DispenseReportPage(), QStringLiteral("Store"), defaultStore());
    if (scriptID > 0)
        manager.SetParameterValue(DispenseReportPage(), kRxScript, QString::number(scriptID));
    manager.ShowMyself(DispenseReportPage(), 0);
}

} // namespace corvane
