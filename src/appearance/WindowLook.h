#pragma once

#include <QObject>

namespace corvane {

// Watches every window of the program as it is shown: gives its commands their icons, names
// its fields for screen readers, and puts it back where the user left it on this screen
// (size and position are kept per window and screen size, in the workstation's settings).
class TWindowLook : public QObject
{
    Q_OBJECT

public:
    explicit TWindowLook(QObject *parent = nullptr);
    // Watches the windows of the whole application.
    void Install();

    // The settings key of a window's place on its screen.
    static QString PlacementKey(const QWidget *window);
    static void SavePlacement(const QWidget *window);
    // True when a place was remembered and the window was put there.
    static bool RestorePlacement(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace corvane
