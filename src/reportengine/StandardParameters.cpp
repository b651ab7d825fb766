/*
 * Maps each standard report parameter to a fixed name and a display label, held in one
 * compile-time table whose positions follow the enumeration's order. Both lookups index the table
 * directly by the enumerator's value, and a static assertion checks that order during the build.
 */
#include "reportengine/StandardParameters.h"

#include <array>

namespace corvane {

namespace {

using P = TStandardParameter;

// Names differ from row to row, but labels need not: ItemOrder1 and ItemOrder2 share the label
// "Item Order".
constexpr std::array<TStandardParameterName, 21> kTable{{
    {P::Account, "Account", "AccountID"},
    {P::Client, "Client", "ClientID"},
    {P::Patient, "Patient", "Patient"},
    {P::Store, "Store", "StoreID"},
    {P::Product, "Product", "ProductID"},
    {P::Manufacturer, "Manufacturer", "Manufacturer ID"},
    {P::Invoice, "Invoice", "InvoiceID"},
    {P::TheraputicGroup, "TheraputicGroup", "Theraputic Group"},
    {P::ImprestLocation, "ImprestLocation", "Imprest Location"},
    {P::Script, "Script", "ScriptID"},
    {P::Repeat, "Repeat", "Repeat No"},
    {P::Doctor, "Doctor", "Doctor ID"},
    {P::ItemOrder1, "ItemOrder1", "Item Order"},
    {P::ItemOrder2, "ItemOrder2", "Item Order"},
    {P::Grouping, "Grouping", "Grouping"},
    {P::Source, "Source", "Source"},
    {P::StartDate, "StartDate", "From Date"},
    {P::EndDate, "EndDate", "To Date"},
    {P::Quote, "Quote", "Quote No"},
    {P::Emloyee, "Emloyee", "Employee No"},
    {P::QuoteStatus, "QuoteStatus", "Quote Status"},
}};

// The table is kept in the order of the enumeration, so an entry is found by its position.
constexpr bool inEnumOrder()
{
    // For example, kTable[3].Parameter is P::Store, whose value is 3; swapping two rows makes this
    // loop return false.
    for (std::size_t index = 0; index < kTable.size(); ++index)
        if (std::size_t(kTable[index].Parameter) != index)
            return false;
    return true;
}
// Evaluated at compile time, so a row out of place is a build error rather than a wrong name or
// label at run time.
static_assert(inEnumOrder());

} // namespace

std::span<const TStandardParameterName> StandardParameters()
{
    // The span views the static array, so it stays valid for the whole run.
    return kTable;
}

QString StandardParameterName(TStandardParameter parameter)
{
    // at() throws std::out_of_range for a value past the table instead of reading beyond it.
    return QLatin1String(kTable.at(std::size_t(parameter)).Name);
}

QString StandardParameterLabel(TStandardParameter parameter)
{
    return QLatin1String(kTable.at(std::size_t(parameter)).Label);
}

} // namespace corvane
