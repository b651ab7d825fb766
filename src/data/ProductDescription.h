#pragma once

#include <QString>

struct sqlite3;

namespace corvane {

// What a product's description is made of, as stored in PRODUCTS.
struct TProductDescFacts
{
    QString DoseStrength;
    QString SizeUnits;
    QString CustomSize;
    QString ProdForm;
    QString UnitSize;
    QString PackSize;
};

// "5mg/ml 100ml MIXTURE x 1": strength (unless "N/A"), the custom size for products counted in
// units or else unit size and size units, the form, and " x " with the pack size when asked.
QString ProductDescriptionText(const TProductDescFacts &facts, bool includePackSize);

// A stored number as the description shows it: "100", "2.5".
QString ProductNumberText(double value);

// Makes the table-valued routine ProductDescription(product_id) known on a connection: one row
// with the column DESCRIPTION (the text above, with the pack size) for a stored product, none
// for a missing one. Statements then read it as
//   select Description from ProductDescription(C.component_product)
// Every connection that runs such statements registers it once after opening. Returns SQLite's
// result code.
int RegisterProductDescription(sqlite3 *db);

} // namespace corvane
