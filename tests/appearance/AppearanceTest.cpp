// Theme decisions, the progress bar's limits and the error dialog's routing and report.
#include "appearance/ExceptionDialog.h"
#include "appearance/ProgressBar.h"
#include "appearance/Themes.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

TEST(ThemesTest, NavigationPanelFollowsTheThemeName)
{
    TdmThemeManager themes;
    struct Case
    {
        const char *theme;
        NavPaneTheme nav;
        bool hot;
        bool toolbar;
    } cases[] = {{"Default", NavPaneTheme::Standard, false, false},
                 {"slate classico", NavPaneTheme::Standard, true, true},
                 {"Office2003", NavPaneTheme::XPBlue, false, false},
                 {"OfficeXP", NavPaneTheme::XPBlue, true, true},
                 {"Eos", NavPaneTheme::XPSilver, false, true},
                 {"Nexos2", NavPaneTheme::Unchanged, true, true},
                 {"Something Else", NavPaneTheme::Standard, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme);
        themes.SetStyleManager(QLatin1String(c.theme));
        EXPECT_EQ(themes.NavTheme(), c.nav);
        EXPECT_EQ(themes.HotColoursSet(), c.hot);
        EXPECT_EQ(themes.UsesToolbarColours(), c.toolbar);
    }
    themes.SetStyleManager(QStringLiteral("Nexos2"));
    EXPECT_EQ(themes.HotFrom(), QColor(0xA3, 0xC8, 0x2A));
    themes.SetStyleManager(QStringLiteral("Silver"));
    EXPECT_EQ(themes.HotFrom(), QColor(0x80, 0xA0, 0xF3)); // $F3A080 is blue-green-red

    EXPECT_EQ(GetVCLScheme(QStringLiteral("Slate Classico")), 3);
    EXPECT_EQ(GetVCLScheme(QStringLiteral("luna")), 0);
    EXPECT_EQ(GetVCLScheme(QStringLiteral("Metropolis UI Green")), 2);
    EXPECT_EQ(GetVCLScheme(QStringLiteral("Fusion")), 1);
    EXPECT_EQ(GetVCLScheme(QStringLiteral("Fusion"), false), 4);

    ASSERT_TRUE(ApplyVisualStyle(*qApp, QLatin1String(kDefaultVisualStyle)));
    EXPECT_EQ(ActiveVisualStyle(), QStringLiteral("Slate Classico"));
    EXPECT_FALSE(ApplyVisualStyle(*qApp, QStringLiteral("No Such Style")));
    EXPECT_EQ(ActiveVisualStyle(), QStringLiteral("Slate Classico"));
}

TEST(ProgressBarTest, KeepsItsValuesInRange)
{
    TUbuntuProgress bar;
    EXPECT_EQ(bar.Position(), 50);
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 50);
    bar.SetMax(40);
    EXPECT_EQ(bar.Position(), 40);
    bar.SetMax(0);
    EXPECT_EQ(bar.Max(), 40);
    bar.SetStep(30);
    bar.StepIt();
    EXPECT_EQ(bar.Position(), 0); // wrapped past Max
    bar.SetStep(41);
    EXPECT_EQ(bar.Step(), 30);
    bar.SetSpeed(TMarqueeSpeed::msFast);
    bar.SetMode(TUbuntuProgressMode::pmMarquee);
    EXPECT_TRUE(bar.MarqueeRunning());
    EXPECT_EQ(bar.TimerInterval(), 10);
    bar.StepIt(); // marquee: no stepping
    EXPECT_EQ(bar.Position(), 0);
    bar.SetMode(TUbuntuProgressMode::pmNormal);
    EXPECT_FALSE(bar.MarqueeRunning());
    bar.SetMarqueeWidth(bar.width());
    EXPECT_EQ(bar.MarqueeWidth(), 30);
}

TEST(ExceptionDialogTest, InvalidValuesAndReentryGoToAPlainMessage)
{
    dialogs::ResetForTesting();
    InitializeHandler();
    try {
        throw EInvalidValue(QStringLiteral("Vendor not found"));
    } catch (...) {
        TExceptionDialogMail::ExceptionHandler(std::current_exception());
    }
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList{QStringLiteral("Vendor not found")});
    UnInitializeHandler();
}

TEST(ExceptionDialogTest, ReportNamesTheErrorWhereItHappenedAndTheSystem)
{
    try {
        throw Exception(QStringLiteral("Something broke\r\nbadly"));
    } catch (const Exception &error) {
        const QString summary = TExceptionDialogMail::SummaryText(error.message());
        EXPECT_TRUE(summary.startsWith(
            QLatin1String("There was an error during the execution of this program.")));
        EXPECT_TRUE(summary.endsWith(QLatin1String("Something broke\nbadly.")));
        const QString details = TExceptionDialogMail::DetailsText(
            QLatin1String(error.className()), error.message(), error.stackTrace());
        for (const char *part :
             {"Exception class: Exception", "Exception message: Something broke", "Stack list",
              "System   :", "Qt       :", "Active Controls hierarchy:"})
            EXPECT_TRUE(details.contains(QLatin1String(part))) << part;
        EXPECT_FALSE(error.stackTrace().isEmpty());
    }
}

} // namespace
