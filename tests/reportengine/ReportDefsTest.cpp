// Report definitions: the report list file, parameter strings, value lists and handlers.
#include "common/TestDatabase.h"

#include "reportengine/ReportDefs.h"
#include "reportengine/ReportOptionsIni.h"
#include "utils/Exceptions.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Builds a manager for page rpDispP1 that knows Client, StartDate, EndDate and Store. The caller
// owns the result and wraps it in unique_ptr. Only these names are taken from a report list.
TReportDefManager *newDispensingSet()
{
    auto *set = new TReportDefManager(nullptr, QStringLiteral("rpDispP1"));
    set->NewParameter(QStringLiteral("Client"), QStringLiteral("ClientID"),
                      TReportParameterType::rptLookup);
    // The date range supplies the StartDate and EndDate definitions that Zeta's rpStartDate and
    // rpEndDate keys match.
    set->NewParameterDateRange();
    set->NewParameter(QStringLiteral("Store"), QStringLiteral("StoreID"),
                      TReportParameterType::rptText);
    return set;
}

// REPORTNAMEPAGES maps each section name to a page. Alpha's page is spelled in upper case and
// still counts as rpDispP1. Each rp value is split into a default, a filter list and a data set
// name.
const char *const kReportList = R"(
; report list
[REPORTNAMEPAGES]
Zeta=rpDispP1
Other=rpStockP1
Alpha=RPDISPP1
Broken=rpDispP1

[Zeta]
ReportName=Scripts By Date
ReportFile=Scripts.fr3
rpStartDate=01/01/2020
rpEndDate=31/01/2020
rpUnknown=5
Comment=not a parameter
rpClient=1;[0,1,2];qryClients

[Alpha]
ReportFile=Labels.fr3
ReportName=Labels
rpStore=1;2
rpClient="a b";[3]

[Broken]
ReportName=Broken
rpStore=00
rpClient=x;[0,1];qry
rpStartDate=02/02/2020

[Other]
ReportName=Stock
)";

TEST(ReportDefs, ReportListIsReadInFileOrderForOnePage)
{
    std::unique_ptr<TReportDefManager> set(newDispensingSet());
    TOrderedIniFile ini;
    ini.LoadFromText(QString::fromLatin1(kReportList));
    // The page is asked for in lower case. The returned string collects one message per bad entry
    // and is empty when all is well.
    const QString errors = set->LoadReportDefsFromIni(QStringLiteral("rpdispp1"), ini);

    // Zeta, Alpha, Broken in the order of the page list (not sorted), Other left out.
    ASSERT_EQ(set->ReportCount(), 3);
    const TReportItem &zeta = *set->GetReportItem(0);
    EXPECT_EQ(zeta.ReportName, QStringLiteral("Scripts By Date"));
    // The report ID is the manager's own page spelling, not the argument's, followed by the
    // report's position, so Zeta becomes rpDispP1.0.
    EXPECT_EQ(zeta.ReportID, QStringLiteral("rpDispP1.0"));
    EXPECT_EQ(zeta.ReportNameID, QStringLiteral("Zeta"));
    EXPECT_EQ(zeta.FileName, QStringLiteral("Scripts.fr3"));
    EXPECT_EQ(set->GetReportItem(1)->ReportID, QStringLiteral("rpDispP1.1"));
    EXPECT_EQ(set->GetReportItem(1)->ReportName, QStringLiteral("Labels"));

    // Unknown parameter names and keys not starting with "rp" add nothing; order is kept.
    const TParameterCollection &params = *zeta.Parameters;
    ASSERT_EQ(params.Count(), 3);
    // Parameters keep file order: StartDate and EndDate come before Client, and rpUnknown and
    // Comment are skipped.
    EXPECT_EQ(params.GetSetPointer(0)->ParameterDef->ParameterName, QStringLiteral("StartDate"));
    EXPECT_EQ(params.GetDefaultValue(0).toString(), QStringLiteral("01/01/2020"));
    EXPECT_EQ(params.GetSetPointer(1)->ParameterDef->ParameterName, QStringLiteral("EndDate"));
    const TReportParameterSet &client = *params.GetSetPointer(2);
    // The first part, 1, selects ptUseAllValues. The bracketed numbers become the valid filter
    // bits, and the third part names the data set.
    EXPECT_EQ(client.ActiveParamFilter, ptUseAllValues);
    EXPECT_EQ(client.ValidParamFilters,
              FilterBit(ptUseMyValue) | FilterBit(ptUseAllValues) | FilterBit(ptUseTags));
    EXPECT_EQ(client.DataSetName, QStringLiteral("qryClients"));

    // Two parts change nothing but still add the parameter; a quoted part is one item.
    const TParameterCollection &alpha = *set->GetReportItem(1)->Parameters;
    ASSERT_EQ(alpha.Count(), 2);
    EXPECT_FALSE(alpha.GetDefaultValue(0).isValid());
    EXPECT_EQ(alpha.GetActiveFilter(0), ptUseMyValue);
    // "a b" is one quoted item, then [3]: only two parts.
    EXPECT_EQ(alpha.GetSetPointer(1)->ValidParamFilters, 0);

    // A broken section is reported and keeps what was read before the error.
    EXPECT_TRUE(errors.contains(QStringLiteral("'x' is not a valid integer value\r\n")));
    // The message ends with CRLF and quotes the bad text. In the Broken section, Store's default
    // stays the text "00" rather than becoming a number.
    const TParameterCollection &broken = *set->GetReportItem(2)->Parameters;
    EXPECT_EQ(broken.Count(), 2);
    EXPECT_EQ(broken.GetDefaultValue(0).toString(), QStringLiteral("00"));
}

// Sections are found by name ignoring case, a repeated section adds to the first, and a list of
// many sections is read in one pass.
TEST(ReportDefs, ReportListSectionsByName)
{
    // [Alpha] and [ALPHA] are the same section, so key C is added to it: two values, and "c" is
    // found ignoring case. The 20000 extra sections check that the last one is still found by
    // name.
    QString text = QStringLiteral("[Alpha]\nA=1\n[beta]\nB=2\n[ALPHA]\nC=3\n");
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("[s%1]\nReportName=R%1\n").arg(i);
    TOrderedIniFile ini;
    ini.LoadFromText(text);
    EXPECT_EQ(ini.ReadString(QStringLiteral("alpha"), QStringLiteral("c")), QStringLiteral("3"));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Alpha")).size(), 2);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("BETA")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("gamma")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S19999"), QStringLiteral("reportname")),
              QStringLiteral("R19999"));
    // A missing key returns the given default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("s1"), QStringLiteral("none"), QStringLiteral("-")),
              QStringLiteral("-"));
}

TEST(ReportDefs, MissingReportListSaysSo)
{
    std::unique_ptr<TReportDefManager> set(newDispensingSet());
    // No file means no reports, and the error text names the file so the user can tell which list
    // is missing.
    const QString errors = set->LoadReportDefsFromFile(
        QStringLiteral("rpDispP1"), QStringLiteral("/nonexistent/ReportDefines.dat"));
    EXPECT_EQ(set->ReportCount(), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("ReportDefines.dat")));

    corvane::test::TempDataFolder folder;
    QFile file(folder.filePath(QStringLiteral("ReportDefines.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kReportList);
    file.close();
    EXPECT_TRUE(
        set->LoadReportDefsFromFile(QStringLiteral("rpStockP1"), file.fileName()).isEmpty());
    EXPECT_EQ(set->ReportCount(), 1);
}

// Semicolons and spaces both separate items. Double quotes group an item, and a doubled quote
// inside them is one literal quote.
TEST(ReportDefs, ParameterStringsSplitLikeDelimitedText)
{
    const struct
    {
        const char *text;
        QStringList items;
    } cases[] = {
        {"01/01/2020", {QStringLiteral("01/01/2020")}},
        {"1;[0,1,2];qry", {QStringLiteral("1"), QStringLiteral("[0,1,2]"), QStringLiteral("qry")}},
        {"a b", {QStringLiteral("a"), QStringLiteral("b")}},
        {"\"a;b\";\"say \"\"hi\"\"\"", {QStringLiteral("a;b"), QStringLiteral("say \"hi\"")}},
        {"a;;b;", {QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitParameterString(QString::fromLatin1(c.text)), c.items) << c.text;
}

TEST(ReportDefs, ValueListsAndCollections)
{
    std::unique_ptr<TReportDefManager> set(newDispensingSet());
    TReportItem *item = set->NewReport(QStringLiteral("Labels"), QStringLiteral("x.fr3"));
    set->AddParameterByName(*item, QStringLiteral("Store"), QStringLiteral("00"));
    TReportParameterSet *client = set->AddParameterByName(*item, QStringLiteral("Client"));
    // An unknown name adds nothing and returns nullptr.
    EXPECT_EQ(set->AddParameterByName(*item, QStringLiteral("Nobody")), nullptr);
    TParameterDefines::EnableSetToggle(*client, false);
    item->Parameters->SetUserValue(1, QStringLiteral("C1"));
    // With the toggle turned off, the user value reads back as "%" even though "C1" was set.
    EXPECT_EQ(item->Parameters->GetUserValue(1).toString(), QStringLiteral("%"));

    TReportParameterValueList values;
    // Values pair with the report's parameters by position, and "All Values" becomes "%".
    values.LoadParameterValues(*item, {QStringLiteral("01"), QStringLiteral("All Values")});
    EXPECT_EQ(values.GetParameterValue(QStringLiteral("Store")).toString(), QStringLiteral("01"));
    EXPECT_EQ(values.GetParameterValue(QStringLiteral("Client")).toString(), QStringLiteral("%"));
    // Exact name for the value, any case for the position.
    EXPECT_EQ(values.GetParameterValue(QStringLiteral("store")).toString(), QString());
    EXPECT_EQ(values.ParameterValueIndex(QStringLiteral("store")), 0);
    // Assigning writes the loaded values back into the report's user values.
    values.AssignParameterValues(*item);
    EXPECT_EQ(item->Parameters->GetUserValue(0).toString(), QStringLiteral("01"));

    // Every report with a Store parameter takes the active store.
    TReportItem *other = set->NewReport(QStringLiteral("Other"), QStringLiteral("y.fr3"));
    set->AddParameterByName(*other, QStringLiteral("Store"));
    // Every report that has a Store parameter gets the new default, replacing the "00" given when
    // it was added.
    set->SetParameterValue(QStringLiteral("Store"), QStringLiteral("07"));
    EXPECT_EQ(item->Parameters->GetDefaultValue(0).toString(), QStringLiteral("07"));
    EXPECT_EQ(other->Parameters->GetDefaultValue(0).toString(), QStringLiteral("07"));

    TReportParameterDef *def = set->NewParameter(QStringLiteral("Kinds"), QStringLiteral("Kinds"),
                                                 TReportParameterType::rptCheckList);
    TParameterDefines::SetPickListValues(*def, {QStringLiteral("A"), QStringLiteral("B"),
                                                QStringLiteral("Twenty-five characters xx")});
    // Pick-list values are cut to 19 characters: "Twenty-five" (11), a space, then "charact" (7).
    EXPECT_EQ(def->PickListValues.at(2), QStringLiteral("Twenty-five charact"));
    TReportParameterSet *kinds = set->AddParameterByName(*item, QStringLiteral("Kinds"));
    // All values checks every item: three items give bits 1+2+4 = 7.
    TReportDefManager::SetCheckedItems(*kinds, ptUseAllValues);
    EXPECT_EQ(kinds->DefaultValue.toInt(), 7);
}

TEST(ReportDefs, HandlerRunsTheActionEventsInOrder)
{
    // Only the two abstract hooks are overridden, returning empty results, so the test sees only
    // the action events.
    struct Handler : TReportHandler
    {
        using TReportHandler::TReportHandler;
        QString ReportPrinter(const TReportItem &, const QString &) override { return {}; }
        TReportMargins LoadPageSettings(const TReportItem &) override { return {}; }
    };
    Handler handler(nullptr);
    QStringList calls;
    handler.BeforeExecute = [&](QObject *) { calls << QStringLiteral("before"); };
    handler.OnExport = [&](QObject *) { calls << QStringLiteral("export"); };
    handler.OnExecute = [&](TReportExecution) { calls << QStringLiteral("execute"); };
    handler.AfterExecute = [&](QObject *) { calls << QStringLiteral("after"); };
    std::unique_ptr<TReportDefManager> set(newDispensingSet());
    set->SetDefaultReportHandler(&handler);
    set->NewReport(QStringLiteral("A"), QStringLiteral("a.fr3"));
    TReportParameterValueList values;
    // Running report 0 as a PDF export calls the events in the order checked below.
    set->ExecuteReport(TReportExecution::execExportPDF, 0, &values);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("before"), QStringLiteral("export"),
                                  QStringLiteral("execute"), QStringLiteral("after")}));
    // The handler keeps the definition of the report it last ran.
    EXPECT_EQ(handler.ReportDef().FileName, QStringLiteral("a.fr3"));
    handler.SetArchiveFile(QStringLiteral("/r/rpDispP1.zip"));
    // The archive folder is the archive file's directory, keeping its trailing slash.
    EXPECT_EQ(handler.ReportArchiveFolder(), QStringLiteral("/r/"));
}

TEST(ReportDefs, MarginsTravelInOneNumberFormat)
{
    const QLocale saved;
    // The German locale uses a decimal comma, so this shows that the margin string ignores the
    // locale.
    QLocale::setDefault(QLocale(QLocale::German));
    TReportOptions options;
    options.Margins = {1.5f, 2.0f, 10.25f, 0.0f};
    // The order is Top, Left, the second member, then Bottom, with dot decimals and a comma
    // between items: {1.5, 2, 10.25, 0} becomes "10.25,1.5,2,0".
    EXPECT_EQ(options.MarginString(), QStringLiteral("10.25,1.5,2,0"));
    TReportOptions read;
    read.SetMarginString(options.MarginString());
    EXPECT_FLOAT_EQ(read.Margins.Top, 10.25f);
    EXPECT_FLOAT_EQ(read.Margins.Left, 1.5f);
    // Exactly four numbers are required. A decimal comma splits into the wrong items, and a
    // semicolon is not a separator.
    EXPECT_THROW(read.SetMarginString(QStringLiteral("1,2,3")), EConvertError);
    EXPECT_THROW(read.SetMarginString(QStringLiteral("1,5;2,3,4")), EConvertError);
    // The default locale is process-wide, so it is put back for the tests that follow.
    QLocale::setDefault(saved);
}

} // namespace

// Options kept in an INI file: a section per report, written afresh in place while every other
// line stays; read back alike, with the report's own file as the template.
TEST(ReportDefs, ReportOptionsGoToAndComeFromAnIniFile)
{
    corvane::test::TempDataFolder folder;
    const QString path = folder.filePath(QStringLiteral("Options.ini"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file has CRLF lines, a comment line, sections on both sides of rpLabel, and a key
        // (Stale) that the save must drop.
        file.write("; kept\r\n[Other]\r\nPrinterName=Office\r\n[rpLabel]\r\nPrinterName=Old\r\n"
                   "Stale=1\r\n[Last]\r\nX=1\r\n");
    }
    TReportItem label;
    label.ReportNameID = QStringLiteral("RPLABEL");
    label.FileName = QStringLiteral("Label.fr3");
    TReportOptions options;
    options.PrinterName = QStringLiteral("Label Printer");
    options.Orientation = 1;
    options.Options = 6;
    options.Margins = {12.5f, 3, 4, 5};
    options.Sections = {QStringLiteral("Our Pharmacy, Main St"), QString(),
                        QStringLiteral("Say \"thanks\"")};
    // The section is matched ignoring case and renamed to the item's RPLABEL spelling, in the same
    // place in the file.
    SaveReportOptionsIni(label, path, options);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(
        text.startsWith(QLatin1String("; kept\r\n[Other]\r\nPrinterName=Office\r\n[RPLABEL]")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Stale"))) << text.toStdString();
    // PageMargins is the section's last line, directly followed by the untouched [Last] section,
    // in the 4,12.5,3,5 order of MarginString.
    EXPECT_TRUE(text.contains(QLatin1String("PageMargins=4,12.5,3,5\r\n[Last]\r\nX=1\r\n")))
        << text.toStdString();

    TReportOptions read;
    read.TemplateFile = QStringLiteral("before.rtf");
    EXPECT_TRUE(LoadReportOptionsIni(label, path, read));
    // Loading always sets the template to the report's own file, replacing "before.rtf".
    EXPECT_EQ(read.TemplateFile, QStringLiteral("Label.fr3"));
    EXPECT_EQ(read.PrinterName, options.PrinterName);
    EXPECT_EQ(read.Orientation, 1);
    EXPECT_EQ(read.Options, 6);
    EXPECT_EQ(read.MarginString(), options.MarginString());
    // A section containing a comma and double quotes, and the empty section between them, survive
    // the round trip.
    EXPECT_EQ(read.Sections, options.Sections);

    // A report with no section yet: defaults, and the report's own file.
    TReportItem receipt;
    receipt.ReportNameID = QStringLiteral("rpReceipt");
    receipt.FileName = QStringLiteral("Receipt.fr3");
    EXPECT_FALSE(LoadReportOptionsIni(receipt, path, read));
    EXPECT_EQ(read.TemplateFile, QStringLiteral("Receipt.fr3"));
    EXPECT_TRUE(read.PrinterName.isEmpty());
    EXPECT_EQ(read.Options, 0);
    // With no section, the margins are all zero.
    EXPECT_EQ(read.MarginString(), QStringLiteral("0,0,0,0"));

    // A malformed value is refused and leaves the options as they were.
    TReportOptions broken;
    broken.Margins = {1, 1, 1, 1};
    // Saving first gives the receipt section a known margin line to corrupt below.
    SaveReportOptionsIni(receipt, path, broken);
    // The read handle is closed before the file is rewritten.
    file.close();
    QString edited;
    {
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        edited = QString::fromUtf8(again.readAll());
    }
    edited.replace(QLatin1String("PageMargins=1,1,1,1"), QLatin1String("PageMargins=1,x,1,1"));
    {
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::WriteOnly));
        again.write(edited.toUtf8());
    }
    TReportOptions kept = read;
    kept.PrinterName = QStringLiteral("Unchanged");
    // The bad number throws, and the checks below show that nothing in the options was
    // overwritten, neither the printer nor the template.
    EXPECT_THROW(LoadReportOptionsIni(receipt, path, kept), EConvertError);
    EXPECT_EQ(kept.PrinterName, QStringLiteral("Unchanged"));
    EXPECT_EQ(kept.TemplateFile, QStringLiteral("Receipt.fr3"));
}
