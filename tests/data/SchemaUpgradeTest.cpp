// corvane-initdb --upgrade: a database from before schema versions comes up to the schema a
// fresh file has, with a copy of it kept first; a failing step leaves it as it was; what was
// recorded against the generics list's class rows moves to the drug classes.
#include "common/TestDatabase.h"

#include "data/SchemaVersion.h"
#include "initdb/DatabaseBuilder.h"
#include "initdb/SqliteHandle.h"
#include "initdb/Upgrade.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::initdb;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// A statement as SQLite keeps it, without comments, spacing or quotes: an added column is
// kept as ", NAME TYPE" before the closing bracket, a fresh table's as its own line.
QString normalised(QString sql)
{
    static const QRegularExpression comment(QStringLiteral("--[^\n]*"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression aroundPunctuation(QStringLiteral("\\s*([(),;])\\s*"));
    sql.remove(comment);
    sql.replace(space, QStringLiteral(" "));
    sql.replace(aroundPunctuation, QStringLiteral("\\1"));
    sql.remove(QLatin1Char('"'));
    return sql.trimmed().toUpper();
}

// Every table, index, view and trigger of the file with its normalised statement.
QStringList schemaOf(const QString &path)
{
    Database db(path);
    Statement rows(db.handle(), "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master "
                                "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
    QStringList schema;
    while (rows.next())
        schema << rows.columnText(0) + QLatin1Char(' ') + rows.columnText(1) + QLatin1Char(' ') +
                      rows.columnText(2) + QLatin1Char(' ') + normalised(rows.columnText(3));
    return schema;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SchemaUpgradeTest : public ::testing::Test
{
protected:
    TempDataFolder folder;
    QString old = folder.filePath(QStringLiteral("Corvane.db"));

    // A file as the program's first edition made it, with a few lived-in rows: class rows of
    // the generics list (one with an allergy against it), a combination generic.
    void makeOldDatabase()
    {
        QFile schema(QStringLiteral(CORVANE_OLD_SCHEMA_PATH));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        QFile demo(QStringLiteral(":/db/demo.sql"));
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        Database db(old);
        db.exec(QString::fromUtf8(schema.readAll()));
        db.exec(QString::fromUtf8(demo.readAll())); // the demonstration patients
        db.exec(QStringLiteral(
            "INSERT INTO TEXTLISTS (TEXTLIST_ID, LISTTYPE, IDENTIFIER, DETAILS) VALUES "
            "(501, 'GE', '501', 'PENICILLINS'), (502, 'GE', '502', 'AMOXICILLIN + CLAVULANIC "
            "ACID'), "
            "(503, 'GE', '503', 'AMOXICILLIN'), (504, 'GE', '504', 'OPIOIDS'), "
            "(505, 'GE', '505', 'CODEINE');"
            "INSERT INTO PATIENTINFO (PATIENT_ID, INFOTYPE, INFOLINK) "
            "VALUES ('1001A', 0, 501), ('1001A', 0, 505);"));
    }
};

TEST_F(SchemaUpgradeTest, OldFileReachesTheFreshSchemaAndKeepsACopy)
{
    makeOldDatabase();
    const QString fresh = corvane::test::makeDatabase(folder.filePath(QStringLiteral("fresh.db")),
                                                      Content::SchemaOnly);
    const QStringList before = schemaOf(old);

    const UpgradeOutcome outcome = upgradeDatabase(old);
    EXPECT_EQ(outcome.from, 0);
    EXPECT_EQ(outcome.to, CurrentSchemaVersion());
    EXPECT_EQ(schemaOf(old), schemaOf(fresh));
    EXPECT_EQ(SqlFile(old).integer(QStringLiteral("PRAGMA user_version")), CurrentSchemaVersion());
    EXPECT_EQ(SqlFile(fresh).integer(QStringLiteral("PRAGMA user_version")),
              CurrentSchemaVersion());

    // The copy beside it is the file as it was.
    ASSERT_FALSE(outcome.copy.isEmpty());
    EXPECT_EQ(QFileInfo(outcome.copy).absolutePath(), QFileInfo(old).absolutePath());
    EXPECT_TRUE(
        QFileInfo(outcome.copy).fileName().startsWith(QLatin1String("Corvane-before-upgrade-")));
    EXPECT_EQ(schemaOf(outcome.copy), before);
    EXPECT_EQ(SqlFile(outcome.copy).integer(QStringLiteral("PRAGMA user_version")), 0);

    // The class rows became classes: the allergy moved, the row left the generics list; the
    // combination has its ingredients and the substances their codes and classes.
    SqlFile db(old);
    EXPECT_EQ(db.text(QStringLiteral(
                  "SELECT group_concat(INFOTYPE || ':' || coalesce(G.DETAILS, C.NAME), ',') FROM "
                  "(SELECT * FROM PATIENTINFO ORDER BY INFOTYPE, INFOLINK) I "
                  "LEFT JOIN TEXTLISTS G ON I.INFOTYPE = 0 AND G.TEXTLIST_ID = I.INFOLINK "
                  "LEFT JOIN DRUGCLASSES C ON I.INFOTYPE = 1 AND C.CLASS_ID = I.INFOLINK")),
              QStringLiteral("0:CODEINE,1:PENICILLINS"));
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM TEXTLISTS WHERE DETAILS IN "
                                        "('PENICILLINS', 'OPIOIDS')")),
              0);
    EXPECT_EQ(db.text(QStringLiteral(
                  "SELECT group_concat(G.DETAILS, '|') FROM (SELECT * FROM GENERICINGREDIENTS "
                  "WHERE GENERIC_ID = 502 ORDER BY INGREDIENT_ID) I "
                  "JOIN TEXTLISTS G ON G.TEXTLIST_ID = I.INGREDIENT_ID")),
              QStringLiteral("AMOXICILLIN|CLAVULANIC ACID"));
    EXPECT_EQ(db.text(QStringLiteral("SELECT ATC_CODE FROM GENERICATC WHERE GENERIC_ID = 503")),
              QStringLiteral("J01CA04"));
    EXPECT_EQ(db.text(QStringLiteral("SELECT C.NAME FROM DRUGCLASSMEMBERS M JOIN DRUGCLASSES C "
                                     "USING (CLASS_ID) WHERE M.GENERIC_ID = 505")),
              QStringLiteral("OPIOIDS"));
    EXPECT_EQ(db.integer(QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")), 0);

    // Up to date: nothing is done and no copy made.
    const UpgradeOutcome again = upgradeDatabase(old);
    EXPECT_TRUE(again.copy.isEmpty());
    EXPECT_EQ(again.from, again.to);
}

// A file made before the overrides and the repeat index, and one made after them but before
// versions were kept, both come through the first step.
TEST_F(SchemaUpgradeTest, FilesWithPartOfTheFirstStepComeThroughIt)
{
    const QString fresh = corvane::test::makeDatabase(folder.filePath(QStringLiteral("fresh.db")),
                                                      Content::SchemaOnly);
    makeOldDatabase();
    {
        Database db(old);
        QFile first(QStringLiteral(":/schema/upgrade/0001-allergy-overrides-and-repeat-index.sql"));
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        db.exec(QString::fromUtf8(first.readAll())); // made by a later build, version still 0
    }
    upgradeDatabase(old);
    EXPECT_EQ(schemaOf(old), schemaOf(fresh));
}

TEST_F(SchemaUpgradeTest, FailingStepLeavesTheFileAsItWas)
{
    makeOldDatabase();
    const QByteArray before = bytesOf(old);
    QList<TSchemaStep> steps = SchemaUpgradeSteps();
    steps.append(
        {int(steps.size()) + 1, QStringLiteral("broken"),
         QStringLiteral("CREATE TABLE LATER (A INTEGER); INSERT INTO NOWHERE VALUES (1);")});
    try {
        upgradeDatabase(old, steps);
        FAIL() << "the broken step was not refused";
    } catch (const InitDbError &error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(QStringLiteral("step %1 (broken) failed").arg(steps.size())))
            << error.what();
        EXPECT_TRUE(message.contains(QLatin1String("Nothing was changed"))) << error.what();
    }
    EXPECT_EQ(bytesOf(old), before);
    EXPECT_EQ(SqlFile(old).integer(QStringLiteral("PRAGMA user_version")), 0);
    // The copy was taken before the steps ran, and stays.
    const QStringList copies =
        QDir(folder.path()).entryList({QStringLiteral("Corvane-before-upgrade-*")}, QDir::Files);
    EXPECT_EQ(copies.size(), 1);
}

// The tool as a pharmacy runs it, and what it refuses.
TEST_F(SchemaUpgradeTest, ToolUpgradesAndRefusesWhatItCannotUpgrade)
{
    makeOldDatabase();
    const auto run = [](const QStringList &arguments, QString *output) {
        QProcess process;
        process.start(QStringLiteral(CORVANE_INITDB_PATH), arguments);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            return -1;
        *output = QString::fromLocal8Bit(process.readAllStandardOutput() +
                                         process.readAllStandardError());
        return process.exitCode();
    };
    QString output;
    EXPECT_EQ(run({QStringLiteral("--upgrade"), old}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(
        QStringLiteral("upgraded from schema version 0 to %1").arg(CurrentSchemaVersion())))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("-before-upgrade-"))) << output.toStdString();
    EXPECT_EQ(run({QStringLiteral("--upgrade"), old}, &output), 0);
    EXPECT_TRUE(output.contains(QLatin1String("nothing to do"))) << output.toStdString();

    const QString missing = folder.filePath(QStringLiteral("missing.db"));
    EXPECT_EQ(run({QStringLiteral("--upgrade"), missing}, &output), 1);
    EXPECT_TRUE(output.contains(QLatin1String("does not exist"))) << output.toStdString();
    EXPECT_FALSE(QFile::exists(missing));

    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a database at all, just some words of text\n");
    }
    EXPECT_EQ(run({QStringLiteral("--upgrade"), text}, &output), 1);
    EXPECT_TRUE(output.contains(QLatin1String("is not a Corvane database")))
        << output.toStdString();

    SqlFile(old).exec(QStringLiteral("PRAGMA user_version = 99"));
    EXPECT_EQ(run({QStringLiteral("--upgrade"), old}, &output), 1);
    EXPECT_TRUE(output.contains(QLatin1String("newer program"))) << output.toStdString();
}

} // namespace
