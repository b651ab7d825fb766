/*
 * Converts the stored text of the options dialog's settings to values and back. Parse functions
 * throw EConvertError on unreadable text, while the Checked functions test typed text and throw
 * EInvalidValue with a message for the user. Two local helpers do the number checks: wholeNumber
 * for single integers and numberList for comma lists of a fixed length. Each Format function
 * writes text that its Parse counterpart reads back.
 */
#include "shell/SettingsValues.h"

#include "utils/Currency.h"
#include "utils/Exceptions.h"
#include "utils/TextUtils.h"

namespace corvane {

namespace {

// The messages say what the value should be; the caller names the value itself.
int wholeNumber(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are ignored, so " 7 " gives 7, while "7.5" and an empty text fail.
    const int number = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("not a whole number"));
    return number;
}

// A comma list of numbers in the stored format, exactly count long.
QStringList numberList(const QString &text, int count)
{
    const QStringList items = FromCommaText(text);
    if (items.size() != count)
        throw EConvertError(QStringLiteral("not a list of %1 numbers").arg(count));
    // Each item is parsed only so a bad one throws; the trimmed text is returned rather than the
    // parsed amount, so the stored spelling of each number is kept.
    for (const QString &item : items)
        ParseStoredAmount(item.trimmed());
    QStringList trimmed;
    for (const QString &item : items)
        trimmed << item.trimmed();
    return trimmed;
}

} // namespace

QStringList RoundingMethodNames()
{
    // The first name is spelled as the program has always shown it.
    return {QStringLiteral("No Roudning"), QStringLiteral("Round To Nearest"),
            QStringLiteral("Round Up"), QStringLiteral("Round Down")};
}

TRoundingSetting ParseRoundingSetting(const QString &value)
{
    QString text = value.trimmed();
    // With these defaults, empty reads as method 0 and cents 0, and "2" becomes "2.0", which is
    // method 2 and cents 0.
    if (text.isEmpty())
        text = QStringLiteral("0.0");
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    const QStringList parts = text.split(QLatin1Char('.'));
    // "1.2.3" gives three parts and is refused.
    if (parts.size() != 2)
        throw EConvertError(QStringLiteral("not a rounding method and cents"));
    TRoundingSetting setting{wholeNumber(parts.at(0)), wholeNumber(parts.at(1))};
    // The method must index RoundingMethodNames (0 to 3 here) and the cents must be from 0 to 100.
    if (setting.Method < 0 || setting.Method >= RoundingMethodNames().size() || setting.Cents < 0 ||
        setting.Cents > 100)
        throw EConvertError(QStringLiteral("not a rounding method and cents"));
    return setting;
}

QString FormatRoundingSetting(const TRoundingSetting &setting)
{
    // Method 1 with Cents 5 gives "1.5"; the parse reads the part after the dot as a whole number,
    // so it reads back as cents 5, not 50.
    return QStringLiteral("%1.%2").arg(setting.Method).arg(setting.Cents);
}

int ParseOptionBits(const QString &value)
{
    if (value.trimmed().isEmpty())
        return 0;
    const int bits = wholeNumber(value);
    // A negative number is refused here even though toInt would accept it.
    if (bits < 0)
        throw EConvertError(QStringLiteral("not a set of options"));
    return bits;
}

int ParseStoredInteger(const QString &value, int lowest, int highest, int fallback)
{
    if (value.trimmed().isEmpty())
        return fallback;
    const int number = wholeNumber(value);
    if (number < lowest || number > highest)
        throw EConvertError(QStringLiteral("not a number from %1 to %2").arg(lowest).arg(highest));
    return number;
}

TPricingLevels ParsePricingLevels(const QString &blob)
{
    // "a","b","c" splits at the quotes into: "", a, ",", b, ",", c, "".
    const QStringList parts = blob.trimmed().split(QLatin1Char('"'));
    // A stray quote or extra text changes the part count or the separators, so the whole blob is
    // refused.
    if (parts.size() != 7 || !parts.at(0).isEmpty() || parts.at(2) != QLatin1String(",") ||
        parts.at(4) != QLatin1String(",") || !parts.at(6).isEmpty())
        throw EConvertError(QStringLiteral("not three quoted lists of numbers"));
    return {numberList(parts.at(1), 5), numberList(parts.at(3), 5), numberList(parts.at(5), 5)};
}

QString FormatPricingLevels(const TPricingLevels &levels)
{
    auto quoted = [](const QStringList &list) {
        return QLatin1Char('"') + list.join(QLatin1Char(',')) + QLatin1Char('"');
    };
    // Writes the form the parse expects, such as "1,2,3,4,5","0,0,0,0,0","10,10,10,10,10".
    return quoted(levels.Limits) + QLatin1Char(',') + quoted(levels.Fees) + QLatin1Char(',') +
           quoted(levels.Markups);
}

TPricingLevels DefaultPricingLevels()
{
    const QStringList zeros(5, QStringLiteral("0"));
    return {zeros, zeros, zeros};
}

QStringList ParseWastageEntries(const QString &blob)
{
    return numberList(blob, kWastageEntries);
}

QString FormatWastageEntries(const QStringList &entries)
{
    return CommaText(entries);
}

QStringList DefaultWastageEntries()
{
    return QStringList(kWastageEntries, QStringLiteral("0"));
}

QString WastageRowLabel(int entry)
{
    if (entry <= 0)
        return QStringLiteral("Not used");
    if (entry == 1)
        return QStringLiteral("Up to 5%");
    // Entry 2 gives "Over 5% to 10%", and entry 21 gives "Over 100% to 105%".
    return QStringLiteral("Over %1% to %2%").arg(5 * (entry - 1)).arg(5 * entry);
}

QString CheckedStoredNumber(const QString &text, const QString &what)
{
    const QString trimmed = text.trimmed();
    try {
        // An empty cell goes through the same catch, so it gets the same message as a bad number.
        if (trimmed.isEmpty())
            throw EConvertError(QString());
        ParseStoredAmount(trimmed);
    } catch (const EConvertError &) {
        throw EInvalidValue(
            QStringLiteral("%1 must be a number such as 12.5 or -60, not '%2'.").arg(what, text));
    }
    return trimmed;
}

QString CheckedDefaultMarkup(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    Currency percent;
    try {
        percent = ParseStoredAmount(trimmed);
    } catch (const EConvertError &) {
        throw EInvalidValue(
            QStringLiteral("A default markup must be a percent such as 45 or 12.5, not '%1'.")
                .arg(text));
    }
    // The decimals are counted from the typed text: "12.345" has its dot at index 2 and a size of
    // 6, which leaves 3 decimals, so it is refused.
    const qsizetype dot = trimmed.indexOf(QLatin1Char('.'));
    if (percent < Currency() || percent > ParseStoredAmount(QStringLiteral("999.99")) ||
        (dot >= 0 && trimmed.size() - dot - 1 > 2))
        throw EInvalidValue(QStringLiteral("A default markup must be a percent from 0 to 999.99 "
                                           "with at most two decimals, not '%1'.")
                                .arg(text));
    return trimmed;
}

QStringList ParsePricePointNames(const QString &value)
{
    QStringList names = FromCommaText(value);
    // Missing names are padded and extra ones cut, so "A,B" reads as A, B, empty, empty.
    while (names.size() < kPricePointCount)
        names << QString();
    return names.mid(0, kPricePointCount);
}

QString FormatPricePointNames(const QStringList &names)
{
    QStringList trimmed;
    // Every name in the list is checked, not just the first four; the message counts from 1.
    for (int i = 0; i < names.size(); ++i) {
        trimmed << names.at(i).trimmed();
        if (trimmed.last().isEmpty())
            throw EInvalidValue(
                QStringLiteral("Price point %1 needs a name; the price screens list it.")
                    .arg(i + 1));
    }
    return CommaText(trimmed);
}

} // namespace corvane
