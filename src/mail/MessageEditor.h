#pragma once

#include "forms/BaseForms.h"
#include "mail/MailAccount.h"
#include "mail/MailMessage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace corvane {

class TSmtpSender;

// The message editor: the user checks or completes the recipient, copies, subject, priority
// and text of a message that carries a report, then sends it to the mail server of the system
// options. Sending runs while the window stays responsive, with its progress shown; Cancel
// stops it. A failure is told in plain words and the message stays open to try again.
class TfrmMessageEditor : public THVBaseForm
{
    Q_OBJECT

public:
    explicit TfrmMessageEditor(const TMailAccount &account, QWidget *parent = nullptr);
    ~TfrmMessageEditor() override;

    // Opens the editor for a file to send (attached when it exists) with the server and sender
    // of the system options; true when the message was sent.
    static bool ShowMyself(const QString &fileName, const QString &emailAddress,
                           const QString &subject, const QString &bodyText);

    // Fills the fields the caller gives; the user's edits are counted from here.
    void Setup(const QString &emailAddress, const QString &subject, const QString &bodyText);
    void AddAttachment(const QString &fileName);
    QStringList Attachments() const { return m_attachments; }
    // The message as the fields stand.
    TMailMessage Message() const;
    bool Sending() const;
    TSmtpSender *Sender() const { return m_sender; }

    // Send: checks the addresses and starts sending.
    void tbxSaveClick();
    void btnAttachmentClick();

    QLineEdit *edtTo, *edtSubject, *emailFromAddress, *edtCC, *edtBCC;
    QComboBox *cboPriority;
    QCheckBox *chkReturnReciept;
    QTreeWidget *lvFiles;
    QPushButton *bAttachment;
    QPlainTextEdit *Memo1;

public slots:
    void reject() override;

protected:
    // A message that was written in is given up only when the user says so.
    bool MayDiscard() override;

private:
    void RefreshAttachmentList();
    void setSending(bool sending);
    void sendFinished(bool sent, const QString &error);
    bool edited() const;

    TMailAccount m_account;
    QStringList m_attachments;
    TSmtpSender *m_sender;
    QProgressBar *m_progress;
    QString m_setupState;
};

} // namespace corvane
