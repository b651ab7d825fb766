#pragma once

#include "data/SchemaVersion.h"

#include <QList>
#include <QString>

namespace corvane::initdb {

struct UpgradeOutcome
{
    int from = 0; // the version the file had
    int to = 0;   // the version it has now
    QString copy; // the copy kept of the file as it was; empty when nothing was to be done
};

// Brings the database at path up to the last of steps (normally the program's own upgrade
// steps). While other workstations are kept from writing, a copy of the file is written
// beside it ("Corvane-before-upgrade-20261214-015500.db"); then every step the file lacks runs
// in one transaction, with what the steps know filled in, and the version is raised. Any
// failure rolls the whole upgrade back: the file stays as it was (the copy stays too). Throws
// InitDbError with words for the terminal.
UpgradeOutcome upgradeDatabase(const QString &path,
                               const QList<TSchemaStep> &steps = SchemaUpgradeSteps());

} // namespace corvane::initdb
