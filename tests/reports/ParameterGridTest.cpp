// The parameter grid and the criteria form that hosts it.
#include "reports/ParameterGrid.h"
#include "forms/BaseForms.h"
#include "forms/CommonControls.h"
#include "forms/CommonDialogs.h"
#include "forms/Lookups.h"
#include "platform/Dialogs.h"
#include "reports/CriteriaForm.h"
#include "utils/Exceptions.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using K = TReportParameterType;
// Rows given both modes can switch between the user's own value and all values.
const int kToggle = FilterBit(ptUseMyValue) | FilterBit(ptUseAllValues);

// Answers lookups with a fixed row.
class FakeLookup : public TLookupManager
{
public:
    // Every key lookup records the constant it was asked for and answers key C042 with the display
    // text "SMITH, JOHN"; the other overload returns an empty value, and both validations accept
    // any key.
    QVariant LookupKey(int lookupConstant) override
    {
        asked = lookupConstant;
        SetResult(QStringLiteral("C042"), QStringLiteral("SMITH, JOHN"));
        return KeyValue();
    }
    QVariant LookupKey(const TLookupDef &) override { return {}; }
    bool ValidateKey(int, const QVariant &) override { return true; }
    bool ValidateKey(const TLookupDef &, const QVariant &) override { return true; }
    // Stays 0 until a lookup runs; the Client parameter is defined with 7 as its last argument,
    // and the test expects that value here.
    int asked = 0;
};

// A criteria form with one parameter of every kind.
class Criteria : public TfrmCriteriaForm
{
public:
    // The rows follow the definition order, and the nine defaults are indexed by that same order:
    // the check list's default 5 is bits 1 and 4, which tick S2 and S4.
    Criteria()
    {
        auto &defs = DataCriteria();
        defs.NewParameter(QStringLiteral("Client"), QStringLiteral("Client"), K::rptLookup, 0, 7);
        TParameterDefines::SetPickListValues(*defs.NewParameter(QStringLiteral("Order"),
                                                                QStringLiteral("Item Order"),
                                                                K::rptPickList),
                                             {QStringLiteral("NAME"), QStringLiteral("CODE")});
        TParameterDefines::SetPickListValues(*defs.NewParameter(QStringLiteral("Kinds"),
                                                                QStringLiteral("Schedules"),
                                                                K::rptCheckList),
                                             {QStringLiteral("S2"), QStringLiteral("S3"),
                                              QStringLiteral("S4"), QStringLiteral("S8")});
        defs.NewParameter(QStringLiteral("Surname"), QStringLiteral("Surname"), K::rptText);
        defs.NewParameter(QStringLiteral("Active"), QStringLiteral("Active"), K::rptBooleanYN);
        defs.NewParameter(QStringLiteral("Cancelled"), QStringLiteral("Cancelled"),
                          K::rptBooleanTF);
        defs.NewParameter(QStringLiteral("StartDate"), QStringLiteral("From Date"), K::rptDate);
        defs.NewParameter(QStringLiteral("AtTime"), QStringLiteral("Time"), K::rptTime);
        defs.NewParameter(QStringLiteral("Price"), QStringLiteral("Price"), K::rptCurrency);
        const QVariant defaults[] = {
            QStringLiteral("C001"),  QStringLiteral("NAME"),       5,
            QStringLiteral("SMITH"), QStringLiteral("Yes"),        QStringLiteral("False"),
            QDate(2020, 1, 1),       QStringLiteral("9:30:00 AM"), QStringLiteral("$12.50")};
        // Every row is given both value modes, so each one can be toggled from its label.
        for (int i = 0; i < defs.Count(); ++i)
            AddCriteria(defs.Items(i), defaults[i])->ValidParamFilters = kToggle;
        LoadCriteria();
        // The fake is attached after LoadCriteria, and F4 on the Client row reaches it.
        gParamGrid()->SetLookupManager(&lookup);
    }
    FakeLookup lookup;
};

class ParameterGridTest : public ::testing::Test
{
protected:
    ParameterGridTest() { dialogs::ResetForTesting(); }
    // The modal runner is cleared so a fake dialog answer cannot outlive the test that set it.
    ~ParameterGridTest() override { SetModalRunnerForTesting({}); }
    Criteria form;
    // The form is declared first, so it exists before this reference to its grid is taken.
    TParameterGrid &grid = *form.gParamGrid();
};

TEST_F(ParameterGridTest, EveryKindShowsItsValueAndEditor)
{
    // Dates show as day/month/year, and the check list shows the names of its ticked items, not
    // its number.
    const QStringList shown = {"C001",  "NAME",       "S2, S4",     "SMITH", "Yes",
                               "False", "01/01/2020", "9:30:00 AM", "$12.50"};
    for (int row = 0; row < shown.size(); ++row)
        EXPECT_EQ(grid.GetParameterValue(row), shown.at(row)) << row;
    // With nine parameters the row count is held at kMinimumRows; twenty parameters get twenty
    // rows in ManyParametersAllGetRows.
    EXPECT_EQ(grid.rowCount(), TParameterGrid::kMinimumRows);
    // The check list keeps its bit value 5 as the user value, though the cell shows names.
    EXPECT_EQ(form.ParameterCollection().GetUserValue(2).toString(), QStringLiteral("5"));

    // Lookup, check list and date rows get an edit button; the pick list and both boolean kinds
    // get a drop-down list.
    const bool button[] = {true, false, true, false, false, false, true, false, false};
    const bool pick[] = {false, true, false, false, true, true, false, false, false};
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(grid.HasEditButton(row), button[row]) << row;
        EXPECT_EQ(grid.HasPickList(row), pick[row]) << row;
    }
    EXPECT_EQ(grid.FillPickList(*form.ParameterCollection().GetSetPointer(5)->ParameterDef),
              (QStringList{QStringLiteral("False"), QStringLiteral("True")}));
    // Translation into a Qt input mask: the date mask "!99/99/0000" becomes "00/00/9999;_", each 9
    // becoming 0 and each 0 becoming 9; in the third case, "!" and the middle ";0" field are
    // dropped, L becomes A, 0 becomes 9, and the blank character is kept.
    EXPECT_EQ(TranslateEditMask(grid.GetEditMask(1, 6)), QStringLiteral("00/00/9999;_"));
    EXPECT_EQ(TranslateEditMask(grid.GetEditMask(1, 7)), QStringLiteral("09:99:99>AA;_"));
    EXPECT_EQ(TranslateEditMask(QStringLiteral("!>LLL-0;0; ")), QStringLiteral(">AAA-9; "));

    // Typed text is upper case.
    grid.setCurrentCell(3, 1);
    // Opening the editor creates the line edit named ValueEdit; the keystrokes show that typed
    // lower case turns upper case.
    grid.edit(grid.currentIndex());
    auto *edit = grid.findChild<QLineEdit *>(QStringLiteral("ValueEdit"));
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("o'brien"));
    EXPECT_EQ(edit->text(), QStringLiteral("O'BRIEN"));
    // Validation writes the edited cell back into the parameter collection.
    ASSERT_TRUE(grid.ValidateParams(false));
    EXPECT_EQ(form.ParameterCollection().GetUserValue(3).toString(), QStringLiteral("O'BRIEN"));
}

// The mask of a row: the definition's own (at most 23 characters), else the kind's; the grid's
// event has the last word.
TEST_F(ParameterGridTest, EditMaskComesFromTheDefinitionTheKindAndLastTheEvent)
{
    // The loop leaves row 3 with its own mask, so surname is kept to clear that mask afterwards.
    TReportParameterDef *surname = form.ParameterCollection().GetSetPointer(3)->ParameterDef;
    const struct
    {
        int row;
        const char *own;
        const char *expected;
    } cases[] = {
        {3, "", ""},
        {6, "", "!99/99/0000"},
        {8, "", "!$99.00;1;_"},
        {3, ">LLL;1;_", ">LLL;1;_"},
        {3, ">LLLLLLLLLLLLLLLLLLLLLLLLLLLLLL;1;_", ">LLLLLLLLLLLLLLLLLLLLLL"},
    };
    for (const auto &c : cases) {
        form.ParameterCollection().GetSetPointer(c.row)->ParameterDef->EditMask =
            QLatin1String(c.own);
        EXPECT_EQ(grid.GetEditMask(1, c.row), QLatin1String(c.expected)) << c.row << c.own;
    }
    surname->EditMask.clear();
    QList<int> asked;
    // The event runs after the mask has been chosen and may replace it; it is only asked for rows
    // that hold a parameter, so row 20 is never recorded.
    grid.OnGetEditMask = [&](int, int row, QString &mask) {
        asked << row;
        if (row == 3)
            mask = QStringLiteral(">LL");
    };
    EXPECT_EQ(grid.GetEditMask(1, 3), QStringLiteral(">LL"));
    EXPECT_EQ(grid.GetEditMask(1, 6), QStringLiteral("!99/99/0000"));
    EXPECT_EQ(grid.GetEditMask(1, 20), QString()); // no parameter: not asked
    EXPECT_EQ(asked, (QList<int>{3, 6}));
    // The handler captures locals by reference, so it is removed before they go out of scope.
    grid.OnGetEditMask = nullptr;
}

// The keys pass over read-only rows, label and value alike; the select event is asked for the
// rows the user may select, whichever cell, and may refuse.
TEST_F(ParameterGridTest, KeysPassOverReadOnlyRowsAndTheSelectEventMayRefuse)
{
    // With rows 0 and 1 read only, row 2 is the first row the user can reach: Up, Home and PageUp
    // stay on it, and only the real moves to rows 3 and 2 ask the select event, always for column
    // 0.
    form.ParameterCollection().GetSetPointer(0)->ReadOnly = true;
    form.ParameterCollection().GetSetPointer(1)->ReadOnly = true;
    QList<QPoint> asked;
    bool refuse = false;
    grid.OnSelectCell = [&](int column, int row) {
        asked << QPoint(column, row);
        return !(refuse && row == 4);
    };
    grid.setFocus();
    grid.setCurrentCell(2, 0);
    asked.clear();
    const struct
    {
        Qt::Key key;
        int row;
    } moves[] = {{Qt::Key_Up, 2},
                 {Qt::Key_Home, 2},
                 {Qt::Key_Down, 3},
                 {Qt::Key_Up, 2},
                 {Qt::Key_PageUp, 2}};
    for (const auto &m : moves) {
        QTest::keyClick(&grid, m.key);
        EXPECT_EQ(grid.currentRow(), m.row) << m.key;
    }
    EXPECT_EQ(grid.currentColumn(), 0);
    EXPECT_EQ(asked, (QList<QPoint>{{0, 3}, {0, 2}}));
    refuse = true;
    // From row 2 the first Down reaches 3; the second is refused for row 4, so the cursor stays on
    // 3.
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.currentRow(), 3); // row 4 refused
    // Cleared for the same reason as OnGetEditMask: the handler captures locals by reference.
    grid.OnSelectCell = nullptr;
}

TEST_F(ParameterGridTest, LabelsToggleOwnAndAllValues)
{
    auto &params = form.ParameterCollection();
    // A label click switches row 3 to all values: the cell reads "All Values", the check box is 0,
    // the user value is "%", and the SQL fragment becomes the always-true "0=0".
    grid.CaptionClick(0, 3);
    EXPECT_EQ(grid.GetParameterValue(3), QStringLiteral("All Values"));
    EXPECT_EQ(grid.CheckBoxState(3), 0);
    EXPECT_EQ(params.GetUserValue(3).toString(), QStringLiteral("%"));
    EXPECT_EQ(grid.GetMacroValue(3, QStringLiteral("SURNAME ="), true), QStringLiteral("0=0"));
    grid.CaptionClick(0, 3);
    EXPECT_EQ(grid.GetParameterValue(3), QStringLiteral("SMITH")); // the default again
    EXPECT_EQ(grid.currentRow(), 3);
    EXPECT_EQ(grid.CheckBoxState(3), 1);

    // Tagged rows show so; read-only rows and rows without both modes cannot switch.
    params.GetSetPointer(0)->ActiveParamFilter = ptUseTags;
    params.GetSetPointer(1)->ReadOnly = true;
    params.GetSetPointer(4)->ValidParamFilters = FilterBit(ptUseMyValue);
    form.LoadCriteria();
    EXPECT_EQ(grid.GetParameterValue(0), QStringLiteral("Tagged Values"));
    for (int row : {1, 4}) {
        EXPECT_EQ(grid.CheckBoxState(row), 2);
        const QString before = grid.GetParameterValue(row);
        grid.CaptionClick(0, row);
        EXPECT_EQ(grid.GetParameterValue(row), before);
    }
    // A read-only row's value cell cannot be selected.
    EXPECT_FALSE(grid.item(1, 1)->flags() & Qt::ItemIsSelectable);
    // The keyboard switches a row too.
    grid.setCurrentCell(3, 1);
    // Ctrl+Space on the current row works like a label click.
    QTest::keyClick(&grid, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(grid.IsUseAllValuesSet(3));
}

TEST_F(ParameterGridTest, ValidationNamesNoValueTwiceAndPutsTheUserThere)
{
    // 31/02/2020 is not a date, but 29/02/2020 is, 2020 being a leap year; "$" alone fails while
    // "$3.5" passes; the lookup row passes "X" because the fake accepts every key.
    const struct
    {
        int row;
        const char *text;
        bool ok;
    } cases[] = {{6, "31/02/2020", false}, {6, "", false},          {6, "29/02/2020", true},
                 {7, "25:00:00", false},   {7, "1:05:00 PM", true}, {8, "$", false},
                 {8, "$3.5", true},        {3, "", false},          {0, "X", true}};
    for (const auto &c : cases) {
        // Reloading before each case undoes the previous case's edit, and starting at row 0 shows
        // that a failure moves the cursor to the failing row.
        form.LoadCriteria();
        grid.item(c.row, 1)->setText(QLatin1String(c.text));
        grid.setCurrentCell(0, 0);
        EXPECT_EQ(grid.ValidateParams(true), c.ok) << c.row << " " << c.text;
        const QStringList shown = dialogs::TakeShownTexts();
        if (!c.ok) {
            EXPECT_EQ(shown,
                      QStringList{QStringLiteral("A report parameter is missing or invalid")});
            EXPECT_EQ(grid.currentRow(), c.row);
        }
    }
    // All values pass, with "%" as their value; check lists are never read from the cell.
    form.LoadCriteria();
    // An emptied date under all values still passes with "%"; the check list keeps 5 whatever text
    // its cell holds.
    grid.item(6, 1)->setText(QString());
    grid.CaptionClick(0, 6);
    grid.item(2, 1)->setText(QStringLiteral("garbage"));
    EXPECT_TRUE(grid.ValidateParams(true));
    EXPECT_EQ(form.ParameterCollection().GetUserValue(6).toString(), QStringLiteral("%"));
    EXPECT_EQ(form.ParameterCollection().GetUserValue(2).toString(), QStringLiteral("5"));
}

TEST_F(ParameterGridTest, ManyParametersAllGetRows)
{
    // A grid without a form, loaded directly with twenty text parameters.
    TParameterDefines defs;
    TParameterCollection params;
    for (int i = 0; i < 20; ++i) {
        auto *def = defs.NewParameter(QStringLiteral("P%1").arg(i), QStringLiteral("P%1").arg(i),
                                      K::rptText);
        params.Add(TParameterDefines::NewParameterSet(def, QStringLiteral("V")));
    }
    TParameterGrid many;
    many.LoadParameters(&params);
    EXPECT_EQ(many.rowCount(), 20);
    EXPECT_TRUE(many.ValidateParams(false));
    many.item(19, 1)->setText(QString());
    EXPECT_FALSE(many.ValidateParams(true));
    EXPECT_EQ(many.currentRow(), 19);
}

TEST_F(ParameterGridTest, FragmentsQuoteOrCheckEveryValue)
{
    // Quoting doubles the single quote and wraps the text in quotes; unquoted, only a number is
    // accepted and anything else throws EInvalidValue.
    const QString hostile = QStringLiteral("1) or (1=1; --'");
    grid.item(3, 1)->setText(hostile);
    EXPECT_EQ(grid.GetMacroValue(3, QStringLiteral("SURNAME ="), true),
              QStringLiteral("SURNAME = '1) or (1=1; --'''"));
    EXPECT_THROW(grid.GetMacroValue(3, QStringLiteral("ID ="), false), EInvalidValue);
    grid.item(3, 1)->setText(QStringLiteral("01"));
    // A space always joins the fragment and its value, so a fragment ending in a space gives two;
    // quoting keeps the leading zero of "01".
    EXPECT_EQ(grid.GetMacroValue(3, QStringLiteral("STORE_ID = "), true),
              QStringLiteral("STORE_ID =  '01'"));
    EXPECT_EQ(grid.GetMacroValue(3, QStringLiteral("ID ="), false), QStringLiteral("ID = 01"));
    // The shown date 01/01/2020 is turned into the ISO form 2020-01-01; text added after a date
    // makes it invalid and throws.
    EXPECT_EQ(grid.GetMacroValue(6, QStringLiteral("D >="), true),
              QStringLiteral("D >= '2020-01-01'"));
    grid.item(6, 1)->setText(QStringLiteral("01/01/2020' or 1=1"));
    EXPECT_THROW(grid.GetMacroValue(6, QStringLiteral("D >="), true), EInvalidValue);
    // A Yes/No value "Yes" becomes 1, and currency "$12.50" becomes the plain number 12.50.
    EXPECT_EQ(grid.GetMacroValue(4, QStringLiteral("ACTIVE ="), false),
              QStringLiteral("ACTIVE = 1"));
    EXPECT_EQ(grid.GetMacroValue(8, QStringLiteral("PRICE <"), false),
              QStringLiteral("PRICE < 12.50"));
    const auto values = grid.GetParameterValues();
    EXPECT_EQ(values->Count(), 9);
    // The check list is returned as its bit value, 5.
    EXPECT_EQ(values->GetParameterValue(QStringLiteral("Kinds")).toString(), QStringLiteral("5"));
}

TEST_F(ParameterGridTest, CriteriaFormAnswersTheEditorButtons)
{
    // The form is shown so that cell editors and their buttons can open; the modal runner answers
    // each dialog in place of the user.
    form.show();
    // The date button opens the calendar; the date chosen lands in the cell.
    SetModalRunnerForTesting([](QDialog &dialog) {
        auto &calendar = dynamic_cast<TfrmCalender &>(dialog);
        EXPECT_EQ(calendar.SelectedDate(), QDate(2020, 1, 1));
        calendar.SetSelectedDate(QDate(2021, 6, 15));
        return int(QDialog::Accepted);
    });
    grid.setCurrentCell(6, 1);
    grid.edit(grid.currentIndex());
    auto *button = grid.findChild<QToolButton *>(QStringLiteral("EditButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(grid.GetParameterValue(6), QStringLiteral("15/06/2021"));

    // The check list opens with the row's items ticked by its value.
    SetModalRunnerForTesting([](QDialog &dialog) {
        // The dialog opens ticked from bit value 5; ticking bits 8 and 2, which are S8 and S3,
        // gives the cell "S3, S8" and the value 10.
        auto &list = dynamic_cast<TfrmCheckListDialog &>(dialog);
        EXPECT_EQ(list.cbList()->GetBitwiseChecked(), 5);
        list.cbList()->SetBitwiseChecked(8 | 2);
        return int(QDialog::Accepted);
    });
    grid.setCurrentCell(2, 1);
    grid.ParameterEditButtonClick();
    EXPECT_EQ(grid.GetParameterValue(2), QStringLiteral("S3, S8"));
    EXPECT_EQ(form.ParameterCollection().GetUserValue(2).toString(), QStringLiteral("10"));

    // Lookups go through the lookup manager; the label shows what was chosen.
    grid.setCurrentCell(0, 1);
    // F4 on the lookup row asks the lookup manager with the row's constant 7; the cell takes key
    // C042, and the label shows the caption with the display text.
    QTest::keyClick(&grid, Qt::Key_F4);
    EXPECT_EQ(form.lookup.asked, 7);
    EXPECT_EQ(grid.GetParameterValue(0), QStringLiteral("C042"));
    EXPECT_EQ(form.lblLookupDisplay()->text(), QStringLiteral("Client: SMITH, JOHN"));

    // The pick list offers the choices.
    grid.setCurrentCell(1, 1);
    grid.edit(grid.currentIndex());
    // The pick list's editor is a combo box; index 1 picks CODE.
    auto *combo = grid.findChild<QComboBox *>();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(1);
    EXPECT_TRUE(grid.ValidateParams(false));
    EXPECT_EQ(form.ParameterCollection().GetUserValue(1).toString(), QStringLiteral("CODE"));
    // Validating also stores the date chosen earlier through the calendar.
    EXPECT_EQ(form.ParameterCollection().GetUserValue(6).toString(), QStringLiteral("15/06/2021"));

    // When CORVANE_SHOT is set, a picture of the form is saved to the path it names.
    if (qEnvironmentVariableIsSet("CORVANE_SHOT"))
        form.grab().save(qEnvironmentVariable("CORVANE_SHOT"));
}

} // namespace
