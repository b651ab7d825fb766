/*
 * Wires the shared services together. The runtime state, meta store and main data module are only
 * referenced, while the tax tables and inventory tools are created here over the main module's
 * connector and live as long as the context. Connector, Connection and Lookups forward to the main
 * module.
 */
#include "inventory/AppContext.h"

#include "data/MainDataModule.h"
#include "inventory/InventoryTools.h"
#include "inventory/TaxTables.h"

namespace corvane {

TAppContext::TAppContext(TRuntimeData &runtime, TdmMetaData &meta, TdmMain &main)
    : m_runtime(runtime)
    , m_meta(meta)
    , m_main(main)
    , m_taxTables(std::make_unique<TdmTaxTables>(main.DataConnector()))
    , m_inventoryTools(std::make_unique<TdmInventoryTools>(main.DataConnector(), &meta))
{}

TAppContext::~TAppContext() = default;

THVDataConnector *TAppContext::Connector() const
{
    return m_main.DataConnector();
}

SqliteConnection *TAppContext::Connection() const
{
    return m_main.Connection();
}

TLookupTools &TAppContext::Lookups() const
{
    return m_main.Lookups();
}

const TTaxTables &TAppContext::TaxTables() const
{
    return m_taxTables->TaxTables();
}

} // namespace corvane
