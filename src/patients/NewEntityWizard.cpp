/*
 * Dialog that collects a new patient: title, first name, surname and date of birth, an address
 * frame, and a price structure, all bound to the data module's qryPatients row. AddPatient builds
 * the module and dialog on the stack, appends the row, fills the price list, initialises the
 * address frame as a new patient, and runs the dialog modally. On acceptance, done warns about a
 * stored patient with the same names and birth date before passing the result on. The saved
 * patient's key is then returned.
 */
#include "patients/NewEntityWizard.h"

#include "data/MainDataModule.h"
#include "data/RuntimeData.h"
#include "forms/CommonControls.h"
#include "forms/DBControls.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "patients/AddressFrame.h"
#include "patients/NewEntities.h"
#include "platform/Dialogs.h"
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
    // Apply is hidden, leaving only Save and Cancel.
    tbxApply()->hide();
    SetDataSet(&entities->qryPatients);
    auto *page = new QWidget(ClientArea());
    page->setObjectName(QStringLiteral("tsIndividual"));
    // Name edits are upper case, matching the upper-cased names SamePersonPatientID looks up.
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
    auto labelled = [this, page, names](const char *caption, QWidget *field, int stretch) {
        auto *label = new QLabel(QLatin1String(caption), page);
        label->setBuddy(field);
        names->addWidget(label);
        names->addWidget(field, stretch);
    };
    m_title = edit("Title", "TITLE");
    TDBEdit *firstName = edit("Firstname", "FIRSTNAME");
    TDBEdit *surname = edit("SURNAME", "SURNAME");
    auto *birth = new TDBDateEdit(page);
    birth->setObjectName(QStringLiteral("BIRTHDATE"));
    birth->DataLink().SetDataSource(DataSource());
    birth->DataLink().SetDataField(QStringLiteral("BIRTHDATE"));
    labelled("&Title", m_title, 0);
    labelled("&Firstname", firstName, 1);
    labelled("&Surname", surname, 1);
    labelled("Date of &birth", birth, 0);
    m_address = new TframeAddress(page);
    m_address->setObjectName(QStringLiteral("frameAddressIndividual"));
    m_pricePoint = new TDBComboBox(page);
    m_pricePoint->setObjectName(QStringLiteral("IndividualPricePoint"));
    auto *bottom = new QFormLayout;
    auto *priceLabel = new QLabel(QStringLiteral("Default &Price Structure"), page);
    priceLabel->setBuddy(m_pricePoint);
    bottom->addRow(priceLabel, m_pricePoint);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(heading);
    layout->addLayout(names);
    layout->addWidget(m_address, 1);
    layout->addLayout(bottom);
    auto *client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(page);
    // Tab in reading order: the names, the address (as the frame orders it), the price
    // structure, the buttons.
    QList<QWidget *> order{m_title, firstName, surname, birth};
    // Walks the whole focus chain once, starting after the dialog, and keeps each tab-reachable
    // widget inside the address frame, so the frame's own tab order is kept in between the names
    // and the price structure.
    for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if (m_address->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            order << w;
    order << m_pricePoint << tbxSave() << tbxCancel();
    SetTabOrder(order);
    resize(760, 440);
}

// The check runs only on acceptance; finding a match only warns, and the result is still passed to
// the base dialog.
void TfrmWizardNewAccEntity::done(int result)
{
    // Someone with the same names and date of birth may be this person already: say so before
    // saving, and save all the same (two people may share them).
    if (result == QDialog::Accepted) {
        auto *entities = static_cast<TdmNewEntities *>(DataModule());
        const QString existing = entities->SamePersonPatientID();
        if (!existing.isEmpty())
            dialogs::Warning(QStringLiteral("A patient with the same surname, first name and date "
                                            "of birth is already recorded (patient %1). The new "
                                            "patient will be saved as well; check that it is "
                                            "not the same person.")
                                 .arg(existing));
    }
    THVAdvancedDBForm::done(result);
}

void TfrmWizardNewAccEntity::showEvent(QShowEvent *event)
{
    THVAdvancedDBForm::showEvent(event);
    // The base class runs first, so this focus is set after anything it does when the dialog is
    // shown.
    m_title->setFocus(); // the name comes first
}

// Returns the new patient's key, or an empty string if the dialog is not accepted. An empty
// accountID makes the save draw a new account.
QString TfrmWizardNewAccEntity::AddPatient(const QString &accountID)
{
    TdmMain *main = &RequireScreenContext().Main();
    TdmNewEntities entities(main);
    TfrmWizardNewAccEntity wizard(QApplication::activeWindow(), &entities);
    entities.NewPatient(accountID);
    entities.ValidateBeforeSave = true;
    QStringList names;
    QStringList values;
    // Without a runtime, the price list is given no items.
    if (TRuntimeData *runtime = main->Runtime())
        runtime->SetPricePoints(names, &values, false);
    wizard.m_pricePoint->SetItems(names, values);
    // The combo box is bound only after its items are set.
    wizard.m_pricePoint->DataLink().SetDataSource(wizard.DataSource());
    wizard.m_pricePoint->DataLink().SetDataField(QStringLiteral("PRICEPOINT"));
    wizard.setWindowTitle(QStringLiteral("New Patient"));
    // A null key makes the frame treat the row as a new patient: with an account, both Default
    // boxes start checked and the account's addresses are loaded into the row.
    wizard.m_address->Initialise(&entities.qryPatients, QVariant(), QLatin1Char('P'));
    if (ExecModal(wizard) != QDialog::Accepted)
        return {};
    return entities.SavedPatientID();
}

} // namespace corvane
