#pragma once

#include <QLocale>
#include <QString>

namespace corvane {

// A number written by a display format as the database's field definitions give them
// ("#,##0.00", "0.0%", "$#,##0.00;($#,##0.00);Nil", "#000.000"): "0" is a digit always
// written, "#" a digit written when it counts, the first "." places the decimal point, a ","
// among the whole digits groups the thousands, text in quotes and any other character is
// written as it stands before or after the digits. Up to three sections split by ";": positive,
// negative (written without its sign) and zero. The locale gives the decimal point and the
// thousands separator. An empty format gives the plain number. Exact for a value that is a
// decimal text ("12.345"); others are written through their shortest decimal text.
QString FormatNumber(const QString &format, const QString &decimalText,
                     const QLocale &locale = QLocale());
QString FormatNumber(const QString &format, double value, const QLocale &locale = QLocale());

} // namespace corvane
