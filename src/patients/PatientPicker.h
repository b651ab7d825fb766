#pragma once

#include "forms/PickerForms.h"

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmPatientPicker(QWidget *owner, THVModuleClass *moduleOwner,
                      std::unique_ptr<TdmPatients> patients);
    void setupGrid();
    void setupActions();

    std::unique_ptr<TdmPatients> m_patients;
    THVModuleClass *m_moduleOwner;
};

} // namespace corvane
