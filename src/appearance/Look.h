#pragma once

#include <QString>

class QIcon;
class QStyle;
class QWidget;

namespace corvane {

// Fusion with the program's margins, spacing and icon sizes, and message-box and dialog
// icons from the icon theme.
QStyle *CreateModernStyle();

// Lets QIcon::fromTheme find the bundled icons (a small set from a free icon theme) when the
// desktop's icon theme has none of a name, or there is no desktop.
void InstallIconFallback();

// An icon of the desktop's freedesktop icon theme by its name, or the bundled one of that name
// when the theme has none (or there is no desktop).
QIcon ThemedIcon(const QString &name);

// The freedesktop icon name that shows an action, by the action's object name ("actPrint"
// gives "document-print"); empty for an action shown by its text alone.
QString ActionIconName(const QString &actionName);

// Gives the window's actions their icons (unless they have one) and shows the icons with the
// text on its toolbars.
void ApplyActionIcons(QWidget *window);

// Names every field of the window for screen readers after its label: the label whose buddy
// it is, or its label in a form layout, or else the hint it shows while empty. A name already
// set is kept.
void ApplyAccessibleNames(QWidget *window);

} // namespace corvane
