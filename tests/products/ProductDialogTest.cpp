// The product window and the product dialog as the pharmacist uses them: prices and markups
// kept in step while typing, the markup basis applied once its click is over, coded fields
// refused with their message, the options written as bits, generics added on the spot,
// cancelling without a trace, and archiving from the list.
#include "common/ScreenFixture.h"

#include "forms/BaseForms.h"
#include "forms/CommonControls.h"
#include "forms/DBControls.h"
#include "products/Generics.h"
#include "products/GenericsManager.h"
#include "products/PricePointsFrame.h"
#include "products/ProductDialog.h"
#include "products/ProductPicker.h"
#include "products/Products.h"
#include "shell/SettingsForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace corvane;
using corvane::test::money;

namespace {

// Product 9301 bought at 9.00, points 1 and 2 on markups of 100 and 50, 3 and 4 fixed.
const char *const kFixture = R"(
INSERT INTO PRODUCTS (PRODUCT_ID, BRAND, GENERIC, GENERIC_ID, PACKSIZE, UNIT_SIZE, SIZE_UNITS,
                      PROD_FORM, DOSE_STRENGTH, STATUS, OPTIONS, MANUFACT, SCHEDULE) VALUES
  (9301, 'ZZDIALOG', 'ZZ', 0, 1, 1, 'units', 'TAB', '5mg', 'A', 64, '00', '0');
INSERT INTO PRODUCTSUPPLIERS (SUPPLIER_ID, PRODUCT_ID, COSTPERUNIT, DISCOUNT, SUPPLIER_REF)
  VALUES ('00000', 9301, 9, 0, 'R1');
INSERT INTO STOREHOLDING (PRODUCT_ID, STORE_ID, SUPPLIER, PRICEOUT_1, PRICEOUT_2, PRICEOUT_3,
                          PRICEOUT_4, MARKUP_1, MARKUP_2, COSTOFGOODS, ACTIVE_COST) VALUES
  (9301, '00', '00000', 18, 13.5, 5, 7, 100, 50, 9, 1);
)";

// Types into a field's edit as the user does: the text, then Enter.
void type(TDBEdit *edit, const QString &text)
{
    // setText alone emits neither signal, so textEdited and then returnPressed are emitted by
    // hand, in the order typing and Enter produce them.
    edit->setText(text);
    emit edit->textEdited(text);
    emit edit->returnPressed();
}

class ProductDialogTest : public corvane::test::ScreenFixture
{
protected:
    ProductDialogTest()
        : ScreenFixture(kFixture)
    {
        // The store filter is set before any dialog opens, so product 9301 is loaded with its
        // store "00" holding.
        products.SetStoreFilter(QStringLiteral("00"));
    }
    // The runner captures runDialog's locals by reference, so it is cleared here and no later test
    // can call it once those locals are gone.
    ~ProductDialogTest() override { SetModalRunnerForTesting({}); }

    // Runs the dialog on product 9301 with the user's work, then the given button.
    bool runDialog(const std::function<void(TfrmProductDialog &)> &work, bool save)
    {
        // Takes the place of the modal loop: it shows the form, runs the test's work, clicks Save
        // or Cancel, and returns the form's result as the dialog's exit code.
        SetModalRunnerForTesting([&](QDialog &dialog) {
            auto &form = static_cast<TfrmProductDialog &>(dialog);
            form.show();
            work(form);
            (save ? form.tbxSave() : form.tbxCancel())->click();
            return int(form.result());
        });
        // runDialog returns what ShowMySelf returns: true after a save, false after a cancel.
        return TfrmProductDialog::ShowMySelf(&products, 9301, QStringLiteral("00"));
    }
    TDBEdit *edit(QWidget &form, const char *name)
    {
        // Finds the data-aware edit by its object name; returns null when the form has no such
        // edit.
        return form.findChild<TDBEdit *>(QLatin1String(name));
    }
    QString product(const char *columns)
    {
        // Reads the given column expression for 9301 from INVENTORY_SINGLESTORE, so the checks see
        // what was written to the database and not the open query.
        return stored(qPrintable(QStringLiteral("select %1 from INVENTORY_SINGLESTORE where "
                                                "PRODUCT_ID = 9301")
                                     .arg(QLatin1String(columns))));
    }

    TdmProducts products{&main};
};

TEST_F(ProductDialogTest, PricesAndMarkupsFollowTypingAndTheMarkupBasis)
{
    ASSERT_TRUE(runDialog(
        [&](TfrmProductDialog &form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Product: 9301"));
            TframePricePoints &frame = *form.PricePoints();
            EXPECT_TRUE(frame.FixedBox(3)->isChecked());
            // On a cost of 9.00, a price of 18 is a markup of (18 - 9) / 9 = 100 percent.
            type(frame.PriceEdit(2), QStringLiteral("18")); // 100 percent on 9.00
            EXPECT_DOUBLE_EQ(
                products.qryProductsEdit.FieldByName(QStringLiteral("MARKUP_2")).AsFloat(), 100.0);
            // A 50 percent markup on 9.00 gives 13.50.
            type(frame.MarkupEdit(1), QStringLiteral("50"));
            EXPECT_EQ(
                products.qryProductsEdit.FieldByName(QStringLiteral("PRICEOUT_1")).AsCurrency(),
                money("13.5"));
            // A new vendor cost works out the cost of goods and the points again.
            type(edit(form, "COSTPERUNIT"), QStringLiteral("10"));
            // A cost of 10 with point 1's 50 percent markup gives 15.
            EXPECT_EQ(
                products.qryProductsEdit.FieldByName(QStringLiteral("PRICEOUT_1")).AsCurrency(),
                money("15"));
            // The markup basis is written once the click is over; point 2 then sits on point 1.
            form.edMarkupCalcMethod()->click();
            // Straight after the click the basis is still 0, because the new value is written only
            // after the click has finished.
            EXPECT_EQ(
                products.qryProductsEdit.FieldByName(QStringLiteral("MARKUPPOINT1")).AsInteger(),
                0);
            // Lets the deferred write run, after which the points are worked out on the new basis.
            QCoreApplication::processEvents();
            // Point 2 now puts its 100 percent markup on point 1's 15, giving 30.
            EXPECT_EQ(
                products.qryProductsEdit.FieldByName(QStringLiteral("PRICEOUT_2")).AsCurrency(),
                money("30"));
            EXPECT_TRUE(frame.MarkupLabel(2)->text().endsWith(QStringLiteral(" (On PP 1)")));
        },
        true));
    // Point 3 is fixed and keeps 5, the basis is saved as 1, and both the cost of goods and the
    // vendor cost are 10.
    EXPECT_EQ(product("PRICEOUT_1 || '|' || PRICEOUT_2 || '|' || PRICEOUT_3 || '|' || "
                      "MARKUPPOINT1 || '|' || COSTOFGOODS || '|' || COSTPERUNIT"),
              QStringLiteral("15|30|5|1|10|10"));
    EXPECT_FALSE(products.qryProductsEdit.Active()); // closed after the dialog
}

TEST_F(ProductDialogTest, CodedFieldsAreRefusedWithTheirMessageAndKeepTheirValue)
{
    dialogs::TakeShownTexts();
    ASSERT_TRUE(runDialog(
        [&](TfrmProductDialog &form) {
            // "NOPE" is refused, and the edit goes back to the stored "00".
            type(edit(form, "MANUFACT"), QStringLiteral("NOPE"));
            EXPECT_EQ(edit(form, "MANUFACT")->text(), QStringLiteral("00"));
            // "s4" is accepted, saved upper-cased as S4, and fills in SCHEDULEDETAILS.
            type(edit(form, "SCHEDULE"), QStringLiteral("s4"));
            EXPECT_EQ(
                products.qryProductsEdit.FieldByName(QStringLiteral("SCHEDULEDETAILS")).AsString(),
                QStringLiteral("PRESCRIPTION ONLY MEDICINE"));
            type(edit(form, "SUPPLIER"), QStringLiteral("API01")); // no vendor price row
        },
        true));
    // Only the two refusals show a message, in the order they happened; the schedule shows none.
    EXPECT_EQ(dialogs::TakeShownTexts(),
              (QStringList{QStringLiteral("Value not found"), QStringLiteral("Vendor not found")}));
    EXPECT_EQ(product("MANUFACT || '|' || SCHEDULE || '|' || SUPPLIER"),
              QStringLiteral("00|S4|00000"));
}

TEST_F(ProductDialogTest, OptionsAreWrittenAsBitsAndShownAsFlags)
{
    // OPTIONS is saved as 88: the 64 from the fixture plus 8 for item 3 and 16 for item 4, the
    // preferred bit.
    ASSERT_TRUE(runDialog(
        [&](TfrmProductDialog &form) {
            TqnCheckListBox &options = *form.clbOptions();
            // The flags label stays hidden while the product has no flags to show.
            EXPECT_FALSE(form.STATUS()->isVisible());
            options.SetChecked(3, true); // broken packs, but a pack of one cannot be broken
            // The click handler is called right after the check, as a user's click does both.
            options.OnClickCheck(3, Qt::Checked);
            EXPECT_FALSE(form.STATUS()->isVisible());
            options.SetChecked(4, true);
            options.OnClickCheck(4, Qt::Checked);
            // Only PREFERRED shows, because a pack of one is not shown as breakable.
            EXPECT_EQ(form.STATUS()->text(), QStringLiteral("PREFERRED"));
            type(edit(form, "PACKSIZE"), QStringLiteral("30"));
            // With a pack size of 30 the broken-packs option applies, and RefreshFlags rebuilds
            // the label to match.
            form.RefreshFlags();
            EXPECT_EQ(form.STATUS()->text(), QStringLiteral("BREAKABLE; PREFERRED"));
        },
        true));
    // The bit the list does not show (64) is kept.
    EXPECT_EQ(product("OPTIONS"), QStringLiteral("88"));
}

TEST_F(ProductDialogTest, NewGenericOnTheSpotAndCancelLeavesTheProductUnchanged)
{
    // Snapshot taken before the dialog so the test can show the cancel left no trace.
    const QString before = product("GENERIC || '|' || GENERIC_ID || '|' || PRICEOUT_1");
    int added = 0;
    EXPECT_FALSE(runDialog(
        [&](TfrmProductDialog &form) {
            // Queued before the click so the name prompt gets this text as its answer.
            dialogs::QueueInput(QStringLiteral("ZZ DIALOG GENERIC"));
            form.bAddGenericClick();
            // The edit row's GENERIC_ID now holds the key of the newly added generic.
            added = products.qryProductsEdit.FieldByName(QStringLiteral("GENERIC_ID")).AsInteger();
            EXPECT_EQ(form.GenericEdit()->text(), QStringLiteral("ZZ DIALOG GENERIC"));
            // A typed price gives the dialog an unsaved change, so cancelling asks whether to
            // save.
            type(form.PricePoints()->PriceEdit(1), QStringLiteral("99"));
            dialogs::QueueAnswer(dialogs::No); // "Save changes to record before continuing?"
        },
        false));
    // The new generic stays in TEXTLISTS after the product's changes are thrown away, so adding it
    // is saved on its own.
    EXPECT_GT(added, 0);
    // The generic is in the list; the product itself is as it was.
    EXPECT_EQ(stored(qPrintable(QStringLiteral("select DETAILS from TEXTLISTS where "
                                               "TEXTLIST_ID = %1 and LISTTYPE = 'GE'")
                                    .arg(added))),
              QStringLiteral("ZZ DIALOG GENERIC"));
    EXPECT_EQ(product("GENERIC || '|' || GENERIC_ID || '|' || PRICEOUT_1"), before);
}

TEST_F(ProductDialogTest, WindowArchivesProductsButNotTheFirstTwo)
{
    TfrmProducts window(nullptr);
    window.show();
    // The window opens its browse list as it is shown.
    TZQuery &list = window.Products().qryProductsBrowse;
    ASSERT_TRUE(list.Active());
    QAction *archive = window.Action(QStringLiteral("actDelete"));
    EXPECT_EQ(archive->text(), QStringLiteral("&Archive"));
    // Products 1 and 2 can never be archived; 3 can. Events are processed so the action's enabled
    // state follows the current row.
    for (const int id : {1, 2, 3}) {
        ASSERT_TRUE(list.Locate(QStringLiteral("PRODUCT_ID"), {id})) << id;
        QCoreApplication::processEvents();
        EXPECT_EQ(archive->isEnabled(), id > 2) << id;
    }
    ASSERT_TRUE(list.Locate(QStringLiteral("PRODUCT_ID"), {9301}));
    // Confirms the archive prompt.
    dialogs::QueueAnswer(dialogs::Yes);
    window.ArchiveProduct();
    // Still listed, now archived.
    ASSERT_TRUE(list.Locate(QStringLiteral("PRODUCT_ID"), {9301}));
    // Archiving sets STATUS to 'O' and leaves the product in the list.
    EXPECT_EQ(list.FieldByName(QStringLiteral("STATUS")).AsString(), QStringLiteral("O"));
    EXPECT_EQ(stored("select STATUS from PRODUCTS where PRODUCT_ID = 9301"), QStringLiteral("O"));

    // Typing a brand finds it; the dialog's save shows in the list.
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &form = static_cast<TfrmProductDialog &>(dialog);
        form.show();
        type(form.findChild<TDBEdit *>(QStringLiteral("BRAND")), QStringLiteral("ZZRENAMED"));
        form.tbxSave()->click();
        return int(form.result());
    });
    // Opens the dialog on the current row, 9301, through the runner above; after the save the list
    // row shows the new brand.
    window.EditProduct();
    EXPECT_EQ(list.FieldByName(QStringLiteral("BRAND")).AsString(), QStringLiteral("ZZRENAMED"));
}

// A pack's code scanned into the window's search finds its product; a code of no product is
// said on the search bar and the search waits for the next scan.
TEST_F(ProductDialogTest, WindowFindsAScannedPack)
{
    TfrmProducts window(nullptr);
    window.show();
    window.activateWindow();
    // The checks below depend on keyboard focus, so the window must be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TZQuery &list = window.Products().qryProductsBrowse;
    // The first product above the two protected ones that has a pack code.
    const int product =
        stored("select min(PRODUCT_ID) from PRODUCTS where PRODUCT_ID > 2 and APN is not null")
            .toInt();
    const QString code =
        stored(QStringLiteral("select APN from PRODUCTS where PRODUCT_ID = %1").arg(product));
    ASSERT_EQ(code.size(), 13);
    // First a 13-digit code no product has, then the real code, typed and entered as a scanner
    // sends it.
    for (const QString &typed : {QStringLiteral("2000000000008"), code}) {
        SCOPED_TRACE(typed.toStdString());
        window.SearchEdit()->setFocus();
        window.SearchEdit()->clear();
        QTest::keyClicks(window.SearchEdit(), typed);
        QTest::keyClick(window.SearchEdit(), Qt::Key_Return);
        QCoreApplication::processEvents();
        // For an unknown code, the search bar says so and focus stays in the search box, ready for
        // the next scan.
        if (typed != code) {
            EXPECT_TRUE(window.SearchStatus()->text().contains(
                QLatin1String("No product has the code 2000000000008")))
                << window.SearchStatus()->text().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), window.SearchEdit());
            continue;
        }
        // For a known code, the list is narrowed to that one product and focus moves to the grid.
        ASSERT_TRUE(list.Active());
        EXPECT_EQ(list.RecordCount(), 1);
        EXPECT_EQ(list.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger(), product);
        EXPECT_EQ(QApplication::focusWidget(), window.ListGrid());
    }
}

TEST_F(ProductDialogTest, WindowOpensTheCodeListsOfProducts)
{
    TfrmProducts window(nullptr);
    int rows = -1;
    // Each action must open the settings dialog on its text-lists page; the runner records the
    // grid's row count and closes the dialog as rejected.
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto *settings = dynamic_cast<TfrmSettingsNEW *>(&dialog);
        EXPECT_NE(settings, nullptr);
        if (settings) {
            EXPECT_EQ(settings->ActivePage(), TfrmSettingsNEW::epTextLists);
            rows =
                settings->findChild<QTableView *>(QStringLiteral("CodesGrid"))->model()->rowCount();
        }
        return int(QDialog::Rejected);
    });
    // Each action is paired with the LISTTYPE code of the rows its list must show.
    for (const auto &[action, type] :
         {std::pair{"actWarnings", "W"}, std::pair{"actTheraGroup", "TG"},
          std::pair{"actTheraClass", "TC"}, std::pair{"actLocations", "L"},
          std::pair{"actDrugForms", "PF"}, std::pair{"actManufacturers", "MF"}}) {
        QAction *command = window.Action(QLatin1String(action));
        ASSERT_NE(command, nullptr) << action;
        // Reset each time, so an action that opens no dialog leaves -1 and fails the count check.
        rows = -1;
        command->trigger();
        // The grid must show as many rows as TEXTLISTS holds for that list type.
        EXPECT_EQ(rows, stored(qPrintable(QStringLiteral("select count(*) from TEXTLISTS where "
                                                         "LISTTYPE = '%1'")
                                              .arg(QLatin1String(type))))
                            .toInt())
            << action;
    }
}

} // namespace
