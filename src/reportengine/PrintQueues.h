#pragma once

#include "reportengine/ReportEngine.h"
#include "utils/Exceptions.h"

#include <QSizeF>
#include <QString>

#include <utility>
#include <vector>

namespace corvane {

// A report that could not be sent to a printer: the message says which printer and why.
class EPrinting : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EPrinting"; }
};

// A printer of the print system (a CUPS queue) and whether it takes work now.
struct TPrintQueue
{
    QString name;
    bool isDefault = false;
    bool stopped = false;  // disabled: jobs wait without printing
    bool accepting = true; // takes new jobs
    QString stateMessage;  // the print system's own words about its state, if any
};

// The name among names that is name: spelt the same, else the same ignoring letter case, as
// the print systems match printer names; empty when there is none.
QString MatchPrinterName(const QStringList &names, const QString &name);

// A paper a printer lists, in millimetres as it is fed (width across the feed).
struct TMediaSize
{
    QString name; // the print system's name for it ("iso_a4_210x297mm", "w252h102")
    double width = 0;
    double length = 0;
};

// A PDF on its way to a printer.
struct TPrintRequest
{
    QString printer;
    QString pdfFile;
    QString title;
    int copies = 1;
    // The paper as the report lays it out (wider than tall for a landscape page or a label
    // run lengthwise), in millimetres.
    QSizeF paper;
};

// The print options that carry the report's own paper to the printer unchanged: the printer's
// own name for the size when it lists one (either way round: then the orientation says how the
// page lies on it), else a custom size; no scaling or fitting; the number of copies.
std::vector<std::pair<QString, QString>> PrintOptions(const TPrintRequest &request,
                                                      const std::vector<TMediaSize> &media);

// Which printer a report goes to: the one named (on the command line), else the one its layout
// names, else the print system's default. Throws EPrinting in plain words for a printer that is
// not there, is disabled or refuses jobs, and when no printer is named and none is the default.
TPrintQueue ChoosePrintQueue(const std::vector<TPrintQueue> &queues, const QString &named,
                             const QString &layoutPrinter);

// The print system the reports print through: CUPS by default; tests install their own.
class TPrintSystem
{
public:
    virtual ~TPrintSystem() = default;
    // Throws EPrinting when the print system cannot be reached.
    virtual std::vector<TPrintQueue> Queues() const;
    // The papers the printer lists (empty when it lists none or cannot say).
    virtual std::vector<TMediaSize> Media(const QString &printer) const;
    // Sends the file; returns the job number. Throws EPrinting with the print system's reason.
    virtual int Submit(const TPrintRequest &request);

    // Installs a print system (not owned); null restores CUPS.
    static void Install(TPrintSystem *system);
    static TPrintSystem &Current();
};

// What was sent: to which printer, as which job, how many pages and copies.
struct TPrintedJob
{
    QString printer;
    int job = 0;
    int pages = 0;
    int copies = 1;
};

// Writes the pages as a PDF of the layout's own paper and sends it to the printer chosen as
// ChoosePrintQueue chooses (printer: the one named, or empty). Throws EPrinting.
TPrintedJob PrintPages(const std::vector<TRenderedPage> &pages, const TReportLayout &layout,
                       const QString &printer, int copies = 1);

// While one lives (on this thread), reports that print go straight to a printer without a
// dialog: the one named here, else the layout's, else the default. The jobs sent are kept for
// the caller to tell the user.
class TDirectPrinting
{
public:
    explicit TDirectPrinting(QString printer = {}, int copies = 1);
    ~TDirectPrinting();
    TDirectPrinting(const TDirectPrinting &) = delete;
    TDirectPrinting &operator=(const TDirectPrinting &) = delete;

    const QString &Printer() const { return m_printer; }
    int Copies() const { return m_copies; }
    const std::vector<TPrintedJob> &Jobs() const { return m_jobs; }
    void Add(const TPrintedJob &job) { m_jobs.push_back(job); }
    // The innermost one alive, or null.
    static TDirectPrinting *Active();

private:
    TDirectPrinting *m_outer;
    QString m_printer;
    int m_copies;
    std::vector<TPrintedJob> m_jobs;
};

} // namespace corvane
