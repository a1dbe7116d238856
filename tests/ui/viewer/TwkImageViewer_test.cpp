/*
 * These tests drive an image viewer in a real, shown window: a splitter holds its tool bar above
 * it, so commands go through the same widgets a user would touch. Test pictures are written to the
 * fixture's temporary folder, loaded by path, and checked through the viewer's geometry, its
 * rendered pixels, its status text and the clipboard. Display mode carries over from one load to
 * the next while zoom starts again at 1, and the table-driven cases rely on both. Refused files
 * are checked after a good load, because the point is what remains of the earlier state.
 */
#include "ui/viewer/TwkImageViewer.h"

#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/items/test_item.h"
#include "ui/viewer/TwkToolBarView.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using twk::TwkImageViewer;

// Bitwise CRC-32 in its reflected form, as PNG chunks use it. For each bit, 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is mixed in without a branch.
// The start value and the final inversion belong to the checksum; without either, the patched
// header below would not verify.
uint32_t Crc32(const char* data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint8_t>(data[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The splitter owns the bar and the viewer once they are added to it, so the two raw pointers are
// valid only from Make() until the splitter is reset.
class TwkImageViewerTest : public twk_test::TempDirTest {
protected:
    void TearDown() override
    {
        // Deletes the bar and the viewer while the theme server they were given is still alive.
        splitter.reset();
        // A test may have installed a sink that captures its own locals, which are gone by now.
        twk::SetLogSink({});
        TempDirTest::TearDown();
    }
    // The viewer below its tool bar; its viewport is width x height.
    TwkImageViewer& Make(int width = 400, int height = 300)
    {
        splitter = std::make_unique<QSplitter>(Qt::Vertical);
        bar = new twk::TwkToolBarView;
        viewer = new TwkImageViewer(nullptr, &themes);
        // With no frame and no scroll bars the viewport is as large as the widget, so the expected
        // rectangles can be worked out from width and height alone.
        viewer->setFrameShape(QFrame::NoFrame);
        viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        splitter->addWidget(bar);
        splitter->addWidget(viewer);
        viewer->SetupToolBar(*bar);
        // The total height is the bar, the handle and the picture area; leaving out the handle
        // would make the viewport a few pixels too short.
        splitter->resize(width, height + bar->BarHeight() + splitter->handleWidth());
        splitter->setSizes({bar->BarHeight(), height});
        splitter->show();
        // Lets the layout take effect before the viewport is measured.
        QApplication::processEvents();
        EXPECT_EQ(viewer->viewport()->size(), QSize(width, height));
        return *viewer;
    }
    // Saves a red picture with one blue pixel at the top left, and returns its path. Red shows
    // where the picture was drawn; the blue corner shows that a copy is neither scaled nor
    // flipped.
    std::u16string Picture(const std::string& name, int w, int h, const char* format = "PNG")
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.setPixel(0, 0, qRgb(0, 0, 255));
        const auto path = dir() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format));
        return platform::Utf8ToUtf16(path.string());
    }

    twk::TwkThemeServer themes{twk::TwkAppFolders{}};
    std::unique_ptr<QSplitter> splitter;
    twk::TwkToolBarView* bar = nullptr;
    TwkImageViewer* viewer = nullptr;
};

TEST_F(TwkImageViewerTest, WherePicturesAreDrawn)
{
    auto& v = Make();
    const std::u16string small = Picture("small.png", 100, 50);
    const std::u16string wide = Picture("wide.jpg", 4000, 1000, "JPEG");
    // Targets are in a 400 x 300 viewport. A picture that fits is centred: 100 x 50 lies at ((400
    // - 100) / 2, (300 - 50) / 2) = (150, 125). Three zoom steps give 800 x 400, which is larger
    // than the viewport and so starts at (0, 0). Fit scales 4000 x 1000 by a tenth to 400 x 100,
    // with its top at 100, and the zoomed 800 x 400 by half to 400 x 200, with its top at 50.
    struct Case {
        const char* what;
        const std::u16string* path;
        int32_t mode;
        int zooms;
        QRect target;
    } cases[] = {
        {"own size, centred", &small, TwkImageViewer::kCmdOwnSize, 0, QRect(150, 125, 100, 50)},
        {"zoom 2, centred", &small, TwkImageViewer::kCmdOwnSize, 1, QRect(100, 100, 200, 100)},
        {"zoom 8 from the top left", &small, TwkImageViewer::kCmdOwnSize, 3, QRect(0, 0, 800, 400)},
        {"fit shrinks", &wide, TwkImageViewer::kCmdFit, 0, QRect(0, 100, 400, 100)},
        {"fit keeps a small picture's size", &small, TwkImageViewer::kCmdFit, 0, QRect(150, 125, 100, 50)},
        {"fit shrinks a zoomed picture", &small, TwkImageViewer::kCmdFit, 3, QRect(0, 50, 400, 200)},
    };
    for (const Case& c : cases) {
        // The mode is set before the load and survives it; the zoom steps come after, since
        // loading puts the zoom back to 1.
        v.OnCommand(c.mode);
        ASSERT_TRUE(v.LoadFile(*c.path)) << c.what;
        for (int i = 0; i < c.zooms; ++i) v.OnCommand(TwkImageViewer::kCmdZoomIn);
        EXPECT_EQ(v.TargetRect(), c.target) << c.what;
        const QImage shown = v.Render();
        // At zoom 8 the target is larger than the rendered image, so only the visible part has
        // pixels to test.
        const QRect t = c.target.intersected(shown.rect());
        // JPEG colours are near, not exact.
        const auto reddish = [&](QPoint at) { return qRed(shown.pixel(at)) > 200 && qGreen(shown.pixel(at)) < 60; };
        EXPECT_TRUE(reddish(t.center())) << c.what;
        // The pixel just left of the picture must be background; a picture that starts at the left
        // edge has no such pixel.
        if (t.left() > 0) EXPECT_FALSE(reddish({t.left() - 1, t.center().y()})) << c.what;
    }

    // At zoom 8 the picture scrolls both ways, by the scroll bars and by dragging.
    v.OnCommand(TwkImageViewer::kCmdOwnSize);
    ASSERT_TRUE(v.LoadFile(small));
    for (int i = 0; i < 3; ++i) v.OnCommand(TwkImageViewer::kCmdZoomIn);
    // The range is the picture less the viewport: 800 - 400 = 400 across and 400 - 300 = 100 down.
    EXPECT_EQ(v.horizontalScrollBar()->maximum(), 400);
    EXPECT_EQ(v.verticalScrollBar()->maximum(), 100);
    // sendEvent delivers at once, so the scroll bars can be read right after the last call. A
    // release reports no button as still held, as a real one does.
    const auto mouse = [&](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, v.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v.viewport(), &event);
    };
    // The picture follows the pointer, so moving left and up scrolls right and down. From (300,
    // 200) to (0, 0) asks for 300 across and 200 down; the vertical bar stops at 100.
    mouse(QEvent::MouseButtonPress, {300, 200});
    mouse(QEvent::MouseMove, {100, 150});
    mouse(QEvent::MouseMove, {0, 0});
    mouse(QEvent::MouseButtonRelease, {0, 0});
    EXPECT_EQ(v.horizontalScrollBar()->value(), 300);
    EXPECT_EQ(v.verticalScrollBar()->value(), 100) << "clamped to the scroll range";
    // The source rectangle counts picture pixels, so the scroll offset is divided by the zoom: 300
    // / 8 gives 37 and 100 / 8 gives 12.
    EXPECT_EQ(v.SourceRect().topLeft(), QPoint(300 / 8, 100 / 8));
}

// Follows one picture through load, zoom, mode change, copy and a second load. The signal is
// connected before the first load so that the single status message of that load is caught.
TEST_F(TwkImageViewerTest, ZoomStatusAndCopy)
{
    auto& v = Make();
    std::vector<std::pair<int, QString>> status;
    QObject::connect(&v, &TwkImageViewer::statusTextChanged, [&](int pane, const QString& text) { status.emplace_back(pane, text); });
    const std::u16string path = Picture("p.png", 100, 50);
    ASSERT_TRUE(v.LoadFile(path));
    const QString name = QString::fromStdU16String(path);
    EXPECT_EQ(v.StatusText(), name + " [100 x 50] (x1)");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], std::make_pair(1, v.StatusText())) << "status pane 1";

    std::vector<int> zooms;
    // Zoom doubles or halves between 1 and 8 and stays put at either end: the first step out
    // leaves 1, the fourth step in leaves 8, and the last step out leaves 1 again.
    for (int32_t command : {TwkImageViewer::kCmdZoomOut, TwkImageViewer::kCmdZoomIn, TwkImageViewer::kCmdZoomIn, TwkImageViewer::kCmdZoomIn,
                            TwkImageViewer::kCmdZoomIn, TwkImageViewer::kCmdZoomOut, TwkImageViewer::kCmdZoomOut, TwkImageViewer::kCmdZoomOut,
                            TwkImageViewer::kCmdZoomOut}) {
        bar->Action(command)->trigger();  // through the tool bar
        zooms.push_back(v.Zoom());
    }
    EXPECT_EQ(zooms, (std::vector<int>{1, 2, 4, 8, 8, 4, 2, 1, 1}));
    v.OnCommand(TwkImageViewer::kCmdZoomIn);
    EXPECT_EQ(v.StatusText(), name + " [100 x 50] (x2)");

    v.OnCommand(TwkImageViewer::kCmdFit);
    EXPECT_TRUE(bar->Action(TwkImageViewer::kCmdFit)->isChecked());
    EXPECT_FALSE(bar->Action(TwkImageViewer::kCmdOwnSize)->isChecked());
    // Emptied first, so that an image left from earlier cannot satisfy the checks below. The
    // viewer is in fit mode at zoom 2 at this point.
    QApplication::clipboard()->clear();
    bar->Action(TwkImageViewer::kCmdCopy)->trigger();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(100, 50)) << "own size, whatever the zoom or mode";
    EXPECT_EQ(QColor(copied.pixel(0, 0)), QColor(0, 0, 255));

    ASSERT_TRUE(v.LoadFile(path));
    EXPECT_EQ(v.Zoom(), 1) << "every load starts at zoom 1";
    EXPECT_EQ(v.DisplayMode(), TwkImageViewer::kFit) << "the mode stays";
}

// A refused load returns false and drops the picture but keeps the path and status of the last
// good one. Each of the three paths is refused for a different reason: too many pixels, no picture
// data, and no path at all.
TEST_F(TwkImageViewerTest, UndecodableAndOversizedFilesAreRefused)
{
    auto& v = Make();
    std::vector<std::u16string> logged;
    twk::SetLogSink([&](const std::u16string& text) { logged.push_back(text); });
    const std::u16string good = Picture("good.png", 10, 10);
    ASSERT_TRUE(v.LoadFile(good));
    const QString status = v.StatusText();

    // A PNG whose header declares 50000 x 50000 pixels.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG"));
    }
    for (int i = 0; i < 2; ++i) {
        // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte
        // type, so width is at offset 16 and height at 20. Both are big-endian: 0x0000C350 is
        // 50000.
        char* field = png.data() + 16 + 4 * i;
        field[0] = 0, field[1] = 0, field[2] = static_cast<char>(0xC3), field[3] = 0x50;  // 50000
    }
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored at offset 29, high byte first. Without the new value a decoder could refuse the file
    // as damaged before looking at its size.
    const uint32_t crc = Crc32(png.constData() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    const auto huge = WriteFile("huge.png", png.toStdString());
    const std::u16string hugePath = platform::Utf8ToUtf16(huge.string());
    // Reads the size from the header without decoding, so a refusal by the viewer can be put down
    // to the size and not to a malformed file.
    EXPECT_EQ(QImageReader(QString::fromStdString(huge.string())).size(), QSize(50000, 50000)) << "the header is well formed";

    for (const std::u16string& path : {hugePath, platform::Utf8ToUtf16(WriteFile("bad.png", "not a picture").string()), std::u16string()}) {
        EXPECT_FALSE(v.LoadFile(path));
        EXPECT_TRUE(v.Picture().isNull());
        EXPECT_EQ(v.Path(), good) << "the path stays";
        EXPECT_EQ(v.StatusText(), status) << "the status stays";
    }
    ASSERT_FALSE(logged.empty());
    // The oversized file is the first one refused, so the first logged text has to name its size.
    EXPECT_NE(logged.front().find(u"50000 x 50000"), std::u16string::npos);

    // The focused item's file, through the frame's message.
    auto* item = twk_test::TestItem::Make();
    libqz::qzValue value;
    value.SetWideString(good);
    item->Answer(u"Private.LocalName.Temp", S_OK, value);
    // The last refused load left no picture, so the 10 x 10 size below can come only from this
    // call.
    EXPECT_TRUE(v.OnFocusItemChanged(item));
    EXPECT_EQ(v.Picture().size(), QSize(10, 10));
    item->Release();
}

}  // namespace
