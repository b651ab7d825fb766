#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvane {

// Priorities in the order the editor lists them.
enum class TMailPriority { Highest = 0, High = 1, Normal = 2, Low = 3, Lowest = 4 };

// One message as the editor hands it to the sender.
struct TMailMessage
{
    QString From; // taken only when it is a valid address
    QString To;
    QString CC;  // one address or empty
    QString BCC; // one address or empty
    QString Subject;
    QString Body;
    TMailPriority Priority = TMailPriority::Normal;
    bool ReturnReceipt = false; // a read receipt goes to the sender
    QStringList Attachments;    // file paths
};

// One plain address (local part, "@", domain); no display name, no list. Letters of either
// case are accepted.
bool IsValidAddress(const QString &text);

// Refuses, with the message the user sees (EInvalidValue), a message that must not be sent:
// an invalid recipient, copy or blind copy, a line break in a header field, an attachment
// that cannot be read.
void CheckMessage(const TMailMessage &message);

// The header text of a subject: as it is when plain ASCII, else an encoded word (UTF-8).
QByteArray EncodeHeaderText(const QString &text);
// "Highest" is 1 and "Lowest" 5, as mail programs read X-Priority.
int XPriority(TMailPriority priority);
// The MIME type of a file, from its name and content.
QString ContentTypeOf(const QString &fileName);

} // namespace corvane
