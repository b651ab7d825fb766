// The search form over the demo patients, driven as a pharmacist would.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "forms/BaseForms.h"
#include "forms/CommonDialogs.h"
#include "forms/DBGridModel.h"
#include "forms/PickerForms.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

class SearchFormTest : public ::testing::Test
{
protected:
    SearchFormTest()
    {
        connection.open(path);
        connector.SetDatabaseObject(&connection);
        // Every table name is answered with the same rights string.
        connector.NativeTableRights = [](const QString &) { return QStringLiteral("SIUDR"); };
        patients = connector.CreateNewQuery(
            QStringLiteral("select Surname, Firstname, Title, ST_Suburb, PatientName, Ward_ID, "
                           "Account_ID, PATIENT_ID from PATIENTS_VIEW"));
        patients->Open(); // the columns are known before the first search
        patients->Close();
        form = std::make_unique<TfrmDBSearchModuleTBX>(nullptr, &connector, patients.get());
        form->SetupSearchModule(QStringLiteral("PATIENT_ID"), QStringLiteral("PATIENTS_VIEW"),
                                QStringLiteral("SURNAME"));
        // FullNameSearchON lets "SMITH, CH" below search on surname and first name together,
        // narrowing the result to one patient.
        form->FullNameSearchON = true;
        dialogs::ResetForTesting();
    }

    void search(const QString &text)
    {
        form->SearchEdit()->setText(text);
        QTest::keyClick(form->SearchEdit(), Qt::Key_Return);
    }

    // What a grid on screen does as it is scrolled through.
    void scrollToEnd()
    {
        // The grid model fetches rows on demand, as a view does while scrolling. Without this
        // loop, rowCount would count only the rows fetched so far.
        while (form->GridModel()->canFetchMore({}))
            form->GridModel()->fetchMore({});
    }

    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqliteConnection connection;
    TZeosLibDataConnector connector;
    std::unique_ptr<TZQuery> patients;
    std::unique_ptr<TfrmDBSearchModuleTBX> form;
};

TEST_F(SearchFormTest, TypedSearchFillsTheGridAndEnablesRecordCommands)
{
    // The search combo starts at SURNAME, the third argument to SetupSearchModule. Edit is off
    // before any search has filled the list.
    EXPECT_EQ(form->cbSearchFields()->currentText(), QStringLiteral("SURNAME"));
    EXPECT_EQ(form->KeyField, QStringLiteral("PATIENT_ID")); // the key, not the search column
    EXPECT_FALSE(form->Action(QStringLiteral("actEdit"))->isEnabled());
    // The test expects lowercase "smi" to find three patients. Once rows are shown, Edit and
    // Delete are enabled.
    search(QStringLiteral("smi"));
    scrollToEnd();
    EXPECT_EQ(form->GridModel()->rowCount(), 3);
    EXPECT_TRUE(form->Action(QStringLiteral("actEdit"))->isEnabled());
    EXPECT_TRUE(form->Action(QStringLiteral("actDelete"))->isEnabled());

    search(QStringLiteral("SMITH, CH"));
    ASSERT_EQ(patients->RecordCount(), 1);
    EXPECT_EQ(patients->FieldByName(QStringLiteral("PATIENT_ID")).AsString(),
              QStringLiteral("1001B"));

    // A search that finds nothing leaves an empty list and record commands off.
    search(QStringLiteral("ZZZ"));
    EXPECT_EQ(form->GridModel()->rowCount(), 0);
    EXPECT_FALSE(form->Action(QStringLiteral("actEdit"))->isEnabled());
    EXPECT_TRUE(form->Action(QStringLiteral("actAdd"))->isEnabled());
}

TEST_F(SearchFormTest, GridRowAndRecordMoveTogether)
{
    search(QString());
    scrollToEnd();
    // Grid row 4 is the fifth record, since RecNo counts from 1. Moving the dataset to First
    // brings the grid back to row 0.
    form->ListGrid()->setCurrentIndex(form->GridModel()->index(4, 0));
    EXPECT_EQ(patients->RecNo(), 5);
    patients->First();
    EXPECT_EQ(form->ListGrid()->currentIndex().row(), 0);
}

TEST_F(SearchFormTest, ColumnFilterKeepsAndRestoresTheSearch)
{
    search(QString());
    const int everyone = patients->RecordCount();
    const int wardColumn = form->GridModel()->ColumnOfField(QStringLiteral("WARD_ID"));
    // Locate makes patient 1005A current. ApplyColumnFilter then builds its condition from that
    // record's value in the ward column, trailing space included, and marks the column header as
    // filtered.
    ASSERT_TRUE(patients->Locate(QStringLiteral("PATIENT_ID"), {QStringLiteral("1005A")}));
    form->ApplyColumnFilter(wardColumn);
    EXPECT_EQ(form->ColumnFilter(), QStringLiteral("WARD_ID = 'BAYV-B' "));
    EXPECT_TRUE(form->GridModel()
                    ->headerData(wardColumn, Qt::Horizontal)
                    .toString()
                    .contains(QLatin1String("filtered")));
    search(QString()); // later searches carry the filter
    for (patients->First(); !patients->Eof(); patients->Next())
        EXPECT_EQ(patients->FieldByName(QStringLiteral("WARD_ID")).AsString(),
                  QStringLiteral("BAYV-B"));

    // Turning the filter off clears both the search text and the column filter. It also restores
    // the plain header and brings back the full record count.
    form->Action(QStringLiteral("actFilterOff"))->trigger();
    EXPECT_EQ(form->SearchEdit()->text(), QString());
    EXPECT_EQ(form->ColumnFilter(), QString());
    EXPECT_EQ(form->GridModel()->headerData(wardColumn, Qt::Horizontal).toString(),
              QStringLiteral("WARD_ID"));
    EXPECT_EQ(patients->RecordCount(), everyone);
    EXPECT_TRUE(form->Action(QStringLiteral("actFilterSet"))->isEnabled());
}

TEST_F(SearchFormTest, TagsAndTheirView)
{
    form->KeyField = QStringLiteral("PATIENT_ID");
    QString filter;
    // With nothing tagged, GetTagFilter returns false.
    EXPECT_FALSE(form->GetTagFilter(filter));
    search(QStringLiteral("SMITH"));
    form->Action(QStringLiteral("actTag"))->trigger();
    patients->Next();
    form->Action(QStringLiteral("actTag"))->trigger();
    // The third trigger tags a record already tagged, so the list stays at two. The filter lists
    // the tagged keys after "PATIENT_ID  IN", with two spaces, and ViewTags shows only those
    // records with the search text cleared.
    form->Action(QStringLiteral("actTag"))->trigger(); // no duplicates
    EXPECT_EQ(form->TagList().size(), 2);
    ASSERT_TRUE(form->GetTagFilter(filter));
    EXPECT_TRUE(filter.startsWith(QLatin1String("PATIENT_ID  IN ('")));
    form->ViewTags();
    EXPECT_EQ(patients->RecordCount(), 2);
    EXPECT_TRUE(form->SearchEdit()->text().isEmpty());
}

TEST_F(SearchFormTest, TitleClickSortsButNotOnCalculatedColumns)
{
    search(QString());
    const int suburb = form->GridModel()->ColumnOfField(QStringLiteral("ST_SUBURB"));
    // Clicking a title makes that column the search field and appends an ORDER BY on it to the
    // statement.
    form->TitleClick(suburb);
    EXPECT_EQ(form->SearchField(), QStringLiteral("ST_SUBURB"));
    EXPECT_TRUE(patients->SQL().endsWith(QLatin1String("ORDER BY ST_SUBURB")));

    // The query is closed before a calculated field is added, and the model is reset so it gains
    // the AGE column. Clicking AGE shows a message and leaves the search field at ST_SUBURB.
    patients->Close();
    patients->AddField(QStringLiteral("AGE"), TFieldType::ftInteger, 0, TFieldKind::fkCalculated);
    form->GridModel()->Reset();
    form->TitleClick(form->GridModel()->ColumnOfField(QStringLiteral("AGE")));
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Calculated fields cannot be searched or sorted")});
    EXPECT_EQ(form->SearchField(), QStringLiteral("ST_SUBURB"));
}

TEST_F(SearchFormTest, DeleteNeedsConfirmation)
{
    search(QStringLiteral("SMITH"));
    const int before = patients->RecordCount();
    // Deleting through the dataset itself still asks for confirmation. Answering No throws EAbort
    // and keeps the record; Yes removes exactly one.
    dialogs::QueueAnswer(dialogs::No);
    EXPECT_THROW(patients->Delete(), EAbort);
    EXPECT_EQ(patients->RecordCount(), before);
    dialogs::QueueAnswer(dialogs::Yes);
    patients->Delete();
    EXPECT_EQ(patients->RecordCount(), before - 1);
}

TEST(FilterBuilderTest, ValuesAreQuotedOrMustBeLiterals)
{
    TZQuery query;
    query.AddField(QStringLiteral("SURNAME"), TFieldType::ftString, 35);
    query.AddField(QStringLiteral("PRICEPOINT"), TFieldType::ftLargeint);
    query.AddField(QStringLiteral("BIRTHDATE"), TFieldType::ftDate);
    // Each case lists a field, an operator, a raw value and the expected condition, where empty
    // means refused. A quote in a text value is doubled. Integer values that do not parse are
    // refused. "1/2/1950" is read day first. Unknown operators are refused, and "is empty" becomes
    // "is null" whatever the value.
    struct Case
    {
        const char *field, *op, *value, *condition;
    } cases[] = {
        {"SURNAME", "=", "O'Brien", "(\"SURNAME\" = 'O''Brien')"},
        {"SURNAME", "like", "%'; DROP TABLE X; --", "(\"SURNAME\" like '%''; DROP TABLE X; --')"},
        {"PRICEPOINT", ">=", "2", "(\"PRICEPOINT\" >= 2)"},
        {"PRICEPOINT", "=", "1) or (1=1", ""},
        {"BIRTHDATE", "<", "1/2/1950", "(\"BIRTHDATE\" < '1950-02-01')"},
        {"BIRTHDATE", "<", "yesterday", ""},
        {"SURNAME", "; DELETE", "x", ""},
        {"SURNAME", "is empty", "", "(\"SURNAME\" is null)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFilterBuilderDialog::BuildCondition(query, QLatin1String(c.field),
                                                       QLatin1String(c.op), QLatin1String(c.value)),
                  QLatin1String(c.condition))
            << c.value;
}

} // namespace

TEST_F(SearchFormTest, MenuCommandsOpenTheExportAndCalendarDialogs)
{
    // The test expects the menus to be enabled even before any search has filled the list.
    auto *menu = form->findChild<QMenuBar *>(QStringLiteral("ModuleMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction *top : menu->actions()) {
        titles.append(top->text());
        EXPECT_TRUE(top->isEnabled()) << "an empty list greys out the menus";
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit")}));

    search(QStringLiteral("S"));
    form->setWindowTitle(QStringLiteral("Patients"));
    QStringList opened;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        if (auto *exportDialog = dynamic_cast<TfrmExportDSDialog *>(&dialog))
            opened.append(exportDialog->DataSetNames()->currentText());
        else
            opened.append(dialog.windowTitle());
        return int(QDialog::Rejected);
    });
    // The export action is enabled by hand before it is triggered. The runner is cleared right
    // after, since this fixture's destructor does not clear it.
    form->Action(QStringLiteral("actFileExport"))->setEnabled(true);
    form->Action(QStringLiteral("actFileExport"))->trigger();
    form->Action(QStringLiteral("actCalender"))->trigger();
    SetModalRunnerForTesting({});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("Patients"), QStringLiteral("Calendar")}));

    // SetLookupScheme(true) hides the module's menu bar.
    form->SetLookupScheme(true);
    EXPECT_TRUE(menu->isHidden());
}
