// The patient dialog and its address frame over the demo patients.
#include "PatientsFixture.h"

#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "forms/BaseForms.h"
#include "forms/DBControls.h"
#include "patients/AddressFrame.h"
#include "patients/AddressUnit.h"
#include "patients/PatientDialog.h"
#include "patients/Patients.h"
#include "platform/Dialogs.h"
#include "data/RuntimeData.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;

namespace {

class PatientDialogTest : public corvane::test::PatientsFixture
{
protected:
    ~PatientDialogTest() override { SetModalRunnerForTesting({}); }
    TField &field(const char *name) { return edit(name); }
};

TEST_F(PatientDialogTest, OpensOnTheAddressAndControlsThePricingEdits)
{
    patients->EditPatient(QStringLiteral("1001A"));
    TfrmPatientDialog dialog(nullptr, patients.get());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Patient: 1001A"));
    EXPECT_EQ(dialog.PanelHeader()->text(), QStringLiteral("Patients: Address"));
    EXPECT_EQ(dialog.PricePoint()->count(), 5); // the default and four price points

    EXPECT_FALSE(dialog.cbUseCustomRepack()->isChecked());
    EXPECT_FALSE(dialog.RepackMarkup()->isEnabled());
    dialog.cbUseCustomRepack()->click();
    EXPECT_EQ(field("REPACK_CHG").AsFloat(), 0.0);
    EXPECT_FALSE(field("REPACK_CHG").IsNull());
    EXPECT_TRUE(dialog.RepackMarkup()->isEnabled());
    dialog.cbUseCustomRepack()->click();
    EXPECT_TRUE(field("REPACK_CHG").IsNull());

    EXPECT_FALSE(dialog.RepackSurcharge()->isEnabled());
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
    EXPECT_FALSE(TfrmPatientDialog::ShowMySelf(patients.get(), QString()));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(TfrmPatientDialog::ShowMySelf(patients.get(), QStringLiteral("1009A")));
    EXPECT_EQ(SqlFile(path).text(
                  QStringLiteral("SELECT SURNAME FROM CCENTRES WHERE CLIENT_ID2 = '1009A'")),
              QStringLiteral("SMYTHE"));
}

TEST_F(PatientDialogTest, PostalAddressFollowsTheStreetAddressWhileTicked)
{
    patients->EditPatient(QStringLiteral("1001A"));
    TframeAddress frame;
    frame.Initialise(&patients->qryPatientsEdit, QStringLiteral("1001A"), QLatin1Char('P'));
    frame.show();
    // The account's default client sees no "Default" boxes.
    EXPECT_FALSE(frame.cbStreetDefault()->isVisible());
    EXPECT_FALSE(frame.lbLinkMessage()->isVisible());
    ASSERT_TRUE(frame.cbGroupPostal()->isChecked());
    EXPECT_FALSE(frame.pnlPostalAddress()->isEnabled());

    TDBEdit *street = frame.Edit(QStringLiteral("ST_ADDRES1"));
    street->setFocus();
    street->clear();
    QTest::keyClicks(street, QStringLiteral("2 pier st"));
    EXPECT_EQ(field("PL_ADDRES1").AsString(), QStringLiteral("2 PIER ST"));

    frame.cbGroupPostal()->click(); // cleared: the postal address becomes its own
    EXPECT_EQ(field("ADDRESS_POSTAL").AsInteger(), 0);
    EXPECT_TRUE(frame.pnlPostalAddress()->isEnabled());
    QTest::keyClicks(street, QStringLiteral("X"));
    EXPECT_EQ(field("PL_ADDRES1").AsString(), QStringLiteral("2 PIER ST"));

    QTest::keyClick(street, Qt::Key_Return);
    frame.cbGroupPostal()->click(); // ticked again: everything copied, one record for both
    EXPECT_EQ(field("PL_ADDRES1").AsString(), QStringLiteral("2 PIER STX"));
    EXPECT_EQ(field("PL_SUBURB").AsString(), field("ST_SUBURB").AsString());
    EXPECT_EQ(field("ADDRESS_POSTAL").AsInteger(), field("ADDRESS_STREET").AsInteger());
}

TEST_F(PatientDialogTest, MemberOfAnAccountStartsOnTheDefaultClientsStreetAddress)
{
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
    EXPECT_EQ(field("ADDRESS_STREET").AsInteger(), 0);
    EXPECT_TRUE(frame.pnlStreetAddress()->isEnabled());
    frame.cbStreetDefault()->click(); // linked again to the account's address
    EXPECT_EQ(field("ADDRESS_STREET").AsInteger(), 1);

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
    ASSERT_TRUE(patients->ApplyChanges(true));

    EXPECT_EQ(db(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES WHERE ADDRESS_ID = 1")),
              accountAddress);
    const QString keys = db(QStringLiteral(
        "SELECT ADDRESS_STREET || '/' || ADDRESS_POSTAL FROM CCENTRES WHERE CLIENT_ID2 = '1001B'"));
    const QString streetKey = keys.section(QLatin1Char('/'), 0, 0);
    EXPECT_NE(streetKey, QStringLiteral("1"));
    EXPECT_EQ(keys, streetKey + QLatin1Char('/') + streetKey); // one new record for both
    EXPECT_EQ(
        db(QStringLiteral("SELECT ADDRESS1 FROM ADDRESSES WHERE ADDRESS_ID = %1").arg(streetKey)),
        QStringLiteral("7 NEW ST"));
}

} // namespace
