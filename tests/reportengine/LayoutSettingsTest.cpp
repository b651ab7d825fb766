// Writing a printer and a page set-up into a layout file changes those settings and nothing
// else: comments, element order, white space and content the program does not read stay.
#include "common/TestDatabase.h"

#include "reportengine/LayoutSettings.h"
#include "reportengine/ReportErrors.h"
#include "reportengine/ReportHandlerFR.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempDataFolder;

namespace {

const char *const kCommentedLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Script label for the dispensary's label printer. -->
<report title="Label &amp; more" printer="Old Printer">
  <!-- the label stock: 89 x 36 mm -->
  <page width="89" height='36' orientation="portrait"
        left-margin="2" top-margin="2" right-margin="2" bottom-margin="2"/>
  <sheet width="210" height="297" across="2" down="8" left="10" top="5" column-gap="3" row-gap="0"/>
  <band type="PageHeader" height="6">
    <!-- patient first -->
    <text width="80" height="5" bold="true">[SCRIPT."PATIENT"] <![CDATA[<as given>]]></text>
  </band>

  <band type="MasterData" height="5" dataset="SCRIPT"><text width="80" height="5"
      wrap="true">[SCRIPT."DIRECTIONS"]</text><!-- directions --></band>
</report>
<!-- end of the label -->
)";

TReportLayout load(const QByteArray &text)
{
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return TReportLayout::Load(buffer, QStringLiteral("label.fr3"));
}

QByteArray saved(const TReportLayout &layout)
{
    QByteArray text;
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    layout.Save(buffer);
    return text;
}

// Writes text to a file of the folder and returns its path.
QString fileWith(const TempDataFolder &folder, const QByteArray &text)
{
    const QString path = folder.filePath(QStringLiteral("label.fr3"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QStringList commentsOf(const QByteArray &text)
{
    QStringList comments;
    QXmlStreamReader xml(text);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::Comment)
            comments << xml.text().toString();
    return comments;
}

// The file without the two tags that carry the settings.
QString withoutSettingsTags(const QByteArray &text)
{
    return QString::fromUtf8(text).remove(
        QRegularExpression(QStringLiteral("<report [^>]*>|<page [^>]*/>")));
}

// The printer and page change; the rest of the file is the same text, every comment with it,
// and the layout reads back equal to the one asked for.
TEST(LayoutSettingsTest, SettingsChangeAndEverythingElseStays)
{
    TempDataFolder folder;
    const QString path = fileWith(folder, kCommentedLayout);

    TReportLayout wanted = TReportLayout::LoadFile(path);
    wanted.printer = QStringLiteral("Zebra \"Dispensary\" <2>");
    wanted.pageSize = QSizeF(36, 95.5); // turned: 95.5 x 36 mm, two still fit across the sheet
    wanted.landscape = true;
    wanted.margins = QMarginsF(1, 2, 3, 4);
    WriteLayoutSettings(path, wanted);

    const QByteArray written = contentsOf(path);
    EXPECT_EQ(commentsOf(written), commentsOf(kCommentedLayout));
    EXPECT_EQ(commentsOf(written).size(), 5);
    EXPECT_EQ(withoutSettingsTags(written), withoutSettingsTags(kCommentedLayout))
        << written.toStdString();
    EXPECT_EQ(saved(TReportLayout::LoadFile(path)), saved(wanted)) << written.toStdString();
    // Only the values change, in their own quotes and lines.
    EXPECT_TRUE(written.contains(
        R"(<report title="Label &amp; more" printer="Zebra &quot;Dispensary&quot; &lt;2&gt;">)"))
        << written.toStdString();
    EXPECT_TRUE(written.contains(R"(<page width="36" height='95.5' orientation="landscape"
        left-margin="1" top-margin="2" right-margin="3" bottom-margin="4"/>)"))
        << written.toStdString();

    // Back to the default printer: the attribute goes, the rest stays.
    wanted.printer.clear();
    WriteLayoutSettings(path, wanted);
    const QByteArray again = contentsOf(path);
    EXPECT_FALSE(again.contains("printer="));
    EXPECT_EQ(commentsOf(again), commentsOf(kCommentedLayout));
    EXPECT_EQ(saved(TReportLayout::LoadFile(path)), saved(wanted));

    // A page the layout's objects do not fit on is refused, and the file stays as it was.
    TReportLayout tooSmall = wanted;
    tooSmall.pageSize = QSizeF(20, 20);
    tooSmall.margins = QMarginsF(1, 1, 1, 1);
    EXPECT_THROW(WriteLayoutSettings(path, tooSmall), EReportLayout);
    EXPECT_EQ(contentsOf(path), again);
}

// A layout on the default page gets a page element; a broken file is refused and left as it was.
TEST(LayoutSettingsTest, DefaultPageGainsAnElementAndBrokenFilesStay)
{
    TReportLayout wanted = load("<report title='A'><!-- a --><band type='Summary'/></report>");
    wanted.pageSize = QSizeF(148, 210);
    wanted.margins = QMarginsF(5, 5, 5, 5);
    const QByteArray text =
        WithLayoutSettings("<report title='A'><!-- a --><band type='Summary'/></report>", wanted);
    EXPECT_EQ(saved(load(text)), saved(wanted)) << text.toStdString();
    EXPECT_EQ(commentsOf(text), QStringList{QStringLiteral(" a ")});

    TempDataFolder folder;
    const QByteArray broken = "<report title='A'><!-- a --><band type='Summary'>";
    const QString path = fileWith(folder, broken);
    EXPECT_THROW(WriteLayoutSettings(path, wanted), EReportLayout);
    EXPECT_EQ(contentsOf(path), broken);
}

// The layout handler writes a printer and a page set-up through the same path.
TEST(LayoutSettingsTest, HandlerKeepsTheLayoutsComments)
{
    TempDataFolder folder;
    const QString path = fileWith(folder, kCommentedLayout);

    TReportHandlerFR handler(nullptr);
    // The layouts sit beside the (absent) archive.
    handler.SetArchiveFile(folder.filePath(QStringLiteral("rpLabels.zip")));
    handler.EditPageSettings = [](TReportLayout &layout) {
        layout.margins = QMarginsF(3, 3, 3, 3);
        return true;
    };
    TReportItem item;
    item.FileName = QStringLiteral("label.fr3");
    EXPECT_EQ(handler.ReportPrinter(item, QString()), QStringLiteral("Old Printer"));
    handler.ReportPrinter(item, QStringLiteral("Label Printer"));
    handler.LoadPageSettings(item);

    const QByteArray written = contentsOf(path);
    EXPECT_EQ(commentsOf(written), commentsOf(kCommentedLayout));
    const TReportLayout layout = TReportLayout::LoadFile(path);
    EXPECT_EQ(layout.printer, QStringLiteral("Label Printer"));
    EXPECT_EQ(layout.margins, QMarginsF(3, 3, 3, 3));
    EXPECT_EQ(layout.pageSize, QSizeF(89, 36));
    ASSERT_TRUE(layout.sheet.has_value());
    EXPECT_EQ(layout.sheet->across, 2);
}

} // namespace
