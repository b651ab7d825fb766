#pragma once

namespace corvane::initdb {

class Database;
struct BuildOptions;

// The small demonstration pharmacy: store, doctors, wards, patients, products and code lists.
void addDemoData(Database &db);

// Benchmark-scale patients, products and scripts on top of the demo data.
void addSyntheticData(Database &db, const BuildOptions &options);

} // namespace corvane::initdb
