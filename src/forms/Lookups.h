#pragma once

#include "data/Params.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace corvane {

class TDataSet;
class TField;
class THVDataConnector;
class TfrmPickerModuleTBX;

struct TLookupColumnDef
{
    QString CN; // column name
    TFieldType CT = TFieldType::ftString;
    int CS = 0; // size
    QString DL; // display label
    int DW = 0; // display width
    bool V = true;
};

struct TLookupDef
{
    QString SQL;
    std::vector<TLookupColumnDef> Cols;
    QString Cap;
    int Wide = 0;
    QString DispCol;
    QString KeyCol;
};

struct TLookupResult
{
    QVariant KeyValue;
    QString DisplayValue;
};

// Makes a browse form of some class: the form the lookup shows.
using TClassOfPickerForm = std::function<TfrmPickerModuleTBX *(QWidget *owner)>;

// The result of one lookup (key, display text, whether a row was chosen) and the modal run of
// a lookup form over a dataset.
class TLookupManager
{
public:
    TLookupManager();
    virtual ~TLookupManager();

    QString DisplayValue() const { return m_displayValue; }
    QVariant KeyValue() const { return m_keyValue; }
    bool IsValidated() const { return m_validated; }
    const TLookupDef &LookupDef() const { return m_lookupDef; }
    // Takes the definition; adds one field per column to the lookup dataset, and sets the
    // form's caption and width from it.
    void SetLookupDef(const TLookupDef &def);
    QString DisplayColumn() const { return m_lookupDef.DispCol; }
    QString KeyColumn() const { return m_lookupDef.KeyCol; }

    virtual QVariant LookupKey(int lookupConstant) = 0;
    virtual QVariant LookupKey(const TLookupDef &def) = 0;
    virtual bool ValidateKey(int lookupConstant, const QVariant &keyValue) = 0;
    virtual bool ValidateKey(const TLookupDef &def, const QVariant &keyValue) = 0;

protected:
    void ClearResult();
    void SetResult(const QVariant &keyValue, const QString &displayValue);
    void RunLookupForm();
    void RunLookupFormOn(const QString &displayColumn, const QString &keyColumn);
    void ShowLookup(const TLookupDef &def);
    // Appends "name=value" for every field of the lookup dataset's current row.
    void GetFieldValues(QStringList &strings) const;

    TfrmPickerModuleTBX *m_lookupForm = nullptr;
    TDataSet *m_dataSet = nullptr;

private:
    QString m_displayValue;
    QVariant m_keyValue;
    bool m_validated = false;
    TLookupDef m_lookupDef;
};

// A lookup over any dataset, shown in a plain search form.
class THVLookupPicker : public TLookupManager
{
public:
    THVLookupPicker(TDataSet *dataSet, const QString &caption);
    ~THVLookupPicker() override;

    QVariant LookupKey(const QString &keyCol, const QString &displayCol, bool autoOpen);
    bool IsLookupKey(const QString &keyCol, const QString &displayCol, bool autoOpen);
    // The value of a field in the first row chosen that had it; empty when none.
    QString SavedFieldValue(const QString &fieldName) const;
    const QStringList &FieldValues() const { return m_fieldValues; }

    static QVariant LookupKey(TDataSet *dataSet, const QString &keyCol, const QString &caption,
                              bool autoOpen);
    static bool QuickLookupKey(TDataSet *dataSet, const QString &keyCol, const QString &caption,
                               QVariant &keyVal, bool autoOpen);
    static bool SetLookupKey(TDataSet *dataSet, const QString &keyCol, const QString &caption,
                             TField &keyField, bool autoOpen);
    static QString LookupStringKey(TDataSet *dataSet, const QString &keyCol, const QString &caption,
                                   bool autoOpen);
    static int LookupIntegerKey(TDataSet *dataSet, const QString &keyCol, const QString &caption,
                                bool autoOpen);
    static void ShowMyself(TDataSet *dataSet, const QString &caption, bool autoOpen);

    QVariant LookupKey(int lookupConstant) override;
    QVariant LookupKey(const TLookupDef &def) override;
    bool ValidateKey(int lookupConstant, const QVariant &keyValue) override;
    bool ValidateKey(const TLookupDef &def, const QVariant &keyValue) override;

private:
    // Runs body with the lookup form made (over the opened dataset when autoOpen); always
    // closes the dataset, puts its statement back and frees the form.
    void withLookupForm(bool autoOpen, const std::function<void()> &body);

    THVDataConnector *m_dataConnector;
    TDataSet *m_sourceDataSet;
    QStringList m_fieldValues;
    QString m_caption;
    QString m_sqlBackup;
};

// A lookup through a module's own browse form.
class THVLookup4TBXPicker : public TLookupManager
{
public:
    THVLookup4TBXPicker();
    ~THVLookup4TBXPicker() override;

    TDataSet *LookupDataSet() const { return m_dataSet; }

    QVariant LookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                       const QString &displayCol);
    bool LookupExists(const TClassOfPickerForm &formClass, const QString &keyCol,
                      const QString &displayCol);

    static bool QuickLookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                               const QString &displayCol, TLookupResult &result);
    static bool QuickLookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                               QVariant &keyVal);
    static bool QuickLookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                               const QString &displayCol, const QString &filter, QVariant &keyVal);
    static bool SetLookupKey(const TClassOfPickerForm &formClass, const QString &keyCol,
                             TField &keyField);

    // Module lookup managers override the constant lookups; here they find nothing.
    QVariant LookupKey(int lookupConstant) override;
    // Runs the definition's statement in a plain search form.
    QVariant LookupKey(const TLookupDef &def) override;
    // No check is made: every key is accepted.
    bool ValidateKey(int lookupConstant, const QVariant &keyValue) override;
    bool ValidateKey(const TLookupDef &def, const QVariant &keyValue) override;

protected:
    void CreatePickerForm(const TClassOfPickerForm &formClass);
    void FreePickerForm();

private:
    std::unique_ptr<TfrmPickerModuleTBX> m_ownedForm;
};

} // namespace corvane
