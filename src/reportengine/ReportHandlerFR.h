#pragma once

#include "reportengine/ReportDefs.h"
#include "reportengine/ReportEngine.h"

#include <QPageLayout>

#include <functional>

namespace corvane {

class TReportDataModule;

// The path of name inside folder; throws EReportLayout for a name that would leave it (an
// absolute path, "..", a drive). Report list file names and archive entries go through here.
QString ConfinedReportPath(const QString &folder, const QString &name);

// What puts a report's finished pages in front of the user: the preview window, the print
// dialog and the page set-up dialog. The report screens install one at start-up; without one
// (the command-line tools, the engine's tests) a preview, a print or a page set-up is refused
// with EReportLayout, and reports can still be written as PDF.
class TReportScreens
{
public:
    virtual ~TReportScreens() = default;
    virtual void Preview(std::vector<TRenderedPage> pages, const TReportLayout &layout) = 0;
    // Prints through the print dialog, on the layout's printer when it is installed.
    virtual void Print(std::vector<TRenderedPage> pages, const TReportLayout &layout) = 0;
    // Shows the page settings of a layout and takes the ones chosen; false when cancelled.
    virtual bool EditPageSettings(TReportLayout &layout) = 0;

    // Installs the screens (not owned); null removes them.
    static void Install(TReportScreens *screens);
    static TReportScreens *Installed();
};

// Runs report items whose layouts are report layout files: finds the layout (a file in the
// report folder, else an entry of the module's layout archive, extracted there on first use),
// binds the report data module's datasets to it by name, and prints, previews or writes it as
// PDF. Also builds list reports of any dataset over the shared run-time template.
class TReportHandlerFR : public TReportHandler
{
public:
    explicit TReportHandlerFR(QObject *owner);
    ~TReportHandlerFR() override;

    // A list of the dataset's visible fields, as many as fit across the page, over the shared
    // template "RunTimeTemplate.fr3". Prints for execPrint, else previews.
    void RunTimeReport(TReportExecution execAction, TDataSet *dataSet, const QString &title,
                       QPageLayout::Orientation orientation);

    QString ReportPrinter(const TReportItem &reportDef, const QString &newPrinter) override;
    TReportMargins LoadPageSettings(const TReportItem &reportDef) override;

    // Where finished pages go. The defaults hand them to the installed report screens and ask
    // for a PDF file name through the dialog service; tests replace them.
    std::function<void(std::vector<TRenderedPage> pages, const TReportLayout &layout)> Preview;
    std::function<void(std::vector<TRenderedPage> pages, const TReportLayout &layout)> Print;
    std::function<std::optional<QString>(const QString &suggested)> AskPdfFileName;
    // Shows the page settings of a layout; false when cancelled.
    std::function<bool(TReportLayout &layout)> EditPageSettings;
    // The pages the last run laid out (0 when it wrote nothing).
    int LastPageCount() const { return m_lastPageCount; }

    // Lays the columns of the dataset bound as alias into a layout made from the run-time
    // template: a bold title, the display names over the columns and one row a record.
    static void BuildRunTimeReport(TReportLayout &layout, TDataSet &dataSet, const QString &alias,
                                   const QString &title);

protected:
    void SetReportDef(const TReportItem &reportDef) override;
    // Finds and reads the item's layout; throws EReportLayout when it is nowhere.
    TReportLayout LoadLayout(const TReportItem &reportDef) const;
    // The dataset names of the item as the data module lists them ("SCRIPT=qryScripts").
    // Returns the datasets bound, in binding order.
    std::vector<TDataSet *> BindReportDataSets(TReportEngine &engine, const TReportItem &reportDef);
    // Export writes PDF through a file dialog, email writes PDF to OutputFileName(), print
    // prints, anything else previews.
    void RunCurrent(TReportExecution action);

private:
    // The folder of the layouts: the archive's folder, or the program's report folder.
    QString reportFolder() const;
    void output(TReportExecution action, TReportEngine &engine);

    int m_lastPageCount = 0;
};

} // namespace corvane
