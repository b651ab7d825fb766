#pragma once

#include <QString>

namespace corvane::initdb {

class Database;
struct BuildOptions;

// The small demonstration pharmacy: store, doctors, wards, patients, products and code lists.
void addDemoData(Database &db);

// The allergy overrides of the demonstration scripts whose product an allergy of the patient
// matches, as the pharmacist would have confirmed them. Runs on the committed file at path.
void addDemoOverrides(Database &db, const QString &path);
// Benchmark-scale patients, products and scripts on top of the demo data.
void addSyntheticData(Database &db, const BuildOptions &options);

} // namespace corvane::initdb
