#pragma once

#include "data/DataSet.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace corvane {

class THVDataConnector;

// Base of every data module that edits records: it keeps the module's editable datasets and
// gives forms one way to ask whether anything changed, whether the record is complete, to save
// (asking first or not) and to throw the edits away. Every editable dataset uses cached
// updates that are written in one transaction through the connector.
class THVDataModule : public QObject
{
    Q_OBJECT

public:
    explicit THVDataModule(QObject *parent = nullptr);
    ~THVDataModule() override;

    THVDataConnector *DataConnector() const { return m_dataConnector; }
    void SetDataConnector(THVDataConnector *connector) { m_dataConnector = connector; }

    bool ValidateBeforeSave = false;

    // True when a connector is set and an editable dataset has pending changes.
    bool IsDataModified() const;
    // Writes the pending changes: in one transaction (rolled back as a whole on failure, the
    // changes staying pending) or dataset by dataset. False without a connector.
    bool ApplyChanges(bool inTransaction);
    virtual void CancelChanges();
    // "Record has changed - save changes?" with Yes and No; true for Yes.
    bool ConfirmChanges();
    // The display name of the first required field of the open editable datasets that has no
    // value; empty when none is missing.
    QString MissingValue() const;
    // "Record is incomplete." naming the field.
    static QString IncompleteMessage(const QString &fieldName);
    // Why the pending record cannot be saved, in plain words; empty when it can. By default
    // the first required field without a value (IncompleteMessage); modules with checks of
    // their own put them first.
    virtual QString Refusal();
    // Checks the pending record (Refusal); tells the reason when asked to.
    bool ValidateData(bool showAdvice);
    bool SaveChanges(bool userPrompt);

    // A snapshot of one record's values, by field name.
    void SaveFieldValues(TDataSet *dataSet);
    QString GetSavedFieldValue(const QString &fieldName) const;
    // Binds every given dataset to the connector's connection.
    void SetComponentsDatabase(const QList<TDataSet *> &dataSets);

    const QList<TDataSet *> &EditableDataSets() const { return m_editableDataSets; }

protected:
    void AddEditableDataSets(std::initializer_list<TDataSet *> dataSets);
    // Called at the start of ApplyChanges.
    std::function<void(THVDataModule &)> FBeforeSaveChanges;

private:
    THVDataConnector *m_dataConnector = nullptr;
    QList<TDataSet *> m_editableDataSets;
    QStringList m_savedFieldValues;
};

} // namespace corvane
