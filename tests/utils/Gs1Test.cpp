// Codes scanned from packs: product numbers with their check digits and GS1 element strings.
#include "utils/Gs1.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

TEST(Gs1, CheckDigits)
{
    // The GS1 mod-10 digit: from the right, the body's digits are weighted 3, 1, 3, … For
    // 400638133393 the sum is 89, so the digit is 10 − 9 = 1.
    EXPECT_EQ(Gs1CheckDigit(QStringLiteral("400638133393")), 1); // 4006381333931
    EXPECT_EQ(Gs1CheckDigit(QStringLiteral("03600029145")), 2);  // UPC-A 036000291452
    // A non-digit in the body gives -1, not a digit.
    EXPECT_EQ(Gs1CheckDigit(QStringLiteral("12A")), -1);
}

TEST(Gs1, ScannedCodes)
{
    // ASCII group separator: it ends the variable-length batch field (10) so that the serial field
    // (21) can follow.
    const QChar gs(0x1d);
    struct Case
    {
        QString scanned;
        TScannedPack::Kind kind;
        const char *ean13;
        const char *batch;
        QDate expiry;
    };
    // A 12-digit UPC-A gains a leading zero, and a 14-digit code with indicator 0 loses it, so
    // both come back as 13 digits. In (17)270200 the day 00 stands for the month's last day,
    // giving 28 February 2027. The "]d2" prefix is removed before reading. Month 13 makes the
    // expiry invalid, giving BadCheck. Five digits or letters give Unknown.
    const Case cases[] = {
        {QStringLiteral("4006381333931"), TScannedPack::Gtin, "4006381333931", "", {}},
        {QStringLiteral("4006381333932"), TScannedPack::BadCheck, "", "", {}},
        {QStringLiteral("036000291452"), TScannedPack::Gtin, "0036000291452", "", {}},
        {QStringLiteral("04006381333931"), TScannedPack::Gtin, "4006381333931", "", {}},
        // A case code: indicator 1 names an outer pack, not the product's own code.
        {QStringLiteral("14006381333938"), TScannedPack::Gtin, "", "", {}},
        {QStringLiteral("0104006381333931") + QStringLiteral("17261231") +
             QStringLiteral("10AB12") + gs + QStringLiteral("21XYZ"),
         TScannedPack::ElementString, "4006381333931", "AB12", QDate(2026, 12, 31)},
        {QStringLiteral("(01)04006381333931(17)270200(10)LOT-7(21)S1"), TScannedPack::ElementString,
         "4006381333931", "LOT-7", QDate(2027, 2, 28)},
        {QStringLiteral("]d20104006381333931172612311099"), TScannedPack::ElementString,
         "4006381333931", "99", QDate(2026, 12, 31)},
        {QStringLiteral("0104006381333932"), TScannedPack::BadCheck, "", "", {}},
        {QStringLiteral("0104006381333931171313011"), TScannedPack::BadCheck, "", "", {}},
        {QStringLiteral("AMOXIL"), TScannedPack::Unknown, "", "", {}},
        {QStringLiteral("12345"), TScannedPack::Unknown, "", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scanned.toStdString());
        // All four fields are compared in every case, so fields that don't apply must be left
        // empty, not filled with part of the scan.
        const TScannedPack pack = ReadScannedPack(c.scanned);
        EXPECT_EQ(pack.kind, c.kind);
        EXPECT_EQ(pack.ean13, QString::fromLatin1(c.ean13));
        EXPECT_EQ(pack.batch, QString::fromLatin1(c.batch));
        EXPECT_EQ(pack.expiry, c.expiry);
        // Only BadCheck results must explain themselves; the problem text of other kinds is not
        // checked.
        if (c.kind == TScannedPack::BadCheck) {
            EXPECT_FALSE(pack.problem.isEmpty());
        }
    }
}

TEST(Gs1, ScriptLabelCodes)
{
    // The label is "RX", the store code, "-" and the script number with no padding.
    EXPECT_EQ(ScriptLabelCode(QStringLiteral("00"), 1234), QStringLiteral("RX00-1234"));
    QString store;
    qint64 script = 0;
    EXPECT_TRUE(ReadScriptLabelCode(QStringLiteral("RX00-1234"), &store, &script));
    EXPECT_EQ(store, QStringLiteral("00"));
    EXPECT_EQ(script, 1234);
    // Reading accepts lower case and removes a leading "]C1", so a scanner's prefix doesn't
    // matter.
    EXPECT_TRUE(ReadScriptLabelCode(QStringLiteral("]C1rx07-5"), &store, &script));
    EXPECT_EQ(script, 5);
    // Refused: an empty or non-digit number, a missing store code, a number of 0, a space in the
    // store code, and codes of other kinds.
    for (const char *other :
         {"RX00-", "RX00-12A", "RX-12", "4006381333931", "RX00-0", "RX0 0-1", "AMOXIL"})
        EXPECT_FALSE(ReadScriptLabelCode(QString::fromLatin1(other), &store, &script)) << other;
    // Never a pack's code.
    EXPECT_EQ(ReadScannedPack(ScriptLabelCode(QStringLiteral("00"), 1234)).kind,
              TScannedPack::Unknown);
}

} // namespace
