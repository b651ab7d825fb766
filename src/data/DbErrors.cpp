/*
 * Builds the texts of the database exceptions and maps a caught exception to a message a user can
 * act on. UserDatabaseMessage checks ERecordChanged first, then EZSQLException by SQLite result
 * code; any other exception type, and any SQL code not listed, yields an empty string. Each SQL
 * message ends with a note that the unsaved edits remain on screen.
 */
#include "data/DbErrors.h"

#include <sqlite3.h>

namespace corvane {

ERecordChanged::ERecordChanged()
    : EZDatabaseError(QStringLiteral(
          "This record was changed by another user since you opened it. Your changes have not "
          "been saved.\n\nClose the record and open it again to see the other changes, then "
          "make yours again."))
{}

// The path is kept on its own as well as appended after a newline to the message text.
EDatabaseRefused::EDatabaseRefused(const QString &message, const QString &path)
    : Exception(message + QLatin1Char('\n') + path)
    , m_path(path)
{}

QString UserDatabaseMessage(const std::exception &error)
{
    // A record-changed refusal already carries its full user text from its constructor.
    if (const auto *changed = dynamic_cast<const ERecordChanged *>(&error))
        return changed->message();
    const auto *sql = dynamic_cast<const EZSQLException *>(&error);
    if (!sql)
        return {};
    const QString kept = QStringLiteral("Your changes have not been saved; they are still on "
                                        "screen.");
    switch (sql->errorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kBusyMessage + QStringLiteral("\n\n") + kept;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("The database cannot be written: the file or its folder is "
                              "read-only for you.\n\n") +
               kept;
    case SQLITE_FULL:
        return QStringLiteral("The disk that holds the database is full. Free some space, then "
                              "try again.\n\n") +
               kept;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return QStringLiteral("The database file could not be read or written (is the drive or "
                              "network share still there?).\n\n") +
               kept;
    case SQLITE_CONSTRAINT: {
        // SQLite names what refused: "UNIQUE constraint failed: TEXTLISTS.DETAILS".
        const QString detail = sql->message().section(QLatin1Char('\n'), 0, 0);
        QString what;
        // The extended code picks the wording; EZSQLException falls back to the primary code when
        // none was given, which lands in the default branch.
        switch (sql->extendedCode()) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            what = QStringLiteral("This value is already recorded and must be unique");
            break;
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            what = QStringLiteral("This record is linked to other records (or names one that "
                                  "does not exist)");
            break;
        case SQLITE_CONSTRAINT_NOTNULL:
            what = QStringLiteral("A required value is missing");
            break;
        default:
            what = QStringLiteral("The database refused the values");
            break;
        }
        return QStringLiteral("%1 (%2).\n\n%3").arg(what, detail, kept);
    }
    default:
        return {};
    }
}

} // namespace corvane
