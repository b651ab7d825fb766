#pragma once

#include "utils/Currency.h"

#include <QObject>
#include <QStringList>

namespace corvane {

class TDataSet;
class THVDataConnector;

// The tax codes and rates in memory, indexed by tax ID (0, 1, 2 ... without gaps), and the tax
// computations. A line's tax codes are a bit set: bit i applies tax ID i.
class TTaxTables
{
public:
    // Loads from an open dataset ordered by tax ID; throws when the IDs have a gap or repeat.
    explicit TTaxTables(TDataSet &taxTable);

    // One display line per tax ID: the code, ": " and the description.
    const QStringList &DisplayLines() const { return m_lines; }
    const QStringList &CodeList() const { return m_codes; }
    QString GetTaxCode(int taxID) const;
    Currency GetTaxRate(int taxID) const;
    // rate x amount / 100 held to four decimals, then rounded to cents.
    Currency GetTaxAmt(int taxID, Currency beforeTax) const;
    // 0 for an empty code or one not in the table (found without regard to case).
    Currency GetTaxAmt(const QString &taxCode, Currency beforeTax) const;
    // Each tax rounded to cents on its own before adding; bits beyond the table are ignored.
    Currency GetTotalTax(int taxCodes, Currency beforeTax) const;
    Currency AfterTaxPrice(int taxCodes, Currency beforeTax) const;

private:
    QStringList m_lines;
    QStringList m_codes;
    QStringList m_rates;
};

// Loads the tax tables once at start-up.
class TdmTaxTables : public QObject
{
    Q_OBJECT

public:
    TdmTaxTables(THVDataConnector *connector, QObject *parent = nullptr);
    ~TdmTaxTables() override;
    const TTaxTables &TaxTables() const { return *m_taxTables; }

private:
    std::unique_ptr<TTaxTables> m_taxTables;
};

} // namespace corvane
