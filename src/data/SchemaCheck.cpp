/*
 * Compares the tables and views that the built-in schema script creates with those present in the
 * open SQLite database, and lists the absent ones. Both sides are upper-cased to "TYPE NAME", so
 * the comparison ignores case.
 */
#include "data/SchemaCheck.h"

#include "data/Query.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace corvane {

namespace {

// "TABLE NAME" and "VIEW NAME" of every object the schema creates.
const QStringList &schemaObjects()
{
    // The script is parsed once per process. If the resource cannot be opened, the list stays
    // empty and nothing is ever reported missing.
    static const QStringList objects = [] {
        QFile file(QStringLiteral(":/schema/schema.sql"));
        QStringList found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        static const QRegularExpression create(
            QStringLiteral("\\bCREATE\\s+(TABLE|VIEW)\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?\"?(\\w+)"),
            QRegularExpression::CaseInsensitiveOption);
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &match : create.globalMatch(text))
            found.append(match.captured(1).toUpper() + QLatin1Char(' ') +
                         match.captured(2).toUpper());
        return found;
    }();
    return objects;
}

} // namespace

QStringList MissingSchemaObjects(SqliteConnection &connection)
{
    TZQuery present(&connection);
    present.SetSQL(
        QStringLiteral("select upper(type) || ' ' || upper(name) from sqlite_master where type in "
                       "('table', 'view')"));
    present.Open();
    QSet<QString> there;
    for (present.First(); !present.Eof(); present.Next())
        there.insert(present.Fields(0).AsString());
    present.Close();
    QStringList missing;
    // A missing entry is returned with its type lower-cased, so "VIEW STOCK" is reported as "view
    // STOCK", in the order of the schema script.
    for (const QString &object : schemaObjects())
        if (!there.contains(object))
            missing.append(object.section(QLatin1Char(' '), 0, 0).toLower() + QLatin1Char(' ') +
                           object.section(QLatin1Char(' '), 1));
    return missing;
}

} // namespace corvane
