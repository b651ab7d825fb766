/*
 * Holds records for one table and converts values between text and typed storage. TDataSet reads
 * rows lazily through InternalFetch and keeps them as shared records, with a cursor and BOF/EOF
 * flags for navigation. Edits go into an edit buffer copied from the row. Post moves that buffer
 * into the row and logs the record in m_changes. ApplyUpdates hands each logged change to
 * InternalApplyChange, CommitUpdates clears the log, and CancelUpdates restores the old values.
 * TField reads through ActiveValues, which prefers the record being calculated, then the edit
 * buffer, then the cursor row. This lets calculated-field handlers, DisplayTextAt and ApplyUpdates
 * point the same field objects at another record.
 */
#include "data/DataSet.h"

#include "data/DbErrors.h"
#include "data/ValueOrder.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {

namespace {

bool isInteger(TFieldType type)
{
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger ||
           type == TFieldType::ftLargeint;
}

bool isText(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftMemo;
}

// Trailing zeros are trimmed, and then a bare point, so text like "12.5000" becomes "12.5" and
// "3.0000" becomes "3".
QString currencyText(Currency value)
{
    QString text = value.toString(4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// "YYYY-MM-DD" as SQLite's DATE() writes it, read without the general parser (dates are read
// for every row of every list).
QDate parseIsoDate(QStringView t)
{
    // Only the first ten characters are checked, so a trailing time part is ignored. Digits
    // outside a real calendar range give an invalid QDate, and parseDate then tries its other
    // formats.
    if (t.size() < 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
        return {};
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return {};
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    return QDate(parts[0], parts[1], parts[2]);
}

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate date = parseIsoDate(t);
    // The validity check comes first in the loop, so an ISO match skips every format. Otherwise
    // the day-first formats are tried in order until one gives a valid date.
    for (const char *format : {"dd/MM/yyyy", "d/M/yyyy", "d.M.yyyy", "d-M-yyyy"}) {
        if (date.isValid())
            break;
        date = QDate::fromString(t, QLatin1String(format));
    }
    return date;
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Formats are tried in order and the first valid one wins. Text that fits none is read as a
    // plain date at the start of its day.
    for (const char *format :
         {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss",
          "yyyy-MM-dd HH:mm", "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm"}) {
        const QDateTime value = QDateTime::fromString(t, QLatin1String(format));
        if (value.isValid())
            return value;
    }
    const QDate date = parseDate(t);
    return date.isValid() ? date.startOfDay() : QDateTime();
}

} // namespace

// Orders values of one column for sorting: nulls first, then by value.
int CompareValues(const QVariant &a, const QVariant &b)
{
    // When both are null the result is 0. A null a gives -1 and a null b gives 1, so nulls sort
    // before every value.
    if (a.isNull() || b.isNull())
        return int(b.isNull()) - int(a.isNull()) == 0 ? 0 : (a.isNull() ? -1 : 1);
    if (a.userType() == qMetaTypeId<Currency>() && b.userType() == qMetaTypeId<Currency>()) {
        const auto x = a.value<Currency>(), y = b.value<Currency>();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    // Values that QVariant cannot order, such as two unrelated types, fall back to comparing their
    // text.
    return QString::compare(a.toString(), b.toString());
}

QVariant ConvertText(const QString &text, TFieldType type, const QString &what)
{
    // Text keeps its spaces. Every other type is trimmed, and blank input becomes null rather than
    // an error. `what` only names the target in error messages.
    if (isText(type) || type == TFieldType::ftUnknown)
        return text;
    const QString t = text.trimmed();
    if (t.isEmpty() && !isText(type))
        return {};
    bool ok = true;
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        // QString parses in the C locale, so digit grouping and decimal commas are rejected and
        // throw.
        const qlonglong value = t.toLongLong(&ok);
        if (!ok)
            throw EConvertError(
                QStringLiteral("'%1' is not a valid integer value for %2").arg(text, what));
        return value;
    }
    case TFieldType::ftFloat: {
        const double value = t.toDouble(&ok);
        if (!ok)
            throw EConvertError(
                QStringLiteral("'%1' is not a valid floating point value for %2").arg(text, what));
        return value;
    }
    case TFieldType::ftCurrency:
        try {
            return QVariant::fromValue(Currency::fromString(t));
        } catch (const EConvertError &) {
            // The currency parser's own error is replaced so that the message names the field.
            throw EConvertError(
                QStringLiteral("'%1' is not a valid amount for %2").arg(text, what));
        }
    case TFieldType::ftBoolean: {
        // Upper-casing first lets "yes", "n", "True" and "0" all match; any other word throws.
        const QString u = t.toUpper();
        if (u == QLatin1String("TRUE") || u == QLatin1String("Y") || u == QLatin1String("YES") ||
            u == QLatin1String("1"))
            return true;
        if (u == QLatin1String("FALSE") || u == QLatin1String("N") || u == QLatin1String("NO") ||
            u == QLatin1String("0"))
            return false;
        throw EConvertError(
            QStringLiteral("'%1' is not a valid boolean value for %2").arg(text, what));
    }
    case TFieldType::ftDate: {
        const QDate date = parseDate(t);
        if (!date.isValid())
            throw EConvertError(QStringLiteral("'%1' is not a valid date for %2").arg(text, what));
        return date;
    }
    case TFieldType::ftDateTime: {
        const QDateTime value = parseDateTime(t);
        if (!value.isValid())
            throw EConvertError(
                QStringLiteral("'%1' is not a valid date and time for %2").arg(text, what));
        return value;
    }
    case TFieldType::ftTime: {
        QTime time = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(t, QStringLiteral("HH:mm"));
        if (!time.isValid())
            throw EConvertError(QStringLiteral("'%1' is not a valid time for %2").arg(text, what));
        return time;
    }
    case TFieldType::ftBlob:
        // The untrimmed original text is stored as UTF-8 bytes.
        return text.toUtf8();
    default:
        return text;
    }
}

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet *dataSet, QString name, TFieldType type, int size)
    : FieldName(std::move(name))
    , DataType(type)
    , Size(size)
    , m_dataSet(dataSet)
{
    // Numeric fields start right-aligned; every other type keeps the default alignment.
    if (isInteger(type) || type == TFieldType::ftFloat || type == TFieldType::ftCurrency)
        Alignment = TAlignment::taRightJustify;
}

int TField::EffectiveDisplayWidth() const
{
    if (DisplayWidth > 0)
        return DisplayWidth;
    switch (DataType) {
    case TFieldType::ftString:
        // A size of 0 counts as 20, and the result is kept within 4 to 40. Size 100 gives 40 and
        // size 2 gives 4.
        return std::clamp(Size > 0 ? Size : 20, 4, 40);
    case TFieldType::ftDate:
        return 10;
    case TFieldType::ftDateTime:
        return 18;
    case TFieldType::ftBoolean:
        return 5;
    default:
        return 10;
    }
}

const QVariant &TField::Value() const
{
    // The value is read through the dataset each time, so it follows whichever record is active:
    // the cursor row, the edit buffer or a record being calculated.
    return m_dataSet->ValueOf(m_index);
}

void TField::SetValue(const QVariant &value)
{
    m_dataSet->SetFieldValue(*this, value);
}

QVariant TField::OldValue() const
{
    return m_dataSet->OldValueOf(m_index);
}

QVariant TField::Coerce(const QVariant &value) const
{
    // Invalid and null input both store null, whatever the field type.
    if (!value.isValid() || value.isNull())
        return {};
    const QString what = QStringLiteral("field '%1'").arg(DisplayName());
    const int id = value.userType();
    if (id == QMetaType::QString) {
        try {
            return ConvertText(value.toString(), DataType, what);
        } catch (const EConvertError &error) {
            // Text conversion errors are rethrown as database errors, the same kind as an
            // unsupported type.
            throw EZDatabaseError(error.message());
        }
    }
    const bool isCurrency = id == qMetaTypeId<Currency>();
    switch (DataType) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        if (isCurrency)
            return currencyText(value.value<Currency>());
        if (id == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return value.toString();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        if (isCurrency)
            return qlonglong(std::llround(value.value<Currency>().toDouble()));
        if (id == QMetaType::Double)
            return qlonglong(std::llround(value.toDouble()));
        if (id == QMetaType::Bool || id == QMetaType::Int || id == QMetaType::LongLong ||
            id == QMetaType::UInt || id == QMetaType::ULongLong || id == QMetaType::Short)
            return value.toLongLong();
        break;
    case TFieldType::ftFloat:
        if (isCurrency)
            return value.value<Currency>().toDouble();
        // Dates are excluded even though QVariant can turn them into numbers.
        if (value.canConvert<double>() && id != QMetaType::QDate && id != QMetaType::QDateTime)
            return value.toDouble();
        break;
    case TFieldType::ftCurrency:
        if (isCurrency)
            return value;
        if (id == QMetaType::Double)
            return QVariant::fromValue(Currency::fromDouble(value.toDouble()));
        if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt ||
            id == QMetaType::Short)
            return QVariant::fromValue(Currency::fromRaw(value.toLongLong() * Currency::kScale));
        break;
    case TFieldType::ftBoolean:
        if (id == QMetaType::Bool || id == QMetaType::Int || id == QMetaType::LongLong)
            return value.toBool();
        break;
    case TFieldType::ftDate:
        if (id == QMetaType::QDate)
            return value;
        if (id == QMetaType::QDateTime)
            return value.toDateTime().date();
        break;
    case TFieldType::ftDateTime:
        if (id == QMetaType::QDateTime)
            return value;
        if (id == QMetaType::QDate)
            return value.toDate().startOfDay();
        break;
    case TFieldType::ftTime:
        if (id == QMetaType::QTime)
            return value;
        break;
    case TFieldType::ftBlob:
        if (id == QMetaType::QByteArray)
            return value;
        break;
    case TFieldType::ftUnknown:
        return value;
    }
    // Every pairing not handled above ends here, for example a date stored into an integer field.
    throw EZDatabaseError(QStringLiteral("A value of type %1 cannot be stored in %2")
                              .arg(QLatin1String(value.typeName()), what));
}

// Dates, date-times and booleans are written in forms that ConvertText reads back, so text from
// AsString can be stored again unchanged.
QString TField::AsString() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    if (value.userType() == qMetaTypeId<Currency>())
        return currencyText(value.value<Currency>());
    switch (value.userType()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        // Fifteen significant digits keep a typical double without showing binary noise.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

std::int64_t TField::AsLargeInt() const
{
    const QVariant value = Value();
    // Null reads as 0; strings are parsed as integers. Types not listed throw EConvertError.
    if (value.isNull())
        return 0;
    if (value.userType() == qMetaTypeId<Currency>())
        return std::llround(value.value<Currency>().toDouble());
    switch (value.userType()) {
    case QMetaType::Double:
        return std::llround(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    case QMetaType::QString:
        return ConvertText(value.toString(), TFieldType::ftLargeint,
                           QStringLiteral("field '%1'").arg(DisplayName()))
            .toLongLong();
    default:
        throw EConvertError(QStringLiteral("Field '%1' does not hold a number").arg(DisplayName()));
    }
}

int TField::AsInteger() const
{
    // The value is narrowed with a plain int cast.
    return int(AsLargeInt());
}

double TField::AsFloat() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    if (value.userType() == qMetaTypeId<Currency>())
        return value.value<Currency>().toDouble();
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return value.toDouble();
    case QMetaType::QString:
        return ConvertText(value.toString(), TFieldType::ftFloat,
                           QStringLiteral("field '%1'").arg(DisplayName()))
            .toDouble();
    default:
        throw EConvertError(QStringLiteral("Field '%1' does not hold a number").arg(DisplayName()));
    }
}

Currency TField::AsCurrency() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    if (value.userType() == qMetaTypeId<Currency>())
        return value.value<Currency>();
    switch (value.userType()) {
    case QMetaType::Double:
        return Currency::fromDouble(value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
        return Currency::fromRaw(value.toLongLong() * Currency::kScale);
    case QMetaType::QString:
        return ConvertText(value.toString(), TFieldType::ftCurrency,
                           QStringLiteral("field '%1'").arg(DisplayName()))
            .value<Currency>();
    default:
        throw EConvertError(
            QStringLiteral("Field '%1' does not hold an amount").arg(DisplayName()));
    }
}

bool TField::AsBoolean() const
{
    const QVariant value = Value();
    if (value.isNull())
        return false;
    if (value.userType() == QMetaType::QString)
        return ConvertText(value.toString(), TFieldType::ftBoolean,
                           QStringLiteral("field '%1'").arg(DisplayName()))
            .toBool();
    // Non-text values go through AsLargeInt, so 2 reads as true and a date throws.
    return AsLargeInt() != 0;
}

QDate TField::AsDate() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    switch (value.userType()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    case QMetaType::QString:
        return ConvertText(value.toString(), TFieldType::ftDate,
                           QStringLiteral("field '%1'").arg(DisplayName()))
            .toDate();
    default:
        throw EConvertError(QStringLiteral("Field '%1' does not hold a date").arg(DisplayName()));
    }
}

QDateTime TField::AsDateTime() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    switch (value.userType()) {
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QString:
        return ConvertText(value.toString(), TFieldType::ftDateTime,
                           QStringLiteral("field '%1'").arg(DisplayName()))
            .toDateTime();
    default:
        throw EConvertError(QStringLiteral("Field '%1' does not hold a date").arg(DisplayName()));
    }
}

QByteArray TField::AsBytes() const
{
    const QVariant value = Value();
    if (value.userType() == QMetaType::QByteArray)
        return value.toByteArray();
    // Anything but bytes is encoded from AsString, so null gives an empty array.
    return AsString().toUtf8();
}

void TField::SetAsString(const QString &value)
{
    // The text goes through Coerce, so it is parsed according to the field's type and can throw.
    SetValue(value);
}

QString TField::formatValue(bool forDisplay) const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    // DisplayFormat applies only to date and date-time values, and only for display.
    if (forDisplay && !DisplayFormat.isEmpty()) {
        if (value.userType() == QMetaType::QDate)
            return value.toDate().toString(DisplayFormat);
        if (value.userType() == QMetaType::QDateTime)
            return value.toDateTime().toString(DisplayFormat);
    }
    if (forDisplay && DataType == TFieldType::ftCurrency &&
        value.userType() == qMetaTypeId<Currency>())
        return value.value<Currency>().toString(2);
    return AsString();
}

QString TField::DisplayText() const
{
    QString text = formatValue(true);
    if (OnGetText)
        OnGetText(const_cast<TField &>(*this), text, true);
    return text;
}

QString TField::Text() const
{
    QString text = formatValue(false);
    if (OnGetText)
        OnGetText(const_cast<TField &>(*this), text, false);
    return text;
}

void TField::SetText(const QString &text)
{
    // A set handler replaces the default storing entirely; it must set the value itself.
    if (OnSetText)
        OnSetText(*this, text);
    else
        SetValue(text);
}

// ---------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() = default;

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EZDatabaseError(
            QStringLiteral("Cannot perform this operation on a closed dataset%1")
                .arg(Name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Name)));
}

TField &TDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw EZDatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
    return *m_fields[std::size_t(index)];
}

TField *TDataSet::FindField(const QString &name) const
{
    // Names are nearly always written as the field was named: an exact match, which most
    // fields fail on their length alone, is tried before a match without regard to case.
    for (const auto &field : m_fields)
        if (field->FieldName == name)
            return field.get();
    for (const auto &field : m_fields)
        if (field->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField &TDataSet::FieldByName(const QString &name) const
{
    if (TField *field = FindField(name))
        return *field;
    throw EZDatabaseError(QStringLiteral("%1: Field '%2' not found")
                              .arg(Name.isEmpty() ? QStringLiteral("Dataset") : Name, name));
}

TField &TDataSet::AddField(const QString &name, TFieldType type, int size, TFieldKind kind)
{
    // Data fields can be added to an open dataset only while it holds no rows. Fields of other
    // kinds can always be added.
    if (Active() && kind == TFieldKind::fkData && !m_rows.empty())
        throw EZDatabaseError(QStringLiteral("Fields cannot be added to an open dataset"));
    auto field = std::make_unique<TField>(this, name, type, size);
    field->FieldKind = kind;
    field->m_index = int(m_fields.size());
    m_fields.push_back(std::move(field));
    // Each field gets a source column slot of -1, and the layout version is bumped so that
    // anything keyed on the field list can tell it changed.
    m_sourceColumn.push_back(-1);
    ++m_layoutVersion;
    return *m_fields.back();
}

void TDataSet::ClearFields()
{
    if (Active())
        throw EZDatabaseError(QStringLiteral("Fields cannot be removed from an open dataset"));
    m_fields.clear();
    m_sourceColumn.clear();
    ++m_layoutVersion;
}

TRecord TDataSet::NewRecordData() const
{
    auto record = std::make_shared<TRecordData>();
    // A new record starts with one null per field.
    record->values.resize(m_fields.size());
    return record;
}

void TDataSet::Open()
{
    // Opening an open dataset does nothing and fires no events.
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(*this);
    m_rows.clear();
    m_deleted.clear();
    m_changes.clear();
    m_passed = 0;
    m_allFetched = false;
    InternalOpen();
    m_state = TDataSetState::dsBrowse;
    // If the first fetch or the sort fails, Close undoes the open before the error propagates.
    try {
        ensureFetched(0);
        if (!m_sortedFields.isEmpty())
            sortRows();
    } catch (...) {
        Close();
        throw;
    }
    // The cursor is on the first row, or -1 when the result is empty.
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    if (AfterOpen)
        AfterOpen(*this);
    Notify(TDataEvent::deDataSetChange);
    if (AfterScroll)
        AfterScroll(*this);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(*this);
    // The edit buffer and the change log are dropped without Cancel, so unsaved edits and cached
    // changes are lost on close.
    m_editBuffer.reset();
    m_state = TDataSetState::dsInactive;
    InternalClose();
    m_rows.clear();
    m_deleted.clear();
    m_changes.clear();
    m_cursor = -1;
    m_insertRow = -1;
    m_bof = m_eof = true;
    // Marking everything fetched keeps ensureFetched from reading while closed.
    m_allFetched = true;
    m_modified = false;
    m_state = TDataSetState::dsInactive;
    if (AfterClose)
        AfterClose(*this);
    Notify(TDataEvent::deDataSetChange);
}

void TDataSet::ensureFetched(int index)
{
    // The loop runs until the requested row exists or the source reports its end. Example: with 10
    // rows held and index 9999, it asks for 4096, then 4096, then 1798 rows, reaching 10000 rows.
    while (!m_allFetched && int(m_rows.size()) <= index) {
        // Read in modest chunks, so that reading everything never reserves more than it gets.
        const int wanted = std::clamp(index + 1 - int(m_rows.size()), 1, 4096);
        const std::size_t first = m_rows.size();
        const bool more = InternalFetch(wanted, m_rows);
        // Only the rows just read are calculated; earlier rows keep their values.
        if (OnCalcFields)
            for (std::size_t i = first; i < m_rows.size(); ++i)
                CalculateFields(*m_rows[i]);
        if (!more)
            m_allFetched = true;
    }
}

void TDataSet::fetchAll()
{
    // One below the maximum, so that index + 1 in ensureFetched cannot overflow.
    ensureFetched(std::numeric_limits<int>::max() - 1);
}

void TDataSet::FetchUpTo(int count)
{
    if (Active() && count > 0)
        ensureFetched(count - 1);
}

QVariant TDataSet::RowValue(int row, int fieldIndex)
{
    ensureFetched(row);
    if (row < 0 || row >= int(m_rows.size()) || fieldIndex < 0 || fieldIndex >= FieldCount())
        return {};
    // The current row reads from the edit buffer while editing, so grids show unposted changes.
    if (row == m_cursor && m_editBuffer)
        return (*m_editBuffer)[std::size_t(fieldIndex)];
    return m_rows[std::size_t(row)]->values[std::size_t(fieldIndex)];
}

QString TDataSet::DisplayTextAt(int row, const TField &field)
{
    ensureFetched(row);
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    if (row == m_cursor && m_editBuffer)
        return field.DisplayText();
    // Pointing m_calcRecord at the row makes the field, and any OnGetText handler, read that row.
    // The previous pointer is restored even on error.
    TRecordData *saved = m_calcRecord;
    m_calcRecord = m_rows[std::size_t(row)].get();
    try {
        QString text = field.DisplayText();
        m_calcRecord = saved;
        return text;
    } catch (...) {
        m_calcRecord = saved;
        throw;
    }
}

int TDataSet::RecordCount()
{
    CheckActive();
    // Counting needs every row fetched, which a unidirectional dataset cannot hold.
    checkBidirectional("Counting the records");
    fetchAll();
    return int(m_rows.size());
}

bool TDataSet::IsEmpty()
{
    // A closed dataset counts as empty. Otherwise at most the first row is fetched.
    if (!Active())
        return true;
    ensureFetched(0);
    return m_rows.empty();
}

void TDataSet::scrolled(int oldCursor)
{
    // Listeners hear of a scroll only when the cursor index actually changed.
    if (m_cursor != oldCursor) {
        Notify(TDataEvent::deDataSetScroll);
        if (AfterScroll)
            AfterScroll(*this);
    }
}

void TDataSet::setCursor(int index)
{
    const int old = m_cursor;
    if (index != old && BeforeScroll)
        BeforeScroll(*this);
    m_cursor = index;
    scrolled(old);
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    // After Next has discarded rows on a unidirectional dataset, the first record can no longer be
    // reached. Before that, First is still allowed.
    if (m_passed > 0)
        checkBidirectional("Moving back to the first record");
    ensureFetched(0);
    setCursor(m_rows.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.empty();
}

void TDataSet::Last()
{
    CheckActive();
    checkBidirectional("Moving to the last record");
    CheckBrowseMode();
    fetchAll();
    setCursor(int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.empty();
}

void TDataSet::checkBidirectional(const char *operation) const
{
    if (UniDirectional)
        throw EZDatabaseError(
            QStringLiteral("%1: %2 is not possible on a unidirectional dataset")
                .arg(Name.isEmpty() ? QStringLiteral("Dataset") : Name, QLatin1String(operation)));
}

void TDataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    if (m_eof)
        return;
    // A unidirectional dataset keeps only the current row. It is released, and the next fetch
    // supplies the new row 0. When the source is exhausted, the old row is put back and EOF is
    // set.
    if (UniDirectional && m_cursor >= 0) {
        // Let the current record go before reading the next one.
        if (BeforeScroll)
            BeforeScroll(*this);
        TRecord current = std::move(m_rows[std::size_t(m_cursor)]);
        m_rows.clear();
        ensureFetched(0);
        if (m_rows.empty()) {
            m_rows.push_back(std::move(current));
            m_eof = true;
            return;
        }
        ++m_passed;
        m_cursor = 0;
        m_bof = false;
        // Passing -1 forces the scroll notification, because the cursor index stays 0.
        scrolled(-1);
        return;
    }
    ensureFetched(m_cursor + 1);
    if (m_cursor + 1 < int(m_rows.size())) {
        setCursor(m_cursor + 1);
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void TDataSet::Prior()
{
    CheckActive();
    checkBidirectional("Moving back");
    CheckBrowseMode();
    // On the first row the cursor stays put and only BOF is set.
    if (m_cursor > 0) {
        setCursor(m_cursor - 1);
        m_eof = false;
    } else {
        m_bof = true;
    }
}

// Returns the number of moves actually made, negative for backward moves. Example: one row before
// the last, MoveBy(5) moves once, then Next sets EOF without moving, and the result is 1.
int TDataSet::MoveBy(int distance)
{
    int moved = 0;
    while (distance > 0 && !Eof()) {
        const int before = m_cursor;
        Next();
        if (m_cursor != before)
            ++moved;
        --distance;
    }
    while (distance < 0 && !Bof()) {
        const int before = m_cursor;
        Prior();
        if (m_cursor != before)
            --moved;
        ++distance;
    }
    return moved;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    // The number is 1-based. Numbers outside the fetched range leave the cursor where it was.
    ensureFetched(recNo - 1);
    if (recNo >= 1 && recNo <= int(m_rows.size())) {
        setCursor(recNo - 1);
        m_bof = m_eof = false;
    }
}

bool TDataSet::Locate(const QString &keyFields, const QVariantList &values, bool caseInsensitive,
                      bool partialKey)
{
    CheckActive();
    checkBidirectional("Locating a record");
    CheckBrowseMode();
    std::vector<const TField *> fields;
    // Key fields are separated by semicolons, and an unknown name throws before any search.
    for (const QString &name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields.push_back(&FieldByName(name.trimmed()));
    if (fields.size() != std::size_t(values.size()))
        throw EZDatabaseError(
            QStringLiteral("Locate needs one value for each of the fields %1").arg(keyFields));
    std::vector<QVariant> wanted;
    for (std::size_t i = 0; i < fields.size(); ++i)
        wanted.push_back(fields[i]->Coerce(values[int(i)]));
    // Rows are searched from the first, fetching as needed. When nothing matches, the cursor is
    // left unchanged.
    for (int row = 0;; ++row) {
        ensureFetched(row);
        if (row >= int(m_rows.size()))
            return false;
        const auto &rowValues = m_rows[std::size_t(row)]->values;
        bool match = true;
        for (std::size_t i = 0; i < fields.size() && match; ++i) {
            const QVariant &have = rowValues[std::size_t(fields[i]->Index())];
            // Text is compared as strings with the case and prefix options. Other types, and any
            // null, must compare equal, so null matches only null.
            if (isText(fields[i]->DataType) && !wanted[i].isNull() && !have.isNull()) {
                const QString a = have.toString(), b = wanted[i].toString();
                const Qt::CaseSensitivity cs =
                    caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                match = partialKey ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
            } else {
                match = CompareValues(have, wanted[i]) == 0 && have.isNull() == wanted[i].isNull();
            }
        }
        if (match) {
            setCursor(row);
            m_bof = m_eof = false;
            return true;
        }
    }
}

const std::vector<QVariant> *TDataSet::ActiveValues() const
{
    // A record being calculated takes precedence, then the edit buffer, then the cursor row.
    if (m_calcRecord)
        return &m_calcRecord->values;
    if (m_editBuffer)
        return m_editBuffer.get();
    if (m_cursor >= 0 && m_cursor < int(m_rows.size()))
        return &m_rows[std::size_t(m_cursor)]->values;
    return nullptr;
}

const QVariant &TDataSet::ValueOf(int fieldIndex) const
{
    // A static null lets a reference be returned when there is no active record.
    static const QVariant null;
    const std::vector<QVariant> *values = ActiveValues();
    if (!values || fieldIndex < 0 || std::size_t(fieldIndex) >= values->size())
        return null;
    return (*values)[std::size_t(fieldIndex)];
}

QVariant TDataSet::OldValueOf(int fieldIndex) const
{
    const TRecordData *record = m_calcRecord;
    if (!record && m_cursor >= 0 && m_cursor < int(m_rows.size()))
        record = m_rows[std::size_t(m_cursor)].get();
    if (!record || fieldIndex < 0)
        return {};
    // Inserted records, and the record being inserted, have no old value.
    if (record->status == TUpdateStatus::usInserted ||
        (m_state == TDataSetState::dsInsert && !m_calcRecord))
        return {};
    // A record never modified has no saved old values, so its current row values are its old ones.
    // During an edit that is the row, not the edit buffer.
    const auto &values = record->oldValues.empty() ? record->values : record->oldValues;
    return std::size_t(fieldIndex) < values.size() ? values[std::size_t(fieldIndex)] : QVariant();
}

void TDataSet::SetFieldValue(TField &field, const QVariant &value)
{
    CheckActive();
    if (m_calcRecord) {
        // While fields are calculated, only calculated fields of that record may be written.
        if (!field.Calculated())
            throw EZDatabaseError(
                QStringLiteral("Field '%1' cannot be modified while fields are calculated")
                    .arg(field.DisplayName()));
        m_calcRecord->values[std::size_t(field.Index())] = field.Coerce(value);
        return;
    }
    if (!m_editBuffer)
        throw EZDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode")
                                  .arg(Name.isEmpty() ? QStringLiteral("Dataset") : Name));
    if (field.ReadOnly && !field.Calculated())
        throw EZDatabaseError(
            QStringLiteral("Field '%1' cannot be modified").arg(field.DisplayName()));
    QVariant coerced = field.Coerce(value);
    // Text longer than the field size is cut: with size 5, "abcdefg" is stored as "abcde".
    if (isText(field.DataType) && field.Size > 0 && coerced.toString().size() > field.Size)
        coerced = coerced.toString().left(field.Size);
    QVariant &slot = (*m_editBuffer)[std::size_t(field.Index())];
    QVariant previous = slot;
    slot = coerced;
    if (field.OnValidate) {
        try {
            // A handler that throws rejects the value, and the previous value is restored before
            // the error propagates.
            field.OnValidate(field);
        } catch (...) {
            (*m_editBuffer)[std::size_t(field.Index())] = previous;
            throw;
        }
    }
    // The record counts as modified only after validation passes.
    m_modified = true;
    if (field.OnChange)
        field.OnChange(field);
    Notify(TDataEvent::deFieldChange, &field);
}

void TDataSet::CalculateFields(TRecordData &record)
{
    if (!OnCalcFields)
        return;
    bool any = false;
    for (const auto &field : m_fields)
        if (field->Calculated()) {
            // Calculated fields are cleared first, so the handler always starts from null.
            record.values[std::size_t(field->Index())] = QVariant();
            any = true;
        }
    if (!any)
        return;
    TRecordData *saved = m_calcRecord;
    const TDataSetState state = m_state;
    m_calcRecord = &record;
    // The dsCalcFields state and the record pointer are restored even when the handler throws.
    m_state = TDataSetState::dsCalcFields;
    try {
        OnCalcFields(*this);
    } catch (...) {
        m_calcRecord = saved;
        m_state = state;
        throw;
    }
    m_calcRecord = saved;
    m_state = state;
}

void TDataSet::checkEditable()
{
    CheckActive();
    checkBidirectional("Editing");
    if (ReadOnly)
        throw EZDatabaseError(
            QStringLiteral("Cannot modify a read-only dataset%1")
                .arg(Name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Name)));
}

void TDataSet::enterInsert(bool append)
{
    checkEditable();
    CheckBrowseMode();
    if (BeforeInsert)
        BeforeInsert(*this);
    TRecord record = NewRecordData();
    // Append adds at the end of the fetched rows. Insert goes before the current row, or at row 0
    // when the cursor is -1.
    const int row = append ? int(m_rows.size()) : std::max(m_cursor, 0);
    m_rows.insert(m_rows.begin() + row, record);
    const int old = m_cursor;
    m_cursor = row;
    m_insertRow = row;
    m_editBuffer = std::make_unique<std::vector<QVariant>>(record->values);
    m_state = TDataSetState::dsInsert;
    m_modified = false;
    m_bof = m_eof = false;
    Notify(TDataEvent::deDataSetChange);
    try {
        if (OnNewRecord)
            OnNewRecord(*this);
    } catch (...) {
        Cancel();
        throw;
    }
    // Defaults set by OnNewRecord do not count as changes. A record holding only defaults is
    // therefore cancelled, not posted, by CheckBrowseMode.
    m_modified = false;
    Notify(TDataEvent::deUpdateState);
    if (AfterInsert)
        AfterInsert(*this);
    // Insert at the current row keeps the cursor index, so AfterScroll fires only when it changed.
    if (old != m_cursor && AfterScroll)
        AfterScroll(*this);
}

void TDataSet::Append()
{
    enterInsert(true);
}

void TDataSet::Insert()
{
    enterInsert(false);
}

void TDataSet::Edit()
{
    checkEditable();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    ensureFetched(0);
    // Editing an empty dataset starts an append instead.
    if (m_rows.empty()) {
        Append();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(*this);
    m_editBuffer = std::make_unique<std::vector<QVariant>>(m_rows[std::size_t(m_cursor)]->values);
    m_state = TDataSetState::dsEdit;
    m_modified = false;
    Notify(TDataEvent::deUpdateState);
    if (AfterEdit)
        AfterEdit(*this);
}

void TDataSet::markChanged(const TRecord &record)
{
    // A changeOrder of 0 means not yet logged, so each record enters the log once, in the order it
    // was first changed.
    if (record->changeOrder != 0)
        return;
    record->changeOrder = ++m_changeCounter;
    m_changes.push_back(record);
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EZDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode")
                                  .arg(Name.isEmpty() ? QStringLiteral("Dataset") : Name));
    if (BeforePost)
        BeforePost(*this);
    const TRecord &row = m_rows[std::size_t(m_cursor)];
    TRecordData &record = *row;
    const bool inserting = m_state == TDataSetState::dsInsert;
    if (inserting) {
        record.values = std::move(*m_editBuffer);
        record.status = TUpdateStatus::usInserted;
        markChanged(row);
    } else if (m_modified) {
        // Old values are saved only on the first modification, so repeated edits keep the values
        // first read.
        if (record.status == TUpdateStatus::usUnmodified) {
            record.oldValues = record.values;
            record.status = TUpdateStatus::usModified;
        }
        record.values = std::move(*m_editBuffer);
        markChanged(row);
    }
    m_editBuffer.reset();
    CalculateFields(record);
    m_state = TDataSetState::dsBrowse;
    m_insertRow = -1;
    m_modified = false;
    // Without cached updates the change is written and committed at once. If writing throws, the
    // record stays logged and the dataset is already back in browse state.
    if (!CachedUpdates && (inserting || record.status != TUpdateStatus::usUnmodified)) {
        ApplyUpdates();
        CommitUpdates();
    }
    Notify(TDataEvent::deDataSetChange);
    if (AfterPost)
        AfterPost(*this);
}

void TDataSet::Cancel()
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    if (BeforeCancel)
        BeforeCancel(*this);
    // Cancelling an insert removes the new row and clamps the cursor to the rows left.
    if (m_state == TDataSetState::dsInsert && m_insertRow >= 0) {
        m_rows.erase(m_rows.begin() + m_insertRow);
        m_cursor = std::min(m_cursor, int(m_rows.size()) - 1);
    }
    m_editBuffer.reset();
    m_insertRow = -1;
    m_modified = false;
    m_state = TDataSetState::dsBrowse;
    m_eof = m_rows.empty() ? true : m_eof;
    Notify(TDataEvent::deDataSetChange);
    if (AfterCancel)
        AfterCancel(*this);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    // Navigation calls this: a modified edit is posted and an unmodified one is dropped.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Delete()
{
    checkEditable();
    // Deleting during an insert just discards the new record.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (m_state == TDataSetState::dsEdit)
        Cancel();
    ensureFetched(0);
    if (m_rows.empty() || m_cursor < 0)
        throw EZDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (BeforeDelete)
        BeforeDelete(*this);
    TRecord record = m_rows[std::size_t(m_cursor)];
    m_rows.erase(m_rows.begin() + m_cursor);
    // A record inserted but never written leaves the log entirely, because there is nothing to
    // delete in storage.
    if (record->status == TUpdateStatus::usInserted) {
        m_changes.erase(std::remove(m_changes.begin(), m_changes.end(), record), m_changes.end());
    } else {
        if (record->status == TUpdateStatus::usUnmodified)
            record->oldValues = record->values;
        record->status = TUpdateStatus::usDeleted;
        // The row's former position is kept so that CancelUpdates can put it back there.
        m_deleted.emplace_back(record, m_cursor);
        markChanged(record);
    }
    // The row after the deleted one is fetched so that the cursor can stay at the same index.
    ensureFetched(m_cursor);
    if (m_cursor >= int(m_rows.size()))
        m_cursor = int(m_rows.size()) - 1;
    m_eof = m_rows.empty();
    m_bof = m_cursor <= 0;
    if (!CachedUpdates && record->status == TUpdateStatus::usDeleted) {
        ApplyUpdates();
        CommitUpdates();
    }
    Notify(TDataEvent::deDataSetChange);
    if (AfterDelete)
        AfterDelete(*this);
    if (AfterScroll)
        AfterScroll(*this);
}

bool TDataSet::UpdatesPending() const
{
    if (!Active())
        return false;
    // An edit with changes counts as pending before it is posted.
    if ((m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) && m_modified)
        return true;
    return std::any_of(m_changes.begin(), m_changes.end(),
                       [](const TRecord &r) { return r->status != TUpdateStatus::usUnmodified; });
}

TUpdateStatus TDataSet::UpdateStatus() const
{
    if (m_cursor >= 0 && m_cursor < int(m_rows.size()))
        return m_rows[std::size_t(m_cursor)]->status;
    return TUpdateStatus::usUnmodified;
}

void TDataSet::InternalApplyChange(TUpdateKind, TRecordData &)
{
    // Datasets that write their changes must override this; the base class refuses every change.
    throw EZDatabaseError(QStringLiteral("%1 has no update object to write its changes")
                              .arg(Name.isEmpty() ? QStringLiteral("The dataset") : Name));
}

void TDataSet::ApplyUpdates()
{
    CheckActive();
    // An open edit is posted first, so it is part of the write.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        Post();
    // A copy: applying must not be disturbed by records changing status.
    const std::vector<TRecord> changes = m_changes;
    for (const TRecord &record : changes) {
        TUpdateKind kind;
        switch (record->status) {
        case TUpdateStatus::usModified:
            kind = TUpdateKind::ukModify;
            break;
        case TUpdateStatus::usInserted:
            kind = TUpdateKind::ukInsert;
            break;
        case TUpdateStatus::usDeleted:
            kind = TUpdateKind::ukDelete;
            break;
        default:
            continue;
        }
        TRecordData *saved = m_calcRecord;
        // Pointing m_calcRecord at each record lets field reads inside the writer see that record,
        // deleted ones included. The first failure stops the loop, and nothing is committed here.
        m_calcRecord = record.get();
        try {
            InternalApplyChange(kind, *record);
        } catch (...) {
            m_calcRecord = saved;
            throw;
        }
        m_calcRecord = saved;
    }
}

void TDataSet::CommitUpdates()
{
    for (const TRecord &record : m_changes) {
        record->oldValues.clear();
        record->changeOrder = 0;
        // Deleted records keep their status; they are no longer in the row list.
        if (record->status != TUpdateStatus::usDeleted)
            record->status = TUpdateStatus::usUnmodified;
    }
    m_changes.clear();
    m_deleted.clear();
}

void TDataSet::CancelUpdates()
{
    if (!Active())
        return;
    Cancel();
    // Changes are undone newest first, so each deleted row returns to the position it had when
    // deleted. Example: rows A B C D; deleting C at 2, then D at 2, reverses to D at 2, then C at
    // 2, giving A B C D again.
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
        const TRecord &record = *it;
        switch (record->status) {
        case TUpdateStatus::usModified:
            record->values = record->oldValues;
            CalculateFields(*record);
            break;
        case TUpdateStatus::usInserted:
            m_rows.erase(std::remove(m_rows.begin(), m_rows.end(), record), m_rows.end());
            break;
        case TUpdateStatus::usDeleted: {
            record->values = record->oldValues;
            int at = int(m_rows.size());
            for (const auto &[deleted, row] : m_deleted)
                if (deleted == record)
                    at = std::min(row, int(m_rows.size()));
            m_rows.insert(m_rows.begin() + at, record);
            break;
        }
        default:
            break;
        }
        record->status = TUpdateStatus::usUnmodified;
        record->oldValues.clear();
        record->changeOrder = 0;
    }
    m_changes.clear();
    m_deleted.clear();
    // The cursor is clamped to the rows left, and is -1 when none remain.
    m_cursor = std::min(std::max(m_cursor, m_rows.empty() ? -1 : 0), int(m_rows.size()) - 1);
    m_eof = m_rows.empty();
    Notify(TDataEvent::deDataSetChange);
}

void TDataSet::SetSortedFields(const QString &sort)
{
    // The order is kept even while closed and applied by Open. An empty order leaves the current
    // row order as it is.
    m_sortedFields = sort.trimmed();
    if (Active() && !m_sortedFields.isEmpty()) {
        CheckBrowseMode();
        sortRows();
        Notify(TDataEvent::deDataSetChange);
    }
}

void TDataSet::sortRows()
{
    checkBidirectional("Sorting");
    struct Key
    {
        int index;
        bool descending;
    };
    std::vector<Key> keys;
    // The order is a comma-separated list of field names, each optionally followed by DESC;
    // anything else sorts ascending.
    for (const QString &part : m_sortedFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        const TField &field = FieldByName(words.value(0));
        keys.push_back({field.Index(),
                        words.value(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0});
    }
    fetchAll();
    const TRecord current =
        (m_cursor >= 0 && m_cursor < int(m_rows.size())) ? m_rows[std::size_t(m_cursor)] : nullptr;
    // Sorting is stable, so rows with equal keys keep their fetched order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const TRecord &a, const TRecord &b) {
        for (const Key &key : keys) {
            const int c =
                CompareValues(a->values[std::size_t(key.index)], b->values[std::size_t(key.index)]);
            if (c != 0)
                return key.descending ? c > 0 : c < 0;
        }
        return false;
    });
    // The cursor follows the same record to its new position.
    if (current)
        m_cursor = int(std::find(m_rows.begin(), m_rows.end(), current) - m_rows.begin());
}

void TDataSet::EnableControls()
{
    // Calls are counted against DisableControls. Listeners get one change event when the count
    // returns to zero, and an unmatched call is ignored.
    if (m_disableCount > 0 && --m_disableCount == 0)
        Notify(TDataEvent::deDataSetChange);
}

void TDataSet::AddObserver(TDataSetObserver *observer)
{
    // An observer added twice is held once.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void TDataSet::RemoveObserver(TDataSetObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

void TDataSet::Notify(TDataEvent event, TField *field)
{
    if (m_disableCount > 0)
        return;
    // Observers are called from a copy, so one of them can add or remove observers during the
    // notification.
    const std::vector<TDataSetObserver *> observers = m_observers;
    for (TDataSetObserver *observer : observers)
        observer->DataSetEvent(event, field);
}

TDataSetState TDataSet::SetTempState(TDataSetState state)
{
    const TDataSetState old = m_state;
    // Only the state changes; the caller restores it with the returned value.
    m_state = state;
    return old;
}

void TDataSet::RefreshRecord()
{
    // The base class cannot re-read its records; datasets that can must override this.
    throw EZDatabaseError(QStringLiteral("%1 cannot re-read its records")
                              .arg(Name.isEmpty() ? QStringLiteral("The dataset") : Name));
}

} // namespace corvane
