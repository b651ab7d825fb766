#pragma once

#include "dispensecore/Dispense.h"
#include "inventory/HeaderTotals.h"
#include "inventory/PriceExplanation.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvane {

// What taking a product needs the pharmacist to decide first: the patient's allergies that the
// product matches. Nothing needs deciding when the list is empty.
struct TProductDecision
{
    TProductRequest Product;
    QList<TAllergyMatch> Allergies;
    bool NeedsAnswer() const { return !Allergies.isEmpty(); }
    // The question to put, naming the allergies and the product; empty when none is needed.
    QString Question() const;
};

// The steps of a dispensing, as the screens take them, without a screen: start a new script
// or open one, stage a repeat, check and take a product, price and total, save or drop the
// script, cancel a saved one, and decide whether and with which report it is labelled. The
// screens ask the questions; the service never does. Refusals are typed exceptions
// (EInvalidValue for what the pharmacist can correct, ERepeatRefused, database errors).
class TScriptService
{
public:
    explicit TScriptService(TdmDispense &dispense);

    TdmDispense &Data() const { return m_dispense; }

    // A new script for the patient with its defaults; nothing is written and no key drawn.
    void StartNewScript(const QString &patientID);
    // Opens a saved script; false when there is no such script.
    bool OpenScript(int scriptID);
    // Stages the next dispensing of a repeat (written only when saved).
    void StageRepeat(int repeatID);

    // The decisions taking the product needs (the allergy stop of every path to a script: a
    // new script, a repeat and an edit alike).
    TProductDecision CheckProduct(const TProductRequest &picked);
    // Takes the product with the overrides of the decision answered Yes: product, pack size,
    // price and overrides together, or nothing (the error is thrown).
    void TakeProduct(const TProductDecision &answered);

    // The question for the allergies of the open script's product that nothing recorded with
    // the script answers yet (a staged repeat, an edit, a patient whose allergies changed);
    // empty when there are none. Asked before every save.
    QString PendingAllergyQuestion();
    // Records the answer Yes to that question: an override (or acknowledgement) for each.
    void ConfirmPendingAllergies();

    THeaderTotalValues Totals() const { return m_dispense.HeaderTotals(); }
    TPriceExplanation ExplainPrice() { return m_dispense.ExplainPrice(); }

    // True when the open script has changes to save.
    bool IsModified() const { return m_dispense.IsDataModified(); }
    // Checks and writes the open script in one unit of work; returns its key. Refusals keep the
    // edits pending. Throws EInvalidValue saying in plain words what is missing or wrong.
    int Save();
    // Drops the open script's changes; nothing is written.
    void Drop();

    // Cancels the active script the script list stands on (status "C", written at once through
    // the list's cancel statement). A refused cancel leaves the row as it was and throws.
    void CancelListedScript();

    // Why a saved script may not be labelled, in plain words; empty when it may: a cancelled
    // or held script gets no label, nor one whose product the patient is allergic to without an
    // override recorded with it.
    QString LabelRefusal(int scriptID);
    // The workstation's label report among the dispensing reports' names.
    static QString LabelReport(const QStringList &reportNames);

private:
    TdmDispense &m_dispense;
};

} // namespace corvane
