// The command line and the slider bar on the real main frame: their keys with the messages and
// events each raises, the command line's completion, and the slider's range and moves.

#include "ui/shell/TwkCommandBars.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "support/test_util.h"
#include "ui/controls/TwkCustomSliderCtrl.h"
#include "ui/shell/CMainFrame.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace twk;
using twk_test::PumpUntil;

// Drives the command line and the slider bar on a real CMainFrame, built for each test over its
// own core objects. A bar is shown through the frame, found again with CommandBar() and worked
// with key events. What it raises comes back through the callback set in Listen, which fills
// events_ and positions_. The tests that need keyboard focus activate the window first; the
// completion test builds its bar without a frame.
constexpr const char16_t* kFocusKey = u"twk.cmdbar.input.focus";

class CommandBarsTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The core is attached before the frame is built and detached only after TearDown has
        // destroyed it, so the frame's whole life runs with a core.
        AttachCore(&sys_, &state_);
        frame_ = std::make_unique<CMainFrame>();
        frame_->resize(900, 600);
        CMainFrame::AppCommands app;
        app.map = &commands_;
        frame_->SetAppCommands(app);
        // The frame was given the address of commands_, not a copy, so a command registered now is
        // still found. typed_ counts its runs.
        commands_.Register(u"typed", [this] { ++typed_; });
    }
    void TearDown() override
    {
        frame_.reset();
        AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }
    void ShowActive()
    {
        frame_->show();
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    }
    // Every event of the command-bar signal, with the slider's position when one comes with it.
    void Listen()
    {
        frame_->ConnectCmdBarPayload(this, [this](uint32_t code, void* payload) {
            events_.push_back(code);
            // Only a slide event has its payload read, as an int32_t, and the number is copied at
            // once. For other codes the pointer is left alone.
            if (code == TwkMsgSlide) positions_.push_back(*static_cast<int32_t*>(payload));
        });
    }
    // Pumps events instead of looking once, so a bar that goes in a later turn of the event loop
    // is still seen to go.
    bool BarGone()
    {
        return PumpUntil([&] { return frame_->CommandBar() == nullptr; });
    }
    std::u16string CommandFile(const std::string& text)
    {
        return WriteFile("tarnwick.command.xml", text).u16string();
    }

    // Declared ahead of frame_, so these objects are also destroyed after it.
    TwkSys sys_;
    TwkPropertyMap state_;
    TwkCommandMap commands_;
    std::unique_ptr<CMainFrame> frame_;
    std::vector<uint32_t> events_;
    std::vector<int32_t> positions_;
    int typed_ = 0;
};

TEST_F(CommandBarsTest, TheCommandLinesKeysRunCloseOrTypeAndItsEditSetsTheFocusState)
{
    ShowActive();
    struct Case {
        Qt::Key key;
        bool runs;         // the text runs (32772 reached the frame)
        bool closes;       // the bar goes
        const char* text;  // what the edit holds after a key that leaves the bar
    } cases[] = {
        {Qt::Key_Return, true, true, ""},
        {Qt::Key_Enter, true, true, ""},
        {Qt::Key_Escape, false, true, ""},
        {Qt::Key_F3, false, false, "typed"},
        {Qt::Key_X, false, false, "typedx"},
    };
    for (const Case& c : cases) {
        typed_ = 0;
        frame_->ShowCommandCmdBar();  // the bar left open by the case before hears its close
        // Clearing after the new bar is up drops the old bar's close: the F3 case leaves its bar
        // open, and showing the next one closes it.
        events_.clear();
        Listen();
        auto* bar = dynamic_cast<TwkCommandCmdBar*>(frame_->CommandBar());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->objectName(), QStringLiteral("103"));
        ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == bar->Edit(); }));
        EXPECT_EQ(util::GetStateInt(kFocusKey), 1);
        QTest::keyClicks(bar->Edit(), QStringLiteral("typed"));
        QTest::keyClick(bar->Edit(), c.key);
        if (c.closes) {
            ASSERT_TRUE(BarGone()) << c.key;
            EXPECT_EQ(events_, std::vector<uint32_t>{TwkMsgCloseCmdBar}) << c.key;
            EXPECT_EQ(util::GetStateInt(kFocusKey), 0);
        } else {
            // Pending events run first, so that a late close would show up before the bar is
            // compared.
            QApplication::processEvents();
            EXPECT_EQ(frame_->CommandBar(), bar) << c.key;
            EXPECT_EQ(bar->Edit()->text(), QString::fromLatin1(c.text)) << c.key;
            EXPECT_TRUE(events_.empty()) << c.key;
        }
        EXPECT_EQ(typed_, c.runs ? 1 : 0) << c.key;
    }
    frame_->HideCommandBar();
}

TEST_F(CommandBarsTest, TheCommandLineCompletesFromTheCommandListThenTheProgramsOrNotAtAll)
{
    const std::string good =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tarnwick>\n"
        "  <command><name>copy</name><description>c</description></command>\n"
        "  <command name=\"paste\"/>\n"
        "  <command><name></name></command>\n"
        "  <other><name>not-a-command</name></other>\n"
        "  <command><name>new-tab</name></command>\n"
        "</tarnwick>\n";
    struct Case {
        const char* what;
        std::string file;  // empty: no file
        QStringList completions;
    } cases[] = {
        {"the list and the programs", good, {"copy", "paste", "new-tab", "run-a", "run-b"}},
        {"no file", "", {}},
        {"another root", "<commands><command><name>copy</name></command></commands>", {}},
        {"a broken file", "<tarnwick><command><name>copy</name></command>", {}},
    };
    // The empty program name is dropped, as is the empty command name. The same programs go to
    // every case, yet a missing or unusable list is expected to give no completions at all, not
    // the programs alone.
    const std::vector<std::u16string> programs{u"run-a", u"", u"run-b"};
    for (const Case& c : cases) {
        const std::u16string path = c.file.empty() ? (dir() / "missing.xml").u16string() : CommandFile(c.file);
        TwkCommandCmdBar bar(0, {}, {}, nullptr, path, programs);
        bar.InitBar();
        EXPECT_EQ(bar.Completions(), c.completions) << c.what;
    }
}

TEST_F(CommandBarsTest, TheSliderRunsFrom0To32StartsAt16ReportsEachMoveAndEscapeClosesIt)
{
    ShowActive();
    frame_->ShowSlideCmdBar();
    Listen();
    auto* bar = dynamic_cast<TwkSlideCmdBar*>(frame_->CommandBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), QStringLiteral("565"));
    TwkCustomSliderCtrl* slider = bar->Slider();
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 32);
    EXPECT_EQ(slider->value(), 16);
    EXPECT_EQ(slider->tickInterval(), 1);
    EXPECT_TRUE(events_.empty());  // being set up is no move
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == slider; }));

    // Keys, then the thumb dragged: each position is reported, and none beyond the range.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_End);
    // From 16, Right gives 17 and End gives 32. This second Right is already at the maximum, so it
    // adds no report.
    QTest::keyClick(slider, Qt::Key_Right);
    // With the slider marked as held down, each setSliderPosition counts as a drag. Letting go at
    // 20 must not report 20 a second time.
    slider->setSliderDown(true);
    for (int position : {30, 21, 20}) slider->setSliderPosition(position);
    slider->setSliderDown(false);
    EXPECT_EQ(positions_, (std::vector<int32_t>{17, 32, 30, 21, 20}));
    EXPECT_EQ(bar->Position(), 20);

    // Other keys stay the slider's; Escape closes the bar.
    events_.clear();
    QTest::keyClick(slider, Qt::Key_A);
    EXPECT_TRUE(events_.empty());
    QTest::keyClick(slider, Qt::Key_Escape);
    ASSERT_TRUE(BarGone());
    EXPECT_EQ(events_, std::vector<uint32_t>{TwkMsgCloseCmdBar});
}

}  // namespace
