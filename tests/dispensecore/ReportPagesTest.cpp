// The modules' reports without a screen: every report of the shipped report list runs from the
// module's layout archive with the module's own report data, as the report tool runs it; the
// script label's WARNINGS; a custom template filled with a report's own data and parameters.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/Query.h"
#include "dispensecore/DispenseReportData.h"
#include "dispensecore/GenericWarnings.h"
#include "dispensecore/ReportModules.h"
#include "initdb/DatabaseBuilder.h"
#include "platform/AppFolders.h"
#include "platform/Dialogs.h"
#include "reportengine/LookupConstants.h"
#include "reportengine/ReportData.h"
#include "reportengine/ReportPages.h"
#include "reportengine/StandardParameters.h"
#include "reportengine/TemplateHandler.h"
#include "utils/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

// Fixture that gives each test its own copy of the demo database, a laid-out reports folder and
// registered report modules, and picks one active script with a product to report on.
class ReportPagesTest : public ::testing::Test
{
protected:
    // Members run first, so folder and path already hold the copied database when this body reads
    // it; the reports are laid out and the modules registered before any test looks up a report or
    // writes into the reports folder.
    ReportPagesTest()
    {
        // Clears the recorded dialog texts so that the TakeShownTexts checks see only what the
        // test itself showed.
        dialogs::ResetForTesting();
        initdb::layOutReports(platform::reportsFolder());
        RegisterReportModules();
        // The lowest SCRIPT_ID among active scripts that have a product; the first test asserts
        // that one was found.
        script = SqlFile(path).text(
            QStringLiteral("select SCRIPT_ID from SCRIPTS where STATUS = 'A' and PRODUCT_ID is not "
                           "null order by SCRIPT_ID limit 1"));
        // The product of that same script, which fills the Product parameter and the expected
        // value of the script lookup.
        product = SqlFile(path).text(
            QStringLiteral("select PRODUCT_ID from SCRIPTS where SCRIPT_ID = %1").arg(script));
    }

    // Opens the database as the report tool does: nothing may be written through it.
    void connect()
    {
        // Writes that a test needs go through SqlFile, as a separate connection, because this one
        // refuses them once query_only is on.
        connection.open(path);
        connection.exec(QStringLiteral("PRAGMA query_only = ON"));
        // The connector keeps a pointer to connection; connection is declared before connector, so
        // it is destroyed after it.
        connector.SetDatabaseObject(&connection);
    }

    // Runs pdftotext in layout mode with its output sent to stdout, waits with no timeout and
    // returns that output; if the tool cannot run the text is empty, so callers first check that
    // it is on the PATH.
    static QString pdfText(const QString &pdf)
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"),
                      {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        process.waitForFinished(-1);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Declared before path because path is built from folder's database path during construction.
    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.databasePath());
    QString script, product;
    SqliteConnection connection;

    // The surname of the patient of the script under test.
    QString scriptSurname(SqlFile &db) const
    {
        // Goes through PATIENTS_VIEW by the script's PATIENT_ID, so the expected surname comes
        // from the same view the reports print.
        return db.text(QStringLiteral("select P.SURNAME from SCRIPTS S join PATIENTS_VIEW P on "
                                      "P.PATIENT_ID = S.PATIENT_ID where S.SCRIPT_ID = %1")
                           .arg(script));
    }

    TZeosLibDataConnector connector;
};

// Each report of the shipped list, with the parameters its section names, writes a PDF that
// shows its data; the parameters are checked against the report's own.
TEST_F(ReportPagesTest, EveryShippedReportRunsWithoutAScreen)
{
    // Every parameter and expected text below hangs on this script, so an empty one stops the test
    // here.
    ASSERT_FALSE(script.isEmpty());
    connect();
    // Values by parameter name: Client "%" takes every client, and the dates cover 2000 to 2099 in
    // day/month/year form so that no demo row falls outside.
    const QMap<QString, QString> values = {
        {QStringLiteral("RxScript"), script},
        {QStringLiteral("Store"), QStringLiteral("00")},
        {QStringLiteral("Client"), QStringLiteral("%")},
        {QStringLiteral("Product"), product},
        {QStringLiteral("StartDate"), QStringLiteral("01/01/2000")},
        {QStringLiteral("EndDate"), QStringLiteral("31/12/2099")}};
    SqlFile db(path);
    const QString surname = scriptSurname(db);
    // The first doctor of store 00 by surname then first name, which the Doctor List must print.
    const QString doctor =
        db.text(QStringLiteral("select SURNAME from DOCTORS where STORE_ID = '00' order by "
                               "SURNAME, FIRSTNAME limit 1"));
    // What each report must show of the demo data.
    const QMap<QString, QString> shows = {
        {QStringLiteral("Script Label"), surname},
        {QStringLiteral("Script Label (Multi-part)"), surname},
        {QStringLiteral("Script Repeat"), surname},
        {QStringLiteral("Script Invoice"), surname},
        {QStringLiteral("Doctor List"), doctor},
        {QStringLiteral("Drug Distribution by Ward"), script},
    };

    TOrderedIniFile list;
    // The report list comes from the folder that the fixture constructor laid out.
    ASSERT_TRUE(list.Load(platform::reportsFolder() + QStringLiteral("ReportDefines.dat")));
    // Without pdftotext the PDFs are only checked for pages and size, not for their text.
    const bool canRead = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    int ran = 0;
    // Each REPORTNAMEPAGES entry names a section holding ReportName and its parameters; a key such
    // as "rpRxScript" gives the parameter "RxScript", and a name missing from values gets an empty
    // string from QMap::value.
    for (const auto &page : list.ReadSectionValues(QStringLiteral("REPORTNAMEPAGES"))) {
        const QString name = list.ReadString(page.first, QStringLiteral("ReportName"));
        QList<QPair<QString, QString>> given;
        for (const auto &[key, value] : list.ReadSectionValues(page.first))
            if (key.startsWith(QLatin1String("rp")))
                given.append({key.mid(2), values.value(key.mid(2))});
        // A fresh owner for each report, so that nothing made for one report outlives its own
        // iteration.
        QObject owner;
        THeadlessReport report =
            FindRegisteredReport(name, &owner, &connector, QStringLiteral("00"));
        ASSERT_NE(report.Item, nullptr) << "no module runs " << name.toStdString();
        // The counter names each output uniquely, report0.pdf, report1.pdf and so on, and counts
        // the reports that were run.
        const QString pdf = folder.filePath(QStringLiteral("report%1.pdf").arg(ran++));
        int pages = 0;
        // RunReportToPdf returns the page count; a thrown error fails the test and names the
        // report.
        ASSERT_NO_THROW(pages = RunReportToPdf(report, given, pdf)) << name.toStdString();
        EXPECT_GE(pages, 1) << name.toStdString();
        ASSERT_TRUE(QFileInfo(pdf).size() > 0) << name.toStdString();
        if (canRead && shows.contains(name)) {
            EXPECT_TRUE(pdfText(pdf).contains(shows.value(name), Qt::CaseInsensitive))
                << name.toStdString() << " lacks " << shows.value(name).toStdString();
        }
    }
    // The shipped list is expected to hold exactly six reports.
    EXPECT_EQ(ran, 6);
    // A headless run must show no dialog; any text it showed would be recorded here.
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());
}

// A run refuses parameters that do not match the report's own definitions, and a name no module
// registers finds no report.
TEST_F(ReportPagesTest, ParametersAreTheReportsOwn)
{
    connect();
    const QString pdf = folder.filePath(QStringLiteral("refused.pdf"));
    // The second case uses the name in lower case, so the lookup must ignore case; its message
    // shows the unknown name as "STORE", upper-cased, not as given.
    const struct
    {
        const char *report;
        QList<QPair<QString, QString>> values;
        const char *message;
    } cases[] = {
        {"Script Label", {}, "Missing parameter: RxScript"},
        {"script label",
         {{QStringLiteral("Store"), QStringLiteral("00")}},
         "Unknown parameter: STORE"},
        {"Drug Distribution by Ward",
         {{QStringLiteral("Product"), QStringLiteral("1")},
          {QStringLiteral("StartDate"), QStringLiteral("01/01/2000")}},
         "Missing parameter: EndDate"},
    };
    for (const auto &entry : cases) {
        QObject owner;
        THeadlessReport report = FindRegisteredReport(QLatin1String(entry.report), &owner,
                                                      &connector, QStringLiteral("00"));
        ASSERT_NE(report.Item, nullptr) << entry.report;
        // A run that returns instead of throwing is a failure; otherwise the message must match
        // exactly.
        try {
            RunReportToPdf(report, entry.values, pdf);
            ADD_FAILURE() << entry.report << " ran";
        } catch (const Exception &error) {
            EXPECT_EQ(error.message(), QLatin1String(entry.message));
        }
        // All cases share one output path, so a file left by any refused run fails this check.
        EXPECT_FALSE(QFile::exists(pdf)) << entry.report;
    }
    QObject owner;
    // "Stock Take" has no registered module, so the found report has a null Item.
    EXPECT_EQ(
        FindRegisteredReport(QStringLiteral("Stock Take"), &owner, &connector, QStringLiteral("00"))
            .Item,
        nullptr);
}

// The report tool refuses a cancelled script's reports in the list's words and writes no file.
TEST_F(ReportPagesTest, ACancelledScriptIsRefusedWithoutAScreen)
{
    // Cancels the script through SqlFile before connect, since the report connection is read-only;
    // exec returns 0 on success.
    ASSERT_EQ(
        SqlFile(path).exec(
            QStringLiteral("update SCRIPTS set STATUS = 'C' where SCRIPT_ID = %1").arg(script)),
        0);
    connect();
    const QString pdf = folder.filePath(QStringLiteral("cancelled.pdf"));
    for (const char *name : {"Script Label", "Script Repeat", "Script Invoice"}) {
        QObject owner;
        THeadlessReport report =
            FindRegisteredReport(QLatin1String(name), &owner, &connector, QStringLiteral("00"));
        ASSERT_NE(report.Item, nullptr) << name;
        try {
            RunReportToPdf(report, {{QStringLiteral("RxScript"), script}}, pdf);
            ADD_FAILURE() << name << " printed a cancelled script";
        } catch (const Exception &error) {
            // The refusal text comes from CancelledScriptMessage for the script's number, the same
            // words the list uses.
            EXPECT_EQ(error.message(), CancelledScriptMessage(script.toInt())) << name;
        }
        EXPECT_FALSE(QFile::exists(pdf)) << name;
    }
}

// WARNINGS holds the warnings of the script product's generic, one a line, in the order the
// script screen lists them; empty when the generic has none.
TEST_F(ReportPagesTest, LabelWarningsAreTheGenericsInTheScreensOrder)
{
    SqlFile db(path);
    const QString generic =
        db.text(QStringLiteral("select P.GENERIC_ID from SCRIPTS S join PRODUCTS P on "
                               "P.PRODUCT_ID = S.PRODUCT_ID where S.SCRIPT_ID = %1")
                    .arg(script));
    // Without a generic there is nothing to link the warnings to.
    ASSERT_FALSE(generic.isEmpty());
    // Warnings whose keys run against their text, so that the order shows.
    ASSERT_EQ(db.exec(QStringLiteral(
                  "insert into TEXTLISTS (LISTTYPE, IDENTIFIER, DETAILS) values "
                  "('W', '', 'ZZ LAST'), ('W', '', 'MM MIDDLE'), ('W', '', 'AA FIRST');"
                  "update TEXTLISTS set IDENTIFIER = CAST(TEXTLIST_ID AS TEXT) where LISTTYPE = "
                  "'W' and IDENTIFIER = '';")),
              0)
        << db.errorMessage().toStdString();
    // Links the generic to the 'W' text row whose DETAILS equal the given text, with INFOTYPE 0;
    // it returns exec's result, 0 on success.
    const auto link = [&](const QString &details) {
        return db.exec(QStringLiteral("insert into GENERICSINFO (GENERIC_ID, INFOTYPE, INFOLINK) "
                                      "select %1, 0, TEXTLIST_ID from TEXTLISTS where LISTTYPE = "
                                      "'W' and DETAILS = '%2'")
                           .arg(generic, details));
    };
    connect();
    // The dispensing report data, given only the script key, as a label run would give it.
    TdmReportsDispense data(&connector, QStringLiteral("00"));
    TReportParameterValueList values;
    values.NewParameterValue(kScriptKeyName, script);
    data.SetParamValues(&values);
    // The screen's own query, run on the same connection, to compare its order with WARNINGS.
    TZQuery screen;
    screen.SetConnection(&connection);
    screen.SetSQL(GenericWarningsSelect());
    // Closes and reopens qryScripts so that each call reads the links added since the last one.
    const auto warnings = [&] {
        data.qryScripts.Close();
        data.qryScripts.Open();
        return data.qryScripts.FieldByName(QStringLiteral("WARNINGS")).AsString();
    };
    const auto screenList = [&] {
        screen.Close();
        // The parameter is set after Close and before Open, so each call lists the generic's
        // current warnings.
        screen.ParamByName(QStringLiteral("GENERIC_ID")).SetValue(generic.toLongLong());
        screen.Open();
        QStringList lines;
        for (screen.First(); !screen.Eof(); screen.Next())
            lines << screen.FieldByName(QStringLiteral("DETAILS")).AsString();
        return lines;
    };

    // Removes every existing link first so the generic starts with no warnings and WARNINGS reads
    // empty.
    ASSERT_EQ(
        db.exec(QStringLiteral("delete from GENERICSINFO where GENERIC_ID = %1").arg(generic)), 0);
    EXPECT_EQ(warnings(), QString());
    // ZZ LAST is inserted first and AA FIRST last, and the links are added as MM, ZZ, AA; yet each
    // expected text runs AA, MM, ZZ, so the order follows neither the keys nor the order of
    // linking.
    const struct
    {
        const char *added;
        const char *expected;
    } steps[] = {
        {"MM MIDDLE", "MM MIDDLE"},
        {"ZZ LAST", "MM MIDDLE\nZZ LAST"},
        {"AA FIRST", "AA FIRST\nMM MIDDLE\nZZ LAST"},
    };
    for (const auto &step : steps) {
        ASSERT_EQ(link(QLatin1String(step.added)), 0) << db.errorMessage().toStdString();
        EXPECT_EQ(warnings(), QLatin1String(step.expected));
        // WARNINGS must equal the screen's lines joined by newlines, so the label and the screen
        // cannot drift apart.
        EXPECT_EQ(warnings(), screenList().join(QLatin1Char('\n')));
    }
}

// A custom template of a dispensing report reads the report's datasets through the module's
// report data, with the run's parameters, by the names the layouts use.
TEST_F(ReportPagesTest, TemplatesGetTheReportsDataAndParameters)
{
    connect();
    SqlFile db(path);
    const QString surname = scriptSurname(db);
    const QString brand =
        db.text(QStringLiteral("select P.BRAND from SCRIPTS S join PRODUCTS P on P.PRODUCT_ID = "
                               "S.PRODUCT_ID where S.SCRIPT_ID = %1")
                    .arg(script));
    {
        // The braces are escaped in the C++ string; the block closes the file, so it is complete
        // on disk before the handler reads it.
        QFile file(platform::reportsFolder() + QStringLiteral("label.htm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<p>\\{SCRIPT.SCRIPT_ID\\}|\\{PATIENT.SURNAME\\}|\\{qryScripts.BRAND\\}|"
                   "\\{PAGEELEMENT_HEADER\\}</p>");
    }
    // The definitions are made without an owner and live for this test only.
    TDispenseReportDefs defs(nullptr, &connector, QStringLiteral("00"));
    TReportItem *item = defs.GetReportItemByName(QStringLiteral("Script Label"));
    ASSERT_NE(item, nullptr);

    TReportOptions options;
    options.Options = roCustomTemplate;
    options.TemplateFile = QStringLiteral("label.htm");
    // The first section is what the template's PAGEELEMENT_HEADER placeholder prints, here "Our
    // Pharmacy".
    options.Sections = {QStringLiteral("Our Pharmacy")};
    TTemplateHandler handler(nullptr, options);
    handler.SetDataModule(defs.DataModule());
    QByteArray written;
    // Captures what the handler wrote and removes the file, so nothing written by this run stays
    // behind.
    handler.Deliver = [&written](const QString &file, TReportExecution) {
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::ReadOnly));
        written = out.readAll();
        QFile::remove(file);
    };
    TReportParameterValueList values;
    values.NewParameterValue(kScriptKeyName, script);
    // The preview run goes to Deliver, with the script key as its only parameter.
    handler.ExecuteReport(TReportExecution::execPreview, *item, &values);
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());
    // Each placeholder is filled in order: the script id from SCRIPT, the surname from PATIENT and
    // the brand from qryScripts.
    EXPECT_EQ(QString::fromUtf8(written),
              QStringLiteral("<p>%1|%2|%3|Our Pharmacy</p>").arg(script, surname, brand));
    // Nothing stays open for the next run.
    EXPECT_FALSE(defs.DataModule()->qryScripts.Active());
    // Both datasets the template read must be closed once the run is over.
    EXPECT_FALSE(defs.DataModule()->qryPatients.Active());
}

} // namespace

// The criteria shown beside a report name the chosen rows in words, looked up by the lookup
// number of the parameter: all values read "All Values"; a key without a row, or a lookup the
// module does not know, reads nothing.
TEST_F(ReportPagesTest, CriteriaAreLookedUpByTheirLookupNumber)
{
    // Keys are taken from the demo data so that each lookup below has a row to find.
    SqlFile db(path);
    const QString store = db.text(QStringLiteral("select STORE_ID from STORES limit 1"));
    const QString account =
        db.text(QStringLiteral("select ACCOUNT_ID from PATIENTS_VIEW order by PATIENT_ID limit 1"));
    const QString repeat = db.text(
        QStringLiteral("select REPEAT_ID from SCRIPTS where REPEAT_ID is not null limit 1"));
    ASSERT_FALSE(store.isEmpty());
    ASSERT_FALSE(account.isEmpty());
    connect();
    TdmReportsDispense data(&connector, QStringLiteral("00"));
    TReportParameterValueList values;
    values.NewParameterValue(QStringLiteral("Product"), product);
    values.NewParameterValue(QStringLiteral("Store"), store);
    values.NewParameterValue(QStringLiteral("Patient"), account);
    values.NewParameterValue(QStringLiteral("RxRepeat"), repeat);
    values.NewParameterValue(kScriptKeyName, script);
    values.NewParameterValue(QStringLiteral("Doctor"), QStringLiteral("%"));
    // A key with no row behind it, so its lookup must read an empty string.
    values.NewParameterValue(QStringLiteral("Missing"), QStringLiteral("999999999"));
    data.SetParamValues(&values);

    // The Doctor case shows that "%" reads "All Values" even under lookup 17, which the module
    // does not know, while Product under that same number reads nothing; so the all-values check
    // comes before the lookup number.
    const struct
    {
        int lookup;
        const char *param, *column;
        QString expected;
    } cases[] = {
        {lookupconst::kProduct, "Product", "BRAND",
         db.text(QStringLiteral("select BRAND from PRODUCTS where PRODUCT_ID = %1").arg(product))},
        {lookupconst::kStore, "Store", "STORENAME",
         db.text(QStringLiteral("select STORENAME from STORES where STORE_ID = '%1'").arg(store))},
        {lookupconst::kPatient, "Patient", "PATIENTNAME",
         db.text(QStringLiteral("select PATIENTNAME from PATIENTS_VIEW where ACCOUNT_ID = %1 "
                                "order by PATIENT_ID limit 1")
                     .arg(account))},
        {lookupconst::kScript, "RxScript", "PRODUCT_ID", product},
        {lookupconst::kProduct, "Missing", "BRAND", QString()},
        {17, "Doctor", "SURNAME", QStringLiteral("All Values")},
        {17, "Product", "BRAND", QString()},
    };
    // The rows looked up exist, so an empty answer for them is a fault.
    for (int index = 0; index < 4; ++index)
        ASSERT_FALSE(cases[index].expected.isEmpty()) << cases[index].param;
    // Each lookup reads the named column for the value given to the named parameter.
    for (const auto &c : cases) {
        EXPECT_EQ(
            data.LookupReportCriteria(c.lookup, QLatin1String(c.param), QLatin1String(c.column)),
            c.expected)
            << c.lookup << ' ' << c.param;
    }
    // The repeat lookup is checked only when the demo data has a script with a repeat.
    if (!repeat.isEmpty()) {
        EXPECT_EQ(data.LookupReportCriteria(lookupconst::kRepeat, QStringLiteral("RxRepeat"),
                                            QStringLiteral("REPEAT_ID")),
                  repeat);
    }
}

// The dispensing page declares the parameters every module shares under their one name and
// label, so report list files name them alike; the names tell each other apart, as the
// definition sets find them ignoring case.
TEST_F(ReportPagesTest, SharedParametersKeepTheirStandardNamesAndLabels)
{
    connect();
    QObject owner;
    TDispenseReportDefs defs(&owner, &connector, QStringLiteral("00"));
    QStringList names;
    // Names are case-folded before duplicates are dropped, so an unchanged count shows that no two
    // standard names differ only by case.
    for (const TStandardParameterName &entry : StandardParameters())
        names.append(QString::fromLatin1(entry.Name).toCaseFolded());
    names.removeDuplicates();
    EXPECT_EQ(names.size(), qsizetype(StandardParameters().size()));

    using P = TStandardParameter;
    // Each parameter shared by all modules must be found on the dispensing page by its standard
    // name, with that exact name and its standard label.
    for (P shared :
         {P::Client, P::Store, P::Product, P::Manufacturer, P::Doctor, P::StartDate, P::EndDate}) {
        const TReportParameterDef *def =
            defs.ParameterDefList().DefineByName(StandardParameterName(shared));
        ASSERT_NE(def, nullptr) << StandardParameterName(shared).toStdString();
        EXPECT_EQ(def->ParameterName, StandardParameterName(shared));
        EXPECT_EQ(def->ParameterLabel, StandardParameterLabel(shared));
    }
}
