// Typed searches turned into SQL: where the condition goes, how it is ordered, and that no
// typed text can change the statement.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/MacroQuery.h"
#include "data/Query.h"
#include "forms/SearchQuery.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

class SearchQueryTest : public ::testing::Test
{
protected:
    SearchQueryTest()
    {
        connection.open(path);
        connector.SetDatabaseObject(&connection);
    }

    // The patient list, with its fields known before the first search.
    std::unique_ptr<TZQuery>
    patients(const QString &sql = QStringLiteral(
                 "select Surname, Firstname, PatientName, Ward_ID, PATIENT_ID, BIRTHDATE, "
                 "PRICEPOINT, REPACK_FEE from PATIENTS_VIEW"))
    {
        auto query = connector.CreateNewQuery(sql);
        query->Open();
        query->Close();
        return query;
    }

    TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqliteConnection connection;
    TZeosLibDataConnector connector;
};

TEST_F(SearchQueryTest, ConditionGoesOnANewLineOrInFrontOfTheExistingOne)
{
    auto list = patients();
    TSearchQuery search(&connector, list.get());
    search.SearchField = QStringLiteral("SURNAME");
    search.QuerySearch(QStringLiteral("O'Brien"), QString(), true);
    EXPECT_EQ(list->SQL(),
              search.BaseSQL() +
                  QStringLiteral("\nwhere (SURNAME like 'O''Brien%') \nORDER BY SURNAME"));
    EXPECT_EQ(list->RecordCount(), 1);

    auto scripts = connector.CreateNewQuery(
        QStringLiteral("select * from SCRIPTS_VIEW where status <> 'R' and ((:SCRIPTID is null) or "
                       "(SCRIPT_ID = :SCRIPTID))"));
    scripts->Open(); // fields are known once the list has been open
    scripts->Close();
    TSearchQuery browse(&connector, scripts.get());
    browse.SearchField = QStringLiteral("PATIENT_ID");
    browse.OrderByText = QStringLiteral("DISPENSEDATE DESC");
    browse.QuerySearch(QStringLiteral("1001A"), QString(), true);
    EXPECT_EQ(
        scripts->SQL(),
        QStringLiteral(
            "select * from SCRIPTS_VIEW where (PATIENT_ID like '1001A%')  and  status <> 'R' "
            "and ((:SCRIPTID is null) or (SCRIPT_ID = :SCRIPTID))\nORDER BY DISPENSEDATE DESC"));
    EXPECT_GT(scripts->RecordCount(), 0);
    EXPECT_TRUE(scripts->ParamByName(QStringLiteral("SCRIPTID")).IsNull()); // parameters kept
}

TEST_F(SearchQueryTest, OrderingFollowsTheKindOfSearch)
{
    auto list = patients();
    TSearchQuery search(&connector, list.get());
    search.OrderByText = QStringLiteral("DISPENSEDATE DESC");
    search.SearchField = QStringLiteral("SURNAME");
    EXPECT_EQ(search.BuildOrderByClause(QStringLiteral("(SURNAME like 'A%')")),
              QStringLiteral("ORDER BY DISPENSEDATE DESC"));
    EXPECT_EQ(search.BuildOrderByClause(QStringLiteral("(PRICEPOINT = 1)")),
              QStringLiteral("ORDER BY SURNAME,DISPENSEDATE DESC"));
    search.OrderByText.clear();
    EXPECT_EQ(search.BuildOrderByClause(QString()), QStringLiteral("ORDER BY SURNAME"));
    list->FieldByName(QStringLiteral("SURNAME")).Origin = QStringLiteral("P.SURNAME");
    EXPECT_EQ(search.BuildOrderByClause(QString()), QStringLiteral("ORDER BY P.SURNAME"));
    search.SearchField.clear();
    EXPECT_EQ(search.BuildOrderByClause(QString()), QString());
}

TEST_F(SearchQueryTest, TypedValuesNeverChangeTheStatement)
{
    auto list = patients();
    TSearchQuery search(&connector, list.get());
    const int everyone = [&] {
        search.QuerySearch(QString(), QString(), true);
        return list->RecordCount();
    }();
    struct Case
    {
        const char *field;
        const char *typed;
        const char *condition;
    } cases[] = {
        {"SURNAME", "x'); DROP TABLE CCENTRES; --",
         "(SURNAME like 'x''); DROP TABLE CCENTRES; --%')"},
        {"SURNAME", "1) or (1=1", "(SURNAME like '1) or (1=1%')"},
        {"PRICEPOINT", "1) or (1=1", "(0=1)"},
        {"PRICEPOINT", "0; DELETE FROM SCRIPTS", "(0=1)"},
        {"PRICEPOINT", "3", "(PRICEPOINT = 3)"},
        {"REPACK_FEE", "2.5", "(REPACK_FEE = 2.5)"},
        {"REPACK_FEE", "2,5 -- ", "(0=1)"},
        {"BIRTHDATE", "14/3/1958",
         "(BIRTHDATE = '1958-03-14')"}, // typed day/month/year, stored ISO
        {"BIRTHDATE", "1.2.2020", "(BIRTHDATE = '2020-02-01')"},
        {"BIRTHDATE", "' or 1=1 --", "(0=1)"},
        {"PRICEPOINT", "   ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        search.SearchField = QLatin1String(c.field);
        EXPECT_EQ(search.BuildSearchCondition(QLatin1String(c.typed)), QLatin1String(c.condition));
        search.QuerySearch(QLatin1String(c.typed), QString(), true);
        EXPECT_LE(list->RecordCount(), everyone);
    }
    EXPECT_EQ(SqlFile(path).integer(QStringLiteral("SELECT count(*) FROM CCENTRES")), everyone + 5);
    search.SearchField = QStringLiteral("BIRTHDATE");
    search.QuerySearch(QStringLiteral("14/3/1958"), QString(), true);
    EXPECT_EQ(list->FieldByName(QStringLiteral("PATIENT_ID")).AsString(), QStringLiteral("1001A"));
}

TEST_F(SearchQueryTest, FullNameSearchAndFilters)
{
    auto list = patients();
    TSearchQuery search(&connector, list.get());
    search.SearchField = QStringLiteral("SURNAME");
    for (const char *typed : {"SMITH JO", "Smith, Jo"}) {
        SCOPED_TRACE(typed);
        search.FullNameSearch(QLatin1String(typed));
        ASSERT_EQ(list->RecordCount(), 1);
        EXPECT_EQ(list->FieldByName(QStringLiteral("PATIENT_ID")).AsString(),
                  QStringLiteral("1001A"));
    }

    // A column filter from the current row, kept in front of later searches.
    search.QuerySearch(QStringLiteral("SMITH"), QString(), true);
    ASSERT_TRUE(list->Locate(QStringLiteral("PATIENT_ID"), {QStringLiteral("1002A")}));
    search.ColumnFilter =
        search.ColumnFilterCondition(list->FieldByName(QStringLiteral("Firstname")));
    EXPECT_EQ(search.ColumnFilter, QStringLiteral("FIRSTNAME = 'MARY' "));
    search.QuerySearch(QStringLiteral("SM"), search.ColumnFilter, true);
    EXPECT_EQ(list->RecordCount(), 1);
    EXPECT_EQ(search.ColumnFilterCondition(list->FieldByName(QStringLiteral("PRICEPOINT"))),
              QStringLiteral("PRICEPOINT = 0 "));
    EXPECT_EQ(search.ColumnFilterCondition(list->FieldByName(QStringLiteral("BIRTHDATE"))),
              QStringLiteral("BIRTHDATE = '1961-11-02' "));

    // Tagged rows.
    EXPECT_EQ(TSearchQuery::TagFilter(QStringLiteral("patient_id"),
                                      {QStringLiteral("1001A"), QStringLiteral("O'X")}, false),
              QStringLiteral("PATIENT_ID  IN ('1001A','O''X')"));
    EXPECT_EQ(TSearchQuery::TagFilter(QStringLiteral("SCRIPT_ID"),
                                      {QStringLiteral("12"), QStringLiteral("15")}, true),
              QStringLiteral("SCRIPT_ID  IN (12,15)"));
    EXPECT_EQ(
        TSearchQuery::TagFilter(QStringLiteral("SCRIPT_ID"), {QStringLiteral("12) or (1=1")}, true),
        QStringLiteral("SCRIPT_ID  IN ('12) or (1=1')"));
    EXPECT_EQ(TSearchQuery::TagFilter(QStringLiteral("SCRIPT_ID"), {}, true), QString());
}

TEST_F(SearchQueryTest, MacroQueriesKeepTheirPatternAndMacros)
{
    TZMacroQuery products(&connection);
    products.SetSQL(QStringLiteral(
        "SELECT P.* from PRODUCTPICKERBYSTORE P WHERE STATUS <> 'I ' and %MA_STORE"));
    products.MacroByName(QStringLiteral("MA_STORE")).SetAsString(QStringLiteral("STORE_ID = '00'"));
    products.Open();
    products.Close();
    TSearchQuery search(&connector, &products);
    search.SearchField = QStringLiteral("BRAND");
    search.QuerySearch(QStringLiteral("PANA"), QString(), true);
    EXPECT_TRUE(products.ExecutedSQL().contains(QLatin1String("STORE_ID = '00'")));
    EXPECT_GT(products.RecordCount(), 0);
    for (products.First(); !products.Eof(); products.Next())
        EXPECT_TRUE(products.FieldByName(QStringLiteral("BRAND"))
                        .AsString()
                        .startsWith(QLatin1String("PANA")));
}

} // namespace
