// The patient dialog and its address frame over the demo patients.
#include "PatientsFixture.h"

#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include <QApplication>

#include "forms/BaseForms.h"
#include "forms/DBControls.h"
#include "patients/AddressFrame.h"
#include "patients/AddressUnit.h"
#include "patients/PatientDialog.h"
#include "patients/Patients.h"
#include "platform/Dialogs.h"
#include "data/RuntimeData.h"

#include "forms/DBGridModel.h"
#include "forms/PickerForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

class PatientDialogTest : public corvane::test::PatientsFixture
{
protected:
    ~PatientDialogTest() override { SetModalRunnerForTesting({}); }
    // Short alias for the fixture's edit, used to read the edited record's fields by name.
    TField &field(const char *name) { return edit(name); }

    // The dialog on screen and active, so that focus and Tab behave as for the user.
    void showActive(QDialog &dialog)
    {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Returns an empty name when nothing has focus, so comparisons never dereference a null
    // widget.
    QString focused(QDialog &dialog)
    {
        QWidget *focus = dialog.focusWidget();
        return focus ? focus->objectName() : QString();
    }
    // selectAll makes the typed text replace the current value. The Tab then leaves the edit so
    // the value is written.
    void type(QDialog &dialog, const char *name, const QString &text)
    {
        auto *edit = dialog.findChild<QLineEdit *>(QLatin1String(name));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    // Walks qryAllergies from first row to Eof and joins the DETAILS values with commas, in the
    // query's order.
    QString allergies()
    {
        QStringList names;
        TZQuery &list = patients->qryAllergies;
        for (list.First(); !list.Eof(); list.Next())
            names << list.FieldByName(QStringLiteral("DETAILS")).AsString();
        return names.join(QLatin1Char(','));
    }
};

TEST_F(PatientDialogTest, AllergyPickerRecordsTheHighlightedRowFoundByTyping)
{
    patients->EditPatient(QStringLiteral("1009A"));
    TfrmPatientDialog dialog(nullptr, patients.get());
    showActive(dialog);
    // Typing finds; Enter in the list takes the highlighted row.
    SetModalRunnerForTesting([this](QDialog &picker) {
        showActive(picker);
        auto &form = dynamic_cast<TfrmPickerModuleTBX &>(picker);
        EXPECT_EQ(form.GridModel()->headerData(0, Qt::Horizontal).toString(),
                  QStringLiteral("Allergy"));
        // The picker offers two fields to search by.
        EXPECT_EQ(form.cbSearchFields()->count(), 2);
        EXPECT_EQ(focused(picker), QStringLiteral("SearchEdit"));
        QTest::keyClicks(form.SearchEdit(), QStringLiteral("peni"));
        QTest::keyClick(form.SearchEdit(), Qt::Key_Return);
        EXPECT_EQ(focused(picker), QStringLiteral("ListGrid"));
        EXPECT_TRUE(picker.isVisible()); // the search did not pick anything yet
        QTest::keyClick(form.ListGrid(), Qt::Key_Return);
        return picker.result();
    });
    // AddAllergy opens the picker modally, so the runner above answers it.
    dialog.AddAllergy();
    EXPECT_EQ(allergies(), QStringLiteral("PENICILLINS (drug class)"));

    // Arrows from the search edit move in the list; Tab reaches the list too.
    QString highlighted;
    // Down arrows pressed in the search edit move the list's highlight. The first column of the
    // highlighted row is recorded before it is taken.
    SetModalRunnerForTesting([&](QDialog &picker) {
        showActive(picker);
        auto &form = dynamic_cast<TfrmPickerModuleTBX &>(picker);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(form.SearchEdit(), Qt::Key_Down);
        highlighted = form.GridModel()->index(form.ListGrid()->currentIndex().row(), 0).data().toString();
        // A highlighted row other than 0 proves the arrows moved the list.
        EXPECT_NE(form.ListGrid()->currentIndex().row(), 0);
        form.SearchEdit()->setFocus();
        // Tab is pressed until the list has focus. The limit of six presses keeps the loop from
        // running forever if the tab order never reaches it.
        for (int i = 0; i < 6 && focused(picker) != QLatin1String("ListGrid"); ++i)
            QTest::keyClick(picker.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focused(picker), QStringLiteral("ListGrid"));
        // The keypad Enter key takes the row just as Return does.
        QTest::keyClick(form.ListGrid(), Qt::Key_Enter);
        return picker.result();
    });
    dialog.AddAllergy();
    // The second allergy is added after the first, not in place of it.
    EXPECT_EQ(allergies(), QStringLiteral("PENICILLINS (drug class),") + highlighted);
}

TEST_F(PatientDialogTest, OpensOnTheTitleTabWalksInReadingOrderAndNotesTakeEnter)
{
    patients->EditPatient(QStringLiteral("1001A"));
    TfrmPatientDialog dialog(nullptr, patients.get());
    showActive(dialog);
    // The list starts with the widget focused before any Tab, so 17 presses give 18 names.
    QStringList walked{focused(dialog)};
    for (int i = 0; i < 17; ++i) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        walked << focused(dialog);
    }
    // The account's default client: no "Default" boxes; the postal address follows the street.
    EXPECT_EQ(walked, (QStringList{"TITLE", "FIRSTNAME", "SURNAME", "ST_ADDRES1", "ST_ADDRES2",
                                   "ST_SUBURB", "ST_STATE", "ST_PSTCODE", "cbGroupPostal",
                                   "Phone1", "Mobile", "EMAIL", "Fax", "PatientNotes",
                                   "PageTree", "tbxApply", "tbxSave", "tbxCancel"}));

    // In the notes Enter starts a line and Tab moves on; elsewhere Enter saves.
    auto *notes = dialog.findChild<QPlainTextEdit *>(QStringLiteral("PatientNotes"));
    notes->setFocus();
    // The cursor is moved to the end, so the Return adds a new line after the existing notes.
    notes->moveCursor(QTextCursor::End);
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, QStringLiteral("no latex"));
    // Tab must move focus out of the notes instead of inserting a tab character, which the NOTES
    // check below confirms.
    QTest::keyClick(notes, Qt::Key_Tab);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(focused(dialog), QStringLiteral("PageTree"));
    EXPECT_FALSE(field("NOTES").AsString().contains(QLatin1Char('\t')));
    EXPECT_TRUE(field("NOTES").AsString().endsWith(QStringLiteral("\nno latex")));
    // For 1001A the label marking the notes as shared is shown.
    EXPECT_TRUE(dialog.findChild<QLabel *>(QStringLiteral("lbNotesShared"))->isVisible());
    // Return in SURNAME saves and accepts, and the new line of notes must then be in the database.
    QTest::keyClick(dialog.findChild<QLineEdit *>(QStringLiteral("SURNAME")), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(db(QStringLiteral("SELECT NOTES FROM PATIENTS_VIEW WHERE PATIENT_ID = '1001A'"))
                    .endsWith(QStringLiteral("\nno latex")));
}

TEST_F(PatientDialogTest, ASecondSaveKeepsTheAddressRecordTheFirstOneMade)
{
    // Zeroing both keys leaves the patient with no address record, so the first Apply has to
    // create one.
    SqlFile(path).exec(QStringLiteral(
        "UPDATE CCENTRES SET ADDRESS_STREET = 0, ADDRESS_POSTAL = 0 WHERE CLIENT_ID2 = '1009A'"));
    const QString counter =
        QStringLiteral("SELECT KEY_VALUE FROM Generators WHERE KEY_ID = 'ADDRESS_ID'");
    const long long before = db(counter).toLongLong();
    patients->EditPatient(QStringLiteral("1009A"));
    TfrmPatientDialog dialog(nullptr, patients.get());
    showActive(dialog);
    type(dialog, "ST_ADDRES1", QStringLiteral("3 bay st"));
    // Apply makes the record and takes one key. The later Save must update that same record and
    // not take another key.
    dialog.tbxApply()->click();
    type(dialog, "ST_ADDRES1", QStringLiteral("5 bay st"));
    dialog.tbxSave()->click();
    EXPECT_EQ(db(counter).toLongLong(), before + 1);
    // Both keys name the one record, and it holds the later text. For example, before = 40 gives
    // "41/41/5 BAY ST".
    EXPECT_EQ(db(QStringLiteral("SELECT ADDRESS_STREET || '/' || ADDRESS_POSTAL || '/' || "
                                "ST_ADDRES1 FROM PATIENTS_VIEW WHERE PATIENT_ID = '1009A'")),
              QStringLiteral("%1/%1/5 BAY ST").arg(before + 1));
}

TEST_F(PatientDialogTest, PersonalPageEditsIdentityAndCards)
{
    patients->EditPatient(QStringLiteral("1009A"));
    TfrmPatientDialog dialog(nullptr, patients.get());
    showActive(dialog);
    // The second top-level page is Personal, as the header confirms.
    dialog.PageTree()->setCurrentItem(dialog.PageTree()->topLevelItem(1));
    EXPECT_EQ(dialog.PanelHeader()->text(), QStringLiteral("Patients: Personal"));
    type(dialog, "UR_MR_NO", QStringLiteral("ur77"));
    type(dialog, "HEIGHT", QStringLiteral("180"));
    type(dialog, "WEIGHT", QStringLiteral("80"));
    // The body area label is recomputed from the height and weight as they are typed: 180 and 80
    // give "2.00".
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("BODY_AREA"))->text(),
              QStringLiteral("2.00"));
    type(dialog, "CONC_NO", QStringLiteral("309111222c"));
    type(dialog, "REPAT_NO", QStringLiteral("qx123"));
    auto *veterans = dialog.findChild<QComboBox *>(QStringLiteral("REPAT_TYPE"));
    veterans->setFocus();
    // With the combo empty, Down selects the first card type. That matches the first VT row of
    // TEXTLISTS when ordered by DETAILS.
    QTest::keyClick(veterans, Qt::Key_Down); // the first card type
    dialog.tbxSave()->click();
    // Typed text is stored upper-cased, and HEIGHT comes back as the real value "180.0".
    EXPECT_EQ(db(QStringLiteral("SELECT UR_MR_NO || '/' || HEIGHT || '/' || CONC_NO || '/' || "
                                "REPAT_NO || '/' || REPAT_TYPE FROM PATIENTS_VIEW WHERE "
                                "PATIENT_ID = '1009A'")),
              QStringLiteral("UR77/180.0/309111222C/QX123/") +
                  db(QStringLiteral("SELECT IDENTIFIER FROM TEXTLISTS WHERE LISTTYPE = 'VT' "
                                    "ORDER BY LISTTYPE, DETAILS LIMIT 1")));
}

TEST_F(PatientDialogTest, OpensOnTheAddressAndControlsThePricingEdits)
{
    patients->EditPatient(QStringLiteral("1001A"));
    TfrmPatientDialog dialog(nullptr, patients.get());
    // The dialog is only shown, not activated, because this test checks titles and enabled states
    // and does not use focus.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Patient: 1001A"));
    EXPECT_EQ(dialog.PanelHeader()->text(), QStringLiteral("Patients: Address"));
    EXPECT_EQ(dialog.PricePoint()->count(), 5); // the default and four price points

    EXPECT_FALSE(dialog.cbUseCustomRepack()->isChecked());
    EXPECT_FALSE(dialog.RepackMarkup()->isEnabled());
    // Ticking custom repack sets REPACK_CHG to 0, not null, and enables the markup edit. Unticking
    // it makes the field null again.
    dialog.cbUseCustomRepack()->click();
    EXPECT_EQ(field("REPACK_CHG").AsFloat(), 0.0);
    EXPECT_FALSE(field("REPACK_CHG").IsNull());
    EXPECT_TRUE(dialog.RepackMarkup()->isEnabled());
    dialog.cbUseCustomRepack()->click();
    EXPECT_TRUE(field("REPACK_CHG").IsNull());

    EXPECT_FALSE(dialog.RepackSurcharge()->isEnabled());
    // Price point index 2 enables the surcharge edit, and index 0, the default, disables it again.
    dialog.PricePoint()->setCurrentIndex(2);
    EXPECT_TRUE(dialog.RepackSurcharge()->isEnabled());
    dialog.PricePoint()->setCurrentIndex(0);
    EXPECT_FALSE(dialog.RepackSurcharge()->isEnabled());
}

TEST_F(PatientDialogTest, EnterSavesTheEditsAndAnEmptyKeyShowsNothing)
{
    bool shown = false;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        shown = true;
        dialog.show();
        auto *surname = dialog.findChild<TDBEdit *>(QStringLiteral("SURNAME"));
        surname->setFocus();
        surname->selectAll();
        QTest::keyClicks(surname, QStringLiteral("smythe"));
        QTest::keyClick(surname, Qt::Key_Return);
        return dialog.result();
    });
    // An empty key returns false before any dialog is run, which is why shown stays false.
    EXPECT_FALSE(TfrmPatientDialog::ShowMySelf(patients.get(), QString()));
    EXPECT_FALSE(shown);
    // With a key, the runner's Return in SURNAME saves, and ShowMySelf returns true.
    EXPECT_TRUE(TfrmPatientDialog::ShowMySelf(patients.get(), QStringLiteral("1009A")));
    EXPECT_EQ(SqlFile(path).text(
                  QStringLiteral("SELECT SURNAME FROM CCENTRES WHERE CLIENT_ID2 = '1009A'")),
              QStringLiteral("SMYTHE"));
}

TEST_F(PatientDialogTest, PostalAddressFollowsTheStreetAddressWhileTicked)
{
    patients->EditPatient(QStringLiteral("1001A"));
    TframeAddress frame;
    // 1001A is the account's default client, so the frame hides the "Default" boxes.
    frame.Initialise(&patients->qryPatientsEdit, QStringLiteral("1001A"), QLatin1Char('P'));
    frame.show();
    // The account's default client sees no "Default" boxes.
    EXPECT_FALSE(frame.cbStreetDefault()->isVisible());
    EXPECT_FALSE(frame.lbLinkMessage()->isVisible());
    // The checks that follow depend on the grouping, so the test stops here if it is not ticked.
    ASSERT_TRUE(frame.cbGroupPostal()->isChecked());
    EXPECT_FALSE(frame.pnlPostalAddress()->isEnabled());

    TDBEdit *street = frame.Edit(QStringLiteral("ST_ADDRES1"));
    street->setFocus();
    street->clear();
    // While grouped, each keystroke is copied to PL_ADDRES1, upper-cased.
    QTest::keyClicks(street, QStringLiteral("2 pier st"));
    EXPECT_EQ(field("PL_ADDRES1").AsString(), QStringLiteral("2 PIER ST"));

    frame.cbGroupPostal()->click(); // cleared: the postal address becomes its own
    // ADDRESS_POSTAL becomes 0, so the postal address no longer points at the street record.
    EXPECT_EQ(field("ADDRESS_POSTAL").AsInteger(), 0);
    EXPECT_TRUE(frame.pnlPostalAddress()->isEnabled());
    // After the grouping is cleared, typing into the street edit no longer reaches the postal
    // line.
    QTest::keyClicks(street, QStringLiteral("X"));
    EXPECT_EQ(field("PL_ADDRES1").AsString(), QStringLiteral("2 PIER ST"));

    // Return writes the street edit, so ticking the box again copies "2 PIER STX".
    QTest::keyClick(street, Qt::Key_Return);
    frame.cbGroupPostal()->click(); // ticked again: everything copied, one record for both
    EXPECT_EQ(field("PL_ADDRES1").AsString(), QStringLiteral("2 PIER STX"));
    EXPECT_EQ(field("PL_SUBURB").AsString(), field("ST_SUBURB").AsString());
    EXPECT_EQ(field("ADDRESS_POSTAL").AsInteger(), field("ADDRESS_STREET").AsInteger());
}

TEST_F(PatientDialogTest, MemberOfAnAccountStartsOnTheDefaultClientsStreetAddress)
{
    // 1001B is a further client on the account, so its frame shows the "Default" boxes.
    patients->EditPatient(QStringLiteral("1001B"));
    TframeAddress frame;
    frame.Initialise(&patients->qryPatientsEdit, QStringLiteral("1001B"), QLatin1Char('P'));
    frame.show();
    EXPECT_TRUE(frame.cbStreetDefault()->isVisible());
    EXPECT_TRUE(frame.cbStreetDefault()->isChecked());
    EXPECT_FALSE(frame.pnlStreetAddress()->isEnabled());
    EXPECT_FALSE(frame.cbPostalDefault()->isChecked());
    EXPECT_FALSE(frame.cbGroupPostal()->isChecked());

    frame.cbStreetDefault()->click(); // unlinked: its own record on save
    // Unlinking sets the street key to 0. Linking again restores key 1, the account's address
    // record.
    EXPECT_EQ(field("ADDRESS_STREET").AsInteger(), 0);
    EXPECT_TRUE(frame.pnlStreetAddress()->isEnabled());
    frame.cbStreetDefault()->click(); // linked again to the account's address
    EXPECT_EQ(field("ADDRESS_STREET").AsInteger(), 1);

    // Two lines here: the street line, then "suburb, state postcode" built from the three fields.
    const QStringList lines = MultiLineAccountAddress(patients->qryPatientsEdit);
    ASSERT_EQ(lines.size(), 2); // no second line, no phone
    EXPECT_EQ(lines.at(1), field("ST_SUBURB").AsString() + QStringLiteral(", ") +
                               field("ST_STATE").AsString() + QLatin1Char(' ') +
                               field("ST_PSTCODE").AsString());
}

TEST_F(PatientDialogTest, UnlinkingAGroupedStreetAddressLeavesTheAccountsRecordAlone)
{
    // 1001B takes both addresses from the account's one record.
    SqlFile(path).exec(
        QStringLiteral("UPDATE CCENTRES SET ADDRESS_POSTAL = 1 WHERE CLIENT_ID2 = '1001B'"));
    // The account's address line is kept so the test can show that saving 1001B leaves it
    // unchanged.
    const QString accountAddress =
        db(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES WHERE ADDRESS_ID = 1"));
    patients->EditPatient(QStringLiteral("1001B"));
    TframeAddress frame;
    frame.Initialise(&patients->qryPatientsEdit, QStringLiteral("1001B"), QLatin1Char('P'));
    frame.show();
    ASSERT_TRUE(frame.cbStreetDefault()->isChecked());
    ASSERT_TRUE(frame.cbGroupPostal()->isChecked());

    frame.cbStreetDefault()->click();
    TDBEdit *street = frame.Edit(QStringLiteral("ST_ADDRES1"));
    street->setFocus();
    street->selectAll();
    QTest::keyClicks(street, QStringLiteral("7 new st"));
    QTest::keyClick(street, Qt::Key_Return);
    // ApplyChanges(true) saves the edit and must succeed before the database is checked.
    ASSERT_TRUE(patients->ApplyChanges(true));

    EXPECT_EQ(db(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES WHERE ADDRESS_ID = 1")),
              accountAddress);
    const QString keys = db(QStringLiteral(
        "SELECT ADDRESS_STREET || '/' || ADDRESS_POSTAL FROM CCENTRES WHERE CLIENT_ID2 = '1001B'"));
    // section keeps the text before the '/', which is the new street key.
    const QString streetKey = keys.section(QLatin1Char('/'), 0, 0);
    EXPECT_NE(streetKey, QStringLiteral("1"));
    EXPECT_EQ(keys, streetKey + QLatin1Char('/') + streetKey); // one new record for both
    EXPECT_EQ(
        db(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES WHERE ADDRESS_ID = %1").arg(streetKey)),
        QStringLiteral("7 NEW ST"));
}

} // namespace
