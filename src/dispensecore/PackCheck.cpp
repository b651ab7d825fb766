/*
 * Checks a scanned pack against a script's product. The product scan resolves the code against
 * today's date, and only a found product with the script's own key counts as right. Every other
 * outcome carries a message that names products by brand, strength and form.
 */
#include "dispensecore/PackCheck.h"

#include "data/DataSet.h"
#include "data/LookupTools.h"
#include "data/Query.h"
#include "inventory/ProductScan.h"

namespace corvane {

QString PackProductName(TLookupTools &lookups, int productID)
{
    // trim drops the spaces left by missing parts: a product with only a brand gives "BRAND", not
    // "BRAND  ".
    if (!lookups.LookupKey(QStringLiteral("SELECT trim(coalesce(BRAND, '') || ' ' || "
                                          "coalesce(DOSE_STRENGTH, '') || ' ' || "
                                          "coalesce(PROD_FORM, '')) AS NAME FROM PRODUCTS "
                                          "WHERE PRODUCT_ID = :ID"),
                           {productID}))
        return QStringLiteral("product %1").arg(productID);
    return lookups.LookupDataSet()->FieldByName(QStringLiteral("NAME")).AsString();
}

TPackCheck CheckPackForScript(TLookupTools &lookups, int scriptProduct, const QString &scanned,
                              const QDate &today)
{
    TPackCheck check;
    const TProductScan scan = FindScannedProduct(lookups, scanned, today);
    switch (scan.status) {
    case TProductScan::Found:
        // Only the exact PRODUCT_ID passes; any other found product gets a message naming both
        // products.
        if (scan.productId == scriptProduct) {
            check.outcome = TPackCheck::Right;
            check.pack = scan.pack;
            return check;
        }
        check.message = QStringLiteral("Wrong pack: the pack scanned is %1, but the script is for "
                                       "%2. Take the right pack from the shelf.")
                            .arg(PackProductName(lookups, scan.productId),
                                 PackProductName(lookups, scriptProduct));
        return check;
    case TProductScan::NotACode:
        check.message = QStringLiteral("\"%1\" is not a pack's code: scan the barcode on the "
                                       "pack of %2.")
                            .arg(scanned.trimmed(), PackProductName(lookups, scriptProduct));
        return check;
    // Every other scan status passes on the scan's own message, and the outcome stays WrongPack,
    // its default.
    default:
        check.message = scan.message;
        return check;
    }
}

} // namespace corvane
