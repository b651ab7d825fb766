#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>

class QApplication;
class QMenu;
class QPalette;

namespace corvane {

// The visual styles the program offers, by name, and the one applied at start-up. "Corvane"
// is the Fusion style in a light or dark palette as the desktop prefers; "Corvane Light" and
// "Corvane Dark" fix the choice; "Slate Classico" is the program's first, slate-blue look.
inline constexpr const char *kDefaultVisualStyle = "Corvane";
inline constexpr const char *kLightVisualStyle = "Corvane Light";
inline constexpr const char *kDarkVisualStyle = "Corvane Dark";
inline constexpr const char *kClassicVisualStyle = "Slate Classico";

// Applies a named visual style to the whole application: one of the names above or any style
// the platform offers. False when the name is unknown; the current look then stays.
bool ApplyVisualStyle(QApplication &app, const QString &name);
QString ActiveVisualStyle();

// The desktop's preference between light and dark, as the freedesktop settings portal tells
// it ("color-scheme" of "org.freedesktop.appearance"); NoPreference without a portal.
enum class ColourScheme { NoPreference, Dark, Light };
ColourScheme DesktopColourScheme();
// The palette "Corvane" takes for a preference: without one, the platform's own palette.
QPalette PaletteForScheme(ColourScheme scheme);
QPalette LightPalette();
QPalette DarkPalette();
bool IsDarkPalette(const QPalette &palette);

// The looks a user picks from, as menu captions with their style names, in menu order.
struct TLookChoice
{
    const char *caption;
    const char *styleName;
};
inline constexpr TLookChoice kLookChoices[] = {{"Follow the &Desktop", kDefaultVisualStyle},
                                               {"&Light", kLightVisualStyle},
                                               {"&Dark", kDarkVisualStyle},
                                               {"&Slate Classico", kClassicVisualStyle}};

enum class NavPaneTheme { Unchanged, Standard, XPBlue, XPSilver };

// "RRGGBB" hexadecimal text to a colour.
QColor HexToTColor(const QString &hex);
// A colour written as $BBGGRR.
QColor BgrColor(unsigned bgr);
// Colour scheme of the toolbar theme that matches a visual style.
int GetVCLScheme(const QString &styleName, bool themesActive = true);

// Keeps toolbars, menus and navigation panels looking like the active visual style.
class TdmThemeManager : public QObject
{
    Q_OBJECT

public:
    explicit TdmThemeManager(QObject *parent = nullptr);
    ~TdmThemeManager() override;
    static TdmThemeManager *Instance();

    // Applies the workstation's theme, or keeps the current style when none is named.
    void LoadThemes(const QString &desktopTheme);
    // Tunes the navigation panels for a theme name.
    void SetStyleManager(const QString &themeName);
    // Fills a menu with the looks to pick from, the active one checked. Picking one applies it
    // and tells chosen its name, so the workstation can keep it.
    void FillThemeMenu(QMenu *menu, const std::function<void(const QString &)> &chosen);
    // A colour of the current toolbar theme by its view-colour number (8192 window, 8193
    // gradient start, 65536 gradient end; others fall back to the window colour).
    QColor GetThemeColour(int colourID) const;

    QString ToolbarTheme() const { return m_toolbarTheme; }
    NavPaneTheme NavTheme() const { return m_navTheme; }
    bool HotColoursSet() const { return m_hotSet; }
    QColor HotFrom() const { return m_hotFrom; }
    QColor HotTo() const { return m_hotTo; }
    bool UsesToolbarColours() const { return m_toolbarColours; }

signals:
    void themeChanged();

private:
    QString m_toolbarTheme = QStringLiteral("Default");
    NavPaneTheme m_navTheme = NavPaneTheme::XPBlue;
    bool m_hotSet = false;
    QColor m_hotFrom, m_hotTo;
    bool m_toolbarColours = false;
};

} // namespace corvane
