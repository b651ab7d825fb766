#pragma once

#include "data/DataSet.h"

#include <QDialog>

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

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

// What the input controls of a window hold (texts, choices, checks), taken at one moment so
// that a later look can tell whether anything was typed or chosen since. Labels, buttons and
// grids are not inputs; a control named in the ignore list is left out.
class TInputSnapshot
{
public:
    void Take(const QWidget &window);
    bool Differs(const QWidget &window) const;
    bool Taken() const { return m_taken; }

private:
    static QStringList read(const QWidget &window);
    QStringList m_values;
    bool m_taken = false;
};

// "Close without saving? ..." asked before what was typed in a window is lost; true to lose it.
bool ConfirmLoseChanges();

// Base of every modal dialog: the bottom bar with Cancel, Save, Apply and a status caption.
// Escape (unless disabled) and Cancel close a dialog in which nothing was typed or chosen since
// it was shown; otherwise the user is asked before the changes are lost.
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

    // Takes what the dialog shows now as its unchanged state. Done once the dialog is first
    // shown (after the show events of its descendants have filled it); dialogs that save and
    // stay open take it again.
    virtual void MarkUnchanged();
    // True when something was typed or chosen since the dialog was marked unchanged.
    virtual bool HasChanges() const;
    // True once the unchanged state was taken (the dialog was shown).
    bool ChangesTracked() const { return m_snapshot.Taken(); }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    // Asked before a Cancel or Escape closes the dialog: true when nothing was changed or the
    // user agrees to lose the changes. Dialogs that offer to save on closing answer true and
    // ask in their own close rules.
    virtual bool MayDiscard();

private:
    TInputSnapshot m_snapshot;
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

    // The controls, and the record's values, as they are now.
    void MarkUnchanged() override;
    bool HasChanges() const override;

protected:
    TDataSource *m_dataSource;
    TDataSet *m_dataSet = nullptr;

private:
    std::vector<QVariant> m_recordValues;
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
    // The close rules ask.
    bool MayDiscard() override { return true; }
    // "Save changes to record before continuing?" (Yes, No, Cancel) when closing with Cancel.
    bool ConfirmSaveOnCancel(bool &canClose, int &modalResult);
    // What closing with Cancel or Escape does: drop the changes (nothing was changed, or the
    // user agrees to lose them), save them (the user says so; modalResult becomes OK) or keep
    // the dialog open. A record that cannot be saved as it stands is only offered to be lost.
    // The field being typed in is written first, and keeps the focus when the dialog stays.
    enum class TCancelAnswer { Drop, Save, Stay };
    TCancelAnswer AskOnCancel(int &modalResult);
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
