// Corvane LITE: pharmacy dispensing.
#include "dispense/DispenseModule.h"
#include "dispensecore/ReportModules.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/Startup.h"

#include <memory>

int main(int argc, char *argv[])
{
    using namespace corvane;
    RegisterReportModules();
    // The modules this program offers; the main window creates them once the database is open.
    TfrmMainLite::RegisterModule(TDispenseModule::ModuleId, [](TfrmMainLite *owner) {
        return std::make_unique<TDispenseModule>(owner, RequireScreenContext().Connector());
    });
    return RunApplication(argc, argv);
}
