#include "inventory/HeaderTotals.h"

#include "data/DataSet.h"
#include "inventory/PriceExplanation.h"
#include "inventory/TaxTables.h"
#include "utils/Exceptions.h"

namespace corvane {

THeaderTotals::THeaderTotals(THeaderTotalType headerType, const TTaxTables &taxTables)
    : RoundingCode(QStringLiteral("0.0"))
    , m_headerType(headerType)
    , m_taxTables(&taxTables)
{}

void THeaderTotals::total()
{
    THeaderTotalValues &v = m_values;
    v.AmtGross = v.AmtNett + v.AmtTax + v.AmtDiscount + v.AmtRound + v.AmtFreight;
}

void THeaderTotals::Load(TDataSet &dataSet)
{
    if (m_headerType != THeaderTotalType::htScript)
        throw EAbstractError(QStringLiteral("Only script totals can be loaded"));
    THeaderTotalValues &v = m_values;
    m_taxInc = dataSet.FieldByName(QStringLiteral("TAXINC")).AsInteger() != 0;
    // The line amount as a recomputation takes it: the supply's price less the claim.
    v.AmtDetail = dataSet.FieldByName(QStringLiteral("SUBTOTAL")).AsCurrency();
    if (const TField *claim = dataSet.FindField(QStringLiteral("AMT_CLAIM")))
        v.AmtDetail -= claim->AsCurrency();
    v.AmtDiscount = {};
    v.AmtFreight = {};
    // The stored tax is kept as text in the database's fixed number format.
    const QString tax = dataSet.FieldByName(QStringLiteral("AMT_TAX")).AsString().trimmed();
    v.AmtTax = tax.isEmpty() ? Currency() : ParseStoredAmount(tax);
    v.AmtRound = dataSet.FieldByName(QStringLiteral("AMT_ROUND")).AsCurrency();
    // A row of the database's script totals brings its nett amount; it is the same sum.
    const TField *nett = dataSet.FindField(QStringLiteral("AMT_NETT"));
    v.AmtNett = nett && !nett->IsNull() ? nett->AsCurrency()
                                        : v.AmtDetail - (m_taxInc ? v.AmtTax : Currency());
    total();
    m_modified = false;
}

void THeaderTotals::UpdateReset(int taxCodes, Currency newLineAmount, bool userDefRound,
                                TPriceExplanation *explanation)
{
    m_values.AmtNett = {};
    m_values.AmtDetail = {};
    m_values.AmtGross = {};
    m_values.AmtTax = {};
    Update(taxCodes, newLineAmount, userDefRound, explanation);
}

void THeaderTotals::Update(int taxCodes, Currency newLineAmount, bool userDefRound,
                           TPriceExplanation *explanation)
{
    THeaderTotalValues &v = m_values;
    const TTaxTables &taxes = *m_taxTables;
    v.AmtDetail += newLineAmount;
    // The tax is worked out on the line amount itself, also where the line includes it: the
    // stored tax of every script is made this way.
    Currency lineTax;
    for (int id = 0; id < taxes.CodeList().size() && id < 31; ++id) {
        if (!(taxCodes & (1 << id)))
            continue;
        const Currency tax = taxes.GetTaxAmt(id, newLineAmount);
        lineTax += tax;
        if (explanation && !m_taxInc) {
            TPriceCalc calc(explanation);
            calc.Set(TPriceStepKind::psTax, calc.Value() + tax,
                     {.Index = id, .Rate = taxes.GetTaxRate(id), .Name = taxes.GetTaxCode(id)});
        }
    }
    v.AmtTax += lineTax;
    const Currency included = m_taxInc ? v.AmtTax : Currency();
    v.AmtNett = v.AmtDetail - included - v.AmtDiscount - v.AmtFreight;
    if (!userDefRound) {
        const Currency base = v.AmtDetail - included + v.AmtTax;
        v.AmtRound = RoundToNCents(RoundingCode, base) - base;
        if (explanation && !v.AmtRound.isZero()) {
            TPriceCalc calc(explanation);
            calc.Set(TPriceStepKind::psTotalRounding, calc.Value() + v.AmtRound);
        }
    }
    m_modified = true;
    total();
}

} // namespace corvane
