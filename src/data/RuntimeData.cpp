/*
 * Keeps the workstation's runtime state: the constructor reads the Environment group of the
 * settings store into fields and into a map of desktop options, and SaveActiveState writes the
 * same values back. Desktop options live in the map as text under "DTO" plus the option number, so
 * every getter parses and every setter formats. The constructor sets all six stored options, so
 * reading one of them never throws after construction. Queries that depend on the database go
 * through the object given to SetMetaData and fall back to empty values until it is set.
 */
#include "data/RuntimeData.h"

#include "data/MetaData.h"
#include "platform/AppFolders.h"
#include "platform/Settings.h"
#include "utils/Bitwise.h"
#include "utils/Exceptions.h"
#include "utils/TextUtils.h"

#include <QSettings>
#include <QTimeZone>

#include <cstring>

namespace corvane {

namespace {

const char *const kEnvironment = "Environment";

// Desktop options kept in the store, by option number.
struct StoredOption
{
    int option;
    const char *name;
    int defaultValue;
};
// The first number of each entry is the option key used by GetDesktopOption, not a position in
// this table; the last is the default when the store lacks the name or holds a non-integer.
const StoredOption kStoredOptions[] = {{2, "ModuleWelcomes", 2046}, {1, "DefaultModule", 0},
                                       {3, "VisibleDashboards", 0}, {4, "ThumbNailSize", 60},
                                       {5, "ClientPicker", 0},      {6, "ModuleWizards", 0}};

QString optionKey(int option)
{
    // Option 3 gives the map key "DTO3".
    return QStringLiteral("DTO%1").arg(option);
}

} // namespace

TRuntimeData::TRuntimeData()
    : m_programFolder(platform::programFolder())
{
    auto settings = platform::openSettings();
    settings->beginGroup(QLatin1String(kEnvironment));
    ActiveStore = settings->value(QStringLiteral("ActiveStore")).toString();
    // The role is kept upper-case, and an empty or absent role becomes DEFAULTROLE.
    m_roleName = settings->value(QStringLiteral("RoleName")).toString().toUpper();
    m_desktopTheme = settings->value(QStringLiteral("DesktopTheme")).toString();
    WorkstationID = settings->value(QStringLiteral("WorkstationID")).toString();
    if (m_roleName.isEmpty())
        m_roleName = QStringLiteral("DEFAULTROLE");
    // Without a saved string every module starts at form 0, across ten positions of '0'.
    m_activeModuleForms = settings->contains(QStringLiteral("ActiveModuleForms"))
                              ? settings->value(QStringLiteral("ActiveModuleForms")).toString()
                              : QStringLiteral("0000000000");
    const QByteArray upgrade = settings->value(QStringLiteral("UpgradeCheck")).toByteArray();
    // The value is the raw bytes of a double; any other length, an absent key included, leaves
    // UpgradeCheck at its initial -1.0.
    if (upgrade.size() == int(sizeof(double)))
        std::memcpy(&UpgradeCheck, upgrade.constData(), sizeof(double));
    for (const StoredOption &stored : kStoredOptions) {
        const QString name = QLatin1String(stored.name);
        bool ok = false;
        // ok stays false when the key is absent or its text is not an integer, so both cases take
        // the default.
        const int value = settings->contains(name) ? settings->value(name).toInt(&ok) : 0;
        SetDesktopOption(stored.option, ok ? value : stored.defaultValue);
    }
}

TRuntimeData::~TRuntimeData() = default;

QString TRuntimeData::ApplicationVersion()
{
    return platform::applicationVersion();
}

QString TRuntimeData::ApplicationDataFolder()
{
    return platform::applicationDataFolder();
}

QString TRuntimeData::ReportFolder()
{
    return platform::reportsFolder();
}

int TRuntimeData::GetDesktopOption(int option) const
{
    const QString text = m_desktopOptions.value(optionKey(option));
    bool ok = false;
    const int value = text.toInt(&ok);
    // Reached for any option never passed to SetDesktopOption, since the map then yields an empty
    // string.
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

int TRuntimeData::SetDesktopOption(int option, int value)
{
    m_desktopOptions.insert(optionKey(option), QString::number(value));
    return value;
}

bool TRuntimeData::IsDesktopOption(int isOption, int inOptions) const
{
    return IsBitwiseON(isOption, GetDesktopOption(inOptions));
}

void TRuntimeData::SetDashboardState(int module, bool showDash)
{
    // Option 3 holds the shown dashboards as a sum of module values; a module is added or
    // subtracted only when IsBitwiseON disagrees with showDash, so repeating a call does not count
    // it twice.
    const int current = GetDesktopOption(3);
    const bool shown = IsBitwiseON(module, current);
    if (showDash && !shown)
        SetDesktopOption(3, current + module);
    else if (!showDash && shown)
        SetDesktopOption(3, current - module);
}

int TRuntimeData::modulePosition(int module)
{
    return module > 0 ? BitWise2Index(module) : 0; // 0-based position of the module's digit
}

int TRuntimeData::GetActiveModuleForm(int module) const
{
    // A module of zero or less maps to -1 here, and any position past the stored string throws
    // instead of defaulting.
    const int position = modulePosition(module) - 1;
    if (position < 0 || position >= m_activeModuleForms.size())
        throw EConvertError(QStringLiteral("No form position is kept for module %1").arg(module));
    const QChar digit = m_activeModuleForms.at(position);
    if (!digit.isDigit())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digit));
    // One character is kept per module, so a stored form ranges from 0 to 9.
    return digit.digitValue();
}

void TRuntimeData::SetActiveModuleForm(int module, int value)
{
    const int position = modulePosition(module) - 1;
    // Positions past ten are ignored silently; a shorter string is padded with '0' so the modules
    // before this one read as form 0.
    if (position < 0 || position >= 10)
        return;
    while (m_activeModuleForms.size() <= position)
        m_activeModuleForms += QLatin1Char('0');
    // Only the first character of the number is stored: 12 is kept as '1'.
    m_activeModuleForms[position] = QString::number(value).at(0);
}

bool TRuntimeData::IsModuleActive(int module) const
{
    return IsBitwiseON(module, ActiveModules);
}

void TRuntimeData::SaveActiveState() const
{
    auto settings = platform::openSettings();
    settings->beginGroup(QLatin1String(kEnvironment));
    settings->setValue(QStringLiteral("ActiveStore"), ActiveStore);
    settings->setValue(QStringLiteral("UpgradeCheck"),
                       QByteArray(reinterpret_cast<const char *>(&UpgradeCheck), sizeof(double)));
    settings->setValue(QStringLiteral("DesktopTheme"), m_desktopTheme);
    settings->setValue(QStringLiteral("RoleName"), m_roleName);
    settings->setValue(QStringLiteral("ActiveModuleForms"), m_activeModuleForms);
    settings->setValue(QStringLiteral("WorkstationID"), WorkstationID);
    // Each name is matched against kStoredOptions to find its option number, and the value is
    // written as an integer under the same name the constructor reads.
    for (const char *name : {"VisibleDashboards", "ModuleWelcomes", "DefaultModule",
                             "ThumbNailSize", "ClientPicker", "ModuleWizards"})
        for (const StoredOption &stored : kStoredOptions)
            if (std::strcmp(stored.name, name) == 0)
                settings->setValue(QLatin1String(name), GetDesktopOption(stored.option));
    settings->endGroup();
    platform::syncSettings(*settings);
}

void TRuntimeData::SetDefaultStore(const QString &storeID, int activeModules)
{
    m_defaultStoreCode = storeID;
    ActiveModules = activeModules;
}

bool TRuntimeData::IsPostingActive(TPostingEvents postEvent) const
{
    // Asking about pePostingInactive means asking whether any posting is running, so the test is
    // inverted.
    if (postEvent == TPostingEvents::pePostingInactive)
        return ActivePosting != TPostingEvents::pePostingInactive;
    return ActivePosting == postEvent;
}

QDateTime TRuntimeData::Server2LocalTime(const QDateTime &serverTime) const
{
    // 999 marks an unknown server zone, and the time is returned unchanged.
    if (ServerTimeZone == 999)
        return serverTime;
    // The server's wall-clock time is read as UTC, shifted by ServerTimeZone minutes and converted
    // to local time. With ServerTimeZone 60, 09:00 becomes 10:00 UTC before the conversion.
    QDateTime utc(serverTime.date(), serverTime.time(), QTimeZone::utc());
    return utc.addSecs(qint64(ServerTimeZone) * 60).toLocalTime();
}

QDate TRuntimeData::PeriodClosedDate() const
{
    // Without meta data the date is invalid, so IsPeriodClosed returns false.
    return m_metaData ? m_metaData->GetMetaDate(30035) : QDate();
}

bool TRuntimeData::IsPeriodClosed(const QDate &relativeDate) const
{
    const QDate closed = PeriodClosedDate();
    // A date on or before the closing date counts as closed.
    return closed.isValid() && closed >= relativeDate;
}

void TRuntimeData::SetPricePoints(QStringList &pickList, QStringList *valueList,
                                  bool incCostPrice) const
{
    const QString names = m_metaData ? m_metaData->GetMetaString(5110) : QString();
    // The fixed entry always comes first, so index 0 stands for global default pricing. With two
    // names and incCostPrice set, valueList becomes "0" to "3".
    pickList = FromCommaText(QStringLiteral("\"Global Default Pricing\",") + names);
    if (incCostPrice)
        pickList << QStringLiteral("Cost Price");
    if (valueList) {
        valueList->clear();
        for (int i = 0; i < pickList.size(); ++i)
            *valueList << QString::number(i);
    }
}

QString TRuntimeData::ExtractMemberID(const QString &clientID, const QString &accountID)
{
    // Takes the five characters after the account ID's length: client "AB1234567" with account
    // "AB" gives "12345". A shorter client ID yields fewer characters or none.
    return clientID.mid(accountID.size(), 5);
}

} // namespace corvane
