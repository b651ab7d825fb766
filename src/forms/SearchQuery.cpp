#include "forms/SearchQuery.h"

#include "data/DataConnector.h"
#include "data/DataSet.h"
#include "data/MacroQuery.h"

#include <QRegularExpression>

namespace corvane {

namespace {

bool isTextType(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftMemo;
}

bool isDateType(TFieldType type)
{
    return type == TFieldType::ftDate || type == TFieldType::ftDateTime;
}

// What no row meets: the search then shows nothing instead of running changed SQL.
const char *const kNoRows = "(0=1)";

void copyParams(TParams &into, const TParams &from)
{
    into.Clear();
    for (int i = 0; i < from.Count(); ++i) {
        TParam &param = into.CreateParam(from[i].DataType(), from[i].Name(), from[i].ParamType());
        param.SetValue(from[i].Value());
    }
}

} // namespace

TSearchQuery::TSearchQuery(THVDataConnector *connector, TDataSet *dataSet)
    : m_connector(connector)
    , m_dataSet(dataSet)
{
    m_isMacro = connector->IsMacroDataSet(dataSet);
    m_baseSQL =
        m_isMacro ? connector->GetMacroDataSetSQL(dataSet) : connector->GetDataSetSQL(dataSet);
    copyParams(m_params, connector->GetDataSetParams(dataSet));
    if (TParams *macros = connector->GetDataSetMacros(dataSet))
        copyParams(m_macros, *macros);
}

QString TSearchQuery::Quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1String("'"), QLatin1String("''")) +
           QLatin1Char('\'');
}

QString TSearchQuery::Literal(const TField &field, const QString &value)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d{1,18}$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString v = value.trimmed();
    switch (field.DataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        return integer.match(v).hasMatch() ? v : QString();
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return decimal.match(v).hasMatch() ? v : QString();
    case TFieldType::ftBoolean: {
        const QString u = v.toUpper();
        if (u == QLatin1String("TRUE") || u == QLatin1String("YES") || u == QLatin1String("Y") ||
            u == QLatin1String("1"))
            return QStringLiteral("1");
        if (u == QLatin1String("FALSE") || u == QLatin1String("NO") || u == QLatin1String("N") ||
            u == QLatin1String("0"))
            return QStringLiteral("0");
        return {};
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        // Typed day/month/year (with "/", "." or "-") or ISO; stored as ISO text.
        QString t = v;
        t.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('/'));
        QDate date = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
        if (!date.isValid())
            date = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? Quoted(date.toString(QStringLiteral("yyyy-MM-dd"))) : QString();
    }
    default:
        return Quoted(value);
    }
}

const TField *TSearchQuery::searchFieldDef() const
{
    const qsizetype dot = SearchField.indexOf(QLatin1Char('.'));
    return m_dataSet->FindField(dot >= 0 ? SearchField.mid(dot + 1) : SearchField);
}

QString TSearchQuery::columnExpression(const TField *field) const
{
    return field && !field->Origin.isEmpty() ? field->Origin : SearchField;
}

QString TSearchQuery::BuildSearchCondition(const QString &value) const
{
    const TField *field = searchFieldDef();
    if (!field || SearchField.isEmpty())
        return {};
    QString expression = columnExpression(field);
    QString op, literal;
    if (isTextType(field->DataType)) {
        if (m_connector->ISDBInterbaseCompatible()) {
            literal = Quoted(value.toUpper());
            op = QStringLiteral(" starting with ");
        } else {
            literal = Quoted(value + (QryWildCard.isEmpty() ? QStringLiteral("%") : QryWildCard));
            op = QStringLiteral(" like ");
        }
        if (MixedCase)
            expression = QStringLiteral("Upper(") + expression + QLatin1Char(')');
    } else {
        op = QStringLiteral(" = ");
        if (value.trimmed().isEmpty())
            return {};
        literal = Literal(*field, value);
        if (literal.isEmpty())
            return QLatin1String(kNoRows);
    }
    if (literal.trimmed().isEmpty())
        return {};
    return QLatin1Char('(') + expression + op + literal + QLatin1Char(')');
}

QString TSearchQuery::BuildOrderByClause(const QString &condition) const
{
    QString order;
    if (condition.contains(QLatin1Char('=')) || condition.contains(QLatin1String("starting")) ||
        OrderByText.isEmpty()) {
        const TField *exact = m_dataSet->FindField(SearchField);
        const QString column = exact && !exact->Origin.isEmpty() ? exact->Origin : SearchField;
        if (!SearchField.isEmpty() && !OrderByText.isEmpty())
            order = column + QLatin1Char(',') + OrderByText;
        else if (!SearchField.isEmpty())
            order = column;
    } else {
        order = OrderByText;
    }
    return order.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + order;
}

void TSearchQuery::QuerySearch(const QString &searchValue, const QString &filterValue,
                               bool openDataSet)
{
    copyParams(m_params, m_connector->GetDataSetParams(m_dataSet));
    if (TParams *macros = m_connector->GetDataSetMacros(m_dataSet))
        copyParams(m_macros, *macros);
    m_dataSet->Close();

    QString sql = m_baseSQL;
    QString condition;
    if (!searchValue.isEmpty() || !filterValue.isEmpty()) {
        QString filter;
        if (!searchValue.isEmpty()) {
            condition = BuildSearchCondition(searchValue);
            filter = filterValue.isEmpty()
                         ? condition + QLatin1Char(' ')
                         : filterValue + QStringLiteral("and ") + condition + QLatin1Char(' ');
            if (condition.isEmpty())
                filter = filterValue.isEmpty() ? QString() : filterValue + QLatin1Char(' ');
        } else {
            filter = filterValue + QLatin1Char(' ');
        }
        if (!filter.trimmed().isEmpty()) {
            filter = QStringLiteral("where ") + filter;
            const qsizetype at = sql.toUpper().lastIndexOf(QLatin1String("WHERE"));
            if (at >= 0)
                sql = sql.left(at) + filter + QStringLiteral(" and ") + sql.mid(at + 5);
            else
                sql += QLatin1Char('\n') + filter;
        }
    }
    sql += QLatin1Char('\n') + BuildOrderByClause(condition);

    if (m_isMacro)
        static_cast<TZMacroQuery *>(m_dataSet)->SetSQL(sql);
    else if (auto *query = dynamic_cast<TZQuery *>(m_dataSet))
        query->SetSQL(sql);
    m_connector->GetDataSetParams(m_dataSet).AssignValues(m_params);
    if (TParams *macros = m_connector->GetDataSetMacros(m_dataSet))
        macros->AssignValues(m_macros);
    if (openDataSet)
        m_dataSet->Open();
}

void TSearchQuery::FullNameSearch(const QString &searchValue)
{
    const QStringList pieces = searchValue.split(QRegularExpression(QStringLiteral("[ ,]")));
    const QString surname = pieces.first();
    const QString firstName = pieces.last();
    const QString condition = QStringLiteral("upper(Firstname) like upper(") +
                              Quoted(firstName + QLatin1Char('%')) + QLatin1Char(')');
    QuerySearch(surname,
                ColumnFilter.isEmpty() ? condition
                                       : ColumnFilter + QStringLiteral(" and ") + condition,
                true);
}

QString TSearchQuery::ColumnFilterCondition(const TField &field) const
{
    if (isTextType(field.DataType))
        return field.FieldName + QStringLiteral(" = ") + Quoted(field.AsString()) +
               QLatin1Char(' ');
    if (field.IsNull())
        return field.FieldName + QStringLiteral(" is null ");
    QString literal;
    if (isDateType(field.DataType))
        literal = Quoted(field.AsDate().toString(QStringLiteral("yyyy-MM-dd")));
    else if (field.DataType == TFieldType::ftCurrency)
        literal = field.AsCurrency().toString(4);
    else
        literal = Literal(field, field.AsString());
    return field.FieldName + QStringLiteral(" = ") +
           (literal.isEmpty() ? Quoted(field.AsString()) : literal) + QLatin1Char(' ');
}

QString TSearchQuery::TagFilter(const QString &keyField, const QStringList &keys, bool integerKey)
{
    if (keys.isEmpty() || keyField.isEmpty())
        return {};
    QStringList written;
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d{1,18}$"));
    for (const QString &key : keys)
        written << (integerKey && integer.match(key).hasMatch() ? key : Quoted(key));
    return keyField.toUpper() + QStringLiteral("  IN (") + written.join(QLatin1Char(',')) +
           QLatin1Char(')');
}

} // namespace corvane
