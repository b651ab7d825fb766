#pragma once

#include "reportengine/ReportDefs.h"

#include <QDate>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace corvane {

class TLookupManager;

// The classic edit mask notation ("!99/99/0000", "!$99.00;1;_") as a Qt input mask.
QString TranslateEditMask(const QString &mask);

// The two-column grid in which the user sets the parameters of one report or the criteria of
// a criteria form: the label with a check box in column 0 (ticked: the value typed is used;
// empty: all values or the tagged rows; dimmed: the user cannot switch), the value in column 1
// with an editor chosen by the parameter's kind. The grid works on the sets of the collection
// it is given and owns neither the collection nor the definitions.
class TParameterGrid : public QTableWidget
{
    Q_OBJECT

public:
    explicit TParameterGrid(QWidget *parent = nullptr);
    ~TParameterGrid() override;

    // The visible rows of a grid; a longer collection gets one row per parameter.
    static constexpr int kMinimumRows = 14;
    // The longest edit mask a parameter definition keeps.
    static constexpr int kEditMaskLength = 23;

    // Dates and check lists are asked of the host.
    std::function<bool(QDate &newDate, const QPoint &pos)> OnSelectDate;
    std::function<bool(const QStringList &items, int &checkedItems, const QRect &coords)>
        OnGetCheckList;
    // Asked for rows the grid lets the user select (either cell); may refuse.
    std::function<bool(int column, int row)> OnSelectCell;
    // Asked last for a row's edit mask; may change it.
    std::function<void(int column, int row, QString &mask)> OnGetEditMask;

    TLookupManager *LookupManager() const { return m_lookupManager; }
    void SetLookupManager(TLookupManager *manager) { m_lookupManager = manager; }
    // A one-line description of the selected row.
    QString DisplayText() const { return m_displayText; }
    TParameterCollection *ParameterSet() const { return m_parameterSet; }

    // Shows the collection: every value is reset to its default.
    void LoadParameters(TParameterCollection *parameterSet);
    bool IsParameterSet(int row) const;
    // A new value list from the user values, in row order.
    std::unique_ptr<TReportParameterValueList> GetParameterValues() const;
    // Writes the cells into the user values and checks them; on a failure puts the user into
    // the failing cell (with the message when showMsg).
    bool ValidateParams(bool showMsg);
    void SetParameterEnabled(int row, bool enabled);
    bool IsParameterEnabled(int row) const;
    QString GetParameterValue(int index) const;
    bool IsUseAllValuesSet(int index) const;
    bool GetUserValueAsBoolean(int index) const;
    // A WHERE-clause piece: "0=0" for all values; otherwise the prefix, a blank and the value as
    // a literal of its kind (dates as ISO dates, Booleans as 1 or 0, other values quoted when
    // returnQuoted and checked numbers when not). EInvalidValue for a value that is no literal
    // of its kind.
    QString GetMacroValue(int index, const QString &macroPrefix, bool returnQuoted) const;

    // The label of a row was clicked: switch between own value and all values.
    void CaptionClick(int column, int row);
    // The editor's button: date, check list or lookup.
    void ParameterEditButtonClick();
    // The mask the value editor of a row uses (classic notation).
    QString GetEditMask(int column, int row) const;
    // The choices of a pick list or Boolean row.
    QStringList FillPickList(const TReportParameterDef &def) const;
    // The state of a row's check box: 0 empty, 1 ticked, 2 ticked and dimmed.
    int CheckBoxState(int row) const;
    // Where the row's check box is painted, in viewport coordinates; empty for no row.
    QRect CheckBoxRect(int row) const;
    // The row's editor shows a button.
    bool HasEditButton(int row) const;
    // The row's editor is a drop-down list.
    bool HasPickList(int row) const;

signals:
    void RowSelected();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // The keys pass over read-only rows: neither their label nor their value can be chosen.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    friend class ParameterDelegate;
    TReportParameterSet *setAt(int row) const;
    bool toggleAllowed(int row) const;
    bool rowSelectable(int row) const;
    void ShowParameterValue(int index);
    void BuildDisplayText(int row);
    QPoint EditorPosition() const;
    QString CheckedItemsText(const TReportParameterSet &set, int mask) const;
    void EditCheckList(int row);
    void setCellText(int row, const QString &text);
    void updateRowFlags(int row);
    void closeActiveEditor();
    void editCurrent();

    TParameterCollection *m_parameterSet = nullptr;
    TLookupManager *m_lookupManager = nullptr;
    QStringList m_lookupResults;
    QString m_displayText;
    QPoint m_pressedCell{-1, -1};
    QPointer<QWidget> m_activeEditor;
};

} // namespace corvane
