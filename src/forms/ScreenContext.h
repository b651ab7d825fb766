#pragma once

namespace corvane {

class TAppContext;

// The services the screens work with. Start-up sets it once the database is connected (widget
// tests set their own); null before and after. Only screens read it: the data modules and the
// dispensing core below them are handed the context by whoever makes them.
TAppContext *ScreenContext();
void SetScreenContext(TAppContext *context);
// The same; throws "The database is not connected" when there is none.
TAppContext &RequireScreenContext();

} // namespace corvane
