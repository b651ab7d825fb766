/*
 * Sends rendered report pages to a printer through CUPS. PrintPages checks its input, asks the
 * current TPrintSystem for its queues, lets ChoosePrintQueue pick one by the named printer, the
 * layout's printer or the default, writes the pages to a temporary PDF and submits it with the
 * options PrintOptions derives from the layout's paper and the media the printer lists.
 * TPrintSystem::Current returns whatever Install last set, else a built-in CUPS one, so a test
 * system can stand in for all queue lookup and job submission. TDirectPrinting objects form a
 * per-thread stack of scopes: each restores the one it hid when it is destroyed.
 */
#include "reportengine/PrintQueues.h"

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Not owned. Install sets it and Current reads it; it is one pointer shared by every thread.
TPrintSystem *g_installed = nullptr;
// The innermost TDirectPrinting alive on this thread; each one keeps the one before it in m_outer.
thread_local TDirectPrinting *t_direct = nullptr;

// Sizes within half a millimetre are the same paper: print systems round their own.
constexpr double kSizeTolerance = 0.5;

bool sameSize(double a, double b)
{
    return std::abs(a - b) <= kSizeTolerance;
}

QString millimetres(double value)
{
    return QString::number(std::round(value * 100) / 100, 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString cupsReason()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// The print system could not be asked at all (not running, not reachable).
bool unreachable()
{
    // An empty destination list counts as a failure only when libcups also reports an error in
    // IPP's server-error range; without one it simply means no printers are set up.
    return cupsLastError() >= IPP_STATUS_ERROR_INTERNAL;
}

QStringList namesOf(const std::vector<TPrintQueue> &queues)
{
    QStringList names;
    for (const TPrintQueue &queue : queues)
        names.append(queue.name);
    return names;
}

const TPrintQueue *findQueue(const std::vector<TPrintQueue> &queues, const QString &name)
{
    const QStringList names = namesOf(queues);
    // MatchPrinterName returns the spelling as it appears in names, so indexOf finds that queue's
    // position; no match gives -1.
    const qsizetype at = names.indexOf(MatchPrinterName(names, name));
    // The empty-name check keeps an empty match from landing on a queue whose own name is empty.
    return at < 0 || name.isEmpty() ? nullptr : &queues[std::size_t(at)];
}

QString queueNames(const std::vector<TPrintQueue> &queues)
{
    const QStringList names = namesOf(queues);
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// Frees a libcups destination list on every path.
struct Dests
{
    int count = 0;
    cups_dest_t *dests = nullptr;
    ~Dests() { cupsFreeDests(count, dests); }
};

} // namespace

QString MatchPrinterName(const QStringList &names, const QString &name)
{
    if (name.isEmpty())
        return {};
    if (names.contains(name))
        return name;
    for (const QString &candidate : names)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    return {};
}

std::vector<std::pair<QString, QString>> PrintOptions(const TPrintRequest &request,
                                                      const std::vector<TMediaSize> &media)
{
    const double width = request.paper.width();
    const double length = request.paper.height();
    // The printer's own name for the paper: as it is fed (portrait), else turned (landscape);
    // of several, one with the printer's margins before a borderless one, which some printers
    // take only on special paper.
    const auto borderless = [](const QString &name) {
        return name.contains(QLatin1String("borderless"), Qt::CaseInsensitive) ||
               name.contains(QLatin1String("fullbleed"), Qt::CaseInsensitive);
    };
    QString mediaName;
    QString orientation;
    // Example: for a 297 x 210 layout on a printer listing iso_a4_210x297mm, the unturned pass
    // finds nothing. The turned pass matches 210 against the length and 297 against the width, so
    // media is that name and orientation is 4 (IPP landscape). A 210 x 297 layout matches on the
    // first pass and gets 3 (portrait).
    for (const bool turned : {false, true}) {
        for (const TMediaSize &size : media) {
            const bool fits = turned ? sameSize(size.width, length) && sameSize(size.length, width)
                                     : sameSize(size.width, width) && sameSize(size.length, length);
            // The first fit is kept; a later fit replaces it only when the kept one is borderless
            // and the new one is not.
            if (fits && (mediaName.isEmpty() || (borderless(mediaName) && !borderless(size.name))))
                mediaName = size.name;
        }
        // Stopping after the first pass that found a size means a portrait match always wins over
        // a turned one.
        if (!mediaName.isEmpty()) {
            orientation = turned ? QStringLiteral("4") : QStringLiteral("3");
            break;
        }
    }
    std::vector<std::pair<QString, QString>> options;
    // A paper the printer does not list goes as a custom size of exactly the layout's.
    options.emplace_back(
        QStringLiteral("media"),
        mediaName.isEmpty()
            ? QStringLiteral("Custom.%1x%2mm").arg(millimetres(width), millimetres(length))
            : mediaName);
    if (!orientation.isEmpty())
        options.emplace_back(QStringLiteral("orientation-requested"), orientation);
    // The layout has placed everything, margins included: the printer must not scale it.
    options.emplace_back(QStringLiteral("print-scaling"), QStringLiteral("none"));
    options.emplace_back(QStringLiteral("fit-to-page"), QStringLiteral("false"));
    // A copy count below 1 is sent as 1.
    options.emplace_back(QStringLiteral("copies"), QString::number(std::max(1, request.copies)));
    return options;
}

TPrintQueue ChoosePrintQueue(const std::vector<TPrintQueue> &queues, const QString &named,
                             const QString &layoutPrinter)
{
    const TPrintQueue *queue = nullptr;
    if (!named.trimmed().isEmpty()) {
        queue = findQueue(queues, named.trimmed());
        if (!queue)
            throw EPrinting(QStringLiteral("There is no printer \"%1\" on this computer. "
                                           "Printers: %2.")
                                .arg(named.trimmed(), queueNames(queues)));
    } else if (!layoutPrinter.trimmed().isEmpty()) {
        queue = findQueue(queues, layoutPrinter.trimmed());
        if (!queue)
            throw EPrinting(QStringLiteral("The printer \"%1\" that this report prints on is not "
                                           "installed on this computer. Printers: %2.")
                                .arg(layoutPrinter.trimmed(), queueNames(queues)));
    } else {
        // When several queues are marked default, the last one in the list is taken.
        for (const TPrintQueue &candidate : queues)
            if (candidate.isDefault)
                queue = &candidate;
        if (!queue)
            throw EPrinting(QStringLiteral("This report names no printer and this computer has "
                                           "no default printer: choose a printer for the "
                                           "report, or set a default (lpoptions -d PRINTER). "
                                           "Printers: %1.")
                                .arg(queueNames(queues)));
    }
    // The queue's own state message, when it has one, is added in brackets to both refusals below.
    const QString why = queue->stateMessage.isEmpty()
                            ? QString()
                            : QStringLiteral(" (%1)").arg(queue->stateMessage);
    if (queue->stopped)
        throw EPrinting(QStringLiteral("The printer \"%1\" is disabled%2: nothing sent to it "
                                       "would print. Enable it (cupsenable %1) or choose "
                                       "another printer.")
                            .arg(queue->name, why));
    if (!queue->accepting)
        throw EPrinting(QStringLiteral("The printer \"%1\" is not accepting jobs%2. Let it take "
                                       "jobs again (cupsaccept %1) or choose another printer.")
                            .arg(queue->name, why));
    return *queue;
}

std::vector<TPrintQueue> TPrintSystem::Queues() const
{
    Dests list;
    // The Dests object frees the list on every path out, including the throw just below.
    list.count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list.dests);
    if (list.count == 0 && unreachable())
        throw EPrinting(
            QStringLiteral("The print system (CUPS) cannot be reached: %1").arg(cupsReason()));
    std::vector<TPrintQueue> queues;
    for (int index = 0; index < list.count; ++index) {
        const cups_dest_t &dest = list.dests[index];
        if (dest.instance)
            continue; // an instance is a set of options on a printer listed on its own
        const auto option = [&dest](const char *name) {
            return QString::fromUtf8(cupsGetOption(name, dest.num_options, dest.options));
        };
        TPrintQueue queue;
        queue.name = QString::fromUtf8(dest.name);
        queue.isDefault = dest.is_default != 0;
        // A missing option reads as 0, which is not the stopped state, so such a queue counts as
        // not stopped.
        queue.stopped = option("printer-state").toInt() == IPP_PSTATE_STOPPED;
        // Any value but the literal "false", including a missing option, counts as accepting.
        queue.accepting = option("printer-is-accepting-jobs") != QLatin1String("false");
        queue.stateMessage = option("printer-state-message");
        queues.push_back(queue);
    }
    return queues;
}

std::vector<TMediaSize> TPrintSystem::Media(const QString &printer) const
{
    std::vector<TMediaSize> media;
    const QByteArray name = printer.toUtf8();
    // Null for a printer the system does not know. The media list then stays empty, and
    // PrintOptions falls back to a custom size.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return media;
    if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        const int count =
            cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
        for (int index = 0; index < count; ++index) {
            cups_size_t size{};
            if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, index,
                                        CUPS_MEDIA_FLAGS_DEFAULT, &size))
                media.push_back(
                    {QString::fromUtf8(size.media), size.width / 100.0, size.length / 100.0});
        }
        cupsFreeDestInfo(info);
    }
    // The destination came from cupsGetNamedDest and is freed here as a list of one.
    cupsFreeDests(1, dest);
    return media;
}

int TPrintSystem::Submit(const TPrintRequest &request)
{
    int count = 0;
    cups_option_t *options = nullptr;
    // The printer's media is asked for afresh on every submit, so the size name matches that
    // queue.
    for (const auto &[name, value] : PrintOptions(request, Media(request.printer)))
        count =
            cupsAddOption(name.toUtf8().constData(), value.toUtf8().constData(), count, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, request.printer.toUtf8().constData(),
                                   QFile::encodeName(request.pdfFile).constData(),
                                   request.title.toUtf8().constData(), count, options);
    // The options are freed before the result is checked, so both the success path and the throw
    // release them.
    cupsFreeOptions(count, options);
    // cupsPrintFile2 returns 0 when no job was created; the reason comes from libcups' last error.
    if (job == 0)
        throw EPrinting(QStringLiteral("The printer \"%1\" did not take the report: %2")
                            .arg(request.printer, cupsReason()));
    return job;
}

void TPrintSystem::Install(TPrintSystem *system)
{
    g_installed = system;
}

TPrintSystem &TPrintSystem::Current()
{
    // Made on first call and used whenever nothing is installed, or after Install(nullptr).
    static TPrintSystem cups;
    return g_installed ? *g_installed : cups;
}

TPrintedJob PrintPages(const std::vector<TRenderedPage> &pages, const TReportLayout &layout,
                       const QString &printer, int copies)
{
    // Both checks run before the print system is asked anything, so bad input fails without
    // contacting a printer.
    if (pages.empty())
        throw EPrinting(QStringLiteral("The report has no pages to print."));
    if (copies < 1)
        throw EPrinting(QStringLiteral("The number of copies must be at least 1."));
    TPrintSystem &system = TPrintSystem::Current();
    // The queue is chosen and checked before any PDF is written, so a missing or disabled printer
    // costs no rendering.
    const TPrintQueue queue = ChoosePrintQueue(system.Queues(), printer, layout.printer);

    // QTemporaryFile replaces XXXXXX with a unique part and removes the file when pdf goes out of
    // scope at return, after Submit has handed it over.
    QTemporaryFile pdf(QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-print-XXXXXX.pdf")));
    if (!pdf.open())
        throw EPrinting(QStringLiteral("The report could not be prepared for printing: %1")
                            .arg(pdf.errorString()));
    {
        // The writer lives only in this block, so it is destroyed and the PDF finished before the
        // flush below.
        QPdfWriter writer(&pdf);
        writer.setResolution(300);
        writer.setTitle(layout.title);
        writer.setCreator(QStringLiteral("Corvane"));
        // No margins here: the rendered pages already carry the layout's margins, and PrintOptions
        // also turns off printer scaling.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        PaintReportPages(writer, pages);
    }
    if (!pdf.flush())
        throw EPrinting(QStringLiteral("The report could not be prepared for printing: %1")
                            .arg(pdf.errorString()));

    TPrintRequest request;
    request.printer = queue.name;
    request.pdfFile = pdf.fileName();
    request.title = layout.title.isEmpty() ? QStringLiteral("Report") : layout.title;
    request.copies = copies;
    // The paper as laid out, possibly wider than tall; PrintOptions works out how it lies on the
    // printer's media.
    request.paper = layout.OutputPaperSize();
    TPrintedJob printed;
    printed.printer = queue.name;
    // Submit throws EPrinting on refusal, so a TPrintedJob is only returned for a job the print
    // system accepted.
    printed.job = system.Submit(request);
    printed.pages = int(pages.size());
    printed.copies = copies;
    return printed;
}

TDirectPrinting::TDirectPrinting(QString printer, int copies)
    : m_outer(t_direct)
    , m_printer(std::move(printer))
    , m_copies(copies)
{
    // The new object becomes the innermost one; the one it hides stays reachable through m_outer.
    t_direct = this;
}

TDirectPrinting::~TDirectPrinting()
{
    // Restoring the outer scope keeps Active correct only when these objects are destroyed in
    // reverse order of creation, as stack objects are.
    t_direct = m_outer;
}

TDirectPrinting *TDirectPrinting::Active()
{
    return t_direct;
}

} // namespace corvane
