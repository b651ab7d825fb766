// corvane-initdb: prepares a Corvane database file, or brings an older one up to date. The
// program itself never creates its database nor changes its structure.
#include "DatabaseBuilder.h"
#include "SqliteHandle.h"
#include "Upgrade.h"
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char *const kUsage =
    "usage: corvane-initdb [--demo | --synthetic [--patients N] [--products N] [--scripts N]]\n"
    "                      [--force] PATH\n"
    "  (no flag)    schema and fixed rows only\n"
    "  --demo       a small demonstration pharmacy\n"
    "  --synthetic  benchmark-scale data (defaults: 100000 patients, 20000 products,\n"
    "               1000000 scripts) on top of the demonstration pharmacy\n"
    "  --force      replace PATH if it exists\n"
    "       corvane-initdb --upgrade PATH\n"
    "  brings an existing database up to this program's schema version, after keeping a\n"
    "  copy of it beside it (NAME-before-upgrade-DATE-TIME.db)\n"
    "       corvane-initdb --print-database-path\n"
    "  prints where the program looks for its database\n";

// Reports the problem if there is one, then the usage text, and returns exit status 2, so a caller
// can tell a bad command line apart from a failed build or upgrade, which return 1.
int usage(const char *problem)
{
    if (problem)
        std::fprintf(stderr, "corvane-initdb: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    using namespace corvane::initdb;

    BuildOptions options;
    QString path;
    bool upgrade = false;
    // mid(1) drops the program name. Flags and the path may come in any order: the first bare word
    // becomes the path, and a second bare word is refused.
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Takes the next argument as a count and moves i past it. A missing, non-numeric or
        // negative value leaves size unchanged and returns false. For example, "--patients -5"
        // parses to -5, which fails the value < 0 test.
        auto sizeArgument = [&](int &size) {
            bool ok = false;
            const int value = i + 1 < args.size() ? args.at(i + 1).toInt(&ok) : 0;
            if (!ok || value < 0)
                return false;
            size = value;
            ++i;
            return true;
        };
        if (arg == QLatin1String("--demo") || arg == QLatin1String("--synthetic")) {
            // Once content has left SchemaOnly, any further --demo or --synthetic is refused, even
            // a repeat of the same flag.
            if (options.content != Content::SchemaOnly)
                return usage("choose one of --demo and --synthetic");
            options.content = arg == QLatin1String("--demo") ? Content::Demo : Content::Synthetic;
        } else if (arg == QLatin1String("--force")) {
            options.force = true;
        } else if (arg == QLatin1String("--patients")) {
            if (!sizeArgument(options.sizes.patients))
                return usage("--patients needs a number");
        } else if (arg == QLatin1String("--products")) {
            if (!sizeArgument(options.sizes.products))
                return usage("--products needs a number");
        } else if (arg == QLatin1String("--scripts")) {
            if (!sizeArgument(options.sizes.scripts))
                return usage("--scripts needs a number");
        } else if (arg == QLatin1String("--upgrade")) {
            upgrade = true;
        } else if (arg == QLatin1String("--print-database-path")) {
            // Prints and exits as soon as it is reached, so no path is needed and any flags parsed
            // before it have no effect.
            std::printf("%s\n", qPrintable(corvane::platform::databasePath()));
            return 0;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.startsWith(QLatin1Char('-')) || !path.isEmpty()) {
            return usage(qPrintable(QStringLiteral("unexpected argument ") + arg));
        } else {
            path = arg;
        }
    }
    if (path.isEmpty())
        return usage("no database path given");
    if (upgrade) {
        // Combining --upgrade with --demo, --synthetic or --force is a usage error, not something
        // silently ignored.
        if (options.content != Content::SchemaOnly || options.force)
            return usage("--upgrade takes only the database path");
        try {
            const UpgradeOutcome outcome = upgradeDatabase(path);
            // An empty copy means the file was already at the last step's version, so only the
            // version it has is reported.
            if (outcome.copy.isEmpty()) {
                std::printf("%s: already at schema version %d; nothing to do\n", qPrintable(path),
                            outcome.to);
            } else {
                std::printf("%s: upgraded from schema version %d to %d\nThe file as it was is "
                            "kept at %s\n",
                            qPrintable(path), outcome.from, outcome.to, qPrintable(outcome.copy));
            }
        } catch (const InitDbError &error) {
            std::fprintf(stderr, "corvane-initdb: %s\n", error.what());
            return 1;
        }
        return 0;
    }

    // Each progress line starts with a carriage return and is padded to 60 columns, so it
    // overwrites the previous one on the same terminal line. The flush shows it at once.
    options.progress = [](const QString &line) {
        std::fprintf(stderr, "\r%-60s", qPrintable(line));
        std::fflush(stderr);
    };
    try {
        buildDatabase(path, options);
    } catch (const InitDbError &error) {
        // The leading newline moves past any progress line still on the terminal before the error
        // is shown.
        std::fprintf(stderr, "\ncorvane-initdb: %s\n", error.what());
        return 1;
    }
    // After a synthetic build, a newline ends the progress line, so the result printed on stdout
    // starts on a fresh line.
    if (options.content == Content::Synthetic)
        std::fputc('\n', stderr);
    std::printf("%s: database prepared\n", qPrintable(path));
    return 0;
}
