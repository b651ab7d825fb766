#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>

namespace corvane {

class THVDataConnector;
class TZQuery;

// Quick checks against the database: does a row exist for these parameter values, and what
// does one of its columns hold. Parameters are matched by position; values are always bound,
// never pasted into the statement. The main data module keeps one for the program.
class TLookupTools
{
public:
    explicit TLookupTools(THVDataConnector *connector);
    ~TLookupTools();

    TZQuery *LookupDataSet() const { return m_query.get(); }

    // Runs sql with the values bound in order. An empty or null value stops at once and
    // answers false without touching the database. When a row is found the query stays open
    // on it for the caller.
    bool LookupKey(const QString &sql, std::initializer_list<QVariant> params);
    // The text of fieldName in the row found, or empty; throws EInvalidValue "Value not found"
    // when no row is found and raiseError is set.
    bool ValidateKey(const QString &sql, std::initializer_list<QVariant> params,
                     const QString &fieldName, bool raiseError, QString &value);

private:
    THVDataConnector *m_connector;
    std::unique_ptr<TZQuery> m_query;
};

} // namespace corvane
