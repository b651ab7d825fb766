/*
 * Provides the modal dialog bases that the program's forms derive from, plus a hook that lets
 * tests run dialogs without a window. THVBaseForm builds a client area above a bar holding the
 * status label and the Apply, Save and Cancel buttons, and snapshots its input controls on the
 * first Show so that a later Cancel or Escape can tell whether anything changed. THVBaseDBForm
 * adds one dataset and compares the record's values as well. THVAdvancedDBForm sends every close
 * through done and CloseQuery, which save, ask or drop through the data module. THVPagedDBForm
 * fills the client area with a section tree that picks pages.
 */
#include "forms/BaseForms.h"

#include "data/DataModule.h"
#include "data/DataSource.h"
#include "platform/Dialogs.h"
#include "security/Permissions.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane {

namespace {
// When set, ExecModal calls this instead of QDialog::exec; an empty function means the real modal
// loop.
std::function<int(QDialog &)> g_modalRunner;
} // namespace

int ExecModal(QDialog &dialog)
{
    if (g_modalRunner)
        return g_modalRunner(dialog);
    return dialog.exec();
}

// Passing an empty function restores the real modal loop for later ExecModal calls.
void SetModalRunnerForTesting(std::function<int(QDialog &)> runner)
{
    g_modalRunner = std::move(runner);
}

namespace {

QPushButton *barButton(const QString &caption, int width, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setMinimumWidth(width);
    // Without this, a focused bar button would become the default and take the Enter key.
    button->setAutoDefault(false);
    return button;
}

} // namespace

bool ConfirmLoseChanges()
{
    // The dialog's answer is passed through unchanged; callers read true as permission to throw
    // the input away.
    return dialogs::ConfirmWarning(QStringLiteral("Close without saving? What you typed or chose "
                                                  "in this window will be lost."),
                                   QStringLiteral("Unsaved Changes"));
}

// The list is compared element by element, so the widgets must come out in the same order each
// time; the walk over an unchanged widget tree gives that order. Each entry is prefixed with its
// kind, so that, for example, a line edit's text cannot match a combo's entry.
QStringList TInputSnapshot::read(const QWidget &window)
{
    QStringList values;
    const QList<QWidget *> widgets = window.findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Widgets parented to the dialog but shown as separate top-level windows belong to those
        // windows, not to this one.
        if (widget->window() != &window)
            continue; // a window of its own (a message, a picker)
        const QWidget *parent = widget->parentWidget();
        if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            // The text of a spin box or an editable combo is read from the box itself.
            if (!qobject_cast<const QAbstractSpinBox *>(parent) &&
                !qobject_cast<const QComboBox *>(parent))
                values << QStringLiteral("L:") + line->text();
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            values << QStringLiteral("P:") + plain->toPlainText();
        } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
            values << QStringLiteral("T:") + rich->toPlainText();
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
            values << QStringLiteral("S:") + spin->text();
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // Both the index and the text are kept, so a change of choice is seen even when two
            // entries share a caption, and typing in an editable combo is seen too.
            values << QStringLiteral("C:%1:").arg(combo->currentIndex()) + combo->currentText();
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // Plain push buttons hold no state, so only checkable ones are recorded.
            if (button->isCheckable())
                values << QStringLiteral("B:%1").arg(button->isChecked());
        } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
            // Only items that carry the user-checkable flag add a digit; the other rows contribute
            // nothing.
            QString checks = QStringLiteral("W:");
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->flags() & Qt::ItemIsUserCheckable)
                    checks += QString::number(int(list->item(row)->checkState()));
            values << checks;
        }
    }
    return values;
}

void TInputSnapshot::Take(const QWidget &window)
{
    m_values = read(window);
    m_taken = true;
}

bool TInputSnapshot::Differs(const QWidget &window) const
{
    // Before Take has run, nothing counts as changed, whatever the controls hold.
    return m_taken && read(window) != m_values;
}

THVBaseForm::THVBaseForm(QWidget *parent)
    : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Descendants build their own layout on this widget; stretch 1 gives it all spare height and
    // keeps the bar at its own height.
    m_client = new QWidget(this);
    layout->addWidget(m_client, 1);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tbxSaveBar"));
    bar->setMinimumHeight(42);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(5, 5, 5, 5);
    m_status = new QLabel(QStringLiteral("Status"), bar);
    m_status->setObjectName(QStringLiteral("STATUS"));
    QFont bold = m_status->font();
    bold.setBold(true);
    bold.setPointSize(10);
    m_status->setFont(bold);
    m_status->setVisible(false);
    barLayout->addWidget(m_status, 1);
    // The buttons keep their own width at the right, also while the status line is hidden.
    barLayout->addStretch(0);
    // The Apply caption stays empty here; THVAdvancedDBForm sets its text.
    m_apply = barButton(QString(), 100, bar);
    m_apply->setObjectName(QStringLiteral("tbxApply"));
    m_save = barButton(QStringLiteral("Save"), 84, bar);
    m_save->setObjectName(QStringLiteral("tbxSave"));
    // Not the default button: Enter saves only in the dialogs that say so.
    m_cancel = barButton(QStringLiteral("Cancel"), 84, bar);
    m_cancel->setObjectName(QStringLiteral("tbxCancel"));
    barLayout->addWidget(m_apply);
    barLayout->addWidget(m_save);
    barLayout->addWidget(m_cancel);
    layout->addWidget(bar);
    // Cancel goes through reject, so the change check in reject also runs for the button, not only
    // for Escape.
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

THVBaseForm::~THVBaseForm() = default;

void THVBaseForm::keyPressEvent(QKeyEvent *event)
{
    // The ignored event skips QDialog's own Escape handling, which would otherwise call reject.
    if (event->key() == Qt::Key_Escape && m_disableEscape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool THVBaseForm::event(QEvent *event)
{
    // The snapshot is taken after the base handling, so the controls already hold what the show
    // filled in. Because Taken stays true, later shows of the same dialog keep the first baseline.
    const bool handled = QDialog::event(event);
    // The show events of every descendant have filled the dialog by now.
    if (event->type() == QEvent::Show && !m_snapshot.Taken())
        MarkUnchanged();
    return handled;
}

void THVBaseForm::MarkUnchanged()
{
    m_snapshot.Take(*this);
}

bool THVBaseForm::HasChanges() const
{
    return m_snapshot.Differs(*this);
}

bool THVBaseForm::MayDiscard()
{
    // When nothing changed, the dialog closes without asking; otherwise the user's answer decides.
    return !HasChanges() || ConfirmLoseChanges();
}

void THVBaseForm::reject()
{
    if (MayDiscard())
        QDialog::reject();
}

THVBaseDBForm::THVBaseDBForm(QWidget *parent)
    : THVBaseForm(parent)
    , m_dataSource(new TDataSource(this))
{}

THVBaseDBForm::~THVBaseDBForm() = default;

void THVBaseDBForm::SetDataSet(TDataSet *dataSet)
{
    m_dataSet = dataSet;
    m_dataSource->SetDataSet(dataSet);
}

// The controls are taken first, then a copy of the current record's values. With no dataset, or an
// inactive one, the stored values become empty.
void THVBaseDBForm::MarkUnchanged()
{
    THVBaseForm::MarkUnchanged();
    const std::vector<QVariant> *values =
        m_dataSet && m_dataSet->Active() ? m_dataSet->ActiveValues() : nullptr;
    m_recordValues = values ? *values : std::vector<QVariant>();
}

bool THVBaseDBForm::HasChanges() const
{
    if (THVBaseForm::HasChanges())
        return true;
    // Record values are compared only once the baseline exists and the dataset is active; a null
    // values pointer also counts as unchanged.
    if (!ChangesTracked() || !m_dataSet || !m_dataSet->Active())
        return false;
    const std::vector<QVariant> *values = m_dataSet->ActiveValues();
    return values && *values != m_recordValues;
}

// dataSet must not be null whenever dataAction is dsEdit or dsInsert, or whenever the dialog may
// end without OK, because it is dereferenced in those cases.
bool THVBaseDBForm::ShowMySelf(THVBaseDBForm &form, TDataSet *dataSet, TDataSetState dataAction)
{
    form.SetDataSet(dataSet);
    if (dataAction == TDataSetState::dsEdit)
        dataSet->Edit();
    else if (dataAction == TDataSetState::dsInsert)
        dataSet->Append();
    const bool ok = ExecModal(form) == QDialog::Accepted;
    // An edit that was not confirmed is not cancelled here; only browse and insert are. Example:
    // dsInsert that ends with Cancel drops the appended record.
    if (!ok && (dataAction == TDataSetState::dsBrowse || dataAction == TDataSetState::dsInsert))
        dataSet->Cancel();
    return ok;
}

THVAdvancedDBForm::THVAdvancedDBForm(QWidget *parent, THVDataModule *dataModule)
    : THVBaseDBForm(parent)
    , m_dataModule(dataModule)
    , m_controlAccessList(std::make_unique<TControlAccessList>())
{
    tbxApply()->setText(QStringLiteral("Apply"));
    // AfterApply runs before MarkUnchanged, so the values re-read from the database become the new
    // baseline, and a later Cancel sees no changes.
    connect(tbxApply(), &QPushButton::clicked, this, [this] {
        if (m_dataModule && m_dataModule->SaveChanges(false)) {
            AfterApply();
            MarkUnchanged();
        }
    });
    UpdateSaveButtons();
}

THVAdvancedDBForm::~THVAdvancedDBForm() = default;

void THVAdvancedDBForm::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    tbxCancel()->setText(readOnly ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    // Leaving read-only mode does not turn AutoEdit back on.
    if (readOnly)
        m_dataSource->AutoEdit = false;
    UpdateSaveButtons();
}

void THVAdvancedDBForm::SetNoSaveForm(bool noSave)
{
    m_noSaveForm = noSave;
    UpdateSaveButtons();
}

void THVAdvancedDBForm::UpdateSaveButtons()
{
    tbxSave()->setVisible(!m_readOnly);
    // Read-only hides both Save and Apply. No-save hides only Apply, so Save still closes the
    // form.
    tbxApply()->setVisible(!m_readOnly && !m_noSaveForm);
}

bool THVAdvancedDBForm::ConfirmSaveOnCancel(bool &canClose, int &modalResult)
{
    // Only a Cancel result is examined; any other result returns whether it is OK, without asking.
    if (modalResult != QDialog::Rejected)
        return modalResult == QDialog::Accepted;
    dialogs::Button answer = dialogs::No;
    // When validation is required and fails, the question is skipped and the answer stays No: the
    // record cannot be saved as it stands.
    if (!m_dataModule->ValidateBeforeSave || m_dataModule->ValidateData(false))
        answer =
            dialogs::ConfirmCancel(QStringLiteral("Save changes to record before continuing?"));
    // Cancel keeps the form open; Yes turns the result into OK so that the caller saves; No leaves
    // canClose true and returns false.
    if (answer == dialogs::Cancel)
        canClose = false;
    else if (answer == dialogs::Yes)
        modalResult = QDialog::Accepted;
    return modalResult == QDialog::Accepted;
}

bool THVAdvancedDBForm::CloseQuery(int &modalResult)
{
    // A read-only form always closes and drops any module changes, whatever the result.
    if (m_readOnly) {
        if (m_dataModule)
            m_dataModule->CancelChanges();
        return true;
    }
    if (m_noSaveForm) {
        if (m_dataSet && m_dataSet->Active()) {
            // A no-save form commits a pending edit or insert on OK and cancels on any other
            // result, then closes in both cases.
            if (modalResult == QDialog::Accepted) {
                if (m_dataSet->State() == TDataSetState::dsEdit ||
                    m_dataSet->State() == TDataSetState::dsInsert)
                    m_dataSet->Post();
            } else {
                m_dataSet->Cancel();
            }
        }
        return true;
    }
    if (!m_dataModule)
        return true;
    // After a Save answer, modalResult has been set to OK, so the save below runs and done closes
    // with Accepted.
    if (modalResult != QDialog::Accepted) {
        switch (AskOnCancel(modalResult)) {
        case TCancelAnswer::Stay:
            return false;
        case TCancelAnswer::Drop:
            m_dataModule->CancelChanges();
            return true;
        case TCancelAnswer::Save:
            break;
        }
    }
    // A failed save keeps the form open.
    return m_dataModule->SaveChanges(false);
}

THVAdvancedDBForm::TCancelAnswer THVAdvancedDBForm::AskOnCancel(int &modalResult)
{
    // Whether anything was typed or chosen is read before the typing is written to its field.
    const bool changed = ChangesTracked() ? HasChanges() : m_dataModule->IsDataModified();
    // The text being typed is written to its field, so that a save or a check takes it.
    QPointer<QWidget> typing = focusWidget();
    if (typing && typing != tbxCancel())
        tbxCancel()->setFocus(Qt::OtherFocusReason);
    const auto stay = [&] {
        if (typing)
            typing->setFocus(Qt::OtherFocusReason);
        return TCancelAnswer::Stay;
    };
    // Nothing to save: the form closes unless something was typed and the user refuses to lose it.
    // Example: a changed filter box that is not bound to data gives changed true and
    // IsDataModified false, so only the lose-changes question appears.
    if (!changed || !m_dataModule->IsDataModified())
        return changed && !ConfirmLoseChanges() ? stay() : TCancelAnswer::Drop;
    // A record that fails validation is never offered to be saved, only to be lost.
    if (m_dataModule->ValidateBeforeSave && !m_dataModule->ValidateData(false))
        return ConfirmLoseChanges() ? TCancelAnswer::Drop : stay();
    bool canClose = true;
    if (ConfirmSaveOnCancel(canClose, modalResult))
        return TCancelAnswer::Save;
    return canClose ? TCancelAnswer::Drop : stay();
}

// Every way of closing ends here, including accept, Save and reject (the base reject lets it
// through because MayDiscard answers true). CloseQuery may turn Cancel into OK before the dialog
// closes.
void THVAdvancedDBForm::done(int result)
{
    int modalResult = result;
    if (CloseQuery(modalResult))
        QDialog::done(modalResult);
}

THVPagedDBForm::THVPagedDBForm(QWidget *parent, THVDataModule *dataModule)
    : THVAdvancedDBForm(parent, dataModule)
{
    // The client area is filled from top to bottom: the toolbar, then a row with the fixed-width
    // section panel at 177 pixels and the page stack taking the remaining width.
    auto *layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolBar = new QToolBar(ClientArea());
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(m_toolBar);
    auto *body = new QHBoxLayout;
    auto *left = new QWidget(ClientArea());
    left->setObjectName(QStringLiteral("pnlLeft"));
    left->setFixedWidth(177);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(5, 5, 5, 5);
    auto *divider = new QLabel(QStringLiteral("Sections"), left);
    divider->setProperty("role", QStringLiteral("divider"));
    leftLayout->addWidget(divider);
    m_pageTree = new QTreeWidget(left);
    m_pageTree->setObjectName(QStringLiteral("PageTree"));
    m_pageTree->setHeaderHidden(true);
    m_pageTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(m_pageTree, 1);
    m_pageControl = new QStackedWidget(ClientArea());
    m_pageControl->setObjectName(QStringLiteral("PageControl"));
    body->addWidget(left);
    body->addWidget(m_pageControl, 1);
    layout->addLayout(body, 1);
    connect(m_pageTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item, QTreeWidgetItem *) { pageTreeChange(item); });
}

QTreeWidgetItem *THVPagedDBForm::AddSection(const QString &caption, QWidget *page,
                                            QTreeWidgetItem *parent)
{
    // Sections without a parent become top-level items of the tree.
    auto *item = parent ? new QTreeWidgetItem(parent, {caption})
                        : new QTreeWidgetItem(m_pageTree, {caption});
    if (page) {
        m_pageControl->addWidget(page);
        // The page is kept in the item as a QObject pointer; a section with no page selects
        // nothing and leaves the current page shown.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject *>(page)));
    }
    // Expanding after each addition keeps every section visible without the user having to open
    // branches.
    m_pageTree->expandAll();
    return item;
}

void THVPagedDBForm::pageTreeChange(QTreeWidgetItem *item)
{
    // A null item arrives when the tree loses its current item, for example while it is being
    // cleared.
    if (!item)
        return;
    if (OnPageChanging && !OnPageChanging())
        return;
    if (auto *page = qobject_cast<QWidget *>(item->data(0, Qt::UserRole).value<QObject *>()))
        m_pageControl->setCurrentWidget(page);
}

} // namespace corvane
