#pragma once

#include "utils/Gs1.h"

#include <QDate>
#include <QString>

namespace corvane {

class TLookupTools;

// What a code typed or scanned into a product field found.
struct TProductScan
{
    enum Status {
        NotACode, // ordinary typing: search by name as before
        Found,
        NotFound, // the shape of a code, but no product carries it
        BadCheck, // a wrong check digit, or an element string that cannot be read
        Expired,  // the pack is past its expiry date
        CaseCode  // the code of an outer case, not of a pack
    };
    Status status = NotACode;
    int productId = 0;
    QString code;      // the code as the product carries it (EAN-13 or internal barcode)
    TScannedPack pack; // what a pack's element string said (batch, expiry)
    QString message;   // plain words for every status but NotACode and Found
};

// Finds the product a scanned or typed code names: a pack's industry code (APN: EAN-13, UPC-A,
// GTIN-14 with indicator 0, or the product number of a GS1 element string), or the program's
// own internal barcode (digits and its check character, which may be "X"). A code is told from
// typing by its shape alone: digits of a product code's length, an element string, or an
// internal barcode whose check character is right.
TProductScan FindScannedProduct(TLookupTools &lookups, const QString &typed,
                                const QDate &today = QDate::currentDate());

} // namespace corvane
