/*
 * Runs the save workflow for a module's editable datasets. SaveChanges succeeds at once when the
 * connector reports nothing pending. Otherwise it can validate through Refusal, which subclasses
 * may override, and can ask the user to confirm. It then applies the changes in one transaction.
 * Without a connector nothing counts as modified, and applying returns false. A separate
 * name=value snapshot keeps one record's values for later lookup.
 */
#include "data/DataModule.h"

#include "data/DataConnector.h"
#include "platform/Dialogs.h"

namespace corvane {

THVDataModule::THVDataModule(QObject *parent)
    : QObject(parent)
{}

THVDataModule::~THVDataModule() = default;

void THVDataModule::AddEditableDataSets(std::initializer_list<TDataSet *> dataSets)
{
    for (TDataSet *dataSet : dataSets)
        m_editableDataSets.append(dataSet);
}

bool THVDataModule::IsDataModified() const
{
    // With no connector this returns false, so SaveChanges treats the module as unchanged.
    return m_dataConnector && m_dataConnector->UpdatesPending(m_editableDataSets);
}

bool THVDataModule::ApplyChanges(bool inTransaction)
{
    // The hook runs before the connector check, so it fires even when nothing can be written.
    if (FBeforeSaveChanges)
        FBeforeSaveChanges(*this);
    if (!m_dataConnector)
        return false;
    if (inTransaction)
        m_dataConnector->DBApplyUpdates(m_editableDataSets);
    else
        m_dataConnector->DSApplyUpdates(m_editableDataSets);
    return true;
}

void THVDataModule::CancelChanges()
{
    if (m_dataConnector)
        m_dataConnector->DBCancelUpdates(m_editableDataSets);
}

bool THVDataModule::ConfirmChanges()
{
    return dialogs::Confirm(QStringLiteral("Record has changed - save changes?"));
}

QString THVDataModule::MissingValue() const
{
    for (TDataSet *dataSet : m_editableDataSets) {
        // Closed datasets are skipped, so their required fields are never reported.
        if (!dataSet->Active())
            continue;
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            const TField &field = dataSet->Fields(i);
            // An empty string counts as missing, just like null: a required field holding "" is
            // reported.
            if (field.Required && (field.IsNull() || field.AsString().isEmpty()))
                return field.DisplayName();
        }
    }
    return {};
}

QString THVDataModule::IncompleteMessage(const QString &fieldName)
{
    return QStringLiteral("Record is incomplete.\r\nThe following field requires a value: ") +
           fieldName;
}

QString THVDataModule::Refusal()
{
    const QString missing = MissingValue();
    return missing.isEmpty() ? QString() : IncompleteMessage(missing);
}

bool THVDataModule::ValidateData(bool showAdvice)
{
    const QString refusal = Refusal();
    if (refusal.isEmpty())
        return true;
    if (showAdvice)
        dialogs::Information(refusal);
    return false;
}

bool THVDataModule::SaveChanges(bool userPrompt)
{
    if (!IsDataModified())
        return true;
    // Validation runs before the prompt, so the user is never asked to save a record that would be
    // refused.
    if (ValidateBeforeSave && !ValidateData(true))
        return false;
    if (userPrompt && !ConfirmChanges())
        return false;
    return ApplyChanges(true);
}

void THVDataModule::SaveFieldValues(TDataSet *dataSet)
{
    // The previous snapshot is dropped even if reading the new one fails.
    m_savedFieldValues.clear();
    dataSet->DisableControls();
    // Controls are re-enabled on every path, so the dataset's disable count stays balanced.
    try {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            m_savedFieldValues << dataSet->Fields(i).FieldName + QLatin1Char('=') +
                                      dataSet->Fields(i).AsString();
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
}

QString THVDataModule::GetSavedFieldValue(const QString &fieldName) const
{
    // The '=' in the prefix stops a name from matching a longer one: "Id=" does not match
    // "IdCode=...". An unknown name and an empty saved value both return an empty string.
    const QString prefix = fieldName + QLatin1Char('=');
    for (const QString &line : m_savedFieldValues)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

void THVDataModule::SetComponentsDatabase(const QList<TDataSet *> &dataSets)
{
    if (!m_dataConnector)
        return;
    for (TDataSet *dataSet : dataSets)
        m_dataConnector->SetDataSetDB(dataSet);
}

} // namespace corvane
