#include "utils/Currency.h"

#include "utils/Exceptions.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace corvane {

Currency Currency::fromDouble(double value)
{
    return fromRaw(std::int64_t(std::nearbyint(value * kScale)));
}

Currency Currency::fromString(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([+-]?)(\\d{1,3}(?:,\\d{3})+|\\d*)(?:\\.(\\d*))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0))
        throw EConvertError(QStringLiteral("'%1' is not a valid amount").arg(text));
    QString whole = match.captured(2);
    whole.remove(QLatin1Char(','));
    QString fraction = match.captured(3);
    bool ok = true;
    std::int64_t raw = whole.isEmpty() ? 0 : whole.toLongLong(&ok) * kScale;
    if (!ok || whole.size() > 14)
        throw EConvertError(QStringLiteral("'%1' is not a valid amount").arg(text));
    // Beyond four decimals the amount is rounded, halves away from zero.
    const bool roundUp = fraction.size() > 4 && fraction.at(4) >= QLatin1Char('5');
    fraction = (fraction + QStringLiteral("0000")).left(4);
    raw += fraction.toLongLong() + (roundUp ? 1 : 0);
    return fromRaw(match.captured(1) == QLatin1String("-") ? -raw : raw);
}

QString Currency::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    std::int64_t step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    const std::int64_t magnitude = std::llabs(m_raw);
    const std::int64_t rounded = (magnitude + step / 2) / step; // halves away from zero
    std::int64_t unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    QString result = QString::number(rounded / unit);
    if (decimals > 0)
        result += QLatin1Char('.') +
                  QStringLiteral("%1").arg(rounded % unit, decimals, 10, QLatin1Char('0'));
    if (m_raw < 0 && rounded != 0)
        result.prepend(QLatin1Char('-'));
    return result;
}

double RoundD(int digits, double x)
{
    const double factor = std::pow(10.0, digits);
    // A tiny nudge keeps values such as 1.005 (stored as 1.00499999...) on the intended side.
    const double scaled = x * factor;
    const double nudged = scaled + (scaled >= 0 ? 1e-9 : -1e-9) * std::max(1.0, std::fabs(scaled));
    const double whole = std::trunc(nudged);
    const double frac = nudged - whole;
    return (whole + std::trunc(frac * 2)) / factor;
}

Currency RoundCents(Currency value)
{
    const std::int64_t raw = value.raw();
    const std::int64_t magnitude = (std::llabs(raw) + 50) / 100 * 100;
    return Currency::fromRaw(raw < 0 ? -magnitude : magnitude);
}

Currency Currency::MulDiv(std::int64_t numerator, std::int64_t denominator) const
{
    if (denominator == 0)
        throw EConvertError(QStringLiteral("Division by zero"));
    // Work on magnitudes; a = q x d + r keeps every product within 64 bits for the amounts and
    // factors money meets (q x n and r x n with r < d).
    const bool negative = ((m_raw < 0) != (numerator < 0)) != (denominator < 0);
    const std::uint64_t a = std::uint64_t(std::llabs(m_raw));
    const std::uint64_t n = std::uint64_t(std::llabs(numerator));
    const std::uint64_t d = std::uint64_t(std::llabs(denominator));
    const std::uint64_t q = a / d, r = a % d;
    std::uint64_t whole = q * n + (r * n) / d;
    const std::uint64_t rest = (r * n) % d;
    if (rest * 2 > d || (rest * 2 == d && (whole % 2) != 0))
        ++whole; // halves to even
    return fromRaw(negative ? -std::int64_t(whole) : std::int64_t(whole));
}

Currency Currency::Markup(Currency percent) const
{
    return MulDiv(100 * kScale + percent.raw(), 100 * kScale);
}

Currency Currency::MarkupStored(double percent) const
{
    constexpr std::int64_t kPercentScale = 10'000'000'000; // ten decimals of a percent
    const std::int64_t rate = std::llround(percent * double(kPercentScale));
    const std::int64_t denominator = 100 * kPercentScale;
#ifdef __SIZEOF_INT128__
    const __int128 product = __int128(m_raw) * (denominator + rate);
    const bool negative = product < 0;
    const unsigned __int128 magnitude = negative ? -product : product;
    unsigned __int128 whole = magnitude / static_cast<unsigned __int128>(denominator);
    const unsigned __int128 rest = magnitude % static_cast<unsigned __int128>(denominator);
    const unsigned __int128 divisor = static_cast<unsigned __int128>(denominator);
    if (rest * 2 > divisor || (rest * 2 == divisor && (whole % 2) != 0))
        ++whole; // halves to even
    return fromRaw(negative ? -std::int64_t(whole) : std::int64_t(whole));
#else
    return fromRaw(std::int64_t(
        std::llroundl(static_cast<long double>(m_raw) * (denominator + rate) / denominator)));
#endif
}

Currency ParseStoredAmount(const QString &text)
{
    // Stored numbers carry no thousands separators; a "," here is a fault in the value.
    if (text.contains(QLatin1Char(',')))
        throw EConvertError(QStringLiteral("'%1' is not a valid number").arg(text));
    // Some stored values carry an exponent ("1e-05") where a double was written as text.
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        bool ok = false;
        const double value = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid number").arg(text));
        return Currency::fromDouble(value);
    }
    return Currency::fromString(text);
}

Currency RoundToNCents(const QString &roundingCode, double value)
{
    return RoundToNCents(roundingCode, Currency::fromDouble(value));
}

Currency RoundToNCents(const QString &roundingCode, Currency amount)
{
    const qsizetype dot = roundingCode.indexOf(QLatin1Char('.'));
    if (dot < 0)
        throw EConvertError(QStringLiteral("'%1' is not a valid rounding code").arg(roundingCode));
    bool ok = false;
    const int method = roundingCode.left(dot).trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid rounding code").arg(roundingCode));
    // The step is a number of cents, possibly with a fraction: "2.10" steps by ten cents.
    const Currency step = Currency::fromString(roundingCode.mid(dot + 1));
    const std::int64_t stepRaw = step.raw() / 100; // the step in ten-thousandths of a dollar
    if (method == 0 || stepRaw <= 0 || (step == Currency::fromRaw(Currency::kScale) && method == 1))
        return RoundCents(amount);

    const std::int64_t raw = amount.raw();
    switch (method) {
    case 1: { // nearest multiple of the step, applied to the fraction only
        const std::int64_t whole = raw / Currency::kScale * Currency::kScale;
        const std::int64_t fraction = raw - whole;
        const std::int64_t magnitude = (std::llabs(fraction) * 2 + stepRaw) / (2 * stepRaw);
        return Currency::fromRaw(whole + (fraction < 0 ? -magnitude : magnitude) * stepRaw);
    }
    case 2: { // up
        const std::int64_t steps = raw >= 0 ? (raw + stepRaw - 1) / stepRaw : -((-raw) / stepRaw);
        return Currency::fromRaw(steps * stepRaw);
    }
    default: { // down
        const std::int64_t steps = raw >= 0 ? raw / stepRaw : -((-raw + stepRaw - 1) / stepRaw);
        return Currency::fromRaw(steps * stepRaw);
    }
    }
}

} // namespace corvane
