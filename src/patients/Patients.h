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
    // "No known allergies" as recorded for the open patient: PATIENT_ID, RECORDED, OPERATOR
    // (no row when it was not recorded); written with the patient.
    TZQuery qryNoKnownAllergies;
    TZUpdateSQL updNoKnownAllergies;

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
    // Records that the open patient has no known allergies (now, by the workstation's user);
    // written when the patient is saved. Refused with a message while allergies are listed.
    bool RecordNoKnownAllergies();
    // "No known allergies (recorded 02/03/2026 09:15 by JB)", "Allergies not recorded", or
    // empty while allergies are listed.
    QString AllergyStatus();
    // Deletes the current patient of the list at once. A patient with dispensings is refused
    // with a message and stays; false then.
    bool DeleteBrowsedPatient();

private:
    void setupBrowse();
    void setupEdit();
    void setupAllergies();
    void setupNoKnownAllergies();
    bool assignAddressKeys();

    TdmMain *m_main;
};

} // namespace corvane
