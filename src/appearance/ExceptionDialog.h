#pragma once

#include <QDialog>

#include <exception>

class QPlainTextEdit;
class QPushButton;

namespace corvane {

// Shows every error that reaches the event loop: what happened, a technical report behind
// Details, and Send, Save and copy for that report. Errors the user must correct
// (EInvalidValue), and errors raised while the dialog is open, go to a plain message box.
class TExceptionDialogMail : public QDialog
{
    Q_OBJECT

public:
    // Handles the exception that is being caught (call from a catch block).
    static void ExceptionHandler(std::exception_ptr error);
    static bool IsShowing();

    bool DetailsVisible() const { return m_detailsVisible; }
    void SetDetailsVisible(bool visible);
    QString ReportAsText() const;
    void CopyReportToClipboard() const;

    // The report for an exception, without showing anything (the dialog's two parts).
    static QString SummaryText(const QString &message);
    static QString DetailsText(const QString &className, const QString &message,
                               const QStringList &stack);

    // The mailbox that receives error reports (a setting, "ErrorReportMailbox").
    static QString ReportMailbox();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TExceptionDialogMail(const QString &summary, const QString &details, QWidget *parent);
    void sendReport();
    void saveReport();

    QPlainTextEdit *m_textMemo;
    QPlainTextEdit *m_detailsMemo;
    QPushButton *m_detailsButton;
    bool m_detailsVisible = false;
};

// Installs and removes the application-wide handler.
void InitializeHandler();
void UnInitializeHandler();

} // namespace corvane
