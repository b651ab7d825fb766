// corvane-report run as the user runs it: reports of the report list and layout files to PDF
// without a screen, read back with pdftotext; missing reports, layouts and parameters refused.
#include "common/TestDatabase.h"

#include "platform/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The layout prints a title band reading "Patient list" and one MasterData band per row of dataset
// PATIENT showing its SURNAME field, so a PDF made from it holds the title text and every selected
// surname.
const char *const kLayout = R"(<report title="Patient list">
  <page width="210" height="297"/>
  <band type="ReportTitle" height="8"><text width="100" height="8">Patient list</text></band>
  <band type="MasterData" height="5" dataset="PATIENT"><text width="100" height="5">[PATIENT."SURNAME"]</text></band>
</report>)";

// One report, "Patient List" on Patients.fr3: the entry rpSurname= gives it a parameter that the
// program names SURNAME in its messages and Surname in its list, and Data.PATIENT fills the
// layout's dataset, with :SURNAME bound to that parameter.
const char *const kReportList = R"([REPORTNAMEPAGES]
PatientList=rpPatP1

[PatientList]
ReportName=Patient List
ReportFile=Patients.fr3
rpSurname=
Data.PATIENT=select SURNAME from PATIENTS where SURNAME = :SURNAME
)";

// exitCode stays -1 unless the program ends normally, so a crash can never pass as exit code 0 or
// 1.
struct Result
{
    int exitCode = -1;
    QString out, err;
};

class ReportProgramTest : public ::testing::Test
{
protected:
    // Each test starts with the layout and the report list written into the reports folder, the
    // alphabetically first surname of the demo data, and the PATIENTINFO row count, which a
    // refusal test later compares to prove no statement deleted rows.
    ReportProgramTest()
    {
        QDir().mkpath(reports);
        write(reports + QStringLiteral("Patients.fr3"), kLayout);
        write(reports + QStringLiteral("ReportDefines.dat"), kReportList);
        surname =
            database.text(QStringLiteral("select SURNAME from PATIENTS order by SURNAME limit 1"));
        patients = database.integer(QStringLiteral("select count(*) from PATIENTINFO"));
    }

    // WriteOnly replaces any earlier content, so a test can overwrite ReportDefines.dat; a failed
    // open fails the test, but ASSERT_TRUE returns only from this helper, not from the caller.
    static void write(const QString &path, const char *text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Runs the program as from a terminal without a display.
    Result run(const QStringList &arguments) const
    {
        // Removing the three display variables makes the program run as if no screen were there;
        // waitForFinished(-1) waits with no time limit.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CORVANE_REPORT_PROGRAM), arguments);
        process.waitForFinished(-1);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // The "-" output argument makes pdftotext write the text to standard output; a missing or
    // unreadable PDF yields an empty string.
    static QString pdfText(const QString &pdf)
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        process.waitForFinished(-1);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Members are initialised in declaration order, so the demo database is copied into the
    // temporary folder before SqlFile opens it and before the PDF path is built from the same
    // folder.
    corvane::test::TempDataFolder folder;
    // Each test gets its own copy of the demo database, so a test may delete rows or overwrite the
    // file.
    QString path = corvane::test::copyOfDemoDatabase(folder.databasePath());
    corvane::test::SqlFile database{path};
    QString reports = platform::reportsFolder();
    QString pdf = folder.filePath(QStringLiteral("out.pdf"));
    QString surname;
    long long patients = 0;
};

TEST_F(ReportProgramTest, ReportsAndLayoutsRunToPdfWithoutAScreen)
{
    // The PDF is checked through pdftotext, so without it there is nothing to compare.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // An empty surname would be contained in any text and would prove nothing.
    ASSERT_FALSE(surname.isEmpty());

    // Both runs write the same PDF: one picks a report from the list by name, written in lower
    // case here, with its SURNAME parameter; the other names the layout directly and supplies its
    // own query, whose :NAME is bound by --param NAME=.
    const QList<QStringList> runs = {
        {QStringLiteral("--report"), QStringLiteral("patient list"), QStringLiteral("--param"),
         QStringLiteral("Surname=") + surname, QStringLiteral("--pdf"), pdf},
        {QStringLiteral("--layout"), QStringLiteral("Patients.fr3"), QStringLiteral("--sql"),
         QStringLiteral("PATIENT=select SURNAME from PATIENTS where SURNAME = :NAME"),
         QStringLiteral("--param"), QStringLiteral("NAME=") + surname, QStringLiteral("--pdf"),
         pdf},
    };
    for (const QStringList &arguments : runs) {
        // Deleting the PDF first means a file left by the previous run cannot satisfy the checks.
        QFile::remove(pdf);
        const Result result = run(arguments);
        // ASSERT stops the test before pdftotext reads a PDF that was never written; the program's
        // standard error is shown on failure.
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Patient list"))) << text.toStdString();
        EXPECT_TRUE(text.contains(surname)) << text.toStdString();
    }

    // The listing shows each report as name, layout in brackets and parameter names, then each
    // layout file indented by two spaces.
    const Result list = run({QStringLiteral("--list")});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.out.contains(QStringLiteral("Patient List [Patients.fr3] Surname")))
        << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("  Patients.fr3"))) << list.out.toStdString();
}

// Each refusal names what is wrong, ends with a failure code and writes nothing; no statement
// changes the database.
TEST_F(ReportProgramTest, MissingReportsLayoutsAndParametersAreRefused)
{
    // Each case pairs an argument list with a fragment of its expected error; parameter names come
    // back upper case, so Store=1 is reported as STORE.
    const struct
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{QStringLiteral("--report"), QStringLiteral("Stock Take")},
         "Report not found in the report list: Stock Take"},
        {{QStringLiteral("--report"), QStringLiteral("Patient List")},
         "Missing parameter: SURNAME"},
        {{QStringLiteral("--report"), QStringLiteral("Patient List"), QStringLiteral("--param"),
          QStringLiteral("Surname=A"), QStringLiteral("--param"), QStringLiteral("Store=1")},
         "Unknown parameter: STORE"},
        {{QStringLiteral("--layout"), QStringLiteral("Missing.fr3")},
         "Report layout not found: Missing.fr3"},
        {{QStringLiteral("--layout"), QStringLiteral("../Corvane.db3")},
         "is not a file of the report folder"},
        {{QStringLiteral("--layout"), QStringLiteral("Patients.fr3"), QStringLiteral("--sql"),
          QStringLiteral("PATIENT=select 1; delete from PATIENTINFO")},
         "attempt to write a readonly database"},
    };
    for (const auto &entry : cases) {
        QFile::remove(pdf);
        // --pdf is appended to every case, so the file check below proves that a refusal wrote
        // nothing.
        const Result result = run(entry.arguments + QStringList{QStringLiteral("--pdf"), pdf});
        EXPECT_EQ(result.exitCode, 1) << entry.message;
        EXPECT_TRUE(result.err.contains(QLatin1String(entry.message))) << result.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf)) << entry.message;
    }
    // A count above zero is needed for the unchanged count to show that the delete in the last
    // case did not run.
    ASSERT_GT(patients, 0);
    EXPECT_EQ(database.integer(QStringLiteral("select count(*) from PATIENTINFO")), patients);
    // Without --pdf the program ends with code 2, not the code 1 of the refusals above.
    EXPECT_EQ(run({QStringLiteral("--report"), QStringLiteral("Patient List")}).exitCode, 2);
}

// An empty parameter entry in the report list is refused naming the report and its line.
TEST_F(ReportProgramTest, ParameterEntryWithoutANameIsRefused)
{
    write(reports + QStringLiteral("ReportDefines.dat"),
          R"([REPORTNAMEPAGES]
PatientList=rpPatP1

[PatientList]
ReportName=Patient List
ReportFile=Patients.fr3
rp=
Data.PATIENT=select SURNAME from PATIENTS
)");
    const Result result = run(
        {QStringLiteral("--report"), QStringLiteral("Patient List"), QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("Report Patient List: the parameter entry "
                                                   "\"rp=\" on line 7 of")))
        << result.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}

// A file that is not this program's database is told so, not with the database's own words.
TEST_F(ReportProgramTest, FileThatIsNotACorvaneDatabaseIsRefused)
{
    // These arguments would succeed against the demo database, so only the broken database file
    // can cause the refusal.
    const QStringList arguments{QStringLiteral("--report"), QStringLiteral("Patient List"),
                                QStringLiteral("--param"),  QStringLiteral("Surname=A"),
                                QStringLiteral("--pdf"),    pdf};
    const struct
    {
        const char *name;
        QByteArray content;
    } files[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("not a database at all, just some text long enough to be read")},
    };
    for (const auto &file : files) {
        // SQLite's -wal and -shm files beside the database are removed, so the program opens only
        // the overwritten main file.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QFile database(path);
        ASSERT_TRUE(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
        database.write(file.content);
        database.close();
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 1) << file.name;
        EXPECT_TRUE(result.err.contains(QStringLiteral("is not a Corvane database")))
            << file.name << ": " << result.err.toStdString();
        // The refusal must come before any query, so SQLite's own "no such table" wording never
        // reaches the user.
        EXPECT_FALSE(result.err.contains(QStringLiteral("no such table"))) << file.name;
        EXPECT_FALSE(QFile::exists(pdf)) << file.name;
    }
}

// Labels onto sheets from the command line: the start position is a parameter of every such
// layout, checked against the sheet.
TEST_F(ReportProgramTest, LabelSheetsStartWhereAsked)
{
    // A sheet holds 3 across times 8 down, 24 labels of 63.5 by 33.9 mm, and new-page puts each
    // record on its own label.
    write(reports + QStringLiteral("Sheet.fr3"), R"(<report title="Labels">
  <page width="63.5" height="33.9" left-margin="2" top-margin="2" right-margin="2" bottom-margin="2"/>
  <sheet width="210" height="297" across="3" down="8" left="7" top="13" column-gap="2.5"/>
  <band type="MasterData" height="25" dataset="N" new-page="true">
    <text width="50" height="5">label [N."I"] from [StartPosition]</text>
  </band>
</report>)");
    // The recursive query yields the numbers 1 to 30, one label each.
    const QStringList labels{
        QStringLiteral("--layout"),
        QStringLiteral("Sheet.fr3"),
        QStringLiteral("--sql"),
        QStringLiteral("N=with recursive N(I) as (select 1 union all select I + 1 from N "
                       "where I < 30) select I from N"),
        QStringLiteral("--pdf"),
        pdf};
    // With StartPosition 5, the first sheet fills positions 5 to 24 with 20 labels and the other
    // 10 go on a second sheet, which makes 2 pages.
    const Result sheets =
        run(labels + QStringList{QStringLiteral("--param"), QStringLiteral("StartPosition=5")});
    ASSERT_EQ(sheets.exitCode, 0) << sheets.err.toStdString();
    EXPECT_TRUE(sheets.out.contains(QStringLiteral(": 2 page(s)"))) << sheets.out.toStdString();
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("label 30 from 5")));
    }

    QFile::remove(pdf);
    const Result refused =
        run(labels + QStringList{QStringLiteral("--param"), QStringLiteral("StartPosition=25")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("cannot start at position \"25\": a sheet "
                                                    "holds 24 labels")))
        << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    // A layout without a sheet takes no start position.
    const Result plain =
        run({QStringLiteral("--layout"), QStringLiteral("Patients.fr3"), QStringLiteral("--param"),
             QStringLiteral("StartPosition=2"), QStringLiteral("--pdf"), pdf});
    EXPECT_TRUE(plain.err.contains(QStringLiteral("Unknown parameter: STARTPOSITION")))
        << plain.err.toStdString();
}

} // namespace
