// Every statement the program's data modules run prepares against the demonstration database:
// each module is built as the program builds it, and every text of every query on the
// connection (what it opens and its update object's statements, every statement of a batch)
// is prepared. A missing table, view or column fails here before any screen runs it.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "dispense/DispenseReports.h"
#include "dispensecore/Dispense.h"
#include "inventory/AppContext.h"
#include "inventory/InventoryTools.h"
#include "inventory/TaxTables.h"
#include "patients/NewEntities.h"
#include "patients/Patients.h"
#include "products/Generics.h"
#include "products/ProductSelectorData.h"
#include "products/ProductWizardData.h"
#include "products/Products.h"

#include <gtest/gtest.h>

#include <set>

using namespace corvane;

namespace {

TEST(StatementsTest, EveryDataModuleStatementPrepares)
{
    corvane::test::TempDataFolder folder;
    const QString path =
        corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("Corvane.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    ASSERT_TRUE(main.ConnectDatabase(QString(), path));
    THVDataConnector *connector = main.DataConnector();

    TdmSettings settings(connector, &main);
    TAppContext context(runtime, meta, main);
    TdmPatients patients(&main);
    TdmNewEntities entities(&main);
    TdmProducts products(&main);
    products.SetStoreFilter(QStringLiteral("00"));
    TdmProductSelector productSelector(connector);
    TdmGenerics generics(&main);
    TdmProductWizard productWizard(&main);
    TdmReportsDispense dispenseReports(connector, QStringLiteral("00"));
    TdmDispense dispense(context);

    SqliteConnection &connection = *main.Connection();
    std::set<QString> modules;
    int prepared = 0;
    for (const TZQuery *query : connection.queries()) {
        for (const QString &text : query->StatementTexts()) {
            if (text.trimmed().isEmpty())
                continue;
            try {
                for (const QByteArray &piece : connection.splitStatements(text.toUtf8())) {
                    connection.releaseStatement(connection.acquireStatement(piece));
                    ++prepared;
                }
            } catch (const std::exception &error) {
                ADD_FAILURE() << query->Name.toStdString() << ": " << error.what();
            }
        }
        modules.insert(query->Name);
    }
    // The queries of each module above are on the connection.
    for (const char *name :
         {"qryTextLists",        "qryTaxCodes",       "qryPatientsBrowse", "qryAllergies",
          "qryPatientsEdit",     "qryProductsBrowse", "qryProductsEdit",   "qryComponents",
          "qryStoreHolding",     "qryProds",          "qryGenerics",       "qryMembers",
          "qryWarnings",         "qryProductsWizard", "qryScripts",        "qryPatients",
          "qryRepeat",           "qryRxInvoice",      "qryDoctors",        "qryDrugDist",
          "qryScriptsBrowse",    "qryScriptsEdit",    "qryValidateRepeat", "qryGenericWarnings",
          "qryAllergyOverrides", "qrySigCodes"})
        EXPECT_TRUE(modules.count(QLatin1String(name))) << name;
    EXPECT_GT(prepared, 20); // the walk reached the modules' statements
}

} // namespace
