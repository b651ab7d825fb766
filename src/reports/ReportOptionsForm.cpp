/*
 * A dialog that edits the stored options of one report: three option checks, a template file and
 * three text sections. The tree on the left switches between the options page and one text page
 * shared by every section, so SelectNode writes the shown text back into m_reportOptions before
 * loading the next section. The constructor loads the options through the data module when there
 * is one, fills the controls, selects the options node and then clears the modified flag, so that
 * nothing done during setup counts as an edit. Save checks the template file, packs the checks
 * into option bits and saves through the data module. Cancel asks before throwing away edits.
 */
#include "reports/ReportOptionsForm.h"

#include "forms/BaseForms.h"
#include "forms/CommonControls.h"
#include "forms/CommonDialogs.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace corvane {

namespace {
// The position of each name is stored on its tree node and used as its index into Sections.
const QStringList kSectionNames = {QStringLiteral("Heading"), QStringLiteral("Disclaimer"),
                                   QStringLiteral("Footer")};
// Positions 0, 1 and 2 are the check indices used by fillControls, optionChanged and tbxSaveClick.
const QStringList kOptionNames = {QStringLiteral("Use Custom Template File"),
                                  QStringLiteral("Print On Stationery"),
                                  QStringLiteral("Landscape Orientation")};
constexpr int kSectionLength = 255;
} // namespace

TfrmReportOptions::TfrmReportOptions(TdmReportOptions *dataModule, const QString &reportID,
                                     QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_dataModule(dataModule)
    , m_reportID(reportID)
{
    setWindowTitle(QStringLiteral("Report Options"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("OptionsTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setMaximumWidth(160);
    auto *optionsNode = new QTreeWidgetItem(m_tree, {QStringLiteral("Options")});
    auto *sectionsNode = new QTreeWidgetItem(m_tree, {QStringLiteral("Custom Sections")});
    // The group node is enabled but not selectable, and it carries no section index of its own.
    sectionsNode->setFlags(Qt::ItemIsEnabled);
    for (int i = 0; i < kSectionNames.size(); ++i) {
        auto *node = new QTreeWidgetItem(sectionsNode, {kSectionNames.at(i)});
        node->setData(0, Qt::UserRole, i);
    }
    // SelectNode tells top-level nodes apart by their missing parent, not by this value.
    optionsNode->setData(0, Qt::UserRole, -1);
    m_tree->expandAll();

    // Page 0 holds the options and page 1 the section text, in the order they are added below.
    m_pages = new QStackedWidget(this);
    auto *optionsPage = new QWidget(m_pages);
    auto *optionsLayout = new QVBoxLayout(optionsPage);
    m_options = new TqnCheckListBox(optionsPage);
    m_options->setObjectName(QStringLiteral("cbReportOptions"));
    m_options->AddItems(kOptionNames);
    m_templatePanel = new QWidget(optionsPage);
    auto *templateLayout = new QFormLayout(m_templatePanel);
    auto *fileRow = new QHBoxLayout;
    m_templateFile = new QLineEdit(m_templatePanel);
    m_templateFile->setObjectName(QStringLiteral("TemplateFileName"));
    auto *browse = new QToolButton(m_templatePanel);
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Choose the template file"));
    fileRow->addWidget(m_templateFile, 1);
    fileRow->addWidget(browse);
    auto *fileLabel = new QLabel(QStringLiteral("Template &File:"), m_templatePanel);
    fileLabel->setBuddy(m_templateFile);
    templateLayout->addRow(fileLabel, fileRow);
    auto *tags = new QPushButton(QStringLiteral("Template &Tags"), m_templatePanel);
    // Without auto-default, Enter pressed in the fields does not click this button.
    tags->setAutoDefault(false);
    templateLayout->addRow(QString(), tags);
    optionsLayout->addWidget(m_options, 1);
    optionsLayout->addWidget(m_templatePanel);

    auto *textPage = new QWidget(m_pages);
    auto *textLayout = new QVBoxLayout(textPage);
    m_sectionHeader = new QLabel(textPage);
    QFont bold = m_sectionHeader->font();
    bold.setBold(true);
    m_sectionHeader->setFont(bold);
    m_elementText = new QPlainTextEdit(textPage);
    m_elementText->setObjectName(QStringLiteral("ElementText"));
    textLayout->addWidget(m_sectionHeader);
    textLayout->addWidget(m_elementText, 1);
    m_pages->addWidget(optionsPage);
    m_pages->addWidget(textPage);

    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("tbxSave"));
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("tbxCancel"));
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *body = new QHBoxLayout;
    body->addWidget(m_tree);
    body->addWidget(m_pages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    // The dialog closes only when tbxSaveClick returns true, so a failed check or save leaves it
    // open.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (tbxSaveClick())
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &TfrmReportOptions::reject);
    connect(tags, &QPushButton::clicked, this, &TfrmReportOptions::bTemplateTagsClick);
    connect(browse, &QToolButton::clicked, this, &TfrmReportOptions::browseTemplate);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node) { SelectNode(node); });
    m_options->OnClickCheck = [this](int index, Qt::CheckState) {
        m_modified = true;
        optionChanged(index);
    };
    connect(m_templateFile, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    // Text set while the editor has no focus, such as during setup, does not mark the form
    // modified.
    connect(m_elementText, &QPlainTextEdit::textChanged, this, [this] {
        // At most 255 characters per section.
        if (m_elementText->toPlainText().size() > kSectionLength) {
            QTextCursor cursor = m_elementText->textCursor();
            // Setting the text fires this handler again, but the second pass finds 255 characters
            // and stops. For example, pasting 300 characters keeps the first 255. The cursor is
            // moved to the end because setPlainText resets it.
            m_elementText->setPlainText(m_elementText->toPlainText().left(kSectionLength));
            cursor.movePosition(QTextCursor::End);
            m_elementText->setTextCursor(cursor);
        }
        if (m_elementText->hasFocus())
            m_modified = true;
    });

    // With no data module the form starts from default options, and Save succeeds without storing
    // anything.
    if (m_dataModule)
        m_dataModule->LoadReportOptions(reportID, m_reportOptions);
    fillControls();
    // This fires currentItemChanged, so SelectNode shows page 0.
    m_tree->setCurrentItem(optionsNode);
    // The flag is cleared last, because optionChanged and the handlers may have set it during
    // setup.
    m_modified = false;
}

TfrmReportOptions::~TfrmReportOptions() = default;

void TfrmReportOptions::fillControls()
{
    // Pads Sections to three entries so that storeSectionText can index it by section. A longer
    // list is kept as it is.
    while (m_reportOptions.Sections.size() < kSectionNames.size())
        m_reportOptions.Sections.append(QString());
    m_options->SetChecked(0, m_reportOptions.Options & roCustomTemplate);
    m_options->SetChecked(1, m_reportOptions.Options & roPrintOnStationery);
    m_options->SetChecked(2, m_reportOptions.Options & roLandscape);
    m_templateFile->setText(m_reportOptions.TemplateFile);
    // Applies the exclusion from the check that matters. If the custom template is checked, index
    // 0 clears and disables stationery. If not, index 1 disables the custom template only when
    // stationery is checked.
    optionChanged(m_options->Checked(0) ? 0 : 1);
}

// "Use Custom Template File" and "Print On Stationery" exclude each other; the template file
// is asked for only with a custom template.
void TfrmReportOptions::optionChanged(int index)
{
    // Landscape (index 2) leaves the other checks alone.
    if (index == 0 || index == 1) {
        // Maps 0 to 1 and 1 to 0.
        const int other = 1 - index;
        if (m_options->Checked(index))
            m_options->SetChecked(other, false);
        m_options->SetItemEnabled(other, !m_options->Checked(index));
    }
    m_templatePanel->setEnabled(m_options->Checked(0));
}

void TfrmReportOptions::storeSectionText()
{
    // -1 means the options page is shown and there is no section text to keep.
    if (m_currentSection >= 0)
        m_reportOptions.Sections[m_currentSection] = m_elementText->toPlainText();
}

void TfrmReportOptions::SelectNode(QTreeWidgetItem *node)
{
    // Stores the text first, or edits to the section being left would be lost. The section is then
    // reset so that a null node leaves nothing pending.
    storeSectionText();
    m_currentSection = -1;
    if (!node)
        return;
    const int section = node->data(0, Qt::UserRole).toInt();
    if (node->parent() == nullptr) {
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);
    m_sectionHeader->setText(node->text(0));
    // Blocks textChanged so that loading a section neither truncates nor counts as an edit.
    const QSignalBlocker block(m_elementText);
    // value() gives an empty string for an index outside the list.
    m_elementText->setPlainText(m_reportOptions.Sections.value(section));
    m_currentSection = section;
}

bool TfrmReportOptions::tbxSaveClick()
{
    if (m_options->Checked(0) && m_templateFile->text().trimmed().isEmpty()) {
        dialogs::Warning(QStringLiteral("You must specify a template filename"));
        // The first top-level item is the options node. Selecting it runs SelectNode, which also
        // stores any section text being edited.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
        m_templateFile->setFocus();
        return false;
    }
    // Needed because SelectNode stores text only when switching, so the section still shown has
    // not been stored yet.
    storeSectionText();
    int bits = 0;
    if (m_options->Checked(0))
        bits |= roCustomTemplate;
    if (m_options->Checked(1))
        bits |= roPrintOnStationery;
    if (m_options->Checked(2))
        bits |= roLandscape;
    m_reportOptions.Options = bits;
    // Orientation follows the landscape bit: 1 when it is set, 0 when it is not.
    m_reportOptions.Orientation = (bits & roLandscape) ? 1 : 0;
    m_reportOptions.TemplateFile = m_templateFile->text().trimmed();
    // Without a data module this is true; otherwise the save's result decides whether the dialog
    // closes.
    return !m_dataModule || m_dataModule->SaveReportOptions(m_reportID, m_reportOptions);
}

bool TfrmReportOptions::isModified() const
{
    return m_modified;
}

void TfrmReportOptions::reject()
{
    // Cancel always closes; only edits are asked about.
    if (isModified() &&
        !dialogs::Confirm(QStringLiteral("Discard the changes to the report options?")))
        return;
    // Reached when nothing was edited or the user confirmed. Escape and closing the window also
    // come here, since QDialog routes them through reject().
    QDialog::reject();
}

void TfrmReportOptions::bTemplateTagsClick()
{
    // The lines are joined with newlines and shown in the text editor window under the title
    // below.
    const QStringList lines = {QStringLiteral("Global Tags"),
                               QString(),
                               QStringLiteral("{NOW}"),
                               QStringLiteral("{DATE}"),
                               QStringLiteral("{LONGDATE}"),
                               QStringLiteral("{TIME}"),
                               QStringLiteral("{PAGEELEMENT_HEADER}"),
                               QStringLiteral("{PAGEELEMENT_BODY}"),
                               QStringLiteral("{PAGEELEMENT_FOOTER}"),
                               QString(),
                               QStringLiteral("Data Tags"),
                               QString()};
    TfrmTextEditor::ShowText(lines.join(QLatin1Char('\n')),
                             QStringLiteral("Available Template Tags"));
}

void TfrmReportOptions::browseTemplate()
{
    const auto chosen = dialogs::OpenFileName(
        QStringLiteral("Template File"),
        QStringLiteral("Template Files (*.rtf *.htm);;RTF files (*.rtf);;HTML files (*.htm)"),
        m_templateFile->text());
    // Nothing is chosen when the dialog is cancelled, and the field then stays unchanged. The flag
    // is set here because setText does not emit textEdited.
    if (chosen) {
        m_templateFile->setText(*chosen);
        m_modified = true;
    }
}

bool TfrmReportOptions::ShowMySelf(TdmReportOptions *dataModule, const QString &reportID)
{
    // The form lives on the stack for the modal run, and the result is true only after a
    // successful Save.
    TfrmReportOptions form(dataModule, reportID);
    return ExecModal(form) == QDialog::Accepted;
}

bool TfrmReportOptions::ShowMySelf(TdmReportOptions *dataModule, const TReportItem &reportDef)
{
    TfrmReportOptions form(dataModule, reportDef.ReportID);
    // Only the ID is used to load and save; the name appears only in the title.
    form.setWindowTitle(QStringLiteral("Report Options: ") + reportDef.ReportName);
    return ExecModal(form) == QDialog::Accepted;
}

} // namespace corvane
