#pragma once

#include "shell/ModuleClass.h"

class QComboBox;
class QLabel;

namespace corvane {

// The dispensing module's workstation settings in the system options dialog: the label report
// printed for a new script, chosen among the reports of the dispensing report page and kept as
// its position in that list (per-user setting "ScriptLabel" of "DefaultReports").
class TDispenseSettingsPage : public TModuleSettingsPage
{
    Q_OBJECT

public:
    explicit TDispenseSettingsPage(QWidget *parent);

    void Load() override;
    void Save() override;
    QWidget *FocusControl() override;

private:
    QComboBox *m_scriptLabel = nullptr;
    QLabel *m_scriptLabelNote = nullptr;
};

} // namespace corvane
