#pragma once

// A copy of the demo database with some rows of a test's own, connected as the program
// connects it, with the inventory tools that pricing needs.
#include "common/TestDatabase.h"

#include "data/DataConnector.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "inventory/InventoryTools.h"
#include "platform/Dialogs.h"
#include "utils/Currency.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvane::test {

inline Currency money(const char *text)
{
    return Currency::fromString(QLatin1String(text));
}

class PricingFixture : public ::testing::Test
{
protected:
    explicit PricingFixture(const char *rows = "")
    {
        dialogs::ResetForTesting();
        EXPECT_EQ(SqlFile(path).exec(QLatin1String(rows)), 0);
        runtime.SetMetaData(&meta);
        main.ConnectDatabase(QString(), path);
        tools = std::make_unique<TdmInventoryTools>(main.DataConnector(), &meta);
    }

    QString stored(const char *sql) { return SqlFile(path).text(QLatin1String(sql)); }

    TempDataFolder folder;
    QString path = copyOfDemoDatabase(folder.filePath(QStringLiteral("pricing.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<TdmInventoryTools> tools;
};

} // namespace corvane::test
