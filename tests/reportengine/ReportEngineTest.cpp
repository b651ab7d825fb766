// The report engine's layout stage: a layout file run over bound datasets into pages of
// positioned text and shapes, then written as PDF. No screen is needed.
#include "common/TestDatabase.h"
#include "reportengine/LayoutFromText.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "reportengine/ReportEngine.h"
#include "reportengine/ReportErrors.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::layoutOf;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// Each case is a layout text that layoutOf must refuse with EReportLayout, and the message must
// contain the given reason as a substring, so rewording an error message can break this test.
TEST(ReportLayoutTest, BadFilesAreRefusedWithTheirReason)
{
    const struct
    {
        const char *xml;
        const char *reason;
    } cases[] = {
        {"<report><page", "line"},
        {"<notareport/>", "<report>"},
        {"<report><band type='Sideways'/></report>", "unknown band"},
        {"<report><band type='MasterData'/></report>", "needs a dataset"},
        {"<report><band type='Summary'><video/></band></report>", "unknown element"},
        {"<report><text>loose</text></report>", "outside a band"},
        {"<report><page width='1e9'/></report>", "width"},
        {"<report><page width='abc'/></report>", "width"},
        {"<report><page width='50' height='50' left-margin='25' right-margin='25'/></report>",
         "margins"},
        {"<report><band type='Summary'><band type='Summary'/></band></report>", "inside a band"},
    };
    for (const auto &c : cases) {
        // SCOPED_TRACE adds the offending layout text to any failure inside this iteration, so a
        // failure shows which case it came from.
        SCOPED_TRACE(c.xml);
        try {
            layoutOf(QString::fromUtf8(c.xml));
            // Reached only when layoutOf returned normally, which for these inputs counts as a
            // failure; any exception other than EReportLayout escapes the loop and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const EReportLayout &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.reason)))
                << error.message().toStdString();
        }
    }
}

// Tens of thousands of bands are a damaged or hostile file: refused at the cap, quickly.
TEST(ReportLayoutTest, ManyBandsAreRefusedAtTheCap)
{
    QString xml = QStringLiteral("<report>");
    // 50000 bands is ten times the 5000 cap that the expected message names, so the refusal must
    // come from the cap and not from some other limit.
    for (int i = 0; i < 50000; ++i)
        xml += QStringLiteral("<band type='Summary' height='1'/>");
    xml += QStringLiteral("</report>");
    try {
        layoutOf(xml);
        ADD_FAILURE() << "accepted";
    } catch (const EReportLayout &error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("more than 5000 bands")))
            << error.message().toStdString();
    }
}

class ReportEngineTest : public ::testing::Test
{
protected:
    // Opens the copied demo database and sorts the query by surname, so rows with the same surname
    // are adjacent for any group keyed on surname.
    ReportEngineTest()
    {
        connection.open(path);
        patients.SetConnection(&connection);
        patients.SetSQL(QStringLiteral("select SURNAME, FIRSTNAME, PATIENT_ID from PATIENTS "
                                       "order by SURNAME, FIRSTNAME"));
        patients.Open();
    }

    // Every page as its texts in the order laid out, and the lowest point reached.
    std::vector<QStringList> run(TReportEngine &engine, double *lowest = nullptr)
    {
        // Run calls the callback once per finished page, so the vector ends up with one entry per
        // page, in page order.
        std::vector<QStringList> pages;
        engine.Run([&](const TRenderedPage &page) {
            QStringList texts;
            for (const TPrimitive &item : page.items) {
                if (item.kind == TPrimitive::Text)
                    texts << item.text;
                // lowest is only raised by std::max, so the caller must start it at a value no
                // higher than any item's bottom, such as zero.
                if (lowest)
                    *lowest = std::max(*lowest, item.rect.bottom());
            }
            pages.push_back(texts);
        });
        return pages;
    }

    // Members are initialised in declaration order, so folder must come before path, which uses
    // folder.filePath, and connection before patients; destruction runs in reverse, so the query
    // goes before its connection.
    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqliteConnection connection;
    TZQuery patients;
};

// Title once, a page header and footer on every page with "page x of y", a group per surname
// with its header and footer around its rows, rows flowing onto as many pages as they need.
TEST_F(ReportEngineTest, BandsGroupsAndPagesOfTheWholeList)
{
    TReportEngine engine(layoutOf(QStringLiteral(R"(
<report title="Patients">
  <page width="210" height="100" left-margin="10" top-margin="10" right-margin="10" bottom-margin="10"/>
  <band type="ReportTitle" height="8"><text width="190" height="8" size="14" bold="true">Patient list</text></band>
  <band type="PageHeader" height="6"><text width="190" height="6">Name</text></band>
  <band type="GroupHeader" height="5" condition="[P.&quot;SURNAME&quot;]"><text width="100" height="5">Family [P."SURNAME"]</text></band>
  <band type="MasterData" height="5" dataset="P"><text left="10" width="100" height="5">[P."FIRSTNAME"]</text></band>
  <band type="GroupFooter" height="5"><line width="190"/></band>
  <band type="PageFooter" height="6"><text width="190" height="6" align="right">Page [Page#] of [TotalPages#]</text></band>
  <band type="Summary" height="6"><text width="190" height="6">[COUNTED] patients</text></band>
</report>)")));
    engine.BindDataSet(QStringLiteral("P"), &patients);
    // The layout writes the name as [COUNTED], and the check on the Summary text below depends on
    // that lookup ignoring letter case.
    engine.SetVariable(QStringLiteral("Counted"), patients.RecordCount());
    double lowest = 0;
    const std::vector<QStringList> pages = run(engine, &lowest);

    const int total = int(pages.size());
    ASSERT_GT(total, 1);
    // The page is 100 high with a bottom margin of 10, so no item may end below 90, allowing a
    // 1e-6 rounding tolerance.
    EXPECT_LE(lowest, 100 - 10 + 1e-6); // nothing below the bottom margin
    // Expected counts are read from the same database file through a separate SqlFile, independent
    // of the engine and the query.
    SqlFile db(path);
    int rows = 0, groups = 0;
    for (int p = 0; p < total; ++p) {
        const QStringList &texts = pages[std::size_t(p)];
        EXPECT_EQ(texts.count(QStringLiteral("Patient list")), p == 0 ? 1 : 0);
        // On the first page the title text comes first, so the page header is at index 1; on every
        // other page it is at index 0.
        EXPECT_EQ(texts.value(p == 0 ? 1 : 0), QStringLiteral("Name")); // header under the title
        // The page footer is expected to be the last text, or the one before it when another text
        // follows; for page 2 of 3 it must read "Page 2 of 3".
        EXPECT_EQ(texts.last().startsWith(QLatin1String("Page")) ? texts.last()
                                                                 : texts.value(texts.size() - 2),
                  QStringLiteral("Page %1 of %2").arg(p + 1).arg(total));
        for (const QString &text : texts) {
            groups += text.startsWith(QLatin1String("Family ")) ? 1 : 0;
            // A text counts as a detail row when some patient has it as a first name and it is not
            // a group header; single quotes are doubled so that a name such as O'Neil stays a
            // valid SQL literal.
            rows += db.integer(QStringLiteral("select count(*) from PATIENTS where FIRSTNAME = "
                                              "'%1'")
                                   .arg(QString(text).replace('\'', "''"))) > 0 &&
                            !text.startsWith(QLatin1String("Family"))
                        ? 1
                        : 0;
        }
    }
    // One "Family" header per distinct surname shows that each group is started exactly once, even
    // when its rows run across a page break.
    EXPECT_EQ(groups, db.integer(QStringLiteral("select count(distinct SURNAME) from PATIENTS")));
    EXPECT_EQ(rows, db.integer(QStringLiteral("select count(*) from PATIENTS")));
    EXPECT_TRUE(pages.back().contains(QStringLiteral("%1 patients").arg(rows)));
    // Running the report moves through the bound query, but the engine must leave the cursor back
    // on the first record.
    EXPECT_EQ(patients.RecNo(), 1); // the list's cursor is where it was
}

TEST_F(ReportEngineTest, StretchingTextFormatsAndUnknownNames)
{
    const QString longText = QStringLiteral("word ").repeated(200);
    TReportEngine engine(layoutOf(QStringLiteral(R"(
<report title="Stretch">
  <page width="100" height="200"/>
  <band type="ReportTitle" height="5"><text width="80" height="5" wrap="true" stretch="true">[LONG]</text></band>
  <band type="Summary" height="5"><text width="80" height="5">after</text></band>
</report>)")));
    engine.SetVariable(QStringLiteral("LONG"), longText);
    std::vector<TRenderedPage> pages;
    engine.Run([&](const TRenderedPage &page) { pages.push_back(page); });
    ASSERT_EQ(pages.size(), 1u);
    // The page holds exactly two primitives here, the stretched title text first and the Summary
    // text second.
    const TPrimitive &stretched = pages[0].items[0];
    const TPrimitive &after = pages[0].items[1];
    EXPECT_GT(stretched.rect.height(), 20);
    // The Summary must begin at or below the stretched text's bottom, which means the band's
    // height grew with its content.
    EXPECT_GE(after.rect.top(), stretched.rect.bottom() - 1e-6); // pushed down, not overlapped

    engine.BindDataSet(QStringLiteral("P"), &patients);
    // Field references work with or without quotes around the field name, and text outside the
    // brackets, here the slash, is kept as written.
    EXPECT_EQ(engine.Evaluate(QStringLiteral("[P.\"PATIENT_ID\"]/[P.SURNAME]")),
              patients.FieldByName(QStringLiteral("PATIENT_ID")).AsString() + QLatin1Char('/') +
                  patients.FieldByName(QStringLiteral("SURNAME")).AsString());
    // An unknown field, a dataset that was never bound and an unknown variable each raise
    // EReportLayout rather than producing empty text.
    EXPECT_THROW(engine.Evaluate(QStringLiteral("[P.\"NOSUCH\"]")), EReportLayout);
    EXPECT_THROW(engine.Evaluate(QStringLiteral("[Q.\"SURNAME\"]")), EReportLayout);
    EXPECT_THROW(engine.Evaluate(QStringLiteral("[NOSUCH]")), EReportLayout);

    TZQuery values(&connection);
    // Sums worked out in a statement leave floating-point residues.
    values.SetSQL(QStringLiteral("select 1234.5 as AMOUNT, '2026-03-04' as DAY, 2.345 as RATE, "
                                 "24.74 - 5 + 1.97 as CHARGE, 0.1 + 0.2 - 0.3 as ZERO"));
    values.Open();
    engine.BindDataSet(QStringLiteral("V"), &values);
    const struct
    {
        const char *expression;
        const char *format;
        const char *expected;
    } formats[] = {
        {"[V.\"AMOUNT\"]", "currency", "1234.50"}, {"[V.\"CHARGE\"]", "currency", "21.71"},
        {"[V.\"ZERO\"]", "currency", "0.00"},      {"[V.\"RATE\"]", "number:1", "2.3"},
        {"[V.\"DAY\"]", "date", "04/03/2026"},     {"[V.\"DAY\"]", "date:yyyy MMM d", "2026 Mar 4"},
    };
    // currency gives two decimals, so the residues round away: 24.74 - 5 + 1.97 prints 21.71 and
    // 0.1 + 0.2 - 0.3 prints 0.00; number:1 turns 2.345 into 2.3; plain date puts the day first,
    // and a date: suffix supplies its own pattern.
    for (const auto &f : formats)
        EXPECT_EQ(engine.Evaluate(QLatin1String(f.expression), QLatin1String(f.format)),
                  QLatin1String(f.expected))
            << f.expression << " " << f.format;
    // A currency format on a date names the report and the field, not only the value.
    try {
        engine.Evaluate(QStringLiteral("[V.\"DAY\"]"), QStringLiteral("currency"));
        ADD_FAILURE() << "a date was formatted as an amount";
    } catch (const EReportLayout &error) {
        // The message names the report title, the dataset and field, the raw value and the format
        // that was requested.
        EXPECT_EQ(error.message(), QStringLiteral("Report Stretch: the field V.DAY holds "
                                                  "\"2026-03-04\", which is not an amount for "
                                                  "the format currency"));
    }
}

// The PDF holds one page for every laid-out page, each of the paper's size.
TEST_F(ReportEngineTest, PdfHasEveryPage)
{
    TReportEngine engine(layoutOf(QStringLiteral(R"(
<report title="Names">
  <page width="148" height="105" orientation="landscape"/>
  <band type="MasterData" height="12" dataset="P"><text width="100" height="12" frame="true">[P."SURNAME"], [P."FIRSTNAME"]</text></band>
</report>)")));
    engine.BindDataSet(QStringLiteral("P"), &patients);
    const QString pdf = folder.filePath(QStringLiteral("names.pdf"));
    // WriteReportPdf returns the number of pages it wrote, which is checked against the page
    // objects found in the file.
    const int pages = WriteReportPdf(engine, pdf);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The trailing newline, carriage return or space keeps "/Type /Pages", the page tree node,
    // from being counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page "),
              pages);
    EXPECT_GT(pages, 1);
}

} // namespace

namespace {

// Where a page has ink: the bounding box of its dark pixels, and the rows that hold any.
struct Ink
{
    // Smallest rectangle covering every dark pixel; it stays empty when the image has no ink.
    QRect box;
    // Number of pixel rows that hold at least one dark pixel.
    int rows = 0;
};

Ink inkOf(const QImage &image)
{
    Ink ink;
    // Gray levels below 128 count as ink, so dark text and frames are found whatever their colour
    // on a white page.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *line = gray.constScanLine(y);
        bool any = false;
        for (int x = 0; x < gray.width(); ++x)
            if (line[x] < 128) {
                // United with an empty rectangle, QRect returns the other operand, so the first
                // dark pixel starts the box.
                ink.box = ink.box.united(QRect(x, y, 1, 1));
                any = true;
            }
        ink.rows += any ? 1 : 0;
    }
    return ink;
}

// What the preview paints and what the PDF holds are the same page: the PDF, rasterised by
// poppler, puts its ink where the preview's image does.
TEST_F(ReportEngineTest, PreviewAndPdfShowTheSamePage)
{
    // findExecutable searches PATH; without pdftoppm the test is skipped rather than failed.
    const QString rasteriser = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (rasteriser.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    TReportEngine engine(layoutOf(QStringLiteral(R"(
<report title="Same">
  <page width="100" height="80" left-margin="8" top-margin="8" right-margin="8" bottom-margin="8"/>
  <band type="ReportTitle" height="12"><text width="84" height="10" size="16" bold="true" align="center">Same page</text></band>
  <band type="MasterData" height="6" dataset="P"><text width="60" height="6" size="11">[P."SURNAME"]</text><rect left="62" top="1" width="20" height="4"/></band>
</report>)")));
    engine.BindDataSet(QStringLiteral("P"), &patients);
    std::vector<TRenderedPage> pages;
    engine.Run([&](const TRenderedPage &page) { pages.push_back(page); });
    ASSERT_FALSE(pages.empty());

    constexpr int dpi = 100;
    // Page size in millimetres times dpi/25.4 gives pixels: 100 × 80 mm at 100 dpi is 393.7 ×
    // 314.96, which toSize rounds to 394 × 315.
    QImage preview((pages[0].size * dpi / 25.4).toSize(), QImage::Format_RGB32);
    // 100 dpi is about 3937 dots per metre, so the painter scales fonts to the same resolution
    // pdftoppm uses.
    preview.setDotsPerMeterX(qRound(dpi / 0.0254));
    preview.setDotsPerMeterY(qRound(dpi / 0.0254));
    preview.fill(Qt::white);
    {
        QPainter painter(&preview);
        PaintReportPage(painter, pages[0]);
    }
    const QString pdf = folder.filePath(QStringLiteral("same.pdf"));
    WriteReportPdf(engine, pdf);
    const QString prefix = folder.filePath(QStringLiteral("same"));
    // -f 1 -l 1 renders only the first page, writing a PNG named after the prefix plus the page
    // number.
    ASSERT_EQ(QProcess::execute(rasteriser,
                                {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                 QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                 QStringLiteral("-png"), pdf, prefix}),
              0);
    QImage printed(prefix + QStringLiteral("-1.png"));
    // pdftoppm may zero-pad the page number in the file name, so the padded name is tried when the
    // plain one is absent.
    if (printed.isNull())
        printed.load(prefix + QStringLiteral("-01.png"));
    ASSERT_FALSE(printed.isNull());
    // Both images come from the same millimetre size at the same dpi, so they may differ by at
    // most one pixel from rounding.
    EXPECT_LE(std::abs(printed.width() - preview.width()), 1);
    EXPECT_LE(std::abs(printed.height() - preview.height()), 1);
    const Ink a = inkOf(preview), b = inkOf(printed);
    ASSERT_FALSE(a.box.isEmpty());
    // Each edge of the ink box may shift by up to 2 pixels, about 0.5 mm at 100 dpi, to allow for
    // the two renderers' antialiasing.
    EXPECT_LE(std::abs(a.box.left() - b.box.left()), 2);
    EXPECT_LE(std::abs(a.box.top() - b.box.top()), 2);
    EXPECT_LE(std::abs(a.box.right() - b.box.right()), 2);
    EXPECT_LE(std::abs(a.box.bottom() - b.box.bottom()), 2);
    // Inked rows may differ by a tenth plus 2: with 200 rows in the preview, the PDF may show 178
    // to 222.
    EXPECT_LE(std::abs(a.rows - b.rows), a.rows / 10 + 2);
}

} // namespace
