#pragma once

#include "data/Query.h"

#include <limits>

namespace corvane {

// Text helpers of the macro scan, exposed for testing.
namespace macros {
// A double or single quote.
bool IsLiteral(QChar c);
// A blank, comma, semicolon, closing parenthesis, carriage return or line feed (judged by the
// character's low byte).
bool IsNameDelimiter(QChar c);
// Removes one leading and one trailing quote character.
QString StripLiterals(const QString &text);
// Adds to list, in order of appearance, a parameter for every macro of text.
void CreateParamsFromSQL(TParams &list, const QString &text, QChar macroChar);
// Position (0-based) of find in text: an exact match first, else ignoring case; -1 if none.
qsizetype LocateText(const QString &find, const QString &text);
// The same, searching from position from (0-based) on.
qsizetype StrFindFromPos(const QString &find, const QString &text, qsizetype from);
// Replaces whole-name occurrences of find outside quotes by replace; true when one was
// replaced.
bool ReplaceString(bool onlyFirst, const QString &find, const QString &replace, QString &dest);
// The pattern with every macro outside quotes replaced by its value, in one pass: a value is
// never scanned again, so a value that names a macro, or holds a quote, stays as it is.
// values: macro names (without the introducer) and what they stand for.
QString ExpandText(const QString &pattern, QChar macroChar,
                   const QList<QPair<QString, QString>> &values);
} // namespace macros

// A query whose statement carries named macros (an introducer and a name, "%CRITERIA"):
// whole pieces of SQL set at run time. A macro nobody sets expands to "0=0". The statement as
// written is the pattern; what runs is the pattern with every macro replaced, worked out again
// before every open and execution.
class TZMacroQuery : public TZQuery
{
public:
    explicit TZMacroQuery(SqliteConnection *connection = nullptr);

    // The pattern. Setting a different text rebuilds the macros, every one at the default.
    void SetSQL(const QString &sql) override;
    // Text written straight into the statement that runs becomes the new pattern.
    void SetExecutedSQL(const QString &sql);
    // The statement as it runs (after the last expansion).
    QString ExecutedSQL() const { return m_executed; }

    QChar MacroChar() const { return m_macroChar; }
    void SetMacroChar(QChar macroChar);
    QString MacroExprDef() const { return m_macroExprDef; }
    void SetMacroExprDef(const QString &value) { m_macroExprDef = value; }

    TParams &Macros() { return m_macros; }
    // Copies the values of same-named macros.
    void SetMacros(const TParams &values) { m_macros.AssignValues(values); }
    int MacroCount() const { return m_macros.Count(); }
    // Throws EZDatabaseError when the pattern has no macro of that name.
    TParam &MacroByName(const QString &name) { return m_macros.ParamByName(name); }

    void ExpandMacros();
    void CloseOpen(bool fetchAll);

protected:
    QString ExecutableSQL() const override { return m_executed; }
    void BeforeExecute() override { ExpandMacros(); }

private:
    void createMacros();

    QChar m_macroChar = QLatin1Char('%');
    QString m_macroExprDef = QStringLiteral("0=0");
    TParams m_macros;
    QString m_executed;
};

} // namespace corvane
