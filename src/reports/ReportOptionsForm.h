#pragma once

#include "reportengine/ReportDefs.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {

class TdmReportOptions;
class TqnCheckListBox;

// Edits one report's options: the option bits, the template file and the custom sections
// (heading, disclaimer and footer).
class TfrmReportOptions : public QDialog
{
    Q_OBJECT

public:
    TfrmReportOptions(TdmReportOptions *dataModule, const QString &reportID,
                      QWidget *parent = nullptr);
    ~TfrmReportOptions() override;

    // True when Save closed the dialog.
    static bool ShowMySelf(TdmReportOptions *dataModule, const QString &reportID);
    static bool ShowMySelf(TdmReportOptions *dataModule, const TReportItem &reportDef);

    QTreeWidget *OptionsTree() const { return m_tree; }
    TqnCheckListBox *cbReportOptions() const { return m_options; }
    QLineEdit *TemplateFileName() const { return m_templateFile; }
    QWidget *TemplatePanel() const { return m_templatePanel; }
    QPlainTextEdit *ElementText() const { return m_elementText; }
    QPushButton *tbxSave() const { return m_save; }
    QPushButton *tbxCancel() const { return m_cancel; }
    const TReportOptions &Options() const { return m_reportOptions; }

    // Saves; false (the dialog staying open) when the options are incomplete or the save was
    // refused.
    bool tbxSaveClick();
    void bTemplateTagsClick();
    // Shows the options page or the text of a section node.
    void SelectNode(QTreeWidgetItem *node);

public slots:
    void reject() override;

private:
    void fillControls();
    void optionChanged(int index);
    void storeSectionText();
    bool isModified() const;
    void browseTemplate();

    TdmReportOptions *m_dataModule;
    QString m_reportID;
    TReportOptions m_reportOptions;
    QTreeWidget *m_tree;
    QStackedWidget *m_pages;
    TqnCheckListBox *m_options;
    QWidget *m_templatePanel;
    QLineEdit *m_templateFile;
    QLabel *m_sectionHeader;
    QPlainTextEdit *m_elementText;
    QPushButton *m_save;
    QPushButton *m_cancel;
    int m_currentSection = -1;
    bool m_modified = false;
};

} // namespace corvane
