#pragma once

#include "reportengine/ReportDefs.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class THVDataConnector;
struct TPrintedJob;

// Makes a module's report definitions: the reports of its page of the report list, their
// parameters, the report data module that feeds them and the handler that prints them.
using TReportPageFactory = std::function<std::unique_ptr<TReportDefManager>(
    QObject *owner, THVDataConnector *connector, const QString &defaultStore)>;

// The report pages of the modules. Each module registers its page once; the module's screens
// and the report tool then make the page's definitions through here, so both run the module's
// own statements with the same parameter binding.
class TReportPages
{
public:
    // Registers (or replaces) the page of that identifier ("rpDispP1").
    static void Register(const QString &pageID, TReportPageFactory factory);
    static QStringList PageIDs();
    // The page's definitions; null when no module registered that page.
    static std::unique_ptr<TReportDefManager> Create(const QString &pageID, QObject *owner,
                                                     THVDataConnector *connector,
                                                     const QString &defaultStore);
};

// A report of a registered page run without a screen.
struct THeadlessReport
{
    std::unique_ptr<TReportDefManager> Definitions;
    TReportItem *Item = nullptr; // owned by Definitions
};

// The report of that name (case ignored) in the first registered page that has it; an empty
// result when none has.
THeadlessReport FindRegisteredReport(const QString &reportName, QObject *owner,
                                     THVDataConnector *connector, const QString &defaultStore);

// Runs the report to a PDF file with its page's report data, as the report manager runs it:
// the layout from the report folder, else the page's layout archive. values: parameter name
// (case ignored) and value; a parameter the report does not take is refused ("Unknown
// parameter"), one not given takes the report's default, and one left without a value is
// refused ("Missing parameter"). "%" asks for all values. Returns the number of pages; throws
// Exception (EReportLayout for a layout that cannot be run).
int RunReportToPdf(THeadlessReport &report, const QList<QPair<QString, QString>> &values,
                   const QString &pdfFile);

// Prints the report as RunReportToPdf runs it, straight to a printer without a dialog: the one
// named, else the one its layout names, else the default. Throws EPrinting when the printer is
// missing, disabled or refuses the job.
TPrintedJob PrintRegisteredReport(THeadlessReport &report,
                                  const QList<QPair<QString, QString>> &values,
                                  const QString &printer, int copies);

// The fields of each dataset the report's layout reads, by the layout's name for the dataset,
// as the report's statements return them with these values (taken as RunReportToPdf takes
// them).
QList<QPair<QString, QStringList>> ReportFields(THeadlessReport &report,
                                                const QList<QPair<QString, QString>> &values);

} // namespace corvane
