// Report options kept per report, the typed values and conditions of report data modules, and
// the files of exported and mailed reports.
#include "common/ContextFixture.h"
#include "common/TestDatabase.h"

#include "data/DataConnector.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"
#include "utils/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// A copy of the demo database, connected as the program connects it.
using ReportOptionsTest = corvane::test::PricingFixture;

TEST_F(ReportOptionsTest, OptionsAreKeptPerReport)
{
    // The store reads and writes through the fixture's connection to the copied demo database.
    TdmReportOptions store(main.DataConnector());
    TReportOptions options;
    options.PrinterName = QStringLiteral("Label Printer");
    options.TemplateFile = QStringLiteral("scripts.rtf");
    options.Options = roCustomTemplate | roLandscape;
    // Margins are filled in member order, Left first and Bottom fourth, so the checks further down
    // read back the first and last of the four numbers.
    options.Margins = {5.5f, 6, 7, 8.25f};
    // The middle section is an empty string and the last contains an apostrophe, so the round trip
    // below must keep both the empty entry and the quote.
    options.Sections = {QStringLiteral("HEAD"), QString(), QStringLiteral("It's the footer")};
    ASSERT_TRUE(store.SaveReportOptions(QStringLiteral("rpDispP1.3"), options));
    options.PrinterName = QStringLiteral("Office");
    // Saving the same report ID a second time replaces the stored row rather than adding one, so
    // the count further down is still 1.
    ASSERT_TRUE(store.SaveReportOptions(QStringLiteral("rpDispP1.3"), options)); // an update
    // The ID was saved as rpDispP1.3, so finding it in upper case shows that the lookup ignores
    // case.
    EXPECT_TRUE(store.BrowseOptions(QStringLiteral("RPDISPP1.3")));

    TReportOptions read;
    // The static reader works from the connector alone, with no store object, and must see what
    // the store wrote.
    ASSERT_TRUE(TdmReportOptions::GetReportOptions(main.DataConnector(),
                                                   QStringLiteral("rpDispP1.3"), read));
    EXPECT_EQ(read.PrinterName, QStringLiteral("Office"));
    EXPECT_EQ(read.TemplateFile, QStringLiteral("scripts.rtf"));
    EXPECT_EQ(read.Options, roCustomTemplate | roLandscape);
    EXPECT_FLOAT_EQ(read.Margins.Left, 5.5f);
    EXPECT_FLOAT_EQ(read.Margins.Bottom, 8.25f);
    EXPECT_EQ(read.Sections, options.Sections);
    // The database file at the fixture's path is opened directly, so the row count does not depend
    // on the store's own queries.
    corvane::test::SqlFile file(path);
    EXPECT_EQ(file.integer(QStringLiteral("select count(*) from reportoptions")), 1);

    // Another report without a row starts empty, sections included.
    EXPECT_FALSE(store.LoadReportOptions(QStringLiteral("rpDispP1.4"), read));
    // `read` still held the Office options, so these checks show that a failed load clears every
    // field rather than leaving old values behind.
    EXPECT_TRUE(read.PrinterName.isEmpty());
    EXPECT_TRUE(read.Sections.isEmpty());
    EXPECT_EQ(read.Options, 0);
}

// No database is involved here: the data module only reads the parameter values bound to it in the
// constructor.
class ReportDataTest : public ::testing::Test
{
protected:
    ReportDataTest()
    {
        // "%" is the all-values marker, the same text that ConvertUserValue produces from "All
        // Values".
        values.NewParameterValue(QStringLiteral("All"), QStringLiteral("%"));
        values.NewParameterValue(QStringLiteral("Hostile"), QStringLiteral("1) or (1=1; -- '"));
        values.NewParameterValue(QStringLiteral("Store"), QStringLiteral("O'Brien"));
        values.NewParameterValue(QStringLiteral("Number"), QStringLiteral("42"));
        values.NewParameterValue(QStringLiteral("Date"), QStringLiteral("07/03/2021"));
        values.NewParameterValue(QStringLiteral("Kinds"), QStringLiteral("5"));
        values.NewParameterValue(QStringLiteral("Flag"), QStringLiteral("Yes"));
        // The module keeps only a pointer to `values`. Because `values` is declared before `data`,
        // it is destroyed after it, so the pointer stays valid for the module's whole life.
        data.SetParamValues(&values);
    }
    TReportParameterValueList values;
    TReportDataModule data;
};

TEST_F(ReportDataTest, ConditionsNeverChangeTheStatement)
{
    const QString p = QStringLiteral("X =");
    // An all-values or missing parameter gives the always-true "0=0", so the prefix and the
    // condition drop out of the statement.
    EXPECT_EQ(data.GetMacroValue(QStringLiteral("All"), p, true), QStringLiteral("0=0"));
    EXPECT_EQ(data.GetMacroValue(QStringLiteral("Missing"), p, false), QStringLiteral("0=0"));
    // With quoting on, each single quote is doubled inside the literal, so O'Brien becomes
    // 'O''Brien' and the value cannot end the string early.
    EXPECT_EQ(data.GetMacroValue(QStringLiteral("Store"), p, true),
              QStringLiteral("X = 'O''Brien'"));
    // The trailing quote of the value is doubled and then the closing quote is added, so the whole
    // text stays one string literal.
    EXPECT_EQ(data.GetMacroValue(QStringLiteral("Hostile"), p, true),
              QStringLiteral("X = '1) or (1=1; -- '''"));
    EXPECT_EQ(data.GetMacroValue(QStringLiteral("Number"), p, false), QStringLiteral("X = 42"));
    // The value is read as day/month/year and written as an ISO date, so 07/03/2021 becomes
    // 2021-03-07.
    EXPECT_EQ(data.GetMacroAsDate(QStringLiteral("Date"), p), QStringLiteral("X = '2021-03-07'"));
    EXPECT_EQ(data.GetMacroAsBoolean(QStringLiteral("Flag"), p), QStringLiteral("X = 1"));
    for (const char *name : {"Hostile", "Store"}) {
        // Unquoted and date conditions refuse text that is not a number or a date, so it is never
        // placed bare in the statement.
        EXPECT_THROW(data.GetMacroValue(QLatin1String(name), p, false), EInvalidValue) << name;
        EXPECT_THROW(data.GetMacroAsDate(QLatin1String(name), p), EInvalidValue) << name;
    }
    const QStringList items = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C'D")};
    // Kinds=5 is a bit mask: 5 is binary 101, which checks items 0 and 2 ("A" and "C'D"). The text
    // form joins them with commas and does no quoting.
    EXPECT_EQ(data.GetCheckedItemsAsText(QStringLiteral("Kinds"), items, false),
              QStringLiteral("A,C'D"));
    EXPECT_EQ(
        data.GetCheckedItemsAsMacroValue(QStringLiteral("Kinds"), items, QStringLiteral("K in")),
        QStringLiteral("K in ('A','C''D')"));
    // Hostile reads as integer 0 (see the next test), so no item is checked and the condition
    // falls back to "0=0".
    EXPECT_EQ(
        data.GetCheckedItemsAsMacroValue(QStringLiteral("Hostile"), items, QStringLiteral("K in")),
        QStringLiteral("0=0"));
}

TEST_F(ReportDataTest, TypedValues)
{
    EXPECT_EQ(data.GetParamAsInteger(QStringLiteral("Number")), 42);
    // A value that is not a number gives 0 here instead of an exception, unlike the date reader
    // below.
    EXPECT_EQ(data.GetParamAsInteger(QStringLiteral("Hostile")), 0);
    EXPECT_EQ(data.GetParamAsDate(QStringLiteral("Date")), QDate(2021, 3, 7));
    EXPECT_THROW(data.GetParamAsDate(QStringLiteral("Store")), EConvertError);
    EXPECT_TRUE(data.IsParamAllValues(QStringLiteral("All")));
    // "Yes" matches "yes" at position 1, so the pick-list match ignores case.
    EXPECT_EQ(data.GetPickListIndex(QStringLiteral("Flag"),
                                    {QStringLiteral("no"), QStringLiteral("yes")}),
              1);
    // The all-values marker is never treated as a pick, even when "%" appears in the list.
    EXPECT_EQ(data.GetPickListIndex(QStringLiteral("All"), {QStringLiteral("%")}), -1);
    EXPECT_EQ(TReportDataModule::ConvertUserValue(QStringLiteral("All Values")),
              QStringLiteral("%"));
    // Only "All Values" maps to the marker; "Tagged Values" gives an empty string.
    EXPECT_EQ(TReportDataModule::ConvertUserValue(QStringLiteral("Tagged Values")), QString());
}

TEST(ReportTools, ExportNamesCountUpAndAttachmentsStayPrivate)
{
    // Test mode and the redirected HOME make the standard locations resolve inside the temporary
    // folder.
    QStandardPaths::setTestModeEnabled(true);
    corvane::test::TempDataFolder folder;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", folder.path().toUtf8());
    // %d is replaced by a counter, starting at 0, until a name is found that does not already
    // exist.
    const QString first = TdmReportTools::GetTempFileName(QStringLiteral("Script_%d.pdf"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("Script_0.pdf")));
    // Creating Script_0.pdf makes the next call skip it and return Script_1.pdf.
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_TRUE(TdmReportTools::GetTempFileName(QStringLiteral("Script_%d.pdf"))
                    .endsWith(QStringLiteral("Script_1.pdf")));
    QFile::remove(first);

    QString attachment;
    {
        TdmReportTools tools;
        // The path separator is replaced, so "../" becomes ".._" and the name stays inside the
        // attachment folder.
        attachment = tools.GetAttachmentFileName(QStringLiteral("../Script_%d.pdf"));
        const QFileInfo info(attachment);
        EXPECT_EQ(info.fileName(), QStringLiteral(".._Script_0.pdf"));
        EXPECT_NE(info.absolutePath(), QFileInfo(TdmReportTools::DocumentsFolder()).absolutePath());
        // The attachment folder is separate from the documents folder and cannot be read by group
        // or others.
        EXPECT_EQ(QFile::permissions(info.absolutePath()) & (QFile::ReadOther | QFile::ReadGroup),
                  0);
        QFile(attachment).open(QIODevice::WriteOnly);
        TReportMail sent;
        // The editor hook records the mail and reports success only if the attachment still exists
        // when it is handed over.
        TdmReportTools::SetMailEditor([&](const TReportMail &mail) {
            sent = mail;
            return QFile::exists(mail.FileName);
        });
        EXPECT_TRUE(tools.EmailReportFile(attachment, QStringLiteral("a@b.c"), QStringLiteral("S"),
                                          QStringLiteral("B")));
        EXPECT_EQ(sent.EmailAddress, QStringLiteral("a@b.c"));
        // EmailReportFile deletes the attachment once the editor returns.
        EXPECT_FALSE(QFile::exists(attachment)); // removed after use
        // The hook is cleared because the lambda captures `sent`, which goes out of scope with
        // this block.
        TdmReportTools::SetMailEditor({});
    }
    // The private attachment folder is removed when the tools object is destroyed.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(attachment).absolutePath()));
    qputenv("HOME", savedHome);
}

// The folder for saved reports is asked through the dialog service; cancelling gives none.
TEST(ReportTools, ChosenReportFolderComesThroughTheDialogService)
{
    dialogs::ResetForTesting();
    TdmReportTools tools;
    dialogs::QueueInput(QStringLiteral("/srv/reports/out/"));
    // The queued text is returned exactly as typed, trailing slash included.
    EXPECT_EQ(tools.GetReportFolder(true), QStringLiteral("/srv/reports/out/"));
    dialogs::QueueInput(std::nullopt);
    EXPECT_EQ(tools.GetReportFolder(true), QString());
    // Both prompts were shown, including the cancelled one.
    EXPECT_EQ(dialogs::TakeShownTexts().size(), 2);
    // Passing false returns the documents folder instead of asking.
    EXPECT_EQ(tools.GetReportFolder(false), TdmReportTools::DocumentsFolder());
}

} // namespace
