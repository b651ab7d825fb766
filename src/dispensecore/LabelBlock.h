#pragma once

#include <QString>

namespace corvane {

class SqliteConnection;

// Why no label, repeat form or invoice may be printed for a saved script: an allergy of its
// patient that its product matches (by generic, ingredient or class) with no override stored
// with the script. Empty when there is none (or no such script). Every way to print a script's
// papers asks this: the script dialog, the script list, the reports page and corvane-report.
QString AllergyLabelRefusal(SqliteConnection &connection, int scriptID);

} // namespace corvane
