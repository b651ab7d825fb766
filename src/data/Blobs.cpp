/*
 * Moves line lists in and out of a record's blob or memo field, and asks the user for a money
 * amount. Saving writes UTF-8 bytes to a binary field and text to any other, ending each non-empty
 * list with a line break. Reading strips that last break before splitting, so an empty field gives
 * an empty list.
 */
#include "data/Blobs.h"

#include "data/DataSet.h"
#include "platform/Dialogs.h"
#include "utils/Currency.h"
#include "utils/Exceptions.h"

namespace corvane {

void SaveStringsToBlob(TDataSet &dataSet, const QString &fieldName, const QStringList &lines)
{
    TField &field = dataSet.FieldByName(fieldName);
    const QString text =
        lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (field.DataType == TFieldType::ftBlob)
        field.SetValue(text.toUtf8());
    else
        field.SetValue(text);
}

QStringList ReadStringsFromBlob(const TDataSet &dataSet, const QString &fieldName)
{
    QString text = QString::fromUtf8(dataSet.FieldByName(fieldName).AsBytes());
    // Windows line ends are folded first so that a trailing "\r\n" is also chopped as one break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

Currency InputCurrency(const QString &prompt, bool allowNegative, Currency value)
{
    while (true) {
        const std::optional<QString> answer =
            dialogs::InputBox(QStringLiteral("Discount"), prompt, value.toString(2));
        QString kept;
        for (const QChar c : answer.value_or(value.toString(2)))
            if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
                c == QLatin1Char('.'))
                kept += c;
        try {
            const Currency amount = Currency::fromString(kept);
            if (allowNegative || amount >= Currency())
                return amount;
        } catch (const EConvertError &) {
        }
        // Reached only when parsing failed or the sign was refused; after a cancel the given value
        // is returned instead of asking again.
        if (!answer)
            return value;
    }
}

} // namespace corvane
