#include "appearance/WindowLook.h"

#include "appearance/Look.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace corvane {

namespace {

const char *const kDecorated = "corvaneLookApplied";

// The program's own windows and dialogs; menus, tool tips and message boxes are left alone.
bool isProgramWindow(const QWidget *widget)
{
    if (!widget->isWindow() || qobject_cast<const QMessageBox *>(widget))
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// Windows the program itself places (the main window fills its screen) are not moved.
bool keepsPlacement(const QWidget *window)
{
    return !window->objectName().isEmpty() && !qobject_cast<const QMainWindow *>(window);
}

// A window never starts larger than the screen's free area (a form's starting size may be
// meant for a larger screen): it shrinks as far as its contents allow. Where it goes is left to
// the dialog (centred on its parent) or to the place it was left at.
void fitToScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen || qobject_cast<const QMainWindow *>(window))
        return;
    // The window manager's frame: known once the window was shown, else a usual title bar.
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame.isEmpty())
        frame = QSize(8, 38);
    const QSize most = screen->availableGeometry().size() - frame;
    if (window->width() > most.width() || window->height() > most.height())
        window->resize(window->size().boundedTo(most).expandedTo(window->minimumSizeHint()));
}

} // namespace

TWindowLook::TWindowLook(QObject *parent)
    : QObject(parent)
{}

void TWindowLook::Install()
{
    QCoreApplication::instance()->installEventFilter(this);
}

QString TWindowLook::PlacementKey(const QWidget *window)
{
    const QScreen *screen = window->screen();
    const QSize size = screen ? screen->size() : QSize();
    return QStringLiteral("WindowPlacement/%1/%2x%3")
        .arg(window->objectName())
        .arg(size.width())
        .arg(size.height());
}

void TWindowLook::SavePlacement(const QWidget *window)
{
    if (!keepsPlacement(window))
        return;
    auto settings = platform::openSettings();
    settings->setValue(PlacementKey(window), window->saveGeometry());
}

bool TWindowLook::RestorePlacement(QWidget *window)
{
    if (!keepsPlacement(window))
        return false;
    auto settings = platform::openSettings();
    const QByteArray geometry = settings->value(PlacementKey(window)).toByteArray();
    return !geometry.isEmpty() && window->restoreGeometry(geometry);
}

bool TWindowLook::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !isProgramWindow(widget))
        return false;
    if (type == QEvent::Hide) {
        if (widget->property(kDecorated).toBool())
            SavePlacement(widget);
        return false;
    }
    // Pages and panels may have been added since the last show, and a window may fill itself
    // in its own show event (which comes after this one): once now, once when it is done.
    auto decorate = [widget] {
        ApplyActionIcons(widget);
        ApplyAccessibleNames(widget);
    };
    decorate();
    QTimer::singleShot(0, widget, decorate);
    if (!widget->property(kDecorated).toBool()) {
        widget->setProperty(kDecorated, true);
        RestorePlacement(widget);
        fitToScreen(widget);
    }
    return false;
}

} // namespace corvane
