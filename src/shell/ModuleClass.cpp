/*
 * Implements the module base class and its helpers. It binds main-window controls to module
 * actions, keeps each module's form families and forwards report commands to the report manager. A
 * binding is an ActionBinding child of the control, found by its fixed object name, so binding
 * again replaces the old one, and destroying the control destroys the binding. A module owns its
 * form families, each of which deletes its own forms, and the actions added through
 * AddModuleAction. MountMainForms docks the main forms in a stacked widget, and DismountMainForms
 * takes them out and unparents them. RefreshActions binds the owner's controls named in the action
 * links, while LoadActions binds mapped names found under a given widget.
 */
#include "shell/ModuleClass.h"

#include "forms/Lookups.h"
#include "utils/Exceptions.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QWidget>

namespace corvane {

namespace {

// Every report method goes through here, so each one throws Exception instead of dereferencing
// null when no report manager instance exists.
TReportManagerLink &reportManager()
{
    TReportManagerLink *manager = TReportManagerLink::Instance();
    if (!manager)
        throw Exception(QStringLiteral("Reports are not available: the report manager is not "
                                       "installed"));
    return *manager;
}

// Marks a binding among a control's children. bindingOf looks only at direct children of this
// name, and BindControlToAction deletes the old one first, so a control keeps at most one binding
// made through it.
const char *const kBindingName = "actionBinding";

// Holds the connections of one control's binding; deleting it unbinds.
class ActionBinding : public QObject
{
public:
    // Parented to the control so it dies with it. Its connections use the binding as context
    // object, so deleting the binding disconnects them.
    ActionBinding(QWidget *control, QAction *action)
        : QObject(control)
        , m_action(action)
    {
        setObjectName(QLatin1String(kBindingName));
        // Copies the action's enabled and visible state onto the control. It runs once at the end
        // of the constructor so the control matches before the action's first changed signal.
        auto follow = [control, action] {
            control->setEnabled(action->isEnabled());
            control->setVisible(action->isVisible());
        };
        connect(action, &QAction::changed, this, follow);
        // Only buttons forward clicks to the action; any other widget just mirrors the action's
        // state.
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            connect(button, &QAbstractButton::clicked, this, [action] { action->trigger(); });
        follow();
    }
    QAction *action() const { return m_action; }

private:
    // QPointer, so action() yields null after the action is deleted rather than a dangling
    // pointer.
    QPointer<QAction> m_action;
};

ActionBinding *bindingOf(const QWidget *control)
{
    return control->findChild<ActionBinding *>(QLatin1String(kBindingName),
                                               Qt::FindDirectChildrenOnly);
}

// Moves a control to the top of the layout it sits in.
void moveToTop(QWidget *control)
{
    QWidget *parent = control->parentWidget();
    auto *box = parent ? qobject_cast<QBoxLayout *>(parent->layout()) : nullptr;
    // A control already at index 0 stays put, and one not managed by the box layout (index -1) is
    // left alone. Without a box layout the control is moved to y 0 and keeps its x.
    if (box && box->indexOf(control) > 0) {
        box->removeWidget(control);
        box->insertWidget(0, control);
    } else if (!box) {
        control->move(control->x(), 0);
    }
}

} // namespace

void BindControlToAction(QWidget *control, QAction *action)
{
    // Deleting the old binding first drops its connections, so a rebound control never follows two
    // actions. With no binding this deletes null and does nothing.
    delete bindingOf(control);
    // A null action leaves the control unbound and disabled; its visibility stays as it was.
    if (action)
        new ActionBinding(control, action);
    else
        control->setEnabled(false);
}

QAction *BoundAction(const QWidget *control)
{
    const ActionBinding *binding = bindingOf(control);
    return binding ? binding->action() : nullptr;
}

// --- TModuleFormFamily --------------------------------------------------------------------------

TModuleFormFamily::TModuleFormFamily(QWidget *parentForm, const QString &parentName)
    : m_parentForm(parentForm)
{
    // With an empty name the form's caption is stored. With a name given, the caption is set from
    // it and m_parentName is left empty.
    if (parentName.isEmpty())
        m_parentName = parentForm->windowTitle();
    else
        parentForm->setWindowTitle(parentName);
    // Records the form's focus widget at construction, falling back to its focus proxy. The
    // QPointer turns null if that control is deleted.
    QWidget *active = parentForm->focusWidget();
    m_activeControl = active ? active : parentForm->focusProxy();
}

TModuleFormFamily::~TModuleFormFamily()
{
    // Child forms are deleted before the parent form.
    for (QWidget *child : m_children)
        delete child;
    delete m_parentForm;
}

int TModuleFormFamily::AddChild(QWidget *childForm)
{
    m_children.push_back(childForm);
    // Returns the new child's index: the first child gets 0, the second 1.
    return int(m_children.size()) - 1;
}

QWidget *TModuleFormFamily::GetChild(int index) const
{
    // at() throws std::out_of_range for a bad index; a negative index becomes a huge size_t and
    // throws too.
    return m_children.at(std::size_t(index));
}

// --- THVModuleClass -----------------------------------------------------------------------------

THVModuleClass::THVModuleClass(QWidget *owner, int moduleID)
    : m_owner(owner)
    , m_moduleID(moduleID)
{}

THVModuleClass::~THVModuleClass()
{
    // Clearing the families first deletes every form before the module's own actions are deleted.
    m_families.clear();
    for (QAction *action : m_actions)
        delete action;
}

TModuleSettingsPage *THVModuleClass::CreateSettingsPage(QWidget *)
{
    return nullptr;
}

TModuleFormFamily *THVModuleClass::AddMainForm(QWidget *parentForm)
{
    // The empty name makes the family keep the form's existing caption.
    m_families.push_back(std::make_unique<TModuleFormFamily>(parentForm, QString()));
    return m_families.back().get();
}

QAction *THVModuleClass::AddModuleAction(QAction *action)
{
    // The module takes ownership and deletes the action in its destructor. The same pointer is
    // returned so a subclass can create and register in one expression.
    m_actions.push_back(action);
    return action;
}

void THVModuleClass::SetLookupManager(std::unique_ptr<TLookupManager> manager)
{
    m_lookupManager = std::move(manager);
}

void THVModuleClass::MountMainForms(QStackedWidget *dockHost)
{
    for (const auto &family : m_families) {
        QWidget *form = family->ParentForm();
        // Qt::Widget turns a top-level form into a plain child widget, so it can be embedded as a
        // page of the stacked widget.
        form->setWindowFlags(Qt::Widget);
        dockHost->addWidget(form);
        form->show();
    }
}

void THVModuleClass::DismountMainForms()
{
    for (const auto &family : m_families) {
        QWidget *form = family->ParentForm();
        form->hide();
        if (auto *host = qobject_cast<QStackedWidget *>(form->parentWidget()))
            host->removeWidget(form);
        // Unparenting keeps the form from being deleted along with the stacked widget, since the
        // family owns and deletes it.
        form->setParent(nullptr);
    }
}

void THVModuleClass::ShowMainForms()
{
    for (const auto &family : m_families)
        family->ParentForm()->setVisible(true);
}

QWidget *THVModuleClass::GetMainForm(int index) const
{
    return m_families.at(std::size_t(index))->ParentForm();
}

QWidget *THVModuleClass::GetMainFormByName(const QString &formName) const
{
    // Names compare case-insensitively and the first match wins; the result is null when none
    // matches.
    for (const auto &family : m_families)
        if (family->ParentForm()->objectName().compare(formName, Qt::CaseInsensitive) == 0)
            return family->ParentForm();
    return nullptr;
}

QWidget *THVModuleClass::GetMainActiveControl(const QWidget *form) const
{
    // Yields the control recorded when the family was made, or null for a form that is not one of
    // this module's main forms.
    for (const auto &family : m_families)
        if (family->ParentForm() == form)
            return family->ActiveControl();
    return nullptr;
}

int THVModuleClass::ChildFormCount(int parentIndex) const
{
    return m_families.at(std::size_t(parentIndex))->ChildCount();
}

QWidget *THVModuleClass::GetChildForm(int parentIndex, int childIndex) const
{
    return m_families.at(std::size_t(parentIndex))->GetChild(childIndex);
}

QMenuBar *THVModuleClass::GetMainMenu(const QWidget *form)
{
    // Only direct children are searched, so a menu bar nested deeper is not found.
    const auto menus = form->findChildren<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    return menus.isEmpty() ? nullptr : menus.first();
}

void THVModuleClass::AddActionMap(const QString &actionName, QAction *action)
{
    // Duplicate names are kept. MappedAction returns the first one, matching names
    // case-insensitively.
    m_actionMap.emplace_back(actionName, action);
}

QAction *THVModuleClass::MappedAction(const QString &actionName) const
{
    for (const auto &[name, action] : m_actionMap)
        if (name.compare(actionName, Qt::CaseInsensitive) == 0)
            return action;
    return nullptr;
}

void THVModuleClass::AddActionLink(const QString &controlName, QAction *action)
{
    m_actionLinks.emplace_back(controlName, action);
}

QWidget *THVModuleClass::OwnerControl(const QString &name) const
{
    // findChild searches all descendants of the owner, not just its direct children.
    return m_owner ? m_owner->findChild<QWidget *>(name) : nullptr;
}

void THVModuleClass::HideActionLinkControls()
{
    for (const auto &link : m_actionLinks)
        if (QWidget *control = OwnerControl(link.first))
            control->hide();
}

void THVModuleClass::ClearActionLinks(bool hideControls)
{
    // Once the links are cleared, RefreshActions binds nothing until new links are added.
    if (hideControls)
        HideActionLinkControls();
    m_actionLinks.clear();
}

void THVModuleClass::RefreshActions(QWidget *)
{
    // Last link first: each linked control goes to the top of its panel, so the linked
    // controls end up above the others in the order their links were added.
    for (auto it = m_actionLinks.rbegin(); it != m_actionLinks.rend(); ++it) {
        QWidget *control = OwnerControl(it->first);
        if (!control)
            continue;
        // The control is hidden first; the binding then shows it again only if its action is
        // visible. For links added as A then B, B moves to the top first, then A, leaving A above
        // B.
        control->hide();
        moveToTop(control);
        BindControlToAction(control, it->second);
    }
}

void THVModuleClass::LoadActions(QWidget *owner)
{
    // findChild matches names exactly and searches recursively under owner. Mapped names with no
    // such widget are skipped.
    for (const auto &[name, action] : m_actionMap)
        if (QWidget *control = owner->findChild<QWidget *>(name))
            BindControlToAction(control, action);
}

void THVModuleClass::LoadMenuActions(const QList<QAction *> &actions, QMenu *menu)
{
    for (QAction *action : actions) {
        const QList<QAction *> present = menu->actions();
        // Each action goes before the menu's current first action, so actions a, b, c leave the
        // menu starting c, b, a. On an empty menu, insertAction with null appends.
        menu->insertAction(present.isEmpty() ? nullptr : present.first(), action);
    }
}

void THVModuleClass::ExecuteReport(TReportExecution action, const QString &reportName,
                                   const QString &emailAddress, const QVariant &keyValue,
                                   const QString &keyName)
{
    // The module's ReportPage tells the report manager which module's reports to use.
    reportManager().ExecuteReport(ReportPage, action, reportName, emailAddress, keyValue, keyName);
}

void THVModuleClass::PrintReport(const QString &reportName, const QString &keyName,
                                 const QVariant &keyValue)
{
    ExecuteReport(TReportExecution::execPrint, reportName, QString(), keyValue, keyName);
}

void THVModuleClass::PreviewReport(const QString &reportName, const QString &keyName,
                                   const QVariant &keyValue)
{
    ExecuteReport(TReportExecution::execPreview, reportName, QString(), keyValue, keyName);
}

void THVModuleClass::EmailReport(const QString &reportName, const QString &keyName,
                                 const QVariant &keyValue, const QString &emailAddress)
{
    ExecuteReport(TReportExecution::execEmail, reportName, emailAddress, keyValue, keyName);
}

void THVModuleClass::SetParameterValue(const QString &paramName, const QVariant &value)
{
    reportManager().SetParameterValue(ReportPage, paramName, value);
}

void THVModuleClass::ShowReportManager()
{
    reportManager().ShowMyself(ReportPage, 0);
}

void THVModuleClass::RunTimeReport(TDataSet *dataSet, const QString &title, bool printPreview,
                                   bool printLandscape)
{
    reportManager().RunTimeReport(dataSet, title, printPreview, printLandscape);
}

} // namespace corvane
