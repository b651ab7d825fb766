/*
 * A settings page that lets a workstation choose its script label from the dispensing page's
 * report names, and stores the choice in per-user settings as a position in that list. The
 * constructor fills the combo box once, from dispensingReportNames. That function asks the running
 * report manager first and falls back to reading the report definitions file. Load then restores
 * the saved position and Save writes it back. Because only the position is stored, the saved
 * choice becomes whatever name sits at that position when the report list is read again.
 */
#include "dispense/DispenseSettingsPage.h"

#include "data/RuntimeData.h"
#include "dispense/DispenseReports.h"
#include "platform/Settings.h"
#include "reportengine/ReportDefs.h"
#include "reportengine/ReportManagerLink.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

namespace corvane {

namespace {

const QString kDefaultReports = QStringLiteral("DefaultReports");
const QString kScriptLabel = QStringLiteral("ScriptLabel");

// The report names of the dispensing page: from the report manager when it has the page,
// otherwise from the report list file through the report definitions.
QStringList dispensingReportNames()
{
    // A manager that is running but has no names for the page is treated like no manager, so the
    // file is read instead.
    if (const TReportManagerLink *manager = TReportManagerLink::Instance()) {
        const QStringList names = manager->ReportNameList(kDispenseReportPage);
        if (!names.isEmpty())
            return names;
    }
    // The definitions are built without an owner and read straight from ReportDefines.dat in the
    // runtime report folder; each entry from LoadReportNames is a pair whose first member is the
    // report name.
    TReportDefManager definitions(nullptr, kDispenseReportPage);
    definitions.LoadReportDefsFromFile(
        kDispenseReportPage,
        QDir(TRuntimeData::ReportFolder()).filePath(QStringLiteral("ReportDefines.dat")));
    QStringList names;
    for (const auto &entry : definitions.LoadReportNames())
        names << entry.first;
    return names;
}

} // namespace

TDispenseSettingsPage::TDispenseSettingsPage(QWidget *parent)
    : TModuleSettingsPage(parent)
{
    setObjectName(QStringLiteral("DispenseSettingsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    m_scriptLabel = new QComboBox(this);
    m_scriptLabel->setObjectName(QStringLiteral("ScriptLabelChoice"));
    auto *label = new QLabel(QStringLiteral("Default &script label:"), this);
    label->setBuddy(m_scriptLabel);
    form->addRow(label, m_scriptLabel);
    m_scriptLabelNote = new QLabel(this);
    m_scriptLabelNote->setObjectName(QStringLiteral("ScriptLabelNote"));
    m_scriptLabelNote->setWordWrap(true);
    layout->addLayout(form);
    layout->addWidget(m_scriptLabelNote);
    layout->addStretch(1);

    const QStringList labels = dispensingReportNames();
    m_scriptLabel->addItems(labels);
    // An empty list disables the choice and the note says why; Save then writes nothing.
    m_scriptLabel->setEnabled(!labels.isEmpty());
    m_scriptLabelNote->setText(
        labels.isEmpty()
            ? QStringLiteral("The dispensing report page (%1) lists no reports, so no script "
                             "label can be chosen here. Check the report list in the reports "
                             "folder.")
                  .arg(kDispenseReportPage)
            : QStringLiteral("The label report printed for a new script on this workstation."));
}

void TDispenseSettingsPage::Load()
{
    auto settings = platform::openSettings();
    settings->beginGroup(kDefaultReports);
    bool ok = false;
    // A missing or non-numeric value, or one outside the current list, falls back to position 0;
    // for example, a stored 5 with three reports listed gives 0.
    int index = settings->value(kScriptLabel, 0).toInt(&ok);
    if (!ok || index < 0 || index >= m_scriptLabel->count())
        index = 0;
    // With no items, -1 leaves the combo box with no current item.
    m_scriptLabel->setCurrentIndex(m_scriptLabel->count() > 0 ? index : -1);
}

void TDispenseSettingsPage::Save()
{
    // With no reports the current index would be -1, so the stored value is left as it was.
    if (m_scriptLabel->count() == 0)
        return;
    auto settings = platform::openSettings();
    settings->beginGroup(kDefaultReports);
    settings->setValue(kScriptLabel, m_scriptLabel->currentIndex());
    settings->endGroup();
    // The group is closed before platform::syncSettings is called on the settings object.
    platform::syncSettings(*settings);
}

QWidget *TDispenseSettingsPage::FocusControl()
{
    return m_scriptLabel;
}

} // namespace corvane
