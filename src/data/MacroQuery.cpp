/*
 * Finds macros in SQL text (an introducer character followed by a name), turns them into
 * parameters, and rewrites the text with each macro replaced by its value. TZMacroQuery keeps the
 * pattern as its SQL and keeps the expanded statement apart from it. SetSQL rebuilds the macro
 * list with CreateParamsFromSQL and expands it at once. BeforeExecute expands again, so values set
 * after SetSQL reach the statement that runs. Every scanner follows one quote kind at a time, so
 * the other kind inside a literal is plain text.
 */
#include "data/MacroQuery.h"

#include <algorithm>

namespace corvane {

namespace macros {

bool IsLiteral(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool IsNameDelimiter(QChar c)
{
    // Only the low byte is compared, so for example U+012C (low byte 0x2C) also counts as a comma.
    switch (c.unicode() & 0xff) {
    case ' ':
    case ',':
    case ';':
    case ')':
    case '\r':
    case '\n':
        return true;
    default:
        return false;
    }
}

QString StripLiterals(const QString &text)
{
    QString result = text;
    if (!result.isEmpty() && IsLiteral(result.front()))
        result.remove(0, 1);
    if (!result.isEmpty() && IsLiteral(result.back()))
        result.chop(1);
    return result;
}

void CreateParamsFromSQL(TParams &list, const QString &text, QChar macroChar)
{
    QString s = text;
    const qsizetype length = s.size(); // measured before any deletion
    QChar quote;                       // the quote that opened the current literal, or null
    auto toggle = [&quote](QChar c) {
        if (quote.isNull())
            quote = c;
        else if (c == quote)
            quote = QChar();
    };
    qsizetype p = 0;
    // The loop is bounded by both the starting length and the current size, because removing a
    // doubled introducer shortens s while p keeps advancing. It also stops at a null character.
    while (p < length && p < s.size() && !s.at(p).isNull()) {
        const QChar c = s.at(p);
        const bool last = p + 1 >= s.size();
        // A macro starts at an introducer outside quotes that is neither the last character nor
        // followed by another introducer. In "where %CRIT and x='%y'" only %CRIT qualifies.
        if (c == macroChar && quote.isNull() && !last && s.at(p + 1) != macroChar) {
            qsizetype e = p + 1;
            while (e < s.size() && !s.at(e).isNull()) {
                const QChar d = s.at(e);
                if (IsLiteral(d))
                    toggle(d);
                else if (quote.isNull() && IsNameDelimiter(d))
                    break;
                ++e;
            }
            QString name = s.mid(p + 1, e - p - 1);
            if (IsLiteral(s.at(p + 1)))
                name = StripLiterals(name);
            list.CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
            // Moves past the delimiter that ended the name too.
            p = e + 1;
            continue;
        }
        if (c == macroChar && quote.isNull() && !last && s.at(p + 1) == macroChar) {
            // Only the local copy is shortened, which stops the second introducer from being read
            // as a macro start. The caller's text is unchanged.
            s.remove(p, 1); // a doubled introducer stands for itself and starts no macro
            ++p;
            continue;
        }
        if (IsLiteral(c))
            toggle(c);
        ++p;
    }
}

qsizetype LocateText(const QString &find, const QString &text)
{
    // An exact match anywhere wins over an earlier match that differs only in case. For example,
    // "ab" in "AB ab" gives 3, not 0.
    const qsizetype exact = text.indexOf(find, 0, Qt::CaseSensitive);
    if (exact >= 0)
        return exact;
    return text.toUpper().indexOf(find.toUpper(), 0, Qt::CaseSensitive);
}

qsizetype StrFindFromPos(const QString &find, const QString &text, qsizetype from)
{
    // A from of 0 or less searches the whole text. Otherwise the tail is searched and the offset
    // added back: from 4 with a hit at 2 of the tail gives 6.
    if (from < 1)
        return LocateText(find, text);
    const qsizetype found = LocateText(find, text.mid(from));
    return found < 0 ? -1 : found + from;
}

namespace {

// Whether position at of text lies inside a quoted literal. Each quote kind is followed on its
// own: a double quote inside '...' does not open anything, and a doubled quote ('it''s')
// closes and reopens.
bool InsideLiteral(const QString &text, qsizetype at)
{
    QChar quote;
    for (qsizetype i = 0; i < at; ++i) {
        const QChar c = text.at(i);
        if (!IsLiteral(c))
            continue;
        if (quote.isNull())
            quote = c;
        else if (c == quote)
            quote = QChar();
    }
    return !quote.isNull();
}

bool WholeNameAt(const QString &text, qsizetype end)
{
    return end >= text.size() || IsNameDelimiter(text.at(end));
}

} // namespace

bool ReplaceString(bool onlyFirst, const QString &find, const QString &replace, QString &dest)
{
    bool result = false;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = StrFindFromPos(find, dest, from);
        if (at < 0)
            return result;
        // A hit that is only the start of a longer name, or that lies inside a literal, is stepped
        // over by one place. For example, "A" in "AB A" skips 0 and is replaced at 3.
        if (!WholeNameAt(dest, at + find.size()) || InsideLiteral(dest, at)) {
            from = at + 1;
            continue;
        }
        dest.replace(at, find.size(), replace);
        if (onlyFirst)
            return true;
        // Searching resumes after the inserted text, so a replacement that contains find is not
        // replaced again.
        from = at + replace.size();
        result = true;
    }
}

QString ExpandText(const QString &pattern, QChar macroChar, const QList<QPair<QString, QString>> &values)
{
    QString result;
    result.reserve(pattern.size());
    QChar quote;
    for (qsizetype p = 0; p < pattern.size();) {
        const QChar c = pattern.at(p);
        if (IsLiteral(c)) {
            if (quote.isNull())
                quote = c;
            else if (c == quote)
                quote = QChar();
        } else if (c == macroChar && quote.isNull()) {
            if (p + 1 < pattern.size() && pattern.at(p + 1) == macroChar) {
                result += pattern.mid(p, 2); // a doubled introducer starts no macro
                p += 2;
                continue;
            }
            // The first entry whose name matches without regard to case and ends at a delimiter or
            // at the end of the text wins. With CRIT and CRITERIA, %CRITERIA matches only
            // CRITERIA, because 'E' follows CRIT.
            const auto match = std::find_if(values.begin(), values.end(), [&](const auto &v) {
                return pattern.mid(p + 1, v.first.size()).compare(v.first, Qt::CaseInsensitive) ==
                           0 &&
                       WholeNameAt(pattern, p + 1 + v.first.size());
            });
            if (match != values.end()) {
                result += match->second;
                p += 1 + match->first.size();
                continue;
            }
        }
        // An introducer with no matching value is copied as it stands, and its name follows as
        // plain text.
        result += c;
        ++p;
    }
    return result;
}

} // namespace macros

TZMacroQuery::TZMacroQuery(SqliteConnection *connection)
    : TZQuery(connection)
{}

void TZMacroQuery::SetSQL(const QString &sql)
{
    // The same text returns at once, so macro values that are already set survive a repeated
    // SetSQL.
    if (sql == SQL())
        return;
    TZQuery::SetSQL(sql); // the pattern, with its ":NAME" parameters
    createMacros();
    ExpandMacros();
    // This overwrites the expansion just made with the raw pattern. The expansion is worked out
    // again in BeforeExecute.
    m_executed = sql;
}

void TZMacroQuery::SetExecutedSQL(const QString &sql)
{
    m_executed = sql;
    SetSQL(sql);
}

void TZMacroQuery::SetMacroChar(QChar macroChar)
{
    if (macroChar == m_macroChar)
        return;
    m_macroChar = macroChar;
    createMacros();
}

void TZMacroQuery::createMacros()
{
    TParams found;
    macros::CreateParamsFromSQL(found, SQL(), m_macroChar);
    found.AssignValues(m_macros);
    for (int i = 0; i < found.Count(); ++i)
        found[i].SetAsString(m_macroExprDef);
    m_macros = std::move(found);
}

void TZMacroQuery::ExpandMacros()
{
    QList<QPair<QString, QString>> values;
    for (int i = 0; i < m_macros.Count(); ++i) {
        const TParam &macro = m_macros[i];
        // A macro whose type is still unknown is left out of values, so ExpandText leaves its text
        // in the statement unchanged.
        if (macro.DataType() != TFieldType::ftUnknown)
            values.append({macro.Name(), macro.AsString()});
    }
    m_executed = macros::ExpandText(SQL(), m_macroChar, values);
}

void TZMacroQuery::CloseOpen(bool fetchAll)
{
    Close();
    Open();
    // FetchUpTo with the largest int reads every row.
    if (fetchAll)
        FetchUpTo(std::numeric_limits<int>::max());
}

} // namespace corvane
