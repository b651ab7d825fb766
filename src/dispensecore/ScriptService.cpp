#include "dispensecore/ScriptService.h"

#include "data/DataConnector.h"
#include "data/DataSet.h"
#include "data/LookupTools.h"
#include "dispensecore/DispenseReportData.h"
#include "inventory/AppContext.h"
#include "utils/Exceptions.h"

namespace corvane {

QString TProductDecision::Question() const
{
    if (Allergies.isEmpty())
        return {};
    QStringList names;
    for (const TAllergyMatch &allergy : Allergies)
        names << allergy.Details;
    const QString allergic = names.join(QStringLiteral(", "));
    return QStringLiteral("This patient is allergic to %1.\n\n%2 (%3) matches that allergy.\n\n"
                          "Dispense it anyway? The override is recorded with the script.")
        .arg(allergic, Product.BrandName,
             Product.GenericName.isEmpty() ? allergic : Product.GenericName);
}

TScriptService::TScriptService(TdmDispense &dispense)
    : m_dispense(dispense)
{}

void TScriptService::StartNewScript(const QString &patientID)
{
    if (patientID.trimmed().isEmpty())
        throw EInvalidValue(QStringLiteral("A script needs a patient"));
    m_dispense.NewScript(patientID);
}

bool TScriptService::OpenScript(int scriptID)
{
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

int TScriptService::Save()
{
    const QString refusal = m_dispense.Refusal();
    if (!refusal.isEmpty())
        throw EInvalidValue(refusal);
    if (!m_dispense.ApplyChanges(true))
        throw EInvalidValue(QStringLiteral("The script was not saved"));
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
    const int at = list.RecNo();
    try {
        list.Edit();
        list.FieldByName(QStringLiteral("STATUS")).SetValue(QStringLiteral("C"));
        list.Post();
        m_dispense.DataConnector()->DBApplyUpdates(QList<TDataSet *>{&list});
    } catch (...) {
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
    if (!lookups.ValidateKey(QStringLiteral("select OPTIONS from SCRIPTS where SCRIPT_ID = "
                                            ":SCRIPT_ID"),
                             {scriptID}, QStringLiteral("OPTIONS"), false, options))
        return QStringLiteral("Script number not found.");
    QString status;
    lookups.ValidateKey(QStringLiteral("select STATUS from SCRIPTS where SCRIPT_ID = :SCRIPT_ID"),
                        {scriptID}, QStringLiteral("STATUS"), false, status);
    if (status == QLatin1String("C"))
        return CancelledScriptMessage(scriptID);
    if (options.toInt() & (1 << soHold))
        return QStringLiteral("The script is held: no label is printed for it.");
    // An allergy of the patient that the script's product matches, with no override stored.
    QString allergy;
    if (lookups.ValidateKey(
            QStringLiteral(
                "select G.DETAILS from SCRIPTS S join PRODUCTS P on P.PRODUCT_ID = S.PRODUCT_ID "
                "join PATIENTINFO I on I.PATIENT_ID = S.PATIENT_ID and I.INFOTYPE = 0 and "
                "I.INFOLINK = P.GENERIC_ID left join TEXTLISTS G on G.TEXTLIST_ID = I.INFOLINK "
                "where S.SCRIPT_ID = :SCRIPT_ID and not exists (select 1 from ALLERGYOVERRIDES "
                "O where O.SCRIPT_ID = S.SCRIPT_ID and O.GENERIC_ID = I.INFOLINK)"),
            {scriptID}, QStringLiteral("DETAILS"), false, allergy))
        return QStringLiteral("The patient is allergic to %1 and no override was confirmed for "
                              "this script: no label can be printed.")
            .arg(allergy);
    return {};
}

QString TScriptService::LabelReport(const QStringList &reportNames)
{
    return ScriptLabelReportName(reportNames, DefaultScriptLabel());
}

} // namespace corvane
