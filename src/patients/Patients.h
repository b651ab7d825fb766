#pragma once

#include "data/DataModule.h"
#include "data/Query.h"

#include <functional>

namespace corvane {

class TdmMain;

// Patients and their drug allergies: the list of all patients, one patient being edited with
// its allergies (both cached until the dialog saves them in one transaction), and the lists of
// health funds and veterans card types.
class TdmPatients : public THVDataModule
{
    Q_OBJECT

public:
    explicit TdmPatients(TdmMain *main, QObject *parent = nullptr);
    ~TdmPatients() override;

    TZQuery qryPatientsBrowse;
    TZQuery qryPatientsEdit;
    TZQuery qryAllergies;
    TZQuery qryHealthFunds;
    TZQuery qryVeterans;
    TZUpdateSQL updDeletePatient;
    TZUpdateSQL updPatientsEdit;
    TZUpdateSQL updAllergies;

    // Called after every move in the patient list.
    std::function<void(TDataSet &)> AfterPatientScroll;

    // Opens one patient (and its allergies) for editing.
    void EditPatient(const QString &patientID);
    // The account counter's current value, not advanced.
    int GetLastAccountID();
    // Adds an allergy for the open patient, written when the patient is saved: to the generic
    // (or plain allergen) key, or to the drug class -key (the allergy picker's list gives
    // classes negated). One already listed is refused with a message; false then.
    bool AddAllergy(int key);
    // Deletes the current patient of the list at once. A patient with dispensings is refused
    // with a message and stays; false then.
    bool DeleteBrowsedPatient();

private:
    void setupBrowse();
    void setupEdit();
    void setupAllergies();
    bool assignAddressKeys();

    TdmMain *m_main;
};

} // namespace corvane
