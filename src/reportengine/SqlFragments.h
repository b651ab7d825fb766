#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Pieces of WHERE clauses made from report parameter values. A value never changes the shape
// of a statement: texts are quoted, numbers and dates are checked and written in one fixed
// form, and a value that is not what its kind demands raises EInvalidValue naming the
// parameter.
namespace corvane::sqlfragments {

// The condition that restricts nothing.
inline const QString kAlwaysTrue = QStringLiteral("0=0");

// 'text' with embedded single quotes doubled.
QString QuotedString(const QString &text);
// A whole number (an optional sign and digits).
QString IntegerLiteral(const QString &text, const QString &paramName);
// A decimal number with "." as the point; a leading "$" and blanks are allowed.
QString NumberLiteral(const QString &text, const QString &paramName);
// 'YYYY-MM-DD' from a date typed day first (see ParseParameterDate).
QString DateLiteral(const QString &text, const QString &paramName);

// The date of a parameter: day/month/year with "/", "." or "-" between, or ISO; invalid when
// the text is no date.
QDate ParseParameterDate(const QString &text);
// The time of a parameter: "h:mm:ss AM", "h:mm:ss" or "h:mm"; invalid when no time.
QTime ParseParameterTime(const QString &text);
// How date parameters are shown and typed.
inline const QString kParameterDateFormat = QStringLiteral("dd/MM/yyyy");

// prefix, a blank and the literal.
QString Condition(const QString &prefix, const QString &literal);

} // namespace corvane::sqlfragments
