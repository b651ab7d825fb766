// Choosing the printer and the print options without a print system: which queue a report goes
// to and why one is refused, the paper the job carries (the printer's own name for it where it
// lists one), and the PDF handed over. The real CUPS is exercised by the printing tests.
#include "reportengine/PrintQueues.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>

using namespace corvane;

namespace {

// Builds a request carrying only the paper and the copies, runs PrintOptions against the printer's
// media list and gathers the name/value pairs into a map; if a name comes twice, the later value
// wins.
std::map<QString, QString> optionsOf(QSizeF paper, const std::vector<TMediaSize> &media,
                                     int copies = 1)
{
    TPrintRequest request;
    request.paper = paper;
    request.copies = copies;
    std::map<QString, QString> options;
    for (const auto &[name, value] : PrintOptions(request, media))
        options[name] = value;
    return options;
}

TEST(PrintOptionsTest, TheJobCarriesTheLayoutsPaperUnscaled)
{
    // Borderless A4 comes before plain A4, yet both A4 cases expect the plain name, so the match
    // is not simply the first size listed.
    const std::vector<TMediaSize> office = {
        {QStringLiteral("na_letter_8.5x11in"), 215.9, 279.4},
        {QStringLiteral("iso_a4_210x297mm_borderless"), 210, 297},
        {QStringLiteral("iso_a4_210x297mm"), 210, 297}};
    // A label printer's own names, as its driver lists them in points.
    const std::vector<TMediaSize> labels = {{QStringLiteral("w252h102"), 88.9, 35.98},
                                            {QStringLiteral("w102h252"), 35.98, 88.9}};
    // The roll lists only the turned size, so 89 x 36 is expected to match it with the IPP
    // orientation value 4 (landscape) rather than 3 (portrait).
    const std::vector<TMediaSize> roll = {{QStringLiteral("w102h252"), 35.98, 88.9}};
    struct Case
    {
        QSizeF paper;
        const std::vector<TMediaSize> *media;
        QString name;
        // An empty orientation means the option must be absent from the job, not sent with an
        // empty value.
        QString orientation; // empty: none sent
    };
    const std::vector<TMediaSize> none;
    // 89 x 36 matching 88.9 x 35.98 shows that sizes match within about a tenth of a millimetre.
    // With no listed size to match, the media is named "Custom." followed by the width and height
    // in millimetres, as given.
    const Case cases[] = {
        {{210, 297}, &office, QStringLiteral("iso_a4_210x297mm"), QStringLiteral("3")},
        {{297, 210}, &office, QStringLiteral("iso_a4_210x297mm"), QStringLiteral("4")},
        {{89, 36}, &labels, QStringLiteral("w252h102"), QStringLiteral("3")},
        {{89, 36}, &roll, QStringLiteral("w102h252"), QStringLiteral("4")},
        {{89, 36}, &office, QStringLiteral("Custom.89x36mm"), {}},
        {{88.9, 35.5}, &none, QStringLiteral("Custom.88.9x35.5mm"), {}},
    };
    for (const Case &c : cases) {
        const auto options = optionsOf(c.paper, *c.media);
        const std::string label = QStringLiteral("%1x%2 on %3")
                                      .arg(c.paper.width())
                                      .arg(c.paper.height())
                                      .arg(c.name)
                                      .toStdString();
        EXPECT_EQ(options.at(QStringLiteral("media")), c.name) << label;
        const auto orientation = options.find(QStringLiteral("orientation-requested"));
        // A missing option reads as an empty string, so it compares equal to an empty expected
        // orientation.
        EXPECT_EQ(orientation == options.end() ? QString() : orientation->second, c.orientation)
            << label;
        // Every case, matched or custom, must turn scaling off so the layout prints at its own
        // size.
        EXPECT_EQ(options.at(QStringLiteral("print-scaling")), QStringLiteral("none")) << label;
        EXPECT_EQ(options.at(QStringLiteral("fit-to-page")), QStringLiteral("false")) << label;
        EXPECT_EQ(options.at(QStringLiteral("copies")), QStringLiteral("1")) << label;
    }
    EXPECT_EQ(optionsOf({210, 297}, office, 3).at(QStringLiteral("copies")), QStringLiteral("3"));
}

TEST(ChoosePrintQueueTest, NamedThenLayoutsThenDefaultAndUnusableOnesRefused)
{
    // The second field is isDefault, as cleared below; "Paused" carries its reason, which the
    // refusal message repeats.
    const std::vector<TPrintQueue> queues = {
        {QStringLiteral("LabelPrinter"), false, false, true, {}},
        {QStringLiteral("OfficePrinter"), true, false, true, {}},
        {QStringLiteral("Paused"), false, true, true, QStringLiteral("out of paper")},
        {QStringLiteral("Closed"), false, false, false, {}},
    };
    struct Case
    {
        QString named, layout;
        QString chosen;  // empty: refused
        QString refusal; // a piece of the message
    };
    // Printer names match without regard to case, a named printer beats the layout's, and an
    // unknown name gets a different message depending on whether it was named or came from the
    // layout.
    const Case cases[] = {
        {{}, {}, QStringLiteral("OfficePrinter"), {}},
        {{}, QStringLiteral("labelprinter"), QStringLiteral("LabelPrinter"), {}},
        {QStringLiteral("OfficePrinter"),
         QStringLiteral("LabelPrinter"),
         QStringLiteral("OfficePrinter"),
         {}},
        {QStringLiteral("Nowhere"), {}, {}, QStringLiteral("There is no printer \"Nowhere\"")},
        {{}, QStringLiteral("Gone"), {}, QStringLiteral("\"Gone\" that this report prints on")},
        {QStringLiteral("Paused"), {}, {}, QStringLiteral("disabled (out of paper)")},
        {{}, QStringLiteral("Closed"), {}, QStringLiteral("\"Closed\" is not accepting jobs")},
    };
    for (const Case &c : cases) {
        const std::string label = (c.named + QLatin1Char('/') + c.layout).toStdString();
        // Each case must end in exactly one way: a choice with no refusal expected, or an
        // EPrinting exception with one expected. A case cannot pass by the wrong branch.
        try {
            EXPECT_EQ(ChoosePrintQueue(queues, c.named, c.layout).name, c.chosen) << label;
            EXPECT_TRUE(c.refusal.isEmpty()) << label;
        } catch (const EPrinting &error) {
            EXPECT_TRUE(error.message().contains(c.refusal)) << error.message().toStdString();
            EXPECT_FALSE(c.refusal.isEmpty()) << label;
        }
    }
    // No default and nothing named: said so, with the printers there are.
    std::vector<TPrintQueue> noDefault = queues;
    // Clearing OfficePrinter's flag leaves no queue marked as the default.
    noDefault[1].isDefault = false;
    try {
        ChoosePrintQueue(noDefault, {}, {});
        ADD_FAILURE() << "chose a printer without a default";
    } catch (const EPrinting &error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("no default printer")));
        EXPECT_TRUE(error.message().contains(QLatin1String("LabelPrinter, OfficePrinter")));
    }
}

// A print system that keeps what it was handed.
class RecordingPrintSystem : public TPrintSystem
{
public:
    std::vector<TPrintQueue> Queues() const override
    {
        return {{QStringLiteral("LabelPrinter"), false, false, true, {}},
                {QStringLiteral("OfficePrinter"), true, false, true, {}}};
    }
    std::vector<TMediaSize> Media(const QString &) const override { return {}; }
    // The PDF is read during Submit, because PrintPages removes the file afterwards. Job numbers
    // start at 42 for the first request.
    int Submit(const TPrintRequest &request) override
    {
        requests.push_back(request);
        QFile file(request.pdfFile);
        pdf = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return 41 + int(requests.size());
    }
    std::vector<TPrintRequest> requests;
    QByteArray pdf;
};

TEST(PrintPagesTest, TheLayoutsPagesGoAsPdfToTheChosenPrinter)
{
    RecordingPrintSystem system;
    // The print system is installed for the whole process; the guard's destructor removes it, even
    // when an ASSERT leaves the test early.
    TPrintSystem::Install(&system);
    struct Uninstall
    {
        ~Uninstall() { TPrintSystem::Install(nullptr); }
    } uninstall;
    TReportLayout layout;
    layout.title = QStringLiteral("Script Label");
    layout.printer = QStringLiteral("LabelPrinter");
    layout.pageSize = {89, 36};
    TRenderedPage page;
    page.number = 1;
    page.size = layout.PaperSize();
    TPrimitive text;
    text.rect = QRectF(2, 2, 80, 6);
    text.text = QStringLiteral("TAKE ONE DAILY");
    // The lines are measured here at 80 mm without wrapping, so the PDF writer has lines to paint.
    text.lines = LayoutText(text.text, text.font, 80, false, 0).lines;
    page.items.push_back(text);

    // Two pages with two copies make a single request, not one request per page or per copy.
    const TPrintedJob job = PrintPages({page, page}, layout, QString(), 2);
    EXPECT_EQ(job.printer, QStringLiteral("LabelPrinter"));
    EXPECT_EQ(job.job, 42);
    EXPECT_EQ(job.pages, 2);
    EXPECT_EQ(job.copies, 2);
    ASSERT_EQ(system.requests.size(), 1u);
    EXPECT_EQ(system.requests[0].paper, QSizeF(89, 36));
    EXPECT_EQ(system.requests[0].title, QStringLiteral("Script Label"));
    EXPECT_TRUE(system.pdf.startsWith("%PDF"));
    // The file was the print system's to copy; nothing is left behind.
    EXPECT_FALSE(QFile::exists(system.requests[0].pdfFile));

    // Named on the command line, the printer wins over the layout's.
    EXPECT_EQ(PrintPages({page}, layout, QStringLiteral("officeprinter")).printer,
              QStringLiteral("OfficePrinter"));
    // An empty page list and a copy count of zero are both refused before anything is submitted.
    EXPECT_THROW(PrintPages({}, layout, QString()), EPrinting);
    EXPECT_THROW(PrintPages({page}, layout, QString(), 0), EPrinting);
}

} // namespace
