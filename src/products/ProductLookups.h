#pragma once

#include "forms/Lookups.h"

namespace corvane {

// The lookups by constant that the product screens answer themselves: vendors (4), chosen by
// name from the vendor list. Other constants go to the plain manager (which finds nothing);
// a module's manager builds on this one for its own.
class TProductLookupMgr : public THVLookup4TBXPicker
{
public:
    static constexpr int kVendorLookup = 4;

    using THVLookup4TBXPicker::LookupKey;
    QVariant LookupKey(int lookupConstant) override;
};

} // namespace corvane
