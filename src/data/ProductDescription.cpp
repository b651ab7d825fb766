/*
 * Builds a product's description text from its stored facts and makes it readable in SQL as the
 * table-valued routine ProductDescription(product_id), an eponymous virtual table. SQLite drives
 * the callbacks in turn: connect declares the columns, best-index insists on an equality on the
 * hidden PRODUCT_ID, filter looks the product up and prepares the single row, and the column, next
 * and end callbacks hand it over. The lookup statement is prepared on the first filter and kept
 * with the table for all of its cursors until disconnect finalizes it.
 */
#include "data/ProductDescription.h"

#include <sqlite3.h>

namespace corvane {

// Fifteen significant digits in 'g' format drop the trailing zeros a REAL would show: 100.0 gives
// "100", 2.5 gives "2.5".
QString ProductNumberText(double value)
{
    return QString::number(value, 'g', 15);
}

// Trace: strength "5mg/ml", units "ml", unit size "100", form "MIXTURE", pack "1" gives "5mg/ml "
// + "100ml MIXTURE" + " x 1". With strength "N/A" or empty, no leading space is added.
QString ProductDescriptionText(const TProductDescFacts &facts, bool includePackSize)
{
    QString text;
    if (facts.DoseStrength != QLatin1String("N/A"))
        text = facts.DoseStrength;
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    const QString form = facts.ProdForm.trimmed();
    // Any size-units text containing "units" (case-sensitive) uses the custom size instead of unit
    // size and units; an empty custom size leaves the form alone.
    if (facts.SizeUnits.contains(QLatin1String("units"))) {
        const QString custom = facts.CustomSize.trimmed();
        text += custom.isEmpty() ? form : custom + QLatin1Char(' ') + form;
    } else {
        text += facts.UnitSize.trimmed() + facts.SizeUnits.trimmed() + QLatin1Char(' ') + form;
    }
    // The pack size is appended untrimmed.
    if (includePackSize)
        text += QStringLiteral(" x ") + facts.PackSize;
    return text;
}

namespace {

// The routine as an eponymous virtual table: its hidden column PRODUCT_ID is the argument,
// DESCRIPTION the result. It reads the product through its own statement on the same
// connection, so it sees the connection's uncommitted writes as every other statement does.
struct DescriptionTable
{
    // Must stay the first member: SQLite hands back pointers to base, which the callbacks cast to
    // the whole struct.
    sqlite3_vtab base{};
    sqlite3 *db = nullptr;
    // Null until the first filter prepares it; finalized in disconnectTable.
    sqlite3_stmt *lookup = nullptr;
};

struct DescriptionCursor
{
    // First member for the same cast as the table's base.
    sqlite3_vtab_cursor base{};
    sqlite3_int64 productID = 0;
    QByteArray description;
    // True until a filter finds the product, and again once its one row is passed.
    bool eof = true;
};

// Column positions as declared in connectTable: DESCRIPTION first, hidden PRODUCT_ID second.
constexpr int kDescriptionColumn = 0;
constexpr int kProductColumn = 1;

// NULL becomes an empty string. REAL values go through ProductNumberText, so a stored 100.0 reads
// "100". Integers and text come through SQLite's own text conversion.
QString columnText(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_FLOAT:
        return ProductNumberText(sqlite3_column_double(stmt, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    }
}

// Frees any earlier message, stores a copy SQLite owns, and passes the code through so callers can
// return it directly.
int setError(sqlite3_vtab *table, int rc, const char *message)
{
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("%s", message);
    return rc;
}

// The module takes no arguments and no client data. The declared schema fixes the column positions
// above.
int connectTable(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **out, char **)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(DESCRIPTION TEXT, PRODUCT_ID HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    // Marks the table innocuous, which SQLite requires before views and triggers may use it under
    // its stricter schema setting.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto *table = new DescriptionTable;
    table->db = db;
    *out = &table->base;
    return SQLITE_OK;
}

int disconnectTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<DescriptionTable *>(vtab);
    sqlite3_finalize(table->lookup);
    delete table;
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    // Only a call with its product answers; a plan without one is refused.
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &constraint = info->aConstraint[i];
        if (constraint.iColumn != kProductColumn || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        // An equality whose value is not yet available in this plan is refused, so SQLite picks a
        // join order that supplies the product first.
        if (!constraint.usable)
            return SQLITE_CONSTRAINT;
        // argvIndex 1 makes the product value argv[0] of filterRows; omit stops SQLite testing the
        // equality again.
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        // Cost, row count and the unique flag describe a single-row lookup.
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        return SQLITE_OK;
    }
    // No equality on the product at all, so a bare SELECT from ProductDescription with no argument
    // cannot be planned.
    return SQLITE_CONSTRAINT;
}

// A new cursor starts at end, with no row until filterRows runs.
int openCursor(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    auto *cursor = new DescriptionCursor;
    *out = &cursor->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor *cursor)
{
    delete reinterpret_cast<DescriptionCursor *>(cursor);
    return SQLITE_OK;
}

// The cursor is reset first, so a repeated filter, as in a join that reruns it per outer row, does
// not show the previous product. A missing or NULL argument gives no row.
int filterRows(sqlite3_vtab_cursor *base, int, const char *, int argc, sqlite3_value **argv)
{
    auto *cursor = reinterpret_cast<DescriptionCursor *>(base);
    auto *table = reinterpret_cast<DescriptionTable *>(base->pVtab);
    cursor->eof = true;
    cursor->description.clear();
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return SQLITE_OK;
    cursor->productID = sqlite3_value_int64(argv[0]);
    // Prepared once per table with the persistent hint, since a join may run this filter for every
    // outer row.
    if (!table->lookup) {
        const int rc = sqlite3_prepare_v3(
            table->db,
            "SELECT DOSE_STRENGTH, SIZE_UNITS, CUSTOMSIZE, PROD_FORM, UNIT_SIZE, PACKSIZE "
            "FROM PRODUCTS WHERE PRODUCT_ID = ?1",
            -1, SQLITE_PREPARE_PERSISTENT, &table->lookup, nullptr);
        if (rc != SQLITE_OK)
            return setError(&table->base, rc, sqlite3_errmsg(table->db));
    }
    sqlite3_stmt *stmt = table->lookup;
    // The statement is shared by the table's cursors; each filter binds afresh and resets it
    // before returning.
    sqlite3_bind_int64(stmt, 1, cursor->productID);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const TProductDescFacts facts{columnText(stmt, 0), columnText(stmt, 1),
                                      columnText(stmt, 2), columnText(stmt, 3),
                                      columnText(stmt, 4), columnText(stmt, 5)};
        cursor->description = ProductDescriptionText(facts, true).toUtf8();
        cursor->eof = false;
    }
    // Reset before the error check so the statement can be used again even after a failed step.
    sqlite3_reset(stmt);
    // SQLITE_DONE means no such product: no row and no error.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return setError(&table->base, rc, sqlite3_errmsg(table->db));
    return SQLITE_OK;
}

// There is at most one row, so any advance ends the cursor.
int nextRow(sqlite3_vtab_cursor *cursor)
{
    reinterpret_cast<DescriptionCursor *>(cursor)->eof = true;
    return SQLITE_OK;
}

int atEnd(sqlite3_vtab_cursor *cursor)
{
    return reinterpret_cast<DescriptionCursor *>(cursor)->eof ? 1 : 0;
}

// Any index other than DESCRIPTION is the hidden PRODUCT_ID, given back as filtered.
// SQLITE_TRANSIENT makes SQLite copy the bytes, which the next filter clears.
int columnValue(sqlite3_vtab_cursor *base, sqlite3_context *context, int index)
{
    auto *cursor = reinterpret_cast<DescriptionCursor *>(base);
    if (index == kDescriptionColumn)
        sqlite3_result_text(context, cursor->description.constData(),
                            int(cursor->description.size()), SQLITE_TRANSIENT);
    else
        sqlite3_result_int64(context, cursor->productID);
    return SQLITE_OK;
}

// The product ID serves as the rowid of the single row.
int rowId(sqlite3_vtab_cursor *cursor, sqlite3_int64 *out)
{
    *out = reinterpret_cast<DescriptionCursor *>(cursor)->productID;
    return SQLITE_OK;
}

// Built on the first call and returned by reference, because SQLite keeps the module pointer for
// as long as the registration lasts.
const sqlite3_module &descriptionModule()
{
    static const sqlite3_module module = [] {
        sqlite3_module m{};
        // No xCreate: the routine exists only under its own name, never as a stored table.
        m.xConnect = connectTable;
        m.xBestIndex = bestIndex;
        m.xDisconnect = disconnectTable;
        m.xOpen = openCursor;
        m.xClose = closeCursor;
        m.xFilter = filterRows;
        m.xNext = nextRow;
        m.xEof = atEnd;
        m.xColumn = columnValue;
        m.xRowid = rowId;
        return m;
    }();
    return module;
}

} // namespace

// Registers under the name the statements use, with no client data or destructor since the module
// is static. Modules belong to a connection, so each connection needs this call.
int RegisterProductDescription(sqlite3 *db)
{
    return sqlite3_create_module_v2(db, "ProductDescription", &descriptionModule(), nullptr,
                                    nullptr);
}

} // namespace corvane
