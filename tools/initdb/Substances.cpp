/*
 * Reads the built-in substances list and links the 'GE' entries already in TEXTLISTS to
 * ingredients, ATC codes and drug classes. Generics looks up an entry by its DETAILS text with one
 * reused statement and inserts missing ingredient entries. fillKnownSubstances makes two passes
 * over the list: first it adds combination ingredients, then it adds ATC codes and class
 * memberships.
 */
#include "Substances.h"

#include "SqliteHandle.h"

#include <QFile>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvane::initdb {

namespace {

// One data line "name;atc;classes;ingredients", the two list columns separated by '|'; for example
// "X;A01;c1|c2;" gives classes c1 and c2 and no ingredients.
struct Substance
{
    QString name;
    QString atc;
    QStringList classes;
    QStringList ingredients;
};

std::vector<Substance> knownSubstances()
{
    QFile file(QStringLiteral(":/db/substances.csv"));
    if (!file.open(QIODevice::ReadOnly))
        throw InitDbError("missing built-in resource substances.csv");
    std::vector<Substance> substances;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Blank lines and lines starting with '#' are skipped; any other line needs exactly four
        // columns or the whole fill fails.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char(';'));
        if (cols.size() != 4)
            throw InitDbError("substances.csv: bad line " + line.toStdString());
        substances.push_back({cols[0], cols[1], cols[2].split(QLatin1Char('|'), Qt::SkipEmptyParts),
                              cols[3].split(QLatin1Char('|'), Qt::SkipEmptyParts)});
    }
    return substances;
}

class Generics
{
public:
    explicit Generics(Database &db)
        : m_db(db)
        , m_find(db.handle(),
                 "SELECT TEXTLIST_ID FROM TEXTLISTS WHERE LISTTYPE = 'GE' AND DETAILS = ?1")
    {}

    std::optional<std::int64_t> find(const QString &name)
    {
        // At most the first matching row is read, then the statement is reset so the next lookup
        // can bind again.
        m_find.bind(1, name);
        std::optional<std::int64_t> id;
        if (m_find.next())
            id = m_find.columnInt(0);
        m_find.reset();
        return id;
    }

    std::int64_t findOrAdd(const QString &name)
    {
        if (const auto id = find(name))
            return *id;
        // The new entry gets an empty IDENTIFIER first and is then updated to its own id as text,
        // for example id 57 gets '57', because the id is only known after the insert.
        Statement insert(
            m_db.handle(),
            "INSERT INTO TEXTLISTS (LISTTYPE, IDENTIFIER, DETAILS) VALUES ('GE', '', ?1)");
        insert.bind(1, name).run();
        const std::int64_t id = m_db.lastInsertRowId();
        Statement identify(m_db.handle(), "UPDATE TEXTLISTS SET IDENTIFIER = CAST(TEXTLIST_ID AS "
                                          "TEXT) WHERE TEXTLIST_ID = ?1");
        identify.bind(1, id).run();
        return id;
    }

private:
    Database &m_db;
    Statement m_find;
};

} // namespace

void fillKnownSubstances(Database &db)
{
    const std::vector<Substance> substances = knownSubstances();
    Generics generics(db);
    // OR IGNORE lets a row rejected by a constraint be skipped instead of failing, so links
    // already recorded are kept.
    Statement ingredient(db.handle(), "INSERT OR IGNORE INTO GENERICINGREDIENTS (GENERIC_ID, "
                                      "INGREDIENT_ID) VALUES (?1, ?2)");
    // Ingredients first: a combination brings in substances the atc codes then reach.
    for (const Substance &substance : substances) {
        if (substance.ingredients.isEmpty())
            continue;
        const auto combination = generics.find(substance.name);
        // A combination missing from the database is skipped, so its ingredients are not added
        // either.
        if (!combination)
            continue;
        for (const QString &name : substance.ingredients)
            ingredient.bind(1, *combination).bind(2, generics.findOrAdd(name)).run();
    }
    Statement atc(db.handle(),
                  "INSERT OR IGNORE INTO GENERICATC (GENERIC_ID, ATC_CODE) VALUES (?1, ?2)");
    // The class is matched by name; a name with no row in DRUGCLASSES inserts nothing.
    Statement member(db.handle(), "INSERT OR IGNORE INTO DRUGCLASSMEMBERS (CLASS_ID, GENERIC_ID) "
                                  "SELECT CLASS_ID, ?2 FROM DRUGCLASSES WHERE NAME = ?1");
    for (const Substance &substance : substances) {
        // Looked up again after the first pass, so an ingredient that pass added and that has its
        // own line also receives its ATC code and classes.
        const auto id = generics.find(substance.name);
        if (!id)
            continue;
        if (!substance.atc.isEmpty())
            atc.bind(1, *id).bind(2, substance.atc).run();
        for (const QString &name : substance.classes)
            member.bind(1, name).bind(2, *id).run();
    }
}

} // namespace corvane::initdb
