#include "reportengine/ReportPages.h"

#include "reportengine/ReportErrors.h"
#include "reportengine/ReportHandlerFR.h"
#include "utils/Exceptions.h"

#include <QMap>

namespace corvane {

namespace {

// Page identifier -> factory, in the order registered.
QList<QPair<QString, TReportPageFactory>> &registeredPages()
{
    static QList<QPair<QString, TReportPageFactory>> pages;
    return pages;
}

} // namespace

void TReportPages::Register(const QString &pageID, TReportPageFactory factory)
{
    for (auto &page : registeredPages())
        if (page.first.compare(pageID, Qt::CaseInsensitive) == 0) {
            page.second = std::move(factory);
            return;
        }
    registeredPages().append({pageID, std::move(factory)});
}

QStringList TReportPages::PageIDs()
{
    QStringList ids;
    for (const auto &page : std::as_const(registeredPages()))
        ids.append(page.first);
    return ids;
}

std::unique_ptr<TReportDefManager> TReportPages::Create(const QString &pageID, QObject *owner,
                                                        THVDataConnector *connector,
                                                        const QString &defaultStore)
{
    for (const auto &page : std::as_const(registeredPages()))
        if (page.first.compare(pageID, Qt::CaseInsensitive) == 0)
            return page.second(owner, connector, defaultStore);
    return nullptr;
}

THeadlessReport FindRegisteredReport(const QString &reportName, QObject *owner,
                                     THVDataConnector *connector, const QString &defaultStore)
{
    for (const QString &pageID : TReportPages::PageIDs()) {
        THeadlessReport report;
        report.Definitions = TReportPages::Create(pageID, owner, connector, defaultStore);
        if (!report.Definitions)
            continue;
        for (int index = 0; index < report.Definitions->ReportCount(); ++index) {
            TReportItem *item = report.Definitions->GetReportItem(index);
            if (item->ReportName.compare(reportName, Qt::CaseInsensitive) == 0) {
                report.Item = item;
                return report;
            }
        }
    }
    return {};
}

int RunReportToPdf(THeadlessReport &report, const QList<QPair<QString, QString>> &values,
                   const QString &pdfFile)
{
    if (!report.Definitions || !report.Item)
        throw Exception(QStringLiteral("No report to run"));
    TReportItem &item = *report.Item;
    TParameterCollection &sets = *item.Parameters;

    // The values given, by the report's own parameter names.
    QMap<int, QString> given;
    for (const auto &[name, value] : values) {
        int found = -1;
        for (int index = 0; index < sets.Count() && found < 0; ++index)
            if (sets.GetSetPointer(index)->ParameterDef->ParameterName.compare(
                    name, Qt::CaseInsensitive) == 0)
                found = index;
        if (found < 0)
            throw Exception(QStringLiteral("Unknown parameter: %1").arg(name.toUpper()));
        given.insert(found, value);
    }
    // As the parameter grid hands them over: a value given sets the parameter's own value
    // ("%" all values), else the report's default; all-values mode gives "%".
    for (int index = 0; index < sets.Count(); ++index) {
        TReportParameterSet &set = *sets.GetSetPointer(index);
        if (given.contains(index)) {
            const QString value = given.value(index);
            set.ActiveParamFilter = value == kAllValuesMarker ? ptUseAllValues : ptUseMyValue;
            sets.SetUserValue(index, value);
        } else {
            sets.SetUserValue(index, set.DefaultValue.toString());
        }
        if (set.UserValue.toString().trimmed().isEmpty())
            throw Exception(
                QStringLiteral("Missing parameter: %1").arg(set.ParameterDef->ParameterName));
    }
    TReportParameterValueList parameterValues;
    parameterValues.LoadParameterValues(item);

    auto *handler = dynamic_cast<TReportHandlerFR *>(report.Definitions->ReportHandler(item));
    if (!handler)
        throw EReportLayout(
            QStringLiteral("Report %1 has no report layout to run").arg(item.ReportName));
    handler->AskPdfFileName = [pdfFile](const QString &) { return std::optional(pdfFile); };
    handler->ExecuteReport(TReportExecution::execExportPDF, item, &parameterValues);
    return handler->LastPageCount();
}

} // namespace corvane
