#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvane {

class TDataSet;

// How a report is run.
enum class TReportExecution {
    execPrint,
    execPreview,
    execExportPDF,
    execExportExcel,
    execEmail,
    execProcess
};

// What a module asks of the report manager. The report manager registers itself here when it
// is built; until then every report command says that reports are not available.
class TReportManagerLink
{
public:
    virtual ~TReportManagerLink() = default;
    virtual void ExecuteReport(const QString &reportPage, TReportExecution action,
                               const QString &reportName, const QString &emailAddress,
                               const QVariant &keyValue, const QString &keyName) = 0;
    virtual void SetParameterValue(const QString &reportPage, const QString &paramName,
                                   const QVariant &value) = 0;
    virtual void ShowMyself(const QString &reportPage, int reportIndex) = 0;
    // The report names of a page, in list order; empty when no page has that name.
    virtual QStringList ReportNameList(const QString &reportPage) const;
    // A list of the dataset's rows over the shared run-time template, previewed or printed.
    virtual void RunTimeReport(TDataSet *dataSet, const QString &title, bool printPreview,
                               bool printLandscape);

    static TReportManagerLink *Instance();
    static void Register(TReportManagerLink *manager);
};

} // namespace corvane
