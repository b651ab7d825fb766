/*
 * Lists scripts from the dispensing module's browse query and starts every dispensing path from
 * that list: new scripts, outside repeats, own repeats taken from the row or typed or scanned,
 * opening, cancelling and labels. The form owns its TdmDispense and a TScriptService over it,
 * while the static helpers each build a module of their own. After each save, the module's last
 * primary key locates the saved row and leads to the label offer. Commands are enabled first by
 * access rights, then by UpdateScriptActions from the current row. The columns are limited to
 * kColumns and laid out again after each reset, search and resize.
 */
#include "dispense/ScriptPicker.h"

#include "dispensecore/ScriptService.h"

#include "appearance/ExceptionDialog.h"
#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/Query.h"
#include "dispense/DispenseReports.h"
#include "dispense/ScriptDialog.h"
#include "dispensecore/Dispense.h"
#include "dispensecore/LabelScan.h"
#include "dispensecore/ScriptService.h"
#include "forms/DBGridModel.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "platform/Dialogs.h"
#include "reportengine/PrintQueues.h"
#include "security/Permissions.h"
#include "utils/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

namespace corvane {

namespace {

// Each call builds a new dispensing module on the screen context, so the static entry points work
// without a picker form and leave any open list's module alone.
std::unique_ptr<TdmDispense> makeDispense()
{
    return std::make_unique<TdmDispense>(RequireScreenContext());
}

// Asked only after LabelRefusal has returned no reason (see OfferLabel).
const QString kLabelQuestion = QStringLiteral("Would you like to print a label for this script?");

// Text colours of the list's rows: red, green and blue, made lighter on a dark
// palette so that they stay readable.
QColor rowColour(const QPalette &palette, Qt::GlobalColor colour)
{
    // A base colour with lightness below 128 counts as dark; a base of lightness 40, for example,
    // gets the lighter shades below.
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    switch (colour) {
    case Qt::red:
        return dark ? QColor(0xff, 0x70, 0x70) : QColor(Qt::red);
    case Qt::darkGreen:
        return dark ? QColor(0x70, 0xe0, 0x70) : QColor(0x00, 0x80, 0x00);
    // Any colour other than red and dark green falls here, which is how the repeat rows get their
    // blue.
    default:
        return dark ? QColor(0x80, 0xb0, 0xff) : QColor(Qt::blue);
    }
}

} // namespace

// Delegates to the second constructor with a module that this form then owns.
TfrmScriptPicker::TfrmScriptPicker(QWidget *owner)
    : TfrmScriptPicker(owner, makeDispense())
{}

// dispense is dereferenced in the base initialiser while it is still the parameter; only after
// that is it moved into m_dispense, and m_service is built over the moved module.
TfrmScriptPicker::TfrmScriptPicker(QWidget *owner, std::unique_ptr<TdmDispense> dispense)
    : TfrmDBSearchModuleTBX(owner, dispense->DataConnector(), &dispense->qryScriptsBrowse)
    , m_dispense(std::move(dispense))
    , m_service(std::make_unique<TScriptService>(*m_dispense))
{
    setObjectName(QStringLiteral("frmScriptPicker"));
    setWindowTitle(QStringLiteral("Scripts"));
    setupGrid();
    // The search module's default action triggers actEdit, so it opens the current script just as
    // the Edit command does.
    SetupSearchModule(QStringLiteral("SCRIPT_ID"), QStringLiteral("SCRIPTS"), QString(),
                      [this] { Action(QStringLiteral("actEdit"))->trigger(); });
    setupActions();
    // Each scroll of the list works out again which script commands are enabled.
    m_dispense->ScriptsAfterScroll = [this](TDataSet &) { UpdateScriptActions(); };
    SetCloseOnEscape(true);
    resize(1100, 560);
}

TfrmScriptPicker::~TfrmScriptPicker()
{
    // The callback captures this, and the members (the module among them) are destroyed after this
    // body; clearing it and detaching the data source from the module's query stops that teardown
    // from reaching back into the form.
    m_dispense->ScriptsAfterScroll = nullptr;
    DS_DataSource()->SetDataSet(nullptr);
}

namespace {

// The list's columns in order: field, title (empty: the field's own label) and a sample of the
// widest text the column is made to hold. Every other column stays out of the list, so that
// the columns fit a 1366-pixel screen without scrolling sideways.
const struct
{
    const char *field;
    const char *title;
    // Measured in the cell font; a column's width is the wider of this and its title, plus a
    // margin of two average characters.
    const char *sample;
} kColumns[] = {{"STORE_ID", "Store", "00"},
                {"PATIENT_ID", "Patient", "00000000A"},
                {"SCRIPT_ID", "Script #", "0000000"},
                {"WARD_ID", nullptr, "WARD-000"},
                {"DOCTOR_ID", nullptr, "0000"},
                {"PHARMACIST", nullptr, "PHARMACIST"},
                {"DISPENSEDATE", "Date", "00/00/0000"},
                {"GENERIC", "Generic", "PARACETAMOL CODEINE"},
                {"DESCRIPTION", nullptr, "PANADOL OSTEO 665MG TAB 100"},
                {"SUPPLY", "Qty", "000"},
                {"SCRIPTTYPE", "Type", "Concession"},
                {"SCRIPT_OWING", "Owing", "N"},
                {"AUTHORITY", "Auth", "N"},
                {"REPEATSLEFT", nullptr, "00"},
                {"WARDCHARGE", nullptr, "0"},
                {"AMT_GROSS", nullptr, "$0000.00"},
                {"SCRIPTSTATUS", "Status", "Cancelled"}};

} // namespace

void TfrmScriptPicker::setupGrid()
{
    TZQuery &list = m_dispense->qryScriptsBrowse;
    // The columns are known before the first search; an impossible script key reads none.
    const QVariant wanted = list.ParamByName(QStringLiteral("SCRIPTID")).Value();
    list.ParamByName(QStringLiteral("SCRIPTID")).SetValue(-1);
    list.Open();
    list.Close();
    // Restored, so the probe open leaves the binding of the next search as it was.
    list.ParamByName(QStringLiteral("SCRIPTID")).SetValue(wanted);
    // The fields exist only once the query has been opened, so the columns are shaped here and
    // again after every open through AfterOpen.
    shapeColumns(list);
    // Any earlier AfterOpen handler is captured by value and run first; the fields are then hidden
    // and titled again, so each reopen keeps the list's columns.
    list.AfterOpen = [this, labels = list.AfterOpen](TDataSet &data) {
        if (labels)
            labels(data);
        shapeColumns(data);
    };
    GridModel()->Reset();
    // Every reset of the list (a search, a filter) lays the columns out again.
    connect(GridModel(), &QAbstractItemModel::modelReset, this, &TfrmScriptPicker::layoutColumns);
    layoutColumns();

    // Cancelled scripts red, scripts without a product green, repeats blue.
    GridModel()->RowColour = [this](int row) {
        TDataSet &data = m_dispense->qryScriptsBrowse;
        // Fields are looked up by name on each call; a query that lacks one of them just never
        // gives that colour.
        const TField *status = data.FindField(QStringLiteral("STATUS"));
        const TField *product = data.FindField(QStringLiteral("PRODUCT_ID"));
        const TField *repeat = data.FindField(QStringLiteral("REPEAT_ID"));
        // The order sets priority: a cancelled row is red even when it has no product or is a
        // repeat.
        if (status && data.RowValue(row, status->Index()).toString() == QLatin1String("C"))
            return rowColour(ListGrid()->palette(), Qt::red);
        if (product) {
            const QVariant value = data.RowValue(row, product->Index());
            // A null product ID and a product ID of -1 both count as no product.
            if (value.isNull() || value.toLongLong() == -1)
                return rowColour(ListGrid()->palette(), Qt::darkGreen);
        }
        if (repeat) {
            const QVariant value = data.RowValue(row, repeat->Index());
            // Any non-null, non-empty repeat ID makes the row a repeat.
            if (!value.isNull() && !value.toString().isEmpty())
                return rowColour(ListGrid()->palette(), Qt::blue);
        }
        // An invalid colour leaves the row's text in the default colour.
        return QColor();
    };

    // What the colours mean, under the list.
    m_legend = new QLabel(this);
    m_legend->setObjectName(QStringLiteral("lblLegend"));
    m_legend->setTextFormat(Qt::RichText);
    // The legend is built once from the grid's palette through rowColour, so its words show the
    // same shades as the rows.
    const QPalette &palette = ListGrid()->palette();
    m_legend->setText(
        QStringLiteral("Row colours: <span style=\"color:%1\">cancelled</span> &middot; "
                       "<span style=\"color:%2\">no product</span> &middot; "
                       "<span style=\"color:%3\">repeat</span> &middot; active")
            .arg(rowColour(palette, Qt::red).name(), rowColour(palette, Qt::darkGreen).name(),
                 rowColour(palette, Qt::blue).name()));
    // The cast takes the form's layout to be a QVBoxLayout; the legend is appended after the grid.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_legend);
}

void TfrmScriptPicker::shapeColumns(TDataSet &data)
{
    // The patient column shows when the list holds every patient's scripts.
    for (int f = 0; f < data.FieldCount(); ++f)
        data.Fields(f).Visible = false;
    for (const auto &column : kColumns) {
        TField *field = data.FindField(QLatin1String(column.field));
        // A kColumns entry that the query lacks is skipped.
        if (!field)
            continue;
        // With a patient filter set, only PATIENT_ID stays hidden; every other listed field shows.
        field->Visible = m_patientIDFilter.isEmpty() || qstrcmp(column.field, "PATIENT_ID") != 0;
        // A null title keeps the field's own DisplayLabel.
        if (column.title)
            field->DisplayLabel = QLatin1String(column.title);
    }
}

void TfrmScriptPicker::layoutColumns()
{
    QHeaderView *header = ListGrid()->horizontalHeader();
    const QFontMetrics cells = ListGrid()->fontMetrics();
    const QFontMetrics titles = header->fontMetrics();
    const int margin = cells.averageCharWidth() * 2;
    int target = 0;
    int total = 0;
    std::vector<int> texts; // the columns of free text, which give way when space is short
    for (const auto &column : kColumns) {
        // A field the query lacks gives a negative column and takes no slot, so target counts only
        // the columns that are present.
        const int logical = GridModel()->ColumnOfField(QLatin1String(column.field));
        if (logical < 0)
            continue;
        // Moves the section to the next visual slot, so the visual order follows kColumns whatever
        // order the query's fields come in.
        header->moveSection(header->visualIndex(logical), target++);
        const QString title = GridModel()->headerData(logical, Qt::Horizontal).toString();
        // The width is the wider of sample and title, plus the margin: with an average character
        // of 7 pixels, a 21-pixel sample and a 24-pixel title, the width is 24 + 14 = 38.
        const int width = std::max(cells.horizontalAdvance(QLatin1String(column.sample)),
                                   titles.horizontalAdvance(title)) +
                          margin;
        ListGrid()->setColumnWidth(logical, width);
        total += width;
        if (qstrcmp(column.field, "GENERIC") == 0 || qstrcmp(column.field, "DESCRIPTION") == 0)
            texts.push_back(logical);
    }
    // On a narrow window the generic and the description are cut, never the other columns.
    const int room = ListGrid()->viewport()->width();
    // While the grid is hidden, or everything fits, each column keeps its full width.
    if (ListGrid()->isVisible() && total > room && !texts.empty()) {
        // Each text column keeps at least ten average characters.
        const int least = cells.averageCharWidth() * 10;
        int excess = total - room;
        for (const int logical : texts) {
            // Worked through: with an excess of 150, a generic column 200 wide and a floor of 70,
            // the cut is 130; the 20 that remain come off the description. A column already at or
            // under the floor gives a cut of zero or less and is skipped, and whatever excess is
            // left scrolls.
            const int cut = std::min(excess, ListGrid()->columnWidth(logical) - least);
            if (cut <= 0)
                continue;
            ListGrid()->setColumnWidth(logical, ListGrid()->columnWidth(logical) - cut);
            excess -= cut;
        }
    }
    // Moving and resizing the sections can leave the view scrolled, so it is put back at the first
    // column.
    ListGrid()->horizontalScrollBar()->setValue(ListGrid()->horizontalScrollBar()->minimum());
}

void TfrmScriptPicker::resizeEvent(QResizeEvent *event)
{
    TfrmDBSearchModuleTBX::resizeEvent(event);
    // A new window width changes the viewport's room, so the cuts are worked out again.
    layoutColumns();
}

void TfrmScriptPicker::RunSearch(const QString &text)
{
    TfrmDBSearchModuleTBX::RunSearch(text);
    // The search sizes columns by their fields; the list keeps its own layout and stays at
    // its first column.
    layoutColumns();
}

void TfrmScriptPicker::setupActions()
{
    QAction *add = Action(QStringLiteral("actAdd"));
    add->setText(QStringLiteral("&New Script"));
    add->setShortcut(QKeySequence(Qt::Key_F5));
    QAction *edit = Action(QStringLiteral("actEdit"));
    edit->setText(QStringLiteral("Edit"));
    // Cancelling works on the current row and is allowed by UpdateScriptActions.
    auto *cancel = new QAction(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("actCancel"));
    cancel->setProperty("tag", 1);
    auto *repeatSelected = new QAction(QStringLiteral("Own Repeat - On Selected"), this);
    repeatSelected->setObjectName(QStringLiteral("actRepeatSelected"));
    repeatSelected->setProperty("tag", 1);
    auto *repeatNo = new QAction(QStringLiteral("Own Repeat - On Repeat No"), this);
    repeatNo->setObjectName(QStringLiteral("actRepeatRepeatNo"));
    repeatNo->setShortcut(QKeySequence(Qt::Key_F6));
    repeatNo->setProperty("tag", 1);
    auto *outside = new QAction(QStringLiteral("Outside Repeat"), this);
    outside->setObjectName(QStringLiteral("actOutsideRepeat"));
    outside->setProperty("tag", 1);
    // Added to the form so that their shortcuts, F6 among them, work while the actions sit only in
    // menus and toolbars.
    addActions({cancel, repeatSelected, repeatNo, outside});

    // The toolbar: a "Dispense" drop-down with the ways to dispense, and Cancel; the inherited
    // add and delete items give way to them.
    QToolBar *toolbar = TBToolbar1();
    // Add comes off the toolbar only to reappear inside the Dispense drop-down.
    toolbar->removeAction(add);
    toolbar->removeAction(Action(QStringLiteral("actDelete")));
    SetUnavailable(QStringLiteral("actDelete"));
    auto *dispenseMenu = new QMenu(this);
    dispenseMenu->addAction(add);
    auto *selectedItem = dispenseMenu->addAction(QStringLiteral("Own Repeat - Selected Script"));
    // The menu items stand in for the form's actions: triggering one triggers the action, and
    // enabledChanged keeps the item's enabling in step; the "(F6)" in the item's text is only
    // text.
    connect(selectedItem, &QAction::triggered, repeatSelected, &QAction::trigger);
    connect(repeatSelected, &QAction::enabledChanged, selectedItem, &QAction::setEnabled);
    auto *findItem = dispenseMenu->addAction(QStringLiteral("Own Repeat - Find Repeat (F6)"));
    connect(findItem, &QAction::triggered, repeatNo, &QAction::trigger);
    connect(repeatNo, &QAction::enabledChanged, findItem, &QAction::setEnabled);
    dispenseMenu->addAction(outside);
    auto *dispenseButton = new QToolButton(toolbar);
    dispenseButton->setObjectName(QStringLiteral("tbDispense"));
    dispenseButton->setText(QStringLiteral("Dis&pense"));
    dispenseButton->setMenu(dispenseMenu);
    dispenseButton->setPopupMode(QToolButton::InstantPopup);
    // With an empty toolbar, first is null and the button and Cancel are appended.
    QAction *first = toolbar->actions().isEmpty() ? nullptr : toolbar->actions().first();
    toolbar->insertWidget(first, dispenseButton);
    toolbar->insertAction(first, cancel);

    // The second toolbar, shown when the list is shown on its own.
    m_tbarDispense = new QToolBar(this);
    m_tbarDispense->setObjectName(QStringLiteral("tbarDispense"));
    m_tbarDispense->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_tbarDispense->setMinimumHeight(30);
    m_tbarDispense->addAction(add);
    m_tbarDispense->addAction(repeatSelected);
    m_tbarDispense->addAction(repeatNo);
    m_tbarDispense->addAction(outside);
    m_tbarDispense->hide();
    // Placed at layout index 1 and hidden until ShowMySelf shows it.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, m_tbarDispense);

    // The Dispense menu of the list.
    if (auto *menus = findChild<QMenuBar *>(QStringLiteral("ModuleMenu"))) {
        QMenu *menu = menus->addMenu(QStringLiteral("&Scripts"));
        menu->menuAction()->setProperty("groupIndex", 3);
        menu->addActions({add, repeatSelected, repeatNo, outside});
        menu->addSeparator();
        menu->addActions({edit, cancel});
    }

    // Adding and cancelling need the right to change scripts.
    TDataSet *list = &m_dispense->qryScriptsBrowse;
    ControlAccessList().AddAction(add, perEdit, list);
    ControlAccessList().AddAction(cancel, perEdit, list);
    ControlAccessList().SetAccessStates(list);

    connect(add, &QAction::triggered, this, &TfrmScriptPicker::AddScript);
    connect(edit, &QAction::triggered, this, &TfrmScriptPicker::OpenScript);
    connect(cancel, &QAction::triggered, this, &TfrmScriptPicker::CancelScript);
    connect(repeatSelected, &QAction::triggered, this, &TfrmScriptPicker::RepeatSelected);
    connect(repeatNo, &QAction::triggered, this, &TfrmScriptPicker::RepeatRepeatNo);
    connect(outside, &QAction::triggered, this, &TfrmScriptPicker::OutsideRepeat);
    // The label commands act on an active script only (UpdateScriptActions).
    Action(QStringLiteral("actPrint"))->setProperty("tag", 1);
    Action(QStringLiteral("actPreview"))->setProperty("tag", 1);
    connect(Action(QStringLiteral("actPrint")), &QAction::triggered, this,
            [this] { PrintLabel(TReportExecution::execPrint); });
    connect(Action(QStringLiteral("actPreview")), &QAction::triggered, this,
            [this] { PrintLabel(TReportExecution::execPreview); });
    connect(Action(QStringLiteral("actReports")), &QAction::triggered, this,
            &TfrmScriptPicker::ShowReports);
    // Without the dispense reports, print, preview and reports are all made unavailable.
    if (!DispenseReportsAvailable())
        for (const char *name : {"actPrint", "actPreview", "actReports"})
            SetUnavailable(QLatin1String(name));

    // Switching the filter off shows every patient's scripts again.
    QAction *filterOff = Action(QStringLiteral("actFilterOff"));
    // The base's slot is swapped for one that first clears the patient filter, because that filter
    // lives in the statement's bound value, not in the filter RemoveFilter removes.
    disconnect(filterOff, &QAction::triggered, this, &TfrmDBSearchModuleTBX::RemoveFilter);
    connect(filterOff, &QAction::triggered, this, [this] {
        SetPatientFilter(QString());
        RemoveFilter();
        UpdateScriptActions();
    });
    // After the list's own enabling by rows and rights, which knows nothing of a script's
    // state.
    connect(DS_DataSource(), &TDataSource::dataSetEvent, this, [this](TDataEvent event, TField *) {
        // Field changes are skipped, since they do not move to another row.
        if (event != TDataEvent::deFieldChange)
            UpdateScriptActions();
    });
}

void TfrmScriptPicker::UpdateScriptActions()
{
    TDataSet &list = m_dispense->qryScriptsBrowse;
    const bool rows = list.Active() && !list.IsEmpty();
    // Active means a saved script (ID above 0) with STATUS "A"; a row with status "C", for
    // example, disables Cancel, Print and Preview.
    const bool active = rows && list.FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger() > 0 &&
                        list.FieldByName(QStringLiteral("STATUS")).AsString() == QLatin1String("A");
    ControlAccessList().SetConditionalState(Action(QStringLiteral("actCancel")), active);
    // Adding needs a patient, taken from the current row or from the filter; an empty list with no
    // filter has neither (see dispenseNew).
    ControlAccessList().SetConditionalState(Action(QStringLiteral("actAdd")),
                                            rows || !m_patientIDFilter.isEmpty());
    // With no rows the text stays "Edit"; a row whose status is not "A" reads "View".
    Action(QStringLiteral("actEdit"))
        ->setText(!rows || list.FieldByName(QStringLiteral("STATUS")).AsString() ==
                               QLatin1String("A")
                      ? QStringLiteral("Edit")
                      : QStringLiteral("View"));
    // A label prints for an active script that is not held.
    const bool held =
        rows && (list.FieldByName(QStringLiteral("SCRIPTOPTIONS")).AsInteger() & (1 << soHold));
    for (const char *name : {"actPrint", "actPreview"})
        ControlAccessList().SetConditionalState(Action(QLatin1String(name)), active && !held);
    // A repeat can be dispensed from an active script whose pending repeat is still there to
    // dispense: not one already dispensed, nor one of a finished or cancelled chain.
    const TField *next = rows ? list.FindField(QStringLiteral("NEXTREPEAT_ID")) : nullptr;
    // The cheap tests come first, so ValidateRepeat runs only for an active row with a positive
    // next repeat ID.
    const bool pending = active && next && next->AsLargeInt() > 0 &&
                         m_dispense->ValidateRepeat(next->AsString()) == rcValid;
    SetCommandEnabled(Action(QStringLiteral("actRepeatSelected")), pending);
    // Always enabled: the repeat number is typed or scanned, not taken from the row.
    SetCommandEnabled(Action(QStringLiteral("actRepeatRepeatNo")), true);
    SetCommandEnabled(Action(QStringLiteral("actOutsideRepeat")),
                      rows || !m_patientIDFilter.isEmpty());
}

// --- Class operations ----------------------------------------------------------------------------

bool TfrmScriptPicker::ShowMySelf(const QString &patientID, int scriptID)
{
    TfrmScriptPicker form(QApplication::activeWindow());
    form.m_tbarDispense->show();
    form.SetOrderByText(QStringLiteral("DISPENSEDATE DESC, SCRIPT_ID DESC"));
    // A script ID wins over the patient; with neither, the list covers every patient.
    if (scriptID > 0) {
        form.m_dispense->ShowScript(scriptID);
    } else if (!patientID.isEmpty()) {
        form.SetPatientFilter(patientID);
    } else {
        form.SetPatientFilter(QString());
    }
    form.UpdateScriptActions();
    form.ListGrid()->setFocus();
    // The list opens at its first column.
    QTimer::singleShot(0, &form, [list = form.ListGrid()] {
        list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->minimum());
    });
    // True only when the form is accepted.
    return ExecModal(form) == QDialog::Accepted;
}

bool TfrmScriptPicker::EditScript(int scriptID)
{
    const auto dispense = makeDispense();
    // Opens the existing script with a fresh module and a transaction of its own; no patient is
    // needed.
    return TfrmScriptDialog::ShowMySelf(dispense.get(), scriptID, QString(), true, false);
}

bool TfrmScriptPicker::OpenLabel(const QString &text)
{
    const TLabelScript label = FindLabelScript(RequireScreenContext().Lookups(), text);
    // False means the text is not a label, so the caller can treat it as something else; true
    // covers both an opened script and a message shown.
    if (!label.isLabel)
        return false;
    // A recognised label with script ID 0 has no script; its message says why.
    if (label.scriptID == 0)
        dialogs::Information(label.message);
    else
        EditScript(label.scriptID);
    return true;
}

bool TfrmScriptPicker::NewScript(const QString &patientID, bool outsideRepeat)
{
    const auto dispense = makeDispense();
    // Nothing is offered when the dialog is not saved.
    if (!TfrmScriptDialog::ShowMySelf(dispense.get(), 0, patientID, true, outsideRepeat))
        return false;
    // The service is built on this same temporary module, so the label check and LastPrimaryKey
    // both concern the script just saved.
    TScriptService service(*dispense);
    OfferLabel(service, dispense->LastPrimaryKey());
    return true;
}

bool TfrmScriptPicker::DispenseOwnRepeat(const QString &repeatID)
{
    const auto dispense = makeDispense();
    return DispenseRepeatWith(*dispense, repeatID);
}

// --- Commands ------------------------------------------------------------------------------------

QString TfrmScriptPicker::PatientName(const QString &patientID)
{
    QString name;
    // name starts empty and stays empty unless the lookup fills it; callers fall back to the
    // patient ID.
    RequireScreenContext().Lookups().ValidateKey(
        QStringLiteral("select PATIENTNAME from patients_view where patient_id = :patient_id"),
        {patientID}, QStringLiteral("PATIENTNAME"), false, name);
    return name;
}

void TfrmScriptPicker::SetPatientFilter(const QString &patientID)
{
    m_patientIDFilter = patientID;
    m_dispense->SetPatientFilter(patientID);
    // The search's base statement is reset from the module's statement once the filter is set, so
    // later searches keep the patient restriction.
    Search().ResetBaseSQL(m_dispense->qryScriptsBrowse.SQL());
    // The title names the patient, or says that the list is every patient's.
    setWindowTitle(patientID.isEmpty() ? QStringLiteral("Scripts: all patients")
                                       : QStringLiteral("Scripts: ") + PatientName(patientID));
    // Run again because whether PATIENT_ID shows depends on the filter.
    shapeColumns(m_dispense->qryScriptsBrowse);
    GridModel()->Reset();
    if (patientID.isEmpty()) {
        KeepDataOpen = false;
        return;
    }
    // The patient is a bound value of the list's statement; the filter commands only say
    // that the list is restricted.
    ApplyPeristantFilter(QString(), true, true);
}

void TfrmScriptPicker::OfferLabel(TScriptService &service, int scriptID)
{
    // The saved script decides: a held script gets no label, nor one with an allergy that no
    // override covers.
    if (scriptID <= 0 || !DispenseReportsAvailable())
        return;
    if (!service.LabelRefusal(scriptID).isEmpty())
        return;
    if (!dialogs::Confirm(kLabelQuestion))
        return;
    // A confirmed offer opens a preview, not a direct print.
    ExecuteScriptLabel(TReportExecution::execPreview, scriptID);
}

void TfrmScriptPicker::ShowSavedScript(int scriptID)
{
    if (scriptID <= 0)
        return;
    TDataSet &list = m_dispense->qryScriptsBrowse;
    // With a patient filter, the list is reopened and positioned on the saved script; without one,
    // a search narrows the list to that script ID.
    if (!m_patientIDFilter.isEmpty()) {
        list.Close();
        list.Open();
        list.Locate(QStringLiteral("SCRIPT_ID"), {scriptID});
        ListGrid()->setFocus();
    } else {
        DoQuerySearch(QStringLiteral("SCRIPT_ID"), QString::number(scriptID));
    }
    UpdateScriptActions();
}

void TfrmScriptPicker::AddScript()
{
    dispenseNew(false);
}

void TfrmScriptPicker::dispenseNew(bool outsideRepeat)
{
    TDataSet &list = m_dispense->qryScriptsBrowse;
    QString patient = m_patientIDFilter;
    // The patient comes from the filter, or else from the current row; with neither, as in an
    // empty list with no filter, nothing opens.
    if (patient.isEmpty() && list.Active() && !list.IsEmpty())
        patient = list.FieldByName(QStringLiteral("PATIENT_ID")).AsString();
    if (patient.isEmpty())
        return;
    // The form's own module is used, so LastPrimaryKey afterwards gives the script just saved.
    if (!TfrmScriptDialog::ShowMySelf(m_dispense.get(), 0, patient, true, outsideRepeat))
        return;
    const int saved = m_dispense->LastPrimaryKey();
    ShowSavedScript(saved);
    OfferLabel(*m_service, saved);
}

void TfrmScriptPicker::OutsideRepeat()
{
    dispenseNew(true);
}

void TfrmScriptPicker::OpenScript()
{
    TDataSet &list = m_dispense->qryScriptsBrowse;
    if (!list.Active() || list.IsEmpty())
        return;
    const int scriptID = list.FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger();
    // Only a dialog that was accepted refreshes the current row.
    if (TfrmScriptDialog::ShowMySelf(m_dispense.get(), scriptID, QString(), true, false))
        list.RefreshRecord();
    UpdateScriptActions();
}

void TfrmScriptPicker::CancelScript()
{
    QAction *cancel = Action(QStringLiteral("actCancel"));
    TDataSet &list = m_dispense->qryScriptsBrowse;
    // Repeats the enabled test and the row test, so a trigger that reaches this slot while the
    // action is disabled still does nothing.
    if (!cancel->isEnabled() || !list.Active() || list.IsEmpty())
        return;
    if (!dialogs::ConfirmWarning(CancelQuestion()))
        return;
    // The row is cancelled at once: STATUS "C" written through the list's cancel statement.
    const int at = list.RecNo();
    list.DisableControls();
    try {
        m_service->CancelListedScript();
    } catch (...) {
        // A refused cancel leaves the row as it was.
        list.EnableControls();
        TExceptionDialogMail::ExceptionHandler(std::current_exception());
        UpdateScriptActions();
        return;
    }
    // With no positive record number, the position is left where the cancel put it.
    if (at >= 1)
        list.SetRecNo(at);
    list.EnableControls();
    UpdateScriptActions();
}

QString TfrmScriptPicker::CancelQuestion()
{
    TDataSet &list = m_dispense->qryScriptsBrowse;
    const QString patient = list.FieldByName(QStringLiteral("PATIENT_ID")).AsString();
    const QString name = PatientName(patient);
    QString product = list.FieldByName(QStringLiteral("DESCRIPTION")).AsString().trimmed();
    // For a row without a description the question reads, for example, "Cancel script Rx 1234 (no
    // product) of 00012345A?" when no patient name is found.
    if (product.isEmpty())
        product = QStringLiteral("no product");
    return QStringLiteral("Cancel script Rx %1 (%2) of %3?\n\nA cancelled script stays in the "
                          "list but prints no label, repeat form or invoice.")
        .arg(list.FieldByName(QStringLiteral("SCRIPT_ID")).AsString(), product,
             name.isEmpty() ? patient : QStringLiteral("%1 (%2)").arg(name, patient));
}

void TfrmScriptPicker::RepeatSelected()
{
    TDataSet &list = m_dispense->qryScriptsBrowse;
    if (!list.Active() || list.IsEmpty())
        return;
    const TField &next = list.FieldByName(QStringLiteral("NEXTREPEAT_ID"));
    // A null or non-positive next repeat ID means no repeat is left, and nothing is dispensed.
    if (next.IsNull() || next.AsLargeInt() <= 0) {
        dialogs::Information(NoRepeatLeftMessage());
        return;
    }
    DispenseRepeat(next.AsString());
}

void TfrmScriptPicker::RepeatRepeatNo()
{
    const auto text =
        dialogs::InputBox(QStringLiteral("Dispense this repeat no"), QStringLiteral("Repeat No"));
    if (!text)
        return;
    // A script's label scanned instead of the number: that script's next repeat.
    const TLabelScript label = FindLabelScript(RequireScreenContext().Lookups(), *text);
    if (!label.isLabel) {
        // Text that is not a label is taken, trimmed, as the repeat number; DispenseRepeatWith
        // checks it.
        DispenseRepeat(text->trimmed());
        return;
    }
    if (label.scriptID == 0)
        dialogs::Information(label.message);
    else if (label.nextRepeat <= 0)
        dialogs::Information(NoRepeatLeftMessage());
    else
        DispenseRepeat(QString::number(label.nextRepeat));
}

bool TfrmScriptPicker::DispenseRepeat(const QString &repeatID)
{
    // Uses the form's module, so on success the saved script can be shown in the list.
    if (!DispenseRepeatWith(*m_dispense, repeatID))
        return false;
    ShowSavedScript(m_dispense->LastPrimaryKey());
    return true;
}

bool TfrmScriptPicker::DispenseRepeatWith(TdmDispense &dispense, const QString &repeatID)
{
    // Empty input is a silent cancel; text that is not a number, zero, negatives and values above
    // int's range get the not-found message: "3000000000" passes toLongLong but exceeds int, so it
    // is refused.
    if (repeatID.isEmpty())
        return false;
    bool ok = false;
    const qlonglong number = repeatID.toLongLong(&ok);
    if (!ok || number <= 0 || number > std::numeric_limits<int>::max()) {
        dialogs::Information(RepeatCheckMessage(rcNotFound));
        return false;
    }
    // The repeat is staged in the dialog as a new script is, and written only when it is
    // saved; a refused repeat says why and nothing is written.
    TScriptRequest request;
    request.RepeatID = int(number);
    try {
        // A dialog that is not saved returns false; ERepeatRefused thrown while it opens is shown
        // as its message, and any other exception passes to the caller.
        if (!TfrmScriptDialog::ShowMySelf(&dispense, request, true))
            return false;
    } catch (const ERepeatRefused &refused) {
        dialogs::Information(refused.message());
        return false;
    }
    // A dispensed repeat is labelled as a new script is.
    TScriptService service(dispense);
    OfferLabel(service, dispense.LastPrimaryKey());
    return true;
}

void TfrmScriptPicker::PrintLabel(TReportExecution action)
{
    TDataSet &list = m_dispense->qryScriptsBrowse;
    if (!list.Active() || list.IsEmpty())
        return;
    const int scriptID = list.FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger();
    // The same block as after a save and in the script dialog.
    const QString refusal = m_service->LabelRefusal(scriptID);
    if (!refusal.isEmpty()) {
        dialogs::Information(refusal);
        return;
    }
    // Any action other than print goes straight to ExecuteScriptLabel.
    if (action != TReportExecution::execPrint) {
        ExecuteScriptLabel(action, scriptID);
        return;
    }
    // Print sends the label straight to the label printer, without a dialog (the preview keeps
    // its own), and says where it went.
    TDirectPrinting direct;
    try {
        ExecuteScriptLabel(action, scriptID);
    } catch (const EPrinting &error) {
        // On a printing error the status line says the label was not printed before the error is
        // shown.
        SearchStatus()->setText(QStringLiteral("Label for script %1 not printed").arg(scriptID));
        dialogs::Error(error.message(), QStringLiteral("Print"));
        return;
    }
    // With several jobs, each one overwrites the status text, so the last job is the one that
    // shows.
    for (const TPrintedJob &job : direct.Jobs())
        SearchStatus()->setText(QStringLiteral("Label for script %1 sent to %2 (job %3)")
                                    .arg(scriptID)
                                    .arg(job.printer)
                                    .arg(job.job));
}

void TfrmScriptPicker::ShowReports()
{
    TDataSet &list = m_dispense->qryScriptsBrowse;
    // With no row, 0 is passed in place of a script ID.
    ShowDispenseReports(list.Active() && !list.IsEmpty()
                            ? list.FieldByName(QStringLiteral("SCRIPT_ID")).AsInteger()
                            : 0);
}

} // namespace corvane
