#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace corvane {

enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftDate,
    ftTime,
    ftDateTime,
    ftBlob,
    ftMemo,
};

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A named value passed to a statement (":NAME") or, in a macro query, a named piece of SQL.
class TParam
{
public:
    TParam(QString name, TParamType type = TParamType::ptInput,
           TFieldType dataType = TFieldType::ftUnknown)
        : m_name(std::move(name))
        , m_paramType(type)
        , m_dataType(dataType)
    {}

    const QString &Name() const { return m_name; }
    TParamType ParamType() const { return m_paramType; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }

    const QVariant &Value() const { return m_value; }
    // Setting a value gives an untyped parameter the type of the value.
    void SetValue(const QVariant &value);
    bool IsNull() const { return m_value.isNull(); }
    void Clear() { m_value = QVariant(); }
    QString AsString() const { return m_value.toString(); }
    void SetAsString(const QString &value);

private:
    QString m_name;
    TParamType m_paramType;
    TFieldType m_dataType;
    QVariant m_value;
};

// An ordered collection of parameters, found by name without regard to case.
class TParams
{
public:
    int Count() const { return int(m_items.size()); }
    TParam &operator[](int index) { return *m_items.at(std::size_t(index)); }
    const TParam &operator[](int index) const { return *m_items.at(std::size_t(index)); }
    TParam *FindParam(const QString &name) const;
    // Throws EZDatabaseError naming the parameter when there is none of that name.
    TParam &ParamByName(const QString &name) const;
    TParam &CreateParam(TFieldType dataType, const QString &name, TParamType type);
    void Clear();
    // Changes whenever parameters are added or removed (never the same for two collections),
    // so that callers may keep parameter positions.
    int Revision() const { return m_revision; }
    // Copies the values of same-named parameters of other.
    void AssignValues(const TParams &other);
    QStringList Names() const;

private:
    std::vector<std::unique_ptr<TParam>> m_items;
    int m_revision = NextRevision();
    static int NextRevision();
};

// The names of the ":NAME" parameters of a statement text in order of first appearance,
// ignoring quoted text, comments and "::".
QStringList ParamNamesFromSQL(const QString &sql);

} // namespace corvane
