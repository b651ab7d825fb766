// The product selector as a pharmacist uses it from the keyboard: type the start of a name,
// Enter finds, Enter picks the highlighted product; Escape clears, then cancels.
#include "common/ScreenFixture.h"

#include "data/Query.h"
#include "forms/BaseForms.h"
#include "forms/PickerForms.h"
#include "platform/Dialogs.h"
#include "products/ProductSelector.h"
#include "products/ProductSelectorData.h"
#include "reports/ParameterGrid.h"

#include <QApplication>
#include <QDate>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace corvane;

namespace {

class ProductSelectorTest : public corvane::test::ScreenFixture
{
protected:
    ProductSelectorTest()
        : ScreenFixture("")
    {}

    // Store 00, neither preferred filter nor generic order.
    static TProductRequest storeRequest()
    {
        TProductRequest request;
        request.Store = QStringLiteral("00");
        request.Options = 4;
        return request;
    }

    void type(TfrmProductSelector &form, int column, const QString &text)
    {
        form.UserValues()->item(0, column)->setText(text);
    }

    QStringList names(TfrmProductSelector &form)
    {
        QStringList result;
        TDataSet &data = form.DataModule().qryProds;
        for (data.First(); !data.Eof(); data.Next())
            result << data.FieldByName(form.BrandOrder() ? QStringLiteral("BRAND")
                                                         : QStringLiteral("GENERIC"))
                          .AsString();
        return result;
    }
};

TEST_F(ProductSelectorTest, TypeFindAndPickTheHighlightedProduct)
{
    TProductRequest request;
    request.Store = QStringLiteral("00");
    request.Options = 4; // neither preferred filter nor generic order
    TfrmProductSelector form(request, main.DataConnector());
    form.show();
    ASSERT_TRUE(form.BrandOrder());
    EXPECT_EQ(form.focusWidget(), form.UserValues());

    type(form, TdmProductSelector::uvName, QStringLiteral("amox"));
    EXPECT_EQ(form.UserValues()->item(0, TdmProductSelector::uvName)->text(),
              QStringLiteral("AMOX")); // typed text is upper case
    QTest::keyClick(&form, Qt::Key_Return);
    const QStringList found = names(form);
    ASSERT_FALSE(found.isEmpty());
    for (const QString &name : found)
        EXPECT_TRUE(name.startsWith(QLatin1String("AMOX"))) << name.toStdString();
    EXPECT_EQ(form.focusWidget(), form.ResultGrid());
    if (const QByteArray shot = qgetenv("CORVANE_SHOT"); !shot.isEmpty())
        form.grab().save(QString::fromLocal8Bit(shot));

    // The second row highlighted is the one picked.
    QTest::keyClick(form.ResultGrid(), Qt::Key_Down);
    const int row = form.ResultGrid()->currentIndex().row();
    TZQuery &data = form.DataModule().qryProds;
    data.SetRecNo(row + 1);
    const int expected = data.FieldByName(QStringLiteral("PRODUCT_ID")).AsInteger();
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    TProductRequest chosen = request;
    GatherProductRequest(data, chosen, QString());
    EXPECT_EQ(chosen.ProductID, expected);
}

// The vendor row looks vendors up by name (F4) and takes the chosen vendor's code.
TEST_F(ProductSelectorTest, VendorRowLooksVendorsUp)
{
    TfrmProductSelector form(storeRequest(), main.DataConnector());
    form.show();
    TParameterGrid *grid = form.gParamGrid();
    const int vendorRow = 2;
    ASSERT_TRUE(grid->item(vendorRow, 0)->text().contains(QStringLiteral("Vendor")));
    QStringList captions;
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &list = dynamic_cast<TfrmPickerModuleTBX &>(dialog);
        captions << list.windowTitle();
        return list.ActiveDataSet()->Locate(QStringLiteral("SUPP_NAME"),
                                            {QStringLiteral("SIGMA HEALTHCARE")})
                   ? int(QDialog::Accepted)
                   : int(QDialog::Rejected);
    });
    // Space on the label takes the row's own value; F4 looks it up.
    grid->setFocus();
    grid->setCurrentCell(vendorRow, 0);
    ASSERT_TRUE(grid->IsUseAllValuesSet(vendorRow));
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_FALSE(grid->IsUseAllValuesSet(vendorRow));
    QTest::keyClick(grid, Qt::Key_F4);
    SetModalRunnerForTesting({});
    EXPECT_EQ(captions, QStringList{QStringLiteral("Vendors")});
    EXPECT_EQ(grid->GetParameterValue(vendorRow), QStringLiteral("SIG01"));
    EXPECT_FALSE(grid->IsUseAllValuesSet(vendorRow));
}

TEST_F(ProductSelectorTest, IdOrderEscapeAndNothingFound)
{
    const TProductRequest request = storeRequest();
    TfrmProductSelector form(request, main.DataConnector());
    form.show();
    const QString id = stored("select PRODUCT_ID from PRODUCTPICKERBYSTORE where STORE_ID = '00' "
                              "order by PRODUCT_ID limit 1 offset 3");
    type(form, TdmProductSelector::uvForm, QStringLiteral("NO SUCH FORM"));
    type(form, TdmProductSelector::uvProductID, id); // the ID alone decides
    form.Find();
    ASSERT_EQ(form.DataModule().qryProds.RecordCount(), 1);
    EXPECT_EQ(form.DataModule().qryProds.FieldByName(QStringLiteral("PRODUCT_ID")).AsString(), id);

    // Escape with a list clears the search; with none it cancels.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.DataModule().qryProds.Active());
    EXPECT_TRUE(form.UserValues()->item(0, TdmProductSelector::uvProductID)->text().isEmpty());

    // Ctrl+O lists by generic name.
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_FALSE(form.BrandOrder());
    type(form, TdmProductSelector::uvName, QStringLiteral("AMOX"));
    form.Find();
    for (const QString &name : names(form))
        EXPECT_TRUE(name.startsWith(QLatin1String("AMOX"))) << name.toStdString();

    type(form, TdmProductSelector::uvName, QStringLiteral("ZZZNOTHING"));
    form.Find();
    EXPECT_EQ(dialogs::TakeShownTexts().value(0), QStringLiteral("No matching products found"));
    EXPECT_FALSE(form.DataModule().qryProds.Active());

    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    EXPECT_FALSE(form.isVisible());
}

// A pack's code scanned where the name goes, as a scanner types it and ends it with Enter: a
// code of no product and an expired pack are said and the selector waits for the next scan;
// the pack's code picks its product at once, with what its 2D code says of the pack.
TEST_F(ProductSelectorTest, AScannedCodePicksItsProduct)
{
    TProductRequest request;
    request.Store = QStringLiteral("00");
    request.Options = 4;
    TfrmProductSelector form(request, main.DataConnector());
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const QString product = stored("select min(PRODUCT_ID) from PRODUCTPICKERBYSTORE where "
                                   "STORE_ID = '00' and PRODUCT_ID > 2");
    const QString code =
        stored(QStringLiteral("select APN from PRODUCTS where PRODUCT_ID = %1").arg(product));
    const auto scan = [&](const QString &typed) {
        form.UserValues()->setFocus();
        form.UserValues()->setCurrentCell(0, TdmProductSelector::uvName);
        for (const QChar c : typed)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    const std::pair<QString, const char *> refused[] = {
        {QStringLiteral("2000000000008"), "No product has the code 2000000000008"},
        {QStringLiteral("(01)0") + code + QStringLiteral("(17)200131(10)OLD1"), "expired on"},
    };
    for (const auto &[typed, said] : refused) {
        SCOPED_TRACE(typed.toStdString());
        scan(typed);
        const QStringList shown = dialogs::TakeShownTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(QLatin1String(said))) << shown.first().toStdString();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.focusWidget(), form.UserValues());
        EXPECT_TRUE(form.UserValues()->item(0, TdmProductSelector::uvName)->text().isEmpty());
    }
    const QString future = QDate::currentDate().addYears(2).toString(QStringLiteral("yyMMdd"));
    scan(QStringLiteral("(01)0") + code + QStringLiteral("(17)") + future +
         QStringLiteral("(10)LOT7"));
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_EQ(form.DataModule().qryProds.FieldByName(QStringLiteral("PRODUCT_ID")).AsString(),
              product);
    ASSERT_NE(form.ScannedPack(), nullptr);
    EXPECT_EQ(form.ScannedPack()->batch, QStringLiteral("LOT7"));
    EXPECT_TRUE(dialogs::TakeShownTexts().isEmpty());
}

// With a client the list shows the client's price for one pack; without one it stays empty.
TEST_F(ProductSelectorTest, ClientPriceColumn)
{
    for (const bool withClient : {false, true}) {
        TProductRequest request;
        request.Store = QStringLiteral("00");
        request.Options = 4;
        if (withClient)
            request.ClientID = QStringLiteral("1001A");
        TfrmProductSelector form(request, main.DataConnector());
        form.show();
        type(form, TdmProductSelector::uvName, QStringLiteral("A"));
        form.Find();
        TZQuery &data = form.DataModule().qryProds;
        ASSERT_GT(data.RecordCount(), 0);
        EXPECT_EQ(data.FieldByName(QStringLiteral("PACKPRICE")).IsNull(), !withClient);
        // John Smith is allergic to amoxicillin: its products are marked for him only.
        ASSERT_TRUE(data.Locate(QStringLiteral("BRAND"), {QStringLiteral("AUGMENTIN DUO")}));
        EXPECT_EQ(data.FieldByName(QStringLiteral("ALLERGY")).AsString(),
                  withClient ? QStringLiteral("ALLERGY") : QString());
        ASSERT_TRUE(data.Locate(QStringLiteral("BRAND"), {QStringLiteral("ATACAND")}));
        EXPECT_EQ(data.FieldByName(QStringLiteral("ALLERGY")).AsString(), QString());
    }
}

} // namespace
