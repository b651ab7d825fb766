/*
 * A patient list window on the search-module form that browses the patients module's browse query,
 * which the window owns through a unique_ptr. The two-argument constructor makes that module from
 * the screen context's main module. Construction sets the columns, searching by surname, the menus
 * and the key filter, in that order. The dispensing commands stay disabled until SetScriptCommands
 * supplies their callbacks. Adding, opening and deleting go through the new-entity wizard, the
 * patient dialog and the module, and RunSearch hands script label codes to the open-label callback
 * instead of searching.
 */
#include "patients/PatientPicker.h"

#include "utils/Gs1.h"

#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/MainDataModule.h"
#include "forms/DBGridModel.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "patients/NewEntityWizard.h"
#include "patients/PatientDialog.h"
#include "patients/Patients.h"
#include "security/Permissions.h"
#include "shell/ModuleClass.h"
#include "shell/SettingsForm.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

namespace corvane {

namespace {

std::unique_ptr<TdmPatients> makePatients()
{
    TdmMain *main = &RequireScreenContext().Main();
    return std::make_unique<TdmPatients>(main);
}

} // namespace

TfrmPatientPicker::TfrmPatientPicker(QWidget *owner, THVModuleClass *moduleOwner)
    : TfrmPatientPicker(owner, moduleOwner, makePatients())
{}

// The base is initialised before the members, so it reads the connector and the browse query from
// patients before the pointer is moved into m_patients.
TfrmPatientPicker::TfrmPatientPicker(QWidget *owner, THVModuleClass *moduleOwner,
                                     std::unique_ptr<TdmPatients> patients)
    : TfrmDBSearchModuleTBX(owner, patients->DataConnector(), &patients->qryPatientsBrowse)
    , m_patients(std::move(patients))
    , m_moduleOwner(moduleOwner)
{
    setObjectName(QStringLiteral("frmPatientPicker"));
    setWindowTitle(QStringLiteral("Patients"));
    setupGrid();
    // The list opens searching by surname, as pharmacists look patients up by name; the key
    // stays the patient's.
    SetupSearchModule(QStringLiteral("PATIENT_ID"), QStringLiteral("PATIENTS_VIEW"),
                      QStringLiteral("SURNAME"),
                      [this] { Action(QStringLiteral("actScripts"))->trigger(); });
    FullNameSearchON = true;
    setupActions();
    SetSearchBarOnTop();
    // Replaces the module's scroll handler with one that does nothing.
    m_patients->AfterPatientScroll = [](TDataSet &) {};
    ListGrid()->installEventFilter(this);
    SetActionStates();
}

TfrmPatientPicker::~TfrmPatientPicker()
{
    // m_patients is destroyed after this body but before the base class, so the base's data source
    // is detached from the browse query first.
    DS_DataSource()->SetDataSet(nullptr);
}

void TfrmPatientPicker::setupGrid()
{
    // The columns are known before the first search.
    TZQuery &list = m_patients->qryPatientsBrowse;
    // Opening and closing the query creates its fields, so visibility and titles can be set before
    // any search.
    list.Open();
    list.Close();
    const struct
    {
        const char *field;
        const char *title;
    } columns[] = {
        // Who the patient is comes first, so a 1366-pixel screen shows it without scrolling.
        {"SURNAME", "Surname"},
        {"FIRSTNAME", "Firstname"},
        {"ALLERGIES", "Allergies"},
        {"PATIENT_ID", nullptr},
        {"ST_ADDRES1", "Address Line 1"},
        {"ST_SUBURB", "Suburb"},
        {"ST_STATE", "State"},
        {"ST_PSTCODE", "Postcode"},
        {"PHONE1", "Phone 1"},
        {"UR_MR_NO", "UR No"},
        {"WARD_ID", nullptr},
        {"ACCOUNT_ID", nullptr},
        {"STORE_ID", nullptr},
        {"ACCOUNTCAT", nullptr}};
    // All fields are hidden, then only those in the table are shown. An entry with a null title is
    // shown but keeps the module's label.
    for (int i = 0; i < list.FieldCount(); ++i)
        list.Fields(i).Visible = false;
    std::vector<std::pair<QString, QString>> titles;
    for (const auto &column : columns) {
        list.FieldByName(QLatin1String(column.field)).Visible = true;
        if (column.title)
            titles.emplace_back(QLatin1String(column.field), QLatin1String(column.title));
    }
    // The list's own titles win over the data module's labels, at every opening.
    auto applyTitles = [titles](TDataSet &data) {
        for (const auto &[field, title] : titles)
            data.FieldByName(field).DisplayLabel = title;
    };
    applyTitles(list);
    // The AfterOpen handler already on the list is kept and runs first; the titles are applied
    // after it, so they win.
    list.AfterOpen = [labels = list.AfterOpen, applyTitles](TDataSet &data) {
        if (labels)
            labels(data);
        applyTitles(data);
    };
    GridModel()->Reset();
    QHeaderView *header = ListGrid()->horizontalHeader();
    // Each listed column is moved to its position in the table, in order, so earlier moves are not
    // disturbed: SURNAME goes to 0, then FIRSTNAME to 1.
    for (int target = 0; target < int(std::size(columns)); ++target) {
        const int logical = GridModel()->ColumnOfField(QLatin1String(columns[target].field));
        header->moveSection(header->visualIndex(logical), target);
    }
}

void TfrmPatientPicker::setupActions()
{
    auto *menu = new QMenu(QStringLiteral("Dis&pense"), this);
    menu->menuAction()->setProperty("groupIndex", 3);
    // Creates an action with tag 1 in the Dispense menu and returns it, so callers can connect it.
    auto add = [this, menu](const char *name, const char *caption, QKeySequence shortcut) {
        auto *action = new QAction(QLatin1String(caption), this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setProperty("tag", 1);
        menu->addAction(action);
        return action;
    };
    // Scripts and new scripts open the dispensing screens, which the dispensing module gives
    // (SetScriptCommands); until then the commands are disabled.
    add("actAddScript", "Add Script", QKeySequence(Qt::Key_F5));
    add("actScripts", "Scripts", QKeySequence(Qt::Key_F4));
    add("actOutsideRepeat", "Outside Repeat", {});
    QMenu *multiDose = menu->addMenu(QStringLiteral("MultiDose"));
    multiDose->menuAction()->setVisible(false);
    menu->addSeparator();
    // The code lists of the system options: warnings feed the dispensing warnings.
    connect(add("actWarnings", "Drug Warnings", {}), &QAction::triggered, this,
            [this] { TfrmSettingsNEW::ShowSupportLists(this, QStringLiteral("W")); });
    connect(add("actSigCodes", "Sig Codes", {}), &QAction::triggered, this,
            [this] { TfrmSettingsNEW::ShowSupportLists(this, QStringLiteral("SC")); });
    if (auto *menus = findChild<QMenuBar *>(QStringLiteral("ModuleMenu")))
        menus->addMenu(menu);
    // The actions are also added to the form itself, so their shortcuts, such as F4 and F5, reach
    // the form.
    addActions(menu->actions());
    for (const char *name : {"actAddScript", "actScripts", "actOutsideRepeat"})
        Action(QLatin1String(name))->setEnabled(false);

    // Printing and previewing make a list report of the patients shown, through the module's
    // report manager; a form without a module has none.
    if (m_moduleOwner) {
        // Print and Preview share one handler that differs only in the preview flag.
        for (const bool preview : {false, true})
            connect(Action(preview ? QStringLiteral("actPreview") : QStringLiteral("actPrint")),
                    &QAction::triggered, this, [this, preview] {
                        m_moduleOwner->RunTimeReport(&m_patients->qryPatientsBrowse,
                                                     QStringLiteral("Patient List"), preview, true);
                    });
        // The module's reports, on its page of the report manager.
        connect(Action(QStringLiteral("actReports")), &QAction::triggered, this,
                [this] { m_moduleOwner->ShowReportManager(); });
    } else {
        for (const char *name : {"actPrint", "actPreview", "actReports"})
            SetUnavailable(QLatin1String(name));
    }
    connect(Action(QStringLiteral("actAdd")), &QAction::triggered, this,
            &TfrmPatientPicker::AddPatient);
    connect(Action(QStringLiteral("actEdit")), &QAction::triggered, this,
            &TfrmPatientPicker::OpenPatient);
    connect(Action(QStringLiteral("actDelete")), &QAction::triggered, this,
            &TfrmPatientPicker::DeletePatient);
}

void TfrmPatientPicker::SetScriptCommands(TScriptCommands commands)
{
    m_openLabel = std::move(commands.OpenLabel);
    // The rights on scripts decide: viewing them lists them, changing them dispenses.
    TDataSet *list = &m_patients->qryPatientsBrowse;
    // The SCRIPTS table rights are turned into permissions. Scripts needs view and the other two
    // need edit, checked per action against the browse list.
    const TPermissions scriptRights = TControlAccessList::DBRightsToPermissions(
        m_patients->DataConnector()->GetNativeTableRights(QStringLiteral("SCRIPTS")));
    const struct
    {
        const char *name;
        std::function<void(const QString &)> run;
        TPermissions right;
    } commandList[] = {{"actScripts", std::move(commands.Scripts), perView},
                       {"actAddScript", std::move(commands.AddScript), perEdit},
                       {"actOutsideRepeat", std::move(commands.OutsideRepeat), perEdit}};
    for (const auto &command : commandList) {
        QAction *action = Action(QLatin1String(command.name));
        // A command without a callback is skipped, so its action stays disabled.
        if (!command.run)
            continue;
        action->setProperty("tag", 0); // enabled while the list has a current patient
        ControlAccessList().AddAction(action, command.right, scriptRights, list);
        connect(action, &QAction::triggered, this, [this, run = command.run] {
            // With no current patient, the callback is not called.
            const QString patient = CurrentPatientID();
            if (!patient.isEmpty())
                run(patient);
        });
    }
    SetActionStates();
    ControlAccessList().SetAccessStates(list);
}

QString TfrmPatientPicker::CurrentPatientID() const
{
    TZQuery &list = m_patients->qryPatientsBrowse;
    // A closed or empty list gives an empty key.
    if (!list.Active() || list.IsEmpty())
        return {};
    return list.FieldByName(QStringLiteral("PATIENT_ID")).AsString();
}

QString TfrmPatientPicker::GetPatientName() const
{
    // Builds "surname, firstname", adding ": ward" when the ward is not null.
    QString name;
    try {
        const TZQuery &list = m_patients->qryPatientsBrowse;
        name = list.FieldByName(QStringLiteral("SURNAME")).AsString();
        name += QStringLiteral(", ") + list.FieldByName(QStringLiteral("FIRSTNAME")).AsString();
        const TField &ward = list.FieldByName(QStringLiteral("WARD_ID"));
        if (!ward.IsNull())
            name += QStringLiteral(": ") + ward.AsString();
    } catch (const std::exception &) {
        // What could be read so far.
    }
    return name;
}

void TfrmPatientPicker::AddPatient()
{
    // An empty account ID is passed. A returned key runs a search on it, so the new patient is
    // shown in the list.
    const QString key = TfrmWizardNewAccEntity::AddPatient(QString());
    if (!key.isEmpty())
        DoQuerySearch(QStringLiteral("PATIENT_ID"), key);
}

void TfrmPatientPicker::OpenPatient()
{
    TZQuery &list = m_patients->qryPatientsBrowse;
    if (!list.Active() || list.IsEmpty())
        return;
    const QString key = list.FieldByName(QStringLiteral("PATIENT_ID")).AsString();
    // The row is refreshed only when the dialog was accepted.
    if (TfrmPatientDialog::ShowMySelf(m_patients.get(), key))
        list.RefreshRecord();
}

void TfrmPatientPicker::DeletePatient()
{
    TZQuery &list = m_patients->qryPatientsBrowse;
    if (!list.Active() || list.IsEmpty())
        return;
    // Only EAbort is caught here; any other exception leaves this method.
    try {
        m_patients->DeleteBrowsedPatient();
    } catch (const EAbort &) {
        // The user said no.
    }
}

void TfrmPatientPicker::RunSearch(const QString &text)
{
    QString store;
    qint64 script = 0;
    // Without an open-label callback, or when the text is not a script label code, the normal
    // search runs. The parsed store and script number are not used here.
    if (!m_openLabel || !ReadScriptLabelCode(text, &store, &script)) {
        TfrmDBSearchModuleTBX::RunSearch(text);
        return;
    }
    m_openLabel(text);
    // Ready for the next scan.
    SearchEdit()->setFocus();
    SearchEdit()->selectAll();
}

bool TfrmPatientPicker::eventFilter(QObject *watched, QEvent *event)
{
    // A digit typed in the list starts a search by patient key (the search form then puts
    // the digit into the search edit).
    if (watched == ListGrid() && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Only a single digit switches the search to the patient key. The event still goes to the
        // base filter, so the key is processed as usual.
        if (text.size() == 1 && text.at(0).isDigit())
            FillSearchCombo(QStringLiteral("PATIENT_ID"));
    }
    return TfrmDBSearchModuleTBX::eventFilter(watched, event);
}

} // namespace corvane
