/*
 * Keeps a process-wide registry of report pages, each an identifier paired with a factory that
 * builds a TReportDefManager, and runs registered reports without a screen. FindRegisteredReport
 * asks each page's factory in registration order for definitions and keeps the first whose report
 * name matches. The THeadlessReport it returns owns those definitions, and its Item points into
 * them. RunReportToPdf, PrintRegisteredReport and ReportFields all first require a
 * TReportHandlerFR for the item, then turn the given name/value pairs into parameter values
 * through takeValues.
 */
#include "reportengine/ReportPages.h"

#include "data/DataSet.h"
#include "reportengine/PrintQueues.h"
#include "reportengine/ReportData.h"
#include "reportengine/ReportErrors.h"
#include "reportengine/ReportHandlerFR.h"
#include "utils/Exceptions.h"

#include <QMap>

namespace corvane {

namespace {

// Page identifier -> factory, in the order registered.
QList<QPair<QString, TReportPageFactory>> &registeredPages()
{
    // Built on first call, so the list exists whenever Register is first called, whatever the
    // order of static initialisation.
    static QList<QPair<QString, TReportPageFactory>> pages;
    return pages;
}

} // namespace

void TReportPages::Register(const QString &pageID, TReportPageFactory factory)
{
    // Identifiers match case-insensitively. A repeat replaces the factory but keeps the page's
    // first position and first spelling in PageIDs.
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
        // Fresh definitions are made for each page. A null factory result skips the page. When the
        // page has no match, report goes out of scope and its definitions are destroyed before the
        // next page is tried.
        report.Definitions = TReportPages::Create(pageID, owner, connector, defaultStore);
        if (!report.Definitions)
            continue;
        for (int index = 0; index < report.Definitions->ReportCount(); ++index) {
            TReportItem *item = report.Definitions->GetReportItem(index);
            if (item->ReportName.compare(reportName, Qt::CaseInsensitive) == 0) {
                // Item points into Definitions, which moves out with the returned object, so the
                // pointer stays valid as long as the caller keeps that object.
                report.Item = item;
                return report;
            }
        }
    }
    // Both members are empty here, which layoutHandler later refuses with "No report to run".
    return {};
}

namespace {

// The run's values, as the parameter grid hands them over: a value given sets the parameter's
// own value ("%" all values), else the report's default; all-values mode gives "%".
void takeValues(TReportItem &item, const QList<QPair<QString, QString>> &values,
                TReportParameterValueList &parameterValues)
{
    TParameterCollection &sets = *item.Parameters;
    QMap<int, QString> given;
    // Each name is matched case-insensitively against the parameter definitions. An unknown name
    // throws at once, before any value is set. A name given twice keeps its last value, because
    // QMap::insert replaces.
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
    for (int index = 0; index < sets.Count(); ++index) {
        TReportParameterSet &set = *sets.GetSetPointer(index);
        if (given.contains(index)) {
            const QString value = given.value(index);
            // The all-values marker switches the set to all-values filtering, and any other given
            // value switches it to the set's own value.
            set.ActiveParamFilter = value == kAllValuesMarker ? ptUseAllValues : ptUseMyValue;
            sets.SetUserValue(index, value);
        } else {
            // A parameter not given takes its default, but its filter mode is left as it was.
            sets.SetUserValue(index, set.DefaultValue.toString());
        }
        // Checked after SetUserValue, so a blank given value and a blank default both throw. For
        // example, no values with an empty default fails with "Missing parameter".
        if (set.UserValue.toString().trimmed().isEmpty())
            throw Exception(
                QStringLiteral("Missing parameter: %1").arg(set.ParameterDef->ParameterName));
    }
    // Only once every set has a value are the values copied into parameterValues for the handler.
    parameterValues.LoadParameterValues(item);
}

TReportHandlerFR &layoutHandler(THeadlessReport &report)
{
    if (!report.Definitions || !report.Item)
        throw Exception(QStringLiteral("No report to run"));
    // The definitions may hand back another kind of handler. Anything that is not a
    // TReportHandlerFR, null included, throws EReportLayout.
    auto *handler =
        dynamic_cast<TReportHandlerFR *>(report.Definitions->ReportHandler(*report.Item));
    if (!handler)
        throw EReportLayout(
            QStringLiteral("Report %1 has no report layout to run").arg(report.Item->ReportName));
    return *handler;
}

} // namespace

int RunReportToPdf(THeadlessReport &report, const QList<QPair<QString, QString>> &values,
                   const QString &pdfFile)
{
    TReportHandlerFR &handler = layoutHandler(report);
    TReportParameterValueList parameterValues;
    takeValues(*report.Item, values, parameterValues);
    // Replaces the handler's file-name prompt with one that ignores its argument and always
    // answers pdfFile, so the export runs without asking.
    handler.AskPdfFileName = [pdfFile](const QString &) { return std::optional(pdfFile); };
    handler.ExecuteReport(TReportExecution::execExportPDF, *report.Item, &parameterValues);
    return handler.LastPageCount();
}

TPrintedJob PrintRegisteredReport(THeadlessReport &report,
                                  const QList<QPair<QString, QString>> &values,
                                  const QString &printer, int copies)
{
    TReportHandlerFR &handler = layoutHandler(report);
    TReportParameterValueList parameterValues;
    takeValues(*report.Item, values, parameterValues);
    // Constructed before ExecuteReport and kept alive across it; its Jobs are read afterwards. An
    // empty list throws, otherwise the last job is returned.
    TDirectPrinting direct(printer, copies);
    handler.ExecuteReport(TReportExecution::execPrint, *report.Item, &parameterValues);
    if (direct.Jobs().empty())
        throw EPrinting(QStringLiteral("The report %1 sent nothing to the printer.")
                            .arg(report.Item->ReportName));
    return direct.Jobs().back();
}

QList<QPair<QString, QStringList>> ReportFields(THeadlessReport &report,
                                                const QList<QPair<QString, QString>> &values)
{
    TReportHandlerFR &handler = layoutHandler(report);
    // Without a report data module the result is empty, and the parameter values are not checked
    // at all.
    auto *data = qobject_cast<TReportDataModule *>(handler.DataModule());
    if (!data)
        return {};
    TReportParameterValueList parameterValues;
    takeValues(*report.Item, values, parameterValues);
    data->SetParameters(report.Item->Parameters.get());
    data->SetParamValues(&parameterValues);
    QList<QPair<QString, QStringList>> fields;
    std::vector<TDataSet *> opened;
    try {
        data->RunReportScript(report.Item->ReportNameID);
        // Each entry is a "layout name=dataset name" line. The part after the first '=' finds the
        // dataset and the part before names it in the result, so "Sales = qrySales" gives
        // ("Sales", fields of qrySales). Lines naming no known dataset are skipped.
        for (const QString &line : data->ReportDataSets.value(report.Item->ReportNameID)) {
            TDataSet *dataSet = data->FindDataSet(line.section(QLatin1Char('='), 1).trimmed());
            if (!dataSet)
                continue;
            // Datasets that were already open are still added to opened, so every dataset listed
            // is closed afterwards.
            if (!dataSet->Active())
                dataSet->Open();
            opened.push_back(dataSet);
            QStringList names;
            for (int index = 0; index < dataSet->FieldCount(); ++index)
                names.append(dataSet->Fields(index).FieldName);
            fields.append({line.section(QLatin1Char('='), 0, 0).trimmed(), names});
        }
    } catch (...) {
        // On any failure the datasets opened so far are closed and the module's pointer to the
        // local parameterValues is cleared before the error is rethrown.
        for (TDataSet *dataSet : opened)
            dataSet->Close();
        data->SetParamValues(nullptr);
        throw;
    }
    // The same cleanup on success: close the datasets and drop the pointer to the local parameter
    // values.
    for (TDataSet *dataSet : opened)
        dataSet->Close();
    data->SetParamValues(nullptr);
    return fields;
}

} // namespace corvane
