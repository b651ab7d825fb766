/*
 * Every call checks Headless first. Without a screen, it prints the caption and text to standard
 * error and returns the default button, or no value, instead of opening a window. With a screen,
 * show builds a QMessageBox over the active window. It maps the backend's button flags to Qt
 * standard buttons through one table, and uses the same table to map the answer back. input,
 * fileName and folderName wrap the Qt convenience dialogs and return no value when the user
 * cancels or picks nothing.
 */
#include "forms/MessageBoxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <cstdio>

namespace corvane {

bool WidgetDialogBackend::Headless()
{
    // Only the platform plugin name is compared; any other platform counts as having a screen.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

dialogs::Button WidgetDialogBackend::show(dialogs::Kind kind, const QString &title,
                                          const QString &text, int buttons,
                                          dialogs::Button defaultButton)
{
    // An empty title falls back to the application title, both for the box and for the headless
    // line on standard error.
    const QString caption = title.isEmpty() ? platform::applicationTitle() : title;
    if (Headless()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return defaultButton;
    }
    // Parented to the active window, which is null when no window of the program is active; the
    // box is then top-level.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (kind) {
    case dialogs::Kind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case dialogs::Kind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case dialogs::Kind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case dialogs::Kind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case dialogs::Kind::Plain:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    struct Choice
    {
        dialogs::Button button;
        QMessageBox::StandardButton standard;
    };
    // One table serves three passes: building the button set from the flags, picking the default,
    // and turning the clicked Qt button back into the backend's value.
    const Choice choices[] = {{dialogs::Yes, QMessageBox::Yes},
                              {dialogs::No, QMessageBox::No},
                              {dialogs::Ok, QMessageBox::Ok},
                              {dialogs::Cancel, QMessageBox::Cancel}};
    QMessageBox::StandardButtons standard;
    for (const Choice &choice : choices)
        if (buttons & choice.button)
            standard |= choice.standard;
    box.setStandardButtons(standard);
    // The default is set only when it is also among the shown buttons; for example, Yes|No with
    // default Ok leaves Qt to choose its own default.
    for (const Choice &choice : choices)
        if (choice.button == defaultButton && (buttons & choice.button))
            box.setDefaultButton(choice.standard);
    const int result = box.exec();
    for (const Choice &choice : choices)
        if (result == choice.standard)
            return choice.button;
    // A result matching none of the table's buttons becomes Cancel when Cancel was offered,
    // otherwise the caller's default.
    return (buttons & dialogs::Cancel) ? dialogs::Cancel : defaultButton;
}

std::optional<QString> WidgetDialogBackend::input(const QString &caption, const QString &prompt,
                                                  const QString &value)
{
    // Headless input prints only the prompt and gives no value, the same as a cancelled dialog.
    if (Headless()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(prompt));
        return std::nullopt;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                               QLineEdit::Normal, value, &ok);
    // ok is false only on cancel; an accepted empty text is still returned, as an empty string
    // rather than no value.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> WidgetDialogBackend::fileName(bool save, const QString &caption,
                                                     const QString &fileName, const QString &filter)
{
    if (Headless()) {
        std::fprintf(stderr, "%s: no file chosen without a screen\n", qPrintable(caption));
        return std::nullopt;
    }
    QWidget *owner = QApplication::activeWindow();
    const QString chosen = save ? QFileDialog::getSaveFileName(owner, caption, fileName, filter)
                                : QFileDialog::getOpenFileName(owner, caption, fileName, filter);
    // Qt's file dialogs return an empty string when cancelled, so an empty result is taken as no
    // choice.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

std::optional<QString> WidgetDialogBackend::folderName(const QString &caption,
                                                       const QString &folder)
{
    if (Headless()) {
        std::fprintf(stderr, "%s: no folder chosen without a screen\n", qPrintable(caption));
        return std::nullopt;
    }
    const QString chosen =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, folder);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace corvane
