// Printing a report: the printer its layout names is preselected, a printer that is not
// installed is said plainly and the default offered, and the layout's paper goes to the printer.
#include "platform/Dialogs.h"
#include "reports/ReportPreview.h"
#include "reports/ReportPrinting.h"
#include "reports/ReportScreens.h"

#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

TEST(ReportPrintTest, ChoosesTheLayoutsPrinterOrSaysWhyNot)
{
    // Each case gives the layout's printer, the installed list, the default, the printer expected
    // and the parts of the message. A name matching after trimming and ignoring case gives the
    // installed spelling. A printer that is not installed falls back to the default, or to the
    // first installed printer when there is no default. With nothing installed the result is empty
    // and only a named printer brings a message.
    const QStringList two{QStringLiteral("Office"), QStringLiteral("Label-89")};
    const struct
    {
        const char *layoutPrinter;
        QStringList installed;
        const char *defaultPrinter;
        const char *chosen;
        QStringList said; // parts of the message; none: no message
    } cases[] = {
        {"", two, "Office", "Office", {}},
        {"Label-89", two, "Office", "Label-89", {}},
        {" label-89 ", two, "Office", "Label-89", {}}, // as the print system spells it
        {"Zebra",
         two,
         "Office",
         "Office",
         {"\"Zebra\"", "not installed on this computer", "default printer \"Office\""}},
        {"Zebra", two, "", "Office", {"\"Zebra\"", "first printer \"Office\""}},
        {"Zebra", {}, "", "", {"\"Zebra\"", "No other printer is installed"}},
        {"", {}, "", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layoutPrinter);
        const TPrinterChoice choice = ChooseReportPrinter(
            QString::fromUtf8(c.layoutPrinter), c.installed, QString::fromUtf8(c.defaultPrinter));
        EXPECT_EQ(choice.printer, QString::fromUtf8(c.chosen));
        // A message is given exactly when the case lists parts for it.
        EXPECT_EQ(choice.message.isEmpty(), c.said.isEmpty()) << choice.message.toStdString();
        for (const QString &part : c.said)
            EXPECT_TRUE(choice.message.contains(part)) << choice.message.toStdString();
    }
}

// A print system with two printers whose dialog prints to a PDF file and records what it got.
struct FakePrinters : TReportPrinterService
{
    // Output path for the PDF that every accepted dialog prints to.
    QString pdf;
    TPrinterChoice offered;
    QRectF paper; // millimetres, as the printer has it when the dialog opens
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool fullPage = false;
    // Counts the dialogs opened, so a test can require exactly one per print.
    int dialogs = 0;

    QStringList InstalledPrinters() const override
    {
        return {QStringLiteral("Office"), QStringLiteral("Label-89")};
    }
    QString DefaultPrinter() const override { return QStringLiteral("Office"); }
    // Records the offered choice and the printer's paper, orientation and full-page setting as
    // they stand when the dialog opens. It then sends the output to the PDF file and returns true,
    // as if the user accepted.
    bool ExecPrintDialog(QPrinter &printer, const TPrinterChoice &choice, QWidget *) override
    {
        ++dialogs;
        offered = choice;
        paper = printer.pageLayout().fullRect(QPageLayout::Millimeter);
        orientation = printer.pageLayout().orientation();
        fullPage = printer.fullPage();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    }
};

// One page of the given size holding a single text item, enough to give the PDF a page.
TRenderedPage pageOf(QSizeF size)
{
    TRenderedPage page;
    page.number = 1;
    page.size = size;
    TPrimitive text;
    text.rect = QRectF(2, 2, 40, 6);
    text.text = QStringLiteral("SMITH, CHLOE");
    page.items.push_back(text);
    return page;
}

// The preview's "Print..." and the screens' print both open the dialog on the layout's printer,
// or on the default with the reason said, and print the layout's paper as it is.
TEST(ReportPrintTest, PreviewAndScreensPrintOnTheLayoutsPrinterAndPaper)
{
    QTemporaryDir dir;
    FakePrinters printers;
    printers.pdf = dir.filePath(QStringLiteral("printed.pdf"));
    // The service is global; Uninstall puts back null when the test ends, also when an ASSERT
    // leaves early.
    TReportPrinterService::Install(&printers);
    struct Uninstall
    {
        ~Uninstall() { TReportPrinterService::Install(nullptr); }
    } uninstall;

    TReportLayout label;
    label.title = QStringLiteral("Script Label");
    label.printer = QStringLiteral("Label-89");
    label.pageSize = QSizeF(89, 36);
    // The same label layout naming a printer that is not installed, which must bring the default
    // and a message.
    TReportLayout missing = label;
    missing.printer = QStringLiteral("Zebra GK420");
    TReportLayout landscape;
    landscape.title = QStringLiteral("Ward list");
    // A 148 by 210 page with the landscape flag must reach the printer as 210 by 148 in landscape.
    landscape.pageSize = QSizeF(148, 210);
    landscape.landscape = true;
    TReportLayout sheet = label;
    // A layout with a label sheet must print on the sheet's 210 by 297 paper, not on the 89 by 36
    // label.
    sheet.sheet = TLabelSheet{QSizeF(210, 297), 2, 8, 10, 4, 3, 0};

    const struct
    {
        const char *name;
        // The layouts are held by reference to the locals above, which outlive the loop.
        const TReportLayout &layout;
        QSizeF page; // the pages handed over
        const char *printer;
        QSizeF paper; // as printed, millimetres
        QPageLayout::Orientation orientation;
        // The expected start of each MediaBox in points. 89 mm is 89 / 25.4 * 72 ≈ 252.3 and 210
        // mm is ≈ 595.3, so only the integer part is compared.
        const char *mediaBox; // the printed PDF's page, points
        bool says;
    } cases[] = {
        {"label", label, {89, 36}, "Label-89", {89, 36}, QPageLayout::Portrait, "[0 0 252.", false},
        {"missing",
         missing,
         {89, 36},
         "Office",
         {89, 36},
         QPageLayout::Portrait,
         "[0 0 252.",
         true},
        {"landscape",
         landscape,
         {210, 148},
         "Office",
         {210, 148},
         QPageLayout::Landscape,
         "[0 0 595.",
         false},
        {"sheet",
         sheet,
         {210, 297},
         "Label-89",
         {210, 297},
         QPageLayout::Portrait,
         "[0 0 595.",
         false},
    };
    for (const auto &c : cases) {
        // Every case is printed twice, once through the preview's Print button and once through
        // the screens' Print.
        for (const bool fromPreview : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fromPreview ? " preview" : " screens"));
            dialogs::ResetForTesting();
            // Removes the previous PDF so the file opened below can only come from this print.
            QFile::remove(printers.pdf);
            const std::vector<TRenderedPage> pages{pageOf(c.page), pageOf(c.page)};
            const int before = printers.dialogs;
            if (fromPreview) {
                TfrmReportPreview preview(pages, c.layout);
                auto *print = preview.findChild<QPushButton *>(QStringLiteral("btnPrint"));
                ASSERT_NE(print, nullptr);
                print->click();
            } else {
                TWidgetReportScreens().Print(pages, c.layout);
            }
            ASSERT_EQ(printers.dialogs, before + 1);
            EXPECT_EQ(printers.offered.printer, QString::fromUtf8(c.printer));
            const QStringList said = dialogs::TakeShownTexts();
            if (c.says) {
                ASSERT_EQ(said.size(), 1);
                EXPECT_TRUE(said[0].contains(QStringLiteral("\"Zebra GK420\" that this report "
                                                            "prints on is not installed")))
                    << said[0].toStdString();
                EXPECT_TRUE(said[0].contains(QStringLiteral("default printer \"Office\"")));
            } else {
                EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
            }
            // Half a millimetre allows for rounding between units.
            EXPECT_NEAR(printers.paper.width(), c.paper.width(), 0.5);
            EXPECT_NEAR(printers.paper.height(), c.paper.height(), 0.5);
            EXPECT_EQ(printers.orientation, c.orientation);
            EXPECT_TRUE(printers.fullPage);

            QFile pdf(printers.pdf);
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
            const QByteArray bytes = pdf.readAll();
            // Two pages handed over must give two page objects, each with the expected MediaBox.
            EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 2);
            EXPECT_EQ(bytes.count(QByteArray("/MediaBox ") + c.mediaBox), 2)
                << bytes.mid(bytes.indexOf("/MediaBox"), 40).toStdString();
        }
    }
}

} // namespace
