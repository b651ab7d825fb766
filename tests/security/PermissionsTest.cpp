// Rights letters and the enabling of commands by rights and by the current record.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataConnector.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "security/Permissions.h"

#include <QAction>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Each case pairs a rights string with the permission set DBRightsToPermissions must return.
// Without S nothing is granted ("UID" gives 0), although X alone still gives execute. Lower-case
// letters count for nothing ("siud" gives 0). R adds nothing to "SIUD", and "SIUDR" holds no
// execute right.
TEST(PermissionsTest, RightsLetters)
{
    struct Case
    {
        const char *letters;
        // Bitwise OR of the per* flags, compared as a whole, so an extra flag fails the case as
        // surely as a missing one.
        TPermissions expected;
    } cases[] = {{"SIUDR", perView | perAdd | perEdit | perDelete},
                 {"UID", 0},
                 {"SX", perView | perExecute},
                 {"X", perExecute},
                 {"siud", 0},
                 {"S", perView}};
    // The letters are streamed into the failure message so a failing case names itself.
    for (const Case &c : cases)
        EXPECT_EQ(TControlAccessList::DBRightsToPermissions(QLatin1String(c.letters)), c.expected)
            << c.letters;
}

// Registers a data set with its rights, binds actions to single permissions on it, then checks
// that SetAccessStates enables each action from both the right and whether the data set has a
// current record.
TEST(PermissionsTest, CommandsFollowRightsAndTheCurrentRecord)
{
    // Commands are actions, which need a GUI application (without a screen here).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc and argv must stay valid for the whole life of the application object, so they are
    // locals that outlive it.
    int argc = 1;
    char name[] = "test_security";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    corvane::test::TempDataFolder folder;
    const QString path =
        corvane::test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    SqliteConnection connection;
    connection.open(path);
    TZQuery doctors(&connection);
    // The :ID parameter lets the same query open either empty or on one doctor, which is what the
    // record-dependent commands react to.
    doctors.SetSQL(QStringLiteral("select * from DOCTORS where DOCTOR_ID = :ID"));
    // The actions have no parent; unmanaged starts enabled so the test can show that
    // SetAccessStates leaves an action on an unregistered data set alone.
    QAction add(nullptr), remove(nullptr), execute(nullptr), unmanaged(nullptr);
    unmanaged.setEnabled(true);

    TControlAccessList list;
    list.AddDataSet(&doctors, QStringLiteral("SIUDR"));
    // AddAction returns non-null only when the data set already has rights registered; here
    // "SIUDR" was added just above.
    ASSERT_NE(list.AddAction(&add, perAdd, &doctors), nullptr);
    ASSERT_NE(list.AddAction(&remove, perDelete, &doctors), nullptr);
    ASSERT_NE(list.AddAction(&execute, perExecute, &doctors), nullptr);
    TZQuery other(&connection);
    EXPECT_EQ(list.AddAction(&unmanaged, perEdit, &other), nullptr); // no rights registered
    EXPECT_TRUE(list.CanUpdate(&doctors));
    EXPECT_FALSE(list.CanUpdate(&other));

    // No doctor has this ID, so the query opens with no current record.
    doctors.ParamByName(QStringLiteral("ID")).SetValue(QStringLiteral("nobody"));
    doctors.Open();
    list.SetAccessStates(&doctors);
    EXPECT_TRUE(add.isEnabled());     // adding needs no current record
    EXPECT_FALSE(remove.isEnabled()); // deleting does
    EXPECT_FALSE(execute.isEnabled());
    EXPECT_TRUE(unmanaged.isEnabled());

    doctors.Close();
    // This ID matches a doctor in the demo database, so after reopening there is a current record
    // and the delete action turns on.
    doctors.ParamByName(QStringLiteral("ID")).SetValue(QStringLiteral("0101"));
    doctors.Open();
    list.SetAccessStates(&doctors);
    EXPECT_TRUE(remove.isEnabled());

    // SetConditionalState adds a condition on top of the rights: false turns the action off, and
    // true gives back the state the rights and record allow.
    list.SetConditionalState(&remove, false);
    EXPECT_FALSE(remove.isEnabled());
    list.SetConditionalState(&remove, true);
    EXPECT_TRUE(remove.isEnabled());
    list.SetConditionalState(&execute, true);
    EXPECT_FALSE(execute.isEnabled()); // the right is not held

    // The Tag bits drive the free permission functions: 2 alone makes the data source view-only,
    // and with 4 and 16 added update and delete are allowed while insert is not.
    doctors.Tag = 2;
    TDataSource source;
    source.SetDataSet(&doctors);
    EXPECT_TRUE(IsDataViewOnly(&source));
    doctors.Tag = 2 | 4 | 16;
    EXPECT_TRUE(UpdatePermission(&doctors));
    EXPECT_FALSE(InsertPermission(&doctors));
    EXPECT_TRUE(DeletePermission(&doctors));
}

} // namespace
