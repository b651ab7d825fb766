// The script dialog and the list of scripts as the pharmacist uses them: dispensing from the
// patient list with the keyboard alone, the allergy stop, the label after a new script,
// cancelling, read-only scripts, held scripts and repeats.
#include "appearance/Look.h"
#include "common/TestDatabase.h"

#include "data/DataConnector.h"
#include "data/DispensingLog.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "dispense/DispenseModule.h"
#include "dispense/ScriptDialog.h"
#include "dispense/ScriptPicker.h"
#include "dispensecore/Dispense.h"
#include "dispensecore/DispenseReportData.h"
#include "forms/BaseForms.h"
#include "forms/CommonControls.h"
#include "forms/DBControls.h"
#include "forms/DBGridModel.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "inventory/InventoryTools.h"
#include "inventory/PricePoints.h"
#include "inventory/TaxTables.h"
#include "patients/PatientPicker.h"
#include "platform/Dialogs.h"
#include "products/ProductSelector.h"
#include "products/ProductSelectorData.h"
#include "utils/Exceptions.h"
#include "utils/Gs1.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

// A report manager that runs nothing and remembers what it was asked.
struct RecordingReports : TReportManagerLink
{
    void ExecuteReport(const QString &page, TReportExecution action, const QString &name,
                       const QString &email, const QVariant &key, const QString &keyName) override
    {
        runs << QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(page)
                    .arg(int(action))
                    .arg(name, email, key.toString(), keyName);
    }
    void SetParameterValue(const QString &, const QString &, const QVariant &) override {}
    void ShowMyself(const QString &, int) override {}
    QStringList ReportNameList(const QString &page) const override
    {
        return page == QLatin1String("rpDispP1")
                   ? QStringList{QStringLiteral("Script Label"),
                                 QStringLiteral("Script Label (Multi-part)"),
                                 QStringLiteral("Script Repeat"), QStringLiteral("Script Invoice")}
                   : QStringList();
    }
    QStringList runs;
};

class ScriptFormsTest : public ::testing::Test
{
protected:
    ScriptFormsTest()
    {
        dialogs::ResetForTesting();
        runtime.SetMetaData(&meta);
        runtime.SetDefaultStore(QStringLiteral("00"), 2);
        main.ConnectDatabase(QString(), path);
        context = std::make_unique<TAppContext>(runtime, meta, main);
        SetScreenContext(context.get());
        TReportManagerLink::Register(&reports);
    }
    ~ScriptFormsTest() override
    {
        SetScreenContext(nullptr);
        TReportManagerLink::Register(nullptr);
        SetModalRunnerForTesting({});
    }

    QString db(const QString &sql) { return SqlFile(path).text(sql); }
    int newestScript(const char *patient)
    {
        return db(QStringLiteral("select max(SCRIPT_ID) from SCRIPTS where PATIENT_ID = '%1'")
                      .arg(QLatin1String(patient)))
            .toInt();
    }
    // True once the application has made the window its active one (the window system tells
    // the window a moment before).
    static bool isActive(QWidget *window)
    {
        return window &&
               QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
    }
    static void activate(QWidget &window)
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(isActive(&window));
    }
    // Presses a key where the focus is, and lets the program react before the next one, as
    // a person does.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    static void typeKeys(const QString &text)
    {
        for (const QChar c : text) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QCoreApplication::processEvents();
        }
    }
    // What a new script needs besides its product, for the tests about other things: the
    // prescriber, and directions when none were typed.
    static void prescribe(TfrmScriptDialog &script)
    {
        auto *dispense = static_cast<TdmDispense *>(script.DataModule());
        dispense->SetDoctor(QStringLiteral("0101"));
        TField &directions = dispense->qryScriptsEdit.FieldByName(QStringLiteral("DIRECTIONS"));
        if (directions.AsString().isEmpty())
            directions.SetValue(QStringLiteral("ONE DAILY"));
    }
    // Mary Smith typed into the patient list and found.
    static void findMarySmith(TfrmPatientPicker &patients)
    {
        activate(patients);
        patients.SearchEdit()->setFocus();
        typeKeys(QStringLiteral("SMITH MARY"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // A product request as the selector fills it.
    TProductRequest picked(int productID)
    {
        TProductRequest request;
        request.ProductID = productID;
        EXPECT_TRUE(SetProductRequest(main.Lookups(), request, QStringLiteral("Dispense")));
        return request;
    }

    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<TAppContext> context;
    RecordingReports reports;
};

// From the patient list to a saved script and its label, with keys alone: the name, Enter, F5,
// F4 in the product field, the brand, Enter to find, Enter to pick, Tab through the quantities
// to the directions, Ctrl+S, and Yes to the label question.
TEST_F(ScriptFormsTest, KeyboardOnlyDispensingFromThePatientList)
{
    TDispenseModule module(nullptr, main.DataConnector());
    TfrmPatientPicker &patients = *module.PatientPicker();
    findMarySmith(patients);
    ASSERT_EQ(patients.CurrentPatientID(), QStringLiteral("1002A"));
    ASSERT_EQ(QApplication::focusWidget(), patients.ListGrid());

    // The dialogs run modally as in the program; the keys are pressed from inside their loops.
    QStringList steps;
    bool selectorSeen = false;
    const auto pickProduct = [&] {
        auto *selector = qobject_cast<TfrmProductSelector *>(QApplication::activeModalWidget());
        if (!isActive(selector))
            return;
        selectorSeen = true;
        typeKeys(QStringLiteral("PANADOL"));
        press(Qt::Key_Return); // find
        steps << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                              : QStringLiteral("no focus"));
        press(Qt::Key_Return);       // pick
        if (selector->isVisible()) { // not picked: leave its loop all the same
            steps << QStringLiteral("selector still open");
            selector->reject();
        }
    };
    const auto dispense = [&] {
        auto *script = qobject_cast<TfrmScriptDialog *>(QApplication::activeModalWidget());
        if (!isActive(script))
            return;
        EXPECT_EQ(QApplication::focusWidget(), script->ProductIDBarcode());
        QTimer::singleShot(0, pickProduct);
        press(Qt::Key_F4);
        script->activateWindow(); // as the window manager does when the selector closes
        if (!isActive(script) || !QApplication::focusWidget()) {
            script->reject();
            return;
        }
        for (int i = 0; i < 3; ++i) {
            steps << QApplication::focusWidget()->objectName();
            if (i < 2)
                press(Qt::Key_Tab);
        }
        typeKeys(QStringLiteral("ONE TWICE DAILY"));
        press(Qt::Key_Tab); // the prescriber, by code
        steps << QApplication::focusWidget()->objectName();
        typeKeys(QStringLiteral("0101"));
        press(Qt::Key_S, Qt::ControlModifier);
        if (script->isVisible()) // not saved: leave the loop all the same
            script->reject();
    };
    SetModalRunnerForTesting([&](QDialog &dialog) {
        QTimer::singleShot(0, dispense);
        return dialog.exec();
    });
    dialogs::QueueAnswer(dialogs::Yes); // the label
    QTest::keyClick(patients.ListGrid(), Qt::Key_F5);
    SetModalRunnerForTesting({});

    EXPECT_TRUE(selectorSeen);
    // Found products take the focus; the pack price of this product is fixed, so Tab goes
    // from the pack size straight to the directions.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("DBG_Products"), QStringLiteral("SUPPLY"),
                                  QStringLiteral("PACKSIZE"), QStringLiteral("DIRECTIONS"),
                                  QStringLiteral("DOCTOR_ID")}));
    const int saved = newestScript("1002A");
    EXPECT_EQ(db(QStringLiteral("select P.BRAND || '|' || S.DIRECTIONS || '|' || S.SUPPLY || '|' "
                                "|| S.DOCTOR_ID from SCRIPTS S join PRODUCTS P on P.PRODUCT_ID "
                                "= S.PRODUCT_ID where S.SCRIPT_ID = %1")
                     .arg(saved)),
              QStringLiteral("PANADOL|ONE TWICE DAILY|1|0101"));
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Would you like to print a label for this script?")});
    // The label previewed is the saved script's, under its own key.
    EXPECT_EQ(reports.runs, QStringList{QStringLiteral("rpDispP1|%1|Script Label||%2|RxScript")
                                            .arg(int(TReportExecution::execPreview))
                                            .arg(saved)});
}

// F4 on the patient list opens all the patient's scripts, newest first, with their state in
// words and a legend of the row colours; with the filter off the title says so and the patient
// column shows; a search keeps the columns on a 1366-pixel screen, starting with store,
// patient and script number.
TEST_F(ScriptFormsTest, TheWholeListOpensNewestFirstAndFitsTheScreen)
{
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral("update SCRIPTS set STATUS = 'C' where SCRIPT_ID "
                                                "= 8; update SCRIPTS set OPTIONS = 1 where "
                                                "SCRIPT_ID = 9")),
              0);
    const QString mine =
        QStringLiteral("from SCRIPTS where PATIENT_ID = '1002A' and STATUS <> 'R'");
    const int count = db(QStringLiteral("select count(*) ") + mine).toInt();
    ASSERT_GT(count, 2);
    const QString newest =
        db(QStringLiteral("select SCRIPT_ID ") + mine +
           QStringLiteral(" order by DISPENSEDATE desc, SCRIPT_ID desc limit 1"));

    TDispenseModule module(nullptr, main.DataConnector());
    TfrmPatientPicker &patients = *module.PatientPicker();
    findMarySmith(patients);
    ASSERT_EQ(patients.CurrentPatientID(), QStringLiteral("1002A"));

    struct Seen
    {
        int rows = 0, allRows = 0, patientColumn = -2, patientColumnAll = -2, scrollMax = -1;
        QString title, allTitle, first, legend;
        QSet<QString> states;
        QStringList leading;
        bool datesWhole = false;
    } seen;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &list = dynamic_cast<TfrmScriptPicker &>(dialog);
        list.resize(1366, 720);
        activate(dialog);
        TDBGridModel *model = list.GridModel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() >= count; }));
        seen.rows = model->rowCount();
        seen.title = dialog.windowTitle();
        seen.first = model->data(model->index(0, model->ColumnOfField(QStringLiteral("SCRIPT_ID"))))
                         .toString();
        seen.patientColumn = model->ColumnOfField(QStringLiteral("PATIENT_ID"));
        const int status = model->ColumnOfField(QStringLiteral("SCRIPTSTATUS"));
        for (int row = 0; row < model->rowCount(); ++row)
            seen.states << model->data(model->index(row, status)).toString();
        seen.legend = list.lblLegend()->isVisible() ? list.lblLegend()->text() : QString();

        // Every patient's scripts: Filter Off, then Enter in the empty search text.
        list.Action(QStringLiteral("actFilterOff"))->trigger();
        seen.allTitle = dialog.windowTitle();
        list.SearchEdit()->setFocus();
        QTest::keyClick(list.SearchEdit(), Qt::Key_Return);
        QCoreApplication::processEvents();
        seen.allRows = model->rowCount();
        seen.patientColumnAll = model->ColumnOfField(QStringLiteral("PATIENT_ID"));
        seen.scrollMax = list.ListGrid()->horizontalScrollBar()->maximum();
        QHeaderView *header = list.ListGrid()->horizontalHeader();
        for (int visual = 0; visual < 3; ++visual)
            seen.leading
                << model->headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
        const int date = model->ColumnOfField(QStringLiteral("DISPENSEDATE"));
        const QString dateText = model->data(model->index(0, date)).toString();
        seen.datesWhole =
            !dateText.isEmpty() && list.ListGrid()->columnWidth(date) >
                                       list.ListGrid()->fontMetrics().horizontalAdvance(dateText);
        return int(QDialog::Rejected);
    });
    QTest::keyClick(patients.ListGrid(), Qt::Key_F4);
    SetModalRunnerForTesting({});

    EXPECT_EQ(seen.rows, count);
    EXPECT_EQ(seen.first, newest);
    EXPECT_EQ(seen.title, QStringLiteral("Scripts: SMITH, MARY"));
    EXPECT_LT(seen.patientColumn, 0); // one patient: the title names her
    EXPECT_TRUE(seen.states.contains(QStringLiteral("Cancelled")));
    EXPECT_TRUE(seen.states.contains(QStringLiteral("On hold")));
    EXPECT_TRUE(seen.states.contains(QStringLiteral("Active")));
    for (const char *word : {"cancelled", "no product", "repeat"})
        EXPECT_TRUE(seen.legend.contains(QLatin1String(word))) << word;

    EXPECT_EQ(seen.allTitle, QStringLiteral("Scripts: all patients"));
    EXPECT_GT(seen.allRows, count);
    EXPECT_GE(seen.patientColumnAll, 0);
    EXPECT_EQ(seen.scrollMax, 0); // nothing hidden to the right or left
    EXPECT_EQ(seen.leading, (QStringList{QStringLiteral("Store"), QStringLiteral("Patient"),
                                         QStringLiteral("Script #")}));
    EXPECT_TRUE(seen.datesWhole);
}

// A pack's code scanned into the product field, as a scanner types it and ends it with Enter:
// an expired pack and a code of no product are said in plain words and the field waits for
// the next scan; the pack's own code (with its batch and expiry, as the 2D code gives them)
// takes its product, and the batch and expiry are saved with the script.
TEST_F(ScriptFormsTest, ScanningThePackIntoTheProductField)
{
    TdmDispense dispense(*context);
    const QString product =
        db(QStringLiteral("select min(PRODUCT_ID) from PRODUCTS where SCHEDULE = 'S4'"));
    const QString code =
        db(QStringLiteral("select APN from PRODUCTS where PRODUCT_ID = %1").arg(product));
    const QString brand =
        db(QStringLiteral("select BRAND from PRODUCTS where PRODUCT_ID = %1").arg(product));
    ASSERT_EQ(code.size(), 13);
    const QDate expiry = QDate::currentDate().addYears(1);
    struct Scan
    {
        QString typed;
        QString said; // in the message, or empty when the product is taken
    };
    const Scan scans[] = {
        {QStringLiteral("(01)0") + code + QStringLiteral("(17)200131(10)OLD1"), "expired on"},
        {QStringLiteral("2000000000008"), "No product has the code 2000000000008"},
        {code.left(12) + QString::number((code.back().digitValue() + 1) % 10), "check digit"},
        {QStringLiteral("(01)0") + code + QStringLiteral("(17)") +
             expiry.toString(QStringLiteral("yyMMdd")) + QStringLiteral("(10)B12345"),
         QString()},
    };
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        activate(dialog);
        QLineEdit *field = script.ProductIDBarcode();
        EXPECT_EQ(QApplication::focusWidget(), field);
        for (const Scan &scan : scans) {
            SCOPED_TRACE(scan.typed.toStdString());
            QTest::keyClicks(QApplication::focusWidget(), scan.typed);
            press(Qt::Key_Return);
            const QStringList said = dialogs::TakeShownTexts();
            if (scan.said.isEmpty()) {
                EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(field->text(), brand);
                EXPECT_EQ(QApplication::focusWidget(), script.SUPPLY());
                continue;
            }
            EXPECT_EQ(said.size(), 1);
            EXPECT_TRUE(said.value(0).contains(scan.said)) << said.value(0).toStdString();
            // Nothing taken, and the field ready for the next scan.
            EXPECT_TRUE(field->text().isEmpty());
            EXPECT_EQ(QApplication::focusWidget(), field);
        }
        prescribe(script);
        QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        return dialog.result();
    });
    ASSERT_TRUE(TfrmScriptDialog::ShowMySelf(&dispense, 0, QStringLiteral("1002A"), true, false));
    EXPECT_EQ(db(QStringLiteral("select PRODUCT_ID || '|' || PACKBATCH || '|' || PACKEXPIRY from "
                                "SCRIPTS where SCRIPT_ID = %1")
                     .arg(newestScript("1002A"))),
              product + QStringLiteral("|B12345|") + expiry.toString(Qt::ISODate));
}

// With the pharmacy's "Scan Pack Before Label" on, a product picked by name asks for its pack
// before the save that leads to the label: a pack of another strength is stopped with both
// named and the box waits for the right pack, which is kept with its batch; a skipped check is
// recorded with the script and sealed in the operator's name.
TEST_F(ScriptFormsTest, PackPickedByNameIsScannedBeforeTheLabel)
{
    ASSERT_TRUE(meta.SetMetaValue(kDispenseOptionsMeta, QStringLiteral("1")));
    meta.InitialiseConnection(main.DataConnector());
    TdmDispense dispense(*context);
    // Two strengths of one brand.
    const QString pair = db(QStringLiteral(
        "select A.PRODUCT_ID || ' ' || B.PRODUCT_ID from PRODUCTS A join PRODUCTS B on B.BRAND "
        "= A.BRAND and B.DOSE_STRENGTH <> A.DOSE_STRENGTH and B.PRODUCT_ID > A.PRODUCT_ID "
        "where A.SCHEDULE = 'S4' order by A.PRODUCT_ID limit 1"));
    const int product = pair.section(QLatin1Char(' '), 0, 0).toInt();
    const int other = pair.section(QLatin1Char(' '), 1, 1).toInt();
    ASSERT_GT(other, 0);
    const auto of = [&](const char *column, int id) {
        return db(QStringLiteral("select %1 from PRODUCTS where PRODUCT_ID = %2")
                      .arg(QLatin1String(column))
                      .arg(id));
    };
    const QString future = QDate::currentDate().addYears(1).toString(QStringLiteral("yyMMdd"));
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipped" : "scanned");
        dialogs::TakeShownTexts();
        QStringList said;
        SetModalRunnerForTesting([&](QDialog &dialog) {
            if (dialog.objectName() == QLatin1String("frmPackCheck")) {
                activate(dialog);
                auto *code = dialog.findChild<QLineEdit *>(QStringLiteral("PackCode"));
                EXPECT_EQ(QApplication::focusWidget(), code);
                if (skip) {
                    dialogs::QueueAnswer(dialogs::Yes); // skip the check, after asking
                    press(Qt::Key_Tab);                 // to Skip Check
                    press(Qt::Key_Space);
                    EXPECT_EQ(dialog.result(), int(QDialog::Accepted))
                        << dialogs::TakeShownTexts().join(QLatin1Char('|')).toStdString();
                    return dialog.result();
                }
                typeKeys(of("APN", other));
                press(Qt::Key_Return);
                said << dialogs::TakeShownTexts();
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_EQ(QApplication::focusWidget(), code);
                code->clear();
                typeKeys(QStringLiteral("(01)0") + of("APN", product) + QStringLiteral("(17)") +
                         future + QStringLiteral("(10)LOT42"));
                press(Qt::Key_Return);
                return dialog.result();
            }
            auto &script = static_cast<TfrmScriptDialog &>(dialog);
            activate(dialog);
            EXPECT_TRUE(script.TakeProduct(picked(product)));
            prescribe(script);
            QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
            return dialog.result();
        });
        ASSERT_TRUE(
            TfrmScriptDialog::ShowMySelf(&dispense, 0, QStringLiteral("1002A"), true, false))
            << dialogs::TakeShownTexts().join(QLatin1Char('|')).toStdString();
        const int saved = newestScript("1002A");
        if (skip) {
            EXPECT_EQ(db(QStringLiteral("select PACKCHECK || '|' || coalesce(PACKBATCH, '') from "
                                        "SCRIPTS where SCRIPT_ID = %1")
                             .arg(saved)),
                      QStringLiteral("K|"));
            EXPECT_EQ(db(QStringLiteral("select D.OPERATOR from DISPENSING_LOG D join logheaders "
                                        "L on L.LOG_ID = D.LOG_ID where L.TABLENAME = 'SCRIPTS' "
                                        "and L.RECORD_ID = %1 and L.ACTION = 'I'")
                             .arg(saved)),
                      dispensinglog::currentOperator());
            continue;
        }
        ASSERT_EQ(said.size(), 1);
        for (const int id : {product, other})
            EXPECT_TRUE(
                said.first().contains(of("BRAND", id) + QLatin1Char(' ') + of("DOSE_STRENGTH", id)))
                << said.first().toStdString();
        EXPECT_EQ(db(QStringLiteral("select PRODUCT_ID || '|' || PACKCHECK || '|' || PACKBATCH "
                                    "from SCRIPTS where SCRIPT_ID = %1")
                         .arg(saved)),
                  QString::number(product) + QStringLiteral("|S|LOT42"));
    }
}

// A script's label scanned into the patient list's search opens that script, and the search
// waits for the next scan; a label of no script here is said in plain words. F6 in the list of
// scripts takes a scanned label as it takes a repeat number, and dispenses that script's next
// repeat.
TEST_F(ScriptFormsTest, AScannedLabelOpensItsScriptAndF6DispensesItsNextRepeat)
{
    TDispenseModule module(nullptr, main.DataConnector());
    TfrmPatientPicker &patients = *module.PatientPicker();
    activate(patients);
    int opened = 0;
    int staged = 0;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        if (auto *script = qobject_cast<TfrmScriptDialog *>(&dialog)) {
            auto *dispense = static_cast<TdmDispense *>(script->DataModule());
            opened = dispense->qryScriptsEdit.FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger();
            staged = dispense->StagedRepeat();
        }
        return int(QDialog::Rejected);
    });
    dialogs::TakeShownTexts();
    for (const QString &label : {ScriptLabelCode(QStringLiteral("00"), 13),
                                 ScriptLabelCode(QStringLiteral("00"), 999999)}) {
        SCOPED_TRACE(label.toStdString());
        opened = 0;
        patients.SearchEdit()->setFocus();
        patients.SearchEdit()->clear();
        typeKeys(label);
        press(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), patients.SearchEdit());
        const QStringList said = dialogs::TakeShownTexts();
        if (label.endsWith(QLatin1String("-13"))) {
            EXPECT_EQ(opened, 13);
            EXPECT_TRUE(said.isEmpty());
        } else {
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(said, QStringList{QStringLiteral(
                                "No script of this pharmacy has the label code RX00-999999.")});
        }
    }

    const int next =
        db(QStringLiteral("select NEXTREPEAT_ID from SCRIPTS where SCRIPT_ID = 13")).toInt();
    ASSERT_GT(next, 0);
    TfrmScriptPicker list;
    list.SetPatientFilter(QStringLiteral("1002A"));
    activate(list);
    dialogs::QueueInput(ScriptLabelCode(QStringLiteral("00"), 13));
    QTest::keyClick(list.ListGrid(), Qt::Key_F6);
    EXPECT_EQ(staged, next);
}

// John Smith is allergic to amoxicillin, with keys alone: the banner shows it, the first pick of
// AUGMENTIN DUO (amoxicillin is an ingredient) is declined and nothing is taken, the second is
// overridden; the override is saved with the script and names what matched.
TEST_F(ScriptFormsTest, KeyboardDispensingToAnAllergicPatientDeclinesThenOverrides)
{
    TDispenseModule module(nullptr, main.DataConnector());
    TfrmPatientPicker &patients = *module.PatientPicker();
    activate(patients);
    patients.SearchEdit()->setFocus();
    typeKeys(QStringLiteral("SMITH JOHN"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(patients.CurrentPatientID(), QStringLiteral("1001A"));

    QString banner;
    QStringList products;
    const auto pickProduct = [&] {
        auto *selector = qobject_cast<TfrmProductSelector *>(QApplication::activeModalWidget());
        if (!isActive(selector))
            return;
        typeKeys(QStringLiteral("AUGMENTIN"));
        press(Qt::Key_Return); // find
        press(Qt::Key_Return); // pick
        if (selector->isVisible())
            selector->reject();
    };
    const auto dispense = [&] {
        auto *script = qobject_cast<TfrmScriptDialog *>(QApplication::activeModalWidget());
        if (!isActive(script))
            return;
        if (auto *label = script->findChild<QLabel *>(QStringLiteral("lblAllergyBanner")))
            banner = label->text();
        for (int attempt = 0; attempt < 2; ++attempt) {
            script->ProductIDBarcode()->setFocus();
            QTimer::singleShot(0, pickProduct);
            press(Qt::Key_F4);
            script->activateWindow();
            ASSERT_TRUE(isActive(script));
            products << script->ProductIDBarcode()->text();
        }
        if (QWidget *directions = script->findChild<QWidget *>(QStringLiteral("DIRECTIONS")))
            directions->setFocus();
        typeKeys(QStringLiteral("ONE TWICE DAILY"));
        prescribe(*script);
        press(Qt::Key_S, Qt::ControlModifier);
        if (script->isVisible())
            script->reject();
    };
    SetModalRunnerForTesting([&](QDialog &dialog) {
        QTimer::singleShot(0, dispense);
        return dialog.exec();
    });
    dialogs::QueueAnswer(dialogs::No);  // the allergy, first pick
    dialogs::QueueAnswer(dialogs::Yes); // the allergy, second pick
    dialogs::QueueAnswer(dialogs::No);  // the label
    QTest::keyClick(patients.ListGrid(), Qt::Key_F5);
    SetModalRunnerForTesting({});

    EXPECT_TRUE(banner.contains(QLatin1String("ALLERGIES: AMOXICILLIN"))) << banner.toStdString();
    EXPECT_EQ(products, (QStringList{QString(), QStringLiteral("AUGMENTIN DUO")}));
    const QStringList asked = dialogs::TakeShownTexts();
    ASSERT_GE(asked.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(asked.at(i).contains(QLatin1String(
            "AMOXICILLIN: AMOXICILLIN, an ingredient of AMOXICILLIN + CLAVULANIC ACID")))
            << asked.at(i).toStdString();
    const int saved = newestScript("1001A");
    EXPECT_EQ(db(QStringLiteral("select P.BRAND || '|' || O.MATCHED from SCRIPTS S join PRODUCTS P "
                                "on P.PRODUCT_ID = S.PRODUCT_ID join ALLERGYOVERRIDES O on "
                                "O.SCRIPT_ID = S.SCRIPT_ID where S.SCRIPT_ID = %1")
                     .arg(saved)),
              QStringLiteral("AUGMENTIN DUO|AMOXICILLIN, an ingredient of AMOXICILLIN + "
                             "CLAVULANIC ACID"));
}

// A product whose generic the patient is allergic to is taken only when the pharmacist says
// so; the override is kept with the script and shown on the Warnings page, and a script whose
// allergy has no override prints no label.
TEST_F(ScriptFormsTest, AllergyStop)
{
    TdmDispense dispense(*context);
    const int amoxil = db(QStringLiteral("select min(PRODUCT_ID) from PRODUCTS where BRAND = "
                                         "'AMOXIL'"))
                           .toInt();
    bool tookWhenRefused = true;
    QStringList warnings;
    bool labelAfterOverride = false;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        activate(dialog);
        EXPECT_EQ(script.pcPatientInfo()->indexOf(script.tsWarnings()), -1);
        dialogs::QueueAnswer(dialogs::No);
        tookWhenRefused = script.TakeProduct(picked(amoxil));
        EXPECT_TRUE(script.ProductIDBarcode()->text().isEmpty());
        dialogs::QueueAnswer(dialogs::Yes);
        EXPECT_TRUE(script.TakeProduct(picked(amoxil)));
        EXPECT_EQ(script.ProductIDBarcode()->text(), QStringLiteral("AMOXIL"));
        EXPECT_GE(script.pcPatientInfo()->indexOf(script.tsWarnings()), 0);
        warnings = script.WarningLines();
        labelAfterOverride = script.actPreviewLabel()->isEnabled();
        prescribe(script);
        QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        return dialog.result();
    });
    ASSERT_TRUE(TfrmScriptDialog::ShowMySelf(&dispense, 0, QStringLiteral("1001A"), true, false));
    EXPECT_FALSE(tookWhenRefused);
    const QStringList asked = dialogs::TakeShownTexts();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.at(0).contains(QLatin1String("allergic to AMOXICILLIN")))
        << asked.at(0).toStdString();
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().startsWith(QLatin1String("ALLERGY OVERRIDE: AMOXICILLIN")))
        << warnings.first().toStdString();
    EXPECT_TRUE(labelAfterOverride);
    const int saved = newestScript("1001A");
    EXPECT_EQ(db(QStringLiteral("select PRODUCT_ID from SCRIPTS where SCRIPT_ID = %1").arg(saved))
                  .toInt(),
              amoxil);

    // Reopened, the stored override is on the Warnings page; the label may print.
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        dialog.show();
        warnings = script.WarningLines();
        labelAfterOverride = script.actPrintLabel()->isEnabled();
        return int(QDialog::Rejected);
    });
    TfrmScriptDialog::ShowMySelf(&dispense, saved, QString(), true, false);
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().contains(QLatin1String("AMOXICILLIN")));
    EXPECT_TRUE(labelAfterOverride);

    // A script of a product the patient became allergic to afterwards, without an override:
    // the page says so and no label can be printed.
    const QString cefalexin = db(QStringLiteral(
        "select min(P.PRODUCT_ID) from PRODUCTS P where P.GENERIC_ID = (select INFOLINK from "
        "PATIENTINFO where PATIENT_ID = '1004A' and INFOTYPE = 0)"));
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral("update SCRIPTS set PRODUCT_ID = %1 where "
                                                "SCRIPT_ID = %2")
                                     .arg(cefalexin)
                                     .arg(saved - 0)),
              0);
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral("insert into PATIENTINFO (PATIENT_ID, INFOTYPE, "
                                                "INFOLINK) select '1001A', 0, GENERIC_ID from "
                                                "PRODUCTS where PRODUCT_ID = %1")
                                     .arg(cefalexin)),
              0);
    TfrmScriptDialog::ShowMySelf(&dispense, saved, QString(), true, false);
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().startsWith(QLatin1String("ALLERGY: ")))
        << warnings.first().toStdString();
    EXPECT_FALSE(labelAfterOverride);
}

// Cancelling a script from the list: asked first, written at once, the row stays red and opens
// read-only; a cancelled script cannot be cancelled again.
TEST_F(ScriptFormsTest, CancelFlowAndReadOnlyScripts)
{
    TfrmScriptPicker list;
    list.SetPatientFilter(QStringLiteral("1002A"));
    TDataSet &rows = list.Dispense()->qryScriptsBrowse;
    ASSERT_TRUE(rows.Locate(QStringLiteral("SCRIPT_ID"), {8}));
    QAction *cancel = list.Action(QStringLiteral("actCancel"));
    ASSERT_TRUE(cancel->isEnabled());
    EXPECT_EQ(list.Action(QStringLiteral("actEdit"))->text(), QStringLiteral("Edit"));

    EXPECT_TRUE(list.Action(QStringLiteral("actPreview"))->isEnabled());
    const QString product = rows.FieldByName(QStringLiteral("DESCRIPTION")).AsString();
    ASSERT_FALSE(product.isEmpty());

    dialogs::QueueAnswer(dialogs::No);
    cancel->trigger();
    EXPECT_EQ(db(QStringLiteral("select STATUS from SCRIPTS where SCRIPT_ID = 8")),
              QStringLiteral("A"));
    dialogs::QueueAnswer(dialogs::Yes);
    cancel->trigger();
    const QStringList asked = dialogs::TakeShownTexts();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0), asked.at(1));
    // The question names the script, its product and its patient.
    for (const QString &named : {QStringLiteral("Rx 8"), product, QStringLiteral("SMITH, MARY")})
        EXPECT_TRUE(asked.at(0).contains(named))
            << named.toStdString() << " not in " << asked.at(0).toStdString();
    EXPECT_EQ(db(QStringLiteral("select STATUS from SCRIPTS where SCRIPT_ID = 8")),
              QStringLiteral("C"));
    EXPECT_EQ(rows.FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger(), 8);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(list.Action(QStringLiteral("actEdit"))->text(), QStringLiteral("View"));
    // No label for a cancelled script: the commands are off, and asked all the same the list
    // says why and prints nothing.
    EXPECT_FALSE(list.Action(QStringLiteral("actPrint"))->isEnabled());
    EXPECT_FALSE(list.Action(QStringLiteral("actPreview"))->isEnabled());
    list.PrintLabel(TReportExecution::execPreview);
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList{CancelledScriptMessage(8)});
    EXPECT_TRUE(reports.runs.isEmpty());
    const QColor colour =
        list.GridModel()
            ->data(list.GridModel()->index(rows.RecNo() - 1, 0), Qt::ForegroundRole)
            .value<QColor>();
    EXPECT_EQ(colour, QColor(Qt::red));

    // Cancelled and external scripts open read-only.
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral("update SCRIPTS set SOURCE = 'X' where "
                                                "SCRIPT_ID = 9")),
              0);
    struct Seen
    {
        QString caption, status, close, quantity;
        bool save = true, product = true;
    };
    Seen seen;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        dialog.show();
        seen = {dialog.windowTitle(),
                script.STATUS()->isVisible() ? script.STATUS()->text() : QString(),
                script.tbxCancel()->text(),
                script.lblDrugDetails()->text(),
                script.tbxSave()->isVisible(),
                script.ProductIDBarcode()->isEnabled()};
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return dialog.result();
    });
    EXPECT_FALSE(TfrmScriptPicker::EditScript(8));
    EXPECT_EQ(seen.caption, QStringLiteral("Script 008"));
    EXPECT_EQ(seen.status, QStringLiteral("Cancelled"));
    EXPECT_EQ(seen.close, QStringLiteral("Close"));
    EXPECT_FALSE(seen.save);
    EXPECT_FALSE(seen.product);
    EXPECT_FALSE(TfrmScriptPicker::EditScript(9));
    EXPECT_EQ(seen.caption, QStringLiteral("EXTERNAL Script 009"));
    EXPECT_TRUE(seen.quantity.endsWith(QLatin1String(" Qty 1"))) << seen.quantity.toStdString();
    EXPECT_FALSE(seen.save);
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty()); // nothing asked on closing

    // A script number that does not exist says so.
    EXPECT_FALSE(TfrmScriptPicker::EditScript(999999));
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList{QStringLiteral("Script number not found.")});
}

// Hold disables the label and the reports; a new script on hold gets no label question, and
// the question looks at the saved script, not at the list's current row.
TEST_F(ScriptFormsTest, HoldDisablesLabelsAndTheLabelQuestionTestsTheNewScript)
{
    const int panadol = 1;
    for (const bool hold : {false, true}) {
        bool labelsWhileHeld = true;
        QString state;
        SetModalRunnerForTesting([&](QDialog &dialog) {
            auto &script = static_cast<TfrmScriptDialog &>(dialog);
            activate(dialog);
            EXPECT_TRUE(script.TakeProduct(picked(panadol)));
            EXPECT_TRUE(script.actPrintLabel()->isEnabled());
            script.ScriptOptions()->setCurrentRow(0);
            QTest::keyClick(script.ScriptOptions(), Qt::Key_Space);
            labelsWhileHeld = script.actPrintLabel()->isEnabled() ||
                              script.actPreviewLabel()->isEnabled() ||
                              script.actReports()->isEnabled();
            state = script.STATUS()->text();
            if (!hold)
                QTest::keyClick(script.ScriptOptions(), Qt::Key_Space);
            prescribe(script);
            QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
            return dialog.result();
        });
        dialogs::QueueAnswer(dialogs::No);
        ASSERT_TRUE(TfrmScriptPicker::NewScript(QStringLiteral("1002A"), false))
            << dialogs::TakeShownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(labelsWhileHeld);
        EXPECT_EQ(state, QStringLiteral("On Hold"));
        const int saved = newestScript("1002A");
        EXPECT_EQ(db(QStringLiteral("select OPTIONS from SCRIPTS where SCRIPT_ID = %1").arg(saved))
                      .toInt(),
                  hold ? 1 : 0);
        EXPECT_EQ(dialogs::TakeShownTexts(),
                  hold ? QStringList()
                       : QStringList{QStringLiteral("Would you like to print a label for this "
                                                    "script?")});
        dialogs::ResetForTesting();
    }
}

// The totals panel of a stored script adds up from the top (sub-total, less claim, nett, tax,
// rounding, total payable) and shows what the list shows and what the dialog works out again,
// also at a tax rate whose exact tax a floating-point sum misses by a cent.
TEST_F(ScriptFormsTest, TotalsPanelAddsUpAndAgreesWithTheList)
{
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral("update TaxCodes set RATE = 1.5 where TAXID = 0")),
              0);
    // The tax tables are read when the context is made.
    context = std::make_unique<TAppContext>(runtime, meta, main);
    SetScreenContext(context.get());
    struct Case
    {
        const char *amounts; // supply, pack price, claim, tax codes, tax included
        QStringList panel;
    } cases[] = {
        {"1, 15.12, 7.42, 0, 0", {"$15.12", "-$7.42", "$7.70", "$0.00", "$0.00", "$7.70"}},
        {"1, 16.33, 0, 1, 0", {"$16.33", "$0.00", "$16.33", "$0.25", "$0.00", "$16.58"}},
        // 1.5 % of 14.33 is 0.21495: held as 0.2150, then 0.22.
        {"1, 16.33, 2.00, 1, 1", {"$16.33", "-$2.00", "$14.11", "$0.22", "$0.00", "$14.33"}},
        {"3, 8.99, 2.50, 1, 0", {"$26.97", "-$2.50", "$24.47", "$0.37", "$0.00", "$24.84"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amounts);
        const QStringList v = QString::fromLatin1(c.amounts).split(QStringLiteral(", "));
        ASSERT_EQ(SqlFile(path).exec(
                      QStringLiteral("update SCRIPTS set SUPPLY = %1, PACKPRICE = %2, AMT_CLAIM = "
                                     "%3, TAXCODES = %4, TAXINC = %5, AMT_ROUND = 0 "
                                     "where SCRIPT_ID = 13")
                          .arg(v[0], v[1], v[2], v[3], v[4])),
                  0);
        TdmDispense dispense(*context);
        QStringList captions, shown;
        THeaderTotalValues loaded, workedOut;
        SetModalRunnerForTesting([&](QDialog &dialog) {
            auto *script = qobject_cast<TfrmScriptDialog *>(&dialog);
            if (!script)
                return int(QDialog::Rejected);
            activate(dialog);
            QTableWidget *grid = script->gridTotals();
            for (int row = 0; row < grid->rowCount(); ++row) {
                captions << grid->item(row, 0)->text();
                shown << grid->item(row, 1)->text();
            }
            loaded = dispense.HeaderTotals();
            dispense.RefreshTotals();
            workedOut = dispense.HeaderTotals();
            return int(QDialog::Rejected);
        });
        TfrmScriptDialog::ShowMySelf(&dispense, 13, QString(), false, false);
        EXPECT_EQ(captions,
                  QStringList({QStringLiteral("Sub Total"), QStringLiteral("Less Claim"),
                               QStringLiteral("Nett"), QStringLiteral("Tax"),
                               QStringLiteral("Rounding"), QStringLiteral("Total Payable")}));
        EXPECT_EQ(shown, c.panel);
        EXPECT_EQ(loaded.AmtTax, workedOut.AmtTax);
        EXPECT_EQ(loaded.AmtNett, workedOut.AmtNett);
        EXPECT_EQ(loaded.AmtGross, workedOut.AmtGross);
        EXPECT_EQ(db(QStringLiteral("select AMT_TAX || ' ' || AMT_GROSS from SCRIPTS_VIEW "
                                    "where SCRIPT_ID = 13")),
                  c.panel[3].mid(1) + QLatin1Char(' ') + c.panel[5].mid(1));
    }
}

// A double click on the label panel previews the multi-part label of the script as saved,
// under the script's own number.
TEST_F(ScriptFormsTest, LabelPanelDoubleClickPreviewsTheMultiPartLabelOfTheSavedScript)
{
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        activate(dialog);
        EXPECT_TRUE(script.TakeProduct(picked(1)));
        // The directions show on the label panel as they will print, sig codes spelt out.
        script.DIRECTIONS()->setFocus();
        QTest::keyClicks(script.DIRECTIONS(), QStringLiteral("1BD"));
        QTest::keyClick(script.DIRECTIONS(), Qt::Key_Tab);
        EXPECT_EQ(script.ParsedDirs()->text(), QStringLiteral("TAKE ONE TWICE A DAY"));
        prescribe(script);
        QTest::mouseDClick(script.pnlLabel(), Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        return dialog.result();
    });
    for (int i = 0; i < 3; ++i)
        dialogs::QueueAnswer(dialogs::Yes); // save before the label, and the label question
    ASSERT_TRUE(TfrmScriptPicker::NewScript(QStringLiteral("1002A"), false));
    const int saved = newestScript("1002A");
    ASSERT_FALSE(reports.runs.isEmpty());
    EXPECT_EQ(reports.runs.first(),
              QStringLiteral("rpDispP1|%1|Script Label (Multi-part)||%2|RxScript")
                  .arg(int(TReportExecution::execPreview))
                  .arg(saved));
    dialogs::ResetForTesting();
}

// A new script: the placeholders are the memos' own, never the record's; the patient's notes
// are shown but cannot be changed here; the price explained.
TEST_F(ScriptFormsTest, PlaceholdersNotesAndThePriceExplained)
{
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral("update CLIENTS set NOTES = 'NEEDS LARGE PRINT' "
                                                "where ACCOUNT_ID = (select ACCOUNT_ID from "
                                                "PATIENTS_VIEW where PATIENT_ID = '1002A')")),
              0);
    TdmDispense dispense(*context);
    QString explanation;
    QString shownTitle;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto *script = qobject_cast<TfrmScriptDialog *>(&dialog);
        if (!script) {
            shownTitle = dialog.windowTitle();
            return int(QDialog::Rejected);
        }
        activate(dialog);
        EXPECT_TRUE(script->DIRECTIONS()->toPlainText().isEmpty());
        EXPECT_EQ(script->DIRECTIONS()->placeholderText(), QStringLiteral("Directions"));
        EXPECT_EQ(script->PatientNotes()->placeholderText(), QStringLiteral("Patient Notes"));
        EXPECT_EQ(script->PatientNotes()->toPlainText(), QStringLiteral("NEEDS LARGE PRINT"));
        EXPECT_TRUE(script->PatientNotes()->isReadOnly());
        EXPECT_TRUE(script->TakeProduct(picked(1)));
        explanation = script->PriceExplanationText();
        QTest::keyClick(&dialog, Qt::Key_F9);
        prescribe(*script);
        QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        return dialog.result();
    });
    ASSERT_TRUE(TfrmScriptDialog::ShowMySelf(&dispense, 0, QStringLiteral("1002A"), true, false))
        << dialogs::TakeShownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shownTitle, QStringLiteral("How the price was worked out"));
    EXPECT_FALSE(explanation.isEmpty());
    const int saved = newestScript("1002A");
    // The placeholder is never stored as the directions.
    EXPECT_EQ(db(QStringLiteral("select coalesce(DIRECTIONS, '<null>') from SCRIPTS where "
                                "SCRIPT_ID = %1")
                     .arg(saved)),
              QStringLiteral("ONE DAILY"));
    EXPECT_EQ(db(QStringLiteral("select NOTES from CLIENTS where ACCOUNT_ID = (select ACCOUNT_ID "
                                "from PATIENTS_VIEW where PATIENT_ID = '1002A')")),
              QStringLiteral("NEEDS LARGE PRINT"));
}

// A screen reader names every field of the script dialog, and the dialog fits a 1366 x 768
// screen.
TEST_F(ScriptFormsTest, EveryFieldOfTheScriptDialogHasANameAndTheDialogFitsTheScreen)
{
    TdmDispense dispense(*context);
    QStringList unnamed;
    QString directions, notes;
    QSize least;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto *script = qobject_cast<TfrmScriptDialog *>(&dialog);
        if (!script)
            return int(QDialog::Rejected);
        activate(dialog);
        ApplyAccessibleNames(&dialog);
        for (QWidget *widget : dialog.findChildren<QWidget *>()) {
            const QWidget *parent = widget->parentWidget();
            const bool inner = qobject_cast<const QAbstractSpinBox *>(parent) ||
                               qobject_cast<const QComboBox *>(parent);
            const bool field = (qobject_cast<QLineEdit *>(widget) && !inner) ||
                               qobject_cast<QAbstractSpinBox *>(widget) ||
                               qobject_cast<QComboBox *>(widget) ||
                               qobject_cast<QPlainTextEdit *>(widget);
            if (field && widget->isVisibleTo(&dialog) && widget->accessibleName().isEmpty())
                unnamed << widget->objectName() + QLatin1Char('/') +
                               widget->metaObject()->className();
        }
        directions = script->DIRECTIONS()->accessibleName();
        notes = script->PatientNotes()->accessibleName();
        least = dialog.minimumSizeHint();
        return int(QDialog::Rejected);
    });
    TfrmScriptDialog::ShowMySelf(&dispense, 0, QStringLiteral("1002A"), true, false);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(directions, QStringLiteral("Directions"));
    EXPECT_EQ(notes, QStringLiteral("Patient Notes"));
    ASSERT_TRUE(least.isValid());
    EXPECT_LE(least.width(), 1366);
    EXPECT_LE(least.height(), 700); // below a title bar and a panel
}

TEST_F(ScriptFormsTest, HistoryShowsTheScriptsRecordedChanges)
{
    TdmDispense dispense(*context);
    const int script = newestScript("1002A");
    QStringList rows;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        if (auto *form = qobject_cast<TfrmScriptDialog *>(&dialog)) {
            activate(dialog);
            EXPECT_TRUE(form->HistoryButton()->isEnabled());
            form->HistoryButton()->click();
            return int(QDialog::Rejected);
        }
        auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("HistoryList"));
        EXPECT_NE(list, nullptr);
        for (int i = 0; list && i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(1) + QLatin1Char('/') +
                        list->topLevelItem(i)->text(3);
        return int(QDialog::Rejected);
    });
    TfrmScriptDialog::ShowMySelf(&dispense, script, QStringLiteral("1002A"), false, false);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first(), QStringLiteral("Added/Sealed"));
}

// Repeats: the pending repeat of the selected script, a repeat by number (F6), the messages of
// every failed check, a dialog closed without saving writing nothing, and an outside repeat
// opening with its option set.
TEST_F(ScriptFormsTest, RepeatsFromTheList)
{
    TfrmScriptPicker list;
    list.SetPatientFilter(QStringLiteral("1002A"));
    TDataSet &rows = list.Dispense()->qryScriptsBrowse;
    const QString pending =
        db(QStringLiteral("select NEXTREPEAT_ID from SCRIPTS where SCRIPT_ID = 13"));
    ASSERT_TRUE(rows.Locate(QStringLiteral("SCRIPT_ID"), {13}));
    ASSERT_TRUE(list.Action(QStringLiteral("actRepeatSelected"))->isEnabled());

    // Closed without saving: nothing is left of the repeat.
    const QString before = db(QStringLiteral("select count(*) from SCRIPTS"));
    SetModalRunnerForTesting([](QDialog &dialog) {
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return dialog.result();
    });
    list.Action(QStringLiteral("actRepeatSelected"))->trigger();
    EXPECT_EQ(db(QStringLiteral("select count(*) from SCRIPTS")), before);

    QString caption;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        activate(dialog);
        caption = dialog.windowTitle();
        QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        return dialog.result();
    });
    dialogs::TakeShownTexts();
    list.Action(QStringLiteral("actRepeatSelected"))->trigger();
    // A dispensed repeat is offered its label as a new script is.
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Would you like to print a label for this script?")});
    const QString added = db(QStringLiteral("select SCRIPT_ID from SCRIPTS where REPEAT_ID = %1 "
                                            "and STATUS = 'A'")
                                 .arg(pending));
    ASSERT_FALSE(added.isEmpty());
    EXPECT_TRUE(caption.contains(QLatin1String(" / Repeat Dispensed On Rx: 10")))
        << caption.toStdString();
    EXPECT_EQ(rows.FieldByName(QStringLiteral("SCRIPT_ID")).AsString(), added);
    // The script whose repeat was used has none pending any more.
    ASSERT_TRUE(rows.Locate(QStringLiteral("SCRIPT_ID"), {13}));
    EXPECT_FALSE(list.Action(QStringLiteral("actRepeatSelected"))->isEnabled());
    ASSERT_TRUE(rows.Locate(QStringLiteral("SCRIPT_ID"), {added.toInt()}));
    const QColor colour =
        list.GridModel()
            ->data(list.GridModel()->index(rows.RecNo() - 1, 0), Qt::ForegroundRole)
            .value<QColor>();
    EXPECT_EQ(colour, QColor(Qt::blue));

    // F6 asks for the number; each failed check says why.
    dialogs::TakeShownTexts();
    activate(list);
    for (const QString &number : {pending, QStringLiteral("987654")}) {
        dialogs::QueueInput(number);
        QTest::keyClick(list.ListGrid(), Qt::Key_F6);
    }
    const QStringList shown = dialogs::TakeShownTexts();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.at(0), QStringLiteral("Repeat No"));
    EXPECT_EQ(shown.at(1), RepeatCheckMessage(rcDispensed));
    EXPECT_EQ(shown.at(3), RepeatCheckMessage(rcNotFound));

    // An outside repeat opens with its option checked and the repeat fields open.
    bool repeatFields = false;
    int options = 0;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        dialog.show();
        repeatFields = script.REPEAT_ID()->isEnabled() && script.EXTPHARMACY()->isEnabled();
        options = script.ScriptOptions()->GetBitwiseChecked();
        return int(QDialog::Rejected);
    });
    list.Action(QStringLiteral("actOutsideRepeat"))->trigger();
    EXPECT_TRUE(repeatFields);
    EXPECT_EQ(options, 4);
}

// A repeat dispensed at another workstation while its dialog is open here: Save says so in
// plain words and the dialog stays open with what was typed; closing it then writes nothing.
TEST_F(ScriptFormsTest, RepeatDispensedElsewhereWhileOpenKeepsTheDialog)
{
    TfrmScriptPicker list;
    list.SetPatientFilter(QStringLiteral("1002A"));
    TDataSet &rows = list.Dispense()->qryScriptsBrowse;
    const QString pending =
        db(QStringLiteral("select NEXTREPEAT_ID from SCRIPTS where SCRIPT_ID = 13"));
    ASSERT_TRUE(rows.Locate(QStringLiteral("SCRIPT_ID"), {13}));
    const QString elsewhere = QStringLiteral(
        "INSERT INTO SCRIPTS (STORE_ID, DISPENSEDATE, SOURCE, PATIENT_ID, DOCTOR_ID, WARD_ID, "
        "REPEATS, NODISPENSED, STATUS, REPEAT_ID, LINKEDSCRIPT) SELECT STORE_ID, DISPENSEDATE, "
        "'D', PATIENT_ID, DOCTOR_ID, WARD_ID, REPEATS, NODISPENSED + 1, 'A', NEXTREPEAT_ID, "
        "coalesce(LINKEDSCRIPT, SCRIPT_ID) FROM SCRIPTS WHERE SCRIPT_ID = 13");
    const QString count = QStringLiteral("select count(*) from SCRIPTS");
    QString afterElsewhere;
    QStringList told;
    bool stayedOpen = false;
    QString kept;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        activate(dialog);
        SqlFile other(path);
        EXPECT_EQ(other.exec(elsewhere), 0) << other.errorMessage().toStdString();
        afterElsewhere = db(count);
        script.DIRECTIONS()->setFocus();
        typeKeys(QStringLiteral(" TWICE DAILY"));
        dialogs::TakeShownTexts();
        QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        told = dialogs::TakeShownTexts();
        stayedOpen = dialog.isVisible();
        kept = list.Dispense()->qryScriptsEdit.FieldByName(QStringLiteral("DIRECTIONS")).AsString();
        dialogs::QueueAnswer(dialogs::No); // "Save changes to record before continuing?"
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return dialog.result();
    });
    list.Action(QStringLiteral("actRepeatSelected"))->trigger();
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(told.at(0).contains(QLatin1String("dispensed at another workstation while it "
                                                  "was open")))
        << told.at(0).toStdString();
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(kept.contains(QLatin1String("TWICE DAILY"))) << kept.toStdString();
    EXPECT_EQ(db(count), afterElsewhere);
    EXPECT_EQ(db(QStringLiteral("select count(*) from SCRIPTS where REPEAT_ID = '%1' and STATUS "
                                "= 'A'")
                     .arg(pending)),
              QStringLiteral("1"));
}

// Escape on a new script closes it at once while nothing was typed; after typing it asks, No
// keeps the dialog with what was typed, Yes closes it and nothing is written.
TEST_F(ScriptFormsTest, EscapeAsksBeforeTypingIsLost)
{
    TdmDispense dispense(*context);
    const QString count = QStringLiteral("select count(*) from SCRIPTS");
    const QString before = db(count);
    SetModalRunnerForTesting([&](QDialog &dialog) {
        activate(dialog);
        press(Qt::Key_Escape);
        return dialog.result();
    });
    EXPECT_FALSE(TfrmScriptDialog::ShowMySelf(&dispense, 0, QStringLiteral("1002A"), true, false));
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());

    QStringList asked;
    bool stayed = false;
    QString kept;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        activate(dialog);
        script.DIRECTIONS()->setFocus();
        typeKeys(QStringLiteral("ONE AT NIGHT"));
        dialogs::QueueAnswer(dialogs::No);
        press(Qt::Key_Escape);
        asked = dialogs::TakeShownTexts();
        stayed = dialog.isVisible();
        kept = script.DIRECTIONS()->toPlainText();
        EXPECT_EQ(QApplication::focusWidget(), script.DIRECTIONS());
        dialogs::QueueAnswer(dialogs::Yes);
        press(Qt::Key_Escape);
        return dialog.result();
    });
    EXPECT_FALSE(TfrmScriptDialog::ShowMySelf(&dispense, 0, QStringLiteral("1002A"), true, false));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.at(0).startsWith(QLatin1String("Close without saving?")))
        << asked.at(0).toStdString();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(kept, QStringLiteral("ONE AT NIGHT"));
    EXPECT_EQ(db(count), before);
}

// A new script by keys: letters stopped in Packs, the prescriber refused in plain words for
// "0000" and an unknown code, found by surname, changed from the list (F4); total repeats
// typed; the directions' sig codes spelt out as they are typed, and too long directions cut
// at a whole word only when the pharmacist agrees. A saved script keeps its prescriber and
// repeats, and shows its money with two decimals.
TEST_F(ScriptFormsTest, NewScriptPrescriberRepeatsAndCheckedInputByKeys)
{
    TdmDispense dispense(*context);
    QStringList told;
    QString packs, refusal, doctorByName, rxLine, listed, live, cutAsked;
    bool repeatsOpen = false, dateOpen = false, keptLong = false;
    QDate scriptDate;
    SetModalRunnerForTesting([&](QDialog &dialog) -> int {
        if (dialog.objectName() == QLatin1String("frmDoctorList")) {
            auto *doctors = dialog.findChild<QListWidget *>(QStringLiteral("lstDoctors"));
            dialog.show();
            listed = doctors->item(0)->text();
            doctors->setFocus();
            QTest::keyClick(doctors, Qt::Key_Down);
            QTest::keyClick(doctors, Qt::Key_Return);
            return dialog.result();
        }
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        activate(dialog);
        repeatsOpen = script.REPEATS()->isEnabled() && script.DOCTOR_ID()->isEnabled();
        dateOpen = script.SCRIPT_DATE()->isEnabled();
        scriptDate = script.SCRIPT_DATE()->date();
        EXPECT_TRUE(script.TakeProduct(picked(1)));

        script.SUPPLY()->setFocus();
        script.SUPPLY()->selectAll();
        typeKeys(QStringLiteral("x"));
        packs = script.SUPPLY()->text();
        refusal = script.SUPPLY()->InputRefusal();
        typeKeys(QStringLiteral("2"));

        script.DOCTOR_ID()->setFocus();
        dialogs::TakeShownTexts();
        typeKeys(QStringLiteral("0000"));
        press(Qt::Key_Return);
        typeKeys(QStringLiteral("ZZ"));
        press(Qt::Key_Return);
        told = dialogs::TakeShownTexts();
        script.DOCTOR_ID()->selectAll();
        typeKeys(QStringLiteral("ngu"));
        press(Qt::Key_Tab);
        doctorByName = script.DOCTORNAME()->text();
        script.DOCTOR_ID()->setFocus();
        script.DOCTOR_ID()->clear();
        press(Qt::Key_F4);
        rxLine = script.findChild<QLabel *>(QStringLiteral("lblRxDr"))->text();
        script.activateWindow(); // as the window manager does when the list closes
        EXPECT_TRUE(isActive(&script));

        script.REPEATS()->setFocus();
        script.REPEATS()->selectAll();
        typeKeys(QStringLiteral("3"));

        script.DIRECTIONS()->setFocus();
        typeKeys(QStringLiteral("1-2Q4H 1-2Q4H 1-2Q4H"));
        live = script.ParsedDirs()->text();
        dialogs::QueueAnswer(dialogs::No);
        press(Qt::Key_Tab);
        cutAsked = dialogs::TakeShownTexts().value(0);
        keptLong =
            script.DIRECTIONS()->IsDirty() && QApplication::focusWidget() == script.DIRECTIONS();
        script.DIRECTIONS()->selectAll();
        typeKeys(QStringLiteral("1TDS WITH FOOD"));
        press(Qt::Key_S, Qt::ControlModifier);
        return dialog.result();
    });
    ASSERT_TRUE(TfrmScriptDialog::ShowMySelf(&dispense, 0, QStringLiteral("1002A"), true, false))
        << dialogs::TakeShownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(repeatsOpen);
    EXPECT_TRUE(dateOpen);
    EXPECT_EQ(scriptDate, QDate::currentDate());
    EXPECT_EQ(packs, QStringLiteral("1"));
    EXPECT_EQ(refusal, QStringLiteral("Type a whole number: digits only."));
    ASSERT_EQ(told.size(), 2) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(told.at(0).startsWith(QLatin1String("0000 stands for an unknown doctor")));
    EXPECT_EQ(told.at(1), QStringLiteral("No doctor of this store has the code or a surname "
                                         "starting \"ZZ\". Press F4 for the list."));
    EXPECT_EQ(doctorByName, QStringLiteral("NGUYEN, THANH"));
    EXPECT_EQ(listed, QStringLiteral("0105  BAKER, SAMUEL"));
    EXPECT_EQ(rxLine, QStringLiteral("Dr HENDERSON, CLAIRE"));
    const QString spelt = QStringLiteral("TAKE ONE TO TWO EVERY FOUR HOURS WHEN REQUIRED");
    EXPECT_EQ(live, QStringList(3, spelt).join(QLatin1Char(' ')));
    EXPECT_TRUE(cutAsked.contains(QLatin1String("a label holds 100"))) << cutAsked.toStdString();
    EXPECT_TRUE(keptLong);
    const int saved = dispense.LastPrimaryKey();
    EXPECT_EQ(db(QStringLiteral("select DOCTOR_ID || '|' || REPEATS || '|' || SUPPLY || '|' || "
                                "DIRECTIONS || '|' || (NEXTREPEAT_ID > 0) from SCRIPTS where "
                                "SCRIPT_ID = %1")
                     .arg(saved)),
              QStringLiteral("0104|3|2|TAKE ONE THREE TIMES A DAY WITH FOOD|1"));

    // Saved: the prescriber and the repeats stay as they are; money with two decimals.
    QString price, dispensed;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        activate(dialog);
        repeatsOpen = script.REPEATS()->isEnabled() || script.DOCTOR_ID()->isEnabled() ||
                      script.SCRIPT_DATE()->isEnabled();
        price = script.PACKPRICE()->text();
        rxLine = script.findChild<QLabel *>(QStringLiteral("lblRxDr"))->text();
        dispensed = script.DispenseDate()->text();
        return int(QDialog::Rejected);
    });
    TfrmScriptDialog::ShowMySelf(&dispense, saved, QString(), true, false);
    EXPECT_FALSE(repeatsOpen);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]{2}$")).match(price).hasMatch())
        << price.toStdString();
    EXPECT_EQ(rxLine, QStringLiteral("Dr HENDERSON, CLAIRE"));
    EXPECT_FALSE(dispensed.isEmpty());
}

// Directions too long once spelt out are cut at a whole word when the pharmacist agrees.
TEST_F(ScriptFormsTest, LongDirectionsAreCutAtAWholeWordWhenAgreed)
{
    TdmDispense dispense(*context);
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        activate(dialog);
        EXPECT_TRUE(script.TakeProduct(picked(1)));
        script.DIRECTIONS()->setFocus();
        typeKeys(QStringLiteral("1-2Q4H 1-2Q4H 1-2Q4H"));
        dialogs::QueueAnswer(dialogs::Yes);
        press(Qt::Key_Tab);
        prescribe(script);
        press(Qt::Key_S, Qt::ControlModifier);
        return dialog.result();
    });
    ASSERT_TRUE(TfrmScriptDialog::ShowMySelf(&dispense, 0, QStringLiteral("1002A"), true, false))
        << dialogs::TakeShownTexts().join(QLatin1Char('|')).toStdString();
    const QString spelt =
        QStringList(3, QStringLiteral("TAKE ONE TO TWO EVERY FOUR HOURS WHEN REQUIRED"))
            .join(QLatin1Char(' '));
    const QString stored = db(QStringLiteral("select DIRECTIONS from SCRIPTS where SCRIPT_ID = %1")
                                  .arg(dispense.LastPrimaryKey()));
    EXPECT_LE(stored.size(), 100);
    EXPECT_TRUE(spelt.startsWith(stored));
    EXPECT_EQ(spelt.at(stored.size()), QLatin1Char(' ')) << stored.toStdString();
}

// A product the price check refuses is not taken: the dialog still shows the script's product,
// price and total, and Save stores them.
TEST_F(ScriptFormsTest, RefusedProductPickChangesNothing)
{
    const int amoxil = db(QStringLiteral("select PRODUCT_ID from PRODUCTS where BRAND = 'AMOXIL' "
                                         "order by PRODUCT_ID limit 1"))
                           .toInt();
    const int unpriced = db(QStringLiteral("select PRODUCT_ID from PRODUCTS where BRAND = "
                                           "'PANADOL' order by PRODUCT_ID limit 1"))
                             .toInt();
    SqlFile file(path);
    ASSERT_EQ(file.exec(QStringLiteral("UPDATE STOREHOLDING SET PRICEOUT_1 = 0, PRICEOUT_2 = 0, "
                                       "PRICEOUT_3 = 0, PRICEOUT_4 = 0, COSTOFGOODS = 0, "
                                       "LAST_COST = 0 WHERE PRODUCT_ID = %1; UPDATE PRODUCTS SET "
                                       "OPTIONS = 0 WHERE PRODUCT_ID = %1")
                            .arg(unpriced)),
              0);
    TdmDispense module(*context);
    QString product, price, total;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &script = static_cast<TfrmScriptDialog &>(dialog);
        activate(dialog);
        EXPECT_TRUE(script.TakeProduct(picked(amoxil)));
        product = script.ProductIDBarcode()->text();
        price = script.PACKPRICE()->text();
        total = script.gridTotals()->item(4, 1)->text();
        EXPECT_THROW(script.TakeProduct(picked(unpriced)), EInvalidValue);
        EXPECT_EQ(script.ProductIDBarcode()->text(), product);
        EXPECT_EQ(script.PACKPRICE()->text(), price);
        EXPECT_EQ(script.gridTotals()->item(4, 1)->text(), total);
        prescribe(script);
        QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        return dialog.result();
    });
    ASSERT_TRUE(TfrmScriptDialog::ShowMySelf(&module, 0, QStringLiteral("1017A"), true, false));
    EXPECT_EQ(product, QStringLiteral("AMOXIL"));
    const int saved = module.LastPrimaryKey();
    EXPECT_EQ(db(QStringLiteral("select PRODUCT_ID from SCRIPTS where SCRIPT_ID = %1").arg(saved))
                  .toInt(),
              amoxil);
    EXPECT_EQ(Currency::fromString(db(
                  QStringLiteral("select PACKPRICE from SCRIPTS where SCRIPT_ID = %1").arg(saved))),
              Currency::fromString(price));
}

} // namespace

namespace {

// Report parameters that name a script or a repeat are filled by picking from the script list.
TEST_F(ScriptFormsTest, ScriptAndRepeatLookups)
{
    TLookupMgr lookups;
    SetModalRunnerForTesting([](QDialog &dialog) {
        auto &list = dynamic_cast<TfrmScriptPicker &>(dialog);
        list.DoQuerySearch(QStringLiteral("SCRIPT_ID"), QStringLiteral("13"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(lookups.LookupKey(34).toInt(), 13);
    EXPECT_EQ(lookups.LookupKey(33).toString(),
              db(QStringLiteral("select REPEAT_ID from SCRIPTS where SCRIPT_ID = 13")));
}

} // namespace
