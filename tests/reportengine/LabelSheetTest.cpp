// Labels several across and down a sheet: the engine's pages, one label each, placed onto
// sheets across and then down from a chosen start position, for the preview, print and PDF.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "reportengine/LabelSheet.h"
#include "reportengine/ReportErrors.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempDataFolder;

namespace {

// An A4 sheet of 3 x 8 labels of 63.5 x 33.9 mm.
const char *const kSheetLayout = R"(<report title="Labels">
  <page width="63.5" height="33.9" left-margin="2" top-margin="2" right-margin="2" bottom-margin="2"/>
  <sheet width="210" height="297" across="3" down="8" left="7" top="13" column-gap="2.5" row-gap="0"/>
  <band type="MasterData" height="25" dataset="N" new-page="true">
    <text left="1" top="1" width="50" height="5">label [N."I"]</text>
  </band>
</report>)";

TReportLayout layoutOf(const QByteArray &xml)
{
    QByteArray copy = xml;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return TReportLayout::Load(buffer, QStringLiteral("labels.fr3"));
}

struct Placed
{
    QString text;
    QPointF at;
};

// Each sheet's texts and where they stand.
std::vector<std::vector<Placed>> textsOf(const std::vector<TRenderedPage> &sheets)
{
    std::vector<std::vector<Placed>> result;
    for (const TRenderedPage &sheet : sheets) {
        result.emplace_back();
        for (const TPrimitive &item : sheet.items)
            if (item.kind == TPrimitive::Text)
                result.back().push_back({item.text, item.rect.topLeft()});
    }
    return result;
}

class LabelSheetTest : public ::testing::Test
{
protected:
    LabelSheetTest()
    {
        // An empty file is an empty database; the numbers come from the statement itself.
        const QString path = folder.filePath(QStringLiteral("numbers.db3"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        connection.open(path);
        numbers.SetConnection(&connection);
    }

    // The sheets of a run over the numbers 1 to count.
    std::vector<TRenderedPage> run(int count, const QVariant &start)
    {
        numbers.Close();
        numbers.SetSQL(QStringLiteral("with recursive N(I) as (select 1 union all select I + 1 "
                                      "from N where I < %1) select I from N")
                           .arg(count));
        numbers.Open();
        TReportEngine engine(layoutOf(kSheetLayout));
        engine.BindDataSet(QStringLiteral("N"), &numbers);
        if (start.isValid())
            engine.SetVariable(QStringLiteral("StartPosition"), start);
        std::vector<TRenderedPage> sheets;
        const int handed =
            engine.Run([&sheets](const TRenderedPage &sheet) { sheets.push_back(sheet); });
        EXPECT_EQ(handed, int(sheets.size()));
        return sheets;
    }

    TempDataFolder folder;
    SqliteConnection connection;
    TZQuery numbers;
};

// 30 labels from position 5 of a 3 x 8 sheet: 20 on the first sheet (positions 5 to 24), 10 on
// the second from its top left, each at its column and row's corner.
TEST_F(LabelSheetTest, LabelsFillAcrossThenDownFromTheStartPosition)
{
    const std::vector<TRenderedPage> sheets = run(30, 5);
    ASSERT_EQ(sheets.size(), 2u);
    for (const TRenderedPage &sheet : sheets)
        EXPECT_EQ(sheet.size, QSizeF(210, 297));
    EXPECT_EQ(sheets[0].number, 1);
    EXPECT_EQ(sheets[1].number, 2);
    const auto texts = textsOf(sheets);
    ASSERT_EQ(texts[0].size(), 20u);
    ASSERT_EQ(texts[1].size(), 10u);

    // The label's text stands 1 mm right of and below the label's corner, within the page's
    // 2 mm margins.
    const auto corner = [](int column, int row) {
        return QPointF(7 + column * (63.5 + 2.5) + 2 + 1, 13 + row * 33.9 + 2 + 1);
    };
    const struct
    {
        int sheet;
        int label;
        int column;
        int row;
    } cases[] = {
        {0, 1, 1, 1},  // position 5: the middle of the second row
        {0, 2, 2, 1},  // position 6: the end of it
        {0, 3, 0, 2},  // position 7: the next row's start
        {0, 20, 2, 7}, // position 24: the sheet's last
        {1, 21, 0, 0}, // the next sheet starts at its top left
        {1, 30, 0, 3}, // its tenth position
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto &on = texts[std::size_t(c.sheet)];
        const auto found = std::find_if(on.begin(), on.end(), [&c](const Placed &placed) {
            return placed.text == QStringLiteral("label %1").arg(c.label);
        });
        ASSERT_NE(found, on.end());
        EXPECT_NEAR(found->at.x(), corner(c.column, c.row).x(), 1e-9);
        EXPECT_NEAR(found->at.y(), corner(c.column, c.row).y(), 1e-9);
    }
    // Nothing stands in the blank positions before the start.
    for (const Placed &placed : texts[0])
        EXPECT_GE(placed.at.y() + 1e-9, corner(0, 1).y()) << placed.text.toStdString();

    // Without a start position the labels start at the top left; a full sheet makes no empty
    // one after it.
    const auto fromStart = textsOf(run(24, QVariant()));
    ASSERT_EQ(fromStart.size(), 1u);
    EXPECT_EQ(fromStart[0].front().text, QStringLiteral("label 1"));
    EXPECT_NEAR(fromStart[0].front().at.x(), corner(0, 0).x(), 1e-9);
}

// A start position the sheet does not have is refused before anything is laid out, saying
// what the sheet holds.
TEST_F(LabelSheetTest, StartPositionOutsideTheSheetIsRefused)
{
    for (const QVariant &start : {QVariant(25), QVariant(0), QVariant(-3), QVariant("fifth")}) {
        SCOPED_TRACE(start.toString().toStdString());
        try {
            run(30, start);
            ADD_FAILURE() << "accepted";
        } catch (const EReportLayout &error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("a sheet holds 24 labels")))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("from 1 to 24")));
        }
    }
    EXPECT_EQ(run(3, 24).size(), 2u); // the last position, then a fresh sheet
}

// The sheet is read, written back and refused when its labels do not fit on it.
TEST_F(LabelSheetTest, SheetIsReadWrittenAndChecked)
{
    const TReportLayout layout = layoutOf(kSheetLayout);
    ASSERT_TRUE(layout.sheet.has_value());
    EXPECT_EQ(layout.sheet->across, 3);
    EXPECT_EQ(layout.sheet->down, 8);
    EXPECT_DOUBLE_EQ(layout.sheet->columnGap, 2.5);
    EXPECT_EQ(layout.OutputPaperSize(), QSizeF(210, 297));
    QByteArray saved;
    QBuffer buffer(&saved);
    buffer.open(QIODevice::WriteOnly);
    layout.Save(buffer);
    const TReportLayout again = layoutOf(saved);
    ASSERT_TRUE(again.sheet.has_value());
    EXPECT_EQ(again.sheet->size, layout.sheet->size);
    EXPECT_EQ(again.sheet->top, 13);
    EXPECT_EQ(again.sheet->rowGap, 0);

    const struct
    {
        const char *sheet;
        const char *reason;
    } bad[] = {
        {R"(<sheet width="210" height="297" across="4" down="8" left="7" top="13"/>)",
         "more than the 210 x 297 mm sheet"},
        {R"(<sheet width="210" height="297" across="3" down="9" left="7" top="13"/>)",
         "more than the 210 x 297 mm sheet"},
        {R"(<sheet across="2.5"/>)", "whole number"},
        {R"(<sheet across="0"/>)", "across"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.sheet);
        QByteArray xml(kSheetLayout);
        xml.replace(
            R"(<sheet width="210" height="297" across="3" down="8" left="7" top="13" column-gap="2.5" row-gap="0"/>)",
            c.sheet);
        try {
            layoutOf(xml);
            ADD_FAILURE() << "accepted";
        } catch (const EReportLayout &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.reason)))
                << error.message().toStdString();
        }
    }
}

// The sheets reach PDF files: one A4 page a sheet.
TEST_F(LabelSheetTest, PdfHasOnePageASheet)
{
    numbers.SetSQL(QStringLiteral("with recursive N(I) as (select 1 union all select I + 1 "
                                  "from N where I < 30) select I from N"));
    numbers.Open();
    TReportEngine engine(layoutOf(kSheetLayout));
    engine.BindDataSet(QStringLiteral("N"), &numbers);
    engine.SetLabelStartPosition(5);
    const QString pdf = folder.filePath(QStringLiteral("labels.pdf"));
    EXPECT_EQ(WriteReportPdf(engine, pdf), 2);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 2);
    // A4 in points.
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 595") || bytes.contains("/MediaBox [0 0 594"))
        << "no A4 page";
}

} // namespace
