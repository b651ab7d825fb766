#pragma once

#include "forms/BaseForms.h"
#include "shell/SettingsValues.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QTreeWidgetItem;

namespace corvane {

class TDBEdit;
class TDBGridModel;
class TDataSource;
class TField;
class TModuleSettingsPage;
class TdmMain;
class TdmSettings;
class TqnCheckListBox;

// The system options dialog: the pharmacy's settings of the meta table, its code lists
// (support lists), its store and the workstation settings the modules add. The tree on the left
// chooses a range of settings; the list in the middle names them; the setting chosen there
// decides which editor is shown on the right. Edits are kept in the settings data module until
// Save or Apply writes them.
class TfrmSettingsNEW : public THVPagedDBForm
{
    Q_OBJECT

public:
    // The editor pages, chosen by the current setting's ID.
    enum TEditorPage {
        epNone,
        epOptions,
        epEdits,
        epStringGrid,
        epTextLists,
        epStores,
        epClient,
        epTaxCodes
    };

    // The workstation settings page of a module, made for parent; null when the module has
    // none or is not loaded.
    using TModulePageSource = std::function<TModuleSettingsPage *(int moduleID, QWidget *parent)>;

    // With a list type, opens on that code list with the sections tree hidden. modulePages
    // gives the pages the "Local Client Settings" command shows for the modules' sections.
    TfrmSettingsNEW(QWidget *parent, TdmMain &main, const QString &supportList = {},
                    const TModulePageSource &modulePages = {});
    ~TfrmSettingsNEW() override;

    // The whole dialog, opened on its first section. True when closed with Save.
    static bool ShowMySelf(QWidget *owner, const QString &accessRole,
                           const TModulePageSource &modulePages = {});
    // The code list of one type (the setting whose value is that type).
    static bool ShowSupportLists(QWidget *owner, const QString &listType);

    // Opens the code list of one type to choose a code: Select (or Enter on the list) gives
    // the value of column keyCol of the chosen row. Codes may be added on the way (Apply keeps
    // them). True when a code was chosen.
    static bool SupportListPicker(QWidget *owner, const QString &listType, const QString &keyCol,
                                  QString &selection);
    static bool SupportListPicker(QWidget *owner, const QString &listType, const QString &keyCol,
                                  int &selection);
    // The pick mode of a dialog opened on one code list (see SupportListPicker).
    void EnterSupportListPickMode(const QString &keyCol);
    // The value the pick mode chose, once closed with Select.
    QVariant PickedValue() const { return m_picked; }

    // The page that shows a setting.
    static TEditorPage PageForSetting(int metaID);

    TdmSettings &Settings() const { return *m_settings; }
    // Chooses a section of the tree by its caption; false when there is none.
    bool SelectSection(const QString &caption);
    // Chooses a setting among those the current section lists; false when it is not listed.
    bool SelectSetting(int metaID);
    // The settings the current section lists, by ID, in list order.
    QList<int> ListedSettings() const;
    TEditorPage ActivePage() const { return m_activePage; }
    // What the page says about a stored value it could not read; empty when none.
    QString ProblemText() const;
    QAction *actClientSettings() const { return m_clientSettings; }

    void done(int result) override;
    // Moving between sections fills the editors anew, so what counts is what was written to
    // the settings (the typed password is asked about on its own).
    bool HasChanges() const override;

protected:
    void AfterApply() override;

private:
    void buildPages();
    QWidget *buildOptionsPage();
    QWidget *buildEditsPage();
    QWidget *buildStringGridPage();
    QWidget *buildTextListsPage();
    QWidget *buildStoresPage();
    QWidget *buildClientPage();
    QWidget *buildTaxCodesPage();
    QWidget *buildBackupBox(QWidget *parent);
    void showNewestBackup();
    void restoreBackup();
    void BuildPageTree();
    void sectionChanged(QTreeWidgetItem *item);
    void applySettingsFilter(int low, int high);
    void syncSettingsSelection();
    void settingsListClicked();
    void SelectEditorPage();
    void showPage(TEditorPage page);
    void showProblem(const QString &what, const QString &stored, const QString &reason);

    void loadOptions();
    void loadEdits();
    void loadStringGrid();
    void loadTextLists();
    void gridCellChanged(int row, int column);
    void roundingChanged(bool methodChosen);
    // A new product's default codes: the details of a code, checked against its list.
    void showDefaultCodeDetails(int metaID, const QString &value);
    void defaultCodeTyped(bool leaving);
    void lookupDefaultCode();
    void defaultMarkupTyped(bool leaving);
    void keepTyped();
    void loadTaxCodes();
    // A check list of the bits of the current setting's value.
    void showCheckedBits(TqnCheckListBox &list, const QStringList &items);
    void writeCheckedBits(const TqnCheckListBox &list);
    void addCode();
    void deleteCode();
    void syncCodeSelection();
    void syncDeleteCode();
    void openStores();
    void editStore();
    void showClientPage();
    // The settings page of the module whose section item is; null when it has none.
    TModuleSettingsPage *clientPageOf(const QTreeWidgetItem *item) const;

    void storePassword();

    int currentMetaID() const;
    QString currentName() const;
    TField &settingField(const char *name) const;
    // Writes a value of the current setting into the cached record.
    void writeSetting(const char *fieldName, const QVariant &value);

    TdmMain &m_main;
    std::unique_ptr<TdmSettings> m_settings;
    QString FSupportList;
    bool FSupportListPickMode = false;
    QString m_pickKey;
    QVariant m_picked;
    bool FPageIsChanging = false;
    bool m_loading = false;
    bool m_syncing = false;
    TEditorPage m_activePage = epNone;
    QAction *m_clientSettings = nullptr;

    // Settings list.
    QWidget *m_settingsPanel = nullptr;
    TDataSource *m_settingsSource = nullptr;
    TDBGridModel *m_settingsModel = nullptr;
    QSortFilterProxyModel *m_settingsFilter = nullptr;
    QTableView *m_settingsList = nullptr;
    QStackedWidget *m_editors = nullptr;
    QLabel *m_problem = nullptr;

    // Options.
    TqnCheckListBox *m_options = nullptr;
    QLabel *m_optionsNote = nullptr;

    // Edits: one panel at a time.
    QStackedWidget *m_editPanels = nullptr;
    QLabel *m_editPrompt = nullptr;
    QWidget *m_backupBox = nullptr;
    QLineEdit *m_workstationFolder = nullptr;
    QLabel *m_newestBackup = nullptr;
    QComboBox *m_roundMethod = nullptr;
    QSpinBox *m_roundCents = nullptr;
    QLineEdit *m_text = nullptr;
    QSpinBox *m_port = nullptr;
    QComboBox *m_auth = nullptr;
    QLabel *m_authWarning = nullptr;
    QLineEdit *m_code = nullptr;
    QLabel *m_codeDetails = nullptr;
    QLineEdit *m_percent = nullptr;
    QLabel *m_percentNote = nullptr;
    QComboBox *m_costMethod = nullptr;

    // Default tax codes.
    TqnCheckListBox *m_taxCodes = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_passwordNote = nullptr;
    bool m_passwordTyped = false;
    int m_passwordStored = -1; // unknown, 0 none, 1 one is stored

    // String grids.
    QTableWidget *m_grid = nullptr;
    QLabel *m_gridNote = nullptr;
    QString m_hiddenLimit;

    // Code lists.
    TDataSource *m_codesSource = nullptr;
    TDBGridModel *m_codesModel = nullptr;
    QSortFilterProxyModel *m_codesFilter = nullptr;
    QTableView *m_codes = nullptr;
    TDBEdit *m_identifier = nullptr;
    TDBEdit *m_details = nullptr;
    QLabel *m_identifierLabel = nullptr;
    QPushButton *m_addCode = nullptr;
    QPushButton *m_deleteCode = nullptr;
    QString m_listType;

    // Stores.
    TDataSource *m_storesSource = nullptr;
    TDBGridModel *m_storesModel = nullptr;
    QTableView *m_stores = nullptr;

    // Workstation settings of the modules, by module ID.
    QStackedWidget *m_clientPages = nullptr;
    std::vector<std::pair<int, TModuleSettingsPage *>> m_modulePages;
};

} // namespace corvane
