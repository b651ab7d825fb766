/*
 * Exports a dataset. Execute checks the target, picks a Writer for the chosen format and hands it
 * to walk. walk builds one Column per visible data field, turns each field of each record into a
 * Cell through cellOf, and calls begin, row and finish in that order. Most file formats go through
 * a QSaveFile that is committed only after the walk. Word and Excel writers write their own file.
 * Exceptions from the dataset or the writers become erGeneral, with their text kept in
 * m_errorDetail. ExportText renders the same walk as tab-separated text in memory for the
 * clipboard.
 */
#include "output/DataSetExport.h"

#include "output/ExportWriter.h"

#include "data/DataSet.h"
#include "utils/Currency.h"
#include "utils/Exceptions.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSaveFile>

#include <cmath>
#include <memory>
#include <vector>

namespace corvane {

namespace {

// Gives a column its numeric flag. Only these five field types count, and DocxWriter right-aligns
// the data cells of such columns.
bool isNumericType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return true;
    default:
        return false;
    }
}

// A null value gives a default Cell. Otherwise the value's runtime type chooses the kind. Integers
// keep their plain text, so 1234 gives "1234". Currency gets two decimals, dates and times use the
// options' formats, and everything else falls back to the display text.
Cell cellOf(const TField &field, const TDataSetExport &options)
{
    Cell cell;
    const QVariant &value = field.Value();
    if (value.isNull())
        return cell;
    // A field that words its own text (codes shown as names) is written as it shows.
    const int type = field.OnGetText ? QMetaType::UnknownType : value.userType();
    // qMetaTypeId is not a constant expression, so it cannot be a case label; Currency is
    // therefore tested before the switch.
    if (type == qMetaTypeId<Currency>()) {
        const Currency amount = value.value<Currency>();
        cell.kind = Cell::Number;
        cell.number = amount.toDouble();
        cell.money = true;
        cell.text = amount.toString(2);
        return cell;
    }
    switch (type) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        cell.kind = Cell::Number;
        cell.number = value.toDouble();
        cell.text = value.toString();
        return cell;
    case QMetaType::Float:
    case QMetaType::Double:
        cell.number = value.toDouble();
        // NaN and infinity get no number cell; they break out of the switch and take the field's
        // display text.
        if (std::isfinite(cell.number)) {
            cell.kind = Cell::Number;
            cell.text = numberText(cell.number);
            return cell;
        }
        break;
    case QMetaType::QDate:
        cell.kind = Cell::Date;
        cell.date = value.toDate();
        cell.text = cell.date.toString(options.DateFormat);
        return cell;
    case QMetaType::QTime:
        cell.kind = Cell::Time;
        cell.time = value.toTime();
        cell.text = cell.time.toString(options.TimeFormat);
        return cell;
    case QMetaType::QDateTime:
        cell.kind = Cell::DateTime;
        cell.date = value.toDateTime().date();
        cell.time = value.toDateTime().time();
        cell.text = value.toDateTime().toString(options.DateTimeFormat);
        return cell;
    default:
        break;
    }
    // Strings, booleans, non-finite floats and fields with OnGetText all end here.
    cell.kind = Cell::Text;
    cell.text = field.DisplayText();
    return cell;
}

// Goes through every record of the dataset with the controls quiet, and puts the cursor back
// where it stood however the walk ends.
void walk(const TDataSetExport &options, Writer &writer)
{
    TDataSet &dataSet = *options.DataSet;
    if (!dataSet.Active())
        dataSet.Open();

    // fields and columns are filled together, so index c in cells always matches column c.
    // Calculated and lookup kinds are left out, because only fkData fields pass.
    std::vector<const TField *> fields;
    std::vector<Column> columns;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField &field = dataSet.Fields(i);
        if (field.Visible && field.FieldKind == TFieldKind::fkData) {
            fields.push_back(&field);
            columns.push_back({field.DisplayName(), field.EffectiveDisplayWidth(),
                               isNumericType(field.DataType)});
        }
    }

    // Restores the cursor and re-enables the controls in its destructor. This runs whether the
    // loop ends normally or a dataset or writer throws part way through.
    class CursorKeeper
    {
    public:
        explicit CursorKeeper(TDataSet &dataSet)
            : m_dataSet(dataSet)
            , m_recNo(dataSet.RecNo())
        {
            m_dataSet.DisableControls();
        }
        ~CursorKeeper()
        {
            // A unidirectional dataset cannot go back; it is left at its end.
            if (m_recNo > 0 && !m_dataSet.UniDirectional && m_dataSet.Active()) {
                // A destructor that throws while the stack unwinds would terminate the program, so
                // any failure here is swallowed.
                try {
                    m_dataSet.SetRecNo(m_recNo);
                } catch (const std::exception &) {
                    // The records were all read; going back to one of them does not fail.
                }
            }
            m_dataSet.EnableControls();
        }

    private:
        TDataSet &m_dataSet;
        int m_recNo;
    };

    // The titles are written before the controls are quieted, and they are written even when the
    // dataset has no records.
    writer.begin(columns);
    {
        CursorKeeper keeper(dataSet);
        // Allocated once and reused; each slot is overwritten for every record.
        std::vector<Cell> cells(fields.size());
        // The walk always starts from the first record, wherever the cursor stood.
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            for (std::size_t c = 0; c < fields.size(); ++c)
                cells[c] = cellOf(*fields[c], options);
            writer.row(cells);
        }
    }
    // Called after the keeper is gone, so the cursor is back and the controls are live before the
    // writer finishes. If a row throws, finish is never called.
    writer.finish();
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString TDataSetExport::TypeName(TExportType type)
{
    switch (type) {
    case TExportType::etCsv:
        return QStringLiteral("Comma-Separated Text");
    case TExportType::etHtml:
        return QStringLiteral("HTML");
    case TExportType::etWord:
        return QStringLiteral("Microsoft Word");
    case TExportType::etExcel:
        return QStringLiteral("Microsoft Excel");
    case TExportType::etText:
        return QStringLiteral("Text");
    case TExportType::etRtf:
        return QStringLiteral("Rich Text");
    case TExportType::etTab:
        return QStringLiteral("Tab-Separated Text");
    case TExportType::etDif:
        return QStringLiteral("Data Interchange Format");
    case TExportType::etSylk:
        return QStringLiteral("SYLK Format");
    case TExportType::etClipboard:
        return QStringLiteral("Clipboard");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

QString TDataSetExport::FileFilter(TExportType type)
{
    const char *patterns = nullptr;
    switch (type) {
    case TExportType::etCsv:
        patterns = "*.csv";
        break;
    case TExportType::etHtml:
        patterns = "*.html *.htm";
        break;
    case TExportType::etWord:
        patterns = "*.docx";
        break;
    case TExportType::etExcel:
        patterns = "*.xlsx";
        break;
    case TExportType::etText:
        patterns = "*.txt";
        break;
    case TExportType::etRtf:
        patterns = "*.rtf";
        break;
    case TExportType::etTab:
        patterns = "*.txt *.tsv";
        break;
    case TExportType::etDif:
        patterns = "*.dif";
        break;
    case TExportType::etSylk:
        patterns = "*.slk";
        break;
    case TExportType::etClipboard:
        return {};
    }
    // For example, etHtml gives "HTML (*.html *.htm)".
    return QStringLiteral("%1 (%2)").arg(TypeName(type), QLatin1String(patterns));
}

QString TDataSetExport::ResultText(TExportResult result)
{
    switch (result) {
    case TExportResult::erOk:
        return {};
    case TExportResult::erInvalidFileName:
        return QStringLiteral("Filename is invalid");
    case TExportResult::erFileExists:
        return QStringLiteral("Selected file already exists");
    case TExportResult::erNoDataSet:
        return QStringLiteral("Dataset not set");
    case TExportResult::erGeneral:
        return QStringLiteral("General Export Error");
    }
    return {};
}

QString TDataSetExport::ExportText()
{
    if (!DataSet)
        return {};
    // The QBuffer writes into bytes. The tab writer uses plain UTF-8 with LF line ends, unlike the
    // file export's BOM and CRLF.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The temporary writer lives until the end of this full expression, so it outlives the walk.
    walk(*this, *makeTabWriter(buffer, StreamWriter::Utf8, QLatin1String("\n")));
    return QString::fromUtf8(bytes);
}

TExportResult TDataSetExport::Execute()
{
    // Cleared first so that a message from an earlier run is never reported with a new result.
    m_errorDetail.clear();
    if (!DataSet)
        return TExportResult::erNoDataSet;
    if (ExportType != TExportType::etClipboard) {
        const QFileInfo target(FileName);
        // Refuses a blank name, a name ending in a separator (empty fileName), an existing
        // directory, and a parent directory that does not exist.
        if (FileName.trimmed().isEmpty() || target.fileName().isEmpty() || target.isDir() ||
            !target.absoluteDir().exists())
            return TExportResult::erInvalidFileName;
        if (target.exists() && !AllowOverwrite)
            return TExportResult::erFileExists;
    }

    try {
        switch (ExportType) {
        case TExportType::etClipboard:
            // The clipboard needs a QGuiApplication. In a QCoreApplication-only program the cast
            // gives null, and the error is reported instead of calling clipboard().
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
                m_errorDetail = QStringLiteral("There is no clipboard without the program's "
                                               "windows");
                return TExportResult::erGeneral;
            }
            QGuiApplication::clipboard()->setText(ExportText());
            break;
        case TExportType::etWord: {
            // The Word and Excel writers take the file name and create the file themselves, so no
            // QSaveFile is used for them.
            walk(*this, *makeDocxWriter(FileName, Title));
            break;
        }
        case TExportType::etExcel: {
            walk(*this, *makeXlsxWriter(FileName, {Title, DateFormat, TimeFormat, DateTimeFormat}));
            break;
        }
        default: {
            // QSaveFile writes to a temporary file and replaces the target only on commit. If the
            // walk throws, the file is dropped uncommitted and the target stays as it was.
            QSaveFile file(FileName);
            // failExport does not return (abandon, marked noreturn, ends with it), so the walk is
            // never reached on an open failure.
            if (!file.open(QIODevice::WriteOnly))
                failExport(QStringLiteral("Cannot create %1: %2")
                         .arg(nativeName(FileName), file.errorString()));
            std::unique_ptr<Writer> writer;
            switch (ExportType) {
            case TExportType::etCsv:
                writer = makeCsvWriter(file);
                break;
            case TExportType::etTab:
                writer = makeTabWriter(file, StreamWriter::Utf8WithBom,
                                                     QLatin1String("\r\n"));
                break;
            case TExportType::etText:
                writer = makeFixedWidthWriter(file);
                break;
            case TExportType::etHtml:
                writer = makeHtmlWriter(file, Title);
                break;
            case TExportType::etRtf:
                writer = makeRtfWriter(file, Title);
                break;
            case TExportType::etDif:
                writer = makeDifWriter(file, Title);
                break;
            // Only etSylk can still arrive here, since the outer switch has already taken the
            // clipboard, Word and Excel.
            default:
                writer = makeSylkWriter(file);
                break;
            }
            walk(*this, *writer);
            // The rename into place can still fail after a full walk; the target is then left as
            // it was.
            if (!file.commit())
                failExport(QStringLiteral("Cannot write %1: %2")
                         .arg(nativeName(FileName), file.errorString()));
            break;
        }
        }
    } catch (const Exception &error) {
        m_errorDetail = error.message();
        return TExportResult::erGeneral;
    } catch (const std::exception &error) {
        m_errorDetail = QString::fromLocal8Bit(error.what());
        return TExportResult::erGeneral;
    }
    return TExportResult::erOk;
}

} // namespace corvane
