// The dispensing reports over the demonstration pharmacy with scripts of the tests' own: every
// report of the page runs to PDF and shows what it is for, the patient charge agrees with the
// script's "Total Payable", the default label is the workstation's choice (or the first label,
// said so), and labels fit their label-sized page.
#include "common/ScreenFixture.h"

#include "data/Query.h"
#include "dispense/DispenseModule.h"
#include "dispense/DispenseReports.h"
#include "forms/BaseForms.h"
#include "initdb/DatabaseBuilder.h"
#include "inventory/HeaderTotals.h"
#include "inventory/TaxTables.h"
#include "patients/PatientPicker.h"
#include "platform/Settings.h"
#include "reportengine/ReportEngine.h"
#include "reportengine/ReportHandlerFR.h"
#include "reports/ReportManager.h"
#include "reports/ReportPicker.h"
#include "shell/MainWindow.h"
#include "utils/Exceptions.h"
#include "utils/Gs1.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QListWidget>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::money;
using corvane::test::SqlFile;

namespace {

// A product, a second store with a doctor of its own, and scripts of known amounts for the
// first demonstration patient: 90001 the label's script (GST, a claim and 5-cent rounding),
// 90002 tax included, 90003 no tax at all; 90004 to 90006 the product's scripts in two wards.
const char *const kRows = R"SQL(
INSERT INTO Stores (STORE_ID, STORENAME) VALUES ('01', 'NORTH BRANCH PHARMACY');
INSERT INTO DOCTORS (DOCTOR_ID, STORE_ID, TITLE, SURNAME, FIRSTNAME, PRESCRIBE_ID)
  VALUES ('0901', '01', 'DR', 'FARAWAY', 'FIONA', '9999999');
INSERT INTO PRODUCTS (PRODUCT_ID, BRAND, GENERIC, DOSE_STRENGTH, PROD_FORM, PACKSIZE)
  VALUES (80001, 'ZOLVANEX', 'TESTOPRAZOLE', '20MG', 'TAB', 30);
INSERT INTO SCRIPTS (SCRIPT_ID, STORE_ID, DISPENSEDATE, PATIENT_ID, PRODUCT_ID, DIRECTIONS,
                     DOCTOR_ID, REPEATS, NODISPENSED, WARD_ID, ACCOUNT_ID, SUPPLY, PACKSIZE,
                     PACKPRICE, AMT_CLAIM, TAXCODES, TAXINC, AMT_ROUND)
SELECT 90001, '00', '2026-11-02', P.PATIENT_ID, 80001,
       'TAKE ONE TABLET TWICE A DAY WITH FOOD. DO NOT TAKE MORE THAN FOUR TABLETS IN 24 HOURS',
       '0101', 5, 0, 'BAYV-A', P.ACCOUNT_ID, 2, 30, 12.37, 5.00, 1, 0, 0
  FROM PATIENTS_VIEW P ORDER BY P.PATIENT_ID LIMIT 1;
INSERT INTO SCRIPTS (SCRIPT_ID, STORE_ID, DISPENSEDATE, PATIENT_ID, PRODUCT_ID, DIRECTIONS,
                     DOCTOR_ID, WARD_ID, ACCOUNT_ID, SUPPLY, PACKSIZE, PACKPRICE, AMT_CLAIM,
                     TAXCODES, TAXINC)
SELECT 90002, '00', '2026-11-03', P.PATIENT_ID, 80001, 'ONE DAILY', '0102', 'BAYV-A',
       P.ACCOUNT_ID, 3, 30, 8.99, 2.50, 1, 1
  FROM PATIENTS_VIEW P ORDER BY P.PATIENT_ID LIMIT 1;
INSERT INTO SCRIPTS (SCRIPT_ID, STORE_ID, DISPENSEDATE, PATIENT_ID, PRODUCT_ID, DIRECTIONS,
                     DOCTOR_ID, WARD_ID, ACCOUNT_ID, SUPPLY, PACKSIZE, PACKPRICE, TAXCODES)
SELECT 90003, '00', '2026-11-04', P.PATIENT_ID, 80001, 'AS DIRECTED', '0103', 'BAYV-A',
       P.ACCOUNT_ID, 1, 30, 12.37, 0
  FROM PATIENTS_VIEW P ORDER BY P.PATIENT_ID LIMIT 1;
INSERT INTO SCRIPTS (SCRIPT_ID, STORE_ID, DISPENSEDATE, PATIENT_ID, PRODUCT_ID, DOCTOR_ID,
                     WARD_ID, ACCOUNT_ID, SUPPLY, PACKSIZE, PACKPRICE, CCENTRE_ID)
SELECT 90004, '00', '2026-10-05', P.PATIENT_ID, 80001, '0101', 'RHOSP-2', P.ACCOUNT_ID, 1, 30, 9.00, 'ZZZ'
  FROM PATIENTS_VIEW P ORDER BY P.PATIENT_ID LIMIT 1;
INSERT INTO SCRIPTS (SCRIPT_ID, STORE_ID, DISPENSEDATE, PATIENT_ID, PRODUCT_ID, DOCTOR_ID,
                     WARD_ID, ACCOUNT_ID, SUPPLY, PACKSIZE, PACKPRICE, CCENTRE_ID)
SELECT 90005, '00', '2026-10-06', P.PATIENT_ID, 80001, '0101', 'BAYV-B', P.ACCOUNT_ID, 2, 30, 9.00, 'AAA'
  FROM PATIENTS_VIEW P ORDER BY P.PATIENT_ID LIMIT 1;
INSERT INTO SCRIPTS (SCRIPT_ID, STORE_ID, DISPENSEDATE, PATIENT_ID, PRODUCT_ID, DOCTOR_ID,
                     WARD_ID, ACCOUNT_ID, SUPPLY, PACKSIZE, PACKPRICE, CCENTRE_ID)
SELECT 90006, '00', '2026-10-07', P.PATIENT_ID, 80001, '0101', 'RHOSP-2', P.ACCOUNT_ID, 4, 30, 9.00, 'AAA'
  FROM PATIENTS_VIEW P ORDER BY P.PATIENT_ID LIMIT 1;
)SQL";

// What one run of a report produced.
struct Output
{
    // These are the pages exactly as the Preview callback received them. Tests use them for page
    // sizes and for the position of every painted item.
    std::vector<TRenderedPage> pages;
    QString text; // as pdftotext reads the PDF written from the pages
    QString pdf;  // the PDF file
};

// Runs pdftotext with -layout, writing to standard output. All whitespace is then collapsed to
// single blanks so that checks can look for phrases whatever columns the layout makes.
QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A run that does not finish within 30 seconds or exits non-zero is reported as a test
    // failure. The text read so far is still returned.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // One blank between words, whatever the layout's columns.
    return QString::fromUtf8(process.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "))
        .trimmed();
}

// A screen fixture over the demonstration database, with kRows added. Every report preview of the
// dispensing page is captured as an Output instead of being shown.
class DispenseReportsTest : public corvane::test::ScreenFixture
{
protected:
    // The order matters. The active store "00" with modules 2 is set first. Then the report
    // archives are laid out in the report folder, then the definitions for store "00" are built.
    // Their handler is captured before any report can run. patientName is the first demonstration
    // patient, who owns every kRows script.
    DispenseReportsTest()
        : ScreenFixture(kRows)
    {
        runtime.SetDefaultStore(QStringLiteral("00"), 2);
        initdb::layOutReports(TRuntimeData::ReportFolder());
        defs = std::make_unique<TDispenseReportDefs>(nullptr, main.DataConnector(),
                                                     QStringLiteral("00"));
        capture(*defs->ReportHandler());
        patientName = stored("select PATIENTNAME from PATIENTS_VIEW order by PATIENT_ID limit 1");
    }

    // Previews go to outputs instead of the screen.
    void capture(TReportHandlerFR &handler)
    {
        // Each preview is painted into its own PDF, named by the count of earlier outputs
        // (run0.pdf, run1.pdf, ...). It is written at 300 dpi with no margins, so the PDF pages
        // keep the report's own page size.
        handler.Preview = [this](std::vector<TRenderedPage> pages, const TReportLayout &) {
            const QString pdf = folder.filePath(QStringLiteral("run%1.pdf").arg(outputs.size()));
            {
                // The writer and painter live in an inner block, so the PDF is complete on disk
                // before pdftotext reads it below.
                QPdfWriter writer(pdf);
                writer.setResolution(300);
                writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
                TPagePainter painter(writer);
                for (const TRenderedPage &page : pages)
                    painter(page);
                // Finish is called only when there was at least one page; an empty page list
                // leaves the writer untouched.
                if (!pages.empty())
                    painter.Finish();
            }
            // To look at them: DISPENSE_REPORTS_KEEP=folder keeps a copy of every PDF.
            const QString keep = qEnvironmentVariable("DISPENSE_REPORTS_KEEP");
            // Kept copies are named after the running test and the output index, for example
            // "SomeTest-2.pdf".
            if (!keep.isEmpty())
                QFile::copy(
                    pdf,
                    QDir(keep).filePath(
                        QStringLiteral("%1-%2.pdf")
                            .arg(QString::fromUtf8(
                                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                            .arg(outputs.size())));
            // An Output is pushed only after its text has been read. run() counts outputs to tell
            // whether a preview actually happened.
            outputs.push_back({std::move(pages), pdfText(pdf), pdf});
        };
    }

    // Previews a report of the page with the values given.
    Output run(const QString &reportName, const QList<QPair<QString, QString>> &values)
    {
        // ExecuteReport takes a position, not an item. So the named item is found by walking
        // GetReportItem from 0 until it matches. A name that is not on the page gives an empty
        // Output after a failed expectation.
        TReportItem *item = defs->GetReportItemByName(reportName);
        EXPECT_NE(item, nullptr) << reportName.toStdString();
        if (!item)
            return {};
        TReportParameterValueList list;
        for (const auto &[name, value] : values)
            list.NewParameterValue(name, value);
        int position = 0;
        while (defs->GetReportItem(position) != item)
            ++position;
        const std::size_t before = outputs.size();
        defs->ExecuteReport(TReportExecution::execPreview, position, &list);
        // Each run must give exactly one preview. If there is none, an empty Output is returned,
        // so later checks fail on text or sizes rather than reading past the end of outputs.
        EXPECT_EQ(outputs.size(), before + 1);
        return outputs.size() > before ? outputs.back() : Output{};
    }

    // Runs a one-script report with kScriptKeyName set to the script number. It defaults to the
    // basic label.
    Output label(int scriptID, const QString &report = QStringLiteral("Script Label"))
    {
        return run(report, {{kScriptKeyName, QString::number(scriptID)}});
    }

    // The "Total Payable" of a stored script as the script dialog works it out again.
    Currency totalPayable(int scriptID, const QString &roundingCode)
    {
        // Rebuilds the payable amount through THeaderTotals as a script would. The totals are
        // loaded from the stored row: tax-inclusive flag, stored rounding and the view's tax.
        // UpdateReset then gets the tax codes and the subtotal less the claim, supply times pack
        // price minus AMT_CLAIM. AmtGross is the result. The rounding code given replaces the
        // module's, so "0.0" gives the unrounded figure.
        TZQuery row(main.Connection());
        row.SetSQL(QStringLiteral(
            "select S.TAXINC, S.TAXCODES, S.SUPPLY * S.PACKPRICE as SUBTOTAL, S.AMT_CLAIM, "
            "S.AMT_ROUND, V.AMT_TAX from SCRIPTS S join SCRIPTS_VIEW V on V.SCRIPT_ID = "
            "S.SCRIPT_ID where S.SCRIPT_ID = :ID"));
        row.ParamByName(QStringLiteral("ID")).SetValue(scriptID);
        row.Open();
        THeaderTotals totals(THeaderTotalType::htScript, context->TaxTables());
        totals.RoundingCode = roundingCode;
        totals.Load(row);
        totals.UpdateReset(row.FieldByName(QStringLiteral("TAXCODES")).AsInteger(),
                           row.FieldByName(QStringLiteral("SUBTOTAL")).AsCurrency() -
                               row.FieldByName(QStringLiteral("AMT_CLAIM")).AsCurrency(),
                           false);
        return totals.Values().AmtGross;
    }

    // The position is synced at once, so DefaultScriptLabel and ExecuteScriptLabel read the new
    // value within the same test.
    void setDefaultLabel(int position)
    {
        auto settings = platform::openSettings();
        settings->setValue(QStringLiteral("DefaultReports/ScriptLabel"), position);
        platform::syncSettings(*settings);
    }

    std::unique_ptr<TDispenseReportDefs> defs;
    // Outputs build up over a test, in the order the previews happen. Their count also numbers the
    // PDF files.
    std::vector<Output> outputs;
    QString patientName;
};

TEST_F(DispenseReportsTest, ThePageListsItsReportsWithTheirParameters)
{
    // A report that failed to load would be missing from the list below, so the load errors are
    // printed to explain it.
    EXPECT_TRUE(defs->LoadErrors().isEmpty()) << defs->LoadErrors().toStdString();
    QStringList names;
    for (const auto &[name, item] : defs->LoadReportNames())
        names.append(name);
    // The order is the page's order. Positions taken from it are used elsewhere, such as position
    // 3 being the invoice and the default label positions 0 and 1.
    EXPECT_EQ(names,
              QStringList({QStringLiteral("Script Label"), kScriptLabelMultiReport,
                           kScriptRepeatReport, kScriptInvoiceReport, QStringLiteral("Doctor List"),
                           QStringLiteral("Drug Distribution by Ward")}));
    EXPECT_EQ(defs->GetReportItem(3)->ReportID, QStringLiteral("rpDispP1.3"));
    // Every report of the store starts on the active store.
    const TReportItem *doctors = defs->GetReportItemByName(QStringLiteral("Doctor List"));
    // Checked before it is dereferenced: the Doctor List must have a Store parameter set,
    // defaulting to the active store "00".
    ASSERT_NE(TReportDefManager::GetParameterSet(QStringLiteral("Store"), *doctors), nullptr);
    EXPECT_EQ(TReportDefManager::GetParameterSet(QStringLiteral("Store"), *doctors)
                  ->DefaultValue.toString(),
              QStringLiteral("00"));
    const TReportParameterDef *script =
        defs->ParameterDefList().DefineByName(QStringLiteral("RxScript"));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->LookupConst, 34);
    // The layouts come from the archive the first time and from the report folder afterwards.
    EXPECT_TRUE(QFile::exists(TRuntimeData::ReportFolder() + QStringLiteral("rpDispP1.zip")));
    EXPECT_FALSE(QFile::exists(TRuntimeData::ReportFolder() + QStringLiteral("ScriptLabel.fr3")));
    label(90001);
    EXPECT_TRUE(QFile::exists(TRuntimeData::ReportFolder() + QStringLiteral("ScriptLabel.fr3")));
}

TEST_F(DispenseReportsTest, TheLabelOfAScriptShowsWhatThePackNeeds)
{
    // A stored rounding of -0.01 takes 90001 from 21.71 to the dispensed charge. That is 2 x 12.37
    // = 24.74, less the 5.00 claim = 19.74, plus 1.97 GST = 21.71, and 21.71 - 0.01 = $21.70.
    SqlFile(path).exec(
        QStringLiteral("UPDATE SCRIPTS SET AMT_ROUND = -0.01 WHERE SCRIPT_ID = 90001"));
    const Output out = label(90001);
    // One script gives one label page, 89 wide and 36 high in the engine's page units.
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_NEAR(out.pages[0].size.width(), 89, 0.01);
    EXPECT_NEAR(out.pages[0].size.height(), 36, 0.01);
    // "Qty 60" is supply 2 times pack size 30. "Rpt 0/5" is NODISPENSED out of REPEATS. The
    // directions wrap onto two lines at a word boundary.
    for (const QString &expected :
         {patientName, QStringLiteral("ZOLVANEX 20MG TAB"), QStringLiteral("Qty 60"),
          QStringLiteral("TAKE ONE TABLET TWICE A DAY WITH FOOD. DO NOT TAKE MORE THAN FOUR"),
          QStringLiteral("TABLETS IN 24 HOURS"), QStringLiteral("Dr NGUYEN, THANH"),
          QStringLiteral("Rx 90001"), QStringLiteral("Rpt 0/5"), QStringLiteral("02/11/2026"),
          QStringLiteral("$21.70"), QStringLiteral("HARBOURSIDE COMMUNITY PHARMACY"),
          QStringLiteral("REDCLIFFE QLD 4020")})
        EXPECT_TRUE(out.text.contains(expected))
            << expected.toStdString() << "\nin: " << out.text.toStdString();

    // Nothing is cut: every text fits its box and every box the paper inside its margins.
    for (const TRenderedPage &page : out.pages)
        for (const TPrimitive &item : page.items) {
            // Every item must stay 2.4 inside the left and right edges and 0.9 above the bottom
            // edge.
            EXPECT_GE(item.rect.left(), 2.4);
            EXPECT_LE(item.rect.right(), 89 - 2.4) << item.text.toStdString();
            EXPECT_LE(item.rect.bottom(), 36 - 0.9) << item.text.toStdString();
            if (item.kind != TPrimitive::Text)
                continue;
            // The lines as the engine measured them, which are the lines painted.
            for (const TTextLine &line : item.lines) {
                // The 0.05 tolerance allows for rounding in the measured widths and heights. A
                // line that really overflows its box still fails.
                EXPECT_LE(line.baseline.x() + line.width, item.rect.width() + 0.05)
                    << line.text.toStdString();
                EXPECT_LE(line.top + line.height, item.rect.height() + 0.05)
                    << line.text.toStdString();
            }
        }

    // The next label reads its own script: the last one's data are not kept.
    const Output other = label(90003);
    EXPECT_TRUE(other.text.contains(QStringLiteral("AS DIRECTED")));
    EXPECT_TRUE(other.text.contains(QStringLiteral("Rx 90003")));
    EXPECT_FALSE(other.text.contains(QStringLiteral("TWICE A DAY")));
}

// The barcode on each shipped label, printed at a label printer's resolution and read by a real
// decoder, gives the code that finds the script again.
TEST_F(DispenseReportsTest, TheLabelsBarcodeReadsBackAsItsScript)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // The test is skipped rather than failed when zbarimg is not installed, because the barcode
    // cannot be decoded without it.
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed: the label's barcode is not read";
    for (const QString &report : {QStringLiteral("Script Label"), kScriptLabelMultiReport}) {
        SCOPED_TRACE(report.toStdString());
        const Output out = label(90001, report);
        const QString prefix = folder.filePath(QStringLiteral("label"));
        QProcess render;
        // The PDF is rendered to a single 300 dpi PNG at prefix.png. The same prefix is reused for
        // each report, so each pass overwrites the last image.
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                      QStringLiteral("-singlefile"), out.pdf, prefix});
        ASSERT_TRUE(render.waitForFinished(30000));
        ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        QProcess read;
        read.start(zbarimg, {QStringLiteral("-q"), QStringLiteral("--raw"),
                             prefix + QStringLiteral(".png")});
        ASSERT_TRUE(read.waitForFinished(30000));
        const QString codes = QString::fromUtf8(read.readAllStandardOutput()).trimmed();
        // The decoded text must equal the code built for store "00" and script 90001, and
        // ReadScriptLabelCode must parse it back to 90001.
        EXPECT_EQ(codes, ScriptLabelCode(QStringLiteral("00"), 90001));
        QString store;
        qint64 script = 0;
        ASSERT_TRUE(ReadScriptLabelCode(codes, &store, &script));
        EXPECT_EQ(script, 90001);
    }
}

// Two scripts in one run of each shipped label: every label names its own patient, prescriber
// and Rx number, the labels of the first script included.
TEST_F(DispenseReportsTest, ARunOfSeveralScriptsLabelsEachWithItsOwnPatient)
{
    // Two scripts of different patients and prescribers.
    const QString first = stored("select min(SCRIPT_ID) from SCRIPTS where PRODUCT_ID is not null");
    // The second script differs from the first in both patient and doctor, so a page naming the
    // wrong patient or prescriber cannot pass.
    const QString second =
        stored(QStringLiteral("select min(S.SCRIPT_ID) from SCRIPTS S join SCRIPTS F on "
                              "F.SCRIPT_ID = %1 where S.PRODUCT_ID is not null and S.PATIENT_ID "
                              "<> F.PATIENT_ID and S.DOCTOR_ID <> F.DOCTOR_ID")
                   .arg(first));
    ASSERT_FALSE(second.isEmpty());
    // These first runs unpack both .fr3 layouts from the archive, so LoadFile below finds them in
    // the report folder.
    label(first.toInt()); // the layouts come out of the archive on first use
    label(first.toInt(), kScriptLabelMultiReport);
    TZQuery scripts(main.Connection());
    // qryScripts compares the script to :RXSCRIPT. Replacing that parameter with "%1 or
    // S.SCRIPT_ID = %2", then each placeholder, makes one query return both scripts. For first 5
    // and second 9 the condition becomes "= 5 or S.SCRIPT_ID = 9".
    QString sql = defs->DataModule()->qryScripts.SQL();
    sql.replace(QStringLiteral(":RXSCRIPT"), QStringLiteral("%1 or S.SCRIPT_ID = %2"))
        .replace(QStringLiteral("%1"), first)
        .replace(QStringLiteral("%2"), second);
    scripts.SetSQL(sql + QStringLiteral(" order by S.SCRIPT_ID"));
    for (const char *file : {"ScriptLabel.fr3", "ScriptLabelMulti.fr3"}) {
        SCOPED_TRACE(file);
        // The engine is run directly on each layout, with SCRIPT bound to the two-script query and
        // PATIENT to the module's patient query. Each rendered page is flattened to its item texts
        // joined by '|'.
        TReportEngine engine(
            TReportLayout::LoadFile(TRuntimeData::ReportFolder() + QLatin1String(file)));
        engine.BindDataSet(QStringLiteral("SCRIPT"), &scripts);
        engine.BindDataSet(QStringLiteral("PATIENT"), &defs->DataModule()->qryPatients);
        std::vector<QString> pages;
        engine.Run([&](const TRenderedPage &page) {
            QStringList texts;
            for (const TPrimitive &item : page.items)
                texts << item.text;
            pages.push_back(texts.join(QLatin1Char('|')));
        });
        // Two scripts give two pages, the first for the lower script ID because of the order by.
        ASSERT_EQ(pages.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const QString id = i == 0 ? first : second;
            const auto of = [&](const char *column) {
                // Reads a column for the script, taking the doctor from the script's own store as
                // the labels do.
                return stored(QStringLiteral("select %1 from SCRIPTS S join PATIENTS_VIEW P on "
                                             "P.PATIENT_ID = S.PATIENT_ID join DOCTORS D on "
                                             "D.DOCTOR_ID = S.DOCTOR_ID and D.STORE_ID = "
                                             "S.STORE_ID where S.SCRIPT_ID = %2")
                                  .arg(QLatin1String(column), id));
            };
            for (const QString &expected :
                 {of("P.PATIENTNAME"), QStringLiteral("Dr ") + of("D.SURNAME"),
                  QStringLiteral("Rx ") + id})
                EXPECT_TRUE(pages[i].contains(expected))
                    << expected.toStdString() << " not on: " << pages[i].toStdString();
        }
        // Neither page may carry the other script's Rx number, so each label's data stays with its
        // own script.
        EXPECT_FALSE(pages[0].contains(QStringLiteral("Rx ") + second));
        EXPECT_FALSE(pages[1].contains(QStringLiteral("Rx ") + first));
    }
}

TEST_F(DispenseReportsTest, AMissingScriptGivesAnEmptyLabel)
{
    // A key that is no script, and a key that is no script number at all.
    for (const QString &key : {QStringLiteral("999999"), QStringLiteral("P00001-0090001")}) {
        SCOPED_TRACE(key.toStdString());
        for (const QString &report : {QStringLiteral("Script Label"), kScriptLabelMultiReport,
                                      kScriptInvoiceReport, kScriptRepeatReport}) {
            SCOPED_TRACE(report.toStdString());
            const Output out = run(report, {{kScriptKeyName, key}});
            ASSERT_EQ(out.pages.size(), 1u);
            // Neither key raises an error: each report previews one page with no items at all.
            EXPECT_TRUE(out.pages[0].items.empty());
        }
        // After a missing script, the patient query is left closed.
        EXPECT_FALSE(defs->DataModule()->qryPatients.Active());
    }
}

TEST_F(DispenseReportsTest, PatientChargeIsTheScriptsTotalPayable)
{
    // Scripts saved as the dialog saves them: the rounding it worked out with the module's
    // rounding code is stored with the script.
    struct Case
    {
        int script;
        const char *rounding;
        const char *charge;
        const char *taxable;
    };
    // 90002: 3 x 8.99 = 26.97, less 2.50 = 24.47, which rounds to 24.50 at 10 cents, with no GST
    // added as it is included. 90003: 1 x 12.37, with no tax, claim or rounding.
    const Case cases[] = {
        {90001, "1.05", "21.70", "Y"}, // 2 x 12.37 - 5.00 claim + 1.97 GST, to 5 cents
        {90002, "1.10", "24.50", "Y"}, // 3 x 8.99 - 2.50 claim, GST 2.45 included, to 10 cents
        {90003, "0.0", "12.37", "N"},  // no tax, no claim, no rounding
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const Currency before = totalPayable(c.script, QLatin1String(c.rounding));
        // The rounding is the difference between the totals with and without the rounding code.
        // For 90001 that is 21.70 - 21.71 = -0.01. It is stored with four decimals, as the dialog
        // would, and the payable is then worked out again with it included.
        const Currency rounding = before - totalPayable(c.script, QStringLiteral("0.0"));
        SqlFile(path).exec(QStringLiteral("UPDATE SCRIPTS SET AMT_ROUND = %1 WHERE SCRIPT_ID = %2")
                               .arg(rounding.toString(4))
                               .arg(c.script));
        const Currency payable = totalPayable(c.script, QLatin1String(c.rounding));
        EXPECT_EQ(payable, money(c.charge));

        TReportParameterValueList values;
        values.NewParameterValue(kScriptKeyName, QString::number(c.script));
        TdmReportsDispense &data = *defs->DataModule();
        data.SetParamValues(&values);
        // Both the label's query and the invoice's query must give the same PATIENTCHG. Each is
        // closed afterwards, so the next open reads the next case's parameters.
        for (TZQuery *query : {&data.qryScripts, &data.qryRxInvoice}) {
            query->Close();
            query->Open();
            EXPECT_EQ(query->FieldByName(QStringLiteral("PATIENTCHG")).AsCurrency(), payable)
                << query->Name.toStdString();
            query->Close();
        }
        data.qryRxInvoice.Open();
        // Taxable follows the script's TAXCODES: Y for 90001 and 90002, N for 90003.
        EXPECT_EQ(data.qryRxInvoice.FieldByName(QStringLiteral("Taxable")).AsString(),
                  QLatin1String(c.taxable));
        data.qryRxInvoice.Close();
        // Clearing the parameter values lets the label and invoice runs below set their own
        // through ExecuteReport.
        data.SetParamValues(nullptr);

        const QString shown = QStringLiteral("$") + QLatin1String(c.charge);
        EXPECT_TRUE(label(c.script).text.contains(shown));
        const Output invoice =
            run(kScriptInvoiceReport, {{kScriptKeyName, QString::number(c.script)}});
        // The invoice prints the same amount after the words "Patient Charge".
        EXPECT_TRUE(invoice.text.contains(QStringLiteral("Patient Charge ") + shown))
            << invoice.text.toStdString();
    }
}

// At 1.5 % the tax of 16.33 is 0.24495, held as 0.2450 and so 0.25: the invoice and the label
// print the figures the script dialog shows, not a cent less.
TEST_F(DispenseReportsTest, InvoiceAndLabelPrintTheDialogsFigures)
{
    // The tax code gets a 1.5 % rate, and 90003 becomes one taxed pack of 16.33 with no claim or
    // rounding. exec returns 0 when every statement succeeds.
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral(
                  "UPDATE TaxCodes SET RATE = 1.5 WHERE TAXID = 0; "
                  "UPDATE SCRIPTS SET SUPPLY = 1, PACKPRICE = 16.33, AMT_CLAIM = 0, TAXCODES = 1, "
                  "TAXINC = 0, AMT_ROUND = 0 WHERE SCRIPT_ID = 90003")),
              0);
    // The tax tables are read when the context is made.
    context = std::make_unique<TAppContext>(runtime, meta, main);
    // The new context is also made the screens' context, so totalPayable and the reports both use
    // the 1.5 % table.
    SetScreenContext(context.get());
    // 16.33 plus 0.25 tax is 16.58. A report that kept 0.24 would print 16.57.
    ASSERT_EQ(totalPayable(90003, QStringLiteral("0.0")), money("16.58"));
    const Output invoice = run(kScriptInvoiceReport, {{kScriptKeyName, QStringLiteral("90003")}});
    for (const char *line :
         {"Items 16.33", "Nett (excluding tax) 16.33", "GST 0.25", "Patient Charge $16.58"})
        EXPECT_TRUE(invoice.text.contains(QLatin1String(line))) << line << "\n"
                                                                << invoice.text.toStdString();
    EXPECT_TRUE(label(90003).text.contains(QStringLiteral("$16.58")));
}

TEST_F(DispenseReportsTest, InvoiceRepeatFormAndMultiPartLabelShowTheirScript)
{
    // The invoice is a single page 210 wide, and 24.74 is 2 x 12.37 before the claim.
    const Output invoice = run(kScriptInvoiceReport, {{kScriptKeyName, QStringLiteral("90001")}});
    ASSERT_EQ(invoice.pages.size(), 1u);
    EXPECT_NEAR(invoice.pages[0].size.width(), 210, 0.01);
    for (const QString &expected :
         {QStringLiteral("TAX INVOICE"), QStringLiteral("HARBOURSIDE COMMUNITY PHARMACY"),
          QStringLiteral("90001"), QStringLiteral("ZOLVANEX 20MG TAB"), QStringLiteral("24.74"),
          QStringLiteral("Less claim 5.00"), QStringLiteral("GST 1.97"),
          QStringLiteral("Prescriber No 2413587"), QStringLiteral("Taxable Y")})
        EXPECT_TRUE(invoice.text.contains(expected))
            << expected.toStdString() << "\nin: " << invoice.text.toStdString();

    // The repeat form takes its count from NODISPENSED and REPEATS, and its quantity as supply x
    // pack size.
    const Output repeat = run(kScriptRepeatReport, {{kScriptKeyName, QStringLiteral("90001")}});
    for (const QString &expected :
         {QStringLiteral("REPEAT AUTHORISATION"), QStringLiteral("Approval No 41207K"), patientName,
          QStringLiteral("Repeats: 0 of 5 dispensed"), QStringLiteral("Quantity 2 x 30 = 60")})
        EXPECT_TRUE(repeat.text.contains(expected))
            << expected.toStdString() << "\nin: " << repeat.text.toStdString();

    // The multi-part label is one page 72 high, showing the Rx number twice and a pharmacy copy.
    const Output multi = label(90001, kScriptLabelMultiReport);
    ASSERT_EQ(multi.pages.size(), 1u);
    EXPECT_NEAR(multi.pages[0].size.height(), 72, 0.01);
    EXPECT_EQ(multi.text.count(QStringLiteral("Rx 90001")), 2) << multi.text.toStdString();
    EXPECT_TRUE(multi.text.contains(QStringLiteral("PHARMACY COPY")));
}

TEST_F(DispenseReportsTest, TheDoctorListShowsOnlyTheStoresDoctors)
{
    // The store parameter limits the list to that store's doctors. FARAWAY belongs only to store
    // "01", added by kRows.
    const Output own =
        run(QStringLiteral("Doctor List"), {{QStringLiteral("Store"), QStringLiteral("00")}});
    EXPECT_TRUE(own.text.contains(QStringLiteral("NGUYEN, DR THANH")));
    EXPECT_TRUE(own.text.contains(QStringLiteral("2413587")));
    EXPECT_FALSE(own.text.contains(QStringLiteral("FARAWAY")));
    // Without a store of its own the list is the active store's.
    const Output active = run(QStringLiteral("Doctor List"), {});
    EXPECT_TRUE(active.text.contains(QStringLiteral("NGUYEN, DR THANH")));
    EXPECT_FALSE(active.text.contains(QStringLiteral("FARAWAY")));

    const Output other =
        run(QStringLiteral("Doctor List"), {{QStringLiteral("Store"), QStringLiteral("01")}});
    EXPECT_TRUE(other.text.contains(QStringLiteral("FARAWAY, DR FIONA")));
    EXPECT_FALSE(other.text.contains(QStringLiteral("NGUYEN")));
}

TEST_F(DispenseReportsTest, DrugDistributionGroupsTheProductsScriptsByWard)
{
    // The cost-centre column orders the scripts differently from their wards.
    const QList<QPair<QString, QString>> period{
        {QStringLiteral("Product"), QStringLiteral("80001")},
        {QStringLiteral("StartDate"), QStringLiteral("01/10/2026")},
        {QStringLiteral("EndDate"), QStringLiteral("31/10/2026")}};
    auto all = period;
    // A Client of "%" takes every account.
    all.append({QStringLiteral("Client"), QStringLiteral("%")});
    const Output out = run(QStringLiteral("Drug Distribution by Ward"), all);
    const QString &text = out.text;
    // Each ward once, in ward order, with its own scripts under it; the November scripts are
    // outside the period.
    EXPECT_EQ(text.count(QStringLiteral("RHOSP-2 REDCLIFFE PRIVATE - WARD 2")), 1)
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("BAYV-B BAYVIEW AGED CARE - WING B")), 1);
    const qsizetype bayview = text.indexOf(QStringLiteral("BAYV-B"));
    const qsizetype redcliffe = text.indexOf(QStringLiteral("RHOSP-2"));
    ASSERT_GE(bayview, 0);
    EXPECT_LT(bayview, text.indexOf(QStringLiteral("90005")));
    EXPECT_LT(text.indexOf(QStringLiteral("90005")), redcliffe);
    EXPECT_LT(redcliffe, text.indexOf(QStringLiteral("90004")));
    EXPECT_LT(text.indexOf(QStringLiteral("90004")), text.indexOf(QStringLiteral("90006")));
    EXPECT_FALSE(text.contains(QStringLiteral("90001")));
    EXPECT_TRUE(text.contains(patientName));
    EXPECT_TRUE(text.contains(
        QStringLiteral("ZOLVANEX 20MG TAB (product 80001) from 01/10/2026 to 31/10/2026")));

    // One account's wards; an account given as typed text matches literally.
    auto one = period;
    // Only accounts matching "BAYV" are kept, so the RHOSP-2 script 90004 drops out.
    one.append({QStringLiteral("Client"), QStringLiteral("BAYV")});
    const QString bayviewOnly = run(QStringLiteral("Drug Distribution by Ward"), one).text;
    EXPECT_TRUE(bayviewOnly.contains(QStringLiteral("90005")));
    EXPECT_FALSE(bayviewOnly.contains(QStringLiteral("90004")));
    auto wildcard = period;
    // As a LIKE pattern "B_YV" would match BAYV. Finding nothing shows that the typed account is
    // compared literally.
    wildcard.append({QStringLiteral("Client"), QStringLiteral("B_YV")});
    EXPECT_FALSE(run(QStringLiteral("Drug Distribution by Ward"), wildcard)
                     .text.contains(QStringLiteral("90005")));
}

// A cancelled script prints nothing: each report of one script refuses it in words, and the
// drug distribution leaves it out.
TEST_F(DispenseReportsTest, ACancelledScriptPrintsNothingAndCountsInNoReport)
{
    // 90001 is cancelled for the one-script reports, and 90005 for the distribution.
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral(
                  "UPDATE SCRIPTS SET STATUS = 'C' WHERE SCRIPT_ID IN (90001, 90005)")),
              0);
    for (const QString &report : {QStringLiteral("Script Label"), kScriptLabelMultiReport,
                                  kScriptRepeatReport, kScriptInvoiceReport}) {
        const std::size_t before = outputs.size();
        // Each one-script report must raise EInvalidValue with CancelledScriptMessage before
        // anything is previewed. Not raising is recorded as a failure, and the output count must
        // stay the same either way.
        try {
            TReportItem *item = defs->GetReportItemByName(report);
            // A failing ASSERT here ends the whole test, not just this report.
            ASSERT_NE(item, nullptr);
            int position = 0;
            while (defs->GetReportItem(position) != item)
                ++position;
            TReportParameterValueList list;
            list.NewParameterValue(kScriptKeyName, QStringLiteral("90001"));
            defs->ExecuteReport(TReportExecution::execPreview, position, &list);
            ADD_FAILURE() << report.toStdString() << " printed a cancelled script";
        } catch (const EInvalidValue &refused) {
            EXPECT_EQ(refused.message(), CancelledScriptMessage(90001));
            EXPECT_TRUE(refused.message().contains(QLatin1String("90001")));
        }
        EXPECT_EQ(outputs.size(), before) << report.toStdString();
    }
    // An active script of the same patient still prints.
    EXPECT_TRUE(label(90003).text.contains(QStringLiteral("ZOLVANEX")));

    const Output distribution = run(QStringLiteral("Drug Distribution by Ward"),
                                    {{QStringLiteral("Product"), QStringLiteral("80001")},
                                     {QStringLiteral("StartDate"), QStringLiteral("01/10/2026")},
                                     {QStringLiteral("EndDate"), QStringLiteral("31/10/2026")},
                                     {QStringLiteral("Client"), QStringLiteral("%")}});
    // 90004 still counts while the cancelled 90005 is left out.
    EXPECT_TRUE(distribution.text.contains(QStringLiteral("90004")));
    EXPECT_FALSE(distribution.text.contains(QStringLiteral("90005")))
        << distribution.text.toStdString();
}

// The repeat form of a repeat names the chain's original script, not the repeat itself.
TEST_F(DispenseReportsTest, TheRepeatFormNamesTheOriginalScript)
{
    // 90007 is a repeat of 90001, linked through LINKEDSCRIPT and copying its ward and account,
    // with one repeat already dispensed.
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral(
                  "INSERT INTO SCRIPTS (SCRIPT_ID, STORE_ID, DISPENSEDATE, PATIENT_ID, "
                  "PRODUCT_ID, DOCTOR_ID, REPEATS, NODISPENSED, WARD_ID, ACCOUNT_ID, SUPPLY, "
                  "PACKSIZE, PACKPRICE, REPEAT_ID, LINKEDSCRIPT) "
                  "SELECT 90007, '00', '2026-11-20', PATIENT_ID, 80001, '0101', 5, 1, WARD_ID, "
                  "ACCOUNT_ID, 2, 30, 12.37, '777', 90001 FROM SCRIPTS WHERE SCRIPT_ID = 90001")),
              0);
    const QString repeat =
        run(kScriptRepeatReport, {{kScriptKeyName, QStringLiteral("90007")}}).text;
    EXPECT_TRUE(repeat.contains(QStringLiteral("Original Rx 90001"))) << repeat.toStdString();
    // An original script names itself as the original.
    const QString original =
        run(kScriptRepeatReport, {{kScriptKeyName, QStringLiteral("90001")}}).text;
    EXPECT_TRUE(original.contains(QStringLiteral("Original Rx 90001"))) << original.toStdString();
}

// The label the script screens print: the workstation's choice through the report manager.
class ScriptLabelTest : public DispenseReportsTest
{
protected:
    // The picker is made over the fixture's definitions and loaded into the manager as the
    // dispensing page. The dialog texts shown during setup are then taken, so each case sees only
    // its own.
    ScriptLabelTest()
    {
        picker = new TfrmHVReportDefPicker(defs.get());
        manager.LoadReportPage(picker, kDispenseReportPage);
        dialogs::TakeShownTexts();
    }

    TfrmReportManager manager{main.DataConnector()};
    TfrmHVReportDefPicker *picker = nullptr;
};

TEST_F(ScriptLabelTest, TheDefaultLabelIsTheWorkstationsChoiceOrTheFirstLabel)
{
    struct Case
    {
        int position;
        double pageHeight;
        bool told;
    };
    // Positions 0 and 1 select the basic label (36 high) and the multi-part label (72 high).
    // Position 6 is past the six-report page and -1 is below it: both print the basic label and
    // show a message.
    const Case cases[] = {
        {0, 36, false}, // the basic label
        {1, 72, false}, // the multi-part label
        {6, 36, true},  // past the list: the first label, and the user is told
        {-1, 36, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        setDefaultLabel(c.position);
        // DefaultScriptLabel returns the stored position unchanged, even when it is out of range.
        // The fallback happens only when printing.
        EXPECT_EQ(DefaultScriptLabel(), c.position);
        // Outputs are cleared so that index 0 is this case's label.
        outputs.clear();
        ExecuteScriptLabel(TReportExecution::execPreview, 90001);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_NEAR(outputs[0].pages.at(0).size.height(), c.pageHeight, 0.01);
        EXPECT_TRUE(outputs[0].text.contains(QStringLiteral("Rx 90001")));
        const QStringList shown = dialogs::TakeShownTexts();
        EXPECT_EQ(!shown.isEmpty(), c.told);
        if (c.told) {
            EXPECT_TRUE(
                shown.first().contains(QStringLiteral("\"Script Label\" is printed instead")))
                << shown.first().toStdString();
        }
    }

    // Named reports of one script take its number.
    outputs.clear();
    // ExecuteScriptReport runs a named report of the page for one script, here the invoice of
    // 90002.
    ExecuteScriptReport(TReportExecution::execPreview, kScriptInvoiceReport, 90002);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_TRUE(outputs[0].text.contains(QStringLiteral("TAX INVOICE")));
}

TEST_F(DispenseReportsTest, TheModuleHandsItsPageToTheReportManager)
{
    TfrmReportManager manager(main.DataConnector());
    // Registering the factory lets the main window build the dispensing module with the screen
    // context's connector.
    TfrmMainLite::RegisterModule(TDispenseModule::ModuleId, [](TfrmMainLite *owner) {
        return std::make_unique<TDispenseModule>(owner, RequireScreenContext().Connector());
    });
    auto window = std::make_unique<TfrmMainLite>(&runtime);
    // The window is not deleted on close, so the unique_ptr stays its only owner until reset.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    auto *module = dynamic_cast<TDispenseModule *>(window->ActiveModule());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->ReportPage, kDispenseReportPage);
    // Made when the manager first needs the page, not at start.
    EXPECT_EQ(module->ReportPicker(), nullptr);
    EXPECT_EQ(manager.ReportNameList(kDispenseReportPage).size(), 6);
    EXPECT_NE(module->ReportPicker(), nullptr);
    ASSERT_EQ(manager.CategoryList()->count(), 1);
    EXPECT_EQ(manager.CategoryList()->item(0)->text(), QStringLiteral("Dispense"));
    // Loaded once, however often the module becomes active.
    module->LoadReportPages();
    EXPECT_EQ(manager.PageCount(), 1);

    // The patient list's Reports shows the manager on the dispensing page.
    QString shown;
    // Dialogs are not shown here. When the dialog being run is the manager, the title of its
    // active picker is recorded, and Rejected is returned. The runner is reset right after the
    // trigger, so later tests show dialogs normally.
    SetModalRunnerForTesting([&shown, &manager](QDialog &dialog) {
        if (&dialog == &manager && manager.ActivePicker())
            shown = manager.ActivePicker()->windowTitle();
        return int(QDialog::Rejected);
    });
    module->PatientPicker()->Action(QStringLiteral("actReports"))->trigger();
    SetModalRunnerForTesting({});
    EXPECT_EQ(shown, QStringLiteral("Dispense"));
    // Destroying the window removes the module's page from the manager.
    window.reset();
    EXPECT_EQ(manager.PageCount(), 0);
}

TEST(ScriptLabelNameTest, AnEmptyPageHasNoLabel)
{
    // ResetForTesting clears the dialog state, so the count below sees only this test's message.
    dialogs::ResetForTesting();
    EXPECT_TRUE(ScriptLabelReportName({}, 0).isEmpty());
    // Position 5 is outside a two-name list, so the name returned is "Label B" and exactly one
    // message is shown.
    EXPECT_EQ(ScriptLabelReportName({QStringLiteral("Doctor List"), QStringLiteral("Label B")}, 5),
              QStringLiteral("Label B"));
    EXPECT_EQ(dialogs::TakeShownTexts().size(), 1);
}

} // namespace
