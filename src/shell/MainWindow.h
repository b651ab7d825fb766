#pragma once

#include <QMainWindow>

class QLabel;
class QStackedWidget;
class QToolBox;
class QTreeWidget;
class QPushButton;

namespace corvane {

class TRuntimeData;

// The program's one top-level window: a navigation panel on the left (a tree of the active
// module's forms above one page of shortcut buttons per module) and, on the right, the page
// control that holds the module's forms under a header. Closing it saves the workstation's
// state and ends the program.
class TfrmMainLite : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMainLite(TRuntimeData *runtime, QWidget *parent = nullptr);
    ~TfrmMainLite() override;

    static TfrmMainLite *Instance();

    QMenuBar *MirrowMenu() const;
    QTreeWidget *ModuleFormsTree() const { return m_formsTree; }
    QStackedWidget *PcMain() const { return m_pcMain; }
    QToolBox *NavPanel() const { return m_navPanel; }
    QPushButton *ShortcutButton(const QString &name) const;

    // The caption from the run-time state, as set on first show.
    QString CaptionText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    QWidget *buildNavigation();
    void helpContents();
    void navPageChanged(int index);

    TRuntimeData *m_runtime;
    bool m_shown = false;
    QLabel *m_moduleHeader = nullptr;
    QLabel *m_panelHeader = nullptr;
    QTreeWidget *m_formsTree = nullptr;
    QToolBox *m_navPanel = nullptr;
    QStackedWidget *m_pcMain = nullptr;
};

} // namespace corvane
