/*
 * Matches a patient's allergies against generics and words the result for the pharmacist.
 * SetPatient loads the patient's allergies and any "no known allergies" record; Match then checks
 * each allergy against a product's generic and its ingredients. It reads generics through
 * generic() and classes through className(), and both are kept in hash maps for the matcher's
 * life. A direct hit by substance or by class is a stop; failing that, a shared related class is a
 * caution. AllergyQuestion turns the list into question text, and Stops reduces it to one answer.
 */
#include "data/AllergyMatcher.h"

#include "data/Query.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace corvane {

// Matches are sorted into stops and cautions by their Caution flag. With any stop the closing line
// speaks of an override recorded with name and time; with only cautions it asks to dispense all
// the same.
QString AllergyQuestion(const QList<TAllergyMatch> &matches, const QString &brand)
{
    if (matches.isEmpty())
        return {};
    QStringList stops;
    QStringList cautions;
    for (const TAllergyMatch &match : matches) {
        const QString line =
            QStringLiteral("  allergic to %1: %2").arg(match.Allergy, match.Matched);
        (match.Caution ? cautions : stops) << line;
    }
    QString text;
    if (!stops.isEmpty())
        text += QStringLiteral("%1 matches this patient's allergies:\n%2\n\n")
                    .arg(brand, stops.join(QLatin1Char('\n')));
    if (!cautions.isEmpty())
        text += QStringLiteral("Caution - possible cross-sensitivity with this patient's "
                               "allergies:\n%1\n\n")
                    .arg(cautions.join(QLatin1Char('\n')));
    text +=
        stops.isEmpty()
            ? QStringLiteral("Dispense %1 all the same? Your answer is recorded with the script.")
                  .arg(brand)
            : QStringLiteral("Dispense %1 anyway? The override is recorded with the script, "
                             "with your name and the time.")
                  .arg(brand);
    return text;
}

TAllergyMatcher::TAllergyMatcher(SqliteConnection &connection)
    : m_connection(connection)
{}

const char *TAllergyMatcher::AllergiesSQL()
{
    // coalesce picks the name from TEXTLISTS.DETAILS for type 0 and from DRUGCLASSES.NAME for type
    // 1, else empty. Ordering by type, then by that name, lists generic allergies before class
    // ones, alphabetically within each.
    return "select I.INFOTYPE, I.INFOLINK, coalesce(G.DETAILS, C.NAME, '') from PATIENTINFO I\n"
           "left join TEXTLISTS G on I.INFOTYPE = 0 and G.TEXTLIST_ID = I.INFOLINK\n"
           "left join DRUGCLASSES C on I.INFOTYPE = 1 and C.CLASS_ID = I.INFOLINK\n"
           "where I.PATIENT_ID = :PATIENT_ID and I.INFOTYPE in (0, 1)\n"
           "order by I.INFOTYPE, 3";
}

const char *TAllergyMatcher::NoneKnownSQL()
{
    return "select RECORDED, OPERATOR from NOKNOWNALLERGIES where PATIENT_ID = :PATIENT_ID";
}

void TAllergyMatcher::SetPatient(const QString &patientID)
{
    // Both are cleared first, so a blank key, or a patient with no rows, leaves nothing of the
    // previous patient behind.
    m_allergies.clear();
    m_noneRecorded.clear();
    if (patientID.trimmed().isEmpty())
        return;
    TZQuery query(&m_connection);
    query.SetSQL(QString::fromLatin1(AllergiesSQL()));
    query.ParamByName(QStringLiteral("PATIENT_ID")).SetValue(patientID);
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
        m_allergies.append(
            {query.Fields(0).AsInteger(), query.Fields(1).AsInteger(), query.Fields(2).AsString()});
    query.Close();
    query.SetSQL(QString::fromLatin1(NoneKnownSQL()));
    query.ParamByName(QStringLiteral("PATIENT_ID")).SetValue(patientID);
    query.Open();
    // Only the first row counts: the recorded date in the locale's short format, then the
    // operator.
    if (!query.Eof())
        m_noneRecorded =
            QStringLiteral("%1 by %2")
                .arg(QLocale().toString(query.Fields(0).AsDateTime().date(), QLocale::ShortFormat),
                     query.Fields(1).AsString());
    query.Close();
}

QString TAllergyMatcher::StatusText() const
{
    // A listed allergy outranks a "no known allergies" record, so the banner shows allergies when
    // both exist.
    if (!m_allergies.isEmpty()) {
        QStringList names;
        for (const TPatientAllergy &allergy : m_allergies)
            names << allergy.Name;
        return QStringLiteral("ALLERGIES: ") + names.join(QStringLiteral(", "));
    }
    if (!m_noneRecorded.isEmpty())
        return QStringLiteral("No known allergies (recorded %1)").arg(m_noneRecorded);
    return QStringLiteral("Allergies not recorded");
}

const TAllergyMatcher::Generic &TAllergyMatcher::generic(int id)
{
    // Every id read is cached, even one with no rows; an unknown id caches an empty name with no
    // ingredients or classes.
    const auto found = m_generics.constFind(id);
    if (found != m_generics.constEnd())
        return found.value();
    Generic g;
    TZQuery query(&m_connection);
    query.SetSQL(QStringLiteral("select DETAILS from TEXTLISTS where TEXTLIST_ID = :ID"));
    query.ParamByName(QStringLiteral("ID")).SetValue(id);
    query.Open();
    if (!query.Eof())
        g.Name = query.Fields(0).AsString();
    query.Close();
    query.SetSQL(QStringLiteral("select INGREDIENT_ID from GENERICINGREDIENTS where GENERIC_ID = "
                                ":ID order by INGREDIENT_ID"));
    query.ParamByName(QStringLiteral("ID")).SetValue(id);
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
        g.Ingredients.append(query.Fields(0).AsInteger());
    query.Close();
    // The classes it falls in: as a named member, or by its ATC code.
    query.SetSQL(QStringLiteral("select CLASS_ID from DRUGCLASSMEMBERS where GENERIC_ID = :ID\n"
                                "union\n"
                                "select P.CLASS_ID from GENERICATC A join DRUGCLASSPREFIXES P\n"
                                "  on substr(A.ATC_CODE, 1, length(P.ATC_PREFIX)) = P.ATC_PREFIX\n"
                                "where A.GENERIC_ID = :ID"));
    query.ParamByName(QStringLiteral("ID")).SetValue(id);
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
        g.Classes.insert(query.Fields(0).AsInteger());
    query.Close();
    // insert returns an iterator to the stored copy, so the reference returned is the cache's own
    // entry.
    return m_generics.insert(id, g).value();
}

QString TAllergyMatcher::className(int classID)
{
    // The first call loads every class name and the whole relation table at once. Later calls only
    // look up, and an unknown id gives an empty name.
    if (!m_classesRead) {
        m_classesRead = true;
        TZQuery query(&m_connection);
        query.SetSQL(QStringLiteral("select CLASS_ID, NAME from DRUGCLASSES"));
        query.Open();
        for (query.First(); !query.Eof(); query.Next())
            m_classNames.insert(query.Fields(0).AsInteger(), query.Fields(1).AsString());
        query.Close();
        query.SetSQL(QStringLiteral("select CLASS_ID, RELATED_ID from DRUGCLASSRELATED"));
        query.Open();
        for (query.First(); !query.Eof(); query.Next())
            m_related[query.Fields(0).AsInteger()].insert(query.Fields(1).AsInteger());
        query.Close();
    }
    return m_classNames.value(classID);
}

QSet<int> TAllergyMatcher::relatedClasses(const QSet<int> &classes)
{
    className(0); // reads the classes and their relations once
    QSet<int> related;
    // Only one step of relation is followed. The input classes themselves appear only when they
    // are listed as related to one another.
    for (int c : classes)
        related.unite(m_related.value(c));
    return related;
}

QList<TAllergyMatch> TAllergyMatcher::Match(int genericID)
{
    QList<TAllergyMatch> stops;
    QList<TAllergyMatch> cautions;
    // A zero or negative id, or a patient without allergies, gives an empty list without touching
    // the database.
    if (genericID <= 0 || m_allergies.isEmpty())
        return stops;
    // What the product is made of: its generic and that generic's ingredients.
    QList<int> substances{genericID};
    // The generic comes first and each ingredient is added once, so describe() can tell the
    // product itself from its parts.
    for (int ingredient : generic(genericID).Ingredients)
        if (!substances.contains(ingredient))
            substances.append(ingredient);
    const QString productName = generic(genericID).Name;
    const auto describe = [&](int substance) {
        const QString name = generic(substance).Name;
        return substance == genericID
                   ? name
                   : QStringLiteral("%1, an ingredient of %2").arg(name, productName);
    };

    for (const TPatientAllergy &allergy : m_allergies) {
        TAllergyMatch match{allergy.Type, allergy.Link, allergy.Name, QString(), false};
        // The classes the allergy stands for, for the cross-sensitivity caution.
        QSet<int> allergyClasses;
        // For a class allergy, the first substance of the product that falls in the class makes
        // the stop, and the break keeps it to one entry.
        if (allergy.Type == atClass) {
            allergyClasses.insert(allergy.Link);
            for (int substance : substances)
                if (generic(substance).Classes.contains(allergy.Link)) {
                    match.Matched =
                        QStringLiteral("%1, one of the %2").arg(describe(substance), allergy.Name);
                    break;
                }
        } else {
            // The allergy's generic and, for a combination, what it contains.
            QList<int> allergens{allergy.Link};
            // A combination allergy also counts its ingredients. When the hit is one of them
            // rather than the allergy's own generic, "(contained in ...)" names the combination.
            allergens += generic(allergy.Link).Ingredients;
            for (int allergen : allergens)
                allergyClasses.unite(generic(allergen).Classes);
            for (int substance : substances) {
                if (!allergens.contains(substance))
                    continue;
                match.Matched = describe(substance);
                if (allergy.Link != substance)
                    match.Matched += QStringLiteral(" (contained in %1)").arg(allergy.Name);
                break;
            }
        }
        // A stop skips the caution check, so each allergy yields at most one entry.
        if (!match.Matched.isEmpty()) {
            stops.append(match);
            continue;
        }
        // A class related to the allergy's; for an allergy to a substance, also the
        // substance's own classes (allergic to amoxicillin, given another penicillin).
        QSet<int> related = relatedClasses(allergyClasses);
        // A class allergy whose class matched would already have stopped, so only related classes
        // are checked for it. For a generic allergy, its own classes count as well.
        if (allergy.Type == atGeneric)
            related.unite(allergyClasses);
        for (int substance : substances) {
            const QSet<int> shared = generic(substance).Classes & related;
            if (shared.isEmpty())
                continue;
            match.Caution = true;
            match.Matched = QStringLiteral("%1, one of the %2: cross-sensitivity")
                                .arg(describe(substance), className(*shared.cbegin()));
            cautions.append(match);
            break;
        }
    }
    // Stops come before cautions whatever order the allergies were read in.
    return stops + cautions;
}

bool TAllergyMatcher::Stops(int genericID)
{
    // Stops runs the full Match, so it fills the same caches.
    const QList<TAllergyMatch> matches = Match(genericID);
    return std::any_of(matches.cbegin(), matches.cend(),
                       [](const TAllergyMatch &m) { return !m.Caution; });
}

} // namespace corvane
