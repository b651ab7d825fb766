/*
 * Opens modal search forms over a dataset and returns the chosen record's key and display value.
 * TLookupManager holds the result and the current form and dataset. Its RunLookupForm clears the
 * result, runs the form, and on acceptance reads the key and display columns of the dataset's
 * current record. THVLookupPicker borrows a dataset, builds a search form on the stack for a
 * single call inside withLookupForm, and afterwards closes the dataset and restores its SQL.
 * THVLookup4TBXPicker creates a picker form from a factory and frees it after each lookup. Static
 * helpers wrap both for one-shot use and for writing a chosen key into a field.
 */
#include "forms/Lookups.h"

#include "data/DataConnector.h"
#include "data/DataSet.h"
#include "data/MainDataModule.h"
#include "data/Query.h"
#include "forms/BaseForms.h"
#include "forms/DBGridModel.h"
#include "forms/PickerForms.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "utils/Exceptions.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace corvane {

namespace {

// The data connector of the main module from the current screen context.
THVDataConnector *mainConnector()
{
    TdmMain *main = &RequireScreenContext().Main();
    return main->DataConnector();
}

// Puts a chosen key into a field, editing its record first when it is browsing.
bool assignKey(TField &keyField, const QVariant &key)
{
    // Only a browsing record is put into edit; other states are left as they are. The result is
    // always true so callers can chain it with &&.
    TDataSet *target = keyField.DataSet();
    if (target->State() == TDataSetState::dsBrowse)
        target->Edit();
    keyField.SetValue(key);
    return true;
}

} // namespace

// --- TLookupManager -------------------------------------------------------------------------

TLookupManager::TLookupManager()
{
    // A new manager starts with no result and IsValidated false.
    ClearResult();
}

TLookupManager::~TLookupManager() = default;

void TLookupManager::ClearResult()
{
    m_displayValue.clear();
    m_keyValue = QVariant();
    m_validated = false;
}

void TLookupManager::SetResult(const QVariant &keyValue, const QString &displayValue)
{
    m_keyValue = keyValue;
    m_displayValue = displayValue;
    m_validated = true;
}

void TLookupManager::SetLookupDef(const TLookupDef &def)
{
    m_lookupDef = def;
    // Column definitions whose names the dataset already has are skipped, so a repeated call adds
    // no duplicate fields.
    if (m_dataSet) {
        for (const TLookupColumnDef &col : def.Cols) {
            if (m_dataSet->FindField(col.CN))
                continue;
            TField &field = m_dataSet->AddField(col.CN, col.CT, col.CS);
            field.DisplayLabel = col.DL;
            field.Visible = col.V;
            field.DisplayWidth = col.DW;
        }
    }
    // A Wide of 0 or less keeps the form's width.
    if (m_lookupForm) {
        m_lookupForm->setWindowTitle(def.Cap);
        if (def.Wide > 0)
            m_lookupForm->resize(def.Wide, m_lookupForm->height());
    }
}

void TLookupManager::RunLookupForm()
{
    // The result is cleared first, so every early return leaves IsValidated false and KeyValue
    // null.
    ClearResult();
    if (!m_lookupForm)
        return;
    // A cancelled form, no dataset, a closed dataset or an empty one all give no result.
    if (ExecModal(*m_lookupForm) != QDialog::Accepted || !m_dataSet || !m_dataSet->Active() ||
        m_dataSet->IsEmpty())
        return;
    // Both values come from the record current when the form was accepted.
    SetResult(m_dataSet->FieldByName(m_lookupDef.KeyCol).Value(),
              m_dataSet->FieldByName(m_lookupDef.DispCol).AsString());
}

void TLookupManager::RunLookupFormOn(const QString &displayColumn, const QString &keyColumn)
{
    // The columns are stored in the definition and stay in effect for later runs.
    m_lookupDef.DispCol = displayColumn;
    m_lookupDef.KeyCol = keyColumn;
    RunLookupForm();
}

void TLookupManager::ShowLookup(const TLookupDef &def)
{
    SetLookupDef(def);
    RunLookupForm();
}

void TLookupManager::GetFieldValues(QStringList &strings) const
{
    if (!m_dataSet)
        return;
    for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
        const TField &field = m_dataSet->Fields(i);
        // Lines like "NAME=text" are appended without clearing earlier ones; SavedFieldValue reads
        // them back.
        strings.append(field.FieldName + QLatin1Char('=') + field.Text());
    }
}

// --- THVLookupPicker ------------------------------------------------------------------------

THVLookupPicker::THVLookupPicker(TDataSet *dataSet, const QString &caption)
    : m_dataConnector(mainConnector())
    , m_sourceDataSet(dataSet)
    , m_caption(caption)
{}

THVLookupPicker::~THVLookupPicker() = default;

void THVLookupPicker::withLookupForm(bool autoOpen, const std::function<void()> &body)
{
    // Only a TZQuery has its SQL saved, so SQL changed by the form can be put back afterwards.
    auto *query = dynamic_cast<TZQuery *>(m_sourceDataSet);
    m_sqlBackup = query ? query->SQL() : QString();
    // The dataset is closed whether or not it was opened here, and the pointers to the stack form
    // are cleared so none outlive it.
    auto restore = [&] {
        m_sourceDataSet->Close();
        if (query && query->SQL() != m_sqlBackup)
            query->SetSQL(m_sqlBackup);
        m_lookupForm = nullptr;
        m_dataSet = nullptr;
    };
    try {
        // The form lives on the stack for this call only and is parented to the active window.
        TfrmDBSearchModuleTBX form(QApplication::activeWindow(), m_dataConnector, m_sourceDataSet);
        m_lookupForm = &form;
        m_dataSet = m_sourceDataSet;
        // Open first: the columns (and so the choice of search column) come with the data.
        if (autoOpen)
            m_sourceDataSet->Open();
        form.GridModel()->Reset();
        int firstVisible = -1;
        // The search combo starts on the first visible field.
        for (int i = 0; i < m_sourceDataSet->FieldCount() && firstVisible < 0; ++i)
            if (m_sourceDataSet->Fields(i).Visible)
                firstVisible = i;
        if (firstVisible >= 0)
            form.FillSearchCombo(m_sourceDataSet->Fields(firstVisible).FieldName);
        form.SetLookupScheme(true);
        // A code list's texts are shown whole.
        form.ColumnsFitContents = true;
        form.FitColumns();
        // As wide as the columns, but never so narrow that the search text has no room.
        form.resize(std::max(form.ListGrid()->horizontalHeader()->length() + 50, 560),
                    std::max(form.height(), 360));
        form.setWindowTitle(m_caption);
        // body runs while the form exists; restore runs afterwards on success, and before
        // rethrowing on failure.
        body();
        restore();
    } catch (...) {
        restore();
        throw;
    }
}

QVariant THVLookupPicker::LookupKey(const QString &keyCol, const QString &displayCol, bool autoOpen)
{
    // Field values are saved only when a record was chosen.
    withLookupForm(autoOpen, [&] {
        RunLookupFormOn(displayCol, keyCol);
        if (IsValidated())
            GetFieldValues(m_fieldValues);
    });
    return KeyValue();
}

bool THVLookupPicker::IsLookupKey(const QString &keyCol, const QString &displayCol, bool autoOpen)
{
    LookupKey(keyCol, displayCol, autoOpen);
    return IsValidated();
}

QString THVLookupPicker::SavedFieldValue(const QString &fieldName) const
{
    const QString prefix = fieldName + QLatin1Char('=');
    // The prefix is matched without case and the first match wins: "CODE=12" answers "code" with
    // "12". No match gives an empty string.
    for (const QString &line : m_fieldValues)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

QVariant THVLookupPicker::LookupKey(TDataSet *dataSet, const QString &keyCol,
                                    const QString &caption, bool autoOpen)
{
    THVLookupPicker picker(dataSet, caption);
    // The key column also serves as the display column.
    return picker.LookupKey(keyCol, keyCol, autoOpen);
}

bool THVLookupPicker::QuickLookupKey(TDataSet *dataSet, const QString &keyCol,
                                     const QString &caption, QVariant &keyVal, bool autoOpen)
{
    keyVal = LookupKey(dataSet, keyCol, caption, autoOpen);
    // A null key means nothing was chosen.
    return !keyVal.isNull();
}

bool THVLookupPicker::SetLookupKey(TDataSet *dataSet, const QString &keyCol, const QString &caption,
                                   TField &keyField, bool autoOpen)
{
    const QVariant key = LookupKey(dataSet, keyCol, caption, autoOpen);
    // A key is written to the field only when one was chosen.
    return !key.isNull() && assignKey(keyField, key);
}

QString THVLookupPicker::LookupStringKey(TDataSet *dataSet, const QString &keyCol,
                                         const QString &caption, bool autoOpen)
{
    const QVariant key = LookupKey(dataSet, keyCol, caption, autoOpen);
    if (key.isNull())
        return {};
    // Only a string key is accepted; any other type throws.
    if (key.typeId() != QMetaType::QString)
        throw Exception(QStringLiteral("Key type is not of type string"));
    return key.toString();
}

int THVLookupPicker::LookupIntegerKey(TDataSet *dataSet, const QString &keyCol,
                                      const QString &caption, bool autoOpen)
{
    const QVariant key = LookupKey(dataSet, keyCol, caption, autoOpen);
    if (key.isNull())
        return 0;
    // Int and LongLong keys are returned, a null key gives 0, and any other type throws.
    switch (key.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return key.toInt();
    default:
        throw Exception(QStringLiteral("Key type is not of type Integer"));
    }
}

void THVLookupPicker::ShowMyself(TDataSet *dataSet, const QString &caption, bool autoOpen)
{
    THVLookupPicker picker(dataSet, caption);
    // The form is only shown for browsing; no result is read.
    picker.withLookupForm(autoOpen, [&] { ExecModal(*picker.m_lookupForm); });
}

// This overload answers null and leaves the stored result untouched.
QVariant THVLookupPicker::LookupKey(int)
{
    return {};
}

QVariant THVLookupPicker::LookupKey(const TLookupDef &def)
{
    // The fields come first, so that the form's grid shows them.
    m_dataSet = m_sourceDataSet;
    SetLookupDef(def);
    m_dataSet = nullptr;
    withLookupForm(true, [&] {
        // withLookupForm has already set the caption and width, so the definition's title and
        // width are applied again over them.
        m_lookupForm->setWindowTitle(def.Cap);
        if (def.Wide > 0)
            m_lookupForm->resize(def.Wide, m_lookupForm->height());
        RunLookupForm();
        if (IsValidated())
            GetFieldValues(m_fieldValues);
    });
    return KeyValue();
}

bool THVLookupPicker::ValidateKey(int, const QVariant &)
{
    // Every key is accepted.
    return true;
}

bool THVLookupPicker::ValidateKey(const TLookupDef &, const QVariant &)
{
    return true;
}

// --- THVLookup4TBXPicker --------------------------------------------------------------------

THVLookup4TBXPicker::THVLookup4TBXPicker() = default;

THVLookup4TBXPicker::~THVLookup4TBXPicker()
{
    FreePickerForm();
}

void THVLookup4TBXPicker::CreatePickerForm(const TClassOfPickerForm &formClass)
{
    // Any earlier form is freed first. The factory builds the new form with the active window as
    // parent, and m_ownedForm owns it.
    FreePickerForm();
    m_ownedForm.reset(formClass(QApplication::activeWindow()));
    m_lookupForm = m_ownedForm.get();
    m_lookupForm->SetLookupScheme(true);
    // Here the search combo starts on field 0, whether visible or not.
    m_dataSet = m_lookupForm->ActiveDataSet();
    if (m_dataSet && m_dataSet->FieldCount() > 0)
        m_lookupForm->FillSearchCombo(m_dataSet->Fields(0).FieldName);
}

void THVLookup4TBXPicker::FreePickerForm()
{
    // The raw pointers are cleared before the form they point to is destroyed.
    m_lookupForm = nullptr;
    m_dataSet = nullptr;
    m_ownedForm.reset();
}

QVariant THVLookup4TBXPicker::LookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                                        const QString &displayCol)
{
    CreatePickerForm(formClass);
    // The form is freed on both the normal and the exception path.
    try {
        RunLookupFormOn(displayCol, keyCol);
    } catch (...) {
        FreePickerForm();
        throw;
    }
    FreePickerForm();
    return KeyValue();
}

bool THVLookup4TBXPicker::LookupExists(const TClassOfPickerForm &formClass, const QString &keyCol,
                                       const QString &displayCol)
{
    LookupKey(formClass, keyCol, displayCol);
    return IsValidated();
}

bool THVLookup4TBXPicker::QuickLookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                                         const QString &displayCol, TLookupResult &result)
{
    // Each call uses a fresh picker, so no result from an earlier lookup carries over.
    THVLookup4TBXPicker picker;
    if (!picker.LookupExists(formClass, keyCol, displayCol))
        return false;
    result.KeyValue = picker.KeyValue();
    result.DisplayValue = picker.DisplayValue();
    return true;
}

bool THVLookup4TBXPicker::QuickLookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                                         QVariant &keyVal)
{
    TLookupResult result;
    if (!QuickLookupKey(formClass, keyCol, keyCol, result))
        return false;
    keyVal = result.KeyValue;
    return true;
}

bool THVLookup4TBXPicker::QuickLookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                                         const QString &displayCol, const QString &filter,
                                         QVariant &keyVal)
{
    // The wrapped factory applies the filter only to search forms; other picker forms open
    // unfiltered. filter is captured by reference, which is enough because the factory runs before
    // this call returns.
    const TClassOfPickerForm filtered = [&](QWidget *owner) {
        TfrmPickerModuleTBX *form = formClass(owner);
        if (auto *search = dynamic_cast<TfrmDBSearchModuleTBX *>(form))
            search->ApplyPeristantFilter(filter, true, true);
        return form;
    };
    TLookupResult result;
    if (!QuickLookupKey(filtered, keyCol, displayCol, result))
        return false;
    keyVal = result.KeyValue;
    return true;
}

bool THVLookup4TBXPicker::SetLookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                                       TField &keyField)
{
    QVariant key;
    // The key is written only when a lookup chose one.
    return QuickLookupKey(formClass, keyCol, key) && assignKey(keyField, key);
}

QVariant THVLookup4TBXPicker::LookupKey(int)
{
    // The stored result is cleared, so IsValidated is false afterwards.
    ClearResult();
    return {};
}

QVariant THVLookup4TBXPicker::LookupKey(const TLookupDef &def)
{
    // The query, built from the definition's SQL, lives until this call returns, which covers the
    // whole lookup; the result is copied out before it is destroyed.
    std::unique_ptr<TZQuery> query = mainConnector()->CreateNewQuery(def.SQL);
    THVLookupPicker picker(query.get(), def.Cap);
    picker.LookupKey(def);
    ClearResult();
    if (picker.IsValidated())
        SetResult(picker.KeyValue(), picker.DisplayValue());
    return KeyValue();
}

bool THVLookup4TBXPicker::ValidateKey(int, const QVariant &)
{
    // Every key is accepted.
    return true;
}

bool THVLookup4TBXPicker::ValidateKey(const TLookupDef &, const QVariant &)
{
    return true;
}

} // namespace corvane
