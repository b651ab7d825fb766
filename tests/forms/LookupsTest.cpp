// Lookups: a dataset shown in a search form, and a module's browse form, each picking one row.
#include "common/ScreenFixture.h"

#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "forms/BaseForms.h"
#include "forms/DBGridModel.h"
#include "forms/Lookups.h"
#include "forms/PickerForms.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Each lookup must leave this statement in place. Tests compare patients->SQL() with it after a
// search has rewritten it during the form.
const QString kPatientsSql = QStringLiteral(
    "select SURNAME, FIRSTNAME, PATIENTNAME, ACCOUNT_ID, PATIENT_ID from PATIENTS_VIEW");

// A module's browse form: it owns its dataset.
class PatientBrowser : public TfrmDBSearchModuleTBX
{
public:
    // query.get() is read for the base class before m_query takes ownership, so the base gets a
    // live pointer. The connector comes from RequireScreenContext, so a ScreenContextScope must be
    // active when this runs.
    PatientBrowser(QWidget *owner, std::unique_ptr<TZQuery> query)
        : TfrmDBSearchModuleTBX(owner, RequireScreenContext().Connector(), query.get())
        , m_query(std::move(query))
    {
        SetupSearchModule(QStringLiteral("ACCOUNT_ID"), QStringLiteral("PATIENTS_VIEW"),
                          QStringLiteral("SURNAME"));
    }
    // Members are destroyed after this body runs but before the base class. Detaching the data
    // source here keeps the base from holding a dataset that m_query has already freed.
    ~PatientBrowser() override { DS_DataSource()->SetDataSet(nullptr); }

private:
    std::unique_ptr<TZQuery> m_query;
};

class LookupsTest : public ::testing::Test
{
protected:
    // The database is connected before the scope is built over runtime, meta and main. screen is
    // declared after main, so it is destroyed before main.
    LookupsTest()
    {
        dialogs::ResetForTesting();
        main.ConnectDatabase(QString(), path);
        screen = std::make_unique<corvane::test::ScreenContextScope>(runtime, meta, main);
        patients = main.DataConnector()->CreateNewQuery(kPatientsSql);
    }
    ~LookupsTest() override { SetModalRunnerForTesting({}); }

    // The user types a search, takes the first row found and presses OK.
    static void answerWithSearch(const QString &text)
    {
        // text is captured by value because the runner runs after this function has returned. An
        // empty search result returns Rejected, so no empty result is ever accepted.
        SetModalRunnerForTesting([text](QDialog &dialog) {
            auto &form = dynamic_cast<TfrmPickerModuleTBX &>(dialog);
            form.SearchEdit()->setText(text);
            QTest::keyClick(form.SearchEdit(), Qt::Key_Return);
            return form.ActiveDataSet()->IsEmpty() ? int(QDialog::Rejected)
                                                   : int(QDialog::Accepted);
        });
    }

    TClassOfPickerForm browser()
    {
        // Each call builds a fresh query and form. The PatientBrowser owns its query, so the query
        // lives exactly as long as the form.
        return [this](QWidget *owner) {
            auto query = main.DataConnector()->CreateNewQuery(kPatientsSql);
            query->Open(); // a browse form knows its columns before the first search
            query->Close();
            return new PatientBrowser(owner, std::move(query));
        };
    }

    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<corvane::test::ScreenContextScope> screen;
    std::unique_ptr<TZQuery> patients;
};

TEST_F(LookupsTest, DatasetLookupKeepsTheChosenRowsAndRestoresTheStatement)
{
    // LookupKey uses ACCOUNT_ID as the key and PATIENTNAME as the display value. After SMITH is
    // accepted, the test expects a key, a display value starting with SMITH, and the picked row's
    // SURNAME saved.
    THVLookupPicker picker(patients.get(), QStringLiteral("Patients"));
    answerWithSearch(QStringLiteral("SMITH"));
    const QVariant key =
        picker.LookupKey(QStringLiteral("ACCOUNT_ID"), QStringLiteral("PATIENTNAME"), true);
    ASSERT_TRUE(picker.IsValidated());
    EXPECT_FALSE(key.isNull());
    EXPECT_TRUE(picker.DisplayValue().startsWith(QStringLiteral("SMITH")));
    EXPECT_EQ(picker.SavedFieldValue(QStringLiteral("SURNAME")), QStringLiteral("SMITH"));
    // The search rewrote the statement while the form was up; afterwards it is as it was.
    EXPECT_EQ(patients->SQL(), kPatientsSql);
    // Besides its statement being restored, the dataset is left closed after the lookup.
    EXPECT_FALSE(patients->Active());

    // After a second pick, FieldValues holds ten name=value entries, five for each pick, and the
    // second pick's SURNAME is at index 5. SavedFieldValue still returns SMITH from the first
    // pick.
    answerWithSearch(QStringLiteral("SINGH"));
    ASSERT_TRUE(
        picker.IsLookupKey(QStringLiteral("ACCOUNT_ID"), QStringLiteral("PATIENTNAME"), true));
    EXPECT_EQ(picker.SavedFieldValue(QStringLiteral("SURNAME")), QStringLiteral("SMITH"));
    EXPECT_EQ(picker.FieldValues().size(), 10);
    EXPECT_EQ(picker.FieldValues().at(5), QStringLiteral("SURNAME=SINGH"));
}

TEST_F(LookupsTest, CancelledAndMistypedLookups)
{
    // Every static lookup here is cancelled. QuickLookupKey returns false and sets key to null
    // even though it held 5; LookupIntegerKey gives 0 and LookupStringKey an empty string.
    SetModalRunnerForTesting([](QDialog &) { return int(QDialog::Rejected); });
    QVariant key = 5;
    EXPECT_FALSE(THVLookupPicker::QuickLookupKey(patients.get(), QStringLiteral("ACCOUNT_ID"),
                                                 QStringLiteral("Patients"), key, true));
    EXPECT_TRUE(key.isNull());
    EXPECT_EQ(THVLookupPicker::LookupIntegerKey(patients.get(), QStringLiteral("PATIENT_ID"),
                                                QStringLiteral("Patients"), true),
              0);
    EXPECT_TRUE(THVLookupPicker::LookupStringKey(patients.get(), QStringLiteral("ACCOUNT_ID"),
                                                 QStringLiteral("Patients"), true)
                    .isEmpty());

    // Picking a schedule from a text list: its key is an integer, not text.
    auto schedules = main.DataConnector()->CreateNewQuery(QStringLiteral(
        "select DETAILS, TEXTLIST_ID from TEXTLISTS where LISTTYPE = 'PS' order by TEXTLIST_ID"));
    // Accepting without searching takes the current row. That is the first schedule in TEXTLIST_ID
    // order, whose key is 1.
    SetModalRunnerForTesting([](QDialog &) { return int(QDialog::Accepted); });
    EXPECT_EQ(THVLookupPicker::LookupIntegerKey(schedules.get(), QStringLiteral("TEXTLIST_ID"),
                                                QStringLiteral("Schedules"), true),
              1);
    // Asking for a text key from an integer column throws Exception with this message. Asking for
    // an integer key from DETAILS throws as well.
    try {
        THVLookupPicker::LookupStringKey(schedules.get(), QStringLiteral("TEXTLIST_ID"),
                                         QStringLiteral("Schedules"), true);
        FAIL() << "an integer key was taken for text";
    } catch (const Exception &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Key type is not of type string"));
    }
    EXPECT_EQ(THVLookupPicker::LookupStringKey(schedules.get(), QStringLiteral("DETAILS"),
                                               QStringLiteral("Schedules"), true),
              QStringLiteral("UNSCHEDULED"));
    EXPECT_THROW(THVLookupPicker::LookupIntegerKey(schedules.get(), QStringLiteral("DETAILS"),
                                                   QStringLiteral("Schedules"), true),
                 Exception);

    // A failure inside the form still puts the statement back.
    SetModalRunnerForTesting([](QDialog &dialog) -> int {
        auto &form = dynamic_cast<TfrmPickerModuleTBX &>(dialog);
        // The search runs first, so the statement has already been rewritten when the exception is
        // thrown. ShowMyself lets the exception reach the caller.
        form.SearchEdit()->setText(QStringLiteral("S"));
        QTest::keyClick(form.SearchEdit(), Qt::Key_Return);
        throw Exception(QStringLiteral("printer on fire"));
    });
    EXPECT_THROW(THVLookupPicker::ShowMyself(patients.get(), QStringLiteral("Patients"), true),
                 Exception);
    EXPECT_EQ(patients->SQL(), kPatientsSql);
}

// A code list's picker (the drug warnings) shows each text whole, on opening and after a
// search typed in it.
TEST_F(LookupsTest, CodeListPickerShowsWholeTexts)
{
    auto warnings = main.DataConnector()->CreateNewQuery(QStringLiteral(
        "select DETAILS, TEXTLIST_ID from TEXTLISTS where LISTTYPE = 'W' order by DETAILS"));
    // DETAILS gets a size of 255 and the label Warning before the picker opens. The test expects
    // its column to be wider, in pixels, than the longest warning text, both when first shown and
    // after a search for MAY.
    warnings->AddField(QStringLiteral("DETAILS"), TFieldType::ftString, 255).DisplayLabel =
        QStringLiteral("Warning");
    warnings->AddField(QStringLiteral("TEXTLIST_ID"), TFieldType::ftLargeint);
    const QString longest =
        QStringLiteral("MAY CAUSE DROWSINESS. IF AFFECTED DO NOT DRIVE OR OPERATE MACHINERY");
    QList<bool> whole;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &form = dynamic_cast<TfrmDBSearchModuleTBX &>(dialog);
        form.show();
        // The grid's column width is compared with the longest text's advance in the grid's own
        // font.
        const auto fits = [&form, &longest] {
            const int column = form.GridModel()->ColumnOfField(QStringLiteral("DETAILS"));
            return form.ListGrid()->columnWidth(column) >
                   form.ListGrid()->fontMetrics().horizontalAdvance(longest);
        };
        whole << fits();
        form.SearchEdit()->setText(QStringLiteral("MAY"));
        QTest::keyClick(form.SearchEdit(), Qt::Key_Return);
        whole << fits();
        // Rejecting ends the lookup; its result is not checked.
        return int(QDialog::Rejected);
    });
    THVLookupPicker::LookupIntegerKey(warnings.get(), QStringLiteral("TEXTLIST_ID"),
                                      QStringLiteral("Drug Warnings"), true);
    EXPECT_EQ(whole, (QList<bool>{true, true}));
}

TEST_F(LookupsTest, BrowseFormLookupWithAFilterShowsOnlyTheFilteredRowsAlreadyOpen)
{
    int rowsShown = -1;
    bool allMatch = true;
    // With a filter, the runner finds the form's dataset already open and holding only SINGH rows.
    // First() after the scan puts the first row back as the current one, which becomes the pick.
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &form = dynamic_cast<TfrmPickerModuleTBX &>(dialog);
        TDataSet *data = form.ActiveDataSet();
        EXPECT_TRUE(data->Active());
        rowsShown = data->RecordCount();
        for (data->First(); !data->Eof(); data->Next())
            allMatch = allMatch && data->FieldByName(QStringLiteral("SURNAME")).AsString() ==
                                       QStringLiteral("SINGH");
        data->First();
        return int(QDialog::Accepted);
    });
    QVariant key;
    ASSERT_TRUE(THVLookup4TBXPicker::QuickLookupKey(browser(), QStringLiteral("ACCOUNT_ID"),
                                                    QStringLiteral("PATIENTNAME"),
                                                    QStringLiteral("SURNAME = 'SINGH'"), key));
    // A positive row count keeps the all-match check meaningful, since an empty dataset would pass
    // it trivially.
    EXPECT_GT(rowsShown, 0);
    EXPECT_TRUE(allMatch);
    EXPECT_FALSE(key.isNull());

    // Without a filter, the typed search decides the pick. The TLookupResult overload returns the
    // display value along with the key.
    answerWithSearch(QStringLiteral("SMITH"));
    TLookupResult result;
    ASSERT_TRUE(THVLookup4TBXPicker::QuickLookupKey(browser(), QStringLiteral("ACCOUNT_ID"),
                                                    QStringLiteral("PATIENTNAME"), result));
    EXPECT_TRUE(result.DisplayValue.startsWith(QStringLiteral("SMITH")));

    SetModalRunnerForTesting([](QDialog &) { return int(QDialog::Rejected); });
    // A rejected browse lookup returns false.
    EXPECT_FALSE(THVLookup4TBXPicker::QuickLookupKey(browser(), QStringLiteral("ACCOUNT_ID"), key));
}

TEST_F(LookupsTest, LookupByDefinitionShowsItsColumns)
{
    // Cap becomes the dialog title and Wide its width of 800. Accepting without a search returns
    // the first row's STORE_ID, expected as "00", and a display value.
    TLookupDef def;
    def.SQL = QStringLiteral("select STORE_ID, STORENAME from STORES");
    def.Cols = {
        {QStringLiteral("STORE_ID"), TFieldType::ftString, 10, QStringLiteral("Code"), 6, true},
        {QStringLiteral("STORENAME"), TFieldType::ftString, 60, QStringLiteral("Name"), 30, true}};
    def.Cap = QStringLiteral("Stores");
    def.Wide = 800;
    def.DispCol = QStringLiteral("STORENAME");
    def.KeyCol = QStringLiteral("STORE_ID");
    QString caption;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        caption = dialog.windowTitle();
        EXPECT_EQ(dialog.width(), 800);
        return int(QDialog::Accepted);
    });
    THVLookup4TBXPicker picker;
    EXPECT_EQ(picker.LookupKey(def), QVariant(QStringLiteral("00")));
    EXPECT_EQ(caption, QStringLiteral("Stores"));
    EXPECT_FALSE(picker.DisplayValue().isEmpty());
}

} // namespace
