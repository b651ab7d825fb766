#include "platform/Dialogs.h"

#include <deque>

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
};

State &state()
{
    static State instance;
    return instance;
}

Button ask(Kind kind, const QString &title, const QString &text, int buttons, Button defaultButton)
{
    State &s = state();
    s.shown << text;
    if (!s.answers.empty()) {
        const Button answer = s.answers.front();
        s.answers.pop_front();
        return answer;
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

bool Confirm(const QString &text, const QString &title)
{
    return ask(Kind::Confirmation, title, text, Yes | No, No) == Yes;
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

std::optional<QString> InputBox(const QString &caption, const QString &prompt, const QString &value)
{
    State &s = state();
    s.shown << prompt;
    if (!s.inputs.empty()) {
        const State::Input answer = s.inputs.front();
        s.inputs.pop_front();
        if (!answer.given)
            return std::nullopt;
        return answer.text;
    }
    if (s.backend)
        return s.backend->input(caption, prompt, value);
    return std::nullopt;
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
}

} // namespace corvane::dialogs
