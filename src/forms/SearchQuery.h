#pragma once

#include "data/Params.h"

#include <QString>
#include <QStringList>

namespace corvane {

class TDataSet;
class TField;
class THVDataConnector;

// What turns a typed search into SQL for a browse form: the dataset's statement as first
// attached is the base, and every search rebuilds it with a WHERE condition joined in front of
// any existing one and an ORDER BY in place of its own, keeping the dataset's parameter and
// macro values. Typed text is matched literally ("%" and "_" are no wildcards) and in upper
// case.
//
// Values typed by the user never change the statement's shape: text is quoted with embedded
// quotes doubled; a number, date or flag is written only as a valid literal of the field's
// type, and anything else gives a condition no row meets.
class TSearchQuery
{
public:
    TSearchQuery(THVDataConnector *connector, TDataSet *dataSet);

    TDataSet *DataSet() const { return m_dataSet; }
    QString BaseSQL() const { return m_baseSQL; }
    void ResetBaseSQL(const QString &sql) { m_baseSQL = sql; }

    QString SearchField; // the field searched on ("SURNAME", or "P.BRAND" with a table prefix)
    QString OrderByText; // fixed ordering, e.g. "DISPENSEDATE DESC"
    QString QryWildCard; // appended to text searches; "%" when empty
    bool MixedCase = false;
    QString ColumnFilter; // the persistent filter in force, or empty

    // "(COLUMN like 'TEXT%')" and the like for the current search field; empty for an empty
    // value.
    QString BuildSearchCondition(const QString &value) const;
    // "ORDER BY ..." for a search condition, or empty.
    QString BuildOrderByClause(const QString &condition) const;
    // Rebuilds the dataset's statement from the base; opens it when asked.
    void QuerySearch(const QString &searchValue, const QString &filterValue, bool openDataSet);
    // "SURNAME FIRSTNAME" or "SURNAME, FIRSTNAME": the surname searched as usual, the first
    // name as a prefix in any case.
    void FullNameSearch(const QString &searchValue);
    // "FIELD = value " for a field and a value of the current row.
    QString ColumnFilterCondition(const TField &field) const;
    // "KEYFIELD  IN (1,2)" for tagged keys; keys of a non-integer field are quoted. Empty when
    // there are no tags or no key field.
    static QString TagFilter(const QString &keyField, const QStringList &keys, bool integerKey);

    // A value as an SQL literal of a field's type, or an empty string when it is not one.
    static QString Literal(const TField &field, const QString &value);
    static QString Quoted(const QString &text);
    // Typed search text without control characters (a NUL or a pasted tab): they match nothing
    // a user can type and a NUL would end the statement.
    static QString TypedText(const QString &text);
    // "'TEXT%' ESCAPE '\'": the pattern after LIKE that matches what starts with text taken
    // literally ("%", "_" and "\" in it match only themselves).
    static QString LikePrefix(const QString &text);
    // Text for a LIKE ... ESCAPE '\' pattern in which "%", "_" and "\" match only themselves.
    static QString LikeLiteral(const QString &text);
    // The statement with a condition joined to the WHERE of the outer statement (the existing
    // condition kept whole in parentheses), or given a WHERE of its own before its GROUP BY,
    // ORDER BY or LIMIT.
    static QString JoinCondition(const QString &sql, const QString &condition);
    // The statement without its outer ORDER BY, the ordering itself (without the keywords) and
    // what followed it (a LIMIT).
    static void SplitOrderBy(const QString &sql, QString &statement, QString &ordering,
                             QString &tail);

private:
    const TField *searchFieldDef() const;
    QString columnExpression(const TField *field) const;

    THVDataConnector *m_connector;
    TDataSet *m_dataSet;
    QString m_baseSQL;
    bool m_isMacro = false;
    TParams m_params;
    TParams m_macros;
};

} // namespace corvane
