/*
 * Loads report layouts, extracting them from a module's ZIP archive on first use, binds the data
 * module's datasets to a TReportEngine, and sends the laid-out pages to the preview, the printer
 * or a PDF file. Every file name that comes from a report definition passes through
 * ConfinedReportPath, which keeps it inside the report folder and refuses symbolic links along the
 * way. RunCurrent runs each action in a fixed order: LoadLayout, BuildRunTimeReport for the
 * run-time template, BindReportDataSets, parameter variables, the data module's script, then
 * output. Preview, print and page settings go through one process-wide TReportScreens pointer,
 * which Install must set before any of them runs.
 */
#include "reportengine/ReportHandlerFR.h"

#include "data/DataSet.h"
#include "data/RuntimeData.h"
#include "platform/Dialogs.h"
#include "reportengine/LayoutSettings.h"
#include "reportengine/PrintQueues.h"
#include "reportengine/ReportData.h"
#include "reportengine/ReportErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QSaveFile>

#include <zip.h>

#include <cmath>
#include <memory>

namespace corvane {

namespace {

// RunCurrent matches this against the file-name part of a definition's FileName; RunTimeReport
// looks for it directly in the runtime report folder.
const QString kRunTimeTemplate = QStringLiteral("RunTimeTemplate.fr3");
// A layout is a few kilobytes; an archive entry far larger is damaged or hostile.
constexpr zip_int64_t kMaxLayoutBytes = 8 * 1024 * 1024;

// Copies one entry of a ZIP archive to a file; false when the archive has no such entry.
bool extractEntry(const QString &archive, const QString &entry, const QString &target)
{
    // zip_open fills this only on failure; it is turned into readable text for the exception
    // below.
    int error = 0;
    // zip_discard closes the archive without writing anything back, on every exit including a
    // throw.
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error), &zip_discard);
    if (!zip) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        const QString why = QString::fromUtf8(zip_error_strerror(&reason));
        zip_error_fini(&reason);
        throw EReportLayout(
            QStringLiteral("The report archive %1 cannot be opened: %2").arg(archive, why));
    }
    // Encoded as UTF-8 to match the ZIP_FL_ENC_UTF_8 flag passed to stat and open.
    const QByteArray name = entry.toUtf8();
    zip_stat_t stat;
    // A missing entry is not an error here: false lets the caller report the layout as not found.
    if (zip_stat(zip.get(), name.constData(), ZIP_FL_ENC_UTF_8, &stat) != 0)
        return false;
    // Both size checks throw the same message; the limit is shown in whole megabytes, 8 * 1024 *
    // 1024 / (1024 * 1024) = 8.
    const auto tooLarge = [&] {
        return EReportLayout(QStringLiteral("The layout %1 in the report archive %2 is larger "
                                            "than %3 MB: it is not extracted")
                                 .arg(entry, archive)
                                 .arg(kMaxLayoutBytes / (1024 * 1024)));
    };
    // The stored size is checked only when the archive records one; the read loop below enforces
    // the limit either way.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(kMaxLayoutBytes))
        throw tooLarge();
    // zip_fclose releases the entry on every exit, before the archive itself is discarded.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(
        zip_fopen(zip.get(), name.constData(), ZIP_FL_ENC_UTF_8), &zip_fclose);
    if (!in)
        throw EReportLayout(QStringLiteral("The report archive %1 cannot be read: %2")
                                .arg(archive, QString::fromUtf8(zip_strerror(zip.get()))));
    // The result is not checked: when the folder cannot be made, opening the file below fails and
    // throws.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QSaveFile writes to a temporary file and replaces target only on commit, so a throw part-way
    // leaves no half-written layout at target.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw EReportLayout(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    char buffer[65536];
    zip_int64_t n;
    zip_int64_t total = 0;
    while ((n = zip_fread(in.get(), buffer, sizeof buffer)) > 0) {
        // The stored size may lie: count what actually comes out.
        if ((total += n) > kMaxLayoutBytes)
            throw tooLarge();
        // A short write counts as a failure, not a retry.
        if (out.write(buffer, n) != n)
            throw EReportLayout(
                QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    }
    // The loop also ends on a negative count, which is a read error; a failed commit likewise
    // leaves target untouched.
    if (n < 0 || !out.commit())
        throw EReportLayout(QStringLiteral("Cannot extract %1 from %2").arg(entry, archive));
    return true;
}

// Null until Install is called; not deleted here.
TReportScreens *g_screens = nullptr;

// Throws instead of returning null, so every screen hook fails with a message where no screen is
// installed.
TReportScreens &installedScreens()
{
    if (!g_screens)
        throw EReportLayout(
            QStringLiteral("Reports can be shown and printed only where there is a screen"));
    return *g_screens;
}

} // namespace

// Returns the cleaned absolute path of name inside folder. It rejects an empty name, an absolute
// one, one starting with a slash or backslash, any colon, and any ".." component with either
// separator: "sub/../x.fr3" and "C:x.fr3" both throw.
QString ConfinedReportPath(const QString &folder, const QString &name)
{
    const QString trimmed = name.trimmed();
    const bool escapes = trimmed.isEmpty() || QDir::isAbsolutePath(trimmed) ||
                         trimmed.startsWith(QLatin1Char('/')) ||
                         trimmed.startsWith(QLatin1Char('\\')) ||
                         trimmed.contains(QLatin1Char(':')) ||
                         QString(trimmed)
                             .replace(QLatin1Char('\\'), QLatin1Char('/'))
                             .split(QLatin1Char('/'))
                             .contains(QStringLiteral(".."));
    // Made absolute and cleaned so that the prefix test below compares like with like.
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(
        base + QLatin1Char('/') + QString(trimmed).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // Requiring base plus a slash also rejects a name that cleans down to the folder itself, such
    // as ".".
    if (escapes || !path.startsWith(base + QLatin1Char('/')))
        throw EReportLayout(
            QStringLiteral("The report file name \"%1\" is not a file of the report folder")
                .arg(name));
    // A symbolic link anywhere below the folder (also one that points nowhere yet) would let a
    // layout be read from, extracted to or rewritten at a place outside it.
    for (qsizetype at = base.size() + 1; at <= path.size(); ++at) {
        // Tests each prefix that ends at a separator, then the whole path: for base "/r" and path
        // "/r/a/b.fr3" it checks "/r/a", then "/r/a/b.fr3".
        if (at < path.size() && path.at(at) != QLatin1Char('/'))
            continue;
        // isSymLink is true for a link whose target does not exist.
        if (QFileInfo(path.left(at)).isSymLink())
            throw EReportLayout(
                QStringLiteral("The report file \"%1\" is reached through a symbolic link (%2); "
                               "the program reads and writes only plain files of the report "
                               "folder")
                    .arg(name, path.left(at)));
    }
    return path;
}

// Replaces any screens installed before; null uninstalls them.
void TReportScreens::Install(TReportScreens *screens)
{
    g_screens = screens;
}

TReportScreens *TReportScreens::Installed()
{
    return g_screens;
}

// The hooks reach the installed screens only when called, so screens can be installed after the
// handler exists.
TReportHandlerFR::TReportHandlerFR(QObject *owner)
    : TReportHandler(owner)
    , Preview([](std::vector<TRenderedPage> pages, const TReportLayout &layout) {
        installedScreens().Preview(std::move(pages), layout);
    })
    , Print([](std::vector<TRenderedPage> pages, const TReportLayout &layout) {
        installedScreens().Print(std::move(pages), layout);
    })
    , AskPdfFileName([](const QString &suggested) {
        return dialogs::SaveFileName(QStringLiteral("Export to PDF"),
                                     QStringLiteral("PDF documents (*.pdf)"), suggested);
    })
    , EditPageSettings(
          [](TReportLayout &layout) { return installedScreens().EditPageSettings(layout); })
{
    // Each event runs the current definition with one action; the object passed in is ignored.
    OnPrint = [this](QObject *) { RunCurrent(TReportExecution::execPrint); };
    OnPreview = [this](QObject *) { RunCurrent(TReportExecution::execPreview); };
    OnExport = [this](QObject *) { RunCurrent(TReportExecution::execExportPDF); };
    OnEmail = [this](QObject *) { RunCurrent(TReportExecution::execEmail); };
}

TReportHandlerFR::~TReportHandlerFR() = default;

// The data module gets the definition's parameters and the current values; a module that is not a
// TReportDataModule is left as it is.
void TReportHandlerFR::SetReportDef(const TReportItem &reportDef)
{
    TReportHandler::SetReportDef(reportDef);
    if (auto *data = qobject_cast<TReportDataModule *>(DataModule())) {
        data->SetParameters(reportDef.Parameters.get());
        data->SetParamValues(ParamValues());
    }
}

QString TReportHandlerFR::reportFolder() const
{
    // The archive folder, when set, takes the place of the runtime report folder.
    return ReportArchiveFolder().isEmpty() ? TRuntimeData::ReportFolder() : ReportArchiveFolder();
}

TReportLayout TReportHandlerFR::LoadLayout(const TReportItem &reportDef) const
{
    // Confined before the existence check, so an escaping name throws its own error rather than
    // "not found".
    const QString path = ConfinedReportPath(reportFolder(), reportDef.FileName);
    if (!QFile::exists(path)) {
        // The layouts a module ships sit in its archive until first used.
        const bool found =
            !ArchiveFile().isEmpty() && QFile::exists(ArchiveFile()) &&
            extractEntry(ArchiveFile(), QDir::fromNativeSeparators(reportDef.FileName.trimmed()),
                         path);
        // The archive is searched under the trimmed name with forward slashes, the same relative
        // path as inside the folder.
        if (!found)
            throw EReportLayout(
                QStringLiteral("Report layout not found: %1").arg(reportDef.FileName));
        // A layout just extracted that cannot be used goes again, so that a mended archive
        // is read the next time instead of the broken copy.
        try {
            // LoadFile's exception is rethrown once the bad copy is removed.
            return TReportLayout::LoadFile(path);
        } catch (const EReportLayout &) {
            QFile::remove(path);
            throw;
        }
    }
    // A layout already on disk is loaded as it is; one that fails to load stays where it is.
    return TReportLayout::LoadFile(path);
}

std::vector<TDataSet *> TReportHandlerFR::BindReportDataSets(TReportEngine &engine,
                                                             const TReportItem &reportDef)
{
    // RunCurrent closes exactly these datasets when the run ends.
    std::vector<TDataSet *> bound;
    auto *data = qobject_cast<TReportDataModule *>(DataModule());
    if (!data)
        return bound;
    // Each line reads "ALIAS=Component": "CUST=qryCustomers" binds qryCustomers as CUST; the
    // component is everything after the first '='.
    for (const QString &line : data->ReportDataSets.value(reportDef.ReportNameID)) {
        const QString alias = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QString component = line.section(QLatin1Char('='), 1).trimmed();
        TDataSet *dataSet = data->FindDataSet(component);
        if (!dataSet)
            throw EReportLayout(QStringLiteral("Report %1: the data module has no \"%2\"")
                                    .arg(reportDef.ReportName, component));
        engine.BindDataSet(alias, dataSet);
        bound.push_back(dataSet);
    }
    return bound;
}

void TReportHandlerFR::RunCurrent(TReportExecution action)
{
    const TReportItem &item = ReportDef();
    TReportLayout layout = LoadLayout(item);
    // For the run-time template, columns are built from the first listed dataset; the empty title
    // keeps the template's own caption.
    if (QFileInfo(item.FileName).fileName() == kRunTimeTemplate) {
        auto *data = qobject_cast<TReportDataModule *>(DataModule());
        const QStringList lines =
            data ? data->ReportDataSets.value(item.ReportNameID) : QStringList();
        if (!lines.isEmpty()) {
            const QString alias = lines.first().section(QLatin1Char('='), 0, 0).trimmed();
            // When that dataset cannot be found the layout stays unchanged, and BindReportDataSets
            // then throws for it.
            if (TDataSet *first =
                    data->FindDataSet(lines.first().section(QLatin1Char('='), 1).trimmed()))
                BuildRunTimeReport(layout, *first, alias, QString());
        }
    }
    // Bound once the layout is final.
    TReportEngine engine(layout);
    // Binding follows BuildRunTimeReport because the engine copies the layout when it is
    // constructed.
    const std::vector<TDataSet *> bound = BindReportDataSets(engine, item);
    // The report's datasets are closed afterwards, also when it fails, so that the next run
    // reads them again with its own parameters.
    struct CloseAfter
    {
        // bound is declared before closeAfter and so outlives it, which keeps this reference valid
        // in the destructor.
        const std::vector<TDataSet *> &dataSets;
        ~CloseAfter()
        {
            for (TDataSet *dataSet : dataSets) {
                try {
                    // Exceptions are swallowed because this destructor can run while another
                    // exception unwinds.
                    dataSet->Close();
                } catch (const std::exception &) {
                    // Closing a read never fails in a way the user could act on.
                }
            }
        }
    } closeAfter{bound};
    // The run's parameter values are there for the layout's texts as [NAME].
    if (const TReportParameterValueList *values = ParamValues())
        for (int i = 0; i < values->Count(); ++i)
            engine.SetVariable(values->Items(i).ParameterName, values->Items(i).ParameterValue);
    // The script runs after binding and parameters are set, just before any page is laid out.
    if (auto *data = qobject_cast<TReportDataModule *>(DataModule()))
        data->RunReportScript(item.ReportNameID);
    output(action, engine);
}

void TReportHandlerFR::output(TReportExecution action, TReportEngine &engine)
{
    const TReportLayout &layout = engine.Layout();
    // Reset first, so that a cancelled dialog or a throw reports no pages.
    m_lastPageCount = 0;
    switch (action) {
    case TReportExecution::execExportPDF:
    // An Excel export also produces a PDF.
    case TReportExecution::execExportExcel: {
        const std::optional<QString> file =
            AskPdfFileName(layout.title.isEmpty() ? QStringLiteral("Report.pdf")
                                                  : layout.title + QStringLiteral(".pdf"));
        // No file name means the dialog was cancelled: nothing is written and the count stays 0.
        if (file)
            m_lastPageCount = WriteReportPdf(engine, *file);
        return;
    }
    case TReportExecution::execEmail:
        // For mail: no dialog, into the file the caller named.
        m_lastPageCount = WriteReportPdf(engine, OutputFileName());
        return;
    default:
        break;
    }
    std::vector<TRenderedPage> pages;
    // Preview and print keep every page in memory, unlike the PDF path, which streams them.
    engine.Run([&pages](const TRenderedPage &page) { pages.push_back(page); });
    m_lastPageCount = int(pages.size());
    // TDirectPrinting::Active takes precedence over the print hook.
    if (action == TReportExecution::execPrint) {
        // Printing without a dialog: straight to the report's own printer.
        if (TDirectPrinting *direct = TDirectPrinting::Active())
            direct->Add(PrintPages(pages, layout, direct->Printer(), direct->Copies()));
        else
            Print(std::move(pages), layout);
    } else {
        Preview(std::move(pages), layout);
    }
}

void TReportHandlerFR::RunTimeReport(TReportExecution execAction, TDataSet *dataSet,
                                     const QString &title, QPageLayout::Orientation orientation)
{
    // A null dataset is silently ignored.
    if (!dataSet)
        return;
    const QString folder = TRuntimeData::ReportFolder();
    // The fixed template name still goes through the confinement checks, symbolic links included.
    const QString path = ConfinedReportPath(folder, kRunTimeTemplate);
    if (!QFile::exists(path))
        throw EReportLayout(QStringLiteral("Report layout not found: %1").arg(kRunTimeTemplate));
    TReportLayout layout = TReportLayout::LoadFile(path);
    // Orientation is set before BuildRunTimeReport, which stretches objects to the printed width.
    layout.landscape = orientation == QPageLayout::Landscape;
    // The same alias appears in the column expressions and in the binding below.
    const QString alias = QStringLiteral("DATA");
    BuildRunTimeReport(layout, *dataSet, alias, title);
    TReportEngine engine(layout);
    engine.BindDataSet(alias, dataSet);
    // A list report is printed or previewed, never exported.
    output(execAction == TReportExecution::execPrint ? TReportExecution::execPrint
                                                     : TReportExecution::execPreview,
           engine);
}

void TReportHandlerFR::BuildRunTimeReport(TReportLayout &layout, TDataSet &dataSet,
                                          const QString &alias, const QString &title)
{
    // Only the first band of each kind is used.
    TLayoutBand *titleBand = nullptr, *header = nullptr, *master = nullptr;
    for (TLayoutBand &band : layout.bands) {
        if (band.kind == TBandKind::ReportTitle && !titleBand)
            titleBand = &band;
        else if (band.kind == TBandKind::PageHeader && !header)
            header = &band;
        else if (band.kind == TBandKind::MasterData && !master)
            master = &band;
    }
    if (!titleBand || !header || !master)
        throw EReportLayout(QStringLiteral("The run-time template needs a report title, a page "
                                           "header and a master data band"));
    if (!title.isEmpty())
        layout.title = title; // the preview's caption and the document's name
    // The title object is the template's first text of the title band.
    for (TLayoutObject &object : titleBand->objects)
        if (object.kind == TLayoutObject::Text) {
            // An empty title also clears the template's text.
            object.text = title;
            break;
        }
    // The master band repeats once for each row of the dataset bound as alias.
    master->dataSet = alias;
    const QSizeF paper = layout.PaperSize();
    // The width between margins on the paper as printed.
    const double usable = paper.width() - layout.margins.left() - layout.margins.right();
    // The template is drawn for its upright page: rules and texts that reach its right margin
    // reach the right margin of the page as printed (wider in landscape).
    const double drawnFor =
        layout.pageSize.width() - layout.margins.left() - layout.margins.right();
    // Objects move only when the widths differ by more than 0.01 mm. If usable is 277 and drawnFor
    // is 190, an object spanning 0 to 190 widens to 277 and one starting at 150 moves to 237.
    if (std::abs(drawnFor - usable) > 0.01)
        for (TLayoutBand &band : layout.bands)
            for (TLayoutObject &object : band.objects) {
                // Objects that end more than 0.5 mm short of the drawn right margin keep their
                // place.
                if (object.rect.right() < drawnFor - 0.5)
                    continue;
                if (object.rect.left() <= 0.5)
                    object.rect.setWidth(usable - object.rect.left());
                else
                    object.rect.moveLeft(object.rect.left() + usable - drawnFor);
            }
    // Columns as wide as a bold text of the field's display width in "X"; a column that does
    // not fit in what is left of the width is left out, and narrower ones after it still go in.
    TLayoutFont bold;
    // The headings' measuring font: the default layout family and size, in bold.
    bold.bold = true;
    QFont font(bold.family);
    font.setPointSizeF(bold.size);
    font.setBold(true);
    const QFontMetricsF metrics(font);
    // 25.4 mm per inch divided by 72 points per inch.
    const double mmPerPoint = 25.4 / 72;
    const double gap = 1.5;
    double left = 0;
    // Stops once the columns reach the usable width; invisible fields take no room.
    for (int i = 0; i < dataSet.FieldCount() && left < usable; ++i) {
        const TField &field = dataSet.Fields(i);
        if (!field.Visible)
            continue;
        // Never narrower than the column's title, which would otherwise be cut short.
        const double width =
            std::max(metrics.horizontalAdvance(
                         QString(std::max(1, field.EffectiveDisplayWidth()), QLatin1Char('X'))),
                     metrics.horizontalAdvance(field.DisplayName())) *
            72.0 / metrics.fontDpi() * mmPerPoint;
        // Pixels at fontDpi times 72 over dpi give points, then millimetres: 96 px at 96 dpi is 72
        // pt, 25.4 mm. A column that needs all the remaining width or more is skipped.
        if (width >= usable - left)
            continue;
        TLayoutObject heading;
        // Heading and cell share the column's left edge and width, 5 mm tall at the top of their
        // bands.
        heading.rect = QRectF(left, 0, width, 5);
        heading.text = field.DisplayName();
        heading.font = bold;
        heading.font.bold = true;
        header->objects.push_back(heading);
        TLayoutObject cell;
        cell.rect = QRectF(left, 0, width, 5);
        // For alias DATA and field NAME this gives [DATA."NAME"].
        cell.text = QStringLiteral("[%1.\"%2\"]").arg(alias, field.FieldName);
        master->objects.push_back(cell);
        // Columns are set 1.5 mm apart.
        left += width + gap;
    }
}

QString TReportHandlerFR::ReportPrinter(const TReportItem &reportDef, const QString &newPrinter)
{
    TReportLayout layout;
    try {
        // A layout that cannot be loaded yields an empty printer name and nothing is written.
        layout = LoadLayout(reportDef);
    } catch (const EReportLayout &) {
        return {};
    }
    // An empty newPrinter only reads the printer; otherwise the new one is stored and the result
    // is empty.
    if (newPrinter.isEmpty())
        return layout.printer;
    layout.printer = newPrinter;
    WriteLayoutSettings(ConfinedReportPath(reportFolder(), reportDef.FileName), layout);
    return {};
}

TReportMargins TReportHandlerFR::LoadPageSettings(const TReportItem &reportDef)
{
    TReportLayout layout = LoadLayout(reportDef);
    // Settings are written back only when the editor returns true; the margins are returned either
    // way.
    if (EditPageSettings(layout))
        WriteLayoutSettings(ConfinedReportPath(reportFolder(), reportDef.FileName), layout);
    TReportMargins margins;
    // The margins are narrowed from double to float.
    margins.Left = float(layout.margins.left());
    margins.Top = float(layout.margins.top());
    margins.Right = float(layout.margins.right());
    margins.Bottom = float(layout.margins.bottom());
    return margins;
}

} // namespace corvane
