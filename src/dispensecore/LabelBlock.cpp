/*
 * Decides whether a saved script's papers may print by matching its patient's allergies against
 * the generic of its product. The script's patient and generic are read first and the matcher is
 * given the patient before it matches. Stored override rows are read only when a blocking match
 * remains. The result names each match still unanswered, or is empty.
 */
#include "dispensecore/LabelBlock.h"

#include "data/AllergyMatcher.h"
#include "data/Query.h"

#include <QStringList>

namespace corvane {

QString AllergyLabelRefusal(SqliteConnection &connection, int scriptID)
{
    TZQuery script(&connection);
    script.SetSQL(QStringLiteral("select S.PATIENT_ID, P.GENERIC_ID from SCRIPTS S\n"
                                 "join PRODUCTS P on P.PRODUCT_ID = S.PRODUCT_ID\n"
                                 "where S.SCRIPT_ID = :SCRIPT_ID"));
    script.ParamByName(QStringLiteral("SCRIPT_ID")).SetValue(scriptID);
    script.Open();
    // A script that does not exist gives no refusal.
    if (script.Eof())
        return {};
    const QString patient = script.Fields(0).AsString();
    const int generic = script.Fields(1).AsInteger();
    script.Close();

    TAllergyMatcher matcher(connection);
    matcher.SetPatient(patient);
    QList<TAllergyMatch> open = matcher.Match(generic);
    // Caution matches never block printing; only the other matches can refuse the papers.
    open.removeIf([](const TAllergyMatch &m) { return m.Caution; });
    if (open.isEmpty())
        return {};
    TZQuery overrides(&connection);
    overrides.SetSQL(QStringLiteral("select ALLERGYTYPE, GENERIC_ID from ALLERGYOVERRIDES where "
                                    "SCRIPT_ID = :SCRIPT_ID"));
    overrides.ParamByName(QStringLiteral("SCRIPT_ID")).SetValue(scriptID);
    overrides.Open();
    for (overrides.First(); !overrides.Eof(); overrides.Next()) {
        const int type = overrides.Fields(0).AsInteger();
        const int link = overrides.Fields(1).AsInteger();
        // Each stored override removes every match that is the same allergy by type and link; an
        // override that matches nothing removes nothing.
        open.removeIf([&](const TAllergyMatch &m) { return m.SameAllergy(type, link); });
    }
    overrides.Close();
    if (open.isEmpty())
        return {};
    QStringList what;
    for (const TAllergyMatch &match : open)
        what << QStringLiteral("%1 (%2)").arg(match.Allergy, match.Matched);
    return QStringLiteral("The patient is allergic to %1 and no override was confirmed for "
                          "script %2: no label, repeat form or invoice can be printed for it.")
        .arg(what.join(QStringLiteral(", ")))
        .arg(scriptID);
}

} // namespace corvane
