#include "security/SmtpPassword.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/Query.h"
#include "data/Transaction.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace corvane {

namespace {

const int kPasswordMeta = 20213;
// The longest the program waits for the keyring before it keeps the password in the database.
const int kKeyringTimeoutMs = 3000;

QString serviceName()
{
    return QStringLiteral("Corvane LITE mail server");
}

// The desktop keyring through QtKeychain. Its jobs report asynchronously; each is waited for
// with a time limit, and a keyring that failed or did not answer is not asked again.
class TDesktopKeyring : public TSecretStore
{
public:
    bool Available() override
    {
        if (!m_available) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
            // Without a session bus the keyring cannot be reached, and trying may block.
            m_available = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
#else
            m_available = true;
#endif
        }
        return *m_available;
    }

    std::optional<QString> Read(const QString &key) override
    {
        if (!Available())
            return std::nullopt;
        auto *job = new QKeychain::ReadPasswordJob(serviceName());
        job->setKey(key);
        if (!run(job))
            return std::nullopt;
        return job->textData();
    }

    bool Write(const QString &key, const QString &secret) override
    {
        if (!Available())
            return false;
        auto *job = new QKeychain::WritePasswordJob(serviceName());
        job->setKey(key);
        job->setTextData(secret);
        return run(job);
    }

private:
    // Runs a job and waits for it; false on an error or when it takes too long. A job that did
    // not finish deletes itself when it does.
    bool run(QKeychain::Job *job)
    {
        job->setAutoDelete(false);
        QEventLoop loop;
        bool finished = false;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
        job->start();
        if (!finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!finished) {
            m_available = false;
            QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
            return false;
        }
        const QKeychain::Error error = job->error();
        job->deleteLater();
        if (error == QKeychain::NoError)
            return true;
        // No entry yet is an answer; anything else means the keyring is not usable.
        if (error != QKeychain::EntryNotFound)
            m_available = false;
        return false;
    }

    std::optional<bool> m_available;
};

TSecretStore *g_testStore = nullptr;

TSecretStore &secretStore()
{
    static TDesktopKeyring keyring;
    return g_testStore ? *g_testStore : keyring;
}

// The keyring entry of a database: its file, as an absolute path.
QString keyOf(THVDataConnector &connector)
{
    const SqliteConnection *connection = connector.DatabaseObject();
    const QString path = connection ? connection->path() : QString();
    return QFileInfo(path).absoluteFilePath();
}

void writeMetaRow(THVDataConnector &connector, const QString &value)
{
    auto query = connector.CreateNewQuery(
        QStringLiteral("INSERT INTO ZENTRO_META (META_ID, IDENTIFIER, META_VALUE, GUINAME) "
                       "VALUES (:METAID, 'SMTP_PASSWORD', :METAVALUE, 'Email Password') "
                       "ON CONFLICT (META_ID) DO UPDATE SET META_VALUE = excluded.META_VALUE"));
    query->ParamByName(QStringLiteral("METAID")).SetValue(kPasswordMeta);
    query->ParamByName(QStringLiteral("METAVALUE")).SetValue(value);
    TUnitOfWork work(connector);
    query->ExecSQL();
    work.Commit();
}

// Empties the settings row so that no copy of the old password stays in the file: the freed
// bytes are overwritten as the row is rewritten, and the write-ahead log, which holds the
// earlier pages, is copied back and cut to nothing.
void clearMetaRow(THVDataConnector &connector)
{
    SqliteConnection *connection = connector.DatabaseObject();
    if (!connection) {
        writeMetaRow(connector, QString());
        return;
    }
    connection->exec(QStringLiteral("PRAGMA secure_delete = ON"));
    try {
        writeMetaRow(connector, QString());
    } catch (...) {
        connection->exec(QStringLiteral("PRAGMA secure_delete = OFF"));
        throw;
    }
    connection->exec(QStringLiteral("PRAGMA secure_delete = OFF"));
    // Inside a caller's transaction the log cannot be cut yet; the next checkpoint copies the
    // rewritten page back over the old one.
    if (!connection->isTransactionActive())
        connection->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

} // namespace

QString ReadSmtpPassword(THVDataConnector &connector)
{
    // A password in the settings row is the latest: a write that reached the keyring empties
    // the row.
    auto query = connector.CreateNewQuery(
        QStringLiteral("select META_VALUE from ZENTRO_META where META_ID = :METAID"));
    query->ParamByName(QStringLiteral("METAID")).SetValue(kPasswordMeta);
    query->Open();
    const QString stored = query->IsEmpty() ? QString() : query->Fields(0).AsString();
    query->Close();
    if (!stored.isEmpty() || !secretStore().Available())
        return stored;
    return secretStore().Read(keyOf(connector)).value_or(QString());
}

void WriteSmtpPassword(THVDataConnector &connector, const QString &password)
{
    if (secretStore().Available() && secretStore().Write(keyOf(connector), password)) {
        clearMetaRow(connector);
        return;
    }
    writeMetaRow(connector, password);
}

bool SmtpKeyringAvailable()
{
    return secretStore().Available();
}

void SetSecretStoreForTesting(TSecretStore *store)
{
    g_testStore = store;
}

} // namespace corvane
