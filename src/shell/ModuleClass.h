#pragma once

#include "reportengine/ReportManagerLink.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QStackedWidget;

namespace corvane {

class TLookupManager;

// A main form of a module with its child forms. The family owns them all.
class TModuleFormFamily
{
public:
    // An empty name takes the form's caption; a name given becomes the form's caption.
    TModuleFormFamily(QWidget *parentForm, const QString &parentName);
    ~TModuleFormFamily();
    TModuleFormFamily(const TModuleFormFamily &) = delete;
    TModuleFormFamily &operator=(const TModuleFormFamily &) = delete;

    QWidget *ParentForm() const { return m_parentForm; }
    QString ParentName() const { return m_parentName; }
    // The control that takes the focus whenever the form is brought forward.
    QWidget *ActiveControl() const { return m_activeControl; }
    int ChildCount() const { return int(m_children.size()); }
    int AddChild(QWidget *childForm);
    QWidget *GetChild(int index) const;

private:
    QString m_parentName;
    QWidget *m_parentForm;
    std::vector<QWidget *> m_children;
    QPointer<QWidget> m_activeControl;
};

// A page of workstation settings that a module adds to the system options dialog. The dialog
// makes one each time it opens, shows it through its "Local Client Settings" command while the
// module's section is chosen, and writes it only when closed with Save.
class TModuleSettingsPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    // Reads the stored settings into the controls.
    virtual void Load() = 0;
    // Writes what the controls hold.
    virtual void Save() = 0;
    // The control that takes the focus when the page is shown.
    virtual QWidget *FocusControl() { return this; }
};

// One line of business: its main forms docked in the main window, the links that bind the
// main window's shortcut controls to the shown form's actions, module-wide settings and the
// report commands. Concrete modules create their forms in their constructor.
class THVModuleClass
{
public:
    // owner: the main window; its named controls are the targets of action links.
    THVModuleClass(QWidget *owner, int moduleID);
    virtual ~THVModuleClass();
    THVModuleClass(const THVModuleClass &) = delete;
    THVModuleClass &operator=(const THVModuleClass &) = delete;

    int ModuleID() const { return m_moduleID; }
    QString ModuleName;
    QString ReportPage;
    QString ModuleTaxCodes;
    QString ModuleRounding;
    int ModuleOptions = 0;
    bool ReportsLoaded = false;
    QWidget *Owner() const { return m_owner; }
    // The owner's control of that name, or null.
    QWidget *OwnerControl(const QString &name) const;
    TLookupManager *LookupManager() const { return m_lookupManager.get(); }

    // Main forms.
    int MainFormCount() const { return int(m_families.size()); }
    void MountMainForms(QStackedWidget *dockHost);
    void DismountMainForms();
    void ShowMainForms();
    QWidget *GetMainForm(int index) const;
    QWidget *GetMainFormByName(const QString &formName) const;
    template<typename Form> Form *GetMainFormByClass() const
    {
        for (const auto &family : m_families)
            if (auto *form = dynamic_cast<Form *>(family->ParentForm()))
                return form;
        return nullptr;
    }
    QWidget *GetMainActiveControl(const QWidget *form) const;
    int ChildFormCount(int parentIndex) const;
    QWidget *GetChildForm(int parentIndex, int childIndex) const;
    // The form's own menu bar (the first among its children), merged into the main window's.
    static QMenuBar *GetMainMenu(const QWidget *form);

    // Actions.
    int ActionCount() const { return int(m_actions.size()); }
    QAction *GetAction(int index) const { return m_actions.at(std::size_t(index)); }
    void AddActionMap(const QString &actionName, QAction *action);
    QAction *MappedAction(const QString &actionName) const;
    void AddActionLink(const QString &controlName, QAction *action);
    int ActionLinkCount() const { return int(m_actionLinks.size()); }
    void ClearActionLinks(bool hideControls);
    // Binds each linked control of the owner to its action; the control keeps its caption.
    virtual void RefreshActions(QWidget *activeForm);
    // Binds the mapped actions to the widgets of the same name under owner.
    virtual void LoadActions(QWidget *owner);
    // Puts the actions at the top of the menu, the last action first.
    void LoadMenuActions(const QList<QAction *> &actions, QMenu *menu);

    // A new page of this module's workstation settings, owned by parent; null when the module
    // has none.
    virtual TModuleSettingsPage *CreateSettingsPage(QWidget *parent);

    // Reports.
    virtual void CreateReportPages() = 0;
    virtual void LoadReportPages() = 0;
    virtual void UnLoadReportPages() {}
    void PrintReport(const QString &reportName, const QString &keyName, const QVariant &keyValue);
    void PreviewReport(const QString &reportName, const QString &keyName, const QVariant &keyValue);
    void EmailReport(const QString &reportName, const QString &keyName, const QVariant &keyValue,
                     const QString &emailAddress);
    void SetParameterValue(const QString &paramName, const QVariant &value);
    void ShowReportManager();
    // A list report of the dataset's rows, previewed or printed.
    void RunTimeReport(TDataSet *dataSet, const QString &title, bool printPreview,
                       bool printLandscape);

protected:
    TModuleFormFamily *AddMainForm(QWidget *parentForm);
    QAction *AddModuleAction(QAction *action);
    void SetLookupManager(std::unique_ptr<TLookupManager> manager);
    void ExecuteReport(TReportExecution action, const QString &reportName,
                       const QString &emailAddress, const QVariant &keyValue,
                       const QString &keyName);
    void HideActionLinkControls();

private:
    QWidget *m_owner;
    int m_moduleID;
    std::vector<std::unique_ptr<TModuleFormFamily>> m_families;
    std::vector<QAction *> m_actions; // owned by the module
    std::vector<std::pair<QString, QAction *>> m_actionMap;
    std::vector<std::pair<QString, QAction *>> m_actionLinks;
    std::unique_ptr<TLookupManager> m_lookupManager;
};

// Binds a control to an action: clicking it triggers the action, and it follows the action's
// enabled and visible state. Buttons keep their own caption and icon. A null action unbinds.
void BindControlToAction(QWidget *control, QAction *action);
QAction *BoundAction(const QWidget *control);

} // namespace corvane
