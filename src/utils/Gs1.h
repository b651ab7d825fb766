#pragma once

#include <QDate>
#include <QString>

namespace corvane {

// GS1's check digit (weights 3 and 1 from the right) over the digits before it; -1 when the text
// holds anything but digits.
int Gs1CheckDigit(const QString &digitsWithoutCheck);

// What a scanned code says about a pack.
struct TScannedPack
{
    enum Kind {
        Unknown,      // not a shape this program reads (typing, most likely)
        BadCheck,     // the shape of a pack code with a wrong check digit
        Gtin,         // a product code: EAN-13, UPC-A, GTIN-14 or EAN-8
        ElementString // a GS1 element string (the 2D code on a pack)
    };
    Kind kind = Unknown;
    // The product's code as EAN-13 (UPC-A with a leading 0; GTIN-14 with indicator 0 without it).
    // A GTIN-14 with another indicator is a case or carton code: kept whole in gtin14 and
    // ean13 left empty, since it names an outer pack, not what is dispensed.
    QString ean13;
    QString gtin14;
    QDate expiry;    // AI 17; day 00 means the last day of the month
    QString batch;   // AI 10
    QString serial;  // AI 21
    QString problem; // in plain words, for BadCheck or a malformed element string
};

// Reads a scanned code: plain digits of a GTIN, or a GS1 element string with or without
// parentheses around its application identifiers and with or without the group separator
// (ASCII 29) after variable-length fields. The symbology identifier a scanner may put first
// ("]d2", "]C1", "]E0") is dropped.
TScannedPack ReadScannedPack(const QString &scanned);

// The code a script label carries to find its script again: "RX", the store, "-" and the Rx
// number ("RX00-1234"). Its letters and dash keep it from ever being read as a pack's code or
// the program's own product barcode.
QString ScriptLabelCode(const QString &storeID, qint64 scriptID);
// The same code as an SQL expression over a script's store and number columns, for the
// reports that print it.
QString ScriptLabelCodeSql(const QString &storeColumn, const QString &scriptColumn);
// Reads a scanned label's code; false for any other text.
bool ReadScriptLabelCode(const QString &scanned, QString *storeID, qint64 *scriptID);

} // namespace corvane
