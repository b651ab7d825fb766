/*
 * Sends one mail message through libcurl's multi interface, driven by the Qt event loop. Send
 * checks the account and message, then builds an easy handle with the URL, encryption, login,
 * envelope, header lines and MIME body, and adds it to a multi handle. From then on, curl's socket
 * and timer callbacks create QSocketNotifiers and arm a single-shot QTimer, whose signals call
 * action(). When curl reports the transfer done, finish() frees every handle and emits Finished,
 * with a plain-language error from describe(). Busy() is true while the easy handle exists, and
 * Cancel, Send and the editor all read that same state.
 */
#include "mail/SmtpSender.h"

#include "utils/Exceptions.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QUuid>

#include <curl/curl.h>

#include <map>

namespace corvane {

namespace {

struct CurlGlobal
{
    // curl_global_init runs once per process, when the first sender is built; the matching cleanup
    // runs at static destruction.
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void ensureCurl()
{
    static CurlGlobal global;
}

// A host name or an address, nothing that could change the URL it goes into.
bool isHostName(const QString &host)
{
    // Only letters, digits, hyphens and dots, or a bracketed address of hex digits, colons and
    // dots, pass. Characters such as /, @ or : cannot reach the URL built from the host.
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*"
        "[A-Za-z0-9])?)*|\\[[0-9A-Fa-f:.]+\\])\\z"));
    return pattern.match(host).hasMatch();
}

QByteArray angle(const QString &address)
{
    return "<" + address.toUtf8() + ">";
}

QByteArray rfc2822Date()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The C locale keeps the day and month names in English whatever the workstation's language.
    // The time is UTC, hence the fixed +0000.
    return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
           " +0000";
}

} // namespace

struct TSmtpSender::Impl
{
    TSmtpSender *q;
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    curl_mime *mime = nullptr;
    curl_slist *recipients = nullptr;
    curl_slist *headers = nullptr;
    // This single-shot timer is the one curl's timer callback arms; its timeout calls action()
    // with CURL_SOCKET_TIMEOUT.
    QTimer timer;
    struct Watch
    {
        // QPointer becomes null when a notifier is deleted, so a stale entry is never
        // dereferenced.
        QPointer<QSocketNotifier> read, write;
    };
    std::map<curl_socket_t, Watch> sockets;
    // curl fills this buffer with its failure text. Send clears it and describe() reads it.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray lastReply;     // the server's last answer line
    QByteArray errorReply;    // its first refusal (a 4xx or 5xx answer)
    QByteArray lastRecipient; // the address of the last RCPT command
    TMailAccount account;
    qint64 total = 0;
    // This is true only while curl_multi_socket_action runs, which is when curl's callbacks can
    // fire. Cancel uses it to choose between setting a flag and finishing at once.
    bool inCurl = false;
    bool cancelRequested = false;

    explicit Impl(TSmtpSender *owner)
        : q(owner)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, q,
                         [this] { action(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~Impl() { cleanup(); }

    // Every pointer is reset after it is freed, so a later call from finish(), a failed Send or
    // the destructor finds nothing left to free. The easy handle leaves the multi handle before
    // either is freed.
    void cleanup()
    {
        timer.stop();
        for (auto &entry : sockets) {
            for (QSocketNotifier *notifier : {entry.second.read.data(), entry.second.write.data()})
                if (notifier) {
                    notifier->setEnabled(false);
                    // deleteLater is used rather than delete because cleanup can run from inside a
                    // notifier's own activated signal (action, then finish).
                    notifier->deleteLater();
                }
        }
        sockets.clear();
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        easy = nullptr;
        if (multi)
            curl_multi_cleanup(multi);
        multi = nullptr;
        curl_mime_free(mime);
        mime = nullptr;
        curl_slist_free_all(recipients);
        recipients = nullptr;
        curl_slist_free_all(headers);
        headers = nullptr;
    }

    void watch(curl_socket_t fd, int what)
    {
        // operator[] creates the entry on the first call for a socket.
        Watch &w = sockets[fd];
        auto ensure = [&](QPointer<QSocketNotifier> &notifier, QSocketNotifier::Type type,
                          int event) {
            if (!notifier) {
                // Notifiers are parented to the sender, so they are deleted with it even if
                // unwatch never runs.
                notifier = new QSocketNotifier(qintptr(fd), type, q);
                QObject::connect(notifier, &QSocketNotifier::activated, q,
                                 [this, fd, event] { action(fd, event); });
            }
            notifier->setEnabled(true);
        };
        auto disable = [](QPointer<QSocketNotifier> &notifier) {
            if (notifier)
                notifier->setEnabled(false);
        };
        // CURL_POLL_INOUT enables both notifiers. A plain IN or OUT disables the other direction,
        // so no wake-ups arrive for an event curl is not waiting for.
        if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
            ensure(w.read, QSocketNotifier::Read, CURL_CSELECT_IN);
        else
            disable(w.read);
        if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
            ensure(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
        else
            disable(w.write);
    }

    void unwatch(curl_socket_t fd)
    {
        auto found = sockets.find(fd);
        if (found == sockets.end())
            return;
        for (QSocketNotifier *notifier : {found->second.read.data(), found->second.write.data()})
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        sockets.erase(found);
    }

    static int socketCallback(CURL *, curl_socket_t fd, int what, void *user, void *)
    {
        auto *self = static_cast<Impl *>(user);
        // CURL_POLL_REMOVE means curl is done with the socket, so its notifiers are dropped.
        if (what == CURL_POLL_REMOVE)
            self->unwatch(fd);
        else
            self->watch(fd, what);
        return 0;
    }

    static int timerCallback(CURLM *, long timeoutMs, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        // A negative timeout means curl needs no timer. A timeout of 0 starts the timer at zero,
        // so action() runs on the next event-loop pass rather than inside this callback.
        if (timeoutMs < 0)
            self->timer.stop();
        else
            self->timer.start(int(timeoutMs));
        return 0;
    }

    static int progressCallback(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
    {
        auto *self = static_cast<Impl *>(user);
        // Returning non-zero aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which describe()
        // turns into CancelledText().
        if (self->cancelRequested)
            return 1;
        // The total is an estimate, so it is raised to the bytes already sent and the fraction
        // never exceeds one.
        emit self->q->Progress(qint64(ulnow), qMax(self->total, qint64(ulnow)));
        // The flag is checked again because a slot connected to Progress may have called Cancel
        // during the emit.
        return self->cancelRequested ? 1 : 0;
    }

    // Keeps the server's answers and the recipient being asked for, for the messages; what
    // the program sends otherwise (the login among it) is never kept.
    static int debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        const QByteArray text = QByteArray(data, qsizetype(size)).trimmed();
        if (type == CURLINFO_HEADER_IN && !text.isEmpty()) {
            // One header chunk may hold several reply lines, and the last of them is the server's
            // latest answer.
            self->lastReply = text.split('\n').last().trimmed();
            // Only the first refusal is kept, so a later error cannot hide the cause.
            if (self->errorReply.isEmpty() &&
                (self->lastReply.startsWith('4') || self->lastReply.startsWith('5')))
                self->errorReply = self->lastReply;
        }
        else if (type == CURLINFO_HEADER_OUT && text.startsWith("RCPT TO:"))
            self->lastRecipient = text.mid(8).trimmed();
        return 0;
    }

    void action(curl_socket_t fd, int events)
    {
        // Notifiers or the timer may still fire after finish() has freed the multi handle; this
        // guard makes those late calls do nothing.
        if (!multi)
            return;
        int running = 0;
        inCurl = true;
        // curl's socket and timer callbacks may be called from inside this call.
        curl_multi_socket_action(multi, fd, events, &running);
        inCurl = false;
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                const CURLcode result = message->data.result;
                finish(result == CURLE_OK, result == CURLE_OK ? QString() : describe(result));
                // Returning at once matters because finish() has freed the multi handle, and no
                // more messages can be read from it.
                return;
            }
        }
    }

    void finish(bool sent, const QString &error)
    {
        // Handles are freed before Finished is emitted, so its slots already see Busy() as false
        // and could start another Send.
        cleanup();
        cancelRequested = false;
        emit q->Finished(sent, error);
    }

    QString reply() const
    {
        // The first refusal wins; otherwise the last reply is used, and otherwise curl's own error
        // text.
        if (!errorReply.isEmpty())
            return QString::fromUtf8(errorReply);
        return lastReply.isEmpty() ? QString::fromUtf8(errorBuffer)
                                   : QString::fromUtf8(lastReply);
    }

    QString describe(CURLcode code) const
    {
        const QString server = account.Host;
        const QString detail = QString::fromUtf8(errorBuffer);
        // Known error codes get fixed texts first. For any other code, the wording of curl's error
        // text picks the SMTP step, and reply() supplies the server's answer.
        switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
            // The editor recognises a cancel by this exact text and shows no error for it.
            return CancelledText();
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("The mail server \"%1\" cannot be found. Check the server name "
                                  "in the system options.")
                .arg(server);
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("Cannot connect to the mail server %1 on port %2. Check the "
                                  "server settings in the system options and the network.")
                .arg(server)
                .arg(account.Port);
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("The mail server %1 did not answer in time. Nothing was sent.")
                .arg(server);
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("The mail server %1 does not offer an encrypted connection, so "
                                  "nothing was sent. Use the server's encrypted port (465 or "
                                  "587) in the system options, or, for the pharmacy's own "
                                  "internal relay, its authentication choice \"Internal "
                                  "relay\".")
                .arg(server);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return QStringLiteral("The encrypted connection to the mail server %1 failed (%2). "
                                  "Nothing was sent.")
                .arg(server, detail);
        case CURLE_LOGIN_DENIED:
            return QStringLiteral("The mail server %1 refused the user name or password. Check "
                                  "the e-mail settings in the system options.")
                .arg(server);
        case CURLE_AUTH_ERROR:
            return QStringLiteral("The mail server %1 offers no way of logging in that this "
                                  "program supports.")
                .arg(server);
        default:
            break;
        }
        // These tests look for the SMTP command named in curl's error text, in the order RCPT,
        // MAIL, DATA, and the first match wins.
        if (detail.contains(QLatin1String("RCPT")))
            return QStringLiteral("The mail server refused the recipient %1: %2. Nothing was "
                                  "sent.")
                .arg(QString::fromUtf8(lastRecipient), reply());
        if (detail.contains(QLatin1String("MAIL")))
            return QStringLiteral("The mail server refused the sender address: %1. Nothing was "
                                  "sent.")
                .arg(reply());
        if (detail.contains(QLatin1String("DATA")) || code == CURLE_WEIRD_SERVER_REPLY)
            return QStringLiteral("The mail server refused the message: %1").arg(reply());
        // Any other failure shows curl's buffer text, or curl_easy_strerror's text when the buffer
        // is empty.
        return QStringLiteral("The message could not be sent: %1")
            .arg(detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail);
    }
};

TSmtpSender::TSmtpSender(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(this))
{
    ensureCurl();
}

TSmtpSender::~TSmtpSender() = default;

QString TSmtpSender::CancelledText()
{
    return QStringLiteral("Sending was cancelled; the message was not sent.");
}

bool TSmtpSender::Busy() const
{
    // The easy handle exists from a successful Send until cleanup, so it serves as the only busy
    // flag.
    return d->easy != nullptr;
}

void TSmtpSender::Cancel()
{
    if (!Busy())
        return;
    // Inside curl_multi_socket_action the handles cannot be freed from under curl, so only the
    // flag is set, and action() later finishes with the cancel text. Outside it, the transfer ends
    // here at once.
    if (d->inCurl) {
        // Inside the transfer: the progress check stops it on its way out.
        d->cancelRequested = true;
        return;
    }
    d->finish(false, CancelledText());
}

void TSmtpSender::Send(const TMailAccount &account, const TMailMessage &message)
{
    // This is a plain Exception rather than EInvalidValue, so the editor's refusal handler does
    // not catch it.
    if (Busy())
        throw Exception(QStringLiteral("A message is being sent already"));
    if (account.Host.isEmpty())
        throw EInvalidValue(
            QStringLiteral("EMail not yet configured - go to System Options to setup"));
    if (!isHostName(account.Host))
        throw EInvalidValue(
            QStringLiteral("The mail server name \"%1\" is not valid").arg(account.Host));
    // Every check throws before any curl handle exists, so a refusal leaves the sender idle.
    CheckMessage(message);
    // An invalid From is dropped rather than refused. The envelope sender becomes <>, and no From
    // line, receipt or Message-ID domain is taken from it.
    const QString from = IsValidAddress(message.From) ? message.From : QString();

    Impl &s = *d;
    s.account = account;
    s.lastReply.clear();
    s.errorReply.clear();
    s.lastRecipient.clear();
    // The buffer and replies of a previous send are cleared so describe() cannot report an old
    // failure.
    s.errorBuffer[0] = 0;
    s.cancelRequested = false;
    s.multi = curl_multi_init();
    s.easy = curl_easy_init();
    if (!s.multi || !s.easy) {
        s.cleanup();
        throw Exception(QStringLiteral("The mail library could not be started"));
    }
    CURL *easy = s.easy;
    const QByteArray url = (account.ImplicitTls() ? "smtps://" : "smtp://") +
                           account.Host.toUtf8() + ":" + QByteArray::number(account.Port);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // Only the two SMTP schemes are allowed for this handle.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Encrypted or not at all, the login after the encryption; an internal relay chosen as
    // such is still asked for encryption, and sent the message without when it offers none.
    curl_easy_setopt(easy, CURLOPT_USE_SSL,
                     long(account.RequiresEncryption() ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!account.CaFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, QFile::encodeName(account.CaFile).constData());
    if (account.LogsIn()) {
        // The login is set only when LogsIn() is true, so a Relay account or an empty user name
        // sends no user name or password.
        curl_easy_setopt(easy, CURLOPT_USERNAME, account.UserName.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, account.Password.toUtf8().constData());
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(ConnectTimeout));
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(ResponseTimeout));
    // A speed under 1 byte per second for ResponseTimeout seconds ends the transfer with a
    // timeout, which catches a server that stalls in the middle of the message.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(ResponseTimeout));
    // NOSIGNAL stops curl from using signals for its timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, s.errorBuffer);
    // VERBOSE must be on for the debug callback to be called at all; that callback keeps only
    // server replies and the RCPT address.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Impl::debugCallback);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &s);
    // Setting NOPROGRESS to 0 turns on the transfer-info callback, which both reports progress and
    // carries cancel requests.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &s);

    // "<>" is the null envelope sender, used when there is no valid From.
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.isEmpty() ? "<>" : angle(from).constData());
    // Each non-empty address becomes one RCPT recipient. To is never empty here, because
    // CheckMessage has already refused an invalid recipient.
    for (const QString &to : {message.To, message.CC.trimmed(), message.BCC.trimmed()})
        if (!to.isEmpty())
            s.recipients = curl_slist_append(s.recipients, angle(to).constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, s.recipients);

    // The header; the blind copy is a recipient only.
    QList<QByteArray> lines{"Date: " + rfc2822Date(), "To: " + angle(message.To)};
    if (!from.isEmpty())
        lines << "From: " + angle(from);
    if (!message.CC.trimmed().isEmpty())
        lines << "Cc: " + angle(message.CC.trimmed());
    lines << "Subject: " + EncodeHeaderText(message.Subject);
    // The Message-ID's domain is the part of From after the @; without a sender, the reserved
    // .invalid domain is used.
    const QByteArray domain = from.isEmpty() ? QByteArray("corvane.invalid")
                                             : from.section(QLatin1Char('@'), 1).toUtf8();
    lines << "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
                 "@" + domain + ">";
    lines << "X-Priority: " + QByteArray::number(XPriority(message.Priority));
    // A read receipt needs an address to go back to, so it is requested only when From is valid.
    if (message.ReturnReceipt && !from.isEmpty())
        lines << "Disposition-Notification-To: " + angle(from);
    for (const QByteArray &line : lines)
        s.headers = curl_slist_append(s.headers, line.constData());
    // For a MIME mail, curl places these lines in the message header.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s.headers);

    s.mime = curl_mime_init(easy);
    curl_mimepart *body = curl_mime_addpart(s.mime);
    const QByteArray text = message.Body.toUtf8();
    curl_mime_data(body, text.constData(), size_t(text.size()));
    curl_mime_type(body, "text/plain; charset=utf-8");
    // The body is UTF-8 text sent as quoted-printable, so non-ASCII text travels as 7-bit lines.
    curl_mime_encoder(body, "quoted-printable");
    s.total = text.size();
    for (const QString &file : message.Attachments) {
        curl_mimepart *part = curl_mime_addpart(s.mime);
        // A failure here frees the handles built so far before the refusal is thrown, so Busy() is
        // false again.
        if (curl_mime_filedata(part, QFile::encodeName(file).constData()) != CURLE_OK) {
            s.cleanup();
            throw EInvalidValue(
                QStringLiteral("The attachment %1 cannot be read").arg(QFileInfo(file).fileName()));
        }
        curl_mime_type(part, ContentTypeOf(file).toLatin1().constData());
        curl_mime_encoder(part, "base64");
        // Base64 grows data by a third, so a 3,000-byte file adds 4,000 to the estimated total.
        s.total += QFileInfo(file).size() * 4 / 3;
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, s.mime);

    // These callbacks hand curl's sockets and timeouts to Qt. They are set before the handle is
    // added, because adding the handle already asks the timer callback for a first timeout.
    curl_multi_setopt(s.multi, CURLMOPT_SOCKETFUNCTION, &Impl::socketCallback);
    curl_multi_setopt(s.multi, CURLMOPT_SOCKETDATA, &s);
    curl_multi_setopt(s.multi, CURLMOPT_TIMERFUNCTION, &Impl::timerCallback);
    curl_multi_setopt(s.multi, CURLMOPT_TIMERDATA, &s);
    // Once the handle is added, Send returns and the transfer runs from the event loop; its result
    // arrives only through Finished.
    if (curl_multi_add_handle(s.multi, easy) != CURLM_OK) {
        s.cleanup();
        throw Exception(QStringLiteral("The mail library could not start the transfer"));
    }
}

} // namespace corvane
