// Mailing a report: address and header checks, and sending through a mail server the test
// starts on 127.0.0.1 (STARTTLS and a login required; a second one without any encryption).
#include "common/ScreenFixture.h"

#include "data/Connection.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "mail/MailAccount.h"
#include "mail/MailMessage.h"
#include "mail/MessageEditor.h"
#include "mail/SmtpSender.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;

namespace {

// SetUp skips the server tests when this interpreter or its aiosmtpd module is missing.
const QString kPython = QStringLiteral("/usr/bin/python3");

TEST(MailAddress, OnePlainAddressOfEitherCase)
{
    // Only one bare address is valid; lists, display names, spaces, a leading dot, a domain
    // starting with a hyphen, CR or LF and non-ASCII letters are refused.
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"chemist@example.com", true},
        {"Chemist.Shop@Example.COM", true}, // capitals are accepted
        {"a.b+c_d-e@mail.example.com.au", true},
        {"o'neil@example.com", true},
        {"", false},
        {"chemist", false},
        {"chemist@example", false},
        {"a@b.com;c@d.com", false},
        {"a@b.com, c@d.com", false},
        {"Chemist <chemist@example.com>", false},
        {"chem ist@example.com", false},
        {".chemist@example.com", false},
        {"chemist@-example.com", false},
        {"chemist@example.com\r\nBcc: spy@example.com", false},
        {"chemist@example.com\n", false},
        {"chémist@example.com", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidAddress(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(MailMessageCheck, RefusesWhatMustNotBeSent)
{
    // The outcome of CheckMessage becomes one string, empty when the check passes and the
    // EInvalidValue text otherwise, so each case compares a single value.
    const auto refusal = [](const TMailMessage &message) {
        try {
            CheckMessage(message);
            return QString();
        } catch (const EInvalidValue &error) {
            return error.message();
        }
    };
    TMailMessage good;
    good.To = QStringLiteral("To@Example.com");
    good.Subject = QStringLiteral("Report Attached");
    // The baseline must pass, or each case below could fail for the wrong reason.
    EXPECT_EQ(refusal(good), QString());

    // Each case changes one field of a copy of the good message, so the refusal must name that
    // field.
    const struct
    {
        void (*change)(TMailMessage &);
        const char *message;
    } cases[] = {
        {[](TMailMessage &m) { m.To = QStringLiteral("a@b.com;c@d.com"); },
         "Invalid Recipient Email Address"},
        {[](TMailMessage &m) { m.To.clear(); }, "Invalid Recipient Email Address"},
        // Copies are refused as the recipient is, never silently dropped.
        {[](TMailMessage &m) { m.CC = QStringLiteral("a@b.com;c@d.com"); },
         "Invalid CC Email Address"},
        {[](TMailMessage &m) { m.BCC = QStringLiteral("not an address"); },
         "Invalid BCC Email Address"},
        {[](TMailMessage &m) { m.Subject = QStringLiteral("Hi\r\nBcc: spy@example.com"); },
         "The subject must be a single line"},
        {[](TMailMessage &m) { m.Subject = QStringLiteral("Hi\nX-Evil: 1"); },
         "The subject must be a single line"},
        {[](TMailMessage &m) { m.Attachments = {QStringLiteral("/no/such/file.pdf")}; },
         "The attachment file.pdf cannot be read"},
    };
    for (const auto &c : cases) {
        TMailMessage message = good;
        c.change(message);
        EXPECT_EQ(refusal(message), QString::fromUtf8(c.message));
    }
}

TEST(MailMessageCheck, HeaderTextIsEncodedOnlyWhenNeeded)
{
    // Plain ASCII is left as it is; other text becomes a base64 encoded word with the UTF-8
    // charset.
    EXPECT_EQ(EncodeHeaderText(QStringLiteral("Report Attached")), "Report Attached");
    const QByteArray encoded = EncodeHeaderText(QStringLiteral("Bericht für Café"));
    EXPECT_TRUE(encoded.startsWith("=?UTF-8?B?"));
    EXPECT_TRUE(encoded.endsWith("?="));
    // The server test below sees 2 for High, between these two ends.
    EXPECT_EQ(XPriority(TMailPriority::Highest), 1);
    EXPECT_EQ(XPriority(TMailPriority::Lowest), 5);
}

TEST(MailAccountSettings, ReadFromTheSystemOptionsAndTheStore)
{
    corvane::test::TempDataFolder folder;
    const QString path = corvane::test::copyOfDemoDatabase(folder.databasePath());
    {
        SqliteConnection connection;
        connection.open(path);
        // Five META rows are filled before the module opens the database; the asserts below read
        // them back through LoadMailAccount.
        connection.exec(QStringLiteral(
            "UPDATE ZENTRO_META SET META_VALUE = 'mail.example.com' WHERE META_ID = 20210;"
            "UPDATE ZENTRO_META SET META_VALUE = '587' WHERE META_ID = 20211;"
            "UPDATE ZENTRO_META SET META_VALUE = 'shop' WHERE META_ID = 20212;"
            "UPDATE ZENTRO_META SET META_VALUE = 'pw' WHERE META_ID = 20213;"
            "UPDATE ZENTRO_META SET META_VALUE = '1' WHERE META_ID = 20214;"));
    }
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    ASSERT_TRUE(main.ConnectDatabase(QString(), path));
    corvane::test::ScreenContextScope screen{runtime, meta, main};
    // The Sender is read from the row for store 00, not from the META values written above.
    const TMailAccount account = LoadMailAccount(meta, QStringLiteral("00"));
    EXPECT_EQ(account.Host, QStringLiteral("mail.example.com"));
    EXPECT_EQ(account.Port, 587);
    // Port 587 is expected to start in plain text and not with implicit TLS.
    EXPECT_FALSE(account.ImplicitTls());
    EXPECT_EQ(account.UserName, QStringLiteral("shop"));
    EXPECT_EQ(account.Password, QStringLiteral("pw"));
    EXPECT_TRUE(account.LogsIn());
    EXPECT_EQ(account.Sender, QStringLiteral("dispensary@harbourside-pharmacy.example"));
    // The lookup leaves no read open while the user writes.
    EXPECT_FALSE(main.Lookups().LookupDataSet()->Active());
    // A store without a row gives no sender.
    EXPECT_TRUE(LoadMailAccount(meta, QStringLiteral("99")).Sender.isEmpty());
}

// The test's mail server: a throwaway certificate and two servers in one Python process,
// stopped when the test ends.
class MailServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(kPython) ||
            QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) !=
                0)
            GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/install-deps.sh)";
        ASSERT_TRUE(dir.isValid());
        cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        // Failure here skips the test, since it means the machine lacks a working openssl.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            GTEST_SKIP() << "openssl cannot make a test certificate";
        outbox = dir.filePath(QStringLiteral("received"));
        QDir().mkpath(outbox);
        server = std::make_unique<QProcess>();
        // CORVANE_SMTP_SERVER gives the script path; it takes the certificate, the key and the
        // folder it writes each received message to.
        server->start(kPython, {QStringLiteral(CORVANE_SMTP_SERVER), cert, key, outbox});
        ASSERT_TRUE(server->waitForStarted(10000));
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        // Output is read in 500 ms steps until a whole line arrives, the process ends, or 20 s
        // pass.
        while (!line.contains('\n') && clock.elapsed() < 20000 &&
               server->state() == QProcess::Running) {
            server->waitForReadyRead(500);
            line += server->readAllStandardOutput();
        }
        // The first line must hold three words: the second is the STARTTLS port and the third the
        // port without encryption.
        const QList<QByteArray> words = line.trimmed().split(' ');
        ASSERT_EQ(words.size(), 3)
            << line.toStdString() << server->readAllStandardError().toStdString();
        securePort = words[1].toInt();
        plainPort = words[2].toInt();

        attachment = dir.filePath(QStringLiteral("rpDispP1.0_0.pdf"));
        QFile file(attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Because 7 and 256 share no factor, i * 7 % 256 runs through every byte value, so the
        // base64 comparison later covers all 256; with the prefix the file holds 4009 bytes.
        for (int i = 0; i < 4000; ++i)
            content.append(char(i * 7 % 256));
        content.prepend("%PDF-1.4\n");
        file.write(content);
        // Queued answers and recorded dialog texts are cleared so they cannot leak between tests.
        dialogs::ResetForTesting();
    }

    void TearDown() override
    {
        // Closing stdin lets the server end by itself; it is killed only if it is still running
        // after 5 s.
        if (server) {
            server->closeWriteChannel();
            if (!server->waitForFinished(5000)) {
                server->kill();
                server->waitForFinished(2000);
            }
        }
        dialogs::ResetForTesting();
    }

    // CaFile points at the throwaway certificate so its TLS check can succeed; the untrusted
    // certificate case clears it.
    TMailAccount account() const
    {
        TMailAccount a;
        a.Host = QStringLiteral("127.0.0.1");
        a.Port = securePort;
        a.UserName = QStringLiteral("pharmacy");
        a.Password = QStringLiteral("s3cret!");
        a.Auth = TSmtpAuth::Login;
        a.Sender = QStringLiteral("shop@pharmacy.example.com");
        a.CaFile = cert;
        return a;
    }

    // Sends and waits for the outcome; never longer than the limit.
    std::pair<bool, QString> send(TSmtpSender &sender, const TMailAccount &a,
                                  const TMailMessage &message)
    {
        // Short timeouts keep the failing cases well within the 20 s wait below.
        sender.ConnectTimeout = 5;
        sender.ResponseTimeout = 10;
        QSignalSpy finished(&sender, &TSmtpSender::Finished);
        sender.Send(a, message);
        // Finished may already have been emitted during Send itself, so the spy waits only when it
        // is still empty.
        if (finished.isEmpty() && !finished.wait(20000))
            return {false, QStringLiteral("timed out")};
        // The first argument of Finished is the success flag and the second the text shown to the
        // user.
        return {finished.first().at(0).toBool(), finished.first().at(1).toString()};
    }

    // The server writes one JSON file per delivered message, and reading them in name order gives
    // a stable list.
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> messages;
        for (const QString &name :
             QDir(outbox).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(QDir(outbox).filePath(name));
            file.open(QIODevice::ReadOnly);
            messages.append(QJsonDocument::fromJson(file.readAll()).object());
        }
        return messages;
    }

    // Every field is filled, including a non-ASCII subject, copies, a priority, a receipt request
    // and an attachment, so one send covers all the header handling.
    TMailMessage reportMessage() const
    {
        TMailMessage message;
        message.From = QStringLiteral("shop@pharmacy.example.com");
        message.To = QStringLiteral("Patient@Example.com");
        message.CC = QStringLiteral("doctor@example.com");
        message.BCC = QStringLiteral("records@example.com");
        message.Subject = QStringLiteral("Report Attached – März");
        message.Body = QStringLiteral("Dear patient,\nyour statement is attached.\n");
        message.Priority = TMailPriority::High;
        message.ReturnReceipt = true;
        message.Attachments = {attachment};
        return message;
    }

    // The folder and everything in it, certificate, key, outbox and attachment, is removed when
    // the fixture ends.
    QTemporaryDir dir;
    QString cert, outbox, attachment;
    QByteArray content;
    std::unique_ptr<QProcess> server;
    // Both ports stay 0 until SetUp reads them from the server.
    int securePort = 0, plainPort = 0;
};

TEST_F(MailServerTest, MessageArrivesEncryptedWithAttachmentAndCopies)
{
    TSmtpSender sender;
    QSignalSpy progress(&sender, &TSmtpSender::Progress);
    const auto [sent, error] = send(sender, account(), reportMessage());
    ASSERT_TRUE(sent) << error.toStdString();
    // The sender is idle again once Finished has fired.
    EXPECT_FALSE(sender.Busy());
    EXPECT_FALSE(progress.isEmpty());

    const QList<QJsonObject> messages = received();
    ASSERT_EQ(messages.size(), 1);
    const QJsonObject m = messages.first();
    EXPECT_TRUE(m[QStringLiteral("tls")].toBool());
    EXPECT_TRUE(m[QStringLiteral("authenticated")].toBool());
    EXPECT_EQ(m[QStringLiteral("mail_from")].toString(),
              QStringLiteral("shop@pharmacy.example.com"));
    QStringList recipients;
    for (const QJsonValue &value : m[QStringLiteral("rcpt_tos")].toArray())
        recipients << value.toString();
    // The envelope carries all three recipients, the blind copy included, in the order To, CC,
    // BCC.
    EXPECT_EQ(recipients, (QStringList{QStringLiteral("Patient@Example.com"),
                                       QStringLiteral("doctor@example.com"),
                                       QStringLiteral("records@example.com")}));
    EXPECT_EQ(m[QStringLiteral("subject")].toString(), QStringLiteral("Report Attached – März"));
    EXPECT_EQ(m[QStringLiteral("to")].toString(), QStringLiteral("Patient@Example.com"));
    EXPECT_EQ(m[QStringLiteral("cc")].toString(), QStringLiteral("doctor@example.com"));
    // The blind copy is delivered but not named in the message.
    EXPECT_FALSE(m[QStringLiteral("has_bcc_header")].toBool());
    // High priority goes out as X-Priority 2.
    EXPECT_EQ(m[QStringLiteral("x_priority")].toString(), QStringLiteral("2"));
    // ReturnReceipt asks for the receipt to go to the sender, in angle brackets.
    EXPECT_EQ(m[QStringLiteral("receipt_to")].toString(),
              QStringLiteral("<shop@pharmacy.example.com>"));
    EXPECT_EQ(m[QStringLiteral("content_type")].toString(), QStringLiteral("multipart/mixed"));
    // Carriage returns are removed because SMTP sends every line ending as CRLF.
    EXPECT_EQ(m[QStringLiteral("body")].toString().remove(QLatin1Char('\r')),
              QStringLiteral("Dear patient,\nyour statement is attached.\n"));
    const QJsonArray attachments = m[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject file = attachments.first().toObject();
    EXPECT_EQ(file[QStringLiteral("filename")].toString(), QStringLiteral("rpDispP1.0_0.pdf"));
    EXPECT_EQ(file[QStringLiteral("content_type")].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(file[QStringLiteral("disposition")].toString(), QStringLiteral("attachment"));
    // The attachment must come back byte for byte after base64 decoding.
    EXPECT_EQ(QByteArray::fromBase64(file[QStringLiteral("data")].toString().toLatin1()), content);
}

TEST_F(MailServerTest, FailuresAreToldInPlainWords)
{
    struct Case
    {
        const char *what;
        // The port comes in as an argument because lambdas without captures, which convert to
        // these function pointers, cannot reach the fixture.
        void (*change)(TMailAccount &, TMailMessage &, int plainPort);
        const char *expected;
    };
    const Case cases[] = {
        {"wrong password",
         [](TMailAccount &a, TMailMessage &, int) { a.Password = QStringLiteral("wrong"); },
         "refused the user name or password"},
        {"refused recipient",
         [](TMailAccount &, TMailMessage &m, int) { m.CC = QStringLiteral("refused@example.com"); },
         "The mail server refused the recipient <refused@example.com>: 550"},
        // A server without encryption is never sent a password (nor anything else).
        {"no encryption", [](TMailAccount &a, TMailMessage &, int plain) { a.Port = plain; },
         "does not offer an encrypted connection"},
        {"untrusted certificate", [](TMailAccount &a, TMailMessage &, int) { a.CaFile.clear(); },
         "The encrypted connection to the mail server 127.0.0.1 failed"},
        {"server down", [](TMailAccount &a, TMailMessage &, int) { a.Port = 1; },
         "Cannot connect to the mail server 127.0.0.1 on port 1"},
    };
    // Each case uses a fresh account, message and sender, so one failure cannot affect the next.
    for (const Case &c : cases) {
        TMailAccount a = account();
        TMailMessage message = reportMessage();
        c.change(a, message, plainPort);
        TSmtpSender sender;
        const auto [sent, error] = send(sender, a, message);
        EXPECT_FALSE(sent) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected)))
            << c.what << ": " << error.toStdString();
        // The error text must never include the account's password.
        EXPECT_FALSE(error.contains(QLatin1String("s3cret!"))) << c.what;
    }
    // None of the failing cases may deliver anything.
    EXPECT_TRUE(received().isEmpty());
}

// The pharmacy's internal relay without encryption is used only when chosen as such, and is
// never sent the login, whatever the user name and password settings hold.
TEST_F(MailServerTest, InternalRelayOnlyWhenChosenAndNeverWithTheLogin)
{
    // On the port without encryption, every kind of login is refused before anything reaches the
    // server.
    for (const TSmtpAuth auth : {TSmtpAuth::None, TSmtpAuth::Login, TSmtpAuth::Sasl}) {
        TMailAccount a = account();
        a.Port = plainPort;
        a.Auth = auth;
        TSmtpSender sender;
        EXPECT_FALSE(send(sender, a, reportMessage()).first) << int(auth);
    }
    EXPECT_TRUE(received().isEmpty());

    TMailAccount relay = account();
    relay.Port = plainPort;
    relay.Auth = TSmtpAuth::Relay;
    // Relay is the only choice that sends on the plain port, and it does not log in.
    EXPECT_FALSE(relay.LogsIn());
    TSmtpSender sender;
    const auto [sent, error] = send(sender, relay, reportMessage());
    ASSERT_TRUE(sent) << error.toStdString();
    const QList<QJsonObject> messages = received();
    ASSERT_EQ(messages.size(), 1);
    // The relay message arrives with neither TLS nor a login.
    EXPECT_FALSE(messages.first()[QStringLiteral("tls")].toBool());
    EXPECT_FALSE(messages.first()[QStringLiteral("authenticated")].toBool());
}

TEST_F(MailServerTest, RefusedBeforeAnythingIsSent)
{
    TSmtpSender sender;
    TMailMessage message = reportMessage();
    // CR LF in a copy address would start a new SMTP command; Send throws at once, before any
    // connection is made.
    message.BCC = QStringLiteral("x@y.com\r\nRCPT TO:<spy@example.com>");
    EXPECT_THROW(sender.Send(account(), message), EInvalidValue);
    TMailAccount a = account();
    // A host with URL characters is refused, and so is an empty host.
    a.Host = QStringLiteral("evil.example.com/?x=@127.0.0.1");
    EXPECT_THROW(sender.Send(a, reportMessage()), EInvalidValue);
    a.Host.clear();
    EXPECT_THROW(sender.Send(a, reportMessage()), EInvalidValue);
    // None of the refusals started a transfer.
    EXPECT_FALSE(sender.Busy());

    // A transfer cancelled at once ends with the cancelled message and sends nothing.
    QSignalSpy finished(&sender, &TSmtpSender::Finished);
    // Send returns at once with the transfer under way, and Cancel emits Finished before the call
    // returns.
    sender.Send(account(), reportMessage());
    EXPECT_TRUE(sender.Busy());
    sender.Cancel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().at(0).toBool());
    EXPECT_EQ(finished.first().at(1).toString(), TSmtpSender::CancelledText());
    EXPECT_FALSE(sender.Busy());
    // The 300 ms wait gives any queued network work time to run before the outbox is checked.
    QTest::qWait(300);
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(MailServerTest, EditorRefusesBadCopiesAndSendsTheReport)
{
    TfrmMessageEditor editor(account());
    editor.Setup(QStringLiteral("patient@example.com"), QStringLiteral("Report Attached"),
                 QStringLiteral("Your statement."));
    editor.AddAttachment(attachment);
    // The From address comes from the account and cannot be edited.
    EXPECT_EQ(editor.emailFromAddress->text(), QStringLiteral("shop@pharmacy.example.com"));
    EXPECT_TRUE(editor.emailFromAddress->isReadOnly());
    ASSERT_EQ(editor.lvFiles->topLevelItemCount(), 1);
    // The file's name and the content type it is sent with.
    EXPECT_EQ(editor.lvFiles->topLevelItem(0)->text(0), QStringLiteral("rpDispP1.0_0.pdf"));
    EXPECT_EQ(editor.lvFiles->topLevelItem(0)->text(1), QStringLiteral("application/pdf"));
    EXPECT_EQ(editor.cboPriority->currentText(), QStringLiteral("Normal"));

    // Sending checks the fields first: a bad CC shows exactly one message and no transfer starts.
    editor.edtCC->setText(QStringLiteral("a@b.com;c@d.com"));
    editor.tbxSaveClick();
    EXPECT_FALSE(editor.Sending());
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList(QStringLiteral("Invalid CC Email Address")));

    editor.edtCC->setText(QStringLiteral("Doctor@Example.com"));
    // Two recipients joined by a semicolon are refused like a malformed one.
    editor.edtTo->setText(QStringLiteral("patient@example.com; other@example.com"));
    editor.tbxSaveClick();
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList(QStringLiteral("Invalid Recipient Email Address")));

    editor.edtTo->setText(QStringLiteral("Patient@Example.com"));
    editor.edtSubject->setText(QStringLiteral("Report\nBcc: spy@example.com"));
    editor.tbxSaveClick();
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList(QStringLiteral("The subject must be a single line")));

    editor.edtSubject->setText(QStringLiteral("Report Attached"));
    // The spy watches the editor's own sender, and it is attached before the click that starts the
    // transfer.
    editor.Sender()->ConnectTimeout = 5;
    QSignalSpy finished(editor.Sender(), &TSmtpSender::Finished);
    editor.tbxSaveClick();
    // While sending, the fields are disabled.
    EXPECT_TRUE(editor.Sending());
    EXPECT_FALSE(editor.edtTo->isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    // Only a successful send accepts the dialog.
    EXPECT_EQ(editor.result(), int(QDialog::Accepted));
    ASSERT_EQ(received().size(), 1);
    // The CC arrives with its capitals unchanged.
    EXPECT_EQ(received().first()[QStringLiteral("cc")].toString(),
              QStringLiteral("Doctor@Example.com"));
}

TEST_F(MailServerTest, EditorStaysOpenAfterAFailureAndAsksBeforeDiscarding)
{
    TMailAccount a = account();
    // The wrong password makes the server refuse the login.
    a.Password = QStringLiteral("wrong");
    TfrmMessageEditor editor(a);
    editor.Setup(QStringLiteral("patient@example.com"), QStringLiteral("Report Attached"), {});
    QSignalSpy finished(editor.Sender(), &TSmtpSender::Finished);
    editor.tbxSaveClick();
    ASSERT_TRUE(finished.wait(20000));
    // The failure is shown once, in words from the server's refusal.
    const QStringList shown = dialogs::TakeShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(QLatin1String("refused the user name or password")));
    EXPECT_NE(editor.result(), int(QDialog::Accepted));
    // After a failure the dialog stays open with its fields enabled again, so the user can try
    // once more.
    EXPECT_TRUE(editor.edtTo->isEnabled());

    // Unchanged, Cancel closes at once; with the user's text it asks first.
    editor.Memo1->setPlainText(QStringLiteral("A note"));
    // The 42 shows whether reject() closed the dialog: a kept dialog keeps this value.
    editor.setResult(42);
    // No to the discard question keeps the dialog open and its result unchanged.
    dialogs::QueueAnswer(dialogs::No);
    editor.reject();
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList(QStringLiteral("Discard this message?")));
    EXPECT_EQ(editor.result(), 42);
    // Yes discards the message and the dialog ends rejected.
    dialogs::QueueAnswer(dialogs::Yes);
    editor.reject();
    EXPECT_EQ(editor.result(), int(QDialog::Rejected));
}

} // namespace
