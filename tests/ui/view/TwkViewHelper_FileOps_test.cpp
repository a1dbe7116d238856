// The view helper's file commands: what each hands to the launch, from the tab's own folder, the
// tab chooser and the selection kept on the items.

#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    // Attribute and pack dialogs are not installed: those commands start nothing.
    EXPECT_FALSE(helper.OnModifyItemAttribute());
    EXPECT_FALSE(helper.OnPack());
    EXPECT_TRUE(launched.empty());
}

}  // namespace
