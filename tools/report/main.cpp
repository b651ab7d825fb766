// corvane-report: runs a report layout over the database to a PDF file without a screen.
//
//   corvane-report --list
//   corvane-report --report NAME [--param KEY=VALUE]... --pdf FILE
//   corvane-report --report NAME [--param KEY=VALUE]... --print [PRINTER] [--copies N]
//   corvane-report --report NAME [--param KEY=VALUE]... --fields
//   corvane-report --layout FILE.fr3 [--param KEY=VALUE]... [--sql ALIAS=SELECT...]... --pdf FILE
//
// A report of a module's page (the dispensing reports) runs as the report manager runs it:
// the module's own report data and parameters, the layout from the report folder or else the
// module's layout archive. A report of the report list (ReportDefines.dat in the report folder)
// that no module serves gives its layout (ReportFile), its parameters ("rp" entries, with their
// defaults) and the statements of its datasets ("Data.ALIAS=select ..."). The database is opened
// so that no statement can change it; parameters are bound, never pasted into the statements.
// --print hands the PDF to the print system (CUPS): the printer named, else the one the layout
// names, else the default, on the layout's own paper and unscaled.
#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/Params.h"
#include "data/Query.h"
#include "data/SchemaCheck.h"
#include "data/SchemaVersion.h"
#include "dispensecore/ReportModules.h"
#include "platform/AppFolders.h"
#include "reportengine/LabelSheet.h"
#include "reportengine/PrintQueues.h"
#include "reportengine/ReportDefs.h"
#include "reportengine/ReportEngine.h"
#include "reportengine/ReportErrors.h"
#include "reportengine/ReportHandlerFR.h"
#include "reportengine/ReportLayout.h"
#include "reportengine/ReportPages.h"
#include "utils/Exceptions.h"

#include <sqlite3.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QGuiApplication>
#include <QMap>

#include <cstdio>
#include <memory>
#include <vector>

using namespace corvane;

namespace {

const char *const kReportListFile = "ReportDefines.dat";
// The store the reports are for unless a parameter names another: the program's own.
const char *const kDefaultStore = "00";
const QString kDataPrefix = QStringLiteral("Data.");

// What one run needs: the layout, the values of its parameters, the statements of its data.
struct ReportRun
{
    QString layoutPath;
    QMap<QString, QString> declared; // parameter name (upper case) -> default, if any
    QList<QPair<QString, QString>> statements;
};

void printLine(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
}

// Where a run goes: a PDF file, or a printer.
struct Output
{
    QString pdf;
    bool print = false;
    QString printer; // empty: the layout's, else the default
    int copies = 1;
};

void printed(const TPrintedJob &job)
{
    printLine(QStringLiteral("Printed on %1: job %2, %3 page(s), %4 cop%5")
                  .arg(job.printer)
                  .arg(job.job)
                  .arg(job.pages)
                  .arg(job.copies)
                  .arg(job.copies == 1 ? QStringLiteral("y") : QStringLiteral("ies")));
}

QString reportListPath()
{
    return platform::reportsFolder() + QLatin1String(kReportListFile);
}

// The report list's sections for every page, in file order.
QStringList reportSections(const TOrderedIniFile &ini)
{
    QStringList sections;
    for (const auto &page : ini.ReadSectionValues(QStringLiteral("REPORTNAMEPAGES")))
        sections.append(page.first);
    return sections;
}

// A parameter's default: the value of a single-part entry, "%" for a filter entry set to all
// values; none otherwise.
QString defaultOf(const QString &entry)
{
    const QStringList parts = SplitParameterString(entry);
    if (parts.size() == 1)
        return parts.first();
    if (parts.size() >= 3 && parts.first().trimmed().toInt() == ptUseAllValues)
        return kAllValuesMarker;
    return {};
}

void listReports()
{
    const QString folder = platform::reportsFolder();
    TOrderedIniFile ini;
    if (ini.Load(reportListPath())) {
        printLine(QStringLiteral("Reports of %1:").arg(reportListPath()));
        for (const QString &section : reportSections(ini)) {
            QStringList params;
            for (const auto &[key, value] : ini.ReadSectionValues(section))
                if (key.startsWith(QLatin1String("rp"))) {
                    const QString value0 = defaultOf(value);
                    params.append(value0.isEmpty() ? key.mid(2)
                                                   : key.mid(2) + QLatin1Char('=') + value0);
                }
            printLine(QStringLiteral("  %1 [%2]%3")
                          .arg(ini.ReadString(section, QStringLiteral("ReportName")),
                               ini.ReadString(section, QStringLiteral("ReportFile")),
                               params.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" ") + params.join(QLatin1Char(' '))));
        }
    } else {
        printLine(QStringLiteral("No report list (%1)").arg(reportListPath()));
    }
    printLine(QStringLiteral("Layouts in %1:").arg(folder));
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name))
        printLine(QStringLiteral("  ") + name);
}

// The line of the report list that holds an entry of a section (1 for the first line), to
// point the administrator at it; 0 when it is not found as written.
int entryLine(const QString &section, const QString &key)
{
    QFile file(reportListPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool inSection = false;
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const QString line = lines.at(at).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && line.section(QLatin1Char('='), 0, 0).trimmed() == key)
            return int(at + 1);
    }
    return 0;
}

ReportRun reportFromList(const QString &reportName)
{
    TOrderedIniFile ini;
    if (!ini.Load(reportListPath()))
        throw Exception(QStringLiteral("No report list: %1").arg(reportListPath()));
    for (const QString &section : reportSections(ini)) {
        if (ini.ReadString(section, QStringLiteral("ReportName"))
                .compare(reportName, Qt::CaseInsensitive) != 0)
            continue;
        ReportRun run;
        run.layoutPath = ConfinedReportPath(platform::reportsFolder(),
                                            ini.ReadString(section, QStringLiteral("ReportFile")));
        for (const auto &[key, value] : ini.ReadSectionValues(section)) {
            if (key.startsWith(QLatin1String("rp")) && key.mid(2).trimmed().isEmpty())
                throw Exception(
                    QStringLiteral("Report %1: the parameter entry \"%2=%3\" on line "
                                   "%4 of %5 has no parameter name")
                        .arg(ini.ReadString(section, QStringLiteral("ReportName")), key, value)
                        .arg(entryLine(section, key))
                        .arg(reportListPath()));
            if (key.startsWith(QLatin1String("rp")))
                run.declared.insert(key.mid(2).toUpper(), defaultOf(value));
            else if (key.startsWith(kDataPrefix, Qt::CaseInsensitive))
                run.statements.append({key.mid(kDataPrefix.size()), value});
        }
        return run;
    }
    throw Exception(QStringLiteral("Report not found in the report list: %1").arg(reportName));
}

QString layoutPath(const QString &name)
{
    if (QFileInfo::exists(name))
        return QFileInfo(name).absoluteFilePath();
    return ConfinedReportPath(platform::reportsFolder(), name);
}

// Opens the database so that no statement can change it, without writing to its file or
// folder; a file that is not this program's database is refused in plain words.
void openReadOnly(SqliteConnection &connection)
{
    const QString database = platform::databasePath();
    if (!QFileInfo::exists(database))
        throw Exception(QStringLiteral("Database not found: %1").arg(database));
    const auto notOurs = [&database] {
        return Exception(QStringLiteral("%1 is not a Corvane database").arg(database));
    };
    try {
        connection.open(database, 5000, SqliteConnection::OpenMode::ReadOnly);
    } catch (const EZSQLException &error) {
        if (error.errorCode() == SQLITE_NOTADB)
            throw notOurs();
        throw;
    }
    // Reports read; SQLite itself refuses any statement that would write.
    connection.exec(QStringLiteral("PRAGMA query_only = ON"));
    const QStringList missing = MissingSchemaObjects(connection);
    if (!missing.isEmpty() && !connection.hasTable(QStringLiteral("PATIENTS")))
        throw notOurs();
    const QString refusal = SchemaVersionRefusal(DatabaseSchemaVersion(connection), database);
    if (!refusal.isEmpty())
        throw Exception(refusal);
    if (!missing.isEmpty())
        throw Exception(QStringLiteral("The database %1 lacks the %2; it cannot be reported on")
                            .arg(database, missing.join(QStringLiteral(", "))));
}

// KEY=VALUE pairs; a pair without "=" or without a key is refused.
QList<QPair<QString, QString>> pairsOf(const QStringList &values, const QString &option)
{
    QList<QPair<QString, QString>> pairs;
    for (const QString &value : values) {
        const qsizetype equals = value.indexOf(QLatin1Char('='));
        if (equals <= 0)
            throw Exception(QStringLiteral("--%1 wants NAME=VALUE, not \"%2\"").arg(option, value));
        pairs.append({value.left(equals).trimmed(), value.mid(equals + 1)});
    }
    return pairs;
}

int runReport(ReportRun run, const QCommandLineParser &parser, const Output &output)
{
    run.statements += pairsOf(parser.values(QStringLiteral("sql")), QStringLiteral("sql"));
    QMap<QString, QString> values; // upper-cased name -> value
    for (const auto &[name, value] :
         pairsOf(parser.values(QStringLiteral("param")), QStringLiteral("param")))
        values.insert(name.toUpper(), value);

    if (!QFileInfo::exists(run.layoutPath))
        throw EReportLayout(QStringLiteral("Report layout not found: %1")
                                .arg(QFileInfo(run.layoutPath).fileName()));
    TReportEngine engine(TReportLayout::LoadFile(run.layoutPath));

    // Every parameter given must be one the report or its statements take; labels placed onto
    // sheets also take the position to start at.
    QMap<QString, bool> used;
    if (engine.Layout().sheet)
        used.insert(QString::fromLatin1(kStartPositionVariable).toUpper(), true);
    for (auto it = run.declared.cbegin(); it != run.declared.cend(); ++it)
        used.insert(it.key(), true);
    for (const auto &statement : std::as_const(run.statements))
        for (const QString &name : ParamNamesFromSQL(statement.second))
            used.insert(name.toUpper(), true);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!used.contains(it.key()))
            throw Exception(QStringLiteral("Unknown parameter: %1").arg(it.key()));
    // Every parameter the report takes needs a value: given, or the report list's default.
    for (auto it = run.declared.cbegin(); it != run.declared.cend(); ++it) {
        if (!values.contains(it.key()) && !it.value().isEmpty())
            values.insert(it.key(), it.value());
        if (!values.contains(it.key()))
            throw Exception(QStringLiteral("Missing parameter: %1").arg(it.key()));
    }

    SqliteConnection connection;
    std::vector<std::unique_ptr<TZQuery>> queries;
    if (!run.statements.isEmpty())
        openReadOnly(connection);
    for (const auto &[alias, sql] : std::as_const(run.statements)) {
        auto query = std::make_unique<TZQuery>(&connection);
        query->SetSQL(sql);
        for (int index = 0; index < query->Params().Count(); ++index) {
            TParam &param = query->Params()[index];
            const QString name = param.Name().toUpper();
            if (!values.contains(name))
                throw Exception(QStringLiteral("Missing parameter: %1").arg(param.Name()));
            param.SetAsString(values.value(name));
        }
        // Only statements that read: a pragma or attach could lift the read-only guard.
        for (const QByteArray &piece : connection.splitStatements(sql.toUtf8())) {
            sqlite3_stmt *stmt = connection.acquireStatement(piece);
            const bool reads = sqlite3_stmt_readonly(stmt) != 0;
            connection.releaseStatement(stmt);
            if (!reads)
                throw Exception(QStringLiteral("attempt to write a readonly database: %1 is not a "
                                               "reading statement")
                                    .arg(alias));
        }
        query->Open();
        engine.BindDataSet(alias, query.get());
        queries.push_back(std::move(query));
    }

    // The values are there for the layout's texts as [NAME], as when the program runs it.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        engine.SetVariable(it.key(), it.value());
    if (output.print) {
        std::vector<TRenderedPage> pages;
        engine.Run([&pages](const TRenderedPage &page) { pages.push_back(page); });
        printed(PrintPages(pages, engine.Layout(), output.printer, output.copies));
        return 0;
    }
    const int pages = WriteReportPdf(engine, output.pdf);
    printLine(QStringLiteral("%1: %2 page(s)").arg(output.pdf).arg(pages));
    return 0;
}

// Runs a report of a module's page; false when no module has a report of that name.
bool runModuleReport(const QString &name, const QCommandLineParser &parser, const Output &output,
                     QObject *owner)
{
    if (!QFileInfo::exists(platform::databasePath()))
        return false;
    SqliteConnection connection;
    openReadOnly(connection);
    TZeosLibDataConnector connector;
    connector.SetDatabaseObject(&connection);
    THeadlessReport report =
        FindRegisteredReport(name, owner, &connector, QLatin1String(kDefaultStore));
    if (!report.Item)
        return false;
    if (parser.isSet(QStringLiteral("sql")))
        throw Exception(QStringLiteral("The report %1 reads its own data: --sql is not taken")
                            .arg(report.Item->ReportName));
    const auto values = pairsOf(parser.values(QStringLiteral("param")), QStringLiteral("param"));
    if (parser.isSet(QStringLiteral("fields"))) {
        for (const auto &[alias, fields] : ReportFields(report, values))
            printLine(QStringLiteral("%1: %2").arg(alias, fields.join(QStringLiteral(", "))));
        return true;
    }
    if (output.print) {
        printed(PrintRegisteredReport(report, values, output.printer, output.copies));
        return true;
    }
    const int pages = RunReportToPdf(report, values, output.pdf);
    printLine(QStringLiteral("%1: %2 page(s)").arg(output.pdf).arg(pages));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // No screen is needed: without a display, draw off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("corvane-report"));
    RegisterReportModules();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs a report layout over the Corvane database to a PDF file or a "
                       "printer."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("list"),
         QStringLiteral("List the reports of the report list and the layouts.")},
        {QStringLiteral("report"),
         QStringLiteral("Run the report of that name from the report list."),
         QStringLiteral("NAME")},
        {QStringLiteral("layout"), QStringLiteral("Run that layout file."), QStringLiteral("FILE")},
        {QStringLiteral("param"), QStringLiteral("A parameter value (repeatable)."),
         QStringLiteral("KEY=VALUE")},
        {QStringLiteral("sql"),
         QStringLiteral("A dataset of the layout: its alias and a SELECT statement; :NAME takes "
                        "the parameter NAME (repeatable)."),
         QStringLiteral("ALIAS=SELECT")},
        {QStringLiteral("pdf"), QStringLiteral("The PDF file to write."), QStringLiteral("FILE")},
        {QStringLiteral("print"),
         QStringLiteral("Print the report through CUPS on PRINTER; without a name, on the "
                        "printer the layout names, else the default printer."),
         QStringLiteral("PRINTER")},
        {QStringLiteral("copies"), QStringLiteral("With --print: the number of copies (1 to 999)."),
         QStringLiteral("N")},
        {QStringLiteral("fields"),
         QStringLiteral("With --report: list the fields of each dataset of a module's report "
                        "instead of writing it.")},
    });
    // --print takes its printer optionally: given alone (last, or before another option) it
    // stands for the layout's printer.
    QStringList arguments = QCoreApplication::arguments();
    for (qsizetype at = 1; at < arguments.size(); ++at)
        if (arguments.at(at) == QLatin1String("--print") &&
            (at + 1 == arguments.size() || arguments.at(at + 1).startsWith(QLatin1String("--"))))
            arguments.insert(at + 1, QString());
    parser.process(arguments);

    try {
        if (parser.isSet(QStringLiteral("list"))) {
            listReports();
            return 0;
        }
        const bool byName = parser.isSet(QStringLiteral("report"));
        const bool fields = byName && parser.isSet(QStringLiteral("fields"));
        Output output;
        output.pdf = parser.value(QStringLiteral("pdf"));
        output.print = parser.isSet(QStringLiteral("print"));
        output.printer = parser.value(QStringLiteral("print")).trimmed();
        if (byName == parser.isSet(QStringLiteral("layout")) ||
            int(parser.isSet(QStringLiteral("pdf"))) + int(output.print) + int(fields) != 1) {
            std::fprintf(stderr, "corvane-report: give --list, or --report NAME or --layout FILE "
                                 "with either --pdf FILE or --print [PRINTER], or --report NAME "
                                 "--fields (see --help)\n");
            return 2;
        }
        if (parser.isSet(QStringLiteral("copies"))) {
            bool number = false;
            output.copies = parser.value(QStringLiteral("copies")).trimmed().toInt(&number);
            if (!output.print || !number || output.copies < 1 || output.copies > 999) {
                std::fprintf(stderr,
                             "corvane-report: --copies goes with --print and takes a "
                             "whole number from 1 to 999, not \"%s\"\n",
                             qPrintable(parser.value(QStringLiteral("copies"))));
                return 2;
            }
        }
        ReportRun run;
        if (byName && runModuleReport(parser.value(QStringLiteral("report")), parser, output, &app))
            return 0;
        if (fields)
            throw Exception(QStringLiteral("--fields lists the fields of a module's report; no "
                                           "module has a report \"%1\"")
                                .arg(parser.value(QStringLiteral("report"))));
        if (byName)
            run = reportFromList(parser.value(QStringLiteral("report")));
        else
            run.layoutPath = layoutPath(parser.value(QStringLiteral("layout")));
        return runReport(std::move(run), parser, output);
    } catch (const Exception &error) {
        std::fprintf(stderr, "corvane-report: %s\n", qPrintable(error.message()));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "corvane-report: %s\n", error.what());
    }
    return 1;
}
