#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>

#include <functional>

namespace corvane {

class TDataSet;
class TDataSource;
class TField;

// A table model over a data source's dataset: one column per visible field (its display label
// as title, its display text in the cells), rows read from the database as the view scrolls
// to them, right alignment where the field asks for it and row colours supplied by the form.
class TDBGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDBGridModel(TDataSource *source, QObject *parent = nullptr);

    // The colour of a row's text, or an invalid colour for the default; called with the row's
    // values reachable through the dataset's RowValue.
    std::function<QColor(int row)> RowColour;
    // The background of a row (tagged rows), or an invalid colour for the default.
    std::function<QColor(int row)> RowBackground;
    // What a row's colour means, in words, or empty: shown as the first column's icon
    // (RowSignIcon) and the row's tool tip, so that colour is never the only sign. Other tool
    // tips show a cell's whole text.
    std::function<QString(int row)> RowSign;
    QIcon RowSignIcon;

    TDataSet *DataSet() const;
    TField *FieldOfColumn(int column) const;
    int ColumnOfField(const QString &fieldName) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Rebuilds columns and rows from the dataset (after opening, closing, a new search).
    void Reset();

private:
    void dataSetEvent(int event);
    // Announces the rows the dataset has read beyond those the model shows.
    void insertFetchedRows();

    TDataSource *m_source;
    QList<int> m_fieldOfColumn; // visible fields in order
    int m_rows = 0;
    bool m_resetting = false;
    bool m_inserting = false;
};

} // namespace corvane
