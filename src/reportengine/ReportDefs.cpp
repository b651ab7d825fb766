/*
 * Builds and runs report definitions: parameter definitions are created once and shared, each
 * report item gets its own parameter sets that point at them, and value lists carry the user's
 * choices of a run by parameter name. TReportDefManager owns the items and the shared definitions.
 * It fills items from code or from a report list file read by TOrderedIniFile, whose parameter
 * lines are split by SplitParameterString. TReportHandler receives the item and values of a run
 * and fires its events in a fixed order. Names, labels and pick-list items are cut to fixed
 * lengths wherever they are stored.
 */
#include "reportengine/ReportDefs.h"

#include "reportengine/StandardParameters.h"
#include "utils/Bitwise.h"
#include "utils/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace corvane {

// Index 0 is the false text and index 1 the true text; any type other than the two boolean kinds
// gives an empty list.
QStringList BooleanTexts(TReportParameterType type)
{
    if (type == TReportParameterType::rptBooleanYN)
        return {QStringLiteral("No"), QStringLiteral("Yes")};
    if (type == TReportParameterType::rptBooleanTF)
        return {QStringLiteral("False"), QStringLiteral("True")};
    return {};
}

// --- Definitions ------------------------------------------------------------------------------

TReportParameterDef *TParameterDefines::NewParameter(const QString &name, const QString &label,
                                                     TReportParameterType type)
{
    auto def = std::make_unique<TReportParameterDef>();
    // Name and label are cut to kParameterNameLength, so two longer names that share that prefix
    // become the same name for every lookup below.
    def->ParameterName = name.left(kParameterNameLength);
    def->ParameterLabel = label.left(kParameterNameLength);
    def->ReportParamType = type;
    // The definition is owned by m_defs through a unique_ptr, so the returned pointer stays valid
    // while this object lives, even when the vector grows.
    m_defs.push_back(std::move(def));
    return m_defs.back().get();
}

TReportParameterDef *TParameterDefines::NewParameter(const QString &name, const QString &label,
                                                     TReportParameterType type, int parameterID)
{
    TReportParameterDef *def = NewParameter(name, label, type);
    def->ParameterID = parameterID;
    return def;
}

// Both constants are stored as given; TReportDefManager's lookup overload passes the same value
// for both.
TReportParameterDef *TParameterDefines::NewParameter(const QString &name, const QString &label,
                                                     TReportParameterType type, int validateConst,
                                                     int lookupConst)
{
    TReportParameterDef *def = NewParameter(name, label, type);
    def->ValidateConst = validateConst;
    def->LookupConst = lookupConst;
    return def;
}

void TParameterDefines::NewParameterDateRange(const QString &fromDateName,
                                              const QString &toDateName)
{
    NewParameter(fromDateName, StandardParameterLabel(TStandardParameter::StartDate),
                 TReportParameterType::rptDate);
    NewParameter(toDateName, StandardParameterLabel(TStandardParameter::EndDate),
                 TReportParameterType::rptDate);
}

// Case-insensitive, and the first match wins when names repeat.
TReportParameterDef *TParameterDefines::DefineByName(const QString &paramName) const
{
    for (const auto &def : m_defs)
        if (def->ParameterName.compare(paramName, Qt::CaseInsensitive) == 0)
            return def.get();
    return nullptr;
}

std::unique_ptr<TReportParameterSet> TParameterDefines::NewParameterSet(TReportParameterDef *def)
{
    // A null definition gives a null set, so an unknown name passes through NewParameterSet and
    // addSet as null without raising anything.
    if (!def)
        return nullptr;
    auto set = std::make_unique<TReportParameterSet>();
    set->ParameterDef = def;
    return set;
}

std::unique_ptr<TReportParameterSet> TParameterDefines::NewParameterSet(const QString &name) const
{
    return NewParameterSet(DefineByName(name));
}

std::unique_ptr<TReportParameterSet>
TParameterDefines::NewParameterSet(TReportParameterDef *def, TParamterFilterTypes validFilters,
                                   int activeFilter)
{
    auto set = NewParameterSet(def);
    if (set) {
        set->ValidParamFilters = validFilters;
        set->ActiveParamFilter = activeFilter;
    }
    return set;
}

std::unique_ptr<TReportParameterSet>
TParameterDefines::NewParameterSet(TReportParameterDef *def, const QVariant &defaultValue)
{
    auto set = NewParameterSet(def);
    if (set)
        set->DefaultValue = defaultValue;
    return set;
}

// Narrows the set to a plain on/off choice between the user's value and all values; it also drops
// any validation procedure and makes the set editable.
void TParameterDefines::EnableSetToggle(TReportParameterSet &set, bool state)
{
    set.ValidParamFilters = FilterBit(ptUseMyValue) | FilterBit(ptUseAllValues);
    set.ActiveParamFilter = state ? ptUseMyValue : ptUseAllValues;
    set.ValidateProc = nullptr;
    set.ReadOnly = false;
}

void TParameterDefines::SetPickListValues(TReportParameterDef &def, const QStringList &values)
{
    // The old items are discarded; each new item is cut to kPickListItemLength.
    def.PickListValues.clear();
    for (const QString &value : values)
        def.PickListValues.append(value.left(kPickListItemLength));
}

// --- Collections and value lists --------------------------------------------------------------

void TParameterCollection::Add(std::unique_ptr<TReportParameterSet> set)
{
    // Null sets are dropped quietly, which is what lets AddParameter return null for an unknown
    // definition.
    if (set)
        m_sets.push_back(std::move(set));
}

void TParameterCollection::SetUserValue(int index, const QString &value)
{
    TReportParameterSet *set = GetSetPointer(index);
    // With the all-values filter active the given text is ignored and the all-values marker is
    // stored instead.
    set->UserValue = set->ActiveParamFilter == ptUseAllValues ? kAllValuesMarker : value;
}

TReportParameterSet *TParameterCollection::GetSetByName(const QString &name) const
{
    // Searches from the last set backwards, so when a name was added twice the later set wins;
    // unlike DefineByName the compare is case-sensitive.
    for (auto it = m_sets.rbegin(); it != m_sets.rend(); ++it)
        if ((*it)->ParameterDef->ParameterName == name)
            return it->get();
    return nullptr;
}

void TReportParameterValueList::NewParameterValue(const QString &paramName,
                                                  const QVariant &paramValue)
{
    // Always appends, even when the name is already present; GetParameterValue then returns the
    // first entry, so later duplicates are never read.
    m_values.push_back({paramName.left(kParameterNameLength), paramValue});
}

void TReportParameterValueList::SetParameterValue(const QString &paramName,
                                                  const QVariant &paramValue)
{
    // Case-sensitive; an unknown name changes nothing and adds no entry.
    for (auto &value : m_values)
        if (value.ParameterName == paramName) {
            value.ParameterValue = paramValue;
            return;
        }
}

QVariant TReportParameterValueList::GetParameterValue(const QString &paramName) const
{
    for (const auto &value : m_values)
        if (value.ParameterName == paramName)
            return value.ParameterValue;
    // A missing name gives an empty string rather than a null variant, so toString() on the result
    // is "" either way.
    return QString();
}

int TReportParameterValueList::ParameterValueIndex(const QString &paramName) const
{
    // Case-insensitive, unlike GetParameterValue and SetParameterValue, so an index can be found
    // for a name whose value lookup fails; -1 when absent.
    for (std::size_t i = 0; i < m_values.size(); ++i)
        if (m_values[i].ParameterName.compare(paramName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TReportParameterValueList::LoadParameterValues(const TReportItem &reportDef)
{
    LoadParameterValues(*reportDef.Parameters);
}

// Appends to whatever is already in the list; loading twice leaves duplicates, and the first
// load's values are the ones read.
void TReportParameterValueList::LoadParameterValues(const TParameterCollection &parameters)
{
    for (int i = 0; i < parameters.Count(); ++i) {
        const TReportParameterSet *set = parameters.GetSetPointer(i);
        NewParameterValue(set->ParameterDef->ParameterName, set->UserValue);
    }
}

void TReportParameterValueList::LoadParameterValues(const TReportItem &reportDef,
                                                    const QStringList &gridValues)
{
    const TParameterCollection &parameters = *reportDef.Parameters;
    for (int i = 0; i < parameters.Count(); ++i) {
        // Grid values are matched by position; a missing cell gives an empty string, and the
        // displayed "All Values" text is turned into the internal marker.
        QString text = gridValues.value(i);
        if (text == kAllValuesText)
            text = kAllValuesMarker;
        NewParameterValue(parameters.GetSetPointer(i)->ParameterDef->ParameterName, text);
    }
}

// Copies values back into the report's sets by name; a name with no value gets an empty string,
// and SetUserValue may still replace it with the all-values marker.
void TReportParameterValueList::AssignParameterValues(const TReportItem &reportDef) const
{
    TParameterCollection &parameters = *reportDef.Parameters;
    for (int i = 0; i < parameters.Count(); ++i) {
        const QString &name = parameters.GetSetPointer(i)->ParameterDef->ParameterName;
        parameters.SetUserValue(i, GetParameterValue(name).toString());
    }
}

// --- Options ----------------------------------------------------------------------------------

QString TReportOptions::MarginString() const
{
    // The C locale keeps '.' as the decimal point whatever the user's locale; the order is Top,
    // Left, Right, Bottom, e.g. margins 10, 5.5, 10, 20 become "10,5.5,10,20".
    const QLocale c = QLocale::c();
    return QStringList{c.toString(Margins.Top), c.toString(Margins.Left), c.toString(Margins.Right),
                       c.toString(Margins.Bottom)}
        .join(QLatin1Char(','));
}

void TReportOptions::SetMarginString(const QString &text)
{
    // Reads the order MarginString writes; parts beyond the fourth are ignored.
    const QStringList parts = text.split(QLatin1Char(','));
    float values[4];
    for (int i = 0; i < 4; ++i) {
        const QString part = parts.value(i).trimmed();
        bool ok = false;
        values[i] = QLocale::c().toFloat(part, &ok);
        // A missing part is an empty string and fails here, so "10,5" throws on the third value.
        if (!ok)
            throw EConvertError(
                QStringLiteral("'%1' is not a valid floating point value").arg(part));
    }
    // Assigned only after all four parsed, so a throw leaves the old margins untouched.
    Margins.Top = values[0];
    Margins.Left = values[1];
    Margins.Right = values[2];
    Margins.Bottom = values[3];
}

// --- Handler ----------------------------------------------------------------------------------

TReportHandler::TReportHandler(QObject *owner)
    : m_owner(owner)
{}

TReportHandler::~TReportHandler() = default;

void TReportHandler::SetArchiveFile(const QString &fileName)
{
    m_archiveFile = fileName;
    // Either separator counts, and the later one wins: "C:\rep/a.pdf" gives the folder "C:\rep/",
    // keeping the trailing separator; a bare name gives an empty folder.
    const int slash =
        int(qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\'))));
    m_reportArchiveFolder = slash < 0 ? QString() : fileName.left(slash + 1);
}

void TReportHandler::SetReportDef(const TReportItem &reportDef)
{
    m_reportDef = reportDef;
    m_reportClass = reportDef.ReportClass;
}

void TReportHandler::ExecuteReport(TReportExecution execAction, const TReportItem &reportDef,
                                   TReportParameterValueList *paramValues)
{
    // The values and definition are stored before any event fires, so every handler sees this
    // run's data.
    m_paramValues = paramValues;
    SetReportDef(reportDef);
    // Events are optional; each one present is called with the owner, not with this handler.
    auto notify = [this](const TNotifyEvent &event) {
        if (event)
            event(m_owner);
    };
    notify(BeforeExecute);
    switch (execAction) {
    case TReportExecution::execPrint:
        notify(OnPrint);
        break;
    case TReportExecution::execPreview:
        notify(OnPreview);
        break;
    case TReportExecution::execExportPDF:
    // Both export kinds share OnExport; the handler tells them apart only through the action
    // passed to OnExecute.
    case TReportExecution::execExportExcel:
        notify(OnExport);
        break;
    case TReportExecution::execEmail:
        notify(OnEmail);
        break;
    // A process fires no action-specific event, only the common ones and OnExecute.
    case TReportExecution::execProcess:
        break;
    }
    if (OnExecute)
        OnExecute(execAction);
    notify(AfterExecute);
}

// --- The report list file ---------------------------------------------------------------------

bool TOrderedIniFile::Load(const QString &fileName)
{
    QFile file(fileName);
    // False only when the file cannot be opened; content problems never fail the load.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // Files written by older tools are in the Windows code page.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    LoadFromText(text);
    return true;
}

// Sections keep file order; their names are matched case-insensitively, and a repeated header adds
// to the earlier section instead of starting a new one. Keys keep file order and may repeat; a
// line without '=' is a key with an empty value. Lines before the first header and lines starting
// with ';' are skipped.
void TOrderedIniFile::LoadFromText(const QString &text)
{
    m_sections.clear();
    m_index.clear();
    QList<QPair<QString, QString>> *current = nullptr;
    // Accepts Windows, Unix and old Mac line endings, even mixed in one file.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            const QString key = name.toCaseFolded();
            auto at = m_index.constFind(key);
            if (at == m_index.constEnd()) {
                // m_index maps the case-folded name to the position in m_sections, while the
                // section keeps the spelling first seen.
                at = m_index.insert(key, m_sections.size());
                m_sections.append({name, {}});
            }
            current = &m_sections[at.value()].second;
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            current->append({line, QString()});
        else
            current->append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

// The lookup behind every reader; section names are case-insensitive.
const TOrderedIniFile::TEntries *TOrderedIniFile::find(const QString &section) const
{
    const auto at = m_index.constFind(section.toCaseFolded());
    return at == m_index.constEnd() ? nullptr : &m_sections[at.value()].second;
}

bool TOrderedIniFile::SectionExists(const QString &section) const
{
    return find(section) != nullptr;
}

QList<QPair<QString, QString>> TOrderedIniFile::ReadSectionValues(const QString &section) const
{
    const TEntries *entries = find(section);
    // Returns a copy in file order; an unknown section gives an empty list.
    return entries ? *entries : TEntries{};
}

QString TOrderedIniFile::ReadString(const QString &section, const QString &name,
                                    const QString &def) const
{
    // The first key matching case-insensitively wins; def is returned both for an unknown section
    // and for an unknown key.
    if (const TEntries *entries = find(section))
        for (const auto &entry : *entries)
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                return entry.second;
    return def;
}

// Splits a parameter line into items separated by ';' or by blanks. A quoted item may hold blanks
// and ';', and "" inside it stands for one quote: 1;"[0, 2]";"My ""DS""" gives 1, [0, 2] and My
// "DS". Adjacent delimiters give empty items ("a;;b" gives a, empty, b), and an unclosed quote
// takes the rest of the text. Empty or all-blank text gives an empty list.
QStringList SplitParameterString(const QString &text)
{
    const QChar delimiter = QLatin1Char(';');
    const QChar quote = QLatin1Char('"');
    QStringList items;
    qsizetype p = 0;
    const qsizetype n = text.size();
    auto blank = [&](qsizetype i) { return i < n && text.at(i) <= QLatin1Char(' '); };
    while (blank(p))
        ++p;
    while (p < n) {
        QString item;
        // Quoted item: characters are copied until a lone closing quote.
        if (text.at(p) == quote) {
            ++p;
            while (p < n) {
                if (text.at(p) == quote) {
                    if (p + 1 < n && text.at(p + 1) == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            // Unquoted item: stops at any blank or control character as well as at ';'.
            while (p < n && text.at(p) > QLatin1Char(' ') && text.at(p) != delimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        items.append(item);
        while (blank(p))
            ++p;
        if (p < n && text.at(p) == delimiter) {
            // A trailing empty item is added only when ';' is the very last character: "a;" gives
            // two items, but "a; " gives one.
            if (p + 1 == n)
                items.append(QString());
            do
                ++p;
            while (blank(p));
        }
    }
    return items;
}

// --- Definition sets --------------------------------------------------------------------------

TReportDefManager::TReportDefManager(QObject *owner, const QString &reportPageID,
                                     TReportHandler *defaultHandler)
    : m_owner(owner)
    , m_reportPageID(reportPageID)
    , m_defaultHandler(defaultHandler)
{}

TReportDefManager::~TReportDefManager() = default;

TReportItem *TReportDefManager::NewReportItem(const QString &reportName)
{
    auto item = std::make_unique<TReportItem>();
    item->ReportName = reportName;
    // The ID joins the page ID and the running counter, e.g. page SALES with the counter at 3
    // gives "SALES.3"; the counter only grows, so IDs stay unique per manager.
    item->ReportID = m_reportPageID + QLatin1Char('.') + QString::number(m_reportCount++);
    // Every new item starts with the default handler; ReportHandler falls back to the default
    // again if it is later cleared.
    item->Handler = m_defaultHandler;
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

TReportItem *TReportDefManager::NewReport(const QString &reportName,
                                          const TReportClass &reportClass)
{
    TReportItem *item = NewReportItem(reportName);
    item->ReportClass = reportClass;
    return item;
}

TReportItem *TReportDefManager::NewReport(const QString &reportName, const QString &reportFile)
{
    TReportItem *item = NewReportItem(reportName);
    item->FileName = reportFile;
    return item;
}

// A process is stored exactly like a report with a class; the difference lies only in the action
// it is run with.
TReportItem *TReportDefManager::NewProcess(const QString &reportName,
                                           const TReportClass &processClass)
{
    return NewReport(reportName, processClass);
}

TReportParameterDef *TReportDefManager::NewParameter(const QString &name, const QString &label,
                                                     TReportParameterType type)
{
    return m_paramDefs.NewParameter(name, label, type);
}

TReportParameterDef *TReportDefManager::NewParameter(int parameterID, const QString &name,
                                                     const QString &label,
                                                     TReportParameterType type)
{
    return m_paramDefs.NewParameter(name, label, type, parameterID);
}

TReportParameterDef *TReportDefManager::NewParameter(const QString &name, const QString &label,
                                                     TReportParameterType type, int lookupConst)
{
    // The one constant serves as both the validation and the lookup constant.
    return m_paramDefs.NewParameter(name, label, type, lookupConst, lookupConst);
}

void TReportDefManager::NewParameterDateRange()
{
    m_paramDefs.NewParameterDateRange(StandardParameterName(TStandardParameter::StartDate),
                                      StandardParameterName(TStandardParameter::EndDate));
}

namespace {
TReportParameterSet *addSet(TReportItem &item, std::unique_ptr<TReportParameterSet> set)
{
    // The raw pointer is taken before ownership moves into the collection; for a null set it stays
    // null, because Add drops it.
    TReportParameterSet *result = set.get();
    item.Parameters->Add(std::move(set));
    return result;
}
} // namespace

TReportParameterSet *TReportDefManager::AddParameter(TReportItem &item, int index, int activeFilter,
                                                     TParamterFilterTypes validFilters)
{
    // index picks a shared definition, not a set in the item; out of range gives null and adds
    // nothing.
    if (index < 0 || index >= m_paramDefs.Count())
        return nullptr;
    return addSet(item, TParameterDefines::NewParameterSet(m_paramDefs.Items(index), validFilters,
                                                           activeFilter));
}

TReportParameterSet *TReportDefManager::AddParameter(TReportItem &item, int index,
                                                     const QVariant &defaultValue)
{
    if (index < 0 || index >= m_paramDefs.Count())
        return nullptr;
    return addSet(item, TParameterDefines::NewParameterSet(m_paramDefs.Items(index), defaultValue));
}

TReportParameterSet *TReportDefManager::AddParameterByName(TReportItem &item, const QString &name)
{
    // Null when no definition has that name (case-insensitive).
    return addSet(item, m_paramDefs.NewParameterSet(name));
}

TReportParameterSet *TReportDefManager::AddParameterByName(TReportItem &item, const QString &name,
                                                           int activeFilter,
                                                           TParamterFilterTypes validFilters,
                                                           const QString &dataSetName)
{
    TReportParameterSet *set = AddParameterByName(item, name);
    if (set) {
        set->ActiveParamFilter = activeFilter;
        set->ValidParamFilters = validFilters;
        // The data set name is cut to the same length as parameter names.
        set->DataSetName = dataSetName.left(kParameterNameLength);
    }
    return set;
}

TReportParameterSet *TReportDefManager::AddParameterByName(TReportItem &item, const QString &name,
                                                           int activeFilter,
                                                           TParamterFilterTypes validFilters,
                                                           const QVariant &defaultValue)
{
    TReportParameterSet *set =
        AddParameterByName(item, name, activeFilter, validFilters, QString());
    if (set)
        set->DefaultValue = defaultValue;
    return set;
}

TReportParameterSet *TReportDefManager::AddParameterByName(TReportItem &item, const QString &name,
                                                           const QVariant &defaultValue)
{
    TReportParameterSet *set = AddParameterByName(item, name);
    if (set)
        set->DefaultValue = defaultValue;
    return set;
}

void TReportDefManager::AddParameterDateRange(TReportItem &item, const QVariant &defaultFromDate,
                                              const QVariant &defaultToDate)
{
    // These fixed names must match names defined earlier, e.g. through NewParameterDateRange;
    // otherwise both calls add nothing and return null.
    AddParameterByName(item, QStringLiteral("StartDate"), defaultFromDate);
    AddParameterByName(item, QStringLiteral("EndDate"), defaultToDate);
}

namespace {
int toInteger(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are allowed; anything else that is no whole number raises EConvertError.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}
} // namespace

// One part makes the default value. Three or more are a filter mode, a bracketed list of allowed
// modes and a data set name, e.g. 2;[1,2];qryStores, with parts past the third ignored. Two parts,
// or an empty string, leave the set with its defaults.
void TReportDefManager::AddParameterString(TReportItem &item, const QString &paramName,
                                           const QString &paramString)
{
    // The set is added before parsing, so a later throw leaves it in the item with whatever was
    // set before the error.
    TReportParameterSet *set = AddParameterByName(item, paramName);
    if (!set)
        return;
    const QStringList parts = SplitParameterString(paramString);
    if (parts.size() == 1) {
        set->DefaultValue = parts.first();
        return;
    }
    if (parts.size() < 3)
        return;
    const int active = toInteger(parts.at(0));
    // An active mode outside ptUseMyValue..ptUseFilter raises an error.
    if (active < ptUseMyValue || active > ptUseFilter)
        throw EConvertError(QStringLiteral("'%1' is not a filter mode").arg(parts.at(0)));
    set->ActiveParamFilter = active;
    const QString modes = parts.at(1);
    const qsizetype open = modes.indexOf(QLatin1Char('['));
    const qsizetype close = modes.indexOf(QLatin1Char(']'));
    TParamterFilterTypes valid = 0;
    // Without a bracket pair no mode is allowed at all (valid stays 0); allowed modes out of range
    // are skipped quietly, but a part that is no number still raises.
    if (open >= 0 && close > open) {
        const QString list = modes.mid(open + 1, close - open - 1);
        if (!list.trimmed().isEmpty())
            for (const QString &part : list.split(QLatin1Char(','))) {
                const int mode = toInteger(part);
                if (mode >= ptUseMyValue && mode <= ptUseFilter)
                    valid |= FilterBit(TParamterFilterType(mode));
            }
    }
    set->ValidParamFilters = valid;
    set->DataSetName = parts.at(2).left(kParameterNameLength);
}

void TReportDefManager::SetCheckedItems(TReportParameterSet &set, int activeFilter)
{
    set.ActiveParamFilter = activeFilter;
    // All values sets the default to what SelectAll2Bitwise gives for the pick-list count; any
    // other filter clears the default to 0, as the checked-items value is a bit set over the pick
    // list.
    set.DefaultValue = activeFilter == ptUseAllValues
                           ? SelectAll2Bitwise(int(set.ParameterDef->PickListValues.size()))
                           : 0;
}

void TReportDefManager::SetParameterValue(const QString &paramName, const QVariant &value,
                                          const QString &reportName)
{
    // An empty reportName reaches every report; only reports already holding a set of that name
    // are changed, and nothing new is added.
    for (const auto &item : m_items) {
        if (!reportName.isEmpty() && item->ReportName != reportName)
            continue;
        if (TReportParameterSet *set = item->Parameters->GetSetByName(paramName))
            set->DefaultValue = value;
    }
}

void TReportDefManager::SetParameterDataSet(TReportItem &item, const QString &paramName,
                                            const QString &dataSetName)
{
    if (TReportParameterSet *set = item.Parameters->GetSetByName(paramName))
        set->DataSetName = dataSetName.left(kParameterNameLength);
}

TReportItem *TReportDefManager::GetReportItem(int position) const
{
    // Positions follow the order of creation.
    if (position < 0 || position >= ReportCount())
        return nullptr;
    return m_items.at(std::size_t(position)).get();
}

TReportItem *TReportDefManager::GetReportItemByName(const QString &reportName) const
{
    for (const auto &item : m_items)
        if (item->ReportName == reportName)
            return item.get();
    return nullptr;
}

TReportParameterSet *TReportDefManager::GetParameterSet(const QString &paramName,
                                                        const TReportItem &item)
{
    return item.Parameters->GetSetByName(paramName);
}

QList<QPair<QString, TReportItem *>> TReportDefManager::LoadReportNames() const
{
    QList<QPair<QString, TReportItem *>> names;
    for (const auto &item : m_items)
        names.append({item->ReportName, item.get()});
    return names;
}

TReportHandler *TReportDefManager::ReportHandler(const TReportItem &item) const
{
    // The item's own handler wins; the default handles items that have none.
    return item.Handler ? item.Handler : m_defaultHandler;
}

void TReportDefManager::ExecuteReport(TReportExecution action, int position,
                                      TReportParameterValueList *paramValues)
{
    if (TReportItem *item = GetReportItem(position))
        ExecuteCustomReport(ReportHandler(*item), action, position, paramValues);
}

void TReportDefManager::ExecuteCustomReport(TReportHandler *handler, TReportExecution action,
                                            int position, TReportParameterValueList *paramValues)
{
    // Looks the item up again, so a bad position or a null handler makes the call do nothing.
    TReportItem *item = GetReportItem(position);
    if (handler && item)
        handler->ExecuteReport(action, *item, paramValues);
}

void TReportDefManager::SetReportData(TReportItem &item, const std::vector<TDataSet *> &dataSets)
{
    // Appends to the item's datasets; earlier ones are kept.
    item.DataSets.insert(item.DataSets.end(), dataSets.begin(), dataSets.end());
}

QString TReportDefManager::LoadReportDefsFromFile(const QString &reportPage,
                                                  const QString &reportListFile)
{
    TOrderedIniFile ini;
    // An unreadable file yields one message naming only the file, not its folder.
    const QString errors = ini.Load(reportListFile)
                               ? LoadReportDefsFromIni(reportPage, ini)
                               : QStringLiteral("The report list \"%1\" cannot be read.\r\n")
                                     .arg(QFileInfo(reportListFile).fileName());
    // Messages collect in m_loadErrors across every load, while the return value holds only this
    // call's messages.
    m_loadErrors += errors;
    return errors;
}

// REPORTNAMEPAGES lists section names as keys and page names as values; each section whose page
// matches (case-insensitively) becomes one report. Its ReportName and ReportFile keys name the
// report, and each key starting with "rp" (case-sensitive) adds a parameter named by the rest of
// the key, e.g. rpStartDate adds StartDate.
QString TReportDefManager::LoadReportDefsFromIni(const QString &reportPage,
                                                 const TOrderedIniFile &ini)
{
    QString errors;
    const auto pages = ini.ReadSectionValues(QStringLiteral("REPORTNAMEPAGES"));
    for (const auto &page : pages) {
        if (page.second.compare(reportPage, Qt::CaseInsensitive) != 0)
            continue;
        const QString section = page.first;
        // An error stops only the current section; its item stays in the list with the parameters
        // added so far, and loading goes on with the next section.
        try {
            const auto entries = ini.ReadSectionValues(section);
            TReportItem *item = NewReport(ini.ReadString(section, QStringLiteral("ReportName")),
                                          ini.ReadString(section, QStringLiteral("ReportFile")));
            item->ReportNameID = section;
            for (const auto &entry : entries)
                if (entry.first.startsWith(QLatin1String("rp")))
                    AddParameterString(*item, entry.first.mid(2), entry.second);
        } catch (const Exception &error) {
            errors += error.message() + QStringLiteral("\r\n");
        }
    }
    return errors;
}

} // namespace corvane
