/*
 * Bridges a TDataSet to Qt signals: the source registers itself as the dataset's observer,
 * re-emits each notification as dataSetEvent, and adds stateChanged for state and dataset changes.
 * SetDataSet and the destructor keep the observer registration matched to m_dataSet.
 */
#include "data/DataSource.h"

namespace corvane {

TDataSource::TDataSource(QObject *parent)
    : QObject(parent)
{}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->RemoveObserver(this);
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveObserver(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AddObserver(this);
    // Emitted even when the new dataset is null, so bound controls re-read their layout.
    emit dataSetEvent(TDataEvent::deLayoutChange, nullptr);
}

TDataSetState TDataSource::State() const
{
    return m_dataSet ? m_dataSet->State() : TDataSetState::dsInactive;
}

bool TDataSource::Edit()
{
    if (!m_dataSet || !m_dataSet->Active())
        return false;
    const TDataSetState state = m_dataSet->State();
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert)
        return true;
    if (!AutoEdit || !m_dataSet->CanModify())
        return false;
    m_dataSet->Edit();
    return true;
}

void TDataSource::DataSetEvent(TDataEvent event, TField *field)
{
    if (!Enabled)
        return;
    emit dataSetEvent(event, field);
    if (event == TDataEvent::deUpdateState || event == TDataEvent::deDataSetChange)
        emit stateChanged();
}

} // namespace corvane
