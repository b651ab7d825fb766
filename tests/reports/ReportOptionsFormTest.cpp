// The report options dialog: what it saves, what Cancel does, and the template it insists on.
#include "common/ContextFixture.h"

#include "forms/BaseForms.h"
#include "forms/CommonControls.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportData.h"
#include "reports/ReportOptionsForm.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// A copy of the demo database, connected as the program connects it.
class ReportOptionsFormTest : public corvane::test::PricingFixture
{
protected:
    ~ReportOptionsFormTest() override { SetModalRunnerForTesting({}); }
};

TEST_F(ReportOptionsFormTest, DialogSavesCancelsAndInsistsOnATemplate)
{
    TdmReportOptions store(main.DataConnector());
    {
        TfrmReportOptions form(&store, QStringLiteral("rpDispP1.1"));
        TqnCheckListBox *list = form.cbReportOptions();
        // Stationery and custom template exclude each other.
        list->SetChecked(1, true);
        list->OnClickCheck(1, Qt::Checked);
        EXPECT_FALSE(list->ItemEnabled(0));
        EXPECT_FALSE(form.TemplatePanel()->isEnabled());
        list->SetChecked(1, false);
        list->OnClickCheck(1, Qt::Unchecked);
        list->SetChecked(0, true);
        list->OnClickCheck(0, Qt::Checked);
        EXPECT_TRUE(form.TemplatePanel()->isEnabled());
        EXPECT_FALSE(form.tbxSaveClick());
        EXPECT_EQ(dialogs::TakeShownTexts(),
                  QStringList{QStringLiteral("You must specify a template filename")});
        // Cancel still closes, after asking about the edits.
        dialogs::QueueAnswer(dialogs::Yes);
        form.tbxCancel()->click();
        EXPECT_EQ(form.result(), int(QDialog::Rejected));
        form.TemplateFileName()->setText(QStringLiteral("t.rtf"));
        EXPECT_TRUE(form.tbxSaveClick());
    }
    TReportOptions read;
    ASSERT_TRUE(store.LoadReportOptions(QStringLiteral("rpDispP1.1"), read));
    EXPECT_EQ(read.Options, int(roCustomTemplate));
    EXPECT_EQ(read.TemplateFile, QStringLiteral("t.rtf"));
    EXPECT_EQ(read.Sections.size(), 3);
}

} // namespace
