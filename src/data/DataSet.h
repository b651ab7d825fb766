#pragma once

#include "data/Params.h"
#include "utils/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class TDataSet;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };
enum class TFieldKind { fkData, fkCalculated };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum class TUpdateKind { ukModify, ukInsert, ukDelete };
enum class TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

// What a dataset tells the controls and data sources attached to it.
enum class TDataEvent {
    deFieldChange,   // one field of the current record changed
    deRecordChange,  // the current record's values changed
    deDataSetChange, // rows came or went, or everything must be redrawn
    deDataSetScroll, // the current record moved
    deLayoutChange,  // fields came or went
    deUpdateState,   // the dataset's state changed
};

class TDataSetObserver
{
public:
    virtual void DataSetEvent(TDataEvent event, class TField *field) = 0;

protected:
    ~TDataSetObserver() = default;
};

// One column of a dataset: its definition, and access to its value in the current record.
class TField
{
public:
    TField(TDataSet *dataSet, QString name, TFieldType type, int size = 0);

    // Definition.
    QString FieldName;
    QString DisplayLabel; // shown as column title and in messages; the field name when empty
    QString Origin; // the column expression searches use for this field ("P.PRODUCT_ID"), when set
    QString SourceTable; // the table and column the value is read from, when SQLite can tell
    QString SourceColumn;
    TFieldType DataType;
    int Size;
    TFieldKind FieldKind = TFieldKind::fkData;
    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    int DisplayWidth = 0; // in characters; 0 means work it out from the size
    TAlignment Alignment = TAlignment::taLeftJustify;
    QString DisplayFormat;

    // Events.
    std::function<void(TField &)> OnValidate;
    std::function<void(TField &)> OnChange;
    std::function<void(TField &, QString &text, bool displayText)> OnGetText;
    std::function<void(TField &, const QString &text)> OnSetText;

    TDataSet *DataSet() const { return m_dataSet; }
    int Index() const { return m_index; }
    QString DisplayName() const { return DisplayLabel.isEmpty() ? FieldName : DisplayLabel; }
    bool Calculated() const { return FieldKind == TFieldKind::fkCalculated; }
    int EffectiveDisplayWidth() const;

    // Value of the current record. Setting it needs the dataset in edit or insert state (or
    // a calculated field while its record is being worked out); the value is converted to the
    // field's type, validated, and kept only when validation passes.
    const QVariant &Value() const;
    void SetValue(const QVariant &value);
    // The value before the record was changed (null for a record not yet in the database).
    QVariant OldValue() const;
    bool IsNull() const { return Value().isNull(); }
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    int AsInteger() const;
    std::int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    void SetAsString(const QString &value);

    // The text for display (DisplayText) or for editing (Text), through OnGetText when set.
    QString DisplayText() const;
    QString Text() const;
    // Text typed by the user, through OnSetText when set.
    void SetText(const QString &text);

    // Converts value to the representation this field holds; throws EZDatabaseError naming
    // the field when it cannot be converted.
    QVariant Coerce(const QVariant &value) const;

private:
    friend class TDataSet;
    QString formatValue(bool forDisplay) const;

    TDataSet *m_dataSet;
    int m_index = -1;
};

// A record of a dataset: the values of all fields (data and calculated), and with cached
// updates its status and the values it had before it was changed.
struct TRecordData
{
    std::vector<QVariant> values;
    std::vector<QVariant> oldValues; // only for modified records
    TUpdateStatus status = TUpdateStatus::usUnmodified;
    std::uint64_t changeOrder = 0; // order of the first change, for applying in sequence
};
using TRecord = std::shared_ptr<TRecordData>;

// A set of records with a cursor, fields, states, events and cached updates. Derived classes
// supply the rows (a query reads them from the database on demand) and write the cached
// changes (through an update object).
class TDataSet
{
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    QString Name;
    int Tag = 0; // free for the program's use (browse forms keep rights in it)

    // Events, in the order the dataset raises them.
    std::function<void(TDataSet &)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    std::function<void(TDataSet &)> BeforeInsert, AfterInsert, OnNewRecord;
    std::function<void(TDataSet &)> BeforeEdit, AfterEdit, BeforePost, AfterPost;
    std::function<void(TDataSet &)> BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    std::function<void(TDataSet &)> BeforeScroll, AfterScroll, OnCalcFields;
    std::function<void(TDataSet &)> BeforeApplyUpdates, AfterApplyUpdates;
    // Called when applying the cached updates fails; action starts as uaFail and may be set
    // to uaAbort (drop the error) or uaRetry (apply again).
    std::function<void(TDataSet &, const std::exception &, TUpdateAction &action)>
        OnApplyUpdateError;

    // Opening and closing.
    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }

    // Fields. Persistent fields defined before opening are kept (with their display settings)
    // and matched to the result's columns by name; calculated fields are never read from it.
    int FieldCount() const { return int(m_fields.size()); }
    TField &Fields(int index) const;
    TField *FindField(const QString &name) const;
    // Throws EZDatabaseError naming the field and the dataset when there is none.
    TField &FieldByName(const QString &name) const;
    TField &AddField(const QString &name, TFieldType type, int size = 0,
                     TFieldKind kind = TFieldKind::fkData);
    void ClearFields();
    // Changes whenever fields are added or removed, so that callers may keep field positions.
    int LayoutVersion() const { return m_layoutVersion; }
    // Current values of the named fields, for Locate and look-ups.
    QVariant FieldValues(const QString &name) const { return FieldByName(name).Value(); }

    // A unidirectional dataset keeps only its current record: it reads a result of any size
    // forwards in constant memory (exports, reports, scans), but cannot move back, be
    // sorted or be edited. Set before opening.
    bool UniDirectional = false;

    // Cursor. RecordCount and Last read the whole result.
    int RecordCount();
    int RecNo() const { return m_rows.empty() ? 0 : m_passed + m_cursor + 1; }
    void SetRecNo(int recNo);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty();
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    // Finds the first record whose fields (names separated by ";") hold the values; with
    // caseInsensitive and partialKey text compares ignoring case and as a prefix.
    bool Locate(const QString &keyFields, const QVariantList &values, bool caseInsensitive = false,
                bool partialKey = false);

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode(); // posts a pending edit
    bool Modified() const { return m_modified; }
    bool CanModify() const { return !ReadOnly; }
    bool ReadOnly = false;

    // Cached updates.
    bool CachedUpdates = true;
    bool UpdatesPending() const;
    TUpdateStatus UpdateStatus() const;
    // Writes the pending changes (in the order they were made) without marking them as
    // written; throws on the first failure and leaves them all pending.
    void ApplyUpdates();
    // Marks the written changes as done.
    void CommitUpdates();
    // Throws away every pending change and restores the records as they were read.
    void CancelUpdates();

    // Client-side sort: "FIELD [ASC|DESC][, FIELD ...]"; empty for the order of the result.
    QString SortedFields() const { return m_sortedFields; }
    void SetSortedFields(const QString &sort);

    // Controls attached through observers are told nothing while disabled.
    void DisableControls() { ++m_disableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    void AddObserver(TDataSetObserver *observer);
    void RemoveObserver(TDataSetObserver *observer);

    // Puts the dataset into a temporary state and returns the state it had.
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state) { m_state = state; }

    // Re-reads the current record from its source.
    virtual void RefreshRecord();

    // Values of the current record (or the record being edited or calculated).
    const std::vector<QVariant> *ActiveValues() const;
    const QVariant &ValueOf(int fieldIndex) const;
    QVariant OldValueOf(int fieldIndex) const;
    void SetFieldValue(TField &field, const QVariant &value);

    // The records read so far; a grid uses these to draw rows without moving the cursor.
    int FetchedCount() const { return int(m_rows.size()); }
    bool AllFetched() const { return m_allFetched; }
    // Makes sure at least count records are read (fewer when the result is shorter).
    void FetchUpTo(int count);
    QVariant RowValue(int row, int fieldIndex);
    // A field's display text in any read row, without moving the cursor.
    QString DisplayTextAt(int row, const TField &field);

protected:
    // Derived classes: open the source and describe its columns (calling AddField for each
    // result column not already defined), read rows, and close the source.
    virtual void InternalOpen() = 0;
    // Reads up to count more records into out; returns false once the source is exhausted.
    virtual bool InternalFetch(int count, std::vector<TRecord> &out) = 0;
    virtual void InternalClose() = 0;
    // Writes one cached change.
    virtual void InternalApplyChange(TUpdateKind kind, TRecordData &record);

    void Notify(TDataEvent event, TField *field = nullptr);
    void CheckActive() const;
    // Calculated fields of a record, through OnCalcFields.
    void CalculateFields(TRecordData &record);
    // The result's column for a field: filled in by derived classes when they match fields.
    std::vector<int> m_sourceColumn; // per field, -1 for calculated fields
    TRecord NewRecordData() const;
    // The record under the cursor, or null.
    TRecordData *CurrentRecord() const
    {
        return m_cursor >= 0 && m_cursor < int(m_rows.size()) ? m_rows[std::size_t(m_cursor)].get()
                                                              : nullptr;
    }

private:
    void ensureFetched(int index);
    void fetchAll();
    void setCursor(int index);
    void scrolled(int oldCursor);
    void markChanged(const TRecord &record);
    void sortRows();
    void checkEditable();
    void checkBidirectional(const char *operation) const;
    void enterInsert(bool append);

    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<TRecord> m_rows;
    std::vector<std::pair<TRecord, int>> m_deleted; // with the row they stood at
    std::vector<TRecord> m_changes;                 // changed records in order of first change
    std::uint64_t m_changeCounter = 0;
    std::unique_ptr<std::vector<QVariant>> m_editBuffer;
    TRecordData *m_calcRecord = nullptr;
    TDataSetState m_state = TDataSetState::dsInactive;
    int m_cursor = -1;
    int m_passed = 0; // records a unidirectional dataset has read past and let go
    int m_insertRow = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_allFetched = true;
    bool m_modified = false;
    int m_disableCount = 0;
    int m_layoutVersion = 0;
    QString m_sortedFields;
    std::vector<TDataSetObserver *> m_observers;
};

// Value of a text in a field of the given type, or an EConvertError naming what failed.
QVariant ConvertText(const QString &text, TFieldType type, const QString &what);

} // namespace corvane
