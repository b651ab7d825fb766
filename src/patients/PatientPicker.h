#pragma once

#include "forms/PickerForms.h"

#include <functional>
#include <memory>

namespace corvane {

class TdmPatients;
class THVModuleClass;

// The list of all patients: the dispensing module's main form, docked in the main window. The
// pharmacist finds a patient by typing, and goes from there to the patient's scripts or a new
// script. The form owns its patients data module.
class TfrmPatientPicker : public TfrmDBSearchModuleTBX
{
    Q_OBJECT

public:
    explicit TfrmPatientPicker(QWidget *owner, THVModuleClass *moduleOwner = nullptr);
    ~TfrmPatientPicker() override;

    TdmPatients *Patients() const { return m_patients.get(); }
    THVModuleClass *ModuleOwner() const { return m_moduleOwner; }
    // "SURNAME, FIRSTNAME", and ": WARD" when the patient has a ward.
    QString GetPatientName() const;
    // Runs the new-patient wizard and shows the new patient.
    void AddPatient();
    // Opens the current patient in the patient dialog; the list shows the saved row.
    void OpenPatient();
    // Deletes the current patient after asking; a patient with dispensings stays.
    void DeletePatient();

    // What the script commands do for the current patient: the dispensing module gives them
    // (this layer knows no scripts). Without them the commands stay disabled.
    struct TScriptCommands
    {
        std::function<void(const QString &patientID)> Scripts;
        std::function<void(const QString &patientID)> AddScript;
        std::function<void(const QString &patientID)> OutsideRepeat;
        // A script label's code scanned into the search: opens the script it names, or says
        // why not.
        std::function<void(const QString &labelCode)> OpenLabel;
    };
    void SetScriptCommands(TScriptCommands commands);
    // The current row's patient, or empty.
    QString CurrentPatientID() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A script label scanned into the search opens its script; any other text searches.
    void RunSearch(const QString &text) override;

private:
    TfrmPatientPicker(QWidget *owner, THVModuleClass *moduleOwner,
                      std::unique_ptr<TdmPatients> patients);
    void setupGrid();
    void setupActions();

    std::unique_ptr<TdmPatients> m_patients;
    THVModuleClass *m_moduleOwner;
    std::function<void(const QString &)> m_openLabel;
};

} // namespace corvane
