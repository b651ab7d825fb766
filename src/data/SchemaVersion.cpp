/*
 * Finds the built-in upgrade scripts, takes the program's schema version from the last of them,
 * reads the version recorded in a database and words the refusal when the two differ. The step
 * list is built once, on first use, and every other function here reads it.
 */
#include "data/SchemaVersion.h"

#include "data/Query.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace corvane {

const QList<TSchemaStep> &SchemaUpgradeSteps()
{
    static const QList<TSchemaStep> steps = [] {
        // The four-digit prefix makes name order equal version order: 0001-... must sort first and
        // 0002-... second.
        static const QRegularExpression name(QStringLiteral("^(\\d{4})-([a-z0-9-]+)\\.sql$"));
        QList<TSchemaStep> found;
        const QDir folder(QStringLiteral(":/schema/upgrade"));
        for (const QString &file : folder.entryList(QDir::Files, QDir::Name)) {
            const QRegularExpressionMatch match = name.match(file);
            QFile text(folder.filePath(file));
            if (!match.hasMatch() || !text.open(QIODevice::ReadOnly))
                throw std::logic_error("badly named upgrade step " + file.toStdString());
            const int version = match.captured(1).toInt();
            // Numbering must start at 1 and rise by one; files numbered 0001 and 0003 throw at the
            // second file.
            if (version != found.size() + 1)
                throw std::logic_error("upgrade steps must be numbered without gaps: " +
                                       file.toStdString());
            found.append({version, match.captured(2), QString::fromUtf8(text.readAll())});
        }
        return found;
    }();
    return steps;
}

int CurrentSchemaVersion()
{
    const QList<TSchemaStep> &steps = SchemaUpgradeSteps();
    // With no steps the version is 0, which matches a file that has no recorded version.
    return steps.isEmpty() ? 0 : steps.constLast().Version;
}

int DatabaseSchemaVersion(SqliteConnection &connection)
{
    TZQuery version(&connection);
    version.SetSQL(QStringLiteral("PRAGMA user_version"));
    version.Open();
    const int value = version.Fields(0).AsInteger();
    version.Close();
    return value;
}

QString SchemaVersionRefusal(int databaseVersion, const QString &path)
{
    const int current = CurrentSchemaVersion();
    // An older database is given the upgrade command with its path; a newer one can only be
    // refused.
    if (databaseVersion < current)
        return QStringLiteral("The database is of an older version (%1; this program needs %2) - "
                              "cannot continue.\nBring it up to date with:\n  corvane-initdb "
                              "--upgrade \"%3\"\n(the command keeps a copy of the file first)")
            .arg(databaseVersion)
            .arg(current)
            .arg(path);
    if (databaseVersion > current)
        return QStringLiteral("The database was made for a newer program (version %1; this "
                              "program knows %2) - cannot continue. Install the newer program.")
            .arg(databaseVersion)
            .arg(current);
    return {};
}

} // namespace corvane
