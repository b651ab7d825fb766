#pragma once

#include "forms/BaseForms.h"

#include <memory>

class QCheckBox;
class QLabel;
class QTableView;

namespace corvane {

class TDataSource;
class TDBComboBox;
class TDBEdit;
class TdmPatients;
class TframeAddress;
class THVLookup4TBXPicker;

// One patient: names and ward, address and phones, notes, drug allergies and pricing, in
// sections chosen from the tree on the left. Edits the patients data module's edit and
// allergy queries, which are saved together.
class TfrmPatientDialog : public THVPagedDBForm
{
    Q_OBJECT

public:
    TfrmPatientDialog(QWidget *parent, TdmPatients *patients);
    ~TfrmPatientDialog() override;

    // Opens the patient and runs the dialog; false for an empty key or Cancel.
    static bool ShowMySelf(TdmPatients *patients, const QString &patientID);

    TframeAddress *frameAddress() const { return m_address; }
    TDBComboBox *PricePoint() const { return m_pricePoint; }
    QCheckBox *cbUseCustomRepack() const { return m_customRepack; }
    TDBEdit *RepackMarkup() const { return m_repackMarkup; }
    TDBEdit *RepackSurcharge() const { return m_repackSurcharge; }
    QLabel *PanelHeader() const { return m_header; }
    QTableView *gridAllergies() const { return m_allergies; }

    void RefreshControlAccess();
    void AddAllergy();
    void DeleteAllergy();
    // Shows what the record says when no allergy is listed: recorded as none, or not recorded.
    void showAllergyStatus();

protected:
    void showEvent(QShowEvent *event) override;
    void AfterApply() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildAddressPage();
    QWidget *buildPersonalPage();
    QWidget *buildOptionsPage();
    void customRepackClicked(bool checked);

    TdmPatients *m_patients;
    TDataSource *m_allergySource;
    std::unique_ptr<THVLookup4TBXPicker> m_lookupManager;
    TframeAddress *m_address = nullptr;
    TDBComboBox *m_pricePoint = nullptr;
    QCheckBox *m_customRepack = nullptr;
    TDBEdit *m_repackMarkup = nullptr;
    TDBEdit *m_repackSurcharge = nullptr;
    QLabel *m_header = nullptr;
    QTableView *m_allergies = nullptr;
    QLabel *m_allergyStatus = nullptr;
    TDBEdit *m_title = nullptr;
    bool m_shown = false;
};

} // namespace corvane
