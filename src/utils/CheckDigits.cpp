/*
 * Computes a weighted mod-11 check over raw bytes and gives it as one character; the text form
 * first lays the QString out as UTF-16LE bytes and checks only the first text.size() of them.
 */
#include "utils/CheckDigits.h"

#include <QByteArray>

namespace corvane {

int Mod11CheckDigit(const void *data, std::size_t len)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    unsigned long long sum = 0;
    // Byte len-k gets weight k, so bytes {1, 2} sum to 1x2 + 2x1 = 4, remainder 4, check 11 - 4 =
    // 7.
    for (std::size_t k = 1; k <= len; ++k)
        sum += k * bytes[len - k];
    const int remainder = int(sum % 11);
    return remainder == 0 ? 0 : 11 - remainder;
}

QString Mod11CheckChar(const void *data, std::size_t len)
{
    const int digit = Mod11CheckDigit(data, len);
    return digit == 10 ? QStringLiteral("X") : QString::number(digit);
}

QString Mod11CheckCharOfText(const QString &text)
{
    QByteArray utf16le;
    utf16le.reserve(text.size() * 2);
    for (const QChar c : text) {
        utf16le.append(char(c.unicode() & 0xff));
        utf16le.append(char(c.unicode() >> 8));
    }
    return Mod11CheckChar(utf16le.constData(), std::size_t(text.size()));
}

} // namespace corvane
