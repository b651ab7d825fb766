#pragma once

#include <QColor>
#include <QListWidget>
#include <QStackedWidget>

#include <functional>
#include <initializer_list>
#include <utility>

class QLabel;
class QPrinter;
class QTabWidget;

namespace corvane {

// A list whose items carry check boxes; a set of options is stored as a bit mask, item i
// standing for the bit value 2^i. Items may be disabled (they cannot be toggled) or headers
// (drawn in the header colours, with no check box).
// A label whose mnemonic moves the focus to buddy.
QLabel *BuddyLabel(const QString &text, QWidget *buddy, QWidget *parent = nullptr);

// Controls side by side on one line of a form, each with its stretch factor; they become
// children of the row.
QWidget *ControlRow(QWidget *parent, std::initializer_list<std::pair<QWidget *, int>> controls);

class TqnCheckListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TqnCheckListBox(QWidget *parent = nullptr);

    bool AllowGrayed = false;
    QColor HeaderColor = QColor(Qt::white);
    QColor HeaderBackgroundColor = QColor(0x40, 0x50, 0x70);
    // Asked before an item's state changes; answering false refuses the change.
    std::function<bool(int index, Qt::CheckState newState)> OnChanging;
    // Raised after an item's state was changed by the user.
    std::function<void(int index, Qt::CheckState state)> OnClickCheck;

    void AddItems(const QStringList &items);
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    Qt::CheckState State(int index) const;
    void SetState(int index, Qt::CheckState state);
    bool ItemEnabled(int index) const;
    void SetItemEnabled(int index, bool enabled);
    bool Header(int index) const;
    void SetHeader(int index, bool header);

    void ApplyState(Qt::CheckState state, bool enabledOnly);
    void ApplyEnabled(bool enabled);
    // The items' texts, one per line.
    QString GetText() const;

    // The sum of 2^i over the checked items (item 32 and later wrap onto the low bits).
    int GetBitwiseChecked() const;
    // For values above 0, checks exactly the items whose bit is set; 0 or less changes nothing.
    void SetBitwiseChecked(int values);

    // The height of one item, for sizing pop-ups.
    int ItemHeight() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void toggle(int index);
};

// A stack of pages with neither tabs nor border: pages are chosen by code. A band of
// TabHeight pixels is left free at the top.
class TNoBorderPageControl : public QStackedWidget
{
    Q_OBJECT

public:
    explicit TNoBorderPageControl(QWidget *parent = nullptr);
    int TabHeight() const { return m_tabHeight; }
    void SetTabHeight(int height);

private:
    int m_tabHeight = 0;
};

// Hides the tab row of a tab widget, leaving its pages to be chosen by code.
void HideAllPageTabs(QTabWidget *pages);

// Tab walks the widgets in the order given (null entries are skipped).
void SetTabOrder(const QList<QWidget *> &widgets);

// Prints the lines, one printed line each in the default font, on the given printer or the
// system's default one. A printer that cannot be written is reported as "Error Printing
// text."; false then. An empty list prints nothing.
bool PrintStrings(const QStringList &lines, QPrinter *printer = nullptr);

} // namespace corvane
