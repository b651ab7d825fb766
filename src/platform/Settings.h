#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace corvane::platform {

// The per-user settings store: the registry key HKEY_CURRENT_USER\SOFTWARE\Halvern\Corvane on
// Windows, the file Halvern/Corvane.conf in the user's configuration folder elsewhere. Groups
// stand for the registry's subkeys ("Environment", "DefaultReports").
std::unique_ptr<QSettings> openSettings();

// Writes pending changes and throws corvane::Exception when the store cannot be written.
void syncSettings(QSettings &settings);

// The application title shown in captions and message boxes: "CorvaneLite".
QString applicationTitle();

// The program's version as "major.minor.patch.build".
QString applicationVersion();

// The folder holding the executable, with a trailing separator.
QString programFolder();

} // namespace corvane::platform
