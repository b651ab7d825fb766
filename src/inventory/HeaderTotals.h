#pragma once

#include "utils/Currency.h"

#include <QString>

namespace corvane {

class TDataSet;
class TPriceExplanation;
class TTaxTables;

enum class THeaderTotalType {
    htSalesOrder,
    htAPInvoice,
    htAPOrder,
    htQuotation,
    htHireOrder,
    htScript
};

struct THeaderTotalValues
{
    Currency AmtNett;   // detail less included tax, discount and freight
    Currency AmtDetail; // sum of the line amounts
    Currency AmtDiscount;
    Currency AmtFreight;
    Currency AmtRound; // rounding adjustment
    Currency AmtGross; // amount payable
    Currency AmtTax;
};

// The money totals of one document header, exact to four decimals. A script's totals loaded
// from its stored row and the same totals worked out again agree.
class THeaderTotals
{
public:
    // taxTables: the tax codes to compute with; they must outlive the totals.
    THeaderTotals(THeaderTotalType headerType, const TTaxTables &taxTables);

    THeaderTotalType HeaderType() const { return m_headerType; }
    bool Modified() const { return m_modified; }
    bool TaxInc() const { return m_taxInc; }
    THeaderTotalValues Values() const { return m_values; }
    QString RoundingCode;

    // Takes the stored amounts of the script row the dataset stands on: its line amount
    // (SUBTOTAL less AMT_CLAIM where the row carries a claim), stored tax and rounding, and
    // its nett amount (AMT_NETT) where the row has one.
    void Load(TDataSet &dataSet);
    // Starts the line, tax and gross amounts again from 0, then adds the line.
    void UpdateReset(int taxCodes, Currency newLineAmount, bool userDefRound,
                     TPriceExplanation *explanation = nullptr);
    // Adds one line amount with its tax codes and works the totals out again. With an
    // explanation, each tax and the total's rounding are added as steps.
    void Update(int taxCodes, Currency newLineAmount, bool userDefRound,
                TPriceExplanation *explanation = nullptr);

private:
    void total();

    THeaderTotalType m_headerType;
    const TTaxTables *m_taxTables; // never null
    bool m_modified = false;
    bool m_taxInc = false;
    THeaderTotalValues m_values;
};

} // namespace corvane
