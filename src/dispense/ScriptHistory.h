#pragma once

class QWidget;

namespace corvane {

class SqliteConnection;

// A script's recorded history: when it was added, each change with the fields before and after,
// allergy overrides, and whether each change was sealed by the program or made outside it.
void ShowScriptHistory(QWidget *parent, SqliteConnection &connection, long long scriptId);

} // namespace corvane
