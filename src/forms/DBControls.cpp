/*
 * Binds Qt editing widgets to fields of a data source. Each control owns a TFieldDataLink built
 * with a callback that reloads the control, and the link calls that callback after a change of
 * source or field and on each dataSetEvent of its source, except while its own write is running.
 * User edits first call Edit() to bring the record into edit state and set a dirty flag. They are
 * written through Write on Return, focus loss, a click or a choice. Every path through Write ends
 * by reloading the control, so it shows the value the field actually stored, and a failed write is
 * reported through the exception dialog rather than thrown to the caller.
 */
#include "forms/DBControls.h"

#include "appearance/ExceptionDialog.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "utils/Exceptions.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QToolTip>

namespace corvane {

// The control becomes the link's QObject parent; load is the control's reload routine, run after
// every change of source, field or record.
TFieldDataLink::TFieldDataLink(QWidget *control, std::function<void()> load)
    : QObject(control)
    , m_control(control)
    , m_load(std::move(load))
{}

void TFieldDataLink::SetDataSource(TDataSource *source)
{
    // The old connection is dropped first so the link never listens to two sources; disconnecting
    // a default-constructed connection does nothing.
    QObject::disconnect(m_connection);
    m_source = source;
    if (source)
        m_connection =
            connect(source, &TDataSource::dataSetEvent, this,
                    [this](TDataEvent event, TField *field) { dataSetEvent(int(event), field); });
    // The control is reloaded at once, which empties it when the source is null.
    m_load();
}

void TFieldDataLink::SetDataField(const QString &fieldName)
{
    m_fieldName = fieldName;
    m_load();
}

TField *TFieldDataLink::Field() const
{
    // The field is looked up by name on every call, so it is null whenever there is no source, no
    // dataset or the dataset is closed.
    if (!m_source || !m_source->DataSet() || !m_source->DataSet()->Active())
        return nullptr;
    return m_source->DataSet()->FindField(m_fieldName);
}

bool TFieldDataLink::CanModify() const
{
    const TField *field = Field();
    // All four must hold: a field, not ReadOnly, a modifiable dataset, and either AutoEdit on the
    // source or a record already in edit or insert state. For example, with AutoEdit off and the
    // record browsing, the answer is false and the controls show read-only.
    return field && !field->ReadOnly && m_source->DataSet()->CanModify() &&
           (m_source->AutoEdit || m_source->State() == TDataSetState::dsEdit ||
            m_source->State() == TDataSetState::dsInsert);
}

bool TFieldDataLink::Edit()
{
    if (!CanModify())
        return false;
    // Entering edit state must not reload the control over what is being typed.
    const bool wasWriting = m_writing;
    // The previous flag is restored rather than cleared, so a call made during a write leaves that
    // write's flag set.
    m_writing = true;
    try {
        const bool editing = m_source->Edit();
        m_writing = wasWriting;
        return editing;
    } catch (...) {
        m_writing = wasWriting;
        // The exception is reported and swallowed; callers see false and reload the control,
        // dropping the keystroke.
        TExceptionDialogMail::ExceptionHandler(std::current_exception());
        return false;
    }
}

bool TFieldDataLink::Write(const std::function<void(TField &)> &write)
{
    TField *field = Field();
    // With no field, or a record that cannot be edited, the reload throws away whatever the
    // control holds.
    if (!field || !Edit()) {
        m_load();
        return false;
    }
    // The flag stops the field-change events raised by the write from reloading the control
    // halfway; a single reload follows at the end.
    m_writing = true;
    try {
        write(*field);
    } catch (...) {
        // The flag is cleared before reloading so later events reach the control again; the reload
        // puts the field's value back over the refused input.
        m_writing = false;
        m_load();
        TExceptionDialogMail::ExceptionHandler(std::current_exception());
        return false;
    }
    m_writing = false;
    m_load();
    return true;
}

void TFieldDataLink::dataSetEvent(int event, TField *field)
{
    // Events raised by this link's own write are ignored.
    if (m_writing)
        return;
    // A field-change of some other field is ignored; a field-change with no field, and every other
    // event such as a record move, reloads.
    if (TDataEvent(event) == TDataEvent::deFieldChange && field && field != Field())
        return;
    m_load();
}

// ---------------------------------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_link(this, [this] { load(); })
{
    // textEdited fires only for typing, not for setText, so neither reloads nor the upper-casing
    // below re-enter this handler. A record that cannot be edited gets a reload that discards the
    // keystroke.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &) {
        if (!m_link.Edit()) {
            load();
            return;
        }
        if (UpperCase) {
            // setText moves the cursor to the end, so its position is saved and put back.
            const int at = cursorPosition();
            setText(text().toUpper());
            setCursorPosition(at);
        }
        m_dirty = true;
    });
    // Return commits here and focus loss commits in focusOutEvent; both go through the dirty
    // check.
    connect(this, &QLineEdit::returnPressed, this, &TDBEdit::commit);
}

void TDBEdit::SetNumberInput(TNumberInput kind)
{
    // Plain text removes any number validator.
    if (kind == TNumberInput::niText) {
        setValidator(nullptr);
        return;
    }
    const bool money = kind == TNumberInput::niMoney;
    // Whole numbers take up to 9 digits. Amounts take up to 9 digits, then optionally a point and
    // up to 4 more digits: "12.50" passes, while "12,5" and "-3" are refused key by key. The
    // validator is parented to the edit.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(money ? QStringLiteral("[0-9]{0,9}(\\.[0-9]{0,4})?")
                                 : QStringLiteral("[0-9]{0,9}")),
        this));
    const QString refusal = money ? QStringLiteral("Type an amount such as 12.50: digits and "
                                                   "one decimal point only.")
                                  : QStringLiteral("Type a whole number: digits only.");
    connect(this, &QLineEdit::inputRejected, this, [this, refusal] {
        // The last refusal is kept for InputRefusal and shown as a tip just below the edit's
        // bottom-left corner.
        m_refusal = refusal;
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), refusal, this);
    });
}

void TDBEdit::load()
{
    const TField *field = m_link.Field();
    setText(field ? field->Text() : QString());
    // Read-only is worked out again on every reload, so it follows record state changes.
    setReadOnly(!m_link.CanModify());
    // A Size of 0 or less sets no length limit here.
    if (field && field->Size > 0)
        setMaxLength(field->Size);
    // A reload drops any uncommitted typing flag.
    m_dirty = false;
}

void TDBEdit::commit()
{
    if (!m_dirty)
        return;
    // The flag is cleared before writing so a refused value, which Write reloads away, is not
    // written again on the next focus loss.
    m_dirty = false;
    const QString value = text();
    // Write runs the lambda before returning, so capturing value by reference is enough.
    m_link.Write([&value](TField &field) { field.SetText(value); });
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    // The typed value is written before the base class handles the focus loss.
    commit();
    QLineEdit::focusOutEvent(event);
}

TDBQNTextMemo::TDBQNTextMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_link(this, [this] { load(); })
{
    // A memo holds one text: Tab moves on to the next field, Enter starts a new line.
    setTabChangesFocus(true);
    // Reloads run under QSignalBlocker, so only user changes reach this handler.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (signalsBlocked())
            return;
        if (!m_link.Edit()) {
            load();
            return;
        }
        // With MaxLength 5, pasting "abcdefg" leaves "abcde" and puts the cursor at the end; the
        // blocker keeps the truncation from re-entering.
        if (MaxLength > 0 && toPlainText().size() > MaxLength) {
            QSignalBlocker block(this);
            setPlainText(toPlainText().left(MaxLength));
            moveCursor(QTextCursor::End);
        }
        m_dirty = true;
    });
}

TField *TDBQNTextMemo::Field() const
{
    return m_link.Field();
}

void TDBQNTextMemo::SetAutoDisplay(bool autoDisplay)
{
    // Reloading switches between the field's text and its placeholder at once.
    m_autoDisplay = autoDisplay;
    load();
}

void TDBQNTextMemo::showText(const QString &text, bool loaded)
{
    QSignalBlocker block(this);
    setPlainText(text);
    m_memoLoaded = loaded;
    // A placeholder (loaded false) is always read-only, so it cannot be typed over and written to
    // the field.
    setReadOnly(!loaded || !m_link.CanModify());
    m_dirty = false;
}

void TDBQNTextMemo::load()
{
    const TField *field = m_link.Field();
    if (!field) {
        showText(QString(), false);
        return;
    }
    if (field->DataType == TFieldType::ftMemo || field->DataType == TFieldType::ftBlob) {
        const TDataSetState state = field->DataSet()->State();
        const bool editing = state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
        // A memo or blob is read only when AutoDisplay is set, or while the record is being edited
        // and its text was already loaded. Otherwise it shows "(Label)".
        if (m_autoDisplay || (editing && m_memoLoaded))
            LoadMemo();
        else
            showText(QLatin1Char('(') + field->DisplayName() + QLatin1Char(')'), false);
        return;
    }
    // A text field: the editing text while it is being edited here, the display text otherwise.
    const bool editable = hasFocus() && m_link.CanModify();
    showText(editable ? field->Text() : field->DisplayText(), true);
}

void TDBQNTextMemo::LoadMemo()
{
    const TField *field = m_link.Field();
    if (!field)
        return;
    try {
        showText(field->AsString(), true);
    } catch (const std::exception &error) {
        // A value that cannot be read is named instead of shown.
        const auto *own = dynamic_cast<const Exception *>(&error);
        showText(QLatin1Char('(') + (own ? own->message() : QString::fromUtf8(error.what())) +
                     QLatin1Char(')'),
                 false);
    }
}

void TDBQNTextMemo::commit()
{
    if (!m_dirty)
        return;
    QString value = toPlainText();
    // OnCommit may rewrite value. A false answer returns before m_dirty is cleared, so the typing
    // stays pending and is offered again on the next commit.
    if (OnCommit && !OnCommit(value))
        return;
    m_dirty = false;
    m_link.Write([&value](TField &field) {
        // Empty text is stored as a null value, not as an empty string.
        field.SetValue(value.isEmpty() ? QVariant() : QVariant(value));
    });
}

void TDBQNTextMemo::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    // A string field changes from display text to editing text on focus, unless unwritten typing
    // would be lost.
    if (!m_dirty && m_link.Field() && m_link.Field()->DataType == TFieldType::ftString)
        load();
}

void TDBQNTextMemo::focusOutEvent(QFocusEvent *event)
{
    commit();
    QPlainTextEdit::focusOutEvent(event);
    // When the commit went through, the field is reloaded with its display text; text held back by
    // OnCommit stays on screen.
    if (!m_dirty)
        load();
}

void TDBQNTextMemo::keyPressEvent(QKeyEvent *event)
{
    // Escape goes to the window, which asks before the typing is lost.
    if (!m_memoLoaded && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        LoadMemo();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBQNTextMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click on a placeholder loads the memo instead of selecting text.
    if (!m_memoLoaded) {
        LoadMemo();
        return;
    }
    QPlainTextEdit::mouseDoubleClickEvent(event);
}

TDBComboBox::TDBComboBox(QWidget *parent)
    : QComboBox(parent)
    , m_link(this, [this] { load(); })
{
    // activated fires only on a user choice. The stored value is taken by position from m_values,
    // or the item text when values are absent or shorter. For example, texts {"Yes","No"} with
    // values {"Y","N"}: picking the second writes "N".
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString value =
            index >= 0 && index < m_values.size() ? m_values.at(index) : itemText(index);
        m_link.Write([&value](TField &field) { field.SetText(value); });
    });
}

void TDBComboBox::SetItems(const QStringList &texts, const QStringList &values)
{
    // The list is rebuilt with signals blocked, and load then selects the field's current value.
    QSignalBlocker block(this);
    clear();
    addItems(texts);
    m_values = values;
    load();
}

void TDBComboBox::load()
{
    QSignalBlocker block(this);
    const TField *field = m_link.Field();
    const QString value = field ? field->AsString() : QString();
    // A value that is not found gives index -1, which leaves no item selected; an editable combo
    // still shows the raw value as its edit text.
    int index = m_values.isEmpty() ? findText(value) : int(m_values.indexOf(value));
    if (index < 0 && isEditable())
        setEditText(value);
    setCurrentIndex(index);
    setEnabled(m_link.CanModify());
}

TDBCheckBox::TDBCheckBox(QWidget *parent)
    : QCheckBox(parent)
    , m_link(this, [this] { load(); })
{
    // clicked fires only on a user click, not on setChecked during load.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        const QString value = checked ? ValueChecked : ValueUnchecked;
        m_link.Write([&value](TField &field) { field.SetText(value); });
    });
}

void TDBCheckBox::load()
{
    QSignalBlocker block(this);
    const TField *field = m_link.Field();
    // The comparison ignores case. With ValueChecked "1", only "1" checks the box; "0", other text
    // and an empty field all leave it unchecked.
    setChecked(field && field->AsString().compare(ValueChecked, Qt::CaseInsensitive) == 0);
    setEnabled(m_link.CanModify());
}

TDBDateEdit::TDBDateEdit(QWidget *parent)
    : QDateEdit(parent)
    , m_link(this, [this] { load(); })
{
    // The minimum date stands for "no date": Qt shows the special value text, a single space,
    // whenever the value equals the minimum, so an empty field looks blank.
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setSpecialValueText(QStringLiteral(" "));
    setMinimumDate(QDate(1800, 1, 1));
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate &) {
        if (signalsBlocked())
            return;
        if (!m_link.Edit()) {
            load();
            return;
        }
        m_dirty = true;
    });
    // editingFinished covers Return and focus loss; the dirty flag keeps a second commit from
    // writing again.
    connect(this, &QDateEdit::editingFinished, this, &TDBDateEdit::commit);
}

void TDBDateEdit::load()
{
    QSignalBlocker block(this);
    const TField *field = m_link.Field();
    const QDate value = field && !field->IsNull() ? field->AsDate() : QDate();
    // A null field or an invalid date shows as the minimum date, which means blank.
    setDate(value.isValid() ? value : minimumDate());
    setReadOnly(!m_link.CanModify());
    m_dirty = false;
}

void TDBDateEdit::commit()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // The minimum date is written back as null, so blank on screen means empty in the field.
    const QDate value = date() == minimumDate() ? QDate() : date();
    m_link.Write([&value](TField &field) {
        field.SetValue(value.isValid() ? QVariant(value) : QVariant());
    });
}

void TDBDateEdit::focusOutEvent(QFocusEvent *event)
{
    commit();
    QDateEdit::focusOutEvent(event);
}

TDBText::TDBText(QWidget *parent)
    : QLabel(parent)
    , m_link(this, [this] {
        // The label only displays the field and never writes to it.
        const TField *field = m_link.Field();
        setText(field ? field->DisplayText() : QString());
    })
{}

} // namespace corvane
