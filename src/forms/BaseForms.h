#pragma once

#include "data/DataSet.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {

class TControlAccessList;
class TDataSource;
class THVDataModule;

// Runs a dialog modally and answers its result. Tests put a runner in its place that works
// the dialog and answers for the user, so no test waits on a window.
int ExecModal(QDialog &dialog);
void SetModalRunnerForTesting(std::function<int(QDialog &)> runner);

// Base of every modal dialog: the bottom bar with Cancel, Save, Apply and a status caption;
// Escape closes unless disabled.
class THVBaseForm : public QDialog
{
    Q_OBJECT

public:
    explicit THVBaseForm(QWidget *parent = nullptr);
    ~THVBaseForm() override;

    // Creates, runs and frees a form of a class; true when it closed with OK.
    template<typename Form, typename... Args> static bool ShowMySelf(Args &&...args)
    {
        Form form(std::forward<Args>(args)...);
        return ExecModal(form) == QDialog::Accepted;
    }

    bool DisableEscape() const { return m_disableEscape; }
    void SetDisableEscape(bool disable) { m_disableEscape = disable; }

    QPushButton *tbxCancel() const { return m_cancel; }
    QPushButton *tbxSave() const { return m_save; }
    QPushButton *tbxApply() const { return m_apply; }
    QLabel *STATUS() const { return m_status; }
    // The area above the button bar that descendants fill.
    QWidget *ClientArea() const { return m_client; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_client;
    QPushButton *m_cancel;
    QPushButton *m_save;
    QPushButton *m_apply;
    QLabel *m_status;
    bool m_disableEscape = false;
};

// A dialog over one dataset, through a data source.
class THVBaseDBForm : public THVBaseForm
{
    Q_OBJECT

public:
    explicit THVBaseDBForm(QWidget *parent = nullptr);
    ~THVBaseDBForm() override;

    TDataSource *DataSource() const { return m_dataSource; }
    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);

    // Puts the dataset into edit state (dsEdit) or appends a record (dsInsert), runs the
    // dialog, and cancels a browse or insert that was not confirmed. True for OK.
    static bool ShowMySelf(THVBaseDBForm &form, TDataSet *dataSet, TDataSetState dataAction);

protected:
    TDataSource *m_dataSource;
    TDataSet *m_dataSet = nullptr;
};

// A dialog that edits through a data module: read-only and no-save modes, and on close either
// saves, or asks whether to save, or throws the changes away.
class THVAdvancedDBForm : public THVBaseDBForm
{
    Q_OBJECT

public:
    THVAdvancedDBForm(QWidget *parent, THVDataModule *dataModule);
    ~THVAdvancedDBForm() override;

    THVDataModule *DataModule() const { return m_dataModule; }
    TControlAccessList &ControlAccessList() { return *m_controlAccessList; }
    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool IsNoSaveForm() const { return m_noSaveForm; }
    void SetNoSaveForm(bool noSave);

    // The close rules for a modal result; false keeps the form open. The result may change
    // from Cancel to OK when the user chooses to save.
    bool CloseQuery(int &modalResult);

    void done(int result) override;

protected:
    // "Save changes to record before continuing?" (Yes, No, Cancel) when closing with Cancel.
    bool ConfirmSaveOnCancel(bool &canClose, int &modalResult);
    void UpdateSaveButtons();
    // After Apply has saved and the form stays open: descendants re-read what the database
    // made of the record.
    virtual void AfterApply() {}

private:
    THVDataModule *m_dataModule;
    std::unique_ptr<TControlAccessList> m_controlAccessList;
    bool m_readOnly = false;
    bool m_noSaveForm = false;
};

// A dialog with a tree of sections on the left that chooses the page shown on the right.
class THVPagedDBForm : public THVAdvancedDBForm
{
    Q_OBJECT

public:
    THVPagedDBForm(QWidget *parent, THVDataModule *dataModule);

    QTreeWidget *PageTree() const { return m_pageTree; }
    QStackedWidget *PageControl() const { return m_pageControl; }
    QToolBar *ToolBar() const { return m_toolBar; }
    // A section showing a page; the page is added to the page control.
    QTreeWidgetItem *AddSection(const QString &caption, QWidget *page,
                                QTreeWidgetItem *parent = nullptr);
    // Asked before the page changes; false keeps the current page.
    std::function<bool()> OnPageChanging;

private:
    void pageTreeChange(QTreeWidgetItem *item);

    QTreeWidget *m_pageTree;
    QStackedWidget *m_pageControl;
    QToolBar *m_toolBar;
};

} // namespace corvane
