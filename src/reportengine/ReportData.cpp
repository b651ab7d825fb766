/*
 * Holds database access and helpers for reports. TdmReportOptions reads and writes one
 * reportoptions row per report id through a cached-update query; its constructor sets the insert,
 * modify, delete and refresh statements. TReportDataModule keeps a report's named data sets and
 * binds the user's parameter choices to their query parameters. It also turns parameter values
 * into dates, numbers, lookups and SQL condition fragments, and opens or closes data sets as a
 * report's script says. TdmReportTools finds folders and free file names for saved reports and
 * mail attachments, and hands mail to the editor set with SetMailEditor, which every instance
 * shares.
 */
#include "reportengine/ReportData.h"

#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportErrors.h"
#include "reportengine/SqlFragments.h"
#include "utils/Bitwise.h"
#include "utils/Currency.h"
#include "utils/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvane {

using namespace sqlfragments;

namespace {
const char *const kOptionsSql = "select * from reportoptions";
// The meta-data key whose text, when not empty, means an e-mail server is configured.
constexpr int kEmailServerMeta = 20210;

// Custom sections are kept as lines of text.
QByteArray sectionsBlob(const QStringList &sections)
{
    // Every line, the last included, ends in CRLF: {"A", "B"} becomes "A\r\nB\r\n".
    QByteArray blob;
    for (const QString &line : sections)
        blob += line.toUtf8() + "\r\n";
    return blob;
}

QStringList sectionsFromBlob(const QVariant &value)
{
    QString text = QString::fromUtf8(value.toByteArray());
    // Only one trailing CRLF is cut before splitting, so "A\r\nB\r\n" reads back as {"A", "B"}. An
    // empty blob, or one that is just a single CRLF, reads as no sections.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    if (text.isEmpty())
        return {};
    return text.split(QStringLiteral("\r\n"));
}
} // namespace

// --- Report options ---------------------------------------------------------------------------

TdmReportOptions::TdmReportOptions(THVDataConnector *connector, QObject *parent)
    : THVDataModule(parent)
{
    SetDataConnector(connector);
    // The browse query reads every report's row; the edit query below reads only the row of the
    // bound REPORT_ID.
    qryBrowseOptions.SetSQL(QLatin1String(kOptionsSql));
    qryEditOptions.SetSQL(QLatin1String(kOptionsSql) +
                          QStringLiteral(" where REPORT_ID = :REPORT_ID"));
    updEditOptions.InsertSQL = QStringLiteral(
        "insert into reportoptions (REPORT_ID, BOTTOMMARGIN, LEFTMARGIN, OPTIONS, PRINTERNAME, "
        "RIGHTMARGIN, TEMPLATEFILE, TOPMARGIN, CustomSections) values (:REPORT_ID, :BOTTOMMARGIN, "
        ":LEFTMARGIN, :OPTIONS, :PRINTERNAME, :RIGHTMARGIN, :TEMPLATEFILE, :TOPMARGIN, "
        ":CustomSections)");
    // Modify and delete find the row by its old id, so a row whose REPORT_ID is changed in the
    // same edit is still found.
    updEditOptions.ModifySQL = QStringLiteral(
        "update reportoptions set BOTTOMMARGIN = :BOTTOMMARGIN, LEFTMARGIN = :LEFTMARGIN, "
        "OPTIONS = :OPTIONS, PRINTERNAME = :PRINTERNAME, RIGHTMARGIN = :RIGHTMARGIN, "
        "TEMPLATEFILE = :TEMPLATEFILE, TOPMARGIN = :TOPMARGIN, CustomSections = :CustomSections "
        "where REPORT_ID = :OLD_REPORT_ID");
    updEditOptions.DeleteSQL =
        QStringLiteral("delete from reportoptions where REPORT_ID = :OLD_REPORT_ID");
    updEditOptions.RefreshSQL = QStringLiteral(
        "select BOTTOMMARGIN, LEFTMARGIN, OPTIONS, PRINTERNAME, RIGHTMARGIN, TEMPLATEFILE, "
        "TOPMARGIN from reportoptions where REPORT_ID = :OLD_REPORT_ID");
    qryEditOptions.SetUpdateObject(&updEditOptions);
    // Edits are held in the query until SaveChanges writes them; CancelChanges drops them.
    qryEditOptions.CachedUpdates = true;
    SetComponentsDatabase({&qryBrowseOptions, &qryEditOptions});
    AddEditableDataSets({&qryEditOptions});
}

TdmReportOptions::~TdmReportOptions() = default;

bool TdmReportOptions::BrowseOptions(const QString &reportID)
{
    if (!qryBrowseOptions.Active())
        qryBrowseOptions.Open();
    // Opens the browse query on first use only; later calls just move to the row, and the result
    // is false when no row has that id.
    return qryBrowseOptions.Locate(QStringLiteral("REPORT_ID"), {reportID}, true);
}

bool TdmReportOptions::LoadReportOptions(const QString &reportID, TReportOptions &reportOptions)
{
    // Closing first lets the new REPORT_ID take effect on the reopen.
    qryEditOptions.Close();
    qryEditOptions.ParamByName(QStringLiteral("REPORT_ID")).SetValue(reportID);
    qryEditOptions.Open();
    // A report without a row starts from nothing, not from what the object held before.
    reportOptions = TReportOptions();
    if (qryEditOptions.IsEmpty())
        return false;
    reportOptions.TemplateFile =
        qryEditOptions.FieldByName(QStringLiteral("TEMPLATEFILE")).AsString();
    reportOptions.PrinterName =
        qryEditOptions.FieldByName(QStringLiteral("PRINTERNAME")).AsString();
    reportOptions.Options = qryEditOptions.FieldByName(QStringLiteral("OPTIONS")).AsInteger();
    // Orientation is not stored on its own: it follows the roLandscape bit of OPTIONS, 1 for
    // landscape and 0 for portrait.
    reportOptions.Orientation = (reportOptions.Options & roLandscape) ? 1 : 0;
    auto margin = [this](const char *name) {
        return float(qryEditOptions.FieldByName(QLatin1String(name)).AsFloat());
    };
    reportOptions.Margins.Left = margin("LEFTMARGIN");
    reportOptions.Margins.Right = margin("RIGHTMARGIN");
    reportOptions.Margins.Top = margin("TOPMARGIN");
    reportOptions.Margins.Bottom = margin("BOTTOMMARGIN");
    reportOptions.Sections =
        sectionsFromBlob(qryEditOptions.FieldByName(QStringLiteral("CustomSections")).Value());
    return true;
}

bool TdmReportOptions::GetReportOptions(THVDataConnector *connector, const QString &reportID,
                                        TReportOptions &reportOptions)
{
    // A short-lived module on the given connector, for callers that hold no TdmReportOptions.
    TdmReportOptions options(connector);
    return options.LoadReportOptions(reportID, reportOptions);
}

bool TdmReportOptions::SaveReportOptions(const QString &reportID,
                                         const TReportOptions &reportOptions)
{
    qryEditOptions.Close();
    qryEditOptions.ParamByName(QStringLiteral("REPORT_ID")).SetValue(reportID);
    qryEditOptions.Open();
    // No row for this id yet means a new row is appended; otherwise the existing one is edited.
    if (qryEditOptions.IsEmpty())
        qryEditOptions.Append();
    else
        qryEditOptions.Edit();
    auto set = [this](const char *name, const QVariant &value) {
        qryEditOptions.FieldByName(QLatin1String(name)).SetValue(value);
    };
    set("REPORT_ID", reportID);
    set("TEMPLATEFILE", reportOptions.TemplateFile);
    set("PRINTERNAME", reportOptions.PrinterName);
    set("OPTIONS", reportOptions.Options);
    set("LEFTMARGIN", double(reportOptions.Margins.Left));
    set("RIGHTMARGIN", double(reportOptions.Margins.Right));
    set("TOPMARGIN", double(reportOptions.Margins.Top));
    set("BOTTOMMARGIN", double(reportOptions.Margins.Bottom));
    set("CustomSections", sectionsBlob(reportOptions.Sections));
    // Post only moves the values into the cached update; SaveChanges below sends them to the
    // database.
    qryEditOptions.Post();
    bool saved = false;
    QString refusal;
    try {
        saved = SaveChanges(false);
    } catch (const std::exception &error) {
        // Database errors that UserDatabaseMessage can put in words are shown to the user and the
        // method returns false. Any other error is rethrown unchanged.
        refusal = UserDatabaseMessage(error);
        if (refusal.isEmpty())
            throw;
    }
    if (!refusal.isEmpty()) {
        // The refused change is dropped from the cache so it is not sent again by a later save.
        CancelChanges();
        dialogs::Error(refusal);
        return false;
    }
    if (saved) {
        // The browse query is reopened so it shows the saved values and sits on this report's row.
        qryBrowseOptions.Close();
        BrowseOptions(reportID);
    }
    return saved;
}

bool TdmReportOptions::IsEmailConfigured(const TdmMetaData &meta)
{
    return !meta.GetMetaString(kEmailServerMeta).isEmpty();
}

// --- Report data ------------------------------------------------------------------------------

TReportDataModule::TReportDataModule(QObject *parent)
    : QObject(parent)
{}

TReportDataModule::~TReportDataModule() = default;

void TReportDataModule::SetDataConnector(THVDataConnector *connector)
{
    // Every data set registered so far is bound to the new connector; data sets added afterwards
    // are not, so add them first.
    m_dataConnector = connector;
    if (connector)
        for (const auto &entry : m_dataSets)
            connector->SetDataSetDB(entry.second);
}

void TReportDataModule::AddDataSet(const QString &name, TDataSet *dataSet)
{
    m_dataSets.append({name, dataSet});
}

TDataSet *TReportDataModule::FindDataSet(const QString &name) const
{
    // Names are matched ignoring letter case; with duplicates the first one added wins.
    for (const auto &entry : m_dataSets)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return nullptr;
}

QString TReportDataModule::ConvertUserValue(const QString &text)
{
    // Placeholder texts become empty, which SetParameters skips; the "all values" text becomes the
    // marker that the meansAllValues checks recognise.
    if (text == QLatin1String("<Click To Select>") || text == kTaggedValuesText)
        return {};
    if (text == kAllValuesText)
        return kAllValuesMarker;
    return text;
}

void TReportDataModule::SetParameters(TParameterCollection *parameters)
{
    m_parameters = parameters;
    if (!parameters)
        return;
    for (int i = 0; i < parameters->Count(); ++i) {
        const TReportParameterSet *set = parameters->GetSetPointer(i);
        // Only data sets that are TZQuery objects take parameters; others, and names with no data
        // set, are skipped.
        auto *query = dynamic_cast<TZQuery *>(FindDataSet(set->DataSetName));
        if (!query)
            continue;
        const QString value = ConvertUserValue(set->UserValue.toString());
        // An empty value leaves the query parameter as it was.
        if (value.isEmpty())
            continue;
        // Bound as a parameter value: never part of the statement's text.
        if (TParam *param = query->Params().FindParam(set->ParameterDef->ParameterName))
            param->SetValue(value);
    }
}

QString TReportDataModule::textOf(const QString &paramName) const
{
    // With no parameter values set, every parameter reads as empty text, which the checks below
    // treat as all values.
    return m_paramValues ? m_paramValues->GetParameterValue(paramName).toString() : QString();
}

QVariant TReportDataModule::GetParamValue(const QString &paramName) const
{
    return m_paramValues ? m_paramValues->GetParameterValue(paramName) : QVariant(QString());
}

int TReportDataModule::ParameterValueIndex(const QString &paramName) const
{
    return m_paramValues ? m_paramValues->ParameterValueIndex(paramName) : -1;
}

namespace {
bool meansAllValues(const QString &text)
{
    // Empty text, "*" and the all-values marker all mean no restriction on this parameter.
    return text.isEmpty() || text == QLatin1String("*") || text == kAllValuesMarker;
}
} // namespace

bool TReportDataModule::IsParamAllValues(const QString &paramName) const
{
    return meansAllValues(textOf(paramName));
}

QDate TReportDataModule::GetParamAsDate(const QString &paramName) const
{
    const QString text = textOf(paramName);
    const QDate date = ParseParameterDate(text);
    // Text that ParseParameterDate cannot read, empty text included, throws EConvertError naming
    // the text.
    if (!date.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

Currency TReportDataModule::GetParamAsCurrency(const QString &paramName) const
{
    QString text = textOf(paramName).trimmed();
    // One leading dollar sign and the spaces around it are dropped: " $ 12.50" is parsed as
    // "12.50".
    if (text.startsWith(QLatin1Char('$')))
        text = text.mid(1).trimmed();
    return Currency::fromString(text);
}

int TReportDataModule::GetParamAsInteger(const QString &paramName) const
{
    // Text that is not a whole number, empty text included, gives 0.
    return textOf(paramName).trimmed().toInt();
}

int TReportDataModule::GetParamAsBoolean(const QString &paramName) const
{
    const QString text = textOf(paramName);
    // Only "Yes" and "True", spelt exactly so, give 1; any other text gives 0.
    return text == QLatin1String("Yes") || text == QLatin1String("True") ? 1 : 0;
}

QString TReportDataModule::GetMacroValue(const QString &paramName, const QString &macroPrefix,
                                         bool returnQuoted) const
{
    const QString text = textOf(paramName);
    // No restriction gives the always-true fragment, so the macro can stand in a where clause
    // without filtering.
    if (meansAllValues(text))
        return kAlwaysTrue;
    // Quoted text is bound as a string literal; otherwise NumberLiteral is given the parameter
    // name along with the text.
    return Condition(macroPrefix,
                     returnQuoted ? QuotedString(text) : NumberLiteral(text, paramName));
}

QString TReportDataModule::GetMacroAsDate(const QString &paramName,
                                          const QString &macroPrefix) const
{
    const QString text = textOf(paramName);
    if (meansAllValues(text))
        return kAlwaysTrue;
    return Condition(macroPrefix, DateLiteral(text, paramName));
}

QString TReportDataModule::GetMacroAsBoolean(const QString &paramName,
                                             const QString &macroPrefix) const
{
    if (IsParamAllValues(paramName))
        return kAlwaysTrue;
    return Condition(macroPrefix, QString::number(GetParamAsBoolean(paramName)));
}

int TReportDataModule::GetPickListIndex(const QString &paramName, const QStringList &items) const
{
    const QString text = textOf(paramName);
    // Both an all-values parameter and text matching no item give -1.
    if (meansAllValues(text))
        return -1;
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TReportDataModule::GetCheckedItemsAsText(const QString &paramName, const QStringList &items,
                                                 bool quoted) const
{
    // The parameter holds a bit mask: item i is checked when IsBitwiseIndexON reports index i set.
    // A mask of 0 or below, or one that is not a number, checks nothing.
    const int mask = GetParamAsInteger(paramName);
    if (mask <= 0)
        return {};
    QStringList checked;
    // Only the first 31 items are looked at, whatever the length of items.
    for (int i = 0; i < items.size() && i < 31; ++i)
        if (IsBitwiseIndexON(i, mask))
            checked.append(quoted ? QuotedString(items.at(i)) : items.at(i));
    return checked.join(QLatin1Char(','));
}

QString TReportDataModule::GetCheckedItemsAsMacroValue(const QString &paramName,
                                                       const QStringList &items,
                                                       const QString &macroPrefix) const
{
    const QString list = GetCheckedItemsAsText(paramName, items, true);
    // With nothing checked the filter is always true rather than matching nothing.
    if (list.isEmpty())
        return kAlwaysTrue;
    // The checked items, each quoted, go in brackets after the prefix.
    return macroPrefix + QStringLiteral(" (") + list + QLatin1Char(')');
}

bool TReportDataModule::GetReportOption(int option) const
{
    // With no report options every option reads as off.
    return m_reportOptions && IsBitwiseON(option, m_reportOptions->Options);
}

QString TReportDataModule::LookupStatement(int) const
{
    // No statement here, so LookupReportCriteria gives empty text for any value that is not all
    // values.
    return {};
}

QString TReportDataModule::LookupReportCriteria(int lookupConst, const QString &paramName,
                                                const QString &displayName) const
{
    const QString text = textOf(paramName);
    // Unlike meansAllValues, empty text is not taken as all values here; it goes on to the lookup.
    if (text == QLatin1String("*") || text == kAllValuesMarker)
        return kAllValuesText;
    QString value;
    const QString sql = LookupStatement(lookupConst);
    // An empty statement, a missing connector or a key the lookup does not find all give empty
    // text.
    if (sql.isEmpty() || !LookupValue(sql, text, value, displayName))
        return {};
    return value;
}

bool TReportDataModule::LookupValue(const QString &sql, const QVariant &param, QString &value,
                                    const QString &fieldName) const
{
    if (!m_dataConnector)
        return false;
    TLookupTools tools(m_dataConnector);
    return tools.ValidateKey(sql, {param}, fieldName, false, value);
}

int TReportDataModule::BackupSQL(TZQuery *dataSet, const QString &name)
{
    // Entries are stored as "name=SQL"; the = in the prefix keeps "Stock" from matching
    // "StockItem=".
    const QString prefix = name + QLatin1Char('=');
    for (int i = 0; i < m_backupSQL.size(); ++i)
        if (m_backupSQL.at(i).startsWith(prefix))
            return i;
    // Only the first call for a name stores the SQL, so later calls keep the text from before any
    // change.
    m_backupSQL.append(prefix + dataSet->SQL());
    return int(m_backupSQL.size()) - 1;
}

void TReportDataModule::RestoreSQL(TZQuery *dataSet, const QString &name)
{
    const int index = BackupSQL(dataSet, name);
    // Cuts off the name and the =, leaving the stored SQL. A name never backed up is backed up
    // from the current SQL first.
    dataSet->SetSQL(m_backupSQL.at(index).mid(name.size() + 1));
}

void TReportDataModule::MapReportData(int index, const QStringList &values)
{
    // index is counted from 1 and clamped to the list: with two entries, index 1 inserts at the
    // front, index 0 or below also at the front, and index 5 at the end.
    m_reportDataMap.insert(qBound(0, index - 1, int(m_reportDataMap.size())), values);
}

void TReportDataModule::RunReportScript(const QString &reportNameID)
{
    // The script's lines are joined with spaces, so a statement can run over several lines and
    // ends at its semicolon.
    const QString script = ReportScripts.value(reportNameID).join(QLatin1Char(' '));
    for (const QString &piece : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString statement = piece.trimmed();
        if (statement.isEmpty())
            continue;
        // "qryStock.Open" gives the name qryStock and the verb open; the verb is matched without
        // regard to case.
        const QString name = statement.section(QLatin1Char('.'), 0, 0).trimmed();
        const QString verb = statement.section(QLatin1Char('.'), 1).trimmed().toLower();
        TDataSet *dataSet = FindDataSet(name);
        // An unknown data set or any verb but open or close stops the whole script with
        // EReportLayout; statements before it have already run.
        if (!dataSet || (verb != QLatin1String("open") && verb != QLatin1String("close")))
            throw EReportLayout(QStringLiteral("Report %1: the script statement \"%2\" cannot be "
                                               "run")
                                    .arg(reportNameID, statement));
        // A report always reads its data afresh, with this run's parameters.
        dataSet->Close();
        if (verb == QLatin1String("open"))
            dataSet->Open();
    }
}

// --- Report tools -----------------------------------------------------------------------------

namespace {
std::function<bool(const TReportMail &)> g_mailEditor;

// A file name from a mask: no folder parts can slip in through a report's name.
QString fileNameFrom(const QString &mask, int n)
{
    QString name = mask;
    // Every %d becomes n, and slashes of both kinds become underscores, so the result is a single
    // name within the folder.
    name.replace(QStringLiteral("%d"), QString::number(n));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name;
}

QString firstFreeName(const QString &folder, const QString &mask)
{
    const QDir dir(folder);
    // Counts up from 0: with "Report%d.pdf" and Report0.pdf already there, the result is
    // Report1.pdf.
    for (int n = 0;; ++n) {
        const QString name = fileNameFrom(mask, n);
        if (!QFile::exists(dir.filePath(name)))
            return dir.filePath(name);
        // A mask without %d gives the same name every time, so an existing file of that name is
        // returned rather than looping forever.
        if (!mask.contains(QLatin1String("%d")))
            return dir.filePath(name);
    }
}
} // namespace

TdmReportTools::TdmReportTools(QObject *parent)
    : QObject(parent)
{
    SelectDirectory = [](const QString &start) {
        // A cancelled dialog gives empty text, which GetReportFolder passes on as no folder.
        return dialogs::SelectFolder(QString(), start).value_or(QString());
    };
}

TdmReportTools::~TdmReportTools() = default;

QString TdmReportTools::DocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the system names no documents folder. The folder is made
    // if missing and always returned with a trailing slash.
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir().mkpath(folder);
    return QDir::cleanPath(folder) + QLatin1Char('/');
}

QString TdmReportTools::GetTempFileName(const QString &mask)
{
    return firstFreeName(DocumentsFolder(), mask);
}

QString TdmReportTools::GetAttachmentFileName(const QString &mask)
{
    // The folder is made on first use and kept for the life of this object, so all its attachments
    // share it.
    if (!m_attachments) {
        // A fresh folder only this user can read, with a name nobody can predict.
        m_attachments = std::make_unique<QTemporaryDir>();
        if (!m_attachments->isValid())
            throw Exception(QStringLiteral("A temporary folder for the mail attachment could "
                                           "not be made: %1")
                                .arg(m_attachments->errorString()));
        // Owner-only read, write and enter rights on the folder.
        QFile::setPermissions(m_attachments->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return firstFreeName(m_attachments->path(), mask);
}

bool TdmReportTools::GetReportFileName(QString &fileName)
{
    const auto chosen = dialogs::SaveFileName(
        QStringLiteral("Save Report"),
        QStringLiteral("PDF Document (*.pdf);;HTML Document (*.htm);;Rich Text (*.rtf);;"
                       "Excel Spreadsheet (*.xls)"),
        DocumentsFolder() + QFileInfo(fileName).fileName());
    // On cancel, fileName is left unchanged and false is returned.
    if (!chosen)
        return false;
    fileName = *chosen;
    return true;
}

QString TdmReportTools::GetReportFolder(bool userSelect) const
{
    if (!userSelect)
        return DocumentsFolder();
    const QString folder = SelectDirectory ? SelectDirectory(DocumentsFolder()) : QString();
    // A chosen folder is cleaned and ends in a slash, like DocumentsFolder; a cancelled choice
    // gives empty text.
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder) + QLatin1Char('/');
}

bool TdmReportTools::EmailReportFile(const QString &fileName, const QString &emailAddress,
                                     const QString &subject, const QString &bodyText)
{
    // Attachments made here are removed once the editor is done with them.
    const bool own = m_attachments && QFileInfo(fileName).absolutePath() ==
                                          QDir(m_attachments->path()).absolutePath();
    // Its destructor runs on every way out, the no-editor return and an editor that throws
    // included, and removes only files from this object's attachment folder.
    struct RemoveAfter
    {
        QString file;
        ~RemoveAfter()
        {
            if (!file.isEmpty())
                QFile::remove(file);
        }
    } remove{own ? fileName : QString()};
    // With no editor set, the user is told and false is returned; an attachment file is still
    // removed.
    if (!g_mailEditor) {
        dialogs::Information(QStringLiteral("E-mail is not available in this installation."));
        return false;
    }
    return g_mailEditor({fileName, emailAddress, subject, bodyText});
}

void TdmReportTools::SetMailEditor(std::function<bool(const TReportMail &)> editor)
{
    // One editor for all instances; an empty function turns e-mail off again.
    g_mailEditor = std::move(editor);
}

} // namespace corvane
