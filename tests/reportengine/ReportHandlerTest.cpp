// Running report items from layout files: where layouts are found (folder, then archive),
// what names may say, where each action's pages go, and run-time list reports.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "platform/AppFolders.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"
#include "reportengine/ReportErrors.h"
#include "reportengine/ReportHandlerFR.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>

using namespace corvane;
using corvane::test::TempDataFolder;

namespace {

const char *const kNamesLayout = R"(<report title="Names">
  <page width="210" height="297"/>
  <band type="MasterData" height="5" dataset="PATIENT"><text width="100" height="5">[PATIENT."SURNAME"]</text></band>
</report>)";

void writeArchive(const QString &path, const QString &entry, const QByteArray &content)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    zip_source_t *source =
        zip_source_buffer(zip, content.constData(), zip_uint64_t(content.size()), 0);
    ASSERT_GE(zip_file_add(zip, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
    ASSERT_EQ(zip_close(zip), 0);
}

class ReportHandlerTest : public ::testing::Test
{
protected:
    ReportHandlerTest()
    {
        QDir().mkpath(reports);
        connection.open(path);
        patients.SetConnection(&connection);
        patients.SetSQL(QStringLiteral("select * from PATIENTS order by SURNAME"));
        data.AddDataSet(QStringLiteral("qryPatients"), &patients);
        data.ReportDataSets.insert(QStringLiteral("rpNames"),
                                   {QStringLiteral("PATIENT=qryPatients")});
        handler.SetDataModule(&data);
        handler.SetArchiveFile(reports + QStringLiteral("rpTest.zip"));
        handler.Preview = [this](std::vector<TRenderedPage> pages, const TReportLayout &) {
            shown = std::move(pages);
            ++previews;
        };
        handler.Print = [this](std::vector<TRenderedPage> pages, const TReportLayout &) {
            shown = std::move(pages);
            ++prints;
        };
        handler.AskPdfFileName = [this](const QString &) {
            ++asked;
            return std::optional<QString>(folder.filePath(QStringLiteral("export.pdf")));
        };
    }

    void run(TReportExecution action, const QString &fileName = QStringLiteral("Names.fr3"))
    {
        TReportItem item;
        item.ReportName = QStringLiteral("Names");
        item.ReportNameID = QStringLiteral("rpNames");
        item.FileName = fileName;
        TReportParameterValueList values;
        handler.ExecuteReport(action, item, &values);
    }

    int firstColumnRows() const
    {
        int rows = 0;
        for (const TRenderedPage &page : shown)
            rows += int(page.items.size());
        return rows;
    }

    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.databasePath());
    QString reports = platform::reportsFolder();
    SqliteConnection connection;
    TZQuery patients;
    TReportDataModule data;
    TReportHandlerFR handler{nullptr};
    std::vector<TRenderedPage> shown;
    int previews = 0, prints = 0, asked = 0;
};

TEST(ReportNamesTest, NamesStayInsideTheReportFolder)
{
    const QString folder = QStringLiteral("/srv/corvane/Reports/");
    for (const char *bad : {"../Corvane.db3", "/etc/passwd", "sub/../../x.fr3", "C:\\x.fr3",
                            "..\\x.fr3", "", "sub/.."})
        EXPECT_THROW(ConfinedReportPath(folder, QLatin1String(bad)), EReportLayout) << bad;
    EXPECT_EQ(ConfinedReportPath(folder, QStringLiteral("a.fr3")),
              QStringLiteral("/srv/corvane/Reports/a.fr3"));
    EXPECT_EQ(ConfinedReportPath(folder, QStringLiteral("sub\\a.fr3")),
              QStringLiteral("/srv/corvane/Reports/sub/a.fr3"));
}

// A layout only in the archive is extracted on first use; the second run reads the extracted
// file. A layout that is nowhere is an error the user sees.
TEST_F(ReportHandlerTest, LayoutsComeFromTheFolderOrTheArchive)
{
    writeArchive(reports + QStringLiteral("rpTest.zip"), QStringLiteral("Names.fr3"), kNamesLayout);
    run(TReportExecution::execPreview);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(QFile::exists(reports + QStringLiteral("Names.fr3")));
    EXPECT_GT(firstColumnRows(), 5);

    QFile::remove(reports + QStringLiteral("rpTest.zip"));
    run(TReportExecution::execPrint);
    EXPECT_EQ(prints, 1);

    try {
        run(TReportExecution::execPreview, QStringLiteral("Missing.fr3"));
        ADD_FAILURE() << "a missing layout ran";
    } catch (const EReportLayout &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Report layout not found: Missing.fr3"));
    }
    EXPECT_EQ(previews, 1);
    EXPECT_THROW(run(TReportExecution::execPreview, QStringLiteral("../../Corvane.db3")),
                 EReportLayout);
}

// A symbolic link in the report folder never leads a read or write outside it: not when the
// layout is extracted from the archive (a link that points nowhere yet), not when a printer is
// written into it (a link to an existing file), not through a linked subfolder.
TEST_F(ReportHandlerTest, SymbolicLinksInTheReportFolderAreRefused)
{
    writeArchive(reports + QStringLiteral("rpTest.zip"), QStringLiteral("Names.fr3"), kNamesLayout);
    const QString outside = folder.filePath(QStringLiteral("outside.fr3"));
    ASSERT_TRUE(QFile::link(outside, reports + QStringLiteral("Names.fr3")));
    EXPECT_THROW(run(TReportExecution::execPreview), EReportLayout);
    EXPECT_FALSE(QFile::exists(outside));

    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kNamesLayout);
    }
    TReportItem item;
    item.FileName = QStringLiteral("Names.fr3");
    handler.ReportPrinter(item, QStringLiteral("NEW-PRINTER")); // a layout it cannot read
    try {
        ConfinedReportPath(reports, item.FileName);
        ADD_FAILURE() << "a link was accepted";
    } catch (const EReportLayout &error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("symbolic link")))
            << error.message().toStdString();
    }
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(kNamesLayout));

    QDir().mkpath(folder.filePath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(
        QFile::link(folder.filePath(QStringLiteral("elsewhere")), reports + QStringLiteral("sub")));
    EXPECT_THROW(ConfinedReportPath(reports, QStringLiteral("sub/Names.fr3")), EReportLayout);
    EXPECT_NO_THROW(ConfinedReportPath(reports, QStringLiteral("plain/Names.fr3")));
}

// An archive entry far larger than a layout is not extracted; a layout extracted that cannot be
// read is removed again, so that a mended archive is read next time.
TEST_F(ReportHandlerTest, OversizedOrBrokenArchiveLayoutsLeaveNothingBehind)
{
    const QString extracted = reports + QStringLiteral("Names.fr3");
    writeArchive(reports + QStringLiteral("rpTest.zip"), QStringLiteral("Names.fr3"),
                 QByteArray(kNamesLayout) + QByteArray(10 * 1024 * 1024, ' '));
    try {
        run(TReportExecution::execPreview);
        ADD_FAILURE() << "a 10 MB layout was extracted";
    } catch (const EReportLayout &error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("larger than 8 MB")))
            << error.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(extracted));

    writeArchive(reports + QStringLiteral("rpTest.zip"), QStringLiteral("Names.fr3"),
                 "<report><band type='Sideways'/></report>");
    EXPECT_THROW(run(TReportExecution::execPreview), EReportLayout);
    EXPECT_FALSE(QFile::exists(extracted));

    writeArchive(reports + QStringLiteral("rpTest.zip"), QStringLiteral("Names.fr3"), kNamesLayout);
    run(TReportExecution::execPreview);
    EXPECT_EQ(previews, 1);
}

// Mail gets the PDF in the file named for it without a dialog; export asks where.
TEST_F(ReportHandlerTest, MailWritesTheNamedFileAndExportAsks)
{
    QFile layout(reports + QStringLiteral("Names.fr3"));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write(kNamesLayout);
    layout.close();

    const QString mailed = folder.filePath(QStringLiteral("mail/Names.pdf"));
    QDir().mkpath(folder.filePath(QStringLiteral("mail")));
    handler.SetOutputFileName(mailed);
    run(TReportExecution::execEmail);
    EXPECT_EQ(asked, 0);
    QFile pdf(mailed);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));

    run(TReportExecution::execExportPDF);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("export.pdf"))));

    // The printer assigned to a layout is kept in it.
    TReportItem item;
    item.FileName = QStringLiteral("Names.fr3");
    EXPECT_EQ(handler.ReportPrinter(item, QString()), QString());
    handler.ReportPrinter(item, QStringLiteral("Label Printer"));
    EXPECT_EQ(handler.ReportPrinter(item, QString()), QStringLiteral("Label Printer"));
}

// Columns for the visible fields that fit across the page: a field too wide for what is left
// is skipped and a narrower one after it still placed; a hidden field never gets one.
TEST_F(ReportHandlerTest, RunTimeListColumns)
{
    QFile::copy(QStringLiteral(CORVANE_RUNTIME_TEMPLATE),
                reports + QStringLiteral("RunTimeTemplate.fr3"));
    TZQuery list(&connection);
    list.SetSQL(QStringLiteral("select PATIENT_ID, NOTES, SURNAME, TITLE from PATIENTS"));
    list.Open();
    list.FieldByName(QStringLiteral("NOTES")).DisplayWidth = 400; // wider than any page
    list.FieldByName(QStringLiteral("TITLE")).Visible = false;
    handler.RunTimeReport(TReportExecution::execPreview, &list, QStringLiteral("Everyone"),
                          QPageLayout::Portrait);
    ASSERT_EQ(previews, 1);
    ASSERT_FALSE(shown.empty());
    QStringList texts;
    for (const TPrimitive &item : shown.front().items)
        if (item.kind == TPrimitive::Text)
            texts << item.text;
    EXPECT_EQ(texts.value(0), QStringLiteral("Everyone"));
    const QString all = texts.join(QLatin1Char('|'));
    EXPECT_TRUE(texts.contains(QStringLiteral("PATIENT_ID"))) << all.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("SURNAME"))) << all.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("NOTES"))) << all.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("TITLE")));
}

// A handler made without any screen in mind previews, prints and edits the page through the
// screens installed at start-up; without them it says so, and PDF files are still written.
TEST_F(ReportHandlerTest, PagesGoToTheInstalledScreens)
{
    struct RecordingScreens : TReportScreens
    {
        QStringList calls;
        void Preview(std::vector<TRenderedPage> pages, const TReportLayout &layout) override
        {
            calls << QStringLiteral("preview %1, %2 page(s)").arg(layout.title).arg(pages.size());
        }
        void Print(std::vector<TRenderedPage> pages, const TReportLayout &layout) override
        {
            calls << QStringLiteral("print %1, %2 page(s)").arg(layout.title).arg(pages.size());
        }
        bool EditPageSettings(TReportLayout &layout) override
        {
            calls << QStringLiteral("page %1").arg(layout.title);
            layout.margins = QMarginsF(7, 8, 9, 10);
            return true;
        }
    } screens;
    struct Uninstall
    {
        ~Uninstall() { TReportScreens::Install(nullptr); }
    } uninstall;

    QFile layout(reports + QStringLiteral("Names.fr3"));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write(kNamesLayout);
    layout.close();
    TReportHandlerFR plain(nullptr);
    plain.SetDataModule(&data);
    TReportItem item;
    item.ReportName = QStringLiteral("Names");
    item.ReportNameID = QStringLiteral("rpNames");
    item.FileName = QStringLiteral("Names.fr3");
    TReportParameterValueList values;

    ASSERT_EQ(TReportScreens::Installed(), nullptr);
    for (const TReportExecution action :
         {TReportExecution::execPreview, TReportExecution::execPrint})
        EXPECT_THROW(plain.ExecuteReport(action, item, &values), EReportLayout);
    EXPECT_THROW(plain.LoadPageSettings(item), EReportLayout);
    const QString mailed = folder.filePath(QStringLiteral("Names.pdf"));
    plain.SetOutputFileName(mailed);
    plain.ExecuteReport(TReportExecution::execEmail, item, &values);
    EXPECT_TRUE(QFile::exists(mailed));

    TReportEngine engine(TReportLayout::LoadFile(reports + QStringLiteral("Names.fr3")));
    engine.BindDataSet(QStringLiteral("PATIENT"), &patients);
    const int pages = engine.Run([](const TRenderedPage &) {});
    patients.Close();
    TReportScreens::Install(&screens);
    plain.ExecuteReport(TReportExecution::execPreview, item, &values);
    plain.ExecuteReport(TReportExecution::execPrint, item, &values);
    const TReportMargins margins = plain.LoadPageSettings(item);
    EXPECT_EQ(screens.calls, (QStringList{QStringLiteral("preview Names, %1 page(s)").arg(pages),
                                          QStringLiteral("print Names, %1 page(s)").arg(pages),
                                          QStringLiteral("page Names")}));
    // The page chosen is kept in the layout.
    EXPECT_FLOAT_EQ(margins.Left, 7);
    EXPECT_FLOAT_EQ(margins.Bottom, 10);
    EXPECT_DOUBLE_EQ(TReportLayout::LoadFile(reports + QStringLiteral("Names.fr3")).margins.top(),
                     8);
}

} // namespace
