/*
 * Validates and encodes the parts of an outgoing message. A compiled pattern checks single
 * addresses. CheckMessage applies that pattern together with header and attachment checks before
 * anything is sent. Small helpers give the encoded subject, the X-Priority number and an
 * attachment's MIME type. The pattern is compiled on first use and shared by every later check.
 */
#include "mail/MailMessage.h"

#include "utils/Exceptions.h"

#include <QFileInfo>
#include <QMimeDatabase>

// This selects the 8-bit PCRE2 API, which is matched against the text's UTF-8 bytes; the define
// must come before the include.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace corvane {

namespace {

// One address, the whole text: dot-separated runs of the characters allowed in a local part,
// an at sign, and domain labels that neither start nor end with a hyphen.
const char *const kAddressPattern =
    "\\A[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*"
    "[a-z0-9])?\\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\z";

struct CodeDeleter
{
    void operator()(pcre2_code *code) const { pcre2_code_free(code); }
};

const pcre2_code *addressCode()
{
    // The pattern is compiled once, on the first call. If compilation fails the pointer stays null
    // and every address is refused.
    static const std::unique_ptr<pcre2_code, CodeDeleter> code([] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // Domain names and, in practice, local parts ignore case.
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kAddressPattern), PCRE2_ZERO_TERMINATED,
                             PCRE2_CASELESS, &error, &offset, nullptr);
    }());
    return code.get();
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

bool IsValidAddress(const QString &text)
{
    const pcre2_code *code = addressCode();
    if (!code || text.isEmpty())
        return false;
    const QByteArray subject = text.toUtf8();
    // Match data sized from the pattern is created per call and freed by the unique_ptr on every
    // return.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(code, nullptr), &pcre2_match_data_free);
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                       PCRE2_SIZE(subject.size()), 0, 0, match.get(), nullptr) >= 0;
}

void CheckMessage(const TMailMessage &message)
{
    // The checks run in this order, and the editor chooses the field to focus from these texts.
    // Changing a text therefore changes where the cursor returns.
    if (!IsValidAddress(message.To))
        throw EInvalidValue(QStringLiteral("Invalid Recipient Email Address"));
    if (!message.CC.trimmed().isEmpty() && !IsValidAddress(message.CC))
        throw EInvalidValue(QStringLiteral("Invalid CC Email Address"));
    if (!message.BCC.trimmed().isEmpty() && !IsValidAddress(message.BCC))
        throw EInvalidValue(QStringLiteral("Invalid BCC Email Address"));
    if (hasLineBreak(message.Subject))
        throw EInvalidValue(QStringLiteral("The subject must be a single line"));
    for (const QString &file : message.Attachments) {
        const QFileInfo info(file);
        if (hasLineBreak(info.fileName()))
            throw EInvalidValue(
                QStringLiteral("The attachment's file name must not contain line breaks"));
        if (!info.isFile() || !info.isReadable())
            throw EInvalidValue(
                QStringLiteral("The attachment %1 cannot be read").arg(info.fileName()));
    }
}

QByteArray EncodeHeaderText(const QString &text)
{
    bool plain = true;
    // Any control character (tab included) or any non-ASCII character forces encoding. Empty text
    // counts as plain and comes back empty.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            plain = false;
    if (plain)
        return text.toLatin1();
    // Encoded words of at most 75 characters, split between whole characters.
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Every encoded word after the first starts a folded header line: CRLF and then a space.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is converted as one unit, so UTF-8 is never made from half a character.
        qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        // 45 bytes become 60 Base64 characters. Adding the 12 of "=?UTF-8?B?" and "?=" makes 72,
        // under the 75 limit.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
        i += len - 1;
    }
    flush();
    return out;
}

int XPriority(TMailPriority priority)
{
    // Highest (0) gives 1, Normal (2) gives 3, Lowest (4) gives 5.
    return int(priority) + 1;
}

QString ContentTypeOf(const QString &fileName)
{
    return QMimeDatabase().mimeTypeForFile(fileName).name();
}

} // namespace corvane
