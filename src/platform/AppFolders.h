#pragma once

#include <QString>

namespace corvane::platform {

// The file name of the shared database inside the application data folder.
inline constexpr const char *kDatabaseFileName = "Corvane.db3";

// Environment variable that, when set, names the application data folder itself.
inline constexpr const char *kDataDirVariable = "CORVANE_DATA_DIR";

// The folder holding the shared database and the reports folder, with a trailing separator.
// CORVANE_DATA_DIR when set; otherwise the machine's common application-data folder followed by
// "Halvern/Corvane/" (on Linux and macOS the user's generic data folder, since there is no
// writable machine-wide equivalent that an ordinary user may use).
QString applicationDataFolder();

// applicationDataFolder() + "Corvane.db3".
QString databasePath();

// applicationDataFolder() + "Reports/".
QString reportsFolder();

} // namespace corvane::platform
