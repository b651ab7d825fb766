/*
 * Turns the recorded steps of a price explanation into readable text. Each step's kind picks a
 * caption filled from its fields. The common tail then appends the step's signed change and the
 * running total. Lines joins the captions in the order TPriceCalc::Set recorded them, so the last
 * line's total is the explanation's amount.
 */
#include "inventory/PriceExplanation.h"

namespace corvane {

namespace {

// Cuts trailing zeros and then a bare point from the four-decimal text, so "12.5000" becomes
// "12.5%" and "50.0000" becomes "50%".
QString percent(Currency rate)
{
    QString text = rate.toString(4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QLatin1Char('%');
}

QString signedAmount(Currency amount)
{
    // Zero and positive changes get an explicit "+". A negative one gets nothing added and relies
    // on the sign in toString's own text.
    return (amount >= Currency() ? QStringLiteral("+") : QString()) + amount.toString(4);
}

} // namespace

QString TPriceStep::Text() const
{
    QString what;
    switch (Kind) {
    case TPriceStepKind::psOverride:
        what = QStringLiteral("Override price");
        break;
    case TPriceStepKind::psSpecialPrice:
        what = QStringLiteral("Special price");
        break;
    case TPriceStepKind::psSpecialMarkup:
        what = QStringLiteral("Special price: %1 on cost %2").arg(percent(Rate), Base.toString());
        break;
    case TPriceStepKind::psPricePoint:
        what = Name.isEmpty() ? QStringLiteral("Price point %1").arg(Index)
                              : QStringLiteral("Price point %1 (%2)").arg(Index).arg(Name);
        break;
    case TPriceStepKind::psCostPrice:
        what = QStringLiteral("Cost price");
        break;
    // Bands are stored from 0 but shown from 1, so Index 0 reads "Default pricing level 1".
    case TPriceStepKind::psDefaultBand:
        what = QStringLiteral("Default pricing level %1: %2 on cost %3 plus fee")
                   .arg(Index + 1)
                   .arg(percent(Rate), Base.toString());
        break;
    case TPriceStepKind::psClientMarkup:
        what = QStringLiteral("Client markup %1").arg(percent(Rate));
        break;
    case TPriceStepKind::psMinimumMarkup:
        what = QStringLiteral("Minimum markup %1 on cost %2").arg(percent(Rate), Base.toString());
        break;
    case TPriceStepKind::psRoundCents:
        what = QStringLiteral("Rounded to cents");
        break;
    case TPriceStepKind::psRepackWastage:
        what = QStringLiteral("Repack %1 of %2: repack table entry %3 (%4)")
                   .arg(Units)
                   .arg(OfUnits)
                   .arg(Index)
                   .arg(percent(Rate));
        break;
    case TPriceStepKind::psRepackCustom:
        what = QStringLiteral("Repack %1 of %2: patient's repack markup %3")
                   .arg(Units)
                   .arg(OfUnits)
                   .arg(percent(Rate));
        break;
    case TPriceStepKind::psPatientFee:
        what = QStringLiteral("Patient's fee");
        break;
    case TPriceStepKind::psSupply:
        what = QStringLiteral("Line amount for %1 supplied").arg(Units);
        break;
    case TPriceStepKind::psTax:
        what = QStringLiteral("Tax %1 %2").arg(Name, percent(Rate));
        break;
    case TPriceStepKind::psTotalRounding:
        what = QStringLiteral("Total rounding");
        break;
    case TPriceStepKind::psEnteredPrice:
        what = QStringLiteral("Pack price as entered");
        break;
    }
    // Every step ends in the same shape, such as "Client markup 10%: +1.2500 = 13.7500". The
    // change comes first, then the value after the step.
    return QStringLiteral("%1: %2 = %3").arg(what, signedAmount(Amount), Total.toString(4));
}

// Gives one entry per recorded step, in recording order. An explanation no Set call ever touched
// gives an empty list.
QStringList TPriceExplanation::Lines() const
{
    QStringList lines;
    for (const TPriceStep &step : m_steps)
        lines << step.Text();
    return lines;
}

} // namespace corvane
