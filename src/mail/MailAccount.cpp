#include "mail/MailAccount.h"

#include "data/LookupTools.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "security/SmtpPassword.h"

namespace corvane {

TMailAccount LoadMailAccount(const TdmMetaData &meta, const QString &storeCode)
{
    TMailAccount account;
    account.Host = meta.GetMetaString(kSmtpHostMeta).trimmed();
    account.Port = meta.GetMetaInteger(kSmtpPortMeta);
    if (account.Port <= 0 || account.Port > 65535)
        account.Port = 25;
    account.UserName = meta.GetMetaString(kSmtpUserMeta);
    // The keyring or the settings row, wherever the options dialog put it; a settings store
    // without a connection has only its row.
    account.Password = meta.Connector() ? ReadSmtpPassword(*meta.Connector())
                                        : meta.GetMetaString(kSmtpPasswordMeta);
    switch (meta.GetMetaInteger(kSmtpAuthMeta)) {
    case 1:
        account.Auth = TSmtpAuth::Login;
        break;
    case 2:
        account.Auth = TSmtpAuth::Sasl;
        break;
    case 3:
        account.Auth = TSmtpAuth::Relay;
        break;
    default:
        account.Auth = TSmtpAuth::None;
        break;
    }
    if (TAppContext *context = ScreenContext()) {
        TLookupTools *lookup = &context->Lookups();
        QString sender;
        lookup->ValidateKey(QStringLiteral("select * from Stores where STORE_ID = :STORE_ID"),
                            {storeCode}, QStringLiteral("EMAIL_ADDRESS"), false, sender);
        // No read stays open while the user writes the message.
        if (TZQuery *query = lookup->LookupDataSet())
            query->Close();
        account.Sender = sender.trimmed();
    }
    return account;
}

} // namespace corvane
