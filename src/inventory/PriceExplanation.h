#pragma once

#include "utils/Currency.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvane {

// What one step of a price did.
enum class TPriceStepKind {
    psOverride,      // the product's override price
    psSpecialPrice,  // the client's fixed special price
    psSpecialMarkup, // the client's special markup on cost
    psPricePoint,    // price point n of the product (Index = n)
    psCostPrice,     // the cost of goods as price
    psDefaultBand,   // a default pricing band (Index = band): markup on cost plus fee
    psClientMarkup,  // the client's markup
    psMinimumMarkup, // raised to the client's minimum markup on cost
    psRoundCents,    // rounded to whole cents
    psRepackWastage, // part pack priced by the repack table (Index = entry)
    psRepackCustom,  // part pack priced by the patient's own repack markup
    psPatientFee,    // the patient's fee for having a price point
    psSupply,        // the line amount: quantity supplied times the pack price, less claim
    psTax,           // a tax (Index = tax ID)
    psTotalRounding, // the total rounded by the module's rounding code
    psEnteredPrice,  // the pack price as typed, where it differs from the worked-out one
};

// One step: the change it made, the value after it, and the figures behind it.
struct TPriceStep
{
    TPriceStepKind Kind = TPriceStepKind::psOverride;
    Currency Amount{}; // the change this step made
    Currency Total{};  // the value after this step
    int Index = 0;     // price point, band, wastage entry or tax ID
    Currency Rate{};   // the percent applied, where one was
    Currency Base{};   // what the percent was applied to (cost, pack price), where it matters
    int Units = 0;     // repack: the new pack size
    int OfUnits = 0;   // repack: the original pack size
    QString Name{};    // a caption: price point name, tax code

    // The step in words, for the script dialog: "Price point 2 (Concession)  12.50".
    QString Text() const;
};

// The steps that produced an amount, in order. The steps' changes always add up to the
// amount, because the amount is only ever changed through Set.
class TPriceExplanation
{
public:
    const std::vector<TPriceStep> &Steps() const { return m_steps; }
    Currency Amount() const { return m_amount; }
    QStringList Lines() const;

private:
    friend class TPriceCalc;
    std::vector<TPriceStep> m_steps;
    Currency m_amount;
};

// The running value of a price. Every pricing routine changes its value through Set, which
// also records the step when an explanation is wanted, so the price and its explanation are
// one computation and cannot disagree.
class TPriceCalc
{
public:
    // explanation may be null (no steps are recorded); when given, its steps continue.
    explicit TPriceCalc(TPriceExplanation *explanation = nullptr, Currency start = {})
        : m_explanation(explanation)
        , m_value(explanation ? explanation->m_amount : start)
    {}

    Currency Value() const { return m_value; }
    bool Explaining() const { return m_explanation != nullptr; }

    // Sets the value; a step is recorded when explaining (detail fills its figures).
    void Set(TPriceStepKind kind, Currency value, const TPriceStep &detail = {})
    {
        if (m_explanation) {
            TPriceStep step = detail;
            step.Kind = kind;
            step.Amount = value - m_value;
            step.Total = value;
            m_explanation->m_steps.push_back(step);
            m_explanation->m_amount = value;
        }
        m_value = value;
    }

private:
    TPriceExplanation *m_explanation;
    Currency m_value;
};

} // namespace corvane
