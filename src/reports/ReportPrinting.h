#pragma once

#include "reportengine/ReportEngine.h"

#include <QStringList>

class QPrinter;
class QWidget;

namespace corvane {

// The printer a report goes to: the one its layout names when it is installed, else the
// workstation's default, with a plain message saying why.
struct TPrinterChoice
{
    QString printer; // to preselect in the print dialog; empty when no printer is installed
    QString message; // to tell the user before the dialog; empty when nothing needs saying
};

// Chooses among the installed printers; defaultPrinter is the workstation's default (empty when
// none is set). A printer name matches whatever its letter case, as the print systems do.
TPrinterChoice ChooseReportPrinter(const QString &layoutPrinter, const QStringList &installed,
                                   const QString &defaultPrinter);

// Puts the layout's paper on the printer: the page's size and orientation (the sheet's size for
// labels placed onto sheets), the whole sheet printable, no margins and no scaling.
void SetUpReportPrinter(QPrinter &printer, const TReportLayout &layout);

// What the report screens print through: the installed printers and the print dialog. The
// default uses the print system; tests install their own.
class TReportPrinterService
{
public:
    virtual ~TReportPrinterService() = default;
    virtual QStringList InstalledPrinters() const;
    virtual QString DefaultPrinter() const;
    // Shows the print dialog for printer, set up for the choice; true when the user prints.
    virtual bool ExecPrintDialog(QPrinter &printer, const TPrinterChoice &choice, QWidget *parent);

    // Installs a service (not owned); null restores the print system's.
    static void Install(TReportPrinterService *service);
    static TReportPrinterService &Current();
};

// Prints pages through the print dialog, preselecting the layout's printer (or, when it is not
// installed, saying so and offering the default) with the layout's paper. Returns false when
// the user cancels.
bool PrintReport(const std::vector<TRenderedPage> &pages, const TReportLayout &layout,
                 QWidget *parent = nullptr);

} // namespace corvane
