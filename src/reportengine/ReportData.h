#pragma once

#include "data/DataModule.h"
#include "data/Query.h"
#include "reportengine/ReportDefs.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace corvane {

class THVDataConnector;
class TdmMetaData;

// Option bits of a report, in the order of the options dialog.
enum TReportOptionBit { roCustomTemplate = 1, roPrintOnStationery = 2, roLandscape = 4 };

// Printer, margins, template, option bits and custom sections of each report, kept in the
// reportoptions table by report identifier.
class TdmReportOptions : public THVDataModule
{
    Q_OBJECT

public:
    explicit TdmReportOptions(THVDataConnector *connector, QObject *parent = nullptr);
    ~TdmReportOptions() override;

    // Opens the list of options and moves to the report's row; true when found.
    bool BrowseOptions(const QString &reportID);
    // The report's options; false and empty options (sections too) when it has none stored.
    bool LoadReportOptions(const QString &reportID, TReportOptions &reportOptions);
    static bool GetReportOptions(THVDataConnector *connector, const QString &reportID,
                                 TReportOptions &reportOptions);
    // Writes the options; false when the save was refused (the user has been told).
    bool SaveReportOptions(const QString &reportID, const TReportOptions &reportOptions);
    static bool IsEmailConfigured(const TdmMetaData &meta);

    TZQuery qryBrowseOptions;
    TZQuery qryEditOptions;
    TZUpdateSQL updEditOptions;
};

// Base of the data modules that feed reports: it holds the report's datasets by name,
// receives the parameters of a run and offers typed access to their values and ready-made
// conditions for macro queries.
class TReportDataModule : public QObject
{
    Q_OBJECT

public:
    explicit TReportDataModule(QObject *parent = nullptr);
    ~TReportDataModule() override;

    QHash<QString, QStringList> ReportScripts;
    QHash<QString, QStringList> ReportDataSets;

    THVDataConnector *DataConnector() const { return m_dataConnector; }
    // Stores the connector and binds every dataset of the module to it.
    void SetDataConnector(THVDataConnector *connector);
    // Makes a dataset known by its component name.
    void AddDataSet(const QString &name, TDataSet *dataSet);
    TDataSet *FindDataSet(const QString &name) const;

    TParameterCollection *Parameters() const { return m_parameters; }
    // Stores the collection and sets the parameter of that name of each set's dataset.
    void SetParameters(TParameterCollection *parameters);
    TReportParameterValueList *ParamValues() const { return m_paramValues; }
    void SetParamValues(TReportParameterValueList *values) { m_paramValues = values; }
    TReportOptions *ReportOptions() const { return m_reportOptions; }
    void SetReportOptions(TReportOptions *options) { m_reportOptions = options; }
    TReportExecution ReportAction = TReportExecution::execPreview;
    int LastResultCode() const { return m_resultCode; }

    // "<Click To Select>" and "Tagged Values" give empty, "All Values" gives "%".
    static QString ConvertUserValue(const QString &text);

    QVariant GetParamValue(const QString &paramName) const;
    int ParameterValueIndex(const QString &paramName) const;
    bool IsParamAllValues(const QString &paramName) const;
    // EConvertError when the value is no date.
    QDate GetParamAsDate(const QString &paramName) const;
    // EConvertError when the value is no amount.
    Currency GetParamAsCurrency(const QString &paramName) const;
    // 0 when the value is no whole number.
    int GetParamAsInteger(const QString &paramName) const;
    int GetParamAsBoolean(const QString &paramName) const;
    static QString GetStoreParamValue(const QString &defaultStoreCode) { return defaultStoreCode; }
    // "0=0" for all values; else the prefix, a blank and the value: quoted as a text when
    // returnQuoted, else a checked number (EInvalidValue when it is none).
    QString GetMacroValue(const QString &paramName, const QString &macroPrefix,
                          bool returnQuoted) const;
    // The value as a date literal ('YYYY-MM-DD'); "0=0" for all values.
    QString GetMacroAsDate(const QString &paramName, const QString &macroPrefix) const;
    QString GetMacroAsBoolean(const QString &paramName, const QString &macroPrefix) const;
    int GetPickListIndex(const QString &paramName, const QStringList &items) const;
    // The items whose bit is set in the value, joined by ","; each quoted when asked.
    QString GetCheckedItemsAsText(const QString &paramName, const QStringList &items,
                                  bool quoted) const;
    QString GetCheckedItemsAsMacroValue(const QString &paramName, const QStringList &items,
                                        const QString &macroPrefix) const;
    bool GetReportOption(int option) const;
    // "All Values" for all values; else the display column of the lookup's row for the value.
    QString LookupReportCriteria(int lookupConst, const QString &paramName,
                                 const QString &displayName) const;
    bool LookupValue(const QString &sql, const QVariant &param, QString &value,
                     const QString &fieldName) const;
    // The statement of a lookup constant, supplied by descendants; empty when unknown.
    virtual QString LookupStatement(int lookupConst) const;

    int BackupSQL(TZQuery *dataSet, const QString &name);
    void RestoreSQL(TZQuery *dataSet, const QString &name);
    void MapReportData(int index, const QStringList &values);
    const QList<QStringList> &ReportDataMap() const { return m_reportDataMap; }

    // Runs the script kept for a report before it is laid out. A script is a list of
    // statements ending in ";", each "DATASET.open" (opened afresh) or "DATASET.close";
    // EReportLayout names a statement it cannot run. Descendants may do more.
    virtual void RunReportScript(const QString &reportNameID);

private:
    QString textOf(const QString &paramName) const;

    QList<QPair<QString, TDataSet *>> m_dataSets;
    TParameterCollection *m_parameters = nullptr;
    TReportParameterValueList *m_paramValues = nullptr;
    TReportOptions *m_reportOptions = nullptr;
    QList<QStringList> m_reportDataMap;
    THVDataConnector *m_dataConnector = nullptr;
    int m_resultCode = 0;
    QStringList m_backupSQL;
};

// What the mail editor is given to send a report.
struct TReportMail
{
    QString FileName; // the attachment, removed after the editor returns
    QString EmailAddress;
    QString Subject;
    QString BodyText;
};

// File names for exported and mailed reports, and the hand-over to the mail editor.
class TdmReportTools : public QObject
{
    Q_OBJECT

public:
    explicit TdmReportTools(QObject *parent = nullptr);
    ~TdmReportTools() override;

    // The documents folder and the first name made from mask ("%d" takes 0, 1, 2...) that
    // does not exist there.
    static QString GetTempFileName(const QString &mask);
    // A file to mail: the first free name from mask in a private folder of this object's own,
    // made on first use and removed with the object.
    QString GetAttachmentFileName(const QString &mask);
    // Asks where to save, proposing the name in the documents folder.
    static bool GetReportFileName(QString &fileName);
    // The documents folder, or the folder the user chooses (empty when cancelled).
    QString GetReportFolder(bool userSelect) const;
    // Hands the file to the mail editor; an attachment made by this object is removed
    // afterwards. False when mail is
    // not available.
    bool EmailReportFile(const QString &fileName, const QString &emailAddress,
                         const QString &subject, const QString &bodyText);

    static QString DocumentsFolder();
    // The mail editor installs itself here.
    static void SetMailEditor(std::function<bool(const TReportMail &mail)> editor);
    // Asked for a folder; the dialog service's folder chooser by default.
    std::function<QString(const QString &startFolder)> SelectDirectory;

private:
    std::unique_ptr<QTemporaryDir> m_attachments;
};

} // namespace corvane
