// New patients through the wizard: account and address keys, defaults, cancelling, and the
// required fields.
#include "PatientsFixture.h"

#include "forms/BaseForms.h"
#include "forms/DBControls.h"
#include "patients/NewEntityWizard.h"
#include "patients/PatientPicker.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

using namespace corvane;

namespace {

class NewEntityWizardTest : public corvane::test::PatientsFixture
{
protected:
    // Clears the modal runner when each test ends, so a runner installed here cannot answer
    // dialogs opened by the next test.
    ~NewEntityWizardTest() override { SetModalRunnerForTesting({}); }

    // The user types the names and street address (and a postal first line when given),
    // then presses Save.
    void answer(const QString &surname, const QString &postalLine = {})
    {
        // The lambda captures surname and postalLine by value because it runs later, inside
        // AddPatient's modal call, after answer has returned. Its return value is the modal result
        // that AddPatient sees.
        SetModalRunnerForTesting([surname, postalLine](QDialog &dialog) {
            dialog.show();
            dialog.activateWindow(); // so that leaving an edit writes it, as on screen
            // Focus, and the write made on leaving an edit, only behave as for the user once the
            // window is really active, so the test waits for that before typing.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            // Each field is focused, typed into and then left with Tab. The Tab matters because
            // leaving the edit is what writes the text to the record.
            auto type = [&](const char *name, const QString &text) {
                auto *edit = dialog.findChild<TDBEdit *>(QLatin1String(name));
                edit->setFocus();
                QTest::keyClicks(edit, text);
                QTest::keyClick(edit, Qt::Key_Tab);
            };
            type("Firstname", QStringLiteral("ada"));
            type("SURNAME", surname);
            type("ST_ADDRES1", QStringLiteral("1 quay st"));
            type("ST_SUBURB", QStringLiteral("redcliffe"));
            type("ST_STATE", QStringLiteral("qld"));
            type("ST_PSTCODE", QStringLiteral("4020"));
            // An empty postalLine leaves the postal grouping as the dialog opened it. The first
            // test then expects PL_ADDRES1 to equal the street line, so the postal address is
            // following the street.
            if (!postalLine.isEmpty()) {
                // Clicking cbGroupPostal ends the grouping so the postal line can differ.
                // selectAll makes the typed text replace the copied street line instead of adding
                // to it.
                dialog.findChild<QCheckBox *>(QStringLiteral("cbGroupPostal"))->click();
                auto *postal = dialog.findChild<TDBEdit *>(QStringLiteral("PL_ADDRES1"));
                postal->setFocus();
                postal->selectAll();
                QTest::keyClicks(postal, postalLine);
                QTest::keyClick(postal, Qt::Key_Tab);
            }
            // Save is pressed through the form's toolbar button, and the dialog's own result is
            // handed back as the modal result.
            static_cast<THVBaseForm &>(dialog).tbxSave()->click();
            return dialog.result();
        });
    }
    // Reads the current value of one key generator. Tests take it before and after a save, and the
    // difference shows how many keys the save used.
    long long counter(const char *key)
    {
        return db(QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = '%1'")
                      .arg(QLatin1String(key)))
            .toLongLong();
    }
    // Returns one column of PATIENTS_VIEW, as text, for the patient with the given key.
    QString patientValue(const QString &patient, const char *column)
    {
        return db(QStringLiteral("SELECT %1 FROM PATIENTS_VIEW WHERE PATIENT_ID = '%2'")
                      .arg(QLatin1String(column), patient));
    }
};

TEST_F(NewEntityWizardTest, NewPatientsOpenConsecutiveAccounts)
{
    const long long account = counter("ACCOUNT_ID");
    const long long address = counter("ADDRESS_ID");
    answer(QStringLiteral("lovelace"));
    const QString first = TfrmWizardNewAccEntity::AddPatient(QString());
    // The new key is the next account number with an 'A' suffix. For example, an ACCOUNT_ID of
    // 1010 before the save gives "1011A".
    EXPECT_EQ(first, QString::number(account + 1) + QLatin1Char('A'));
    EXPECT_EQ(patientValue(first, "SURNAME"), QStringLiteral("LOVELACE"));
    // The street line was typed as "1 quay st" and is read back upper-cased. Because the postal
    // grouping was left ticked, the postal line holds the same text.
    EXPECT_EQ(patientValue(first, "PL_ADDRES1"), QStringLiteral("1 QUAY ST"));
    // Street and postal keys both equal address + 1, so the grouped addresses share a single new
    // record.
    EXPECT_EQ(patientValue(first, "ADDRESS_STREET"), QString::number(address + 1));
    EXPECT_EQ(patientValue(first, "ADDRESS_POSTAL"), QString::number(address + 1));
    EXPECT_EQ(patientValue(first, "PRICEPOINT"), QStringLiteral("0"));
    EXPECT_EQ(patientValue(first, "STORE_ID"), runtime.DefaultStoreCode());
    EXPECT_EQ(counter("ADDRESS_ID"), address + 1); // one record serves both addresses

    // With its own postal line, the second patient uses two generator steps. The street address
    // gets address + 2 and the postal address gets address + 3.
    answer(QStringLiteral("byron"), QStringLiteral("po box 9"));
    const QString second = TfrmWizardNewAccEntity::AddPatient(QString());
    EXPECT_EQ(second, QString::number(account + 2) + QLatin1Char('A'));
    EXPECT_EQ(patientValue(second, "ADDRESS_STREET"), QString::number(address + 2));
    EXPECT_EQ(patientValue(second, "ADDRESS_POSTAL"), QString::number(address + 3));
    EXPECT_EQ(patientValue(second, "PL_ADDRES1"), QStringLiteral("PO BOX 9"));
}

TEST_F(NewEntityWizardTest, CancelOrMissingFieldsCreateNothing)
{
    const long long account = counter("ACCOUNT_ID");
    // This runner rejects without showing anything, and AddPatient then returns an empty key.
    SetModalRunnerForTesting([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_TRUE(TfrmWizardNewAccEntity::AddPatient(QString()).isEmpty());

    QStringList messages;
    // Save is pressed on a form where nothing was typed. The dialog must stay visible and show a
    // message, and only then does the runner reject.
    SetModalRunnerForTesting([&](QDialog &dialog) {
        dialog.show();
        static_cast<THVBaseForm &>(dialog).tbxSave()->click();
        // The shown texts are taken right after the click, so messages holds only what the failed
        // Save displayed.
        messages = dialogs::TakeShownTexts();
        const bool stayedOpen = dialog.isVisible();
        EXPECT_TRUE(stayedOpen);
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(TfrmWizardNewAccEntity::AddPatient(QString()).isEmpty());
    ASSERT_FALSE(messages.isEmpty());
    // The first message names Street Address 1 as the field it reports.
    EXPECT_TRUE(messages.first().endsWith(QStringLiteral("Street Address 1")))
        << messages.first().toStdString();
    // Neither the cancelled wizard nor the refused one used up an account number.
    EXPECT_EQ(counter("ACCOUNT_ID"), account);
}

// Escape closes an untouched New Patient at once; after a name was typed it asks, and No keeps
// the dialog with the name.
TEST_F(NewEntityWizardTest, EscapeAsksBeforeTypingIsLost)
{
    const long long account = counter("ACCOUNT_ID");
    QStringList asked;
    bool stayed = false;
    QString kept;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto *surname = dialog.findChild<TDBEdit *>(QStringLiteral("SURNAME"));
        surname->setFocus();
        QTest::keyClicks(surname, QStringLiteral("curie"));
        // The answer is queued before Escape is pressed, so the confirmation returns No without
        // blocking the test.
        dialogs::QueueAnswer(dialogs::No);
        QTest::keyClick(surname, Qt::Key_Escape);
        asked = dialogs::TakeShownTexts();
        stayed = dialog.isVisible();
        // The edit holds "CURIE" although "curie" was typed, so the field upper-cases as you type.
        kept = surname->text();
        // The second Escape gets Yes and closes the dialog. Its result is not Accepted, so
        // AddPatient returns an empty key.
        dialogs::QueueAnswer(dialogs::Yes);
        QTest::keyClick(surname, Qt::Key_Escape);
        return dialog.result();
    });
    EXPECT_TRUE(TfrmWizardNewAccEntity::AddPatient(QString()).isEmpty());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith(QLatin1String("Close without saving?")))
        << asked.first().toStdString();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(kept, QStringLiteral("CURIE"));
    EXPECT_EQ(dialogs::TakeShownTexts().size(), 1); // asked again, and Yes closed it

    // On an untouched form Escape closes the dialog without asking anything, as the empty list of
    // shown texts confirms.
    SetModalRunnerForTesting([](QDialog &dialog) {
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return dialog.result();
    });
    EXPECT_TRUE(TfrmWizardNewAccEntity::AddPatient(QString()).isEmpty());
    const QStringList untouched = dialogs::TakeShownTexts();
    EXPECT_TRUE(untouched.isEmpty()) << untouched.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(counter("ACCOUNT_ID"), account);
}

// actAdd runs the same wizard through the installed runner, and the list should then sit on the
// new patient.
TEST_F(NewEntityWizardTest, PatientListShowsTheNewPatient)
{
    TfrmPatientPicker form(nullptr);
    answer(QStringLiteral("curie"));
    form.Action(QStringLiteral("actAdd"))->trigger();
    EXPECT_EQ(form.Patients()->qryPatientsBrowse.FieldByName(QStringLiteral("SURNAME")).AsString(),
              QStringLiteral("CURIE"));
    // The list holds only the new patient, not every patient.
    EXPECT_EQ(form.Patients()->qryPatientsBrowse.RecordCount(), 1);
}

TEST_F(NewEntityWizardTest, EnterDoesNotSaveAndTheSamePersonIsWarnedOf)
{
    SetModalRunnerForTesting([](QDialog &dialog) {
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The dialog opens with focus on Title.
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Title"));
        auto type = [&](const char *name, const QString &text) {
            auto *edit = dialog.findChild<QWidget *>(QLatin1String(name));
            edit->setFocus();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Tab);
        };
        type("Firstname", QStringLiteral("john"));
        // Return is pressed while the surname is still empty.
        QTest::keyClick(dialog.findChild<QWidget *>(QStringLiteral("SURNAME")), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()); // Enter in a field saves nothing
        type("SURNAME", QStringLiteral("smith"));
        auto *birth = dialog.findChild<QDateEdit *>(QStringLiteral("BIRTHDATE"));
        birth->setFocus();
        // The date is set directly, and Tab then leaves the date edit so the value is written like
        // the typed fields.
        birth->setDate(QDate(1958, 3, 14));
        QTest::keyClick(birth, Qt::Key_Tab);
        // The value "x" fills each required street field, so Save passes the required-field check.
        for (const char *name : {"ST_ADDRES1", "ST_SUBURB", "ST_STATE", "ST_PSTCODE"})
            type(name, QStringLiteral("x"));
        static_cast<THVBaseForm &>(dialog).tbxSave()->click();
        return dialog.result();
    });
    const QString key = TfrmWizardNewAccEntity::AddPatient(QString());
    ASSERT_FALSE(key.isEmpty()); // warned, not refused
    const QStringList shown = dialogs::TakeShownTexts();
    ASSERT_EQ(shown.size(), 1);
    // The single message is a warning that names the key of the existing patient it matches.
    EXPECT_TRUE(shown.first().contains(QStringLiteral("(patient 1001A)")))
        << qPrintable(shown.first());
    // The birth date is stored as yyyy-MM-dd text.
    EXPECT_EQ(patientValue(key, "BIRTHDATE"), QStringLiteral("1958-03-14"));
}

} // namespace
