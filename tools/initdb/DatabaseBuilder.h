#pragma once

#include <QString>

#include <functional>

namespace corvane::initdb {

enum class Content {
    SchemaOnly, // tables, views, triggers and the fixed rows
    Demo,       // plus a small, realistic pharmacy
    Synthetic,  // plus benchmark-scale patients, products and scripts
};

struct SyntheticSizes
{
    int patients = 100000;
    int products = 20000;
    int scripts = 1000000;
};

struct BuildOptions
{
    Content content = Content::SchemaOnly;
    bool force = false; // replace an existing file
    SyntheticSizes sizes;
    // Receives progress lines ("scripts 250000/1000000"); may be empty.
    std::function<void(const QString &)> progress;
};

// Writes a complete database file at path. The file is built beside the target under a
// temporary name and moved into place only when everything succeeded, so a failure never
// leaves a half-made database. The report folder beside it ("Reports/") receives the layouts the
// program ships, keeping any that are already there. Throws InitDbError with a message for the
// terminal.
void buildDatabase(const QString &path, const BuildOptions &options);

// Lays out the report folder: the report list and layouts the program ships (kept where the
// folder already has them) and the modules' layout archives (always written afresh).
void layOutReports(const QString &folder);

} // namespace corvane::initdb
