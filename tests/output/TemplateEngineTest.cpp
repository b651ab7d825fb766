// Filling document templates from datasets: the piece scanner, loops over rows and groups,
// aggregates, how values are written into each kind of document, and malformed templates.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "output/FreeReporter.h"

#include <QFile>
#include <QLocale>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace corvane;
using corvane::test::TempDataFolder;

namespace {

class TemplateTest : public ::testing::Test
{
protected:
    TemplateTest()
    {
        // The C locale makes number and date text independent of the machine running the tests.
        // The destructor restores the system locale, so later tests are unaffected.
        QLocale::setDefault(QLocale::c());
        QFile(databasePath).open(QIODevice::WriteOnly); // an empty file is an empty database
        connection.open(databasePath);
        // The script is split on ';' and run one statement at a time, so no literal here may
        // contain a semicolon. The last statement has no trailing ';', so the split yields no
        // empty statement. GRP gives the runs A, A, B, C; QTY holds 1, 2, 4 and NULL; PRICE holds
        // 0.5, 1.25, NULL, 2; AMOUNT holds 2.10, 3.05, 1.00 and NULL.
        const QString script = QStringLiteral(
            "CREATE TABLE ITEMS (ID INTEGER, GRP VARCHAR(10), NAME VARCHAR(60), QTY INTEGER, "
            "PRICE DOUBLE, AMOUNT NUMERIC(10,2), SOLD DATETIME, NOTE BLOB);"
            "INSERT INTO ITEMS VALUES (1, 'A', 'n1', 1, 0.5, 2.10, '2024-03-05 14:07:09', NULL);"
            "INSERT INTO ITEMS VALUES (2, 'A', 'n2', 2, 1.25, 3.05, NULL, NULL);"
            "INSERT INTO ITEMS VALUES (3, 'B', 'n3', 4, NULL, 1.00, NULL, NULL);"
            "INSERT INTO ITEMS VALUES (4, 'C', 'n4', NULL, 2, NULL, NULL, NULL);"
            "CREATE TABLE EMPTY (ID INTEGER, NAME VARCHAR(10))");
        for (const QString &statement : script.split(QLatin1Char(';')))
            connection.exec(statement);
        items.Name = QStringLiteral("items");
        items.SetSQL(QStringLiteral("SELECT * FROM ITEMS ORDER BY ID"));
        items.Open();
        // The dataset is registered as "Empty", but templates refer to it as "empty", so the tests
        // below rely on dataset names matching regardless of case.
        empty.Name = QStringLiteral("Empty");
        empty.SetSQL(QStringLiteral("SELECT * FROM EMPTY"));
        empty.Open();
    }
    ~TemplateTest() override { QLocale::setDefault(QLocale::system()); }

    // The template written with real tags: {x} stands for backslash, "{", x, backslash, "}".
    static QByteArray tags(QByteArray text)
    {
        // Every brace is turned into a tag delimiter, so a test that needs a literal brace in its
        // template passes raw bytes instead of going through tags().
        text.replace("{", "\\{");
        text.replace("}", "\\}");
        return text;
    }

    QByteArray render(const QByteArray &templ, TDocType type = TDocType::dtHtml)
    {
        // Each call builds a new reporter with both datasets registered, and template errors
        // propagate to the caller as exceptions.
        TDbFreeReporter reporter;
        reporter.SetDocType(type);
        reporter.AddDataSet(&items);
        reporter.AddDataSet(&empty);
        reporter.SplitTemplate(templ);
        return reporter.Render();
    }

    TempDataFolder folder;
    QString databasePath = folder.filePath(QStringLiteral("items.db3"));
    SqliteConnection connection;
    TZQuery items{&connection};
    TZQuery empty{&connection};
};

TEST_F(TemplateTest, ScannerSplitsPiecesAndPairsLoops)
{
    struct Reporter : TFreeReporter
    {
        // Every value tag resolves to empty text, since this test inspects only how SplitTemplate
        // divides the template.
        void GetTagValue(const QByteArray &, QString &) override {}
    } reporter;
    reporter.SetDocType(TDocType::dtHtml);
    // The keywords are written in mixed case ("FOR", "End") to show that the scanner matches them
    // regardless of case.
    const QByteArray templ = tags("a{for items}b{FOR Empty}{x.Y}{End}{end}c");
    reporter.SplitTemplate(templ);
    const auto &pieces = reporter.Pieces();
    std::vector<TPieceKind> kinds;
    for (const TPiece &piece : pieces)
        kinds.push_back(piece.PieceKind);
    // A literal follows every tag, empty where the next tag follows at once.
    using K = TPieceKind;
    // The eleven pieces are: "a", the items loop, "b", the Empty loop, an empty literal, tag x.Y,
    // an empty literal, the inner end, an empty literal, the outer end, and "c".
    EXPECT_EQ(kinds, (std::vector<K>{K::pkNone, K::pkFor, K::pkNone, K::pkFor, K::pkNone,
                                     K::pkTag, K::pkNone, K::pkEnd, K::pkNone, K::pkEnd,
                                     K::pkNone}));
    EXPECT_EQ(pieces[1].Param, "items");
    EXPECT_EQ(pieces[3].Param, "Empty");
    EXPECT_EQ(pieces[5].Param, "x.Y");
    // iPairTag links each loop to its end in both directions: the outer loop at index 1 pairs with
    // the last end at 9, the inner loop at 3 with the end at 7. A value tag holds -1.
    EXPECT_EQ(pieces[1].iPairTag, 9);
    EXPECT_EQ(pieces[9].iPairTag, 1);
    EXPECT_EQ(pieces[3].iPairTag, 7);
    EXPECT_EQ(pieces[7].iPairTag, 3);
    EXPECT_EQ(pieces[5].iPairTag, -1);
    EXPECT_EQ(pieces[4].Len, 0);
    // The pieces cover the template end to end.
    qsizetype covered = 0;
    for (const TPiece &piece : pieces) {
        // Each piece starts where the previous one ended, and the lengths add up to the template's
        // size, so a tag's length includes its delimiters.
        EXPECT_EQ(piece.Pos, covered);
        covered += piece.Len;
    }
    EXPECT_EQ(covered, templ.size());
    // "format" is a value tag, not a loop: the fourth character must be a blank.
    reporter.SplitTemplate(tags("{format}{for\titems}{end}"));
    // The template starts with a tag, so piece 0 is an empty literal. The format tag is at 1 and
    // the loop at 3, which shows that a tab counts as the blank after "for".
    EXPECT_EQ(reporter.Pieces()[1].PieceKind, TPieceKind::pkTag);
    EXPECT_EQ(reporter.Pieces()[3].PieceKind, TPieceKind::pkFor);
}

TEST_F(TemplateTest, TemplateWithoutTagsIsCopiedByteForByte)
{
    // Bare braces are not tags, so RTF groups pass through. The explicit length and the appends
    // place a NUL byte and high bytes in the template, and the copy must keep them all.
    QByteArray binary("{\\rtf1 plain { text } \\par", 26);
    binary.append('\0');
    binary.append("\xff\x80\r\n", 4);
    EXPECT_EQ(render(binary, TDocType::dtRtf), binary);
    EXPECT_EQ(render(QByteArray()), QByteArray());
}

TEST_F(TemplateTest, LoopsWriteTheirBodyOncePerRow)
{
    EXPECT_EQ(render(tags("<{for items}{items.NAME};{end}>")), "<n1;n2;n3;n4;>");
    // An empty dataset writes the body zero times.
    EXPECT_EQ(render(tags("<{for empty}x{empty.NAME}{end}>")), "<>");
    // Nested loops over two datasets; the inner one starts again for each outer row.
    EXPECT_EQ(render(tags("{for items}{items.ID}{for empty}!{end}{end}")), "1234");
    // Two loops one after the other each start at the first row.
    EXPECT_EQ(render(tags("{for items}{items.ID}{end}|{for items}{items.ID}{end}")),
              "1234|1234");
}

TEST_F(TemplateTest, GroupLoopsRunOncePerRunOfEqualValues)
{
    // The group loop runs once for each run of equal GRP values in row order: A,A then B then C,
    // three runs. The inner loop and the aggregates see only the current run's rows. Group C's
    // only QTY is NULL, so its sum is written as empty text, not 0.
    EXPECT_EQ(render(tags("{for items.GRP}[{items.GRP}:{for items}{items.NAME},{end}"
                          "={sum(items.QTY)} n={count(items.*)}]{end}")),
              "[A:n1,n2,=3 n=2][B:n3,=4 n=1][C:n4,= n=1]");
    // Without an inner loop the body still runs once per group.
    EXPECT_EQ(render(tags("{for items.GRP}{items.GRP}{end}/{count(items.*)}")), "ABC/4");
}

TEST_F(TemplateTest, AggregatesCoverTheRowsTheLastLoopVisited)
{
    // The empty-bodied loop visits all four rows, so every aggregate written after it covers the
    // whole dataset.
    const QByteArray loop = tags("{for items}{end}");
    struct Case
    {
        const char *tag;
        const char *expected;
    };
    const Case cases[] = {
        {"{sum(items.QTY)}", "7"},
        {"{count(items.QTY)}", "3"}, // the null is not counted
        {"{count(items.*)}", "4"},
        {"{min(items.QTY)}", "1"},
        {"{max(items.QTY)}", "4"},
        // Whole numbers are averaged as real numbers: (1 + 2 + 4) / 3.
        {"{avg(items.QTY)}", "2.33333333333333"},
        {"{sum(items.PRICE)}", "3.75"},
        {"{avg(items.PRICE)}", "1.25"},
        {"{sum(items.AMOUNT)}", "6.15"},
        {"{avg(items.AMOUNT)}", "2.05"},
        {"{min(items.NAME)}", "n1"},
        {"{max(items.NAME)}", "n4"},
        {"{AVG(Items.qty)}", "2.33333333333333"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(render(loop + tags(c.tag)), c.expected) << c.tag;
    // The average of 1 and 2 is 1.5, not 1.
    EXPECT_EQ(render(tags("{for items.GRP}{for items}{end}{avg(items.QTY)};{end}")), "1.5;4;;");
}

TEST_F(TemplateTest, ValuesAreEscapedForTheirDocument)
{
    // The SQL doubles the single quote. The new name mixes markup characters, a brace pair around
    // a backslash, control character 1 and text beyond ASCII. Closing and reopening fetches the
    // changed row.
    connection.exec(QStringLiteral("UPDATE ITEMS SET NAME = '<b>&\"''{\\}' || char(1) || "
                                   "'é€😀' WHERE ID = 1"));
    items.Close();
    items.Open();
    const QByteArray templ = tags("<p title=\"{items.NAME}\">{items.NAME}</p>");
    // HTML and XML escape <, >, &, " and ' (the last as &#39;). They leave braces and the
    // backslash alone and drop control character 1, as its absence from this string shows.
    const QByteArray escaped = "&lt;b&gt;&amp;&quot;&#39;{\\}" + QString::fromUtf8("é€😀").toUtf8();
    EXPECT_EQ(render(templ, TDocType::dtHtml),
              "<p title=\"" + escaped + "\">" + escaped + "</p>");
    EXPECT_EQ(render(tags("<n>{items.NAME}</n>"), TDocType::dtXml), "<n>" + escaped + "</n>");
    // RTF: the control characters escaped, everything beyond ASCII as a Unicode escape.
    EXPECT_EQ(render(tags("{items.NAME}"), TDocType::dtRtf),
              "<b>&\"'\\{\\\\\\}\\'01\\u233?\\u8364?\\u-10179?\\u-8704?");
    // A brace typed in the template's text is left alone in HTML.
    EXPECT_EQ(render("{b}", TDocType::dtHtml), "{b}");
}

TEST_F(TemplateTest, FieldValuesAreFormattedForTheDocument)
{
    items.FieldByName(QStringLiteral("SOLD")).DisplayFormat = QStringLiteral("d/M/yy");
    // XML ignores the display format and writes the ISO form with milliseconds, while HTML follows
    // the format.
    EXPECT_EQ(render(tags("{items.SOLD}"), TDocType::dtXml), "2024-03-05T14:07:09.000");
    EXPECT_EQ(render(tags("{items.SOLD}"), TDocType::dtHtml), "5/3/24");
    // With no formats set, NUMERIC AMOUNT keeps two decimals, while QTY and PRICE use their plain
    // shortest form.
    EXPECT_EQ(render(tags("{items.AMOUNT}|{items.QTY}|{items.PRICE}"), TDocType::dtHtml),
              "2.10|1|0.5");
    // The version tag needs no dataset.
    EXPECT_EQ(render(tags("{version}"), TDocType::dtHtml), "3.0");
    // Numbers follow their display format, sums and averages too; XML keeps the plain number.
    items.FieldByName(QStringLiteral("PRICE")).DisplayFormat = QStringLiteral("#,##0.00");
    items.FieldByName(QStringLiteral("AMOUNT")).DisplayFormat = QStringLiteral("$0.00;($0.00)");
    items.FieldByName(QStringLiteral("QTY")).DisplayFormat = QStringLiteral("000");
    // "$0.00;($0.00)" uses its positive section for 2.10, and "000" pads 1 to 001.
    EXPECT_EQ(render(tags("{items.AMOUNT}|{items.QTY}|{items.PRICE}"), TDocType::dtHtml),
              "$2.10|001|0.50");
    EXPECT_EQ(render(tags("{items.AMOUNT}|{items.QTY}|{items.PRICE}"), TDocType::dtXml),
              "2.1|1|0.5");
    // Aggregates take the field's format: the QTY sum 7 becomes 007, and the AMOUNT average 2.05
    // becomes $2.05.
    EXPECT_EQ(
        render(tags("{for items}{end}{sum(items.QTY)}|{sum(items.PRICE)}|{avg(items.AMOUNT)}"),
               TDocType::dtHtml),
        "007|3.75|$2.05");
    items.First(); // the loop left the rows behind
    // The formats are cleared so that the handler below receives the plain text of QTY.
    items.FieldByName(QStringLiteral("PRICE")).DisplayFormat.clear();
    items.FieldByName(QStringLiteral("AMOUNT")).DisplayFormat.clear();
    items.FieldByName(QStringLiteral("QTY")).DisplayFormat.clear();
    // A field with a text handler of its own is written as the handler says.
    items.FieldByName(QStringLiteral("QTY")).OnGetText = [](TField &, QString &text, bool) {
        text = QStringLiteral("qty ") + text;
    };
    EXPECT_EQ(render(tags("{items.QTY}")), "qty 1");
}

// Dates and times are summed as days since 30 December 1899 (a time as the part of a day it
// is), and written like the field: the hours of a roster add up.
TEST_F(TemplateTest, DatesAndTimesAreSummedAsDays)
{
    // The times add to 1:30:00 + 2:15:30 = 3:45:30, and their average is 1:52:45. The count is 2
    // because row 3 is NULL. The two day counts added together land over a century later. Their
    // average is the first day plus half a day, which the day-only format shows as the first day.
    connection.exec(QStringLiteral("CREATE TABLE SHIFTS (ID INTEGER, D DATE, T TIME)"));
    connection.exec(QStringLiteral("INSERT INTO SHIFTS VALUES (1, '2024-01-01', '01:30:00')"));
    connection.exec(QStringLiteral("INSERT INTO SHIFTS VALUES (2, '2024-01-02', '02:15:30')"));
    connection.exec(QStringLiteral("INSERT INTO SHIFTS VALUES (3, NULL, NULL)"));
    TZQuery shifts{&connection};
    shifts.Name = QStringLiteral("shifts");
    shifts.SetSQL(QStringLiteral("SELECT * FROM SHIFTS ORDER BY ID"));
    shifts.Open();
    shifts.FieldByName(QStringLiteral("D")).DisplayFormat = QStringLiteral("yyyy-MM-dd");
    shifts.FieldByName(QStringLiteral("T")).DisplayFormat = QStringLiteral("HH:mm:ss");
    // A separate reporter is needed, since render registers only items and empty.
    TDbFreeReporter reporter;
    reporter.SetDocType(TDocType::dtHtml);
    reporter.AddDataSet(&shifts);
    reporter.SplitTemplate(tags("{for shifts}{end}{sum(shifts.T)}|{avg(shifts.T)}|"
                                "{sum(shifts.D)}|{avg(shifts.D)}|{count(shifts.T)}"));
    EXPECT_EQ(reporter.Render(), "03:45:30|01:52:45|2148-01-04|2024-01-01|2");
}

TEST_F(TemplateTest, RtfFormattingInsideATagMovesBehindTheValue)
{
    // The author made part of the tag bold: the tag still names the field, and the bold
    // switch takes effect after the value.
    const QByteArray templ = "{\\rtf1 X\\{items.\\b NAME\\}Y \\'e9\\{ver\\'73ion\\}}";
    EXPECT_EQ(render(templ, TDocType::dtRtf), "{\\rtf1 Xn1\\b Y \\'e93.0}");
}

// A sum reaching the 64-bit limit is written; one step past it is refused naming the field,
// in either direction, instead of wrapping around to a wrong total.
TEST_F(TemplateTest, IntegerSumsPastTheLimitAreRefusedNamingTheField)
{
    const qint64 largest = std::numeric_limits<qint64>::max();
    const qint64 smallest = std::numeric_limits<qint64>::min();
    struct Case
    {
        qint64 first, second;
        const char *sum; // nullptr: refused
    };
    // largest - 1 + 1 reaches the limit exactly, and adding 1 to largest passes it. smallest + 1 -
    // 1 reaches the lower limit, and smallest - 1 passes it. largest + smallest is -1, because
    // values of opposite sign cannot overflow.
    const Case cases[] = {
        {largest - 1, 1, "9223372036854775807"},
        {largest, 1, nullptr},
        {smallest + 1, -1, "-9223372036854775808"},
        {smallest, -1, nullptr},
        {largest, smallest, "-1"},
    };
    connection.exec(QStringLiteral("CREATE TABLE BIG (N INTEGER)"));
    TZQuery big{&connection};
    big.Name = QStringLiteral("big");
    // ORDER BY ROWID returns the two values in the order they were inserted.
    big.SetSQL(QStringLiteral("SELECT N FROM BIG ORDER BY ROWID"));
    for (const Case &c : cases) {
        // The table is emptied and the query reopened for each case, so the sum only ever sees
        // that case's two values.
        connection.exec(QStringLiteral("DELETE FROM BIG"));
        connection.exec(
            QStringLiteral("INSERT INTO BIG VALUES (%1), (%2)").arg(c.first).arg(c.second));
        big.Close();
        big.Open();
        TDbFreeReporter reporter;
        reporter.AddDataSet(&big);
        reporter.SplitTemplate(tags("{for big}{end}{sum(big.N)}"));
        const QString label = QStringLiteral("%1 + %2").arg(c.first).arg(c.second);
        if (c.sum) {
            EXPECT_EQ(reporter.Render(), c.sum) << label.toStdString();
            continue;
        }
        try {
            reporter.Render();
            ADD_FAILURE() << "no error for " << label.toStdString();
        } catch (const TDbReporterException &error) {
            // The refusal must name both the field and its dataset.
            EXPECT_TRUE(error.message().contains(QLatin1String("\"N\" of dataset \"big\"")))
                << error.message().toStdString();
        }
    }
}

// Characters XML cannot hold are dropped from the values, so the filled document is still
// read by an XML reader; a character beyond the 16-bit range stays whole.
TEST_F(TemplateTest, XmlValuesLeaveOutWhatXmlForbids)
{
    // The value holds the noncharacters U+FFFE and U+FFFF, the controls 0x01 and 0x1F, a lone high
    // surrogate before "c", a lone low surrogate, a valid surrogate pair (the emoji), a tab and
    // markup characters, and a high surrogate left dangling at the end. Only the pair, the tab and
    // the markup survive, the markup escaped.
    const QString forbidden = QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b") +
                              QChar(0xFFFF) + QChar(0x01) + QChar(0x1F) + QChar(0xD800) +
                              QStringLiteral("c") + QChar(0xDC00) + QString::fromUtf8("😀") +
                              QStringLiteral("\t<&>") + QChar(0xD83D);
    TDbFreeReporter reporter;
    reporter.SetDocType(TDocType::dtXml);
    // The handler claims every tag by returning true and gives each one the same value.
    reporter.OnGetCustomTagValue = [&forbidden](const QByteArray &, QString &value) {
        value = forbidden;
        return true;
    };
    reporter.SplitTemplate(tags("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                "<doc><v>{X}</v><w x=\"{X}\"/></doc>"));
    const QByteArray document = reporter.Render();
    const QString expected =
        QStringLiteral("abc") + QString::fromUtf8("😀") + QStringLiteral("\t<&>");
    QXmlStreamReader xml(document);
    QString text, attribute;
    while (!xml.atEnd()) {
        xml.readNext();
        // The document is read back with an XML parser, keeping the element text of v and the
        // attribute x of w.
        if (xml.isStartElement() && xml.name() == QLatin1String("v"))
            text = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QLatin1String("w"))
            attribute = xml.attributes().value(QLatin1String("x")).toString();
    }
    // The parser is checked only after the whole document has been read, so an error anywhere is
    // caught.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n"
                                 << document.toStdString();
    EXPECT_EQ(text, expected);
    // An attribute value's tab is read back as a blank, as XML normalises it.
    EXPECT_EQ(attribute, QStringLiteral("abc") + QString::fromUtf8("😀") + QStringLiteral(" <&>"));
}

TEST_F(TemplateTest, CustomTagsAreAskedOfTheHandler)
{
    TDbFreeReporter reporter;
    reporter.SetDocType(TDocType::dtHtml);
    reporter.AddDataSet(&items);
    reporter.OnGetCustomTagValue = [](const QByteArray &tag, QString &value) {
        // Returning false hands the tag back to the reporter. items.NOSUCH therefore still fails
        // and the whole render throws, even though LongDate was resolved.
        if (tag.toUpper() != "LONGDATE")
            return false;
        value = QStringLiteral("1 <May>");
        return true;
    };
    reporter.SplitTemplate(tags("{LongDate} {items.NOSUCH}"));
    EXPECT_THROW(reporter.Render(), TDbReporterException);
    reporter.SplitTemplate(tags("{LongDate}"));
    // The handler's value is escaped for HTML like any field value.
    EXPECT_EQ(reporter.Render(), "1 &lt;May&gt;");
}

TEST_F(TemplateTest, MalformedTemplatesAreRefusedNamingThePlace)
{
    struct Case
    {
        const char *templ;
        const char *message;
    };
    const Case cases[] = {
        {"ok\n  {end}", "There is not corresponding {for} tag for a founded {end} tag."},
        {"ok\n  {for items}x", "Can't find a closing {end} for a {for} tag."},
        {"ok\n  \\{items.NAME", "Can't find a closing bracket \"}\". Check template!"},
        {"ok\n  {for nosuch}{end}", "Can't find dataset \"nosuch\"."},
        {"ok\n  {for items.NOSUCH}{end}", "Can't find dataset field \"items.NOSUCH\"."},
        {"ok\n  {items.NOSUCH}", "Can't evaluate tag \"items.NOSUCH\"."},
        {"ok\n  {nosuch.NAME}", "Can't find dataset \"nosuch\"."},
        {"ok\n  {sum(items.QTY)}",
         "Aggregate \"sum(items.QTY)\" can't be evaluated because\nthere is not any cycle for "
         "dataset \"items\"."},
        {"ok\n  {sum(items.NOTE)}", "Aggregate"},
        {"ok\n  {}", "Can't evaluate tag \"\"."},
    };
    for (const Case &c : cases) {
        QByteArray templ(c.templ);
        // The unclosed tag is already written with its backslash, and passing it through tags()
        // would double that backslash.
        if (!templ.contains("\\{"))
            templ = tags(templ);
        try {
            render(templ);
            ADD_FAILURE() << "no error for " << c.templ;
        } catch (const TReporterException &error) {
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(c.message)))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QLatin1String("line 2, column 3")))
                << error.message().toStdString();
        }
    }
    // A closed dataset must be refused with a database reporter error instead of being read.
    items.Close();
    try {
        render(tags("{for items}{end}"));
        ADD_FAILURE() << "a closed dataset was read";
    } catch (const TDbReporterException &error) {
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Can't retrieve data from closed dataset \"items\"")));
    }
}

TEST_F(TemplateTest, CreateReportWritesNothingWhenTheTemplateFails)
{
    const QString good = folder.filePath(QStringLiteral("good.htm"));
    const QString bad = folder.filePath(QStringLiteral("bad.xml"));
    const QString output = folder.filePath(QStringLiteral("out.htm"));
    QFile(good).open(QIODevice::WriteOnly);
    {
        QFile file(good);
        file.open(QIODevice::WriteOnly);
        file.write(tags("{for items}{items.ID}{end}"));
        QFile other(bad);
        other.open(QIODevice::WriteOnly);
        other.write(tags("{for items}{items.NOSUCH}{end}"));
    }
    TDbFreeReporter reporter;
    reporter.AddDataSet(&items);
    reporter.CreateReport(good, output);
    // The document type is taken from the template's extension: .htm gives HTML here, and .xml
    // gives XML below.
    EXPECT_EQ(reporter.DocType(), TDocType::dtHtml);
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "1234");
    written.close();

    const QString second = folder.filePath(QStringLiteral("second.xml"));
    TDbFreeReporter failing;
    failing.AddDataSet(&items);
    EXPECT_THROW(failing.CreateReport(bad, second), TDbReporterException);
    EXPECT_EQ(failing.DocType(), TDocType::dtXml);
    // The template fails partway through, and no output file may be created at all.
    EXPECT_FALSE(QFile::exists(second));
}

// Random and cut-off templates never crash the scanner or the writer, and never hang: each
// either fills or is refused with a template error.
TEST_F(TemplateTest, RandomAndTruncatedTemplatesNeverCrash)
{
    // The valid template mixes a group loop, an inner loop, aggregates, an RTF group, an
    // empty-dataset loop and the version tag.
    const QByteArray valid =
        "{\\rtf1 " + tags("{for items.GRP}{items.GRP}{for items}{items.NAME}") + "{\\b x}" +
        tags("{end}{sum(items.QTY)}{avg(items.PRICE)}{end}{count(items.*)}{for empty}"
             "{empty.ID}{end}{version}") +
        "}";
    const std::vector<QByteArray> tokens{
        "\\{", "\\}", "for items", "for items.GRP", "for empty", "end", "items.NAME",
        "sum(items.QTY)", "count(items.*)", "avg(", ")", "\\", "{", "}", "\\'e9", "\\'",
        "\\b ", "\n", "for", "FOR\titems", "items.", ".", "x", "\x01", "\xff"};
    // A fixed seed makes every run produce the same templates, so a failure can be reproduced.
    std::mt19937 random(20240305);
    int filled = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray templ;
        if (round % 3 == 0) {
            // Every third round cuts the valid template at a random length from 0 to its full
            // size, so both ends are possible.
            templ = valid.left(qsizetype(random() % std::uint32_t(valid.size() + 1)));
        } else {
            const int count = int(random() % 40);
            for (int i = 0; i < count; ++i) {
                // About one element in eight is a random byte, and the rest are tokens chosen to
                // form tags, unbalanced brackets and RTF escapes.
                if (random() % 8 == 0)
                    templ += char(random() % 256);
                else
                    templ += tokens[random() % tokens.size()];
            }
        }
        const TDocType type = round % 2 ? TDocType::dtRtf : TDocType::dtHtml;
        // Only template errors are caught here, so any other exception still fails the test.
        try {
            render(templ, type);
            ++filled;
        } catch (const TReporterException &) {
            ++refused;
        }
    }
    // Both outcomes must occur, showing that the generated templates reach both the filling path
    // and the refusal path.
    EXPECT_GT(filled, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(render(valid, TDocType::dtRtf).size() > 0, true);
}

TEST_F(TemplateTest, DeeplyNestedLoopsAreRefused)
{
    // 100000 loops are opened and then closed. A nesting depth this large must be refused with a
    // template error instead of being filled.
    QByteArray templ;
    for (int i = 0; i < 100000; ++i)
        templ += "\\{for items\\}";
    for (int i = 0; i < 100000; ++i)
        templ += "\\{end\\}";
    EXPECT_THROW(render(templ), TReporterException);
}

} // namespace
