/*
 * A two-column table edits a collection of report parameter sets. Column 0 shows each label with a
 * check box that switches the row between the user's own value and all values; column 1 holds the
 * value. A delegate gives each value a combo, an upper-case line edit, or a line edit with a "..."
 * button, according to the parameter's kind. LoadParameters binds the collection, which the grid
 * does not own, and rebuilds the rows; after that, cell text is the working value, copied into the
 * sets by ValidateParams, while check lists keep a bit mask in UserValue instead. Caller-supplied
 * callbacks provide dates, check lists, edit masks and a veto on changing cells.
 */
#include "reports/ParameterGrid.h"

#include "forms/Lookups.h"
#include "platform/Dialogs.h"
#include "reportengine/SqlFragments.h"
#include "utils/Bitwise.h"
#include "utils/Exceptions.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace corvane {

using namespace sqlfragments;

// Converts a "body;save;blank" mask into Qt input-mask syntax. Example: "!99/99/0000" drops '!',
// turns each '9' into '0' and each '0' into '9', and copies '/' as a literal, giving
// "00/00/9999;_".
QString TranslateEditMask(const QString &mask)
{
    if (mask.isEmpty())
        return {};
    const QStringList parts = mask.split(QLatin1Char(';'));
    const QString body = parts.first();
    // The blank is the first character of the third field, else '_'; the second field is ignored.
    const QChar blank =
        parts.size() >= 3 && !parts.at(2).isEmpty() ? parts.at(2).at(0) : QLatin1Char('_');
    // Characters with a meaning in a Qt mask; a literal of the source mask that is one of them
    // must be escaped.
    static const QString qtMeta = QStringLiteral("AaNnXx90DdHhBb#<>!;[]{}\\");
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        const QChar next = i + 1 < body.size() ? body.at(i + 1) : QChar();
        switch (c.unicode()) {
        case '!': // leading blanks trimmed: no Qt counterpart, nothing to keep
            break;
        // A backslash makes the next character literal; it is escaped again only when Qt would
        // read it as a mask character. A trailing backslash is dropped.
        case '\\':
            if (!next.isNull()) {
                out += qtMeta.contains(next) ? QStringLiteral("\\") + next : QString(next);
                ++i;
            }
            break;
        // Becomes Qt's '9', a required digit; the next case maps '9' to Qt's '0', an optional
        // digit.
        case '0':
            out += QLatin1Char('9');
            break;
        case '9':
            out += QLatin1Char('0');
            break;
        case '#':
            out += QLatin1Char('#');
            break;
        case 'L':
            out += QLatin1Char('A');
            break;
        case 'l':
            out += QLatin1Char('a');
            break;
        case 'A':
            out += QLatin1Char('N');
            break;
        case 'a':
            out += QLatin1Char('n');
            break;
        case 'C':
            out += QLatin1Char('X');
            break;
        case 'c':
            out += QLatin1Char('x');
            break;
        // Becomes a literal space in the Qt mask.
        case '_':
            out += QLatin1Char(' ');
            break;
        case '>':
        case '<':
            // A "><" or "<>" pair becomes Qt's '!', which turns case conversion off; a lone '>' or
            // '<' is kept as Qt's upper- or lower-case switch. For example, "!90:00:00>LL" becomes
            // "09:99:99>AA".
            if ((c == QLatin1Char('>') && next == QLatin1Char('<')) ||
                (c == QLatin1Char('<') && next == QLatin1Char('>'))) {
                out += QLatin1Char('!');
                ++i;
            } else {
                out += c;
            }
            break;
        default:
            // Any other character is a literal, escaped when it is a Qt mask character; for
            // example, 'D' becomes "\D".
            if (qtMeta.contains(c))
                out += QLatin1Char('\\');
            out += c;
        }
    }
    // Qt reads the character after ';' as the blank shown in unfilled positions.
    return out + QLatin1Char(';') + blank;
}

namespace {

// Text typed into a value is upper case.
class UpperLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Keys whose text does not change (digits, navigation) go through untouched; the others
        // are replaced by a copy that carries the same key, modifiers and repeat state with
        // upper-case text.
        const QString upper = event->text().toUpper();
        if (upper != event->text()) {
            QKeyEvent changed(event->type(), event->key(), event->modifiers(), upper,
                              event->isAutoRepeat(), ushort(event->count()));
            QLineEdit::keyPressEvent(&changed);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// A value with a "..." button beside it (dates, check lists, lookups).
class ButtonEdit : public QWidget
{
public:
    explicit ButtonEdit(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        edit = new UpperLineEdit(this);
        edit->setFrame(false);
        button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        button->setObjectName(QStringLiteral("EditButton"));
        button->setToolTip(QStringLiteral("Choose (F4)"));
        // Without focus, the button cannot draw the cursor out of the text while it is clicked.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(edit, 1);
        layout->addWidget(button);
        // Focusing the editor as a whole puts the cursor in its text.
        setFocusProxy(edit);
    }
    UpperLineEdit *edit;
    QToolButton *button;
};

QString valueText(const QVariant &value)
{
    // Dates are written in kParameterDateFormat, the same form the date button writes and
    // ParseParameterDate reads back.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(kParameterDateFormat);
    return value.toString();
}

} // namespace

// Editors by parameter kind, and the label column painted with its check box.
class ParameterDelegate : public QStyledItemDelegate
{
public:
    explicit ParameterDelegate(TParameterGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        const int row = index.row();
        // Returning null leaves the cell uneditable, so only the value column of a row showing the
        // user's own value can be edited.
        if (index.column() != 1 || !m_grid->IsParameterEnabled(row))
            return nullptr;
        const TReportParameterDef &def = *m_grid->setAt(row)->ParameterDef;
        QWidget *editor = nullptr;
        if (m_grid->HasPickList(row)) {
            auto *combo = new QComboBox(parent);
            // setEditorData later matches the cell text against these items.
            combo->addItems(m_grid->FillPickList(def));
            editor = combo;
        } else {
            QLineEdit *line = nullptr;
            if (m_grid->HasEditButton(row)) {
                auto *buttonEdit = new ButtonEdit(parent);
                // The grid handles the click for its current row, which is the row being edited.
                QObject::connect(buttonEdit->button, &QToolButton::clicked, m_grid,
                                 &TParameterGrid::ParameterEditButtonClick);
                line = buttonEdit->edit;
                editor = buttonEdit;
            } else {
                line = new UpperLineEdit(parent);
                editor = line;
            }
            line->setObjectName(QStringLiteral("ValueEdit"));
            // A check list is chosen, never typed.
            line->setReadOnly(def.ReportParamType == TReportParameterType::rptCheckList);
            // GetEditMask returns a mask in the "body;save;blank" form, which is translated to Qt
            // syntax here.
            line->setInputMask(TranslateEditMask(m_grid->GetEditMask(1, row)));
        }
        editor->setAutoFillBackground(true);
        // Remembered so that closeActiveEditor can commit the editor before a dialog or a reload
        // rewrites the cell.
        m_grid->m_activeEditor = editor;
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = index.data().toString();
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // findText gives -1 for text not in the list, which leaves the combo with no
            // selection.
            combo->setCurrentIndex(combo->findText(text));
        } else if (auto *line = lineOf(editor)) {
            line->setText(text);
            // Selecting all lets the first key typed replace the old value.
            line->selectAll();
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentText());
        else if (auto *line = lineOf(editor); line && !line->isReadOnly())
            model->setData(index, line->text());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        if (index.column() != 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Label cells of rows beyond the collection are left unpainted.
        if (!m_grid->IsParameterSet(index.row()))
            return;
        // State 1 when the user's own value is active, 0 otherwise, and 2 when the row cannot be
        // switched (see CheckBoxState).
        PaintCheckBoxCell(painter, option, m_grid->CheckBoxState(index.row()),
                          index.data().toString(), kCellMargin);
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        // Cleared only when this is the tracked editor, so closing another editor leaves the
        // tracked one in place.
        if (m_grid->m_activeEditor == editor)
            m_grid->m_activeEditor.clear();
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    static QLineEdit *lineOf(QWidget *editor)
    {
        // A ButtonEdit is not a QLineEdit itself, so its inner edit is returned.
        if (auto *buttonEdit = dynamic_cast<ButtonEdit *>(editor))
            return buttonEdit->edit;
        return qobject_cast<QLineEdit *>(editor);
    }

    // Where the check box of a label cell stands: at the cell's left, centred in its height.
    static QRect CheckBoxIn(const QRect &cell, const QWidget *widget, int margin)
    {
        QStyle *style = widget ? widget->style() : QApplication::style();
        QStyleOptionButton box;
        if (widget)
            box.initFrom(widget);
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &box, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &box, widget);
        // For example, a cell at top 20 and 24 high, with a 13-pixel indicator, gives y = 20 + (24
        // - 13) / 2 = 25.
        return QRect(cell.left() + margin, cell.top() + (cell.height() - h) / 2, w, h);
    }

    // Painting and CheckBoxRect both use this margin, so the box drawn and the box reported stand
    // in the same place.
    static constexpr int kCellMargin = 4;

    // A check box and a label in a cell: state 0 empty, 1 ticked, 2 ticked and dimmed.
    static void PaintCheckBoxCell(QPainter *painter, const QStyleOptionViewItem &option, int state,
                                  const QString &text, int margin)
    {
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        painter->save();
        painter->fillRect(option.rect, option.palette.button());
        if (option.state & QStyle::State_HasFocus)
            painter->fillRect(option.rect, option.palette.highlight().color().lighter(170));
        QStyleOptionButton box;
        box.initFrom(widget);
        box.rect = CheckBoxIn(option.rect, widget, margin);
        // State 2 is drawn ticked but without State_Enabled, so the style dims it.
        box.state = (state == 0 ? QStyle::State_Off : QStyle::State_On);
        if (state != 2)
            box.state |= QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(option.palette.buttonText().color());
        // The text starts one margin past the box and is elided on the right instead of wrapping;
        // LoadParameters widens the column for long labels.
        const QRect textRect(box.rect.right() + margin, option.rect.top(),
                             option.rect.right() - box.rect.right() - margin, option.rect.height());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

private:
    TParameterGrid *m_grid;
};

TParameterGrid::TParameterGrid(QWidget *parent)
    : QTableWidget(kMinimumRows, 2, parent)
{
    setObjectName(QStringLiteral("gParamGrid"));
    // The delegate keeps a pointer to this grid and is parented to it, so both are destroyed
    // together.
    setItemDelegate(new ParameterDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // 124 is also the narrowest width LoadParameters sets for the label column.
    setColumnWidth(0, 124);
    horizontalHeader()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Any click or key on an editable value cell opens its editor; createEditor still refuses
    // every other cell.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves focus out of the grid instead of from cell to cell.
    setTabKeyNavigation(false);
    setMinimumWidth(248);
}

TParameterGrid::~TParameterGrid() = default;

TReportParameterSet *TParameterGrid::setAt(int row) const
{
    // Null for rows beyond the collection, or when no collection is bound; the other checks rely
    // on this.
    return IsParameterSet(row) ? m_parameterSet->GetSetPointer(row) : nullptr;
}

bool TParameterGrid::IsParameterSet(int row) const
{
    return m_parameterSet && row >= 0 && row < m_parameterSet->Count();
}

bool TParameterGrid::IsParameterEnabled(int row) const
{
    const TReportParameterSet *set = setAt(row);
    // A row is editable only when it is not read-only and shows the user's own value; tags or all
    // values leave it locked.
    return set && !set->ReadOnly && set->ActiveParamFilter == ptUseMyValue;
}

bool TParameterGrid::toggleAllowed(int row) const
{
    const TReportParameterSet *set = setAt(row);
    // Switching is allowed only when both filters are valid; with just one, the check box is drawn
    // dimmed.
    const int both = FilterBit(ptUseMyValue) | FilterBit(ptUseAllValues);
    return set && !set->ReadOnly && (set->ValidParamFilters & both) == both;
}

bool TParameterGrid::rowSelectable(int row) const
{
    const TReportParameterSet *set = setAt(row);
    // A row showing tags can be selected but not edited; one showing all values cannot be
    // selected.
    return set && !set->ReadOnly && set->ActiveParamFilter != ptUseAllValues;
}

QRect TParameterGrid::CheckBoxRect(int row) const
{
    if (!IsParameterSet(row))
        return {};
    return ParameterDelegate::CheckBoxIn(visualRect(model()->index(row, 0)), viewport(),
                                         ParameterDelegate::kCellMargin);
}

int TParameterGrid::CheckBoxState(int row) const
{
    const TReportParameterSet *set = setAt(row);
    if (!set)
        return 0;
    // For example, a row with both filters valid and tags active returns 0; one allowing only the
    // user's own value returns 2.
    if (set->ReadOnly || !(set->ValidParamFilters & FilterBit(ptUseAllValues)) ||
        !(set->ValidParamFilters & FilterBit(ptUseMyValue)))
        return 2;
    return IsParameterEnabled(row) ? 1 : 0;
}

bool TParameterGrid::HasPickList(int row) const
{
    const TReportParameterSet *set = setAt(row);
    if (!set)
        return false;
    const auto kind = set->ParameterDef->ReportParamType;
    // Boolean kinds also get a combo, filled with their fixed texts by FillPickList.
    return kind == TReportParameterType::rptPickList ||
           kind == TReportParameterType::rptBooleanYN || kind == TReportParameterType::rptBooleanTF;
}

bool TParameterGrid::HasEditButton(int row) const
{
    const TReportParameterSet *set = setAt(row);
    if (!set)
        return false;
    switch (set->ParameterDef->ReportParamType) {
    case TReportParameterType::rptLookup:
        // A lookup needs the user's own value, so F4 on a lookup row that shows all values or tags
        // does nothing.
        return set->ActiveParamFilter == ptUseMyValue;
    case TReportParameterType::rptCheckList:
    case TReportParameterType::rptDate:
        return true;
    default:
        return false;
    }
}

QStringList TParameterGrid::FillPickList(const TReportParameterDef &def) const
{
    const QStringList booleans = BooleanTexts(def.ReportParamType);
    // When BooleanTexts gives nothing, the definition's own pick list is used.
    return booleans.isEmpty() ? def.PickListValues : booleans;
}

QString TParameterGrid::GetEditMask(int column, int row) const
{
    const TReportParameterSet *set = setAt(row);
    if (!set)
        return {};
    QString mask;
    if (!set->ParameterDef->EditMask.isEmpty()) {
        // A definition's mask is at most 23 characters, as definitions have always kept it.
        mask = set->ParameterDef->EditMask.left(kEditMaskLength);
    } else {
        // A default mask by kind applies when the definition has none; other kinds get no mask.
        switch (set->ParameterDef->ReportParamType) {
        case TReportParameterType::rptDate:
            mask = QStringLiteral("!99/99/0000");
            break;
        case TReportParameterType::rptTime:
            mask = QStringLiteral("!90:00:00>LL;1;_");
            break;
        case TReportParameterType::rptCurrency:
            mask = QStringLiteral("!$99.00;1;_");
            break;
        default:
            break;
        }
    }
    // The hook can replace the mask for any row, including one that has none.
    if (OnGetEditMask)
        OnGetEditMask(column, row, mask);
    return mask;
}

void TParameterGrid::setCellText(int row, const QString &text)
{
    QTableWidgetItem *cell = item(row, 1);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, 1, cell);
    }
    // The tooltip shows the full value when the column is too narrow for it.
    cell->setText(text);
    cell->setToolTip(text);
}

void TParameterGrid::updateRowFlags(int row)
{
    QTableWidgetItem *label = item(row, 0);
    QTableWidgetItem *value = item(row, 1);
    if (!label || !value)
        return;
    const bool isSet = IsParameterSet(row);
    // Filler rows and their labels take no flags, so they can be neither selected nor edited.
    label->setFlags(isSet ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
    Qt::ItemFlags flags = Qt::NoItemFlags;
    // Rows that are selectable but not editable (for example, tags) stay selectable, so their
    // display text can still be read.
    if (rowSelectable(row))
        flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (IsParameterEnabled(row))
        flags |= Qt::ItemIsEditable;
    value->setFlags(flags);
    value->setForeground(IsParameterEnabled(row)
                             ? palette().text()
                             : palette().brush(QPalette::Disabled, QPalette::Text));
    // The check box is painted from the set's state rather than from item data, so both cells are
    // repainted here explicitly.
    viewport()->update(
        visualRect(model()->index(row, 0)).united(visualRect(model()->index(row, 1))));
}

void TParameterGrid::LoadParameters(TParameterCollection *parameterSet)
{
    // Any open editor is committed and closed while its cell still exists, before clearContents
    // removes the items.
    closeActiveEditor();
    m_parameterSet = parameterSet;
    clearContents();
    // Holds one lookup text per parameter row, appended in step with the rows below.
    m_lookupResults.clear();
    const int count = parameterSet ? parameterSet->Count() : 0;
    // Every parameter gets a row: one the user cannot reach could never be corrected.
    setRowCount(qMax(kMinimumRows, count));
    for (int row = 0; row < rowCount(); ++row) {
        setItem(row, 0,
                new QTableWidgetItem(
                    row < count ? parameterSet->GetSetPointer(row)->ParameterDef->ParameterLabel
                                : QString()));
        setItem(row, 1, new QTableWidgetItem);
        if (row < count) {
            m_lookupResults.append(QString());
            // ShowParameterValue also writes each default into the set's user value, so reloading
            // discards values the user typed.
            ShowParameterValue(row);
        }
        updateRowFlags(row);
    }
    // The labels are read in full: the column grows for a long one (bold, after the box).
    QFont labelFont = font();
    labelFont.setBold(true);
    const QFontMetrics metrics(labelFont);
    int labelWidth = 124;
    // For example, a label 150 pixels wide with a 13-pixel indicator needs 150 + 13 + 20 = 183,
    // which replaces the minimum of 124.
    for (int row = 0; row < count; ++row)
        labelWidth = qMax(labelWidth, metrics.horizontalAdvance(item(row, 0)->text()) +
                                          style()->pixelMetric(QStyle::PM_IndicatorWidth) + 20);
    setColumnWidth(0, labelWidth);
    // currentRow() is -1 when no row is current, which leaves the display text empty.
    if (IsParameterSet(currentRow()))
        BuildDisplayText(currentRow());
    else
        m_displayText.clear();
}

void TParameterGrid::ShowParameterValue(int index)
{
    TReportParameterSet *set = setAt(index);
    if (!set)
        return;
    // The user value is reset to this default text whichever filter is active; ValidateParams
    // later overwrites it with the cell text.
    const QString defaultText = valueText(set->DefaultValue);
    if (set->ParameterDef->ReportParamType == TReportParameterType::rptCheckList) {
        // A check list shows the names its default mask selects, whatever filter is active.
        setCellText(index, CheckedItemsText(*set, set->DefaultValue.toInt()));
    } else {
        switch (set->ActiveParamFilter) {
        case ptUseMyValue:
            setCellText(index, defaultText);
            break;
        case ptUseAllValues:
            setCellText(index, kAllValuesText);
            break;
        case ptUseTags:
            setCellText(index, kTaggedValuesText);
            break;
        default:
            setCellText(index, QString());
        }
    }
    // For a check list, the default's text is its mask as a number, which EditCheckList reads back
    // when no other value is set.
    m_parameterSet->SetUserValue(index, defaultText);
}

QString TParameterGrid::CheckedItemsText(const TReportParameterSet &set, int mask) const
{
    QStringList checked;
    const QStringList items = set.ParameterDef->PickListValues;
    // Only the first 32 items can be checked, since the mask is an int.
    for (int i = 0; i < items.size() && i < 32; ++i)
        if (IsBitwiseIndexON(i, mask))
            checked.append(items.at(i));
    return checked.join(QStringLiteral(", "));
}

void TParameterGrid::BuildDisplayText(int row)
{
    const QString lookup = m_lookupResults.value(row);
    // The lookup's display text is preferred because the cell holds only the key, so the label
    // reads, for example, "Store: " plus that text rather than "Store: 12".
    m_displayText = item(row, 0)->text() + QStringLiteral(": ") +
                    (lookup.isEmpty() ? GetParameterValue(row) : lookup);
}

QPoint TParameterGrid::EditorPosition() const
{
    const QRect cell = visualRect(model()->index(currentRow(), 1));
    // Pop-ups open just below the current value cell, in screen coordinates.
    return viewport()->mapToGlobal(cell.bottomLeft());
}

std::unique_ptr<TReportParameterValueList> TParameterGrid::GetParameterValues() const
{
    // The list is new and belongs to the caller; it is empty when no collection is bound. It is
    // built from the collection, which receives the cell text in ValidateParams.
    auto values = std::make_unique<TReportParameterValueList>();
    if (m_parameterSet)
        values->LoadParameterValues(*m_parameterSet);
    return values;
}

void TParameterGrid::SetParameterEnabled(int row, bool enabled)
{
    // When the row cannot be switched, only its flags are refreshed.
    if (toggleAllowed(row)) {
        if (currentRow() == row)
            closeActiveEditor(); // the value shown is replaced, not committed
        m_parameterSet->SetActiveFilter(row, enabled ? ptUseMyValue : ptUseAllValues);
        ShowParameterValue(row);
    }
    updateRowFlags(row);
}

QString TParameterGrid::GetParameterValue(int index) const
{
    const QTableWidgetItem *cell = item(index, 1);
    return cell ? cell->text() : QString();
}

bool TParameterGrid::IsUseAllValuesSet(int index) const
{
    const TReportParameterSet *set = setAt(index);
    return set && set->ActiveParamFilter == ptUseAllValues;
}

bool TParameterGrid::GetUserValueAsBoolean(int index) const
{
    const QString text = GetParameterValue(index);
    // Only the exact texts "Yes" and "True" count as true; anything else, including an empty cell,
    // is false.
    return text == QLatin1String("Yes") || text == QLatin1String("True");
}

QString TParameterGrid::GetMacroValue(int index, const QString &macroPrefix,
                                      bool returnQuoted) const
{
    const TReportParameterSet *set = setAt(index);
    // All values, or a row with no set, gives kAlwaysTrue, so the condition places no restriction
    // on the query.
    if (!set || set->ActiveParamFilter == ptUseAllValues)
        return kAlwaysTrue;
    const QString text = GetParameterValue(index);
    const QString &name = set->ParameterDef->ParameterLabel;
    switch (set->ParameterDef->ReportParamType) {
    case TReportParameterType::rptDate:
        // Dates become date literals and booleans 1 or 0; any other kind is quoted or read as a
        // number, as returnQuoted asks.
        return Condition(macroPrefix, DateLiteral(text, name));
    case TReportParameterType::rptBooleanYN:
    case TReportParameterType::rptBooleanTF:
        return Condition(macroPrefix,
                         GetUserValueAsBoolean(index) ? QStringLiteral("1") : QStringLiteral("0"));
    default:
        return Condition(macroPrefix,
                         returnQuoted ? QuotedString(text) : NumberLiteral(text, name));
    }
}

void TParameterGrid::CaptionClick(int column, int row)
{
    if (column != 0 || !IsParameterSet(row))
        return;
    // All values switches to the user's own value; any other filter, tags included, switches to
    // all values.
    SetParameterEnabled(row, m_parameterSet->GetActiveFilter(row) == ptUseAllValues);
    // After switching to the user's own value, the editor opens on the value at once.
    if (m_parameterSet->GetActiveFilter(row) == ptUseMyValue && IsParameterEnabled(row)) {
        setCurrentCell(row, 1);
        editCurrent();
    }
}

void TParameterGrid::closeActiveEditor()
{
    if (QWidget *editor = m_activeEditor.data()) {
        // Cleared first, so the tracked pointer no longer names an editor that closeEditor is
        // about to destroy.
        m_activeEditor.clear();
        // Writes the editor's text into its cell, then lets it go.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TParameterGrid::editCurrent()
{
    const QModelIndex index = currentIndex();
    // Only the value cell of an enabled row is opened.
    if (index.isValid() && index.column() == 1 && IsParameterEnabled(index.row()))
        edit(index);
}

void TParameterGrid::ParameterEditButtonClick()
{
    const int row = currentRow();
    TReportParameterSet *set = setAt(row);
    if (!set)
        return;
    // Closing the editor first keeps its stale text from being committed later over the value the
    // dialog writes.
    closeActiveEditor();
    const TReportParameterDef &def = *set->ParameterDef;
    switch (def.ReportParamType) {
    case TReportParameterType::rptDate: {
        // Start from the date in the cell, else the default, else today.
        QDate date = ParseParameterDate(GetParameterValue(row));
        if (!date.isValid())
            date = ParseParameterDate(valueText(set->DefaultValue));
        if (!date.isValid())
            date = QDate::currentDate();
        // The cell changes only when the callback returns true; cancelling leaves it as it was.
        if (OnSelectDate && OnSelectDate(date, EditorPosition()))
            setCellText(row, date.toString(kParameterDateFormat));
        break;
    }
    case TReportParameterType::rptCheckList:
        EditCheckList(row);
        break;
    default:
        // A null key means nothing was chosen; otherwise the display value is kept for the display
        // text and the key goes into the cell.
        if (m_lookupManager && !m_lookupManager->LookupKey(def.LookupConst).isNull()) {
            m_lookupResults[row] = m_lookupManager->DisplayValue();
            setCellText(row, m_lookupManager->KeyValue().toString());
        }
    }
    BuildDisplayText(row);
    emit RowSelected();
    // Reopens the value for editing when the row is enabled.
    editCurrent();
}

void TParameterGrid::EditCheckList(int row)
{
    TReportParameterSet *set = setAt(row);
    const QString user = set->UserValue.toString();
    // The mask comes from UserValue once it is set, else from the default.
    int mask = user.isEmpty() ? set->DefaultValue.toInt() : user.toInt();
    const QStringList items = FillPickList(*set->ParameterDef);
    const QPoint pos = EditorPosition();
    // The pop-up's rectangle starts at the editor position and reaches 50 pixels past the value
    // column's width and 50 pixels down.
    const QRect coords(pos, QPoint(pos.x() + columnWidth(1) + 50, pos.y() + 50));
    if (OnGetCheckList && OnGetCheckList(items, mask, coords)) {
        // Written to the set directly; ValidateParams skips check lists, so the names in the cell
        // never replace this mask.
        set->UserValue = QString::number(mask);
        setCellText(row, CheckedItemsText(*set, mask));
    }
}

bool TParameterGrid::ValidateParams(bool showMsg)
{
    // Committed first, so the text still being typed is validated too.
    closeActiveEditor();
    if (!m_parameterSet)
        return true;
    for (int i = 0; i < m_parameterSet->Count(); ++i) {
        TReportParameterSet *set = m_parameterSet->GetSetPointer(i);
        const auto kind = set->ParameterDef->ReportParamType;
        // Every other row's cell text becomes its user value, whether or not the row is enabled.
        if (kind != TReportParameterType::rptCheckList)
            m_parameterSet->SetUserValue(i, GetParameterValue(i));
        bool ok = true;
        // Disabled rows are not checked, but their ValidateProc below still runs.
        if (IsParameterEnabled(i)) {
            const QString text = set->UserValue.toString();
            switch (kind) {
            case TReportParameterType::rptDate:
                ok = ParseParameterDate(text).isValid();
                break;
            case TReportParameterType::rptTime:
                ok = ParseParameterTime(text).isValid();
                break;
            case TReportParameterType::rptCurrency:
                try {
                    // Any Exception from NumberLiteral marks the amount invalid.
                    NumberLiteral(text, QString());
                } catch (const Exception &) {
                    ok = false;
                }
                break;
            default:
                // Other kinds only need some text.
                ok = !text.isEmpty();
            }
        }
        if (!ok) {
            // The first bad row stops the loop; with showMsg, the cursor is placed on it and its
            // editor opened.
            if (showMsg) {
                dialogs::Error(QStringLiteral("A report parameter is missing or invalid"),
                               QStringLiteral("Invalid Criteria"));
                setCurrentCell(i, 1);
                scrollToItem(item(i, 1));
                editCurrent();
            }
            return false;
        }
        // A failing ValidateProc returns false without any message or cursor move from the grid.
        if (set->ValidateProc && !set->ValidateProc(set->UserValue))
            return false;
    }
    return true;
}

void TParameterGrid::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    // Space on a label, or Ctrl+Space anywhere, switches the row as a click on its label does.
    if (event->key() == Qt::Key_Space &&
        (currentColumn() == 0 || event->modifiers() & Qt::ControlModifier)) {
        CaptionClick(0, row);
        return;
    }
    // F4 acts like the "..." button, even when no editor is open.
    if (event->key() == Qt::Key_F4 && HasEditButton(row)) {
        ParameterEditButtonClick();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void TParameterGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A left press on a label is remembered and not passed on, so the label cell never becomes
    // current.
    if (index.isValid() && index.column() == 0 && event->button() == Qt::LeftButton) {
        m_pressedCell = QPoint(index.column(), index.row());
        return;
    }
    m_pressedCell = QPoint(-1, -1);
    QTableWidget::mousePressEvent(event);
}

void TParameterGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (m_pressedCell != QPoint(-1, -1)) {
        const QPoint pressed = m_pressedCell;
        m_pressedCell = QPoint(-1, -1);
        // The switch happens only when the release lands on the same label; dragging off cancels
        // it.
        if (index.isValid() && pressed == QPoint(index.column(), index.row()))
            CaptionClick(index.column(), index.row());
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
}

void TParameterGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableWidget::currentChanged(current, previous);
    m_displayText.clear();
    const int row = current.row();
    if (IsParameterSet(row)) {
        // The veto is asked only for selectable rows; a refusal moves back to the previous cell,
        // which runs this method again for it.
        if (OnSelectCell && rowSelectable(row) && !OnSelectCell(current.column(), row)) {
            if (previous.isValid() && previous != current)
                setCurrentIndex(previous);
            // After a refusal, the display text stays empty and RowSelected is not emitted for the
            // refused cell.
            return;
        }
        BuildDisplayText(row);
    }
    emit RowSelected();
}

QModelIndex TParameterGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QModelIndex next = QTableWidget::moveCursor(cursorAction, modifiers);
    // Rows without a set are not treated as read-only, so the cursor may land on filler rows.
    const auto readOnly = [this](int row) {
        const TReportParameterSet *set = setAt(row);
        return set && set->ReadOnly;
    };
    if (!next.isValid() || !readOnly(next.row()))
        return next;
    // On past the read-only rows, the way the key went; back where it was when none is left.
    int way = next.row() < currentIndex().row() ? -1 : 1;
    // Home searches down from the top and End searches up from the bottom, whatever the row
    // comparison gave. For example, with rows 2 and 3 read-only, Down from 1 gets row 2 from the
    // base class and steps on to row 4.
    if (cursorAction == MoveHome)
        way = 1;
    else if (cursorAction == MoveEnd)
        way = -1;
    for (int row = next.row(); row >= 0 && row < rowCount(); row += way)
        if (!readOnly(row))
            return model()->index(row, next.column());
    return currentIndex();
}

} // namespace corvane
