#pragma once

#include "data/DataModule.h"
#include "data/Query.h"

namespace corvane {

class TdmMain;

// A new patient with an account of its own: the patient is the account's first member ("A"),
// its key the account key followed by the member code. Keys are drawn inside the saving
// transaction, so a save that fails takes none of them.
class TdmNewEntities : public THVDataModule
{
    Q_OBJECT

public:
    explicit TdmNewEntities(TdmMain *main, QObject *parent = nullptr);
    ~TdmNewEntities() override;

    TZQuery qryPatients;
    TZUpdateSQL updPatients;

    // Appends a new patient with the account defaults.
    void NewPatient(const QString &accountID);
    // The key of a stored patient with the new patient's surname, first name and date of
    // birth; empty when none (or no date of birth is given).
    QString SamePersonPatientID();
    // The key of the patient written by the last successful save.
    QString SavedPatientID() const { return m_savedPatientID; }

private:
    void defineFields();
    bool assignAccountKeys();

    TdmMain *m_main;
    QString m_savedPatientID;
};

} // namespace corvane
