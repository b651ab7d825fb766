#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QObject;

namespace corvane {

class TDataSet;
class TDataSource;

enum TPermission : unsigned char {
    perView = 1,
    perEdit = 2,
    perAdd = 4,
    perDelete = 8,
    perExecute = 16
};
// A set of rights, one bit per TPermission.
using TPermissions = unsigned char;

// The rights held on one dataset.
struct TUserRights
{
    TDataSet *dataSet;
    TPermissions permissions;
};

// One command's rule: the rights it needs, the rights held, and the dataset whose current
// record it needs (or none).
struct TControlAccess
{
    QAction *action;
    const TDataSet *Trigger; // the dataset whose current record the command needs
    TPermissions requiredAccess;
    TPermissions userRights;
};

// The commands of a form enabled by the rights the role holds on the datasets they act on and,
// for record-bound commands, by there being a current record.
class TControlAccessList
{
public:
    void AddDataSet(TDataSet *dataSet, TPermissions userRights);
    void AddDataSet(TDataSet *dataSet, const QString &interbaseRights);
    // "S" view; "U" edit, "I" add and "D" delete only together with "S"; "X" execute.
    static TPermissions DBRightsToPermissions(const QString &userRights);
    TControlAccess *AddAction(QAction *action, TPermissions requiredAccess, TPermissions userRights,
                              const TDataSet *trigger);
    // Registers nothing (and returns null) when the dataset has no rights registered.
    TControlAccess *AddAction(QAction *action, TPermissions requiredAccess, TDataSet *dataSet);
    bool CanView(const TDataSet *dataSet) const { return GetDataSetRights(dataSet) & perView; }
    bool CanUpdate(const TDataSet *dataSet) const { return GetDataSetRights(dataSet) & perEdit; }
    bool CanInsert(const TDataSet *dataSet) const { return GetDataSetRights(dataSet) & perAdd; }
    bool CanDelete(const TDataSet *dataSet) const { return GetDataSetRights(dataSet) & perDelete; }
    // Applies the rules whose trigger is this dataset, and those without a trigger.
    void SetAccessStates(const TDataSet *trigger);
    void SetConditionalState(QAction *action, bool allowed);
    void SetConditionalState(QAction *action, bool allowed, const TDataSet *trigger);

private:
    TPermissions GetDataSetRights(const TDataSet *dataSet) const;
    static bool IsAccessAllowed(const TControlAccess &access);
    void UpdateActionState(const TControlAccess &access, const TDataSet *trigger);

    std::vector<TUserRights> m_userRights;
    std::vector<std::unique_ptr<TControlAccess>> m_actionRights;
};

// A dataset's rights carried in its tag: 2 view, 4 update, 8 insert, 16 delete; exactly 2 means
// view only.
bool IsDataViewOnly(const TDataSource *dataSource);
// Enables or disables a command; a command marked unavailable (its screen is not part of this
// version) stays disabled.
void SetCommandEnabled(QAction *action, bool enabled);
void MarkCommandUnavailable(QAction *action);
bool ViewPermission(const TDataSet *dataSet);
bool UpdatePermission(const TDataSet *dataSet);
bool InsertPermission(const TDataSet *dataSet);
bool DeletePermission(const TDataSet *dataSet);

} // namespace corvane
