// Barcodes drawn as vectors and pictures taken from a blob field or a file of the report folder.
#include "common/TestDatabase.h"
#include "reportengine/LayoutFromText.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "platform/AppFolders.h"
#include "reportengine/Barcode.h"
#include "reportengine/ReportEngine.h"
#include "reportengine/ReportErrors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::layoutOf;
using corvane::test::TempDataFolder;

namespace {

// A one-page report with one object in its title band, at (10, 10) + (left, top) on the page.
TReportLayout titleLayout(const QString &object)
{
    // The page is 150 by 100 with a 60-high title band; the object's XML is dropped into that band
    // through %1, so each test supplies only the one element it checks.
    return layoutOf(QStringLiteral(R"(<report title="Codes"><page width="150" height="100"/>
<band type="ReportTitle" height="60">%1</band></report>)")
                        .arg(object));
}

// Runs the whole report and keeps every page it renders, then returns the first one, or a default
// page when none came out. An exception thrown while rendering is not caught here and reaches the
// caller, which messageOf relies on.
TRenderedPage firstPage(TReportEngine &engine)
{
    std::vector<TRenderedPage> pages;
    engine.Run([&](const TRenderedPage &page) { pages.push_back(page); });
    return pages.empty() ? TRenderedPage{} : pages.front();
}

// Returns the message of an EReportLayout thrown while rendering, or an empty string when the
// report renders; exceptions of any other type pass through.
QString messageOf(TReportEngine &engine)
{
    try {
        firstPage(engine);
    } catch (const EReportLayout &error) {
        return error.message();
    }
    return {};
}

// The pointers point into page.items, so they stay valid only while the page they came from is
// alive. In these tests that page is a local copy.
std::vector<const TPrimitive *> itemsOf(const TRenderedPage &page, TPrimitive::Kind kind)
{
    std::vector<const TPrimitive *> found;
    for (const TPrimitive &item : page.items)
        if (item.kind == kind)
            found.push_back(&item);
    return found;
}

// The slack of 1e-6 absorbs floating-point rounding in path bounds that touch the box's edge
// exactly.
bool within(const QRectF &inner, const QRectF &outer)
{
    constexpr double slack = 1e-6;
    return inner.left() >= outer.left() - slack && inner.top() >= outer.top() - slack &&
           inner.right() <= outer.right() + slack && inner.bottom() <= outer.bottom() + slack;
}

// Encodes a solid dark-blue image of the given size as PNG bytes in memory. Only its size matters
// to the tests, which compare it with the size of the image drawn back.
QByteArray png(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The layout is saved to an in-memory buffer and loaded back, so every attribute checked below
// must survive the round trip.
TEST(BarcodeLayoutTest, BarcodesAndPicturesSurviveSavingAndBadOnesAreRefused)
{
    const TReportLayout layout = titleLayout(QStringLiteral(
        R"(<barcode left="1" top="2" width="40" height="12" type="ean13" text="[P.&quot;EAN&quot;]" human-readable="false"/>
<picture width="20" height="20" field="P.PHOTO" keep-aspect="false"/>
<picture width="20" height="20" file="logo.png"/>)"));
    QByteArray saved;
    QBuffer out(&saved);
    out.open(QIODevice::WriteOnly);
    layout.Save(out);
    out.close();
    QBuffer in(&saved);
    in.open(QIODevice::ReadOnly);
    const TReportLayout again = TReportLayout::Load(in);
    // All three objects sit in the only band, the title band.
    const auto &objects = again.bands.at(0).objects;
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].kind, TLayoutObject::Barcode);
    EXPECT_EQ(objects[0].barcodeType, TBarcodeType::Ean13);
    // The &quot; entities in the XML attribute come back as plain quote characters in the
    // barcode's text.
    EXPECT_EQ(objects[0].text, QStringLiteral("[P.\"EAN\"]"));
    EXPECT_FALSE(objects[0].humanReadable);
    EXPECT_EQ(objects[0].rect, QRectF(1, 2, 40, 12));
    EXPECT_EQ(objects[1].pictureField, QStringLiteral("P.PHOTO"));
    EXPECT_FALSE(objects[1].keepAspect);
    EXPECT_EQ(objects[2].pictureFile, QStringLiteral("logo.png"));
    // The file picture gave no keep-aspect attribute and still reads true, while the field
    // picture's explicit "false" is kept.
    EXPECT_TRUE(objects[2].keepAspect);

    // Each bad object must be refused while the layout is built, with an EReportLayout whose
    // message contains the reason; a layout that builds records "accepted" as a failure.
    const struct
    {
        const char *object;
        const char *reason;
    } bad[] = {
        {R"(<barcode width="10" height="10" type="pdf417" text="x"/>)", "unknown barcode type"},
        {R"(<barcode width="10" height="10" type="qr"/>)", "needs its data"},
        {R"(<picture width="10" height="10" field="P.A" file="a.png"/>)", "not both"},
        {R"(<picture width="10" height="10" field="PHOTO"/>)", "ALIAS.FIELD"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.object);
        try {
            titleLayout(QLatin1String(c.object));
            ADD_FAILURE() << "accepted";
        } catch (const EReportLayout &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.reason)))
                << error.message().toStdString();
        }
    }
}

struct BarcodeCase
{
    const char *type;
    const char *data;
    const char *readable; // the human-readable text under the bars; null for a 2D code
};

// The data reaches each barcode through the CODE variable, so the same layout text serves every
// type. The third entry carries URL punctuation, which matters when it is escaped into XML for the
// PDF test.
const BarcodeCase kBarcodes[] = {
    {"code128", "RX-000123", "RX-000123"},
    {"ean13", "9300675024235", "9300675024235"},
    {"qr", "https://example.org/rx/123?patient=1005A", nullptr},
    {"datamatrix", "RX000123|1005A", nullptr},
};

// Every type is drawn as filled vector shapes inside its object's box: a linear code fills the
// box's width with its text under the bars, a square code is centred in the box.
TEST(BarcodeTest, EachTypeIsDrawnAsVectorsInsideItsBox)
{
    // The object sits at left 5, top 4 and the page adds 10 on each axis, giving the box (15, 14)
    // with size 60 by 25.
    const QRectF box(10 + 5, 10 + 4, 60, 25); // the page margins plus the object's place
    for (const BarcodeCase &c : kBarcodes) {
        SCOPED_TRACE(c.type);
        TReportEngine engine(titleLayout(
            QStringLiteral(
                R"(<barcode left="5" top="4" width="60" height="25" type="%1" text="[CODE]"/>)")
                .arg(QLatin1String(c.type))));
        engine.SetVariable(QStringLiteral("CODE"), QString::fromUtf8(c.data));
        const TRenderedPage page = firstPage(engine);
        const auto paths = itemsOf(page, TPrimitive::Path);
        // The bars or modules of one barcode make up exactly one path primitive, not one shape per
        // bar.
        ASSERT_EQ(paths.size(), 1u);
        const TPrimitive &code = *paths[0];
        EXPECT_EQ(code.rect, box);
        EXPECT_TRUE(itemsOf(page, TPrimitive::Image).empty()); // no raster anywhere
        // More than 20 path elements rules out an empty or placeholder drawing.
        ASSERT_GT(code.path.elementCount(), 20);
        // The path is stored relative to the primitive's own rect, so it is moved by the rect's
        // top-left before it is compared with the page box.
        const QRectF ink = code.path.boundingRect().translated(code.rect.topLeft());
        EXPECT_TRUE(within(ink, box))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        const auto texts = itemsOf(page, TPrimitive::Text);
        if (c.readable) {
            // Linear codes must span more than 48 of the box's 60 units. Their readable text may
            // be split over several text items, which are joined before the comparison.
            EXPECT_GT(ink.width(), box.width() * 0.8);
            QString readable;
            for (const TPrimitive *text : texts) {
                readable += text->text;
                EXPECT_TRUE(box.contains(text->rect.center()));
                // Each text item must start lower than halfway down the box, measured from the top
                // of the ink, at more than 12.5 units below it.
                EXPECT_GT(text->rect.top(), ink.top() + box.height() / 2); // under the bars
                EXPECT_GT(text->font.size, 4);
            }
            EXPECT_EQ(readable, QLatin1String(c.readable));
        } else {
            EXPECT_TRUE(texts.empty());
            // A square code takes the full 25 height and the same width, centred on x = 45. The 35
            // units left over are shared equally on both sides.
            EXPECT_NEAR(ink.width(), ink.height(), 1e-6);
            EXPECT_NEAR(ink.height(), box.height(), 1e-6);
            EXPECT_NEAR(ink.center().x(), box.center().x(), 1e-6);
        }
    }
}

// EAN-13 given twelve digits gets its check digit; data the symbology cannot hold stops the
// report with the data and the reason, never a blank space.
TEST(BarcodeTest, Ean13CheckDigitAndRefusedData)
{
    // The cases cover a 12-digit input that gains its check digit, a complete correct code, a
    // wrong check digit, a bad character, a wrong length, and empty data for every type.
    const struct
    {
        const char *type;
        const char *data;
        const char *result; // the readable text, or a part of the message
        bool ok;
    } cases[] = {
        {"ean13", "930067502423", "9300675024235", true},
        {"ean13", "9300675024235", "9300675024235", true},
        {"ean13", "9300675024236", "check digit", false},
        {"ean13", "93006750242A", "Invalid character", false},
        {"ean13", "12345", "12 digits", false},
        {"ean13", "", "No input data", false},
        {"code128", "", "No input data", false},
        {"qr", "", "No input data", false},
        {"datamatrix", "", "No input data", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        TReportEngine engine(titleLayout(
            QStringLiteral(R"(<barcode width="50" height="20" type="%1" text="[CODE]"/>)")
                .arg(QLatin1String(c.type))));
        engine.SetVariable(QStringLiteral("CODE"), QString::fromUtf8(c.data));
        // A case that renders must produce readable text equal to result. For "930067502423" that
        // text is the same digits with "5" appended.
        if (c.ok) {
            QString readable;
            const TRenderedPage page = firstPage(engine);
            for (const TPrimitive *text : itemsOf(page, TPrimitive::Text))
                readable += text->text;
            EXPECT_EQ(readable, QLatin1String(c.result));
        } else {
            const QString message = messageOf(engine);
            EXPECT_TRUE(message.contains(QLatin1String(c.result))) << message.toStdString();
            // A refusal must name the data in quotes and the report title "Codes" as well as the
            // reason, so the failing report and value can be found from the message alone.
            EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.data))))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String("Codes"))) << message.toStdString();
        }
    }
}

// A barcode repeated on every page is encoded once, and the pages share its drawing.
TEST(BarcodeTest, RepeatedBarcodeIsEncodedOnce)
{
    // Two calls with the same type, data, size and flag must return the same shared drawing;
    // changing only the size to 30 by 30 yields a separate one.
    const auto a = DrawBarcode(TBarcodeType::Qr, QStringLiteral("same"), QSizeF(20, 20), true);
    const auto b = DrawBarcode(TBarcodeType::Qr, QStringLiteral("same"), QSizeF(20, 20), true);
    const auto c = DrawBarcode(TBarcodeType::Qr, QStringLiteral("same"), QSizeF(30, 30), true);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    // The larger drawing's ink is exactly 30 wide, so it is drawn at its own size and not scaled
    // from the 20 by 20 one.
    EXPECT_NEAR(c->ink.boundingRect().width(), 30, 1e-6);
}

// The PDF's barcodes read back: poppler rasterises the page and zbar decodes every symbol.
// (zbar reads no Data Matrix, so that type is checked by its shapes above.)
TEST(BarcodeTest, PdfBarcodesDecodeBack)
{
    // Both external tools are looked up on PATH, and the test is skipped, not failed, when either
    // one is missing.
    const QString rasteriser = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString decoder = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (rasteriser.isEmpty() || decoder.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) or zbarimg (zbar-tools) is not installed";
    TempDataFolder folder;
    QString objects;
    double top = 0;
    // Data Matrix is left out of the PDF because zbar cannot read it.
    for (const BarcodeCase &c : kBarcodes) {
        if (QLatin1String(c.type) == QLatin1String("datamatrix"))
            continue;
        // Linear codes get 70 units of width and square ones 22, all 22 high. The data goes into
        // an XML attribute here rather than a variable, so it is HTML-escaped first.
        objects +=
            QStringLiteral(R"(<barcode top="%1" width="%2" height="22" type="%3" text="%4"/>)")
                .arg(top)
                .arg(c.readable ? 70 : 22)
                .arg(QLatin1String(c.type), QString::fromUtf8(c.data).toHtmlEscaped());
        // Stepping 28 leaves a 6-unit gap between symbols: with three symbols the tops fall at 0,
        // 28 and 56, and the last ends at 78, inside the 90-high band.
        top += 28;
    }
    TReportEngine engine(
        layoutOf(QStringLiteral(R"(<report title="Codes"><page width="100" height="110"/>
<band type="ReportTitle" height="90">%1</band></report>)")
                     .arg(objects)));
    const QString pdf = folder.filePath(QStringLiteral("codes.pdf"));
    // The test expects 1 back from WriteReportPdf, and exactly one PNG from the rasteriser below,
    // so everything must fit on a single page.
    ASSERT_EQ(WriteReportPdf(engine, pdf), 1);
    const QString prefix = folder.filePath(QStringLiteral("codes"));
    // The page is rasterised at 300 dpi in greyscale to PNG files named after the "codes" prefix;
    // a non-zero exit status stops the test.
    ASSERT_EQ(QProcess::execute(rasteriser,
                                {QStringLiteral("-r"), QStringLiteral("300"),
                                 QStringLiteral("-gray"), QStringLiteral("-png"), pdf, prefix}),
              0);
    const QStringList images = QDir(folder.path()).entryList({QStringLiteral("codes*.png")});
    ASSERT_EQ(images.size(), 1);
    // With -q and --raw, zbarimg prints only the decoded data, one symbol per line. The test waits
    // up to 60 seconds for it to finish.
    QProcess zbar;
    zbar.start(decoder,
               {QStringLiteral("-q"), QStringLiteral("--raw"), folder.filePath(images.first())});
    ASSERT_TRUE(zbar.waitForFinished(60000));
    QStringList decoded = QString::fromUtf8(zbar.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Both lists are sorted because zbar's output order does not follow the order on the page.
    decoded.sort();
    QStringList expected;
    for (const BarcodeCase &c : kBarcodes)
        if (QLatin1String(c.type) != QLatin1String("datamatrix"))
            expected << QString::fromUtf8(c.data);
    expected.sort();
    EXPECT_EQ(decoded, expected);
}

class PictureTest : public ::testing::Test
{
protected:
    // Creates the reports folder if it does not exist and opens a connection on the private copy
    // of the demo database.
    PictureTest()
    {
        QDir().mkpath(reports);
        connection.open(path);
    }

    // ASSERT_TRUE inside this void helper only returns from the helper when the open fails; the
    // calling test keeps running.
    void write(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // Members are initialised in declaration order, so folder must be declared before path, whose
    // initialiser writes into it.
    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    // The tests below join file names to this value directly, with no separator added.
    QString reports = platform::reportsFolder();
    SqliteConnection connection;
};

// A picture from a blob field is drawn in its box keeping its proportions, centred (or
// stretched with keep-aspect="false"); an empty field leaves the box empty; bytes that are no
// image stop the report naming the field.
TEST_F(PictureTest, PictureFromABlobField)
{
    TZQuery rows(&connection);
    // One row holds a 40 by 20 PNG as a blob literal, a null, and four bytes that are not an
    // image.
    rows.SetSQL(QStringLiteral("select X'%1' as PHOTO, null as NO_PHOTO, X'00010203' as JUNK")
                    .arg(QString::fromLatin1(png(QSize(40, 20)).toHex())));
    rows.Open();
    // Kept in proportion, 40 by 20 fits the 30 by 30 box at scale 0.75, giving 30 by 15, centred
    // with (30 - 15) / 2 = 7.5 above it. Stretched, it fills the whole 30 by 30.
    const struct
    {
        const char *field;
        const char *keep;
        QRectF drawn; // on the page; empty for no image
        const char *error;
    } cases[] = {
        {"R.PHOTO", "true", QRectF(10, 10 + 7.5, 30, 15), nullptr},
        {"R.&quot;PHOTO&quot;", "true", QRectF(10, 10 + 7.5, 30, 15), nullptr},
        {"R.PHOTO", "false", QRectF(10, 10, 30, 30), nullptr},
        {"R.NO_PHOTO", "true", QRectF(), nullptr},
        {"R.JUNK", "true", QRectF(), "picture field \"R.JUNK\""},
        {"R.NOSUCH", "true", QRectF(), "picture field \"R.NOSUCH\""},
        {"Q.PHOTO", "true", QRectF(), "picture field \"Q.PHOTO\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        TReportEngine engine(titleLayout(
            QStringLiteral(R"(<picture width="30" height="30" field="%1" keep-aspect="%2"/>)")
                .arg(QLatin1String(c.field), QLatin1String(c.keep))));
        // Only alias R is bound, so the Q.PHOTO case refers to a data set the engine does not
        // know.
        engine.BindDataSet(QStringLiteral("R"), &rows);
        if (c.error) {
            const QString message = messageOf(engine);
            EXPECT_TRUE(message.contains(QLatin1String(c.error))) << message.toStdString();
            continue;
        }
        const TRenderedPage page = firstPage(engine);
        const auto images = itemsOf(page, TPrimitive::Image);
        ASSERT_EQ(images.size(), 1u);
        // An empty field still yields one image primitive, but its image is null and nothing is
        // drawn.
        if (c.drawn.isEmpty()) {
            EXPECT_TRUE(images[0]->image.isNull());
        } else {
            EXPECT_EQ(images[0]->image.size(), QSize(40, 20));
            EXPECT_EQ(images[0]->rect, c.drawn);
        }
    }
}

// A picture file is read from the report folder only: nothing outside it, whether named
// absolutely, with "..", or reached through a symbolic link; a missing or unreadable file stops
// the report naming it.
TEST_F(PictureTest, PictureFromAFileOfTheReportFolderOnly)
{
    // The report folder gets a plain file, a file in a subfolder and a file that is not an image.
    // Outside it, a folder holds a valid image that every refused case tries to reach.
    write(reports + QStringLiteral("logo.png"), png(QSize(30, 60)));
    QDir(reports).mkpath(QStringLiteral("art"));
    write(reports + QStringLiteral("art/seal.png"), png(QSize(10, 10)));
    write(reports + QStringLiteral("broken.png"), "not a picture");
    const QString outside = folder.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    write(outside + QStringLiteral("/secret.png"), png(QSize(10, 10)));
    // Three links are made: one to the outside file, one to the outside folder, and one to a file
    // inside the report folder. All three are refused, so any link is refused, whether or not its
    // target lies inside.
    ASSERT_TRUE(
        QFile::link(outside + QStringLiteral("/secret.png"), reports + QStringLiteral("link.png")));
    ASSERT_TRUE(QFile::link(outside, reports + QStringLiteral("linked")));
    ASSERT_TRUE(QFile::link(reports + QStringLiteral("logo.png"),
                            reports + QStringLiteral("inside-link.png")));

    // Each refusal must give the reason and also quote the file name exactly as it was written in
    // the layout.
    const struct
    {
        QString file;
        QSize size; // of the image drawn; empty when refused
        const char *reason;
    } cases[] = {
        {QStringLiteral("logo.png"), QSize(30, 60), nullptr},
        {QStringLiteral("art/seal.png"), QSize(10, 10), nullptr},
        {outside + QStringLiteral("/secret.png"), {}, "absolute"},
        {QStringLiteral("../outside/secret.png"), {}, ".."},
        {QStringLiteral("art/../../outside/secret.png"), {}, ".."},
        {QStringLiteral("link.png"), {}, "symbolic link"},
        {QStringLiteral("linked/secret.png"), {}, "symbolic link"},
        {QStringLiteral("inside-link.png"), {}, "symbolic link"},
        {QStringLiteral("missing.png"), {}, "no such file"},
        {QStringLiteral("art"), {}, "not a file"},
        {QStringLiteral("broken.png"), {}, "not an image"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TReportEngine engine(
            titleLayout(QStringLiteral(R"(<picture left="5" width="40" height="40" file="%1"/>)")
                            .arg(c.file.toHtmlEscaped())));
        if (c.reason) {
            const QString message = messageOf(engine);
            EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
            EXPECT_TRUE(message.contains(c.file)) << message.toStdString();
            continue;
        }
        const TRenderedPage page = firstPage(engine);
        const auto images = itemsOf(page, TPrimitive::Image);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0]->image.size(), c.size);
        // left="5" plus the margin puts the box at (15, 10). logo.png, 30 by 60, fits in it as 20
        // by 40, centred across the box's width.
        const QRectF box(15, 10, 40, 40);
        EXPECT_TRUE(within(images[0]->rect, box));
        EXPECT_NEAR(images[0]->rect.center().x(), box.center().x(), 1e-9);
        // The drawn rect keeps the image's own width-to-height ratio, so even the square seal is
        // checked for distortion.
        EXPECT_NEAR(images[0]->rect.width() / images[0]->rect.height(),
                    double(c.size.width()) / c.size.height(), 1e-9);
    }

    // A changed file is read afresh, not served from what was read before.
    write(reports + QStringLiteral("logo.png"), png(QSize(50, 10)));
    // The new file's modification time is set 60 seconds ahead, so it differs from the earlier
    // read even on a filesystem with coarse timestamps.
    QFile(reports + QStringLiteral("logo.png"))
        .setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    TReportEngine engine(
        titleLayout(QStringLiteral(R"(<picture width="40" height="40" file="logo.png"/>)")));
    const TRenderedPage page = firstPage(engine);
    const auto images = itemsOf(page, TPrimitive::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->image.size(), QSize(50, 10));
}

} // namespace
