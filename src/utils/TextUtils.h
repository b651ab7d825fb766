#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvane {

// True when actual is at least required: the first four dot-separated parts are compared as
// integers, a missing or non-numeric part counting as 0.
bool IsLaterVersion(const QString &required, const QString &actual);

// The n-th word of text (from 1), words being separated by any of delimiters; empty words
// between adjacent delimiters count. Empty when n < 1 or there are fewer words.
QString ExtractWord(int n, const QString &text, const QString &delimiters);

// Lower case, then upper case for the first character and every letter a-z after a blank.
QString SentenceCase(const QString &text);

// Text for a LIKE ... ESCAPE '\' pattern in which "%", "_" and "\" match only themselves:
// typed text taken literally.
QString LikeLiteral(const QString &text);

// Appends items to strings, clearing them first when asked.
void ArrayToStringList(const QStringList &items, QStringList &strings, bool clearFirst);

// Appends item to a list made on first use, unless already present; true when appended.
template<typename T> bool AddToList(std::unique_ptr<QList<T>> &list, const T &item)
{
    if (!list)
        list = std::make_unique<QList<T>>();
    if (list->contains(item))
        return false;
    list->append(item);
    return true;
}

// Removes item; a list left empty is freed.
template<typename T> void RemoveFromList(std::unique_ptr<QList<T>> &list, const T &item)
{
    if (!list)
        return;
    list->removeAll(item);
    if (list->isEmpty())
        list.reset();
}

// The comma text of a list: items joined with commas, an item holding a comma, a quote or a
// blank written in double quotes with its quotes doubled.
QString CommaText(const QStringList &items);
// Splits a comma text back into its items.
QStringList FromCommaText(const QString &text);

} // namespace corvane
