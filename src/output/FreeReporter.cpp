/*
 * Fills a document template whose tags sit between a backslash-brace opener and a backslash-brace
 * closer. SplitTemplate cuts the template bytes into literal, value, for and end pieces and pairs
 * each for with its end; Render walks the pieces, copying literals, asking GetTagValue for each
 * value and encoding it for RTF or for HTML and XML, and repeating a loop body until OnEndTag says
 * stop. TDbFreeReporter ties loops to datasets: a for tag starts a cycle on a dataset, optionally
 * grouped by a field, and each end tag advances the dataset and counts the new row into per-field
 * aggregates. The cycles, the index of the current one and the aggregates are state shared by
 * forTag, endTag and the aggregate tags, and they only make sense in template order.
 */
#include "output/FreeReporter.h"

#include "data/DataSet.h"
#include "data/ValueOrder.h"
#include "output/ExportWriter.h"
#include "utils/Currency.h"
#include "utils/NumberFormat.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <cmath>
#include <cstdint>

namespace corvane {

namespace {

// Opener and closer are two bytes each, which is why the offsets below add 2 to get past them.
const QByteArray kOpener = QByteArrayLiteral("\\{");
const QByteArray kCloser = QByteArrayLiteral("\\}");
// Deeper loops than this are no template anyone wrote by hand; refusing them keeps the
// writer's recursion bounded.
constexpr int kMaxLoopDepth = 64;

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Appends the fixed second line that template error messages end with.
QString checkTemplate(const QString &firstLine)
{
    return firstLine + QStringLiteral("\nCheck template!");
}

// Two nulls are equal and a null never equals a value; otherwise CompareValues returning zero
// means equal.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return CompareValues(a, b) == 0;
}

// A stored Currency is taken as it is; any other value is converted from its double.
Currency toCurrency(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<Currency>())
        return value.value<Currency>();
    return Currency::fromDouble(value.toDouble());
}

// What XML 1.0 lets a document hold, among the characters of one UTF-16 unit: no control
// character but tab, line feed and carriage return, no surrogate on its own, and neither
// U+FFFE nor U+FFFF. A reader stops at the first one it meets, so none is written.
bool isXmlChar(char16_t c)
{
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    return !QChar::isSurrogate(c) && c != 0xFFFE && c != 0xFFFF;
}

bool isIntegerType(TFieldType type)
{
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger ||
           type == TFieldType::ftLargeint;
}

bool isDateTimeType(TFieldType type)
{
    return type == TFieldType::ftDate || type == TFieldType::ftTime ||
           type == TFieldType::ftDateTime;
}

// Day zero of the day counts below: 31 December 1899 is day 1 and 1 January 1900 is day 2.
const QDate kDayZero(1899, 12, 30);
constexpr double kMSecsPerDay = 86400000.0;

// Falls back to parsing the value's text as an ISO date and time with milliseconds when the
// variant does not convert directly.
QDateTime dateTimeOf(const QVariant &value)
{
    QDateTime stamp = value.toDateTime();
    if (!stamp.isValid())
        stamp = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return stamp;
}

// A date, time or date and time as days since 30 December 1899 (a time: the part of a day).
double dayCount(TFieldType type, const QVariant &value)
{
    if (type == TFieldType::ftTime)
        return value.toTime().msecsSinceStartOfDay() / kMSecsPerDay;
    if (type == TFieldType::ftDate)
        return double(kDayZero.daysTo(value.toDate()));
    const QDateTime stamp = dateTimeOf(value);
    // E.g. 2 January 1900 at 18:00 gives 3 days plus 0.75 of a day, 3.75.
    return double(kDayZero.daysTo(stamp.date())) +
           stamp.time().msecsSinceStartOfDay() / kMSecsPerDay;
}

// The value of a day count, for the field's type.
QVariant fromDayCount(TFieldType type, double days)
{
    // Floor keeps a negative count on the earlier day: -0.25 gives whole -1 and a fraction of
    // 0.75, that is 18:00 on 29 December 1899.
    const double whole = std::floor(days);
    // The modulo turns a fraction that rounds up to a whole day into 0, so addMSecs always gets
    // less than one day.
    const qint64 msecs = std::llround((days - whole) * kMSecsPerDay) % qint64(kMSecsPerDay);
    const QTime time = QTime(0, 0).addMSecs(int(msecs));
    const QDate date = kDayZero.addDays(qint64(whole));
    if (type == TFieldType::ftTime)
        return time;
    if (type == TFieldType::ftDate)
        return date;
    return QDateTime(date, time);
}

} // namespace

// --- TFreeReporter ----------------------------------------------------------------------------

TFreeReporter::TFreeReporter() = default;
TFreeReporter::~TFreeReporter() = default;

// Only the last four characters decide, ignoring case: .rtf and .doc mean RTF, .xml means XML, and
// every other name, .htm and .html included, means HTML.
TDocType TFreeReporter::DetectDocType(const QString &fileName)
{
    const QString tail = fileName.right(4).toLower();
    if (tail == QLatin1String(".rtf") || tail == QLatin1String(".doc"))
        return TDocType::dtRtf;
    if (tail == QLatin1String(".xml"))
        return TDocType::dtXml;
    return TDocType::dtHtml;
}

QString TFreeReporter::PlaceOf(qsizetype pos) const
{
    pos = qBound<qsizetype>(0, pos, m_template.size());
    const QByteArray before = m_template.left(pos);
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = pos - (before.lastIndexOf('\n') + 1) + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

QString TFreeReporter::Where() const
{
    return QStringLiteral("\n(at %1 of the template)").arg(PlaceOf(m_currentPos));
}

// Tag bytes are read as Latin-1 in RTF templates and as UTF-8 in the others, the same encodings
// EncodeValue writes values in.
QString TFreeReporter::TagText(const QByteArray &tag) const
{
    return m_docType == TDocType::dtRtf ? QString::fromLatin1(tag) : QString::fromUtf8(tag);
}

void TFreeReporter::Fail(const QString &message, qsizetype pos) const
{
    throw TReporterException(message +
                             QStringLiteral("\n(at %1 of the template)").arg(PlaceOf(pos)));
}

// Separates what was typed inside an RTF tag from formatting the editor put between its
// characters; e.g. the inside C, \b, blank, ust gives the plain text Cust and the format \b with
// its blank.
void TFreeReporter::splitRtfTag(const QByteArray &inner, QByteArray &plain,
                                QByteArray &format) const
{
    const qsizetype n = inner.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = inner[i];
        if (c == '\\') {
            if (i + 3 < n && inner[i + 1] == '\'' && isHex(inner[i + 2]) &&
                isHex(inner[i + 3])) {
                // \'hh: one character of the document's code page.
                plain += char(inner.mid(i + 2, 2).toInt(nullptr, 16));
                i += 4;
            } else if (i + 1 < n && isLetter(inner[i + 1])) {
                // A control word, up to a blank, backslash or brace; the blank or brace with it.
                qsizetype j = i + 1;
                while (j < n && inner[j] != ' ' && inner[j] != '\\' && inner[j] != '{' &&
                       inner[j] != '}')
                    ++j;
                if (j < n && inner[j] != '\\')
                    ++j;
                format += inner.mid(i, j - i);
                i = j;
            } else if (i + 1 < n && (inner[i + 1] == '\\' || inner[i + 1] == '{' ||
                                     inner[i + 1] == '}')) {
                plain += inner[i + 1]; // an escaped character typed as text
                i += 2;
            } else {
                // Any other control symbol (\~, \-, \*), or a lone backslash at the end.
                const qsizetype len = i + 1 < n ? 2 : 1;
                format += inner.mid(i, len);
                i += len;
            }
        } else if (uchar(c) < 32 || c == '{' || c == '}') {
            // Raw control bytes such as line breaks the editor inserted, and unescaped group
            // braces, are formatting, not text.
            format += c;
            ++i;
        } else {
            plain += c;
            ++i;
        }
    }
}

// Pieces follow template order: a literal piece first and after each tag that has bytes behind it,
// and each tag as a for, end or value piece. Each piece records its start; lengths are filled in
// at the end from the next piece's start.
void TFreeReporter::SplitTemplate(const QByteArray &templ)
{
    m_template = templ;
    m_pieces.clear();
    // The leading literal piece, before any tag.
    m_pieces.push_back(TPiece{});
    const bool rtf = m_docType == TDocType::dtRtf;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = m_template.indexOf(kOpener, from);
        if (open < 0)
            break;
        // The closer is searched from just past the opener, so an opener directly followed by a
        // closer gives an empty tag.
        qsizetype close = m_template.indexOf(kCloser, open + 2);
        if (close < 0)
            Fail(QStringLiteral("Can't find a closing bracket \"}\". Check template!"), open);
        QByteArray inner = m_template.mid(open + 2, close - open - 2);
        if (rtf) {
            QByteArray plain, format;
            splitRtfTag(inner, plain, format);
            if (!format.isEmpty()) {
                // The formatting moves behind the tag, where it takes effect after the value.
                m_template.replace(open + 2, close + 2 - (open + 2), plain + kCloser + format);
                close = open + 2 + plain.size();
            }
            inner = plain;
        }
        TPiece piece;
        piece.Pos = open;
        const QByteArray lower = inner.toLower();
        // A for tag is the word for in any case followed by a byte no greater than a space (blank,
        // tab, line break); the trimmed rest names the dataset or dataset.field. end must match
        // exactly apart from case, so a blank around it makes it a value tag.
        if (inner.size() >= 4 && lower.startsWith("for") && uchar(inner[3]) <= ' ') {
            piece.PieceKind = TPieceKind::pkFor;
            piece.Param = inner.mid(4).trimmed();
        } else if (lower == "end") {
            piece.PieceKind = TPieceKind::pkEnd;
        } else {
            piece.PieceKind = TPieceKind::pkTag;
            piece.Param = inner;
        }
        m_pieces.push_back(piece);
        // Bytes after the closer start a new literal piece; none is made when the tag ends the
        // template.
        from = close + 2;
        if (from < m_template.size()) {
            TPiece literal;
            literal.Pos = from;
            m_pieces.push_back(literal);
        }
    }

    // Loops pair like brackets: each end closes the nearest open for.
    std::vector<int> open;
    for (int i = 0; i < int(m_pieces.size()); ++i) {
        TPiece &piece = m_pieces[std::size_t(i)];
        if (piece.PieceKind == TPieceKind::pkFor) {
            open.push_back(i);
            // Depth counts the for tags still open, so the 65th nested one fails.
            if (int(open.size()) > kMaxLoopDepth)
                Fail(QStringLiteral("Loops are nested more than %1 deep.\nCheck template!")
                         .arg(kMaxLoopDepth),
                     piece.Pos);
        } else if (piece.PieceKind == TPieceKind::pkEnd) {
            if (open.empty())
                Fail(checkTemplate(QStringLiteral(
                         "There is not corresponding {for} tag for a founded {end} tag.")),
                     piece.Pos);
            // A for and its end store each other's index in iPairTag, which processPieces uses to
            // jump past a loop and runLoop to bound its body.
            piece.iPairTag = open.back();
            m_pieces[std::size_t(open.back())].iPairTag = i;
            open.pop_back();
        }
    }
    if (!open.empty())
        Fail(checkTemplate(QStringLiteral("Can't find a closing {end} for a {for} tag.")),
             m_pieces[std::size_t(open.back())].Pos);

    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        // A piece runs to the next piece's start or to the template's end, so a tag piece spans
        // its opener, inside and closer, and a literal piece is copied by this length.
        const qsizetype next = i + 1 < m_pieces.size() ? m_pieces[i + 1].Pos : m_template.size();
        m_pieces[i].Len = next - m_pieces[i].Pos;
    }
}

// RTF values become 7-bit bytes with escapes; HTML and XML values become UTF-8 with markup
// characters escaped and characters XML cannot hold dropped.
QByteArray TFreeReporter::EncodeValue(const QString &value, TDocType type)
{
    QByteArray out;
    if (type == TDocType::dtRtf) {
        for (const QChar ch : value) {
            const char16_t c = ch.unicode();
            if (c == u'\\' || c == u'{' || c == u'}') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20) {
                // A control character becomes a two-digit hex escape, e.g. a tab, code 9, becomes
                // \'09.
                out += "\\'" + QByteArray::number(int(c), 16).rightJustified(2, '0');
            } else if (c < 0x80) {
                out += char(c);
            } else {
                // Unicode, as a signed 16-bit number, with "?" for readers without it.
                out += "\\u" + QByteArray::number(int(std::int16_t(c))) + '?';
            }
        }
        return out;
    }
    QString escaped;
    escaped.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        switch (ch.unicode()) {
        case u'&': escaped += QLatin1String("&amp;"); break;
        case u'<': escaped += QLatin1String("&lt;"); break;
        case u'>': escaped += QLatin1String("&gt;"); break;
        case u'"': escaped += QLatin1String("&quot;"); break;
        case u'\'': escaped += QLatin1String("&#39;"); break;
        default:
            // A character beyond the 16-bit range stays whole; half of one is dropped.
            if (ch.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
                escaped += ch;
                escaped += value.at(++i);
            } else if (isXmlChar(ch.unicode())) {
                escaped += ch;
            }
        }
    }
    return escaped.toUtf8();
}

// Processes pieces from first up to, not including, last. m_currentPos follows each piece so that
// errors raised by tag handlers name where in the template they arose.
void TFreeReporter::processPieces(int first, int last, QByteArray &out)
{
    for (int i = first; i < last;) {
        const TPiece &piece = m_pieces[std::size_t(i)];
        m_currentPos = piece.Pos;
        switch (piece.PieceKind) {
        case TPieceKind::pkNone:
            // Literal bytes are copied unchanged, which in RTF includes formatting moved behind
            // tags.
            out.append(m_template.constData() + piece.Pos, piece.Len);
            ++i;
            break;
        case TPieceKind::pkTag: {
            QString value;
            GetTagValue(piece.Param, value);
            if (!value.isEmpty())
                out += EncodeValue(value, m_docType);
            ++i;
            break;
        }
        case TPieceKind::pkFor: {
            // With no OnForTag handler, or when it leaves doCycle false, the body is skipped
            // entirely; either way processing resumes after the matching end.
            bool doCycle = false;
            if (OnForTag)
                OnForTag(piece.Param, doCycle);
            const int end = piece.iPairTag;
            if (doCycle)
                runLoop(i, out);
            i = end + 1;
            break;
        }
        case TPieceKind::pkEnd:
            ++i; // never reached: every end is paired and closes its own loop
            break;
        }
    }
}

// Runs the body between a for and its end, then asks OnEndTag whether to stop; stop starts as
// true, so without a handler the body runs once. Nested loops recurse through processPieces, and
// kMaxLoopDepth bounds that recursion.
void TFreeReporter::runLoop(int forIndex, QByteArray &out)
{
    const int end = m_pieces[std::size_t(forIndex)].iPairTag;
    for (;;) {
        processPieces(forIndex + 1, end, out);
        // Errors raised while deciding on another iteration point at the end tag.
        m_currentPos = m_pieces[std::size_t(end)].Pos;
        bool stop = true;
        if (OnEndTag)
            OnEndTag(stop);
        if (stop)
            return;
    }
}

// Renders the pieces of the last SplitTemplate; a type still undecided counts as HTML, so values
// are escaped for markup.
QByteArray TFreeReporter::Render()
{
    if (m_docType == TDocType::dtAutoDetect)
        m_docType = TDocType::dtHtml;
    QByteArray out;
    out.reserve(m_template.size());
    processPieces(0, int(m_pieces.size()), out);
    return out;
}

void TFreeReporter::CreateReport(const QString &templateName, const QString &outputName)
{
    // The type is settled before splitting, because splitting already depends on whether the
    // template is RTF.
    if (m_docType == TDocType::dtAutoDetect)
        m_docType = DetectDocType(templateName);
    QFile in(templateName);
    if (!in.open(QIODevice::ReadOnly))
        throw TReporterException(QStringLiteral("The template %1 cannot be read: %2")
                                     .arg(templateName, in.errorString()));
    SplitTemplate(in.readAll());
    const QByteArray document = Render();
    // QSaveFile writes beside the output and replaces it only on commit, so a failed write leaves
    // an earlier output as it was.
    QSaveFile out(outputName);
    if (!out.open(QIODevice::WriteOnly) || out.write(document) != document.size() ||
        !out.commit())
        throw TReporterException(
            QStringLiteral("Cannot write %1: %2").arg(outputName, out.errorString()));
}

// --- TDbFreeReporter --------------------------------------------------------------------------

TDbFreeReporter::TDbFreeReporter()
{
    // The base class's loop callbacks are routed to this class's dataset cycles.
    OnForTag = [this](const QByteArray &param, bool &doCycle) { forTag(param, doCycle); };
    OnEndTag = [this](bool &stopCycle) { endTag(stopCycle); };
}

TDbFreeReporter::~TDbFreeReporter() = default;

// Matches a dataset's Name, or the alias at the same index in m_aliases, ignoring case and any
// blanks around the wanted name; the first match in registration order wins.
TDataSet *TDbFreeReporter::findDataSet(const QString &name) const
{
    const QString wanted = name.trimmed();
    for (std::size_t i = 0; i < m_dataSets.size(); ++i)
        if (m_dataSets[i]->Name.compare(wanted, Qt::CaseInsensitive) == 0 ||
            (!m_aliases[i].isEmpty() && m_aliases[i].compare(wanted, Qt::CaseInsensitive) == 0))
            return m_dataSets[i];
    return nullptr;
}

// An unknown dataset and a closed one both raise an error naming the tag's place.
TDataSet *TDbFreeReporter::openDataSet(const QString &name, const QString &) const
{
    TDataSet *dataSet = findDataSet(name);
    if (!dataSet)
        throw TDbReporterException(
            checkTemplate(QStringLiteral("Can't find dataset \"%1\".").arg(name)) + Where());
    if (!dataSet->Active())
        throw TDbReporterException(
            QStringLiteral("Can't retrieve data from closed dataset \"%1\"").arg(dataSet->Name) +
            Where());
    return dataSet;
}

// True while a running loop is over this dataset; such a loop owns the dataset's current row.
bool TDbFreeReporter::anyActiveCycleOver(const TDataSet *dataSet) const
{
    for (const TCycleData &cycle : m_cycles)
        if (cycle.Active && cycle.DataSet == dataSet)
            return true;
    return false;
}

// RecordCount grows for every row, while each aggregate in the cycle's range skips null values, so
// Count is the number of non-null values. Integer and currency sums are checked for overflow.
void TDbFreeReporter::countRow(TCycleData &cycle)
{
    ++cycle.RecordCount;
    for (int i = cycle.iAgg1; i <= cycle.iAgg2; ++i) {
        TAggregates &agg = m_aggregates[std::size_t(i)];
        const QVariant value = agg.Field->Value();
        if (value.isNull())
            continue;
        ++agg.Count;
        if (agg.Min.isNull() || CompareValues(value, agg.Min) < 0)
            agg.Min = value;
        if (agg.Max.isNull() || CompareValues(value, agg.Max) > 0)
            agg.Max = value;
        switch (agg.Field->DataType) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
            // __builtin_add_overflow returns true when the sum does not fit, and the report then
            // stops with an error instead of showing a wrapped total.
            if (__builtin_add_overflow(agg.IntSum, value.toLongLong(), &agg.IntSum))
                sumTooLarge(*agg.Field);
            agg.HasSum = true;
            break;
        case TFieldType::ftFloat:
            agg.RealSum += value.toDouble();
            agg.HasSum = true;
            break;
        case TFieldType::ftCurrency:
            if (__builtin_add_overflow(agg.CurrencyRaw, toCurrency(value).raw(), &agg.CurrencyRaw))
                sumTooLarge(*agg.Field);
            agg.HasSum = true;
            break;
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
            // Added as days since 30 December 1899, the day count date fields have always
            // summed as: times add up as parts of a day.
            agg.RealSum += dayCount(agg.Field->DataType, value);
            agg.HasSum = true;
            break;
        default:
            break;
        }
    }
}

void TDbFreeReporter::sumTooLarge(const TField &field) const
{
    throw TDbReporterException(
        QStringLiteral("The sum of field \"%1\" of dataset \"%2\" is too large to be shown.")
            .arg(field.FieldName, field.DataSet() ? field.DataSet()->Name : QString()) +
        Where());
}

// Walks out through the parent cycles: true when an active loop over the same dataset groups by a
// field whose value now differs from its group's value, so the current row opens that loop's next
// group.
bool TDbFreeReporter::leftEnclosingGroup(const TCycleData &cycle) const
{
    for (int k = cycle.iParentCycle; k >= 0; k = m_cycles[std::size_t(k)].iParentCycle) {
        const TCycleData &outer = m_cycles[std::size_t(k)];
        if (outer.Active && outer.DataSet == cycle.DataSet && outer.Field &&
            !sameValue(outer.Field->Value(), outer.InitFieldValue))
            return true;
    }
    return false;
}

// The argument is a dataset, or dataset.field to loop once per group of equal field values. The
// loop starts on the first row unless an enclosing loop already iterates the dataset, and a
// dataset with no row skips the body.
void TDbFreeReporter::forTag(const QByteArray &param, bool &doCycle)
{
    doCycle = false;
    const QString argument = TagText(param).trimmed();
    const qsizetype dot = argument.indexOf(QLatin1Char('.'));
    const QString dataSetName = dot < 0 ? argument : argument.left(dot);
    TDataSet *dataSet = openDataSet(dataSetName, argument);
    TField *field = nullptr;
    if (dot >= 0) {
        field = dataSet->FindField(argument.mid(dot + 1).trimmed());
        if (!field)
            throw TDbReporterException(
                checkTemplate(QStringLiteral("Can't find dataset field \"%1\".").arg(argument)) +
                Where());
    }
    // A loop inside another over the same dataset carries on from the outer loop's row.
    if (!anyActiveCycleOver(dataSet))
        dataSet->First();
    // No cycle is recorded when there is no row, so the body and its tags are never reached.
    if (dataSet->Eof())
        return;
    TCycleData cycle;
    cycle.Active = true;
    cycle.iParentCycle = m_currentCycle;
    cycle.DataSet = dataSet;
    cycle.Field = field;
    cycle.InitFieldValue = field ? field->Value() : QVariant();
    // This cycle's aggregates take indices iAgg1 to iAgg2 at the end of m_aggregates, one per
    // field except blob and memo fields; with no such field the range is empty.
    cycle.iAgg1 = int(m_aggregates.size());
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField &each = dataSet->Fields(i);
        if (each.DataType == TFieldType::ftBlob || each.DataType == TFieldType::ftMemo)
            continue;
        TAggregates agg;
        agg.Field = &each;
        m_aggregates.push_back(agg);
    }
    cycle.iAgg2 = int(m_aggregates.size()) - 1;
    m_cycles.push_back(cycle);
    m_currentCycle = int(m_cycles.size()) - 1;
    // The first row is counted here; endTag counts each one after it.
    countRow(m_cycles.back());
    doCycle = true;
}

// Moves the current cycle to its next row and sets stopCycle false only when the body should run
// again. Nested cycles finished during this iteration are removed first, with their aggregates, so
// the next iteration starts them afresh.
void TDbFreeReporter::endTag(bool &stopCycle)
{
    stopCycle = true;
    if (m_currentCycle < 0)
        throw TDbReporterException(QStringLiteral("FreeReporter: Internal error #02") + Where());
    const int current = m_currentCycle;
    // The loops inside this one are done with; their rows were this iteration's.
    while (int(m_cycles.size()) > current + 1) {
        // Only finished nested cycles may be dropped; an active one is reported as an error naming
        // both datasets.
        if (m_cycles.back().Active)
            throw TDbReporterException(
                checkTemplate(QStringLiteral("Cycle \"%1\" can't be closed before nested cycle "
                                             "\"%2\"")
                                  .arg(m_cycles[std::size_t(current)].DataSet->Name,
                                       m_cycles.back().DataSet->Name)) +
                Where());
        m_cycles.pop_back();
    }
    // Drops the aggregates of the removed nested cycles, which lie after this cycle's range.
    m_aggregates.resize(std::size_t(m_cycles[std::size_t(current)].iAgg2 + 1));

    TCycleData &cycle = m_cycles[std::size_t(current)];
    TDataSet *dataSet = cycle.DataSet;
    bool stopping = false;
    for (;;) {
        dataSet->Next();
        if (dataSet->Eof()) {
            stopping = true;
            break;
        }
        if (leftEnclosingGroup(cycle)) {
            // The row belongs to the next group of the loop outside: leave it for that loop.
            dataSet->Prior();
            stopping = true;
            break;
        }
        // The row counts for this cycle and for each enclosing active cycle over the same dataset,
        // because the inner loop moves the cursor they share; rows of a group loop inside a loop
        // over the whole dataset also add to the outer totals.
        for (int k = current; k >= 0; k = m_cycles[std::size_t(k)].iParentCycle)
            if (m_cycles[std::size_t(k)].Active && m_cycles[std::size_t(k)].DataSet == dataSet)
                countRow(m_cycles[std::size_t(k)]);
        // An ungrouped loop runs once per row; a grouped loop keeps advancing and counting while
        // the field keeps its value, so it runs once per group, on the group's first row.
        if (!cycle.Field || !sameValue(cycle.Field->Value(), cycle.InitFieldValue))
            break;
    }
    // At the end of data or of the outer group the cycle stays in m_cycles as inactive, so
    // aggregate tags after its end still read its totals, and control returns to the parent cycle.
    if (stopping) {
        cycle.Active = false;
        m_currentCycle = cycle.iParentCycle;
        return;
    }
    // The new group's value becomes the reference for the next comparison.
    if (cycle.Field)
        cycle.InitFieldValue = cycle.Field->Value();
    stopCycle = false;
}

namespace {

// Null gives empty text. XML gets forms that do not depend on the locale: ISO dates and times with
// milliseconds and numbers without exponent. Other documents use the field's DisplayFormat when it
// is set, otherwise the default locale.
QString formatValue(const TField &field, const QVariant &value, TDocType type)
{
    if (value.isNull())
        return {};
    const bool xml = type == TDocType::dtXml;
    const QLocale locale;
    const bool formatted = !xml && !field.DisplayFormat.isEmpty();
    switch (field.DataType) {
    case TFieldType::ftFloat:
        if (formatted)
            return FormatNumber(field.DisplayFormat, value.toDouble(), locale);
        // Without a format, a float uses the locale's decimal separator and up to 15 significant
        // digits.
        return xml ? numberText(value.toDouble()) : locale.toString(value.toDouble(), 'g', 15);
    case TFieldType::ftCurrency: {
        const Currency amount = toCurrency(value);
        if (formatted)
            return FormatNumber(field.DisplayFormat, amount.toString(4), locale);
        return xml ? numberText(amount.toDouble()) : amount.toString(2);
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        if (formatted)
            return FormatNumber(field.DisplayFormat, QString::number(value.toLongLong()), locale);
        return QString::number(value.toLongLong());
    case TFieldType::ftDate: {
        const QDate date = value.toDate();
        // An XML date always carries a midnight time part, and an XML time is placed on 30
        // December 1899, so both read like date-time values.
        if (xml)
            return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000");
        return field.DisplayFormat.isEmpty() ? locale.toString(date, QLocale::ShortFormat)
                                             : date.toString(field.DisplayFormat);
    }
    case TFieldType::ftTime: {
        const QTime time = value.toTime();
        if (xml)
            return QStringLiteral("1899-12-30T") + time.toString(QStringLiteral("HH:mm:ss.zzz"));
        return field.DisplayFormat.isEmpty() ? locale.toString(time, QLocale::LongFormat)
                                             : time.toString(field.DisplayFormat);
    }
    case TFieldType::ftDateTime: {
        const QDateTime stamp = dateTimeOf(value);
        if (xml)
            return stamp.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        if (!field.DisplayFormat.isEmpty())
            return stamp.toString(field.DisplayFormat);
        return locale.toString(stamp.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
               locale.toString(stamp.time(), QLocale::LongFormat);
    }
    default:
        if (value.userType() == qMetaTypeId<Currency>())
            return value.value<Currency>().toString(2);
        return value.toString();
    }
}

} // namespace

QString TDbFreeReporter::FormatFieldValue(const TField &field) const
{
    if (field.IsNull())
        return {};
    // A field with an OnGetText handler shows its DisplayText, which takes precedence over the
    // formatting here, XML included.
    if (field.OnGetText)
        return field.DisplayText();
    return formatValue(field, field.Value(), DocType());
}

// With no handler, or when the handler returns false, the tag is an error.
QString TDbFreeReporter::custom(const QByteArray &tag) const
{
    QString value;
    if (OnGetCustomTagValue && OnGetCustomTagValue(tag, value))
        return value;
    throw TDbReporterException(
        checkTemplate(QStringLiteral("Can't evaluate tag \"%1\".").arg(TagText(tag))) + Where());
}

// Recognises function(dataset.field) and function(dataset.*), with sum, avg, count, min or max in
// any case. False means the tag is not an aggregate, and GetTagValue then tries other meanings.
bool TDbFreeReporter::aggregateValue(const QString &tag, QString &value)
{
    const qsizetype open = tag.indexOf(QLatin1Char('('));
    const qsizetype close = tag.indexOf(QLatin1Char(')'));
    // The first opening parenthesis must not start the tag and the first closing one must be its
    // last character: sum(Orders.Total) passes, sum(Orders.Total) x does not.
    if (open <= 0 || close != tag.size() - 1)
        return false;
    const QString function = tag.left(open).trimmed().toLower();
    static const QStringList functions{QStringLiteral("sum"), QStringLiteral("avg"),
                                       QStringLiteral("count"), QStringLiteral("min"),
                                       QStringLiteral("max")};
    if (!functions.contains(function))
        return false;
    const QString argument = tag.mid(open + 1, close - open - 1).trimmed();
    const qsizetype dot = argument.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    TDataSet *dataSet = findDataSet(argument.left(dot));
    if (!dataSet)
        return false;
    const QString fieldName = argument.mid(dot + 1).trimmed();
    TField *field = fieldName == QLatin1String("*") ? nullptr : dataSet->FindField(fieldName);
    if (!field && fieldName != QLatin1String("*"))
        return false;

    int cycleIndex = -1;
    // Searching from the newest cycle, active or finished, picks the innermost loop over the
    // dataset, so a total inside a nested loop covers that loop's rows.
    for (int k = int(m_cycles.size()) - 1; k >= 0 && cycleIndex < 0; --k)
        if (m_cycles[std::size_t(k)].DataSet == dataSet)
            cycleIndex = k;
    if (cycleIndex < 0)
        throw TDbReporterException(
            checkTemplate(QStringLiteral("Aggregate \"%1\" can't be evaluated because\nthere is "
                                         "not any cycle for dataset \"%2\".")
                              .arg(tag, dataSet->Name)) +
            Where());
    const TCycleData &cycle = m_cycles[std::size_t(cycleIndex)];
    // With * the result is the number of rows the cycle counted, null values included.
    if (!field) {
        value = QString::number(cycle.RecordCount);
        return true;
    }
    const TAggregates *agg = nullptr;
    for (int i = cycle.iAgg1; i <= cycle.iAgg2 && i < int(m_aggregates.size()); ++i)
        if (m_aggregates[std::size_t(i)].Field == field)
            agg = &m_aggregates[std::size_t(i)];
    if (!agg)
        throw TDbReporterException(
            checkTemplate(QStringLiteral("Can't evaluate aggregate field tag \"%1\"").arg(tag)) +
            Where());

    const TDocType type = DocType();
    QVariant sum;
    // The sum is turned back into a value of the field's type, dates and times from their day
    // count, so formatValue shows it like the field.
    if (agg->HasSum) {
        if (isIntegerType(field->DataType))
            sum = agg->IntSum;
        else if (field->DataType == TFieldType::ftCurrency)
            sum = QVariant::fromValue(Currency::fromRaw(agg->CurrencyRaw));
        else if (isDateTimeType(field->DataType))
            sum = fromDayCount(field->DataType, agg->RealSum);
        else
            sum = agg->RealSum;
    }
    if (function == QLatin1String("count")) {
        value = QString::number(agg->Count);
    } else if (function == QLatin1String("sum")) {
        value = formatValue(*field, sum, type);
    } else if (function == QLatin1String("min")) {
        value = formatValue(*field, agg->Min, type);
    } else if (function == QLatin1String("max")) {
        value = formatValue(*field, agg->Max, type);
    } else if (sum.isNull() || agg->Count == 0) {
        value.clear();
    } else if (isDateTimeType(field->DataType)) {
        // The mean of dates is the mean day count, e.g. days 3 and 4 give 3.5, noon on day 3.
        value = formatValue(*field, fromDayCount(field->DataType, agg->RealSum / agg->Count), type);
    } else if (field->DataType == TFieldType::ftCurrency) {
        // Money stays exact: the mean in ten-thousandths, halves away from zero.
        const double mean = double(agg->CurrencyRaw) / agg->Count;
        value = formatValue(*field,
                            QVariant::fromValue(Currency::fromRaw(std::llround(mean))), type);
    } else {
        // A real division for whole numbers too: the mean of 1 and 2 is 1.5.
        const double mean = (isIntegerType(field->DataType) ? double(agg->IntSum) : agg->RealSum) /
                            agg->Count;
        // The mean is shown as a plain number, without the field's DisplayFormat.
        value = type == TDocType::dtXml ? numberText(mean) : QLocale().toString(mean, 'g', 15);
    }
    return true;
}

// Resolves a tag in this order: everything goes to the custom handler when no dataset is
// registered or the tag is blank; then aggregates; then, without a dot, the words version, date,
// time and now; then dataset.field; whatever is left goes to the custom handler.
void TDbFreeReporter::GetTagValue(const QByteArray &tag, QString &value)
{
    const QString text = TagText(tag).trimmed();
    if (m_dataSets.empty() || text.isEmpty()) {
        value = custom(tag);
        return;
    }
    if (aggregateValue(text, value))
        return;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        const QString lower = text.toLower();
        const QLocale locale;
        const QDateTime now = QDateTime::currentDateTime();
        if (lower == QLatin1String("version"))
            value = QStringLiteral("3.0");
        else if (lower == QLatin1String("date"))
            value = locale.toString(now.date(), QLocale::ShortFormat);
        else if (lower == QLatin1String("time"))
            value = locale.toString(now.time(), QLocale::LongFormat);
        else if (lower == QLatin1String("now"))
            value = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                    locale.toString(now.time(), QLocale::LongFormat);
        else
            value = custom(tag);
        return;
    }
    // The dataset must exist and be open or an error is raised; an unknown field falls through to
    // the custom handler.
    TDataSet *dataSet = openDataSet(text.left(dot), text);
    if (TField *field = dataSet->FindField(text.mid(dot + 1).trimmed()))
        value = FormatFieldValue(*field);
    else
        value = custom(tag);
}

} // namespace corvane
