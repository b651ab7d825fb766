#pragma once

#include <QString>

namespace corvane {

class TLookupTools;

// The script a scanned script label names (its code "RX<store>-<Rx number>").
struct TLabelScript
{
    bool isLabel = false; // the text has the shape of a label's code
    int scriptID = 0;     // the script, when this pharmacy has it
    QString patientID;
    int nextRepeat = 0; // its next repeat to dispense (NEXTREPEAT_ID), 0 when none is left
    QString message;    // in plain words, for a label's code that names no script here
};

// Reads a scanned (or typed) label's code and finds its script; isLabel is false for any other
// text, which the caller takes as it always has.
TLabelScript FindLabelScript(TLookupTools &lookups, const QString &scanned);

// What is said when a script has no repeat left to dispense.
QString NoRepeatLeftMessage();

} // namespace corvane
