// How the built program starts or refuses to.
#include "common/TestDatabase.h"

#include <QFile>
#include <QProcess>

#include <functional>

#include <gtest/gtest.h>

using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

QString settingsFile(const TempDataFolder &folder)
{
    return folder.filePath(QStringLiteral("config/Halvern/Corvane.conf"));
}

// The built program against prepared data folders: what it refuses, with which exit code, and
// that a refusal writes neither settings nor database.
class StartupTest : public ::testing::Test
{
protected:
    TempDataFolder folder;

    int run(QString *errors)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(CORVANE_PROGRAM_PATH), {});
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitCode();
    }

    QByteArray databaseBytes() const
    {
        QFile file(folder.databasePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(StartupTest, RefusalsAndTheirExitCodes)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &path)> prepare;
        int exitCode;
        const char *message;
    } cases[] = {
        {"missing file", [](const QString &) {}, 1, "Database file not found - cannot continue"},
        {"not a database",
         [](const QString &path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray(2048, 'z'));
         },
         1, "file is not a database"},
        {"newer version required",
         [](const QString &path) {
             corvane::test::copyOfDemoDatabase(path);
             SqlFile(path).exec(QStringLiteral(
                 "UPDATE ZENTRO_META SET META_VALUE = '9.0.0.0' WHERE META_ID = 30005"));
         },
         0, "Minimum version required is - 9.0.0.0 / Your version is - 1.0.0.0"},
        {"tax id gap",
         [](const QString &path) {
             corvane::test::copyOfDemoDatabase(path);
             SqlFile(path).exec(QStringLiteral(
                 "DROP TRIGGER TaxCodes_delete_no_gap; DELETE FROM TaxCodes WHERE TAXID = 1"));
         },
         1, "Inconsistent tax id numbers - cannot proceed"},
        {"missing table",
         [](const QString &path) {
             corvane::test::copyOfDemoDatabase(path);
             SqlFile(path).exec(QStringLiteral(
                 "DROP TABLE REPORTOPTIONS; DROP VIEW Zentro_Meta_view; DROP TABLE ZENTRO_META"));
         },
         1, "no such table"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.databasePath());
        c.prepare(folder.databasePath());
        const QByteArray before = databaseBytes();
        QString errors;
        EXPECT_EQ(run(&errors), c.exitCode) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << errors.toStdString();
        EXPECT_EQ(databaseBytes(), before);
        EXPECT_FALSE(QFile::exists(settingsFile(folder)));
    }
    QString errors;
    QFile::remove(folder.databasePath());
    run(&errors);
    EXPECT_TRUE(errors.contains(folder.databasePath())) << "the message names the path tried";
}

} // namespace
