/*
 * Checks the step between a menu command and a running job. Each command function gets a context
 * of callbacks for the folders, the selection and the dialogs, builds a request from their answers
 * and hands it to the context's launch callback, which here only records it. The first two tests
 * compare those requests and the order of the questions. The last one goes past the context and
 * launches real copy jobs, which need a started and attached task manager and a current dialog
 * list.
 */
#include "ui/job/TwkFileOperationLaunch.h"

#include <QPointer>

#include "ui/job/TwkCopyFilesJob.h"
#include "ui/job/TwkSimpleProgressJobDlg.h"
#include "job_test_fixture.h"
#include "libqz/qzRefPtr.h"
#include "core/tasks/TwkTaskManager.h"

namespace {

namespace fs = std::filesystem;
using twk::TwkFileOperationContext;
using twk::TwkFileOperationKind;
using twk::TwkFileOperationRequest;

// The callbacks capture the fixture and look at its members when they are called, not when they
// are set. A test can therefore change the selection, the typed text or a folder after SetUp and
// the next command sees it.
class FileOperationLaunchTest : public twk_test::FileJobTest {
protected:
    void SetUp() override
    {
        FileJobTest::SetUp();
        current_ = Folder(dir() / "current");
        chosen_ = Folder(dir() / "chosen");
        context_.currentFolder = [this] {
            ++currentAsked_;
            return libqz::qzShare(current_);
        };
        context_.chooseTargetFolder = [this] {
            steps_.push_back("choose");
            return libqz::qzShare(chooseGivesNothing_ ? nullptr : chosen_);
        };
        context_.selectedAddresses = [this] {
            steps_.push_back("selection");
            return selection_;
        };
        // The name is fixed while the address follows the selection, so "a.txt" is what the
        // duplicate command offers as text whatever is selected.
        context_.firstSelected = [this]() -> std::optional<std::pair<std::u16string, std::u16string>> {
            if (selection_.empty()) return std::nullopt;
            return std::pair<std::u16string, std::u16string>{u"a.txt", selection_.front()};
        };
        // Prompt and offered text are joined with a bar so that one string comparison covers both.
        // An empty typed_ plays the cancelled dialog.
        context_.askText = [this](const std::u16string& prompt, const std::u16string& text) -> std::optional<std::u16string> {
            asked_.push_back(prompt + u"|" + text);
            return typed_;
        };
        context_.attributeDialog = [this](const TwkFileOperationContext::Attributes& preset)
            -> std::optional<TwkFileOperationContext::Attributes> {
            // The preset is kept before the cancel check, so it can be inspected in either case.
            attributePreset_ = preset;
            if (cancelDialogs_) return std::nullopt;
            return preset;
        };
        context_.packDialog = [this](const TwkFileOperationContext::Pack& preset) -> std::optional<TwkFileOperationContext::Pack> {
            packPreset_ = preset;
            if (cancelDialogs_) return std::nullopt;
            auto chosen = preset;
            // The name is changed on the way out, as a user would do it; the other fields go back
            // as they were preset.
            chosen.archiveName = u"out.zip";
            return chosen;
        };
        context_.launch = [this](const TwkFileOperationRequest& request) {
            launched_.push_back(request);
            // Reports success without starting anything, so a command returning false has stopped
            // before this point or has nothing to launch.
            return true;
        };
    }

    twk::TwkXFolder* current_ = nullptr;
    twk::TwkXFolder* chosen_ = nullptr;
    TwkFileOperationContext context_;
    std::vector<std::u16string> selection_{u"fs:/a/a.txt", u"fs:/a/b.txt"};
    std::vector<std::string> steps_;
    std::vector<std::u16string> asked_;
    std::optional<std::u16string> typed_ = u"copy.txt";
    bool chooseGivesNothing_ = false;
    bool cancelDialogs_ = false;
    int currentAsked_ = 0;
    TwkFileOperationContext::Attributes attributePreset_{};
    TwkFileOperationContext::Pack packPreset_{};
    std::vector<TwkFileOperationRequest> launched_;
};

TEST_F(FileOperationLaunchTest, EachCommandStartsItsJobWithTargetSourcesFieldsAndCaption)
{
    struct Case {
        const char* name;
        std::function<bool(const TwkFileOperationContext&)> run;
        TwkFileOperationKind kind;
        twk::TwkXFolder* target;
        // False for duplicate alone: its request names the one item in sourceAddress and leaves
        // the source list empty.
        bool sources;
        const char16_t* caption;
    };
    // Built inside the test because current_ and chosen_ get their values in SetUp. Attributes and
    // touch work on the selected items themselves and expect no target.
    const std::vector<Case> cases = {
        {"copy-to", twk::RunCopyToCommand, TwkFileOperationKind::Copy, chosen_, true, u"ファイルのコピー"},
        {"move-to", twk::RunMoveToCommand, TwkFileOperationKind::Move, chosen_, true, u"ファイルの移動"},
        {"duplicate", twk::RunDuplicateCommand, TwkFileOperationKind::Duplicate, current_, false, u"ファイルの複製"},
        {"attributes", twk::RunModifyAttributesCommand, TwkFileOperationKind::ModifyAttributes, nullptr, true, u"属性の変更"},
        {"touch", twk::RunTouchCommand, TwkFileOperationKind::Touch, nullptr, true, u"日付更新"},
        {"pack", twk::RunPackCommand, TwkFileOperationKind::Pack, current_, true, u"書庫作成"},
        {"unpack", twk::RunUnpackCommand, TwkFileOperationKind::Unpack, current_, true, u"書庫解凍"},
        {"unpack-to", twk::RunUnpackToCommand, TwkFileOperationKind::Unpack, chosen_, true, u"書庫解凍"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each command so that exactly one new request can be asserted; asked_ is left
        // to grow over the whole loop.
        launched_.clear();
        ASSERT_TRUE(c.run(context_));
        ASSERT_EQ(launched_.size(), 1u);
        const TwkFileOperationRequest& r = launched_[0];
        EXPECT_EQ(r.kind, c.kind);
        // Copy-to into a chosen tab goes into that tab's own folder object.
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.sources, c.sources ? selection_ : std::vector<std::u16string>{});
        EXPECT_EQ(std::u16string(twk::FileOperationCaption(r.kind)), c.caption);
        EXPECT_TRUE(r.folderPerArchive);
    }
    // One entry after eight commands: duplicate is the only one that asks for a text.
    EXPECT_EQ(asked_, (std::vector<std::u16string>{u"複製|a.txt"}));
    // The dialog is offered the same bits as values and as mask, 0x23, so accepting it unchanged
    // sets precisely those bits and touches no others.
    EXPECT_EQ(attributePreset_.values, 0x23u);
    EXPECT_EQ(attributePreset_.mask, 0x23u);
    EXPECT_TRUE(attributePreset_.recurse);
    EXPECT_EQ(packPreset_.format, 0);
    EXPECT_EQ(packPreset_.compression, -1);
    EXPECT_FALSE(packPreset_.perItem);
    // The duplicate carries the item's address and the typed name.
    launched_.clear();
    twk::RunDuplicateCommand(context_);
    // at(0) throws when nothing was launched, which fails the test here; the command's own result
    // is not looked at.
    EXPECT_EQ(launched_.at(0).sourceAddress, selection_.front());
    EXPECT_EQ(launched_.at(0).newName, u"copy.txt");
    // Paste and drops: the current folder when no target is given.
    launched_.clear();
    EXPECT_TRUE(twk::CopyItemsTo(context_, nullptr, {u"fs:/x"}));
    EXPECT_EQ(launched_.at(0).target, current_);
}

TEST_F(FileOperationLaunchTest, QuestionsComeInTheirOrderAndCancelStartsNothing)
{
    // Copy-to asks for the target first, then looks at the selection.
    selection_.clear();
    EXPECT_FALSE(twk::RunCopyToCommand(context_));
    EXPECT_EQ(steps_, (std::vector<std::string>{"choose", "selection"}));
    // Unpack-to looks at the selection first and asks only when there is one.
    steps_.clear();
    EXPECT_FALSE(twk::RunUnpackToCommand(context_));
    EXPECT_EQ(steps_, (std::vector<std::string>{"selection"}));
    selection_ = {u"fs:/a.zip"};
    steps_.clear();
    chooseGivesNothing_ = true;
    EXPECT_FALSE(twk::RunUnpackToCommand(context_));
    EXPECT_FALSE(twk::RunCopyToCommand(context_));
    // Unpack-to finds a selection, asks and gets no folder: "selection", "choose". Copy-to asks
    // first and stops there, which adds the second "choose" and no further "selection".
    EXPECT_EQ(steps_, (std::vector<std::string>{"selection", "choose", "choose"}));
    // Cancel in any dialog starts nothing.
    typed_.reset();
    // The selection still holds an item, so the refusals that follow come from the dialogs and not
    // from an empty selection.
    cancelDialogs_ = true;
    EXPECT_FALSE(twk::RunDuplicateCommand(context_));
    EXPECT_FALSE(twk::RunModifyAttributesCommand(context_));
    EXPECT_FALSE(twk::RunPackCommand(context_));
    // No folder in the tab: nothing either.
    current_ = nullptr;
    EXPECT_FALSE(twk::RunUnpackCommand(context_));
    // The list is not cleared anywhere in this test, so this one check covers all the refused
    // commands above.
    EXPECT_TRUE(launched_.empty());
}

TEST_F(FileOperationLaunchTest, ALaunchedCopyRunsWithItsOwnDialogWhichGoesAtTheEnd)
{
    twk::TwkTaskManager manager;
    manager.Start(0);
    // Manager and dialog list have to be in place before the first launch: the jobs run on the one
    // and their dialogs are counted in the other.
    twk::AttachTaskManager(&manager);
    twk::TwkProgressDialogList list;
    twk::TwkProgressDialogList::SetCurrent(&list);
    WriteFile("from/one", "1");
    WriteFile("from/two", "2");
    TwkFileOperationRequest request;
    request.kind = TwkFileOperationKind::Copy;
    request.target = Folder(dir() / "to");
    request.sources = Addresses({dir() / "from" / "one"});
    ASSERT_TRUE(twk::LaunchFileOperation(request, nullptr));
    request.sources = Addresses({dir() / "from" / "two"});
    ASSERT_TRUE(twk::LaunchFileOperation(request, nullptr));
    // Each job has its own dialog; several run at once.
    EXPECT_GE(list.Count(), 1u);
    // The dialogs go away while events are pumped, so waiting without pumping would not get there.
    // The copied files are read only after the last dialog is gone; a minute is the upper limit,
    // not the usual time.
    EXPECT_TRUE(twk_test::PumpUntil([&] { return list.Count() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(twk_test::ReadFile(dir() / "to" / "one"), "1");
    EXPECT_EQ(twk_test::ReadFile(dir() / "to" / "two"), "2");
    // A kind whose job cannot be made starts nothing and shows nothing.
    request.kind = TwkFileOperationKind::Touch;
    twk::SetFileOperationJobFactory(TwkFileOperationKind::Touch, [](const twk::TwkFileOperationRequest&) { return nullptr; });
    EXPECT_FALSE(twk::LaunchFileOperation(request, nullptr));
    // An empty factory takes the test's own one out again, so that later tests do not get a null
    // job for this kind.
    twk::SetFileOperationJobFactory(TwkFileOperationKind::Touch, {});
    EXPECT_EQ(list.Count(), 0u);
    // List and manager are locals of this test. Both registrations have to be withdrawn before
    // they go out of scope, or later code would reach destroyed objects.
    twk::TwkProgressDialogList::SetCurrent(nullptr);
    manager.Term();
    twk::AttachTaskManager(nullptr);
}

}  // namespace
