/*
 * Reads scanned pack barcodes and builds and reads script label codes. ReadScannedPack strips a
 * scanner prefix, then accepts either a plain GTIN whose mod-10 check digit matches, or a GS1
 * element string beginning with AI 01, in raw form or with bracketed identifiers that are first
 * rewritten to raw form. The element string is walked field by field into the product number,
 * expiry, batch and serial, and any bad field resets the result to BadCheck with a message. Script
 * labels have the form "RX<store>-<id>", built in C++ and as an SQL expression so queries can
 * produce the same text that is later scanned.
 */
#include "utils/Gs1.h"

namespace corvane {

namespace {

// The ASCII group separator ends variable-length fields in the raw form.
constexpr QChar kGroupSeparator(0x1d);

bool allDigits(QStringView text)
{
    // Empty text is not digits, so Gs1CheckDigit returns -1 for it.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool checkOk(const QString &code)
{
    // Callers pass only all-digit codes, so this compares the check of everything but the last
    // digit with that digit.
    return Gs1CheckDigit(code.left(code.size() - 1)) == code.back().digitValue();
}

// Fills the product code fields from a GTIN of 8, 12, 13 or 14 digits whose check is right.
void setGtin(TScannedPack &pack, const QString &code)
{
    // An EAN-8 "12345670" becomes "00000012345670", and its 13-digit form drops the first zero.
    const QString gtin14 = code.rightJustified(14, QLatin1Char('0'));
    pack.gtin14 = gtin14;
    if (gtin14.startsWith(QLatin1Char('0')))
        pack.ean13 = gtin14.mid(1);
}

QDate expiryDate(const QString &yymmdd)
{
    // The year is read as 20YY. A day of 00 means the month's last day ("260200" gives
    // 2026-02-28), and an impossible day such as "260231" gives an invalid date.
    const int year = 2000 + yymmdd.left(2).toInt();
    const int month = yymmdd.mid(2, 2).toInt();
    const int day = yymmdd.mid(4, 2).toInt();
    if (month < 1 || month > 12)
        return {};
    const QDate first(year, month, 1);
    if (day == 0)
        return first.addMonths(1).addDays(-1);
    return QDate(year, month, day);
}

// Turns "(01)0950…(17)261231(10)AB1" into the raw form with group separators after the
// variable-length fields.
QString withoutParentheses(const QString &text)
{
    QString raw;
    int i = 0;
    bool first = true;
    // Each segment must open with "(" and close with ")"; stray text or a missing ")" returns
    // empty, which later fails the "01" test.
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('('))
            return {};
        const int close = text.indexOf(QLatin1Char(')'), i);
        if (close < 0)
            return {};
        const QString ai = text.mid(i + 1, close - i - 1);
        int next = text.indexOf(QLatin1Char('('), close);
        if (next < 0)
            next = int(text.size());
        // Every field after the first is preceded by a separator, even fixed-length ones; the
        // reader skips separators, so this does no harm.
        if (!first && !raw.isEmpty() && raw.back() != kGroupSeparator)
            raw += kGroupSeparator;
        raw += ai + text.mid(close + 1, next - close - 1);
        first = false;
        i = next;
    }
    return raw;
}

} // namespace

int Gs1CheckDigit(const QString &digits)
{
    if (!allDigits(digits))
        return -1;
    int sum = 0;
    int weight = 3;
    // Weights alternate 3, 1 from the rightmost digit: "1234567" sums to 3 + 2 + 9 + 4 + 15 + 6 +
    // 21 = 60, giving check 0.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digits.at(i).digitValue() * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return (10 - sum % 10) % 10;
}

TScannedPack ReadScannedPack(const QString &scannedText)
{
    TScannedPack pack;
    QString scanned = scannedText.trimmed();
    // A leading "]" and two characters form the scanner's symbology prefix.
    if (scanned.size() > 3 && scanned.startsWith(QLatin1Char(']')))
        scanned = scanned.mid(3);

    // A plain GTIN.
    if (allDigits(scanned) && (scanned.size() == 8 || scanned.size() == 12 ||
                               scanned.size() == 13 || scanned.size() == 14)) {
        if (!checkOk(scanned)) {
            pack.kind = TScannedPack::BadCheck;
            pack.problem =
                QStringLiteral("The code %1 has a wrong check digit: scan it again.").arg(scanned);
            return pack;
        }
        pack.kind = TScannedPack::Gtin;
        setGtin(pack, scanned);
        return pack;
    }

    // An element string: it starts with AI 01 (the product) as packs print them.
    QString raw = scanned.startsWith(QLatin1Char('(')) ? withoutParentheses(scanned) : scanned;
    // Anything that is not "01" followed by 14 digits leaves the pack as default-constructed, so
    // typed text is not taken for a scan.
    if (!raw.startsWith(QLatin1String("01")) || raw.size() < 16 ||
        !allDigits(QStringView(raw).mid(2, 14)))
        return pack; // typing, or a code this program does not read
    pack.kind = TScannedPack::ElementString;
    int i = 0;
    auto malformed = [&](const QString &why) {
        // The pack is reset so that fields already read do not remain beside the error.
        pack = TScannedPack();
        pack.kind = TScannedPack::BadCheck;
        pack.problem =
            QStringLiteral("The pack's code cannot be read (%1): scan it again.").arg(why);
        return pack;
    };
    while (i < raw.size()) {
        if (raw.at(i) == kGroupSeparator) {
            ++i;
            continue;
        }
        const QString ai = raw.mid(i, 2);
        // Every identifier handled here is two characters; i then moves by 14 for the product
        // number, by 6 for a date, or to the next separator.
        i += 2;
        if (ai == QLatin1String("01")) {
            const QString gtin = raw.mid(i, 14);
            if (gtin.size() != 14 || !allDigits(gtin))
                return malformed(QStringLiteral("a product number of 14 digits"));
            if (!checkOk(gtin))
                return malformed(QStringLiteral("the product number's check digit is wrong"));
            setGtin(pack, gtin);
            i += 14;
        } else if (ai == QLatin1String("17") || ai == QLatin1String("11") ||
                   ai == QLatin1String("15")) {
            const QString date = raw.mid(i, 6);
            if (date.size() != 6 || !allDigits(date))
                return malformed(QStringLiteral("a date of six digits"));
            // AIs 11 and 15 are checked for shape and skipped; only 17 fills the expiry.
            if (ai == QLatin1String("17")) {
                pack.expiry = expiryDate(date);
                if (!pack.expiry.isValid())
                    return malformed(QStringLiteral("the expiry date %1 is not a date").arg(date));
            }
            i += 6;
        } else if (ai == QLatin1String("10") || ai == QLatin1String("21")) {
            int end = int(raw.indexOf(kGroupSeparator, i));
            if (end < 0)
                end = int(raw.size());
            const QString value = raw.mid(i, end - i);
            // A batch or serial ends at a separator or at the end of the text and must hold 1 to
            // 20 characters.
            if (value.isEmpty() || value.size() > 20)
                return malformed(QStringLiteral("a batch or serial number of 1 to 20 characters"));
            (ai == QLatin1String("10") ? pack.batch : pack.serial) = value;
            i = end;
        } else {
            // Other identifiers carry nothing dispensing needs; their length is unknown here
            // unless a separator ends them, so the rest is left unread.
            break;
        }
    }
    if (pack.gtin14.isEmpty())
        return malformed(QStringLiteral("no product number"));
    return pack;
}

QString ScriptLabelCode(const QString &storeID, qint64 scriptID)
{
    // Store "S12" and script 4051 give "RXS12-4051".
    return QStringLiteral("RX%1-%2").arg(storeID).arg(scriptID);
}

QString ScriptLabelCodeSql(const QString &storeColumn, const QString &scriptColumn)
{
    // The column names are inserted as given, and || concatenates in SQL.
    return QStringLiteral("'RX' || %1 || '-' || %2").arg(storeColumn, scriptColumn);
}

bool ReadScriptLabelCode(const QString &scanned, QString *storeID, qint64 *scriptID)
{
    // Uppercasing lets lowercase scans match, and the scanner prefix is removed as in
    // ReadScannedPack.
    QString text = scanned.trimmed().toUpper();
    if (text.size() > 3 && text.startsWith(QLatin1Char(']')))
        text = text.mid(3);
    if (!text.startsWith(QLatin1String("RX")))
        return false;
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    // A dash at positions 3 to 6 allows a store id of 1 to 4 letters or digits.
    if (dash < 3 || dash > 6)
        return false;
    const QString store = text.mid(2, dash - 2);
    for (const QChar c : store)
        if (!c.isLetterOrNumber())
            return false;
    bool ok = false;
    const qint64 script = text.mid(dash + 1).toLongLong(&ok);
    // allDigits rejects a sign or spaces that toLongLong would accept; the outputs are written
    // only when every check passes.
    if (!ok || script <= 0 || !allDigits(QStringView(text).mid(dash + 1)))
        return false;
    *storeID = store;
    *scriptID = script;
    return true;
}

} // namespace corvane
