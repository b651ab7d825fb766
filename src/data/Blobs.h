#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

class TDataSet;
class Currency;

// Writes the lines, separated by line breaks, into a blob or memo field of the current record
// (which must be in edit or insert state).
void SaveStringsToBlob(TDataSet &dataSet, const QString &fieldName, const QStringList &lines);
// The lines held in a blob or memo field of the current record.
QStringList ReadStringsFromBlob(const TDataSet &dataSet, const QString &fieldName);

// Asks for an amount (caption "Discount") until a valid one is given, keeping only digits,
// signs and the decimal point of the answer; a negative amount only when allowed. Cancelling
// keeps the given value.
Currency InputCurrency(const QString &prompt, bool allowNegative, Currency value);

} // namespace corvane
