#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

class TDataSet;
class TParams;

// True when the row's street (or postal) address is that of clientID.
bool IsDefaultAddress(const TDataSet &dataSet, const QString &clientID, bool postal);
// Copies an address record (ADDRESS1, ADDRESS2, SUBURB, STATE, POSTCODE) into the street
// (ST_...) or postal (PL_...) columns of the current row of dest, nulls included.
void ScatterStreetAddress(const TDataSet &source, TDataSet &dest);
void ScatterPostalAddress(const TDataSet &source, TDataSet &dest);
// Whether the postal values (PL_...) of a save's parameters are those of the street (ST_...).
bool PostalSameAsStreet(const TParams &params);
// The street address as printed lines: the first line always, the second when there is one,
// "SUBURB, STATE POSTCODE", and "Phone: ..." when there is a phone number.
QStringList MultiLineAccountAddress(const TDataSet &dataSet);

} // namespace corvane
