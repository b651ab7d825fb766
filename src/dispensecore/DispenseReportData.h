#pragma once

#include "data/Query.h"
#include "reportengine/ReportData.h"
#include "reportengine/ReportDefs.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace corvane {

class THVDataConnector;
class TReportHandlerFR;

// The dispensing module's page of the report manager and the names its callers use.
inline const QString kDispenseReportPage = QStringLiteral("rpDispP1");
// Every dispensing report of one script takes the script's number under this name.
inline const QString kScriptKeyName = QStringLiteral("RxScript");
inline const QString kScriptLabelMultiReport = QStringLiteral("Script Label (Multi-part)");
inline const QString kScriptRepeatReport = QStringLiteral("Script Repeat");
inline const QString kScriptInvoiceReport = QStringLiteral("Script Invoice");

// The queries that feed the dispensing reports, which report reads which of them, and what
// runs before each report. Every query only reads.
class TdmReportsDispense : public TReportDataModule
{
    Q_OBJECT

public:
    // defaultStore: the store a list without a store of its own is for.
    TdmReportsDispense(THVDataConnector *connector, const QString &defaultStore,
                       QObject *parent = nullptr);
    ~TdmReportsDispense() override;

    TZQuery qryRepeat;
    TZQuery qryScripts;
    TZQuery qryPatients;
    TZQuery qryRxInvoice;
    TZQuery qryDoctors;
    TZQuery qryDrugDist;

    // The script's reports (labels, repeat form, invoice) refuse a cancelled script in words
    // (EInvalidValue) before anything is read for them.
    void RunReportScript(const QString &reportNameID) override;
    // The row of a product, store, patient account, repeat or script, by its key.
    QString LookupStatement(int lookupConst) const override;

private:
    void setScriptKey(TZQuery &query);
    void takePatientOf(TDataSet &script);

    QString m_defaultStore;
    THVDataConnector *m_connector;
};

// The report definitions of the dispensing page: its parameters, the reports of the page's
// sections in the report list file, and the layout handler (with the report data module)
// that prints them.
class TDispenseReportDefs : public TReportDefManager
{
public:
    TDispenseReportDefs(QObject *owner, THVDataConnector *dataConnector,
                        const QString &defaultStore);
    ~TDispenseReportDefs() override;

    TReportHandlerFR *ReportHandler() const { return FReportHandler.get(); }
    TdmReportsDispense *DataModule() const { return FDataModule.get(); }
    THVDataConnector *DataConnector() const { return FDataConnector; }

private:
    std::unique_ptr<TReportHandlerFR> FReportHandler;
    THVDataConnector *FDataConnector;
    // Freed before the handler that uses it.
    std::unique_ptr<TdmReportsDispense> FDataModule;
};

// Makes the dispensing page known to whoever runs reports by page (the report tool, the
// dispensing module): its report definitions with their report data.
void RegisterDispenseReportPage();

// Why nothing is printed for a cancelled script, in the words every path gives.
QString CancelledScriptMessage(int scriptID);

// The workstation's choice of script label: the position, in the dispensing page's list of
// report names, of the report printed as the label (per-user setting "ScriptLabel" of
// "DefaultReports"; 0 when not set).
int DefaultScriptLabel();

// The name of the label report at position in names. A position the list does not have
// falls back to the first label report of the list (the first report when none is named as
// a label), and the user is told; empty when the list is empty.
QString ScriptLabelReportName(const QStringList &names, int position);

} // namespace corvane
