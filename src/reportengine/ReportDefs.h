#pragma once

#include "reportengine/ReportManagerLink.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace corvane {

class TDataSet;

// Reports are data: a definition set holds a catalogue of parameter definitions shared by its
// reports and a list of report items, each naming its layout, its handler and the parameters it
// takes. Items are declared in code or read from a report list file.

enum class TReportParameterType {
    rptLookup,
    rptPickList,
    rptCheckList,
    rptText,
    rptBooleanYN,
    rptBooleanTF,
    rptDate,
    rptTime,
    rptCurrency
};

// Filter modes of a parameter: the value typed, all values, the tagged rows, a filter.
enum TParamterFilterType { ptUseMyValue = 0, ptUseAllValues = 1, ptUseTags = 2, ptUseFilter = 3 };
// A set of filter modes: bit n for the mode of ordinal n.
using TParamterFilterTypes = int;
constexpr TParamterFilterTypes FilterBit(TParamterFilterType mode)
{
    return 1 << int(mode);
}

// The display texts of the two Boolean kinds; index 0 is the false value.
QStringList BooleanTexts(TReportParameterType type);

// What the grid shows in place of a value, and what a run receives for "all values".
inline const QString kAllValuesText = QStringLiteral("All Values");
inline const QString kTaggedValuesText = QStringLiteral("Tagged Values");
inline const QString kAllValuesMarker = QStringLiteral("%");

inline constexpr int kParameterNameLength = 50;
inline constexpr int kPickListItemLength = 19;

struct TReportParameterDef
{
    QString ParameterName;
    QString ParameterLabel;
    TReportParameterType ReportParamType = TReportParameterType::rptText;
    // Choices of pick lists and check lists, each at most 19 characters.
    QStringList PickListValues;
    // A mask in the classic notation ("!99/99/0000"); translated for the editor.
    QString EditMask;
    int ParameterID = 0;
    int ValidateConst = 0;
    int LookupConst = 0;
};

struct TReportParameterSet
{
    TReportParameterDef *ParameterDef = nullptr; // shared, not owned
    QVariant DefaultValue;
    QVariant UserValue;
    bool ReadOnly = false;
    int ActiveParamFilter = ptUseMyValue;
    TParamterFilterTypes ValidParamFilters = 0;
    std::function<bool(const QVariant &value)> ValidateProc;
    QString DataSetName;
};

// The catalogue of parameter definitions of a definition set.
class TParameterDefines
{
public:
    TReportParameterDef *NewParameter(const QString &name, const QString &label,
                                      TReportParameterType type);
    TReportParameterDef *NewParameter(const QString &name, const QString &label,
                                      TReportParameterType type, int parameterID);
    TReportParameterDef *NewParameter(const QString &name, const QString &label,
                                      TReportParameterType type, int validateConst,
                                      int lookupConst);
    // "From Date" and "To Date".
    void NewParameterDateRange(const QString &fromDateName, const QString &toDateName);
    // The first definition of that name, ignoring case; null when none.
    TReportParameterDef *DefineByName(const QString &paramName) const;

    int Count() const { return int(m_defs.size()); }
    TReportParameterDef *Items(int index) const { return m_defs.at(std::size_t(index)).get(); }

    // A new set for a definition; null for a null definition. The set is returned, not kept.
    static std::unique_ptr<TReportParameterSet> NewParameterSet(TReportParameterDef *def);
    std::unique_ptr<TReportParameterSet> NewParameterSet(const QString &name) const;
    static std::unique_ptr<TReportParameterSet>
    NewParameterSet(TReportParameterDef *def, TParamterFilterTypes validFilters, int activeFilter);
    static std::unique_ptr<TReportParameterSet> NewParameterSet(TReportParameterDef *def,
                                                                const QVariant &defaultValue);
    // The user may switch between the own value (state true) and all values.
    static void EnableSetToggle(TReportParameterSet &set, bool state);
    // The choices, in order, each cut to 19 characters.
    static void SetPickListValues(TReportParameterDef &def, const QStringList &values);

private:
    std::vector<std::unique_ptr<TReportParameterDef>> m_defs;
};

// The parameter sets of one report item, in the order added.
class TParameterCollection
{
public:
    int Count() const { return int(m_sets.size()); }
    void Add(std::unique_ptr<TReportParameterSet> set);
    TReportParameterSet *GetSetPointer(int index) const
    {
        return m_sets.at(std::size_t(index)).get();
    }
    TReportParameterSet GetSet(int index) const { return *GetSetPointer(index); }
    QVariant GetDefaultValue(int index) const { return GetSetPointer(index)->DefaultValue; }
    QVariant GetUserValue(int index) const { return GetSetPointer(index)->UserValue; }
    int GetActiveFilter(int index) const { return GetSetPointer(index)->ActiveParamFilter; }
    void SetActiveFilter(int index, int value) { GetSetPointer(index)->ActiveParamFilter = value; }
    // "%" while the set is in all-values mode, else the value.
    void SetUserValue(int index, const QString &value);
    // The last set whose definition has exactly that name; null when none.
    TReportParameterSet *GetSetByName(const QString &name) const;

private:
    std::vector<std::unique_ptr<TReportParameterSet>> m_sets;
};

struct TReportParameterValue
{
    QString ParameterName;
    QVariant ParameterValue;
};

struct TReportItem;

// The parameter values handed to one run, by name.
class TReportParameterValueList
{
public:
    int Count() const { return int(m_values.size()); }
    const TReportParameterValue &Items(int index) const { return m_values.at(std::size_t(index)); }
    void Clear() { m_values.clear(); }

    void NewParameterValue(const QString &paramName, const QVariant &paramValue);
    // Replaces the value of the first pair of exactly that name; nothing when none.
    void SetParameterValue(const QString &paramName, const QVariant &paramValue);
    // The value of the first pair of exactly that name; empty text when none.
    QVariant GetParameterValue(const QString &paramName) const;
    // Position of the first pair of that name ignoring case; -1 when none.
    int ParameterValueIndex(const QString &paramName) const;

    // One pair per parameter set, in order: the definition's name and the user value.
    void LoadParameterValues(const TReportItem &reportDef);
    void LoadParameterValues(const TParameterCollection &parameters);
    // One pair per parameter set with the text of the matching line of the grid; "All Values"
    // becomes "%".
    void LoadParameterValues(const TReportItem &reportDef, const QStringList &gridValues);
    // The reverse: each set's user value becomes this list's value of its name.
    void AssignParameterValues(const TReportItem &reportDef) const;

private:
    std::vector<TReportParameterValue> m_values;
};

// Makes the report data module or process that a handler runs (owned by owner).
using TReportClass = std::function<QObject *(QObject *owner)>;

class TReportHandler;

struct TReportItem
{
    QString ReportName;
    QString ReportID;     // page identifier "." creation number: rpDispP1.0
    QString ReportNameID; // section name in the report list file
    TReportClass ReportClass;
    TReportHandler *Handler = nullptr;
    std::vector<TDataSet *> DataSets;
    int Options = 0;
    // Shared with the copies handlers keep for a run.
    std::shared_ptr<TParameterCollection> Parameters = std::make_shared<TParameterCollection>();
    QString FileName;
};

struct TReportMargins
{
    float Left = 0;
    float Right = 0;
    float Top = 0;
    float Bottom = 0;
};

// Printer, margins, template and sections of one report.
class TReportOptions
{
public:
    QString TemplateFile;
    QString PrinterName;
    int Orientation = 0;
    int Options = 0;
    TReportMargins Margins;
    QStringList Sections;

    // Top, Left, Right and Bottom joined by ","; always written and read with "." as the
    // decimal point, whatever the workstation's locale. Reading raises EConvertError for a
    // missing or malformed part.
    QString MarginString() const;
    void SetMarginString(const QString &text);
};

// Runs report items of one kind (a layout engine, document templates). Descendants load the
// layout in SetReportDef and answer the printer and page settings.
class TReportHandler
{
public:
    explicit TReportHandler(QObject *owner);
    virtual ~TReportHandler();
    TReportHandler(const TReportHandler &) = delete;
    TReportHandler &operator=(const TReportHandler &) = delete;

    using TNotifyEvent = std::function<void(QObject *sender)>;
    TNotifyEvent BeforeExecute, AfterExecute, OnPrint, OnPreview, OnEmail, OnExport;
    std::function<void(TReportExecution action)> OnExecute;

    const TReportClass &ReportClass() const { return m_reportClass; }
    const TReportClass &ProcessClass() const { return m_reportClass; }
    TReportParameterValueList *ParamValues() const { return m_paramValues; }
    QObject *DataModule() const { return m_dataModule; }
    void SetDataModule(QObject *dataModule) { m_dataModule = dataModule; }
    QString ArchiveFile() const { return m_archiveFile; }
    // Also sets the archive folder (with a trailing separator).
    void SetArchiveFile(const QString &fileName);
    QString ReportArchiveFolder() const { return m_reportArchiveFolder; }
    QString OutputFileName() const { return m_outputFile; }
    void SetOutputFileName(const QString &fileName) { m_outputFile = fileName; }
    QObject *Owner() const { return m_owner; }
    const TReportItem &ReportDef() const { return m_reportDef; }
    TReportOptions &ReportOptions() { return m_reportOptions; }

    // Stores the values, takes the item, then Before, the action's event, OnExecute, After.
    void ExecuteReport(TReportExecution execAction, const TReportItem &reportDef,
                       TReportParameterValueList *paramValues);

    virtual QString ReportPrinter(const TReportItem &reportDef, const QString &newPrinter) = 0;
    virtual TReportMargins LoadPageSettings(const TReportItem &reportDef) = 0;

protected:
    // Keeps a copy of the item and its class; descendants extend it to load the layout.
    virtual void SetReportDef(const TReportItem &reportDef);

private:
    QObject *m_owner;
    TReportClass m_reportClass;
    TReportParameterValueList *m_paramValues = nullptr;
    QObject *m_dataModule = nullptr;
    QString m_archiveFile;
    QString m_outputFile;
    QString m_reportArchiveFolder;
    TReportItem m_reportDef;
    TReportOptions m_reportOptions;
};

// An INI file read in file order: the order of sections and of the entries in a section is
// kept. Section names are found ignoring case, as the classic INI functions do.
class TOrderedIniFile
{
public:
    // False when the file cannot be read.
    bool Load(const QString &fileName);
    void LoadFromText(const QString &text);
    bool SectionExists(const QString &section) const;
    // The entries of a section in file order: name and value (both trimmed).
    QList<QPair<QString, QString>> ReadSectionValues(const QString &section) const;
    // The first value of name in a section (ignoring case); def when none.
    QString ReadString(const QString &section, const QString &name, const QString &def = {}) const;

private:
    using TEntries = QList<QPair<QString, QString>>;
    const TEntries *find(const QString &section) const;

    QList<QPair<QString, TEntries>> m_sections;
    QHash<QString, qsizetype> m_index; // case-folded section name -> position in m_sections
};

// Splits a parameter string: ";" separates, the double quote quotes, unquoted blanks separate
// too.
QStringList SplitParameterString(const QString &text);

// A report definition set: the parameter catalogue and the report items of one report page.
class TReportDefManager
{
public:
    TReportDefManager(QObject *owner, const QString &reportPageID,
                      TReportHandler *defaultHandler = nullptr);
    virtual ~TReportDefManager();
    TReportDefManager(const TReportDefManager &) = delete;
    TReportDefManager &operator=(const TReportDefManager &) = delete;

    QString ReportPageID() const { return m_reportPageID; }
    TReportHandler *DefaultReportHandler() const { return m_defaultHandler; }
    void SetDefaultReportHandler(TReportHandler *handler) { m_defaultHandler = handler; }
    int ReportCount() const { return int(m_items.size()); }
    TParameterDefines &ParameterDefList() { return m_paramDefs; }

    TReportItem *NewReport(const QString &reportName, const TReportClass &reportClass);
    TReportItem *NewReport(const QString &reportName, const QString &reportFile);
    TReportItem *NewProcess(const QString &reportName, const TReportClass &processClass);

    TReportParameterDef *NewParameter(const QString &name, const QString &label,
                                      TReportParameterType type);
    TReportParameterDef *NewParameter(int parameterID, const QString &name, const QString &label,
                                      TReportParameterType type);
    // Sets both the lookup and the validation constant.
    TReportParameterDef *NewParameter(const QString &name, const QString &label,
                                      TReportParameterType type, int lookupConst);
    // "StartDate" and "EndDate".
    void NewParameterDateRange();

    TReportParameterSet *AddParameter(TReportItem &item, int index, int activeFilter,
                                      TParamterFilterTypes validFilters);
    TReportParameterSet *AddParameter(TReportItem &item, int index, const QVariant &defaultValue);
    // Nothing (null) when no definition has that name.
    TReportParameterSet *AddParameterByName(TReportItem &item, const QString &name);
    TReportParameterSet *AddParameterByName(TReportItem &item, const QString &name,
                                            int activeFilter, TParamterFilterTypes validFilters,
                                            const QString &dataSetName = {});
    TReportParameterSet *AddParameterByName(TReportItem &item, const QString &name,
                                            int activeFilter, TParamterFilterTypes validFilters,
                                            const QVariant &defaultValue);
    TReportParameterSet *AddParameterByName(TReportItem &item, const QString &name,
                                            const QVariant &defaultValue);
    void AddParameterDateRange(TReportItem &item, const QVariant &defaultFromDate,
                               const QVariant &defaultToDate);
    // One "rp" entry of a report list: see LoadReportDefsFromFile.
    virtual void AddParameterString(TReportItem &item, const QString &paramName,
                                    const QString &paramString);

    // All values: every pick-list item checked; otherwise none.
    static void SetCheckedItems(TReportParameterSet &set, int activeFilter);
    static void SetPickListValues(TReportParameterDef &def, const QStringList &values)
    {
        TParameterDefines::SetPickListValues(def, values);
    }
    // The default of the named parameter in the named report, or in every report when the
    // name is empty.
    void SetParameterValue(const QString &paramName, const QVariant &value,
                           const QString &reportName = {});
    void SetParameterDataSet(TReportItem &item, const QString &paramName,
                             const QString &dataSetName);

    TReportItem *GetReportItem(int position) const;
    // The first item of exactly that name; null when none.
    TReportItem *GetReportItemByName(const QString &reportName) const;
    static TReportParameterSet *GetParameterSet(const QString &paramName, const TReportItem &item);
    // Item names in item order, each with its item.
    QList<QPair<QString, TReportItem *>> LoadReportNames() const;
    TReportHandler *ReportHandler(const TReportItem &item) const;
    // Runs the item at that position with its handler; nothing without a handler.
    void ExecuteReport(TReportExecution action, int position,
                       TReportParameterValueList *paramValues);
    void ExecuteCustomReport(TReportHandler *handler, TReportExecution action, int position,
                             TReportParameterValueList *paramValues);
    void SetReportData(TReportItem &item, const std::vector<TDataSet *> &dataSets);

    // Reads the items of one report page from a report list file, in file order. Returns the
    // problems found, one per line (empty when none); a section with a problem keeps the
    // parameters read before it.
    QString LoadReportDefsFromFile(const QString &reportPage, const QString &reportListFile);
    // The problems every LoadReportDefsFromFile so far found (empty when none).
    QString LoadErrors() const { return m_loadErrors; }
    QString LoadReportDefsFromIni(const QString &reportPage, const TOrderedIniFile &ini);

protected:
    TReportItem *NewReportItem(const QString &reportName);

private:
    QObject *m_owner;
    QString m_reportPageID;
    TReportHandler *m_defaultHandler;
    TParameterDefines m_paramDefs;
    std::vector<std::unique_ptr<TReportItem>> m_items;
    int m_reportCount = 0;
    QString m_loadErrors;
};

} // namespace corvane
