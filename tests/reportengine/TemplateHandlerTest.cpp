// Custom reports: a report item's datasets filled into the document template named in its
// options, written to a fresh temporary file and handed to the desktop.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "platform/AppFolders.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"
#include "reportengine/TemplateHandler.h"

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
