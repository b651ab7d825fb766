// Printing to real CUPS queues: a private cupsd (its own configuration, spool and socket in a
// temporary folder) with two CUPS-PDF queues, "LabelPrinter" and "OfficePrinter" (the default),
// and two that cannot print ("PausedPrinter" disabled, "ClosedPrinter" refusing jobs). A script
// label and an invoice go through the program's print paths (the script list's Print, the
// report manager's print dialog) and through corvane-report --print; the PDFs CUPS-PDF writes
// show that each reached its own queue, on the layout's paper, with the report's text.
#include "common/ScreenFixture.h"

#include "data/DataSet.h"
#include "dispense/ScriptPicker.h"
#include "dispensecore/DispenseReportData.h"
#include "dispensecore/ScriptService.h"
#include "forms/BaseForms.h"
#include "initdb/DatabaseBuilder.h"
#include "reportengine/PrintQueues.h"
#include "reportengine/ReportPages.h"
#include "reports/ReportManager.h"
#include "reports/ReportPicker.h"
#include "reports/ReportPrinting.h"
#include "reports/ReportScreens.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <map>
#include <memory>

using namespace corvane;

namespace {

const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");
const QString kCupsPdfBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kCupsPdfDriver = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
const QString kCupsPdfConfig = QStringLiteral("/etc/cups/cups-pdf.conf");
constexpr int kWaitMs = 60000;

// What a finished job left behind: its line in the page log and the PDF CUPS-PDF wrote.
struct PrintedFile
{
    QString queue;
    int copies = 0;
    QString media;
    QSizeF sizeMm; // of the first page, as pdfinfo reads it
    int pages = 0;
    QString text; // as pdftotext reads it, one blank between words
};

QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(kWaitMs);
    if (exitCode)
        *exitCode =
            finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Where CUPS-PDF writes for the user the jobs come from (its "Out" setting).
QString cupsPdfFolder()
{
    QString out = QStringLiteral("${HOME}/PDF");
    QFile config(kCupsPdfConfig);
    if (config.open(QIODevice::ReadOnly))
        for (const QByteArray &raw : config.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1String("Out ")) || line.startsWith(QLatin1String("Out\t")))
                out = line.mid(4).trimmed();
        }
    const passwd *user = getpwuid(geteuid());
    if (user)
        out.replace(QLatin1String("${HOME}"), QString::fromLocal8Bit(user->pw_dir))
            .replace(QLatin1String("${USER}"), QString::fromLocal8Bit(user->pw_name));
    return out;
}

// A cupsd of the tests' own, stopped with them (and by the kernel should the tests die).
class PrivateCups
{
public:
    // Empty when it runs with its queues; else why it cannot.
    QString Start()
    {
        for (const QString &needed : {kCupsd, kCupsPdfBackend, kCupsPdfDriver})
            if (!QFileInfo::exists(needed))
                return QStringLiteral("%1 is not installed (scripts/install-deps.sh installs "
                                      "cups and printer-driver-cups-pdf)")
                    .arg(needed);
        for (const char *tool :
             {"lpadmin", "lpstat", "cupsdisable", "cupsreject", "pdfinfo", "pdftotext"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
        // CUPS-PDF writes its files as root: its backend runs for no one else.
        if (geteuid() != 0)
            return QStringLiteral("the CUPS-PDF backend runs only when the tests run as root");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        // The filters run as the print system's own user and must reach the spool.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
        for (const char *sub : {"spool", "cache", "log", "state"})
            QDir(m_dir.path()).mkpath(QLatin1String(sub));
        m_socket = m_dir.filePath(QStringLiteral("cups.sock"));
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                             "DefaultAuthType None\nMaxJobs 0\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                             "</Policy>\n")
                  .arg(m_socket));
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool\n"
                             "CacheDir %1/cache\nStateDir %1/state\nErrorLog %1/log/error_log\n"
                             "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                             "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                             "SystemGroup root\nFileDevice No\n")
                  .arg(m_dir.path()));
        // Everything the tests run, this program included, prints here.
        qputenv("CUPS_SERVER", m_socket.toLocal8Bit());
        qunsetenv("PRINTER");
        qunsetenv("LPDEST");

        m_cupsd.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(kCupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                               m_dir.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                               m_dir.filePath(QStringLiteral("cups-files.conf"))});
        if (!m_cupsd.waitForStarted(kWaitMs))
            return QStringLiteral("cupsd did not start: %1").arg(m_cupsd.errorString());
        const QDateTime until = QDateTime::currentDateTime().addMSecs(kWaitMs);
        while (!run(QStringLiteral("lpstat"), {QStringLiteral("-r")})
                    .contains(QLatin1String("scheduler is running"))) {
            if (m_cupsd.state() != QProcess::Running || QDateTime::currentDateTime() > until)
                return QStringLiteral("cupsd did not answer: %1 %2")
                    .arg(QString::fromLocal8Bit(m_cupsd.readAll()), errorLog());
            QThread::msleep(100);
        }
        for (const QString &queue :
             {QStringLiteral("LabelPrinter"), QStringLiteral("OfficePrinter"),
              QStringLiteral("PausedPrinter"), QStringLiteral("ClosedPrinter")}) {
            if (const QString failed = admin(
                    QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), kCupsPdfDriver,
                     // PostScript whose text pdftotext can read back from the PDF
                     QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")});
                !failed.isEmpty())
                return failed;
        }
        for (const auto &[tool, arguments] : std::vector<std::pair<QString, QStringList>>{
                 {QStringLiteral("lpadmin"),
                  {QStringLiteral("-d"), QStringLiteral("OfficePrinter")}},
                 {QStringLiteral("cupsdisable"), {QStringLiteral("PausedPrinter")}},
                 {QStringLiteral("cupsreject"), {QStringLiteral("ClosedPrinter")}}})
            if (const QString failed = admin(tool, arguments); !failed.isEmpty())
                return failed;
        return {};
    }

    ~PrivateCups()
    {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(10000);
        }
    }

    // The job's file and its page-log line, once the job has finished; the file is removed.
    PrintedFile Take(int job, const std::map<QString, QDateTime> &before)
    {
        PrintedFile printed;
        const QRegularExpression logLine(
            QStringLiteral("^(\\S+) \\S+ %1 \\[[^\\]]*\\] total (\\d+) .* (\\S+) \\S+$").arg(job),
            QRegularExpression::MultilineOption);
        const QRegularExpression fileName(QStringLiteral("job_%1\\.pdf$").arg(job));
        const QDateTime until = QDateTime::currentDateTime().addMSecs(kWaitMs);
        QString pdf;
        while (QDateTime::currentDateTime() < until) {
            QFile log(m_dir.filePath(QStringLiteral("log/page_log")));
            const QString lines =
                log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
            const QRegularExpressionMatch match = logLine.match(lines);
            pdf.clear();
            for (const QFileInfo &file : QDir(cupsPdfFolder()).entryInfoList(QDir::Files)) {
                const auto seen = before.find(file.fileName());
                if (fileName.match(file.fileName()).hasMatch() &&
                    (seen == before.end() || seen->second != file.lastModified()))
                    pdf = file.filePath();
            }
            // The job is done once CUPS logged it and nothing is left in its queues.
            if (match.hasMatch() && !pdf.isEmpty() &&
                run(QStringLiteral("lpstat"), {QStringLiteral("-o")}).trimmed().isEmpty()) {
                printed.queue = match.captured(1);
                printed.copies = match.captured(2).toInt();
                printed.media = match.captured(3);
                break;
            }
            QThread::msleep(200);
        }
        if (printed.queue.isEmpty()) {
            ADD_FAILURE() << "job " << job << " did not finish: " << errorLog().toStdString();
            return printed;
        }
        QThread::msleep(200); // CUPS-PDF closes its file before the job ends; be sure
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                .match(info);
        if (size.hasMatch())
            printed.sizeMm =
                QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble()) * 25.4 / 72;
        // The page as it shows: a page turned a quarter shows its sides the other way round.
        const QString rotation =
            QRegularExpression(QStringLiteral("Page rot:\\s+(\\d+)")).match(info).captured(1);
        if (rotation.toInt() % 180 == 90)
            printed.sizeMm.transpose();
        printed.pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        printed.text =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "))
                .trimmed();
        QFile::remove(pdf);
        return printed;
    }

    // The files in CUPS-PDF's folder now, to tell this run's from older ones.
    static std::map<QString, QDateTime> Snapshot()
    {
        std::map<QString, QDateTime> files;
        for (const QFileInfo &file : QDir(cupsPdfFolder()).entryInfoList(QDir::Files))
            files[file.fileName()] = file.lastModified();
        return files;
    }

private:
    void write(const QString &name, const QString &text)
    {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    QString admin(const QString &tool, const QStringList &arguments)
    {
        int code = -1;
        const QString said = run(tool, arguments, &code);
        return code == 0 ? QString()
                         : QStringLiteral("%1 %2 failed: %3")
                               .arg(tool, arguments.join(QLatin1Char(' ')), said);
    }

    QString errorLog() const
    {
        QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000))
                                             : QString();
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/corvane-cups-XXXXXX")};
    QString m_socket;
    QProcess m_cupsd;
};

// The print dialog as a user confirms it: the printer offered, no other change.
class ConfirmingPrinters : public TReportPrinterService
{
public:
    QStringList InstalledPrinters() const override
    {
        return {QStringLiteral("LabelPrinter"), QStringLiteral("OfficePrinter")};
    }
    QString DefaultPrinter() const override { return QStringLiteral("OfficePrinter"); }
    bool ExecPrintDialog(QPrinter &printer, const TPrinterChoice &choice, QWidget *) override
    {
        ++dialogs;
        printer.setPrinterName(choice.printer);
        return true;
    }
    int dialogs = 0;
};

class PrintingTest : public corvane::test::ScreenFixture
{
protected:
    static void SetUpTestSuite()
    {
        cups = new PrivateCups;
        unavailable = cups->Start();
    }
    static void TearDownTestSuite()
    {
        delete cups;
        cups = nullptr;
    }

    void SetUp() override
    {
        if (!unavailable.isEmpty())
            GTEST_SKIP() << "No CUPS to print to: " << unavailable.toStdString();
        TReportPrinterService::Install(&printers);
        TReportScreens::Install(&screens);
        // corvane-report reads the data folder's database.
        corvane::test::copyOfDemoDatabase(folder.databasePath());
        initdb::layOutReports(TRuntimeData::ReportFolder());
        manager = std::make_unique<TfrmReportManager>(main.DataConnector());
        if (!TReportPages::PageIDs().contains(kDispenseReportPage))
            RegisterDispenseReportPage();
        defs = TReportPages::Create(kDispenseReportPage, nullptr, main.DataConnector(),
                                    QStringLiteral("00"));
        picker = new TfrmHVReportDefPicker(defs.get());
        manager->LoadReportPage(picker, kDispenseReportPage);
        labelName = TScriptService::LabelReport(manager->ReportNameList(kDispenseReportPage));
        // The label layout prints on the label printer, chosen as the report manager does.
        TReportItem *label = defs->GetReportItemByName(labelName);
        ASSERT_NE(label, nullptr);
        TReportHandler *handler = label->Handler ? label->Handler : defs->DefaultReportHandler();
        handler->ReportPrinter(*label, QStringLiteral("LabelPrinter"));
        ASSERT_EQ(handler->ReportPrinter(*label, QString()), QStringLiteral("LabelPrinter"));
        surname = stored(QStringLiteral("select SURNAME from PATIENTS_VIEW where PATIENT_ID = "
                                        "'%1'")
                             .arg(QLatin1String(kPatient)));
        ASSERT_FALSE(surname.isEmpty());
        brand = stored(QStringLiteral("select P.BRAND from SCRIPTS S join PRODUCTS P on "
                                      "P.PRODUCT_ID = S.PRODUCT_ID where S.SCRIPT_ID = %1")
                           .arg(kScript));
        before = PrivateCups::Snapshot();
    }

    void TearDown() override
    {
        if (manager)
            manager->UnLoadAllReportPages();
        delete picker.data();
        manager.reset();
        defs.reset();
        TReportPrinterService::Install(nullptr);
        TReportScreens::Install(nullptr);
        SetModalRunnerForTesting({});
    }

    struct ProgramRun
    {
        int exitCode = -1;
        QString out, err;
    };

    // corvane-report from a terminal without a display, over this test's data folder.
    static ProgramRun report(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CORVANE_REPORT_PROGRAM), arguments);
        const bool finished = process.waitForFinished(kWaitMs);
        return {finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static int jobOf(const QString &said)
    {
        return QRegularExpression(QStringLiteral("job (\\d+)")).match(said).captured(1).toInt();
    }

    static void expectLabel(const PrintedFile &file)
    {
        EXPECT_EQ(file.queue, QStringLiteral("LabelPrinter"));
        EXPECT_NEAR(file.sizeMm.width(), 89, 0.5);
        EXPECT_NEAR(file.sizeMm.height(), 36, 0.5);
        EXPECT_EQ(file.media, QStringLiteral("Custom.89x36mm"));
    }

    static void expectInvoice(const PrintedFile &file)
    {
        EXPECT_EQ(file.queue, QStringLiteral("OfficePrinter"));
        EXPECT_NEAR(file.sizeMm.width(), 210, 0.5);
        EXPECT_NEAR(file.sizeMm.height(), 297, 0.5);
        EXPECT_EQ(file.pages, 1);
        // The printer's own name for A4 (CUPS-PDF lists only borderless papers).
        EXPECT_TRUE(file.media.startsWith(QLatin1String("iso_a4_210x297mm")))
            << file.media.toStdString();
    }

    static constexpr int kScript = 8;
    static constexpr const char *kPatient = "1002A";
    static inline PrivateCups *cups = nullptr;
    static inline QString unavailable;

    ConfirmingPrinters printers;
    TWidgetReportScreens screens;
    std::unique_ptr<TfrmReportManager> manager;
    std::unique_ptr<TReportDefManager> defs;
    QPointer<TfrmHVReportDefPicker> picker;
    QString labelName, surname, brand;
    std::map<QString, QDateTime> before;
};

// The script list's Print puts the label on the label printer at once: no dialog, the label's
// own 89 x 36 mm paper, and the list says where it went. Its preview still opens a window.
TEST_F(PrintingTest, TheScriptListPrintsTheLabelOnTheLabelPrinterWithoutADialog)
{
    int modal = 0;
    SetModalRunnerForTesting([&modal](QDialog &) {
        ++modal;
        return int(QDialog::Rejected);
    });
    TfrmScriptPicker list;
    list.SetPatientFilter(QLatin1String(kPatient));
    ASSERT_TRUE(list.Dispense()->qryScriptsBrowse.Locate(QStringLiteral("SCRIPT_ID"), {kScript}));
    list.Action(QStringLiteral("actPrint"))->trigger();
    EXPECT_EQ(modal, 0);
    EXPECT_EQ(printers.dialogs, 0);
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());
    const QString status = list.SearchStatus()->text();
    EXPECT_TRUE(status.startsWith(
        QStringLiteral("Label for script %1 sent to LabelPrinter (job ").arg(kScript)))
        << status.toStdString();

    const PrintedFile label = cups->Take(jobOf(status), before);
    expectLabel(label);
    EXPECT_EQ(label.copies, 1);
    EXPECT_TRUE(label.text.contains(surname, Qt::CaseInsensitive)) << label.text.toStdString();
    EXPECT_TRUE(label.text.contains(brand, Qt::CaseInsensitive)) << label.text.toStdString();

    // A label printer that is paused is named in a message; nothing goes elsewhere.
    TReportItem *item = defs->GetReportItemByName(labelName);
    (item->Handler ? item->Handler : defs->DefaultReportHandler())
        ->ReportPrinter(*item, QStringLiteral("PausedPrinter"));
    list.Action(QStringLiteral("actPrint"))->trigger();
    const QStringList said = dialogs::TakeShownTexts();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().contains(QLatin1String("\"PausedPrinter\" is disabled")))
        << said.first().toStdString();
    EXPECT_EQ(list.SearchStatus()->text(),
              QStringLiteral("Label for script %1 not printed").arg(kScript));
    EXPECT_EQ(modal, 0);
}

// Printing from the report manager goes through the print dialog, and the invoice reaches the
// printer chosen there (the default office printer) on A4, unscaled.
TEST_F(PrintingTest, TheInvoicePrintsThroughThePrintDialogOnTheDefaultPrinter)
{
    ASSERT_TRUE(manager->PrintReport(kDispenseReportPage, kScriptInvoiceReport, kScriptKeyName,
                                     QString::number(kScript)));
    EXPECT_EQ(printers.dialogs, 1);
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());
    // The newest job of the print system is the invoice's.
    const QStringList done =
        run(QStringLiteral("lpstat"),
            {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int job = 0;
    for (const QString &line : done)
        job = std::max(
            job,
            QRegularExpression(QStringLiteral("^\\S+-(\\d+) ")).match(line).captured(1).toInt());
    const PrintedFile invoice = cups->Take(job, before);
    expectInvoice(invoice);
    EXPECT_TRUE(invoice.text.contains(surname, Qt::CaseInsensitive)) << invoice.text.toStdString();
    EXPECT_TRUE(invoice.text.contains(brand, Qt::CaseInsensitive)) << invoice.text.toStdString();
}

// corvane-report --print: the printer named, else the layout's, else the default, with the
// copies asked for; a printer that is missing, disabled or refusing jobs is refused in words.
TEST_F(PrintingTest, TheReportProgramPrintsOnTheNamedTheLayoutsOrTheDefaultPrinter)
{
    const QStringList label = {QStringLiteral("--report"), labelName, QStringLiteral("--param"),
                               QStringLiteral("RxScript=%1").arg(kScript)};
    const QStringList invoice = {QStringLiteral("--report"), kScriptInvoiceReport,
                                 QStringLiteral("--param"),
                                 QStringLiteral("RxScript=%1").arg(kScript)};
    struct Case
    {
        QStringList arguments;
        bool isLabel;
        int copies;
    };
    const std::vector<Case> cases = {
        {label + QStringList{QStringLiteral("--print")}, true, 1},
        {invoice + QStringList{QStringLiteral("--print"), QStringLiteral("--copies"),
                               QStringLiteral("2")},
         false, 2},
        {QStringList{QStringLiteral("--print"), QStringLiteral("officeprinter")} + invoice, false,
         1},
    };
    for (const Case &printing : cases) {
        const ProgramRun done = report(printing.arguments);
        ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
        const PrintedFile file = cups->Take(jobOf(done.out), before);
        if (printing.isLabel)
            expectLabel(file);
        else
            expectInvoice(file);
        EXPECT_EQ(file.copies, printing.copies)
            << printing.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(file.text.contains(surname, Qt::CaseInsensitive)) << file.text.toStdString();
    }

    const std::vector<std::pair<QString, QString>> refused = {
        {QStringLiteral("NoSuchPrinter"), QStringLiteral("There is no printer \"NoSuchPrinter\"")},
        {QStringLiteral("PausedPrinter"), QStringLiteral("\"PausedPrinter\" is disabled")},
        {QStringLiteral("ClosedPrinter"),
         QStringLiteral("\"ClosedPrinter\" is not accepting jobs")},
    };
    for (const auto &[printer, said] : refused) {
        const ProgramRun done = report(invoice + QStringList{QStringLiteral("--print"), printer});
        EXPECT_EQ(done.exitCode, 1) << printer.toStdString();
        EXPECT_TRUE(done.err.contains(said)) << done.err.toStdString();
    }
    const ProgramRun copies =
        report(invoice + QStringList{QStringLiteral("--print"), QStringLiteral("--copies"),
                                     QStringLiteral("none")});
    EXPECT_EQ(copies.exitCode, 2);
    EXPECT_TRUE(copies.err.contains(QLatin1String("--copies"))) << copies.err.toStdString();
}

} // namespace
