/*
 * Sets up the dispensing module: its lookups for report parameters, the patient list as its main
 * form with the list's script commands, the toolbar buttons and generics action found on the
 * owner, and a report page that the report manager builds when it first needs it. LookupKey
 * dispatches by lookup constant to a product selector dialog or to a picker, and falls back to the
 * product lookups. LoadReportPages queues the page and CreateReportPages builds it on demand. A
 * weak pointer makes a queued request do nothing once the module is gone.
 */
#include "dispense/DispenseModule.h"

#include "appearance/ExceptionDialog.h"
#include "dispense/DispenseReports.h"
#include "dispense/DispenseSettingsPage.h"
#include "dispense/ScriptPicker.h"
#include "dispensecore/DispenseReportData.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"

#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "forms/BaseForms.h"
#include "patients/PatientPicker.h"
#include "platform/Dialogs.h"
#include "products/GenericsManager.h"
#include "products/ProductPicker.h"
#include "products/ProductSelector.h"
#include "products/ProductSelectorData.h"
#include "reportengine/LookupConstants.h"
#include "reportengine/ReportPages.h"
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
    // The product selector runs modally. Cancelling it, or having no screen context, returns a
    // null value after the previous result has been cleared.
    if (lookupConstant == lookupconst::kProduct) {
        ClearResult();
        TAppContext *context = ScreenContext();
        if (!context)
            return {};
        TdmMain *main = &context->Main();
        TfrmProductSelector selector(TProductRequest(), main->DataConnector(),
                                     QApplication::activeWindow());
        if (selector.exec() != QDialog::Accepted)
            return {};
        TDataSet &picked = selector.DataModule().qryProds;
        // The key is PRODUCT_ID, and BRAND is the text shown for it.
        SetResult(picked.FieldByName(QStringLiteral("PRODUCT_ID")).Value(),
                  picked.FieldByName(QStringLiteral("BRAND")).AsString());
        return KeyValue();
    }
    if (lookupConstant == lookupconst::kPatient)
        return THVLookup4TBXPicker::LookupKey(
            [](QWidget *owner) { return new TfrmPatientPicker(owner); },
            QStringLiteral("ACCOUNT_ID"), QStringLiteral("PATIENTNAME"));
    // Both use the same column as key and as shown text, and list the newest dispensing first.
    if (lookupConstant == lookupconst::kRepeat || lookupConstant == lookupconst::kScript) {
        // A repeat or a script, picked from the list of scripts.
        const QString column = lookupConstant == lookupconst::kRepeat ? QStringLiteral("REPEAT_ID")
                                                                      : QStringLiteral("SCRIPT_ID");
        return THVLookup4TBXPicker::LookupKey(
            [](QWidget *owner) {
                auto *scripts = new TfrmScriptPicker(owner);
                scripts->SetOrderByText(QStringLiteral("DISPENSEDATE DESC, SCRIPT_ID DESC"));
                return scripts;
            },
            column, column);
    }
    // Any other constant goes to the product lookups.
    return TProductLookupMgr::LookupKey(lookupConstant);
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
    // The patient list's script commands open the script screens of this module.
    const auto guarded = [](std::function<void(const QString &)> command) {
        return [command = std::move(command)](const QString &patientID) {
            try {
                command(patientID);
            } catch (...) {
                TExceptionDialogMail::ExceptionHandler(std::current_exception());
            }
        };
    };
    // The four commands, in order: the patient's scripts, two new-script variants that differ only
    // in the flag passed to NewScript, and opening a script by label.
    m_patients->SetScriptCommands(
        {guarded([](const QString &patient) { TfrmScriptPicker::ShowMySelf(patient, 0); }),
         guarded([](const QString &patient) { TfrmScriptPicker::NewScript(patient, false); }),
         guarded([](const QString &patient) { TfrmScriptPicker::NewScript(patient, true); }),
         guarded([](const QString &label) { TfrmScriptPicker::OpenLabel(label); })});
    // Rounding, tax codes and options are read from meta values only when a screen context exists;
    // otherwise they keep their earlier values.
    if (TAppContext *context = ScreenContext()) {
        TdmMetaData &meta = context->Meta();
        ModuleRounding = meta.GetMetaString(1010);
        ModuleTaxCodes = meta.GetMetaString(1100);
        ModuleOptions = meta.GetMetaInteger(1005);
    }
    ReportsLoaded = false;
    if (auto *find = OwnerControl(QStringLiteral("tbDispenseFindScript"))) {
        if (auto *button = qobject_cast<QPushButton *>(find)) {
            // With m_patients as the context, the connection ends when the patient list is
            // destroyed. A program Exception shows its message, and anything else goes to the
            // exception dialog.
            QObject::connect(button, &QPushButton::clicked, m_patients, [this] {
                try {
                    FindScript();
                } catch (const Exception &error) {
                    dialogs::Error(error.message());
                } catch (...) {
                    TExceptionDialogMail::ExceptionHandler(std::current_exception());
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
        // The action is looked up by object name among the owner's children and is left alone if
        // it is absent.
        if (auto *generics = owner->findChild<QAction *>(QStringLiteral("actGenericsManager"))) {
            QObject::connect(generics, &QAction::triggered, m_patients,
                             [this] { GenericsManager(); });
            generics->setEnabled(true);
        }
    }
    // This only queues the page; nothing is built until the report manager asks for it.
    LoadReportPages();
}

// m_reportDefs is a member and is destroyed after this body, so the picker that lists its
// definitions goes first. If the report manager has already freed the picker, the QPointer is null
// and nothing is deleted.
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
    // The page as every runner of the dispensing reports makes it (registered at start).
    if (!TReportPages::PageIDs().contains(kDispenseReportPage))
        RegisterDispenseReportPage();
    // The definitions are made for the default store of the current runtime data.
    m_reportDefs = TReportPages::Create(kDispenseReportPage, Owner(), m_dataConnector,
                                        RequireScreenContext().Runtime().DefaultStoreCode());
    // A report list that cannot be read leaves the page without reports; whoever asks for one
    // of them is told then.
    if (!m_reportDefs->LoadErrors().isEmpty())
        qWarning().noquote() << m_reportDefs->LoadErrors().trimmed();
    // The picker lists m_reportDefs and shares the module's lookup manager, so report parameters
    // are looked up through TLookupMgr.
    auto *picker = new TfrmHVReportDefPicker(m_reportDefs.get());
    picker->setWindowTitle(QStringLiteral("Dispense"));
    picker->SetLookupManager(LookupManager());
    m_reportPicker = picker;
}

void TDispenseModule::LoadReportPages()
{
    // The flag is set only once a report manager exists, so a call made before one is available
    // can try again later.
    if (ReportsLoaded)
        return;
    auto *manager = dynamic_cast<TfrmReportManager *>(TReportManagerLink::Instance());
    if (!manager)
        return;
    ReportsLoaded = true;
    // The page and its reports are made when the report manager first needs them, not at start.
    manager->AddPendingPage([this, manager, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired())
            return;
        if (!m_reportPicker)
            CreateReportPages();
        manager->LoadReportPage(m_reportPicker, ReportPage);
    });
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
    // The three toolbar links exist only while the patient list is the active form; any other form
    // leaves them cleared.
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
    // A cancelled box returns without an error.
    if (!text)
        return;
    // A script label scanned into the box finds its script as its number does.
    if (TfrmScriptPicker::OpenLabel(*text))
        return;
    bool ok = false;
    // Surrounding spaces are ignored, so " 1234 " opens script 1234. Other text throws, and the
    // find button shows that as an error message.
    const int scriptNo = text->trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(*text));
    TfrmScriptPicker::EditScript(scriptNo);
}

TModuleSettingsPage *TDispenseModule::CreateSettingsPage(QWidget *parent)
{
    // The page belongs to parent, which frees it.
    return new TDispenseSettingsPage(parent);
}

} // namespace corvane
