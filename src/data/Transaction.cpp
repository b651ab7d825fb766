/*
 * Wraps one transaction on whichever of a SQLite connection or a data connector the constructor
 * received. The other pointer stays null, and each call is routed by testing m_connection.
 */
#include "data/Transaction.h"

#include "data/Connection.h"
#include "data/DataConnector.h"

#include <QtGlobal>

namespace corvane {

TUnitOfWork::TUnitOfWork(SqliteConnection &connection)
    : m_connection(&connection)
{
    m_connection->startTransaction();
    m_open = true;
}

TUnitOfWork::TUnitOfWork(THVDataConnector &connector)
    : m_connector(&connector)
{
    m_connector->StartTransaction();
    m_open = true;
}

TUnitOfWork::~TUnitOfWork()
{
    if (!m_open)
        return;
    try {
        Rollback();
    } catch (const std::exception &error) {
        // Nothing can be thrown from here; SQLite has rolled back by itself when it cannot.
        qWarning("Rollback failed: %s", error.what());
    }
}

void TUnitOfWork::Commit()
{
    if (m_connection)
        m_connection->commitTransaction();
    else
        m_connector->CommitTransaction();
    // Cleared only after the commit returns, so a failing commit leaves the unit open and the
    // destructor rolls it back.
    m_open = false;
}

void TUnitOfWork::Rollback()
{
    if (!m_open)
        return;
    // Cleared first so that a failing rollback is not tried again by the destructor.
    m_open = false;
    if (m_connection)
        m_connection->rollbackTransaction();
    else
        m_connector->RollbackTransaction();
}

} // namespace corvane
