/*
 * Builds and runs the message window. The constructor lays out the address, copy, priority and
 * attachment controls above the body text, reuses the base form's Save button as Send, and wires
 * the sender's Progress and Finished signals back to the form. ShowMyself loads the account, fills
 * the fields through Setup and runs the window modally. Setup records a snapshot of the text
 * fields, which edited() compares against. Sending runs tbxSaveClick, then TSmtpSender::Send, then
 * setSending(true); Finished reaches sendFinished, which closes the window on success or
 * re-enables it, and while busy reject() cancels instead of closing.
 */
#include "mail/MessageEditor.h"

#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "forms/CommonControls.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "mail/SmtpSender.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The colours the address panels have always had; their text stays dark on them whatever the
// desktop's palette.
void paintPanel(QWidget *panel, const QColor &colour)
{
    // Setting WindowText to black together with the background keeps the labels readable on these
    // fixed colours under any palette. autoFillBackground makes the panel actually paint its
    // Window colour.
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

} // namespace

// m_sender is parented to the form, so the sender and the socket notifiers it creates are deleted
// with the window.
TfrmMessageEditor::TfrmMessageEditor(const TMailAccount &account, QWidget *parent)
    : THVBaseForm(parent)
    , m_account(account)
    , m_sender(new TSmtpSender(this))
{
    setObjectName(QStringLiteral("frmMessageEditor"));
    setWindowTitle(QStringLiteral("Message Editor"));
    resize(680, 480);

    auto *client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);

    auto *pnlTop = new QWidget(ClientArea());
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    auto *pnlTopLeft = new QWidget(pnlTop);
    pnlTopLeft->setObjectName(QStringLiteral("pnlTopLeft"));
    paintPanel(pnlTopLeft, QColor(0xD3, 0xDD, 0xCA));
    auto *left = new QVBoxLayout(pnlTopLeft);
    left->setContentsMargins(0, 0, 0, 6);
    left->setSpacing(0);

    auto *pnlMainDetails = new QWidget(pnlTopLeft);
    pnlMainDetails->setObjectName(QStringLiteral("pnlMainDetails"));
    paintPanel(pnlMainDetails, QColor(0xFF, 0xFF, 0x80));
    auto *details = new QFormLayout(pnlMainDetails);
    edtTo = new QLineEdit(pnlMainDetails);
    edtTo->setObjectName(QStringLiteral("edtTo"));
    edtSubject = new QLineEdit(pnlMainDetails);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    emailFromAddress = new QLineEdit(pnlMainDetails);
    emailFromAddress->setObjectName(QStringLiteral("emailFromAddress"));
    // The sender is the store's address, not the user's choice.
    emailFromAddress->setReadOnly(true);
    emailFromAddress->setFocusPolicy(Qt::ClickFocus);
    details->addRow(BuddyLabel(QStringLiteral("&To:"), edtTo, pnlMainDetails), edtTo);
    details->addRow(BuddyLabel(QStringLiteral("&Subject:"), edtSubject, pnlMainDetails),
                    edtSubject);
    details->addRow(BuddyLabel(QStringLiteral("From"), emailFromAddress, pnlMainDetails),
                    emailFromAddress);
    left->addWidget(pnlMainDetails);

    auto *copies = new QFormLayout;
    copies->setContentsMargins(9, 6, 9, 0);
    edtCC = new QLineEdit(pnlTopLeft);
    edtCC->setObjectName(QStringLiteral("edtCC"));
    edtBCC = new QLineEdit(pnlTopLeft);
    edtBCC->setObjectName(QStringLiteral("edtBCC"));
    cboPriority = new QComboBox(pnlTopLeft);
    cboPriority->setObjectName(QStringLiteral("cboPriority"));
    cboPriority->addItems({QStringLiteral("Highest"), QStringLiteral("High"),
                           QStringLiteral("Normal"), QStringLiteral("Low"),
                           QStringLiteral("Lowest")});
    // The combo's item order matches TMailPriority, so the index is the enum value, and Message()
    // casts it directly.
    cboPriority->setCurrentIndex(int(TMailPriority::Normal));
    chkReturnReciept = new QCheckBox(QStringLiteral("Return &Reciept"), pnlTopLeft);
    chkReturnReciept->setObjectName(QStringLiteral("chkReturnReciept"));
    copies->addRow(BuddyLabel(QStringLiteral("&CC:"), edtCC, pnlTopLeft), edtCC);
    copies->addRow(BuddyLabel(QStringLiteral("BCC:"), edtBCC, pnlTopLeft), edtBCC);
    auto *priorityRow = new QHBoxLayout;
    priorityRow->addWidget(cboPriority);
    priorityRow->addStretch(1);
    copies->addRow(BuddyLabel(QStringLiteral("&Priority:"), cboPriority, pnlTopLeft), priorityRow);
    copies->addRow(QString(), chkReturnReciept);
    left->addLayout(copies);
    left->addStretch(1);
    top->addWidget(pnlTopLeft, 0);

    auto *panel1 = new QWidget(pnlTop);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *files = new QVBoxLayout(panel1);
    lvFiles = new QTreeWidget(panel1);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Content Type")});
    lvFiles->setColumnWidth(0, 220);
    lvFiles->setRootIsDecorated(false);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->header()->setStretchLastSection(true);
    auto *label2 = BuddyLabel(QStringLiteral("&Attachments"), lvFiles, panel1);
    bAttachment = new QPushButton(QStringLiteral("A&dd Attachment"), panel1);
    bAttachment->setObjectName(QStringLiteral("bAttachment"));
    // With autoDefault off the button never becomes the dialog's default when focused, so Enter
    // does not open the file dialog.
    bAttachment->setAutoDefault(false);
    files->addWidget(label2);
    files->addWidget(lvFiles, 1);
    files->addWidget(bAttachment);
    top->addWidget(panel1, 1);
    client->addWidget(pnlTop);

    Memo1 = new QPlainTextEdit(ClientArea());
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab moves on to Send, following the tab order set below, instead of typing a tab character
    // into the body.
    Memo1->setTabChangesFocus(true);
    client->addWidget(Memo1, 1);

    m_progress = new QProgressBar(ClientArea());
    m_progress->setObjectName(QStringLiteral("pbSending"));
    m_progress->setFormat(QStringLiteral("Sending... %p%"));
    // The bar stays hidden until setSending(true) shows it.
    m_progress->setVisible(false);
    client->addWidget(m_progress);

    tbxApply()->setVisible(false);
    tbxSave()->setText(QStringLiteral("S&end"));
    tbxCancel()->setText(QStringLiteral("Cancel"));
    // Without this disconnect the Send button would also accept and close the dialog before
    // sending started. Only a finished, successful send calls accept().
    disconnect(tbxSave(), &QPushButton::clicked, this, &QDialog::accept);
    connect(tbxSave(), &QPushButton::clicked, this, [this] { tbxSaveClick(); });
    connect(bAttachment, &QPushButton::clicked, this, [this] { btnAttachmentClick(); });
    connect(m_sender, &TSmtpSender::Progress, this, [this](qint64 sent, qint64 total) {
        // Busy until the message itself goes out, then how much of it has gone.
        if (sent <= 0 || total <= 0)
            return;
        // This switches from the busy indicator (range 0 to 0) to a scale in thousandths; 250 of
        // 1000 bytes gives 250, shown as 25%.
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(qMin<qint64>(1000, sent * 1000 / total)));
    });
    connect(m_sender, &TSmtpSender::Finished, this,
            [this](bool sent, const QString &error) { sendFinished(sent, error); });

    // Room for a whole address in each field.
    const int fieldWidth = qMax(233, fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    for (QLineEdit *edit : {edtTo, edtSubject, emailFromAddress, edtCC, edtBCC})
        edit->setMinimumWidth(fieldWidth);
    // The sender comes from the store's row through the account and may be empty.
    emailFromAddress->setText(m_account.Sender);
    emailFromAddress->setCursorPosition(0);
    setTabOrder(edtTo, edtSubject);
    setTabOrder(edtSubject, edtCC);
    setTabOrder(edtCC, edtBCC);
    setTabOrder(edtBCC, cboPriority);
    setTabOrder(cboPriority, chkReturnReciept);
    setTabOrder(chkReturnReciept, lvFiles);
    setTabOrder(lvFiles, bAttachment);
    setTabOrder(bAttachment, Memo1);
    setTabOrder(Memo1, tbxSave());
    setTabOrder(tbxSave(), tbxCancel());
    // Calling Setup with empty values records a starting snapshot, so a window used without
    // ShowMyself still has one for edited().
    Setup(QString(), QString(), QString());
}

TfrmMessageEditor::~TfrmMessageEditor() = default;

bool TfrmMessageEditor::ShowMyself(const QString &fileName, const QString &emailAddress,
                                   const QString &subject, const QString &bodyText)
{
    // The account is read from the meta store and the default store of the screen's context, so
    // the editor cannot open without one.
    TAppContext *context = ScreenContext();
    if (!context)
        throw Exception(QStringLiteral("The mail settings cannot be read before connecting"));
    // The editor lives on the stack for the modal run only.
    TfrmMessageEditor editor(
        LoadMailAccount(context->Meta(), context->Runtime().DefaultStoreCode()));
    editor.Setup(emailAddress, subject, bodyText);
    // A path that is not an existing file is not attached, and the window opens anyway.
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile())
        editor.AddAttachment(fileName);
    return ExecModal(editor) == QDialog::Accepted;
}

void TfrmMessageEditor::Setup(const QString &emailAddress, const QString &subject,
                              const QString &bodyText)
{
    edtTo->setText(emailAddress);
    edtSubject->setText(subject);
    // appendPlainText adds after any existing text. In a new editor the memo is empty, so the body
    // becomes the whole text.
    if (!bodyText.isEmpty())
        Memo1->appendPlainText(bodyText);
    const TMailMessage message = Message();
    // The null character separates the fields, so moving text between two fields ("ab","c" versus
    // "a","bc") still counts as an edit. Priority, receipt and attachments are not part of the
    // snapshot.
    m_setupState =
        QStringList{message.To, message.CC, message.BCC, message.Subject, message.Body}.join(
            QChar(0));
    edtTo->setFocus();
}

bool TfrmMessageEditor::edited() const
{
    const TMailMessage message = Message();
    return QStringList{message.To, message.CC, message.BCC, message.Subject, message.Body}.join(
               QChar(0)) != m_setupState;
}

TMailMessage TfrmMessageEditor::Message() const
{
    TMailMessage message;
    // Addresses are trimmed here, and the validity checks and envelope use them as trimmed;
    // subject and body are taken as typed.
    message.From = emailFromAddress->text().trimmed();
    message.To = edtTo->text().trimmed();
    message.CC = edtCC->text().trimmed();
    message.BCC = edtBCC->text().trimmed();
    message.Subject = edtSubject->text();
    message.Body = Memo1->toPlainText();
    // currentIndex is -1 when nothing is selected. qBound keeps the cast within the five enum
    // values, so -1 becomes Highest.
    message.Priority = TMailPriority(qBound(0, cboPriority->currentIndex(), 4));
    message.ReturnReceipt = chkReturnReciept->isChecked();
    // The message gets its own copy of the list, so later additions do not change a message
    // already handed to the sender.
    message.Attachments = m_attachments;
    return message;
}

void TfrmMessageEditor::AddAttachment(const QString &fileName)
{
    m_attachments.append(fileName);
    RefreshAttachmentList();
}

void TfrmMessageEditor::RefreshAttachmentList()
{
    // The view is rebuilt entirely from m_attachments, which stays the only record of the
    // attachments, and the first item is selected afterwards.
    lvFiles->clear();
    for (const QString &file : m_attachments) {
        auto *item =
            new QTreeWidgetItem(lvFiles, {QFileInfo(file).fileName(), ContentTypeOf(file)});
        item->setToolTip(0, file + QLatin1Char('\n') + ContentTypeOf(file));
        item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    }
    if (lvFiles->topLevelItemCount() > 0)
        lvFiles->setCurrentItem(lvFiles->topLevelItem(0));
}

void TfrmMessageEditor::btnAttachmentClick()
{
    // Only a chosen file is added.
    if (const auto file = dialogs::OpenFileName(QStringLiteral("Add Attachment"),
                                                QStringLiteral("All Files (*)")))
        AddAttachment(*file);
}

bool TfrmMessageEditor::Sending() const
{
    // The sender is busy from a successful Send until it emits Finished.
    return m_sender->Busy();
}

void TfrmMessageEditor::setSending(bool sending)
{
    // Every input and Send are disabled, but not Cancel, which remains the way to stop a transfer
    // through reject().
    for (QWidget *widget :
         {static_cast<QWidget *>(edtTo), static_cast<QWidget *>(edtSubject),
          static_cast<QWidget *>(edtCC), static_cast<QWidget *>(edtBCC),
          static_cast<QWidget *>(cboPriority), static_cast<QWidget *>(chkReturnReciept),
          static_cast<QWidget *>(bAttachment), static_cast<QWidget *>(Memo1),
          static_cast<QWidget *>(tbxSave())})
        widget->setEnabled(!sending);
    m_progress->setVisible(sending);
    // A 0 to 0 range shows the busy indicator until the first Progress with positive values sets a
    // real range.
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    STATUS()->setText(sending ? QStringLiteral("Sending") : QString());
    // Focus moves to Cancel, so keyboard focus is not left on a disabled widget.
    if (sending)
        tbxCancel()->setFocus();
}

void TfrmMessageEditor::tbxSaveClick()
{
    // A second click while busy would make Send throw, so it is ignored here.
    if (Sending())
        return;
    const TMailMessage message = Message();
    try {
        // Send either throws before anything starts or queues the transfer and returns; the result
        // arrives later through Finished.
        m_sender->Send(m_account, message);
    } catch (const EInvalidValue &refused) {
        // Only refusals (EInvalidValue) are caught here. Other exceptions, such as the mail
        // library failing to start, leave this method.
        dialogs::Message(refused.message());
        // Back to the field to correct.
        const QString text = refused.message();
        // The field is chosen from the refusal's text, so these tests must follow CheckMessage's
        // wording. Server-setting and attachment refusals match none of them and leave the focus
        // where it was.
        if (text.contains(QLatin1String("Recipient")))
            edtTo->setFocus();
        else if (text.startsWith(QLatin1String("Invalid CC")))
            edtCC->setFocus();
        else if (text.startsWith(QLatin1String("Invalid BCC")))
            edtBCC->setFocus();
        else if (text.contains(QLatin1String("subject")))
            edtSubject->setFocus();
        return;
    }
    // This is reached only when Send returned normally, so the form shows as busy only while a
    // transfer is queued.
    setSending(true);
}

void TfrmMessageEditor::sendFinished(bool sent, const QString &error)
{
    // This runs first, so the controls are enabled again before focus is set on edtTo.
    setSending(false);
    if (sent) {
        accept();
        return;
    }
    // A cancel the user asked for arrives with exactly CancelledText() and shows no error. Every
    // other failure is shown, and the message stays open for another try.
    if (error != TSmtpSender::CancelledText())
        dialogs::Error(error);
    edtTo->setFocus();
}

void TfrmMessageEditor::reject()
{
    // While sending, Cancel and Escape stop the transfer and keep the message.
    if (Sending()) {
        // The cancel may finish at once or only at the transfer's next progress check; either way
        // sendFinished runs and the window stays open.
        m_sender->Cancel();
        return;
    }
    THVBaseForm::reject();
}

bool TfrmMessageEditor::MayDiscard()
{
    // The question appears only when the text fields differ from the Setup snapshot.
    return !edited() || dialogs::Confirm(QStringLiteral("Discard this message?"));
}

} // namespace corvane
