#pragma once

#include "Scenarios.h"

namespace corvane::bench {

// Dispensing through the program's dispensing data module, on a connection of its own to the
// same file:
//   dispense          1,000 new scripts (defaults, product, price, post, save), against the
//                     same reads and writes through raw SQLite; rolled back afterwards.
//   patient-scripts   one patient's scripts, newest first, against the same statement by hand.
void addDispenseScenarios(std::vector<Scenario> &scenarios, const QString &databasePath);

} // namespace corvane::bench
