#pragma once

#include <QVariant>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace corvane {

class TDataSet;
class TDataSource;
class TDBEdit;

// The street and postal address of a patient with its phones. The postal address may follow
// the street address ("Street"), and a member of an account may take either address from the
// account ("Default"); an address key of 0 gets a record of its own when the patient is saved.
class TframeAddress : public QWidget
{
    Q_OBJECT

public:
    explicit TframeAddress(QWidget *parent = nullptr);
    ~TframeAddress() override;

    // Binds the frame to the row of a patient (key null for a new one) and sets the boxes.
    void Initialise(TDataSet *dataSet, const QVariant &keyValue, QChar recordSource);

    QCheckBox *cbStreetDefault() const { return m_streetDefault; }
    QCheckBox *cbPostalDefault() const { return m_postalDefault; }
    QCheckBox *cbGroupPostal() const { return m_groupPostal; }
    QLabel *lbLinkMessage() const { return m_linkMessage; }
    QWidget *pnlStreetAddress() const { return m_streetPanel; }
    QWidget *pnlPostalAddress() const { return m_postalPanel; }
    TDBEdit *Edit(const QString &fieldName) const;
    QChar RecordSource() const { return m_recordSource; }

private:
    QWidget *addressPanel(const QString &prefix, QWidget *parent, bool street);
    void updateAddressPanels();
    void colourAddressEdits(QWidget *panel, bool enabled);
    void loadAddress(int addressID, bool postal);
    void editRow();
    void streetDefaultClicked(bool checked);
    void postalDefaultClicked(bool checked);
    void groupPostalClicked(bool checked);
    void defaultClicked(bool checked, bool postal);
    void streetEdited(const QString &field, const QString &text);

    TDataSet *m_dataSet = nullptr;
    TDataSource *m_dataSource;
    QVariant m_keyValue;
    QChar m_recordSource;
    QCheckBox *m_streetDefault;
    QCheckBox *m_postalDefault;
    QCheckBox *m_groupPostal;
    QLabel *m_linkMessage;
    QWidget *m_streetPanel = nullptr;
    QWidget *m_postalPanel = nullptr;
};

} // namespace corvane
