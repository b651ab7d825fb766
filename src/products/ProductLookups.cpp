/*
 * Answers the vendor lookup constant with a pick list of suppliers ordered by name, returning
 * SUPPLIER_ID, and passes every other constant to the base picker's LookupKey.
 */
#include "products/ProductLookups.h"

namespace corvane {

QVariant TProductLookupMgr::LookupKey(int lookupConstant)
{
    if (lookupConstant != kVendorLookup)
        return THVLookup4TBXPicker::LookupKey(lookupConstant);
    TLookupDef vendors;
    vendors.SQL = QStringLiteral("select SUPPLIER_ID, SUPP_NAME from SUPPLIERS order by SUPP_NAME");
    // Column widths of 80 and 300 add to 380 within the picker's width of 420.
    vendors.Cols = {
        {QStringLiteral("SUPPLIER_ID"), TFieldType::ftString, 10, QStringLiteral("Vendor"), 80},
        {QStringLiteral("SUPP_NAME"), TFieldType::ftString, 60, QStringLiteral("Vendor Name"),
         300}};
    vendors.Cap = QStringLiteral("Vendors");
    vendors.Wide = 420;
    vendors.KeyCol = QStringLiteral("SUPPLIER_ID");
    vendors.DispCol = QStringLiteral("SUPP_NAME");
    return THVLookup4TBXPicker::LookupKey(vendors);
}

} // namespace corvane
