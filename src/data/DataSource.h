#pragma once

#include "data/DataSet.h"

#include <QObject>

namespace corvane {

// Connects a dataset to the controls that show it and to detail queries that follow it:
// whatever the dataset reports arrives here as a signal.
class TDataSource : public QObject, private TDataSetObserver
{
    Q_OBJECT

public:
    explicit TDataSource(QObject *parent = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);
    TDataSetState State() const;

    bool Enabled = true;
    // Typing into a control bound to a record in browse state puts the dataset in edit state.
    bool AutoEdit = true;

    // Puts the dataset into edit state when AutoEdit allows; true when it is editable now.
    bool Edit();

signals:
    void dataSetEvent(corvane::TDataEvent event, corvane::TField *field);
    void stateChanged();

private:
    void DataSetEvent(TDataEvent event, TField *field) override;
    TDataSet *m_dataSet = nullptr;
};

} // namespace corvane
