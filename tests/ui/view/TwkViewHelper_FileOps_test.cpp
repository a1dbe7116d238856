// The view helper's file commands: what each hands to the launch, from the tab's own folder, the
// tab chooser and the selection kept on the items.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>

#include "platform/ui/dialog.h"
#include "platform/ui/ui_seam.h"
#include "ui/job/TwkFileOperationLaunch.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/view/view_helper_fixture.h"

namespace {

using twk::TwkFileOperationKind;
using twk::TwkFileOperationRequest;
using twk::TwkViewHelper;
using twk_test::TabFixture;

class ViewHelperFileOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tab.Add(u"a.txt", 1, true, u"fake:tab/a.txt");
        tab.Add(u"b.txt", 2, true, u"fake:tab/b.txt");
        tab.Add(u"c.txt", 3, true, u"fake:tab/c.txt");
        for (twk_test::HelperItem* item : tab.items) {
            libqz::qzValue name;
            name.SetWideString(item->Name());
            item->SetInfo(u"File.Name", name);
        }
        ASSERT_TRUE(tab.Show());
        helper.document = &tab.document;
        helper.viewServer = tab.server.get();
        TwkViewHelper::SetTabChooser([this](QWidget*) -> std::optional<twk::TwkTabChoice> {
            ++chooserRuns;
            if (!chooseOther) return std::nullopt;
            return twk::TwkTabChoice{&other.document, {}};
        });
    }
    void TearDown() override { TwkViewHelper::SetTabChooser({}); }

    // The helper's context with the launch captured.
    twk::TwkFileOperationContext Context()
    {
        twk::TwkFileOperationContext context = helper.FileOperationContext();
        context.launch = [this](const TwkFileOperationRequest& request) {
            launched.push_back(request);
            return true;
        };
        context.askText = [](const std::u16string&, const std::u16string& text) -> std::optional<std::u16string> {
            return u"copy of " + text;
        };
        return context;
    }

    TabFixture tab;
    TabFixture other;
    TwkViewHelper helper;
    bool chooseOther = true;
    int chooserRuns = 0;
    std::vector<TwkFileOperationRequest> launched;
};

TEST_F(ViewHelperFileOpsTest, CopyToGoesIntoTheChosenTabsOwnFolderWithTheSelectedAddresses)
{
    ASSERT_TRUE(helper.SelectAt(0));
    ASSERT_TRUE(helper.SelectAt(2));
    ASSERT_TRUE(twk::RunCopyToCommand(Context()));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].kind, TwkFileOperationKind::Copy);
    EXPECT_EQ(launched[0].target, other.folder);
    std::vector<std::u16string> sources = launched[0].sources;
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<std::u16string>{u"fake:tab/a.txt", u"fake:tab/c.txt"}));

    // Duplicate: the first selected item's name is offered, its address and the typed name go on,
    // into the tab's own folder.
    ASSERT_TRUE(twk::RunDuplicateCommand(Context()));
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1].kind, TwkFileOperationKind::Duplicate);
    EXPECT_EQ(launched[1].target, tab.folder);
    EXPECT_EQ(launched[1].newName, u"copy of " + std::u16string(launched[1].sourceAddress == u"fake:tab/a.txt" ? u"a.txt" : u"c.txt"));
}

TEST_F(ViewHelperFileOpsTest, NothingStartsWithoutSelectionTargetOrDialog)
{
    // No selection: copy-to still asks for the target first, unpack-to does not ask at all.
    EXPECT_FALSE(twk::RunCopyToCommand(Context()));
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_FALSE(twk::RunUnpackToCommand(Context()));
    EXPECT_EQ(chooserRuns, 1);
    ASSERT_TRUE(helper.SelectAt(1));
    chooseOther = false;
    EXPECT_FALSE(twk::RunMoveToCommand(Context()));
    // The built-in attribute and pack dialogs ask; Cancel in them starts nothing.
    std::vector<QString> titles;
    platform::ui::SetDialogRunner([&](QDialog& dialog) {
        titles.push_back(dialog.windowTitle());
        return QDialog::Rejected;
    });
    EXPECT_FALSE(twk::RunModifyAttributesCommand(Context()));
    EXPECT_FALSE(twk::RunPackCommand(Context()));
    platform::ui::SetDialogRunner({});
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("属性変更"), QStringLiteral("書庫作成")}));
    EXPECT_TRUE(launched.empty());
}

TEST_F(ViewHelperFileOpsTest, TheBuiltInDialogsHandTheirValuesToTheJobs)
{
    ASSERT_TRUE(helper.SelectAt(1));
    // The attribute dialog opens with all three attributes set and chosen, sub-folders on; the
    // archive box unticked gives value 0x03.
    platform::ui::SetDialogRunner([](QDialog& dialog) {
        auto& d = dynamic_cast<platform::ui::Dialog&>(dialog);
        EXPECT_TRUE(d.IsDlgButtonChecked(1067));
        d.GetDlgItemAs<QAbstractButton>(1061)->click();
        d.GetDlgItemAs<QAbstractButton>(IDOK)->click();
        return d.EndCode();
    });
    ASSERT_TRUE(twk::RunModifyAttributesCommand(Context()));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].attributes, 0x03u);
    EXPECT_EQ(launched[0].attributeMask, 0x23u);
    EXPECT_TRUE(launched[0].recurse);

    platform::ui::SetDialogRunner([](QDialog& dialog) {
        auto& d = dynamic_cast<platform::ui::Dialog&>(dialog);
        d.SetDlgItemText(1071, QStringLiteral("bundle"));
        d.GetDlgItemAs<QComboBox>(1068)->setCurrentIndex(6);
        d.GetDlgItemAs<QAbstractButton>(1070)->click();
        d.GetDlgItemAs<QAbstractButton>(IDOK)->click();
        return d.EndCode();
    });
    ASSERT_TRUE(twk::RunPackCommand(Context()));
    platform::ui::SetDialogRunner({});
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1].kind, TwkFileOperationKind::Pack);
    EXPECT_EQ(launched[1].archiveName, u"bundle");
    EXPECT_EQ(launched[1].format, 6);
    EXPECT_TRUE(launched[1].perItem);
    EXPECT_EQ(launched[1].target, tab.folder);
}

}  // namespace
