/*
 * Keeps a form's rights per dataset and its commands' access rules, and enables or disables the
 * commands' QActions from them. Datasets are registered with AddDataSet, then AddAction records
 * one owned TControlAccess per rule. SetAccessStates and SetConditionalState later re-evaluate
 * those rules against a dataset's current record. The free functions read rights packed into a
 * dataset's Tag instead. All enabling through SetCommandEnabled keeps commands marked unavailable
 * switched off.
 */
#include "security/Permissions.h"

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "utils/Bitwise.h"

#include <QAction>

namespace corvane {

void TControlAccessList::AddDataSet(TDataSet *dataSet, TPermissions userRights)
{
    m_userRights.push_back({dataSet, userRights});
}

void TControlAccessList::AddDataSet(TDataSet *dataSet, const QString &interbaseRights)
{
    AddDataSet(dataSet, DBRightsToPermissions(interbaseRights));
}

TPermissions TControlAccessList::DBRightsToPermissions(const QString &userRights)
{
    // Example: "SU" gives perView|perEdit (3); "UID" without "S" gives 0, because edit, add and
    // delete need view; "X" alone gives perExecute (16).
    TPermissions result = 0;
    const bool view = userRights.contains(QLatin1Char('S'));
    if (view) {
        result |= perView;
        if (userRights.contains(QLatin1Char('U')))
            result |= perEdit;
        if (userRights.contains(QLatin1Char('I')))
            result |= perAdd;
        if (userRights.contains(QLatin1Char('D')))
            result |= perDelete;
    }
    if (userRights.contains(QLatin1Char('X')))
        result |= perExecute;
    return result;
}

TControlAccess *TControlAccessList::AddAction(QAction *action, TPermissions requiredAccess,
                                              TPermissions userRights, const TDataSet *trigger)
{
    m_actionRights.push_back(std::make_unique<TControlAccess>(
        TControlAccess{action, trigger, requiredAccess, userRights}));
    // The returned pointer stays valid while the list lives, because each rule is held by its own
    // unique_ptr.
    return m_actionRights.back().get();
}

TControlAccess *TControlAccessList::AddAction(QAction *action, TPermissions requiredAccess,
                                              TDataSet *dataSet)
{
    const TPermissions rights = GetDataSetRights(dataSet);
    // A dataset with no registered rights gets no rule, so SetAccessStates never touches this
    // action.
    if (rights == 0)
        return nullptr;
    return AddAction(action, requiredAccess, rights, dataSet);
}

TPermissions TControlAccessList::GetDataSetRights(const TDataSet *dataSet) const
{
    // When a dataset is registered twice, the first registration wins; an unknown or null dataset
    // has no rights (0).
    for (const TUserRights &entry : m_userRights)
        if (entry.dataSet == dataSet)
            return entry.permissions;
    return 0;
}

void SetCommandEnabled(QAction *action, bool enabled)
{
    action->setEnabled(enabled && !action->property("unavailable").toBool());
}

void MarkCommandUnavailable(QAction *action)
{
    action->setProperty("unavailable", true);
    action->setEnabled(false);
}

bool TControlAccessList::IsAccessAllowed(const TControlAccess &access)
{
    // Every required bit must be held. Example: required perView|perEdit (3) and held perView (1):
    // 3 & 1 = 1, not 3, so access is denied. Requiring 0 always allows.
    return (access.requiredAccess & access.userRights) == access.requiredAccess;
}

void TControlAccessList::UpdateActionState(const TControlAccess &access, const TDataSet *trigger)
{
    const bool allowed = IsAccessAllowed(access);
    SetCommandEnabled(access.action, allowed);
    // A rule bound to a dataset needs a current record, except an add command.
    if (allowed && access.Trigger && trigger) {
        // Reached only when the rights allow, so the record alone then decides: an active dataset
        // with RecNo above 0. Only a rule requiring exactly perAdd skips this check.
        const bool hasRecord = trigger->Active() && trigger->RecNo() > 0;
        if (access.requiredAccess != perAdd)
            SetCommandEnabled(access.action, hasRecord);
    }
}

void TControlAccessList::SetAccessStates(const TDataSet *trigger)
{
    // Rules without a trigger are refreshed for any dataset; bound rules are refreshed only for
    // their own dataset.
    for (const auto &access : m_actionRights)
        if (!access->Trigger || access->Trigger == trigger)
            UpdateActionState(*access, trigger);
}

void TControlAccessList::SetConditionalState(QAction *action, bool allowed)
{
    // Every rule on the action is applied in turn, so when there are several rules the last one
    // decides.
    for (const auto &access : m_actionRights)
        if (access->action == action)
            SetCommandEnabled(action, allowed && IsAccessAllowed(*access));
}

void TControlAccessList::SetConditionalState(QAction *action, bool allowed, const TDataSet *trigger)
{
    // Only the first rule on the action is used. When not allowed, the action is disabled
    // directly, without going through SetCommandEnabled.
    for (const auto &access : m_actionRights)
        if (access->action == action) {
            if (allowed)
                UpdateActionState(*access, trigger);
            else
                action->setEnabled(false);
            return;
        }
}

namespace {

int tagOf(const TDataSet *dataSet)
{
    return dataSet ? dataSet->Tag : 0;
}

} // namespace

bool IsDataViewOnly(const TDataSource *dataSource)
{
    // True only for exactly 2, the view bit alone; any other bit alongside it makes this false.
    return dataSource && tagOf(dataSource->DataSet()) == 2;
}

bool ViewPermission(const TDataSet *dataSet)
{
    // The tag uses its own bit values (2, 4, 8, 16), not TPermission's; a null dataset is passed
    // as tag 0.
    return IsBitwiseON(2, tagOf(dataSet));
}

bool UpdatePermission(const TDataSet *dataSet)
{
    return IsBitwiseON(4, tagOf(dataSet));
}

bool InsertPermission(const TDataSet *dataSet)
{
    return IsBitwiseON(8, tagOf(dataSet));
}

bool DeletePermission(const TDataSet *dataSet)
{
    return IsBitwiseON(16, tagOf(dataSet));
}

} // namespace corvane
