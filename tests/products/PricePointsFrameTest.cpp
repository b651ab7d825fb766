// The price point frame keeps prices and markups in step as the user types.
#include "common/ScreenFixture.h"

#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "forms/DBControls.h"
#include "inventory/PricePoints.h"
#include "platform/Dialogs.h"
#include "products/PricePointsFrame.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::money;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// Product 1's holding: cost 10.00, markups 50, 40 and 30 with point 4 fixed at 9.00.
class PricePointsFrameTest : public corvane::test::ScreenFixture
{
protected:
    PricePointsFrameTest()
        : ScreenFixture("UPDATE STOREHOLDING SET COSTOFGOODS = 10, MARKUP_1 = 50, "
                        "MARKUP_2 = 40, MARKUP_3 = 30, MARKUP_4 = NULL, PRICEOUT_1 = 15, "
                        "PRICEOUT_2 = 14, PRICEOUT_3 = 13, PRICEOUT_4 = 9, MARKUPPOINT1 = 0 "
                        "WHERE PRODUCT_ID = 1")
    {
        record.SetSQL(QStringLiteral("select * from INVENTORY_SINGLESTORE where PRODUCT_ID = 1"));
        record.Open();
        // The frame reads the price point names when it is made, after the connection.
        frame = std::make_unique<TframePricePoints>();
        frame->Initialise(&record, &engine, true);
    }

    TField &field(const QString &name) { return record.FieldByName(name); }
    Currency price(int n) { return field(TPricePoints::PricePointFieldName(n)).AsCurrency(); }
    QVariant markup(int n) { return field(TPricePoints::MarkupFieldName(n)).Value(); }
    void type(const QString &name, const char *text)
    {
        record.Edit();
        field(name).SetText(QLatin1String(text));
    }

    TZQuery record{main.Connection()};
    TPricePoints engine{record};
    std::unique_ptr<TframePricePoints> frame;
};

TEST_F(PricePointsFrameTest, CaptionsBoxesAndTypedPricesAndMarkups)
{
    EXPECT_EQ(frame->MarkupLabel(1)->text(), QStringLiteral("Retail (On Cost)"));
    EXPECT_EQ(frame->MarkupLabel(4)->text(), QStringLiteral("Staff (On Cost)"));
    EXPECT_FALSE(frame->FixedBox(1)->isChecked());
    EXPECT_TRUE(frame->FixedBox(4)->isChecked());
    EXPECT_FALSE(frame->MarkupEdit(4)->isEnabled());
    EXPECT_EQ(record.State(), TDataSetState::dsBrowse); // showing the boxes is no edit

    type(QStringLiteral("MARKUP_2"), "33.333");
    EXPECT_EQ(price(2), money("13.33"));
    type(QStringLiteral("PRICEOUT_3"), "12.5");
    EXPECT_DOUBLE_EQ(markup(3).toDouble(), 25.0);
    // Sell prices show as money, with two decimals.
    auto *shown = frame->findChild<QLineEdit *>(QStringLiteral("PRICEOUT_3"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("12.50"));
    // A typed price on a fixed point keeps it fixed.
    type(QStringLiteral("PRICEOUT_4"), "11");
    EXPECT_TRUE(markup(4).isNull());

    // Clearing a box gives the point the markup its price implies; checking it fixes it.
    frame->FixedBox(4)->click();
    EXPECT_DOUBLE_EQ(markup(4).toDouble(), 10.0);
    EXPECT_TRUE(frame->MarkupEdit(4)->isEnabled());
    frame->FixedBox(1)->click();
    EXPECT_TRUE(markup(1).isNull());
    EXPECT_FALSE(frame->MarkupEdit(1)->isEnabled());
}

TEST_F(PricePointsFrameTest, OnPointOneANewPointOnePriceCarriesToThePointsThatAreNotFixed)
{
    record.Edit();
    field(QStringLiteral("MARKUPPOINT1")).SetValue(1);
    EXPECT_EQ(frame->MarkupLabel(2)->text(), QStringLiteral("Concession (On PP 1)"));
    type(QStringLiteral("PRICEOUT_1"), "20");
    EXPECT_DOUBLE_EQ(markup(1).toDouble(), 100.0);
    EXPECT_EQ(price(2), money("28.00"));
    EXPECT_EQ(price(3), money("26.00"));
    EXPECT_EQ(price(4), money("9.00")); // fixed
    // A new markup on point 1 does not carry.
    type(QStringLiteral("MARKUP_1"), "0");
    EXPECT_EQ(price(1), money("10.00"));
    EXPECT_EQ(price(2), money("28.00"));
    // Markups back on cost: the captions follow.
    field(QStringLiteral("MARKUPPOINT1")).SetValue(0);
    EXPECT_EQ(frame->MarkupLabel(2)->text(), QStringLiteral("Concession (On Cost)"));
}

} // namespace
