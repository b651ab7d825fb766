#pragma once

#include <QString>

#include <memory>

namespace corvane {

class SqliteConnection;
class THVDataConnector;
class TLookupTools;
class TRuntimeData;
class TTaxTables;
class TdmInventoryTools;
class TdmMain;
class TdmMetaData;
class TdmTaxTables;

// What the active module prices, taxes and rounds with. The module framework fills it when a
// module becomes active; data modules read it when they work out money.
struct TModuleSettings
{
    QString TaxCodes;
    QString Rounding;
    int Options = 0;
};

// The program's shared services, made once the database is connected and handed to the
// constructors that need them: the connection, the meta store, the workstation's run-time
// state, keyed lookups, the tax tables, the inventory tools and the active module's settings.
// Nothing in it is reached through a global.
class TAppContext
{
public:
    // Loads the tax tables (throws "Inconsistent tax id numbers - cannot proceed" when their
    // ids have gaps) and the inventory tools over the main data module's connection, which must
    // be open.
    TAppContext(TRuntimeData &runtime, TdmMetaData &meta, TdmMain &main);
    ~TAppContext();
    TAppContext(const TAppContext &) = delete;
    TAppContext &operator=(const TAppContext &) = delete;

    TRuntimeData &Runtime() const { return m_runtime; }
    TdmMetaData &Meta() const { return m_meta; }
    TdmMain &Main() const { return m_main; }
    THVDataConnector *Connector() const;
    SqliteConnection *Connection() const;
    TLookupTools &Lookups() const;
    const TTaxTables &TaxTables() const;
    TdmInventoryTools &InventoryTools() const { return *m_inventoryTools; }

    TModuleSettings Module;

private:
    TRuntimeData &m_runtime;
    TdmMetaData &m_meta;
    TdmMain &m_main;
    std::unique_ptr<TdmTaxTables> m_taxTables;
    std::unique_ptr<TdmInventoryTools> m_inventoryTools;
};

} // namespace corvane
