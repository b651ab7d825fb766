#pragma once

#include "products/ProductLookups.h"
#include "shell/ModuleClass.h"

#include <QPointer>

#include <memory>

namespace corvane {

class THVDataConnector;
class TReportDefManager;
class TfrmHVReportDefPicker;
class TfrmPatientPicker;

// The dispensing module's lookups for report parameters: products through the product
// selector, patients by account, scripts and repeats through the list of scripts, and the
// product screens' own (vendors).
class TLookupMgr : public TProductLookupMgr
{
public:
    using TProductLookupMgr::LookupKey;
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
    TReportDefManager *ReportDefs() const { return m_reportDefs.get(); }
    TfrmHVReportDefPicker *ReportPicker() const;

    // The dispensing reports and the report manager's page ("Dispense") that lists them.
    void CreateReportPages() override;
    // Hands the page to the report manager once, to be made when the manager first needs it
    // (ReportDefs and ReportPicker are null until then).
    void LoadReportPages() override;
    void RefreshActions(QWidget *activeForm) override;
    // The workstation's choice of script label, on the options dialog's Dispense section.
    TModuleSettingsPage *CreateSettingsPage(QWidget *parent) override;

    // Asks for a script number and opens that script.
    void FindScript();
    // The products of the store, in their own window.
    void BrowseDrugs();
    // The generic names with their brands and warnings.
    void GenericsManager();

private:
    THVDataConnector *m_dataConnector;
    TfrmPatientPicker *m_patients;
    std::unique_ptr<TReportDefManager> m_reportDefs;
    // Docked into the report manager while loaded; freed here unless the manager went first.
    QPointer<TfrmHVReportDefPicker> m_reportPicker;
    // Tells a page still waiting in the report manager that the module is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace corvane
