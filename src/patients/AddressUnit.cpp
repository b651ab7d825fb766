/*
 * Helpers that move address values between a row's street (ST_) and postal (PL_) columns and an
 * address record, compare them, and format them. The record's columns map by position onto the
 * shorter row suffixes, so ADDRESS1 fills ST_ADDRES1 or PL_ADDRES1 and POSTCODE fills ST_PSTCODE
 * or PL_PSTCODE.
 */
#include "patients/AddressUnit.h"

#include "data/DataSet.h"
#include "data/Params.h"

namespace corvane {

namespace {

const char *const kRecordColumns[] = {"ADDRESS1", "ADDRESS2", "SUBURB", "STATE", "POSTCODE"};

void scatter(const TDataSet &source, TDataSet &dest, const char *prefix)
{
    const char *const suffixes[] = {"ADDRES1", "ADDRES2", "SUBURB", "STATE", "PSTCODE"};
    for (int i = 0; i < 5; ++i)
        dest.FieldByName(QLatin1String(prefix) + QLatin1String(suffixes[i]))
            .SetValue(source.FieldByName(QLatin1String(kRecordColumns[i])).Value());
}

QString text(const TDataSet &dataSet, const char *field)
{
    return dataSet.FieldByName(QLatin1String(field)).AsString();
}

} // namespace

bool IsDefaultAddress(const TDataSet &dataSet, const QString &clientID, bool postal)
{
    // The row's source ID column is read as a string, so an empty clientID matches a source ID
    // that reads as empty.
    return clientID == text(dataSet, postal ? "POSTAL_SOURCE_ID" : "STREET_SOURCE_ID");
}

void ScatterStreetAddress(const TDataSet &source, TDataSet &dest)
{
    scatter(source, dest, "ST_");
}

void ScatterPostalAddress(const TDataSet &source, TDataSet &dest)
{
    scatter(source, dest, "PL_");
}

// Example: "1 HIGH ST", an empty second line, "ALBURY", "NSW", "2640" and phone "0260000000" give
// three lines: "1 HIGH ST", "ALBURY, NSW 2640", "Phone: 0260000000".
QStringList MultiLineAccountAddress(const TDataSet &dataSet)
{
    QStringList lines{text(dataSet, "ST_ADDRES1")};
    if (const QString second = text(dataSet, "ST_ADDRES2"); !second.isEmpty())
        lines << second;
    lines << text(dataSet, "ST_SUBURB") + QStringLiteral(", ") + text(dataSet, "ST_STATE") +
                 QLatin1Char(' ') + text(dataSet, "ST_PSTCODE");
    if (const QString phone = text(dataSet, "PHONE1"); !phone.isEmpty())
        lines << QStringLiteral("Phone: ") + phone;
    return lines;
}

bool PostalSameAsStreet(const TParams &params)
{
    for (const char *suffix : {"ADDRES1", "ADDRES2", "SUBURB", "STATE", "PSTCODE"}) {
        const TParam *st = params.FindParam(QStringLiteral("ST_") + QLatin1String(suffix));
        const TParam *pl = params.FindParam(QStringLiteral("PL_") + QLatin1String(suffix));
        // A missing parameter, or null on one side only, counts as different. An empty ST_ADDRES2
        // with a null PL_ADDRES2 therefore gives false even though both read as empty text.
        if (!st || !pl || st->IsNull() != pl->IsNull() ||
            st->Value().toString() != pl->Value().toString())
            return false;
    }
    return true;
}

} // namespace corvane
