/*
 * Looks up rows through one reusable query that it creates from the connector and attaches to the
 * connector's database at construction. LookupKey binds the values by position and reports whether
 * any row came back. ValidateKey calls LookupKey and then reads one column of the row it found.
 * Each call closes the previous result before it sets new SQL.
 */
#include "data/LookupTools.h"

#include "data/DataConnector.h"
#include "data/Query.h"
#include "utils/Exceptions.h"

namespace corvane {

namespace {
bool isEmptyValue(const QVariant &value)
{
    // An invalid or null QVariant, or an empty string, counts as empty. A numeric zero does not,
    // so 0 is still bound and looked up.
    if (value.isNull() || !value.isValid())
        return true;
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}
} // namespace

TLookupTools::TLookupTools(THVDataConnector *connector)
    : m_connector(connector)
    , m_query(connector->CreateNewQuery())
{
    m_query->Name = QStringLiteral("LookupDataSet");
    m_connector->SetDataSetDB(m_query.get());
}

TLookupTools::~TLookupTools() = default;

bool TLookupTools::LookupKey(const QString &sql, std::initializer_list<QVariant> params)
{
    m_query->Close();
    m_query->SetSQL(sql);
    int index = 0;
    for (const QVariant &value : params) {
        if (isEmptyValue(value))
            return false;
        // Params() holds only the placeholders the statement declares. So three values for a
        // two-placeholder statement throw on the third value.
        if (index >= m_query->Params().Count())
            throw Exception(QStringLiteral("The lookup has more values than parameters"));
        TParam &param = m_query->Params()[index++];
        if (value.typeId() == QMetaType::QString)
            param.SetAsString(value.toString());
        else
            param.SetValue(value.toLongLong());
    }
    m_query->Open();
    // Read to the end: a statement left on its row would hold the connection's view of the
    // file, and every later read would keep seeing the file as it was.
    m_query->RecordCount();
    return !m_query->IsEmpty();
}

bool TLookupTools::ValidateKey(const QString &sql, std::initializer_list<QVariant> params,
                               const QString &fieldName, bool raiseError, QString &value)
{
    value.clear();
    if (LookupKey(sql, params)) {
        value = m_query->FieldByName(fieldName).AsString();
        return true;
    }
    if (raiseError)
        throw EInvalidValue(QStringLiteral("Value not found"));
    return false;
}

} // namespace corvane
