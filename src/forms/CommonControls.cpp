/*
 * Provides small form helpers: labels with a focus buddy, rows of controls with stretch factors, a
 * stacked widget without a border, a tab-order chain and line printing. The main type,
 * TqnCheckListBox, is a list of checkable items whose check marks change only through its own
 * toggle, reached from a click on the check box or from Space. Per-item disabled and header
 * markers are stored as item data, and the checked items convert to and from a bit mask.
 */
#include "forms/CommonControls.h"

#include "platform/Dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>

namespace corvane {

QLabel *BuddyLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QWidget *ControlRow(QWidget *parent, std::initializer_list<std::pair<QWidget *, int>> controls)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto &[control, stretch] : controls) {
        // The controls are reparented to the row, so they are destroyed along with it.
        control->setParent(box);
        layout->addWidget(control, stretch);
    }
    return box;
}

namespace {
// Per-item markers are stored under item data roles above Qt::UserRole, where Qt's own roles do
// not reach.
constexpr int kDisabledRole = Qt::UserRole + 1;
constexpr int kHeaderRole = Qt::UserRole + 2;
} // namespace

TqnCheckListBox::TqnCheckListBox(QWidget *parent)
    : QListWidget(parent)
{
    setUniformItemSizes(true);
}

void TqnCheckListBox::AddItems(const QStringList &items)
{
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, this);
        // Check marks are toggled here, not by the view, so that changes can be refused.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
}

bool TqnCheckListBox::Checked(int index) const
{
    return State(index) == Qt::Checked;
}

void TqnCheckListBox::SetChecked(int index, bool checked)
{
    SetState(index, checked ? Qt::Checked : Qt::Unchecked);
}

Qt::CheckState TqnCheckListBox::State(int index) const
{
    const QListWidgetItem *it = item(index);
    // A header, or an index with no item, reads as Unchecked.
    return it && !Header(index) ? it->checkState() : Qt::Unchecked;
}

void TqnCheckListBox::SetState(int index, Qt::CheckState state)
{
    if (QListWidgetItem *it = item(index); it && !Header(index))
        it->setCheckState(state);
}

bool TqnCheckListBox::ItemEnabled(int index) const
{
    const QListWidgetItem *it = item(index);
    return it && !it->data(kDisabledRole).toBool();
}

void TqnCheckListBox::SetItemEnabled(int index, bool enabled)
{
    QListWidgetItem *it = item(index);
    if (!it)
        return;
    // The role records the setting, and the flag makes the view draw the item greyed and ignore
    // it.
    it->setData(kDisabledRole, !enabled);
    it->setFlags(enabled ? it->flags() | Qt::ItemIsEnabled : it->flags() & ~Qt::ItemIsEnabled);
}

bool TqnCheckListBox::Header(int index) const
{
    const QListWidgetItem *it = item(index);
    return it && it->data(kHeaderRole).toBool();
}

void TqnCheckListBox::SetHeader(int index, bool header)
{
    QListWidgetItem *it = item(index);
    if (!it)
        return;
    it->setData(kHeaderRole, header);
    if (header) {
        // Clearing the check state removes the check box from a header row.
        it->setData(Qt::CheckStateRole, QVariant());
        it->setForeground(HeaderColor);
        it->setBackground(HeaderBackgroundColor);
        it->setFlags(Qt::ItemIsEnabled);
    } else {
        // Turning a header back into an item restores an unchecked box and the default colours.
        it->setCheckState(Qt::Unchecked);
        it->setForeground(QBrush());
        it->setBackground(QBrush());
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
}

void TqnCheckListBox::ApplyState(Qt::CheckState state, bool enabledOnly)
{
    // Headers are skipped because SetState ignores them.
    for (int i = 0; i < count(); ++i)
        if (!enabledOnly || ItemEnabled(i))
            SetState(i, state);
}

void TqnCheckListBox::ApplyEnabled(bool enabled)
{
    for (int i = 0; i < count(); ++i)
        SetItemEnabled(i, enabled);
}

QString TqnCheckListBox::GetText() const
{
    QStringList lines;
    for (int i = 0; i < count(); ++i)
        lines.append(item(i)->text());
    return lines.join(QLatin1Char('\n'));
}

int TqnCheckListBox::GetBitwiseChecked() const
{
    unsigned mask = 0;
    for (int i = 0; i < count(); ++i)
        if (Checked(i))
            mask += 1u << (i % 32);
    return int(mask);
}

void TqnCheckListBox::SetBitwiseChecked(int values)
{
    // Example: 5 checks items 0 and 2 and unchecks every other item.
    if (values <= 0)
        return;
    for (int i = 0; i < count(); ++i)
        SetChecked(i, (unsigned(values) & (1u << (i % 32))) != 0);
}

int TqnCheckListBox::ItemHeight() const
{
    const int row = count() > 0 ? sizeHintForRow(0) : -1;
    // If the list is empty or the size hint is not positive, the height is estimated from the font
    // plus 4 pixels.
    return row > 0 ? row : fontMetrics().height() + 4;
}

void TqnCheckListBox::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        // Asking the style for the check indicator's rectangle means only a click on the box
        // itself toggles; a click elsewhere on the row selects as usual.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
        if (box.contains(event->position().toPoint())) {
            setCurrentRow(index.row());
            // The click is consumed, so the base class does not also handle it.
            toggle(index.row());
            return;
        }
    }
    QListWidget::mousePressEvent(event);
}

void TqnCheckListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && currentRow() >= 0) {
        toggle(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TqnCheckListBox::toggle(int index)
{
    // Disabled items and headers cannot be toggled by the user.
    if (!ItemEnabled(index) || Header(index))
        return;
    Qt::CheckState next = Qt::Unchecked;
    // The cycle is Unchecked, then Checked, then Unchecked; with AllowGrayed it is Unchecked, then
    // PartiallyChecked, then Checked, then Unchecked.
    switch (State(index)) {
    case Qt::Unchecked:
        next = AllowGrayed ? Qt::PartiallyChecked : Qt::Checked;
        break;
    case Qt::PartiallyChecked:
        next = Qt::Checked;
        break;
    case Qt::Checked:
        next = Qt::Unchecked;
        break;
    }
    // The veto comes before the change, and OnClickCheck is raised only after a change has
    // actually been made.
    if (OnChanging && !OnChanging(index, next))
        return;
    SetState(index, next);
    if (OnClickCheck)
        OnClickCheck(index, next);
}

TNoBorderPageControl::TNoBorderPageControl(QWidget *parent)
    : QStackedWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void TNoBorderPageControl::SetTabHeight(int height)
{
    // A negative height is treated as 0; the top content margin keeps the band free.
    m_tabHeight = qMax(0, height);
    setContentsMargins(0, m_tabHeight, 0, 0);
    update();
}

void HideAllPageTabs(QTabWidget *pages)
{
    pages->tabBar()->hide();
    pages->setDocumentMode(true);
}

void SetTabOrder(const QList<QWidget *> &widgets)
{
    // Each non-null widget is linked to the previous non-null one, so a null entry does not break
    // the chain.
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

bool PrintStrings(const QStringList &lines, QPrinter *printer)
{
    // An empty list returns true without touching any printer.
    if (lines.isEmpty())
        return true;
    QPrinter defaultPrinter;
    QPrinter &target = printer ? *printer : defaultPrinter;
    QPainter painter;
    if (!target.isValid() || !painter.begin(&target)) {
        dialogs::Error(QStringLiteral("Error Printing text."));
        return false;
    }
    const QRect page = painter.viewport();
    const int lineHeight = painter.fontMetrics().lineSpacing();
    int y = painter.fontMetrics().ascent();
    for (const QString &line : lines) {
        // The y > lineHeight test stops a line taller than the page from starting page after page;
        // each page's first line is always drawn. Example: a page of 1000 pixels, lineSpacing 20
        // and ascent 15 draws at 15, 35 and so on up to 995, then starts a new page.
        if (y > page.height() && y > lineHeight) {
            target.newPage();
            y = painter.fontMetrics().ascent();
        }
        painter.drawText(0, y, line);
        y += lineHeight;
    }
    // The result of ending the paint job is returned, so a failure at the end shows up as false.
    return painter.end();
}

} // namespace corvane
