#pragma once

#include "reportengine/ReportDefs.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QToolBar;

namespace corvane {

class TParameterGrid;

// A dialog whose criteria are set in a parameter grid: the base of the selectors that search
// by several criteria. Descendants declare criteria in the catalogue, add them to the
// collection and load them into the grid; the form answers the grid's date and check-list
// requests with the pop-up calendar and check list.
class TfrmCriteriaForm : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCriteriaForm(QWidget *parent = nullptr);
    ~TfrmCriteriaForm() override;

    TParameterGrid *gParamGrid() const { return m_grid; }
    QToolBar *ToolbarDock() const { return m_toolbar; }
    QPushButton *tbxClose() const { return m_close; }
    QLabel *lblLookupDisplay() const { return m_display; }
    QWidget *MainPanel() const { return m_mainPanel; }

    TParameterDefines &DataCriteria() { return *FDataCriteria; }
    TParameterCollection &ParameterCollection() { return *FParameterCollection; }
    TReportParameterValueList &ParameterValueList() { return *FParameterValueList; }
    bool CloseOnEscape() const { return FCloseOnEscape; }
    void SetCloseOnEscape(bool value) { FCloseOnEscape = value; }

    // A criterion for the named definition of the catalogue; null when it is not defined.
    TReportParameterSet *AddCriteria(const QString &defName, TParamterFilterTypes validFilters,
                                     int activeFilter);
    TReportParameterSet *AddToggleCriteria(const QString &defName,
                                           TParamterFilterTypes validFilters, bool enabled);
    TReportParameterSet *AddCriteria(TReportParameterDef *def, const QVariant &defaultValue);
    static void EnableSetToggle(TReportParameterSet &set, bool state)
    {
        TParameterDefines::EnableSetToggle(set, state);
    }
    TReportParameterSet *GetCriteria(const QString &name) const;
    void LoadCriteria();

    bool gParamGridSelectDate(QDate &newDate, const QPoint &pos);
    bool gParamGridGetCheckList(const QStringList &items, int &checkedItems, const QRect &coords);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

    std::unique_ptr<TParameterCollection> FParameterCollection;
    std::unique_ptr<TReportParameterValueList> FParameterValueList;
    std::unique_ptr<TParameterDefines> FDataCriteria;
    bool FCloseOnEscape = false;
    bool FProcessActive = false;

private:
    TReportParameterSet *append(std::unique_ptr<TReportParameterSet> set);

    TParameterGrid *m_grid;
    QToolBar *m_toolbar;
    QPushButton *m_close;
    QLabel *m_display;
    QWidget *m_mainPanel;
};

} // namespace corvane
