#include "dispense/DispenseModule.h"

#include "appearance/ExceptionDialog.h"
#include "dispense/ScriptPicker.h"

#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "patients/PatientPicker.h"
#include "platform/Dialogs.h"
#include "products/ProductSelector.h"
#include "products/ProductSelectorData.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QApplication>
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
    if (lookupConstant == 33 || lookupConstant == 34) {
        // A repeat or a script, picked from the list of scripts.
        const QString column =
            lookupConstant == 33 ? QStringLiteral("REPEAT_ID") : QStringLiteral("SCRIPT_ID");
        return THVLookup4TBXPicker::LookupKey(
            [](QWidget *owner) {
                auto *scripts = new TfrmScriptPicker(owner);
                scripts->SetOrderByText(QStringLiteral("DISPENSEDATE DESC, SCRIPT_ID DESC"));
                return scripts;
            },
            column, column);
    }
    return THVLookup4TBXPicker::LookupKey(lookupConstant);
}

TDispenseModule::TDispenseModule(QWidget *owner, THVDataConnector *connector)
    : THVModuleClass(owner, ModuleId)
    , m_dataConnector(connector)
{
    ModuleName = QStringLiteral("Dispense");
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
    m_patients->SetScriptCommands(
        {guarded([](const QString &patient) { TfrmScriptPicker::ShowMySelf(patient, 0); }),
         guarded([](const QString &patient) { TfrmScriptPicker::NewScript(patient, false); }),
         guarded([](const QString &patient) { TfrmScriptPicker::NewScript(patient, true); })});
    if (TdmMetaData *meta = TdmMetaData::Instance()) {
        ModuleRounding = meta->GetMetaString(1010);
        ModuleTaxCodes = meta->GetMetaString(1100);
        ModuleOptions = meta->GetMetaInteger(1005);
    }
    ReportsLoaded = false;
    if (auto *find = OwnerControl(QStringLiteral("tbDispenseFindScript"))) {
        if (auto *button = qobject_cast<QPushButton *>(find)) {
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
    LoadReportPages();
}

TDispenseModule::~TDispenseModule() = default;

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
    TfrmScriptPicker::EditScript(scriptNo);
}

} // namespace corvane
