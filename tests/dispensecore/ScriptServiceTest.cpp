// The dispensing steps as the screens take them, without a screen: the allergy stop on taking a
// product, saving, the label block every path to a label meets, and cancelling from the list.
#include "common/ContextFixture.h"

#include "data/LookupTools.h"
#include "data/Query.h"
#include "dispensecore/Dispense.h"
#include "dispensecore/PackCheck.h"
#include "dispensecore/ScriptService.h"
#include "initdb/DatabaseBuilder.h"
#include "inventory/PricePoints.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

class ScriptServiceTest : public corvane::test::PricingFixture
{
protected:
    ScriptServiceTest()
        : dispense(*context)
        , service(dispense)
    {}

    int product(const char *brand, const char *strength)
    {
        return stored(QStringLiteral("SELECT PRODUCT_ID FROM PRODUCTS WHERE BRAND = '%1' AND "
                                     "DOSE_STRENGTH LIKE '%2%' ORDER BY PRODUCT_ID LIMIT 1")
                          .arg(QLatin1String(brand), QLatin1String(strength)))
            .toInt();
    }
    TProductRequest picked(const char *patient, int productID)
    {
        TProductRequest request;
        request.ProductID = productID;
        request.Store = QStringLiteral("00");
        request.ClientID = QLatin1String(patient);
        EXPECT_TRUE(SetProductRequest(main.Lookups(), request, QStringLiteral("Dispense")));
        return request;
    }
    // A new script of the patient with the product, every allergy answered Yes; its key.
    int dispenseNew(const char *patient, int productID)
    {
        service.StartNewScript(QLatin1String(patient));
        service.TakeProduct(service.CheckProduct(picked(patient, productID)));
        dispense.qryScriptsEdit.FieldByName(QStringLiteral("DIRECTIONS"))
            .SetValue(QStringLiteral("1 TDS"));
        dispense.SetDoctor(QStringLiteral("0101"));
        const int key = service.Save();
        dispense.qryScriptsEdit.Close();
        return key;
    }

    TdmDispense dispense;
    TScriptService service;
};

} // namespace

// John Smith (1001A) is allergic to amoxicillin: the decision names the allergy and the product
// before anything is taken, and the override answered Yes is saved with the script.
TEST_F(ScriptServiceTest, AllergyDecisionComesBeforeTheProductIsTaken)
{
    const int amoxil = product("AMOXIL", "500");
    const int lipitor =
        stored("SELECT PRODUCT_ID FROM PRODUCTS WHERE BRAND = 'LIPITOR' LIMIT 1").toInt();
    service.StartNewScript(QStringLiteral("1001A"));
    EXPECT_FALSE(service.CheckProduct(picked("1001A", lipitor)).NeedsAnswer());

    const TProductDecision decision = service.CheckProduct(picked("1001A", amoxil));
    ASSERT_TRUE(decision.NeedsAnswer());
    EXPECT_TRUE(decision.Question().contains(QStringLiteral("allergic to AMOXICILLIN")));
    EXPECT_TRUE(decision.Question().contains(QStringLiteral("AMOXIL")));
    // Asking took nothing.
    EXPECT_TRUE(dispense.qryScriptsEdit.FieldByName(QStringLiteral("PRODUCT_ID")).IsNull());

    service.TakeProduct(decision);
    EXPECT_TRUE(dispense.UnconfirmedAllergies().isEmpty());
    dispense.qryScriptsEdit.FieldByName(QStringLiteral("DIRECTIONS")).SetValue(QStringLiteral("1"));
    dispense.SetDoctor(QStringLiteral("0101"));
    const int key = service.Save();
    EXPECT_EQ(
        stored(
            QStringLiteral("SELECT count(*) FROM ALLERGYOVERRIDES WHERE SCRIPT_ID = %1").arg(key)),
        QStringLiteral("1"));
}

TEST_F(ScriptServiceTest, SaveRefusedKeepsTheEditsAndDropWritesNothing)
{
    const QString before = stored("SELECT count(*) FROM SCRIPTS");
    service.StartNewScript(QStringLiteral("1004A"));
    try {
        service.Save();
        ADD_FAILURE() << "saved without a product";
    } catch (const EInvalidValue &refused) {
        // The product is asked for first, in plain words.
        EXPECT_EQ(refused.message(),
                  QStringLiteral("Choose a product first: press F4 in the Product field."));
    }
    EXPECT_TRUE(service.IsModified());
    service.Drop();
    EXPECT_FALSE(service.IsModified());
    EXPECT_EQ(stored("SELECT count(*) FROM SCRIPTS"), before);
    EXPECT_THROW(service.StartNewScript(QStringLiteral("  ")), EInvalidValue);
}

// One label block for the list, the question after a save and the dialog.
TEST_F(ScriptServiceTest, LabelBlockOfASavedScript)
{
    const int amoxil = product("AMOXIL", "500");
    const int plain = dispenseNew("1004A", amoxil);
    EXPECT_EQ(service.LabelRefusal(plain), QString());

    // Held.
    ASSERT_EQ(SqlFile(path).exec(QStringLiteral("UPDATE SCRIPTS SET OPTIONS = OPTIONS | 1 WHERE "
                                                "SCRIPT_ID = %1")
                                     .arg(plain)),
              0);
    EXPECT_TRUE(service.LabelRefusal(plain).contains(QStringLiteral("held")));

    // Allergic, with the override saved: labelled; the override lost: refused, naming it.
    const int overridden = dispenseNew("1001A", amoxil);
    EXPECT_EQ(service.LabelRefusal(overridden), QString());
    ASSERT_EQ(
        SqlFile(path).exec(
            QStringLiteral("DELETE FROM ALLERGYOVERRIDES WHERE SCRIPT_ID = %1").arg(overridden)),
        0);
    EXPECT_TRUE(service.LabelRefusal(overridden).contains(QStringLiteral("AMOXICILLIN")));

    EXPECT_EQ(service.LabelRefusal(999999), QStringLiteral("Script number not found."));
}

TEST_F(ScriptServiceTest, CancelFromTheListOnlyAnActiveScript)
{
    const int key = dispenseNew("1004A", product("AMOXIL", "500"));
    dispense.ShowScript(key);
    service.CancelListedScript();
    EXPECT_EQ(stored(QStringLiteral("SELECT STATUS FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(key)),
              QStringLiteral("C"));
    dispense.ShowScript(key);
    EXPECT_THROW(service.CancelListedScript(), EInvalidValue);
}

// The pack taken from the shelf checked against the script's product: the right pack passes
// with its batch; another strength is stopped with both named; an expired pack, a code of no
// product and typing that is no code are stopped with the reason. The demonstration pharmacy
// asks for the check (the tests' copies of it do not).
TEST_F(ScriptServiceTest, ThePackScannedIsCheckedAgainstTheScriptsProduct)
{
    const QString pair = stored(
        "SELECT A.PRODUCT_ID || ' ' || B.PRODUCT_ID FROM PRODUCTS A JOIN PRODUCTS B ON B.BRAND = "
        "A.BRAND AND B.DOSE_STRENGTH <> A.DOSE_STRENGTH AND B.PRODUCT_ID > A.PRODUCT_ID "
        "ORDER BY A.PRODUCT_ID LIMIT 1");
    const int right = pair.section(QLatin1Char(' '), 0, 0).toInt();
    const int other = pair.section(QLatin1Char(' '), 1, 1).toInt();
    ASSERT_GT(other, 0);
    const auto apn = [&](int id) {
        return stored(QStringLiteral("SELECT APN FROM PRODUCTS WHERE PRODUCT_ID = %1").arg(id));
    };
    const QString pack = QStringLiteral("(01)0") + apn(right) + QStringLiteral("(17)%1(10)AB12");
    const QDate today(2026, 12, 14);
    struct Case
    {
        QString scanned;
        TPackCheck::Outcome outcome;
        QStringList said;
    };
    const Case cases[] = {
        {apn(right), TPackCheck::Right, {}},
        {pack.arg(QStringLiteral("270630")), TPackCheck::Right, {}},
        {apn(other),
         TPackCheck::WrongPack,
         {QStringLiteral("Wrong pack"), PackProductName(main.Lookups(), other),
          PackProductName(main.Lookups(), right)}},
        {pack.arg(QStringLiteral("261130")), TPackCheck::WrongPack, {QStringLiteral("expired on")}},
        {QStringLiteral("2000000000008"), TPackCheck::WrongPack, {QStringLiteral("No product")}},
        {QStringLiteral("AMOXIL"), TPackCheck::WrongPack, {QStringLiteral("not a pack's code")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scanned.toStdString());
        const TPackCheck check = CheckPackForScript(main.Lookups(), right, c.scanned, today);
        EXPECT_EQ(check.outcome, c.outcome);
        for (const QString &words : c.said)
            EXPECT_TRUE(check.message.contains(words)) << check.message.toStdString();
    }
    EXPECT_EQ(CheckPackForScript(main.Lookups(), right, pack.arg(QStringLiteral("270630")), today)
                  .pack.batch,
              QStringLiteral("AB12"));
    EXPECT_NE(PackProductName(main.Lookups(), other), PackProductName(main.Lookups(), right));

    EXPECT_FALSE(dispense.PackCheckWanted());
    const QString demo = corvane::test::makeDatabase(folder.filePath(QStringLiteral("fresh.db3")),
                                                     initdb::Content::Demo);
    EXPECT_EQ(SqlFile(demo).text(
                  QStringLiteral("SELECT META_VALUE FROM ZENTRO_META WHERE META_ID = 1005")),
              QStringLiteral("1"));
}
