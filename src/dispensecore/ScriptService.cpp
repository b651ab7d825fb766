/*
 * A screen-free layer over the dispensing data module: each step forwards to TdmDispense and adds
 * the checks the screens rely on. A product is taken through CheckProduct and then TakeProduct
 * with the same decision, so the matches that were answered are the ones recorded. Saving checks
 * the module's refusal before anything is applied. Labelling checks, in order, that the script
 * exists, is not cancelled, is not held and has no unanswered allergy.
 */
#include "dispensecore/ScriptService.h"

#include "data/DataConnector.h"
#include "data/DataSet.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "dispensecore/DispenseReportData.h"
#include "dispensecore/LabelBlock.h"
#include "inventory/AppContext.h"
#include "utils/Exceptions.h"

namespace corvane {

QString TProductDecision::Question() const
{
    // The product named is the one picked, which may differ from the product already on the open
    // script.
    return AllergyQuestion(Allergies, Product.BrandName);
}

TScriptService::TScriptService(TdmDispense &dispense)
    : m_dispense(dispense)
{}

void TScriptService::StartNewScript(const QString &patientID)
{
    // A patient key made only of spaces counts as missing.
    if (patientID.trimmed().isEmpty())
        throw EInvalidValue(QStringLiteral("A script needs a patient"));
    m_dispense.NewScript(patientID);
}

bool TScriptService::OpenScript(int scriptID)
{
    // Keys of 0 or below are refused without asking the module.
    return scriptID > 0 && m_dispense.EditScript(scriptID);
}

void TScriptService::StageRepeat(int repeatID)
{
    m_dispense.StageRepeat(repeatID);
}

TProductDecision TScriptService::CheckProduct(const TProductRequest &picked)
{
    TProductDecision decision;
    decision.Product = picked;
    decision.Allergies = m_dispense.MatchingAllergies(picked.GenericID);
    return decision;
}

void TScriptService::TakeProduct(const TProductDecision &answered)
{
    m_dispense.TakeProduct(answered.Product, answered.Allergies);
}

QString TScriptService::PendingAllergyQuestion()
{
    return AllergyQuestion(
        m_dispense.PendingAllergies(),
        m_dispense.qryScriptsEdit.Active()
            ? m_dispense.qryScriptsEdit.FieldByName(QStringLiteral("BRAND")).AsString()
            : QString());
}

void TScriptService::ConfirmPendingAllergies()
{
    // Each pending match gets its own override; when none is pending, nothing is recorded.
    for (const TAllergyMatch &allergy : m_dispense.PendingAllergies())
        m_dispense.ConfirmAllergyOverride(allergy);
}

int TScriptService::Save()
{
    // The refusal is checked before applying, so a refused script writes nothing and its edits
    // stay pending.
    const QString refusal = m_dispense.Refusal();
    if (!refusal.isEmpty())
        throw EInvalidValue(refusal);
    if (!m_dispense.ApplyChanges(true))
        throw EInvalidValue(QStringLiteral("The script was not saved"));
    // The key comes from the write just applied, so a new script returns its newly drawn key.
    return m_dispense.LastPrimaryKey();
}

void TScriptService::Drop()
{
    m_dispense.CancelChanges();
}

void TScriptService::CancelListedScript()
{
    TDataSet &list = m_dispense.qryScriptsBrowse;
    if (!list.Active() || list.IsEmpty() ||
        list.FieldByName(QStringLiteral("STATUS")).AsString() != QLatin1String("A"))
        throw EInvalidValue(QStringLiteral("Only an active script can be cancelled"));
    // The row position is kept so that a failed write can put the list back on the same row; a
    // RecNo below 1 leaves no position to restore.
    const int at = list.RecNo();
    try {
        list.Edit();
        list.FieldByName(QStringLiteral("STATUS")).SetValue(QStringLiteral("C"));
        list.Post();
        m_dispense.DataConnector()->DBApplyUpdates(QList<TDataSet *>{&list});
    } catch (...) {
        // Undoes the local status change, and the rethrow passes the original error to the caller.
        list.CancelUpdates();
        if (at >= 1)
            list.SetRecNo(at);
        throw;
    }
}

QString TScriptService::LabelRefusal(int scriptID)
{
    TLookupTools &lookups = m_dispense.Context().Lookups();
    QString options;
    // Only the OPTIONS lookup decides whether the script exists; the STATUS lookup's result is not
    // checked, and an empty status is not treated as cancelled.
    if (!lookups.ValidateKey(QStringLiteral("select OPTIONS from SCRIPTS where SCRIPT_ID = "
                                            ":SCRIPT_ID"),
                             {scriptID}, QStringLiteral("OPTIONS"), false, options))
        return QStringLiteral("Script number not found.");
    QString status;
    lookups.ValidateKey(QStringLiteral("select STATUS from SCRIPTS where SCRIPT_ID = :SCRIPT_ID"),
                        {scriptID}, QStringLiteral("STATUS"), false, status);
    if (status == QLatin1String("C"))
        return CancelledScriptMessage(scriptID);
    // OPTIONS is read as an integer bit set; text that is not a number reads as 0, so the script
    // counts as not held.
    if (options.toInt() & (1 << soHold))
        return QStringLiteral("The script is held: no label is printed for it.");
    // The allergy check runs last, after the cheaper refusals from the script row.
    return AllergyLabelRefusal(*m_dispense.Main()->Connection(), scriptID);
}

QString TScriptService::LabelReport(const QStringList &reportNames)
{
    // ScriptLabelReportName handles a position the list lacks, so any setting gives a name unless
    // the list is empty.
    return ScriptLabelReportName(reportNames, DefaultScriptLabel());
}

} // namespace corvane
