// The workstation state kept between runs.
#include "common/TestDatabase.h"

#include "data/RuntimeData.h"
#include "utils/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::SqlFile;
using corvane::test::TempDataFolder;

namespace {

// Builds the path, under the temporary folder, of the INI file that TRuntimeData reads at
// construction and SaveActiveState writes. The tests seed this file and read it back with
// QSettings directly, so no TRuntimeData call is needed to set it up or check it.
QString settingsFile(const TempDataFolder &folder)
{
    return folder.filePath(QStringLiteral("config/Halvern/Corvane.conf"));
}

TEST(RuntimeDataTest, FreshWorkstationDefaults)
{
    TempDataFolder folder;
    TRuntimeData runtime;
    EXPECT_EQ(runtime.ActiveRole(), QStringLiteral("DEFAULTROLE"));
    EXPECT_EQ(runtime.ActiveModuleForms(), QStringLiteral("0000000000"));
    // With nothing stored, option 2 starts at 2046 and option 4 at 60. Option 4 is the value kept
    // under Environment/ThumbNailSize: the restart test seeds 80 there and reads 80 back through
    // option 4.
    EXPECT_EQ(runtime.GetDesktopOption(2), 2046);
    EXPECT_EQ(runtime.GetDesktopOption(4), 60);
    for (int option : {1, 3, 5, 6})
        EXPECT_EQ(runtime.GetDesktopOption(option), 0) << option;
    // Options are numbered from 1, so 0 is refused with EConvertError rather than given a default.
    EXPECT_THROW(runtime.GetDesktopOption(0), EConvertError);
    EXPECT_DOUBLE_EQ(runtime.UpgradeCheck, -1.0);
    EXPECT_TRUE(runtime.DefaultStoreCode().isEmpty());
    EXPECT_TRUE(runtime.DatabaseName.isEmpty());
    EXPECT_EQ(TRuntimeData::ApplicationDataFolder(),
              folder.filePath(QStringLiteral("data")) + QLatin1Char('/'));
    // Only reading the defaults leaves no settings file on disk.
    EXPECT_FALSE(QFile::exists(settingsFile(folder))); // reading writes nothing
}

TEST(RuntimeDataTest, StateSurvivesARestartWithTheRoleInUpperCase)
{
    TempDataFolder folder;
    {
        // The seeding QSettings lives in its own block, so its destructor writes the values to
        // disk before TRuntimeData opens the same file.
        QSettings seed(settingsFile(folder), QSettings::IniFormat);
        seed.setValue(QStringLiteral("Environment/RoleName"), QStringLiteral("pharmacist"));
        seed.setValue(QStringLiteral("Environment/ThumbNailSize"), 80);
    }
    {
        TRuntimeData runtime;
        EXPECT_EQ(runtime.ActiveRole(), QStringLiteral("PHARMACIST"));
        EXPECT_EQ(runtime.GetDesktopOption(4), 80);
        // The module forms are a ten-digit string. The form of module 2 is its first digit and
        // that of module 8 its third, so after these calls the string reads "1030000000".
        runtime.SetActiveModuleForm(2, 12); // only the first digit survives
        runtime.SetActiveModuleForm(8, 3);
        runtime.SetDesktopOption(1, 4);
        runtime.UpgradeCheck = 46000.5;
        runtime.SaveActiveState();
    }
    // A second instance, built after the first is destroyed, sees only what SaveActiveState put in
    // the file.
    TRuntimeData again;
    EXPECT_EQ(again.GetActiveModuleForm(2), 1);
    EXPECT_EQ(again.GetActiveModuleForm(8), 3);
    EXPECT_EQ(again.ActiveModuleForms(), QStringLiteral("1030000000"));
    EXPECT_EQ(again.GetDesktopOption(1), 4);
    EXPECT_DOUBLE_EQ(again.UpgradeCheck, 46000.5);
    QSettings stored(settingsFile(folder), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Environment/RoleName")).toString(),
              QStringLiteral("PHARMACIST"));
}

TEST(RuntimeDataTest, SavingToAStoreThatCannotBeWrittenRaises)
{
    TempDataFolder folder;
    // A directory sits where the INI file must go, so QSettings cannot write it and
    // SaveActiveState raises Exception.
    QDir(folder.path())
        .mkpath(QStringLiteral("config/Halvern/Corvane.conf")); // a folder where the file must go
    TRuntimeData runtime;
    EXPECT_THROW(runtime.SaveActiveState(), Exception);
}

TEST(RuntimeDataTest, OptionsPostingTimeAndMembers)
{
    TempDataFolder folder;
    TRuntimeData runtime;
    // Dashboard states are bits in desktop option 3. Setting bit 4 twice still gives 4, clearing
    // bit 8 that was never set leaves 4, and clearing bit 4 gives 0.
    runtime.SetDashboardState(4, true);
    runtime.SetDashboardState(4, true);
    EXPECT_EQ(runtime.GetDesktopOption(3), 4);
    runtime.SetDashboardState(8, false);
    EXPECT_EQ(runtime.GetDesktopOption(3), 4);
    runtime.SetDashboardState(4, false);
    EXPECT_EQ(runtime.GetDesktopOption(3), 0);
    // Bit 2 is set in option 2's default value 2046 (binary 11111111110).
    EXPECT_TRUE(runtime.IsDesktopOption(2, 2));

    runtime.ActivePosting = TPostingEvents::peAllPosting;
    EXPECT_FALSE(runtime.IsPostingActive(TPostingEvents::peSalesOrders));
    EXPECT_TRUE(runtime.IsPostingActive(TPostingEvents::pePostingInactive));
    runtime.ActivePosting = TPostingEvents::pePostingInactive;
    EXPECT_FALSE(runtime.IsPostingActive(TPostingEvents::pePostingInactive));

    const QDateTime stamp(QDate(2026, 12, 13), QTime(8, 0));
    // ServerTimeZone starts at 999, which Server2LocalTime treats as no conversion. At 600, the
    // stamp 08:00 is taken as 18:00 UTC, 600 minutes later, and is then shown in the machine's
    // zone.
    EXPECT_EQ(runtime.Server2LocalTime(stamp), stamp); // 999: no conversion
    runtime.ServerTimeZone = 600;
    const QDateTime utc(QDate(2026, 12, 13), QTime(18, 0), QTimeZone::utc());
    EXPECT_EQ(runtime.Server2LocalTime(stamp), utc.toLocalTime());

    // The account prefix is removed and at most five characters are kept. For example, "12BCDEFGH"
    // less "12" leaves "BCDEFGH", which is cut to "BCDEF".
    EXPECT_EQ(TRuntimeData::ExtractMemberID(QStringLiteral("1234A"), QStringLiteral("1234")),
              QStringLiteral("A"));
    EXPECT_EQ(TRuntimeData::ExtractMemberID(QStringLiteral("12BCDEFGH"), QStringLiteral("12")),
              QStringLiteral("BCDEF"));

    // The second argument of SetDefaultStore gives the active modules: with 2, module 2 is active
    // and module 4 is not.
    runtime.SetDefaultStore(QStringLiteral("00"), 2);
    EXPECT_TRUE(runtime.IsModuleActive(2));
    EXPECT_FALSE(runtime.IsModuleActive(4));

    QStringList pick, values;
    // The pick list gets the three price point names, and values gets their positions "0" to "2"
    // in step with it.
    runtime.SetPricePoints(pick, &values, true); // no meta store yet: an empty name list
    EXPECT_EQ(pick, (QStringList{QStringLiteral("Global Default Pricing"), QString(),
                                 QStringLiteral("Cost Price")}));
    EXPECT_EQ(values, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
}

} // namespace
