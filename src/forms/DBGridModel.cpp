/*
 * Presents a data source's dataset as a Qt table for grid views. Columns map to visible fields
 * through a list of field indexes. The row count is the number of rows the dataset has fetched and
 * grows in steps as the view asks for more. Dataset events update the model: a field or record
 * change repaints the current row, a scroll inserts newly fetched rows, and any other event
 * rebuilds the whole model. The m_resetting and m_inserting flags keep listeners that react to a
 * reset or an insertion from starting a second, nested change. Cells read a row by position, so
 * the dataset's cursor is never moved.
 */
#include "forms/DBGridModel.h"

#include <QScopedValueRollback>

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "utils/Exceptions.h"

#include <QFont>

namespace corvane {

namespace {

// The number of rows fetchMore asks for beyond those already shown: with 100 rows shown, it
// fetches up to 200.
constexpr int kFetchStep = 100;

} // namespace

TDBGridModel::TDBGridModel(TDataSource *source, QObject *parent)
    : QAbstractTableModel(parent)
    , m_source(source)
{
    // The source must not be null; it is used here and in every DataSet() call.
    connect(source, &TDataSource::dataSetEvent, this,
            [this](TDataEvent event, TField *) { dataSetEvent(int(event)); });
    Reset();
}

TDataSet *TDBGridModel::DataSet() const
{
    return m_source->DataSet();
}

TField *TDBGridModel::FieldOfColumn(int column) const
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || column < 0 || column >= m_fieldOfColumn.size())
        return nullptr;
    // m_fieldOfColumn holds dataset field indexes, so the column is translated to a field.
    return &dataSet->Fields(m_fieldOfColumn.at(column));
}

int TDBGridModel::ColumnOfField(const QString &fieldName) const
{
    // Names are compared without case, and -1 means the field is not a visible column.
    for (int c = 0; c < m_fieldOfColumn.size(); ++c)
        if (FieldOfColumn(c)->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void TDBGridModel::Reset()
{
    // Listeners of the reset may ask for more rows; rows are not inserted until it is over.
    const QScopedValueRollback<bool> resetting(m_resetting, true);
    beginResetModel();
    m_fieldOfColumn.clear();
    m_rows = 0;
    if (TDataSet *dataSet = DataSet()) {
        // Fields keep their order and hidden ones are skipped: with field 1 hidden, columns 0 and
        // 1 map to fields 0 and 2.
        for (int f = 0; f < dataSet->FieldCount(); ++f)
            if (dataSet->Fields(f).Visible)
                m_fieldOfColumn << f;
        // A closed dataset keeps its columns but has no rows.
        if (dataSet->Active())
            m_rows = dataSet->FetchedCount();
    }
    endResetModel();
}

void TDBGridModel::dataSetEvent(int event)
{
    switch (TDataEvent(event)) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
        // RecNo counts from 1, so record 5 is row 4; a RecNo of 0 or less repaints nothing.
        if (TDataSet *dataSet = DataSet(); dataSet && dataSet->RecNo() > 0)
            emit dataChanged(index(dataSet->RecNo() - 1, 0),
                             index(dataSet->RecNo() - 1, columnCount() - 1));
        break;
    case TDataEvent::deDataSetScroll:
        // A scroll may have read more rows, which are announced here.
        insertFetchedRows();
        break;
    default:
        // Opening, closing and any other event rebuild columns and rows.
        Reset();
        break;
    }
}

int TDBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fieldOfColumn.size());
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    TDataSet *dataSet = DataSet();
    TField *field = FieldOfColumn(index.column());
    // Rows past m_rows, unknown columns and a closed dataset give no data.
    if (!dataSet || !field || !dataSet->Active() || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The field's own display rules for that row, without moving the cursor.
        try {
            return dataSet->DisplayTextAt(index.row(), *field);
        } catch (const Exception &) {
            // When the display rules throw, the raw stored value is shown as text.
            return dataSet->RowValue(index.row(), field->Index()).toString();
        }
    case Qt::TextAlignmentRole:
        // Right and centre come from the field; everything else is left-aligned, always centred
        // vertically.
        return int((field->Alignment == TAlignment::taRightJustify ? Qt::AlignRight
                    : field->Alignment == TAlignment::taCenter     ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (RowBackground) {
            // An invalid colour falls through to the default background.
            const QColor colour = RowBackground(index.row());
            if (colour.isValid())
                return colour;
        }
        return {};
    case Qt::DecorationRole:
        // The sign icon appears only in the first column.
        if (index.column() == 0 && RowSign && !RowSign(index.row()).isEmpty())
            return RowSignIcon;
        return {};
    case Qt::ToolTipRole:
        // What the row's colour means, else the whole text of a cell a narrow column cuts short.
        if (RowSign) {
            const QString sign = RowSign(index.row());
            if (!sign.isEmpty())
                return sign;
        }
        // Otherwise the tip repeats the cell's display text.
        return data(index, Qt::DisplayRole);
    case Qt::ForegroundRole:
        // Any row with a background gets white text, ahead of RowColour.
        if (RowBackground && RowBackground(index.row()).isValid())
            return QColor(Qt::white);
        if (RowColour) {
            const QColor colour = RowColour(index.row());
            if (colour.isValid())
                return colour;
        }
        return {};
    default:
        return {};
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    TField *field = FieldOfColumn(section);
    if (!field)
        return {};
    if (role == Qt::DisplayRole)
        return field->DisplayName();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool TDBGridModel::canFetchMore(const QModelIndex &parent) const
{
    TDataSet *dataSet = DataSet();
    // There is more when the dataset has not read everything, or has read rows the model does not
    // show yet.
    return !parent.isValid() && dataSet && dataSet->Active() &&
           (!dataSet->AllFetched() || dataSet->FetchedCount() > m_rows);
}

void TDBGridModel::fetchMore(const QModelIndex &parent)
{
    TDataSet *dataSet = DataSet();
    // Nothing happens during a reset or an insertion; the row list is then changing already.
    if (parent.isValid() || !dataSet || m_resetting || m_inserting)
        return;
    {
        // The rows are inserted here, once, not by the scroll the fetch announces.
        const QScopedValueRollback<bool> inserting(m_inserting, true);
        dataSet->FetchUpTo(m_rows + kFetchStep);
    }
    insertFetchedRows();
}

void TDBGridModel::insertFetchedRows()
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || m_resetting || m_inserting)
        return;
    const int fetched = dataSet->FetchedCount();
    // Nothing new has been fetched, so no rows are inserted.
    if (fetched <= m_rows)
        return;
    // Listeners that ask for more rows meanwhile get them after this insertion.
    const QScopedValueRollback<bool> inserting(m_inserting, true);
    // With 100 rows shown and 200 fetched, rows 100 to 199 are announced.
    beginInsertRows({}, m_rows, fetched - 1);
    m_rows = fetched;
    endInsertRows();
}

} // namespace corvane
