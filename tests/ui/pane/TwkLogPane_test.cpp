// The log pane as a real widget under the offscreen platform, fed by a real log-pane queue: the
// filter taken at a search (case-sensitive), search and clear through the form's buttons, the capped
// history, texts logged before the pane existed, and a flood logged through the application's log
// facade from four threads while the pane searches.

#include "ui/pane/TwkLogPane.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/tab/TwkApp.h"
#include "core/sys/TwkSys.h"
#include "platform/window/window.h"
#include "support/test_util.h"
#include "ui/shell/CMainFrame.h"

#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using twk::TwkLogPane;
using twk::TwkLogPaneForm;
using twk_test::PumpUntil;

namespace {

using Lines = std::vector<std::u16string>;

Lines HistoryOf(const TwkLogPane& pane) { return Lines(pane.History().begin(), pane.History().end()); }

class LogPaneTest : public ::testing::Test {
protected:
    // Queues the texts as the log facade does and tells the pane once.
    void Log(const Lines& texts)
    {
        for (const std::u16string& text : texts) queue_.Push(text);
        platform::SendMessage(pane_.GetSafeHwnd(), twk::TwkMsgUpdateLog, 0, 0);
    }
    void Type(const QString& filter) { pane_.Form()->FilterEdit()->setText(filter); }
    void Click(int id) { QTest::mouseClick(pane_.Form()->GetDlgItemAs<QPushButton>(id), Qt::LeftButton); }

    twk::TwkLogPaneQueue queue_;
    TwkLogPane pane_{&queue_, nullptr};
};

TEST_F(LogPaneTest, TheFilterOfTheLastSearchShowsMatchingLinesAndTheHistoryKeepsEveryLine)
{
    Log({u"start", u"copy done"});
    EXPECT_EQ(pane_.ShownLines(), (Lines{u"start", u"copy done"}));

    // Typing changes nothing until "検索".
    Type(QStringLiteral("copy"));
    Log({u"copy failed"});
    EXPECT_EQ(pane_.ShownLines(), (Lines{u"start", u"copy done", u"copy failed"}));
    Click(TwkLogPaneForm::kFindId);
    EXPECT_EQ(pane_.FilterText(), u"copy");
    EXPECT_EQ(pane_.ShownLines(), (Lines{u"copy done", u"copy failed"}));

    // A new line without the text, or with it in another case, is kept but not shown.
    Log({u"move done", u"COPY again", u"a copy"});
    EXPECT_EQ(pane_.ShownLines(), (Lines{u"copy done", u"copy failed", u"a copy"}));
    EXPECT_EQ(HistoryOf(pane_), (Lines{u"start", u"copy done", u"copy failed", u"move done", u"COPY again", u"a copy"}));
    EXPECT_EQ(pane_.Form()->List()->currentRow(), 2);  // the caret on the newest line

    // A later search with an empty filter shows every line again.
    Type({});
    Click(TwkLogPaneForm::kFindId);
    EXPECT_EQ(pane_.ShownLines(), HistoryOf(pane_));
}

TEST_F(LogPaneTest, ClearEmptiesListAndHistoryAndLaterLinesAreStillFiltered)
{
    Type(QStringLiteral("err"));
    Click(TwkLogPaneForm::kFindId);
    Log({u"err 1", u"ok 2"});
    Click(TwkLogPaneForm::kClearId);
    EXPECT_TRUE(pane_.ShownLines().empty());
    EXPECT_TRUE(pane_.History().empty());
    EXPECT_EQ(pane_.FilterText(), u"err");

    Log({u"ok 3", u"err 4"});
    EXPECT_EQ(pane_.ShownLines(), (Lines{u"err 4"}));
    EXPECT_EQ(HistoryOf(pane_), (Lines{u"ok 3", u"err 4"}));
    // Enter and Escape in the filter edit leave the form in its pane.
    QTest::keyClick(pane_.Form()->FilterEdit(), Qt::Key_Escape);
    QTest::keyClick(pane_.Form()->FilterEdit(), Qt::Key_Return);
    EXPECT_FALSE(pane_.Form()->HasEnded());
}

TEST_F(LogPaneTest, TheHistoryKeepsTheNewestLinesAndTheListFollowsIt)
{
    // Even lines pass the filter; the oldest lines leave the history and, when shown, the list.
    Type(QStringLiteral("even"));
    Click(TwkLogPaneForm::kFindId);
    const size_t cap = TwkLogPane::kHistoryMax;
    auto text = [](size_t i) { return (i % 2 ? u"odd " : u"even ") + QString::number(i).toStdU16String(); };
    struct Batch {
        size_t first, count;
    };
    // One batch that fills the history, then one that pushes five lines out; then one larger than
    // the history on its own.
    for (const Batch& batch : {Batch{0, cap}, Batch{cap, 5}, Batch{cap + 5, cap + 3}}) {
        Lines texts;
        for (size_t i = batch.first; i < batch.first + batch.count; ++i) texts.push_back(text(i));
        for (const std::u16string& t : texts) queue_.Push(t);
        pane_.OnUpdateLog();
        const size_t end = batch.first + batch.count;
        ASSERT_EQ(pane_.History().size(), cap);
        EXPECT_EQ(pane_.History().front(), text(end - cap));
        EXPECT_EQ(pane_.History().back(), text(end - 1));
        const Lines shown = pane_.ShownLines();
        ASSERT_EQ(shown.size(), cap / 2);
        EXPECT_EQ(shown.front(), text((end - cap + 1) / 2 * 2));
        EXPECT_EQ(shown.back(), text((end - 1) / 2 * 2));
    }
}

// The main frame's log pane drains the application's queue: texts queued before the pane existed
// appear, and so does a text logged afterwards through the frame's notice.
TEST(LogPaneInFrame, TextsQueuedBeforeThePaneExistedAppearOnItsFirstNotice)
{
    twk::TwkSys sys;
    twk::TwkPropertyMap state;
    twk::AttachCore(&sys, &state);
    twk::TwkLogPaneQueue queue;
    twk::AttachLogPaneQueue(&queue);
    queue.Push(u"before 1");
    queue.Push(u"before 2");
    {
        twk::CMainFrame frame;
        auto* pane = dynamic_cast<TwkLogPane*>(frame.Pane(twk::CMainFrame::kPaneLog)->widget());
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return pane->ShownLines().size() == 2; }));
        EXPECT_EQ(pane->ShownLines(), (Lines{u"before 1", u"before 2"}));

        // The facade's notice goes to the frame, which hands it on.
        EXPECT_TRUE(queue.Push(u"after"));
        platform::PostMessage(frame.Handle(), twk::TwkMsgUpdateLog, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return pane->ShownLines().size() == 3; }));
        EXPECT_EQ(pane->ShownLines().back(), u"after");
    }
    twk::AttachLogPaneQueue(nullptr);
    twk::AttachCore(nullptr, nullptr);
}

// Four threads log through the real facade, which tells the pane once per batch, while the pane
// searches again and again: no line is lost or repeated (the history holds the newest lines; a
// thread's lines there run in order without a gap up to its last one), and nothing deadlocks.
class LogPaneFloodTest : public twk_test::TempDirTest {};

TEST_F(LogPaneFloodTest, FourThreadsLoggingWhileThePaneSearchesLoseNoLine)
{
    twk::TwkApp app;
    app.SetLogFolder(dir().u16string() + u"/");
    ASSERT_TRUE(app.Init());
    TwkLogPane pane;  // the application's queue
    twk::SetMainFrameWindow(pane.GetSafeHwnd());

    constexpr int kThreads = 4, kPerThread = 25000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t)
        loggers.emplace_back([t, &running] {
            for (int i = 0; i < kPerThread; ++i) twk::LogMsg(u"debug:log:t%d %d", t, i);
            --running;
        });
    int searches = 0;
    while (running.load() > 0) {
        QCoreApplication::processEvents();
        pane.Form()->FilterEdit()->setText(searches % 2 ? QStringLiteral("t1 ") : QString());
        pane.OnFind();
        ++searches;
    }
    for (std::thread& logger : loggers) logger.join();
    pane.Form()->FilterEdit()->clear();
    pane.OnFind();
    ASSERT_TRUE(PumpUntil([&] { return app.LogPaneQueue().Size() == 0 && pane.History().size() == TwkLogPane::kHistoryMax; }));
    twk::SetMainFrameWindow(0);
    app.Term();

    std::vector<int> next(kThreads, -1);  // per thread, the number its next line must carry
    std::vector<int> count(kThreads, 0);
    for (const std::u16string& line : pane.History()) {
        const QString text = QString::fromStdU16String(line);
        const int t = text.mid(1, 1).toInt();
        const int i = text.section(u' ', 1).toInt();
        ASSERT_TRUE(t >= 0 && t < kThreads) << text.toStdString();
        if (next[t] >= 0) {
            ASSERT_EQ(i, next[t]) << text.toStdString();
        }
        next[t] = i + 1;
        ++count[t];
    }
    int total = 0;
    for (int t = 0; t < kThreads; ++t) {
        if (count[t] > 0) {
            EXPECT_EQ(next[t], kPerThread) << t;  // up to the thread's last line
        }
        total += count[t];
    }
    EXPECT_EQ(total, static_cast<int>(TwkLogPane::kHistoryMax));
    EXPECT_EQ(pane.ShownLines().size(), TwkLogPane::kHistoryMax);
    EXPECT_GT(searches, 0);
}

}  // namespace
