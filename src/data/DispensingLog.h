#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct sqlite3;

namespace corvane {

class SqliteConnection;

// The dispensing record: every change the change log's triggers write (scripts, allergy
// overrides, patients' allergies) is sealed by a row of DISPENSING_LOG in the same transaction.
// A seal holds a SHA-256 of the change-log row it seals, of the record's row as it stood after
// the change, the operator and the time, chained to the seal before it. A change made with
// another tool still gets its change-log row from the triggers, but no seal, since only this
// program seals; an edited or deleted log or seal row breaks a hash or the chain.
namespace dispensinglog {

// Whether the database keeps the record (an older file gains it with corvane-initdb --upgrade).
bool isKept(sqlite3 *db);

// Makes every outermost write transaction of the connection seal the change-log rows it wrote,
// just before it commits, in the operator's name. Nothing is done for a database without the
// record.
void install(SqliteConnection &connection, const QString &operatorName);

// The highest change-log key so far (0 when there is none).
qint64 lastLogId(sqlite3 *db);

// Seals the change-log rows after afterLogId, in key order. Call inside the transaction that
// wrote them. Throws corvane::Exception when the database cannot be read or written.
void sealSince(sqlite3 *db, qint64 afterLogId, const QString &operatorName);

// The operator a seal names: the user logged in to the computer.
QString currentOperator();

struct Findings
{
    QStringList faults; // in the order found; the first names the first row that breaks
    qint64 seals = 0;   // seals checked
    bool ok() const { return faults.isEmpty(); }
};

// Checks the record: each seal's own hash, the chain, the change-log rows the seals cover,
// change-log rows no seal covers (changes made outside the program), and each script against
// what its newest sealed change recorded. With newestSeals > 0 only that many of the newest
// seals and what came after them are checked (the quick check at start), and scripts are not
// compared. Stops after maxFaults.
Findings verify(sqlite3 *db, qint64 newestSeals = 0, int maxFaults = 50);

// One recorded change of a script (or of an allergy override of it), for its history.
struct HistoryEntry
{
    qint64 logId = 0;
    QString when;        // as the change log recorded it (UTC)
    QString what;        // "Added", "Changed", "Deleted", "Allergy override added" …
    QString who;         // the operator of the seal, else the change log's user
    QStringList changes; // "FIELD: old → new" for a change
    bool sealed = false; // false: written outside the program
};
// The history of a script, oldest first.
std::vector<HistoryEntry> scriptHistory(sqlite3 *db, qint64 scriptId);

} // namespace dispensinglog
} // namespace corvane
