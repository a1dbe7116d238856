#include "platform/ui/scroll_view.h"
#include "platform/ui/view_window.h"

#include "support/test_util.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QImage>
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

// A view that records its messages and the keys offered to it, consuming the keys in `consume`.
class TestView : public View {
public:
    explicit TestView(QWidget* parent = nullptr) : View(parent) { setFocusPolicy(Qt::StrongFocus); }

    std::vector<Msg> got;
    std::vector<platform::KeyMessage> offered;
    std::set<uint32_t> consume;
    std::set<UINT> handled{WM_SIZE,     WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL, WM_TIMER, WM_COMMAND,
                           WM_SETFOCUS, WM_KEYDOWN,     WM_CHAR,      WM_RBUTTONDOWN, WM_LBUTTONDBLCLK};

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

protected:
    bool OnMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override
    {
        got.push_back({msg, w, l});
        result = 0;
        return handled.count(msg) != 0;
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
    v.Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    v.Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(12, 34));
    v.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<uint16_t>(-120)), 0);
    v.Send(WM_TIMER, 1, 0);
    v.Send(WM_COMMAND, MAKEWPARAM(32801, 0), 0);
    ASSERT_EQ(v.got.size(), 5u);
    EXPECT_EQ(GET_X_LPARAM(v.got[0].l), 800);
    EXPECT_EQ(GET_Y_LPARAM(v.got[0].l), 600);
    EXPECT_EQ(v.got[1], (Msg{513, MK_LBUTTON | MK_CONTROL, MAKELPARAM(12, 34)}));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(v.got[2].w), -120);
    EXPECT_EQ(v.got[3], (Msg{275, 1, 0}));
    EXPECT_EQ(LOWORD(v.got[4].w), 32801u);
}

TEST(ViewWindow, RealQtInputArrivesAsTheSameMessages)
{
    Shown s;
    TestView& v = *s.view;
    ASSERT_FALSE(v.Of(WM_SIZE).empty());
    EXPECT_EQ(v.Of(WM_SIZE).back(), (Msg{5, SIZE_RESTORED, MAKELPARAM(320, 240)}));
    EXPECT_FALSE(v.Of(WM_SETFOCUS).empty());

    v.got.clear();
    QTest::mouseClick(&v, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 20));
    ASSERT_EQ(v.Of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(v.Of(WM_LBUTTONDOWN)[0], (Msg{513, MK_LBUTTON | MK_CONTROL, MAKELPARAM(10, 20)}));
    EXPECT_EQ(v.Of(WM_LBUTTONUP)[0], (Msg{514, MK_CONTROL, MAKELPARAM(10, 20)}));
    QTest::mousePress(&v, Qt::RightButton, Qt::ShiftModifier, QPoint(7, 8));
    QTest::mouseRelease(&v, Qt::RightButton, Qt::ShiftModifier, QPoint(7, 8));
    EXPECT_EQ(v.Of(WM_RBUTTONDOWN).at(0), (Msg{516, MK_RBUTTON | MK_SHIFT, MAKELPARAM(7, 8)}));
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    EXPECT_EQ(v.Of(WM_LBUTTONDBLCLK).size(), 1u);

    QWheelEvent wheel(QPointF(5, 6), QPointF(v.mapToGlobal(QPoint(5, 6))), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &wheel);
    ASSERT_EQ(v.Of(WM_MOUSEWHEEL).size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(v.Of(WM_MOUSEWHEEL)[0].w), 120);

    EXPECT_EQ(v.SetTimer(1, 10), 1u);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return !v.Of(WM_TIMER).empty(); }));
    EXPECT_EQ(v.Of(WM_TIMER)[0].w, 1u);
    v.KillTimer(1);

    // A menu or tool-bar action of the view sends its command id.
    auto* action = v.AddCommand(new QAction("Refresh", &v), 32873);
    action->trigger();
    ASSERT_EQ(v.Of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(LOWORD(v.Of(WM_COMMAND)[0].w), 32873u);
    EXPECT_EQ(HIWORD(v.Of(WM_COMMAND)[0].w), 0u);
}

TEST(ViewWindow, AnUnhandledMouseMessageKeepsTheWidgetsOwnHandling)
{
    // A line edit below a view window: the view leaves the click to the widget, which takes focus.
    struct EditView : public WndT<QLineEdit> {
        int presses = 0;
        bool take = false;
        bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT&) override
        {
            if (msg != WM_LBUTTONDOWN) return false;
            ++presses;
            return take;
        }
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
    EXPECT_EQ(edit->presses, 1);
    EXPECT_EQ(edit->cursorPosition(), 6);  // the widget placed the cursor
    edit->take = true;
    edit->setCursorPosition(0);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 3, edit->height() / 2));
    EXPECT_EQ(edit->presses, 2);
    EXPECT_EQ(edit->cursorPosition(), 0);  // handled: the widget never saw it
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
    v.got.clear();
    v.consume = {67};
    QTest::keyClick(&v, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    ASSERT_EQ(v.Strokes().size(), 2u);
    EXPECT_EQ(v.Strokes()[0].message, 256u);
    EXPECT_EQ(v.Strokes()[1].message, 257u);
    EXPECT_EQ(v.Strokes()[1].vk, 67u);
    for (const Msg& m : v.Of(WM_KEYDOWN)) EXPECT_NE(m.w, 67u);  // Ctrl itself was not consumed

    // JIS Shift+1 arrives as VK 49 with Shift.
    v.offered.clear();
    QTest::keyClick(&v, '!', Qt::ShiftModifier);
    ASSERT_FALSE(v.Strokes().empty());
    EXPECT_EQ(v.Strokes()[0].message, 256u);
    EXPECT_EQ(v.Strokes()[0].vk, 49u);
    EXPECT_EQ(v.Strokes()[0].modifiers, platform::kKeyShift);

    // A key the view leaves alone reaches the widget as WM_KEYDOWN and WM_CHAR.
    v.got.clear();
    QTest::keyClick(&v, Qt::Key_X);
    ASSERT_EQ(v.Of(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(v.Of(WM_KEYDOWN)[0].w, 88u);
    ASSERT_EQ(v.Of(WM_CHAR).size(), 1u);
    EXPECT_EQ(v.Of(WM_CHAR)[0].w, static_cast<WPARAM>(u'x'));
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

// A scroll view whose WM_VSCROLL handler can take the message over.
class TestScrollView : public ScrollView {
public:
    std::vector<Msg> got;
    int takeTo = -1;  // >= 0: the handler moves the bar there itself

protected:
    bool OnMessage(UINT msg, WPARAM w, LPARAM l, LRESULT&) override
    {
        got.push_back({msg, w, l});
        if (msg != WM_VSCROLL || takeTo < 0 || LOWORD(w) == SB_ENDSCROLL) return false;
        verticalScrollBar()->setValue(takeTo);
        return true;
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
    EXPECT_EQ(v.got[v.got.size() - 2], (Msg{WM_VSCROLL, MakeScrollWParam(SB_LINEDOWN, 0), 0}));
    EXPECT_EQ(LOWORD(v.got.back().w), SB_ENDSCROLL);
    // A handler that takes it decides the position alone.
    v.takeTo = 200;
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(v.GetScrollPosition().y(), 200);

    // Thumb positions beyond 16 bits travel whole.
    v.takeTo = -1;
    v.SetScrollSizes(MM_TEXT, QSize(100, 500000));
    v.got.clear();
    bar->setSliderPosition(300000);
    ASSERT_FALSE(v.got.empty());
    EXPECT_EQ(LOWORD(v.got[0].w), SB_THUMBTRACK);
    EXPECT_EQ(ScrollPosFromWParam(v.got[0].w), 300000);

    v.ScrollToPosition(QPoint(0, 1 << 30));
    EXPECT_EQ(v.GetScrollPosition().y(), bar->maximum());
    EXPECT_FALSE(v.OnScrollBy(QSize(0, 10)));
    EXPECT_TRUE(v.OnScrollBy(QSize(0, -10), false));
    EXPECT_EQ(v.GetScrollPosition().y(), bar->maximum());
    EXPECT_TRUE(v.OnScrollBy(QSize(0, -10)));
    EXPECT_EQ(v.GetScrollPosition().y(), bar->maximum() - 10);
}

// Paints a red band at document rows 100-109, after an erase message that fills the client white.
template <class Base>
class BandView : public Base {
public:
    int erased = 0;
    void OnDraw(QPainter& painter) override { painter.fillRect(QRect(0, 100, 50, 10), Qt::red); }

protected:
    bool OnMessage(UINT msg, WPARAM w, LPARAM, LRESULT& result) override
    {
        if (msg != WM_ERASEBKGND) return false;
        ++erased;
        reinterpret_cast<QPainter*>(w)->fillRect(QRect(-1000, -1000, 5000, 5000), Qt::white);
        result = 1;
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
