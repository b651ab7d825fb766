/*
 * Builds the main window: a navigation panel (module header, a tree of the active module's forms,
 * and a toolbox of module pages with shortcut buttons) beside a stacked widget that shows the
 * active form. Module factories are registered up front and run once when the window first shows.
 * A module is activated when its toolbox page is chosen: it mounts its forms in the stack, the
 * tree is refilled, and the remembered form is chosen. Choosing a top-level form shows it, merges
 * its menu bar into the window's, and saves the choice. Page, form and theme choices are kept in
 * TRuntimeData.
 */
#include "shell/MainWindow.h"

#include "appearance/ExceptionDialog.h"
#include "appearance/Themes.h"
#include "data/MainDataModule.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "forms/CommonDialogs.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "shell/ModuleClass.h"
#include "shell/SettingsForm.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The one live main window: set by the constructor and cleared by the destructor; Instance returns
// it, or null outside that span.
TfrmMainLite *g_mainWindow = nullptr;
// The moduleId stored on the dispensing toolbox page; navPageChanged reads it back to activate
// that module.
constexpr int kDispenseModule = 2;
// Item data role that holds the form a tree node stands for, as a QObject pointer.
constexpr int kFormRole = Qt::UserRole;

std::vector<std::pair<int, TfrmMainLite::ModuleFactory>> &moduleFactories()
{
    // A function-local static, so registration works at any point, even before the window exists;
    // modules are created in the order of first registration.
    static std::vector<std::pair<int, TfrmMainLite::ModuleFactory>> factories;
    return factories;
}

int groupIndex(const QAction *menu)
{
    // A menu without the property counts as group 0.
    return menu->property("groupIndex").toInt();
}

void setGroupIndex(QMenu *menu, int group)
{
    menu->menuAction()->setProperty("groupIndex", group);
}

QLabel *header(const QString &text, const QString &role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", role);
    return label;
}

} // namespace

void MergeMenus(QMenuBar *target, const QList<QAction *> &ownMenus, const QMenuBar *formMenu)
{
    QList<QAction *> merged;
    QList<int> formGroups;
    if (formMenu)
        for (QAction *menu : formMenu->actions())
            formGroups.append(groupIndex(menu));
    // Own menus that share a group with any form menu are dropped, so a form that offers a
    // group-99 menu replaces both Tools and Help.
    for (QAction *menu : ownMenus)
        if (!formGroups.contains(groupIndex(menu)))
            merged.append(menu);
    if (formMenu) {
        for (QAction *menu : formMenu->actions()) {
            // After the last menu of the same or a lower group.
            qsizetype at = 0;
            // Example: own menus File (0), Tools (99) and Help (99) with one form menu in group 1:
            // the scan passes File and stops at Tools (99 > 1), giving File, the form menu, Tools,
            // Help.
            while (at < merged.size() && groupIndex(merged.at(at)) <= groupIndex(menu))
                ++at;
            merged.insert(at, menu);
        }
    }
    // The bar is rebuilt from scratch, so a later call with another form's menu bar leaves none of
    // the previous form's menus.
    target->clear();
    for (QAction *menu : merged)
        target->addAction(menu);
}

void TfrmMainLite::RegisterModule(int moduleID, ModuleFactory factory)
{
    auto &factories = moduleFactories();
    // A second registration for the same ID replaces the factory in place; it keeps its first
    // position and no second module is created.
    for (auto &entry : factories)
        if (entry.first == moduleID) {
            entry.second = std::move(factory);
            return;
        }
    factories.emplace_back(moduleID, std::move(factory));
}

TfrmMainLite::TfrmMainLite(TRuntimeData *runtime, QWidget *parent)
    : QMainWindow(parent)
    , m_runtime(runtime)
{
    g_mainWindow = this;
    setObjectName(QStringLiteral("frmMainLite"));
    setWindowTitle(QStringLiteral("Corvane LITE"));
    // The window deletes itself when closed, so its destructor runs at that point.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("splitMain"));
    splitter->addWidget(buildNavigation());

    auto *pageBase = new QWidget(splitter);
    pageBase->setObjectName(QStringLiteral("pnlPageBase"));
    auto *pageLayout = new QVBoxLayout(pageBase);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_panelHeader = header(QString(), QStringLiteral("header"), pageBase);
    m_panelHeader->setObjectName(QStringLiteral("PanelHeader"));
    m_pcMain = new QStackedWidget(pageBase);
    m_pcMain->setObjectName(QStringLiteral("pcMain"));
    pageLayout->addWidget(m_panelHeader);
    pageLayout->addWidget(m_pcMain, 1);
    splitter->addWidget(pageBase);
    splitter->setStretchFactor(1, 1);
    // Initial widths are 240 pixels for navigation and 1000 for the pages; the stretch factor lets
    // only the page side grow with the window.
    splitter->setSizes({240, 1000});
    setCentralWidget(splitter);
    // Built after the panels; buildMenus ends by recording the bar's menus as the window's own,
    // the list MergeMenus restores from.
    buildMenus();
}

TfrmMainLite::~TfrmMainLite()
{
    // The modules free their forms before the window frees what is left of its children.
    m_activeModule = nullptr;
    // m_activeModule is nulled first, so no pointer to a freed module remains while the list is
    // cleared.
    m_modules.clear();
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

TfrmMainLite *TfrmMainLite::Instance()
{
    return g_mainWindow;
}

QMenuBar *TfrmMainLite::MirrowMenu() const
{
    return menuBar();
}

QWidget *TfrmMainLite::buildNavigation()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlNavPanel"));
    panel->setMinimumWidth(200);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_moduleHeader = header(QStringLiteral("Dispense"), QStringLiteral("header"), panel);
    m_moduleHeader->setObjectName(QStringLiteral("phModuleHeader"));
    layout->addWidget(m_moduleHeader);
    layout->addWidget(header(QStringLiteral("Data Switch"), QStringLiteral("divider"), panel));

    m_formsTree = new QTreeWidget(panel);
    m_formsTree->setObjectName(QStringLiteral("ModuleFormsTree"));
    m_formsTree->setHeaderHidden(true);
    m_formsTree->setRootIsDecorated(false);
    m_formsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_formsTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_formsTree->setMaximumHeight(160);
    // m_loadingTree silences this handler while loadModuleForms clears and refills the tree; a
    // null item, as when the tree empties, is ignored.
    connect(m_formsTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!m_loadingTree && item)
            formsTreeChange(item);
    });
    layout->addWidget(m_formsTree);

    m_navPanel = new QToolBox(panel);
    m_navPanel->setObjectName(QStringLiteral("NavPanel"));
    auto *dispense = new QWidget(m_navPanel);
    dispense->setObjectName(QStringLiteral("nppDispense"));
    dispense->setProperty("moduleId", kDispenseModule);
    auto *buttons = new QVBoxLayout(dispense);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    buttons->addWidget(header(QStringLiteral("Shortcuts"), QStringLiteral("divider"), dispense));
    // The buttons sit on a panel of their own: linked buttons move to its top.
    auto *panel1 = new QWidget(dispense);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *shortcutsLayout = new QVBoxLayout(panel1);
    shortcutsLayout->setContentsMargins(0, 0, 0, 0);
    shortcutsLayout->setSpacing(1);
    buttons->addWidget(panel1);
    struct Shortcut
    {
        const char *name;
        const char *caption;
        bool visible;
    };
    // The buttons' targets (the patient list's actions, the script and product windows) are
    // bound when the dispensing module arrives; until then they are shown disabled.
    const Shortcut shortcuts[] = {{"tbDispenseViewRx", "Browse All Scripts - F4", true},
                                  {"tbDispenseAddRx", "Dispense Script - F5", true},
                                  {"tbDispenseFindScript", "Find Script No", true},
                                  {"tbDispenseViewDrugs", "Browse Drugs", true},
                                  {"tbDispenseViewDoctors", "Browse Doctors", false},
                                  {"tbDispenseViewWards", "Browse Wards", false},
                                  {"tbDispenseViewVendors", "Browse Vendors", false}};
    for (const Shortcut &shortcut : shortcuts) {
        auto *button = new QPushButton(QLatin1String(shortcut.caption), panel1);
        button->setObjectName(QLatin1String(shortcut.name));
        button->setProperty("role", QStringLiteral("shortcut"));
        button->setFlat(true);
        // Hidden buttons are still created, so ShortcutButton can find them by object name.
        button->setVisible(shortcut.visible);
        button->setEnabled(false);
        shortcutsLayout->addWidget(button);
    }
    buttons->addStretch(1);
    m_navPanel->addItem(dispense, QStringLiteral("Dispense"));
    layout->addWidget(m_navPanel, 1);
    // Connected after the page is added, so adding it activates nothing; loadModules calls
    // navPageChanged itself.
    connect(m_navPanel, &QToolBox::currentChanged, this, &TfrmMainLite::navPageChanged);
    return panel;
}

void TfrmMainLite::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // Group indices order the menus in MergeMenus: File (0) stays first, while Tools and Help (99)
    // go after any form menu of a lower group.
    setGroupIndex(file, 0);
    QAction *exit = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("actExit"));

    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    setGroupIndex(tools, 99);
    QAction *generics = tools->addAction(QStringLiteral("Generics Manager"));
    generics->setObjectName(QStringLiteral("actGenericsManager"));
    generics->setEnabled(false);
    tools->addSeparator();
    // The settings dialog asks each module for its own settings page through this callback; an
    // unknown module ID yields no page.
    QAction *options = tools->addAction(QStringLiteral("System &Options"), this, [this] {
        TfrmSettingsNEW::ShowMySelf(
            this, m_runtime->ActiveRole(), [this](int moduleID, QWidget *parent) {
                THVModuleClass *module = Module(moduleID);
                return module ? module->CreateSettingsPage(parent) : nullptr;
            });
    });
    options->setObjectName(QStringLiteral("actSystemOptions"));
    // Filled with the looks once the theme manager is there.
    m_lookMenu = tools->addMenu(QStringLiteral("&Look"));
    m_lookMenu->setObjectName(QStringLiteral("mnuLook"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    setGroupIndex(help, 99);
    QAction *contents =
        help->addAction(QStringLiteral("Contents"), this, &TfrmMainLite::helpContents);
    contents->setObjectName(QStringLiteral("actHelpContents"));
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    QAction *index = help->addAction(QStringLiteral("Index"));
    index->setObjectName(QStringLiteral("actHelpIndex"));
    index->setEnabled(false);
    help->addSeparator();
    QAction *update = help->addAction(QStringLiteral("Check For Updates"));
    update->setObjectName(QStringLiteral("actUpdateCheck"));
    update->setVisible(false);
    QAction *about = help->addAction(QStringLiteral("&About Halvern"), this, [] {
        TfrmAbout::ShowAboutBox(QStringLiteral("Corvane Suite"));
    });
    about->setObjectName(QStringLiteral("actAbout"));
    // Taken after the last menu is added; MergeMenus rebuilds the bar from this list each time a
    // form is chosen.
    m_ownMenus = menuBar()->actions();
}

QPushButton *TfrmMainLite::ShortcutButton(const QString &name) const
{
    // Searches all descendants by object name; returns null when no button has that name.
    return findChild<QPushButton *>(name);
}

QString TfrmMainLite::CaptionText() const
{
    // Example: pharmacy "Main St" and page header "Scripts" give "Main St - Scripts - ", then the
    // title, the database name in upper case, the store and the role. Either leading part is left
    // out when it is empty.
    QString front;
    if (!m_pharmacyName.isEmpty())
        front = m_pharmacyName + QStringLiteral(" - ");
    if (!m_panelHeader->text().isEmpty())
        front += m_panelHeader->text() + QStringLiteral(" - ");
    return front + platform::applicationTitle() + QStringLiteral(" / Database: ") +
           m_runtime->DatabaseName.toUpper() + QStringLiteral(" / Store: ") +
           m_runtime->DefaultStoreCode() + QStringLiteral(" / Role: ") + m_runtime->ActiveRole();
}

void TfrmMainLite::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs once per window: later shows, such as after a restore, skip the loading.
    if (m_shown)
        return;
    m_shown = true;
    readPharmacyName();
    setWindowTitle(CaptionText());
    try {
        loadModules();
    } catch (...) {
        TExceptionDialogMail::ExceptionHandler(std::current_exception());
        // A failed module load is reported and the program quits; the quit is queued, so it runs
        // from the event loop after this show returns.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    // Without a theme manager the Look menu stays empty.
    if (TdmThemeManager *themes = TdmThemeManager::Instance()) {
        themes->LoadThemes(m_runtime->DesktopTheme());
        themes->FillThemeMenu(m_lookMenu,
                              [this](const QString &look) { m_runtime->SetDesktopTheme(look); });
    }
}

void TfrmMainLite::readPharmacyName()
{
    TAppContext *context = ScreenContext();
    // Without a context or a connection the name stays empty and the caption goes without it.
    if (!context || !context->Connection())
        return;
    try {
        TZQuery query(context->Connection());
        query.SetSQL(QStringLiteral("select STORENAME from STORES where STORE_ID = :STORE_ID"));
        query.ParamByName(QStringLiteral("STORE_ID")).SetValue(m_runtime->DefaultStoreCode());
        query.Open();
        // Only a found row sets the name; when no store matches, the name is left as it was.
        if (!query.Eof())
            m_pharmacyName = query.Fields(0).AsString().trimmed();
    } catch (const std::exception &) {
        // The caption then goes without the name; the screens say what is wrong with the file.
    }
}

void TfrmMainLite::loadModules()
{
    // The remembered navigation page, or the first when it no longer exists.
    int page = 0;
    try {
        // Option 1 is the toolbox page index saved by navPageChanged; an unconvertible value
        // leaves page 0.
        page = m_runtime->GetDesktopOption(1);
    } catch (const EConvertError &) {
    }
    {
        // Blocks currentChanged while modules are created and the page is set, so the module is
        // activated only once, below.
        const QSignalBlocker quiet(m_navPanel);
        // Modules already created are skipped, so calling this again makes no duplicates.
        for (const auto &[id, factory] : moduleFactories())
            if (!Module(id))
                m_modules.emplace_back(id, factory(this));
        // Checked after the factories have run, against the pages the toolbox now holds.
        if (page < 0 || page >= m_navPanel->count())
            page = 0;
        m_navPanel->setCurrentIndex(page);
    }
    // Choosing a page activates its module even when the page was already current.
    navPageChanged(page);
}

THVModuleClass *TfrmMainLite::Module(int moduleID) const
{
    for (const auto &[id, module] : m_modules)
        if (id == moduleID)
            return module.get();
    return nullptr;
}

void TfrmMainLite::ActivateModule(int moduleID)
{
    THVModuleClass *module = Module(moduleID);
    // The previous module unloads its report pages and dismounts its forms before the new one
    // mounts, so the two are never mounted together.
    if (m_activeModule) {
        m_activeModule->UnLoadReportPages();
        m_activeModule->DismountMainForms();
    }
    // An unregistered ID leaves no active module: the forms tree empties and the context gets
    // default settings.
    m_activeModule = module;
    if (module) {
        module->MountMainForms(m_pcMain);
        module->LoadReportPages();
    }
    // What the active module prices and rounds with reaches the data modules through the
    // context.
    if (TAppContext *context = ScreenContext())
        context->Module = module ? TModuleSettings{module->ModuleTaxCodes, module->ModuleRounding,
                                                   module->ModuleOptions}
                                 : TModuleSettings();
    loadModuleForms(moduleID);
}

void TfrmMainLite::loadModuleForms(int moduleID)
{
    m_loadingTree = true;
    m_formsTree->clear();
    // Lists each main form followed by its child forms; the remembered index counts in this order.
    QList<QTreeWidgetItem *> inOrder;
    if (m_activeModule) {
        for (int i = 0; i < m_activeModule->MainFormCount(); ++i) {
            QWidget *form = m_activeModule->GetMainForm(i);
            auto *node = new QTreeWidgetItem(m_formsTree, {form->windowTitle()});
            node->setData(0, kFormRole, QVariant::fromValue<QObject *>(form));
            inOrder.append(node);
            for (int c = 0; c < m_activeModule->ChildFormCount(i); ++c) {
                QWidget *child = m_activeModule->GetChildForm(i, c);
                auto *leaf = new QTreeWidgetItem(node, {child->windowTitle()});
                leaf->setData(0, kFormRole, QVariant::fromValue<QObject *>(child));
                inOrder.append(leaf);
            }
        }
    }
    m_formsTree->expandAll();
    m_loadingTree = false;
    if (inOrder.isEmpty())
        return;
    // GetActiveModuleForm may throw EConvertError on a bad stored value; in that case, and for an
    // index out of range, the first main form is chosen.
    int remembered = -1;
    try {
        remembered = m_runtime->GetActiveModuleForm(moduleID);
    } catch (const EConvertError &) {
    }
    QTreeWidgetItem *chosen =
        remembered >= 0 && remembered < inOrder.size() ? inOrder.at(remembered) : inOrder.first();
    // Clearing the current item first makes setCurrentItem emit currentItemChanged even when
    // chosen was already current, so formsTreeChange runs.
    m_formsTree->setCurrentItem(nullptr);
    m_formsTree->setCurrentItem(chosen);
}

void TfrmMainLite::formsTreeChange(QTreeWidgetItem *item)
{
    if (item->parent() || !m_activeModule)
        return; // a child form's node changes nothing
    auto *form = qobject_cast<QWidget *>(item->data(0, kFormRole).value<QObject *>());
    if (!form)
        return;
    m_pcMain->setCurrentWidget(form);
    m_panelHeader->setText(item->text(0));
    // Before the first show, showEvent sets the caption instead.
    if (m_shown)
        setWindowTitle(CaptionText());
    QMenuBar *formMenu = THVModuleClass::GetMainMenu(form);
    if (formMenu)
        formMenu->hide(); // its menus show in the window's menu bar instead
    MergeMenus(menuBar(), m_ownMenus, formMenu);
    m_activeModule->RefreshActions(form);
    // Stores the form's top-level position under the active module's ID.
    m_runtime->SetActiveModuleForm(m_activeModule->ModuleID(),
                                   m_formsTree->indexOfTopLevelItem(item));
    // Queued, so focus moves after the form switch and the pending events are processed;
    // focusActiveForm re-reads the current item when it runs.
    QMetaObject::invokeMethod(this, &TfrmMainLite::focusActiveForm, Qt::QueuedConnection);
}

void TfrmMainLite::focusActiveForm()
{
    QTreeWidgetItem *item = m_formsTree->currentItem();
    if (!item || !m_activeModule)
        return;
    auto *form = qobject_cast<QWidget *>(item->data(0, kFormRole).value<QObject *>());
    QWidget *control = form ? m_activeModule->GetMainActiveControl(form) : nullptr;
    // Only an enabled, visible control takes the focus; otherwise the focus stays where it is.
    if (control && control->isEnabled() && control->isVisible())
        control->setFocus();
}

void TfrmMainLite::navPageChanged(int index)
{
    // QToolBox reports -1 when it has no current page.
    if (index < 0)
        return;
    const int moduleID = m_navPanel->widget(index)->property("moduleId").toInt();
    ActivateModule(moduleID);
    m_moduleHeader->setText(m_navPanel->itemText(index));
    // Option 1 holds the page index that loadModules reads back; option 0 holds the module ID.
    m_runtime->SetDesktopOption(1, index);
    m_runtime->SetDesktopOption(0, moduleID);
}

void TfrmMainLite::helpContents()
{
    // The user guide is a web page installed beside the program, shown in the desktop's
    // browser.
    const QString file = m_runtime->ProgramFolder() + QStringLiteral("Corvane.html");
    // A missing guide and a missing browser each get their own warning; nothing is thrown.
    if (!QFileInfo::exists(file)) {
        dialogs::Warning(QStringLiteral("The user guide was not found at:\n%1\n\nReinstall the "
                                        "program to restore it.")
                             .arg(file));
        return;
    }
    if (!platform::OpenDocument(file))
        dialogs::Warning(
            QStringLiteral("No web browser is set up to show the user guide:\n%1").arg(file));
}

void TfrmMainLite::closeEvent(QCloseEvent *event)
{
    try {
        // A failure to save is shown, but the window still closes.
        m_runtime->SaveActiveState();
    } catch (const Exception &error) {
        dialogs::Error(error.message());
    }
    // Accepted in every case; with WA_DeleteOnClose set, the window is then deleted.
    event->accept();
}

} // namespace corvane
