/*
 * Keeps a hash chain in DISPENSING_LOG over the trigger-written change log (logheaders and
 * LogDetail) and checks it. install hooks a connection so that sealSince seals each change logged
 * between its two hooks with a SHA-256 of the log row and its details, a hash of the record's
 * current row, the operator and the time, chained to the previous seal's hash. verify walks the
 * seals in order, recomputing each link and log hash, and reports unsealed changes and scripts
 * whose row no longer matches their newest seal. scriptHistory lists a script's changes with their
 * seal status. All SQL goes through Statement, which throws EZDatabaseError on any SQLite failure.
 */
#include "data/DispensingLog.h"

#include "data/Connection.h"
#include "data/DbErrors.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <memory>

namespace corvane::dispensinglog {

namespace {

// The chain's first link.
const QByteArray kGenesis(64, '0');

// A prepared statement, finalised when it goes out of scope.
class Statement
{
public:
    // A prepare failure throws at once, so an existing Statement always holds a prepared
    // statement.
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // Copying is deleted because two copies would finalise the same statement twice.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return m_stmt; }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    // A null QByteArray binds SQL NULL while an empty non-null one binds an empty string;
    // SQLITE_TRANSIENT makes SQLite copy the bytes so a temporary argument may go away.
    void bind(int index, const QByteArray &text)
    {
        if (text.isNull())
            sqlite3_bind_null(m_stmt, index);
        else
            sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    // True while rows remain, false at SQLITE_DONE; any other result code throws, so a failing
    // INSERT never passes silently.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // Clears the bindings too, so a value left from the previous run can never reach the next one.
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    // SQL NULL comes back as a null QByteArray, which callers tell apart from empty text and which
    // bind() turns back into NULL.
    QByteArray text(int column) const
    {
        if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
            return {};
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                          sqlite3_column_bytes(m_stmt, column));
    }

private:
    // Uses the connection's latest error message, so it must run before another call on the same
    // connection replaces it.
    [[noreturn]] void fail() const
    {
        throw EZDatabaseError(QStringLiteral("The dispensing record cannot be kept: %1")
                                  .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    }
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Appends one value with its type and length, so that no two different rows read the same.
void addValue(QCryptographicHash &hash, sqlite3_stmt *stmt, int column)
{
    // Each value is tagged by type, and text and blobs also by byte length: integer 42 adds "I42;"
    // while the text "42" adds "T2:42;", so a value cannot pass for another type or run into its
    // neighbour.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        hash.addData("N;");
        break;
    case SQLITE_INTEGER:
        hash.addData(QByteArray("I") + QByteArray::number(sqlite3_column_int64(stmt, column)) +
                     ';');
        break;
    case SQLITE_FLOAT:
        // Seventeen significant digits write a double so that it reads back to the same value.
        hash.addData(QByteArray("R") +
                     QByteArray::number(sqlite3_column_double(stmt, column), 'g', 17) + ';');
        break;
    default: {
        const bool blob = sqlite3_column_type(stmt, column) == SQLITE_BLOB;
        const void *data =
            blob ? sqlite3_column_blob(stmt, column) : sqlite3_column_text(stmt, column);
        const int size = sqlite3_column_bytes(stmt, column);
        hash.addData((blob ? QByteArray("B") : QByteArray("T")) + QByteArray::number(size) + ':');
        hash.addData(QByteArrayView(static_cast<const char *>(data), size));
        hash.addData(";");
    }
    }
}

// The hash of a change-log row with its detail rows.
QByteArray logHash(Statement &header, Statement &details, qint64 logId, bool *found)
{
    // Reset before binding since the same header and details statements are reused for every
    // change in one run.
    header.reset();
    header.bind(1, logId);
    *found = header.step();
    if (!*found)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int column = 0; column < sqlite3_column_count(header.get()); ++column)
        addValue(hash, header.get(), column);
    details.reset();
    details.bind(1, logId);
    while (details.step()) {
        // The separator marks where each detail row starts; details come ordered by FIELDNAME, so
        // the hash does not depend on storage order.
        hash.addData("|");
        for (int column = 0; column < sqlite3_column_count(details.get()); ++column)
            addValue(hash, details.get(), column);
    }
    return hash.result().toHex();
}

// The header columns hashed for each change, in this fixed order; changing the list or its order
// changes every log hash and makes earlier seals fail verify.
const char *const kHeaderSql = "SELECT LOG_ID, TABLENAME, RECORD_ID, ACTION, LOGTIME, USERNAME "
                               "FROM logheaders WHERE LOG_ID = ?";
const char *const kDetailSql =
    "SELECT FIELDNAME, OLDVALUE, NEWVALUE FROM LogDetail WHERE LOG_ID = ? ORDER BY FIELDNAME";

// The row statements of the records the log seals, by the change log's table name. The names
// are this program's own; a table name read from the log is only ever looked up here.
const char *rowSql(const QByteArray &table)
{
    // Only these four tables get a row hash; any other table name yields null here, and its seal
    // then records "-" as the row hash.
    if (table == "SCRIPTS")
        return "SELECT * FROM SCRIPTS WHERE SCRIPT_ID = ?";
    if (table == "ALLERGYOVERRIDES")
        return "SELECT * FROM ALLERGYOVERRIDES WHERE OVERRIDE_ID = ?";
    if (table == "PATIENTINFO")
        return "SELECT * FROM PATIENTINFO WHERE rowid = ?";
    if (table == "NOKNOWNALLERGIES")
        return "SELECT * FROM NOKNOWNALLERGIES WHERE rowid = ?";
    return nullptr;
}

// The hash of a record's row as it stands, by column name; empty columns are left out so that a
// column added later with no value does not change the hash of rows written before it. Null
// when the row does not exist.
QByteArray rowHash(sqlite3 *db, QHash<QByteArray, std::shared_ptr<Statement>> &cache,
                   const QByteArray &table, qint64 key)
{
    const char *sql = rowSql(table);
    if (!sql)
        return {};
    // One prepared statement per table is kept in the caller's cache and reused for every change
    // to that table within one seal or verify run.
    auto &statement = cache[table];
    if (!statement)
        statement = std::make_shared<Statement>(db, sql);
    statement->reset();
    statement->bind(1, key);
    if (!statement->step())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    sqlite3_stmt *row = statement->get();
    for (int column = 0; column < sqlite3_column_count(row); ++column) {
        if (sqlite3_column_type(row, column) == SQLITE_NULL)
            continue;
        // Each value is hashed after its column name, e.g. "QTY=" then "I3;", so a value moved to
        // another column changes the hash.
        hash.addData(QByteArray(sqlite3_column_name(row, column)) + '=');
        addValue(hash, row, column);
    }
    return hash.result().toHex();
}

QByteArray sealHash(const QByteArray &previous, qint64 logId, const QByteArray &logDigest,
                    const QByteArray &rowDigest, const QByteArray &operatorName,
                    const QByteArray &sealTime)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Every part is preceded by its length, e.g. "64:" before a 64-character previous hash, so the
    // boundaries between parts are fixed; a null row hash (deleted or untracked record) is hashed
    // as "-".
    for (const QByteArray &part : {previous, QByteArray::number(logId), logDigest,
                                   rowDigest.isNull() ? "-" : rowDigest, operatorName, sealTime}) {
        hash.addData(QByteArray::number(part.size()) + ':');
        hash.addData(part);
    }
    return hash.result().toHex();
}

QString describe(const QByteArray &table, qint64 record)
{
    if (table == "SCRIPTS")
        return QStringLiteral("script %1").arg(record);
    if (table == "ALLERGYOVERRIDES")
        return QStringLiteral("allergy override %1").arg(record);
    if (table == "PATIENTINFO")
        return QStringLiteral("patient allergy row %1").arg(record);
    if (table == "NOKNOWNALLERGIES")
        return QStringLiteral("\"no known allergies\" row %1").arg(record);
    return QStringLiteral("%1 row %2").arg(QString::fromUtf8(table)).arg(record);
}

QString actionWord(const QByteArray &action)
{
    return action == "I"   ? QStringLiteral("added")
           : action == "D" ? QStringLiteral("deleted")
                           : QStringLiteral("changed");
}

} // namespace

bool isKept(sqlite3 *db)
{
    Statement statement(
        db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'DISPENSING_LOG'");
    return statement.step();
}

QString currentOperator()
{
    // The operator name comes from USER, then USERNAME, then the word unknown.
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

qint64 lastLogId(sqlite3 *db)
{
    Statement statement(db, "SELECT coalesce(max(LOG_ID), 0) FROM logheaders");
    statement.step();
    return statement.integer(0);
}

void install(SqliteConnection &connection, const QString &operatorName)
{
    // Without the seal table the hooks are cleared, so a connection reused on another database
    // does not seal into a missing table.
    if (!isKept(connection.handle())) {
        connection.setTransactionHooks({});
        return;
    }
    // The mark is shared by both hooks: the first stores the newest LOG_ID, the second seals every
    // change logged after it, so only rows written between the two calls are sealed.
    auto mark = std::make_shared<qint64>(0);
    SqliteConnection *target = &connection;
    connection.setTransactionHooks(
        {[target, mark] { *mark = lastLogId(target->handle()); },
         [target, mark, operatorName] { sealSince(target->handle(), *mark, operatorName); }});
}

void sealSince(sqlite3 *db, qint64 afterLogId, const QString &operatorName)
{
    Statement pending(db, "SELECT LOG_ID, TABLENAME, RECORD_ID, ACTION FROM logheaders WHERE "
                          "LOG_ID > ? ORDER BY LOG_ID");
    pending.bind(1, afterLogId);
    if (!pending.step())
        return; // nothing of the record was written
    // New seals chain onto the newest existing seal, or onto kGenesis (64 '0' characters) when
    // there is none yet.
    Statement last(db, "SELECT HASH FROM DISPENSING_LOG ORDER BY SEAL_ID DESC LIMIT 1");
    QByteArray previous = last.step() ? last.text(0) : kGenesis;
    Statement header(db, kHeaderSql);
    Statement details(db, kDetailSql);
    Statement insert(
        db,
        "INSERT INTO DISPENSING_LOG (LOG_ID, LOGHASH, ROWHASH, OPERATOR, SEALTIME, PREVHASH, HASH) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    QHash<QByteArray, std::shared_ptr<Statement>> rows;
    const QByteArray operatorText = operatorName.toUtf8();
    // One seal time, UTC with milliseconds, and one operator are shared by every seal of this run.
    const QByteArray sealTime = QDateTime::currentDateTimeUtc()
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                    .toUtf8();
    do {
        const qint64 logId = pending.integer(0);
        bool found = false;
        const QByteArray logDigest = logHash(header, details, logId, &found);
        // A deletion has no row left to hash, so its row hash is null and is hashed as "-" in the
        // seal.
        const QByteArray rowDigest = pending.text(3) == "D"
                                         ? QByteArray()
                                         : rowHash(db, rows, pending.text(1), pending.integer(2));
        const QByteArray hash =
            sealHash(previous, logId, logDigest, rowDigest, operatorText, sealTime);
        insert.reset();
        insert.bind(1, logId);
        insert.bind(2, logDigest);
        insert.bind(3, rowDigest);
        insert.bind(4, operatorText);
        insert.bind(5, sealTime);
        insert.bind(6, previous);
        insert.bind(7, hash);
        insert.step();
        // The next seal links to this one: for changes 7 and 8, seal(7).HASH becomes
        // seal(8).PREVHASH.
        previous = hash;
    } while (pending.step());
}

Findings verify(sqlite3 *db, qint64 newestSeals, int maxFaults)
{
    Findings findings;
    // Faults past maxFaults are dropped; the loops below also stop once the limit is reached.
    auto fault = [&](const QString &text) {
        if (findings.faults.size() < maxFaults)
            findings.faults << text;
    };
    if (!isKept(db)) {
        fault(QStringLiteral(
            "the database keeps no dispensing record (run corvane-initdb --upgrade)"));
        return findings;
    }
    qint64 firstSeal = 0;
    // With newestSeals = N only the last N seals are checked: the subquery takes the N highest
    // SEAL_IDs and the smallest of them is the start, e.g. SEAL_IDs 1 to 10 and N = 3 start at 8.
    if (newestSeals > 0) {
        Statement from(db,
                       "SELECT coalesce(min(SEAL_ID), 0) FROM (SELECT SEAL_ID FROM DISPENSING_LOG "
                       "ORDER BY SEAL_ID DESC LIMIT ?)");
        from.bind(1, newestSeals);
        from.step();
        firstSeal = from.integer(0);
    }

    Statement seals(db,
                    "SELECT SEAL_ID, LOG_ID, LOGHASH, ROWHASH, OPERATOR, SEALTIME, PREVHASH, HASH "
                    "FROM DISPENSING_LOG WHERE SEAL_ID >= ? ORDER BY SEAL_ID");
    seals.bind(1, firstSeal);
    Statement header(db, kHeaderSql);
    Statement details(db, kDetailSql);
    Statement before(
        db, "SELECT HASH FROM DISPENSING_LOG WHERE SEAL_ID < ? ORDER BY SEAL_ID DESC LIMIT 1");
    QByteArray previous = kGenesis;
    // A partial check starts from the hash of the seal just before the first one checked, so its
    // PREVHASH can still be compared; a full check starts at kGenesis.
    if (firstSeal > 0) {
        before.bind(1, firstSeal);
        if (before.step())
            previous = before.text(0);
    }
    qint64 firstLog = -1;
    while (seals.step() && findings.faults.size() < maxFaults) {
        ++findings.seals;
        const qint64 sealId = seals.integer(0);
        const qint64 logId = seals.integer(1);
        if (firstLog < 0)
            firstLog = logId;
        if (seals.text(6) != previous)
            fault(QStringLiteral(
                      "the chain is broken before seal %1: a seal before it was removed, added or "
                      "changed")
                      .arg(sealId));
        // The seal's own fields are hashed again exactly as sealSince did; a null ROWHASH reads
        // back null and is again hashed as "-".
        if (sealHash(seals.text(6), logId, seals.text(2), seals.text(3), seals.text(4),
                     seals.text(5)) != seals.text(7))
            fault(QStringLiteral("seal %1 (change %2) was edited").arg(sealId).arg(logId));
        bool found = false;
        const QByteArray digest = logHash(header, details, logId, &found);
        if (!found)
            fault(QStringLiteral(
                      "change %1, sealed by seal %2 on %3, was deleted from the change log")
                      .arg(logId)
                      .arg(sealId)
                      .arg(QString::fromUtf8(seals.text(5))));
        else if (digest != seals.text(2))
            fault(QStringLiteral("change %1 (%2) was edited after it was sealed")
                      .arg(logId)
                      .arg(describe(header.text(1), header.integer(2))));
        // previous advances to the stored HASH, not the recomputed one, so one edited seal gives
        // an edit fault for itself without a chain fault at the next seal.
        previous = seals.text(7);
    }

    // Changes no seal covers were written by another tool (the triggers logged them, but only
    // this program seals).
    Statement unsealed(
        db, "SELECT H.LOG_ID, H.TABLENAME, H.RECORD_ID, H.ACTION, H.LOGTIME FROM logheaders H "
            "WHERE H.LOG_ID >= ? AND NOT EXISTS "
            "(SELECT 1 FROM DISPENSING_LOG D WHERE D.LOG_ID = H.LOG_ID) ORDER BY H.LOG_ID");
    // A partial check looks for unsealed changes only from the first checked seal's change onward;
    // max covers the case of no seal found, where firstLog stays -1 and the search starts at 0.
    unsealed.bind(1, newestSeals > 0 ? std::max<qint64>(firstLog, 0) : 0);
    while (unsealed.step() && findings.faults.size() < maxFaults)
        fault(QStringLiteral("%1 was %2 outside the program on %3 (change %4 has no seal)")
                  .arg(describe(unsealed.text(1), unsealed.integer(2)),
                       actionWord(unsealed.text(3)), QString::fromUtf8(unsealed.text(4)))
                  .arg(unsealed.integer(0)));
    if (newestSeals > 0)
        return findings;

    // Each script as it stands against what its newest sealed change recorded: a difference is a
    // change that went round the triggers.
    Statement scripts(
        db, "SELECT S.SCRIPT_ID, N.LOG_ID, D.SEAL_ID, D.ROWHASH FROM SCRIPTS S "
            "LEFT JOIN logheaders N ON N.LOG_ID = (SELECT max(H.LOG_ID) FROM logheaders H "
            "WHERE H.TABLENAME = 'SCRIPTS' AND H.RECORD_ID = S.SCRIPT_ID) "
            "LEFT JOIN DISPENSING_LOG D ON D.LOG_ID = N.LOG_ID ORDER BY S.SCRIPT_ID");
    QHash<QByteArray, std::shared_ptr<Statement>> rows;
    while (scripts.step() && findings.faults.size() < maxFaults) {
        const qint64 script = scripts.integer(0);
        // Column 1 is null when no change-log row names this script, column 2 when its newest
        // change has no seal.
        if (sqlite3_column_type(scripts.get(), 1) == SQLITE_NULL)
            fault(
                QStringLiteral(
                    "script %1 has no change-log row: it was written with the change log switched "
                    "off, or its log rows were deleted")
                    .arg(script));
        else if (sqlite3_column_type(scripts.get(), 2) == SQLITE_NULL)
            continue; // its newest change has no seal, named above
        else if (scripts.text(3) != rowHash(db, rows, "SCRIPTS", script))
            fault(QStringLiteral(
                      "script %1 differs from what its newest sealed change recorded: it was "
                      "changed round the change log")
                      .arg(script));
    }
    return findings;
}

std::vector<HistoryEntry> scriptHistory(sqlite3 *db, qint64 scriptId)
{
    std::vector<HistoryEntry> history;
    // Without the seal table the query selects NULL for operator and seal, so every entry reads as
    // unsealed and names the change log's user.
    const bool kept = isKept(db);
    // ?1 appears twice, so the one bound scriptId selects the script's own changes and those of
    // its allergy overrides.
    const QByteArray sql =
        QByteArray("SELECT H.LOG_ID, H.TABLENAME, H.ACTION, H.LOGTIME, H.USERNAME, ") +
        (kept ? "D.OPERATOR, D.SEAL_ID FROM logheaders H LEFT JOIN DISPENSING_LOG D ON D.LOG_ID = "
                "H.LOG_ID "
              : "NULL, NULL FROM logheaders H ") +
        "WHERE (H.TABLENAME = 'SCRIPTS' AND H.RECORD_ID = ?1) OR (H.TABLENAME = 'ALLERGYOVERRIDES' "
        "AND "
        "H.RECORD_ID IN (SELECT OVERRIDE_ID FROM ALLERGYOVERRIDES WHERE SCRIPT_ID = ?1)) ORDER BY "
        "H.LOG_ID";
    Statement entries(db, sql.constData());
    entries.bind(1, scriptId);
    Statement details(db, kDetailSql);
    while (entries.step()) {
        HistoryEntry entry;
        entry.logId = entries.integer(0);
        const bool override = entries.text(1) == "ALLERGYOVERRIDES";
        const QString action = actionWord(entries.text(2));
        entry.what = override ? QStringLiteral("Allergy override %1").arg(action)
                              : action.left(1).toUpper() + action.mid(1);
        entry.when = QString::fromUtf8(entries.text(3));
        // The sealing operator is preferred over the USERNAME the change log recorded, when a seal
        // exists.
        entry.who = QString::fromUtf8(entries.text(5).isNull() ? entries.text(4) : entries.text(5));
        entry.sealed = sqlite3_column_type(entries.get(), 6) != SQLITE_NULL;
        details.reset();
        details.bind(1, entry.logId);
        while (details.step()) {
            auto shown = [](const QByteArray &value) {
                return value.isNull() ? QStringLiteral("(empty)") : QString::fromUtf8(value);
            };
            // Each detail becomes "FIELD: old → new", with a null value shown as (empty).
            entry.changes << QStringLiteral("%1: %2 \u2192 %3")
                                 .arg(QString::fromUtf8(details.text(0)), shown(details.text(1)),
                                      shown(details.text(2)));
        }
        history.push_back(std::move(entry));
    }
    return history;
}

} // namespace corvane::dispensinglog
