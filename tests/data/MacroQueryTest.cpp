// Macro queries: finding macros in a pattern, replacing them, and the pattern's life cycle.
#include "data/MacroQuery.h"
#include "data/DbErrors.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

QStringList macroNames(const QString &text, QChar macroChar = QLatin1Char('%'))
{
    TParams found;
    macros::CreateParamsFromSQL(found, text, macroChar);
    return found.Names();
}

TEST(MacroScanTest, FindsMacrosByTheScanRules)
{
    struct Case
    {
        const char *pattern;
        const char *names;
        char macroChar;
    } cases[] = {
        {"select * from T where %CRITERIA", "CRITERIA", '%'},
        {"where A = '%X' and %Y", "Y", '%'},           // inside quotes is no macro
        {"where A like 'B%%' and 100%%", "", '%'},     // doubled introducers
        {"where (%A) and %T.COL = 1", "A,T.COL", '%'}, // ")" ends a name, "." does not
        {"%A,%B;%C\r\n%D", "A,B,C,D", '%'},
        {"SELECT ^MA_COLUMNS from ^MA_TABLE P WHERE ^MA_ID", "MA_COLUMNS,MA_TABLE,MA_ID", '^'},
        {"select %'Q R' from x", "Q R", '%'}, // a quoted name is stripped
        {"%A and %A", "A,A", '%'},            // repeated names are kept
        {"ends with %", "", '%'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        const QString expected = QLatin1String(c.names);
        EXPECT_EQ(macroNames(QLatin1String(c.pattern), QLatin1Char(c.macroChar)),
                  expected.isEmpty() ? QStringList() : expected.split(QLatin1Char(',')));
    }
}

TEST(MacroScanTest, ReplacesWholeNamesOutsideQuotes)
{
    QString text = QStringLiteral("where %W and %W2 and '%W' and %w");
    EXPECT_TRUE(macros::ReplaceString(false, QStringLiteral("%W"), QStringLiteral("0=0"), text));
    // An exact-case occurrence is preferred; the lower-case one is found once no exact one is left.
    EXPECT_EQ(text, QStringLiteral("where 0=0 and %W2 and '%W' and 0=0"));

    QString once = QStringLiteral("%A or %A");
    EXPECT_TRUE(macros::ReplaceString(true, QStringLiteral("%A"), QStringLiteral("X"), once));
    EXPECT_EQ(once, QStringLiteral("X or %A"));

    QString none = QStringLiteral("%AB");
    EXPECT_FALSE(macros::ReplaceString(false, QStringLiteral("%A"), QStringLiteral("X"), none));
    EXPECT_TRUE(macros::IsNameDelimiter(QChar(0x0120))); // judged by the low byte, a blank
}

// Each quote kind opens and closes its own literals, and values are put in once: what a value
// holds (a quote, the name of another macro) is never scanned for macros again.
TEST(MacroScanTest, QuotesOfEachKindAndValuesExpandedOnce)
{
    QString mixed = QStringLiteral("where NAME = 'O\"BRIEN' and %W");
    EXPECT_TRUE(macros::ReplaceString(false, QStringLiteral("%W"), QStringLiteral("0=0"), mixed));
    EXPECT_EQ(mixed, QStringLiteral("where NAME = 'O\"BRIEN' and 0=0"));
    QString inside = QStringLiteral("where NAME = \"it's %W\"");
    EXPECT_FALSE(macros::ReplaceString(false, QStringLiteral("%W"), QStringLiteral("X"), inside));

    TZMacroQuery query;
    query.SetSQL(QStringLiteral("select * from T where %A and %B and D = '%A'"));
    query.MacroByName(QStringLiteral("A")).SetAsString(QStringLiteral("NAME = '\"' or %B"));
    query.MacroByName(QStringLiteral("B")).SetAsString(QStringLiteral("%A %A %A"));
    query.ExpandMacros();
    EXPECT_EQ(query.ExecutedSQL(), QStringLiteral("select * from T where NAME = '\"' or %B and "
                                                  "%A %A %A and D = '%A'"));
}

TEST(MacroQueryTest, MacrosDefaultToTrueAndResetWhenThePatternChanges)
{
    TZMacroQuery query;
    query.SetSQL(
        QStringLiteral("select * from logheaders L where L.tablename = 'SCRIPTS' and %CRITERIA"));
    EXPECT_EQ(query.MacroCount(), 1);
    query.ExpandMacros();
    EXPECT_EQ(query.ExecutedSQL(),
              QStringLiteral("select * from logheaders L where L.tablename = 'SCRIPTS' and 0=0"));

    query.MacroByName(QStringLiteral("criteria")).SetAsString(QStringLiteral("L.RECORD_ID = 5"));
    query.SetSQL(query.SQL()); // the same text: nothing changes
    query.ExpandMacros();
    EXPECT_TRUE(query.ExecutedSQL().endsWith(QLatin1String("and L.RECORD_ID = 5")));

    query.SetSQL(QStringLiteral("select * from T where %CRITERIA and %OTHER"));
    EXPECT_EQ(query.MacroByName(QStringLiteral("CRITERIA")).AsString(), QStringLiteral("0=0"));
    EXPECT_THROW(query.MacroByName(QStringLiteral("MISSING")), EZDatabaseError);

    // A new introducer rebuilds the macro list without expanding.
    query.SetSQL(QStringLiteral("SELECT ^MA_COLUMNS from ^MA_TABLE P"));
    EXPECT_EQ(query.MacroCount(), 0);
    query.SetMacroChar(QLatin1Char('^'));
    EXPECT_EQ(query.MacroCount(), 2);
    query.MacroByName(QStringLiteral("MA_COLUMNS")).SetAsString(QStringLiteral("P.*"));
    query.MacroByName(QStringLiteral("MA_TABLE")).SetAsString(QStringLiteral("PRODUCTS"));
    query.ExpandMacros();
    EXPECT_EQ(query.ExecutedSQL(), QStringLiteral("SELECT P.* from PRODUCTS P"));

    // Text written into the statement that runs becomes the pattern.
    query.SetExecutedSQL(QStringLiteral("select ^X"));
    EXPECT_EQ(query.SQL(), QStringLiteral("select ^X"));
    EXPECT_EQ(query.MacroCount(), 1);
}

} // namespace
