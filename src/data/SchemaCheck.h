#pragma once

#include <QStringList>

namespace corvane {

class SqliteConnection;

// The tables and views this program's schema creates that the open database lacks, in the
// schema's order; empty when nothing is missing. A database with a table or view gone (dropped
// by hand, or from before the program added it) cannot be worked with: the program refuses it
// at start, naming what is missing, rather than failing later with raw database words.
QStringList MissingSchemaObjects(SqliteConnection &connection);

} // namespace corvane
