/*
 * Turns a scanned label's code into the script it names. The code is split into a store and an Rx
 * number, and the script is looked up by both together, so a code from another store finds
 * nothing.
 */
#include "dispensecore/LabelScan.h"

#include "data/DataSet.h"
#include "data/LookupTools.h"
#include "data/Query.h"
#include "utils/Gs1.h"

#include <limits>

namespace corvane {

TLabelScript FindLabelScript(TLookupTools &lookups, const QString &scanned)
{
    TLabelScript found;
    QString store;
    qint64 script = 0;
    // Text without a label's shape returns with isLabel false, so the caller handles it as other
    // input.
    if (!ReadScriptLabelCode(scanned, &store, &script))
        return found;
    found.isLabel = true;
    // A number beyond the int range cannot be a SCRIPT_ID, so it is refused before the lookup with
    // the same message as a missing script.
    if (script > std::numeric_limits<int>::max() ||
        !lookups.LookupKey(QStringLiteral("SELECT SCRIPT_ID, PATIENT_ID, NEXTREPEAT_ID FROM "
                                          "SCRIPTS WHERE SCRIPT_ID = :ID AND STORE_ID = :STORE"),
                           {script, store})) {
        found.message = QStringLiteral("No script of this pharmacy has the label code %1.")
                            .arg(ScriptLabelCode(store, script));
        return found;
    }
    TDataSet &row = *lookups.LookupDataSet();
    found.scriptID = row.FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger();
    found.patientID = row.FieldByName(QStringLiteral("PATIENT_ID")).AsString();
    found.nextRepeat = row.FieldByName(QStringLiteral("NEXTREPEAT_ID")).AsInteger();
    return found;
}

QString NoRepeatLeftMessage()
{
    return QStringLiteral("This script has no repeat left to dispense.");
}

} // namespace corvane
