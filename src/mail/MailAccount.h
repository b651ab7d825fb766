#pragma once

#include <QString>

namespace corvane {

class TdmMetaData;

// Meta settings of the mail server, as the system options store them.
inline constexpr int kSmtpHostMeta = 20210;
inline constexpr int kSmtpPortMeta = 20211;
inline constexpr int kSmtpUserMeta = 20212;
inline constexpr int kSmtpPasswordMeta = 20213;
inline constexpr int kSmtpAuthMeta = 20214;

// How the program logs in: not at all, or with the user name and password (the server and
// the mail library agree on the mechanism). Relay is the pharmacy's own internal relay, chosen
// on purpose in the system options: no login ever, and the message goes without encryption
// when the relay offers none.
enum class TSmtpAuth { None = 0, Login = 1, Sasl = 2, Relay = 3 };

// The mail server and the sender of the store's mail. Sending is encrypted: port 465 speaks
// TLS from the start, every other port must offer STARTTLS; only an internal relay (Relay)
// may do without, and it is never sent a user name or password.
struct TMailAccount
{
    QString Host;
    int Port = 25;
    QString UserName;
    QString Password; // never logged nor shown
    TSmtpAuth Auth = TSmtpAuth::None;
    QString Sender; // the store's e-mail address; may be empty
    // Extra certificates to trust (a PEM file), for a server with a private authority; empty
    // for the system's list.
    QString CaFile;

    bool ImplicitTls() const { return Port == 465; }
    bool LogsIn() const
    {
        return (Auth == TSmtpAuth::Login || Auth == TSmtpAuth::Sasl) && !UserName.isEmpty();
    }
    bool RequiresEncryption() const { return Auth != TSmtpAuth::Relay; }
};

// The settings of the mail server from the meta store, and the sender from the store's row
// (storeCode, usually the workstation's default store). The sender is looked up only when a
// connection is open.
TMailAccount LoadMailAccount(const TdmMetaData &meta, const QString &storeCode);

} // namespace corvane
