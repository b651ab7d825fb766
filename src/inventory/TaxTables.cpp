/*
 * Reads the tax-code rows once into three parallel lists (code, stored rate text, display line)
 * whose position is the tax ID, and computes tax from them in fixed-point currency. TdmTaxTables
 * runs the ordered query and passes the open dataset to TTaxTables, which reads it fully before
 * the query is closed. All later lookups touch only the lists.
 */
#include "inventory/TaxTables.h"

#include "data/DataConnector.h"
#include "data/Query.h"
#include "utils/Exceptions.h"

#include <cmath>
#include <cstdlib>

namespace corvane {

TTaxTables::TTaxTables(TDataSet &taxTable)
{
    // expected is both the row's position and the ID that row must carry, so each list index
    // equals the tax ID. IDs 0, 1, 3 throw on the third row, where 3 is not 2.
    int expected = 0;
    for (taxTable.First(); !taxTable.Eof(); taxTable.Next(), ++expected) {
        if (taxTable.FieldByName(QStringLiteral("TAXID")).AsInteger() != expected)
            throw Exception(QStringLiteral("Inconsistent tax id numbers - cannot proceed"));
        const QString code = taxTable.FieldByName(QStringLiteral("TAXCODE")).AsString();
        m_codes << code;
        m_rates << taxTable.FieldByName(QStringLiteral("RATE")).AsString();
        const TField &description = taxTable.FieldByName(QStringLiteral("TAXDESCRIP"));
        // A null description still appends an empty line, which keeps m_lines aligned with
        // m_codes.
        m_lines << (description.IsNull() ? QString()
                                         : code + QStringLiteral(": ") + description.AsString());
    }
}

QString TTaxTables::GetTaxCode(int taxID) const
{
    // value() gives an empty string for an ID outside the table.
    return m_codes.value(taxID);
}

Currency TTaxTables::GetTaxRate(int taxID) const
{
    // Rates are kept as the database writes numbers, whatever the workstation's format.
    return ParseStoredAmount(m_rates.value(taxID));
}

Currency TTaxTables::GetTaxAmt(int taxID, Currency beforeTax) const
{
    // rate and amount are both exact to four decimals; the product is held to four decimals
    // with halves to even, as a currency value holds it, and then rounded to cents.
    const std::int64_t rate = GetTaxRate(taxID).raw();
    const std::int64_t amount = beforeTax.raw();
    std::int64_t quotient;
    if (std::llabs(rate) < 100000000 && std::llabs(amount) < 90000000000LL) {
        // Exact for any rate below 10,000 % on amounts below 9,000,000.
        const std::int64_t product = rate * amount;
        // Each operand carries kScale, so the product carries it twice. Dividing by kScale brings
        // it back to currency units, and the extra 100 turns the percent rate into a fraction.
        const std::int64_t divisor = Currency::kScale * 100;
        quotient = product / divisor;
        const std::int64_t remainder = product % divisor;
        // Division truncates toward zero and the remainder takes the product's sign, so the
        // doubled magnitude decides. Above the divisor, the quotient rounds away from zero. On an
        // exact tie only an odd quotient moves, so a tie on 7 gives 8 and a tie on 6 stays 6.
        const std::int64_t twice = std::llabs(remainder) * 2;
        if (twice > divisor || (twice == divisor && (quotient % 2) != 0))
            quotient += product < 0 ? -1 : 1;
    } else {
        // Outside the exact range the product could overflow 64 bits, so it is formed in double.
        // nearbyint rounds ties to even under the default rounding mode, as the integer branch
        // does.
        quotient = std::int64_t(
            std::nearbyint(double(rate) * double(amount) / (Currency::kScale * 100.0)));
    }
    return RoundCents(Currency::fromRaw(std::int64_t(quotient)));
}

Currency TTaxTables::GetTaxAmt(const QString &taxCode, Currency beforeTax) const
{
    if (taxCode.isEmpty())
        return {};
    // This is a linear, case-insensitive search; with duplicate codes the lowest tax ID wins.
    for (int i = 0; i < m_codes.size(); ++i)
        if (m_codes.at(i).compare(taxCode, Qt::CaseInsensitive) == 0)
            return GetTaxAmt(i, beforeTax);
    return {};
}

Currency TTaxTables::GetTotalTax(int taxCodes, Currency beforeTax) const
{
    Currency total;
    // Stopping before bit 31 keeps 1 << i a positive int. taxCodes 5 (binary 101) adds the taxes
    // of IDs 0 and 2.
    for (int i = 0; i < m_codes.size() && i < 31; ++i)
        if (taxCodes & (1 << i))
            total += GetTaxAmt(i, beforeTax);
    return total;
}

Currency TTaxTables::AfterTaxPrice(int taxCodes, Currency beforeTax) const
{
    return beforeTax + GetTotalTax(taxCodes, beforeTax);
}

TdmTaxTables::TdmTaxTables(THVDataConnector *connector, QObject *parent)
    : QObject(parent)
{
    // The ordering by TaxID is what the constructor's gap check depends on.
    auto query = connector->CreateNewQuery(QStringLiteral("select * from TaxCodes order by TaxID"));
    query->Name = QStringLiteral("qryTaxTables");
    query->Open();
    m_taxTables = std::make_unique<TTaxTables>(*query);
    // The rows are already copied into the lists, so the query is no longer needed.
    query->Close();
}

TdmTaxTables::~TdmTaxTables() = default;

} // namespace corvane
