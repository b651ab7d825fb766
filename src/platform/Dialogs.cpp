#include "platform/Dialogs.h"

#include "utils/Exceptions.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

namespace corvane::dialogs {

namespace {

struct State
{
    Backend *backend = nullptr;
    std::deque<Button> answers;
    struct Input
    {
        bool given;
        QString text;
    };
    std::deque<Input> inputs;
    QStringList shown;
    bool (*writeOpen)() = nullptr;
    // Messages told while a write was open, shown once it has ended.
    struct Deferred
    {
        Kind kind;
        QString title;
        QString text;
    };
    std::vector<Deferred> deferred;
};

State &state()
{
    static State instance;
    return instance;
}

bool writeOpen()
{
    const State &s = state();
    return s.writeOpen && s.writeOpen();
}

// A modal box while a write transaction is open would hold the database locked against every
// other workstation for as long as the user thinks. A question there is a programming fault,
// refused loudly; a message is kept and shown once the write has ended.
void checkNoWriteOpen(const QString &text)
{
    if (writeOpen())
        throw Exception(QStringLiteral("A question was to be asked while a database write was "
                                       "open: %1")
                            .arg(text));
}

Button ask(Kind kind, const QString &title, const QString &text, int buttons, Button defaultButton)
{
    const bool message = buttons == Ok;
    if (!message)
        checkNoWriteOpen(text);
    State &s = state();
    s.shown << text;
    if (!s.answers.empty()) {
        const Button answer = s.answers.front();
        s.answers.pop_front();
        return answer;
    }
    if (message && writeOpen()) {
        s.deferred.push_back({kind, title, text});
        return Ok;
    }
    if (s.backend)
        return s.backend->show(kind, title, text, buttons, defaultButton);
    // Without a screen and without a queued answer, take the safe choice.
    return defaultButton;
}

} // namespace

void setBackend(Backend *backend)
{
    state().backend = backend;
}

void setWriteOpenCheck(bool (*check)())
{
    state().writeOpen = check;
}

void WriteEnded()
{
    State &s = state();
    if (s.deferred.empty())
        return;
    const auto show = [] {
        State &s = state();
        if (writeOpen())
            return; // a new write began first; it tells them when it ends
        std::vector<State::Deferred> messages;
        messages.swap(s.deferred);
        if (!s.backend)
            return;
        for (const State::Deferred &m : messages)
            s.backend->show(m.kind, m.title, m.text, Ok, Ok);
    };
    // The write may end while an exception unwinds: show them from the event loop.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), show);
    else
        show();
}

bool Confirm(const QString &text, const QString &title)
{
    return ask(Kind::Confirmation, title, text, Yes | No, No) == Yes;
}

bool ConfirmWarning(const QString &text, const QString &title)
{
    return ask(Kind::Warning, title, text, Yes | No, No) == Yes;
}

Button ConfirmCancel(const QString &text, const QString &title)
{
    return ask(Kind::Confirmation, title, text, Yes | No | Cancel, Cancel);
}

void Information(const QString &text, const QString &title)
{
    ask(Kind::Information, title, text, Ok, Ok);
}

void Warning(const QString &text, const QString &title)
{
    ask(Kind::Warning, title, text, Ok, Ok);
}

void Error(const QString &text, const QString &title)
{
    ask(Kind::Error, title, text, Ok, Ok);
}

void Message(const QString &text, const QString &title)
{
    ask(Kind::Plain, title, text, Ok, Ok);
}

namespace {

// A queued answer when there is one, else what the backend asks for.
std::optional<QString> answer(const QString &shown,
                              const std::function<std::optional<QString>(Backend &)> &ask)
{
    checkNoWriteOpen(shown);
    State &s = state();
    s.shown << shown;
    if (!s.inputs.empty()) {
        const State::Input queued = s.inputs.front();
        s.inputs.pop_front();
        if (!queued.given)
            return std::nullopt;
        return queued.text;
    }
    if (s.backend)
        return ask(*s.backend);
    return std::nullopt;
}

} // namespace

std::optional<QString> InputBox(const QString &caption, const QString &prompt, const QString &value)
{
    return answer(prompt, [&](Backend &b) { return b.input(caption, prompt, value); });
}

std::optional<QString> OpenFileName(const QString &caption, const QString &filter,
                                    const QString &fileName)
{
    return answer(caption,
                  [&](Backend &b) { return b.fileName(false, caption, fileName, filter); });
}

std::optional<QString> SaveFileName(const QString &caption, const QString &filter,
                                    const QString &fileName)
{
    return answer(caption, [&](Backend &b) { return b.fileName(true, caption, fileName, filter); });
}

std::optional<QString> SelectFolder(const QString &caption, const QString &folder)
{
    return answer(caption, [&](Backend &b) { return b.folderName(caption, folder); });
}

void QueueAnswer(Button answer)
{
    state().answers.push_back(answer);
}

void QueueInput(std::optional<QString> answer)
{
    state().inputs.push_back({answer.has_value(), answer.value_or(QString())});
}

QStringList TakeShownTexts()
{
    QStringList texts;
    texts.swap(state().shown);
    return texts;
}

void ResetForTesting()
{
    State &s = state();
    s.answers.clear();
    s.inputs.clear();
    s.shown.clear();
    s.deferred.clear();
}

} // namespace corvane::dialogs
