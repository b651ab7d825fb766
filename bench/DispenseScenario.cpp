#include "DispenseScenario.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "data/Transaction.h"
#include "dispensecore/Dispense.h"
#include "inventory/AppContext.h"
#include "inventory/InventoryTools.h"
#include "inventory/LineItems.h"
#include "inventory/TaxTables.h"
#include "utils/Exceptions.h"

#include <QDate>

#include <sqlite3.h>

#include <memory>
#include <utility>
#include <vector>

namespace corvane::bench {

namespace {

const int kScripts = 1000;

volatile std::size_t g_dispenseSink = 0;

// A statement prepared by hand, bound by parameter name.
class RawStatement
{
public:
    RawStatement(sqlite3 *db, const QByteArray &sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw EZSQLException(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_errcode(db));
    }
    ~RawStatement() { sqlite3_finalize(m_stmt); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    RawStatement &text(const char *name, const QByteArray &value)
    {
        if (const int i = sqlite3_bind_parameter_index(m_stmt, name))
            sqlite3_bind_text(m_stmt, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    RawStatement &integer(const char *name, qint64 value)
    {
        if (const int i = sqlite3_bind_parameter_index(m_stmt, name))
            sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    RawStatement &real(const char *name, double value)
    {
        if (const int i = sqlite3_bind_parameter_index(m_stmt, name))
            sqlite3_bind_double(m_stmt, i, value);
        return *this;
    }
    // Steps to the end, reading every column of every row; the first column of the first row.
    qint64 run()
    {
        qint64 first = 0;
        std::size_t sink = 0;
        bool firstRow = true;
        int rc;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(m_stmt);
            for (int c = 0; c < columns; ++c)
                sink += std::size_t(sqlite3_column_bytes(m_stmt, c)) +
                        (sqlite3_column_text(m_stmt, c) != nullptr);
            if (firstRow)
                first = sqlite3_column_int64(m_stmt, 0);
            firstRow = false;
        }
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        if (rc != SQLITE_DONE)
            throw EZSQLException(QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
        g_dispenseSink = sink;
        return first;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// What both sides of the benchmark share: the program's modules on a connection of their own.
struct DispenseBench
{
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
    TdmMain main{&runtime, &meta};
    std::unique_ptr<TAppContext> context;
    std::unique_ptr<TdmDispense> dispense;
    std::vector<std::pair<QByteArray, int>> pairs; // patient and product of each script
    std::vector<TProductRequest> picked;           // each product as the selector returns it
    QByteArray patient;                            // the patient whose scripts are listed
    QByteArray patientListSQL;
};

// Patients and products spread over the database that can be priced, the same on every run.
std::vector<std::pair<QByteArray, int>> scriptPairs(DispenseBench &bench)
{
    sqlite3 *db = bench.main.Connection()->handle();
    std::vector<int> products;
    std::vector<QByteArray> patients;
    sqlite3_stmt *stmt = nullptr;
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
    for (std::size_t i = 0; pairs.size() < std::size_t(kScripts) && !products.empty() &&
                            !patients.empty() && i < std::size_t(kScripts) * 4;
         ++i) {
        const QByteArray &patient = patients[i * 104729 % patients.size()];
        const int product = products[i * 7919 % products.size()];
        try {
            ProductPackPrice(bench.context->InventoryTools(), QString::fromLatin1(patient),
                             QStringLiteral("00"), product);
        } catch (const Exception &) {
            continue; // a product without a price cannot be dispensed
        }
        pairs.emplace_back(patient, product);
        TProductRequest request;
        request.ProductID = product;
        request.Store = QStringLiteral("00");
        request.ClientID = QString::fromLatin1(patient);
        SetProductRequest(bench.main.Lookups(), request, QStringLiteral("Dispense"));
        bench.picked.push_back(request);
    }
    return pairs;
}

void oursDispense(DispenseBench &bench)
{
    TdmDispense &dm = *bench.dispense;
    TUnitOfWork outer(*bench.main.DataConnector()); // rolled back: the file is left as it was
    for (std::size_t i = 0; i < bench.pairs.size(); ++i) {
        const auto &[patient, productID] = bench.pairs[i];
        dm.NewScript(QString::fromLatin1(patient));
        dm.qryScriptsEdit.FieldByName(QStringLiteral("PRODUCT_ID")).SetValue(productID);
        dm.ScatterProduct(bench.picked[i]);
        dm.qryScriptsEdit.Post();
        if (!dm.SaveChanges(false))
            throw Exception(QStringLiteral("the script was not saved"));
        dm.qryScriptsEdit.Close();
    }
}

// The same reads and writes by hand: the patient, allergies, store, doctor and ward, the
// empty script, the product's price lookups and warnings, then the key, the insert and the
// saved row read back, each script in a savepoint of its own. (The product itself comes from
// the selector on both sides.)
void rawDispense(DispenseBench &bench)
{
    TdmDispense &dm = *bench.dispense;
    sqlite3 *db = bench.main.Connection()->handle();
    TUnitOfWork outer(*bench.main.Connection());
    RawStatement patient(db, dm.qryPatients.SQL().toUtf8());
    RawStatement allergies(db, dm.qryAllergies.SQL().toUtf8());
    RawStatement store(db, "select APPROVALNO from Stores where STORE_ID = :STORE_ID");
    RawStatement doctor(db,
                        "select SURNAME, FIRSTNAME from DOCTORS where DOCTOR_ID = :DOCTOR_ID and "
                        "STORE_ID = :STORE_ID");
    RawStatement ward(db, "select CCNAME from CCENTRES Where CLIENT_ID2 = :CLIENT_ID");
    RawStatement wardName(db, "select CLIENTNAME from CLIENTS_VIEW Where CLIENT_ID2 = :CLIENT_ID");
    RawStatement script(db, dm.qryScriptsEdit.SQL().toUtf8());
    RawStatement overrides(db, dm.qryAllergyOverrides.SQL().toUtf8());
    RawStatement warnings(db, dm.qryGenericWarnings.SQL().toUtf8());
    RawStatement price(db, bench.context->InventoryTools().qryProducts().SQL().toUtf8());
    RawStatement client(
        db, "Select C.PricePoint, C.HI_VALUE, C.HI_MARKUP, C.LOW_MARKUP, C.MARKUPOPTIONS, "
            "C.MINMARKUP, S.SPECIAL_TYPE, S.SPECIAL_VALUE, S.expiry_date from CCentres C left "
            "join specialpricing S on S.account_id = C.account_id and s.product_id = :productId "
            "where C.CLIENT_ID2 = :CLIENT_ID");
    RawStatement sequence(db, "SELECT seq FROM SQLITE_SEQUENCE WHERE name = 'SCRIPTS' LIMIT 1");
    const QStringList batch =
        dm.updScriptsEdit.InsertSQL.split(QStringLiteral(";\n"), Qt::SkipEmptyParts);
    RawStatement counter(db, batch.value(0).toUtf8());
    RawStatement insert(db, batch.value(1).toUtf8());
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    for (std::size_t i = 0; i < bench.pairs.size(); ++i) {
        const auto &[patientID, productID] = bench.pairs[i];
        patient.text(":PATIENTID", patientID).run();
        allergies.text(":PatientID", patientID).run();
        store.text(":STORE_ID", "00").run();
        script.run();
        overrides.run();
        warnings.integer(":GENERIC_ID", 0).run();
        doctor.text(":DOCTOR_ID", "0000").text(":STORE_ID", "00").run();
        ward.text(":CLIENT_ID", patientID).run();
        wardName.text(":CLIENT_ID", patientID).run();
        const qint64 generic = bench.picked[i].GenericID;
        price.integer(":PRODUCTID", productID).text(":STOREID", "00").run();
        client.integer(":productId", productID).text(":CLIENT_ID", patientID).run();
        warnings.integer(":GENERIC_ID", generic).run();

        TUnitOfWork save(*bench.main.Connection());
        const qint64 key = sequence.run() + 1;
        // The insert runs with the database's recursive triggers on, as the program's does.
        sqlite3_exec(db, "PRAGMA recursive_triggers = on", nullptr, nullptr, nullptr);
        counter.integer(":REPEATS", 0).run();
        insert.integer(":SCRIPT_ID", key)
            .text(":STORE_ID", "00")
            .text(":DISPENSEDATE", today)
            .text(":SOURCE", "D")
            .text(":PATIENT_ID", patientID)
            .integer(":PRODUCT_ID", productID)
            .text(":DOCTOR_ID", "0000")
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
        sqlite3_exec(db, "PRAGMA recursive_triggers = off", nullptr, nullptr, nullptr);
        script.integer(":SCRIPT_ID", key).run();
        save.Commit();
    }
}

} // namespace

void addDispenseScenarios(std::vector<Scenario> &scenarios, const QString &databasePath)
{
    auto bench = std::make_shared<DispenseBench>(databasePath);
    bench->pairs = scriptPairs(*bench);
    scenarios.push_back({QStringLiteral("dispense"), 5, [bench] { oursDispense(*bench); },
                         [bench] { rawDispense(*bench); }});

    // The patient of the newest script, and the list as the script browse shows it.
    sqlite3 *db = bench->main.Connection()->handle();
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT PATIENT_ID FROM SCRIPTS ORDER BY SCRIPT_ID DESC LIMIT 1", -1,
                           &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            bench->patient =
                QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    TZQuery &list = bench->dispense->qryScriptsBrowse;
    bench->dispense->SetPatientFilter(QString::fromLatin1(bench->patient));
    list.SetSQL(list.SQL() + QStringLiteral("\nORDER BY DISPENSEDATE DESC"));
    bench->patientListSQL = list.SQL().toUtf8();
    scenarios.push_back({QStringLiteral("patient-scripts"), 21,
                         [bench] {
                             TDataSet &d = bench->dispense->qryScriptsBrowse;
                             d.Close();
                             d.Open();
                             std::size_t sink = 0;
                             for (d.First(); !d.Eof(); d.Next())
                                 for (int f = 0; f < d.FieldCount(); ++f)
                                     sink += std::size_t(d.Fields(f).Value().isNull());
                             g_dispenseSink = sink;
                         },
                         [bench] {
                             RawStatement list(bench->main.Connection()->handle(),
                                               bench->patientListSQL);
                             list.text(":PATIENTID", bench->patient).run();
                         }});
}

} // namespace corvane::bench
