/*
 * Turns raw parameter text into SQL literals. Each literal function either returns its literal in
 * one fixed form or throws EInvalidValue through invalid, naming the parameter, the expected kind
 * and the rejected text. The date and time parsers return invalid values instead of throwing and
 * leave the decision to callers such as DateLiteral.
 */
#include "reportengine/SqlFragments.h"

#include "utils/Exceptions.h"

#include <QRegularExpression>

namespace corvane::sqlfragments {

namespace {
[[noreturn]] void invalid(const QString &paramName, const QString &text, const QString &kind)
{
    throw EInvalidValue(QStringLiteral("The report parameter \"%1\" must be %2; \"%3\" is not.")
                            .arg(paramName, kind, text));
}
} // namespace

QString QuotedString(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString IntegerLiteral(const QString &text, const QString &paramName)
{
    bool ok = false;
    // Printing the parsed value again normalises it, so " +007 " becomes "7"; a value out of range
    // fails toLongLong and is rejected.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        invalid(paramName, text, QStringLiteral("a whole number"));
    return QString::number(value);
}

QString NumberLiteral(const QString &text, const QString &paramName)
{
    QString plain = text.trimmed();
    if (plain.startsWith(QLatin1Char('$')))
        plain = plain.mid(1).trimmed();
    // "$ 1 234.50" loses its dollar sign and blanks to become "1234.50". The pattern then allows a
    // sign, "12." and ".5", but no exponent or comma.
    plain.remove(QLatin1Char(' '));
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(plain).hasMatch())
        invalid(paramName, text, QStringLiteral("a number"));
    // A leading plus is dropped and a minus is kept.
    if (plain.startsWith(QLatin1Char('+')))
        plain = plain.mid(1);
    return plain;
}

QDate ParseParameterDate(const QString &text)
{
    const QString plain = text.trimmed();
    QDate date = QDate::fromString(plain, Qt::ISODate);
    // ISO is tried first but kept only in its exact ten-character YYYY-MM-DD shape; anything else
    // goes to the day-first pattern.
    if (date.isValid() && plain.size() == 10 && plain.at(4) == QLatin1Char('-'))
        return date;
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})$"));
    const auto match = dmy.match(plain);
    if (!match.hasMatch())
        return {};
    // The first group is the day and the second the month, so 07/03 is the 7th of March. An
    // impossible day such as 31/02 gives an invalid QDate rather than a throw.
    return QDate(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
}

QTime ParseParameterTime(const QString &text)
{
    // Upper-casing lets "am" and "pm" match the AP formats. The formats are tried in order and the
    // first valid parse wins.
    const QString plain = text.trimmed().toUpper();
    for (const char *format : {"h:mm:ss AP", "h:mm:ssAP", "h:mm:ss", "h:mm AP", "h:mm"}) {
        const QTime time = QTime::fromString(plain, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return {};
}

QString DateLiteral(const QString &text, const QString &paramName)
{
    const QDate date = ParseParameterDate(text);
    if (!date.isValid())
        invalid(paramName, text, QStringLiteral("a date"));
    // The literal is always written as a quoted ISO date, however the date was typed.
    return QuotedString(date.toString(Qt::ISODate));
}

QString Condition(const QString &prefix, const QString &literal)
{
    return prefix + QLatin1Char(' ') + literal;
}

} // namespace corvane::sqlfragments
