#pragma once

namespace corvane::initdb {

class Database;

// Gives the generics the database holds what the program knows of them (db/substances.csv):
// their WHO ATC code where they have none, membership of the drug classes that name them, and
// for a combination its ingredients, each added to the generics list when missing. Generics
// that are not there are not added; what is recorded already is kept.
void fillKnownSubstances(Database &db);

} // namespace corvane::initdb
