#pragma once

#include <QString>

#include <span>

namespace corvane {

// The parameters every module's reports share, under one name and one label each, so that a
// report list file and the definition sets of all modules speak of the same thing alike.
enum class TStandardParameter {
    Account,
    Client,
    Patient,
    Store,
    Product,
    Manufacturer,
    Invoice,
    TheraputicGroup,
    ImprestLocation,
    Script,
    Repeat,
    Doctor,
    ItemOrder1,
    ItemOrder2,
    Grouping,
    Source,
    StartDate,
    EndDate,
    Quote,
    Emloyee,
    QuoteStatus,
};

struct TStandardParameterName
{
    TStandardParameter Parameter;
    const char *Name;
    const char *Label;
};

// The table in its fixed order.
std::span<const TStandardParameterName> StandardParameters();
QString StandardParameterName(TStandardParameter parameter);
QString StandardParameterLabel(TStandardParameter parameter);

} // namespace corvane
