// The patient list: its columns, searching by surname or full name, digits typed in the list,
// deleting, and its list report.
#include "common/ScreenFixture.h"

#include "data/DataConnector.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "forms/BaseForms.h"
#include "forms/DBControls.h"
#include "forms/DBGridModel.h"
#include "inventory/TaxTables.h"
#include "patients/PatientPicker.h"
#include "patients/Patients.h"
#include "platform/Dialogs.h"
#include "shell/ModuleClass.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Builds its own copy of the demo database and connects to it, without the patients fixture.
class PatientPickerTest : public ::testing::Test
{
protected:
    // Members are built first, in declaration order. The body then resets the dialog state,
    // connects to the copy and only after that opens the screen context.
    PatientPickerTest()
    {
        dialogs::ResetForTesting();
        main.ConnectDatabase(QString(), path);
        screen = std::make_unique<corvane::test::ScreenContextScope>(runtime, meta, main);
    }

    // Setting the text and pressing Return runs the search, as the user would.
    void search(TfrmPatientPicker &form, const QString &text)
    {
        form.SearchEdit()->setText(text);
        QTest::keyClick(form.SearchEdit(), Qt::Key_Return);
    }
    // Gives one "SURNAME/FIRSTNAME" entry per row of the browse query, in list order.
    QStringList surnames(TfrmPatientPicker &form)
    {
        QStringList names;
        TDataSet &list = form.Patients()->qryPatientsBrowse;
        for (list.First(); !list.Eof(); list.Next())
            names.append(list.FieldByName(QStringLiteral("SURNAME")).AsString() + QLatin1Char('/') +
                         list.FieldByName(QStringLiteral("FIRSTNAME")).AsString());
        return names;
    }

    // folder is declared before path because path's initialiser calls folder.filePath. main comes
    // after runtime and meta because it takes their addresses.
    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<corvane::test::ScreenContextScope> screen;
};

TEST_F(PatientPickerTest, ColumnsAndSearches)
{
    TfrmPatientPicker form(nullptr);
    QStringList titles;
    QHeaderView *header = form.ListGrid()->horizontalHeader();
    // Walks the header in visual order and maps each position to its logical column, so titles
    // follow what the user sees.
    for (int visual = 0; visual < header->count(); ++visual)
        titles.append(
            form.GridModel()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString());
    EXPECT_EQ(titles.mid(0, 9),
              (QStringList{QStringLiteral("Surname"), QStringLiteral("Firstname"),
                           QStringLiteral("Allergies"), QStringLiteral("Patient ID"),
                           QStringLiteral("Address Line 1"), QStringLiteral("Suburb"),
                           QStringLiteral("State"), QStringLiteral("Postcode"),
                           QStringLiteral("Phone 1")}));
    // The grid has 14 columns, and only the first nine are checked by title.
    EXPECT_EQ(titles.size(), 14);

    search(form, QStringLiteral("SMITH"));
    EXPECT_EQ(surnames(form).size(), 3);
    const int urColumn = form.GridModel()->ColumnOfField(QStringLiteral("UR_MR_NO"));
    EXPECT_EQ(form.GridModel()->headerData(urColumn, Qt::Horizontal).toString(),
              QStringLiteral("UR No"));
    // On the surname column, a space or a comma splits the text into surname then first name.
    search(form, QStringLiteral("SMITH MARY"));
    EXPECT_EQ(surnames(form), QStringList{QStringLiteral("SMITH/MARY")});
    search(form, QStringLiteral("SMITH,JOHN"));
    EXPECT_EQ(surnames(form), QStringList{QStringLiteral("SMITH/JOHN")});
    // John Smith is allergic to amoxicillin and aspirin: the list flags him.
    EXPECT_EQ(form.GridModel()
                  ->index(0, form.GridModel()->ColumnOfField(QStringLiteral("ALLERGIES")))
                  .data()
                  .toString(),
              QStringLiteral("ALLERGIES"));
    EXPECT_EQ(form.GetPatientName(), QStringLiteral("SMITH, JOHN: GEN"));

    // Another search column takes the whole text as one value.
    form.FillSearchCombo(QStringLiteral("FIRSTNAME"));
    search(form, QStringLiteral("SMITH MARY"));
    EXPECT_TRUE(surnames(form).isEmpty());

    // A digit typed in the list starts a new search with it.
    form.show();
    form.ListGrid()->setFocus();
    // The digit replaces the search text. The cursor stays after it, so further typing adds to it.
    QTest::keyClick(form.ListGrid(), Qt::Key_7);
    EXPECT_EQ(form.SearchEdit()->text(), QStringLiteral("7"));
    EXPECT_EQ(form.SearchEdit()->cursorPosition(), 1);
}

TEST_F(PatientPickerTest, DeleteAsksAndRefusesPatientsWithDispensings)
{
    TfrmPatientPicker form(nullptr);
    search(form, QStringLiteral("SMITH JOHN"));
    QAction *remove = form.Action(QStringLiteral("actDelete"));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(form.Action(QStringLiteral("actEdit"))->isEnabled());
    EXPECT_TRUE(form.Action(QStringLiteral("actAdd"))->isEnabled());
    EXPECT_FALSE(form.Action(QStringLiteral("actPrint"))->isEnabled()); // reports come later

    // The queued No makes the first trigger ask and delete nothing. The queued Yes makes the
    // second ask again and then show the refusal, which gives three texts in order.
    dialogs::QueueAnswer(dialogs::No);
    remove->trigger();
    dialogs::QueueAnswer(dialogs::Yes);
    remove->trigger();
    EXPECT_EQ(dialogs::TakeShownTexts(),
              (QStringList{QStringLiteral("Delete this record - are you sure?"),
                           QStringLiteral("Delete this record - are you sure?"),
                           QStringLiteral("Patient cannot be deleted probably due to dispensings "
                                          "against it")}));
    // John Smith is still in the list.
    EXPECT_EQ(surnames(form), QStringList{QStringLiteral("SMITH/JOHN")});
}

TEST_F(PatientPickerTest, OpeningAPatientShowsTheSavedRowInTheList)
{
    TfrmPatientPicker form(nullptr);
    search(form, QStringLiteral("SMITH MARY"));
    // The runner changes Phone1 and saves it with Return in that edit.
    SetModalRunnerForTesting([](QDialog &dialog) {
        dialog.show();
        auto *phone = dialog.findChild<TDBEdit *>(QStringLiteral("Phone1"));
        phone->setFocus();
        phone->selectAll();
        QTest::keyClicks(phone, QStringLiteral("07 3000 1111"));
        QTest::keyClick(phone, Qt::Key_Return);
        return dialog.result();
    });
    form.Action(QStringLiteral("actEdit"))->trigger();
    // The runner is cleared at once, so later code in this test is not answered by it.
    SetModalRunnerForTesting({});
    EXPECT_EQ(form.Patients()->qryPatientsBrowse.FieldByName(QStringLiteral("PHONE1")).AsString(),
              QStringLiteral("07 3000 1111"));
    // 1002A, the row found by the search, holds the saved phone in the table, and the list shows
    // it too.
    EXPECT_EQ(corvane::test::SqlFile(path).text(
                  QStringLiteral("SELECT PHONE1 FROM CCENTRES WHERE CLIENT_ID2 = '1002A'")),
              QStringLiteral("07 3000 1111"));
}

TEST_F(PatientPickerTest, KeyIsThePatientAndADigitSearchesByIt)
{
    TfrmPatientPicker form(nullptr);
    EXPECT_EQ(form.SearchField(), QStringLiteral("SURNAME"));
    EXPECT_EQ(form.KeyField, QStringLiteral("PATIENT_ID"));
    search(form, QStringLiteral("SMITH"));
    form.TagCurrent(); // one SMITH, not every SMITH
    EXPECT_EQ(form.TagList(),
              QStringList{form.Patients()
                              ->qryPatientsBrowse.FieldByName(QStringLiteral("PATIENT_ID"))
                              .AsString()});

    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.ListGrid()->setFocus();
    // A digit in the list switches the search field to PATIENT_ID while the key field stays the
    // same. "1" followed by "003a" searches for "1003a".
    QTest::keyClick(form.ListGrid(), Qt::Key_1);
    EXPECT_EQ(form.SearchField(), QStringLiteral("PATIENT_ID"));
    EXPECT_EQ(form.KeyField, QStringLiteral("PATIENT_ID"));
    QTest::keyClicks(form.SearchEdit(), QStringLiteral("003a"));
    QTest::keyClick(form.SearchEdit(), Qt::Key_Return);
    EXPECT_EQ(surnames(form), QStringList{QStringLiteral("O'BRIEN/PATRICK")});
    // A search that finds rows leaves the status empty.
    EXPECT_TRUE(form.SearchStatus()->text().isEmpty());

    // F2 opens the highlighted patient from the list.
    QString opened;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        dialog.show();
        opened = dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    form.ListGrid()->setFocus();
    // F2 opens the highlighted patient, and the runner records the dialog title before rejecting.
    QTest::keyClick(form.ListGrid(), Qt::Key_F2);
    SetModalRunnerForTesting({});
    EXPECT_EQ(opened, QStringLiteral("Patient: 1003A"));

    // A search that finds nothing says so; Exit stays available.
    search(form, QStringLiteral("ZZZ"));
    EXPECT_EQ(form.SearchStatus()->text(), QStringLiteral("Nothing found for \"ZZZ\"."));
    EXPECT_TRUE(form.Action(QStringLiteral("actExit"))->isEnabled());
}

// Print and Preview of a module's patient list run a landscape list report of the patients
// shown through the report manager.
TEST_F(PatientPickerTest, PrintAndPreviewRunAListReportOfThePatients)
{
    // A module whose report pages are empty, so the picker can be built with a module attached.
    struct Module : THVModuleClass
    {
        Module()
            : THVModuleClass(nullptr, 2)
        {}
        void CreateReportPages() override {}
        void LoadReportPages() override {}
    } module;
    // A report manager stub that only records RunTimeReport calls and ignores the rest.
    struct Recorder : TReportManagerLink
    {
        void ExecuteReport(const QString &, TReportExecution, const QString &, const QString &,
                           const QVariant &, const QString &) override
        {}
        void SetParameterValue(const QString &, const QString &, const QVariant &) override {}
        void ShowMyself(const QString &, int) override {}
        void RunTimeReport(TDataSet *dataSet, const QString &title, bool preview,
                           bool landscape) override
        {
            // The bools print as 0 or 1. "Patient List 0 1" means no preview and landscape.
            runs.append(QStringLiteral("%1 %2 %3").arg(title).arg(preview).arg(landscape));
            dataSets.append(dataSet);
        }
        QStringList runs;
        QList<TDataSet *> dataSets;
    } recorder;

    TfrmPatientPicker form(nullptr, &module);
    search(form, QStringLiteral("SMITH"));
    ASSERT_TRUE(form.Action(QStringLiteral("actPrint"))->isEnabled());
    // The recorder is a local variable, so it is registered just around the two triggers and
    // unregistered before it goes out of scope.
    TReportManagerLink::Register(&recorder);
    form.Action(QStringLiteral("actPrint"))->trigger();
    form.Action(QStringLiteral("actPreview"))->trigger();
    TReportManagerLink::Register(nullptr);
    EXPECT_EQ(recorder.runs, (QStringList{QStringLiteral("Patient List 0 1"),
                                          QStringLiteral("Patient List 1 1")}));
    // Both runs were given the picker's own browse query, not a copy of it.
    EXPECT_EQ(recorder.dataSets, (QList<TDataSet *>(2, &form.Patients()->qryPatientsBrowse)));
}

} // namespace
