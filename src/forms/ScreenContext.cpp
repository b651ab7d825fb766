/*
 * Holds one process-wide pointer to the screens' services. The setter replaces it, ScreenContext
 * may return null, and RequireScreenContext throws instead of returning null.
 */
#include "forms/ScreenContext.h"

#include "utils/Exceptions.h"

#include <QString>

namespace corvane {

namespace {
TAppContext *g_screenContext = nullptr;
}

TAppContext *ScreenContext()
{
    return g_screenContext;
}

void SetScreenContext(TAppContext *context)
{
    g_screenContext = context;
}

TAppContext &RequireScreenContext()
{
    if (!g_screenContext)
        throw Exception(QStringLiteral("The database is not connected"));
    return *g_screenContext;
}

} // namespace corvane
