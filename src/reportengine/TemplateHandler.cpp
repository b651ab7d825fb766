#include "reportengine/TemplateHandler.h"

#include "data/DataSet.h"
#include "data/RuntimeData.h"
#include "output/FreeReporter.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"
#include "reportengine/ReportErrors.h"
#include "reportengine/ReportHandlerFR.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryFile>
#include <QUrl>

namespace corvane {

namespace {

// The filled documents this program wrote to the temporary folder and has not removed yet;
// whatever is left is removed when the program ends.
struct TemporaryFileList
{
    QStringList files;
    ~TemporaryFileList() { removeAll(); }
    void removeAll()
    {
        for (const QString &file : std::as_const(files))
            QFile::remove(file);
        files.clear();
    }
};

TemporaryFileList &temporaryFiles()
{
    static TemporaryFileList list;
    return list;
}

void removeTemporaryFile(const QString &file)
{
    // Only a file this program wrote, under the name it was given.
    if (temporaryFiles().files.removeAll(file) > 0)
        QFile::remove(file);
}

} // namespace

QStringList TTemplateHandler::TemporaryFiles()
{
    return temporaryFiles().files;
}

void TTemplateHandler::RemoveTemporaryFiles()
{
    temporaryFiles().removeAll();
}

TTemplateHandler::TTemplateHandler(QObject *owner, TReportOptions &options)
    : TReportHandler(owner)
    , FReportOptions(options)
{
    ReportOptions() = options;
    Deliver = [this](const QString &file, TReportExecution action) {
        DeliverToDesktop(file, action);
    };
    OnPrint = [this](QObject *) { Run(TReportExecution::execPrint); };
    OnPreview = [this](QObject *) { Run(TReportExecution::execPreview); };
}

TTemplateHandler::~TTemplateHandler() = default;

QString TTemplateHandler::TemplatePath()
{
    const QString name = TemplateFile().trimmed();
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return ConfinedReportPath(TRuntimeData::ReportFolder(), name);
}

QString TTemplateHandler::ReportPrinter(const TReportItem &, const QString &newPrinter)
{
    if (!newPrinter.isEmpty())
        ReportOptions().PrinterName = newPrinter;
    return ReportOptions().PrinterName;
}

TReportMargins TTemplateHandler::LoadPageSettings(const TReportItem &)
{
    return ReportOptions().Margins;
}

bool TTemplateHandler::CustomTagValue(const QByteArray &tag, QString &value) const
{
    const QString name = QString::fromUtf8(tag).trimmed().toUpper();
    const QStringList &sections = FReportOptions.Sections;
    auto section = [&sections](int index) {
        return index < sections.size() ? sections.at(index) : QString();
    };
    if (name == QLatin1String("LONGDATE"))
        value = QLocale().toString(QDate::currentDate(), QStringLiteral("d MMMM yyyy"));
    else if (name == QLatin1String("PAGEELEMENT_HEADER"))
        value = section(0);
    else if (name == QLatin1String("PAGEELEMENT_DISCLAIMER"))
        value = section(1);
    else if (name == QLatin1String("PAGEELEMENT_FOOTER"))
        value = section(2);
    else if (name == QLatin1String("PAGEELEMENT_BODY"))
        value.clear();
    else
        return false;
    return true;
}

std::vector<std::pair<QString, TDataSet *>> TTemplateHandler::ReportDataSets() const
{
    std::vector<std::pair<QString, TDataSet *>> dataSets;
    const TReportItem &item = ReportDef();
    for (TDataSet *dataSet : item.DataSets)
        if (dataSet)
            dataSets.emplace_back(QString(), dataSet);
    auto *data = qobject_cast<TReportDataModule *>(DataModule());
    if (!data)
        return dataSets;
    for (const QString &line : data->ReportDataSets.value(item.ReportNameID)) {
        const QString alias = line.section(QLatin1Char('='), 0, 0).trimmed();
        TDataSet *dataSet = data->FindDataSet(line.section(QLatin1Char('='), 1).trimmed());
        if (!dataSet)
            throw EReportLayout(QStringLiteral("Report %1: the data module has no \"%2\"")
                                    .arg(item.ReportName, line.section(QLatin1Char('='), 1)));
        dataSets.emplace_back(alias, dataSet);
    }
    return dataSets;
}

void TTemplateHandler::Run(TReportExecution action)
{
    const TReportItem &item = ReportDef();
    const std::vector<std::pair<QString, TDataSet *>> dataSets = ReportDataSets();
    if (dataSets.empty()) {
        dialogs::Error(QStringLiteral("Report is not configured for use as a Custom Report."));
        return;
    }
    QString path;
    try {
        path = TemplatePath();
    } catch (const Exception &) {
        path.clear();
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        dialogs::Error(QStringLiteral("Unable to locate template: ") + TemplateFile());
        return;
    }

    // A new file nobody can guess or have placed beforehand, readable by this user only.
    const QString suffix = QFileInfo(path).suffix();
    QTemporaryFile output(QDir::tempPath() + QStringLiteral("/CorvaneReport-XXXXXX") +
                          (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    output.setAutoRemove(false);
    if (!output.open()) {
        dialogs::Error(QStringLiteral("The report cannot be written to the temporary folder: %1")
                           .arg(output.errorString()));
        return;
    }
    FOutputFile = output.fileName();
    output.close();
    temporaryFiles().files.append(FOutputFile);

    auto *data = qobject_cast<TReportDataModule *>(DataModule());
    if (data) {
        data->SetParameters(item.Parameters.get());
        data->SetParamValues(ParamValues());
        data->SetReportOptions(&FReportOptions);
    }
    // The datasets are closed again whatever happens, so no read stays open and the next run
    // reads them with its own parameters.
    struct CloseAfter
    {
        const std::vector<std::pair<QString, TDataSet *>> &dataSets;
        ~CloseAfter()
        {
            for (const auto &entry : dataSets) {
                try {
                    entry.second->Close();
                } catch (const std::exception &) {
                    // Closing a read never fails in a way the user could act on.
                }
            }
        }
    } closeAfter{dataSets};

    bool written = false;
    try {
        // The module's own steps open its datasets in order, with this run's parameters (as
        // for its layouts); whatever they leave closed is opened here.
        if (data && data->ReportScripts.contains(item.ReportNameID))
            data->RunReportScript(item.ReportNameID);
        TDbFreeReporter reporter;
        for (const auto &[alias, dataSet] : dataSets) {
            if (!dataSet->Active())
                dataSet->Open();
            reporter.AddDataSet(dataSet, alias);
        }
        reporter.OnGetCustomTagValue = [this](const QByteArray &tag, QString &value) {
            return CustomTagValue(tag, value);
        };
        reporter.CreateReport(path, FOutputFile);
        written = true;
    } catch (const TReporterException &error) {
        // A template the pharmacy can correct: said in plain words, no half document left.
        removeTemporaryFile(FOutputFile);
        dialogs::Error(QStringLiteral("The template %1 cannot be filled:\n%2")
                           .arg(QFileInfo(path).fileName(), error.message()));
    } catch (...) {
        removeTemporaryFile(FOutputFile);
        throw;
    }
    if (written && Deliver)
        Deliver(FOutputFile, action);
}

void TTemplateHandler::DeliverToDesktop(const QString &file, TReportExecution action) const
{
    if (action == TReportExecution::execPrint) {
        // The system's print command, with the file as an argument of its own.
        QStringList arguments;
        if (!FReportOptions.PrinterName.isEmpty())
            arguments << QStringLiteral("-d") << FReportOptions.PrinterName;
        arguments << QStringLiteral("--") << file;
        // The print command has a copy once it returns; the process outlives this handler
        // and removes the document then, or at once when the command cannot start.
        auto *print = new QProcess;
        print->setProcessChannelMode(QProcess::ForwardedChannels);
        QObject::connect(print, &QProcess::finished, print, [print, file] {
            removeTemporaryFile(file);
            print->deleteLater();
        });
        QObject::connect(print, &QProcess::errorOccurred, print,
                         [print, file, command = PrintCommand](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart)
                                 return;
                             removeTemporaryFile(file);
                             dialogs::Error(QStringLiteral("The report could not be sent to the "
                                                           "printer: the print command \"%1\" "
                                                           "is not available.")
                                                .arg(command));
                             print->deleteLater();
                         });
        print->start(PrintCommand, arguments);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        dialogs::Error(QStringLiteral("No program is set up to open %1.").arg(file));
}

} // namespace corvane
