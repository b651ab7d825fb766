// How the engine fills bands: which row each band shows, totals, conditions, objects that close
// up, bands split over pages, groups that number their own pages, and text measured as painted.
#include "common/TestDatabase.h"
#include "reportengine/LayoutFromText.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "reportengine/ReportEngine.h"
#include "reportengine/ReportErrors.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <set>

using namespace corvane;
using corvane::test::layoutOf;
using corvane::test::TempDataFolder;

namespace {

// Every page as the texts it shows, in the order laid out.
std::vector<QStringList> textsOf(TReportEngine &engine)
{
    std::vector<QStringList> pages;
    engine.Run([&](const TRenderedPage &page) {
        QStringList texts;
        for (const TPrimitive &item : page.items)
            if (item.kind == TPrimitive::Text)
                texts << item.text;
        pages.push_back(texts);
    });
    return pages;
}

class ReportBandsTest : public ::testing::Test
{
protected:
    ReportBandsTest()
    {
        const QString path = folder.filePath(QStringLiteral("rows.db3"));
        QFile(path).open(QIODevice::WriteOnly); // an empty file is an empty database
        connection.open(path);
    }

    // A dataset of the given rows, as "select ... union all select ...".
    TZQuery &rows(const QString &select)
    {
        queries.push_back(std::make_unique<TZQuery>(&connection));
        queries.back()->SetSQL(select);
        queries.back()->Open();
        return *queries.back();
    }

    TempDataFolder folder;
    SqliteConnection connection;
    std::vector<std::unique_ptr<TZQuery>> queries;
};

// Group headers show the first row of their group, group footers the last, the summary the
// last of the report; totals count and add up the rows of the group and of the report.
TEST_F(ReportBandsTest, EveryBandShowsItsOwnRowAndTotals)
{
    const TReportLayout layout = layoutOf(QStringLiteral(R"(
<report title="Groups">
  <band type="GroupHeader" height="6" condition="[P.&quot;WARD&quot;]"><text width="150" height="5">head=[P."PID"]</text></band>
  <band type="MasterData" height="5" dataset="P"><text width="150" height="5">row=[P."PID"]</text></band>
  <band type="GroupFooter" height="6"><text width="150" height="5">foot=[P."PID"] n=[COUNT()] sum=[SUM(P."QTY")] min=[MIN(P."QTY")] max=[MAX(P."PID")]</text></band>
  <band type="Summary" height="6"><text width="150" height="5">tot=[P."PID"] n=[COUNT()] sum=[SUM(P."QTY")] avg=[AVG(P.QTY)]</text></band>
</report>)"));
    const struct
    {
        std::vector<int> groups; // rows in each ward
        const char *expected;
    } cases[] = {
        {{1}, "head=A1 row=A1 foot=A1 n=1 sum=1.5 min=1.5 max=A1 tot=A1 n=1 sum=1.5 avg=1.5"},
        {{2}, "head=A1 row=A1 row=A2 foot=A2 n=2 sum=4 min=1.5 max=A2 tot=A2 n=2 sum=4 avg=2"},
        {{1, 2, 3},
         "head=A1 row=A1 foot=A1 n=1 sum=1.5 min=1.5 max=A1 "
         "head=B1 row=B1 row=B2 foot=B2 n=2 sum=4 min=1.5 max=B2 "
         "head=C1 row=C1 row=C2 row=C3 foot=C3 n=3 sum=7.5 min=1.5 max=C3 "
         "tot=C3 n=6 sum=13 avg=2.1667"},
        {{3, 1},
         "head=A1 row=A1 row=A2 row=A3 foot=A3 n=3 sum=7.5 min=1.5 max=A3 "
         "head=B1 row=B1 foot=B1 n=1 sum=1.5 min=1.5 max=B1 tot=B1 n=4 sum=9 avg=2.25"},
    };
    for (const auto &c : cases) {
        QStringList selects;
        for (std::size_t g = 0; g < c.groups.size(); ++g)
            for (int r = 1; r <= c.groups[g]; ++r)
                selects << QStringLiteral("select '%1' as WARD, '%1%2' as PID, %3 as QTY")
                               .arg(QChar(u'A' + int(g)))
                               .arg(r)
                               .arg(r + 0.5);
        TReportEngine engine(layout);
        engine.BindDataSet(QStringLiteral("P"), &rows(selects.join(QStringLiteral(" union all "))));
        const auto pages = textsOf(engine);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].join(QLatin1Char(' ')), QLatin1String(c.expected));
    }
}

// A totals expression outside a footer or the summary, or over text, stops the report plainly.
TEST_F(ReportBandsTest, TotalsOutsideClosingBandsAreRefused)
{
    TReportEngine engine(layoutOf(QStringLiteral(R"(
<report title="Bad">
  <band type="MasterData" height="5" dataset="P"><text width="150" height="5">[SUM(P."QTY")]</text></band>
</report>)")));
    engine.BindDataSet(QStringLiteral("P"), &rows(QStringLiteral("select 1 as QTY")));
    EXPECT_THROW(textsOf(engine), EReportLayout);

    TReportEngine text(layoutOf(QStringLiteral(R"(
<report title="Bad">
  <band type="MasterData" height="5" dataset="P"><text width="150" height="5">[P."NAME"]</text></band>
  <band type="Summary" height="5"><text width="150" height="5">[SUM(P."NAME")]</text></band>
</report>)")));
    text.BindDataSet(QStringLiteral("P"), &rows(QStringLiteral("select 'X' as NAME")));
    EXPECT_THROW(textsOf(text), EReportLayout);
}

TEST_F(ReportBandsTest, ConditionsReadAsWritten)
{
    TReportEngine engine(layoutOf(QStringLiteral("<report title='If'/>")));
    engine.BindDataSet(QStringLiteral("P"),
                       &rows(QStringLiteral("select 'O''BRIEN' as NAME, '' as LINE2, 12 as QTY, "
                                            "'9' as CODE, null as GONE")));
    const struct
    {
        const char *condition;
        bool holds;
    } cases[] = {
        {"[P.\"NAME\"]", true},
        {"[P.\"LINE2\"]", false},
        {"[P.\"GONE\"]", false},
        {"not [P.\"LINE2\"]", true},
        {"[P.\"QTY\"] > 9", true}, // as numbers, not as text
        {"[P.\"CODE\"] < 12", true},
        {"[P.\"QTY\"] >= 12 and [P.\"QTY\"] <= 12", true},
        {"[P.\"QTY\"] <> 12 or [P.\"NAME\"] = 'O''BRIEN'", true},
        {"not ([P.\"QTY\"] = 12 and [P.\"LINE2\"] = '')", false},
        {"[P.\"NAME\"] = 'o''brien'", false}, // text compares exactly
        {"0", false},
        {"'false'", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engine.Condition(QLatin1String(c.condition)), c.holds) << c.condition;
    // A value holding an operator is a value, never part of the condition.
    engine.SetVariable(QStringLiteral("TRICK"), QStringLiteral("1 or 1 = 1"));
    EXPECT_FALSE(engine.Condition(QStringLiteral("[TRICK] = 'x'")));
    for (const char *bad : {"[P.\"QTY\"] >", "([P.\"QTY\"]", "'open", "[P.\"QTY\"] 12", "[NOSUCH]"})
        EXPECT_THROW(engine.Condition(QLatin1String(bad)), EReportLayout) << bad;
}

// Objects and bands print only while their condition holds; an empty line that closes up lets
// the lines below it move up, as an address without a second line should.
TEST_F(ReportBandsTest, ConditionalObjectsAndLinesThatCloseUp)
{
    TReportEngine engine(layoutOf(QStringLiteral(R"(
<report title="Address">
  <band type="MasterData" height="16" dataset="P">
    <text top="0" width="80" height="4">[P."NAME"]</text>
    <text top="4" width="80" height="4" collapse="true">[P."LINE2"]</text>
    <text top="8" width="80" height="4">[P."TOWN"]</text>
    <text top="12" width="80" height="4" print-if="[P.&quot;OWING&quot;] > 0">owes [P."OWING"]</text>
    <text left="100" top="0" width="30" height="4">[P."NAME"]</text>
  </band>
  <band type="Summary" height="5" print-if="[COUNT()] > 2"><text width="50" height="5">many</text></band>
</report>)")));
    engine.BindDataSet(QStringLiteral("P"),
                       &rows(QStringLiteral("select 'ANN' as NAME, 'FLAT 2' as LINE2, 'BONDI' as "
                                            "TOWN, 5 as OWING union all select 'BOB', '', "
                                            "'MANLY', 0")));
    std::vector<TRenderedPage> pages;
    engine.Run([&](const TRenderedPage &page) { pages.push_back(page); });
    ASSERT_EQ(pages.size(), 1u);
    QHash<QString, QRectF> at;
    QStringList texts;
    for (const TPrimitive &item : pages[0].items) {
        texts << item.text;
        at.insert(item.text, item.rect);
    }
    EXPECT_EQ(texts,
              (QStringList{"ANN", "FLAT 2", "BONDI", "owes 5", "ANN", "BOB", "MANLY", "BOB"}));
    EXPECT_NEAR(at["BONDI"].top() - at["ANN"].top(), 8, 1e-6);
    EXPECT_NEAR(at["MANLY"].top() - at["BOB"].top(), 4, 1e-6); // moved up into the gap
    // The band gave up the empty line's room: the second row starts 16 mm below the first.
    EXPECT_NEAR(at["BOB"].top() - at["ANN"].top(), 16, 1e-6);
}

// A label of a few millimetres: a group a label, its header repeated on every label its
// directions run onto, each label numbered within its script, the foot of every label showing
// the script printed on it. Directions of any length print whole, never clipped.
TEST_F(ReportBandsTest, LongDirectionsContinueOnLabelsThatRepeatThePatient)
{
    const TReportLayout layout = layoutOf(QStringLiteral(R"(
<report title="Label">
  <page width="89" height="36" left-margin="2" top-margin="2" right-margin="2" bottom-margin="2"/>
  <band type="GroupHeader" height="5" condition="[S.&quot;RX&quot;]" repeat="true" reset-page-numbers="true">
    <text width="60" height="5" size="9" bold="true">[S."PATIENT"]</text>
    <text left="60" width="25" height="5" size="7" align="right" print-if="[TotalPages#] > 1">label [Page#] of [TotalPages#]</text>
  </band>
  <band type="MasterData" height="5" dataset="S">
    <text width="85" height="5" size="10" bold="true" wrap="true" stretch="true">[S."DIRECTIONS"]</text>
  </band>
  <band type="PageFooter" height="6"><text width="85" height="5" size="7">Rx [S."RX"] [S."PATIENT"]</text></band>
</report>)"));
    const QString sentence = QStringLiteral("TAKE ONE TABLET TWICE A DAY WITH FOOD ");
    const TLayoutObject &directionsBox = layout.bands[1].objects[0];
    std::set<std::size_t> tried;
    for (int repeats = 1; tried.size() < 8 && repeats < 40; ++repeats) {
        const QString directions = sentence.repeated(repeats).trimmed();
        const TTextBlock block =
            LayoutText(directions, directionsBox.font, directionsBox.rect.width(), true, 0);
        const std::size_t lines = block.lines.size();
        if (!tried.insert(lines).second)
            continue;
        SCOPED_TRACE(lines);
        // What is left of the label under its header and above its foot.
        const auto perLabel = std::size_t((36 - 2 - 2 - 5 - 6) / block.lines[0].height);
        TReportEngine engine(layout);
        TZQuery &scripts = rows(QStringLiteral("select 4 as RX, 'JONES, ANN' as PATIENT, '%1' as "
                                               "DIRECTIONS union all select 5, 'SMITH, CHLOE', "
                                               "'ONE DAILY'")
                                    .arg(directions));
        engine.BindDataSet(QStringLiteral("S"), &scripts);
        std::vector<TRenderedPage> pages;
        engine.Run([&](const TRenderedPage &page) { pages.push_back(page); });
        ASSERT_GE(pages.size(), 2u);
        QString printed;
        int labelsOfFirst = 0;
        for (const TRenderedPage &page : pages) {
            QStringList texts;
            for (const TPrimitive &item : page.items) {
                if (item.kind != TPrimitive::Text)
                    continue;
                texts << item.text;
                for (const TTextLine &line : item.lines) {
                    // Inside the label's printable area: nothing clipped.
                    EXPECT_LE(item.rect.top() + line.top + line.height, 36 - 2 + 1e-6);
                    if (item.font.size == 10)
                        printed += line.text + QLatin1Char(' ');
                }
            }
            const QString all = texts.join(QLatin1Char('|'));
            const bool first = all.contains(QLatin1String("JONES"));
            EXPECT_NE(first, all.contains(QLatin1String("SMITH"))) << all.toStdString();
            EXPECT_TRUE(all.contains(first ? QLatin1String("Rx 4 JONES, ANN")
                                           : QLatin1String("Rx 5 SMITH, CHLOE")))
                << all.toStdString();
            labelsOfFirst += first ? 1 : 0;
        }
        EXPECT_EQ(printed.simplified(), (directions + QStringLiteral(" ONE DAILY")).simplified());
        EXPECT_EQ(labelsOfFirst, int((lines + perLabel - 1) / perLabel));
        if (labelsOfFirst == 2) {
            QStringList numbers;
            for (const TRenderedPage &page : pages)
                for (const TPrimitive &item : page.items)
                    if (item.text.startsWith(QLatin1String("label")))
                        numbers << item.text;
            EXPECT_EQ(numbers, (QStringList{"label 1 of 2", "label 2 of 2"}));
        }
    }
}

// The box the engine measured for a text is the box the PDF shows it in.
TEST_F(ReportBandsTest, TextIsMeasuredAsThePdfPaintsIt)
{
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (reader.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (const double size : {6.0, 8.0, 10.0, 14.0}) {
        SCOPED_TRACE(size);
        TReportEngine engine(
            layoutOf(QStringLiteral(R"(<report title="Box"><page width="89" height="200"/>
  <band type="ReportTitle" height="5"><text width="60" height="5" size="%1" wrap="true" stretch="true">[T]</text></band>
</report>)")
                         .arg(size)));
        engine.SetVariable(
            QStringLiteral("T"),
            QStringLiteral("TAKE ONE TABLET TWICE A DAY WITH FOOD FOR SEVEN DAYS THEN ONE TABLET "
                           "EACH MORNING UNTIL FINISHED. MAY CAUSE DROWSINESS."));
        std::vector<TRenderedPage> pages;
        engine.Run([&](const TRenderedPage &page) { pages.push_back(page); });
        const TPrimitive &text = pages.at(0).items.at(0);
        ASSERT_GE(text.lines.size(), 2u);
        const QString pdf = folder.filePath(QStringLiteral("box.pdf"));
        WriteReportPdf(engine, pdf);
        QProcess process;
        process.start(reader, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString html = QString::fromUtf8(process.readAllStandardOutput());
        static const QRegularExpression word(
            QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                           "yMax=\"([\\d.]+)\">([^<]*)<"));
        QRectF shown;
        QMap<int, QPair<QString, QRectF>> lines; // by the word's top, in tenths of a point
        for (const QRegularExpressionMatch &m : word.globalMatch(html)) {
            const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            shown = shown.united(box);
            auto &line = lines[qRound(box.top() * 10)];
            line.first += (line.first.isEmpty() ? QString() : QStringLiteral(" ")) + m.captured(5);
            line.second = line.second.united(box);
        }
        // Same lines, same breaks, each as wide as measured.
        constexpr double kPointsPerMm = 72 / 25.4;
        ASSERT_EQ(lines.size(), qsizetype(text.lines.size()));
        auto shownLine = lines.cbegin();
        for (const TTextLine &line : text.lines) {
            EXPECT_EQ(shownLine->first, line.text);
            const double width = line.width * kPointsPerMm;
            EXPECT_NEAR(shownLine->second.width(), width, width * 0.02) << line.text.toStdString();
            ++shownLine;
        }
        // Same box, within 2 %: the height of all lines and where they start, in points.
        const double height =
            (text.lines.back().top + text.lines.back().height - text.lines.front().top) *
            kPointsPerMm;
        EXPECT_NEAR(shown.height(), height, height * 0.02);
        EXPECT_NEAR(shown.top(), (text.rect.top() + text.lines.front().top) * kPointsPerMm,
                    height * 0.02);
    }
}

} // namespace
