// Custom reports: a report item's datasets filled into the document template named in its
// options, written to a fresh temporary file and handed to the desktop.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "platform/AppFolders.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"
#include "reportengine/TemplateHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempDataFolder;

namespace {

class TemplateHandlerTest : public ::testing::Test
{
protected:
    TemplateHandlerTest()
    {
        QDir().mkpath(reports);
        connection.open(path);
        patients.Name = QStringLiteral("qryPatients");
        patients.SetConnection(&connection);
        patients.SetSQL(QStringLiteral(
            "select PATIENT_ID, WARD_ID, PATIENTNAME, FIRSTNAME, SURNAME, BIRTHDATE, ST_ADDRES1, "
            "ST_SUBURB, ST_PSTCODE from PATIENTS order by WARD_ID, SURNAME limit 3"));
        item.ReportName = QStringLiteral("Patient List");
        item.ReportID = QStringLiteral("rpTest.0");
        item.DataSets = {&patients};
        options.Sections = {QStringLiteral("Our <Pharmacy>")};
        handler.Deliver = [this](const QString &file, TReportExecution action) {
            delivered << file;
            actions << action;
            QFile out(file);
            out.open(QIODevice::ReadOnly);
            contents << out.readAll();
        };
        dialogs::ResetForTesting();
    }
    ~TemplateHandlerTest() override
    {
        for (const QString &file : delivered)
            QFile::remove(file);
    }

    void writeTemplate(const QString &name, const QByteArray &content)
    {
        QFile file(reports + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void run(TReportExecution action, const QString &templateFile)
    {
        handler.SetTemplateFile(templateFile);
        TReportParameterValueList values;
        handler.ExecuteReport(action, item, &values);
    }

    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.databasePath());
    QString reports = platform::reportsFolder();
    SqliteConnection connection;
    TZQuery patients;
    TReportItem item;
    TReportOptions options;
    TTemplateHandler handler{nullptr, options};
    QStringList delivered;
    QList<TReportExecution> actions;
    QList<QByteArray> contents;
};

TEST_F(TemplateHandlerTest, FillsTheTemplateIntoAFreshTemporaryFile)
{
    writeTemplate(QStringLiteral("list.htm"),
                  "<h1>\\{PAGEELEMENT_HEADER\\}</h1>\\{for qryPatients\\}<p>"
                  "\\{qryPatients.PATIENTNAME\\}</p>\\{end\\}\\{count(qryPatients.*)\\}");
    run(TReportExecution::execPreview, QStringLiteral("list.htm"));
    run(TReportExecution::execPrint, QStringLiteral("list.htm"));
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_EQ(actions, (QList<TReportExecution>{TReportExecution::execPreview,
                                                TReportExecution::execPrint}));
    // Each run writes a new file of the template's type, with a name nobody can guess,
    // readable by this user only.
    EXPECT_NE(delivered[0], delivered[1]);
    for (const QString &file : delivered) {
        const QFileInfo info(file);
        EXPECT_EQ(info.suffix(), QStringLiteral("htm"));
        EXPECT_TRUE(info.fileName().startsWith(QLatin1String("CorvaneReport-")));
        EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_FALSE(info.permissions() & (QFile::ReadOther | QFile::ReadGroup));
    }
    EXPECT_TRUE(contents[0].startsWith("<h1>Our &lt;Pharmacy&gt;</h1><p>"));
    EXPECT_TRUE(contents[0].endsWith("</p>3"));
    EXPECT_EQ(contents[0].count("<p>"), 3);
    // The datasets are closed again: no read stays open.
    EXPECT_FALSE(patients.Active());
}

TEST_F(TemplateHandlerTest, RefusalsAreToldAndLeaveNoFile)
{
    run(TReportExecution::execPreview, QStringLiteral("missing.rtf"));
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList(QStringLiteral("Unable to locate template: missing.rtf")));
    // A name that leaves the report folder is not looked for outside it.
    run(TReportExecution::execPreview, QStringLiteral("../Corvane.db3"));
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList(QStringLiteral("Unable to locate template: ../Corvane.db3")));

    writeTemplate(QStringLiteral("broken.rtf"), "{\\rtf1 \\{for qryPatients\\} no end}");
    QStringList before = QDir::temp().entryList({QStringLiteral("CorvaneReport-*")});
    run(TReportExecution::execPreview, QStringLiteral("broken.rtf"));
    const QStringList shown = dialogs::TakeShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(
        shown.first().contains(QLatin1String("Can't find a closing {end} for a {for} tag.")));
    EXPECT_TRUE(shown.first().contains(QLatin1String("line 1, column 8")));
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("CorvaneReport-*")}), before);
    EXPECT_FALSE(patients.Active());

    item.DataSets.clear();
    run(TReportExecution::execPreview, QStringLiteral("broken.rtf"));
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList(QStringLiteral("Report is not configured for use as a Custom Report.")));
    EXPECT_TRUE(delivered.isEmpty());
}

// Filled documents hold patient data: a printed one is gone once the print command has
// returned with its copy, a viewed one is kept for the viewer until the program ends, and a
// copy the user saved elsewhere is never removed.
TEST_F(TemplateHandlerTest, FilledDocumentsDoNotStayInTheTemporaryFolder)
{
    writeTemplate(QStringLiteral("list.htm"),
                  "\\{for qryPatients\\}<p>\\{qryPatients.SURNAME\\}</p>\\{end\\}");
    // A print command that keeps what it was given, as the print spooler does.
    const QString printed = folder.filePath(QStringLiteral("printed.htm"));
    const QString command = folder.filePath(QStringLiteral("print.sh"));
    {
        QFile script(command);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor last; do :; done\ncp -- \"$last\" \"" + printed.toUtf8() +
                     "\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    auto waitUntil = [](const std::function<bool()> &done) {
        const QDeadlineTimer limit(20000);
        while (!done() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };

    const QStringList before = TTemplateHandler::TemporaryFiles();
    QString viewed, printedFile;
    {
        TTemplateHandler own{nullptr, options};
        own.PrintCommand = command;
        // What the desktop's viewer would open.
        own.Deliver = [&viewed](const QString &file, TReportExecution) { viewed = file; };
        own.SetTemplateFile(QStringLiteral("list.htm"));
        TReportParameterValueList values;
        own.ExecuteReport(TReportExecution::execPreview, item, &values);
        ASSERT_FALSE(viewed.isEmpty());

        TTemplateHandler printing{nullptr, options};
        printing.PrintCommand = command;
        printing.SetTemplateFile(QStringLiteral("list.htm"));
        printing.ExecuteReport(TReportExecution::execPrint, item, &values);
        const QStringList files = TTemplateHandler::TemporaryFiles();
        ASSERT_EQ(files.size(), before.size() + 2);
        printedFile = files.last();
        EXPECT_NE(printedFile, viewed);
    }
    // The print command got the document, and the document is gone once it returned.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(printedFile); }));
    EXPECT_TRUE(QFile(printed).size() > 0);
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());
    // The viewed one outlives its handler: the viewer may still be reading it.
    EXPECT_TRUE(QFile::exists(viewed));
    EXPECT_EQ(TTemplateHandler::TemporaryFiles(), before + QStringList{viewed});

    // A print command that is not there: said, and the document removed at once.
    {
        TTemplateHandler printing{nullptr, options};
        printing.PrintCommand = folder.filePath(QStringLiteral("no-such-command"));
        printing.SetTemplateFile(QStringLiteral("list.htm"));
        TReportParameterValueList values;
        printing.ExecuteReport(TReportExecution::execPrint, item, &values);
        ASSERT_TRUE(waitUntil(
            [&] { return TTemplateHandler::TemporaryFiles() == before + QStringList{viewed}; }));
    }
    const QStringList shown = dialogs::TakeShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(QLatin1String("is not available")));

    // At the end: the viewed document is removed, a copy saved elsewhere stays.
    const QString saved = folder.filePath(QStringLiteral("saved.htm"));
    ASSERT_TRUE(QFile::copy(viewed, saved));
    TTemplateHandler::RemoveTemporaryFiles();
    EXPECT_FALSE(QFile::exists(viewed));
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_TRUE(TTemplateHandler::TemporaryFiles().isEmpty());
}

TEST_F(TemplateHandlerTest, ShippedExamplesFillFromTheDemoData)
{
    for (const QString &name :
         {QStringLiteral("PatientList.htm"), QStringLiteral("PatientList.xml"),
          QStringLiteral("PatientLetter.rtf")}) {
        QFile shipped(QStringLiteral(CORVANE_TEMPLATE_DIR "/") + name);
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << name.toStdString();
        writeTemplate(name, shipped.readAll());
        run(TReportExecution::execPreview, name);
        EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty()) << name.toStdString();
    }
    ASSERT_EQ(contents.size(), 3);
    EXPECT_TRUE(contents[0].contains("<td>"));
    EXPECT_TRUE(contents[1].startsWith("<?xml"));
    EXPECT_TRUE(contents[2].startsWith("{\\rtf1"));
}

} // namespace
