#pragma once

namespace corvane {

// The program: start-up in the fixed order (run-time state, visual style, data modules,
// connection, main window, tax tables, theme manager), the event loop, and the exit code:
// 0 after a normal run or when the database refused this program's version, 1 when start-up
// failed (no database file, a database error, inconsistent tax tables).
int RunApplication(int argc, char *argv[]);

} // namespace corvane
