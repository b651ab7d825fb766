/*
 * Builds the SQL a browse form runs for a typed search. A scanner finds the outer statement's
 * WHERE, ORDER BY and later clause keywords while skipping quoted runs, comments and parenthesised
 * text, and JoinCondition and SplitOrderBy cut the statement at those positions. The constructor
 * captures the dataset's statement and copies of its parameter and macro values. Each QuerySearch
 * starts again from that base: it joins the search and filter conditions, appends an ordering and
 * the kept tail, writes the SQL back, assigns the saved values and opens the dataset when asked.
 * Typed values reach the SQL only through the quoting and literal builders below.
 */
#include "forms/SearchQuery.h"

#include "data/DataConnector.h"
#include "data/DataSet.h"
#include "data/MacroQuery.h"
#include "utils/TextUtils.h"

#include <QRegularExpression>

namespace corvane {

namespace {

// Text fields get a prefix match in BuildSearchCondition and a quoted equality in
// ColumnFilterCondition; every other type goes through Literal.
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

// Empties into, then recreates each parameter of from with its type, name, direction and value.
// QuerySearch keeps these copies so it can assign the values back after the dataset's SQL has been
// set.
void copyParams(TParams &into, const TParams &from)
{
    into.Clear();
    for (int i = 0; i < from.Count(); ++i) {
        TParam &param = into.CreateParam(from[i].DataType(), from[i].Name(), from[i].ParamType());
        param.SetValue(from[i].Value());
    }
}

// The clause keywords of the outer statement: their positions, outside parentheses,
// quotes and comments, so that a sub-select's clauses are never taken for the statement's.
struct TopLevelClauses
{
    // Start of the first outer WHERE, or -1; a WHERE found after ORDER BY is not taken.
    qsizetype where = -1;
    // Records the first such keyword at depth 0 wherever it is, so it may lie before the WHERE;
    // JoinCondition only uses it as the end of the condition when it comes after.
    qsizetype firstAfterWhere = -1; // GROUP BY, HAVING, WINDOW, ORDER BY, LIMIT or a compound
    qsizetype orderBy = -1;
    // Stays -1 unless ORDER BY was found first, so it marks the tail that SplitOrderBy keeps
    // apart.
    qsizetype afterOrderBy = -1; // LIMIT or a compound after ORDER BY
};

// Walks the text once, keeping a parenthesis depth and matching keywords only at depth 0. For
// example, in "select a from t where x in (select y from u order by y) order by a limit 5", the
// inner ORDER BY is at depth 1 and is passed over. The outer ORDER becomes both orderBy and
// firstAfterWhere, and LIMIT becomes afterOrderBy.
TopLevelClauses findClauses(const QString &sql)
{
    TopLevelClauses found;
    int depth = 0;
    const qsizetype n = sql.size();
    // Matches case-insensitively and requires that no letter, digit or underscore follows, so
    // "ORDERS" or "WHERE_ID" never count as keywords.
    auto wordAt = [&](qsizetype i, QLatin1String word) {
        if (i + word.size() > n ||
            QStringView(sql).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype end = i + word.size();
        return end == n || !(sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_'));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        // Skips a quoted run up to its closing character, where '[' closes with ']'. An unclosed
        // run reaches the end of the text and ends the scan.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            while (j < n && sql.at(j) != close)
                ++j;
            i = j; // a doubled quote simply starts the next quoted run
            continue;
        }
        // A line comment skips to its newline, which the loop's increment then passes; without a
        // newline the scan ends.
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
            continue;
        }
        // Depth can go below zero on an unbalanced ")", after which no keyword is taken as
        // top-level.
        if (c == QLatin1Char(')')) {
            --depth;
            continue;
        }
        // Only a letter that starts a word at depth 0 can begin a keyword.
        if (depth != 0 || !c.isLetter() ||
            (i > 0 && (sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == QLatin1Char('_'))))
            continue;
        if (wordAt(i, QLatin1String("WHERE")) && found.where < 0 && found.orderBy < 0) {
            found.where = i;
        } else if (wordAt(i, QLatin1String("ORDER")) && found.orderBy < 0) {
            found.orderBy = i;
            if (found.firstAfterWhere < 0)
                found.firstAfterWhere = i;
        } else {
            // Any of these words ends the WHERE condition. After ORDER BY, the first of them also
            // starts the tail.
            for (const char *word :
                 {"GROUP", "HAVING", "WINDOW", "LIMIT", "UNION", "EXCEPT", "INTERSECT"}) {
                if (!wordAt(i, QLatin1String(word)))
                    continue;
                if (found.firstAfterWhere < 0)
                    found.firstAfterWhere = i;
                if (found.orderBy >= 0 && found.afterOrderBy < 0)
                    found.afterOrderBy = i;
                break;
            }
        }
    }
    return found;
}

// Appended after every LIKE pattern built here, so that the backslashes LikeLiteral adds escape
// the wildcards.
const char *const kEscape = " ESCAPE '\\'";

} // namespace

// With a WHERE, the new condition goes first and the old one is kept whole in parentheses. For
// example, "select * from t where a=1 order by b" with "(x)" gives "select * from t where (x) and
// (a=1) order by b". Without a WHERE, the condition is inserted before the first later clause
// keyword, or appended at the end.
QString TSearchQuery::JoinCondition(const QString &sql, const QString &condition)
{
    const TopLevelClauses clauses = findClauses(sql);
    if (clauses.where >= 0) {
        // Skips the five letters of the keyword WHERE.
        const qsizetype from = clauses.where + 5;
        // A clause keyword found before the WHERE does not end the condition, which then runs to
        // the end of the text.
        const qsizetype to =
            clauses.firstAfterWhere > clauses.where ? clauses.firstAfterWhere : sql.size();
        return sql.left(clauses.where) + QStringLiteral("where ") + condition +
               QStringLiteral(" and (") + sql.mid(from, to - from).trimmed() + QLatin1Char(')') +
               (to < sql.size() ? QLatin1Char(' ') + sql.mid(to) : QString());
    }
    if (clauses.firstAfterWhere >= 0)
        return sql.left(clauses.firstAfterWhere) + QStringLiteral("where ") + condition +
               QLatin1Char('\n') + sql.mid(clauses.firstAfterWhere);
    return sql + QStringLiteral("\nwhere ") + condition;
}

// For example, "select * from t order by a desc limit 10" gives statement "select * from t",
// ordering "a desc" and tail "limit 10". Without an outer ORDER BY the statement is the whole text
// and the other two are empty.
void TSearchQuery::SplitOrderBy(const QString &sql, QString &statement, QString &ordering,
                                QString &tail)
{
    const TopLevelClauses clauses = findClauses(sql);
    statement = sql;
    ordering.clear();
    tail.clear();
    if (clauses.orderBy < 0)
        return;
    const qsizetype end = clauses.afterOrderBy >= 0 ? clauses.afterOrderBy : sql.size();
    // Removes the keywords however much whitespace lies between ORDER and BY.
    static const QRegularExpression orderBy(QStringLiteral("^ORDER\\s+BY\\s+"),
                                            QRegularExpression::CaseInsensitiveOption);
    ordering = sql.mid(clauses.orderBy, end - clauses.orderBy).trimmed().remove(orderBy);
    statement = sql.left(clauses.orderBy).trimmed();
    tail = sql.mid(end).trimmed();
}

// The base statement is read once here, from the macro SQL for a macro dataset. Every later search
// starts from it, and only ResetBaseSQL replaces it.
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

// Control characters are stripped first and the wildcards escaped, then the '%' is added after
// escaping so that it alone acts as a wildcard. Quoting comes last, so embedded quotes are
// doubled.
QString TSearchQuery::LikePrefix(const QString &text)
{
    return Quoted(corvane::LikeLiteral(TypedText(text)) + QLatin1Char('%')) +
           QLatin1String(kEscape);
}

QString TSearchQuery::LikeLiteral(const QString &text)
{
    return corvane::LikeLiteral(text);
}

// Drops every character in the Other_Control category; for example, "AB", a tab and "C" give
// "ABC".
QString TSearchQuery::TypedText(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control)
            kept.append(c);
    return kept;
}

// Doubles each embedded quote, so O'Brien becomes 'O''Brien'.
QString TSearchQuery::Quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1String("'"), QLatin1String("''")) +
           QLatin1Char('\'');
}

// Returns the trimmed value only when it has the exact shape of its type, and an empty string
// otherwise, which callers treat as no valid literal.
QString TSearchQuery::Literal(const TField &field, const QString &value)
{
    // At most eighteen digits, so any value accepted fits a 64-bit integer.
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d{1,18}$"));
    // Accepts forms such as "3", "3." and ".5", but not "1,5" or "1e3".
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
        // Flags become 1 or 0, and any other word is rejected.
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
        // Dots and dashes become slashes, so "3.4.yyyy" and "3-4-yyyy" parse as day 3, month 4.
        t.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('/'));
        QDate date = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
        if (!date.isValid())
            date = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? Quoted(date.toString(QStringLiteral("yyyy-MM-dd"))) : QString();
    }
    default:
        // Text and other types are quoted untrimmed, so surrounding spaces are kept in the
        // literal.
        return Quoted(value);
    }
}

// "P.BRAND" is looked up as BRAND; a name without a dot is looked up as it stands.
const TField *TSearchQuery::searchFieldDef() const
{
    const qsizetype dot = SearchField.indexOf(QLatin1Char('.'));
    return m_dataSet->FindField(dot >= 0 ? SearchField.mid(dot + 1) : SearchField);
}

QString TSearchQuery::columnExpression(const TField *field) const
{
    // The field's Origin, when set, is the column as the SQL names it; otherwise the SearchField
    // text is used.
    return field && !field->Origin.isEmpty() ? field->Origin : SearchField;
}

// For example, SearchField SURNAME with "smi" on SQLite gives "(SURNAME like 'SMI%' ESCAPE '\')".
// An Interbase-compatible connection gives "(SURNAME starting with 'SMI')" instead, which needs no
// escaping because it has no wildcards.
QString TSearchQuery::BuildSearchCondition(const QString &typed) const
{
    const QString value = TypedText(typed);
    const TField *field = searchFieldDef();
    // Gives no condition when there is no search field or the dataset has no such field.
    if (!field || SearchField.isEmpty())
        return {};
    QString expression = columnExpression(field);
    QString op, literal;
    if (isTextType(field->DataType)) {
        if (m_connector->ISDBInterbaseCompatible()) {
            literal = Quoted(value.toUpper());
            op = QStringLiteral(" starting with ");
        } else {
            // Typed text is literal and compared in upper case: SQLite's own case folding
            // knows only ASCII letters, so the text is folded here.
            literal = Quoted(corvane::LikeLiteral(value.toUpper()) +
                             (QryWildCard.isEmpty() ? QStringLiteral("%") : QryWildCard)) +
                      QLatin1String(kEscape);
            op = QStringLiteral(" like ");
        }
        // With MixedCase the column is folded too, so that it compares against the upper-case
        // text.
        if (MixedCase)
            expression = QStringLiteral("Upper(") + expression + QLatin1Char(')');
    } else {
        op = QStringLiteral(" = ");
        // A blank value on a non-text field gives no condition, so the search shows every row.
        if (value.trimmed().isEmpty())
            return {};
        literal = Literal(*field, value);
        // A value that is no valid literal of the field's type gives "(0=1)", so that the search
        // shows nothing.
        if (literal.isEmpty())
            return QLatin1String(kNoRows);
    }
    if (literal.trimmed().isEmpty())
        return {};
    return QLatin1Char('(') + expression + op + literal + QLatin1Char(')');
}

// Exact and "starting with" conditions order by the search column before the fixed ordering. For
// example, SearchField SURNAME, OrderByText "DISPENSEDATE DESC" and "(SURNAME = 5)" give "ORDER BY
// SURNAME,DISPENSEDATE DESC". A LIKE condition keeps only the fixed ordering.
QString TSearchQuery::BuildOrderByClause(const QString &condition) const
{
    // Without a fixed ordering of its own the form keeps the one its statement came with.
    QString fixed = OrderByText;
    if (fixed.isEmpty()) {
        QString statement, tail;
        SplitOrderBy(m_baseSQL, statement, fixed, tail);
    }
    QString order;
    if (condition.contains(QLatin1Char('=')) || condition.contains(QLatin1String("starting")) ||
        fixed.isEmpty()) {
        // Here the whole SearchField, prefix included, is looked up. When no field has that name,
        // the SearchField text itself becomes the ordering column.
        const TField *exact = m_dataSet->FindField(SearchField);
        const QString column = exact && !exact->Origin.isEmpty() ? exact->Origin : SearchField;
        if (!SearchField.isEmpty() && !fixed.isEmpty())
            order = column + QLatin1Char(',') + fixed;
        else if (!SearchField.isEmpty())
            order = column;
    } else {
        order = fixed;
    }
    return order.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + order;
}

// The dataset is closed before its SQL is replaced. The parameter and macro values are copied just
// before and assigned back after, so values set since construction survive the rebuild.
void TSearchQuery::QuerySearch(const QString &searchValue, const QString &filterValue,
                               bool openDataSet)
{
    copyParams(m_params, m_connector->GetDataSetParams(m_dataSet));
    if (TParams *macros = m_connector->GetDataSetMacros(m_dataSet))
        copyParams(m_macros, *macros);
    m_dataSet->Close();

    // The statement's own ORDER BY gives way to the search's; a LIMIT stays last.
    QString sql, baseOrder, tail;
    SplitOrderBy(m_baseSQL, sql, baseOrder, tail);
    QString condition;
    if (!searchValue.isEmpty() || !filterValue.isEmpty()) {
        QString filter;
        if (!searchValue.isEmpty()) {
            condition = BuildSearchCondition(searchValue);
            // The filter is expected to end with a space, since "and " follows it directly;
            // ColumnFilterCondition's conditions do.
            filter = filterValue.isEmpty()
                         ? condition + QLatin1Char(' ')
                         : filterValue + QStringLiteral("and ") + condition + QLatin1Char(' ');
            // A search that yields no condition, such as a blank number, leaves the filter alone.
            if (condition.isEmpty())
                filter = filterValue.isEmpty() ? QString() : filterValue + QLatin1Char(' ');
        } else {
            filter = filterValue + QLatin1Char(' ');
        }
        if (!filter.trimmed().isEmpty())
            sql = JoinCondition(sql, filter.trimmed());
    }
    // An empty ordering still adds a newline, which the statement runs unchanged.
    sql += QLatin1Char('\n') + BuildOrderByClause(condition);
    if (!tail.isEmpty())
        sql += QLatin1Char('\n') + tail;

    // m_isMacro came from the connector, so the static cast relies on it. Any other dataset has
    // its SQL set only when it is a TZQuery.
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

// Splits on spaces and commas, taking the first piece as the surname and the last as the first
// name. "SMITH, JO" splits into "SMITH", "" and "JO". A single word such as "SMITH" serves as
// both. Empty text leaves the surname empty, so only the filter and a first-name pattern of "%"
// apply.
void TSearchQuery::FullNameSearch(const QString &typed)
{
    const QStringList pieces = TypedText(typed).split(QRegularExpression(QStringLiteral("[ ,]")));
    const QString surname = pieces.first();
    const QString firstName = pieces.last();
    const QString condition =
        QStringLiteral("upper(Firstname) like ") + LikePrefix(firstName.toUpper());
    QuerySearch(surname,
                ColumnFilter.isEmpty() ? condition
                                       : ColumnFilter + QStringLiteral(" and ") + condition,
                true);
}

// Each condition ends with a space so that QuerySearch can append "and " to it.
QString TSearchQuery::ColumnFilterCondition(const TField &field) const
{
    if (isTextType(field.DataType)) {
        // An empty cell stands for both an empty text and no value at all.
        if (field.AsString().isEmpty())
            return QStringLiteral("(%1 = '' OR %1 IS NULL) ").arg(field.FieldName);
        return field.FieldName + QStringLiteral(" = ") + Quoted(field.AsString()) +
               QLatin1Char(' ');
    }
    // A null non-text value compares with "is null", because "=" never matches null.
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

// Upper-cases the field and writes a key bare only when the key is an integer and looks like one.
// For example, keys 12 and A7 give "KEYFIELD  IN (12,'A7')".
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
