#pragma once

#include "mail/MailAccount.h"
#include "mail/MailMessage.h"

#include <QObject>
#include <QString>

#include <memory>

namespace corvane {

// Sends one message at a time to the mail server, always encrypted (TLS from the start on port
// 465, else STARTTLS, refused when the server does not offer it), so a password never crosses
// the network in clear. The transfer runs from the event loop: the window stays responsive,
// Progress reports the bytes sent and Cancel stops at once. Finished tells the outcome, with
// a message for the user when it failed.
class TSmtpSender : public QObject
{
    Q_OBJECT

public:
    explicit TSmtpSender(QObject *parent = nullptr);
    ~TSmtpSender() override;

    // Starts sending. EInvalidValue (nothing started) for a message CheckMessage refuses or a
    // server name that is no host name.
    void Send(const TMailAccount &account, const TMailMessage &message);
    // Stops a transfer under way; Finished follows with the cancelled message.
    void Cancel();
    bool Busy() const;

    // Limits, in seconds, so that an unreachable or silent server ends the attempt.
    int ConnectTimeout = 20;
    int ResponseTimeout = 60;

    static QString CancelledText();

signals:
    void Progress(qint64 sent, qint64 total);
    void Finished(bool sent, const QString &error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane
