// The allergy stop over the demo data: picks against allergies (by generic, ingredient, class,
// cross-sensitivity, none) on every path to a script — a new script, an edit that changes the
// product, an own repeat, an outside repeat — and no paper of a stopped script from any command.
#include "common/ContextFixture.h"

#include "data/AllergyMatcher.h"
#include "data/Connection.h"
#include "data/LookupTools.h"
#include "dispensecore/Dispense.h"
#include "dispensecore/LabelBlock.h"
#include "dispensecore/ReportModules.h"
#include "dispensecore/ScriptService.h"
#include "initdb/DatabaseBuilder.h"
#include "inventory/PricePoints.h"
#include "platform/AppFolders.h"
#include "reportengine/ReportPages.h"
#include "utils/Exceptions.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

enum class Expect { Nothing, Stop, Caution };

class AllergyStopTest : public corvane::test::PricingFixture
{
protected:
    AllergyStopTest()
        : dispense(*context)
        , service(dispense)
    {}

    int product(const char *brand)
    {
        return stored(QStringLiteral("SELECT PRODUCT_ID FROM PRODUCTS WHERE BRAND = '%1' ORDER BY "
                                     "PRODUCT_ID LIMIT 1")
                          .arg(QLatin1String(brand)))
            .toInt();
    }
    TProductRequest picked(const QString &patient, int productID)
    {
        TProductRequest request;
        request.ProductID = productID;
        request.Store = QStringLiteral("00");
        request.ClientID = patient;
        EXPECT_TRUE(SetProductRequest(main.Lookups(), request, QStringLiteral("Dispense")));
        return request;
    }
    // Saves the open script with every question answered Yes; its key.
    int saveAnswered()
    {
        dispense.qryScriptsEdit.FieldByName(QStringLiteral("DIRECTIONS"))
            .SetValue(QStringLiteral("1 TDS"));
        prescribe();
        service.ConfirmPendingAllergies();
        const int key = service.Save();
        dispense.qryScriptsEdit.Close();
        return key;
    }
    // A new script's prescriber (a saved script and its repeats keep theirs).
    void prescribe()
    {
        if (dispense.qryScriptsEdit.State() == TDataSetState::dsInsert)
            dispense.SetDoctor(QStringLiteral("0101"));
    }
    int dispenseNew(const QString &patient, int productID, int repeats = 0)
    {
        service.StartNewScript(patient);
        service.TakeProduct(service.CheckProduct(picked(patient, productID)));
        dispense.qryScriptsEdit.FieldByName(QStringLiteral("REPEATS")).SetValue(repeats);
        return saveAnswered();
    }

    static Expect kindOf(const QList<TAllergyMatch> &matches)
    {
        if (matches.isEmpty())
            return Expect::Nothing;
        return matches.first().Caution ? Expect::Caution : Expect::Stop;
    }

    TdmDispense dispense;
    TScriptService service;
};

// Demo allergies: 1001A amoxicillin and aspirin; 1015A the penicillins; 1003A codeine with
// paracetamol; 1004A cefalexin; 1014A the sulfonamides and latex; 1007A the opioids; 1018A the
// NSAIDs; 1010A no known allergies.
TEST_F(AllergyStopTest, PicksAgainstAllergiesOnEveryPath)
{
    const struct
    {
        const char *what;
        const char *patient;
        const char *brand;
        Expect expect;
        const char *matched; // part of what the question names
    } cases[] = {
        {"generic", "1001A", "AMOXIL", Expect::Stop, "AMOXICILLIN"},
        {"ingredient", "1001A", "AUGMENTIN DUO", Expect::Stop,
         "AMOXICILLIN, an ingredient of AMOXICILLIN + CLAVULANIC ACID"},
        {"class by ATC code", "1015A", "AMOXIL", Expect::Stop,
         "AMOXICILLIN, one of the PENICILLINS"},
        {"class through an ingredient", "1015A", "CLAVULIN", Expect::Stop,
         "one of the PENICILLINS"},
        {"class by named member", "1018A", "CARTIA", Expect::Stop, "ASPIRIN, one of the NSAIDS"},
        {"class of a combination", "1007A", "PANADEINE FORTE", Expect::Stop,
         "CODEINE + PARACETAMOL, one of the OPIOIDS"},
        {"what an allergic combination contains", "1003A", "PANADOL", Expect::Stop,
         "PARACETAMOL (contained in CODEINE + PARACETAMOL)"},
        {"cross-sensitivity of a related class", "1015A", "KEFLEX", Expect::Caution,
         "CEFALEXIN, one of the CEPHALOSPORINS"},
        {"cross-sensitivity of a substance", "1004A", "AMOXIL", Expect::Caution,
         "AMOXICILLIN, one of the PENICILLINS"},
        {"same class as the allergen", "1001A", "NUROFEN", Expect::Caution,
         "IBUPROFEN, one of the NSAIDS"},
        {"not a sulfonamide", "1014A", "ALPRIM", Expect::Nothing, ""},
        {"nothing in common", "1001A", "LIPITOR", Expect::Nothing, ""},
        {"no known allergies", "1010A", "AMOXIL", Expect::Nothing, ""},
    };
    const int harmless = product("LIPITOR");
    for (const auto &c : cases) {
        const QString patient = QLatin1String(c.patient);
        const int productID = product(c.brand);
        ASSERT_GT(productID, 0) << c.brand;
        const auto check = [&](const char *path, const QList<TAllergyMatch> &matches) {
            SCOPED_TRACE(std::string(c.what) + " / " + path);
            EXPECT_EQ(kindOf(matches), c.expect);
            if (c.expect != Expect::Nothing) {
                const QString question = AllergyQuestion(matches, QLatin1String(c.brand));
                EXPECT_TRUE(question.contains(QLatin1String(c.matched))) << question.toStdString();
                EXPECT_TRUE(question.contains(matches.first().Allergy)) << question.toStdString();
            }
        };

        // A new script: asked when the product is picked; nothing taken yet.
        service.StartNewScript(patient);
        const TProductDecision decision = service.CheckProduct(picked(patient, productID));
        check("new script", decision.Allergies);
        EXPECT_TRUE(dispense.qryScriptsEdit.FieldByName(QStringLiteral("PRODUCT_ID")).IsNull());
        service.Drop();

        // An edit of a saved script that changes its product.
        const int saved = dispenseNew(patient, harmless);
        ASSERT_TRUE(service.OpenScript(saved));
        check("edit", service.CheckProduct(picked(patient, productID)).Allergies);
        service.Drop();

        // An outside repeat: a new script marked so, its product picked the same way.
        service.StartNewScript(patient);
        TDataSet &edit = dispense.qryScriptsEdit;
        edit.FieldByName(QStringLiteral("OPTIONS"))
            .SetValue(edit.FieldByName(QStringLiteral("OPTIONS")).AsInteger() |
                      (1 << soOutsideRepeat));
        check("outside repeat", service.CheckProduct(picked(patient, productID)).Allergies);
        service.Drop();

        // An own repeat brings its product without a pick: the question comes before its save,
        // even though the first dispensing was answered.
        const int first = dispenseNew(patient, productID, 2);
        const int repeat =
            stored(
                QStringLiteral("SELECT NEXTREPEAT_ID FROM SCRIPTS WHERE SCRIPT_ID = %1").arg(first))
                .toInt();
        service.StageRepeat(repeat);
        check("own repeat", dispense.PendingAllergies());
        EXPECT_EQ(service.PendingAllergyQuestion().isEmpty(), c.expect == Expect::Nothing);
        service.Drop();
    }
}

// No label, repeat form or invoice for a script whose stop was never answered, by any command;
// once the override is recorded, they print.
TEST_F(AllergyStopTest, StoppedScriptHasNoPapersFromAnyCommand)
{
    // Written as an older workstation or a direct edit could: no override with it.
    service.StartNewScript(QStringLiteral("1015A"));
    service.TakeProduct({picked(QStringLiteral("1015A"), product("AUGMENTIN DUO")), {}});
    dispense.qryScriptsEdit.FieldByName(QStringLiteral("DIRECTIONS")).SetValue(QStringLiteral("1"));
    prescribe();
    const int key = service.Save();
    dispense.qryScriptsEdit.Close();
    EXPECT_EQ(
        stored(
            QStringLiteral("SELECT count(*) FROM ALLERGYOVERRIDES WHERE SCRIPT_ID = %1").arg(key)),
        QStringLiteral("0"));

    const QString refusal = service.LabelRefusal(key);
    EXPECT_TRUE(refusal.contains(QLatin1String("PENICILLINS"))) << refusal.toStdString();
    EXPECT_EQ(AllergyLabelRefusal(*main.Connection(), key), refusal);

    // The reports page and corvane-report run the page's reports through the same data.
    initdb::layOutReports(platform::reportsFolder());
    RegisterReportModules();
    const QString pdf = folder.filePath(QStringLiteral("refused.pdf"));
    for (const char *name :
         {"Script Label", "Script Label (Multi-part)", "Script Repeat", "Script Invoice"}) {
        SCOPED_TRACE(name);
        QObject owner;
        THeadlessReport report = FindRegisteredReport(QLatin1String(name), &owner,
                                                      main.DataConnector(), QStringLiteral("00"));
        ASSERT_NE(report.Item, nullptr);
        try {
            RunReportToPdf(report, {{QStringLiteral("RxScript"), QString::number(key)}}, pdf);
            ADD_FAILURE() << "printed";
        } catch (const std::exception &error) {
            const auto *own = dynamic_cast<const Exception *>(&error);
            const QString message = own ? own->message() : QString::fromUtf8(error.what());
            EXPECT_TRUE(message.contains(refusal)) << message.toStdString();
        }
        EXPECT_FALSE(QFile::exists(pdf));
    }

    // Answered now, on reopening: the script prints.
    ASSERT_TRUE(service.OpenScript(key));
    EXPECT_FALSE(service.PendingAllergyQuestion().isEmpty());
    service.ConfirmPendingAllergies();
    service.Save();
    EXPECT_EQ(service.LabelRefusal(key), QString());
    QObject owner;
    THeadlessReport label = FindRegisteredReport(QStringLiteral("Script Label"), &owner,
                                                 main.DataConnector(), QStringLiteral("00"));
    EXPECT_GE(RunReportToPdf(label, {{QStringLiteral("RxScript"), QString::number(key)}}, pdf), 1);
}

} // namespace
