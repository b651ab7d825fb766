/*
 * Builds the general benchmark scenarios on one SQLite connection: opening a first screen, a full
 * scan, appending rows, a macro search and pricing. Each is a pair of lambdas, one through the
 * program's query and data-module classes and one through RawStatement on the connection's raw
 * handle, and the dispense scenarios are appended at the end. Shared state is held by shared_ptr
 * captured in the lambdas, so it lives as long as the returned vector. The apply lambdas capture
 * the connection by reference, so the connection must outlive the scenarios.
 */
#include "Scenarios.h"

#include "DispenseScenario.h"
#include "RawStatement.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/MacroQuery.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "inventory/InventoryTools.h"
#include "inventory/LineItems.h"

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace corvane::bench {

namespace {

const char *const kFirstScreenSQL =
    "select * from SCRIPTS_VIEW where status <> 'R' ORDER BY DISPENSEDATE DESC";
const char *const kScanSQL = "select * from PATIENTS_VIEW LIMIT 100000";
const char *const kSearchPattern = "select * from PATIENTS_VIEW where %CRITERIA order by SURNAME";
// Substituted for %CRITERIA both through the macro query and, as text, into the raw SQL, so both
// sides search for the same rows.
const char *const kSearchCriteria = "(SURNAME like 'MAC%')";
const int kApplyRows = 10000;
const int kPricePairs = 10000;
const char *const kPriceProductSQL =
    "SELECT P.PRODUCT_ID, P.OPTIONS, P.PRICEOUT_1, P.PRICEOUT_2, P.PRICEOUT_3, P.PRICEOUT_4, "
    "P.COSTOFGOODS, P.OVERIDE_PR from productpickerbystore P "
    "WHERE PRODUCT_ID = :PRODUCTID and STORE_ID = :STOREID";
// The same client pricing statement the raw dispense side prepares.
const char *const kPriceClientSQL =
    "Select C.PricePoint, C.HI_VALUE, C.HI_MARKUP, C.LOW_MARKUP, C.MARKUPOPTIONS, C.MINMARKUP, "
    "S.SPECIAL_TYPE, S.SPECIAL_VALUE, S.expiry_date from CCentres C left join specialpricing S "
    "on S.account_id = C.account_id and s.product_id = :productId where C.CLIENT_ID2 = :CLIENT_ID";

// Product and patient pairs spread over the whole database, the same on every run.
std::vector<std::pair<int, QByteArray>> pricePairs(sqlite3 *db)
{
    std::vector<int> products;
    std::vector<QByteArray> patients;
    sqlite3_stmt *stmt = nullptr;
    // There is no ORDER BY here, so the lists follow whatever order SQLite returns the rows in.
    sqlite3_prepare_v2(db, "SELECT PRODUCT_ID FROM STOREHOLDING WHERE STORE_ID = '00'", -1, &stmt,
                       nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        products.push_back(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "SELECT CLIENT_ID2 FROM CCENTRES WHERE CCTYPE = 'P'", -1, &stmt,
                       nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        patients.push_back(
            QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    std::vector<std::pair<int, QByteArray>> pairs;
    // With no products or no patients, no pairs are made and both price sides do nothing.
    if (products.empty() || patients.empty())
        return pairs;
    // Always exactly kPricePairs pairs, with repeats allowed. With 500 products, i = 1 picks
    // product index 7919 % 500 = 419.
    for (std::size_t i = 0; i < std::size_t(kPricePairs); ++i)
        pairs.emplace_back(products[i * 7919 % products.size()],
                           patients[i * 104729 % patients.size()]);
    return pairs;
}

// The two lookups of a price, by hand: prepared once, bound and stepped for every pair.
void rawPriceLookups(RawStatement &product, RawStatement &client,
                     const std::vector<std::pair<int, QByteArray>> &pairs)
{
    for (const auto &[productID, patient] : pairs) {
        // run(1) steps at most one row of each lookup before resetting.
        product.integer(":PRODUCTID", productID).text(":STOREID", "00").run(1);
        client.integer(":productId", productID).text(":CLIENT_ID", patient).run(1);
    }
}

} // namespace

// Reads up to limit rows (all when negative) and every field of an open dataset.
void ReadRows(TDataSet &dataSet, int limit)
{
    std::size_t sink = 0;
    int n = 0;
    // The loop starts with First, and each field adds 1 to the sink when its value is null.
    for (dataSet.First(); !dataSet.Eof() && (limit < 0 || n < limit); dataSet.Next(), ++n)
        for (int f = 0; f < dataSet.FieldCount(); ++f)
            sink += std::size_t(dataSet.Fields(f).Value().isNull());
    g_sink = sink;
}

std::vector<Scenario> makeScenarios(SqliteConnection &connection)
{
    // The connector wraps the caller's connection, so the program's queries and the raw statements
    // share one database handle.
    auto connector = std::make_shared<TZeosLibDataConnector>();
    connector->SetDatabaseObject(&connection);
    sqlite3 *db = connection.handle();
    std::vector<Scenario> scenarios;

    // Every raw side prepares its statements once, as the program keeps its own prepared.
    auto first = std::make_shared<RawStatement>(db, kFirstScreenSQL);
    // The program's screens keep their queries and open them again; so does each ours side.
    auto firstScreen = std::shared_ptr<TZQuery>(
        connector->CreateNewQuery(QString::fromLatin1(kFirstScreenSQL)).release());
    scenarios.push_back({QStringLiteral("open-first-screen"), 21,
                         [firstScreen] {
                             // Opened, read for 50 rows and closed again on every run, so each run
                             // pays for opening it.
                             firstScreen->Open();
                             ReadRows(*firstScreen, 50);
                             firstScreen->Close();
                         },
                         [first] { first->run(50); }});

    auto scan = std::make_shared<RawStatement>(db, kScanSQL);
    scenarios.push_back({QStringLiteral("scan"), 5,
                         [connector] {
                             auto query = connector->CreateNewQuery(QString::fromLatin1(kScanSQL));
                             query->UniDirectional = true; // a scan keeps no rows behind it
                             query->Open();
                             ReadRows(*query, -1);
                         },
                         [scan] { scan->run(); }});

    // Inserting code-list rows, inside an outer transaction that is rolled back so that the
    // database is left as it was.
    auto insert = std::make_shared<RawStatement>(db, "insert into TextLists (LISTTYPE, DETAILS, "
                                                     "IDENTIFIER) values (:LISTTYPE, :DETAILS, "
                                                     ":IDENTIFIER)");
    scenarios.push_back(
        {QStringLiteral("apply"), 7,
         [connector, &connection] {
             // The rows are all appended and posted first and then applied together in one
             // DBApplyUpdates call.
             TUnitOfWork outer(connection); // rolled back: the database is left as it was
             TZQuery query(&connection);
             query.SetSQL(QStringLiteral("select * from TEXTLISTS where 0 = 1"));
             TZUpdateSQL update;
             update.InsertSQL =
                 QStringLiteral("insert into TextLists (LISTTYPE, DETAILS, IDENTIFIER) "
                                "values (:LISTTYPE, :DETAILS, :IDENTIFIER)");
             query.SetUpdateObject(&update);
             query.Open();
             TField &type = query.FieldByName(QStringLiteral("LISTTYPE"));
             TField &details = query.FieldByName(QStringLiteral("DETAILS"));
             TField &identifier = query.FieldByName(QStringLiteral("IDENTIFIER"));
             for (int i = 0; i < kApplyRows; ++i) {
                 query.Append();
                 type.SetValue(QStringLiteral("SC"));
                 details.SetValue(QStringLiteral("BENCH DIRECTION %1").arg(i));
                 identifier.SetValue(QStringLiteral("B%1").arg(i));
                 query.Post();
             }
             connector->DBApplyUpdates(QList<TDataSet *>{&query});
         },
         [insert, &connection] {
             // The inner unit of work is committed while the outer one, left uncommitted, encloses
             // it, the same nesting as the ours side's single outer one around its apply.
             TUnitOfWork outer(connection);
             TUnitOfWork inner(connection);
             for (int i = 0; i < kApplyRows; ++i)
                 insert->text(":LISTTYPE", "SC")
                     .text(":DETAILS", QStringLiteral("BENCH DIRECTION %1").arg(i).toUtf8())
                     .text(":IDENTIFIER", QStringLiteral("B%1").arg(i).toUtf8())
                     .run();
             inner.Commit();
         }});

    QString searchSQL = QString::fromLatin1(kSearchPattern);
    searchSQL.replace(QStringLiteral("%CRITERIA"), QString::fromLatin1(kSearchCriteria));
    auto found = std::make_shared<RawStatement>(db, searchSQL.toUtf8());
    auto patientSearch = std::make_shared<TZMacroQuery>(&connection);
    patientSearch->SetSQL(QString::fromLatin1(kSearchPattern));
    scenarios.push_back({QStringLiteral("search"), 21,
                         [patientSearch] {
                             TZMacroQuery &query = *patientSearch;
                             // The macro is set again on every run before opening.
                             query.MacroByName(QStringLiteral("CRITERIA"))
                                 .SetAsString(QString::fromLatin1(kSearchCriteria));
                             query.Open();
                             ReadRows(query, -1);
                             query.Close();
                         },
                         [found] { found->run(); }});

    // The pack price of a product for a patient, against the same two lookups by hand.
    auto metaData = std::make_shared<TdmMetaData>();
    // The metadata is attached to the connector before the inventory tools are built on it.
    metaData->InitialiseConnection(connector.get());
    auto tools = std::make_shared<TdmInventoryTools>(connector.get(), metaData.get());
    // The pairs are read once at setup, not inside the timed lambdas.
    auto pairs = std::make_shared<std::vector<std::pair<int, QByteArray>>>(pricePairs(db));
    auto product = std::make_shared<RawStatement>(db, kPriceProductSQL);
    auto client = std::make_shared<RawStatement>(db, kPriceClientSQL);
    scenarios.push_back({QStringLiteral("price"), 7,
                         [metaData, tools, pairs] {
                             Currency total;
                             const QString store = QStringLiteral("00");
                             for (const auto &[productID, patient] : *pairs)
                                 total += ProductPackPrice(*tools, QString::fromLatin1(patient),
                                                           store, productID);
                             // The total is stored in the sink so the computed prices are used.
                             g_sink = std::size_t(total.raw());
                         },
                         [product, client, pairs] { rawPriceLookups(*product, *client, *pairs); }});

    // The dispense scenarios open their own connection to the same file through its path.
    addDispenseScenarios(scenarios, connection.path());
    return scenarios;
}

} // namespace corvane::bench
