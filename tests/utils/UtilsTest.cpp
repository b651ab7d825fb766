// Bit masks, money and rounding, versions, words and check characters.
#include "utils/Bitwise.h"
#include "utils/CheckDigits.h"
#include "utils/Currency.h"
#include "utils/Exceptions.h"
#include "utils/NumberFormat.h"
#include "utils/TextUtils.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Builds amounts from text, so the cases below use exact decimals and not doubles.
Currency money(const char *text)
{
    return Currency::fromString(QLatin1String(text));
}

TEST(BitwiseTest, MasksAndIndexes)
{
    // True when every bit of the first mask is set in the second: 6 is 110 and 5 is 101, so bit 2
    // of 6 is missing from 5. An empty mask is always contained.
    EXPECT_TRUE(IsBitwiseON(6, 7));
    EXPECT_FALSE(IsBitwiseON(6, 5));
    EXPECT_TRUE(IsBitwiseON(0, 0));
    EXPECT_EQ(BitWise2Index(2), 1);
    EXPECT_EQ(BitWise2Index(16), 4);
    // Four items selected give the lowest four bits: 1+2+4+8 = 15.
    EXPECT_EQ(SelectAll2Bitwise(4), 15);
    EXPECT_TRUE(IsBitwiseIndexON(3, 8));
    EXPECT_EQ(Index2Bitwise(5), 32);
}

TEST(MoneyTest, CurrencyIsExactToFourDecimals)
{
    // Sums are exact because amounts are stored as whole units of 0.0001, not as binary fractions.
    EXPECT_EQ(money("0.1") + money("0.2"), money("0.3"));
    // Commas between thousands are accepted: 1234.50 is stored as 12,345,000 units of 0.0001.
    EXPECT_EQ(money("1,234.50").raw(), 12345000);
    EXPECT_EQ(money("-0.00005").raw(), -1); // halves away from zero beyond four decimals
    // Rounds from the stored value in one step, so 12.3745 gives 12.37 and is not first rounded to
    // 12.375.
    EXPECT_EQ(money("12.3745").toString(2), QStringLiteral("12.37"));
    EXPECT_EQ(money("12.375").toString(2), QStringLiteral("12.38"));
    // A result that rounds to zero is printed without a minus sign.
    EXPECT_EQ(money("-0.004").toString(2), QStringLiteral("0.00"));
    // "12,34" is refused because a comma has to be followed by three digits.
    for (const char *bad : {"", "abc", "1.2.3", "12,34", "--1"})
        EXPECT_THROW(Currency::fromString(QLatin1String(bad)), EConvertError) << bad;
}

TEST(MoneyTest, StoredMarkupsApplyAtTheirOwnPrecision)
{
    // 33.333333 % cut to 33.3333 % loses a cent on 30,000.00.
    const Currency cost = Currency::fromString(QStringLiteral("30000"));
    // The cost rises by the given percentage: 30000 × 0.333333 = 9999.99, giving 39999.99.
    EXPECT_EQ(cost.Markup(Currency::fromString(QStringLiteral("33.3333"))),
              Currency::fromString(QStringLiteral("39999.99")));
    // The stored double keeps six decimals: 30000 × 0.33333333 = 9999.9999, so no cent is lost.
    EXPECT_EQ(cost.MarkupStored(33.333333), Currency::fromString(QStringLiteral("39999.9999")));
    EXPECT_EQ(Currency::fromString(QStringLiteral("10")).MarkupStored(25.0),
              Currency::fromString(QStringLiteral("12.5")));
    EXPECT_EQ(Currency::fromString(QStringLiteral("-10")).MarkupStored(-50.0),
              Currency::fromString(QStringLiteral("-5")));
    // 0.0001 × 1.5 = 0.00015, which rounds half away from zero to the smallest unit, 0.0002.
    EXPECT_EQ(Currency::fromString(QStringLiteral("0.0001")).MarkupStored(50.0),
              Currency::fromString(QStringLiteral("0.0002")));
}

// 1.005 and 2.345 are not exact in binary and lie just below their halves, yet both must round up.
// Products such as 10 × 1.33333 = 13.3333 go through the same rounding.
TEST(MoneyTest, RoundingHalvesAwayFromZero)
{
    struct Case
    {
        double value;
        double expected;
    } cases[] = {{2.345, 2.35},   {-2.345, -2.35},          {2.3449, 2.34},       {1.005, 1.01},
                 {-1.005, -1.01}, {10.00 * 1.33333, 13.33}, {1.00 * 1.125, 1.13}, {0.005, 0.01}};
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(RoundD(2, c.value), c.expected) << c.value;
        // Both the double and the Currency path must agree for every case.
        EXPECT_EQ(RoundCents(Currency::fromDouble(c.value)), Currency::fromDouble(c.expected))
            << c.value;
    }
}

// Before the point is the direction: 0 or 1 rounds to nearest, 2 rounds up and 3 rounds down.
// After the point is the step in cents. A step of 0 or 1 means plain cents. Up and down go toward
// larger and smaller numbers: -3.01 goes up to -3.00 and down to -3.10.
TEST(MoneyTest, RoundToNCentsByRoundingCode)
{
    struct Case
    {
        const char *code;
        double value;
        const char *expected;
    } cases[] = {
        {"0.0", 13.605, "13.61"},                           // plain cents
        {"1.5", 12.37, "12.35"},                            // nearest five cents, on the fraction
        {"1.5", 12.38, "12.40"},  {"1.1", 12.374, "12.37"}, // a one-cent step is plain cents
        {"2.10", 3.01, "3.10"},                             // up to ten cents
        {"3.10", 3.01, "3.00"},                             // down to ten cents
        {"3.5", 13.61, "13.60"},                            // down to five cents: 12.37 + 10 % tax
        {"3.5", 12.37, "12.35"},                            // the same line with the tax included
        {"2.0", 3.011, "3.01"},                             // a zero step is plain cents
        {"2.10", -3.01, "-3.00"}, {"3.10", -3.01, "-3.10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundToNCents(QLatin1String(c.code), c.value), money(c.expected))
            << c.code << " " << c.value;
    // A code without a point, or with a step that is not a number, is refused.
    EXPECT_THROW(RoundToNCents(QStringLiteral("2"), 1.0), EConvertError);
    EXPECT_THROW(RoundToNCents(QStringLiteral("2.x"), 1.0), EConvertError);
}

// Display formats as field definitions give them, in a locale with "," for the decimal point
// and "." between thousands, and in the C locale.
TEST(NumberFormatTest, DisplayFormatsPlaceDigitsPointsAndSections)
{
    // German uses "," for the decimal point and "." between thousands.
    const QLocale german(QLocale::German, QLocale::Germany);
    const struct
    {
        const char *format;
        const char *value;
        const char *c;
        const char *de;
    } cases[] = {
        {"#,##0.00", "1234567.891", "1,234,567.89", "1.234.567,89"},
        {"#,##0.00", "-0.004", "0.00", "0,00"}, // rounds to nothing: no sign
        {"#,##0.00", "-12.5", "-12.50", "-12,50"},
        {"0.0#", "2.1", "2.1", "2,1"},
        {"0.0#", "2.125", "2.13", "2,13"}, // halves away from zero
        {"0.0#", "9.999", "10.0", "10,0"},
        {"#000.000", "12.5", "012.500", "012,500"},
        {"#.##", "0.5", ".5", ",5"},
        {"0%", "45", "45%", "45%"},
        {"$#,##0.00;($#,##0.00);\"Nil\"", "-1234.5", "($1,234.50)", "($1.234,50)"},
        {"$#,##0.00;($#,##0.00);\"Nil\"", "0", "Nil", "Nil"},
        {"'No. '0", "7", "No. 7", "No. 7"},
        {"", "-3.25", "-3.25", "-3,25"},
    };
    // Each case is checked in both locales. In "0%", 45 prints as "45%" and is not multiplied by
    // 100. The sections are positive;negative;zero, so 0 prints the quoted "Nil". Optional "#"
    // digits drop trailing zeros: 9.999 rounds to 10.00 and shows "10.0". "#.##" prints 0.5 as
    // ".5". An empty format prints the value as it is.
    for (const auto &c : cases) {
        EXPECT_EQ(FormatNumber(QLatin1String(c.format), QLatin1String(c.value), QLocale::c()),
                  QLatin1String(c.c))
            << c.format << " " << c.value;
        EXPECT_EQ(FormatNumber(QLatin1String(c.format), QLatin1String(c.value), german),
                  QString::fromUtf8(c.de))
            << c.format << " " << c.value;
    }
    // A double goes through its shortest decimal text, so 0.1 + 0.2 is not 0.30000000000000004.
    EXPECT_EQ(FormatNumber(QStringLiteral("0.################"), 0.1 + 0.2, QLocale::c()),
              QStringLiteral("0.3"));
    // Large values come out grouped and never in exponent form.
    EXPECT_EQ(FormatNumber(QStringLiteral("#,##0"), 1e9, QLocale::c()),
              QStringLiteral("1,000,000,000"));
}

TEST(TextTest, VersionsWordsAndCase)
{
    EXPECT_TRUE(IsLaterVersion(QStringLiteral("1.0.1"), QStringLiteral("1.0.1.0")));
    EXPECT_TRUE(IsLaterVersion(QStringLiteral("1.0.0.0"), QStringLiteral("1.0.1.5")));
    EXPECT_FALSE(IsLaterVersion(QStringLiteral("1.0.2"), QStringLiteral("1.0.1.5")));
    EXPECT_TRUE(IsLaterVersion(QString(), QStringLiteral("0.0.0.1")));
    EXPECT_TRUE(IsLaterVersion(QStringLiteral("1.x"), QStringLiteral("1.0")));

    // Words are counted from 1. Empty words between two separators count, so "a..b" has an empty
    // second word. Word 0, or a word past the end, gives an empty string.
    EXPECT_EQ(ExtractWord(2, QStringLiteral("1.0.1.5"), QStringLiteral(".")), QStringLiteral("0"));
    EXPECT_EQ(ExtractWord(5, QStringLiteral("1.0.1.5"), QStringLiteral(".")), QString());
    EXPECT_EQ(ExtractWord(2, QStringLiteral("a..b"), QStringLiteral(".")), QString());
    EXPECT_EQ(ExtractWord(3, QStringLiteral("a..b"), QStringLiteral(".")), QStringLiteral("b"));
    EXPECT_EQ(ExtractWord(0, QStringLiteral("a"), QStringLiteral(".")), QString());

    // Only a letter after a space is raised; letters after an apostrophe or hyphen are lowered,
    // accented ones included.
    EXPECT_EQ(SentenceCase(QStringLiteral("JOHN smith")), QStringLiteral("John Smith"));
    EXPECT_EQ(SentenceCase(QStringLiteral("o'brien-jones ÉLISE")),
              QStringLiteral("O'brien-jones élise"));

    const QStringList items = {QStringLiteral("Preferred Brands Filter"), QStringLiteral("a,b"),
                               QStringLiteral("x")};
    // A round trip must give back items that contain spaces or commas.
    EXPECT_EQ(FromCommaText(CommaText(items)), items);
    // Quotes keep the commas inside an item.
    EXPECT_EQ(FromCommaText(QStringLiteral("\"10,20\",\"1,1\"")),
              (QStringList{QStringLiteral("10,20"), QStringLiteral("1,1")}));
}

TEST(TextTest, ListsCreatedAndFreedOnDemand)
{
    // The list starts as null and is created only by the first add.
    std::unique_ptr<QList<int>> list;
    EXPECT_TRUE(AddToList(list, 3));
    // A duplicate is not added and returns false.
    EXPECT_FALSE(AddToList(list, 3));
    RemoveFromList(list, 3);
    // Removing the last item frees the list and sets it back to null.
    EXPECT_EQ(list, nullptr);
}

TEST(CheckDigitTest, Mod11OverTheBytesGiven)
{
    // Weights 1 for the last byte, 2 for the one before: 3*1 + 2*2 + 1*3 = 10 -> 1.
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_EQ(Mod11CheckDigit(bytes, 3), 1);
    // Remainder 1 gives 10, written "X".
    const unsigned char ten[] = {1};
    EXPECT_EQ(Mod11CheckChar(ten, 1), QStringLiteral("X"));
    // 11 × 1 = 11 leaves remainder 0, and the check character is "0".
    const unsigned char zero[] = {11};
    EXPECT_EQ(Mod11CheckChar(zero, 1), QStringLiteral("0"));
    // A text is checked over as many bytes of its UTF-16LE form as it has characters:
    // "12" covers the bytes '1' and 0.
    const unsigned char utf16[] = {'1', 0};
    // Only the first two of the four UTF-16LE bytes of "12" are used.
    EXPECT_EQ(Mod11CheckCharOfText(QStringLiteral("12")), Mod11CheckChar(utf16, 2));
}

} // namespace
