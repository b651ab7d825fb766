// The system options dialog: every editor page reads and writes its settings in their stored
// forms, refuses what it cannot store, shows defaults for what it cannot read, and never shows
// the mail password; the password lives where its one reader looks for it.
#include "common/ScreenFixture.h"

#include "data/DataConnector.h"
#include "data/MainDataModule.h"
#include "data/MetaData.h"
#include "data/RuntimeData.h"
#include "forms/CommonControls.h"
#include "forms/DBGridModel.h"
#include "forms/PickerForms.h"
#include "inventory/InventoryTools.h"
#include "inventory/PriceExplanation.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "security/SmtpPassword.h"
#include "shell/ModuleClass.h"
#include "shell/SettingsForm.h"
#include "shell/SettingsValues.h"
#include "utils/Exceptions.h"
#include "utils/TextUtils.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

using namespace corvane;

namespace {

// ---------------------------------------------------------------------------------------------
// Stored forms

TEST(SettingsValues, RoundingReadsAndWritesMethodDotCents)
{
    // Each case gives the stored text, the method and cents it parses to, and the text written
    // back. Empty text gives 0.0, missing cents give 0, spaces are trimmed, and "1.10" keeps ten
    // cents in two digits.
    const struct
    {
        const char *stored;
        TRoundingSetting read;
        const char *written;
    } cases[] = {{"", {0, 0}, "0.0"},
                 {"2", {2, 0}, "2.0"},
                 {"2.5", {2, 5}, "2.5"},
                 {"1.10", {1, 10}, "1.10"},
                 {" 3.1 ", {3, 1}, "3.1"}};
    for (const auto &c : cases) {
        const TRoundingSetting read = ParseRoundingSetting(QLatin1String(c.stored));
        EXPECT_EQ(read, c.read) << c.stored;
        EXPECT_EQ(FormatRoundingSetting(read), QLatin1String(c.written)) << c.stored;
    }
    // Refused: text, non-numeric cents, method 9, three parts, a negative method and cents of
    // three digits.
    for (const char *bad : {"abc", "2.x", "9.0", "1.2.3", "-1.0", "2.500"})
        EXPECT_THROW(ParseRoundingSetting(QLatin1String(bad)), EConvertError) << bad;
}

TEST(SettingsValues, PricingLevelsKeepTheHiddenFifthLimit)
{
    // Three quoted lists of five: limits, fees and markups per level. The fifth limit, 99999, is
    // never shown in the grid but must survive a round trip.
    const QString stored = QStringLiteral(R"("10,20,50,100,99999","1,1,0.5,0,0","60,50,40,30,25")");
    TPricingLevels levels = ParsePricingLevels(stored);
    EXPECT_EQ(levels.Limits.at(4), QStringLiteral("99999"));
    EXPECT_EQ(FormatPricingLevels(levels), stored);
    levels.Fees[1] = QStringLiteral("2.5");
    EXPECT_EQ(FormatPricingLevels(levels),
              QStringLiteral(R"("10,20,50,100,99999","1,2.5,0.5,0,0","60,50,40,30,25")"));
    // What the pricing reads is what was written.
    EXPECT_EQ(ParseDefaultMarkups(FormatPricingLevels(levels))[1].Fee,
              ParseStoredAmount(QStringLiteral("2.5")));

    // Refused: empty text, only two lists, four limits, a limit that is not a number, and lists
    // without quotes.
    for (const char *bad :
         {"", R"("10,20,50,100,99999","1,1,0.5,0,0")",
          R"("10,20,50,100","1,1,0.5,0,0","60,50,40,30,25")",
          R"("10,20,x,100,99999","1,1,0.5,0,0","60,50,40,30,25")", "10,20,50,100,99999"})
        EXPECT_THROW(ParsePricingLevels(QLatin1String(bad)), EConvertError) << bad;
}

TEST(SettingsValues, WastageTableHasTwentyOneNumbers)
{
    // The entries are -90 up to 10 in steps of 5, one for each of the kWastageEntries rows.
    QStringList entries;
    for (int k = 0; k < kWastageEntries; ++k)
        entries << QString::number(-90 + 5 * k);
    const QString stored = entries.join(QLatin1Char(','));
    EXPECT_EQ(FormatWastageEntries(ParseWastageEntries(stored)), stored);
    // Too few entries, one too many, and an entry that is not a number are all refused.
    EXPECT_THROW(ParseWastageEntries(QStringLiteral("1,2,3")), EConvertError);
    EXPECT_THROW(ParseWastageEntries(stored + QStringLiteral(",1")), EConvertError);
    EXPECT_THROW(
        ParseWastageEntries(QString(stored).replace(QStringLiteral("-90"), QStringLiteral("lots"))),
        EConvertError);
}

// The row labels name the share of the pack each entry is used for by the repack price.
TEST(SettingsValues, WastageRowLabelsMatchTheEntryThePriceUses)
{
    // Entry k reduces the price by k percent, so the price tells which entry was used.
    std::vector<Currency> table;
    // Entry k is -k, and with a base price of 100 the price comes out as 100 - k. For example, 30
    // units of 100 is expected to give 94, which is entry 6, labelled "Over 25% to 30%".
    for (int k = 0; k < kWastageEntries; ++k)
        table.push_back(ParseStoredAmount(QString::number(-k)));
    const std::map<int, QString> expected = {
        {1, QStringLiteral("Up to 5%")},         {5, QStringLiteral("Up to 5%")},
        {6, QStringLiteral("Over 5% to 10%")},   {30, QStringLiteral("Over 25% to 30%")},
        {31, QStringLiteral("Over 30% to 35%")}, {99, QStringLiteral("Over 95% to 100%")}};
    for (const auto &[units, label] : expected) {
        TRepackRequest request;
        request.BasePrice = ParseStoredAmount(QStringLiteral("100"));
        request.NewPackSize = units;
        request.OrigPackSize = 100;
        TPriceCalc calc(nullptr, request.BasePrice);
        RepackPrice(request, table, calc);
        // raw() divided by kScale gives whole currency units, so a price of 94 yields entry 100 -
        // 94 = 6.
        const int entry = 100 - int(calc.Value().raw() / Currency::kScale);
        EXPECT_EQ(WastageRowLabel(entry), label) << units << " of 100";
    }
}

TEST(SettingsValues, GridNumbersAreRefusedWithAMessage)
{
    // A valid number comes back trimmed of spaces.
    EXPECT_EQ(CheckedStoredNumber(QStringLiteral(" 12.5 "), QStringLiteral("Fee")),
              QStringLiteral("12.5"));
    // Refused: empty text, words, a decimal comma and two decimal points.
    for (const char *bad : {"", "abc", "1,5", "12.5.1"}) {
        try {
            CheckedStoredNumber(QLatin1String(bad), QStringLiteral("Fee in row 'Level 1 to'"));
            ADD_FAILURE() << bad;
        } catch (const EInvalidValue &error) {
            // The message names the field given by the caller and quotes the input exactly, even
            // when it is empty.
            EXPECT_EQ(error.message(), QStringLiteral("Fee in row 'Level 1 to' must be a number "
                                                      "such as 12.5 or -60, not '%1'.")
                                           .arg(QLatin1String(bad)));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The dialog over a copy of the demo database

// A keyring that keeps its secrets in memory.
class MemoryKeyring : public TSecretStore
{
public:
    bool Available() override { return true; }
    // Returns nullopt for a key never written, as a keyring without the entry would.
    std::optional<QString> Read(const QString &key) override
    {
        const auto found = secrets.find(key);
        if (found == secrets.end())
            return std::nullopt;
        return found->second;
    }
    bool Write(const QString &key, const QString &secret) override
    {
        secrets[key] = secret;
        return true;
    }
    // Holds one entry per key; the password test expects the key to be the database file's
    // absolute path.
    std::map<QString, QString> secrets;
};

// Collects every message the program logs.
QStringList *g_logged = nullptr;
// Installed as the Qt message handler, it appends every message while g_logged is set, so the
// password test can search all log output.
void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_logged)
        g_logged->append(message);
}

// A module's workstation settings page as a module contributes one: a text kept in the
// workstation's settings, with a record of what the dialog asked of it.
class StubClientPage : public TModuleSettingsPage
{
public:
    // Logs "load" and "save" into the fixture's list, so a test can see when the dialog asked the
    // page to read or write.
    StubClientPage(QWidget *parent, QStringList &calls)
        : TModuleSettingsPage(parent)
        , m_calls(calls)
    {
        setObjectName(QStringLiteral("StubClientPage"));
        m_text = new QLineEdit(this);
        m_text->setObjectName(QStringLiteral("StubClientText"));
    }
    void Load() override
    {
        m_calls << QStringLiteral("load");
        // Reads the text from the workstation settings, not from the database.
        m_text->setText(platform::openSettings()->value(QStringLiteral("Stub/Text")).toString());
    }
    void Save() override
    {
        m_calls << QStringLiteral("save");
        auto settings = platform::openSettings();
        settings->setValue(QStringLiteral("Stub/Text"), m_text->text());
        platform::syncSettings(*settings);
    }
    // The dialog moves focus to this control when the page is shown.
    QWidget *FocusControl() override { return m_text; }

private:
    QStringList &m_calls;
    QLineEdit *m_text;
};

class SettingsDialog : public ::testing::Test
{
protected:
    SettingsDialog()
    {
        dialogs::ResetForTesting();
        runtime.SetMetaData(&meta);
        runtime.SetDefaultStore(QStringLiteral("00"), 2);
        // The main data module connects to this test's own copy of the demo database.
        main.ConnectDatabase(QString(), path);
        screen = std::make_unique<corvane::test::ScreenContextScope>(runtime, meta, main);
    }
    ~SettingsDialog() override
    {
        // The secret store and modal runner are global, so they are reset for the next test.
        SetSecretStoreForTesting(nullptr);
        SetModalRunnerForTesting({});
    }

    // Reads the database file directly, outside the dialog's connection, to see what was actually
    // written.
    QString db(const QString &sql) { return test::SqlFile(path).text(sql); }
    void exec(const QString &sql)
    {
        ASSERT_EQ(test::SqlFile(path).exec(sql), 0) << sql.toStdString();
    }
    QString value(int id)
    {
        // META_VALUE holds plain settings; blob() reads META_BLOB as text for settings kept there.
        return db(QStringLiteral("select META_VALUE from ZENTRO_META where META_ID = %1").arg(id));
    }
    QString blob(int id)
    {
        return db(
            QStringLiteral("select cast(META_BLOB as text) from ZENTRO_META where META_ID = %1")
                .arg(id));
    }
    // The dialog as the main window opens it: the dispensing module (ID 2) gives a page of
    // workstation settings.
    std::unique_ptr<TfrmSettingsNEW> open(const QString &supportList = {})
    {
        // The page factory records each module ID it is asked for, and only module 2 gets a page.
        return std::make_unique<TfrmSettingsNEW>(
            nullptr, main, supportList, [this](int moduleID, QWidget *parent) {
                askedModules << moduleID;
                return moduleID == 2 ? new StubClientPage(parent, pageCalls) : nullptr;
            });
    }
    // Finds a widget by its object name and fails the test, without stopping it, when none exists.
    template<typename W> static W *child(QWidget &form, const char *name)
    {
        W *widget = form.findChild<W *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Collects the display text of every cell, row by row.
    static QStringList shownTexts(const QAbstractItemModel &model)
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                texts << model.index(row, column).data().toString();
        return texts;
    }

    test::TempDataFolder folder;
    QString path = test::copyOfDemoDatabase(folder.filePath(QStringLiteral("demo.db3")));
    TRuntimeData runtime;
    TdmMetaData meta;
    TdmMain main{&runtime, &meta};
    std::unique_ptr<corvane::test::ScreenContextScope> screen;
    QList<int> askedModules;
    QStringList pageCalls;
};

TEST_F(SettingsDialog, TreeShowsTheSectionsOfThisEditionAndTheirSettings)
{
    auto form = open();
    QStringList sections;
    for (int i = 0; i < form->PageTree()->topLevelItemCount(); ++i)
        sections << form->PageTree()->topLevelItem(i)->text(0);
    EXPECT_EQ(sections, (QStringList{"Store Locations", "Support Lists", "Global Defaults",
                                     "Email Settings", "Backups", "Dispense", "Inventory"}));
    // Opens on the first section: the stores, with no settings list.
    EXPECT_EQ(form->ActivePage(), TfrmSettingsNEW::epStores);
    // The stores section lists no settings, and the workstation command is off there.
    EXPECT_TRUE(form->ListedSettings().isEmpty());
    EXPECT_FALSE(form->actClientSettings()->isEnabled());

    const struct
    {
        const char *section;
        QList<int> ids;
        TfrmSettingsNEW::TEditorPage firstPage;
    } expected[] = {
        {"Dispense", {1005, 1010, 1015, 1100}, TfrmSettingsNEW::epTaxCodes},
        {"Inventory",
         {5005, 5021, 5022, 5023, 5024, 5110, 5200, 5201, 5202, 5203, 5215},
         TfrmSettingsNEW::epEdits},
        {"Global Defaults", {21005, 21010}, TfrmSettingsNEW::epStringGrid},
        {"Email Settings", {}, TfrmSettingsNEW::epEdits},
        {"Backups", {20230, 20231, 20232}, TfrmSettingsNEW::epEdits},
        {"Support Lists", {}, TfrmSettingsNEW::epTextLists},
    };
    // For each section the test checks its listed setting IDs, sorted, and its first editor page.
    // The workstation command must be on only under Dispense.
    for (const auto &e : expected) {
        ASSERT_TRUE(form->SelectSection(QLatin1String(e.section)));
        QList<int> ids = form->ListedSettings();
        std::sort(ids.begin(), ids.end());
        // An empty list of IDs means the section's IDs are checked separately further on.
        if (!e.ids.isEmpty()) {
            EXPECT_EQ(ids, e.ids) << e.section;
        }
        EXPECT_EQ(form->ActivePage(), e.firstPage) << e.section;
        EXPECT_EQ(form->actClientSettings()->isEnabled(), QLatin1String(e.section) == "Dispense");
    }
    ASSERT_TRUE(form->SelectSection(QStringLiteral("Email Settings")));
    QList<int> mail = form->ListedSettings();
    std::sort(mail.begin(), mail.end());
    EXPECT_EQ(mail, (QList<int>{20210, 20211, 20212, 20213, 20214}));
    ASSERT_TRUE(form->SelectSection(QStringLiteral("Support Lists")));
    // Every support list setting has an ID from 20600 to 20699.
    for (int id : form->ListedSettings())
        EXPECT_TRUE(id >= 20600 && id <= 20699) << id;
}

TEST_F(SettingsDialog, BackupsPageKeepsNumbersInRangeAndBacksUpNow)
{
    auto form = open();
    ASSERT_TRUE(form->SelectSection(QStringLiteral("Backups")));
    ASSERT_TRUE(form->SelectSetting(20231));
    // One spin box serves every whole-number setting: here 30 in the range 1 to 1000, and for the
    // mail port a maximum of 65535.
    auto *number = child<QSpinBox>(*form, "SettingPort");
    EXPECT_EQ(number->value(), 30);
    EXPECT_EQ(number->maximum(), 1000);
    EXPECT_EQ(number->minimum(), 1);
    // The backup controls show only with backup settings; they are hidden again under the mail
    // port.
    auto *box = child<QWidget>(*form, "BackupBox");
    EXPECT_FALSE(box->isHidden());

    // Clearing earlier messages means only the backup's own message is counted.
    dialogs::TakeShownTexts();
    child<QPushButton>(*form, "BackUpNow")->click();
    const QStringList shown = dialogs::TakeShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("The backup was made and checked")))
        << shown.first().toStdString();
    EXPECT_TRUE(child<QLabel>(*form, "NewestBackup")
                    ->text()
                    .contains(QStringLiteral("The newest was made")));

    // A folder for this workstation that does not exist is refused in words, and not kept.
    child<QLineEdit>(*form, "WorkstationBackupFolder")
        ->setText(folder.filePath(QStringLiteral("no-such-disk")));
    child<QPushButton>(*form, "UseBackupFolder")->click();
    EXPECT_TRUE(dialogs::TakeShownTexts().value(0).contains(QStringLiteral("does not exist")));
    EXPECT_TRUE(
        platform::openSettings()->value(QStringLiteral("Backups/Folder")).toString().isEmpty());

    ASSERT_TRUE(form->SelectSetting(20230));
    EXPECT_EQ(form->ActivePage(), TfrmSettingsNEW::epEdits);
    ASSERT_TRUE(form->SelectSection(QStringLiteral("Email Settings")));
    ASSERT_TRUE(form->SelectSetting(20211));
    EXPECT_EQ(number->maximum(), 65535);
    EXPECT_TRUE(box->isHidden());
}

TEST_F(SettingsDialog, RoundingIsStoredAsMethodDotCents)
{
    auto form = open();
    ASSERT_TRUE(form->SelectSection(QStringLiteral("Dispense")));
    ASSERT_TRUE(form->SelectSetting(1010));
    ASSERT_EQ(form->ActivePage(), TfrmSettingsNEW::epEdits);
    auto *method = child<QComboBox>(*form, "RoundMethod");
    auto *cents = child<QSpinBox>(*form, "RoundCents");
    EXPECT_EQ(method->itemText(0), QStringLiteral("No Roudning"));
    // setCurrentIndex does not emit activated, which is emitted only for user choices, so the
    // signal is emitted by hand.
    method->setCurrentIndex(2);
    emit method->activated(2);
    cents->setValue(5);
    // Accepting saves method 2 with 5 cents as "2.5".
    form->done(QDialog::Accepted);
    EXPECT_EQ(value(1010), QStringLiteral("2.5"));

    // A new dialog reads "2.5" back as method 2 and 5 cents.
    form = open();
    form->SelectSection(QStringLiteral("Dispense"));
    form->SelectSetting(1010);
    method = child<QComboBox>(*form, "RoundMethod");
    cents = child<QSpinBox>(*form, "RoundCents");
    EXPECT_EQ(method->currentIndex(), 2);
    EXPECT_EQ(cents->value(), 5);
    method->setCurrentIndex(0);
    emit method->activated(0);
    // Choosing method 0 also resets the cents to 0, so "0.0" is stored.
    EXPECT_EQ(cents->value(), 0);
    form->done(QDialog::Accepted);
    EXPECT_EQ(value(1010), QStringLiteral("0.0"));
}

// The dispensing options the program reads are named in the list: the pack check.
TEST_F(SettingsDialog, DispensingOptionsNameThePackCheck)
{
    auto form = open();
    form->SelectSection(QStringLiteral("Dispense"));
    ASSERT_TRUE(form->SelectSetting(1005));
    // By default only one option is listed.
    auto *options = child<TqnCheckListBox>(*form, "OptionsList");
    ASSERT_EQ(options->count(), 1);
    EXPECT_EQ(options->item(0)->text(), QStringLiteral("Scan Pack Before Label"));
    form->done(QDialog::Rejected);
}

TEST_F(SettingsDialog, OptionsAreBitsOfTheStoredValueAndUnlistedBitsAreKept)
{
    // Three options, A and C on, and a bit no option of this list stands for.
    exec(QStringLiteral(
        "update ZENTRO_META set META_VALUE = '21', "
        "META_BLOB = cast('\"Option A\",\"Option B\",C' as blob) where META_ID = 1005"));
    auto form = open();
    form->SelectSection(QStringLiteral("Dispense"));
    ASSERT_TRUE(form->SelectSetting(1005));
    auto *options = child<TqnCheckListBox>(*form, "OptionsList");
    ASSERT_EQ(options->count(), 3);
    EXPECT_EQ(options->item(0)->text(), QStringLiteral("Option A"));
    EXPECT_TRUE(options->Checked(0));
    EXPECT_FALSE(options->Checked(1));
    EXPECT_TRUE(options->Checked(2));
    options->setCurrentRow(1);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Space toggles the current row, here Option B, the way a user would.
    QApplication::sendEvent(options, &space);
    ASSERT_TRUE(options->Checked(1));
    form->done(QDialog::Accepted);
    // Bit 1 is added and bit 4 is kept: 21 + 2 = 23.
    EXPECT_EQ(value(1005), QStringLiteral("23"));
}

// Values that cannot be read show the page's default and say which setting held what.
TEST_F(SettingsDialog, UnreadableStoredValuesShowTheDefaultAndSaySo)
{
    // Each of the five settings gets text its editor cannot read.
    exec(QStringLiteral("update ZENTRO_META set META_VALUE = 'up by 5' where META_ID = 1010"));
    exec(QStringLiteral("update ZENTRO_META set META_VALUE = 'all' where META_ID = 1005"));
    exec(QStringLiteral("update ZENTRO_META set META_BLOB = cast('\"10,20\",\"1\"' as blob) "
                        "where META_ID = 21005"));
    exec(QStringLiteral("update ZENTRO_META set META_BLOB = cast('1,2,3' as blob) "
                        "where META_ID = 21010"));
    exec(QStringLiteral("update ZENTRO_META set META_VALUE = 'smtp' where META_ID = 20211"));
    auto form = open();
    const struct
    {
        const char *section;
        int id;
        const char *name;
        const char *stored;
    } cases[] = {{"Dispense", 1010, "Dispense Rounding", "up by 5"},
                 {"Dispense", 1005, "Dispense Options", "all"},
                 {"Global Defaults", 21005, "Default Pricing Levels", "\"10,20\",\"1\""},
                 {"Global Defaults", 21010, "Repack Pricing", "1,2,3"},
                 {"Email Settings", 20211, "Email Server Port", "smtp"}};
    for (const auto &c : cases) {
        form->SelectSection(QLatin1String(c.section));
        ASSERT_TRUE(form->SelectSetting(c.id)) << c.id;
        // The problem text starts with the setting's name, quotes the stored text and says that
        // the default is shown.
        const QString problem = form->ProblemText();
        EXPECT_TRUE(problem.startsWith(QLatin1String(c.name))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("'%1'").arg(QLatin1String(c.stored))))
            << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("default is shown")));
    }
    form->SelectSection(QStringLiteral("Dispense"));
    form->SelectSetting(1010);
    // The defaults shown are no rounding, port 25, and a full wastage grid whose row 6 reads 0.
    EXPECT_EQ(child<QComboBox>(*form, "RoundMethod")->currentIndex(), 0);
    form->SelectSection(QStringLiteral("Email Settings"));
    form->SelectSetting(20211);
    EXPECT_EQ(child<QSpinBox>(*form, "SettingPort")->value(), 25);
    form->SelectSection(QStringLiteral("Global Defaults"));
    form->SelectSetting(21010);
    auto *grid = child<QTableWidget>(*form, "SettingsGrid");
    EXPECT_EQ(grid->rowCount(), kWastageEntries);
    EXPECT_EQ(grid->item(6, 0)->text(), QStringLiteral("0"));
    // A readable value clears the message.
    form->SelectSection(QStringLiteral("Email Settings"));
    form->SelectSetting(20210);
    // Selecting a setting that can be read clears the problem text.
    EXPECT_TRUE(form->ProblemText().isEmpty());
    // Nothing was changed by showing them.
    form->done(QDialog::Accepted);
    // Showing a default does not write it back, so the unreadable text is still stored after
    // accepting.
    EXPECT_EQ(value(1010), QStringLiteral("up by 5"));
    EXPECT_EQ(blob(21010), QStringLiteral("1,2,3"));
}

TEST_F(SettingsDialog, PricingLevelsGridWritesThreeQuotedListsKeepingTheHiddenLimit)
{
    auto form = open();
    form->SelectSection(QStringLiteral("Global Defaults"));
    ASSERT_TRUE(form->SelectSetting(21005));
    auto *grid = child<QTableWidget>(*form, "SettingsGrid");
    // Five levels as rows; limit, fee and markup as columns.
    ASSERT_EQ(grid->rowCount(), 5);
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->verticalHeaderItem(0)->text(), QStringLiteral("0 to"));
    EXPECT_EQ(grid->verticalHeaderItem(4)->text(), QStringLiteral("Level 4+"));
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Markup"));
    // Row 3's limit is the fourth number of the stored limits, 100.
    EXPECT_EQ(grid->item(3, 0)->text(), QStringLiteral("100"));
    // The last level's limit is neither shown nor chosen.
    EXPECT_TRUE(grid->item(4, 0)->text().isEmpty());
    EXPECT_EQ(grid->item(4, 0)->flags(), Qt::NoItemFlags);

    // These two edits set level 1's fee and level 2's markup.
    grid->item(1, 1)->setText(QStringLiteral("2.5"));
    grid->item(2, 2)->setText(QStringLiteral("45"));
    // A cell that is not a number is refused with its message and shows the stored value.
    dialogs::TakeShownTexts();
    // The refused cell shows a message naming the fee and its row, and goes back to its stored
    // "1".
    grid->item(0, 1)->setText(QStringLiteral("one"));
    const QStringList shown = dialogs::TakeShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0), QStringLiteral("Fee in row '0 to' must be a number such as 12.5 or "
                                          "-60, not 'one'."));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("1"));
    form->done(QDialog::Accepted);
    // Only the two edited numbers change, and the hidden 99999 is still written.
    EXPECT_EQ(blob(21005),
              QStringLiteral(R"("10,20,50,100,99999","1,2.5,0.5,0,0","60,50,45,30,25")"));
}

TEST_F(SettingsDialog, WastageGridSaysWhatThePricingDoesAndKeepsItsFormat)
{
    auto form = open();
    form->SelectSection(QStringLiteral("Global Defaults"));
    ASSERT_TRUE(form->SelectSetting(21010));
    auto *grid = child<QTableWidget>(*form, "SettingsGrid");
    ASSERT_EQ(grid->rowCount(), kWastageEntries);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("% Added To Whole-Pack Price"));
    // Row 0 is not used. Row k covers a band of 5% of the pack, so row 6 is over 25% to 30% and
    // holds -90 + 5 × 6 = -60.
    EXPECT_EQ(grid->verticalHeaderItem(0)->text(), QStringLiteral("Not used"));
    EXPECT_EQ(grid->verticalHeaderItem(1)->text(), QStringLiteral("Up to 5% of pack"));
    EXPECT_EQ(grid->verticalHeaderItem(6)->text(), QStringLiteral("Over 25% to 30% of pack"));
    EXPECT_EQ(grid->item(6, 0)->text(), QStringLiteral("-60"));
    grid->item(6, 0)->setText(QStringLiteral("-62.5"));
    form->done(QDialog::Accepted);
    // Only row 6 changes, written as typed, -62.5.
    EXPECT_EQ(blob(21010), QStringLiteral("-90,-85,-80,-75,-70,-65,-62.5,-55,-50,-45,-40,-35,-30,"
                                          "-25,-20,-15,-10,-5,0,0,0"));
}

TEST_F(SettingsDialog, SupportListShowsOneTypeAndAddsCodes)
{
    // Opened on one list type, the dialog hides the left panel and starts on the text lists page.
    auto form = open(QStringLiteral("W"));
    EXPECT_FALSE(form->findChild<QWidget *>(QStringLiteral("pnlLeft"))->isVisibleTo(form.get()));
    ASSERT_EQ(form->ActivePage(), TfrmSettingsNEW::epTextLists);
    auto *codes = child<QTableView>(*form, "CodesGrid");
    // Warnings number themselves: no identifier column.
    auto identifierColumn = [](QTableView *grid) {
        // The grid shows a sort proxy over the data model, and the field's column is looked up in
        // the source model.
        auto *shown = static_cast<QSortFilterProxyModel *>(grid->model());
        return static_cast<TDBGridModel *>(shown->sourceModel())
            ->ColumnOfField(QStringLiteral("IDENTIFIER"));
    };
    ASSERT_GE(identifierColumn(codes), 0);
    EXPECT_TRUE(codes->isColumnHidden(identifierColumn(codes)));
    const int before = codes->model()->rowCount();
    child<QPushButton>(*form, "btnAddCode")->click();
    auto *details = child<QLineEdit>(*form, "CodeDetails");
    details->setText(QStringLiteral("MAY CAUSE DROWSINESS"));
    // setText emits no textEdited, so the signal is emitted by hand; Return then posts the new
    // code.
    emit details->textEdited(details->text());
    emit details->returnPressed();
    EXPECT_EQ(codes->model()->rowCount(), before + 1);
    form->done(QDialog::Accepted);
    // Accepting saves the new row, so the type has one row more in the file.
    EXPECT_EQ(db(QStringLiteral("select count(*) from TextLists where LISTTYPE = 'W'")).toInt(),
              before + 1);
    // For type W the identifier is set to the row's own TEXTLIST_ID; SQLite gives 1 for a true
    // comparison.
    EXPECT_EQ(db(QStringLiteral("select IDENTIFIER = cast(TEXTLIST_ID as text) from TextLists "
                                "where DETAILS = 'MAY CAUSE DROWSINESS' and LISTTYPE = 'W'")),
              QStringLiteral("1"));

    // Sig codes keep the identifier typed, in capitals, and show it.
    form = open(QStringLiteral("SC"));
    codes = child<QTableView>(*form, "CodesGrid");
    // For sig codes the identifier column is shown.
    EXPECT_FALSE(codes->isColumnHidden(identifierColumn(codes)));
    const QStringList texts = shownTexts(*codes->model());
    EXPECT_TRUE(texts.contains(QStringLiteral("TAKE ONE DAILY")));
    EXPECT_FALSE(texts.contains(QStringLiteral("UNSCHEDULED"))); // a schedule, not a sig code
}

// A new product's defaults: codes checked against their lists, markups checked where typed,
// the store's cost method and the price point names; and the dispensing default tax codes.
TEST_F(SettingsDialog, NewProductDefaultsAreCheckedWhereTyped)
{
    auto form = open();
    // A shown, active window is needed for focus and simulated keys to behave as they do for a
    // user.
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(form->SelectSection(QStringLiteral("Inventory")));

    // Codes: typed in capitals and kept only when their list has them; F4 chooses from it.
    ASSERT_TRUE(form->SelectSetting(5023));
    EXPECT_EQ(form->ActivePage(), TfrmSettingsNEW::epEdits);
    auto *code = child<QLineEdit>(*form, "SettingCode");
    auto *details = child<QLabel>(*form, "SettingCodeDetails");
    // The stored code "0" is shown with its list details.
    EXPECT_EQ(code->text(), QStringLiteral("0"));
    EXPECT_EQ(details->text(), QStringLiteral("UNSCHEDULED"));
    code->setFocus();
    code->selectAll();
    // Lower-case typing comes out in capitals, and the details follow each change.
    QTest::keyClicks(code, QStringLiteral("s4"));
    EXPECT_EQ(code->text(), QStringLiteral("S4"));
    EXPECT_EQ(details->text(), QStringLiteral("PRESCRIPTION ONLY MEDICINE"));
    QTest::keyClick(code, Qt::Key_Return); // kept on leaving the field (Enter does not close)
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(form->SelectSetting(5024));
    code->setFocus();
    code->selectAll();
    // "zz" is not in the list. The details warn at once, and leaving the field shows one message
    // and puts back the stored "00".
    QTest::keyClicks(code, QStringLiteral("zz"));
    EXPECT_TRUE(details->text().contains(QStringLiteral("Not in the list of Locations")));
    emit code->editingFinished();
    EXPECT_EQ(dialogs::TakeShownTexts().size(), 1);
    EXPECT_EQ(code->text(), QStringLiteral("00"));
    // The runner stands in for running the list picker: it checks the title, moves to the
    // REFRIGERATOR row and accepts, so F4 fills the code from that row.
    SetModalRunnerForTesting([](QDialog &dialog) {
        auto &list = dynamic_cast<TfrmPickerModuleTBX &>(dialog);
        EXPECT_EQ(list.windowTitle(), QStringLiteral("List Lookup"));
        return list.ActiveDataSet()->Locate(QStringLiteral("DETAILS"),
                                            {QStringLiteral("REFRIGERATOR")})
                   ? int(QDialog::Accepted)
                   : int(QDialog::Rejected);
    });
    QTest::keyClick(code, Qt::Key_F4);
    SetModalRunnerForTesting({});
    EXPECT_EQ(code->text(), QStringLiteral("FR"));

    // Markups: a percent with up to two decimals below 1000, or empty for a fixed price.
    ASSERT_TRUE(form->SelectSetting(5201));
    auto *percent = child<QLineEdit>(*form, "SettingPercent");
    auto *note = child<QLabel>(*form, "SettingPercentNote");
    EXPECT_EQ(percent->text(), QStringLiteral("40"));
    const struct
    {
        const char *typed;
        const char *stored; // null: refused, the stored value stays
    } markups[] = {{"45.5", "45.5"},    {"150", "150"},    {"1000", nullptr}, {"-1", nullptr},
                   {"12.345", nullptr}, {"lots", nullptr}, {"", ""}};
    for (const auto &m : markups) {
        const QString before =
            form->Settings().qrySettings.FieldByName(QStringLiteral("META_VALUE")).AsString();
        percent->setFocus();
        percent->selectAll();
        // Backspace deletes the selection, so the typed text replaces it; for the empty case the
        // field is left blank.
        QTest::keyClick(percent, Qt::Key_Backspace);
        QTest::keyClicks(percent, QLatin1String(m.typed));
        // Nothing is kept before the field is left.
        EXPECT_EQ(form->Settings().qrySettings.FieldByName(QStringLiteral("META_VALUE")).AsString(),
                  before);
        // Return leaves the field, which is when the value is checked and either kept or refused.
        QTest::keyClick(percent, Qt::Key_Return);
        const QString now =
            form->Settings().qrySettings.FieldByName(QStringLiteral("META_VALUE")).AsString();
        if (m.stored) {
            EXPECT_EQ(now, QLatin1String(m.stored)) << m.typed;
        } else {
            EXPECT_EQ(now, before) << m.typed;
            EXPECT_TRUE(note->text().contains(QStringLiteral("default markup must be a percent")))
                << m.typed;
            // A refused value also puts the stored text back in the field.
            EXPECT_EQ(percent->text(), before) << m.typed;
        }
    }
    ASSERT_TRUE(form->SelectSetting(5200));
    percent->setFocus();
    percent->selectAll();
    QTest::keyClicks(percent, QStringLiteral("62.5")); // kept when the dialog is saved

    // The cost method a store starts with: the four store methods.
    ASSERT_TRUE(form->SelectSetting(5215));
    // Pressing End picks the last of the four methods, index 3, which is stored as "3".
    auto *method = child<QComboBox>(*form, "SettingCostMethod");
    EXPECT_EQ(method->count(), 4);
    method->setFocus();
    QTest::keyClick(method, Qt::Key_End);

    // Price point names: each needs one.
    ASSERT_TRUE(form->SelectSetting(5110));
    EXPECT_EQ(form->ActivePage(), TfrmSettingsNEW::epStringGrid);
    auto *grid = child<QTableWidget>(*form, "SettingsGrid");
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Concession"));
    // Spaces around the name are trimmed, and the inner space makes the comma text quote it.
    grid->item(3, 0)->setText(QStringLiteral("  Staff Rate "));
    // A blank name is refused: row 2 is price point 3 in the message, and the row goes back to
    // "Trade".
    grid->item(2, 0)->setText(QStringLiteral(" "));
    EXPECT_EQ(
        dialogs::TakeShownTexts(),
        QStringList{QStringLiteral("Price point 3 needs a name; the price screens list it.")});
    EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("Trade"));

    // The dispensing default tax codes: one box per tax table, by tax ID.
    ASSERT_TRUE(form->SelectSection(QStringLiteral("Dispense")));
    ASSERT_TRUE(form->SelectSetting(1100));
    EXPECT_EQ(form->ActivePage(), TfrmSettingsNEW::epTaxCodes);
    auto *taxes = child<TqnCheckListBox>(*form, "TaxCodesList");
    ASSERT_EQ(taxes->count(), 3);
    EXPECT_TRUE(taxes->item(0)->text().startsWith(QStringLiteral("GST")));
    EXPECT_TRUE(taxes->Checked(0));
    // The box is set and the click handler called, as a user's click would do.
    taxes->SetChecked(2, true);
    taxes->OnClickCheck(2, Qt::Checked);

    form->done(QDialog::Accepted);
    EXPECT_EQ(value(5023), QStringLiteral("S4"));
    EXPECT_EQ(value(5024), QStringLiteral("FR"));
    EXPECT_EQ(value(5200), QStringLiteral("62.5"));
    // The emptied markup is stored as an empty value.
    EXPECT_EQ(value(5201), QString());
    EXPECT_EQ(value(5215), QStringLiteral("3"));
    // Comma text, as the price screens read it back.
    EXPECT_EQ(value(5110), QStringLiteral("Retail,Concession,Trade,\"Staff Rate\""));
    EXPECT_EQ(FromCommaText(value(5110)).value(3), QStringLiteral("Staff Rate"));
    // Rows 0 and 2 checked give bits 0 and 2: 1 + 4 = 5.
    EXPECT_EQ(value(1100), QStringLiteral("5"));
}

// The pick mode: one code list, chosen from the keyboard; Enter picks the highlighted row and
// Select gives the column asked for.
TEST_F(SettingsDialog, SupportListPickerChoosesTheHighlightedCode)
{
    // The schedule identifiers in row order, used to know which code the Down key reaches and how
    // many rows there were before.
    const QString schedules =
        db(QStringLiteral("select group_concat(IDENTIFIER, ',') from (select IDENTIFIER from "
                          "TextLists where LISTTYPE = 'PS' order by TEXTLIST_ID)"));
    ASSERT_FALSE(schedules.isEmpty());
    QStringList seen;
    // The runner checks the pick mode: Save reads Select, Apply and the section tree are hidden.
    // It then records each row's identifier and picks the second row from the keyboard.
    SetModalRunnerForTesting([&](QDialog &dialog) {
        auto &form = static_cast<TfrmSettingsNEW &>(dialog);
        EXPECT_EQ(form.tbxSave()->text(), QStringLiteral("Select"));
        EXPECT_TRUE(form.tbxApply()->isHidden());
        EXPECT_TRUE(form.PageTree()->isHidden() || !form.PageTree()->isVisibleTo(&form));
        auto *codes = form.findChild<QTableView *>(QStringLiteral("CodesGrid"));
        const int identifier =
            static_cast<TDBGridModel *>(
                static_cast<QSortFilterProxyModel *>(codes->model())->sourceModel())
                ->ColumnOfField(QStringLiteral("IDENTIFIER"));
        for (int row = 0; row < codes->model()->rowCount(); ++row)
            seen << codes->model()->index(row, identifier).data().toString();
        codes->setCurrentIndex(codes->model()->index(0, 0));
        // Down moves from row 0 to row 1, so the chosen code must be seen[1].
        QTest::keyClick(codes, Qt::Key_Down);
        QTest::keyClick(codes, Qt::Key_Return);
        return dialog.result();
    });
    QString chosen;
    // The picker returns true on a choice and writes the asked column into the out parameter,
    // which can be a string or an int.
    ASSERT_TRUE(TfrmSettingsNEW::SupportListPicker(nullptr, QStringLiteral("PS"),
                                                   QStringLiteral("IDENTIFIER"), chosen));
    EXPECT_EQ(chosen, seen.value(1));
    EXPECT_TRUE(seen.contains(QStringLiteral("S4")));

    // A number: the code list's own row number.
    SetModalRunnerForTesting([](QDialog &dialog) {
        auto *codes = dialog.findChild<QTableView *>(QStringLiteral("CodesGrid"));
        codes->setCurrentIndex(codes->model()->index(0, 0));
        // The keypad Enter key picks a row just as Return does.
        QTest::keyClick(codes, Qt::Key_Enter);
        return dialog.result();
    });
    int id = -1;
    ASSERT_TRUE(TfrmSettingsNEW::SupportListPicker(nullptr, QStringLiteral("PS"),
                                                   QStringLiteral("TEXTLIST_ID"), id));
    EXPECT_GT(id, 0);
    // Adding shows Apply and says what it is for; cancelled, nothing is chosen nor kept.
    SetModalRunnerForTesting([](QDialog &dialog) {
        auto &form = static_cast<TfrmSettingsNEW &>(dialog);
        form.findChild<QPushButton *>(QStringLiteral("btnAddCode"))->click();
        EXPECT_FALSE(form.tbxApply()->isHidden());
        EXPECT_EQ(form.STATUS()->text(), QStringLiteral("Use APPLY to save new additions"));
        // No answers the question asked on Escape about saving, so the added row is dropped, the
        // picker returns false and the out value is untouched.
        dialogs::QueueAnswer(dialogs::No);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return dialog.result();
    });
    QString untouched = QStringLiteral("kept");
    EXPECT_FALSE(TfrmSettingsNEW::SupportListPicker(nullptr, QStringLiteral("PS"),
                                                    QStringLiteral("IDENTIFIER"), untouched));
    EXPECT_EQ(untouched, QStringLiteral("kept"));
    // The number of schedule rows is still the count read at the start.
    EXPECT_EQ(db(QStringLiteral("select count(*) from TextLists where LISTTYPE = 'PS'")).toInt(),
              schedules.split(QLatin1Char(',')).size());
}

// Delete works on the grid's code: it is offered only while the grid has the focus.
TEST_F(SettingsDialog, DeleteCodeOnlyWhileTheGridHasTheFocus)
{
    auto form = open(QStringLiteral("PS"));
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto *codes = child<QTableView>(*form, "CodesGrid");
    auto *remove = child<QPushButton>(*form, "btnDeleteCode");
    auto *details = child<QLineEdit>(*form, "CodeDetails");
    codes->setFocus();
    EXPECT_TRUE(remove->isEnabled());
    details->setFocus();
    EXPECT_FALSE(remove->isEnabled());
    // If Backtab does not land on the grid, focus is put there directly; the test is about the
    // button following the grid's focus, not the tab order.
    QTest::keyClick(details, Qt::Key_Backtab);
    if (!codes->hasFocus())
        codes->setFocus();
    EXPECT_TRUE(remove->isEnabled());
    form->done(QDialog::Rejected);
}

// Every section and every setting it lists, reached from the keyboard: each setting shows its
// editor page and none is left without one.
TEST_F(SettingsDialog, EveryPageIsReachedFromTheKeyboard)
{
    auto form = open();
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTreeWidget *tree = form->PageTree();
    auto *list = child<QTableView>(*form, "SettingsList");
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Home);
    // Every editor page reached is collected, so at the end the test can check that each page was
    // reached at least once.
    QSet<int> pages;
    QStringList visited;
    for (int section = 0; section < tree->topLevelItemCount(); ++section) {
        // Down moves to the next section; the first section is reached by Home.
        if (section > 0)
            QTest::keyClick(tree, Qt::Key_Down);
        const QString caption = tree->currentItem()->text(0);
        visited << caption;
        pages << int(form->ActivePage());
        const QList<int> listed = form->ListedSettings();
        // A section with no settings list still counts its own page.
        if (listed.isEmpty())
            continue;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int row = 0; row < listed.size(); ++row) {
            if (row > 0)
                QTest::keyClick(list, Qt::Key_Down);
            // Every listed setting must bring up some editor page.
            EXPECT_NE(form->ActivePage(), TfrmSettingsNEW::epNone)
                << caption.toStdString() << " row " << row;
            pages << int(form->ActivePage());
        }
        tree->setFocus();
    }
    EXPECT_EQ(visited.size(), tree->topLevelItemCount());
    // The workstation page of the dispensing section, by its command.
    ASSERT_TRUE(form->SelectSection(QStringLiteral("Dispense")));
    // The workstation page is reached only by its command, so it is added here.
    form->actClientSettings()->trigger();
    pages << int(form->ActivePage());
    // All seven editor pages were reached, and epNone never was.
    EXPECT_EQ(pages, (QSet<int>{TfrmSettingsNEW::epOptions, TfrmSettingsNEW::epEdits,
                                TfrmSettingsNEW::epStringGrid, TfrmSettingsNEW::epTextLists,
                                TfrmSettingsNEW::epStores, TfrmSettingsNEW::epClient,
                                TfrmSettingsNEW::epTaxCodes}));
    form->done(QDialog::Rejected);
}

// The list's type is compared as a value: a stored type holding quotes selects nothing.
TEST_F(SettingsDialog, CodeListFilterComparesTheValue)
{
    // Doubled quotes in the SQL store the text W' or '1'='1 as the list type.
    exec(QStringLiteral(
        "update ZENTRO_META set META_VALUE = 'W'' or ''1''=''1' where META_ID = 20602"));
    auto form = open(QStringLiteral("W' or '1'='1"));
    ASSERT_EQ(form->ActivePage(), TfrmSettingsNEW::epTextLists);
    // No code has that type, so the grid is empty and delete is off.
    EXPECT_EQ(child<QTableView>(*form, "CodesGrid")->model()->rowCount(), 0);
    EXPECT_FALSE(child<QPushButton>(*form, "btnDeleteCode")->isEnabled());
    form->done(QDialog::Rejected);
    // Every row of TextLists is still there after the dialog closes.
    EXPECT_GT(db(QStringLiteral("select count(*) from TextLists")).toInt(), 0);
}

// The most packs one script may dispense is a whole number from 1, 99 until changed.
TEST_F(SettingsDialog, MostPacksPerScriptIsAWholeNumber)
{
    auto form = open();
    ASSERT_TRUE(form->SelectSection(QStringLiteral("Dispense")));
    ASSERT_TRUE(form->SelectSetting(1015));
    EXPECT_EQ(form->ActivePage(), TfrmSettingsNEW::epEdits);
    auto *number = child<QSpinBox>(*form, "SettingPort");
    // With no change the dialog shows 99 with a minimum of 1, and 12 is then stored as "12".
    EXPECT_EQ(number->value(), 99);
    EXPECT_EQ(number->minimum(), 1);
    number->setValue(12);
    form->done(QDialog::Accepted);
    EXPECT_EQ(value(1015), QStringLiteral("12"));
}

TEST_F(SettingsDialog, MailUserNameKeepsItsCaseAndTheServerIsCapitalised)
{
    auto form = open();
    form->SelectSection(QStringLiteral("Email Settings"));
    auto *text = child<QLineEdit>(*form, "SettingText");
    ASSERT_TRUE(form->SelectSetting(20212));
    // The mail user name is kept in the case typed, while the server is stored in capitals.
    text->setText(QStringLiteral("Pharmacy.Mail@example.org"));
    emit text->textEdited(text->text());
    ASSERT_TRUE(form->SelectSetting(20210));
    text->setText(QStringLiteral("smtp.example.org"));
    emit text->textEdited(text->text());
    ASSERT_TRUE(form->SelectSetting(20211));
    child<QSpinBox>(*form, "SettingPort")->setValue(587);
    ASSERT_TRUE(form->SelectSetting(20214));
    auto *auth = child<QComboBox>(*form, "SettingAuth");
    auth->setCurrentIndex(1);
    emit auth->activated(1);
    form->done(QDialog::Accepted);
    EXPECT_EQ(value(20212), QStringLiteral("Pharmacy.Mail@example.org"));
    EXPECT_EQ(value(20210), QStringLiteral("SMTP.EXAMPLE.ORG"));
    EXPECT_EQ(value(20211), QStringLiteral("587"));
    // The second authentication choice is stored as its index, "1".
    EXPECT_EQ(value(20214), QStringLiteral("1"));
}

// The internal relay is a choice of its own, off until chosen, with its warning beside it.
TEST_F(SettingsDialog, InternalRelayIsChosenExplicitlyWithAWarning)
{
    auto form = open();
    form->SelectSection(QStringLiteral("Email Settings"));
    ASSERT_TRUE(form->SelectSetting(20214));
    auto *auth = child<QComboBox>(*form, "SettingAuth");
    auto *warning = child<QLabel>(*form, "RelayWarning");
    // The relay starts unchosen and its warning is hidden.
    EXPECT_EQ(auth->currentIndex(), 0);
    EXPECT_FALSE(warning->isVisibleTo(form.get()));
    auth->setFocus();
    // End picks the last choice, index 3, the relay, and the warning appears with it.
    QTest::keyClick(auth, Qt::Key_End);
    EXPECT_EQ(auth->currentIndex(), 3);
    EXPECT_TRUE(warning->isVisibleTo(form.get()));
    EXPECT_TRUE(warning->text().contains(QStringLiteral("without encryption")));
    form->done(QDialog::Accepted);
    EXPECT_EQ(value(20214), QStringLiteral("3"));

    // A new dialog reads the stored 3 back and shows the warning again.
    auto again = open();
    again->SelectSection(QStringLiteral("Email Settings"));
    ASSERT_TRUE(again->SelectSetting(20214));
    EXPECT_EQ(child<QComboBox>(*again, "SettingAuth")->currentIndex(), 3);
    EXPECT_TRUE(child<QLabel>(*again, "RelayWarning")->isVisibleTo(again.get()));
}

TEST_F(SettingsDialog, PasswordIsNeverShownNorLoggedAndGoesWhereItsReaderLooks)
{
    const QString secret = QStringLiteral("s3cret-Pass");
    QStringList logged;
    g_logged = &logged;
    // Every log message from here on is collected, and the previous handler is put back at the
    // end.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);

    // Without a keyring: the settings row, exactly as typed.
    {
        auto form = open();
        form->SelectSection(QStringLiteral("Email Settings"));
        ASSERT_TRUE(form->SelectSetting(20213));
        auto *password = child<QLineEdit>(*form, "SettingPassword");
        // The field hides what is typed, and the note says that without a keyring the password is
        // kept in the database file.
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(child<QLabel>(*form, "PasswordNote")
                        ->text()
                        .contains(QStringLiteral("kept in the database file")));
        password->setText(secret);
        emit password->textEdited(secret);
        form->done(QDialog::Accepted);
    }
    // Without a keyring the settings row holds the text exactly as typed, and ReadSmtpPassword
    // returns it.
    EXPECT_EQ(value(20213), secret);
    EXPECT_EQ(ReadSmtpPassword(*main.DataConnector()), secret);

    // Shown again: the field is empty and nothing on screen holds the password.
    auto form = open();
    form->SelectSection(QStringLiteral("Email Settings"));
    ASSERT_TRUE(form->SelectSetting(20213));
    EXPECT_TRUE(child<QLineEdit>(*form, "SettingPassword")->text().isEmpty());
    // The test searches every line edit, label and item view of the dialog for the password.
    for (QLineEdit *edit : form->findChildren<QLineEdit *>())
        EXPECT_FALSE(edit->displayText().contains(secret)) << edit->objectName().toStdString();
    for (QLabel *label : form->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(secret)) << label->objectName().toStdString();
    for (QAbstractItemView *view : form->findChildren<QAbstractItemView *>())
        if (view->model()) {
            EXPECT_FALSE(shownTexts(*view->model()).join(QLatin1Char('\n')).contains(secret));
        }
    form->done(QDialog::Rejected);

    // With a keyring: kept there under the database file, and the row no longer holds it.
    MemoryKeyring keyring;
    // From here on the in-memory keyring stands in as the secret store, and the fixture removes it
    // afterwards.
    SetSecretStoreForTesting(&keyring);
    const QString changed = QStringLiteral("n3w-Secret");
    form = open();
    form->SelectSection(QStringLiteral("Email Settings"));
    ASSERT_TRUE(form->SelectSetting(20213));
    EXPECT_TRUE(child<QLabel>(*form, "PasswordNote")->text().contains(QStringLiteral("keyring")));
    auto *password = child<QLineEdit>(*form, "SettingPassword");
    password->setText(changed);
    emit password->textEdited(changed);
    // Apply saves the password and empties the field.
    form->tbxApply()->click();
    EXPECT_TRUE(password->text().isEmpty());
    form->done(QDialog::Accepted);
    EXPECT_EQ(value(20213), QString());
    ASSERT_EQ(keyring.secrets.size(), 1u);
    // The only keyring entry is keyed by the database file's absolute path.
    EXPECT_EQ(keyring.secrets.begin()->first, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(ReadSmtpPassword(*main.DataConnector()), changed);
    // The password the row held before is gone from the file and its write-ahead log, not left
    // in freed space or in an older copy of the page.
    for (const QString &file : {path, path + QStringLiteral("-wal")}) {
        QFile stored(file);
        if (!stored.open(QIODevice::ReadOnly))
            continue;
        EXPECT_FALSE(stored.readAll().contains(secret.toUtf8())) << file.toStdString();
    }

    qInstallMessageHandler(previous);
    g_logged = nullptr;
    // No collected message may hold either password.
    for (const QString &message : logged) {
        EXPECT_FALSE(message.contains(secret));
        EXPECT_FALSE(message.contains(changed));
    }
}

TEST_F(SettingsDialog, CancelAfterTypingAPasswordAsksFirst)
{
    auto form = open();
    form->SelectSection(QStringLiteral("Email Settings"));
    form->SelectSetting(20213);
    auto *password = child<QLineEdit>(*form, "SettingPassword");
    password->setText(QStringLiteral("typed"));
    emit password->textEdited(password->text());
    // Cancel to the question keeps the dialog open; No on the second close leaves the row empty.
    dialogs::QueueAnswer(dialogs::Cancel);
    form->done(QDialog::Rejected);
    EXPECT_EQ(dialogs::TakeShownTexts(),
              QStringList{QStringLiteral("Save changes to record before continuing?")});
    dialogs::QueueAnswer(dialogs::No);
    form->done(QDialog::Rejected);
    EXPECT_EQ(value(20213), QString());
}

TEST_F(SettingsDialog, ModulesAddTheirWorkstationSettingsUnderTheirSection)
{
    {
        auto form = open();
        // Asked for the modules of the sections shown only; read once when the dialog opens.
        EXPECT_EQ(askedModules, (QList<int>{2, 32}));
        // The page is loaded once when the dialog opens and not again when it is shown.
        EXPECT_EQ(pageCalls, QStringList{QStringLiteral("load")});
        ASSERT_TRUE(form->SelectSection(QStringLiteral("Email Settings")));
        EXPECT_FALSE(form->actClientSettings()->isEnabled());
        ASSERT_TRUE(form->SelectSection(QStringLiteral("Dispense")));
        ASSERT_TRUE(form->actClientSettings()->isEnabled());
        form->show();
        // The command shows the workstation page and puts focus on the page's FocusControl.
        form->actClientSettings()->trigger();
        EXPECT_EQ(form->ActivePage(), TfrmSettingsNEW::epClient);
        auto *text = child<QLineEdit>(*form, "StubClientText");
        EXPECT_TRUE(text->isVisible());
        EXPECT_EQ(form->focusWidget(), text);
        text->setText(QStringLiteral("typed"));
        // Cancel writes nothing.
        form->done(QDialog::Rejected);
        // Rejecting never calls Save, so the workstation settings keep their old text.
        EXPECT_EQ(pageCalls, QStringList{QStringLiteral("load")});
    }
    EXPECT_NE(platform::openSettings()->value(QStringLiteral("Stub/Text")).toString(),
              QStringLiteral("typed"));
    pageCalls.clear();
    {
        auto form = open();
        // Accepting saves the page even though it was never shown.
        child<QLineEdit>(*form, "StubClientText")->setText(QStringLiteral("typed"));
        form->done(QDialog::Accepted);
        EXPECT_EQ(pageCalls, (QStringList{QStringLiteral("load"), QStringLiteral("save")}));
    }
    EXPECT_EQ(platform::openSettings()->value(QStringLiteral("Stub/Text")).toString(),
              QStringLiteral("typed"));
    // The next dialog shows what was saved.
    auto form = open();
    // The next dialog loads the text saved before.
    EXPECT_EQ(child<QLineEdit>(*form, "StubClientText")->text(), QStringLiteral("typed"));

    // Without pages (as the code lists open it) the command stays off everywhere.
    TfrmSettingsNEW plain(nullptr, main);
    ASSERT_TRUE(plain.SelectSection(QStringLiteral("Dispense")));
    EXPECT_FALSE(plain.actClientSettings()->isEnabled());
    EXPECT_EQ(plain.findChild<QLineEdit *>(QStringLiteral("StubClientText")), nullptr);
}

TEST_F(SettingsDialog, StoreDialogEditsTheStoreWithoutTouchingPendingSettings)
{
    auto form = open();
    // This change is left pending while the store is edited.
    form->SelectSection(QStringLiteral("Email Settings"));
    form->SelectSetting(20210);
    auto *text = child<QLineEdit>(*form, "SettingText");
    text->setText(QStringLiteral("MAIL.HOST"));
    emit text->textEdited(text->text());

    form->SelectSection(QStringLiteral("Store Locations"));
    EXPECT_EQ(form->ActivePage(), TfrmSettingsNEW::epStores);
    auto *stores = child<QTableView>(*form, "StoresGrid");
    EXPECT_TRUE(
        shownTexts(*stores->model()).contains(QStringLiteral("HARBOURSIDE COMMUNITY PHARMACY")));
    // Cancelled (answering No to saving): the store is unchanged, the setting still pending.
    SetModalRunnerForTesting([](QDialog &dialog) {
        auto *phone = dialog.findChild<QLineEdit *>(QStringLiteral("PHONE1"));
        phone->setText(QStringLiteral("1"));
        emit phone->textEdited(phone->text());
        emit phone->returnPressed();
        dialogs::QueueAnswer(dialogs::No);
        dialog.done(QDialog::Rejected);
        return dialog.result();
    });
    child<QPushButton>(*form, "btnEditStore")->click();
    EXPECT_EQ(db(QStringLiteral("select PHONE1 from Stores")), QStringLiteral("07 3283 4410"));
    EXPECT_TRUE(form->Settings().IsDataModified());
    // Saved.
    SetModalRunnerForTesting([](QDialog &dialog) {
        auto *phone = dialog.findChild<QLineEdit *>(QStringLiteral("PHONE1"));
        phone->setText(QStringLiteral("07 3000 0000"));
        emit phone->textEdited(phone->text());
        emit phone->returnPressed();
        dialog.done(QDialog::Accepted);
        return dialog.result();
    });
    child<QPushButton>(*form, "btnEditStore")->click();
    EXPECT_EQ(db(QStringLiteral("select PHONE1 from Stores")), QStringLiteral("07 3000 0000"));
    form->done(QDialog::Accepted);
    // The pending mail server is saved when the settings dialog is accepted.
    EXPECT_EQ(value(20210), QStringLiteral("MAIL.HOST"));
}

} // namespace
