/*
 * Opens the SQLite database and vets it. Before anything is written, it checks that the meta table
 * exists and that the file is writable, then switches to write-ahead logging. It then wires up the
 * connector, the utility query and the lookup tools, installs sealing for the dispensing record,
 * loads the settings and checks the minimum version. Keys for new rows come either from
 * SQLITE_SEQUENCE or from the counters in the Generators table, and any writes go inside a
 * TUnitOfWork. m_qryUtility is shared by the key methods, and each use closes it and sets new SQL.
 */
#include "data/MainDataModule.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/DispensingLog.h"
#include "data/LookupTools.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "data/Transaction.h"
#include "platform/Dialogs.h"
#include "utils/CheckDigits.h"
#include "utils/Exceptions.h"
#include "utils/TextUtils.h"

#include <QFileInfo>

namespace corvane {

namespace {
constexpr int SQLITE_READONLY_CODE = 8; // SQLite's primary code for a read-only database
}

namespace {

// Wraps the text in single quotes and doubles each embedded quote, so it's becomes 'it''s'.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1String("'"), QLatin1String("''")) +
           QLatin1Char('\'');
}

} // namespace

TdmMain::TdmMain(TRuntimeData *runtime, TdmMetaData *metaData, QObject *parent)
    : QObject(parent)
    , m_runtime(runtime)
    , m_metaData(metaData)
    , m_connection(std::make_unique<SqliteConnection>())
    , m_dataConnector(std::make_unique<TZeosLibDataConnector>())
{}

TdmMain::~TdmMain()
{
    // The lookups and the utility query run on the connection, so they are released before it is
    // closed.
    m_lookups.reset();
    m_qryUtility.reset();
    m_connection->close();
}

TLookupTools &TdmMain::Lookups() const
{
    if (!m_lookups)
        throw Exception(QStringLiteral("The database is not connected"));
    return *m_lookups;
}

bool TdmMain::ConnectDatabase(const QString &, const QString &connectString)
{
    m_connection->open(connectString);
    // Nothing is written to a file before it is known to be ours.
    if (!m_connection->hasTable(QStringLiteral("ZENTRO_META"))) {
        m_connection->close();
        throw EDatabaseRefused(QStringLiteral("The file is not a Corvane database - cannot "
                                              "continue"),
                               connectString);
    }
    // refuse closes the connection and always throws, so nothing after a call to it runs.
    const auto refuse = [&](const QString &reason) {
        m_connection->close();
        throw EDatabaseRefused(
            QStringLiteral("The database cannot be written from this workstation - cannot "
                           "continue.\nCorvane records every dispensing, so it needs to write "
                           "to the database file and to create files beside it. Ask whoever "
                           "looks after this computer to give you write access to the file "
                           "and its folder.\n(%1)")
                .arg(reason),
            connectString);
    };
    if (m_connection->isReadOnly())
        refuse(QStringLiteral("the file or its folder is read-only"));
    // Switching the journal mode writes to the file. A read-only state that isReadOnly missed
    // therefore fails here with SQLite's read-only code and gets the same refusal.
    try {
        m_connection->useWriteAheadLog();
    } catch (const EZSQLException &error) {
        if (error.errorCode() == SQLITE_READONLY_CODE)
            refuse(error.message().section(QLatin1Char('\n'), 0, 0));
        // Another program holds the file in the older journal mode, or it is busy: say so.
        m_connection->close();
        throw EDatabaseRefused(
            QStringLiteral("The database could not be switched to shared use - cannot "
                           "continue.\nClose every other program that has it open, then "
                           "start Corvane again.\n(%1)")
                .arg(error.message().section(QLatin1Char('\n'), 0, 0)),
            connectString);
    }
    // initialiseConnection binds the connector to this connection.
    // m_metaData->InitialiseConnection then goes through that connector to attach its queries and
    // read every setting.
    initialiseConnection();
    // Every save seals what it recorded in the dispensing record.
    dispensinglog::install(*m_connection, dispensinglog::currentOperator());
    m_metaData->InitialiseConnection(m_dataConnector.get());
    // If the version check fails, the user has already been told and the connection is closed, so
    // the result below is false.
    if (checkDatabaseVersion())
        loadStartupSettings();
    else
        m_connection->close();
    return m_connection->isOpen();
}

void TdmMain::initialiseConnection()
{
    m_dataConnector->SetDatabaseObject(m_connection.get());
    // This edition has no users: every table allows every right.
    m_dataConnector->NativeTableRights = [](const QString &) { return QStringLiteral("SIUDR"); };
    // The utility query and the lookup tools are created only after the connector has its database
    // object.
    m_qryUtility = m_dataConnector->CreateNewQuery();
    m_qryUtility->Name = QStringLiteral("qryUtility");
    m_lookups = std::make_unique<TLookupTools>(m_dataConnector.get());
}

bool TdmMain::checkDatabaseVersion()
{
    const QString required = m_metaData->GetMetaString(30005);
    const QString actual = TRuntimeData::ApplicationVersion();
    // On success the program's version satisfies the minimum stored in the settings. Otherwise the
    // user sees both versions and false comes back.
    if (IsLaterVersion(required, actual))
        return true;
    dialogs::Message(QStringLiteral("Incorrect Zentro Version: Minimum version required is - ") +
                     required + QStringLiteral(" / Your version is - ") + actual +
                     QStringLiteral(" - Please update your Zentro"));
    return false;
}

void TdmMain::loadStartupSettings()
{
    // Without run-time state, no setting is loaded.
    if (!m_runtime)
        return;
    loadClientLogo(m_runtime->ProgramFolder() + QStringLiteral("/HalvernClientLogo.JPG"));
    const int zone = m_metaData->GetMetaInteger(20220);
    // A stored 0 is replaced by 999. GetMetaInteger also reads a missing setting as 0, so a
    // missing setting gets 999 as well.
    m_runtime->ServerTimeZone = zone == 0 ? 999 : zone;
    // Only the lowest bit turns the filter on: 3 turns it on, 2 leaves it off.
    m_runtime->PreferredBrandsFilter = (m_metaData->GetMetaInteger(5005) & 1) == 1;
    const int posting = m_metaData->GetMetaInteger(20050);
    // Values outside 0..peAllPosting, such as -1, fall back to pePostingInactive.
    m_runtime->ActivePosting = posting >= 0 && posting <= int(TPostingEvents::peAllPosting)
                                   ? TPostingEvents(posting)
                                   : TPostingEvents::pePostingInactive;
}

void TdmMain::loadClientLogo(const QString &fileName)
{
    // A logo file in the program folder takes precedence. If the file exists but fails to load,
    // the stored logo is not tried and ClientLogo keeps its value.
    if (QFileInfo::exists(fileName)) {
        QImage logo;
        if (logo.load(fileName))
            m_runtime->ClientLogo = logo;
        return;
    }
    const QByteArray blob = m_metaData->GetMetaBlob(20021);
    // An empty blob becomes a null variant, which ScatterBlobAsJPG ignores and leaves the logo
    // unchanged.
    ScatterBlobAsJPG(blob.isEmpty() ? QVariant() : QVariant(blob), m_runtime->ClientLogo);
}

int TdmMain::GetNewPrimaryKey(const QString &generatorName)
{
    // Inside the caller's saving transaction when there is one, else in one of its own.
    TUnitOfWork work(*m_dataConnector);
    const int result = GetPrimaryKey(generatorName, 1);
    work.Commit();
    // Kept for LastPrimaryKey.
    m_lastPrimaryKey = result;
    return result;
}

int TdmMain::GetPrimaryKey(const QString &generatorName, int increment)
{
    m_qryUtility->Close();
    m_qryUtility->SetSQL(QStringLiteral("SELECT seq FROM SQLITE_SEQUENCE WHERE name = ") +
                         quoted(generatorName) + QStringLiteral(" LIMIT 1"));
    m_qryUtility->Open();
    // No row, or an empty seq, gives 1, the first key of a table never inserted into. Otherwise
    // the result is seq plus increment, so seq 41 with increment 1 gives 42.
    const QString text = m_qryUtility->IsEmpty() ? QString() : m_qryUtility->Fields(0).AsString();
    if (text.isEmpty())
        return 1;
    return m_qryUtility->Fields(0).AsInteger() + increment;
}

int TdmMain::GetSelfGeneratedKey(const QString &keyField, int increment)
{
    // The counter is advanced and committed before it is read, so the value returned already
    // includes the increment. An increment of 0 only reads it.
    if (increment > 0) {
        TUnitOfWork work(*m_dataConnector);
        auto update = m_dataConnector->CreateNewQuery(
            QStringLiteral("update Generators set KEY_VALUE = KEY_VALUE + ") +
            QString::number(increment) + QStringLiteral(" where KEY_ID = ") + quoted(keyField));
        update->ExecSQL();
        work.Commit();
    }
    m_qryUtility->Close();
    m_qryUtility->SetSQL(QStringLiteral("select KEY_VALUE from Generators where KEY_ID = ") +
                         quoted(keyField));
    int result = 0;
    try {
        m_qryUtility->Open();
        // A missing counter row gives 0.
        result = m_qryUtility->IsEmpty() ? 0 : m_qryUtility->Fields(0).AsInteger();
    } catch (...) {
        // Closed before rethrowing, so the shared query is not left open after a failure.
        m_qryUtility->Close();
        throw;
    }
    m_qryUtility->Close();
    return result;
}

QString TdmMain::GenerateBarcode()
{
    const QString number = QString::number(GetSelfGeneratedKey(QStringLiteral("BARCODE"), 1));
    // The counter's new value with the check character from Mod11CheckCharOfText appended: counter
    // 1234 gives "1234" followed by that character.
    return number + Mod11CheckCharOfText(number);
}

} // namespace corvane
