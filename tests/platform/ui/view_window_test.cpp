#include "platform/ui/scroll_view.h"
#include "platform/ui/view_window.h"

#include "support/test_util.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace platform::ui;

struct Msg {
    UINT msg;
    WPARAM w;
    LPARAM l;
    bool operator==(const Msg&) const = default;
};

// A view that records its messages, its handlers' calls, the keys offered to it (consuming the keys
// in `consume`) and the keys that reach the widget itself.
class TestView : public View {
public:
    explicit TestView(QWidget* parent = nullptr) : View(parent) { setFocusPolicy(Qt::StrongFocus); }

    std::vector<Msg> got;
    std::vector<QSize> sizes;
    std::vector<int> commands;
    std::vector<uintptr_t> ticks;
    std::vector<platform::KeyMessage> offered;
    std::vector<std::pair<int, QString>> typed;  // Qt key and text of each press the widget got
    std::set<uint32_t> consume;

    void OnTimer(uintptr_t id) override { ticks.push_back(id); }
    bool PreTranslateKey(const platform::KeyMessage& key) override
    {
        offered.push_back(key);
        return consume.count(key.vk) != 0;
    }
    // The offered strokes without the modifier keys (QTest presses those around each click).
    std::vector<platform::KeyMessage> Strokes() const
    {
        std::vector<platform::KeyMessage> out;
        for (const auto& k : offered)
            if (k.vk != 16 && k.vk != 17 && k.vk != 18) out.push_back(k);
        return out;
    }
    std::vector<Msg> Of(UINT msg) const
    {
        std::vector<Msg> out;
        for (const Msg& m : got)
            if (m.msg == msg) out.push_back(m);
        return out;
    }
    bool TypedKey(int key) const
    {
        for (const auto& t : typed)
            if (t.first == key) return true;
        return false;
    }

protected:
    bool OnMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override
    {
        got.push_back({msg, w, l});
        result = 0;
        return true;
    }
    void OnSize(UINT type, int cx, int cy) override
    {
        EXPECT_EQ(type, SIZE_RESTORED);
        sizes.emplace_back(cx, cy);
    }
    bool OnCommand(int id) override
    {
        commands.push_back(id);
        return true;
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        typed.emplace_back(e->key(), e->text());
        View::keyPressEvent(e);
    }
};

// A top-level window holding the view, shown and active so that real input reaches it.
struct Shown {
    QWidget window;
    TestView* view = new TestView(&window);
    Shown()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(320, 240);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
        EXPECT_TRUE(twk_test::PumpUntil([&] { return view->hasFocus(); }));
    }
};

TEST(ViewWindow, SentMessagesReachTheMessageMap)
{
    TestView v;
    v.Send(32801, 7, MAKELPARAM(12, 34));
    v.Send(WM_APP + 5, 0, -1);
    EXPECT_EQ(v.got, (std::vector<Msg>{{32801, 7, MAKELPARAM(12, 34)}, {WM_APP + 5, 0, -1}}));
}

TEST(ViewWindow, QtInputReachesTheHandlersAndTheWidgetNeverTheMessageMap)
{
    Shown s;
    TestView& v = *s.view;
    ASSERT_FALSE(v.sizes.empty());
    EXPECT_EQ(v.sizes.back(), QSize(320, 240));
    s.window.resize(300, 200);
    EXPECT_EQ(v.sizes.back(), QSize(300, 200));

    // Mouse, wheel, focus and keys stay Qt events: none becomes a message.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 20));
    QTest::mousePress(&v, Qt::RightButton, Qt::ShiftModifier, QPoint(7, 8));
    QTest::mouseRelease(&v, Qt::RightButton, Qt::ShiftModifier, QPoint(7, 8));
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    QWheelEvent wheel(QPointF(5, 6), QPointF(v.mapToGlobal(QPoint(5, 6))), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &wheel);
    QTest::keyClick(&v, Qt::Key_X);
    v.clearFocus();
    v.setFocus();
    EXPECT_TRUE(v.got.empty());
    EXPECT_TRUE(v.TypedKey(Qt::Key_X));

    // Timers tick in OnTimer.
    EXPECT_EQ(v.SetTimer(1, 10), 1u);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return !v.ticks.empty(); }));
    EXPECT_EQ(v.ticks[0], 1u);
    v.KillTimer(1);
    EXPECT_TRUE(v.got.empty());

    // A menu or tool-bar action of the view runs its command.
    auto* action = v.AddCommand(new QAction("Refresh", &v), 32873);
    action->trigger();
    EXPECT_EQ(v.commands, std::vector<int>{32873});
    EXPECT_EQ(v.Of(WM_COMMAND).size(), 0u);
}

TEST(ViewWindow, TheWidgetKeepsItsOwnHandling)
{
    // A line edit that is a view window places the cursor on a click as any line edit.
    struct EditView : public WndT<QLineEdit> {
        int messages = 0;
        bool OnMessage(UINT, WPARAM, LPARAM, LRESULT&) override { return ++messages, false; }
    };
    QWidget window;
    auto* edit = new EditView;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    edit->setText("abcdef");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setCursorPosition(0);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 3, edit->height() / 2));
    EXPECT_EQ(edit->cursorPosition(), 6);
    QTest::keyClick(edit, Qt::Key_Z);
    EXPECT_EQ(edit->text(), "abcdefz");
    EXPECT_EQ(edit->messages, 0);
}

TEST(KeyRouter, ViewsSeeKeysFirstAndConsumedKeysStopWindowShortcuts)
{
    Shown s;
    TestView& v = *s.view;
    int fired = 0;
    auto* copy = new QAction("Copy", &s.window);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    s.window.addAction(copy);
    QObject::connect(copy, &QAction::triggered, [&] { ++fired; });

    // Not consumed: the window's shortcut fires.
    QTest::keyClick(&v, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    ASSERT_FALSE(v.Strokes().empty());
    EXPECT_EQ(v.Strokes()[0].message, 256u);
    EXPECT_EQ(v.Strokes()[0].vk, 67u);
    EXPECT_EQ(v.Strokes()[0].modifiers, platform::kKeyCtrl);

    // Consumed: offered once per stroke (down and up), the shortcut stays quiet and the widget
    // never gets the key.
    v.offered.clear();
    v.typed.clear();
    v.consume = {67};
    QTest::keyClick(&v, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    ASSERT_EQ(v.Strokes().size(), 2u);
    EXPECT_EQ(v.Strokes()[0].message, 256u);
    EXPECT_EQ(v.Strokes()[1].message, 257u);
    EXPECT_EQ(v.Strokes()[1].vk, 67u);
    EXPECT_FALSE(v.TypedKey(Qt::Key_C));  // Ctrl itself was not consumed

    // JIS Shift+1 arrives as VK 49 with Shift.
    v.offered.clear();
    QTest::keyClick(&v, '!', Qt::ShiftModifier);
    ASSERT_FALSE(v.Strokes().empty());
    EXPECT_EQ(v.Strokes()[0].message, 256u);
    EXPECT_EQ(v.Strokes()[0].vk, 49u);
    EXPECT_EQ(v.Strokes()[0].modifiers, platform::kKeyShift);

    // A key the view leaves alone reaches the widget itself, with its text.
    v.typed.clear();
    QTest::keyClick(&v, Qt::Key_X);
    EXPECT_EQ(v.typed, (std::vector<std::pair<int, QString>>{{Qt::Key_X, "x"}}));
}

TEST(KeyRouter, TextFieldsInsideAViewKeepTheirKeys)
{
    Shown s;
    auto* edit = new QLineEdit(s.view);
    edit->show();
    edit->setFocus();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return edit->hasFocus(); }));
    s.view->consume = {65};
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_TRUE(s.view->offered.empty());
    EXPECT_EQ(edit->text(), "a");
}

// A scroll view that records its vertical scroll handler's calls; its handler can take over.
class TestScrollView : public ScrollView {
public:
    std::vector<std::pair<UINT, int>> got;  // code, position
    int takeTo = -1;                        // >= 0: the handler moves the bar there itself; kKeep: it leaves the bar
    static constexpr int kKeep = -2;

protected:
    void OnVScroll(UINT code, int position) override
    {
        got.emplace_back(code, position);
        if (takeTo == -1 || code == SB_ENDSCROLL) return ScrollView::OnVScroll(code, position);
        if (takeTo >= 0) verticalScrollBar()->setValue(takeTo);
    }
};

TEST(ScrollView, DefaultPageAndLineSizesAndScrollMessages)
{
    TestScrollView v;
    v.resize(300, 300);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    v.SetScrollSizes(MM_TEXT, QSize(1000, 1000));
    EXPECT_EQ(v.GetPageSize(), QSize(100, 100));
    EXPECT_EQ(v.GetLineSize(), QSize(10, 10));
    v.SetScrollSizes(MM_TEXT, QSize(1000, 1000), QSize(0, 250), QSize(3, 0));
    EXPECT_EQ(v.GetPageSize(), QSize(100, 250));
    EXPECT_EQ(v.GetLineSize(), QSize(3, 25));

    QScrollBar* bar = v.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 1000 - v.viewport()->height());
    // The framework's own step when the view leaves the message alone.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(v.GetScrollPosition().y(), 25);
    ASSERT_GE(v.got.size(), 2u);
    EXPECT_EQ(v.got[v.got.size() - 2], (std::pair<UINT, int>{SB_LINEDOWN, 0}));
    EXPECT_EQ(v.got.back().first, SB_ENDSCROLL);
    // A handler that takes it decides the position alone.
    v.takeTo = 200;
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(v.GetScrollPosition().y(), 200);
    v.takeTo = TestScrollView::kKeep;
    for (auto action : {QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderToMinimum, QAbstractSlider::SliderMove}) {
        bar->triggerAction(action);
        EXPECT_EQ(v.GetScrollPosition().y(), 200) << action;
        EXPECT_EQ(bar->sliderPosition(), 200) << action;
    }

    // Thumb positions beyond 16 bits travel whole.
    v.takeTo = -1;
    v.SetScrollSizes(MM_TEXT, QSize(100, 500000));
    v.got.clear();
    bar->setSliderPosition(300000);
    ASSERT_FALSE(v.got.empty());
    EXPECT_EQ(v.got[0], (std::pair<UINT, int>{SB_THUMBTRACK, 300000}));

    v.ScrollToPosition(QPoint(0, 1 << 30));
    EXPECT_EQ(v.GetScrollPosition().y(), bar->maximum());
    EXPECT_FALSE(v.OnScrollBy(QSize(0, 10)));
    EXPECT_TRUE(v.OnScrollBy(QSize(0, -10), false));
    EXPECT_EQ(v.GetScrollPosition().y(), bar->maximum());
    EXPECT_TRUE(v.OnScrollBy(QSize(0, -10)));
    EXPECT_EQ(v.GetScrollPosition().y(), bar->maximum() - 10);
}

// Paints a red band at document rows 100-109, after erasing that fills the client white.
template <class Base>
class BandView : public Base {
public:
    int erased = 0;
    void OnDraw(QPainter& painter) override { painter.fillRect(QRect(0, 100, 50, 10), Qt::red); }

protected:
    bool OnEraseBkgnd(QPainter& painter) override
    {
        ++erased;
        painter.fillRect(QRect(-1000, -1000, 5000, 5000), Qt::white);
        return true;
    }
};

TEST(ViewWindow, PaintingErasesThenDrawsInDocumentCoordinates)
{
    BandView<View> plain;
    plain.resize(60, 200);
    QImage shot = plain.grab().toImage();
    EXPECT_GT(plain.erased, 0);
    EXPECT_EQ(shot.pixelColor(10, 105), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(10, 95), QColor(Qt::white));

    BandView<ScrollView> scrolled;
    scrolled.resize(100, 100);
    scrolled.SetScrollSizes(MM_TEXT, QSize(60, 1000));
    scrolled.ScrollToPosition(QPoint(0, 100));
    ASSERT_EQ(scrolled.GetScrollPosition(), QPoint(0, 100));
    shot = scrolled.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(Qt::red));  // document row 105 at client row 5
    EXPECT_EQ(shot.pixelColor(10, 15), QColor(Qt::white));
}

TEST(RuntimeClass, CreatesTheViewUnderItsParent)
{
    const platform::RuntimeClass rc = platform::MakeRuntimeClass<TestView>("TestView");
    QWidget parent;
    QWidget* w = rc.CreateObject(&parent);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), &parent);
    EXPECT_NE(dynamic_cast<platform::Wnd*>(w), nullptr);
    EXPECT_STREQ(rc.className, "TestView");
    EXPECT_EQ(platform::RuntimeClass{}.CreateObject(&parent), nullptr);
}

}  // namespace
