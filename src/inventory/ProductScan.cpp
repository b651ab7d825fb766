/*
 * Decides whether typed or scanned text names a product and which one. Text that ReadScannedPack
 * recognises as a pack code is checked for a bad check digit, an outer-case code and an expiry
 * before today. It is then looked up by APN. Any other text has its leading zeros cut and is tried
 * as an internal barcode looked up by BARCODE. Text matching neither shape keeps the NotACode
 * status, so the caller can treat it as ordinary typing.
 */
#include "inventory/ProductScan.h"

#include "data/DataSet.h"
#include "data/LookupTools.h"
#include "data/Query.h"
#include "utils/CheckDigits.h"

#include <QLocale>

namespace corvane {

namespace {

// The program's own barcode: 2 to 10 characters, digits with a last check character that may
// be "X", the check right.
bool isInternalBarcode(const QString &text)
{
    // Only 2 to 10 characters can be an internal barcode.
    if (text.size() < 2 || text.size() > 10)
        return false;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (!text.at(i).isDigit())
            return false;
    // The check is uppercased, so a typed "x" is accepted as "X".
    const QChar check = text.back().toUpper();
    if (!check.isDigit() && check != QLatin1Char('X'))
        return false;
    return Mod11CheckCharOfText(text.left(text.size() - 1)) == QString(check);
}

int productWith(TLookupTools &lookups, const char *sql, const QString &code)
{
    // Returns 0 when no row carries the code. The callers read 0 as NotFound.
    if (!lookups.LookupKey(QString::fromLatin1(sql), {code}))
        return 0;
    return lookups.LookupDataSet()->FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger();
}

} // namespace

TProductScan FindScannedProduct(TLookupTools &lookups, const QString &typed, const QDate &today)
{
    TProductScan result;
    const QString text = typed.trimmed();
    result.pack = ReadScannedPack(text);
    switch (result.pack.kind) {
    // An unrecognised pack code falls through to the internal barcode test below.
    case TScannedPack::Unknown:
        break;
    case TScannedPack::BadCheck:
        result.status = TProductScan::BadCheck;
        result.message = result.pack.problem;
        return result;
    case TScannedPack::Gtin:
    case TScannedPack::ElementString:
        // A code with no EAN-13 form stops here as an outer case, before any product lookup.
        if (result.pack.ean13.isEmpty()) {
            result.status = TProductScan::CaseCode;
            result.message =
                QStringLiteral("%1 is the code of an outer case, not of a pack. Scan the pack "
                               "itself.")
                    .arg(result.pack.gtin14);
            return result;
        }
        // Expiry is tested before the lookup, so an expired pack never comes back as Found. A pack
        // that expires today still passes.
        if (result.pack.expiry.isValid() && result.pack.expiry < today) {
            result.status = TProductScan::Expired;
            result.message =
                QStringLiteral("This pack expired on %1. Do not dispense it: take another pack.")
                    .arg(QLocale().toString(result.pack.expiry, QLocale::ShortFormat));
            return result;
        }
        result.code = result.pack.ean13;
        result.productId =
            productWith(lookups, "SELECT PRODUCT_ID FROM PRODUCTS WHERE APN = :APN", result.code);
        result.status = result.productId ? TProductScan::Found : TProductScan::NotFound;
        if (!result.productId)
            result.message = QStringLiteral("No product has the code %1.").arg(result.code);
        return result;
    }
    // The leading zeros of the program's own barcodes may be left off or typed.
    QString internal = text;
    // At least two characters are kept. For example, "00123" becomes "123" and "000" becomes "00".
    while (internal.startsWith(QLatin1Char('0')) && internal.size() > 2)
        internal.remove(0, 1);
    // Text that fails the shape or check test returns with the default NotACode status and no
    // message.
    if (!isInternalBarcode(internal))
        return result; // typing
    // The code is uppercased so that a lower-case "x" check matches the stored barcode.
    result.code = internal.toUpper();
    result.productId = productWith(
        lookups, "SELECT PRODUCT_ID FROM PRODUCTS WHERE BARCODE = :BARCODE", result.code);
    result.status = result.productId ? TProductScan::Found : TProductScan::NotFound;
    if (!result.productId)
        result.message = QStringLiteral("No product has the barcode %1.").arg(result.code);
    return result;
}

} // namespace corvane
