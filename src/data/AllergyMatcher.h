#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace corvane {

class SqliteConnection;

// How PATIENTINFO records an allergy (INFOTYPE): against a generic (a substance, a
// combination, or a plain allergen without an ATC code such as latex), or against a drug class.
enum TAllergyType {
    atGeneric = 0,
    atClass = 1,
};

// One allergy of a patient.
struct TPatientAllergy
{
    int Type = atGeneric; // PATIENTINFO.INFOTYPE
    int Link = 0;         // PATIENTINFO.INFOLINK: the generic's or the class's key
    QString Name;         // the generic's or the class's name
};

// An allergy of the patient that a generic matches, and what of it matched.
struct TAllergyMatch
{
    int AllergyType = atGeneric;
    int AllergyLink = 0;
    QString Allergy; // "AMOXICILLIN", "PENICILLINS"
    // What matched, in words: "AMOXICILLIN, an ingredient of AMOXICILLIN + CLAVULANIC ACID",
    // "AMOXICILLIN, one of the PENICILLINS".
    QString Matched;
    // A cross-sensitivity (the product falls in a class related to the allergy's): shown and
    // acknowledged, not a stop.
    bool Caution = false;

    bool SameAllergy(int type, int link) const
    {
        return AllergyType == type && AllergyLink == link;
    }
};

// The Yes/No question every path to a script puts for the matches of a product (the brand the
// pharmacist picked); empty when there are none.
QString AllergyQuestion(const QList<TAllergyMatch> &matches, const QString &brand);

// Matches a patient's allergies against generics, the one rule for every screen that dispenses
// or offers products. A generic matches an allergy when it, or any of its ingredients, is the
// allergy's generic or one of that generic's ingredients, or falls in the allergy's class (by
// ATC prefix or as a named member). It draws a caution when it falls in a class related to a
// class of the allergy, or (for an allergy to a substance) in a class of that substance. What
// it reads of generics and classes is kept for the matcher's life.
class TAllergyMatcher
{
public:
    explicit TAllergyMatcher(SqliteConnection &connection);

    // Reads the patient's allergies (none for an empty key), with these two statements.
    void SetPatient(const QString &patientID);
    static const char *AllergiesSQL();
    static const char *NoneKnownSQL();
    const QList<TPatientAllergy> &Allergies() const { return m_allergies; }
    // What the patient's record says about allergies, for a banner: "ALLERGIES: AMOXICILLIN,
    // PENICILLINS", "No known allergies (recorded 02/03/2026 by JB)", or "Allergies not
    // recorded".
    QString StatusText() const;

    // The allergies the generic matches: stops first, then cautions; one entry an allergy.
    QList<TAllergyMatch> Match(int genericID);
    // Whether the generic matches an allergy that stops (no caution counts).
    bool Stops(int genericID);

private:
    struct Generic
    {
        QString Name;
        QList<int> Ingredients;
        QSet<int> Classes;
    };
    const Generic &generic(int id);
    QString className(int classID);
    QSet<int> relatedClasses(const QSet<int> &classes);

    SqliteConnection &m_connection;
    QList<TPatientAllergy> m_allergies;
    QString m_noneRecorded; // when and by whom "no known allergies" was recorded
    QHash<int, Generic> m_generics;
    QHash<int, QString> m_classNames;
    QHash<int, QSet<int>> m_related;
    bool m_classesRead = false;
};

} // namespace corvane
