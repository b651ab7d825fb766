#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;
class QToolBox;
class QTreeWidget;
class QPushButton;
class QTreeWidgetItem;

namespace corvane {

class THVModuleClass;
class TRuntimeData;

// Puts a form's menus into a window's menu bar: a menu replaces the window's menus of the
// same group index (the "groupIndex" property of its menu action, 0 when unset), the others
// take their place in group order. ownMenus are the window's own menus, in their order.
void MergeMenus(QMenuBar *target, const QList<QAction *> &ownMenus, const QMenuBar *formMenu);

// The program's one top-level window: a navigation panel on the left (a tree of the active
// module's forms above one page of shortcut buttons per module) and, on the right, the page
// control that holds the module's forms under a header. Closing it saves the workstation's
// state and ends the program.
class TfrmMainLite : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMainLite(TRuntimeData *runtime, QWidget *parent = nullptr);
    ~TfrmMainLite() override;

    static TfrmMainLite *Instance();

    QMenuBar *MirrowMenu() const;
    QTreeWidget *ModuleFormsTree() const { return m_formsTree; }
    QStackedWidget *PcMain() const { return m_pcMain; }
    QToolBox *NavPanel() const { return m_navPanel; }
    QPushButton *ShortcutButton(const QString &name) const;

    // The caption from the run-time state, as set on first show: the pharmacy's name and the
    // screen in front (when known), then the application title, database, store and role.
    QString CaptionText() const;

    // Makes the modules of the navigation pages; each registered kind is made once, when the
    // window is first shown.
    using ModuleFactory = std::function<std::unique_ptr<THVModuleClass>(TfrmMainLite *)>;
    static void RegisterModule(int moduleID, ModuleFactory factory);
    THVModuleClass *ActiveModule() const { return m_activeModule; }
    THVModuleClass *Module(int moduleID) const;
    // Docks the module's forms, lists them in the forms tree and selects the remembered one.
    void ActivateModule(int moduleID);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    QWidget *buildNavigation();
    void helpContents();
    void navPageChanged(int index);
    void loadModules();
    void loadModuleForms(int moduleID);
    void formsTreeChange(QTreeWidgetItem *item);
    void focusActiveForm();
    void readPharmacyName();

    TRuntimeData *m_runtime;
    bool m_shown = false;
    QLabel *m_moduleHeader = nullptr;
    QLabel *m_panelHeader = nullptr;
    QTreeWidget *m_formsTree = nullptr;
    QToolBox *m_navPanel = nullptr;
    QStackedWidget *m_pcMain = nullptr;
    QMenu *m_lookMenu = nullptr;
    QString m_pharmacyName;
    QList<QAction *> m_ownMenus;
    std::vector<std::pair<int, std::unique_ptr<THVModuleClass>>> m_modules;
    THVModuleClass *m_activeModule = nullptr;
    bool m_loadingTree = false;
};

} // namespace corvane
