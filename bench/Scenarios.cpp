#include "Scenarios.h"

#include "DispenseScenario.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/MacroQuery.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "inventory/InventoryTools.h"
#include "inventory/LineItems.h"
#include "products/ProductSelectorData.h"

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace corvane::bench {

namespace {

const char *const kFirstScreenSQL =
    "select * from SCRIPTS_VIEW where status <> 'R' ORDER BY DISPENSEDATE DESC";
const char *const kScanSQL = "select * from PATIENTS_VIEW LIMIT 100000";
const char *const kSearchPattern = "select * from PATIENTS_VIEW where %CRITERIA order by SURNAME";
const char *const kSearchCriteria = "(SURNAME like 'MAC%')";
const int kApplyRows = 10000;
const int kPricePairs = 10000;
const char *const kPriceProductSQL =
    "SELECT P.PRODUCT_ID, P.OPTIONS, P.PRICEOUT_1, P.PRICEOUT_2, P.PRICEOUT_3, P.PRICEOUT_4, "
    "P.COSTOFGOODS, P.OVERIDE_PR from productpickerbystore P "
    "WHERE PRODUCT_ID = :PRODUCTID and STORE_ID = :STOREID";
const char *const kPriceClientSQL =
    "Select C.PricePoint, C.HI_VALUE, C.HI_MARKUP, C.LOW_MARKUP, C.MARKUPOPTIONS, C.MINMARKUP, "
    "S.SPECIAL_TYPE, S.SPECIAL_VALUE, S.expiry_date from CCentres C left join specialpricing S "
    "on S.account_id = C.account_id and s.product_id = :productId where C.CLIENT_ID2 = :CLIENT_ID";

// Keeps the compiler from dropping reads whose results nobody uses.
volatile std::size_t g_sink = 0;

// What a caller of the raw API does with every column it reads.
void touchColumns(sqlite3_stmt *stmt, std::size_t &sink)
{
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
            sink += std::size_t(sqlite3_column_int64(stmt, c));
            break;
        case SQLITE_FLOAT:
            sink += std::size_t(sqlite3_column_double(stmt, c));
            break;
        case SQLITE_NULL:
            break;
        default:
            sink += std::size_t(sqlite3_column_bytes(stmt, c)) +
                    (sqlite3_column_text(stmt, c) != nullptr);
            break;
        }
    }
}

// Reads up to limit rows (all when negative) of a statement with the raw API.
void rawRead(sqlite3 *db, const QByteArray &sql, int limit)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw EZSQLException(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_errcode(db));
    std::size_t sink = 0;
    for (int n = 0; limit < 0 || n < limit; ++n) {
        if (sqlite3_step(stmt) != SQLITE_ROW)
            break;
        touchColumns(stmt, sink);
    }
    sqlite3_finalize(stmt);
    g_sink = sink;
}

// Reads up to limit rows (all when negative) and every field of an open dataset.
void oursRead(TDataSet &dataSet, int limit)
{
    std::size_t sink = 0;
    int n = 0;
    for (dataSet.First(); !dataSet.Eof() && (limit < 0 || n < limit); dataSet.Next(), ++n)
        for (int f = 0; f < dataSet.FieldCount(); ++f)
            sink += std::size_t(dataSet.Fields(f).Value().isNull());
    g_sink = sink;
}

// Product and patient pairs spread over the whole database, the same on every run.
std::vector<std::pair<int, QByteArray>> pricePairs(sqlite3 *db)
{
    std::vector<int> products;
    std::vector<QByteArray> patients;
    sqlite3_stmt *stmt = nullptr;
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
    if (products.empty() || patients.empty())
        return pairs;
    for (std::size_t i = 0; i < std::size_t(kPricePairs); ++i)
        pairs.emplace_back(products[i * 7919 % products.size()],
                           patients[i * 104729 % patients.size()]);
    return pairs;
}

// The two lookups of a price, by hand: prepared once, bound and stepped for every pair.
void rawPriceLookups(sqlite3 *db, const std::vector<std::pair<int, QByteArray>> &pairs)
{
    sqlite3_stmt *product = nullptr, *client = nullptr;
    sqlite3_prepare_v2(db, kPriceProductSQL, -1, &product, nullptr);
    sqlite3_prepare_v2(db, kPriceClientSQL, -1, &client, nullptr);
    std::size_t sink = 0;
    for (const auto &[productID, patient] : pairs) {
        sqlite3_bind_int(product, 1, productID);
        sqlite3_bind_text(product, 2, "00", 2, SQLITE_STATIC);
        if (sqlite3_step(product) == SQLITE_ROW)
            touchColumns(product, sink);
        sqlite3_reset(product);
        sqlite3_bind_int(client, 1, productID);
        sqlite3_bind_text(client, 2, patient.constData(), int(patient.size()), SQLITE_STATIC);
        if (sqlite3_step(client) == SQLITE_ROW)
            touchColumns(client, sink);
        sqlite3_reset(client);
    }
    sqlite3_finalize(product);
    sqlite3_finalize(client);
    g_sink = sink;
}

// The two letters that most brands begin with.
QString commonBrandStart(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "select upper(substr(BRAND, 1, 2)) from PRODUCTS group by 1 "
                       "order by count(*) desc limit 1",
                       -1, &stmt, nullptr);
    QString start = QStringLiteral("PA");
    if (sqlite3_step(stmt) == SQLITE_ROW)
        start = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return start;
}

} // namespace

std::vector<Scenario> makeScenarios(SqliteConnection &connection)
{
    auto connector = std::make_shared<TZeosLibDataConnector>();
    connector->SetDatabaseObject(&connection);
    sqlite3 *db = connection.handle();
    std::vector<Scenario> scenarios;

    scenarios.push_back({QStringLiteral("open-first-screen"), 21,
                         [connector] {
                             auto query =
                                 connector->CreateNewQuery(QString::fromLatin1(kFirstScreenSQL));
                             query->Open();
                             oursRead(*query, 50);
                         },
                         [db] { rawRead(db, kFirstScreenSQL, 50); }});

    scenarios.push_back({QStringLiteral("scan"), 5,
                         [connector] {
                             auto query = connector->CreateNewQuery(QString::fromLatin1(kScanSQL));
                             query->UniDirectional = true; // a scan keeps no rows behind it
                             query->Open();
                             oursRead(*query, -1);
                         },
                         [db] { rawRead(db, kScanSQL, -1); }});

    // Inserting code-list rows, inside an outer transaction that is rolled back so that the
    // database is left as it was.
    scenarios.push_back(
        {QStringLiteral("apply"), 7,
         [connector, &connection] {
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
         [db, &connection] {
             TUnitOfWork outer(connection);
             TUnitOfWork inner(connection);
             sqlite3_stmt *stmt = nullptr;
             sqlite3_prepare_v2(db,
                                "insert into TextLists (LISTTYPE, DETAILS, IDENTIFIER) "
                                "values (:LISTTYPE, :DETAILS, :IDENTIFIER)",
                                -1, &stmt, nullptr);
             for (int i = 0; i < kApplyRows; ++i) {
                 const QByteArray details = QStringLiteral("BENCH DIRECTION %1").arg(i).toUtf8();
                 const QByteArray identifier = QStringLiteral("B%1").arg(i).toUtf8();
                 sqlite3_bind_text(stmt, 1, "SC", 2, SQLITE_STATIC);
                 sqlite3_bind_text(stmt, 2, details.constData(), int(details.size()),
                                   SQLITE_TRANSIENT);
                 sqlite3_bind_text(stmt, 3, identifier.constData(), int(identifier.size()),
                                   SQLITE_TRANSIENT);
                 if (sqlite3_step(stmt) != SQLITE_DONE)
                     throw EZSQLException(QString::fromUtf8(sqlite3_errmsg(db)),
                                          sqlite3_errcode(db));
                 sqlite3_reset(stmt);
             }
             sqlite3_finalize(stmt);
             inner.Commit();
         }});

    scenarios.push_back({QStringLiteral("search"), 21,
                         [&connection] {
                             TZMacroQuery query(&connection);
                             query.SetSQL(QString::fromLatin1(kSearchPattern));
                             query.MacroByName(QStringLiteral("CRITERIA"))
                                 .SetAsString(QString::fromLatin1(kSearchCriteria));
                             query.Open();
                             oursRead(query, -1);
                         },
                         [db] {
                             QString sql = QString::fromLatin1(kSearchPattern);
                             sql.replace(QStringLiteral("%CRITERIA"),
                                         QString::fromLatin1(kSearchCriteria));
                             rawRead(db, sql.toUtf8(), -1);
                         }});

    // The pack price of a product for a patient, against the same two lookups by hand.
    auto metaData = std::make_shared<TdmMetaData>();
    metaData->InitialiseConnection(connector.get());
    auto tools = std::make_shared<TdmInventoryTools>(connector.get(), metaData.get());
    auto pairs = std::make_shared<std::vector<std::pair<int, QByteArray>>>(pricePairs(db));
    scenarios.push_back({QStringLiteral("price"), 7,
                         [metaData, tools, pairs] {
                             Currency total;
                             const QString store = QStringLiteral("00");
                             for (const auto &[productID, patient] : *pairs)
                                 total += ProductPackPrice(*tools, QString::fromLatin1(patient),
                                                           store, productID);
                             g_sink = std::size_t(total.raw());
                         },
                         [db, pairs] { rawPriceLookups(db, *pairs); }});

    // The product selector's search for the most common two-letter brand start, first screen,
    // against its statement as it runs, by hand.
    auto selector = std::make_shared<TdmProductSelector>(connector.get());
    auto search = std::make_shared<TProductSearch>();
    search->Store = QStringLiteral("00");
    search->UserValues = QStringList(8);
    search->UserValues[TdmProductSelector::uvName] = commonBrandStart(db);
    selector->DoProductSearch(*search, QStringLiteral("BRAND"));
    const QByteArray searchSQL = selector->qryProds.ExecutedSQL().toUtf8();
    selector->qryProds.Close();
    scenarios.push_back({QStringLiteral("product-search"), 21,
                         [selector, search] {
                             selector->DoProductSearch(*search, QStringLiteral("BRAND"));
                             oursRead(selector->qryProds, 50);
                         },
                         [db, searchSQL] { rawRead(db, searchSQL, 50); }});

    addDispenseScenarios(scenarios, connection.path());
    return scenarios;
}

} // namespace corvane::bench
