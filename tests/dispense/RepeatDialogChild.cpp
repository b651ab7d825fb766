// A workstation for the tests to kill: it dispenses an own repeat from the list as the
// pharmacist does, types into the script dialog, says "OPEN <repeat>" on its output once the
// dialog is up, and then waits there until it is killed.
//   test_dispense_repeat_child <database file> <repeat number>
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "dispense/ScriptDialog.h"
#include "dispense/ScriptPicker.h"
#include "dispensecore/Dispense.h"
#include "forms/BaseForms.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"

#include <QApplication>
#include <QDialog>

#include <cstdio>
#include <memory>

using namespace corvane;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <database file> <repeat number>\n", argv[0]);
        return 2;
    }
    TRuntimeData runtime;
    TdmMetaData meta;
    runtime.SetMetaData(&meta);
    runtime.SetDefaultStore(QStringLiteral("00"), 2);
    TdmMain main(&runtime, &meta);
    main.ConnectDatabase(QString(), QString::fromLocal8Bit(argv[1]));
    TAppContext context(runtime, meta, main);
    SetScreenContext(&context);

    SetModalRunnerForTesting([](QDialog &dialog) {
        auto *script = qobject_cast<TfrmScriptDialog *>(&dialog);
        auto *dispense = script ? qobject_cast<TdmDispense *>(script->DataModule()) : nullptr;
        if (!dispense)
            return int(QDialog::Rejected);
        dialog.show();
        TDataSet &record = dispense->qryScriptsEdit;
        record.FieldByName(QStringLiteral("DIRECTIONS"))
            .SetValue(QStringLiteral("ONE TABLET TWICE DAILY"));
        std::printf("OPEN %s\n",
                    qPrintable(record.FieldByName(QStringLiteral("REPEAT_ID")).AsString()));
        std::fflush(stdout);
        return dialog.exec();
    });
    TfrmScriptPicker::DispenseOwnRepeat(QString::fromLocal8Bit(argv[2]));
    return 0;
}
