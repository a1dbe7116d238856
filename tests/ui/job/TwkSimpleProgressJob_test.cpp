/*
 * Drives a background job through scripted work and checks how it talks to its dialog: questions
 * and errors answered through a channel, progress shown, cancel, and the end that closes the
 * dialog. The job runs on a thread of its own while the test thread pumps events, so the two meet
 * through the channel and a few atomics. Some tests put a recording target in the dialog's place,
 * the others build the real dialog inside a list that destroys it once it closes. Each test that
 * runs a job joins its thread before the locals captured by the script go away, and releases its
 * own job reference last.
 */
#include "ui/job/TwkSimpleProgressJob.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <functional>
#include <thread>

#include "ui/job/TwkSimpleProgressJobDlg.h"
#include "job_answer_target.h"
#include "platform/ui/control_id.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"
#include "core/base/TwkCodes.h"
#include "core/tasks/TwkTaskManager.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using twk::TwkSimpleProgressJob;
using twk::TwkSimpleProgressJobDlg;

class ScriptJob : public libqz::qzObjectRoot<ScriptJob, TwkSimpleProgressJob> {
public:
    static constexpr libqz::qzGuid kId{0x1B7C2E10, 0x44A1, 0x4C55, {0x90, 0x12, 0x3D, 0x5E, 0x6F, 0x70, 0x81, 0x92}};
    // Set it before Run, because Execute reads it on the job's thread without a lock. The job
    // passes itself in, so a script can post and ask questions; when empty, Execute returns at
    // once.
    std::function<void(ScriptJob&)> work;
    std::u16string GetTitle() override { return u"test"; }
    std::u16string GetStatusText() override { return {}; }
    int32_t GetProgress() override { return 0; }
    void Execute() override
    {
        if (work) work(*this);
    }
    using TwkSimpleProgressJob::PostProgress;
};

// Runs the job on a thread of its own while this thread serves the windows.
void RunToEnd(ScriptJob* job)
{
    std::thread thread([job] { job->Run(); });
    // EXPECT and not ASSERT, so that a timeout still reaches the join; destroying a std::thread
    // that is still joinable ends the whole process.
    EXPECT_TRUE(twk_test::PumpUntil([job] { return job->GetState() == twk::kJobStateDone; }, 60s));
    thread.join();
}

TEST(TwkSimpleProgressJobTest, TheJobAnswersTheOperationFaceTheTaskManagerCounts)
{
    ScriptJob* job = QZ_NEW(ScriptJob);
    void* face = nullptr;
    ASSERT_EQ(job->QueryInterface(twk::TwkTaskManager::kOperationJobId, &face), S_OK);
    // The void pointer carries no type, so it must be cast to exactly the interface that was asked
    // for. Each successful query hands out a reference, which is given back here.
    static_cast<twk::TwkXOperationJob*>(face)->Release();
    ASSERT_EQ(job->QueryInterface(TwkSimpleProgressJob::kId, &face), S_OK);
    static_cast<TwkSimpleProgressJob*>(face)->Release();
    job->Release();
}

TEST(TwkSimpleProgressJobTest, BoxesAnswerWithTheDesignedCodes)
{
    twk_test::AnswerTarget target;
    ScriptJob* job = QZ_NEW(ScriptJob);
    job->SetDialogChannel(target.Channel());
    std::vector<int> expected;
    // Builds 4 x 2 = 8 codes, each button first plain and then with the check box bit, so results
    // can be compared in order.
    for (const int button : {twk::kBoxOverwrite, twk::kBoxSkip, twk::kBoxRename, twk::kBoxCancel})
        for (const int check : {0, twk::kBoxChecked}) expected.push_back(button | check);
    target.QueueAnswers(expected);
    std::vector<int> results;
    int error = 0;
    job->work = [&](ScriptJob& j) {
        // Uses up all eight queued answers, so the error box that follows, the ninth one asked, is
        // not answered from the queue.
        for (size_t i = 0; i < expected.size(); ++i) results.push_back(j.ShowQuestionMsgBox(u"同名のファイルが存在します。\nx"));
        error = j.ShowErrorMsgBox(u"エラーです");
    };
    RunToEnd(job);
    EXPECT_EQ(results, expected);
    EXPECT_EQ(error, twk::kBoxOk);
    const auto asked = target.Asked();
    // Eight questions and one error box make 9. This one is an ASSERT because the lines below read
    // the first and last entries, which an empty list doesn't have.
    ASSERT_EQ(asked.size(), expected.size() + 1);
    EXPECT_EQ(asked[0].caption, u"確認");
    EXPECT_EQ(asked[0].checkText, u"次回、このダイアログを表示しない");
    EXPECT_EQ(asked[0].buttons, u"上書きする\r\n上書きしない\r\nリネーム\r\nキャンセル");
    EXPECT_EQ(asked.back().caption, u"エラー");
    EXPECT_TRUE(asked.back().checkText.empty());
    EXPECT_TRUE(asked.back().buttons.empty());
    // The normal end is posted to the dialog once.
    EXPECT_TRUE(twk_test::PumpUntil([&] { return target.Closes() == 1; }));
    job->Release();
}

TEST(TwkSimpleProgressJobTest, CancelWhileWaitingGivesTwoAndNoDialogGivesMinusOneAtOnce)
{
    twk_test::AnswerTarget target;
    target.SetFallback(std::nullopt);  // the box stays open
    ScriptJob* job = QZ_NEW(ScriptJob);
    job->SetDialogChannel(target.Channel());
    std::atomic<int> result{0};
    job->work = [&](ScriptJob& j) { result = j.ShowQuestionMsgBox(u"q"); };
    std::thread thread([job] { job->Run(); });
    // Cancelling only after the box has been asked makes sure the job is blocked in the question,
    // not still on its way to it.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return target.Asked().size() == 1; }, 30s));
    job->Cancel();
    ASSERT_TRUE(twk_test::PumpUntil([job] { return job->GetState() == twk::kJobStateDone; }, 30s));
    thread.join();
    EXPECT_EQ(result.load(), twk::kBoxJobCancelled);
    job->Release();

    ScriptJob* alone = QZ_NEW(ScriptJob);
    // This job has no channel and is never run. The calls are made on the test thread, where
    // nothing would pump events meanwhile, so they have to return without waiting.
    EXPECT_EQ(alone->ShowQuestionMsgBox(u"q"), twk::kBoxNoDialog);
    EXPECT_EQ(alone->ShowErrorMsgBox(u"e"), twk::kBoxNoDialog);
    EXPECT_FALSE(alone->AskName(u"c", u"n").has_value());
    alone->Release();
}

// ---- the dialog

class ProgressDialogTest : public ::testing::Test {
protected:
    // The runner is global and may hold references to a test's locals, so it is reset before the
    // next test.
    void TearDown() override { platform::ui::SetDialogRunner({}); }

    // A dialog in the list with the job linked; the dialog holds the job's creator reference, the
    // test one more.
    TwkSimpleProgressJobDlg* MakeDialog(ScriptJob* job)
    {
        auto* dialog = new TwkSimpleProgressJobDlg(nullptr, list_.Handle());
        dialog->SetCaption(u"ファイルのコピー");
        dialog->SetFirstLine(u"ファイルのコピー");
        // Taken before the dialog gets the job: the count is 2 while the dialog lives and 1 after
        // it is gone, which is what the tests check at their end.
        job->AddRef();
        dialog->SetJob(job);
        dialog->Create();
        list_.Add(dialog);
        return dialog;
    }
    twk::TwkProgressDialogList list_;
};

TEST_F(ProgressDialogTest, ProgressIsShownAndTheNormalEndClosesTheDialogThroughTheList)
{
    ScriptJob* job = QZ_NEW(ScriptJob);
    std::atomic<bool> go{false};
    job->work = [&](ScriptJob& j) {
        j.PostProgress(66);
        while (!go) std::this_thread::sleep_for(1ms);
    };
    // QPointer turns null when the dialog is destroyed, so the test can see that happen without
    // touching a dead object.
    QPointer<TwkSimpleProgressJobDlg> dialog = MakeDialog(job);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ファイルのコピー"));
    EXPECT_EQ(dialog->ControlText(TwkSimpleProgressJobDlg::kIdFirstLine), u"ファイルのコピー");
    EXPECT_EQ(dialog->ControlText(TwkSimpleProgressJobDlg::kIdCancel), u"キャンセル");
    EXPECT_FALSE(dialog->isModal());
    std::thread thread([job] { job->Run(); });
    EXPECT_TRUE(twk_test::PumpUntil([&] { return dialog->ShownPercent() == 66; }, 30s));
    EXPECT_EQ(dialog->ControlText(TwkSimpleProgressJobDlg::kIdPercent), u"66%");
    EXPECT_EQ(list_.Count(), 1u);
    go = true;
    // DoJob's close goes on to the list, which destroys the dialog; that releases the job.
    EXPECT_TRUE(twk_test::PumpUntil([&] { return dialog.isNull(); }, 30s));
    thread.join();
    EXPECT_EQ(list_.Count(), 0u);
    EXPECT_EQ(job->RefCount(), 1);
    job->Release();
}

TEST_F(ProgressDialogTest, CancelStopsTheJobClosesAtOnceAndNothingReachesTheDialogAfterwards)
{
    ScriptJob* job = QZ_NEW(ScriptJob);
    std::shared_ptr<twk::TwkProgressChannel> seen;
    std::atomic<int> postsAfterCancel{0};
    std::atomic<bool> started{false};
    std::atomic<bool> cancelDone{false};
    job->work = [&](ScriptJob& j) {
        // Keeps a share of the channel, so the script can still post to it directly after the
        // cancel, when the job itself no longer returns one.
        seen = j.GetDialogChannel();
        int i = 0;
        while (!j.IsCancelled()) {
            j.PostProgress(++i % 100);
            started = true;
            std::this_thread::sleep_for(100us);
        }
        // The job sees the cancel a moment before the dialog has closed its channel: the check is
        // what it posts once the cancel is through.
        while (!cancelDone) std::this_thread::sleep_for(1ms);
        // Still running after the cancel: whatever it posts goes nowhere.
        for (int k = 0; k < 100; ++k) {
            j.PostProgress(k);
            if (seen->Post(twk::cMsgDlgUpdateProgress)) ++postsAfterCancel;
        }
    };
    QPointer<TwkSimpleProgressJobDlg> dialog = MakeDialog(job);
    std::thread thread([job] { job->Run(); });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return started.load(); }, 30s));
    auto* cancel = qobject_cast<QPushButton*>(platform::ui::FindControl(dialog, TwkSimpleProgressJobDlg::kIdCancel));
    ASSERT_NE(cancel, nullptr);
    // click() runs the handler before it returns, so the cancel is complete when cancelDone is
    // set.
    cancel->click();
    cancelDone = true;
    EXPECT_TRUE(job->IsCancelled());
    EXPECT_EQ(dialog->GetJob(), nullptr);
    // The dialog is closed but not yet destroyed: that happens only once events are pumped again,
    // so its state can still be read here.
    ASSERT_FALSE(dialog.isNull());
    EXPECT_FALSE(dialog->IsCancelEnabled());
    // A second Cancel on a dialog without job does nothing.
    dialog->OnCancel();
    EXPECT_TRUE(twk_test::PumpUntil([&] { return dialog.isNull(); }, 30s));
    thread.join();
    EXPECT_EQ(postsAfterCancel.load(), 0);
    EXPECT_EQ(job->GetDialogChannel(), nullptr);
    EXPECT_EQ(job->RefCount(), 1);
    job->Release();
}

TEST_F(ProgressDialogTest, QuestionBoxShowsPlainTextKeepsItsButtonsAndReportsTheCheckBox)
{
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    bool survivedEscape = false;
    // Stands in for showing the box. The result comes from the button clicked and the check box,
    // not from the return value: 0 is returned, yet the job is expected to get kBoxSkip |
    // kBoxChecked.
    platform::ui::SetDialogRunner([&](QDialog& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        shownText = box.text();
        format = box.textFormat();
        // Escape and the close box leave a box with the program's own buttons open.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&box, &escape);
        box.close();
        // No clicked button means that neither Escape nor close() was taken as an answer.
        survivedEscape = box.clickedButton() == nullptr;
        if (!box.checkBox()) {
            ADD_FAILURE() << "no check box";
            return 0;
        }
        EXPECT_EQ(box.checkBox()->text(), QStringLiteral("次回、このダイアログを表示しない"));
        box.checkBox()->setChecked(true);
        for (QAbstractButton* b : box.buttons())
            if (b->text() == QStringLiteral("上書きしない")) b->click();
        return 0;
    });
    ScriptJob* job = QZ_NEW(ScriptJob);
    int result = 0;
    // The text carries markup on purpose: with automatic format detection Qt could render it,
    // while plain text shows the tags as they are.
    job->work = [&](ScriptJob& j) { result = j.ShowQuestionMsgBox(u"同名のファイルが存在します。\n<img src=x><b>a</b>"); };
    QPointer<TwkSimpleProgressJobDlg> dialog = MakeDialog(job);
    RunToEnd(job);
    EXPECT_EQ(result, twk::kBoxSkip | twk::kBoxChecked);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shownText, QStringLiteral("同名のファイルが存在します。\n<img src=x><b>a</b>"));
    EXPECT_TRUE(survivedEscape);

    // An error box has one OK button, which answers 1.
    platform::ui::SetDialogRunner([](QDialog& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        EXPECT_EQ(box.buttons().size(), 1);
        box.buttons().front()->click();
        return 0;
    });
    ScriptJob* second = QZ_NEW(ScriptJob);
    second->work = [&](ScriptJob& j) { result = j.ShowErrorMsgBox(u"エラー"); };
    QPointer<TwkSimpleProgressJobDlg> other = MakeDialog(second);
    RunToEnd(second);
    EXPECT_EQ(result, twk::kBoxOk);
    EXPECT_TRUE(twk_test::PumpUntil([&] { return dialog.isNull() && other.isNull(); }, 30s));
    job->Release();
    second->Release();
}

// A job posting as fast as it can while its dialog is cancelled and destroyed mid-way (run under
// ThreadSanitizer too).
TEST_F(ProgressDialogTest, PostingWhileTheDialogIsCancelledAndDestroyedIsSafe)
{
    ScriptJob* job = QZ_NEW(ScriptJob);
    std::atomic<int> posted{0};
    job->work = [&](ScriptJob& j) {
        // The loop never looks at IsCancelled, so it goes on posting after the dialog is gone. i %
        // 101 keeps the values within 0 to 100.
        for (int i = 0; i < 100000; ++i) {
            j.PostProgress(i % 101);
            posted = i;
        }
    };
    QPointer<TwkSimpleProgressJobDlg> dialog = MakeDialog(job);
    std::thread thread([job] { job->Run(); });
    // Waiting for more than 1000 of the 100000 posts puts the cancel in the middle of the stream.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return posted.load() > 1000; }, 30s));
    dialog->OnCancel();
    // Deletes the dialog directly instead of leaving it to the list, whose count of 0 then shows
    // that the dialog's entry went with it.
    delete dialog.data();
    EXPECT_EQ(list_.Count(), 0u);
    EXPECT_TRUE(twk_test::PumpUntil([job] { return job->GetState() == twk::kJobStateDone; }, 60s));
    thread.join();
    // The condition is never true, so this pumps events for the full 50 ms.
    twk_test::PumpUntil([] { return false; }, 50ms);  // what was still queued is dropped
    EXPECT_EQ(job->RefCount(), 1);
    job->Release();
}

}  // namespace
