#include "dispense/DispenseModule.h"

#include "dispense/DispenseReports.h"

#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "forms/BaseForms.h"
#include "patients/PatientPicker.h"
#include "platform/Dialogs.h"
#include "products/GenericsManager.h"
#include "products/ProductPicker.h"
#include "products/ProductSelector.h"
#include "products/ProductSelectorData.h"
#include "reports/ReportManager.h"
#include "reports/ReportPicker.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QPushButton>

namespace corvane {

QVariant TLookupMgr::LookupKey(int lookupConstant)
{
    if (lookupConstant == 2) {
        ClearResult();
        TdmMain *main = TdmMain::Instance();
        if (!main)
            return {};
        TfrmProductSelector selector(TProductRequest(), main->DataConnector(),
                                     QApplication::activeWindow());
        if (selector.exec() != QDialog::Accepted)
            return {};
        TDataSet &picked = selector.DataModule().qryProds;
        SetResult(picked.FieldByName(QStringLiteral("PRODUCT_ID")).Value(),
                  picked.FieldByName(QStringLiteral("BRAND")).AsString());
        return KeyValue();
    }
    if (lookupConstant == 10)
        return THVLookup4TBXPicker::LookupKey(
            [](QWidget *owner) { return new TfrmPatientPicker(owner); },
            QStringLiteral("ACCOUNT_ID"), QStringLiteral("PATIENTNAME"));
    return THVLookup4TBXPicker::LookupKey(lookupConstant);
}

TDispenseModule::TDispenseModule(QWidget *owner, THVDataConnector *connector)
    : THVModuleClass(owner, ModuleId)
    , m_dataConnector(connector)
{
    ModuleName = QStringLiteral("Dispense");
    ReportPage = kDispenseReportPage;
    SetLookupManager(std::make_unique<TLookupMgr>());
    m_patients = new TfrmPatientPicker(owner, this);
    AddMainForm(m_patients);
    AddActionMap(QStringLiteral("actDispenseScripts"),
                 m_patients->Action(QStringLiteral("actScripts")));
    if (TdmMetaData *meta = TdmMetaData::Instance()) {
        ModuleRounding = meta->GetMetaString(1010);
        ModuleTaxCodes = meta->GetMetaString(1100);
        ModuleOptions = meta->GetMetaInteger(1005);
    }
    ReportsLoaded = false;
    CreateReportPages();
    if (auto *find = OwnerControl(QStringLiteral("tbDispenseFindScript"))) {
        if (auto *button = qobject_cast<QPushButton *>(find)) {
            QObject::connect(button, &QPushButton::clicked, m_patients, [this] {
                try {
                    FindScript();
                } catch (const Exception &error) {
                    dialogs::Error(error.message());
                }
            });
            button->setEnabled(true);
        }
    }
    if (auto *button =
            qobject_cast<QPushButton *>(OwnerControl(QStringLiteral("tbDispenseViewDrugs")))) {
        QObject::connect(button, &QPushButton::clicked, m_patients, [this] { BrowseDrugs(); });
        button->setEnabled(true);
    }
    if (owner) {
        if (auto *generics = owner->findChild<QAction *>(QStringLiteral("actGenericsManager"))) {
            QObject::connect(generics, &QAction::triggered, m_patients,
                             [this] { GenericsManager(); });
            generics->setEnabled(true);
        }
    }
    LoadReportPages();
}

TDispenseModule::~TDispenseModule()
{
    // The page lists the definitions: it goes first.
    delete m_reportPicker.data();
}

TfrmHVReportDefPicker *TDispenseModule::ReportPicker() const
{
    return m_reportPicker;
}

void TDispenseModule::CreateReportPages()
{
    m_reportDefs = std::make_unique<TDispenseReportDefs>(Owner(), m_dataConnector);
    // A report list that cannot be read leaves the page without reports; whoever asks for one
    // of them is told then.
    if (!m_reportDefs->LoadErrors().isEmpty())
        qWarning().noquote() << m_reportDefs->LoadErrors().trimmed();
    auto *picker = new TfrmHVReportDefPicker(m_reportDefs.get());
    picker->setWindowTitle(QStringLiteral("Dispense"));
    picker->SetLookupManager(LookupManager());
    m_reportPicker = picker;
}

void TDispenseModule::LoadReportPages()
{
    if (ReportsLoaded || !m_reportPicker)
        return;
    auto *manager = dynamic_cast<TfrmReportManager *>(TReportManagerLink::Instance());
    if (!manager)
        return;
    manager->LoadReportPage(m_reportPicker, ReportPage);
    ReportsLoaded = true;
}

void TDispenseModule::BrowseDrugs()
{
    TfrmProducts products(Owner(), this);
    ExecModal(products);
}

void TDispenseModule::GenericsManager()
{
    TfrmGenericsManager::ShowMySelf(Owner());
}

void TDispenseModule::RefreshActions(QWidget *activeForm)
{
    ClearActionLinks(false);
    if (auto *patients = dynamic_cast<TfrmPatientPicker *>(activeForm)) {
        AddActionLink(QStringLiteral("tbDispenseViewRx"),
                      patients->Action(QStringLiteral("actScripts")));
        AddActionLink(QStringLiteral("tbDispenseAddRx"),
                      patients->Action(QStringLiteral("actAddScript")));
        AddActionLink(QStringLiteral("tbDispenseOutsideRepeat"),
                      patients->Action(QStringLiteral("actOutsideRepeat")));
    }
    THVModuleClass::RefreshActions(activeForm);
}

void TDispenseModule::FindScript()
{
    const auto text =
        dialogs::InputBox(QStringLiteral("Find Script No"), QStringLiteral("Script No"));
    if (!text)
        return;
    bool ok = false;
    const int scriptNo = text->trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(*text));
    QString patient;
    if (!TLookupTools::Instance()->ValidateKey(
            QStringLiteral("select PATIENT_ID from SCRIPTS where SCRIPT_ID = :SCRIPT_ID"),
            {scriptNo}, QStringLiteral("PATIENT_ID"), false, patient)) {
        dialogs::Information(QStringLiteral("Script No %1 was not found").arg(scriptNo));
        return;
    }
    // The script screens are not part of this version: show the script's patient.
    m_patients->DoQuerySearch(QStringLiteral("PATIENT_ID"), patient);
}

} // namespace corvane
