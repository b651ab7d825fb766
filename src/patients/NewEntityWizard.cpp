#include "patients/NewEntityWizard.h"

#include "data/MainDataModule.h"
#include "forms/DBControls.h"
#include "patients/AddressFrame.h"
#include "patients/NewEntities.h"
#include "data/RuntimeData.h"
#include "utils/Exceptions.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

TfrmWizardNewAccEntity::TfrmWizardNewAccEntity(QWidget *parent, TdmNewEntities *entities)
    : THVAdvancedDBForm(parent, entities)
{
    setObjectName(QStringLiteral("frmWizardNewAccEntity"));
    setWindowTitle(QStringLiteral("New Entity"));
    tbxApply()->hide();
    SetDataSet(&entities->qryPatients);
    auto *page = new QWidget(ClientArea());
    page->setObjectName(QStringLiteral("tsIndividual"));
    auto edit = [this, page](const char *name, const char *field) {
        auto *control = new TDBEdit(page);
        control->setObjectName(QLatin1String(name));
        control->UpperCase = true;
        control->DataLink().SetDataSource(DataSource());
        control->DataLink().SetDataField(QLatin1String(field));
        return control;
    };
    auto *names = new QHBoxLayout;
    auto *heading = new QLabel(QStringLiteral("Name"), page);
    heading->setProperty("role", QStringLiteral("divider"));
    TDBEdit *title = edit("Title", "TITLE");
    m_title = title;
    names->addWidget(new QLabel(QStringLiteral("Title"), page));
    names->addWidget(title);
    names->addWidget(new QLabel(QStringLiteral("Firstname"), page));
    names->addWidget(edit("Firstname", "FIRSTNAME"), 1);
    names->addWidget(new QLabel(QStringLiteral("Surname"), page));
    names->addWidget(edit("SURNAME", "SURNAME"), 1);
    m_address = new TframeAddress(page);
    m_address->setObjectName(QStringLiteral("frameAddressIndividual"));
    m_pricePoint = new TDBComboBox(page);
    m_pricePoint->setObjectName(QStringLiteral("IndividualPricePoint"));
    auto *bottom = new QFormLayout;
    bottom->addRow(QStringLiteral("Default Price Structure"), m_pricePoint);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(heading);
    layout->addLayout(names);
    layout->addWidget(m_address, 1);
    layout->addLayout(bottom);
    auto *client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(page);
    resize(720, 420);
}

void TfrmWizardNewAccEntity::showEvent(QShowEvent *event)
{
    THVAdvancedDBForm::showEvent(event);
    m_title->setFocus(); // the name comes first
}

QString TfrmWizardNewAccEntity::AddPatient(const QString &accountID)
{
    TdmMain *main = TdmMain::Instance();
    if (!main)
        throw Exception(QStringLiteral("The database is not connected"));
    TdmNewEntities entities(main);
    TfrmWizardNewAccEntity wizard(QApplication::activeWindow(), &entities);
    entities.NewPatient(accountID);
    entities.ValidateBeforeSave = true;
    QStringList names;
    QStringList values;
    if (TRuntimeData *runtime = main->Runtime())
        runtime->SetPricePoints(names, &values, false);
    wizard.m_pricePoint->SetItems(names, values);
    wizard.m_pricePoint->DataLink().SetDataSource(wizard.DataSource());
    wizard.m_pricePoint->DataLink().SetDataField(QStringLiteral("PRICEPOINT"));
    wizard.setWindowTitle(QStringLiteral("New Patient"));
    wizard.m_address->Initialise(&entities.qryPatients, QVariant(), QLatin1Char('P'));
    if (ExecModal(wizard) != QDialog::Accepted)
        return {};
    return entities.SavedPatientID();
}

} // namespace corvane
