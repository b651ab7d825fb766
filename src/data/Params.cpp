/*
 * Implements the parameter collection. Untyped parameters take their type from the first value
 * they get, and lookup by name tries an exact match before ignoring case. A counter shared by the
 * whole process marks each change to which parameters a collection holds. A scanner lists the
 * ":NAME" placeholders of a statement text. Parameters are held through unique pointers, so a
 * reference returned by CreateParam or ParamByName stays valid while others are added, until Clear
 * or destruction. FindParam and AssignValues let a rebuilt collection keep the values of an
 * earlier one by name.
 */
#include "data/Params.h"

#include "data/DbErrors.h"

#include <atomic>

namespace corvane {

namespace {

// Maps a value's Qt type to the field type an untyped parameter takes. Any other type, including
// an invalid (null) variant, gives ftUnknown, so the parameter stays untyped until a later value
// has a listed type.
TFieldType typeOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return TFieldType::ftBoolean;
    case QMetaType::Int:
    case QMetaType::UInt:
        return TFieldType::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TFieldType::ftLargeint;
    case QMetaType::Double:
        return TFieldType::ftFloat;
    case QMetaType::QDate:
        return TFieldType::ftDate;
    case QMetaType::QTime:
        return TFieldType::ftTime;
    case QMetaType::QDateTime:
        return TFieldType::ftDateTime;
    case QMetaType::QByteArray:
        return TFieldType::ftBlob;
    case QMetaType::QString:
        return TFieldType::ftString;
    default:
        return TFieldType::ftUnknown;
    }
}

// Characters that may follow the colon in a parameter name. A ':' followed by anything else is not
// a placeholder.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

} // namespace

// Only an untyped parameter takes its type from the value; a declared type is kept, so a string
// set on an ftInteger parameter leaves it ftInteger.
void TParam::SetValue(const QVariant &value)
{
    m_value = value;
    if (m_dataType == TFieldType::ftUnknown)
        m_dataType = typeOfValue(value);
}

// Same rule as SetValue, with ftString as the type the text gives.
void TParam::SetAsString(const QString &value)
{
    m_value = value;
    if (m_dataType == TFieldType::ftUnknown)
        m_dataType = TFieldType::ftString;
}

// Returns a pointer into the collection, or nullptr. When two names differ only in case, the exact
// one wins: "id" finds "id" before "ID".
TParam *TParams::FindParam(const QString &name) const
{
    // An exact match first (the usual case, and cheap), then one without regard to case.
    for (const auto &param : m_items)
        if (param->Name() == name)
            return param.get();
    for (const auto &param : m_items)
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
            return param.get();
    return nullptr;
}

TParam &TParams::ParamByName(const QString &name) const
{
    if (TParam *param = FindParam(name))
        return *param;
    throw EZDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// One atomic counter serves every collection, including the starting value each gets from the
// member initialiser, so each call hands out a new number.
int TParams::NextRevision()
{
    static std::atomic<int> counter{0};
    return ++counter;
}

// Clearing counts as a change even on an empty collection, so positions cached against the old
// revision are dropped.
void TParams::Clear()
{
    m_items.clear();
    m_revision = NextRevision();
}

// The revision moves before the parameter is added. Duplicate names are not checked; FindParam
// then returns the first of them.
TParam &TParams::CreateParam(TFieldType dataType, const QString &name, TParamType type)
{
    m_revision = NextRevision();
    m_items.push_back(std::make_unique<TParam>(name, type, dataType));
    return *m_items.back();
}

// Only parameters already here are touched; none are added. A source value is copied even when
// null. Its type is copied only when it has one, so an untyped source leaves the type SetValue may
// have taken from the value.
void TParams::AssignValues(const TParams &other)
{
    for (const auto &param : m_items)
        if (const TParam *source = other.FindParam(param->Name())) {
            param->SetValue(source->Value());
            if (source->DataType() != TFieldType::ftUnknown)
                param->SetDataType(source->DataType());
        }
}

QStringList TParams::Names() const
{
    QStringList names;
    for (const auto &param : m_items)
        names << param->Name();
    return names;
}

QStringList ParamNamesFromSQL(const QString &sql)
{
    QStringList names;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const qsizetype close = sql.indexOf(c, i + 1);
            // i lands on the closing quote and the loop's ++i passes it. A doubled quote inside a
            // string reads as two strings in a row with nothing scanned between them.
            i = close < 0 ? n : close;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = sql.indexOf(QLatin1Char(']'), i + 1);
            i = close < 0 ? n : close;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            // i stops on the newline itself, which the loop then passes.
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char(':')) {
            // A "::" is skipped as a pair, so a cast such as "x::int" gives no parameter.
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            // A lone ':' with no name characters after it is ignored.
            if (end > i + 1) {
                const QString name = sql.mid(i + 1, end - i - 1);
                bool seen = false;
                for (const QString &existing : names)
                    seen = seen || existing.compare(name, Qt::CaseInsensitive) == 0;
                if (!seen)
                    names << name;
            }
            // end - 1 so the loop's increment resumes at the first character after the name.
            i = end - 1;
        }
    }
    return names;
}

} // namespace corvane
