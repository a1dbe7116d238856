/*
 * Checks the helpers that reach views and tabs through a host interface instead of a real main
 * window: a broadcast to the views, a message to the active view, the selection of a document's
 * tab and the lookup of the active folder. FakeHost and FakeDocument hand out what the test puts
 * in their fields, while FakeView is a real message window that logs into a vector shared by the
 * test's views. The broadcast finds its host through SetTabHost; the other helpers get theirs as
 * an argument. Without a host no message is sent and the folder path is empty.
 */
#include "ui/base/TwkUtil_Tabs.h"

#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkCodes.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

using namespace twk::util;

namespace {

struct Received {
    platform::WindowHandle view;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A view's message window: records what it gets and answers with its lParam plus one.
class FakeView : public platform::Window {
public:
    explicit FakeView(std::vector<Received>& log) : log_(log) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Logged before the callback runs, so the entry is there even if the callback closes other
        // views. The log is shared, so it also shows the order between views.
        log_.push_back({GetHandle(), msg, wParam, lParam});
        if (onMessage) onMessage();
        // Differs from the value sent, so a caller that returns 42 for 41 must have passed on the
        // view's own answer.
        return lParam + 1;
    }
    std::function<void()> onMessage;

private:
    std::vector<Received>& log_;
};

class FakeHost : public TwkXTabHost {
public:
    std::vector<platform::WindowHandle> views;
    // Zero means that no view is active.
    platform::WindowHandle active = 0;
    std::optional<std::u16string> folder;
    QTabWidget* tabs = nullptr;

    std::vector<platform::WindowHandle> AllViewWindows() const override { return views; }
    platform::WindowHandle ActiveViewWindow() const override { return active; }
    std::optional<std::u16string> ActiveFolderNameForParse() const override { return folder; }
    QTabWidget* TabContainer() const override { return tabs; }
};

class FakeDocument : public TwkXTabDocument {
public:
    QWidget* view = nullptr;
    QWidget* FirstViewWidget() const override { return view; }
};

class TabsTest : public twk_test::TempDirTest {
protected:
    // The registered host is a local of the test, so the registration must not carry over into the
    // next one.
    void TearDown() override
    {
        SetTabHost(nullptr);
        TempDirTest::TearDown();
    }
    std::vector<Received> log;
};

TEST_F(TabsTest, BroadcastReachesEveryViewInOrderWithZeroParameters)
{
    FakeView a(log), b(log);
    auto c = std::make_unique<FakeView>(log);
    FakeHost host;
    // The view to be closed stands between the other two, so the broadcast meets its dead handle
    // after the first view and still has to go on to the last.
    host.views = {a.GetHandle(), c->GetHandle(), b.GetHandle()};

    BroadcastToAllViews(twk::TwkMsgUpdateTheme);  // no host registered: nothing
    EXPECT_TRUE(log.empty());

    SetTabHost(&host);
    // The first view closes another tab while it handles the message: the closed view is skipped.
    const platform::WindowHandle closed = c->GetHandle();
    // The host's list keeps the old handle after this, so the broadcast itself must notice that
    // the window is gone.
    a.onMessage = [&] { c.reset(); };
    BroadcastToAllViews(twk::TwkMsgUpdateTheme);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].view, a.GetHandle());
    EXPECT_EQ(log[1].view, b.GetHandle());
    for (const Received& r : log) {
        EXPECT_EQ(r.msg, twk::TwkMsgUpdateTheme);
        EXPECT_EQ(r.wParam, 0u);
        EXPECT_EQ(r.lParam, 0);
        EXPECT_NE(r.view, closed);
    }
}

TEST_F(TabsTest, ActiveViewGetsTheExternalProgramMessageAndAnswers)
{
    FakeView view(log);
    FakeHost host;
    EXPECT_EQ(SendToActiveView(&host, 41), 0);  // no active view
    EXPECT_EQ(SendToActiveView(nullptr, 41), 0);
    EXPECT_TRUE(log.empty());

    host.active = view.GetHandle();
    EXPECT_EQ(SendToActiveView(&host, 41), 42);
    ASSERT_EQ(log.size(), 1u);
    // The message is compared as a plain number, so a change to the constant behind it would be
    // caught here.
    EXPECT_EQ(log[0].msg, 32784u);
    EXPECT_EQ(log[0].wParam, 0u);
    EXPECT_EQ(log[0].lParam, 41);
}

TEST_F(TabsTest, ActivatingADocumentSelectsTheTabThatHoldsItsFirstView)
{
    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    // The helper has to climb from the view through its parents until it meets a page of the tab
    // widget; comparing the view with the pages alone would miss it.
    auto* nested = new QWidget(second);  // the view sits inside the tab frame's own widgets
    auto* view = new QWidget(nested);
    tabs.addTab(first, QStringLiteral("1"));
    tabs.addTab(second, QStringLiteral("2"));
    FakeHost host;
    host.tabs = &tabs;
    FakeDocument document;
    document.view = view;

    ASSERT_EQ(tabs.currentWidget(), first);
    ActivateDocumentFrame(&document, &host);
    EXPECT_EQ(tabs.currentWidget(), second);

    // Starts from the first tab so that a wrong switch would show. The four calls below have a
    // view outside the tabs, no view, no document and no tab container; none of them may change
    // the selection, which is checked once at the end.
    tabs.setCurrentWidget(first);
    QWidget elsewhere;  // a view in no tab of the main window
    document.view = new QWidget(&elsewhere);
    ActivateDocumentFrame(&document, &host);
    document.view = nullptr;
    ActivateDocumentFrame(&document, &host);
    ActivateDocumentFrame(nullptr, &host);
    host.tabs = nullptr;
    document.view = view;
    ActivateDocumentFrame(&document, &host);
    EXPECT_EQ(tabs.currentWidget(), first);
}

TEST_F(TabsTest, ActiveFolderPathOnlyWhenItNamesAnExistingPath)
{
    // Spaces, a semicolon, quotes and Japanese letters are all legal in a folder name, so the path
    // must come back unchanged and in one piece.
    const std::filesystem::path folder = dir() / "フォルダ; rm -rf 'x'";
    std::filesystem::create_directory(folder);
    const std::u16string path = platform::Utf8ToUtf16(folder.string());
    FakeHost host;
    struct Case {
        std::optional<std::u16string> value;
        std::u16string result;
    };
    const Case cases[] = {
        {path, path},
        {std::nullopt, u""},  // no tab, view, document or folder value
        {u"", u""},
        {path + u"/missing", u""},
        {u"ftp://host/dir", u""},  // a folder that is no path
    };
    for (const Case& c : cases) {
        host.folder = c.value;
        EXPECT_EQ(GetActiveFolderPath(&host), c.result);
    }
    EXPECT_EQ(GetActiveFolderPath(nullptr), u"");
}

}  // namespace
