#pragma once

#include "utils/Gs1.h"

#include <QDate>
#include <QString>

namespace corvane {

class TLookupTools;

// What the pack scanned to check a script's product said.
struct TPackCheck
{
    enum Outcome {
        Right,    // the script's product: the label may print
        WrongPack // another product or strength, or no pack this program can use
    };
    Outcome outcome = WrongPack;
    TScannedPack pack; // its batch and expiry, for a right pack
    QString message;   // in plain words, for a wrong pack
};

// The pack taken from the shelf, its code scanned (or typed), checked against the script's
// product: another product or strength is stopped with both named; an expired pack, a code of
// no product and text that is no code are stopped with the reason.
TPackCheck CheckPackForScript(TLookupTools &lookups, int scriptProduct, const QString &scanned,
                              const QDate &today = QDate::currentDate());

// A product as the label names it: brand, strength and form ("ZOLVANEX 20MG TAB").
QString PackProductName(TLookupTools &lookups, int productID);

} // namespace corvane
