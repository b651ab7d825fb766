// The preview window: turning pages and zooming from the keyboard, and saving what it shows.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportEngine.h"
#include "reports/ReportPreview.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// One surname a row on a small page, so the demo patients fill several pages.
const char *const kNamesLayout = R"(<report title="Names">
  <page width="105" height="60"/>
  <band type="MasterData" height="5" dataset="PATIENT"><text width="100" height="5">[PATIENT."SURNAME"]</text></band>
</report>)";

// The preview turns pages and zooms from the keyboard, and saves the very pages it shows.
TEST(ReportPreviewTest, PreviewKeysAndSavedPdf)
{
    // Resets the dialog stubs so the input queued before Ctrl+S is the next answer given.
    dialogs::ResetForTesting();
    corvane::test::TempDataFolder folder;
    SqliteConnection connection;
    connection.open(corvane::test::copyOfDemoDatabase(folder.databasePath()));
    TZQuery patients(&connection);
    patients.SetSQL(QStringLiteral("select * from PATIENTS order by SURNAME"));
    QByteArray text(kNamesLayout);
    QBuffer buffer(&text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The layout is read from the in-memory text and its PATIENT dataset is bound to the sorted
    // query.
    TReportEngine engine(TReportLayout::Load(buffer));
    engine.BindDataSet(QStringLiteral("PATIENT"), &patients);
    std::vector<TRenderedPage> shown;
    // Run hands each page to the callback; more than one page is required so the page keys have
    // somewhere to go.
    engine.Run([&shown](const TRenderedPage &page) { shown.push_back(page); });
    ASSERT_GT(shown.size(), 1u);
    const int pages = int(shown.size());

    TfrmReportPreview preview(shown, engine.Layout());
    preview.resize(900, 700);
    preview.show();
    // Page numbers start at 1. End goes to the last page, PageUp back one, and Home to the first.
    EXPECT_EQ(preview.CurrentPage(), 1);
    QTest::keyClick(&preview, Qt::Key_End);
    EXPECT_EQ(preview.CurrentPage(), pages);
    QTest::keyClick(&preview, Qt::Key_PageUp);
    EXPECT_EQ(preview.CurrentPage(), pages - 1);
    QTest::keyClick(&preview, Qt::Key_Home);
    EXPECT_EQ(preview.CurrentPage(), 1);
    // The fitted width is the baseline: two zoom-in steps must widen the image, and one zoom-out
    // must leave a positive zoom.
    const int fitted = preview.PageImage().width();
    QTest::keyClick(&preview, Qt::Key_Plus);
    QTest::keyClick(&preview, Qt::Key_Plus);
    EXPECT_GT(preview.PageImage().width(), fitted);
    QTest::keyClick(&preview, Qt::Key_Minus);
    EXPECT_GT(preview.Zoom(), 0);
    // Saves a screenshot only when CORVANE_SHOT is set.
    if (const QByteArray shot = qgetenv("CORVANE_SHOT"); !shot.isEmpty())
        preview.grab().save(QString::fromLocal8Bit(shot));

    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    // The queued text answers the file dialog that Ctrl+S opens.
    dialogs::QueueInput(saved);
    QTest::keyClick(&preview, Qt::Key_S, Qt::ControlModifier);
    QFile pdf(saved);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // Counts page objects by "/Type /Page" followed by a newline or a space, which leaves out
    // "/Type /Pages". The saved file must hold exactly the pages the preview showed.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), pages);
    if (const QByteArray shot = qgetenv("CORVANE_SHOT"); !shot.isEmpty())
        QFile::copy(saved, QString::fromLocal8Bit(shot) + QStringLiteral(".pdf"));
}

} // namespace
