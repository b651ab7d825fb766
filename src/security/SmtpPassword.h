#pragma once

#include <QString>

#include <optional>

namespace corvane {

class THVDataConnector;

// The mail server's password lives in the desktop's keyring where there is one, under the
// database file it belongs to; where there is none it stays in the settings row 20213 as it
// always has been stored. These two functions are the only ones that know both places: the
// settings dialog writes through WriteSmtpPassword, the mail sender reads through
// ReadSmtpPassword. Neither ever logs the password.

// The settings row's password when it holds one (the last write went there), else the
// keyring's entry for this database.
QString ReadSmtpPassword(THVDataConnector &connector);
// Into the keyring (and the settings row emptied, so no copy stays in clear) when a keyring
// takes it; otherwise into the settings row, written at once.
void WriteSmtpPassword(THVDataConnector &connector, const QString &password);
// Whether a keyring is there to take the password (asked once; without a session bus the
// answer is no at once, never a wait).
bool SmtpKeyringAvailable();

// What keeps secrets for the program. Tests put their own in place of the desktop keyring.
class TSecretStore
{
public:
    virtual ~TSecretStore() = default;
    virtual bool Available() = 0;
    // Nothing when the store has no entry for the key or cannot be read.
    virtual std::optional<QString> Read(const QString &key) = 0;
    // False when the store refused it.
    virtual bool Write(const QString &key, const QString &secret) = 0;
};
// Replaces the desktop keyring (null puts it back); not owned.
void SetSecretStoreForTesting(TSecretStore *store);

} // namespace corvane
