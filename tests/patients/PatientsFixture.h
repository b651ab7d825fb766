#pragma once

// A copy of the demo database connected as the program connects it, with a patients data
// module over it.
#include "common/ScreenFixture.h"

#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "patients/Patients.h"
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvane::test {

class PatientsFixture : public ::testing::Test
{
protected:
    PatientsFixture()
    {
        dialogs::ResetForTesting();
        runtime.SetMetaData(&meta);
        runtime.SetDefaultStore(QStringLiteral("00"), 2); // as start-up sets it
        main.ConnectDatabase(QString(), path);
        screen = std::make_unique<corvane::test::ScreenContextScope>(runtime, meta, main);
        patients = std::make_unique<TdmPatients>(&main);
    }

    QString db(const QString &sql) { return SqlFile(path).text(sql); }
    // A field of the patient being edited.
    TField &edit(const char *name)
    {
        return patients->qryPatientsEdit.FieldByName(QLatin1String(name));
    }

    TempDataFolder folder;
    QString path = copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<corvane::test::ScreenContextScope> screen;
    std::unique_ptr<TdmPatients> patients;
};

} // namespace corvane::test
