/*
 * Fills a freshly built database with demonstration and benchmark data. addDemoData runs the
 * demo.sql resource, then uses a DataWriter to write the catalogue's products, extra allergen
 * generics, warnings, allergies, special prices and random script chains. addSyntheticData adds
 * generated patients, products and scripts up to the totals in BuildOptions::sizes. DataWriter
 * holds the prepared inserts, one random generator with a fixed seed, and key counters read from
 * the Generators table; saveCounters must run after the last write so the program continues from
 * the highest key handed out. addDemoOverrides reads the file at its path through a separate
 * read-only connection, so it needs the demo rows already committed to that file.
 */
#include "DemoData.h"

#include "DatabaseBuilder.h"
#include "SqliteHandle.h"
#include "Substances.h"
#include "data/AllergyMatcher.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "utils/CheckDigits.h"
#include "utils/Gs1.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace corvane::initdb {

namespace {

// Reads a UTF-8 text resource under ":/db/" and throws InitDbError when it is absent, so a missing
// resource stops the build instead of producing an empty table.
QString resourceText(const char *name)
{
    QFile file(QStringLiteral(":/db/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw InitDbError(std::string("missing built-in resource ") + name);
    return QString::fromUtf8(file.readAll());
}

// Prices are written as whole cents.
double cents(double amount)
{
    // Rounds to two decimals. For example, 3.14159 becomes 314.159, rounds to 314, and gives 3.14.
    return std::round(amount * 100.0) / 100.0;
}

// One line of the catalogue: a generic in one form, with its strengths and brands.
struct CatalogueLine
{
    QString generic;
    QString form;
    // The third catalogue column split at '|'. A product's strengthIndex picks one entry, and each
    // step up the list raises the price by 35 percent of the base.
    QStringList strengths;
    QString strengthUnits;
    double packAmount = 1; // units per pack, or millilitres or grams of a liquid or cream
    // Kept in upper case because addProduct compares it with "ML" and "G".
    QString sizeUnits;
    QStringList brands;
    // Decides the tax code, product type and shelf location in addProduct: S0 and S2 are sold as
    // general sale, and S8 becomes "CD" in the safe.
    QString schedule;
    double cost = 0;
};

std::vector<CatalogueLine> loadCatalogue()
{
    std::vector<CatalogueLine> lines;
    // Rows may end in a carriage return, which trimmed() removes before the row is split.
    const QStringList rows = resourceText("catalogue.csv").split(QLatin1Char('\n'));
    for (const QString &row : rows) {
        // A '#' counts as a comment only in the first column, because this check uses the
        // untrimmed row.
        if (row.trimmed().isEmpty() || row.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = row.trimmed().split(QLatin1Char(';'));
        if (cols.size() != 9)
            throw InitDbError("catalogue line has " + std::to_string(cols.size()) +
                              " columns instead of 9: " + row.toStdString());
        CatalogueLine line;
        line.generic = cols[0];
        line.form = cols[1];
        line.strengths = cols[2].split(QLatin1Char('|'));
        line.strengthUnits = cols[3].toLower();
        line.packAmount = cols[4].toDouble();
        line.sizeUnits = cols[5];
        line.brands = cols[6].split(QLatin1Char('|'));
        line.schedule = cols[7];
        line.cost = cols[8].toDouble();
        lines.push_back(line);
    }
    return lines;
}

// A product as the catalogue describes it, before it is written.
struct ProductDraft
{
    QString brand;
    std::int64_t genericId = 0;
    QString generic;
    // Points into the catalogue vector, which must outlive the draft.
    const CatalogueLine *line = nullptr;
    int strengthIndex = 0;
    // Brand 0 is the generic's preferred brand (option bit 16). The index also chooses the
    // supplier, the discount and a price factor between 0.9 and 1.05.
    int brandIndex = 0;
    QString manufacturer;
    // May differ from line->packAmount for synthetic variants; the price scales by the ratio of
    // the two.
    double packAmount = 1;
};

// A written product with what scripts need to price it.
struct ProductInfo
{
    std::int64_t id = 0;
    int packSize = 1;
    int taxCodes = 0;
    // Sell prices for price points 1 to 4, at markups of 50, 40, 30 and 20 percent on cost.
    double prices[4] = {0, 0, 0, 0};
};

// A patient as scripts need it.
struct PatientInfo
{
    QString id;
    QString account;
    QString ward;
    int scriptType = 0; // 4 veterans, 2 concession, 0 private
    // A value of 0 is priced like point 1, because addScriptChain clamps it to the range 1 to 4.
    int pricePoint = 0;
};

// One doctor code is drawn for each script chain and shared by every row of that chain.
const char *const kDoctors[] = {"0101", "0102", "0103", "0104", "0105", "0106"};
const char *const kManufacturers[] = {"APO", "AST", "GSK", "MYL", "PFI",
                                      "SAN", "SDZ", "ARR", "NOV"};
const char *const kSigCodes[] = {"TAKE ONE DAILY",
                                 "TAKE ONE TWICE A DAY",
                                 "TAKE ONE THREE TIMES A DAY",
                                 "TAKE ONE AT NIGHT",
                                 "TAKE ONE TO TWO EVERY FOUR HOURS WHEN REQUIRED",
                                 "APPLY TWICE A DAY",
                                 "INHALE TWO PUFFS WHEN REQUIRED",
                                 "TAKE ONE DAILY IN THE MORNING WITH FOOD"};

// A pack's EAN-13 for a demonstration product: GS1 keeps the prefixes 200 to 299 for codes
// used only inside a business, so these never match a real pack on a shelf. The product's
// number makes each one its own, and the check digit is GS1's.
QString demoPackCode(std::int64_t productId)
{
    // Appends the product number, padded to seven digits, to "29300", giving twelve digits, and
    // then adds the check digit. Product 42 gives "293000000042" plus one digit. arg pads but
    // never truncates, so an eight-digit id gives a fourteen-digit code.
    const QString digits = QStringLiteral("29300%1").arg(productId, 7, 10, QLatin1Char('0'));
    return digits + QString::number(Gs1CheckDigit(digits));
}

// Writes products, patients and scripts with the program's own key rules, keeping the key
// counters in step so that the program continues where the data left off.
class DataWriter
{
public:
    // The product insert writes store "00". It reuses ?18 for the default, dispensing and hire tax
    // codes and ?24 for both cost of goods and last cost, and fixes the four markups at 50, 40, 30
    // and 20, matching the markups addProduct uses for the prices. The script insert fixes store
    // "00", source "D" and the pharmacist and pharmacy columns.
    explicit DataWriter(Database &db)
        : m_db(db)
        , m_insertProduct(db.handle(),
                          "INSERT INTO INVENTORY_SINGLESTORE (PRODUCT_ID, STORE_ID, BARCODE, "
                          "GENERIC, GENERIC_ID, BRAND, SHPA_CODE, PROD_FORM, PACKSIZE, SCHEDULE, "
                          "MANUFACT, STATUS, PRODTYPE, UNIT_SIZE, SIZE_UNITS, UNIT_STRN, "
                          "STRN_UNITS, DOSE_STRENGTH, OPTIONS, DEFAULT_TAXCODES, DIS_TAXCODES, "
                          "HIRE_TAXCODES, SUPPLIER, MARKUP_1, MARKUP_2, MARKUP_3, MARKUP_4, "
                          "PRICEOUT_1, PRICEOUT_2, PRICEOUT_3, PRICEOUT_4, COSTOFGOODS, "
                          "LAST_COST, STOCK_BAL, STOCKVALUE, LOCATION, COSTPERUNIT, DISCOUNT, "
                          "SUPPLIER_REF, ACTIVE_COST, MIN_STOCK, MAX_STOCK, APN) VALUES (?1, '00', "
                          "?2, ?3, ?4, ?5, '0000', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                          "?16, ?17, ?18, ?18, ?18, ?19, 50, 40, 30, 20, ?20, ?21, ?22, ?23, ?24, "
                          "?24, ?25, ?26, ?27, ?28, ?29, ?30, 0, ?31, ?32, ?33)")
        , m_insertScript(db.handle(),
                         "INSERT INTO SCRIPTS (STORE_ID, DISPENSEDATE, SOURCE, PATIENT_ID, "
                         "PRODUCT_ID, DIRECTIONS, DOCTOR_ID, PHARMACIST, REPEATS, NODISPENSED, "
                         "SCRIPTTYPE, STATUS, REPEAT_ID, PHARMACY_ID, SCRIPT_DATE, ACCOUNT_ID, "
                         "WARD_ID, SUPPLY, PACKSIZE, PACKPRICE, AMT_CLAIM, TAXCODES, "
                         "NEXTREPEAT_ID, LINKEDSCRIPT) VALUES ('00', ?1, 'D', ?2, ?3, ?4, ?5, "
                         "'DefaultUser', ?6, ?7, ?8, ?9, ?10, '41207K', ?11, ?12, ?13, ?14, ?15, "
                         "?16, ?17, ?18, ?19, ?20)")
    {
        // Continues after any products demo.sql or an earlier writer put in; an empty table starts
        // at 1.
        m_nextProduct = db.scalar("SELECT coalesce(max(PRODUCT_ID), 0) FROM PRODUCTS") + 1;
        // Generators hold the last key used, and each key is taken by pre-increment, so the first
        // new barcode is one above the stored value.
        m_barcode = db.scalar("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'BARCODE'");
        m_repeat = db.scalar("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'REPEAT_ID'");
        m_address = db.scalar("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'ADDRESS_ID'");
        m_account = db.scalar("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'ACCOUNT_ID'");
        // Caches the generics already in the "GE" list, keyed by name, so that generic() never
        // writes a second row for the same name.
        Statement generics(db.handle(),
                           "SELECT DETAILS, TEXTLIST_ID FROM TEXTLISTS WHERE LISTTYPE = 'GE'");
        while (generics.next())
            m_generics.insert(generics.columnText(0), generics.columnInt(1));
    }

    std::mt19937 &random() { return m_random; }

    int uniform(int low, int high)
    {
        // Both ends are inclusive: uniform(0, 12) gives any of 13 values.
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }

    bool chance(double probability)
    {
        // Draws from [0, 1), so chance(0) is never true and chance(1) always is.
        return std::uniform_real_distribution<double>(0, 1)(m_random) < probability;
    }

    // The generic named name, added to the "GE" list on first use.
    std::int64_t generic(const QString &name)
    {
        const auto found = m_generics.constFind(name);
        if (found != m_generics.constEnd())
            return found.value();
        // The row is inserted with an empty IDENTIFIER and then given its own TEXTLIST_ID as text,
        // because the id exists only after the insert.
        Statement insert(
            m_db.handle(),
            "INSERT INTO TEXTLISTS (LISTTYPE, IDENTIFIER, DETAILS) VALUES ('GE', '', ?1)");
        insert.bind(1, name).run();
        const std::int64_t id = m_db.lastInsertRowId();
        Statement identify(m_db.handle(),
                           "UPDATE TEXTLISTS SET IDENTIFIER = CAST(TEXTLIST_ID AS TEXT) "
                           "WHERE TEXTLIST_ID = ?1");
        identify.bind(1, id).run();
        m_generics.insert(name, id);
        return id;
    }

    // Each call draws one random number for the stock level, so changing the order or number of
    // calls changes every later random choice.
    ProductInfo addProduct(const ProductDraft &draft)
    {
        const CatalogueLine &line = *draft.line;
        const QString strength = line.strengths.at(draft.strengthIndex);
        // Liquids and creams are sold as one unit of the pack amount. For example, a 200 ML line
        // gives pack size 1, unit size 200 and "ml", while a line of 30 tablets gives pack size
        // 30, unit size 1 and "units". int() drops any fraction of a non-liquid pack amount.
        const bool liquid =
            line.sizeUnits == QLatin1String("ML") || line.sizeUnits == QLatin1String("G");
        const int packSize = liquid ? 1 : int(draft.packAmount);
        const double unitSize = liquid ? draft.packAmount : 1;
        const QString sizeUnits = line.sizeUnits == QLatin1String("ML")  ? QStringLiteral("ml")
                                  : line.sizeUnits == QLatin1String("G") ? QStringLiteral("gm")
                                                                         : QStringLiteral("units");
        const bool generalSale =
            line.schedule == QLatin1String("S0") || line.schedule == QLatin1String("S2");
        const int taxCodes = generalSale ? 1 : 2; // GST, or GST free
        // Bit 16 marks the preferred brand and bit 8 allows broken packs, which applies only to
        // non-liquid packs of more than one unit.
        int options = 0;
        if (draft.brandIndex == 0)
            options |= 16; // preferred brand of its generic
        if (packSize > 1 && !liquid)
            options |= 8; // broken packs allowed
        const QString prodType = line.schedule == QLatin1String("S8") ? QStringLiteral("CD")
                                 : generalSale                        ? QStringLiteral("OT")
                                                                      : QStringLiteral("RX");
        // The insulin and latanoprost test comes first, so those products go to "FR" whatever
        // their schedule.
        QString location = QStringLiteral("00");
        if (line.generic.contains(QLatin1String("INSULIN")) ||
            line.generic.contains(QLatin1String("LATANOPROST")))
            location = QStringLiteral("FR");
        else if (line.schedule == QLatin1String("S8"))
            location = QStringLiteral("SF");
        else if (generalSale)
            location = QStringLiteral("FS");

        // Dearer with strength and pack, a little variation between brands.
        const double scale = (1.0 + 0.35 * draft.strengthIndex) * draft.packAmount /
                             line.packAmount * (0.9 + 0.05 * (draft.brandIndex % 4));
        const double listCost = cents(line.cost * scale);
        // A discount of 0, 2.5 or 5 percent, cycling with the brand index.
        const double discount = (draft.brandIndex % 3) * 2.5;
        const double cost = cents(listCost * (100 - discount) / 100);
        // Stock is a whole number of packs from 0 to 12, written as units.
        const int stockUnits = uniform(0, 12) * packSize;

        ProductInfo info;
        // Keys follow the order of the calls, so catalogue order fixes which products get the low
        // keys that addPricingExamples uses.
        info.id = m_nextProduct++;
        info.packSize = packSize;
        info.taxCodes = taxCodes;
        const double markups[4] = {50, 40, 30, 20};
        for (int i = 0; i < 4; ++i)
            info.prices[i] = cents(cost * (100 + markups[i]) / 100);

        // Each product takes the next barcode number and appends its mod-11 check character.
        const QString body = QString::number(++m_barcode);
        const QString supplier = QLatin1String(
            draft.brandIndex % 2 ? "SIG01" : (draft.strengthIndex % 2 ? "SYM01" : "API01"));
        // Uses the part before any '/', so "500/125" is stored as 500 in the numeric strength. The
        // full text plus its units goes into the dose strength.
        const QString firstNumber = strength.section(QLatin1Char('/'), 0, 0);
        // Stock value is cost times the number of packs (units divided by pack size). The max
        // keeps a pack size of 0 from dividing by zero. Minimum and maximum stock are 2 and 20
        // packs.
        m_insertProduct.bind(1, info.id)
            .bind(2, body + Mod11CheckCharOfText(body))
            .bind(3, draft.generic)
            .bind(4, draft.genericId)
            .bind(5, draft.brand)
            .bind(6, line.form)
            .bind(7, packSize)
            .bind(8, line.schedule)
            .bind(9, draft.manufacturer)
            .bind(10, "A")
            .bind(11, prodType)
            .bind(12, unitSize)
            .bind(13, sizeUnits)
            .bind(14, firstNumber.toDouble())
            .bind(15, line.strengthUnits)
            .bind(16, strength + line.strengthUnits)
            .bind(17, options)
            .bind(18, QString::number(taxCodes))
            .bind(19, supplier)
            .bind(20, info.prices[0])
            .bind(21, info.prices[1])
            .bind(22, info.prices[2])
            .bind(23, info.prices[3])
            .bind(24, cost)
            .bind(25, double(stockUnits))
            .bind(26, cents(cost * stockUnits / std::max(1, packSize)))
            .bind(27, location)
            .bind(28, listCost)
            .bind(29, discount)
            .bind(
                30,
                QStringLiteral("%1-%2").arg(supplier.left(3)).arg(info.id, 5, 10, QLatin1Char('0')))
            .bind(31, double(2 * packSize))
            .bind(32, double(20 * packSize))
            .bind(33, demoPackCode(info.id))
            .run();
        return info;
    }

    // Pre-increment, so each call hands out the key after the last one saved or handed out.
    std::int64_t nextAddress() { return ++m_address; }
    std::int64_t nextAccount() { return ++m_account; }

    // An initial script and the repeats dispensed from it so far, one dispensing every
    // intervalDays. Returns the number of rows written.
    int addScriptChain(const PatientInfo &patient, const ProductInfo &product, QDate first,
                       int repeats, int dispensed, int intervalDays, bool cancelled)
    {
        // The doctor, directions, supply and price are chosen once, so every row of the chain
        // repeats them.
        const QString doctor = QLatin1String(kDoctors[uniform(0, std::size(kDoctors) - 1)]);
        const QString directions = QLatin1String(kSigCodes[uniform(0, std::size(kSigCodes) - 1)]);
        // Packs of more than one unit are supplied once; single-unit items get 1 or 2.
        const int supply = product.packSize > 1 ? 1 : uniform(1, 2);
        const int point = std::clamp(patient.pricePoint, 1, 4);
        const double price = product.prices[point - 1];
        const double gross = price * supply;
        // Private scripts (type 0) claim nothing. Other scripts claim the gross less 7.70, floored
        // at zero, so a gross of 13.50 claims 5.80 and a gross of 5.00 claims 0.
        const double claim = patient.scriptType == 0 ? 0.0 : std::max(0.0, cents(gross - 7.70));

        std::int64_t initialId = 0;
        std::int64_t pendingRepeat = 0;
        int written = 0;
        // Writes the original and min(dispensed, repeats) repeats. For example, 2 repeats with 1
        // dispensed give two rows, 28 days apart at the chain's interval.
        for (int n = 0; n <= dispensed && n <= repeats; ++n) {
            const QDate date = first.addDays(std::int64_t(n) * intervalDays);
            // Every row except the one for the final repeat reserves the next REPEAT_ID. The
            // following row stores that id as its own, so the last written row of an unfinished
            // chain points to a repeat still to be dispensed.
            const std::int64_t next = (n < repeats) ? ++m_repeat : 0;
            m_insertScript.bind(1, date.toString(Qt::ISODate))
                .bind(2, patient.id)
                .bind(3, product.id)
                .bind(4, directions)
                .bind(5, doctor)
                .bind(6, repeats)
                .bind(7, n)
                .bind(8, patient.scriptType)
                .bind(9, cancelled && n == 0 ? "C" : "A");
            // The original has no REPEAT_ID; each repeat carries the id the previous row reserved.
            if (n == 0)
                m_insertScript.bindNull(10);
            else
                m_insertScript.bind(10, QString::number(pendingRepeat));
            // SCRIPT_DATE is the original's date on every row, while DISPENSEDATE moves on by the
            // interval.
            m_insertScript.bind(11, first.toString(Qt::ISODate))
                .bind(12, patient.account)
                .bind(13, patient.ward)
                .bind(14, supply)
                .bind(15, product.packSize)
                .bind(16, price)
                .bind(17, claim)
                .bind(18, product.taxCodes)
                .bind(19, next);
            // Repeats link to the original's row id, which is known only once that row is run
            // below.
            if (n == 0)
                m_insertScript.bindNull(20);
            else
                m_insertScript.bind(20, initialId);
            m_insertScript.run();
            if (n == 0)
                initialId = m_db.lastInsertRowId();
            pendingRepeat = next;
            ++written;
        }
        return written;
    }

    // Leaves every counter at the highest key handed out.
    void saveCounters()
    {
        // Must run after all writes. Address and account keys take the larger of the counter and
        // the table's highest key, so rows from demo.sql whose keys lie beyond the counter are
        // also covered.
        Statement save(m_db.handle(), "UPDATE Generators SET KEY_VALUE = ?2 WHERE KEY_ID = ?1");
        save.bind(1, "BARCODE").bind(2, m_barcode).run();
        save.bind(1, "REPEAT_ID").bind(2, m_repeat).run();
        save.bind(1, "ADDRESS_ID")
            .bind(2, std::max(m_address,
                              m_db.scalar("SELECT coalesce(max(ADDRESS_ID), 0) FROM ADDRESSES")))
            .run();
        save.bind(1, "ACCOUNT_ID")
            .bind(2, std::max(m_account,
                              m_db.scalar("SELECT coalesce(max(CAST(ACCOUNT_ID AS INTEGER)), 0) "
                                          "FROM CLIENTS WHERE ACCOUNTTYPE = 'P'")))
            .run();
    }

private:
    Database &m_db;
    Statement m_insertProduct;
    Statement m_insertScript;
    QHash<QString, std::int64_t> m_generics;
    // A fixed seed, so a writer created with the same library makes the same sequence of choices.
    // Each new DataWriter starts that sequence again.
    std::mt19937 m_random{20261213};
    std::int64_t m_nextProduct = 1;
    std::int64_t m_barcode = 0;
    std::int64_t m_repeat = 0;
    std::int64_t m_address = 0;
    std::int64_t m_account = 0;
};

// Every catalogue product: each strength of each brand, preferred brand first.
std::vector<ProductInfo> addCatalogue(DataWriter &writer,
                                      const std::vector<CatalogueLine> &catalogue)
{
    // One draft is reused for every product; the fields that vary are set again on each pass. The
    // result has one entry per strength of each brand, in catalogue order.
    std::vector<ProductInfo> products;
    for (const CatalogueLine &line : catalogue) {
        ProductDraft draft;
        draft.line = &line;
        draft.generic = line.generic;
        draft.genericId = writer.generic(line.generic);
        draft.packAmount = line.packAmount;
        for (int s = 0; s < line.strengths.size(); ++s) {
            for (int b = 0; b < line.brands.size(); ++b) {
                draft.brand = line.brands.at(b);
                draft.strengthIndex = s;
                draft.brandIndex = b;
                // The manufacturer rotates through the nine codes with strength plus brand.
                draft.manufacturer =
                    QLatin1String(kManufacturers[(s + b) % std::size(kManufacturers)]);
                products.push_back(writer.addProduct(draft));
            }
        }
    }
    return products;
}

// Every product of store "00" with what scripts need to price it.
std::vector<ProductInfo> loadProducts(Database &db)
{
    // Reads the products back from the file, so synthetic scripts can use demo and synthetic
    // products alike. Products with no store "00" holding are left out.
    std::vector<ProductInfo> products;
    Statement query(db.handle(),
                    "SELECT P.PRODUCT_ID, P.PACKSIZE, CAST(P.DIS_TAXCODES AS INTEGER), "
                    "H.PRICEOUT_1, H.PRICEOUT_2, H.PRICEOUT_3, H.PRICEOUT_4 FROM PRODUCTS P "
                    "JOIN STOREHOLDING H ON H.PRODUCT_ID = P.PRODUCT_ID AND H.STORE_ID = '00' "
                    "ORDER BY P.PRODUCT_ID");
    while (query.next()) {
        ProductInfo product;
        product.id = query.columnInt(0);
        product.packSize = int(query.columnInt(1));
        product.taxCodes = int(query.columnInt(2));
        for (int i = 0; i < 4; ++i)
            product.prices[i] = query.columnDouble(3 + i);
        products.push_back(product);
    }
    return products;
}

// Script type is 4 when a veteran number is present, 2 when a concession number has an expiry not
// before today's date, and 0 otherwise. Expired concessions therefore price as private.
std::vector<PatientInfo> loadPatients(Database &db)
{
    std::vector<PatientInfo> patients;
    Statement query(db.handle(),
                    "SELECT PATIENT_ID, ACCOUNT_ID, WARD_ID, PRICEPOINT, "
                    "CASE WHEN coalesce(REPAT_NO, '') <> '' THEN 4 "
                    "     WHEN coalesce(CONC_NO, '') <> '' AND CONCEXPIRY >= DATE('now') THEN 2 "
                    "     ELSE 0 END FROM PATIENTS_VIEW ORDER BY PATIENT_ID");
    while (query.next()) {
        PatientInfo patient;
        patient.id = query.columnText(0);
        patient.account = query.columnText(1);
        patient.ward = query.columnText(2);
        patient.pricePoint = int(query.columnInt(3));
        patient.scriptType = int(query.columnInt(4));
        patients.push_back(patient);
    }
    return patients;
}

// Allergies and generic warnings that make the demonstration records look lived in.
void addClinicalNotes(Database &db)
{
    // Each pair is joined to its patient and its generic by name, so a pair whose patient or
    // generic is absent writes nothing. INFOTYPE 0 links a generic; the second statement uses
    // INFOTYPE 1 for a drug class.
    db.exec(QStringLiteral(
        "INSERT INTO PATIENTINFO (PATIENT_ID, INFOTYPE, INFOLINK) "
        "SELECT P.PATIENT_ID, 0, G.TEXTLIST_ID FROM (VALUES ('1001A', 'AMOXICILLIN'), "
        "('1001A', 'ASPIRIN'), ('1003A', 'CODEINE + PARACETAMOL'), ('1004A', 'CEFALEXIN'), "
        "('1006A', 'IBUPROFEN'), ('1012A', 'AMOXICILLIN'), ('1016A', 'MORPHINE'), "
        "('1016A', 'DOXYCYCLINE')) AS A "
        "JOIN PATIENTS_VIEW P ON P.PATIENT_ID = A.column1 "
        "JOIN TEXTLISTS G ON G.LISTTYPE = 'GE' AND G.DETAILS = A.column2"));
    db.exec(
        QStringLiteral("INSERT INTO PATIENTINFO (PATIENT_ID, INFOTYPE, INFOLINK) "
                       "SELECT P.PATIENT_ID, 1, C.CLASS_ID FROM (VALUES ('1015A', 'PENICILLINS'), "
                       "('1014A', 'SULFONAMIDES'), ('1007A', 'OPIOIDS'), ('1018A', 'NSAIDS')) AS A "
                       "JOIN PATIENTS_VIEW P ON P.PATIENT_ID = A.column1 "
                       "JOIN DRUGCLASSES C ON C.NAME = A.column2"));
    // The latex allergy relies on the "LATEX" generic that addAllergenGenerics writes, so that
    // function must run first.
    db.exec(QStringLiteral("INSERT INTO PATIENTINFO (PATIENT_ID, INFOTYPE, INFOLINK) "
                           "SELECT '1014A', 0, TEXTLIST_ID FROM TEXTLISTS WHERE LISTTYPE = 'GE' "
                           "AND DETAILS = 'LATEX'; "
                           "INSERT INTO NOKNOWNALLERGIES (PATIENT_ID, RECORDED, OPERATOR) "
                           "SELECT PATIENT_ID, '2026-03-02 09:15:00', 'DEMO' FROM PATIENTS_VIEW "
                           "WHERE PATIENT_ID IN ('1010A', '1011A')"));
}

// Substances and plain allergens (latex, contrast media) that patients report allergies to,
// besides the generics of the catalogue; drug classes are rows of their own (DRUGCLASSES).
void addAllergenGenerics(DataWriter &writer)
{
    // Goes through generic(), so names already in the list are not written twice.
    for (const char *name : {"SULFAMETHOXAZOLE + TRIMETHOPRIM", "CODEINE", "ERYTHROMYCIN",
                             "IODINATED CONTRAST MEDIA", "LATEX", "LIDOCAINE"})
        writer.generic(QLatin1String(name));
}

void addGenericWarnings(Database &db)
{
    // Only warnings still holding an empty IDENTIFIER receive their own id, mirroring generic().
    db.exec(QStringLiteral(
        "INSERT INTO TEXTLISTS (LISTTYPE, IDENTIFIER, DETAILS) VALUES "
        "('W', '', 'AVOID PROLONGED EXPOSURE TO SUNLIGHT'), ('W', '', 'MAY CAUSE DIZZINESS'), "
        "('W', '', 'SWALLOW WHOLE. DO NOT CRUSH OR CHEW');"
        "UPDATE TEXTLISTS SET IDENTIFIER = CAST(TEXTLIST_ID AS TEXT) "
        "WHERE LISTTYPE = 'W' AND IDENTIFIER = ''"));
    // Patterns ending in '%' match a warning by its start, and a pattern that matches several
    // warnings links each of them. Generics or warnings that are absent drop their pairs silently.
    db.exec(QStringLiteral(
        "INSERT INTO GENERICSINFO (GENERIC_ID, INFOTYPE, INFOLINK) "
        "SELECT G.TEXTLIST_ID, 0, W.TEXTLIST_ID FROM (VALUES "
        "('TEMAZEPAM', 'MAY CAUSE DROWSINESS%'), ('DIAZEPAM', 'MAY CAUSE DROWSINESS%'), "
        "('OXYCODONE', 'MAY CAUSE DROWSINESS%'), ('OXYCODONE', 'AVOID ALCOHOL'), "
        "('METFORMIN', 'TAKE WITH FOOD'), ('AMOXICILLIN', 'COMPLETE THE WHOLE COURSE'), "
        "('CEFALEXIN', 'COMPLETE THE WHOLE COURSE'), ('METRONIDAZOLE', 'AVOID ALCOHOL'), "
        "('CODEINE + PARACETAMOL', 'DO NOT TAKE WITH OTHER%'), "
        "('INSULIN GLARGINE', 'KEEP REFRIGERATED%'), "
        "('DOXYCYCLINE', 'AVOID PROLONGED EXPOSURE%'), ('DOXYCYCLINE', 'COMPLETE THE WHOLE%'), "
        "('IBUPROFEN', 'TAKE WITH FOOD'), ('ASPIRIN', 'TAKE WITH FOOD'), "
        "('MORPHINE', 'MAY CAUSE DROWSINESS%'), ('MORPHINE', 'AVOID ALCOHOL'), "
        "('MORPHINE', 'SWALLOW WHOLE%'), ('CODEINE + PARACETAMOL', 'MAY CAUSE DROWSINESS%'), "
        "('AMLODIPINE', 'MAY CAUSE DIZZINESS')) AS L "
        "JOIN TEXTLISTS G ON G.LISTTYPE = 'GE' AND G.DETAILS = L.column1 "
        "JOIN TEXTLISTS W ON W.LISTTYPE = 'W' AND W.DETAILS LIKE L.column2"));
}

// Special and override prices on the first products of the catalogue (their keys are fixed by
// its order): a fixed special without expiry, a percent special that is current, a fixed
// special that has expired, and an override price.
void addPricingExamples(Database &db)
{
    // Accounts "1001" and "1012" and products 1 to 4 are fixed keys. Expiry dates are set relative
    // to the day of the build, so one special is always current and another already expired.
    db.exec(QStringLiteral(
        "INSERT INTO SPECIALPRICING (ACCOUNT_ID, PRODUCT_ID, SPECIAL_TYPE, SPECIAL_VALUE, "
        "EXPIRY_DATE) VALUES ('1001', 1, 'P', 4.95, NULL), "
        "('1001', 2, '%', 12.5, DATE('now', '+90 days')), "
        "('1001', 3, 'P', 1.00, DATE('now', '-30 days')), "
        "('1012', 1, '%', 5, DATE('now', '+1 year'));"
        "UPDATE STOREHOLDING SET OVERIDE_PR = 9.99 WHERE PRODUCT_ID = 4 AND STORE_ID = '00';"));
}

// A handful of scripts per patient over the last four months, some with repeats dispensed.
void addDemoScripts(DataWriter &writer, const std::vector<PatientInfo> &patients,
                    const std::vector<ProductInfo> &products)
{
    // Each patient gets 2 to 6 chains, half with 1 to 5 repeats and at most 3 of those dispensed.
    // Starting at least interval times dispensed days back keeps the last dispensing from falling
    // after today; with 3 dispensed, the start lies 84 to 120 days back.
    const QDate today = QDate::currentDate();
    for (const PatientInfo &patient : patients) {
        const int count = writer.uniform(2, 6);
        for (int i = 0; i < count; ++i) {
            const ProductInfo &product = products.at(writer.uniform(0, int(products.size()) - 1));
            const int repeats = writer.chance(0.5) ? writer.uniform(1, 5) : 0;
            const int interval = 28;
            const int dispensed = repeats ? writer.uniform(0, std::min(repeats, 3)) : 0;
            const QDate first = today.addDays(-writer.uniform(interval * dispensed, 120));
            writer.addScriptChain(patient, product, first, repeats, dispensed, interval,
                                  writer.chance(0.04));
        }
    }
}

// Scripts every demonstration database has, whatever the random ones: Mary Smith (1002A) has a
// Lipitor chain with one of its two repeats dispensed and one left to dispense, and a cancelled
// Panadol script.
void addExampleScripts(Database &db, DataWriter &writer, const std::vector<PatientInfo> &patients,
                       const std::vector<ProductInfo> &products)
{
    // Looks up patient 1002A and the lowest-keyed product of each brand, and writes nothing when
    // any of them is not found.
    const auto patient = std::find_if(patients.begin(), patients.end(), [](const PatientInfo &p) {
        return p.id == QLatin1String("1002A");
    });
    const auto productNamed = [&](const char *sql) {
        const std::int64_t id = db.scalar(sql);
        return std::find_if(products.begin(), products.end(),
                            [id](const ProductInfo &p) { return p.id == id; });
    };
    const auto lipitor =
        productNamed("SELECT PRODUCT_ID FROM PRODUCTS WHERE BRAND = 'LIPITOR' ORDER BY PRODUCT_ID");
    const auto panadol =
        productNamed("SELECT PRODUCT_ID FROM PRODUCTS WHERE BRAND = 'PANADOL' ORDER BY PRODUCT_ID");
    if (patient == patients.end() || lipitor == products.end() || panadol == products.end())
        return;
    const QDate today = QDate::currentDate();
    // Two repeats with one dispensed, 28 days apart: rows 30 days and 2 days ago, and one repeat
    // left.
    writer.addScriptChain(*patient, *lipitor, today.addDays(-30), 2, 1, 28, false);
    // No repeats and cancelled, so one row with status "C".
    writer.addScriptChain(*patient, *panadol, today.addDays(-12), 0, 0, 28, true);
}

const char *const kSurnames[] = {
    "SMITH",        "JONES",    "WILLIAMS",  "BROWN",   "WILSON",  "TAYLOR",  "JOHNSON",  "WHITE",
    "MARTIN",       "ANDERSON", "THOMPSON",  "NGUYEN",  "THOMAS",  "WALKER",  "HARRIS",   "LEE",
    "RYAN",         "ROBINSON", "KELLY",     "KING",    "DAVIS",   "WRIGHT",  "EVANS",    "ROBERTS",
    "GREEN",        "HALL",     "WOOD",      "JACKSON", "CLARKE",  "PATEL",   "KHAN",     "LEWIS",
    "JAMES",        "PHILLIPS", "MITCHELL",  "TURNER",  "O'BRIEN", "MURPHY",  "CAMPBELL", "STEWART",
    "YOUNG",        "SCOTT",    "MORRIS",    "COOK",    "BAKER",   "WONG",    "CHEN",     "SINGH",
    "PAPADOPOULOS", "ROSSI",    "MACDONALD", "HUGHES",  "EDWARDS", "COLLINS", "BELL",     "MILLER",
    "ALLEN",        "MOORE",    "TRAN",      "LE",      "PHAM",    "GARCIA",  "FERNANDO", "SHARMA"};
const char *const kFirstNames[] = {
    "JOHN",   "MARY",      "DAVID",    "SARAH",    "MICHAEL", "JESSICA", "PETER",       "EMMA",
    "JAMES",  "OLIVIA",    "ROBERT",   "CHLOE",    "WILLIAM", "GRACE",   "THOMAS",      "SOPHIE",
    "DANIEL", "RUBY",      "MATTHEW",  "ISLA",     "ANDREW",  "MIA",     "CHRISTOPHER", "ZOE",
    "JOSHUA", "ELLA",      "BENJAMIN", "HANNAH",   "SAMUEL",  "LILY",    "GEORGE",      "AMELIA",
    "HENRY",  "CHARLOTTE", "JACK",     "MARGARET", "NOAH",    "DOROTHY", "LIAM",        "PATRICIA",
    "ETHAN",  "BARBARA",   "LUCAS",    "HELEN",    "OSCAR",   "JOAN"};
const char *const kStreets[] = {"ANZAC AVENUE",     "OXLEY AVENUE",         "MARINE PARADE",
                                "SUTTON STREET",    "GEORGE STREET",        "KLINGNER ROAD",
                                "BEACH STREET",     "ROSS STREET",          "MACDONNELL ROAD",
                                "PORT ROAD",        "HORNIBROOK ESPLANADE", "PRINCE EDWARD PARADE",
                                "REDCLIFFE PARADE", "WINDSOR AVENUE",       "SNAPPER STREET",
                                "DUFFIELD ROAD",    "ELIZABETH AVENUE",     "BOARDMAN ROAD"};
const char *const kSuburbs[][2] = {
    {"REDCLIFFE", "4020"},   {"SCARBOROUGH", "4020"}, {"NEWPORT", "4020"},
    {"WOODY POINT", "4019"}, {"CLONTARF", "4019"},    {"MARGATE", "4019"},
    {"KIPPA-RING", "4021"},  {"ROTHWELL", "4022"},    {"DECEPTION BAY", "4508"}};
// "GEN" fills six of the ten entries, so about 60 percent of synthetic patients are on the general
// ward.
const char *const kWards[] = {"GEN", "GEN",    "GEN",    "GEN",     "GEN",
                              "GEN", "BAYV-A", "BAYV-B", "RHOSP-2", "RHOSP-5"};

// The patient id is the new account number followed by 'A'. The address key fills both address-id
// columns, and the street line and suburb are used for both the street and postal address.
void addSyntheticPatients(Database &db, DataWriter &writer, int count,
                          const std::function<void(const QString &)> &progress)
{
    Statement insert(db.handle(),
                     "INSERT INTO PATIENTS_VIEW (PATIENT_ID, ACCOUNT_ID, MEMBER_ID, STORE_ID, "
                     "WARD_ID, SURNAME, FIRSTNAME, SEX, BIRTHDATE, ADDRESS_STREET, "
                     "ADDRESS_POSTAL, ST_ADDRES1, ST_SUBURB, ST_STATE, ST_PSTCODE, PL_ADDRES1, "
                     "PL_SUBURB, PL_STATE, PL_PSTCODE, PHONE1, CONC_TYPE, CONC_NO, CONCEXPIRY, "
                     "REPAT_TYPE, REPAT_NO, ACCOUNTCAT, PRICEPOINT) VALUES (?1, ?2, 'A', '00', "
                     "?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9, ?10, 'QLD', ?11, ?9, ?10, 'QLD', ?11, ?12, "
                     "?13, ?14, ?15, ?16, ?17, 'GN', ?18)");
    const QDate today = QDate::currentDate();
    for (int i = 0; i < count; ++i) {
        const QString account = QString::number(writer.nextAccount());
        const std::int64_t address = writer.nextAddress();
        const auto &suburb = kSuburbs[writer.uniform(0, std::size(kSuburbs) - 1)];
        // Veterans are 4 percent of patients; concessions are 40 percent of the rest, about 38.4
        // percent overall.
        const bool veteran = writer.chance(0.04);
        const bool concession = !veteran && writer.chance(0.4);
        const bool female = writer.chance(0.5);
        // Birth dates fall between 1 and 95 years before today. Phone numbers are "07 3" followed
        // by seven digits.
        insert.bind(1, account + QLatin1Char('A'))
            .bind(2, account)
            .bind(3, kWards[writer.uniform(0, std::size(kWards) - 1)])
            .bind(4, kSurnames[writer.uniform(0, std::size(kSurnames) - 1)])
            .bind(5, kFirstNames[writer.uniform(0, std::size(kFirstNames) - 1)])
            .bind(6, female ? "F" : "M")
            .bind(7, today.addDays(-writer.uniform(365, 95 * 365)).toString(Qt::ISODate))
            .bind(8, address)
            .bind(9, QStringLiteral("%1 %2")
                         .arg(writer.uniform(1, 400))
                         .arg(QLatin1String(kStreets[writer.uniform(0, std::size(kStreets) - 1)])))
            .bind(10, suburb[0])
            .bind(11, suburb[1])
            .bind(12, QStringLiteral("07 3%1").arg(writer.uniform(2000000, 9999999)));
        // Concession expiry falls between 200 days ago and 700 days ahead, so some concessions
        // have expired and those patients load as private.
        if (concession) {
            insert.bind(13, "P")
                .bind(14, QStringLiteral("%1 %2 %3A")
                              .arg(writer.uniform(300, 499))
                              .arg(writer.uniform(100, 999))
                              .arg(writer.uniform(100, 999)))
                .bind(15, today.addDays(writer.uniform(-200, 700)).toString(Qt::ISODate));
        } else {
            insert.bindNull(13).bindNull(14).bindNull(15);
        }
        if (veteran)
            insert.bind(16, "GOLD")
                .bind(17, QStringLiteral("QX%1").arg(writer.uniform(100000, 999999)));
        else
            insert.bindNull(16).bindNull(17);
        // One patient in ten gets price point 1 to 4; the rest get 0.
        insert.bind(18, writer.chance(0.1) ? writer.uniform(1, 4) : 0).run();
        // Reports once every 20000 patients, so counts under 20000 report nothing.
        if (progress && (i + 1) % 20000 == 0)
            progress(QStringLiteral("patients %1/%2").arg(i + 1).arg(count));
    }
}

// More products: every catalogue product again under other makers' names and pack sizes.
void addSyntheticProducts(DataWriter &writer, const std::vector<CatalogueLine> &catalogue,
                          int count)
{
    static const char *const prefixes[] = {"APO-",         "SDZ ",      "ARX-",   "MYL ",
                                           "TERRY WHITE ", "CHEMMART ", "GENRX ", "BLOOMS ",
                                           "PHARMACOR ",   "AMNEAL "};
    int written = 0;
    // Passes over the whole catalogue until count products exist, so a count of 0 writes none.
    // brandIndex starts at 1, so no variant is marked preferred.
    for (int variant = 0; written < count; ++variant) {
        for (const CatalogueLine &line : catalogue) {
            for (int s = 0; s < line.strengths.size() && written < count; ++s) {
                ProductDraft draft;
                draft.line = &line;
                draft.generic = line.generic;
                draft.genericId = writer.generic(line.generic);
                draft.strengthIndex = s;
                draft.brandIndex = 1 + variant;
                draft.manufacturer =
                    QLatin1String(kManufacturers[variant % std::size(kManufacturers)]);
                // The pack multiplier is 1 for variants 0 to 9, 2 for 10 to 19, 3 for 20 to 29, 4
                // for 30 to 39, and 1 again from 40.
                draft.packAmount = line.packAmount * (1 + (variant / int(std::size(prefixes))) % 4);
                // The maker prefix is glued to the generic name and cut to 30 characters.
                draft.brand =
                    (QLatin1String(prefixes[variant % std::size(prefixes)]) + line.generic)
                        .left(30);
                writer.addProduct(draft);
                ++written;
            }
        }
    }
}

// Scripts over the last five years: a third of them start a repeat chain, and most chains
// have some of their repeats dispensed.
void addSyntheticScripts(DataWriter &writer, const std::vector<PatientInfo> &patients,
                         const std::vector<ProductInfo> &products, int count,
                         const std::function<void(const QString &)> &progress)
{
    // With no patients or no products there is nothing to choose from, so no scripts are written.
    if (patients.empty() || products.empty())
        return;
    const QDate today = QDate::currentDate();
    int written = 0;
    int reported = 0;
    while (written < count) {
        const PatientInfo &patient =
            patients.at(std::size_t(writer.uniform(0, int(patients.size()) - 1)));
        const ProductInfo &product =
            products.at(std::size_t(writer.uniform(0, int(products.size()) - 1)));
        const int repeats = writer.chance(0.33) ? writer.uniform(1, 5) : 0;
        // A chain writes min(dispensed, repeats) + 1 rows, and the cap keeps that at or below the
        // rows still owed, so the total ends exactly at count. With one row left, dispensed is 0
        // and only the original is written.
        const int dispensed =
            std::min(repeats ? writer.uniform(0, repeats) : 0, count - written - 1);
        const int interval = writer.uniform(21, 35);
        // The start lies up to five years back and at least interval times dispensed days ago, so
        // no dispensing falls after today.
        const QDate first = today.addDays(-writer.uniform(interval * dispensed, 5 * 365));
        written += writer.addScriptChain(patient, product, first, repeats, dispensed, interval,
                                         writer.chance(0.02));
        // Reports whenever at least 50000 more rows have been written since the last report.
        if (progress && written - reported >= 50000) {
            reported = written;
            progress(QStringLiteral("scripts %1/%2").arg(written).arg(count));
        }
    }
}

} // namespace

// demo.sql must run first, because it supplies the patients, the generator rows and the generics
// that later steps join on. Generics, warnings and allergies come before the scripts, and
// saveCounters runs last.
void addDemoData(Database &db)
{
    db.exec(resourceText("demo.sql"));
    DataWriter writer(db);
    const std::vector<ProductInfo> products = addCatalogue(writer, loadCatalogue());
    addAllergenGenerics(writer);
    fillKnownSubstances(db);
    addGenericWarnings(db);
    addClinicalNotes(db);
    addPricingExamples(db);
    const std::vector<PatientInfo> patients = loadPatients(db);
    addDemoScripts(writer, patients, products);
    addExampleScripts(db, writer, patients, products);
    writer.saveCounters();
}

// The inner block collects every match and closes the read-only connection before any insert runs.
// The inserts then go into one transaction of their own.
void addDemoOverrides(Database &db, const QString &path)
{
    // The demonstration scripts were dispensed as the program dispenses: a script whose product
    // an allergy of its patient matches carries the pharmacist's override. The program's own
    // matcher decides, reading the file through a connection of its own.
    struct Override
    {
        int script;
        TAllergyMatch match;
        QString time;
        QString pharmacist;
    };
    std::vector<Override> overrides;
    {
        SqliteConnection connection;
        connection.open(path, 5000, SqliteConnection::OpenMode::ReadOnly);
        TAllergyMatcher matcher(connection);
        TZQuery scripts(&connection);
        scripts.SetSQL(QStringLiteral(
            "select S.SCRIPT_ID, S.PATIENT_ID, P.GENERIC_ID, S.DISPENSEDATE, S.PHARMACIST "
            "from SCRIPTS S join PRODUCTS P on P.PRODUCT_ID = S.PRODUCT_ID "
            "where S.PATIENT_ID in (select PATIENT_ID from PATIENTINFO) "
            "order by S.PATIENT_ID, S.SCRIPT_ID"));
        scripts.Open();
        QString patient;
        // Scripts come ordered by patient, so the matcher is given each patient once.
        for (scripts.First(); !scripts.Eof(); scripts.Next()) {
            if (scripts.Fields(1).AsString() != patient) {
                patient = scripts.Fields(1).AsString();
                matcher.SetPatient(patient);
            }
            // A script matching several allergies gets one override row per match.
            for (const TAllergyMatch &match : matcher.Match(scripts.Fields(2).AsInteger()))
                overrides.push_back({scripts.Fields(0).AsInteger(), match,
                                     scripts.Fields(3).AsString() + QStringLiteral(" 09:00:00"),
                                     scripts.Fields(4).AsString()});
        }
        scripts.Close();
    }
    Statement insert(db.handle(),
                     "INSERT INTO ALLERGYOVERRIDES (SCRIPT_ID, ALLERGYTYPE, GENERIC_ID, MATCHED, "
                     "OVERRIDETIME, OPERATOR) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    db.exec(QStringLiteral("BEGIN"));
    // Caution matches are stored with a "caution: " prefix, and an empty pharmacist is recorded as
    // "DEMO".
    for (const Override &o : overrides)
        insert.bind(1, o.script)
            .bind(2, o.match.AllergyType)
            .bind(3, o.match.AllergyLink)
            .bind(4, (o.match.Caution ? QStringLiteral("caution: ") : QString()) + o.match.Matched)
            .bind(5, o.time)
            .bind(6, o.pharmacist.isEmpty() ? QStringLiteral("DEMO") : o.pharmacist)
            .run();
    db.exec(QStringLiteral("COMMIT"));
}

// Runs after addDemoData when synthetic content is asked for. The product and script sizes are
// totals that include the demo rows, so if 150 products exist a target of 20000 adds 19850; the
// patient count is added in full.
void addSyntheticData(Database &db, const BuildOptions &options)
{
    // This writer starts its counters from the values the demo writer saved, which is why those
    // had to be saved first.
    DataWriter writer(db);
    const std::vector<CatalogueLine> catalogue = loadCatalogue();
    const int demoProducts = int(db.scalar("SELECT count(*) FROM PRODUCTS"));
    addSyntheticPatients(db, writer, options.sizes.patients, options.progress);
    if (options.progress)
        options.progress(QStringLiteral("products"));
    addSyntheticProducts(writer, catalogue, std::max(0, options.sizes.products - demoProducts));
    const int demoScripts = int(db.scalar("SELECT count(*) FROM SCRIPTS"));
    // Patients and products are read back from the file after the synthetic ones are written, so
    // the new scripts draw on demo and synthetic rows alike.
    addSyntheticScripts(writer, loadPatients(db), loadProducts(db),
                        std::max(0, options.sizes.scripts - demoScripts), options.progress);
    writer.saveCounters();
}

} // namespace corvane::initdb
