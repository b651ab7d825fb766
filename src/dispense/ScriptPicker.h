#pragma once

#include "forms/PickerForms.h"
#include "reportengine/ReportManagerLink.h"

#include <memory>

class QLabel;
class QToolBar;

namespace corvane {

class TScriptService;

class TdmDispense;
class TDataSet;

// The list of scripts, newest first, for one patient or for all: the place where a script is
// dispensed, opened, cancelled, repeated and printed. Each list owns its dispensing data module;
// the class operations serve the patient list and the main window without showing the list.
class TfrmScriptPicker : public TfrmDBSearchModuleTBX
{
    Q_OBJECT

public:
    explicit TfrmScriptPicker(QWidget *owner = nullptr);
    ~TfrmScriptPicker() override;

    // The scripts of a patient (or the one script asked for, or all scripts), modally; true
    // when closed with OK.
    static bool ShowMySelf(const QString &patientID, int scriptID);
    // Opens a script in the script dialog; false when it was not saved (or not found).
    static bool EditScript(int scriptID);
    // A script label's code (scanned or typed): opens the script it names, or says in plain
    // words that this pharmacy has no such script. False for text that is no label's code.
    static bool OpenLabel(const QString &text);
    // A new script for a patient, then the label question; true when it was saved.
    static bool NewScript(const QString &patientID, bool outsideRepeat);
    // Dispenses a repeat by its number; true when it was saved.
    static bool DispenseOwnRepeat(const QString &repeatID);

    TdmDispense *Dispense() const { return m_dispense.get(); }
    QString PatientIDFilter() const { return m_patientIDFilter; }
    // Restricts the list to one patient's scripts (empty: all scripts) and shows them.
    void SetPatientFilter(const QString &patientID);
    QToolBar *tbarDispense() const { return m_tbarDispense; }
    // What the row colours mean.
    QLabel *lblLegend() const { return m_legend; }
    // The question asked before the current script is cancelled: it names the script, its
    // product and its patient.
    QString CancelQuestion();

    // Commands.
    void UpdateScriptActions();
    void AddScript();
    void OpenScript();
    void CancelScript();
    void RepeatSelected();
    void RepeatRepeatNo();
    void OutsideRepeat();
    void PrintLabel(TReportExecution action);
    void ShowReports();
    // Dispenses a repeat and shows it in the list; true when it was saved.
    bool DispenseRepeat(const QString &repeatID);
    // Moves to a script of the list, searching for it when the list is not one patient's.
    void ShowSavedScript(int scriptID);

protected:
    void RunSearch(const QString &text) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The patient's name as the lists show it; empty when there is no such patient.
    static QString PatientName(const QString &patientID);
    // Which columns the list shows, and their titles.
    void shapeColumns(TDataSet &data);
    // Puts the columns in the list's order and sizes them to their contents.
    void layoutColumns();
    // A new script for the list's patient (or the highlighted row's), then its label offered.
    void dispenseNew(bool outsideRepeat);
    TfrmScriptPicker(QWidget *owner, std::unique_ptr<TdmDispense> dispense);
    void setupGrid();
    void setupActions();
    // The label question after a new script, for the script that was saved.
    // After a save: asks whether to print the saved script's label, unless it may not be
    // labelled.
    static void OfferLabel(TScriptService &service, int scriptID);
    // Opens the dispensing of a repeat in the script dialog; true when it was saved. A refused
    // repeat is told and nothing is written.
    static bool DispenseRepeatWith(TdmDispense &dispense, const QString &repeatID);

    std::unique_ptr<TdmDispense> m_dispense;
    std::unique_ptr<TScriptService> m_service;
    QString m_patientIDFilter;
    QToolBar *m_tbarDispense = nullptr;
    QLabel *m_legend = nullptr;
};

} // namespace corvane
