#pragma once

#include "reportengine/ReportDefs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace corvane {

// Runs a report item over a document template (RTF, HTML or XML) named in the report's
// options: the report's datasets, read by its report data module with the run's parameters,
// fill the template into a new temporary file, which is then opened with the desktop's program
// for its type, or printed.
class TTemplateHandler : public TReportHandler
{
public:
    // options: the report options of the run (not owned); the template file is read from the
    // handler's own copy (ReportOptions()), which the report manager fills.
    TTemplateHandler(QObject *owner, TReportOptions &options);
    ~TTemplateHandler() override;

    QString OutputFile() const { return FOutputFile; }
    QString TemplateFile() { return ReportOptions().TemplateFile; }
    void SetTemplateFile(const QString &fileName) { ReportOptions().TemplateFile = fileName; }
    // The template's path: a name without folder is looked for in the report folder.
    QString TemplatePath();

    QString ReportPrinter(const TReportItem &reportDef, const QString &newPrinter) override;
    TReportMargins LoadPageSettings(const TReportItem &reportDef) override;

    // Tags the template handler answers: LONGDATE, and the page elements, which give the
    // report's custom sections (header, disclaimer, footer; the body is empty).
    bool CustomTagValue(const QByteArray &tag, QString &value) const;

    // Hands the finished document on: opens it (preview) or prints it. Tests replace it.
    std::function<void(const QString &file, TReportExecution action)> Deliver;
    // The program that prints a file, given "-d printer" when a printer is chosen, then "--"
    // and the file.
    QString PrintCommand = QStringLiteral("lp");

    // Filled documents hold patient data, so none stays in the temporary folder: a printed
    // one is removed when the print command returns, every other one when the program ends.
    // The filled documents not yet removed.
    static QStringList TemporaryFiles();
    // Removes them (called when the program ends); a copy saved elsewhere is not touched.
    static void RemoveTemporaryFiles();

    // What fills the template: the item's own datasets, then the datasets its report data
    // module (DataModule()) binds to the report, each with the report's name for it ("SCRIPT"),
    // by which a template's tags may name it as well as by the dataset's own name.
    std::vector<std::pair<QString, TDataSet *>> ReportDataSets() const;

private:
    void Run(TReportExecution action);
    void DeliverToDesktop(const QString &file, TReportExecution action) const;

    TReportOptions &FReportOptions;
    QString FOutputFile;
};

} // namespace corvane
