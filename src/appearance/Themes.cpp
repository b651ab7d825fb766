/*
 * Picks and applies the program's looks: a slate palette with its own style sheet, light and dark
 * palettes built from colour tables, the desktop's preferred scheme read over the freedesktop
 * settings portal, or any style Qt's style factory knows. ApplyVisualStyle is the one place that
 * changes style, palette and sheet together. It records the result in g_activeStyle, which the
 * portal watcher, the theme manager and the look menu all read back. TdmThemeManager turns a theme
 * name into nav-pane and hot-track colour settings and announces them with themeChanged.
 * FillThemeMenu builds a checkable menu whose choices go through both steps.
 */
#include "appearance/Themes.h"

#include "appearance/Look.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <utility>

#ifdef CORVANE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace corvane {

namespace {

// Set by the newest TdmThemeManager and cleared by its destructor, so Instance() may return null.
TdmThemeManager *g_themeManager = nullptr;
// Holds the canonical spelling of the applied look (the constant or the style factory's key), not
// the caller's casing; empty until ApplyVisualStyle succeeds.
QString g_activeStyle;

// The palette the platform gave before the program set one of its own.
const QPalette &platformPalette()
{
    // Captured once, on the first call; that call must come before the program sets a palette, or
    // the captured one is the program's own.
    static const QPalette palette = QGuiApplication::palette();
    return palette;
}

#ifdef CORVANE_HAVE_DBUS
const char *const kPortalService = "org.freedesktop.portal.Desktop";
const char *const kPortalPath = "/org/freedesktop/portal/desktop";
const char *const kPortalSettings = "org.freedesktop.portal.Settings";

// The portal wraps the value in one or two D-Bus variants, by version.
QVariant unwrapped(QVariant value)
{
    // Loops rather than unwrapping once, so any depth ends at the inner value.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

ColourScheme schemeOf(const QVariant &value)
{
    bool ok = false;
    const uint scheme = unwrapped(value).toUInt(&ok);
    if (!ok)
        return ColourScheme::NoPreference;
    // 1 means dark and 2 light; 0, any other number or a non-number gives NoPreference.
    return scheme == 1   ? ColourScheme::Dark
           : scheme == 2 ? ColourScheme::Light
                         : ColourScheme::NoPreference;
}

// Follows a change of the desktop's preference while "Corvane" is the active look.
class PortalWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        // Ignores other settings, and ignores the change while a fixed light or dark look or
        // another style is active, so a chosen look is never overridden.
        if (group != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme") ||
            g_activeStyle != QLatin1String(kDefaultVisualStyle))
            return;
        // Does nothing when the application is not a QApplication.
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
            app->setPalette(PaletteForScheme(schemeOf(value.variant())));
            // Style sheets that name palette colours take the new ones.
            const QString sheet = app->styleSheet();
            app->setStyleSheet(QString());
            app->setStyleSheet(sheet);
        }
    }
};

void watchPortal()
{
    // Static so the watcher is created and connected at most once per run; it is parented to the
    // application, which deletes it.
    static PortalWatcher *watcher = nullptr;
    if (watcher)
        return;
    watcher = new PortalWatcher(QCoreApplication::instance());
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the watcher exists but never receives a change.
    if (bus.isConnected())
        bus.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                    QLatin1String(kPortalSettings), QStringLiteral("SettingChanged"), watcher,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
}
#endif

// The modern look: palette colours only, so light and dark both read well.
const char *const kCorvaneStyleSheet = R"(
QLabel[role="header"] { color: palette(highlighted-text); background: palette(highlight);
                        font-weight: bold; padding: 6px 10px; }
QLabel[role="divider"] { font-weight: bold; padding: 4px 8px; background: palette(button);
                         border-bottom: 1px solid palette(mid); }
QPushButton[role="shortcut"] { text-align: left; padding: 6px 12px; border: 1px solid transparent;
                               background: transparent; }
QPushButton[role="shortcut"]:hover { background: palette(midlight); border-color: palette(mid);
                                     border-radius: 3px; }
)";

// The program's own look: slate blue-grey chrome, white working areas, calm blue selection.
QPalette slatePalette()
{
    QPalette p;
    const QColor window(0xE6, 0xEA, 0xEF), base(0xFF, 0xFF, 0xFF), text(0x1D, 0x27, 0x33);
    const QColor button(0xDC, 0xE2, 0xE9), highlight(0x3F, 0x61, 0x8A), mid(0xA8, 0xB4, 0xC2);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0xF1, 0xF4, 0xF8));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFB, 0xE6));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, highlight);
    p.setColor(QPalette::Light, QColor(0xF7, 0xF9, 0xFB));
    p.setColor(QPalette::Midlight, QColor(0xCF, 0xD7, 0xE0));
    p.setColor(QPalette::Mid, mid);
    p.setColor(QPalette::Dark, QColor(0x6B, 0x7B, 0x8E));
    p.setColor(QPalette::Shadow, QColor(0x36, 0x42, 0x50));
    p.setColor(QPalette::PlaceholderText, QColor(0x7A, 0x86, 0x94));
    // Disabled text of all three kinds shares one grey, and a disabled field's background takes
    // the window colour so it blends with the chrome around it.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x8E, 0x99, 0xA6));
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    return p;
}

// Uses fixed colours rather than palette roles, matching slatePalette, with which ApplyVisualStyle
// pairs it.
const char *const kSlateStyleSheet = R"(
QMainWindow, QDialog { background: #E6EAEF; }
QToolTip { border: 1px solid #A8B4C2; padding: 3px; }
QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F4F6F9, stop:1 #DCE2E9);
           border-bottom: 1px solid #B7C2CE; }
QMenuBar::item { padding: 4px 10px; background: transparent; }
QMenuBar::item:selected { background: #F7E2CD; border: 1px solid #E0B48A; border-radius: 2px; }
QMenu { background: #FBFCFD; border: 1px solid #A8B4C2; }
QMenu::item { padding: 5px 24px 5px 22px; }
QMenu::item:selected { background: #F7E2CD; color: #1D2733; }
QMenu::item:disabled { color: #9AA5B1; }
QMenu::separator { height: 1px; background: #D3DAE2; margin: 3px 6px; }
QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F4F6F9, stop:1 #D8DFE7);
           border: none; border-bottom: 1px solid #B7C2CE; spacing: 2px; padding: 2px; }
QToolButton { padding: 4px 6px; border: 1px solid transparent; border-radius: 3px; }
QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F7E2CD, stop:1 #F3C8A0);
                    border-color: #E0B48A; }
QToolButton:pressed, QToolButton:checked { background: #F0B888; border-color: #C98F5B; }
QToolButton:disabled { color: #9AA5B1; }
QLabel[role="header"] { color: white; font-weight: bold; font-size: 11pt; padding: 6px 10px;
                        background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #55708F, stop:1 #3B516B); }
QLabel[role="divider"] { color: #2D3B4B; font-weight: bold; padding: 4px 8px;
                         background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #E9EDF2, stop:1 #CCD5DF);
                         border-top: 1px solid #F7F9FB; border-bottom: 1px solid #AEB9C6; }
QPushButton[role="shortcut"] { text-align: left; padding: 7px 12px; border: 1px solid transparent;
                               background: transparent; color: #1D2733; }
QPushButton[role="shortcut"]:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F7E2CD, stop:1 #F3C8A0);
                                     border-color: #E0B48A; border-radius: 3px; }
QPushButton[role="shortcut"]:disabled { color: #98A3AF; border: 1px solid transparent; background: transparent; }
QPushButton { padding: 5px 14px; border: 1px solid #93A1B1; border-radius: 3px;
              background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FBFCFD, stop:1 #DDE3EA); }
QPushButton:hover { border-color: #E0B48A;
                    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FDF3E9, stop:1 #F7E2CD); }
QPushButton:pressed { background: #F0C9A4; }
QPushButton:default { border: 1px solid #3F618A; }
QPushButton:disabled { color: #98A3AF; border-color: #C3CCD6; background: #EEF1F4; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDateEdit {
    border: 1px solid #A8B4C2; border-radius: 2px; padding: 3px; background: white;
    selection-background-color: #3F618A; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border-color: #3F618A; }
QTreeView, QTableView, QListView { border: 1px solid #A8B4C2; background: white;
    alternate-background-color: #F1F4F8; selection-background-color: #3F618A; }
QHeaderView::section { padding: 4px 6px; border: none; border-right: 1px solid #C3CCD6;
    border-bottom: 1px solid #A8B4C2; color: #1D2733;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F7F9FB, stop:1 #DCE2E9); }
QTabWidget::pane { border: 1px solid #A8B4C2; background: #F7F9FB; }
QTabBar::tab { padding: 5px 12px; border: 1px solid #A8B4C2; border-bottom: none; background: #DCE2E9;
               margin-right: 1px; border-top-left-radius: 3px; border-top-right-radius: 3px; }
QTabBar::tab:selected { background: #F7F9FB; }
QToolBox::tab { padding: 5px 10px; font-weight: bold; color: #1D2733; border: 1px solid #A8B4C2;
                background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F4F6F9, stop:1 #CDD6E0); }
QToolBox::tab:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F7E2CD, stop:1 #F3C8A0);
                         border-color: #E0B48A; }
QStatusBar { background: #DCE2E9; border-top: 1px solid #B7C2CE; }
QSplitter::handle { background: #C8D1DB; }
)";

} // namespace

namespace {

// The colours of a modern palette; text on tool tips, buttons and windows is the one text colour.
struct TPaletteColours
{
    // Filled by position in LightPalette and DarkPalette, so reordering these fields silently
    // moves colours to other roles.
    QRgb window, base, alternateBase, text, button, toolTip, brightText, highlight, link,
        linkVisited, light, midlight, mid, dark, shadow, placeholder, disabledText, disabledButton,
        disabledHighlight;
};

QPalette paletteOf(const TPaletteColours &c)
{
    QPalette p;
    // HighlightedText is white whatever the table holds.
    const std::pair<QPalette::ColorRole, QRgb> roles[] = {
        {QPalette::Window, c.window},
        {QPalette::WindowText, c.text},
        {QPalette::Base, c.base},
        {QPalette::AlternateBase, c.alternateBase},
        {QPalette::ToolTipBase, c.toolTip},
        {QPalette::ToolTipText, c.text},
        {QPalette::Text, c.text},
        {QPalette::Button, c.button},
        {QPalette::ButtonText, c.text},
        {QPalette::BrightText, c.brightText},
        {QPalette::Highlight, c.highlight},
        {QPalette::HighlightedText, 0xFFFFFF},
        {QPalette::Link, c.link},
        {QPalette::LinkVisited, c.linkVisited},
        {QPalette::Light, c.light},
        {QPalette::Midlight, c.midlight},
        {QPalette::Mid, c.mid},
        {QPalette::Dark, c.dark},
        {QPalette::Shadow, c.shadow},
        {QPalette::PlaceholderText, c.placeholder}};
    for (const auto &[role, rgb] : roles)
        p.setColor(role, QColor(rgb));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(c.disabledText));
    // Disabled fields take the window colour for their background, as in the slate palette.
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(c.window));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(c.disabledButton));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(c.disabledHighlight));
    return p;
}

} // namespace

QPalette LightPalette()
{
    return paletteOf({0xF2F3F5, 0xFFFFFF, 0xF5F7FA, 0x1E2228, 0xECEDF0, 0xFFFFF0, 0xC01C28,
                      0x2A6FC9, 0x1A5FB4, 0x613583, 0xFFFFFF, 0xE1E4E8, 0xB8BDC4, 0x8A9099,
                      0x4A4F57, 0x6E757F, 0x8E949C, 0xE6E8EB, 0x9AA3AE});
}

QPalette DarkPalette()
{
    return paletteOf({0x2B2D31, 0x1E1F22, 0x26282C, 0xE8EAED, 0x36393E, 0x3A3D42, 0xFF7B72,
                      0x3584E4, 0x78AEED, 0xC097E8, 0x4A4D53, 0x3E4146, 0x5A5E65, 0x18191B,
                      0x0A0A0B, 0x9AA0A8, 0x7C8189, 0x303236, 0x4A5058});
}

bool IsDarkPalette(const QPalette &palette)
{
    // Uses HSL lightness on 0 to 255: the dark window 0x2B2D31 gives (0x31 + 0x2B) / 2 = 46 and
    // counts as dark, the light 0xF2F3F5 gives 243.
    return palette.color(QPalette::Window).lightness() < 128;
}

ColourScheme DesktopColourScheme()
{
#ifdef CORVANE_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return ColourScheme::NoPreference;
    // Asks the portal's Read method for the color-scheme key of the appearance group.
    QDBusMessage read =
        QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                       QLatin1String(kPortalSettings), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A desktop without the portal answers at once with an error; a hung one is not waited on.
    const QDBusMessage reply = bus.call(read, QDBus::Block, 500);
    // An error reply, a timeout or an empty answer all mean no preference.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ColourScheme::NoPreference;
    return schemeOf(reply.arguments().constFirst());
#else
    return ColourScheme::NoPreference;
#endif
}

QPalette PaletteForScheme(ColourScheme scheme)
{
    switch (scheme) {
    case ColourScheme::Dark:
        return DarkPalette();
    case ColourScheme::Light:
        return LightPalette();
    case ColourScheme::NoPreference:
        break;
    }
    // With no preference, the palette the platform gave at start is restored, not a program
    // palette.
    return platformPalette();
}

bool ApplyVisualStyle(QApplication &app, const QString &name)
{
    platformPalette(); // kept before the first palette of ours replaces it
    InstallIconFallback();
    auto named = [&name](const char *style) {
        return name.compare(QLatin1String(style), Qt::CaseInsensitive) == 0;
    };
    // Order matters: the old sheet is cleared before the style and palette change, and the new
    // sheet is set last so its palette() references resolve against the new palette.
    auto apply = [&app](QStyle *style, const QPalette &palette, const char *sheet) {
        app.setStyleSheet(QString());
        app.setStyle(style);
        app.setPalette(palette);
        app.setStyleSheet(QLatin1String(sheet));
    };
    // Names are matched without regard to case, in three tiers: the classic look, then the three
    // modern looks, then any style Qt's style factory lists; the first match wins.
    if (named(kClassicVisualStyle)) {
        apply(QStyleFactory::create(QStringLiteral("Fusion")), slatePalette(), kSlateStyleSheet);
        g_activeStyle = QLatin1String(kClassicVisualStyle);
        return true;
    }
    for (const char *modern : {kDefaultVisualStyle, kLightVisualStyle, kDarkVisualStyle})
        if (named(modern)) {
            QPalette palette;
            // Compares pointers, which works because modern iterates over these same constants.
            if (modern == kLightVisualStyle)
                palette = LightPalette();
            else if (modern == kDarkVisualStyle)
                palette = DarkPalette();
            else
                palette = PaletteForScheme(DesktopColourScheme());
            apply(CreateModernStyle(), palette, kCorvaneStyleSheet);
            g_activeStyle = QLatin1String(modern);
#ifdef CORVANE_HAVE_DBUS
            // Only the desktop-following look starts the portal watch; the watcher then stays for
            // the run, and its slot checks g_activeStyle, so a later switch to another look mutes
            // it.
            if (modern == kDefaultVisualStyle)
                watchPortal();
#endif
            return true;
        }
    for (const QString &key : QStyleFactory::keys())
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            QStyle *style = QStyleFactory::create(key);
            // A factory style gets its own standard palette and no sheet; the application takes
            // ownership of the style.
            apply(style, style->standardPalette(), "");
            g_activeStyle = key;
            return true;
        }
    // Unknown names leave style, palette, sheet and g_activeStyle as they were.
    return false;
}

QString ActiveVisualStyle()
{
    return g_activeStyle;
}

QColor HexToTColor(const QString &hex)
{
    bool ok = false;
    const unsigned value = hex.toUInt(&ok, 16);
    // Reads RRGGBB: "87B8E1" gives red 0x87, green 0xB8, blue 0xE1; text that is not hex gives an
    // invalid colour.
    return ok ? QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff) : QColor();
}

QColor BgrColor(unsigned bgr)
{
    // Takes red from the lowest byte: 0xF3A080 gives red 0x80, green 0xA0, blue 0xF3.
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

int GetVCLScheme(const QString &styleName, bool themesActive)
{
    // Returns 4 when themes are off or no name is given; otherwise 0, 2 or 3 for the listed names,
    // compared without case, and 1 for any other name.
    if (!themesActive || styleName.isEmpty())
        return 4;
    for (const char *blue : {"LUNA", "Metropolis UI Blue", "Iceberg Classico", "Sapphire Kamri"})
        if (styleName.compare(QLatin1String(blue), Qt::CaseInsensitive) == 0)
            return 0;
    if (styleName.compare(QLatin1String("Metropolis UI Green"), Qt::CaseInsensitive) == 0)
        return 2;
    if (styleName.compare(QLatin1String("Slate Classico"), Qt::CaseInsensitive) == 0)
        return 3;
    return 1;
}

TdmThemeManager::TdmThemeManager(QObject *parent)
    : QObject(parent)
{
    // The newest instance replaces any earlier one as the global; the older one's destructor then
    // leaves it alone.
    g_themeManager = this;
}

TdmThemeManager::~TdmThemeManager()
{
    if (g_themeManager == this)
        g_themeManager = nullptr;
}

TdmThemeManager *TdmThemeManager::Instance()
{
    return g_themeManager;
}

void TdmThemeManager::LoadThemes(const QString &desktopTheme)
{
    // An empty name keeps the current look; otherwise the look is applied first. Either way the
    // manager is set from ActiveVisualStyle, so a name that fails to apply leaves the previous
    // look's settings in force.
    QString theme = desktopTheme;
    if (theme.isEmpty())
        theme = ActiveVisualStyle();
    else if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        ApplyVisualStyle(*app, theme);
    m_toolbarTheme = QStringLiteral("VCLThemeMatch");
    SetStyleManager(ActiveVisualStyle());
}

void TdmThemeManager::SetStyleManager(const QString &themeName)
{
    const QColor peachFrom = BgrColor(0xF3A080), peachTo = BgrColor(0xF7E2CD);
    auto is = [&themeName](const char *name) {
        return themeName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // The hot colours are replaced only when hot is true; otherwise the previous pair stays,
    // alongside m_hotSet false.
    auto set = [this](NavPaneTheme nav, bool hot, QColor from, QColor to, bool toolbar) {
        m_navTheme = nav;
        m_hotSet = hot;
        if (hot) {
            m_hotFrom = from;
            m_hotTo = to;
        }
        m_toolbarColours = toolbar;
    };
    // Read once, for the tier that tests the active look rather than themeName.
    const QString active = ActiveVisualStyle();
    auto activeIs = [&active](const char *name) {
        return active.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // Order decides overlaps: "Default" is matched with case, the other names without. The first
    // group of names wins over the active-look test, and any name left over gets the Standard
    // pane, no hot colours and toolbar colours on.
    if (themeName == QLatin1String("Default"))
        set(NavPaneTheme::Standard, false, {}, {}, false);
    else if (is("Slate Classico") || is("Aqua Light Slate") || is("Emerald Light Slate") ||
             is("Silver") || is("Cyan Dusk") || is("Lavender Classico") || is("Turquoise Gray"))
        set(NavPaneTheme::Standard, true, peachFrom, peachTo, true);
    else if (activeIs("LUNA") || activeIs("Metropolis UI Blue") || activeIs("Iceberg Classico") ||
             activeIs("Sapphire Kamri"))
        set(NavPaneTheme::XPBlue, true, peachFrom, peachTo, false);
    else if (is("Aluminum"))
        set(NavPaneTheme::Standard, true, peachFrom, peachTo, true);
    else if (is("Stripes"))
        set(NavPaneTheme::Standard, false, {}, {}, true);
    else if (is("Office2003"))
        set(NavPaneTheme::XPBlue, false, {}, {}, false);
    else if (is("Office2007"))
        set(NavPaneTheme::XPBlue, false, {}, {}, true);
    else if (is("OfficeXP"))
        set(NavPaneTheme::XPBlue, true, peachFrom, peachTo, true);
    else if (is("Eos"))
        set(NavPaneTheme::XPSilver, false, {}, {}, true);
    else if (is("Athen"))
        set(NavPaneTheme::Standard, true, HexToTColor(QStringLiteral("87B8E1")),
            HexToTColor(QStringLiteral("A2FBFF")), false);
    else if (is("Nexos3"))
        set(NavPaneTheme::Unchanged, true, HexToTColor(QStringLiteral("87B8E1")),
            HexToTColor(QStringLiteral("A2FBFF")), true);
    else if (is("Nexos2"))
        set(NavPaneTheme::Unchanged, true, HexToTColor(QStringLiteral("A3C82A")),
            HexToTColor(QStringLiteral("EFF4D4")), true);
    else
        set(NavPaneTheme::Standard, false, {}, {}, true);
    // Emitted on every call, even when nothing changed.
    emit themeChanged();
}

void TdmThemeManager::FillThemeMenu(QMenu *menu, const std::function<void(const QString &)> &chosen)
{
    // The group is exclusive, so checking one look unchecks the rest; the group and the actions
    // belong to the menu.
    auto *group = new QActionGroup(menu);
    // One checkable item for each entry of kLookChoices, shown by its caption and carrying its
    // style name.
    for (const TLookChoice &choice : kLookChoices) {
        QAction *item = menu->addAction(QLatin1String(choice.caption));
        item->setCheckable(true);
        // The style name stored here is what checkActive compares with ActiveVisualStyle, exactly
        // and with case.
        item->setData(QLatin1String(choice.styleName));
        group->addAction(item);
        const QString style = QLatin1String(choice.styleName);
        connect(item, &QAction::triggered, this, [this, style, chosen] {
            auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
            // A look that fails to apply leaves the manager and the callback untouched.
            if (!app || !ApplyVisualStyle(*app, style))
                return;
            SetStyleManager(style);
            if (chosen)
                chosen(style);
        });
    }
    // The check follows the active look, however it was applied.
    auto checkActive = [group] {
        for (QAction *item : group->actions())
            if (item->data().toString() == ActiveVisualStyle())
                item->setChecked(true);
    };
    // Run now and again each time the menu opens; if the active look matches no item, the earlier
    // check stays.
    checkActive();
    connect(menu, &QMenu::aboutToShow, menu, checkActive);
}

QColor TdmThemeManager::GetThemeColour(int colourID) const
{
    // Read from the application palette at each call, so it follows whichever look is active.
    const QPalette palette = QGuiApplication::palette();
    // Two IDs map to Light and Midlight; every other ID gives the window colour.
    switch (colourID) {
    case 8193:
        return palette.color(QPalette::Light);
    case 65536:
        return palette.color(QPalette::Midlight);
    default:
        return palette.color(QPalette::Window);
    }
}

} // namespace corvane

#ifdef CORVANE_HAVE_DBUS
#include "Themes.moc"
#endif
