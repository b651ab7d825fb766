#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace corvane {
class SqliteConnection;
class TDataSet;
} // namespace corvane

namespace corvane::bench {

// One piece of work done twice: through the program's data layer and through raw SQLite
// calls on the same connection. Each side runs as a whole and is timed by the caller.
struct Scenario
{
    QString name;
    int repetitions;
    std::function<void()> ours;
    std::function<void()> raw;
};

// Reads up to limit rows (all when negative) of an open dataset, and every field of each.
void ReadRows(TDataSet &dataSet, int limit);

std::vector<Scenario> makeScenarios(SqliteConnection &connection);

} // namespace corvane::bench
