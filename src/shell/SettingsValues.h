#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// The stored forms of the settings the system options dialog edits. Each Parse function throws
// EConvertError when the stored text cannot be read; the dialog then shows the default and
// says which value was wrong. Each Format function writes exactly the stored form.

// A rounding setting, stored as method "." cents: method 0 none, 1 nearest, 2 up, 3 down.
struct TRoundingSetting
{
    int Method = 0;
    int Cents = 0;
    bool operator==(const TRoundingSetting &) const = default;
};
// The method names the dialog offers, in method order.
QStringList RoundingMethodNames();
// An empty value reads as "0.0", a value without "." as if ".0" followed.
TRoundingSetting ParseRoundingSetting(const QString &value);
QString FormatRoundingSetting(const TRoundingSetting &setting);

// A set of options stored as a bit mask in decimal; empty reads as 0.
int ParseOptionBits(const QString &value);

// A whole number within limits (a port, an authentication type); empty reads as fallback.
int ParseStoredInteger(const QString &value, int lowest, int highest, int fallback);

// The global default pricing levels: three quoted comma lists of five numbers each, the cost
// limits, the fees and the markup percents. The fifth limit is kept but never shown.
struct TPricingLevels
{
    QStringList Limits;
    QStringList Fees;
    QStringList Markups;
};
TPricingLevels ParsePricingLevels(const QString &blob);
QString FormatPricingLevels(const TPricingLevels &levels);
// What the page shows when the stored levels cannot be read: every number 0.
TPricingLevels DefaultPricingLevels();

// The repack table: 21 markup percents; entry k is added to the whole-pack price of a part pack
// of more than 5(k-1) and at most 5k percent of the pack (entry 0 is never used).
constexpr int kWastageEntries = 21;
QStringList ParseWastageEntries(const QString &blob);
QString FormatWastageEntries(const QStringList &entries);
// Every entry 0: a part pack is charged the whole-pack price.
QStringList DefaultWastageEntries();
// The row title of entry k: the share of the pack it applies to.
QString WastageRowLabel(int entry);

// A new product's default markup on one price point, as typed or stored: a percent from 0 to
// 999.99 with at most two decimals, or empty for a point whose price stays fixed. Returns the
// text to store; throws EInvalidValue saying what is wrong.
QString CheckedDefaultMarkup(const QString &text);

// The names of the four price points, stored as comma text; missing names read as empty.
constexpr int kPricePointCount = 4;
QStringList ParsePricePointNames(const QString &value);
// Every name is needed (the price screens list them); throws EInvalidValue for an empty one.
QString FormatPricePointNames(const QStringList &names);

// A number typed into a grid cell, checked in the stored format ("12.5", "-60"); throws
// EInvalidValue saying what is wrong.
QString CheckedStoredNumber(const QString &text, const QString &what);

} // namespace corvane
