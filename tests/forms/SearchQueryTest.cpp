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

// Each test gets its own copy of the demo database, so the UPDATE statements in the tests below
// change nothing outside that test. The connection is opened on that copy and handed to the
// connector, which then creates every query used here.
class SearchQueryTest : public ::testing::Test
{
protected:
    // The constructor body runs only after every member is built, so path already names the copied
    // database when it is opened.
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
        // Opening and closing once leaves the query closed but with its fields read. The search
        // then reopens it with its own statement, as the RecordCount checks after each search
        // show.
        auto query = connector.CreateNewQuery(sql);
        query->Open();
        query->Close();
        return query;
    }

    // Members are built in the order they are declared. The folder must come before path, because
    // path's initializer copies the demo database into it.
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
    // A statement with no where gets the condition on a new line, followed by an ORDER BY on the
    // search field. The typed text is upper-cased, its quote is doubled and a % is added, so
    // O'Brien becomes 'O''BRIEN%', a prefix search.
    EXPECT_EQ(list->SQL(), search.BaseSQL() + QStringLiteral("\nwhere (SURNAME like 'O''BRIEN%' "
                                                             "ESCAPE '\\')\nORDER BY SURNAME"));
    EXPECT_EQ(list->RecordCount(), 1);

    auto scripts = connector.CreateNewQuery(
        QStringLiteral("select * from SCRIPTS_VIEW where status <> 'R' and ((:SCRIPTID is null) or "
                       "(SCRIPT_ID = :SCRIPTID))"));
    scripts->Open(); // fields are known once the list has been open
    scripts->Close();
    TSearchQuery browse(&connector, scripts.get());
    browse.SearchField = QStringLiteral("PATIENT_ID");
    // A like search is ordered by OrderByText alone, so PATIENT_ID does not appear in the ORDER BY
    // here (compare the first BuildOrderByClause check in OrderingFollowsTheKindOfSearch).
    browse.OrderByText = QStringLiteral("DISPENSEDATE DESC");
    browse.QuerySearch(QStringLiteral("1001A"), QString(), true);
    // The statement already has a where, so the condition is placed in front of the old one. The
    // old condition is wrapped in parentheses and joined with and, so its own or cannot widen the
    // search.
    EXPECT_EQ(
        scripts->SQL(),
        QStringLiteral("select * from SCRIPTS_VIEW where (PATIENT_ID like '1001A%' ESCAPE '\\') "
                       "and (status <> 'R' and ((:SCRIPTID is null) or (SCRIPT_ID = "
                       ":SCRIPTID)))\nORDER BY DISPENSEDATE DESC"));
    EXPECT_GT(scripts->RecordCount(), 0);
    EXPECT_TRUE(scripts->ParamByName(QStringLiteral("SCRIPTID")).IsNull()); // parameters kept
}

TEST(SearchConditionPlace, JoinsTheOuterStatementsWhere)
{
    // JoinCondition works on text alone, with no query. Only a where at the outer level counts. A
    // where inside a subquery, a derived table, a quoted string, a quoted name or a comment is
    // passed over, and so is a word that merely contains WHERE. Without an outer where, the new
    // one goes before order by or group by on a new line, or at the end.
    const struct
    {
        const char *sql;
        const char *joined;
    } cases[] = {
        {"select * from T", "select * from T\nwhere C"},
        {"select * from T where A or B", "select * from T where C and (A or B)"},
        {"select * from T where X in (select Y from U where Z) order by X",
         "select * from T where C and (X in (select Y from U where Z)) order by X"},
        {"select a from (select * from U where Z) S order by a",
         "select a from (select * from U where Z) S where C\norder by a"},
        {"select a, count(*) from T group by a limit 5",
         "select a, count(*) from T where C\ngroup by a limit 5"},
        {"select 'where' as W, \"WHERE\" from T -- where\n/* where */ where A",
         "select 'where' as W, \"WHERE\" from T -- where\n/* where */ where C and (A)"},
        {"select NOWHERE, ELSEWHERE_X from T", "select NOWHERE, ELSEWHERE_X from T\nwhere C"},
    };
    // Streaming c.sql names the failing statement in the test output.
    for (const auto &c : cases)
        EXPECT_EQ(TSearchQuery::JoinCondition(QLatin1String(c.sql), QStringLiteral("C")),
                  QLatin1String(c.joined))
            << c.sql;
}

TEST_F(SearchQueryTest, AStatementsOwnOrderingGivesWayToTheSearchs)
{
    auto generics = connector.CreateNewQuery(QStringLiteral(
        "select DETAILS, TEXTLIST_ID from TEXTLISTS where LISTTYPE = 'GE' order by DETAILS"));
    generics->Open();
    generics->Close();
    TSearchQuery search(&connector, generics.get());
    search.SearchField = QStringLiteral("DETAILS");
    search.QuerySearch(QStringLiteral("amox"), QString(), true);
    // The statement's own order by is replaced, not added to, so the phrase occurs exactly once.
    EXPECT_EQ(generics->SQL().count(QLatin1String("order by"), Qt::CaseInsensitive), 1);
    // The first row is the shortest match, which shows the result is still ordered by DETAILS, the
    // search field.
    EXPECT_EQ(generics->FieldByName(QStringLiteral("DETAILS")).AsString(),
              QStringLiteral("AMOXICILLIN"));
    EXPECT_EQ(generics->RecordCount(), 2); // and AMOXICILLIN + CLAVULANIC ACID
}

TEST_F(SearchQueryTest, TypedTextIsLiteralAndFoldedBeyondAscii)
{
    SqlFile(path).exec(
        QStringLiteral("UPDATE CCENTRES SET SURNAME = 'ØSTERGAARD' WHERE CLIENT_ID2 = '1004A';"
                       "UPDATE CCENTRES SET SURNAME = 'PER_CENT%' WHERE CLIENT_ID2 = '1005A'"));
    auto list = patients();
    TSearchQuery search(&connector, list.get());
    search.SearchField = QStringLiteral("SURNAME");
    const struct
    {
        const char *typed;
        int rows;
    } cases[] = {{"øster", 1}, {"ØSTER", 1},     {"%", 0},        {"_", 0},
                 {"per_", 1},  {"per_cent%", 1}, {"perXcent", 0}, {"\\", 0}};
    for (const auto &c : cases) {
        search.QuerySearch(QString::fromUtf8(c.typed), QString(), true);
        EXPECT_EQ(list->RecordCount(), c.rows) << c.typed;
    }
    // Control characters (a NUL, a tab pasted in) never reach the statement.
    for (const QChar control : {QChar(0), QChar(9), QChar(0x1b)}) {
        const QString typed = QStringLiteral("øst") + control + QStringLiteral("er");
        EXPECT_NO_THROW(search.QuerySearch(typed, QString(), true)) << int(control.unicode());
        EXPECT_EQ(list->RecordCount(), 1) << int(control.unicode());
        EXPECT_FALSE(search.BuildSearchCondition(typed).contains(control));
    }
}

TEST_F(SearchQueryTest, OrderingFollowsTheKindOfSearch)
{
    auto list = patients();
    TSearchQuery search(&connector, list.get());
    search.OrderByText = QStringLiteral("DISPENSEDATE DESC");
    search.SearchField = QStringLiteral("SURNAME");
    // A like condition is ordered by OrderByText alone. An equality condition puts the search
    // field first, then OrderByText, joined by a comma.
    EXPECT_EQ(search.BuildOrderByClause(QStringLiteral("(SURNAME like 'A%')")),
              QStringLiteral("ORDER BY DISPENSEDATE DESC"));
    EXPECT_EQ(search.BuildOrderByClause(QStringLiteral("(PRICEPOINT = 1)")),
              QStringLiteral("ORDER BY SURNAME,DISPENSEDATE DESC"));
    search.OrderByText.clear();
    EXPECT_EQ(search.BuildOrderByClause(QString()), QStringLiteral("ORDER BY SURNAME"));
    // When the search field's Origin is set, it is used in place of the field name.
    list->FieldByName(QStringLiteral("SURNAME")).Origin = QStringLiteral("P.SURNAME");
    EXPECT_EQ(search.BuildOrderByClause(QString()), QStringLiteral("ORDER BY P.SURNAME"));
    search.SearchField.clear();
    // With no search field there is no ordering to build, so the result is empty.
    EXPECT_EQ(search.BuildOrderByClause(QString()), QString());
}

TEST_F(SearchQueryTest, TypedValuesNeverChangeTheStatement)
{
    auto list = patients();
    TSearchQuery search(&connector, list.get());
    // The count with an empty search is the upper bound for every case below. A typed value can
    // only narrow the list.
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
         "(SURNAME like 'X''); DROP TABLE CCENTRES; --%' ESCAPE '\\')"},
        {"SURNAME", "1) or (1=1", "(SURNAME like '1) OR (1=1%' ESCAPE '\\')"},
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
    // CCENTRES is expected to hold five more rows than the list shows. This still holds after
    // every case, so none of the typed values dropped the table or deleted from it.
    EXPECT_EQ(SqlFile(path).integer(QStringLiteral("SELECT count(*) FROM CCENTRES")), everyone + 5);
    search.SearchField = QStringLiteral("BIRTHDATE");
    search.QuerySearch(QStringLiteral("14/3/1958"), QString(), true);
    // The ISO date condition finds the expected patient when it is actually run, not only when it
    // is built.
    EXPECT_EQ(list->FieldByName(QStringLiteral("PATIENT_ID")).AsString(), QStringLiteral("1001A"));
}

TEST_F(SearchQueryTest, FullNameSearchAndFilters)
{
    auto list = patients();
    TSearchQuery search(&connector, list.get());
    search.SearchField = QStringLiteral("SURNAME");
    // The surname and the start of the first name may be split by a space or by a comma and a
    // space. Both forms narrow the list to the same single patient.
    for (const char *typed : {"SMITH JO", "Smith, Jo"}) {
        SCOPED_TRACE(typed);
        search.FullNameSearch(QLatin1String(typed));
        ASSERT_EQ(list->RecordCount(), 1);
        EXPECT_EQ(list->FieldByName(QStringLiteral("PATIENT_ID")).AsString(),
                  QStringLiteral("1001A"));
    }

    // A column filter from the current row, kept in front of later searches.
    search.QuerySearch(QStringLiteral("SMITH"), QString(), true);
    // Locate makes 1002A the current row, and the filter below reads its value from that row.
    ASSERT_TRUE(list->Locate(QStringLiteral("PATIENT_ID"), {QStringLiteral("1002A")}));
    search.ColumnFilter =
        search.ColumnFilterCondition(list->FieldByName(QStringLiteral("Firstname")));
    // The filter upper-cases the field name, quotes the text value and ends with a space.
    EXPECT_EQ(search.ColumnFilter, QStringLiteral("FIRSTNAME = 'MARY' "));
    // The filter is passed beside the typed text, and both must hold, so SM leaves just Mary's
    // row.
    search.QuerySearch(QStringLiteral("SM"), search.ColumnFilter, true);
    EXPECT_EQ(list->RecordCount(), 1);
    // Numbers are left unquoted, while dates are quoted in ISO form.
    EXPECT_EQ(search.ColumnFilterCondition(list->FieldByName(QStringLiteral("PRICEPOINT"))),
              QStringLiteral("PRICEPOINT = 0 "));
    EXPECT_EQ(search.ColumnFilterCondition(list->FieldByName(QStringLiteral("BIRTHDATE"))),
              QStringLiteral("BIRTHDATE = '1961-11-02' "));

    // An empty cell finds the empty texts and the missing values alike.
    SqlFile(path).exec(
        QStringLiteral("UPDATE CCENTRES SET FIRSTNAME = NULL WHERE CLIENT_ID2 = '1001A';"
                       "UPDATE CCENTRES SET FIRSTNAME = '' WHERE CLIENT_ID2 = '1002A'"));
    search.QuerySearch(QStringLiteral("SMITH"), QString(), true);
    ASSERT_TRUE(list->Locate(QStringLiteral("PATIENT_ID"), {QStringLiteral("1001A")}));
    // The current row's first name is NULL here.
    search.ColumnFilter =
        search.ColumnFilterCondition(list->FieldByName(QStringLiteral("Firstname")));
    search.QuerySearch(QString(), search.ColumnFilter, true);
    // The filter built from a NULL cell matches both the NULL row and the '' row.
    EXPECT_EQ(list->RecordCount(), 2);

    // Tagged rows.
    EXPECT_EQ(TSearchQuery::TagFilter(QStringLiteral("patient_id"),
                                      {QStringLiteral("1001A"), QStringLiteral("O'X")}, false),
              QStringLiteral("PATIENT_ID  IN ('1001A','O''X')"));
    EXPECT_EQ(TSearchQuery::TagFilter(QStringLiteral("SCRIPT_ID"),
                                      {QStringLiteral("12"), QStringLiteral("15")}, true),
              QStringLiteral("SCRIPT_ID  IN (12,15)"));
    // Under the numeric flag, a value that is not a number is still quoted, so it stays one
    // literal.
    EXPECT_EQ(
        TSearchQuery::TagFilter(QStringLiteral("SCRIPT_ID"), {QStringLiteral("12) or (1=1")}, true),
        QStringLiteral("SCRIPT_ID  IN ('12) or (1=1')"));
    // An empty tag list yields no filter text at all.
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
    // After the search rebuilt the statement, the macro's text still reaches the executed SQL.
    EXPECT_TRUE(products.ExecutedSQL().contains(QLatin1String("STORE_ID = '00'")));
    EXPECT_GT(products.RecordCount(), 0);
    for (products.First(); !products.Eof(); products.Next())
        EXPECT_TRUE(products.FieldByName(QStringLiteral("BRAND"))
                        .AsString()
                        .startsWith(QLatin1String("PANA")));
}

} // namespace
