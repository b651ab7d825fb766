/*
 * Formats numbers by display patterns. FormatNumber splits the value's decimal text into a sign,
 * whole digits and fraction digits, then picks a section of the pattern through sections().
 * formatSection reads that section into literal prefix and suffix text and placeholder counts. It
 * then rounds the digits with roundDigits and pads, trims and groups them. All rounding works on
 * digit strings rather than floating-point values, so a decimal text keeps its exact digits, and
 * the double overload first turns its value into C-locale text.
 */
#include "utils/NumberFormat.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvane {

namespace {

// The format split at the ";" that are not quoted.
QStringList sections(const QString &format)
{
    // Starting with one empty part means a format without ';' gives one section and an empty
    // format gives a single empty one.
    QStringList parts{QString()};
    QChar quote;
    // Quote characters stay in each part because formatSection reads them again; a ';' inside
    // quotes stays text, so "'a;b'" is one section.
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            parts << QString();
            continue;
        }
        parts.last() += c;
    }
    return parts;
}

// Digits of a decimal text "[-]int[.frac]" rounded half away from zero to places decimals.
void roundDigits(QString &whole, QString &fraction, int places)
{
    // There is nothing to drop here; a shorter fraction is padded later by formatSection.
    if (fraction.size() <= places)
        return;
    // Only the first dropped digit decides, and since FormatNumber has already removed the sign,
    // this rounds half away from zero.
    const bool up = fraction.at(places) >= QLatin1Char('5');
    fraction.truncate(places);
    if (!up)
        return;
    // The carry runs through whole and fraction as one digit string: whole "9" with fraction "96"
    // at places 1 rounds up to "99", carries to "00", gains a leading "1", and splits back as
    // whole "10" and fraction "0".
    QString digits = whole + fraction;
    int i = int(digits.size()) - 1;
    for (; i >= 0; --i) {
        if (digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            break;
        }
    }
    if (i < 0)
        digits.prepend(QLatin1Char('1'));
    whole = digits.left(digits.size() - places);
    fraction = digits.right(places);
}

QString formatSection(const QString &section, QString whole, QString fraction,
                      const QLocale &locale)
{
    // The pattern: literal text before and after the placeholders, and the placeholders.
    QString prefix, suffix;
    // wholeZeros counts the '0' placeholders before the point. fractionZeros is the position of
    // the last '0' after the point, so "0.0#0" keeps all three fraction digits and "0.0#" keeps at
    // least one.
    int wholeZeros = 0, fractionZeros = 0, fractionDigits = 0;
    bool point = false, thousands = false, inDigits = false, afterDigits = false;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (inDigits || afterDigits ? suffix : prefix) += c;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#');
        // Once a literal character has followed the digits, any later '0' or '#' is written as
        // suffix text.
        if (placeholder && !afterDigits) {
            inDigits = true;
            if (point) {
                ++fractionDigits;
                if (c == QLatin1Char('0'))
                    fractionZeros = fractionDigits;
            } else if (c == QLatin1Char('0')) {
                ++wholeZeros;
            }
            continue;
        }
        if (inDigits && !afterDigits && c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        if (inDigits && !afterDigits && c == QLatin1Char(',') && !point) {
            thousands = true;
            continue;
        }
        if (!inDigits && c == QLatin1Char('.')) {
            // ".00": the point comes before the first placeholder.
            inDigits = true;
            point = true;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        // Any other character closes the digits; a second '.' also lands here as suffix text.
        if (inDigits)
            afterDigits = true;
        (afterDigits ? suffix : prefix) += c;
    }
    // A section with no placeholders, such as "Nil", is written as its literal text alone.
    if (!inDigits)
        return prefix + suffix;

    roundDigits(whole, fraction, fractionDigits);
    // Trailing zeros beyond the required ones are removed, then zeros are added up to them:
    // "#,##0.00" over "1234.5" gives fraction "50" and whole "1,234".
    while (fraction.size() > fractionZeros && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    while (fraction.size() < fractionZeros)
        fraction += QLatin1Char('0');
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // With no '0' before the point, a zero whole part is dropped, so "#.00" writes 0.5 as ".50"
    // with the locale's point.
    if (whole == QLatin1String("0") && wholeZeros == 0)
        whole.clear();
    while (whole.size() < wholeZeros)
        whole.prepend(QLatin1Char('0'));
    if (thousands)
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, locale.groupSeparator());
    QString number = whole;
    if (!fraction.isEmpty())
        number += locale.decimalPoint() + fraction;
    // When every digit has been dropped, as with pattern "#" over zero, the result is still "0".
    if (number.isEmpty())
        number = QStringLiteral("0");
    return prefix + number + suffix;
}

} // namespace

QString FormatNumber(const QString &format, const QString &decimalText, const QLocale &locale)
{
    // Only the text before the first '.' and between the first and second '.' is used.
    QString text = decimalText.trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    QString whole = text.section(QLatin1Char('.'), 0, 0);
    QString fraction = text.section(QLatin1Char('.'), 1, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Every digit is checked, so "-0.000" counts as zero and takes the zero section or is written
    // without a sign.
    const bool zero =
        !QString(whole + fraction).contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (format.isEmpty())
        return (negative && !zero ? QStringLiteral("-") : QString()) + whole +
               (fraction.isEmpty() ? QString() : locale.decimalPoint() + fraction);

    const QStringList parts = sections(format);
    // Zero with three sections uses the third. A nonzero negative with two or more sections uses
    // the second, which carries no '-' of its own. Everything else uses the first.
    if (zero && parts.size() >= 3)
        return formatSection(parts.at(2), whole, fraction, locale);
    if (negative && !zero && parts.size() >= 2)
        return formatSection(parts.at(1), whole, fraction, locale);
    QString written = formatSection(parts.at(0), whole, fraction, locale);
    // A negative number that rounds to nothing is written without its sign.
    if (negative && !zero && written.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        written.prepend(QLatin1Char('-'));
    return written;
}

QString FormatNumber(const QString &format, double value, const QLocale &locale)
{
    // The 'f' format with FloatingPointShortest writes the fewest digits that read back as the
    // same double, with '.' and no exponent, matching what the text overload parses.
    return FormatNumber(format, QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest),
                        locale);
}

} // namespace corvane
