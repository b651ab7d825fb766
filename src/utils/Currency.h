#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

namespace corvane {

// Money: an exact count of ten-thousandths. Arithmetic never goes through floating point
// except where a rate or markup (a double) is applied, and then the result is rounded to the
// nearest ten-thousandth, halves to even, as a four-decimal currency value holds it.
class Currency
{
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(std::int64_t raw)
    {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    static constexpr Currency fromCents(std::int64_t cents) { return fromRaw(cents * 100); }
    // The nearest four-decimal amount to value (halves to even).
    static Currency fromDouble(double value);
    // A decimal text such as "12.37", "-0.5" or "1,234.50" (thousands separators allowed);
    // throws EConvertError for anything else.
    static Currency fromString(const QString &text);

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / kScale; }
    // Plain decimal text with the given number of decimals (rounded halves away from zero).
    QString toString(int decimals = 2) const;

    constexpr Currency operator+(Currency o) const { return fromRaw(m_raw + o.m_raw); }
    constexpr Currency operator-(Currency o) const { return fromRaw(m_raw - o.m_raw); }
    constexpr Currency operator-() const { return fromRaw(-m_raw); }
    Currency &operator+=(Currency o)
    {
        m_raw += o.m_raw;
        return *this;
    }
    Currency &operator-=(Currency o)
    {
        m_raw -= o.m_raw;
        return *this;
    }
    constexpr Currency operator*(std::int64_t n) const { return fromRaw(m_raw * n); }
    // Multiplying by a rate or quantity that is not whole.
    Currency operator*(double factor) const { return fromDouble(toDouble() * factor); }
    Currency operator/(double divisor) const { return fromDouble(toDouble() / divisor); }

    // amount x numerator / denominator, exact, held to four decimals with halves to even (as a
    // currency value holds any product). The denominator must not be 0.
    Currency MulDiv(std::int64_t numerator, std::int64_t denominator) const;
    // amount x (100 + percent) / 100: a markup (or, when negative, a reduction) given as a
    // four-decimal percent.
    Currency Markup(Currency percent) const;
    // The same for a percent stored as a floating-point number, applied at the precision it was
    // stored with (ten decimals of a percent) rather than cut to four: 33.333333 % of a large
    // amount would otherwise move the price by cents.
    Currency MarkupStored(double percent) const;

    constexpr auto operator<=>(const Currency &) const = default;
    constexpr bool isZero() const { return m_raw == 0; }

private:
    std::int64_t m_raw = 0;
};

// Rounds x to digits decimals, halves away from zero:
// (Int(x * F) + Int(Frac(x * F) * 2)) / F with F = 10^digits.
double RoundD(int digits, double x);

// Rounds to whole cents, halves away from zero.
Currency RoundCents(Currency value);

// Rounds by a rounding code "method.cents" (method 0 none, 1 nearest, 2 up, 3 down; cents is
// the step). Throws EConvertError for a code without "." or with a non-numeric step.
Currency RoundToNCents(const QString &roundingCode, Currency value);
Currency RoundToNCents(const QString &roundingCode, double value);

// A stored number (a percent, a limit, a rate) read as a four-decimal amount in the one fixed
// format the database keeps ("12.5", "-60"), never the workstation's. Throws EConvertError.
Currency ParseStoredAmount(const QString &text);

} // namespace corvane

Q_DECLARE_METATYPE(corvane::Currency)
