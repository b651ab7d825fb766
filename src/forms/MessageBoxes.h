#pragma once

#include "platform/Dialogs.h"

#include "platform/Settings.h"

namespace corvane {

// Shows the program's questions and messages as modal boxes over the active window. Without a
// screen (the offscreen or minimal platform) the text goes to standard error and the safe
// default answer is taken, since nobody could answer.
class WidgetDialogBackend : public dialogs::Backend
{
public:
    dialogs::Button show(dialogs::Kind kind, const QString &title, const QString &text, int buttons,
                         dialogs::Button defaultButton) override;
    std::optional<QString> input(const QString &caption, const QString &prompt,
                                 const QString &value) override;
    std::optional<QString> fileName(bool save, const QString &caption, const QString &fileName,
                                    const QString &filter) override;
    std::optional<QString> folderName(const QString &caption, const QString &folder) override;

    // True when windows cannot be seen.
    static bool Headless();
};

} // namespace corvane
