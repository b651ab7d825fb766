#pragma once

#include "forms/BaseForms.h"

namespace corvane {

class TDBComboBox;
class TDBEdit;
class TdmNewEntities;
class TframeAddress;

// Takes the name, address and price structure of a new patient, who opens an account of
// its own.
class TfrmWizardNewAccEntity : public THVAdvancedDBForm
{
    Q_OBJECT

public:
    TfrmWizardNewAccEntity(QWidget *parent, TdmNewEntities *entities);

    // The new patient's key, or empty when the user cancels.
    static QString AddPatient(const QString &accountID);

    TframeAddress *frameAddressIndividual() const { return m_address; }
    TDBComboBox *IndividualPricePoint() const { return m_pricePoint; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDBEdit *m_title;
    TframeAddress *m_address;
    TDBComboBox *m_pricePoint;
};

} // namespace corvane
