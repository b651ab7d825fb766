#pragma once

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

namespace corvane {

class TdmMetaData;

enum class TPostingEvents {
    pePostingInactive,
    peSalesOrders,
    pePurchaseOrders,
    peHireContracts,
    peMultidose,
    peManufacture,
    peRecurBilling,
    peAging,
    peEndOfMonth,
    peAllPosting,
};

// The workstation's remembered state and the values derived from the installation: folders,
// role, active store, theme, the last form used in each module and the desktop options, read
// from the per-user settings store when created and written back when the main window closes,
// plus a few values the main data module reads from the database after connecting.
class TRuntimeData
{
public:
    TRuntimeData();
    ~TRuntimeData();

    TPostingEvents ActivePosting = TPostingEvents::pePostingInactive;
    QString ActiveStore;
    QString DefaultStoreCode() const { return m_defaultStoreCode; }
    QString ActiveRole() const { return m_roleName; }
    void SetActiveRole(const QString &role) { m_roleName = role; }
    QString DesktopTheme() const { return m_desktopTheme; }
    void SetDesktopTheme(const QString &theme) { m_desktopTheme = theme; }
    double UpgradeCheck = -1.0;
    int ActiveModules = 0;
    QImage ClientLogo;
    bool PreferredBrandsFilter = false;
    int ServerTimeZone = 999;
    QString WorkstationID;
    QString ProgramFolder() const { return m_programFolder; }
    QString DatabaseName;

    static QString ApplicationVersion();
    static QString AppRegistryKey() { return QStringLiteral("SOFTWARE\\Halvern\\Corvane\\"); }
    static QString AppLocationSubFolder() { return QStringLiteral("Halvern\\Corvane\\"); }
    static QString ApplicationDataFolder();
    static QString ReportFolder();

    // Throws EConvertError for an option that was never set.
    int GetDesktopOption(int option) const;
    int SetDesktopOption(int option, int value);
    bool IsDesktopOption(int isOption, int inOptions) const;
    void SetDashboardState(int module, bool showDash);
    int GetActiveModuleForm(int module) const;
    void SetActiveModuleForm(int module, int value);
    QString ActiveModuleForms() const { return m_activeModuleForms; }
    bool IsModuleActive(int module) const;
    // Writes the twelve workstation values; throws when the store cannot be written.
    void SaveActiveState() const;
    void SetDefaultStore(const QString &storeID, int activeModules);
    bool IsPostingActive(TPostingEvents postEvent) const;
    QDateTime Server2LocalTime(const QDateTime &serverTime) const;
    bool IsMultiStoreEnabled() const { return false; }
    bool IsMultiStoreDebtors() const { return false; }
    QDate PeriodClosedDate() const;
    bool IsPeriodClosed(const QDate &relativeDate) const;
    void SetPricePoints(QStringList &pickList, QStringList *valueList, bool incCostPrice) const;
    static QString ExtractMemberID(const QString &clientID, const QString &accountID);

    // Where meta values come from once the database is open.
    void SetMetaData(TdmMetaData *metaData) { m_metaData = metaData; }

private:
    static int modulePosition(int module);

    QString m_defaultStoreCode;
    QString m_roleName;
    QString m_desktopTheme;
    QString m_activeModuleForms;
    QString m_programFolder;
    QMap<QString, QString> m_desktopOptions; // "DTO" + number -> value
    TdmMetaData *m_metaData = nullptr;
};

} // namespace corvane
