#pragma once

#include "forms/SearchQuery.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QVBoxLayout;
class QModelIndex;
class QPushButton;
class QTableView;
class QToolBar;
class QToolButton;
class QWidget;

namespace corvane {

class TControlAccessList;
class TDataSet;
class TDataSource;
class TDBGridModel;
class THVDataConnector;

// The base of every browse form: one grid over one dataset with a toolbar above it, a search
// bar below it, tags, the choice of the search column, commands enabled by the user's rights,
// and a lookup arrangement that turns the form into a modal dialog for picking one row. It
// builds no SQL itself.
class TfrmPickerModuleTBX : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPickerModuleTBX(QWidget *parent = nullptr);
    ~TfrmPickerModuleTBX() override;

    TDataSource *DS_DataSource() const { return m_dataSource; }
    TDataSet *ActiveDataSet() const;
    QTableView *ListGrid() const { return m_grid; }
    TDBGridModel *GridModel() const { return m_model; }
    QLineEdit *SearchEdit() const { return m_searchEdit; }
    QComboBox *cbSearchFields() const { return m_searchFields; }
    // The search bar's note of an empty or failed search.
    QLabel *SearchStatus() const { return m_searchStatus; }
    QToolBar *TBToolbar1() const { return m_toolbar; }
    QWidget *tbarLookupTools() const { return m_lookupBar; }
    TControlAccessList &ControlAccessList() { return *m_controlAccessList; }
    QAction *Action(const QString &name) const;

    // Search column.
    void FillSearchCombo(const QString &key);
    int ColumnFieldIndex(const QString &field) const;
    int SearchColumn() const { return m_activeCol; }
    void SetSearchColumn(int column);
    QString SearchField() const { return m_searchField; }
    void SetSearchField(const QString &field) { m_searchField = field; }
    QString QryWildCard;
    QString KeyField;

    // Lookup arrangement.
    void SetLookupScheme(bool onTop);
    void SetSearchBarOnTop();
    void SelectOnly(bool search);
    bool CloseOnEscape() const { return m_closeOnEscape; }
    void SetCloseOnEscape(bool close) { m_closeOnEscape = close; }

    // Commands and rights.
    void SetActionStates();
    void SetActionCategory(const QString &category, bool enable);
    // A command whose screen this version does not have: shown, and always disabled.
    void SetUnavailable(const QString &name);
    bool InsertAccess() const;
    bool UpdateAccess() const;
    bool DeleteAccess() const;

    // Tags.
    const QStringList &TagList() const { return m_tags; }
    bool IsTagged(const QVariant &key) const;
    void TagCurrent();
    void UnTagCurrent();
    void ClearTags();

    // Run on double-click or Enter in the grid.
    std::function<void()> DefaultGridAction;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    QAction *addAction(const QString &name, const QString &category, const QString &caption,
                       const QKeySequence &shortcut, bool enabled, int tag);
    // The search the search bar runs; the search form fills it in.
    virtual void RunSearch(const QString &text);
    virtual void SearchReset();
    void dataChanged();

    QMenu *m_gridMenu = nullptr;
    QMenu *m_filtersMenu = nullptr;
    int m_activeCol = -1;

private:
    void buildModuleMenu(QVBoxLayout *layout);
    void syncCursorToGrid(const QModelIndex &current);
    void syncGridToCursor();

    TDataSource *m_dataSource;
    TDBGridModel *m_model;
    QTableView *m_grid;
    QToolBar *m_toolbar;
    QMenuBar *m_moduleMenu = nullptr;
    QWidget *m_searchBar;
    QWidget *m_lookupBar;
    QComboBox *m_searchFields;
    QLineEdit *m_searchEdit;
    QLabel *m_searchStatus;
    std::unique_ptr<TControlAccessList> m_controlAccessList;
    QString m_searchField;
    QStringList m_tags;
    bool m_closeOnEscape = false;
    bool m_syncing = false;
};

// The browse-and-search form of every module: a typed search becomes a WHERE condition and an
// ORDER BY on the dataset's own statement; column filters, a filter built from field, operator
// and value, viewing tagged rows and sorting by clicking a column title.
class TfrmDBSearchModuleTBX : public TfrmPickerModuleTBX
{
    Q_OBJECT

public:
    TfrmDBSearchModuleTBX(QWidget *parent, THVDataConnector *connector, TDataSet *dataSet);
    ~TfrmDBSearchModuleTBX() override;

    TSearchQuery &Search() { return *m_search; }
    // Key field, table for the rights, search field (the key when empty), and the grid's
    // default command.
    void SetupSearchModule(const QString &keyField, const QString &tableName,
                           const QString &searchField = {},
                           std::function<void()> defaultAction = {});
    void QuerySearch(const QString &searchValue, const QString &filterValue, bool openDataSet);
    void DoQuerySearch(const QString &searchOnField, const QString &searchValue);
    void FullNameSearch(const QString &searchValue);
    bool FullNameSearchON = false;
    void SetOrderByText(const QString &order) { m_search->OrderByText = order; }
    bool KeepDataOpen = false;
    // Columns as wide as their texts (code lists, whose texts are read whole) rather than
    // sized by their fields.
    bool ColumnsFitContents = false;
    // Sizes the columns (after every search).
    void FitColumns();
    bool MixedCase() const { return m_search->MixedCase; }
    void SetMixedCase(bool mixed) { m_search->MixedCase = mixed; }

    void ApplyPeristantFilter(const QString &filter, bool forceOpen, bool keepOpen);
    void ApplyColumnFilter(int column, const QString &filter = {});
    void RemoveFilter();
    QString ColumnFilter() const { return m_search->ColumnFilter; }
    bool GetTagFilter(QString &tagSQL) const;
    void ViewTags();
    // A title click: sorts by that column (the first click descending).
    void TitleClick(int column);
    void EnableFindFunction(bool enable);

protected:
    void RunSearch(const QString &text) override;
    // Columns fitted to their texts are measured once the list is on screen.
    void showEvent(QShowEvent *event) override;

private:
    void filterSetup();

    THVDataConnector *m_connector;
    std::unique_ptr<TSearchQuery> m_search;
    QString m_searchTextBeforeFilter;
    QString m_columnCaption;
    int m_filteredColumn = -1;
    bool m_reopenAfterFilter = false;
    QString m_pendingFilter;
    bool m_sortAscending = true;
    int m_menuColumn = -1;
};

// Composes one condition over a dataset's fields from a field, an operator and a value. Text
// values are quoted; other values must be valid literals of the field's type.
class TFilterBuilderDialog : public QDialog
{
    Q_OBJECT

public:
    TFilterBuilderDialog(TDataSet *dataSet, QWidget *parent = nullptr);
    // The condition, or empty when the value is not valid for the field.
    QString Expression() const;
    static QString BuildCondition(const TDataSet &dataSet, const QString &fieldName,
                                  const QString &op, const QString &value);

private:
    TDataSet *m_dataSet;
    QComboBox *m_field;
    QComboBox *m_operator;
    QLineEdit *m_value;
};

} // namespace corvane
