#pragma once

// For tests of screens: the program's context handed to the screens as start-up hands it.
#include "common/ContextFixture.h"

#include "forms/ScreenContext.h"

namespace corvane::test {

// Makes a context over a connected main data module and gives it to the screens for its
// lifetime.
class ScreenContextScope
{
public:
    ScreenContextScope(TRuntimeData &runtime, TdmMetaData &meta, TdmMain &main)
        : m_context(runtime, meta, main)
    {
        SetScreenContext(&m_context);
    }
    ~ScreenContextScope() { SetScreenContext(nullptr); }
    TAppContext &context() { return m_context; }

private:
    TAppContext m_context;
};

// A pricing fixture whose context the screens use.
class ScreenFixture : public PricingFixture
{
protected:
    explicit ScreenFixture(const char *rows = "")
        : PricingFixture(rows)
    {
        SetScreenContext(context.get());
    }
    ~ScreenFixture() override { SetScreenContext(nullptr); }
};

} // namespace corvane::test
