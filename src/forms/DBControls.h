#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

namespace corvane {

class TDataSource;
class TField;

// The tie of one control to one field of a data source: it reloads the control when the
// record or the field changes, and writes the control's value into the field, putting the
// record into edit state first when the source allows it. A value the field refuses (a
// validation error) is reported and the control shows the field's value again.
class TFieldDataLink : public QObject
{
    Q_OBJECT

public:
    TFieldDataLink(QWidget *control, std::function<void()> load);

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    QString DataField() const { return m_fieldName; }
    void SetDataField(const QString &fieldName);
    // The field, or null while the dataset is closed or has no such field.
    TField *Field() const;
    // True when the control may change the field now (the record is, or was just put, in edit
    // or insert state).
    bool Edit();
    // Writes a value; false (and the control reloaded) when it was refused.
    bool Write(const std::function<void(TField &)> &write);
    // Whether the control shows its record read-only.
    bool CanModify() const;

private:
    void dataSetEvent(int event, TField *field);

    QWidget *m_control;
    std::function<void()> m_load;
    TDataSource *m_source = nullptr;
    QString m_fieldName;
    QMetaObject::Connection m_connection;
    bool m_writing = false;
};

// What a number edit lets the user type: a whole number, or an amount of money (with up to
// two decimals, as the edit shows it).
enum class TNumberInput { niText, niWhole, niMoney };

class TDBEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TDBEdit(QWidget *parent = nullptr);
    TFieldDataLink &DataLink() { return m_link; }
    // Names and addresses are typed in upper case.
    bool UpperCase = false;
    // Lets only a number of that kind be typed; any other key is stopped where it is typed
    // and the edit says in plain words what it takes (InputRefusal, shown as a tip).
    void SetNumberInput(TNumberInput kind);
    QString InputRefusal() const { return m_refusal; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void load();
    void commit();
    TFieldDataLink m_link;
    bool m_dirty = false;
    QString m_refusal;
};

// A memo bound to a text or memo field. A memo field's text is loaded at once when
// AutoDisplay is set; otherwise the memo shows the field's label in parentheses until it is
// double-clicked or Enter is pressed. Escape goes to the window.
class TDBQNTextMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TDBQNTextMemo(QWidget *parent = nullptr);
    TFieldDataLink &DataLink() { return m_link; }
    TField *Field() const;
    int MaxLength = 0;
    bool AutoDisplay() const { return m_autoDisplay; }
    void SetAutoDisplay(bool autoDisplay);
    bool MemoLoaded() const { return m_memoLoaded; }
    // Shows the field's text.
    void LoadMemo();
    // Called with the typed text before it is written to the field: it may change the text,
    // or answer false to keep the typing in the memo unwritten.
    std::function<bool(QString &text)> OnCommit;
    // True while typed text is not yet written to the field.
    bool IsDirty() const { return m_dirty; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void load();
    void commit();
    void showText(const QString &text, bool loaded);
    TFieldDataLink m_link;
    bool m_dirty = false;
    bool m_autoDisplay = true;
    bool m_memoLoaded = false;
};

// A drop-down choice: shown texts with the values stored for them (the texts themselves when
// no values are given).
class TDBComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TDBComboBox(QWidget *parent = nullptr);
    TFieldDataLink &DataLink() { return m_link; }
    void SetItems(const QStringList &texts, const QStringList &values = {});

private:
    void load();
    TFieldDataLink m_link;
    QStringList m_values;
};

class TDBCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit TDBCheckBox(QWidget *parent = nullptr);
    TFieldDataLink &DataLink() { return m_link; }
    QString ValueChecked = QStringLiteral("1");
    QString ValueUnchecked = QStringLiteral("0");

private:
    void load();
    TFieldDataLink m_link;
};

// A date; an empty field shows as blank and clearing the text empties the field.
class TDBDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit TDBDateEdit(QWidget *parent = nullptr);
    TFieldDataLink &DataLink() { return m_link; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void load();
    void commit();
    TFieldDataLink m_link;
    bool m_dirty = false;
};

// Static text showing a field's display text.
class TDBText : public QLabel
{
    Q_OBJECT

public:
    explicit TDBText(QWidget *parent = nullptr);
    TFieldDataLink &DataLink() { return m_link; }

private:
    TFieldDataLink m_link;
};

} // namespace corvane
