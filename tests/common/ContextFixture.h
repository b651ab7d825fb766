#pragma once

// A copy of the demo database, with some rows of a test's own, connected as the program
// connects it and with the program's context over it: the one set-up of every test that needs
// the database's services.
#include "common/TestDatabase.h"

#include "data/DataConnector.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "inventory/AppContext.h"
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

class DemoContext
{
public:
    // rows: statements run on the copy before it is connected.
    explicit DemoContext(const char *rows = "", const char *fileName = "demo.db3")
        : path(copyOfDemoDatabase(folder.filePath(QLatin1String(fileName))))
    {
        dialogs::ResetForTesting();
        EXPECT_EQ(SqlFile(path).exec(QLatin1String(rows)), 0);
        runtime.SetMetaData(&meta);
        main.ConnectDatabase(QString(), path);
        runtime.SetDefaultStore(QStringLiteral("00"), 2);
        context = std::make_unique<TAppContext>(runtime, meta, main);
    }

    QString stored(const char *sql) { return SqlFile(path).text(QLatin1String(sql)); }
    QString stored(const QString &sql) { return SqlFile(path).text(sql); }
    TAppContext &ctx() { return *context; }

    TempDataFolder folder;
    QString path;
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<TAppContext> context;
};

// A test with its own demo context.
class PricingFixture : public ::testing::Test, public DemoContext
{
protected:
    explicit PricingFixture(const char *rows = "")
        : DemoContext(rows, "pricing.db3")
    {}

    TdmInventoryTools &tools() { return context->InventoryTools(); }
};

} // namespace corvane::test
