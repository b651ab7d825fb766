#pragma once

#include "forms/BaseForms.h"

#include <QDate>
#include <QDialog>
#include <QRect>
#include <QStringList>

#include <vector>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTimer;
class QWidget;

namespace corvane {

class TDataSet;
class TDataSource;
class THVDataModule;
class TqnCheckListBox;

// Ticks several rows of a dataset: column 0 is a check box, the key column names the row.
class TfrmChoicePicker : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmChoicePicker(QWidget *parent = nullptr);
    ~TfrmChoicePicker() override;

    // Shows the dataset with the rows named in selected (";"-separated) ticked; on OK selected
    // becomes the ticked rows' key texts joined by ";". True for OK.
    static bool ShowMySelf(const QString &title, TDataSet *dataSet, int keyColumn,
                           QString &selected);

    QPushButton *tbxSave() const { return m_save; }
    QPushButton *tbxCancel() const { return m_cancel; }
    QListWidget *lbChoices() const { return m_list; }
    QTableView *gridChoices() const { return m_grid; }
    void ShowListPage();
    void ShowGridPage();
    void BindDataSet(TDataSet *dataSet);
    void TickRows(const QString &selected, int keyColumn);
    QString TickedRows(int keyColumn) const;

private:
    TDataSource *m_dataSource;
    QStackedWidget *m_pages;
    QListWidget *m_list;
    QTableView *m_grid;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

// A borderless pop-up check list, answered as a bit mask.
class TfrmCheckListDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCheckListDialog(QWidget *parent = nullptr);

    static bool ShowMyself(const QStringList &items, int &checkedItems, const QRect &coords,
                           bool useMinHeight);
    // Tall enough for count items and the button bar.
    int MinimumHeightFor(int count) const;
    TqnCheckListBox *cbList() const { return m_list; }
    QString GetText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TqnCheckListBox *m_list;
    QWidget *m_bar;
};

// A pop-up calendar of one or more months.
class TfrmCalender : public QDialog
{
    Q_OBJECT

public:
    TfrmCalender(QWidget *parent, int months);

    // Shows newDate at pos; on OK a changed date replaces newDate. True for OK.
    static bool ShowMyself(QDate &newDate, const QPoint &pos, int qty);
    static QSize SizeFor(int qty);

    QDate SelectedDate() const { return m_selected; }
    void SetSelectedDate(const QDate &date);
    QCalendarWidget *MonthCalendar(int index) const { return m_months.at(std::size_t(index)); }
    int MonthCount() const { return int(m_months.size()); }
    QPushButton *tbxOk() const { return m_ok; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::vector<QCalendarWidget *> m_months;
    QPushButton *m_ok;
    QDate m_selected;
    bool m_syncing = false;
};

// A plain text viewer and editor: open, save, print and copy.
class TfrmTextEditor : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTextEditor(QWidget *parent = nullptr);

    static void ShowText(const QString &text, const QString &caption = {});
    QPlainTextEdit *TextMemo() const { return m_memo; }
    bool LoadFile(const QString &fileName);
    bool SaveFile(const QString &fileName);

private:
    void fileOpen();
    void fileSave();
    void print();

    QPlainTextEdit *m_memo;
};

// The about box: product, tier and version, and the maker's notice.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    static void ShowAboutBox(const QString &value);
    QLabel *lblFullName() const { return m_fullName; }
    QPlainTextEdit *AboutMemo() const { return m_memo; }
    // The maker's web site, opened from the notice's link.
    static QString MakerSite();

private:
    QLabel *m_fullName;
    QPlainTextEdit *m_memo;
    QTimer *m_timer;
};

// Writes one of a list of datasets to a file in a chosen format, with a choice of fields.
class TfrmExportDSDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmExportDSDialog(QWidget *parent = nullptr);
    ~TfrmExportDSDialog() override;

    // Names may be empty: the datasets' own names are shown then.
    static void ExportDataSetsDialog(const std::vector<TDataSet *> &dataSets,
                                     const QStringList &names);
    void AddDataSet(TDataSet *dataSet, const QString &name);

    QComboBox *DataSetNames() const { return m_dataSets; }
    QComboBox *ExportMethods() const { return m_methods; }
    QLineEdit *ExportFileName() const { return m_fileName; }
    TqnCheckListBox *ExportFields() const { return m_fields; }
    // Runs the export; reports the outcome to the user. True when the file was written.
    bool Export();
    // Chooses the file through the file chooser, which asks before replacing a file.
    void BrowseFileName();

private:
    void methodChanged();
    void dataSetChanged();
    TDataSet *currentDataSet() const;

    std::vector<TDataSet *> m_list;
    QComboBox *m_dataSets;
    QComboBox *m_methods;
    QLineEdit *m_fileName;
    TqnCheckListBox *m_fields;
    std::vector<int> m_fieldIndexes; // dataset field index of each listed field
    QString m_replaceConfirmed;      // the file the user agreed to replace
};

// The store's own details: approval number, business number, contact and both addresses.
// The caller positions the stores dataset on the store; the dialog edits it through the data
// module's save rules.
class TfrmStoreDialog : public THVAdvancedDBForm
{
    Q_OBJECT

public:
    TfrmStoreDialog(QWidget *parent, THVDataModule *dataModule, TDataSet *stores);

    static bool ShowMySelf(THVDataModule *dataModule, TDataSet *stores, const QString &storeID);
    QLabel *StoreCode() const { return m_storeId; }
    QLabel *StoreName() const { return m_storeName; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_storeId;
    QLabel *m_storeName;
};

} // namespace corvane
