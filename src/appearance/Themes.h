#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QApplication;

namespace corvane {

// The visual styles the program offers, by name, and the one applied at start-up.
inline constexpr const char *kDefaultVisualStyle = "Slate Classico";

// Applies a named visual style to the whole application: "Slate Classico" (the program's own
// slate-blue look) or any style the platform offers. False when the name is unknown; the
// current look then stays.
bool ApplyVisualStyle(QApplication &app, const QString &name);
QString ActiveVisualStyle();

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
