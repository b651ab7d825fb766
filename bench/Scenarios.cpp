#include "Scenarios.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/MacroQuery.h"
#include "data/Query.h"
#include "data/Transaction.h"

#include <sqlite3.h>

#include <memory>

namespace corvane::bench {

namespace {

const char *const kFirstScreenSQL =
    "select * from SCRIPTS_VIEW where status <> 'R' ORDER BY DISPENSEDATE DESC";
const char *const kScanSQL = "select * from PATIENTS_VIEW LIMIT 100000";
const char *const kSearchPattern = "select * from PATIENTS_VIEW where %CRITERIA order by SURNAME";
const char *const kSearchCriteria = "(SURNAME like 'MAC%')";
const int kApplyRows = 10000;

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
    return scenarios;
}

} // namespace corvane::bench
