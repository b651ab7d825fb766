#pragma once

#include "forms/Lookups.h"
#include "shell/ModuleClass.h"

namespace corvane {

class THVDataConnector;
class TfrmPatientPicker;

// The dispensing module's lookups for report parameters: products through the product
// selector, patients by account, scripts and repeats through the list of scripts.
class TLookupMgr : public THVLookup4TBXPicker
{
public:
    using THVLookup4TBXPicker::LookupKey;
    QVariant LookupKey(int lookupConstant) override;
};

// The line of business of this edition: patients and their scripts. Its main form is the
// patient list.
class TDispenseModule : public THVModuleClass
{
public:
    static constexpr int ModuleId = 2;

    TDispenseModule(QWidget *owner, THVDataConnector *connector);
    ~TDispenseModule() override;

    TfrmPatientPicker *PatientPicker() const { return m_patients; }

    void CreateReportPages() override {}
    // The dispensing reports come with the report manager.
    void LoadReportPages() override {}
    void RefreshActions(QWidget *activeForm) override;

    // Asks for a script number and opens that script.
    void FindScript();

private:
    THVDataConnector *m_dataConnector;
    TfrmPatientPicker *m_patients;
};

} // namespace corvane
