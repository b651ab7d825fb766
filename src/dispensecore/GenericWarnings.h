#pragma once

#include <QString>

namespace corvane {

// The warnings of a generic: the rows of list "W" linked to it as information type 0, in the
// order the script screen lists them (by text, then by the row's key). One definition for the
// screen's list and the reports' WARNINGS field.

// A statement listing the warnings of the generic whose key is the parameter :GENERIC_ID:
// DETAILS, TEXTLIST_ID.
QString GenericWarningsSelect();

// A scalar expression of the warnings of the generic whose key is genericKey (an SQL expression,
// e.g. "P.GENERIC_ID"): each warning's text on a line of its own, joined by newlines, in the
// order above; empty text when the generic has none.
QString GenericWarningsText(const QString &genericKey);

} // namespace corvane
