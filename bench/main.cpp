// corvane-bench [--trace] DBPATH [SCENARIO...]: times each scenario through the data layer and
// through raw SQLite calls in the same process, and prints one line per scenario:
//   SCENARIO ours_ms=A raw_ms=B ratio=A/B rss_mb=C
// Each side runs several times; the median is reported. With --trace each line also gives the
// statements each side started and the rows they returned in one run:
//   ... ours_statements=N ours_rows=M raw_statements=N raw_rows=M
#include "RawStatement.h"
#include "ReportScenario.h"
#include "Scenarios.h"

#include "data/Connection.h"
#include "utils/Exceptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace corvane::bench {

// Resident memory of the process now, in megabytes.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
#if defined(Q_OS_UNIX)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
#else
    return 0;
#endif
}

} // namespace corvane::bench

namespace {

using corvane::bench::residentMegabytes;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeIt(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    // Reports measure text, which needs the GUI library, but never a screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool trace = args.removeAll(QStringLiteral("--trace")) > 0;
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        std::fputs("usage: corvane-bench [--trace] DBPATH [SCENARIO...]\n"
                   "scenarios: open-first-screen scan apply search price dispense "
                   "patient-scripts product-search product-search-noclient report-pdf "
                   "report-pdf-barcode (all when none is named)\n"
                   "--trace: also count the statements and rows of each side\n",
                   stderr);
        return 2;
    }
    try {
        corvane::SqliteConnection connection;
        connection.open(args.first());
        corvane::bench::AddTracedConnection(connection.handle());
        const std::vector<corvane::bench::Scenario> scenarios =
            corvane::bench::makeScenarios(connection);
        const QStringList wanted = args.mid(1);
        const QString reportPdf = QStringLiteral("report-pdf");
        const QString reportBarcodes = QStringLiteral("report-pdf-barcode");
        for (const QString &name : wanted)
            if (name != reportPdf && name != reportBarcodes &&
                std::none_of(scenarios.begin(), scenarios.end(),
                             [&](const auto &s) { return s.name == name; })) {
                std::fprintf(stderr, "corvane-bench: unknown scenario %s\n", qPrintable(name));
                return 2;
            }
        for (const auto &scenario : scenarios) {
            if (!wanted.isEmpty() && !wanted.contains(scenario.name))
                continue;
            // One untimed round each warms the page cache and the statement cache (and is
            // the round a trace counts).
            corvane::bench::TraceCounts oursWork, rawWork;
            if (trace) {
                oursWork = corvane::bench::Traced(scenario.ours);
                rawWork = corvane::bench::Traced(scenario.raw);
            } else {
                scenario.ours();
                scenario.raw();
            }
            std::vector<double> ours, raw;
            for (int i = 0; i < scenario.repetitions; ++i) {
                ours.push_back(timeIt(scenario.ours));
                raw.push_back(timeIt(scenario.raw));
            }
            const double a = median(ours), b = median(raw);
            std::printf("%s ours_ms=%.3f raw_ms=%.3f ratio=%.2f rss_mb=%.1f",
                        qPrintable(scenario.name), a, b, b > 0 ? a / b : 0.0, residentMegabytes());
            if (trace)
                std::printf(" ours_statements=%lld ours_rows=%lld raw_statements=%lld "
                            "raw_rows=%lld",
                            static_cast<long long>(oursWork.Statements),
                            static_cast<long long>(oursWork.Rows),
                            static_cast<long long>(rawWork.Statements),
                            static_cast<long long>(rawWork.Rows));
            std::printf("\n");
            std::fflush(stdout);
        }
        if (wanted.isEmpty() || wanted.contains(reportPdf))
            corvane::bench::runReportPdf(connection, QStringLiteral(CORVANE_RUNTIME_TEMPLATE));
        if (wanted.isEmpty() || wanted.contains(reportBarcodes))
            corvane::bench::runReportBarcodes(connection);
    } catch (const corvane::Exception &error) {
        std::fprintf(stderr, "corvane-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
