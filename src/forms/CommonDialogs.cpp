/*
 * Builds the application's small modal dialogs: a dataset choice picker, a pop-up check list, a
 * multi-month calendar, a text editor, an about box, a dataset export dialog and a store details
 * form. Each has a static entry point that creates the form on the stack with the active window as
 * parent, fills it from the arguments, runs it through ExecModal and, on acceptance, writes the
 * answer back into the caller's reference arguments. The choice picker and the export dialog work
 * on caller-supplied TDataSet objects and move their cursors. The calendar keeps its later months
 * a fixed number of months after the first, using m_syncing to stop the page-change handler from
 * re-entering. The buttonBar and button helpers give every dialog the same bottom row of buttons.
 */
#include "forms/CommonDialogs.h"

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "forms/BaseForms.h"
#include "forms/CommonControls.h"
#include "forms/DBControls.h"
#include "forms/DBGridModel.h"
#include "output/DataSetExport.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Fixed height of every button bar; SizeFor also adds it to the calendar height, so a change here
// alters both the bars and the calendar size.
constexpr int kBarHeight = 24;

// The bar of buttons along the bottom of the small dialogs.
QWidget *buttonBar(QWidget *parent, std::initializer_list<QPushButton *> buttons)
{
    auto *bar = new QWidget(parent);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(2, 0, 2, 0);
    // The stretch comes before the buttons, so they sit at the right end in the order given:
    // {Cancel, Ok} puts Ok rightmost.
    layout->addStretch();
    for (QPushButton *button : buttons)
        layout->addWidget(button);
    bar->setFixedHeight(kBarHeight);
    return bar;
}

// Several dialogs reuse the object names "tbxCancel", "tbxOk" and "tbxSave" for the buttons made
// here.
QPushButton *button(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// Column 0 of the choice grid shown and edited as a check box.
class ChoiceGridModel : public TDBGridModel
{
public:
    using TDBGridModel::TDBGridModel;

    // Keeps the base flags and adds user-checkable only on column 0; other columns keep whatever
    // the base model allows.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = TDBGridModel::flags(index);
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    // In column 0 the check state comes from ticked() and the display text is dropped, so only the
    // box shows; every other role and column falls through to the base model.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() != 0)
            return TDBGridModel::data(index, role);
        if (role == Qt::CheckStateRole)
            return ticked(index.row()) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return QVariant();
        return TDBGridModel::data(index, role);
    }

    // Only a check-state change in column 0 is accepted; anything else returns false. The dataset
    // is moved to record row + 1 (view row 0 is record 1), edited, given 1 for Qt::Checked and 0
    // for any other state, and posted.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (index.column() != 0 || role != Qt::CheckStateRole)
            return false;
        TDataSet *data = DataSet();
        data->SetRecNo(index.row() + 1);
        data->Edit();
        FieldOfColumn(0)->SetValue(value.toInt() == Qt::Checked ? 1 : 0);
        data->Post();
        emit dataChanged(index, index);
        return true;
    }

    // Reads field 0 of the given row through RowValue; any non-zero value counts as ticked, so a
    // stored 2 shows as checked too.
    bool ticked(int row) const
    {
        return DataSet()->RowValue(row, FieldOfColumn(0)->Index()).toInt() != 0;
    }
};

} // namespace

// --- Choice picker ----------------------------------------------------------------------------

TfrmChoicePicker::TfrmChoicePicker(QWidget *parent)
    : QDialog(parent)
    , m_dataSource(new TDataSource(this))
{
    setWindowTitle(QStringLiteral("Choices"));
    // Two pages share the dialog: the list page, where OK follows the list selection, and the grid
    // page that ShowMySelf uses.
    m_pages = new TNoBorderPageControl(this);
    m_list = new QListWidget(m_pages);
    m_list->setObjectName(QStringLiteral("lbChoices"));
    m_grid = new QTableView(m_pages);
    m_grid->setObjectName(QStringLiteral("gridChoices"));
    m_grid->setModel(new ChoiceGridModel(m_dataSource, m_grid));
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setFixedHeight(17 + 4);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_grid);
    m_cancel = button(QStringLiteral("Cancel"), QStringLiteral("tbxCancel"), this);
    m_save = button(QStringLiteral("Ok"), QStringLiteral("tbxSave"), this);
    // OK starts disabled; on the list page only a current row (currentRow() >= 0) enables it, and
    // ShowMySelf enables it directly for the grid page.
    m_save->setEnabled(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_save->setEnabled(m_list->currentRow() >= 0); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    layout->addWidget(buttonBar(this, {m_cancel, m_save}));
    resize(420, 360);
}

// Detaches the caller's dataset from m_dataSource before the dialog and its children are
// destroyed; the dataset itself is not deleted here.
TfrmChoicePicker::~TfrmChoicePicker()
{
    m_dataSource->SetDataSet(nullptr);
}

void TfrmChoicePicker::ShowListPage()
{
    m_pages->setCurrentWidget(m_list);
}

void TfrmChoicePicker::ShowGridPage()
{
    m_pages->setCurrentWidget(m_grid);
}

// dataSet must not be null: it is opened directly. The model is reset after binding so the grid
// rebuilds its columns, then column 0, the check box, is set to 50 pixels and the last column
// takes the remaining width.
void TfrmChoicePicker::BindDataSet(TDataSet *dataSet)
{
    m_dataSource->SetDataSet(dataSet);
    dataSet->Open();
    auto *model = static_cast<ChoiceGridModel *>(m_grid->model());
    model->Reset();
    QHeaderView *header = m_grid->horizontalHeader();
    header->setStretchLastSection(true);
    header->resizeSection(0, 50);
}

// Each non-empty ";"-separated part starts a fresh scan from the first record and ticks only the
// first row whose key text equals it; parts with no match are ignored. Example: "A;;B" ticks the
// first A row and the first B row. The cost is parts × rows, and the cursor is left on the first
// record.
void TfrmChoicePicker::TickRows(const QString &selected, int keyColumn)
{
    TDataSet *data = m_dataSource->DataSet();
    const TField &key = data->Fields(keyColumn);
    TField &tick = data->Fields(0);
    for (const QString &part : selected.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        for (data->First(); !data->Eof(); data->Next()) {
            if (key.DisplayText() == part) {
                data->Edit();
                tick.SetValue(1);
                data->Post();
                break;
            }
        }
    }
    data->First();
}

// Walks every record in dataset order and collects the key text of each row whose field 0 is
// non-zero, so rows A (ticked), B, C (ticked) give "A;C" whatever order the input text had. An
// empty string means nothing is ticked. Although const, it moves the dataset cursor and leaves it
// at Eof.
QString TfrmChoicePicker::TickedRows(int keyColumn) const
{
    TDataSet *data = m_dataSource->DataSet();
    const TField &key = data->Fields(keyColumn);
    const TField &tick = data->Fields(0);
    QStringList keys;
    for (data->First(); !data->Eof(); data->Next())
        if (tick.AsInteger() != 0)
            keys.append(key.DisplayText());
    return keys.join(QLatin1Char(';'));
}

// The order matters: the grid page is shown, the dataset is bound and opened, the incoming keys
// are ticked, and OK is enabled because the list-selection signal never fires on the grid page. On
// Cancel, selected is left unchanged.
bool TfrmChoicePicker::ShowMySelf(const QString &title, TDataSet *dataSet, int keyColumn,
                                  QString &selected)
{
    TfrmChoicePicker form(QApplication::activeWindow());
    form.setWindowTitle(title);
    form.ShowGridPage();
    form.BindDataSet(dataSet);
    form.TickRows(selected, keyColumn);
    form.m_save->setEnabled(true);
    if (ExecModal(form) != QDialog::Accepted)
        return false;
    selected = form.TickedRows(keyColumn);
    return true;
}

// --- Check-list dialog --------------------------------------------------------------------------

TfrmCheckListDialog::TfrmCheckListDialog(QWidget *parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    m_list = new TqnCheckListBox(this);
    m_list->setObjectName(QStringLiteral("cbList"));
    auto *cancel = button(QStringLiteral("Cancel"), QStringLiteral("tbxCancel"), this);
    cancel->hide();
    auto *ok = button(QStringLiteral("Ok"), QStringLiteral("tbxOk"), this);
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    m_bar = buttonBar(this, {cancel, ok});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list);
    layout->addWidget(m_bar);
}

// Height is four frame widths, plus the fixed bar height, plus one item height per entry. Example:
// frame 1, bar 24, item height 16 and three items give 4 + 24 + 48 = 76.
int TfrmCheckListDialog::MinimumHeightFor(int count) const
{
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_list);
    return 4 * frame + m_bar->height() + count * m_list->ItemHeight();
}

QString TfrmCheckListDialog::GetText() const
{
    return m_list->GetText();
}

// Escape rejects at once; every other key gets QDialog's normal handling, where Enter presses the
// default Ok button.
void TfrmCheckListDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Bit i % 32 of checkedItems sets item i, so with 5 (binary 101) items 0 and 2 start checked, and
// item 32 reuses bit 0. The width always comes from coords; the height is either the computed
// minimum or coords.height(). On accept, checkedItems is replaced by the list's bit mask; on
// reject it is untouched.
bool TfrmCheckListDialog::ShowMyself(const QStringList &items, int &checkedItems,
                                     const QRect &coords, bool useMinHeight)
{
    TfrmCheckListDialog form(QApplication::activeWindow());
    form.m_list->AddItems(items);
    for (int i = 0; i < items.size(); ++i)
        form.m_list->SetChecked(i, (unsigned(checkedItems) & (1u << (i % 32))) != 0);
    form.move(coords.topLeft());
    const int height = useMinHeight ? form.MinimumHeightFor(int(items.size())) : coords.height();
    form.resize(coords.width(), height);
    if (ExecModal(form) != QDialog::Accepted)
        return false;
    checkedItems = form.m_list->GetBitwiseChecked();
    return true;
}

// --- Calendar ---------------------------------------------------------------------------------

namespace {
// Size of one month cell and the number of cells per row. SizeFor uses all three values, and the
// constructor's grid uses the same four-per-row layout.
constexpr int kMonthWidth = 182;
constexpr int kMonthHeight = 153;
constexpr int kMonthsPerRow = 4;
} // namespace

TfrmCalender::TfrmCalender(QWidget *parent, int months)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Calendar"));
    auto *grid = new QWidget(this);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    // At least one month is always built, even for zero or negative counts.
    const int count = qMax(1, months);
    for (int i = 0; i < count; ++i) {
        auto *month = new QCalendarWidget(grid);
        month->setObjectName(QStringLiteral("MonthCalendar%1").arg(i + 1));
        month->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        month->setMinimumSize(0, 0);
        // Later months follow the first, each under its own title; choosing a day in any of
        // them chooses the date.
        QWidget *cell = month;
        if (i > 0) {
            // Later months lose their navigation bar, so only the first month can change pages;
            // each later month's bold title is rewritten from the year and month whenever its page
            // changes.
            month->setNavigationBarVisible(false);
            cell = new QWidget(grid);
            auto *title = new QLabel(cell);
            title->setAlignment(Qt::AlignCenter);
            title->setObjectName(QStringLiteral("lblMonth%1").arg(i + 1));
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            auto *cellLayout = new QVBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            cellLayout->setSpacing(0);
            cellLayout->addWidget(title);
            cellLayout->addWidget(month, 1);
            connect(month, &QCalendarWidget::currentPageChanged, title, [title](int year, int m) {
                title->setText(QLocale().standaloneMonthName(m) + QLatin1Char(' ') +
                               QString::number(year));
            });
        }
        // A single click only records the date; activating a day (double click or Enter) also
        // accepts the dialog.
        connect(month, &QCalendarWidget::clicked, this,
                [this](QDate date) { SetSelectedDate(date); });
        connect(month, &QCalendarWidget::activated, this, [this](QDate date) {
            SetSelectedDate(date);
            accept();
        });
        // Only the first month drives the others: its page change moves month k to k months after
        // its own page, and addMonths carries across year ends (month 11 with k = 2 gives month 1
        // of the next year). The handler is skipped while SetSelectedDate is already arranging the
        // pages.
        if (i == 0)
            connect(month, &QCalendarWidget::currentPageChanged, this, [this](int year, int m) {
                if (m_syncing)
                    return;
                const QDate first(year, m, 1);
                for (std::size_t k = 1; k < m_months.size(); ++k)
                    m_months[k]->setCurrentPage(first.addMonths(int(k)).year(),
                                                first.addMonths(int(k)).month());
            });
        // Cells fill rows of four: month index 5 goes to row 1, column 1.
        gridLayout->addWidget(cell, i / kMonthsPerRow, i % kMonthsPerRow);
        m_months.push_back(month);
    }
    auto *cancel = button(QStringLiteral("Cancel"), QStringLiteral("tbxCancel"), this);
    cancel->hide();
    m_ok = button(QStringLiteral("Ok"), QStringLiteral("tbxOk"), this);
    m_ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(grid);
    layout->addWidget(buttonBar(this, {cancel, m_ok}));
    // Starts on today's date; ShowMyself then replaces it with the caller's date.
    SetSelectedDate(QDate::currentDate());
}

// Invalid dates are ignored. Month 0 gets the date first, which may move its page; m_syncing keeps
// the page-follow handler quiet while each later month is then set to month 0's shown page plus k.
// A later month marks the date only when the date falls in the page it now shows.
void TfrmCalender::SetSelectedDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_selected = date;
    m_syncing = true;
    for (std::size_t k = 0; k < m_months.size(); ++k) {
        QCalendarWidget *month = m_months[k];
        const QDate page =
            m_months.size() > 1 && k > 0
                ? QDate(m_months[0]->yearShown(), m_months[0]->monthShown(), 1).addMonths(int(k))
                : date;
        if (k == 0)
            month->setSelectedDate(date);
        else {
            month->setCurrentPage(page.year(), page.month());
            if (date.year() == page.year() && date.month() == page.month())
                month->setSelectedDate(date);
        }
    }
    m_syncing = false;
}

// Width is 2 × frame + min(months, 4) × 182 − 6; height is 2 × frame + rows × 153 + bar height.
// Example: qty 6 with frame 1 gives 2 rows, width 2 + 728 − 6 = 724 and height 2 + 306 + 24 = 332.
QSize TfrmCalender::SizeFor(int qty)
{
    const int frame = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int months = qMax(1, qty);
    // Enough rows for every month, four to a row.
    const int rows = (months + kMonthsPerRow - 1) / kMonthsPerRow;
    return {2 * frame + qMin(months, kMonthsPerRow) * kMonthWidth - 6,
            2 * frame + rows * kMonthHeight + kBarHeight};
}

void TfrmCalender::keyPressEvent(QKeyEvent *event)
{
    // As in the check-list dialog, Escape rejects because the Cancel button is hidden.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// An invalid newDate is ignored by SetSelectedDate, so the calendar stays on today; since the
// chosen date then always differs from the invalid start, newDate receives it on OK. A valid
// newDate is only overwritten when the date changed, but the function returns true for any OK.
bool TfrmCalender::ShowMyself(QDate &newDate, const QPoint &pos, int qty)
{
    TfrmCalender form(QApplication::activeWindow(), qty);
    const QDate start = newDate;
    form.SetSelectedDate(start);
    // Never smaller than the months need in this style.
    form.resize(SizeFor(qty).expandedTo(form.sizeHint()));
    form.move(pos);
    if (ExecModal(form) != QDialog::Accepted)
        return false;
    if (form.SelectedDate() != start)
        newDate = form.SelectedDate();
    return true;
}

// --- Text editor ------------------------------------------------------------------------------

TfrmTextEditor::TfrmTextEditor(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Text Editor"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("TextMemo"));
    // Uses the system's fixed-pitch font so column-aligned text keeps its alignment.
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *toolbar = new QToolBar(this);
    QAction *open = toolbar->addAction(QStringLiteral("Open"), this, &TfrmTextEditor::fileOpen);
    open->setObjectName(QStringLiteral("actFileOpen"));
    QAction *save = toolbar->addAction(QStringLiteral("Save"), this, &TfrmTextEditor::fileSave);
    save->setObjectName(QStringLiteral("actFileSave"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction *print = toolbar->addAction(QStringLiteral("&Print"), this, &TfrmTextEditor::print);
    print->setObjectName(QStringLiteral("actPrint"));
    // Copy goes straight to the editor's own copy slot, so only the current selection is copied.
    QAction *copy = toolbar->addAction(QStringLiteral("Copy"), m_memo, &QPlainTextEdit::copy);
    copy->setObjectName(QStringLiteral("actCopy"));
    auto *close = button(QStringLiteral("Close"), QStringLiteral("tbxCancel"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(m_memo);
    layout->addWidget(buttonBar(this, {close}));
    resize(640, 480);
}

// An empty caption keeps the "Text Editor" title. Edits made in the dialog are lost when it closes
// unless they were saved through the toolbar.
void TfrmTextEditor::ShowText(const QString &text, const QString &caption)
{
    TfrmTextEditor form(QApplication::activeWindow());
    if (!caption.isEmpty())
        form.setWindowTitle(caption);
    form.m_memo->setPlainText(text);
    ExecModal(form);
}

// Reads the whole file as UTF-8 and replaces the editor's text. On failure an error is shown and
// the current text stays as it is.
bool TfrmTextEditor::LoadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs::Error(QStringLiteral("Cannot open ") + fileName + QStringLiteral(": ") +
                       file.errorString());
        return false;
    }
    m_memo->setPlainText(QString::fromUtf8(file.readAll()));
    return true;
}

// QSaveFile writes to a temporary file and commit() replaces the target only if every step
// succeeded. The || chain stops at the first failure, so a failed open or write never reaches
// commit and the existing file is left intact.
bool TfrmTextEditor::SaveFile(const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_memo->toPlainText().toUtf8()) < 0 ||
        !file.commit()) {
        dialogs::Error(QStringLiteral("Cannot save ") + fileName + QStringLiteral(": ") +
                       file.errorString());
        return false;
    }
    return true;
}

// The optional result is empty when the user cancels; LoadFile's return value is not needed
// because it reports its own errors.
void TfrmTextEditor::fileOpen()
{
    if (const auto name =
            dialogs::OpenFileName(QStringLiteral("Open"), QStringLiteral("All Files (*)")))
        LoadFile(*name);
}

void TfrmTextEditor::fileSave()
{
    if (const auto name =
            dialogs::SaveFileName(QStringLiteral("Save"), QStringLiteral("All Files (*)")))
        SaveFile(*name);
}

// The document is printed only when the print dialog is accepted; a printer that was set up and
// then cancelled prints nothing.
void TfrmTextEditor::print()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (ExecModal(dialog) == QDialog::Accepted)
        m_memo->document()->print(&printer);
}

// --- About box --------------------------------------------------------------------------------

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent)
{
    const QString title = platform::applicationTitle();
    setWindowTitle(QStringLiteral("About ") + title);
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    // The logo is the application's window icon drawn at 64 × 64.
    logo->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    m_fullName = new QLabel(this);
    m_fullName->setObjectName(QStringLiteral("lblFullName"));
    QFont big = m_fullName->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_fullName->setFont(big);
    m_fullName->setAlignment(Qt::AlignCenter);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("AboutMemo"));
    m_memo->setReadOnly(true);
    m_memo->setPlainText(QStringLiteral("Application Details\n") +
                         QStringLiteral("Application Tier:   \t") + title + QLatin1Char('\n') +
                         QStringLiteral("Application Version:\t") + platform::applicationVersion());
    auto *link = new QLabel(this);
    link->setObjectName(QStringLiteral("lblMaker"));
    link->setText(QStringLiteral("<a href=\"%1\">Pharmacy software by Halvern</a>")
                      .arg(MakerSite().toHtmlEscaped()));
    // Automatic link opening is off; the linkActivated handler below opens the URL through
    // QDesktopServices instead.
    link->setOpenExternalLinks(false);
    connect(link, &QLabel::linkActivated, this,
            [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(4000);
    connect(m_timer, &QTimer::timeout, this, &QDialog::accept);
    auto *ok = button(QStringLiteral("Ok"), QStringLiteral("btnOk"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(logo);
    top->addWidget(m_fullName, 1);
    layout->addLayout(top);
    layout->addWidget(m_memo);
    layout->addWidget(link);
    layout->addWidget(buttonBar(this, {ok}));
    resize(420, 260);
}

QString TfrmAbout::MakerSite()
{
    // Reads "Environment/MakerSite" from the application settings and falls back to the built-in
    // default when the key is absent.
    return platform::openSettings()
        ->value(QStringLiteral("Environment/MakerSite"),
                QStringLiteral("https://halvern.example/corvane"))
        .toString();
}

// value becomes the large, bold heading beside the logo.
void TfrmAbout::ShowAboutBox(const QString &value)
{
    TfrmAbout form(QApplication::activeWindow());
    form.m_fullName->setText(value);
    ExecModal(form);
}

// --- Export dialog ----------------------------------------------------------------------------

namespace {
// Sets the order of formats in the method box; each entry stores its TExportType as an int, which
// methodChanged, BrowseFileName and Export read back through currentData().
const TExportType kExportTypes[] = {
    TExportType::etCsv,  TExportType::etHtml,     TExportType::etWord, TExportType::etExcel,
    TExportType::etText, TExportType::etRtf,      TExportType::etTab,  TExportType::etDif,
    TExportType::etSylk, TExportType::etClipboard};
} // namespace

TfrmExportDSDialog::TfrmExportDSDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export"));
    m_dataSets = new QComboBox(this);
    m_dataSets->setObjectName(QStringLiteral("DataSetNames"));
    m_methods = new QComboBox(this);
    m_methods->setObjectName(QStringLiteral("ExportMethods"));
    for (TExportType type : kExportTypes)
        m_methods->addItem(TDataSetExport::TypeName(type), int(type));
    m_fileName = new QLineEdit(this);
    m_fileName->setObjectName(QStringLiteral("ExportFileName"));
    auto *browseButton = new QToolButton(this);
    browseButton->setText(QStringLiteral("..."));
    m_fields = new TqnCheckListBox(this);
    m_fields->setObjectName(QStringLiteral("ExportFields"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fileName, 1);
    fileRow->addWidget(browseButton);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Available Tables"), m_dataSets);
    form->addRow(QStringLiteral("Export Method"), m_methods);
    form->addRow(QStringLiteral("Export To File"), fileRow);
    form->addRow(QStringLiteral("Available Fields"), m_fields);

    auto *close = button(QStringLiteral("Close"), QStringLiteral("tbxCancel"), this);
    auto *exportButton = button(QStringLiteral("Export"), QStringLiteral("tbxSave"), this);
    exportButton->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(exportButton, &QPushButton::clicked, this, &TfrmExportDSDialog::Export);
    connect(browseButton, &QToolButton::clicked, this, &TfrmExportDSDialog::BrowseFileName);
    // Items were added before these connections, so no signal fired for them; the explicit
    // methodChanged() call below sets the initial state of the file-name box.
    connect(m_methods, &QComboBox::currentIndexChanged, this, &TfrmExportDSDialog::methodChanged);
    connect(m_dataSets, &QComboBox::currentIndexChanged, this, &TfrmExportDSDialog::dataSetChanged);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addLayout(form);
    layout->addWidget(buttonBar(this, {close, exportButton}));
    resize(460, 420);
    methodChanged();
}

TfrmExportDSDialog::~TfrmExportDSDialog() = default;

// Names are paired with datasets by index, and any dataset without a name uses its own Name: three
// datasets with one name show that name and then the second and third datasets' Names.
void TfrmExportDSDialog::ExportDataSetsDialog(const std::vector<TDataSet *> &dataSets,
                                              const QStringList &names)
{
    TfrmExportDSDialog form(QApplication::activeWindow());
    for (std::size_t i = 0; i < dataSets.size(); ++i)
        form.AddDataSet(dataSets[i],
                        i < std::size_t(names.size()) ? names.at(qsizetype(i)) : dataSets[i]->Name);
    ExecModal(form);
}

// m_list grows before the combo item is added, so combo index i always has m_list[i] when
// index-change handling runs. The first dataset added fills the field list explicitly;
// dataSetChanged clears everything first, so a repeated call only rebuilds the same list.
void TfrmExportDSDialog::AddDataSet(TDataSet *dataSet, const QString &name)
{
    m_list.push_back(dataSet);
    m_dataSets->addItem(name);
    if (m_dataSets->count() == 1)
        dataSetChanged();
}

// Returns nullptr while the combo is empty (index −1) or if the index has no matching dataset.
TDataSet *TfrmExportDSDialog::currentDataSet() const
{
    const int index = m_dataSets->currentIndex();
    return index >= 0 && index < int(m_list.size()) ? m_list[std::size_t(index)] : nullptr;
}

// A clipboard export needs no file, so the file-name box is disabled for it; its text is kept and
// reappears when another method is chosen.
void TfrmExportDSDialog::methodChanged()
{
    const auto type = TExportType(m_methods->currentData().toInt());
    m_fileName->setEnabled(type != TExportType::etClipboard);
}

// Opens the dataset only when it is inactive and has no fields, so there are fields to list. Only
// visible, non-calculated fields are listed, all starting checked, and m_fieldIndexes maps list
// rows to field indexes: with field 1 hidden, rows 0 and 1 map to fields 0 and 2.
void TfrmExportDSDialog::dataSetChanged()
{
    m_fields->clear();
    m_fieldIndexes.clear();
    TDataSet *data = currentDataSet();
    if (!data)
        return;
    if (!data->Active() && data->FieldCount() == 0)
        data->Open();
    for (int i = 0; i < data->FieldCount(); ++i) {
        const TField &field = data->Fields(i);
        if (!field.Visible || field.Calculated())
            continue;
        m_fields->AddItems({field.DisplayName()});
        m_fields->SetChecked(m_fields->count() - 1, true);
        m_fieldIndexes.push_back(i);
    }
}

// The chooser starts from the current file name and uses the filter for the selected format. A
// name picked here is recorded as agreed for replacement.
void TfrmExportDSDialog::BrowseFileName()
{
    const auto type = TExportType(m_methods->currentData().toInt());
    // The file chooser asks before an existing file is replaced; a name typed by hand never
    // replaces one.
    if (const auto name =
            dialogs::SaveFileName(QStringLiteral("Export To File"),
                                  TDataSetExport::FileFilter(type), m_fileName->text())) {
        m_fileName->setText(*name);
        m_replaceConfirmed = *name;
    }
}

// Overwriting is allowed only when the trimmed file name is non-empty and matches the name last
// picked in the chooser; a typed name, or any edit after choosing, leaves it off. The check states
// are written into the listed fields' Visible flags and stay on the dataset after the export.
// Unlisted fields keep their flags. The dialog stays open after an export, whatever the result.
bool TfrmExportDSDialog::Export()
{
    TDataSetExport exporter;
    exporter.DataSet = currentDataSet();
    exporter.ExportType = TExportType(m_methods->currentData().toInt());
    exporter.FileName = m_fileName->text().trimmed();
    exporter.Title = m_dataSets->currentText();
    exporter.AllowOverwrite =
        !exporter.FileName.isEmpty() && exporter.FileName == m_replaceConfirmed;
    if (exporter.DataSet) {
        for (std::size_t i = 0; i < m_fieldIndexes.size(); ++i)
            exporter.DataSet->Fields(m_fieldIndexes[i]).Visible = m_fields->Checked(int(i));
    }
    const TExportResult result = exporter.Execute();
    if (result != TExportResult::erOk) {
        dialogs::Error(QStringLiteral("Cannot export: ") + TDataSetExport::ResultText(result));
        return false;
    }
    dialogs::Information(QStringLiteral("Export completed"));
    return true;
}

// --- Store dialog -----------------------------------------------------------------------------

TfrmStoreDialog::TfrmStoreDialog(QWidget *parent, THVDataModule *dataModule, TDataSet *stores)
    : THVAdvancedDBForm(parent, dataModule)
{
    setWindowTitle(QStringLiteral("Stores"));
    SetDataSet(stores);
    // Creates a data-aware edit bound through this form's DataSource() to the named field, using
    // the field name as its object name.
    auto edit = [this](const char *field) {
        auto *control = new TDBEdit(ClientArea());
        control->setObjectName(QLatin1String(field));
        control->DataLink().SetDataSource(DataSource());
        control->DataLink().SetDataField(QLatin1String(field));
        return control;
    };
    m_storeId = new QLabel(ClientArea());
    m_storeId->setObjectName(QStringLiteral("Store_ID"));
    m_storeName = new QLabel(ClientArea());
    m_storeName->setObjectName(QStringLiteral("StoreName"));
    auto *details = new QFormLayout;
    details->addRow(QStringLiteral("Store Code"), m_storeId);
    details->addRow(QStringLiteral("Store Name"), m_storeName);
    details->addRow(QStringLiteral("Pharmacy ID / Approval No"), edit("APPROVALNO"));
    details->addRow(QStringLiteral("ABN /Business No"), edit("ABN"));
    details->addRow(QStringLiteral("Phone"), edit("PHONE1"));
    details->addRow(QStringLiteral("Fax"), edit("FAX"));
    details->addRow(QStringLiteral("E-Mail"), edit("EMAIL_ADDRESS"));

    // Builds one group of five edits for the fields prefix + ADDRES1, ADDRES2, SUBURB, STATE and
    // PSTCODE; "PL_" gives PL_ADDRES1 through PL_PSTCODE. The second row has an empty label as a
    // second street line.
    auto address = [&](const QString &title, const char *prefix) {
        auto *group = new QGroupBox(title, ClientArea());
        auto *form = new QFormLayout(group);
        const QString p = QLatin1String(prefix);
        const QString names[] = {p + QStringLiteral("ADDRES1"), p + QStringLiteral("ADDRES2"),
                                 p + QStringLiteral("SUBURB"), p + QStringLiteral("STATE"),
                                 p + QStringLiteral("PSTCODE")};
        const QString labels[] = {QStringLiteral("Street"), QString(), QStringLiteral("Suburb"),
                                  QStringLiteral("State"), QStringLiteral("Postcode")};
        for (int i = 0; i < 5; ++i)
            form->addRow(labels[i], edit(names[i].toLatin1().constData()));
        return group;
    };
    auto *addresses = new QHBoxLayout;
    addresses->addWidget(address(QStringLiteral("Postal Address"), "PL_"));
    addresses->addWidget(address(QStringLiteral("Street Address"), "ST_"));
    auto *layout = new QVBoxLayout(ClientArea());
    layout->addLayout(details);
    layout->addLayout(addresses);
    resize(620, 420);
}

// The two labels are not data-aware, so they show the code and name of the current record as it
// stood when the dialog was shown, and only if the dataset is active.
void TfrmStoreDialog::showEvent(QShowEvent *event)
{
    THVAdvancedDBForm::showEvent(event);
    if (TDataSet *stores = DataSet(); stores && stores->Active()) {
        m_storeId->setText(stores->FieldByName(QStringLiteral("STORE_ID")).AsString());
        m_storeName->setText(stores->FieldByName(QStringLiteral("STORENAME")).AsString());
    }
}

// The record edited is whichever one stores is positioned on. The form is opened in dsEdit state
// through the base form's ShowMySelf, and its result is returned.
bool TfrmStoreDialog::ShowMySelf(THVDataModule *dataModule, TDataSet *stores, const QString &)
{
    TfrmStoreDialog form(QApplication::activeWindow(), dataModule, stores);
    return THVBaseDBForm::ShowMySelf(form, stores, TDataSetState::dsEdit);
}

} // namespace corvane
