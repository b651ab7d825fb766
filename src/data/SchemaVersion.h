#pragma once

#include <QList>
#include <QString>

namespace corvane {

class SqliteConnection;

// One step that brings a database's structure from the version before it to Version: the
// statements of a built-in file upgrade/NNNN-what.sql, where NNNN is the version it reaches.
struct TSchemaStep
{
    int Version = 0;
    QString
        Name; // the file's name without its number and extension: "ingredients-and-drug-classes"
    QString Sql;
};

// The upgrade steps in order of version, numbered 1, 2, 3 ... without gaps.
const QList<TSchemaStep> &SchemaUpgradeSteps();

// The schema version this program works with: the version the last upgrade step reaches. A
// database records its version in the SQLite header field user_version (PRAGMA user_version);
// files made before versions were kept read 0.
int CurrentSchemaVersion();

// The version recorded in the open database.
int DatabaseSchemaVersion(SqliteConnection &connection);

// Why the program cannot work with a database of this version, naming what to do; empty when
// the version is the program's own.
QString SchemaVersionRefusal(int databaseVersion, const QString &path);

} // namespace corvane
