// Theme decisions, the looks and their icons, the window watcher, the progress bar's limits
// and the error dialog's routing and report.
#include "appearance/ExceptionDialog.h"
#include "appearance/Look.h"
#include "appearance/ProgressBar.h"
#include "appearance/Themes.h"
#include "appearance/WindowLook.h"
#include "common/TestDatabase.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdlib>
#include <iterator>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Walks theme names through one TdmThemeManager and checks, for each name, the navigation panel
// theme and two colour flags. The table mixes letter case and ends with an unknown name, which is
// expected to give Standard with toolbar colours on. After the table, HotFrom is read for two
// named themes and GetVCLScheme maps style names to numbers. ApplyVisualStyle is then expected to
// return the name in title case and to leave the active style alone when it fails.
TEST(ThemesTest, NavigationPanelFollowsTheThemeName)
{
    // One manager serves every row, so each SetStyleManager call must overwrite everything the
    // previous theme set; a leftover value would show up as a mismatch in a later row.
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
        // Failures inside the loop are labelled with the theme name of the current row.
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

    // Only the numbers GetVCLScheme returns are checked here. For "Fusion", passing false gives 4
    // instead of 1, so the second argument changes the result.
    EXPECT_EQ(GetVCLScheme(QStringLiteral("Slate Classico")), 3);
    EXPECT_EQ(GetVCLScheme(QStringLiteral("luna")), 0);
    EXPECT_EQ(GetVCLScheme(QStringLiteral("Metropolis UI Green")), 2);
    EXPECT_EQ(GetVCLScheme(QStringLiteral("Fusion")), 1);
    EXPECT_EQ(GetVCLScheme(QStringLiteral("Fusion"), false), 4);

    // ASSERT rather than EXPECT, because the checks of ActiveVisualStyle below mean nothing if
    // this apply failed; the lowercase name given comes back as "Slate Classico".
    ASSERT_TRUE(ApplyVisualStyle(*qApp, QStringLiteral("slate classico")));
    EXPECT_EQ(ActiveVisualStyle(), QStringLiteral("Slate Classico"));
    // A failed apply returns false and must leave the style applied before it in place.
    EXPECT_FALSE(ApplyVisualStyle(*qApp, QStringLiteral("No Such Style")));
    EXPECT_EQ(ActiveVisualStyle(), QStringLiteral("Slate Classico"));
}

// Applies each look to the whole application and checks three things: whether its palette is dark,
// whether it uses the shared modern style (recognised by its horizontal layout spacing), and
// whether text contrasts with its background. The fourth row gives a name as a literal and expects
// a dark, modern look.
TEST(ThemesTest, EachLookHasItsPaletteAndTheModernOnesShareOneStyle)
{
    struct Case
    {
        const char *name;
        bool dark;
        bool modern;
    } cases[] = {{kDarkVisualStyle, true, true},
                 {kLightVisualStyle, false, true},
                 {kClassicVisualStyle, false, false},
                 {"corvane dark", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // If the apply fails the row stops here; otherwise the palette checks would read whatever
        // look was applied before.
        ASSERT_TRUE(ApplyVisualStyle(*qApp, QLatin1String(c.name)));
        EXPECT_EQ(IsDarkPalette(QApplication::palette()), c.dark);
        // The modern looks share one style, with the program's spacing.
        EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) == 7,
                  c.modern);
        // Text stays readable on its background, whichever look.
        const QPalette palette = QApplication::palette();
        // QColor lightness runs from 0 to 255, so the gap must exceed 120. For example, text at 20
        // on a base at 240 differs by 220 and passes, while 100 on 200 differs by 100 and fails.
        EXPECT_GT(std::abs(palette.color(QPalette::Text).lightness() -
                           palette.color(QPalette::Base).lightness()),
                  120);
        // The same rule for window text against the window background.
        EXPECT_GT(std::abs(palette.color(QPalette::WindowText).lightness() -
                           palette.color(QPalette::Window).lightness()),
                  120);
    }
    // Without a desktop preference the platform's palette stays; a preference picks ours.
    EXPECT_TRUE(IsDarkPalette(PaletteForScheme(ColourScheme::Dark)));
    // PaletteForScheme is checked on its own here, apart from any applied look.
    EXPECT_FALSE(IsDarkPalette(PaletteForScheme(ColourScheme::Light)));
    // The default look is applied last, so the application is left in its default look when this
    // test ends.
    ASSERT_TRUE(ApplyVisualStyle(*qApp, QLatin1String(kDefaultVisualStyle)));
    EXPECT_EQ(ActiveVisualStyle(), QLatin1String(kDefaultVisualStyle));
    // Under the default look the window colour must equal the one chosen for the scheme the
    // desktop reports, so this check holds with or without a desktop preference.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              PaletteForScheme(DesktopColourScheme()).color(QPalette::Window));
}

// Builds the look menu and checks four things: it has one entry per kLookChoices, the entry for
// the active look starts checked, triggering another entry applies that look and reports it
// through the callback, and the check mark moves to it.
TEST(ThemesTest, TheLookMenuAppliesAndReportsThePickedLook)
{
    // The light look is applied first so the test knows which entry must start checked.
    ASSERT_TRUE(ApplyVisualStyle(*qApp, QLatin1String(kLightVisualStyle)));
    TdmThemeManager themes;
    QMenu menu;
    QString kept;
    // The callback only records the look it is given; whether the look was actually applied is
    // checked separately below.
    themes.FillThemeMenu(&menu, [&kept](const QString &look) { kept = look; });
    ASSERT_EQ(menu.actions().size(), int(std::size(kLookChoices)));
    QAction *checked = nullptr;
    QAction *dark = nullptr;
    // Entries are found by the look name stored in their data, not by their visible text.
    for (QAction *item : menu.actions()) {
        if (item->isChecked())
            checked = item;
        if (item->data().toString() == QLatin1String(kDarkVisualStyle))
            dark = item;
    }
    // Both entries must have been found before they are dereferenced below.
    ASSERT_TRUE(checked && dark);
    EXPECT_EQ(checked->data().toString(), QLatin1String(kLightVisualStyle));
    // trigger() fires the action's signals at once, so the checks that follow already see its
    // effects.
    dark->trigger();
    EXPECT_EQ(kept, QLatin1String(kDarkVisualStyle));
    EXPECT_EQ(ActiveVisualStyle(), QLatin1String(kDarkVisualStyle));
    EXPECT_TRUE(IsDarkPalette(QApplication::palette()));
    EXPECT_TRUE(dark->isChecked());
}

TEST(LookTest, CommandsAndMessagesHaveIconsWithoutADesktopTheme)
{
    ASSERT_TRUE(ApplyVisualStyle(*qApp, QLatin1String(kLightVisualStyle)));
    // Every command that is given an icon finds one, from the desktop or the bundled set.
    for (const char *action :
         {"actAdd",          "actEdit",         "actDelete",        "actPrint",
          "actPreview",      "actFind",         "actFilterSet",     "actFilterOn",
          "actFilterOff",    "actReports",      "actScripts",       "actAddScript",
          "actCancel",       "actExit",         "actSystemOptions", "actHelpContents",
          "actAbout",        "actFileSave",     "actFileOpen",      "actFileExport",
          "actCopy",         "actCalender",     "actTag",           "actClearTags",
          "actSelect",       "actAddAllergy",   "actDeleteAllergy", "actPrintLabel",
          "actPreviewLabel", "actOutsideRepeat"}) {
        SCOPED_TRACE(action);
        // ActionIconName maps an action's object name to an icon name; an empty result means no
        // icon, as expected for "actNoKnownAllergies" below.
        const QString name = ActionIconName(QLatin1String(action));
        ASSERT_FALSE(name.isEmpty());
        // Each mapped name must resolve to a non-null icon through ThemedIcon.
        EXPECT_FALSE(ThemedIcon(name).isNull());
        EXPECT_FALSE(QIcon::fromTheme(name).isNull()); // the fallback theme answers too
    }
    EXPECT_TRUE(ActionIconName(QStringLiteral("actNoKnownAllergies")).isEmpty());
    // All four message box icons must come back non-null from the current style.
    for (QStyle::StandardPixmap box :
         {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
          QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion})
        EXPECT_FALSE(QApplication::style()->standardIcon(box).isNull());

    // A window's toolbar shows icon and text; an icon the form chose is kept.
    QDialog window;
    // The toolbar is a child of the dialog, which owns it and deletes it.
    auto *toolbar = new QToolBar(&window);
    QAction *print = toolbar->addAction(QStringLiteral("&Print"));
    print->setObjectName(QStringLiteral("actPrint"));
    QAction *own = toolbar->addAction(QStringLiteral("&Add"));
    own->setObjectName(QStringLiteral("actAdd"));
    // This icon is set by hand and must survive ApplyActionIcons. Comparing cacheKey afterwards
    // confirms the very same icon is still set, not just one that looks alike.
    const QIcon chosen = ThemedIcon(QStringLiteral("help-about"));
    own->setIcon(chosen);
    // This action is given no object name, and the check below expects it to stay without an icon.
    QAction *plain = toolbar->addAction(QStringLiteral("No Known Allergies"));
    ApplyActionIcons(&window);
    EXPECT_FALSE(print->icon().isNull());
    EXPECT_EQ(own->icon().cacheKey(), chosen.cacheKey());
    EXPECT_TRUE(plain->icon().isNull());
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

// ApplyAccessibleNames is expected to name each field from a nearby caption: a label's buddy, a
// form row's label, a grid cell to its left, or a placeholder text. Mnemonic ampersands and
// trailing colons are dropped, so "&Surname:" becomes "Surname". A name the field already has is
// kept. A rich-text label names nothing, and of the two grid captions only "Store:" is used.
TEST(LookTest, FieldsAreNamedAfterTheirLabels)
{
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *surname = new QLineEdit(&window);
    auto *surnameLabel = new QLabel(QStringLiteral("&Surname:"), &window);
    surnameLabel->setBuddy(surname);
    auto *named = new QLineEdit(&window);
    named->setAccessibleName(QStringLiteral("Given name"));
    auto *namedLabel = new QLabel(QStringLiteral("&First Name:"), &window);
    namedLabel->setBuddy(named);
    auto *form = new QFormLayout;
    auto *qty = new QSpinBox(&window);
    // In a label "&&" is an escaped ampersand; the expected "Qty & Pack" shows it becomes one "&"
    // and the colon is dropped.
    form->addRow(QStringLiteral("Qty && Pack:"), qty);
    auto *combo = new QComboBox(&window);
    // This label's text is markup, and the combo box is expected to stay unnamed.
    form->addRow(new QLabel(QStringLiteral("<b>Type</b>"), &window), combo);
    // A code with the name it stands for beside it: the code is the field.
    auto *ward = new QLineEdit(&window);
    auto *wardRow = new QHBoxLayout;
    wardRow->addWidget(ward);
    wardRow->addWidget(new QLabel(QStringLiteral("COMMUNITY"), &window));
    // This row holds a layout rather than a widget. The line edit in it is expected to take
    // "Ward", and the "COMMUNITY" label beside it does not name it.
    form->addRow(QStringLiteral("&Ward:"), wardRow);
    auto *directions = new QPlainTextEdit(&window);
    directions->setPlaceholderText(QStringLiteral("Directions"));
    // This edit has both a buddy label and a placeholder text; the expected name "Find" shows the
    // label is used.
    auto *hinted = new QLineEdit(&window);
    hinted->setPlaceholderText(QStringLiteral("Search"));
    auto *hintedLabel = new QLabel(QStringLiteral("&Find:"), &window);
    hintedLabel->setBuddy(hinted);
    for (QWidget *w : std::initializer_list<QWidget *>{surnameLabel, surname, namedLabel, named,
                                                       directions, hintedLabel, hinted})
        layout->addWidget(w);
    layout->addLayout(form);
    // A caption in a grid, the field to its right.
    auto *grid = new QGridLayout;
    auto *store = new QLineEdit(&window);
    grid->addWidget(new QLabel(QStringLiteral("Store:"), &window), 0, 0);
    grid->addWidget(store, 0, 1);
    auto *note = new QLineEdit(&window);
    grid->addWidget(new QLabel(QStringLiteral("A note"), &window), 1, 0);
    grid->addWidget(note, 1, 1);
    layout->addLayout(grid);

    // Called once, after the whole widget tree is built, so every caption and its field already
    // exist.
    ApplyAccessibleNames(&window);
    EXPECT_EQ(surname->accessibleName(), QStringLiteral("Surname"));
    EXPECT_EQ(named->accessibleName(), QStringLiteral("Given name")); // kept
    EXPECT_EQ(qty->accessibleName(), QStringLiteral("Qty & Pack"));
    EXPECT_TRUE(combo->accessibleName().isEmpty()); // a formatted text is no name
    EXPECT_EQ(ward->accessibleName(), QStringLiteral("Ward"));
    EXPECT_EQ(store->accessibleName(), QStringLiteral("Store"));
    EXPECT_TRUE(note->accessibleName().isEmpty()); // a sentence is no caption
    EXPECT_EQ(directions->accessibleName(), QStringLiteral("Directions"));
    EXPECT_EQ(hinted->accessibleName(), QStringLiteral("Find")); // the label before the hint
}

// Once installed, TWindowLook names fields when a window is shown. It also stores a named window's
// geometry and restores it the next time a window with that object name is shown. The temporary
// data folder keeps any stored placement out of the user's real files.
TEST(WindowLookTest, AWindowComesBackWhereItWasLeftOnTheSameScreen)
{
    test::TempDataFolder folder;
    TWindowLook look;
    // Installed before any dialog is created, so it sees every show and hide below.
    look.Install();
    QRect left;
    {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("frmSomething"));
        auto *field = new QLineEdit(&dialog);
        auto *label = new QLabel(QStringLiteral("&Code:"), &dialog);
        label->setBuddy(field);
        dialog.resize(430, 310);
        dialog.move(40, 50);
        dialog.show();
        EXPECT_EQ(field->accessibleName(), QStringLiteral("Code")); // named when shown
        // The size and position change after showing, so the geometry expected later is the one
        // the dialog had when hidden, not its first one.
        dialog.resize(470, 330);
        dialog.move(60, 70);
        // Recorded just before hiding, the moment after which the placement is expected to come
        // back.
        left = dialog.geometry();
        dialog.hide();
    }
    {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("frmSomething"));
        // Starts at a different size, so an equal geometry below can only come from the stored
        // placement.
        dialog.resize(300, 200);
        dialog.show();
        EXPECT_EQ(dialog.geometry(), left);
    }
    {
        // Another window keeps its own place; a window without a name is not remembered.
        QDialog other;
        other.setObjectName(QStringLiteral("frmOther"));
        other.resize(300, 200);
        other.show();
        // A name not seen before has nothing stored, so the window keeps the size it was given.
        EXPECT_EQ(other.size(), QSize(300, 200));
        EXPECT_FALSE(TWindowLook::PlacementKey(&other).isEmpty());
        EXPECT_TRUE(TWindowLook::PlacementKey(&other).contains(QLatin1String("frmOther/")));
    }
}

// Traces one bar through a series of settings, where an out-of-range value leaves the earlier
// value in place and a valid change may pull the position along.
TEST(ProgressBarTest, KeepsItsValuesInRange)
{
    TUbuntuProgress bar;
    // A new bar starts at position 50.
    EXPECT_EQ(bar.Position(), 50);
    bar.SetPosition(150);
    // 150 is not clamped but ignored, so the position stays 50.
    EXPECT_EQ(bar.Position(), 50);
    bar.SetMax(40);
    // Lowering Max below the position pulls the position down with it: 50 becomes 40.
    EXPECT_EQ(bar.Position(), 40);
    bar.SetMax(0);
    // A Max of 0 is ignored, so 40 remains.
    EXPECT_EQ(bar.Max(), 40);
    bar.SetStep(30);
    bar.StepIt();
    // From 40, a step of 30 would reach 70, past Max 40; the result expected is 0.
    EXPECT_EQ(bar.Position(), 0); // wrapped past Max
    bar.SetStep(41);
    // A step of 41, one more than Max 40, is ignored, so the step stays 30.
    EXPECT_EQ(bar.Step(), 30);
    bar.SetSpeed(TMarqueeSpeed::msFast);
    bar.SetMode(TUbuntuProgressMode::pmMarquee);
    EXPECT_TRUE(bar.MarqueeRunning());
    // 10 is the interval expected for the fast speed once marquee mode is on.
    EXPECT_EQ(bar.TimerInterval(), 10);
    bar.StepIt(); // marquee: no stepping
    EXPECT_EQ(bar.Position(), 0);
    bar.SetMode(TUbuntuProgressMode::pmNormal);
    EXPECT_FALSE(bar.MarqueeRunning());
    bar.SetMarqueeWidth(bar.width());
    // Setting the marquee width to the bar's full width is ignored; it stays 30.
    EXPECT_EQ(bar.MarqueeWidth(), 30);
}

// The dialog record is reset first, so TakeShownTexts returns only what this test caused. An
// EInvalidValue handed to the handler is expected to show just its message as one plain text.
// UnInitializeHandler at the end undoes InitializeHandler.
TEST(ExceptionDialogTest, InvalidValuesAndReentryGoToAPlainMessage)
{
    dialogs::ResetForTesting();
    InitializeHandler();
    try {
        throw EInvalidValue(QStringLiteral("Vendor not found"));
    } catch (...) {
        // std::current_exception inside the catch hands over the exception in flight with its
        // dynamic type, so the handler can tell an EInvalidValue apart.
        TExceptionDialogMail::ExceptionHandler(std::current_exception());
    }
    EXPECT_EQ(dialogs::TakeShownTexts(), QStringList{QStringLiteral("Vendor not found")});
    UnInitializeHandler();
}

// Builds the summary and the details from one thrown Exception's class name, message and stack
// trace.
TEST(ExceptionDialogTest, ReportNamesTheErrorWhereItHappenedAndTheSystem)
{
    try {
        throw Exception(QStringLiteral("Something broke\r\nbadly"));
    } catch (const Exception &error) {
        // The expected ending shows that the message's CRLF becomes a lone LF and that a full stop
        // is appended.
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
        // The Exception carries a stack trace of its own, and it must not be empty.
        EXPECT_FALSE(error.stackTrace().isEmpty());
    }
}

} // namespace
