#pragma once

namespace corvane {

class SqliteConnection;
class THVDataConnector;

// One unit of work on the database: the transaction begins when the object is made and is
// rolled back when it goes out of scope without Commit, so an exception anywhere in between
// leaves nothing half-written. Units nest: an inner one is a savepoint, and its rollback
// undoes only its own work. Ask and tell the user before or after, never inside: the dialog
// service refuses a modal box while a write is open.
class TUnitOfWork
{
public:
    explicit TUnitOfWork(SqliteConnection &connection);
    explicit TUnitOfWork(THVDataConnector &connector);
    ~TUnitOfWork();
    TUnitOfWork(const TUnitOfWork &) = delete;
    TUnitOfWork &operator=(const TUnitOfWork &) = delete;

    void Commit();
    // Undoes the work now instead of at the end of the scope.
    void Rollback();

private:
    SqliteConnection *m_connection = nullptr;
    THVDataConnector *m_connector = nullptr;
    bool m_open = false;
};

} // namespace corvane
