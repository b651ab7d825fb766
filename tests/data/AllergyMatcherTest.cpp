// The allergy matcher over the demo data: what a product's generic matches of a patient's
// allergies (by generic, ingredient, class, cross-sensitivity, or nothing), in the words the
// question uses, and what the banner says of the patient's record.
#include "common/TestDatabase.h"

#include "data/AllergyMatcher.h"
#include "data/Connection.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

class AllergyMatcherTest : public ::testing::Test
{
protected:
    AllergyMatcherTest() { connection.open(path); }

    int genericOf(const char *brand)
    {
        return SqlFile(path)
            .text(QStringLiteral("SELECT GENERIC_ID FROM PRODUCTS WHERE BRAND = '%1' LIMIT 1")
                      .arg(QLatin1String(brand)))
            .toInt();
    }

    corvane::test::TempDataFolder folder;
    QString path = corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqliteConnection connection;
};

// Demo allergies: 1001A amoxicillin and aspirin; 1015A the penicillins; 1003A codeine with
// paracetamol; 1004A cefalexin; 1014A the sulfonamides and latex; 1007A the opioids; 1018A the
// NSAIDs; 1010A no known allergies.
TEST_F(AllergyMatcherTest, PicksAgainstAllergies)
{
    const struct
    {
        const char *patient;
        const char *brand;
        const char *expected; // "allergy: what matched", "caution ...", or empty
    } cases[] = {
        {"1001A", "AMOXIL", "AMOXICILLIN: AMOXICILLIN"},
        {"1001A", "AUGMENTIN DUO",
         "AMOXICILLIN: AMOXICILLIN, an ingredient of AMOXICILLIN + CLAVULANIC ACID"},
        {"1015A", "AMOXIL", "PENICILLINS: AMOXICILLIN, one of the PENICILLINS"},
        {"1015A", "CLAVULIN", "PENICILLINS: AMOXICILLIN + CLAVULANIC ACID, one of the PENICILLINS"},
        {"1018A", "CARTIA", "NSAIDS: ASPIRIN, one of the NSAIDS"},
        {"1007A", "PANADEINE FORTE", "OPIOIDS: CODEINE + PARACETAMOL, one of the OPIOIDS"},
        {"1003A", "PANADOL",
         "CODEINE + PARACETAMOL: PARACETAMOL (contained in CODEINE + "
         "PARACETAMOL)"},
        {"1015A", "KEFLEX",
         "caution PENICILLINS: CEFALEXIN, one of the CEPHALOSPORINS: cross-sensitivity"},
        {"1004A", "AMOXIL",
         "caution CEFALEXIN: AMOXICILLIN, one of the PENICILLINS: cross-sensitivity"},
        {"1001A", "NUROFEN", "caution ASPIRIN: IBUPROFEN, one of the NSAIDS: cross-sensitivity"},
        {"1014A", "ALPRIM", ""}, // trimethoprim is no sulfonamide
        {"1001A", "LIPITOR", ""},
        {"1010A", "AMOXIL", ""},
    };
    TAllergyMatcher matcher(connection);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.patient) + " " + c.brand);
        matcher.SetPatient(QLatin1String(c.patient));
        const int generic = genericOf(c.brand);
        ASSERT_GT(generic, 0);
        const QList<TAllergyMatch> matches = matcher.Match(generic);
        QString got;
        if (!matches.isEmpty())
            got = (matches.first().Caution ? QStringLiteral("caution ") : QString()) +
                  matches.first().Allergy + QStringLiteral(": ") + matches.first().Matched;
        EXPECT_EQ(got, QLatin1String(c.expected));
        EXPECT_EQ(matcher.Stops(generic), !matches.isEmpty() && !matches.first().Caution);
        if (!matches.isEmpty()) {
            const QString question = AllergyQuestion(matches, QLatin1String(c.brand));
            EXPECT_TRUE(question.contains(matches.first().Matched)) << question.toStdString();
            EXPECT_TRUE(question.contains(QLatin1String(c.brand))) << question.toStdString();
        }
    }
}

TEST_F(AllergyMatcherTest, BannerSaysWhatTheRecordSays)
{
    TAllergyMatcher matcher(connection);
    matcher.SetPatient(QStringLiteral("1001A"));
    EXPECT_EQ(matcher.StatusText(), QStringLiteral("ALLERGIES: AMOXICILLIN, ASPIRIN"));
    matcher.SetPatient(QStringLiteral("1010A"));
    EXPECT_TRUE(matcher.StatusText().startsWith(QLatin1String("No known allergies (recorded ")))
        << matcher.StatusText().toStdString();
    EXPECT_TRUE(matcher.StatusText().endsWith(QLatin1String(" by DEMO)")));
    matcher.SetPatient(QStringLiteral("1017A"));
    EXPECT_EQ(matcher.StatusText(), QStringLiteral("Allergies not recorded"));

    // An allergy recorded clears "no known allergies", whoever writes it.
    SqlFile(path).exec(QStringLiteral(
        "INSERT INTO PATIENTINFO (PATIENT_ID, INFOTYPE, INFOLINK) VALUES ('1010A', 1, 1)"));
    matcher.SetPatient(QStringLiteral("1010A"));
    EXPECT_EQ(matcher.StatusText(), QStringLiteral("ALLERGIES: PENICILLINS"));
    EXPECT_EQ(SqlFile(path).integer(QStringLiteral(
                  "SELECT count(*) FROM NOKNOWNALLERGIES WHERE PATIENT_ID = '1010A'")),
              0);
}

} // namespace
