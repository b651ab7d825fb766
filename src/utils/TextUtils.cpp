/*
 * Independent string helpers that keep no state between calls; each makes one pass over its
 * input's characters or dot-separated parts. CommaText and FromCommaText write and read the same
 * quoted format.
 */
#include "utils/TextUtils.h"

namespace corvane {

bool IsLaterVersion(const QString &required, const QString &actual)
{
    const QStringList want = required.split(QLatin1Char('.'));
    const QStringList have = actual.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        const int w = i < want.size() ? want.at(i).trimmed().toInt() : 0;
        const int h = i < have.size() ? have.at(i).trimmed().toInt() : 0;
        if (w != h)
            return h > w;
    }
    return true;
}

QString ExtractWord(int n, const QString &text, const QString &delimiters)
{
    if (n < 1 || text.isEmpty())
        return {};
    int word = 1;
    qsizetype start = 0;
    // The loop runs one past the end so the last word closes like the others. Characters above
    // code 255 are never delimiters. ExtractWord(3, "a,,b", ",") gives "b", and word 2 is empty.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (end || (text.at(i).unicode() < 256 && delimiters.contains(text.at(i)))) {
            if (word == n)
                return text.mid(start, i - start);
            ++word;
            start = i + 1;
        }
    }
    return {};
}

QString SentenceCase(const QString &text)
{
    QString result = text.toLower();
    // Only a space starts a new word, and only a-z is raised: "mary o'neil" becomes "Mary O'neil".
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if ((i == 0 || result.at(i - 1) == QLatin1Char(' ')) && c >= QLatin1Char('a') &&
            c <= QLatin1Char('z'))
            result[i] = c.toUpper();
    }
    return result;
}

void ArrayToStringList(const QStringList &items, QStringList &strings, bool clearFirst)
{
    if (clearFirst)
        strings.clear();
    strings.append(items);
}

QString CommaText(const QStringList &items)
{
    QStringList parts;
    for (const QString &item : items) {
        // An empty item is written unquoted as nothing, which FromCommaText reads back as an empty
        // item between commas.
        const bool quote = item.isEmpty() ? false
                                          : item.contains(QLatin1Char(',')) ||
                                                item.contains(QLatin1Char('"')) ||
                                                item.contains(QLatin1Char(' '));
        parts << (quote ? QLatin1Char('"') +
                              QString(item).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                              QLatin1Char('"')
                        : item);
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString &text)
{
    QStringList items;
    if (text.isEmpty())
        return items;
    QString current;
    bool quoted = false;
    // A quote opens quoting anywhere in an item, and a doubled quote inside quotes gives one quote
    // character. There is one more item than there are unquoted commas, except that empty text
    // gives none.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    items << current;
    return items;
}

QString LikeLiteral(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // Each of the three characters gets a backslash before it: "50%_off" becomes "50\%\_off".
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

} // namespace corvane
