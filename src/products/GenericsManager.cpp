/*
 * Runs a modal editor over a TdmGenerics data module whose four queries (generics, brands,
 * warnings and ingredients) feed four read-only grids through data sources with AutoEdit off, so
 * rows change only through the command methods. A change of current row in the generics grid goes
 * through MoveToGeneric, which asks about unsaved work before it moves the query's record. The
 * callback set into the module's AfterGenericScroll then runs genericScrolled, which puts the grid
 * back in step and refreshes the brands title, the preferred box and the button states. m_syncing
 * keeps selections made by code from re-entering MoveToGeneric. Changes stay in the module until
 * Save, and both switching generics and closing the dialog ask about them first.
 */
#include "products/GenericsManager.h"

#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "products/Generics.h"
#include "products/ProductSelector.h"

#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/MainDataModule.h"
#include "data/Query.h"
#include "data/RuntimeData.h"
#include "forms/BaseForms.h"
#include "forms/DBGridModel.h"
#include "forms/Lookups.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Gives the main data module of the required screen context; the constructor passes it to the
// generics module and Open reads its runtime store code.
TdmMain &mainModule()
{
    TdmMain *main = &RequireScreenContext().Main();
    return *main;
}

// Auto-default is off so that pressing Enter in the dialog does not press whichever button has or
// last had focus.
QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// The buddy makes the label's & shortcut (Alt+C for "Generi&cs") move focus to the grid the label
// heads.
QLabel *title(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("divider"));
    label->setBuddy(buddy);
    return label;
}

// Callers check this before they read a field, move a record or delete, so a closed or empty query
// leaves a command with nothing to do.
bool hasRow(TDataSet &dataSet)
{
    return dataSet.Active() && !dataSet.IsEmpty();
}

} // namespace

TfrmGenericsManager::TfrmGenericsManager(QWidget *parent)
    : QDialog(parent)
    , m_generics(std::make_unique<TdmGenerics>(&mainModule()))
    , m_genericSource(new TDataSource(this))
    , m_memberSource(new TDataSource(this))
    , m_warningSource(new TDataSource(this))
    , m_ingredientSource(new TDataSource(this))
{
    setObjectName(QStringLiteral("frmGenericsManager"));
    setWindowTitle(QStringLiteral("Generics Manager"));
    resize(1000, 600);
    // Each source is bound to one of the module's queries; the destructor unbinds them again.
    m_genericSource->SetDataSet(&m_generics->qryGenerics);
    m_memberSource->SetDataSet(&m_generics->qryMembers);
    m_warningSource->SetDataSet(&m_generics->qryWarnings);
    m_ingredientSource->SetDataSet(&m_generics->qryIngredients);
    // Only the commands change the lists.
    for (TDataSource *source :
         {m_genericSource, m_memberSource, m_warningSource, m_ingredientSource})
        source->AutoEdit = false;

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);

    // Generics on the left.
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_find = new QLineEdit(left);
    m_find->setObjectName(QStringLiteral("FindEdit"));
    m_find->setPlaceholderText(QStringLiteral("Type the start of a generic name"));
    m_find->setClearButtonEnabled(true);
    auto *findRow = new QHBoxLayout;
    auto *findLabel = new QLabel(QStringLiteral("&Find:"), left);
    findLabel->setBuddy(m_find);
    findRow->addWidget(findLabel);
    findRow->addWidget(m_find, 1);
    leftLayout->addLayout(findRow);
    m_genericsGrid = makeGrid(m_genericSource, "gridGenerics");
    // The name takes the room; the key keeps to its width.
    m_genericsGrid->horizontalHeader()->setStretchLastSection(false);
    m_genericsGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_genericsGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    leftLayout->addWidget(title(QStringLiteral("Generi&cs"), m_genericsGrid, left));
    leftLayout->addWidget(m_genericsGrid, 1);
    auto *genericButtons = new QHBoxLayout;
    QPushButton *add = button(left, "bAddGeneric", QStringLiteral("&New Generic..."));
    m_rename = button(left, "bRenameGeneric", QStringLiteral("Rena&me..."));
    genericButtons->addWidget(add);
    genericButtons->addWidget(m_rename);
    genericButtons->addStretch(1);
    leftLayout->addLayout(genericButtons);

    // Brands and warnings of the generic on the right.
    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_membersGrid = makeGrid(m_memberSource, "gridMembers");
    m_membersTitle = title(QStringLiteral("&Brands"), m_membersGrid, right);
    rightLayout->addWidget(m_membersTitle);
    // Stretch 2 against 1 and 1 gives the brands grid half of any extra height, and the warnings
    // and ingredients grids a quarter each.
    rightLayout->addWidget(m_membersGrid, 2);
    auto *memberButtons = new QHBoxLayout;
    m_addMember = button(right, "bAddMember", QStringLiteral("&Add Brand..."));
    m_removeMember = button(right, "bRemoveMember", QStringLiteral("&Remove Brand"));
    m_preferred = new QCheckBox(QStringLiteral("&Preferred brand"), right);
    m_preferred->setObjectName(QStringLiteral("cbPreferred"));
    memberButtons->addWidget(m_addMember);
    memberButtons->addWidget(m_removeMember);
    memberButtons->addWidget(m_preferred);
    memberButtons->addStretch(1);
    rightLayout->addLayout(memberButtons);
    m_warningsGrid = makeGrid(m_warningSource, "gridWarnings");
    rightLayout->addWidget(title(QStringLiteral("&Warnings"), m_warningsGrid, right));
    rightLayout->addWidget(m_warningsGrid, 1);
    auto *warningButtons = new QHBoxLayout;
    m_addWarning = button(right, "bAddWarning", QStringLiteral("Add Warnin&g..."));
    m_removeWarning = button(right, "bRemoveWarning", QStringLiteral("Remove Warn&ing"));
    warningButtons->addWidget(m_addWarning);
    warningButtons->addWidget(m_removeWarning);
    warningButtons->addStretch(1);
    rightLayout->addLayout(warningButtons);
    // What the allergy check reads: the substances a combination contains, the ATC code.
    m_ingredientsGrid = makeGrid(m_ingredientSource, "gridIngredients");
    rightLayout->addWidget(title(QStringLiteral("I&ngredients"), m_ingredientsGrid, right));
    rightLayout->addWidget(m_ingredientsGrid, 1);
    auto *ingredientButtons = new QHBoxLayout;
    m_addIngredient = button(right, "bAddIngredient", QStringLiteral("Add Ingre&dient..."));
    m_removeIngredient = button(right, "bRemoveIngredient", QStringLiteral("Remove Ingredi&ent"));
    m_editAtc = button(right, "bAtcCode", QStringLiteral("A&TC Code..."));
    m_atc = new QLabel(right);
    m_atc->setObjectName(QStringLiteral("lblAtcCode"));
    ingredientButtons->addWidget(m_addIngredient);
    ingredientButtons->addWidget(m_removeIngredient);
    ingredientButtons->addWidget(m_editAtc);
    ingredientButtons->addWidget(m_atc);
    ingredientButtons->addStretch(1);
    rightLayout->addLayout(ingredientButtons);
    // The left side gets two parts of extra width and the right side three: 500 extra pixels give
    // 200 to the generics and 300 to the right side.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);

    auto *box = new QDialogButtonBox(this);
    // ApplyRole does not make the button box accept or reject, so Save keeps the dialog open and
    // only runs the connected Save.
    m_save = box->addButton(QStringLiteral("&Save"), QDialogButtonBox::ApplyRole);
    m_save->setObjectName(QStringLiteral("tbxSave"));
    m_save->setAutoDefault(false);
    QPushButton *close = box->addButton(QDialogButtonBox::Close);
    close->setAutoDefault(false);
    layout->addWidget(box);

    connect(m_find, &QLineEdit::textEdited, this, &TfrmGenericsManager::findTyped);
    connect(add, &QPushButton::clicked, this, &TfrmGenericsManager::AddGeneric);
    connect(m_rename, &QPushButton::clicked, this, &TfrmGenericsManager::RenameGeneric);
    connect(m_addMember, &QPushButton::clicked, this, &TfrmGenericsManager::AddMember);
    connect(m_removeMember, &QPushButton::clicked, this, &TfrmGenericsManager::RemoveMember);
    connect(m_preferred, &QCheckBox::clicked, this, &TfrmGenericsManager::SetPreferred);
    connect(m_addWarning, &QPushButton::clicked, this, &TfrmGenericsManager::AddWarning);
    connect(m_removeWarning, &QPushButton::clicked, this, &TfrmGenericsManager::RemoveWarning);
    connect(m_addIngredient, &QPushButton::clicked, this, &TfrmGenericsManager::AddIngredient);
    connect(m_removeIngredient, &QPushButton::clicked, this,
            &TfrmGenericsManager::RemoveIngredient);
    connect(m_editAtc, &QPushButton::clicked, this, &TfrmGenericsManager::EditAtcCode);
    connect(m_save, &QPushButton::clicked, this, &TfrmGenericsManager::Save);
    // Close goes through the overridden reject, as Escape does, so unsaved changes are asked about
    // before the dialog closes.
    connect(close, &QPushButton::clicked, this, &TfrmGenericsManager::reject);

    // Selections set by code under m_syncing, and invalid indexes, are ignored. When MoveToGeneric
    // refuses (the user cancelled or the save failed), the grid is put back on the previous row
    // under m_syncing, so this handler does not run again and grid and query stay on the same
    // generic.
    connect(m_genericsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (m_syncing || !current.isValid())
                    return;
                if (!MoveToGeneric(current.row()) && previous.isValid()) {
                    const QScopedValueRollback<bool> quiet(m_syncing, true);
                    m_genericsGrid->setCurrentIndex(previous);
                }
            });
    // Grid rows count from 0 and RecNo from 1, so grid row 2 moves the members query to record 3;
    // memberChanged then sets the preferred box from that brand.
    connect(m_membersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && hasRow(m_generics->qryMembers))
                    m_generics->qryMembers.SetRecNo(current.row() + 1);
                memberChanged();
            });
    connect(m_warningsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && hasRow(m_generics->qryWarnings))
                    m_generics->qryWarnings.SetRecNo(current.row() + 1);
                updateButtons();
            });
    connect(m_ingredientsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && hasRow(m_generics->qryIngredients))
                    m_generics->qryIngredients.SetRecNo(current.row() + 1);
                updateButtons();
            });
    // Any data event on any of the four sources refreshes the preferred box and every button, so
    // Save's enabled state follows edits, posts and deletes.
    for (TDataSource *source :
         {m_genericSource, m_memberSource, m_warningSource, m_ingredientSource})
        connect(source, &TDataSource::dataSetEvent, this,
                [this](TDataEvent, TField *) { memberChanged(); });
    // The module calls this after the generics query changes record, whether the move came from
    // the grid, from Open or from the module.
    m_generics->AfterGenericScroll = [this](TDataSet &) { genericScrolled(); };
}

// The data sources are children deleted by the QObject destructor, which runs after m_generics and
// its queries are already gone, so they are detached here first; the callback is cleared so the
// module cannot call into a half-destroyed form.
TfrmGenericsManager::~TfrmGenericsManager()
{
    m_generics->AfterGenericScroll = nullptr;
    for (TDataSource *source :
         {m_genericSource, m_memberSource, m_warningSource, m_ingredientSource})
        source->SetDataSet(nullptr);
}

// Builds a read-only grid over the source, one row selected at a time, with no editing, to match
// AutoEdit being off; Tab leaves the grid instead of moving between cells.
QTableView *TfrmGenericsManager::makeGrid(TDataSource *source, const char *name)
{
    auto *grid = new QTableView(this);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(new TDBGridModel(source, grid));
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);
    return grid;
}

// The form lives on the stack for the modal run; Open fills it before ExecModal shows it.
void TfrmGenericsManager::ShowMySelf(QWidget *parent, int genericID)
{
    TfrmGenericsManager form(parent);
    form.Open(genericID);
    ExecModal(form);
}

// Opens the generics for the runtime's default store, or for an empty store code when there is no
// runtime. An id of 0 or below becomes -1, and genericScrolled is called directly so the grid,
// title and buttons follow the freshly opened list.
void TfrmGenericsManager::Open(int genericID)
{
    TdmMain &main = mainModule();
    const QString store = main.Runtime() ? main.Runtime()->DefaultStoreCode() : QString();
    m_generics->OpenGenerics(genericID > 0 ? genericID : -1, store);
    genericScrolled();
    m_find->setFocus();
}

// Connected to textEdited, so only the user's typing searches and setText does not. Rows are
// fetched one at a time with FetchUpTo(row + 1) and the loop stops when the fetched count does not
// grow. With "amo" over ASPIRIN and AMOXICILLIN it matches grid row 1, and it moves unless RecNo
// is already 2. Moving goes through the grid, so the unsaved-changes question still applies.
void TfrmGenericsManager::findTyped(const QString &text)
{
    if (text.trimmed().isEmpty() || !hasRow(m_generics->qryGenerics))
        return;
    TZQuery &generics = m_generics->qryGenerics;
    const int before = generics.RecNo();
    // Typing finds: the first generic whose name starts with the text, in any case.
    QVariant found;
    for (int row = 0; generics.Active(); ++row) {
        generics.FetchUpTo(row + 1);
        if (row >= generics.FetchedCount())
            break;
        const TField &name = generics.FieldByName(QStringLiteral("GENERIC_NAME"));
        if (generics.DisplayTextAt(row, name).startsWith(text.trimmed(), Qt::CaseInsensitive)) {
            found = row;
            break;
        }
    }
    if (found.isValid() && found.toInt() + 1 != before)
        m_genericsGrid->setCurrentIndex(m_genericsGrid->model()->index(found.toInt(), 0));
}

// Grid row 4 means RecNo 5. A closed query or the same row counts as success with nothing to do.
// With unsaved changes, Yes must save successfully, No drops them, and any other answer leaves the
// record where it was and returns false.
bool TfrmGenericsManager::MoveToGeneric(int row)
{
    TZQuery &generics = m_generics->qryGenerics;
    if (!generics.Active() || generics.RecNo() == row + 1)
        return true;
    if (m_generics->IsDataModified()) {
        switch (dialogs::ConfirmCancel(QStringLiteral("Save changes before switching Generics?"))) {
        case dialogs::Yes:
            if (!Save())
                return false;
            break;
        case dialogs::No:
            // The brands and warnings are read again for the next generic: what was not
            // saved is dropped with them.
            m_generics->CancelChanges();
            break;
        default:
            return false;
        }
    }
    generics.SetRecNo(row + 1);
    return true;
}

// Puts the generics grid on RecNo - 1 under m_syncing, so the selection handler does not call
// MoveToGeneric again, and names the generic in the brands title, or shows the plain title when
// there is no row. It then refreshes the brand-dependent controls.
void TfrmGenericsManager::genericScrolled()
{
    TZQuery &generics = m_generics->qryGenerics;
    if (hasRow(generics)) {
        const QScopedValueRollback<bool> quiet(m_syncing, true);
        const QModelIndex current = m_genericsGrid->model()->index(generics.RecNo() - 1, 0);
        if (m_genericsGrid->currentIndex().row() != current.row())
            m_genericsGrid->setCurrentIndex(current);
        m_membersTitle->setText(QStringLiteral("&Brands of ") +
                                generics.FieldByName(QStringLiteral("GENERIC_NAME")).AsString());
    } else {
        m_membersTitle->setText(QStringLiteral("&Brands"));
    }
    m_membersGrid->resizeColumnsToContents();
    memberChanged();
}

// The box's signals are blocked while it is set from the record. It is checked only when there is
// a brand row and its PREFERRED is exactly 1.
void TfrmGenericsManager::memberChanged()
{
    TZQuery &members = m_generics->qryMembers;
    const QSignalBlocker quiet(m_preferred);
    m_preferred->setChecked(hasRow(members) &&
                            members.FieldByName(QStringLiteral("PREFERRED")).AsInteger() == 1);
    updateButtons();
}

// "generic" needs a current generic row with a non-null GENERIC_ID. Without one, rename,
// add-brand, add-warning, add-ingredient and ATC stay off, and the label shows "No ATC code". The
// remove buttons depend only on their own list having a row. Save is enabled only while the module
// reports modified data.
void TfrmGenericsManager::updateButtons()
{
    const bool generic =
        hasRow(m_generics->qryGenerics) &&
        !m_generics->qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).IsNull();
    const bool member = hasRow(m_generics->qryMembers);
    m_rename->setEnabled(generic);
    m_addMember->setEnabled(generic);
    m_removeMember->setEnabled(member);
    m_preferred->setEnabled(member);
    m_addWarning->setEnabled(generic);
    m_removeWarning->setEnabled(hasRow(m_generics->qryWarnings));
    m_addIngredient->setEnabled(generic);
    m_removeIngredient->setEnabled(hasRow(m_generics->qryIngredients));
    m_editAtc->setEnabled(generic);
    const QString atc = generic ? m_generics->AtcCode() : QString();
    m_atc->setText(atc.isEmpty() ? QStringLiteral("No ATC code") : QStringLiteral("ATC ") + atc);
    m_save->setEnabled(m_generics->IsDataModified());
}

// Unsaved changes must be confirmed and saved first; declining or a failed save ends the command.
// The input starts from the find text. " amoxicillin " is stored as "AMOXICILLIN", and a blank or
// cancelled name adds nothing. On success the list is reopened on the new id with the same store
// filter.
void TfrmGenericsManager::AddGeneric()
{
    if (m_generics->IsDataModified()) {
        if (!dialogs::Confirm(QStringLiteral("Save the changes made so far first?")) || !Save())
            return;
    }
    const auto name = dialogs::InputBox(QStringLiteral("New Generic"),
                                        QStringLiteral("Enter the generic name"), m_find->text());
    if (!name || name->trimmed().isEmpty())
        return;
    int genericID = 0;
    // Generic names are kept in upper case, as typed into the list.
    if (!m_generics->NewGeneric(name->trimmed().toUpper(), genericID))
        return;
    m_generics->qryGenerics.Close();
    m_generics->OpenGenerics(genericID, m_generics->StoreFilter());
    genericScrolled();
}

// A cancelled or blank entry does nothing, and so does one that, trimmed and upper-cased, equals
// the stored name. If SetText or Post throws, Cancel takes the record out of edit before the
// exception goes on to the caller.
void TfrmGenericsManager::RenameGeneric()
{
    TZQuery &generics = m_generics->qryGenerics;
    if (!hasRow(generics))
        return;
    TField &name = generics.FieldByName(QStringLiteral("GENERIC_NAME"));
    const auto text = dialogs::InputBox(QStringLiteral("Rename Generic"),
                                        QStringLiteral("Enter the generic name"), name.AsString());
    if (!text || text->trimmed().isEmpty() || text->trimmed().toUpper() == name.AsString())
        return;
    generics.Edit();
    try {
        name.SetText(*text);
        generics.Post();
    } catch (...) {
        generics.Cancel();
        throw;
    }
    updateButtons();
}

// A store filter of "%%" is passed to the selector as an empty store; a product id of 0 or below
// means nothing was picked.
void TfrmGenericsManager::AddMember()
{
    if (!hasRow(m_generics->qryGenerics))
        return;
    const QString store =
        m_generics->StoreFilter() == QLatin1String("%%") ? QString() : m_generics->StoreFilter();
    const int productID = TfrmProductSelector::ShowProductSelector(store, QString(), 0);
    if (productID <= 0)
        return;
    m_generics->NewMember(productID);
    updateButtons();
}

// Deletes the current brand row; the change stays unsaved until Save.
void TfrmGenericsManager::RemoveMember()
{
    TZQuery &members = m_generics->qryMembers;
    if (!hasRow(members))
        return;
    members.Delete();
    updateButtons();
}

// Driven by the box's clicked signal, so only user clicks reach it; the brand's PREFERRED is
// written as 1 or 0 and posted.
void TfrmGenericsManager::SetPreferred(bool preferred)
{
    TZQuery &members = m_generics->qryMembers;
    if (!hasRow(members))
        return;
    members.Edit();
    members.FieldByName(QStringLiteral("PREFERRED")).SetValue(preferred ? 1 : 0);
    members.Post();
    updateButtons();
}

// The picker lists TEXTLISTS rows of type 'W' by DETAILS and returns the picked TEXTLIST_ID; 0
// means nothing was picked.
void TfrmGenericsManager::AddWarning()
{
    if (!hasRow(m_generics->qryGenerics))
        return;
    auto warnings = m_generics->DataConnector()->CreateNewQuery(QStringLiteral(
        "select DETAILS, TEXTLIST_ID from TEXTLISTS where LISTTYPE = 'W' order by DETAILS"));
    warnings->AddField(QStringLiteral("DETAILS"), TFieldType::ftString, 255).DisplayLabel =
        QStringLiteral("Warning");
    warnings->AddField(QStringLiteral("TEXTLIST_ID"), TFieldType::ftLargeint).DisplayLabel =
        QStringLiteral("Warning ID");
    const int key = THVLookupPicker::LookupIntegerKey(warnings.get(), QStringLiteral("TEXTLIST_ID"),
                                                      QStringLiteral("Drug Warnings"), true);
    if (key == 0)
        return;
    m_generics->AddWarning(key);
    m_warningsGrid->resizeColumnsToContents();
    updateButtons();
}

// Deletes the current warning row; the deletion is kept until Save.
void TfrmGenericsManager::RemoveWarning()
{
    TZQuery &warnings = m_generics->qryWarnings;
    if (!hasRow(warnings))
        return;
    warnings.Delete();
    updateButtons();
}

// The same picker over TEXTLISTS rows of type 'GE'. The picked id is handed to the module as an
// ingredient of the current generic.
void TfrmGenericsManager::AddIngredient()
{
    if (!hasRow(m_generics->qryGenerics))
        return;
    auto generics = m_generics->DataConnector()->CreateNewQuery(QStringLiteral(
        "select DETAILS, TEXTLIST_ID from TEXTLISTS where LISTTYPE = 'GE' order by DETAILS"));
    generics->AddField(QStringLiteral("DETAILS"), TFieldType::ftString, 255).DisplayLabel =
        QStringLiteral("Generic");
    generics->AddField(QStringLiteral("TEXTLIST_ID"), TFieldType::ftLargeint).DisplayLabel =
        QStringLiteral("Generic ID");
    const int key = THVLookupPicker::LookupIntegerKey(generics.get(), QStringLiteral("TEXTLIST_ID"),
                                                      QStringLiteral("Ingredient"), true);
    if (key == 0)
        return;
    m_generics->AddIngredient(key);
    m_ingredientsGrid->resizeColumnsToContents();
    updateButtons();
}

// Deletes the current ingredient row; the deletion is kept until Save.
void TfrmGenericsManager::RemoveIngredient()
{
    TZQuery &ingredients = m_generics->qryIngredients;
    if (!hasRow(ingredients))
        return;
    ingredients.Delete();
    updateButtons();
}

// The prompt shows the generic's name and its current code. Cancelling leaves the code alone,
// while an empty string is still passed on. An EInvalidValue is shown to the user and the dialog
// stays open; any other exception goes on to the caller.
void TfrmGenericsManager::EditAtcCode()
{
    if (!hasRow(m_generics->qryGenerics))
        return;
    const auto code = dialogs::InputBox(
        QStringLiteral("ATC Code"),
        QStringLiteral("The WHO ATC code of %1 (empty when it has none)")
            .arg(m_generics->qryGenerics.FieldByName(QStringLiteral("GENERIC_NAME")).AsString()),
        m_generics->AtcCode());
    if (!code)
        return;
    try {
        m_generics->SetAtcCode(*code);
    } catch (const EInvalidValue &invalid) {
        dialogs::Information(invalid.message());
    }
    updateButtons();
}

// Returns the module's result so MoveToGeneric, AddGeneric and reject can stay put when saving
// fails.
bool TfrmGenericsManager::Save()
{
    if (!m_generics->SaveChanges(false))
        return false;
    updateButtons();
    return true;
}

// Yes closes only after a successful save, No drops the changes and closes, and any other answer
// keeps the dialog open.
void TfrmGenericsManager::reject()
{
    if (m_generics->IsDataModified()) {
        switch (dialogs::ConfirmCancel(QStringLiteral("Record has changed - save changes?"))) {
        case dialogs::Yes:
            if (!Save())
                return;
            break;
        case dialogs::No:
            m_generics->CancelChanges();
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

} // namespace corvane
