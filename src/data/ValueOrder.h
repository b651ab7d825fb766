#pragma once

#include <QVariant>

namespace corvane {

// Orders two values of one column: nulls first, then by value (money exactly, numbers as
// numbers, anything else as text). Sorting, locating and the report aggregates share it.
int CompareValues(const QVariant &a, const QVariant &b);

} // namespace corvane
