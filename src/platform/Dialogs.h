#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Every modal question and message of the program goes through here, so that one place
// decides how they look and tests can answer them without a screen: queue the answer before
// the call, and the box returns it without showing.
namespace corvane::dialogs {

enum Button { NoButton = 0, Ok = 1, Cancel = 2, Yes = 4, No = 8 };
enum class Kind { Information, Warning, Error, Confirmation, Plain };

// What shows a box on screen; the widget layer installs one at start-up.
class Backend
{
public:
    virtual ~Backend() = default;
    // Shows a box with the given buttons (a combination of Button values) and returns the one
    // chosen.
    virtual Button show(Kind kind, const QString &title, const QString &text, int buttons,
                        Button defaultButton) = 0;
    // Asks for a line of text; nothing when cancelled.
    virtual std::optional<QString> input(const QString &caption, const QString &prompt,
                                         const QString &value) = 0;
    // Asks for a file to open (save false) or to write (save true); nothing when cancelled.
    virtual std::optional<QString> fileName(bool save, const QString &caption,
                                            const QString &fileName, const QString &filter) = 0;
    // Asks for a folder, starting in folder; nothing when cancelled.
    virtual std::optional<QString> folderName(const QString &caption, const QString &folder) = 0;
};

// Installs the backend (not owned); null removes it.
void setBackend(Backend *backend);
// Tells whether a database write is open. While it is, a question throws (a programming fault)
// and a message waits until WriteEnded, which the database calls when its last write ends.
void setWriteOpenCheck(bool (*check)());
void WriteEnded();

// Yes/No question; true for Yes.
bool Confirm(const QString &text, const QString &title = {});
// Yes/No question shown as a warning (something may go wrong); No is the default. True for Yes.
bool ConfirmWarning(const QString &text, const QString &title = {});
// Yes/No/Cancel question.
Button ConfirmCancel(const QString &text, const QString &title = {});
void Information(const QString &text, const QString &title = {});
void Warning(const QString &text, const QString &title = {});
void Error(const QString &text, const QString &title = {});
// A plain message with an OK button.
void Message(const QString &text, const QString &title = {});
std::optional<QString> InputBox(const QString &caption, const QString &prompt,
                                const QString &value = {});

// The file chooser; filter as "Text files (*.txt);;All Files (*)". Tests answer through
// QueueInput.
std::optional<QString> OpenFileName(const QString &caption, const QString &filter,
                                    const QString &fileName = {});
std::optional<QString> SaveFileName(const QString &caption, const QString &filter,
                                    const QString &fileName = {});
// The folder chooser. Tests answer through QueueInput.
std::optional<QString> SelectFolder(const QString &caption, const QString &folder = {});

// Test seams.
void QueueAnswer(Button answer);
void QueueInput(std::optional<QString> answer);
// Texts of the boxes shown (or answered from the queue) since the last call, oldest first.
QStringList TakeShownTexts();
// Forgets queued answers and shown texts.
void ResetForTesting();

} // namespace corvane::dialogs
