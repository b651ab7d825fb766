/*
 * Builds the dispensing and product-selector benchmark scenarios, each pairing an "ours" lambda
 * that drives the program's data modules with a "raw" lambda that issues the equivalent statements
 * through RawStatement on the same SQLite handle. A DispenseBench holds the modules, the chosen
 * patient and product pairs, the selector's product requests, the doctor and the most-scripted
 * patient. It is created in addDispenseScenarios and captured by shared_ptr in every lambda, so it
 * lives as long as the scenarios do. addDispenseScenarios fills the doctor and pairs before any
 * lambda can run, and rawDispense prepares its statements on its first call and reuses them
 * afterwards.
 */
#include "DispenseScenario.h"
#include "RawStatement.h"

#include "data/AllergyMatcher.h"
#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "data/Transaction.h"
#include "dispensecore/Dispense.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "inventory/InventoryTools.h"
#include "inventory/LineItems.h"
#include "inventory/PriceExplanation.h"
#include "inventory/TaxTables.h"
#include "products/ProductSelectorData.h"
#include "utils/Exceptions.h"

#include <QDate>

#include <sqlite3.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace corvane::bench {

namespace {

// Upper bound on the scripts one dispense run creates. scriptPairs can return fewer when products
// fail to price or when the data runs out within four times this many attempts.
const int kScripts = 1000;

// Declared ahead so that DispenseBench can name it in a unique_ptr member before its full
// definition further down.
struct RawDispenseStatements;

// A client's price list read by hand from the rows of the client pricing statement.
TClientPriceList RawPriceList(RawStatement &rows, const QByteArray &client)
{
    TClientPriceList prices;
    // Only :CLIENT_ID is bound here. The bindings stay in place until the reset at the end clears
    // them.
    rows.text(":CLIENT_ID", client);
    sqlite3_stmt *row = rows.handle();
    // The left join repeats the client's columns on every row, so they are read from the first row
    // only; every row, including the first, can add at most one special. When the client has no
    // row at all, the default-constructed list is returned.
    for (bool first = true; rows.step(); first = false) {
        if (first) {
            TClientPricing &c = prices.Client;
            c.PricePoint = sqlite3_column_int(row, 0);
            c.HiValue = Currency::fromDouble(sqlite3_column_double(row, 1));
            c.HiMarkupStored = sqlite3_column_double(row, 2);
            c.LowMarkupStored = sqlite3_column_double(row, 3);
            // Both the stored doubles and their Currency forms are kept, converted from the same
            // column values.
            c.HiMarkup = Currency::fromDouble(c.HiMarkupStored);
            c.LowMarkup = Currency::fromDouble(c.LowMarkupStored);
            c.MarkupOptions = sqlite3_column_int(row, 4);
            c.MinMarkup = Currency::fromDouble(sqlite3_column_double(row, 5));
        }
        // A NULL special type means the join matched no special on this row, so nothing is
        // inserted. Otherwise the special is keyed by its type, and its expiry is parsed as an ISO
        // date; text that does not parse gives an invalid QDate.
        if (sqlite3_column_type(row, 6) != SQLITE_NULL)
            prices.Specials.insert(
                sqlite3_column_int(row, 6),
                {QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(row, 7))),
                 Currency::fromDouble(sqlite3_column_double(row, 8)),
                 QDate::fromString(
                     QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(row, 9))),
                     Qt::ISODate)});
    }
    // Resetting also clears the bindings, so the next call starts from an unbound statement and
    // must bind the client again.
    rows.reset();
    return prices;
}

// What both sides of the benchmark share: the program's modules on a connection of their own.
struct DispenseBench
{
    // Members are built in declaration order, so runtime, meta and main already exist when the
    // body runs. The body wires in the metadata and the default store before connecting, then
    // builds the context and the dispensing module, which depend on all three.
    explicit DispenseBench(const QString &path)
    {
        runtime.SetMetaData(&meta);
        runtime.SetDefaultStore(QStringLiteral("00"), 2);
        main.ConnectDatabase(QString(), path);
        context = std::make_unique<TAppContext>(runtime, meta, main);
        dispense = std::make_unique<TdmDispense>(*context);
    }
    TRuntimeData runtime;
    TdmMetaData meta;
    // main takes the addresses of runtime and meta, which is why those two are declared before it.
    TdmMain main{&runtime, &meta};
    // Held by pointer because it can only be built in the constructor body, after the database is
    // connected.
    std::unique_ptr<TAppContext> context;
    std::unique_ptr<TdmDispense> dispense;
    std::vector<std::pair<QByteArray, int>> pairs; // patient and product of each script
    std::vector<TProductRequest> picked;           // each product as the selector returns it
    QByteArray patient;                            // the patient whose scripts are listed
    QByteArray doctor;                             // the prescriber of every script
    QByteArray patientListSQL;
    // Null until rawDispense first runs.
    std::unique_ptr<RawDispenseStatements> raw; // the raw side's, prepared once
};

// Patients and products spread over the database that can be priced, the same on every run.
std::vector<std::pair<QByteArray, int>> scriptPairs(DispenseBench &bench)
{
    // Reads through the bench's own connection, not the one the other scenarios use.
    sqlite3 *db = bench.main.Connection()->handle();
    std::vector<int> products;
    std::vector<QByteArray> patients;
    sqlite3_stmt *stmt = nullptr;
    // ORDER BY with LIMIT keeps the candidate lists the same from run to run. The statement handle
    // is reused for both queries, finalized in between.
    sqlite3_prepare_v2(db,
                       "SELECT PRODUCT_ID FROM STOREHOLDING WHERE STORE_ID = '00' ORDER BY "
                       "PRODUCT_ID LIMIT 2000",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        products.push_back(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db,
                       "SELECT CLIENT_ID2 FROM CCENTRES WHERE CCTYPE = 'P' ORDER BY CLIENT_ID2 "
                       "LIMIT 2000",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        patients.push_back(
            QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    std::vector<std::pair<QByteArray, int>> pairs;
    // Stops once kScripts pairs are found, when either list is empty, or after 4,000 attempts, so
    // unpriceable products cannot loop it forever.
    for (std::size_t i = 0; pairs.size() < std::size_t(kScripts) && !products.empty() &&
                            !patients.empty() && i < std::size_t(kScripts) * 4;
         ++i) {
        // Index example: with 1,000 patients and 2,000 products, i = 3 picks patient 3 × 104729 %
        // 1000 = 187 and product 3 × 7919 % 2000 = 1757.
        const QByteArray &patient = patients[i * 104729 % patients.size()];
        const int product = products[i * 7919 % products.size()];
        try {
            // The price is discarded; the call only filters out pairs whose pricing throws.
            ProductPackPrice(bench.context->InventoryTools(), QString::fromLatin1(patient),
                             QStringLiteral("00"), product);
        } catch (const Exception &) {
            continue; // a product without a price cannot be dispensed
        }
        // pairs and picked grow together, so index i of both always describes the same script.
        // oursDispense and rawDispense both rely on this.
        pairs.emplace_back(patient, product);
        TProductRequest request;
        request.ProductID = product;
        request.Store = QStringLiteral("00");
        request.ClientID = QString::fromLatin1(patient);
        // Completes the request the way the product selector would for dispensing, so both sides
        // later start from the same selected product.
        SetProductRequest(bench.main.Lookups(), request, QStringLiteral("Dispense"));
        bench.picked.push_back(request);
    }
    return pairs;
}

// Creates one script per pair through the dispensing module: a new script for the patient, with
// doctor and product set and the picked product scattered into it, then posted and saved. A save
// that reports failure aborts the whole run with an Exception.
void oursDispense(DispenseBench &bench)
{
    TdmDispense &dm = *bench.dispense;
    TUnitOfWork outer(*bench.main.DataConnector()); // rolled back: the file is left as it was
    for (std::size_t i = 0; i < bench.pairs.size(); ++i) {
        const auto &[patient, productID] = bench.pairs[i];
        dm.NewScript(QString::fromLatin1(patient));
        dm.qryScriptsEdit.FieldByName(QStringLiteral("DOCTOR_ID"))
            .SetValue(QString::fromLatin1(bench.doctor));
        dm.qryScriptsEdit.FieldByName(QStringLiteral("PRODUCT_ID")).SetValue(productID);
        // picked[i] is the request prepared for this pair in scriptPairs.
        dm.ScatterProduct(bench.picked[i]);
        dm.qryScriptsEdit.Post();
        if (!dm.SaveChanges(false))
            throw Exception(QStringLiteral("the script was not saved"));
        // Closing the edit query before the next NewScript lets each script start from a fresh
        // edit.
        dm.qryScriptsEdit.Close();
    }
}

// The raw side's statements, prepared once.
struct RawDispenseStatements
{
    // Most statements take their SQL from the module's own queries, so the raw side runs exactly
    // the same text. The update object's insert SQL is split on ";\n": its first statement becomes
    // counter and its second becomes insert.
    RawDispenseStatements(sqlite3 *db, TdmDispense &dm, TAppContext &context)
        : patient(db, dm.qryPatients.SQL().toUtf8())
        , allergies(db, dm.qryAllergies.SQL().toUtf8())
        , store(db, "select APPROVALNO from Stores where STORE_ID = :STORE_ID")
        , doctor(db, "select SURNAME || ', ' || coalesce(FIRSTNAME, '') from DOCTORS where "
                     "DOCTOR_ID = :DOCTOR_ID and STORE_ID = :STORE_ID")
        , ward(db, "select CCNAME from CCENTRES Where CLIENT_ID2 = :CLIENT_ID")
        , wardName(db, "select CLIENTNAME from CLIENTS_VIEW Where CLIENT_ID2 = :CLIENT_ID")
        , script(db, dm.qryScriptsEdit.SQL().toUtf8())
        , overrides(db, dm.qryAllergyOverrides.SQL().toUtf8())
        , warnings(db, dm.qryGenericWarnings.SQL().toUtf8())
        , price(db, context.InventoryTools().qryProducts().SQL().toUtf8())
        , client(db, "Select C.PricePoint, C.HI_VALUE, C.HI_MARKUP, C.LOW_MARKUP, "
                     "C.MARKUPOPTIONS, C.MINMARKUP, S.SPECIAL_TYPE, S.SPECIAL_VALUE, "
                     "S.expiry_date from CCentres C left join specialpricing S on S.account_id "
                     "= C.account_id and s.product_id = :productId where C.CLIENT_ID2 = "
                     ":CLIENT_ID")
        , sequence(db, "SELECT seq FROM SQLITE_SEQUENCE WHERE name = 'SCRIPTS' LIMIT 1")
        , counter(db, dm.updScriptsEdit.InsertSQL.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)
                          .value(0)
                          .toUtf8())
        , insert(db, dm.updScriptsEdit.InsertSQL.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)
                         .value(1)
                         .toUtf8())
    {}
    // Declaration order is both initialisation order and the order rawDispense's structured
    // binding unpacks them in. Reordering these members would silently swap the names there.
    RawStatement patient, allergies, store, doctor, ward, wardName, script, overrides, warnings,
        price, client, sequence, counter, insert;
};

// The same reads and writes by hand: the patient, allergies, store, doctor and ward, the
// empty script, the product's price lookups and warnings, then the key, the insert and the
// saved row read back, each script in a savepoint of its own. (The product itself comes from
// the selector on both sides.)
void rawDispense(DispenseBench &bench)
{
    // Statements are prepared on the first call only and kept in the bench for later runs.
    sqlite3 *db = bench.main.Connection()->handle();
    if (!bench.raw)
        bench.raw = std::make_unique<RawDispenseStatements>(db, *bench.dispense, *bench.context);
    auto &[patient, allergies, store, doctor, ward, wardName, script, overrides, warnings, price,
           client, sequence, counter, insert] = *bench.raw;
    // This unit of work is never committed in this function; each script's own unit of work nests
    // inside it.
    TUnitOfWork outer(*bench.main.Connection());
    // Computed once per run as ISO date text and used for both the dispense and the script date.
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    for (std::size_t i = 0; i < bench.pairs.size(); ++i) {
        const auto &[patientID, productID] = bench.pairs[i];
        // The reads below follow the module's order: patient, allergies, store, the empty script,
        // overrides, warnings for generic 0, doctor, ward, then the product's price, the client
        // pricing and warnings again for the product's generic.
        patient.text(":PATIENTID", patientID).run();
        allergies.text(":PatientID", patientID).run();
        store.text(":STORE_ID", "00").run();
        script.run();
        overrides.run();
        warnings.integer(":GENERIC_ID", 0).run();
        doctor.text(":DOCTOR_ID", bench.doctor).text(":STORE_ID", "00").run();
        ward.text(":CLIENT_ID", patientID).run();
        wardName.text(":CLIENT_ID", patientID).run();
        // Taken from the selector's request, so the raw side sees the same generic the ours side
        // scattered.
        const qint64 generic = bench.picked[i].GenericID;
        price.integer(":PRODUCTID", productID).text(":STOREID", "00").run();
        client.integer(":productId", productID).text(":CLIENT_ID", patientID).run();
        warnings.integer(":GENERIC_ID", generic).run();

        // One nested unit of work per script, committed below once the row has been read back.
        TUnitOfWork save(*bench.main.Connection());
        // run gives the first column of the first row, or 0 when there is none. A stored sequence
        // of 5400 therefore gives key 5401, and a table absent from SQLITE_SEQUENCE gives key 1.
        const qint64 key = sequence.run() + 1;
        // The insert runs with the database's recursive triggers on, as the program's does.
        sqlite3_exec(db, "PRAGMA recursive_triggers = on", nullptr, nullptr, nullptr);
        // The counter statement runs before the insert with REPEATS bound to 0.
        counter.integer(":REPEATS", 0).run();
        // Parameters the insert lacks are skipped by RawStatement. ACCOUNT_ID is the patient ID
        // without its last character, so a 7-character ID gives its first 6.
        insert.integer(":SCRIPT_ID", key)
            .text(":STORE_ID", "00")
            .text(":DISPENSEDATE", today)
            .text(":SOURCE", "D")
            .text(":PATIENT_ID", patientID)
            .integer(":PRODUCT_ID", productID)
            .text(":DOCTOR_ID", bench.doctor)
            .text(":PHARMACIST", "DefaultUser")
            .integer(":SCRIPT_OWING", 0)
            .integer(":REPEATS", 0)
            .integer(":NODISPENSED", 0)
            .integer(":SCRIPTTYPE", 0)
            .integer(":AUTHORITY", 0)
            .integer(":WARDCHARGE", 0)
            .text(":STATUS", "A")
            .text(":SCRIPT_DATE", today)
            .text(":ACCOUNT_ID", patientID.left(patientID.size() - 1))
            .text(":WARD_ID", "GEN")
            .integer(":TAXINC", 0)
            .real(":AMT_ROUND", 0)
            .integer(":SUPPLY", 1)
            .integer(":PACKSIZE", 1)
            .real(":PACKPRICE", 9.99)
            .real(":AMT_CLAIM", 0)
            .integer(":TAXCODES", 0)
            .integer(":OPTIONS", 0)
            .run();
        // Turned off again straight after the insert, so only the insert runs with recursive
        // triggers.
        sqlite3_exec(db, "PRAGMA recursive_triggers = off", nullptr, nullptr, nullptr);
        // Reads the saved row back by the key it was inserted with.
        script.integer(":SCRIPT_ID", key).run();
        save.Commit();
    }
}

} // namespace

void addDispenseScenarios(std::vector<Scenario> &scenarios, const QString &databasePath)
{
    // Shared so that each lambda below keeps the bench, and with it the connection and modules,
    // alive.
    auto bench = std::make_shared<DispenseBench>(databasePath);
    {
        // Takes the first doctor of store 00 other than '0000'. If there is none, bench->doctor
        // stays empty and scripts are created with that value.
        RawStatement doctor(bench->main.Connection()->handle(),
                            "SELECT DOCTOR_ID FROM DOCTORS WHERE STORE_ID = '00' AND DOCTOR_ID <> "
                            "'0000' ORDER BY DOCTOR_ID LIMIT 1");
        if (doctor.step())
            bench->doctor =
                QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(doctor.handle(), 0)));
        doctor.reset();
    }
    // Computed before any scenario lambda exists, so every run dispenses the same pairs.
    bench->pairs = scriptPairs(*bench);
    scenarios.push_back({QStringLiteral("dispense"), 5, [bench] { oursDispense(*bench); },
                         [bench] { rawDispense(*bench); }});

    // The patient with the most scripts, and the list as the script browse shows it.
    sqlite3 *db = bench->main.Connection()->handle();
    // Registers this connection so that Traced counts the statements and rows run on it.
    AddTracedConnection(db);
    {
        // Ties on the count are broken by PATIENT_ID, so the choice is the same on every run.
        RawStatement most(db, "SELECT PATIENT_ID FROM SCRIPTS GROUP BY PATIENT_ID "
                              "ORDER BY count(*) DESC, PATIENT_ID LIMIT 1");
        if (most.step())
            bench->patient =
                QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(most.handle(), 0)));
        most.reset();
    }
    TZQuery &list = bench->dispense->qryScriptsBrowse;
    // The filter and the ORDER BY are applied before the raw statement is prepared from
    // list.SQL(), so both sides run the same text.
    bench->dispense->SetPatientFilter(QString::fromLatin1(bench->patient));
    list.SetSQL(list.SQL() + QStringLiteral("\nORDER BY DISPENSEDATE DESC"));
    auto rawList = std::make_shared<RawStatement>(db, list.SQL().toUtf8());
    scenarios.push_back({QStringLiteral("patient-scripts"), 21,
                         [bench] {
                             TDataSet &d = bench->dispense->qryScriptsBrowse;
                             // Closing first makes every run reopen the query and read all its
                             // rows.
                             d.Close();
                             d.Open();
                             ReadRows(d, -1);
                         },
                         [bench, rawList] { rawList->text(":PATIENTID", bench->patient).run(); }});

    // The product selector's first screen for the most common two-letter brand start, for a
    // patient (each row priced for the patient and matched against the patient's allergies)
    // and for nobody, against its statements as they run, by hand.
    SetScreenContext(bench->context.get());
    // Built on the same data connector as the dispensing bench.
    auto selector = std::make_shared<TdmProductSelector>(bench->main.DataConnector());
    auto search = std::make_shared<TProductSearch>();
    search->Store = QStringLiteral("00");
    // Eight empty user values. Only the name slot is filled below, with the most common
    // upper-cased two-letter brand start, or "PA" when PRODUCTS has no rows.
    search->UserValues = QStringList(8);
    {
        RawStatement brands(db, "select upper(substr(BRAND, 1, 2)) from PRODUCTS group by 1 "
                                "order by count(*) desc limit 1");
        search->UserValues[TdmProductSelector::uvName] =
            brands.step() ? QString::fromUtf8(reinterpret_cast<const char *>(
                                sqlite3_column_text(brands.handle(), 0)))
                          : QStringLiteral("PA");
        brands.reset();
    }
    // Run once so that ExecutedSQL holds the statement the search actually runs; the raw side is
    // prepared from that text and the query is closed again.
    selector->DoProductSearch(*search, QStringLiteral("BRAND"));
    auto rawSearch = std::make_shared<RawStatement>(db, selector->qryProds.ExecutedSQL().toUtf8());
    selector->qryProds.Close();
    scenarios.push_back({QStringLiteral("product-search-noclient"), 21,
                         [selector, search] {
                             selector->DoProductSearch(*search, QStringLiteral("BRAND"));
                             ReadRows(selector->qryProds, 50);
                         },
                         [rawSearch] { rawSearch->run(50); }});

    // A copy of the no-client search with a client added: the first pair's patient, or the
    // most-scripted patient when no pairs were found.
    auto forClient = std::make_shared<TProductSearch>(*search);
    forClient->Client =
        QString::fromLatin1(bench->pairs.empty() ? bench->patient : bench->pairs.front().first);
    auto clientRows = std::make_shared<RawStatement>(db, TdmInventoryTools::ClientPriceListSQL());
    auto allergyRows = std::make_shared<RawStatement>(db, TAllergyMatcher::AllergiesSQL());
    auto noneKnown = std::make_shared<RawStatement>(db, TAllergyMatcher::NoneKnownSQL());
    // The raw side prices each row the same way, from the pricing it read once.
    auto column = [stmt = rawSearch->handle()](const char *name) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            if (qstricmp(sqlite3_column_name(stmt, c), name) == 0)
                return c;
        return -1;
    };
    // Column positions are resolved once here, not on every row of every run.
    const std::array<int, 7> pricing = {
        column("PRODUCT_ID"), column("PRICEOUT_1"),  column("PRICEOUT_2"), column("PRICEOUT_3"),
        column("PRICEOUT_4"), column("COSTOFGOODS"), column("OVERIDE_PR")};
    scenarios.push_back(
        {QStringLiteral("product-search"), 21,
         [selector, forClient] {
             selector->DoProductSearch(*forClient, QStringLiteral("BRAND"));
             ReadRows(selector->qryProds, 50);
         },
         [rawSearch, clientRows, allergyRows, noneKnown, forClient, bench, pricing] {
             // Each raw run reads the patient's allergies and the none-known check, then builds
             // the client's price list once before pricing the rows.
             const QByteArray client = forClient->Client.toUtf8();
             allergyRows->text(":PATIENT_ID", client).run();
             noneKnown->text(":PATIENT_ID", client).run();
             const TClientPriceList prices = RawPriceList(*clientRows, client);
             const QDate today = QDate::currentDate();
             const TDefaultMarkups &bands = bench->context->InventoryTools().DefaultMarkups();
             std::size_t sink = 0;
             sqlite3_stmt *row = rawSearch->handle();
             // At most 50 rows, matching the ours side's ReadRows(selector->qryProds, 50); every
             // column is read before the pricing columns are taken out.
             for (int n = 0; n < 50 && rawSearch->step(); ++n) {
                 TouchColumns(row, sink);
                 TProductPricing product;
                 product.ProductID = sqlite3_column_int(row, pricing[0]);
                 for (int i = 0; i < 4; ++i)
                     product.PriceOut[i] =
                         Currency::fromDouble(sqlite3_column_double(row, pricing[1 + i]));
                 product.CostOfGoods = Currency::fromDouble(sqlite3_column_double(row, pricing[5]));
                 product.OverridePrice =
                     Currency::fromDouble(sqlite3_column_double(row, pricing[6]));
                 TPriceCalc calc(nullptr);
                 // Prices each row from the list read above and the default markup bands, dated
                 // today.
                 PriceForClient(product, prices.ForProduct(product.ProductID), bands, {}, today,
                                calc);
                 sink += std::size_t(calc.Value().raw());
             }
             // Reset after the loop so the next run steps from the first row again.
             rawSearch->reset();
             g_sink = sink;
         }});
}

} // namespace corvane::bench
