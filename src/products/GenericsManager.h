#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace corvane {

class TDataSource;
class TdmGenerics;

// The generic names of the catalogue: find a generic, add or rename one, see which brands
// belong to it and which of them is preferred, and keep the warnings that go with it (the
// lists the allergy check and the dispensing warnings read). Changes are kept until Save.
class TfrmGenericsManager : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmGenericsManager(QWidget *parent = nullptr);
    ~TfrmGenericsManager() override;

    // Runs the window on the generic (the first one when genericID is below 1).
    static void ShowMySelf(QWidget *parent, int genericID = -1);

    TdmGenerics &Generics() const { return *m_generics; }
    // Lists the generics, the given one current.
    void Open(int genericID);

    QTableView *gridGenerics() const { return m_genericsGrid; }
    QTableView *gridMembers() const { return m_membersGrid; }
    QTableView *gridWarnings() const { return m_warningsGrid; }
    QTableView *gridIngredients() const { return m_ingredientsGrid; }
    QLineEdit *FindEdit() const { return m_find; }
    QCheckBox *cbPreferred() const { return m_preferred; }

    // The commands' work, callable without the buttons.
    void AddGeneric();
    void RenameGeneric();
    void AddMember();
    void RemoveMember();
    void SetPreferred(bool preferred);
    void AddWarning();
    void RemoveWarning();
    // Lists a generic (picked from the generics) as an ingredient of the current one.
    void AddIngredient();
    void RemoveIngredient();
    // Asks for the current generic's ATC code (empty removes it).
    void EditAtcCode();
    bool Save();
    // Moves to another generic, asking first about changes to the current one; false when
    // the user stayed.
    bool MoveToGeneric(int row);

protected:
    void reject() override;

private:
    void findTyped(const QString &text);
    void genericScrolled();
    void memberChanged();
    void updateButtons();
    QTableView *makeGrid(TDataSource *source, const char *name);

    std::unique_ptr<TdmGenerics> m_generics;
    TDataSource *m_genericSource;
    TDataSource *m_memberSource;
    TDataSource *m_warningSource;
    TDataSource *m_ingredientSource;
    QLineEdit *m_find = nullptr;
    QTableView *m_genericsGrid = nullptr;
    QTableView *m_membersGrid = nullptr;
    QTableView *m_warningsGrid = nullptr;
    QTableView *m_ingredientsGrid = nullptr;
    QLabel *m_atc = nullptr;
    QLabel *m_membersTitle = nullptr;
    QCheckBox *m_preferred = nullptr;
    QPushButton *m_rename = nullptr;
    QPushButton *m_addMember = nullptr;
    QPushButton *m_removeMember = nullptr;
    QPushButton *m_addWarning = nullptr;
    QPushButton *m_removeWarning = nullptr;
    QPushButton *m_addIngredient = nullptr;
    QPushButton *m_removeIngredient = nullptr;
    QPushButton *m_editAtc = nullptr;
    QPushButton *m_save = nullptr;
    bool m_syncing = false;
};

} // namespace corvane
