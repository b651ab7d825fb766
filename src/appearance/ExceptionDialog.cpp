/*
 * Turns an exception caught at the event loop into something the user sees. ExceptionHandler
 * rethrows the pointer to learn the exception's type. Aborts are dropped, database refusals that
 * have a plain explanation go to a warning, and correctable or nested errors go to a plain message
 * box. Any other error is printed to stderr and shown in a modal TExceptionDialogMail built from
 * SummaryText and DetailsText. Two file-level flags carry the state: g_installed, switched by
 * InitializeHandler and UnInitializeHandler, and g_showing, which is held while the dialog runs.
 * The dialog keeps the report in two read-only boxes, which Send, Save and Copy join through
 * ReportAsText.
 */
#include "appearance/ExceptionDialog.h"

#include "data/DbErrors.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "utils/Exceptions.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QSysInfo>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <typeinfo>

namespace corvane {

namespace {

// Stays false until InitializeHandler is called; while it is false, every error goes to a plain
// message box instead of the dialog.
bool g_installed = false;
// True only while ExceptionHandler has a dialog built or running; an error raised during that time
// takes the plain message path.
bool g_showing = false;
const char *const kRule =
    "------------------------------------------------------------------------------";

// Turns CR and CRLF into LF, trims the text and adds a full stop unless the text is empty or
// already ends with one; e.g. "disk full\r\n" becomes "disk full.".
QString withFullStop(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// Walks from the focused widget up through its parents, one line each giving the class name and
// quoted object name, innermost first; the result is empty when nothing has focus.
QString activeControls()
{
    QStringList lines;
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        lines << QStringLiteral("%1 \"%2\"")
                     .arg(QLatin1String(w->metaObject()->className()), w->objectName());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString TExceptionDialogMail::SummaryText(const QString &message)
{
    return QStringLiteral(
               "There was an error during the execution of this program.\n"
               "The application might become unstable and even useless.\n"
               "It's recommended that you save your work and close this application.\n\n") +
           withFullStop(message);
}

// Built as a list of lines joined by newlines; one timestamp heads both the log and the stack
// section so the two agree, and the thread ids printed are QThread object addresses, 0 when there
// is no application object.
QString TExceptionDialogMail::DetailsText(const QString &className, const QString &message,
                                          const QStringList &stack)
{
    QStringList lines;
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    lines << QStringLiteral("Exception log with detailed tech info. Generated on %1.").arg(now)
          << QStringLiteral("You may send it to the application vendor, helping him to understand "
                            "what had happened.")
          << QStringLiteral(" Application title: %1").arg(platform::applicationTitle())
          << QStringLiteral(" Application file: %1").arg(QCoreApplication::applicationFilePath())
          << QStringLiteral(" Version: %1").arg(platform::applicationVersion())
          << QLatin1String(kRule) << QStringLiteral("Exception class: %1").arg(className)
          << QStringLiteral("Exception message: %1").arg(message) << QStringLiteral("Thread: main")
          << QLatin1String(kRule)
          << QStringLiteral("Main thread ID = %1")
                 .arg(quintptr(QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                                            : nullptr))
          << QStringLiteral("Exception thread ID = %1").arg(quintptr(QThread::currentThread()))
          << QLatin1String(kRule) << QStringLiteral("Exception stack")
          << QStringLiteral("Stack list, generated %1").arg(now);
    // An empty stack still gets an explanatory line, so the section is never blank.
    if (stack.isEmpty())
        lines << QStringLiteral("(no stack list was recorded for this error)");
    else
        lines << stack;
    lines << QLatin1String(kRule)
          << QStringLiteral("System   : %1, Kernel: %2 %3")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                      QSysInfo::kernelVersion())
          << QStringLiteral("Processor: %1, %2 threads")
                 .arg(QSysInfo::currentCpuArchitecture())
                 .arg(QThread::idealThreadCount())
          << QStringLiteral("Qt       : %1 (built with %2)")
                 .arg(QLatin1String(qVersion()), QLatin1String(QT_VERSION_STR));
    // The display line is left out when there is no primary screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        lines << QStringLiteral("Display  : %1x%2 pixels, %3 bpp")
                     .arg(screen->size().width())
                     .arg(screen->size().height())
                     .arg(screen->depth());
    lines << QLatin1String(kRule) << QStringLiteral("Active Controls hierarchy:")
          << activeControls();
    return lines.join(QLatin1Char('\n'));
}

// Read from the settings store on every call, so a changed setting applies to the next report; the
// built-in mailbox is used when the key is absent.
QString TExceptionDialogMail::ReportMailbox()
{
    auto settings = platform::openSettings();
    return settings
        ->value(QStringLiteral("Environment/ErrorReportMailbox"),
                QStringLiteral("support@halvern.example"))
        .toString();
}

TExceptionDialogMail::TExceptionDialogMail(const QString &summary, const QString &details,
                                           QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExceptionDialogMail"));
    setWindowTitle(QStringLiteral("%1 - application error").arg(platform::applicationTitle()));
    auto *layout = new QVBoxLayout(this);
    // The summary box has a fixed height and no frame or background, so it reads like a label
    // while its text can still be selected and copied.
    m_textMemo = new QPlainTextEdit(summary, this);
    m_textMemo->setObjectName(QStringLiteral("TextMemo"));
    m_textMemo->setReadOnly(true);
    m_textMemo->setFrameShape(QFrame::NoFrame);
    m_textMemo->setToolTip(QStringLiteral("Use Ctrl+C to copy the report to the clipboard"));
    m_textMemo->setFixedHeight(110);
    m_textMemo->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: none; background: transparent; }"));
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    top->addWidget(m_textMemo, 1);
    layout->addLayout(top);

    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    m_detailsButton = buttons->addButton(QStringLiteral("&Details"), QDialogButtonBox::ActionRole);
    m_detailsButton->setObjectName(QStringLiteral("DetailsBtn"));
    m_detailsButton->setToolTip(QStringLiteral("Show or hide additional information"));
    auto *send = buttons->addButton(QStringLiteral("&Send"), QDialogButtonBox::ActionRole);
    send->setObjectName(QStringLiteral("SendBtn"));
    send->setToolTip(QStringLiteral("Send bug report using default mail client"));
    auto *save = buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("SaveBtn"));
    save->setToolTip(QStringLiteral("Save bug report"));
    layout->addWidget(buttons);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);
    // Details start hidden, together with the separator above them; the Details button shows both
    // or hides both.
    m_detailsMemo = new QPlainTextEdit(details, this);
    m_detailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    m_detailsMemo->setReadOnly(true);
    m_detailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_detailsMemo->setFont(QFont(QStringLiteral("Monospace"), 9));
    layout->addWidget(m_detailsMemo, 1);
    bevel->setVisible(false);
    m_detailsMemo->setVisible(false);
    // SetDetailsVisible does not touch the separator, so the lambda sets the separator's
    // visibility after it, from the flag that call just updated.
    connect(m_detailsButton, &QPushButton::clicked, this, [this, bevel] {
        SetDetailsVisible(!m_detailsVisible);
        bevel->setVisible(m_detailsVisible);
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(send, &QPushButton::clicked, this, &TExceptionDialogMail::sendReport);
    connect(save, &QPushButton::clicked, this, &TExceptionDialogMail::saveReport);
    resize(560, 220);
}

// Makes the window 520 pixels high when details show and 220 when hidden, and keeps whatever width
// it has.
void TExceptionDialogMail::SetDetailsVisible(bool visible)
{
    m_detailsVisible = visible;
    m_detailsMemo->setVisible(visible);
    resize(width(), visible ? 520 : 220);
}

// Summary, a newline, then details, whether or not details are visible; Send, Save and Copy all
// use this same text.
QString TExceptionDialogMail::ReportAsText() const
{
    return m_textMemo->toPlainText() + QLatin1Char('\n') + m_detailsMemo->toPlainText();
}

void TExceptionDialogMail::CopyReportToClipboard() const
{
    QGuiApplication::clipboard()->setText(ReportAsText());
}

// Copy keys that reach the dialog copy the whole report; every other key goes on to QDialog, so
// Escape and Enter keep their usual effect.
void TExceptionDialogMail::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopyReportToClipboard();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TExceptionDialogMail::sendReport()
{
    // A false result from OpenMail means no mail program started, so the user is pointed to Save
    // or copy instead.
    if (!platform::OpenMail(ReportMailbox(), QStringLiteral("Varnodex Exceptions"), ReportAsText()))
        dialogs::Warning(QStringLiteral(
            "No mail program could be started. Use Save or Ctrl+C to keep the report."));
}

void TExceptionDialogMail::saveReport()
{
    const auto chosen =
        dialogs::SaveFileName(QStringLiteral("Save log as..."),
                              QStringLiteral("Log Files (*.log);;All files (*.*)"),
                              QStringLiteral("filename.log"));
    // A cancelled dialog (no value) or an empty name saves nothing.
    if (!chosen || chosen->isEmpty())
        return;
    const QString &file = *chosen;
    // The .log extension is added only when the name has no dot at all; e.g. "crash" becomes
    // "crash.log" while "crash.txt" stays as it is.
    QFile out(file.endsWith(QLatin1String(".log")) || file.contains(QLatin1Char('.'))
                  ? file
                  : file + QStringLiteral(".log"));
    // A failed open or a failed write is reported with the name actually used, including any added
    // extension.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text) || out.write(ReportAsText().toUtf8()) < 0)
        dialogs::Error(QStringLiteral("The report could not be saved to %1").arg(out.fileName()));
}

bool TExceptionDialogMail::IsShowing()
{
    return g_showing;
}

void TExceptionDialogMail::ExceptionHandler(std::exception_ptr error)
{
    if (!error)
        return;
    QString className, message;
    QStringList stack;
    bool ignored = false;
    // Catch clauses are tried in order, so each more specific type must stay above any type it
    // derives from.
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        // An abort is silent: nothing is shown and nothing is logged.
        return;
    } catch (const EInvalidValue &e) {
        message = e.message();
        // Setting ignored sends this error to the plain message box below, with no report and no
        // dialog.
        ignored = true;
    } catch (const Exception &e) {
        // A database refusal the user can act on (busy, read-only, full, a refused value, a
        // record changed elsewhere) is told in plain words; anything else is a fault.
        if (const QString plain = UserDatabaseMessage(e); !plain.isEmpty()) {
            dialogs::Warning(plain);
            return;
        }
        className = QLatin1String(e.className());
        message = e.message();
        stack = e.stackTrace();
    } catch (const std::exception &e) {
        // The text of typeid name is implementation-defined and may be a mangled name.
        className = QLatin1String(typeid(e).name());
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        className = QStringLiteral("unknown");
        message = className;
    }
    // Nested errors and a handler that is not installed both fall back to the plain message, which
    // also keeps the dialog from reopening itself.
    if (ignored || g_showing || !g_installed) {
        dialogs::Message(message);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(className), qPrintable(message));
    // Set before the dialog is built, so an error thrown while it is built or shown takes the
    // plain path above.
    g_showing = true;
    QApplication::beep();
    TExceptionDialogMail dialog(SummaryText(message), DetailsText(className, message, stack),
                                QApplication::activeWindow());
    // On headless platforms the dialog is built but never run, so the handler returns at once
    // rather than waiting on a window no one can close.
    if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
        QGuiApplication::platformName() != QLatin1String("minimal"))
        dialog.exec();
    g_showing = false;
}

void InitializeHandler()
{
    g_installed = true;
}

void UnInitializeHandler()
{
    g_installed = false;
}

} // namespace corvane
