// Generic names: adding one (its key the row's own, a duplicate refused before anything is
// written), renaming, the brands of a generic with their preferred flag, and its warnings; and
// the generics manager window over them.
#include "common/ScreenFixture.h"

#include "products/Generics.h"
#include "products/GenericsManager.h"
#include "utils/Exceptions.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

// Generic 9100 with brands 9101 (preferred, also an authority item) and 9102 in store "00";
// warning 9110 is kept for it.
const char *const kFixture = R"(
INSERT INTO TEXTLISTS (TEXTLIST_ID, LISTTYPE, IDENTIFIER, DETAILS) VALUES
  (9100, 'GE', '9100', 'ZZGENERIC'),
  (9110, 'W', '9110', 'ZZ TEST WARNING'),
  (9111, 'W', '9111', 'ZZ OTHER WARNING');
INSERT INTO PRODUCTS (PRODUCT_ID, BRAND, GENERIC, GENERIC_ID, PACKSIZE, UNIT_SIZE, SIZE_UNITS,
                      UNIT_STRN, STRN_UNITS, PROD_FORM, STATUS, OPTIONS) VALUES
  (9101, 'ZZBRAND ONE', 'ZZGENERIC', 9100, 30, 1, 'units', 10, 'mg', 'TAB', 'A', 17),
  (9102, 'ZZBRAND TWO', 'ZZGENERIC', 9100, 30, 1, 'units', 10, 'mg', 'TAB', 'A', 8),
  (9103, 'ZZLONER', 'X', 0, 10, 1, 'units', 5, 'mg', 'CAP', 'A', 2);
INSERT INTO STOREHOLDING (PRODUCT_ID, STORE_ID) VALUES ('9101', '00'), ('9102', '00'),
  ('9103', '00');
INSERT INTO GENERICSINFO (GENERIC_ID, INFOTYPE, INFOLINK) VALUES (9100, 0, 9110);
)";

// Each test starts from the ScreenFixture database with the kFixture rows added, and works through
// one TdmGenerics made over the fixture's main data module.
class GenericsTest : public corvane::test::ScreenFixture
{
protected:
    GenericsTest()
        : ScreenFixture(kFixture)
    {}

    // Runs a one-value SQL query on the database file at path and returns it as an integer, so a
    // test can compare row counts before and after an action.
    long long count(const char *sql) { return SqlFile(path).integer(QLatin1String(sql)); }

    // Members are initialised after the ScreenFixture base is built, so main and the kFixture rows
    // exist by the time this data module is made.
    TdmGenerics generics{&main};
};

TEST_F(GenericsTest, NewGenericGetsTheKeyOfTheRowItInserted)
{
    // Taken first so the test can show that exactly one row was added.
    const long long before = count("select count(*) from TEXTLISTS");
    int id = 0;
    ASSERT_TRUE(generics.NewGeneric(QStringLiteral("Zz Mixed Case"), id));
    // 9111 is the highest key the fixture inserts into TEXTLISTS, so a newly inserted row must get
    // a key above it.
    EXPECT_GT(id, 9111);
    // The name as given, and the identifier is the key.
    EXPECT_EQ(stored(qPrintable(QStringLiteral("select DETAILS || '/' || IDENTIFIER from "
                                               "TEXTLISTS where TEXTLIST_ID = %1")
                                    .arg(id))),
              QStringLiteral("Zz Mixed Case/%1").arg(id));
    // Exactly one row was added.
    EXPECT_EQ(count("select count(*) from TEXTLISTS"), before + 1);

    // Another workstation adds a row in between: the next generic is still told its own key,
    // not a counter read after the save.
    SqlFile(path).exec(QStringLiteral(
        "INSERT INTO TEXTLISTS (LISTTYPE, IDENTIFIER, DETAILS) VALUES ('W', 'X', 'ZZ ELSEWHERE')"));
    // The foreign row above took the next key, so a key worked out from a counter after the save
    // would point at it; this generic's row must still carry its own name.
    int second = 0;
    ASSERT_TRUE(generics.NewGeneric(QStringLiteral("ZZ SECOND"), second));
    EXPECT_EQ(
        stored(qPrintable(
            QStringLiteral("select DETAILS from TEXTLISTS where TEXTLIST_ID = %1").arg(second))),
        QStringLiteral("ZZ SECOND"));
    // qryGenerics was not open before the add, and NewGeneric leaves it closed again.
    EXPECT_FALSE(generics.qryGenerics.Active()); // opened for the add only
}

TEST_F(GenericsTest, DuplicateNameRefusedBeforeAnythingIsWritten)
{
    const long long before = count("select count(*) from TEXTLISTS");
    // The autoincrement counter is captured too, so the check covers both the row count and that
    // no key was used up.
    const QString counter = stored("select seq from SQLITE_SEQUENCE where name = 'TEXTLISTS'");
    // Clears texts shown earlier so the comparison below sees only the message from this add.
    dialogs::TakeShownTexts();
    // Seeded with -5 so the test can show that a refused add leaves the out value untouched.
    int id = -5;
    // "ZZGENERIC" is already the name of fixture generic 9100.
    EXPECT_FALSE(generics.NewGeneric(QStringLiteral("ZZGENERIC"), id));
    EXPECT_EQ(id, -5);
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Duplicate Generic - record has not been added")});
    EXPECT_EQ(count("select count(*) from TEXTLISTS"), before);
    EXPECT_EQ(stored("select seq from SQLITE_SEQUENCE where name = 'TEXTLISTS'"), counter);

    // The list being open keeps its rows as they were.
    generics.OpenGenerics(9100, QStringLiteral("00"));
    // The list is open on 9100 in store "00"; its row count must not change when the duplicate is
    // refused.
    const int rows = generics.qryGenerics.RecordCount();
    EXPECT_FALSE(generics.NewGeneric(QStringLiteral("ZZGENERIC"), id));
    EXPECT_EQ(generics.qryGenerics.RecordCount(), rows);
    // A refused add leaves no pending change behind.
    EXPECT_FALSE(generics.IsDataModified());
}

TEST_F(GenericsTest, RenameUpperCasesTypedTextAndRefusesAnotherGenericsName)
{
    // A second generic is added first so there is another generic's name to collide with.
    int other = 0;
    ASSERT_TRUE(generics.NewGeneric(QStringLiteral("ZZOTHER"), other));
    generics.OpenGenerics(9100, QString());
    TField &name = generics.qryGenerics.FieldByName(QStringLiteral("GENERIC_NAME"));
    generics.qryGenerics.Edit();
    // "zzother" matches ZZOTHER once upper-cased, so setting it throws EInvalidValue.
    EXPECT_THROW(name.SetText(QStringLiteral("zzother")), EInvalidValue);
    // Surrounding spaces are trimmed and the text upper-cased, so " zzrenamed " is stored as
    // "ZZRENAMED".
    name.SetText(QStringLiteral(" zzrenamed "));
    EXPECT_EQ(name.AsString(), QStringLiteral("ZZRENAMED"));
    generics.qryGenerics.Post();
    // The new name reaches DETAILS of TEXTLISTS row 9100 only once SaveChanges has run.
    ASSERT_TRUE(generics.SaveChanges(false));
    EXPECT_EQ(stored("select DETAILS from TEXTLISTS where TEXTLIST_ID = 9100"),
              QStringLiteral("ZZRENAMED"));
}

TEST_F(GenericsTest, PreferredFlagChangesOnlyItsBitAndMembershipIsWrittenOnTheProduct)
{
    generics.OpenGenerics(9100, QStringLiteral("00"));
    TZQuery &members = generics.qryMembers;
    // Only 9101 and 9102 carry GENERIC_ID 9100; 9103 has 0.
    ASSERT_EQ(members.RecordCount(), 2);
    // Locates a member by product, sets its PREFERRED field and posts the row, as one tick or
    // untick in the grid would.
    auto preferred = [&](int product, int value) {
        ASSERT_TRUE(members.Locate(QStringLiteral("PRODUCT_ID"), {product}));
        members.Edit();
        members.FieldByName(QStringLiteral("PREFERRED")).SetValue(value);
        members.Post();
    };
    // OPTIONS 17 is 16 plus 1, so unticking clears 16 and leaves 1.
    preferred(9101, 0); // preferred authority item: loses 16 only
    // OPTIONS 8 has no 16 bit, so it stays 8.
    preferred(9102, 0); // not preferred: unticking changes nothing
    // Ticking sets the 16 bit: 8 becomes 24.
    preferred(9102, 1);
    // 9103 has GENERIC_ID 0 and joins generic 9100.
    generics.NewMember(9103);
    // Adding a product already listed throws, and so does a product id no row has.
    EXPECT_THROW(generics.NewMember(9103), EInvalidValue);
    EXPECT_THROW(generics.NewMember(999999), EInvalidValue);
    ASSERT_TRUE(generics.SaveChanges(false));
    // 9101 went from 17 to 1, 9102 from 8 to 24, and 9103 kept its 2.
    EXPECT_EQ(stored("select group_concat(OPTIONS, ',') from (select OPTIONS from PRODUCTS "
                     "where PRODUCT_ID in (9101, 9102, 9103) order by PRODUCT_ID)"),
              QStringLiteral("1,24,2"));
    // Joining a generic is stored as GENERIC_ID on the product's own row.
    EXPECT_EQ(stored("select GENERIC_ID from PRODUCTS where PRODUCT_ID = 9103"),
              QStringLiteral("9100"));

    generics.GenericScrolled();
    ASSERT_TRUE(members.Locate(QStringLiteral("PRODUCT_ID"), {9102}));
    members.Delete();
    ASSERT_TRUE(generics.SaveChanges(false));
    // Removing a member sets the product's GENERIC_ID to 0; the product row itself is kept.
    EXPECT_EQ(stored("select GENERIC_ID from PRODUCTS where PRODUCT_ID = 9102"),
              QStringLiteral("0"));
}

TEST_F(GenericsTest, WarningsAreKeptAddedOnceAndRemoved)
{
    generics.OpenGenerics(9100, QStringLiteral("00"));
    TZQuery &warnings = generics.qryWarnings;
    // The fixture's single GENERICSINFO row links 9100 to warning 9110.
    ASSERT_EQ(warnings.RecordCount(), 1);
    EXPECT_EQ(warnings.FieldByName(QStringLiteral("DETAILS")).AsString(),
              QStringLiteral("ZZ TEST WARNING"));
    EXPECT_THROW(generics.AddWarning(9110), EInvalidValue); // listed already
    EXPECT_THROW(generics.AddWarning(9100), EInvalidValue); // a generic, not a warning
    // 9111 is a 'W' row not yet listed for this generic, so it is accepted.
    generics.AddWarning(9111);
    ASSERT_TRUE(warnings.Locate(QStringLiteral("INFOLINK"), {9110}));
    warnings.Delete();
    ASSERT_TRUE(generics.SaveChanges(false));
    // 9110 is gone, and 9111 is stored with INFOTYPE 0.
    EXPECT_EQ(stored("select group_concat(INFOLINK || ':' || INFOTYPE) from GENERICSINFO where "
                     "GENERIC_ID = 9100"),
              QStringLiteral("9111:0"));
}

TEST_F(GenericsTest, ManagerAsksBeforeLeavingAGenericWithChanges)
{
    // The manager is opened on generic 9100 with its two brands.
    TfrmGenericsManager form;
    form.Open(9100);
    TdmGenerics &data = form.Generics();
    ASSERT_EQ(data.qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).AsInteger(), 9100);
    EXPECT_EQ(data.qryMembers.RecordCount(), 2);

    ASSERT_TRUE(data.qryMembers.Locate(QStringLiteral("PRODUCT_ID"), {9102}));
    // Marks the current member 9102 preferred, so the generic now has unsaved changes.
    form.SetPreferred(true);
    // RecNo counts from 1, so here is the current row's index from 0, and other is the row next to
    // it: 1 when here is 0, otherwise 0.
    const int here = data.qryGenerics.RecNo() - 1;
    const int other = here == 0 ? 1 : 0;

    // Cancel keeps the current generic and its pending change.
    dialogs::QueueAnswer(dialogs::Cancel); // stays, changes kept
    EXPECT_FALSE(form.MoveToGeneric(other));
    EXPECT_EQ(data.qryGenerics.RecNo() - 1, here);
    EXPECT_TRUE(data.IsDataModified());

    // Yes saves before moving: 9102's OPTIONS goes from 8 to 24 with the preferred bit.
    dialogs::QueueAnswer(dialogs::Yes); // saves, then moves
    EXPECT_TRUE(form.MoveToGeneric(other));
    EXPECT_EQ(stored("select OPTIONS from PRODUCTS where PRODUCT_ID = 9102"), QStringLiteral("24"));
    EXPECT_FALSE(data.IsDataModified());

    // Typing finds a generic by the start of its name, in any case.
    form.FindEdit()->setText(QStringLiteral("zzgen"));
    // QLineEdit::setText does not emit textEdited, so the signal is sent by hand as the user's
    // typing would send it.
    emit form.FindEdit()->textEdited(form.FindEdit()->text());
    EXPECT_EQ(data.qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).AsInteger(), 9100);
    EXPECT_TRUE(form.cbPreferred()->isEnabled());
}

} // namespace
