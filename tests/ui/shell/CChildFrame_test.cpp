// A tab's frame with real widgets under the offscreen platform: the layout, the viewer pane and its
// size, the viewer chosen by extension, the folder view's replacement, the command table's routing
// and the key gate.

#include "ui/shell/CChildFrame.h"

#include <QApplication>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libqz/qzObject.h"
#include "core/tab/CTwkDoc.h"
#include "libqz_ui/qzFlatSplitter.h"
#include "support/stub_folder.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/items/test_item.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/ui/key_router.h"
#include "platform/ui/view_window.h"
#include "platform/window/keys.h"
#include "ui/view/TwkViewAddressBar.h"
#include "ui/view/TwkViewCtrlBar.h"
#include "ui/view/TwkViewFilterBar.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/viewer/TwkTextViewer.h"

namespace {

using namespace twk;
using twk_test::PumpUntil;

// A view window that counts the close message and the keys offered to it.
class RecordingView : public platform::ui::View {
public:
    explicit RecordingView(QWidget* parent) : platform::ui::View(parent) {}
    // Static so the count outlives the views: the message comes as a view ends, when a test can no
    // longer ask the object. It also carries over from test to test, so a test that reads it sets
    // it to 0 first.
    static inline int closes = 0;
    std::vector<uint32_t> keys;
    bool PreTranslateKey(const platform::KeyMessage& key) override
    {
        // Answering true for any key lets a test tell a stroke that reached this view from one the
        // frame held back, for which the frame answers false.
        keys.push_back(key.vk);
        return true;
    }

protected:
    bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) override
    {
        result = 0;
        if (msg != TwkMsgCloseView) return false;
        ++closes;
        return true;
    }
};

// A view kind of the tests' own: makes recording views marked with its class.
class TestViewFactory : public libqz::qzObjectRoot<TestViewFactory, TwkXViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0x7C1D2E3F, 0x2222, 0x4333, {2, 4, 6, 8, 10, 12, 14, 16}};
    TestViewFactory(const char* className, std::u16string name) : name_(std::move(name))
    {
        class_.className = className;
        // The lambda keeps a bare pointer to this factory, so the class record must not be used
        // once the factory is gone.
        class_.create = [this](QWidget* parent) -> QWidget* {
            ++made;
            return new RecordingView(parent);
        };
    }
    bool SupportsAddress(const std::u16string&) override { return true; }
    const TwkViewClass& GetViewClass() override { return class_; }
    std::u16string GetName() override { return name_; }
    int made = 0;

private:
    std::u16string name_;
    TwkViewClass class_;
};

// A folder named and addressed "fs:/x", and the factory that makes it for any address.
class NamedFolder : public libqz::qzObjectRoot<NamedFolder, twk_test::StubFolder> {
public:
    static constexpr libqz::qzGuid kId{0x7C1D2E40, 0x2222, 0x4333, {2, 4, 6, 8, 10, 12, 14, 16}};
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override
    {
        if (name == u"NameInFolder" || name == u"Address") value.SetWideString(u"fs:/x");
        else return false;
        return true;
    }
};
class NamedFactory : public libqz::qzObjectRoot<NamedFactory, TwkXFolderFactory> {
public:
    static constexpr libqz::qzGuid kId{0x7C1D2E41, 0x2222, 0x4333, {2, 4, 6, 8, 10, 12, 14, 16}};
    bool CanHandle(const std::u16string&) override { return true; }
    TwkXFolder* Create(const std::u16string&) override { return QZ_NEW(NamedFolder); }
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AttachCore(&sys_, &state_);
        details_ = QZ_NEW(TestViewFactory, "TestDetails", u"Details");
        thumbs_ = QZ_NEW(TestViewFactory, "TestThumbs", u"Thumbnails");
    }
    void TearDown() override
    {
        // Dropping the tab widget deletes the frame, which still sends the close message to its
        // folder view. The factories and the core must be there until that is done, so they go
        // afterwards.
        tabs_.reset();
        details_->Release();
        thumbs_->Release();
        AttachCore(nullptr, nullptr);
    }

    CChildFrame& Make(int viewerPosition = 0)
    {
        // The frame takes its layout from this setting while it is being built, so the value has
        // to be in place before the constructor runs.
        sys_.viewerPosition = viewerPosition;
        // A second Make in one test replaces the tab widget here and deletes the former frame with
        // it; a reference returned earlier is then dead.
        tabs_ = std::make_unique<QTabWidget>();
        frame_ = new CChildFrame(std::make_unique<CTwkDoc>());
        frame_->SetViewFactoryFinder([this](const std::u16string& name, const std::u16string&) -> TwkXViewFactory* {
            TestViewFactory* f = name == u"Thumbnails" ? thumbs_ : details_;
            // The caller gets a reference of its own, which leaves the fixture's reference for
            // TearDown to release.
            f->AddRef();
            return f;
        });
        EXPECT_TRUE(frame_->OnCreateClient());
        // From here the tab widget owns the frame, so frame_ is a plain pointer that is never
        // deleted by hand.
        tabs_->addTab(frame_, QStringLiteral("tab"));
        // Splitter sizes mean little until the widgets have been laid out, hence a known size, the
        // show and one turn of the event loop before a test reads them.
        tabs_->resize(1000, 700);
        tabs_->show();
        QApplication::processEvents();
        return *frame_;
    }
    // Index 0 is the folder view's pane and index 1 the viewer's. The numbers are widths with the
    // viewer at the right and heights with it below.
    QList<int> WorkSizes() { return frame_->GetWorkArea()->sizes(); }
    void SetConfig(const std::u16string& key, const std::u16string& text) { util::SetConfigString(key, text); }

    TwkSys sys_;
    TwkPropertyMap state_;
    TestViewFactory* details_ = nullptr;
    TestViewFactory* thumbs_ = nullptr;
    std::unique_ptr<QTabWidget> tabs_;
    CChildFrame* frame_ = nullptr;
};

TEST_F(FrameTest, ThreeBarsAFolderViewAndAClosedViewerPaneRightOrBelow)
{
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        CChildFrame& frame = Make(position);
        for (QWidget* bar : std::initializer_list<QWidget*>{frame.GetAddressBar(), frame.GetFilterBar(), frame.GetCtrlBar()}) {
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->height(), CChildFrame::kBarHeight);
        }
        EXPECT_EQ(frame.GetWorkArea()->orientation(), position == 0 ? Qt::Horizontal : Qt::Vertical);
        EXPECT_EQ(frame.IsViewerBelow(), position != 0);
        EXPECT_TRUE(CChildFrame::IsKindOf(frame.GetFolderView(), "CTwkView"));
        // A closed viewer leaves its pane in the splitter at size 0, and the bar is fixed for as
        // long as the pane is closed.
        EXPECT_EQ(WorkSizes()[1], 0);
        EXPECT_TRUE(frame.GetWorkArea()->IsFixed());
        EXPECT_EQ(frame.GetViewerClass(), nullptr);
        EXPECT_NE(frame.GetDocument()->GetController().GetMsgWndHandle(), 0u);
        EXPECT_EQ(frame.GetDocument()->GetViewServer(), frame.GetViewServer());
    }
}

// The size travels through the configuration: changing or closing the viewer stores the pane's
// present size, and the next open reads it back.
TEST_F(FrameTest, ViewerSizeIsKeptAcrossViewerChanges)
{
    CChildFrame& frame = Make();
    const auto* image = CChildFrame::FindViewerClass(CChildFrame::kCmdImageViewer);
    const auto* text = CChildFrame::FindViewerClass(CChildFrame::kCmdTextViewer);

    ASSERT_TRUE(frame.OpenViewer(image));
    EXPECT_EQ(WorkSizes()[1], CChildFrame::kDefaultViewerSize);
    EXPECT_FALSE(frame.GetWorkArea()->IsFixed());
    QWidget* shown = frame.GetViewer();
    EXPECT_TRUE(frame.OpenViewer(image));  // already shown: nothing changes
    EXPECT_EQ(frame.GetViewer(), shown);

    frame.GetWorkArea()->setSizes({1000 - 321, 321});  // the user drags the bar
    // The size is read back, not taken to be 321, because setSizes fits the request to the room
    // left beside the splitter's handle.
    const int dragged = WorkSizes()[1];
    ASSERT_TRUE(frame.OpenViewer(text));
    EXPECT_EQ(util::GetConfigInt(u"twk.viewer.size", 0), dragged);
    EXPECT_EQ(WorkSizes()[1], dragged);
    EXPECT_NE(dynamic_cast<TwkTextViewer*>(frame.GetViewer()), nullptr);

    // A size other than the one stored by the change above, so the check after the close can't
    // pass on the old value.
    frame.GetWorkArea()->setSizes({1000 - 280, 280});
    const int before = WorkSizes()[1];
    frame.OnCommand(CChildFrame::kCmdCloseViewer);
    EXPECT_EQ(util::GetConfigInt(u"twk.viewer.size", 0), before);
    EXPECT_EQ(WorkSizes()[1], 0);
    EXPECT_TRUE(frame.GetWorkArea()->IsFixed());
    EXPECT_EQ(frame.GetViewerClass(), nullptr);

    frame.OnCommand(CChildFrame::kCmdImageViewer);  // reopening takes the stored size
    EXPECT_EQ(WorkSizes()[1], before);
    // A kind this build has no viewer for opens nothing.
    EXPECT_FALSE(frame.OpenViewer(CChildFrame::FindViewerClass(CChildFrame::kCmdPdfViewer)));
    EXPECT_EQ(frame.GetViewerClass()->command, CChildFrame::kCmdImageViewer);
}

TEST_F(FrameTest, TheViewerPaneMovesBelowAndBackKeepingAnOpenViewersSize)
{
    CChildFrame& frame = Make(0);
    frame.SetViewerBelow(true);  // closed viewer: the folder view keeps all the room
    EXPECT_EQ(frame.GetWorkArea()->orientation(), Qt::Vertical);
    EXPECT_EQ(WorkSizes()[1], 0);
    ASSERT_TRUE(frame.OpenViewer(CChildFrame::FindViewerClass(CChildFrame::kCmdImageViewer)));
    // The pane starts below, so the first pass moves it to the right and the second moves it back.
    // Both must keep the same number although it measures a width in one case and a height in the
    // other.
    for (const bool below : {false, true}) {
        frame.SetViewerBelow(below);
        EXPECT_EQ(frame.IsViewerBelow(), below);
        EXPECT_EQ(frame.GetWorkArea()->orientation(), below ? Qt::Vertical : Qt::Horizontal);
        EXPECT_EQ(WorkSizes()[1], CChildFrame::kDefaultViewerSize) << below;
        EXPECT_GT(WorkSizes()[0], 0) << below;
    }
}

TEST_F(FrameTest, ViewerFollowsTheExtensionListsInOrder)
{
    CChildFrame& frame = Make();
    struct Row {
        const char16_t* name;
        uint32_t expected;  // 0: nothing changes
    };
    // The entry txt2 begins with txt, so x.txt2 shows that whole extensions are compared: a prefix
    // match would choose the text viewer, whose list comes first.
    SetConfig(u"twk.image.viewer.ext", u"bmp;png;jpg;jpeg;gif;txt2");
    // A.TXT and pic.Png check that case is ignored; noext has no extension to look up, and
    // data.bin is in no list yet.
    for (Row row : {Row{u"A.TXT", CChildFrame::kCmdTextViewer}, Row{u"pic.Png", CChildFrame::kCmdImageViewer},
                    Row{u"noext", 0}, Row{u"data.bin", 0}, Row{u"x.txt2", CChildFrame::kCmdImageViewer}}) {
        SCOPED_TRACE(std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)));
        // Each row must start without a viewer, or one left by the row before could be taken for
        // this row's choice.
        frame.OnCloseViewer();
        EXPECT_EQ(frame.OpenViewerByExtension(row.name), row.expected != 0);
        if (row.expected) {
            ASSERT_NE(frame.GetViewerClass(), nullptr);
            EXPECT_EQ(frame.GetViewerClass()->command, row.expected);
        } else {
            EXPECT_EQ(frame.GetViewerClass(), nullptr);
        }
    }
    // The text list comes before every other list; an empty binary list never chooses.
    frame.OnCloseViewer();
    // Now txt is in the image list too, and the text viewer must still win.
    SetConfig(u"twk.image.viewer.ext", u"txt");
    EXPECT_TRUE(frame.OpenViewerByExtension(u"b.txt"));
    EXPECT_EQ(frame.GetViewerClass()->command, CChildFrame::kCmdTextViewer);
    SetConfig(u"twk.binary.viewer.ext", u"bin");
    EXPECT_TRUE(frame.OpenViewerByExtension(u"data.bin"));
    EXPECT_EQ(frame.GetViewerClass()->command, CChildFrame::kCmdBinaryViewer);
}

TEST_F(FrameTest, FocusedItemChangesTheViewerOnlyForFilesWhileOneIsOpen)
{
    CChildFrame& frame = Make();
    auto* file = twk_test::TestItem::Make(1);
    auto* folder = twk_test::TestItem::Make(2);
    libqz::qzValue no, yes, picture, dir;
    no.SetBool(false);
    yes.SetBool(true);
    picture.SetWideString(u"p.png");
    dir.SetWideString(u"d.txt");
    file->Answer(u"Private.IsFolder", S_OK, no);
    file->Answer(u"File.Name", S_OK, picture);
    folder->Answer(u"Private.IsFolder", S_OK, yes);
    folder->Answer(u"File.Name", S_OK, dir);
    // The message carries the address of the item pointer, not the pointer itself. Here that is
    // the address of the lambda's own parameter, so it holds only for the length of the call and
    // the receiver must not keep it.
    auto send = [&](TwkXItem* item) {
        return platform::SendMessage(frame.GetSafeHwnd(), TwkMsgFocusItemChanged, 0, reinterpret_cast<LPARAM>(&item));
    };

    EXPECT_EQ(send(file), 0);
    EXPECT_EQ(frame.GetViewerClass(), nullptr);  // no viewer open: nothing opens
    frame.OnCommand(CChildFrame::kCmdTextViewer);
    send(folder);
    EXPECT_EQ(frame.GetViewerClass()->command, CChildFrame::kCmdTextViewer);
    send(file);
    EXPECT_EQ(frame.GetViewerClass()->command, CChildFrame::kCmdImageViewer);
    file->Release();
    folder->Release();
}

TEST_F(FrameTest, ViewsShowTheirSelectedCountInTheTabsControlBar)
{
    CChildFrame& frame = Make();
    TwkViewHelper helper;
    // The view server is the helper's link to the tab: RefreshView reaches the control bar through
    // it, with no view or folder set.
    helper.viewServer = frame.GetViewServer();
    helper.selectedCount = 3;
    helper.RefreshView();
    EXPECT_EQ(frame.GetCtrlBar()->SelectCount(), 3u);
}

TEST_F(FrameTest, ChangeViewReplacesOnlyWhenTheClassDiffers)
{
    CChildFrame& frame = Make();
    RecordingView::closes = 0;
    frame.ChangeView();
    EXPECT_EQ(details_->made, 1);
    EXPECT_EQ(RecordingView::closes, 0);  // the plain view was there
    EXPECT_TRUE(CChildFrame::IsKindOf(frame.GetFolderView(), "TestDetails"));
    EXPECT_EQ(WorkSizes()[1], 0);  // no viewer: the folder view has all the room
    // The class asked for is now the one shown, so neither a new view nor a close message may
    // follow.
    frame.ChangeView();
    EXPECT_EQ(details_->made, 1);
    EXPECT_EQ(RecordingView::closes, 0);

    frame.OpenViewer(CChildFrame::FindViewerClass(CChildFrame::kCmdImageViewer));
    // Uneven panes, so a replacement that shared out the room afresh would show in the folder
    // pane's size below.
    frame.GetWorkArea()->setSizes({600, 400});
    const int folderPane = WorkSizes()[0];
    frame.GetViewServer()->viewName = u"Thumbnails";
    frame.ChangeView();
    EXPECT_EQ(thumbs_->made, 1);
    EXPECT_EQ(RecordingView::closes, 1);
    EXPECT_TRUE(CChildFrame::IsKindOf(frame.GetFolderView(), "TestThumbs"));
    EXPECT_EQ(WorkSizes()[0], folderPane);

    // The tab's end tells the folder view first.
    tabs_.reset();
    // The first close came when TestDetails was replaced, the second from TestThumbs as the tab
    // widget deleted the frame.
    EXPECT_EQ(RecordingView::closes, 2);
}

TEST_F(FrameTest, TabCommandsFollowTheCommandMapAndTabSwitchingStaysDisabled)
{
    CChildFrame& frame = Make();
    int pasted = 0;
    // Command 57637 leads to the name paste and is enabled only while the command map has a
    // handler of that name: false here, true after Register.
    EXPECT_EQ(frame.IsCommandEnabled(57637), false);
    frame.GetViewServer()->commandMap.Register(u"paste", [&] { ++pasted; });
    EXPECT_EQ(frame.IsCommandEnabled(57637), true);
    EXPECT_TRUE(frame.OnCommand(57637));
    EXPECT_EQ(pasted, 1);
    // With a handler under next-tab in the map, a refusal of that command can't come from the want
    // of a handler.
    frame.GetViewServer()->commandMap.Register(u"next-tab", [] {});
    for (uint32_t id : {432u, 433u, 434u, 435u, 436u, 439u}) EXPECT_EQ(frame.IsCommandEnabled(id), false) << id;
    EXPECT_TRUE(frame.ExecuteCommand(u"paste"));
    EXPECT_FALSE(frame.ExecuteCommand(u"cut"));
    EXPECT_EQ(pasted, 2);
    // Viewer commands and the viewers' own range belong to the frame.
    EXPECT_EQ(frame.IsCommandEnabled(33100), true);
    EXPECT_EQ(frame.IsCommandEnabled(CChildFrame::kCmdPdfViewer), false);
    // The answer has three states: true, false, and no value for an id the frame doesn't know,
    // which is not the same as a known command that is disabled.
    EXPECT_EQ(frame.IsCommandEnabled(1), std::nullopt);
}

TEST_F(FrameTest, KeysGoToTheFolderViewOnlyWhileNoCommandBarInputHasTheFocus)
{
    CChildFrame& frame = Make();
    frame.ChangeView();
    auto* view = dynamic_cast<RecordingView*>(frame.GetFolderView());
    ASSERT_NE(view, nullptr);
    platform::KeyMessage key{WM_KEYDOWN, 65, 0, 0};
    EXPECT_EQ(frame.KeyTarget(), view);
    EXPECT_TRUE(frame.PreTranslateKey(key));  // a stroke in the viewer pane, say
    // Set by hand in place of a real bar. This state alone takes the target away, and the key is
    // then reported as not handled.
    util::SetStateInt(u"twk.cmdbar.input.focus", 1);
    EXPECT_EQ(frame.KeyTarget(), nullptr);
    EXPECT_FALSE(frame.PreTranslateKey(key));
    util::SetStateInt(u"twk.cmdbar.input.focus", 0);
    // Changing the class mark is enough: the frame goes by the mark, not by the C++ type, and
    // gives a view marked this way no keys.
    CChildFrame::MarkClass(view, "TwkHtmlView");
    EXPECT_EQ(frame.KeyTarget(), nullptr);
    EXPECT_FALSE(frame.PreTranslateKey(key));
    // Three strokes were offered, and only the first, made with the focus state unset and the
    // original mark, arrived.
    EXPECT_EQ(view->keys, (std::vector<uint32_t>{65}));
}

TEST_F(FrameTest, AKeyStrokeInTheViewerPaneReachesTheFolderViewThroughTheKeyRouter)
{
    platform::ui::KeyRouter::Install();
    CChildFrame& frame = Make();
    frame.ChangeView();
    auto* view = dynamic_cast<RecordingView*>(frame.GetFolderView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(frame.OpenViewer(CChildFrame::FindViewerClass(CChildFrame::kCmdImageViewer)));
    auto press = platform::SynthesizeKey(66, 0, QEvent::KeyPress);
    // sendEvent delivers at once and doesn't take the event over, so press still owns it and the
    // result can be read on the next line.
    QApplication::sendEvent(frame.GetViewer(), press.get());
    EXPECT_EQ(view->keys, (std::vector<uint32_t>{66}));
}

TEST_F(FrameTest, NavigationMakesTheTabActiveAndGivesTheTitle)
{
    CChildFrame& frame = Make();
    auto* other = new QWidget;
    tabs_->addTab(other, QStringLiteral("other"));
    tabs_->setCurrentWidget(other);
    QString title;
    frame.SetTitleChanged([&](const QString& t) { title = t; });

    auto* factory = QZ_NEW(NamedFactory);
    frame.GetDocument()->GetController().SetFactoryFinder([factory](const std::u16string&) -> TwkXFolderFactory* {
        factory->AddRef();
        return factory;
    });
    frame.GetDocument()->GetController().SetAddress(u"fs:/x");
    // The navigation finishes through the event loop, so the test turns it until the tab comes to
    // the front and checks title and view only then.
    ASSERT_TRUE(PumpUntil([&] { return tabs_->currentWidget() == &frame; }));
    EXPECT_EQ(title, QStringLiteral("fs:/x"));
    EXPECT_TRUE(CChildFrame::IsKindOf(frame.GetFolderView(), "TestDetails"));  // chosen on 702
    EXPECT_EQ(frame.GetFrameIconIndex(), 82);
    factory->Release();
}

}  // namespace
