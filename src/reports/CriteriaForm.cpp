/*
 * Builds a criteria dialog with a splitter and a Close button. The left side holds a "Criteria"
 * heading, the parameter grid, a label describing the selected row and an "Options" heading; the
 * right side holds a toolbar above empty stretch. Criteria are made from definitions in the form's
 * own catalogue and added to the form's collection, which LoadCriteria hands to the grid by
 * pointer; the form keeps ownership. The grid's date and check-list requests are answered by the
 * pop-up calendar and check-list dialogs. Escape closes the form only when CloseOnEscape is set,
 * and showing the form puts the cursor on the first editable value.
 */
#include "reports/CriteriaForm.h"

#include "forms/CommonDialogs.h"
#include "reports/ParameterGrid.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>

namespace corvane {

namespace {
// A bold, framed heading painted in the button colour; an "&" in its caption marks a mnemonic key.
QLabel *divider(const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setFrameShape(QFrame::StyledPanel);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    return label;
}
} // namespace

TfrmCriteriaForm::TfrmCriteriaForm(QWidget *parent)
    : QDialog(parent)
    , FParameterCollection(std::make_unique<TParameterCollection>())
    , FParameterValueList(std::make_unique<TReportParameterValueList>())
    , FDataCriteria(std::make_unique<TParameterDefines>())
{
    setWindowTitle(QStringLiteral("Criteria Form"));
    auto *splitter = new QSplitter(this);

    auto *left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("LeftPanel"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *criteria = divider(QStringLiteral("&Criteria"), left);
    m_grid = new TParameterGrid(left);
    // With the grid as buddy, the "&Criteria" mnemonic (Alt+C) moves focus straight into the grid.
    criteria->setBuddy(m_grid);
    m_display = new QLabel(left);
    m_display->setObjectName(QStringLiteral("lblLookupDisplay"));
    m_display->setWordWrap(true);
    leftLayout->addWidget(criteria);
    // Stretch 1 gives the grid all spare height; the display label and the options heading keep
    // their natural size.
    leftLayout->addWidget(m_grid, 1);
    leftLayout->addWidget(m_display);
    leftLayout->addWidget(divider(QStringLiteral("Options"), left));

    m_mainPanel = new QWidget(splitter);
    m_mainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto *mainLayout = new QVBoxLayout(m_mainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(m_mainPanel);
    m_toolbar->setObjectName(QStringLiteral("ToolbarDock"));
    mainLayout->addWidget(m_toolbar);
    mainLayout->addStretch(1);
    // Index 1 is the main panel, so on resize it takes the extra width while the left panel keeps
    // its own.
    splitter->setStretchFactor(1, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_close = buttons->addButton(QStringLiteral("C&lose"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("tbxClose"));
    // Not auto-default, so Enter pressed while editing a value does not trigger Close.
    m_close->setAutoDefault(false);
    // Close has the reject role, so it ends the dialog the same way Escape does when CloseOnEscape
    // is set.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);

    // The grid shows no dialogs itself; these callbacks let the form open its pop-ups at the
    // position the grid passes in.
    m_grid->OnSelectDate = [this](QDate &date, const QPoint &pos) {
        return gParamGridSelectDate(date, pos);
    };
    m_grid->OnGetCheckList = [this](const QStringList &items, int &checked, const QRect &coords) {
        return gParamGridGetCheckList(items, checked, coords);
    };
    // The grid builds its display text before emitting RowSelected, so the label always shows the
    // row that has just become current.
    connect(m_grid, &TParameterGrid::RowSelected, this,
            [this] { m_display->setText(m_grid->DisplayText()); });
    resize(640, 420);
}

TfrmCriteriaForm::~TfrmCriteriaForm() = default;

// The raw pointer is taken before ownership moves into the collection, so callers can still adjust
// the set afterwards.
TReportParameterSet *TfrmCriteriaForm::append(std::unique_ptr<TReportParameterSet> set)
{
    TReportParameterSet *result = set.get();
    FParameterCollection->Add(std::move(set));
    return result;
}

TReportParameterSet *TfrmCriteriaForm::AddCriteria(const QString &defName,
                                                   TParamterFilterTypes validFilters,
                                                   int activeFilter)
{
    // The set is made from the catalogue definition of that name, with the filters the user may
    // choose between and the filter active at first.
    return append(TParameterDefines::NewParameterSet(FDataCriteria->DefineByName(defName),
                                                     validFilters, activeFilter));
}

TReportParameterSet *TfrmCriteriaForm::AddToggleCriteria(const QString &defName,
                                                         TParamterFilterTypes validFilters,
                                                         bool enabled)
{
    // An enabled toggle starts on the user's own value, a disabled one on all values; the grid
    // lets the user switch only when validFilters holds both.
    return AddCriteria(defName, validFilters, enabled ? ptUseMyValue : ptUseAllValues);
}

TReportParameterSet *TfrmCriteriaForm::AddCriteria(TReportParameterDef *def,
                                                   const QVariant &defaultValue)
{
    // For a definition from outside the catalogue, starting from the given default value.
    return append(TParameterDefines::NewParameterSet(def, defaultValue));
}

TReportParameterSet *TfrmCriteriaForm::GetCriteria(const QString &name) const
{
    return FParameterCollection->GetSetByName(name);
}

void TfrmCriteriaForm::LoadCriteria()
{
    // Call after all criteria are added: the grid rebuilds every row and shows each set's default
    // value, replacing anything typed earlier.
    m_grid->LoadParameters(FParameterCollection.get());
}

bool TfrmCriteriaForm::gParamGridSelectDate(QDate &newDate, const QPoint &pos)
{
    // Returns the calendar's answer; newDate is updated in place and the grid writes it into the
    // cell only when this returns true.
    return TfrmCalender::ShowMyself(newDate, pos, 1);
}

bool TfrmCriteriaForm::gParamGridGetCheckList(const QStringList &items, int &checkedItems,
                                              const QRect &coords)
{
    // checkedItems is updated in place; the grid stores it only when this returns true.
    return TfrmCheckListDialog::ShowMyself(items, checkedItems, coords, true);
}

void TfrmCriteriaForm::keyPressEvent(QKeyEvent *event)
{
    // With CloseOnEscape off, the key is accepted here, so QDialog's default handling never
    // rejects the dialog.
    if (event->key() == Qt::Key_Escape && !FCloseOnEscape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmCriteriaForm::showEvent(QShowEvent *event)
{
    // The base class runs first, so the grid is already shown when it receives focus.
    QDialog::showEvent(event);
    // Open on the first value the user may set.
    m_grid->setFocus();
    // Only rows backed by a parameter set are checked; if none is enabled, the current cell is
    // left as it is and the grid keeps focus.
    for (int row = 0; row < FParameterCollection->Count(); ++row)
        if (m_grid->IsParameterEnabled(row)) {
            // Column 1 is the value column.
            m_grid->setCurrentCell(row, 1);
            break;
        }
}

} // namespace corvane
