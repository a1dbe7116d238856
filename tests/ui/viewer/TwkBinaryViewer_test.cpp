/*
 * Drives the hex viewer through its public calls and through simulated mouse, key, wheel and tool
 * bar input, then checks rows, selections and matches against known bytes. Each test writes its
 * files into a temporary folder, builds the viewer with Make() and loads a file before it reads
 * any geometry or offset. Selections are byte ranges with an exclusive end, and a row stands for
 * 16 bytes, so offsets and row numbers differ by one hex digit. The large files are mostly sparse,
 * which lets tests reach offsets past 4 GiB without writing that much data.
 */
#include "ui/viewer/TwkBinaryViewer.h"

#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"
#include "core/items/test_item.h"
#include "ui/viewer/TwkToolBarView.h"
#include "ui/viewer/viewer_wheel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using twk::TwkBinaryViewer;
using Range = std::pair<uint64_t, uint64_t>;

// Makes a sparse file of the size and writes the bytes at the offset.
void MakeSparse(const std::filesystem::path& path, uint64_t size, uint64_t at = 0, const std::string& bytes = {})
{
    // O_TRUNC lets a test write the same path again with another size. ftruncate then extends the
    // empty file with a hole that reads as zeros, so only the bytes given are really written.
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    if (!bytes.empty()) ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

class TwkBinaryViewerTest : public twk_test::TempDirTest {
protected:
    void TearDown() override
    {
        // Deleting the splitter deletes the bar and the viewer, its children, while the theme
        // store they were built with still exists. Both raw pointers dangle from here on.
        splitter.reset();
        // A test's asker captures that test's local variables by reference, so it must not stay
        // installed after the test returns.
        platform::ui::SetTextAsker({});
        TempDirTest::TearDown();
    }
    // The viewer below its tool bar in a pane's splitter, as the frame hosts it.
    TwkBinaryViewer& Make(int width = 700, int height = 300)
    {
        splitter = std::make_unique<QSplitter>(Qt::Vertical);
        bar = new twk::TwkToolBarView;
        viewer = new TwkBinaryViewer(nullptr, &themes);
        splitter->addWidget(bar);
        splitter->addWidget(viewer);
        splitter->resize(width, height);
        viewer->SetupToolBar(*bar);
        splitter->show();
        // Showing only queues part of the layout work. Handling the events here gives the viewport
        // its real size before a test reads rows or cell positions.
        QApplication::processEvents();
        return *viewer;
    }
    std::u16string File(const std::string& name, const std::string& bytes)
    {
        return platform::Utf8ToUtf16(WriteFile(name, bytes).string());
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt's fifth argument is the set of buttons held after the event: none for a release, the
        // left one for a press and for the moves of a drag.
        QMouseEvent event(type, at, viewer->viewport()->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewer->viewport(), &event);
    }
    // The middle of row k (counted from the first shown) at x.
    QPoint RowPoint(int x, int k) const { return {x, viewer->DataTop() + k * viewer->LineHeight() + viewer->LineHeight() / 2}; }

    void SetUp() override
    {
        TempDirTest::SetUp();
        themes.SetEntry({u"window", 0x000000, 0xFFFFFF, 0, twk::TwkThemeEntry::Replace});
        themes.SetEntry({u"select.window", 0xFFFFFF, 0x00FF00, 0, twk::TwkThemeEntry::Replace});
    }

    // Declared before the splitter, so it is destroyed after it: the viewer holds the address of
    // this store.
    twk::TwkThemeServer themes{twk::TwkAppFolders{}};
    std::unique_ptr<QSplitter> splitter;
    // The splitter owns both widgets once they are added to it; these pointers only borrow them.
    twk::TwkToolBarView* bar = nullptr;
    TwkBinaryViewer* viewer = nullptr;
};

TEST_F(TwkBinaryViewerTest, SeventeenBytesAreTwoRowsAndTheMouseSelectsBytesOrRows)
{
    auto& v = Make();
    ASSERT_TRUE(v.LoadFile(File("a.bin", "0123456789abcdefZ")));
    EXPECT_FALSE(v.IsLarge());
    EXPECT_EQ(v.TotalLines(), 2u);
    EXPECT_EQ(v.OffsetDigits(), 8);
    EXPECT_EQ(v.HexStart(), 4 + 10 * v.CharWidth());
    EXPECT_EQ(v.verticalScrollBar()->maximum(), 0) << "both rows fit";

    // The second row holds one byte: its hex cell is painted, the next one is not.
    const QImage shown = v.Render();
    // Takes the background from a pixel near the bottom right corner, which two short rows leave
    // empty, and answers true at the first pixel of the cell that differs.
    const auto inked = [&](QRect cell) {
        const QRgb background = shown.pixel(shown.width() - 2, shown.height() - 2);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (shown.pixel(x, y) != background) return true;
        return false;
    };
    const int y1 = v.DataTop() + v.LineHeight();
    EXPECT_TRUE(inked(QRect(v.HexX(0), y1, 2 * v.CharWidth(), v.LineHeight())));
    EXPECT_FALSE(inked(QRect(v.HexX(1), y1, 2 * v.CharWidth(), v.LineHeight())));

    // The cases run in order on one viewer, so each press must also replace the selection left by
    // the case before. A click gives the empty range {3, 3}, not nullopt. Row selections cover
    // whole rows: row 1 gives {16, 32} although the file ends at 17.
    struct Case {
        const char* what;
        QPoint press, release;
        std::optional<Range> selection;
    } cases[] = {
        {"a click on a byte selects nothing", RowPoint(v.HexX(3) + 2, 0), RowPoint(v.HexX(3) + 2, 0), Range{3, 3}},
        {"byte 3 to byte 5: the end is exclusive", RowPoint(v.HexX(3) + 2, 0), RowPoint(v.HexX(5) + 2, 0), Range{3, 5}},
        {"backwards", RowPoint(v.HexX(5) + 2, 0), RowPoint(v.HexX(3) + 2, 0), Range{3, 5}},
        {"the offset column selects the row", RowPoint(5, 1), RowPoint(5, 1), Range{16, 32}},
        {"dragging there extends by rows", RowPoint(5, 0), RowPoint(5, 1), Range{0, 32}},
        {"dragging up keeps the anchor's row", RowPoint(5, 1), RowPoint(5, 0), Range{0, 32}},
    };
    for (const Case& c : cases) {
        Mouse(QEvent::MouseButtonPress, c.press);
        Mouse(QEvent::MouseMove, c.release);
        Mouse(QEvent::MouseButtonRelease, c.release);
        EXPECT_EQ(v.Selection(), c.selection) << c.what;
    }
}

TEST_F(TwkBinaryViewerTest, AddressAndPatternTexts)
{
    // Parsing stops at the first character that is no hex digit, so "FFx12" gives FF, and after
    // eight digits, so the 9 of "123456789" is dropped. Without a leading digit there is no value.
    struct Address {
        std::u16string text;
        std::optional<uint64_t> value;
    } addresses[] = {
        {u"1a2b", 0x1A2B},
        {u"zz", std::nullopt},
        {u"", std::nullopt},
        {u"123456789", 0x12345678},
        {u"FFx12", 0xFF},
    };
    for (const Address& a : addresses) EXPECT_EQ(TwkBinaryViewer::ParseAddress(a.text), a.value) << platform::Utf16ToUtf8(a.text);

    using Bytes = std::vector<uint8_t>;
    // Only two adjacent digits make a byte. In "4 D5A" the 4 is followed by a space and dropped,
    // D5 is a pair, and the last A has no partner. Eighty digits would be 40 bytes, but the
    // pattern is cut at 32.
    struct Pattern {
        std::u16string text;
        Bytes bytes;
    } patterns[] = {
        {u"4D 5A", {0x4D, 0x5A}},
        {u"4D5a", {0x4D, 0x5A}},
        {u"4 D5A", {0xD5}},
        {u"4", {}},
        {u"zz", {}},
        {std::u16string(80, u'1'), Bytes(32, 0x11)},
    };
    for (const Pattern& p : patterns) EXPECT_EQ(TwkBinaryViewer::ParsePattern(p.text), p.bytes) << platform::Utf16ToUtf8(p.text);
}

TEST_F(TwkBinaryViewerTest, GoToAddressAndSearchThroughTheToolBarAndDialog)
{
    auto& v = Make();
    std::string bytes(0x4000, '\0');
    bytes.replace(0x1A20 + 5, 2, "MZ");
    bytes.replace(0x3000, 2, "MZ");
    ASSERT_TRUE(v.LoadFile(File("b.bin", bytes)));

    std::vector<QString> answers;
    // Hands out the queued answers one by one, and nullopt once they are used up.
    platform::ui::SetTextAsker([&](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> {
        if (answers.empty()) return std::nullopt;
        const QString a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    answers = {QStringLiteral("1a2b")};
    // Address 0x1A2B lies in row 0x1A2B / 16 = 0x1A2, which becomes the first row shown.
    v.OnCommand(TwkBinaryViewer::kCmdGoToAddress);
    EXPECT_EQ(v.FirstLine(), 0x1A2u);
    answers = {QStringLiteral("zz")};
    v.OnCommand(TwkBinaryViewer::kCmdGoToAddress);
    EXPECT_EQ(v.FirstLine(), 0x1A2u) << "no digits: nothing happens";

    // The tool bar's search button reaches the viewer below it.
    answers = {QStringLiteral("4D 5A")};
    bar->Action(TwkBinaryViewer::kCmdSearch)->trigger();
    EXPECT_EQ(v.Selection(), (Range{0x1A25, 0x1A27}));
    // The queue is empty by now, so the next search has to use the pattern remembered from the
    // first one.
    bar->Action(TwkBinaryViewer::kCmdSearchNext)->trigger();
    EXPECT_EQ(v.Selection(), (Range{0x3000, 0x3002}));
    const uint64_t first = v.FirstLine();
    EXPECT_TRUE(0x300u >= first && 0x300u < first + static_cast<uint64_t>(v.VisibleLines())) << "the match is shown";
    // There is no third match and the search does not wrap round. The selection is cleared, while
    // LastMatch() keeps 0x3002, the end of the match at 0x3000 and not its start.
    EXPECT_FALSE(v.SearchNext());
    EXPECT_EQ(v.Selection(), std::nullopt);
    EXPECT_EQ(v.LastMatch(), std::optional<uint64_t>(0x3002)) << "the last match stays";
}

TEST_F(TwkBinaryViewerTest, SmallAndLargeModesAndAMatchAcrossAWindowBoundary)
{
    auto& v = Make();
    const auto at32 = dir() / "32.bin";
    // The limit is inclusive: a file of exactly this size is still small, and one more byte makes
    // it large.
    MakeSparse(at32, TwkBinaryViewer::kWholeMapBytes);
    ASSERT_TRUE(v.LoadFile(platform::Utf8ToUtf16(at32.string())));
    EXPECT_FALSE(v.IsLarge());
    MakeSparse(at32, TwkBinaryViewer::kWholeMapBytes + 1);
    ASSERT_TRUE(v.LoadFile(platform::Utf8ToUtf16(at32.string())));
    EXPECT_TRUE(v.IsLarge());

    // 40 MiB with the pattern across the boundary of two 64 KiB windows far into the file.
    const uint64_t boundary = 37 * TwkBinaryViewer::kGranularity * 16;
    const auto big = dir() / "40.bin";
    // Six bytes starting three before the boundary put DE AD BE in one window and EF 01 02 in the
    // next, so a search that looks at each window alone would miss them.
    MakeSparse(big, 40ull << 20, boundary - 3, "\xDE\xAD\xBE\xEF\x01\x02");
    ASSERT_TRUE(v.LoadFile(platform::Utf8ToUtf16(big.string())));
    ASSERT_TRUE(v.Search(u"DEADBEEF0102"));
    EXPECT_EQ(v.Selection(), (Range{boundary - 3, boundary + 3}));
    EXPECT_FALSE(v.SearchNext());
    // E and A do stand side by side in DE AD, but in two different bytes; a match has to start on
    // a whole byte.
    EXPECT_FALSE(v.Search(u"D EA D")) << "read as the byte EA, which the file lacks";
    EXPECT_FALSE(v.Selection());
    // The rows around the match paint from their window.
    ASSERT_TRUE(v.Search(u"DEAD"));
    EXPECT_FALSE(v.Render().isNull());
}

TEST_F(TwkBinaryViewerTest, FilesPastFourGigabytesKeepTheirSizeAndScrollToTheEnd)
{
    auto& v = Make();
    const auto huge = dir() / "5g.bin";
    // The ull suffix matters, as 5 << 30 does not fit in an int. The last offset is 0x13FFFFFFF,
    // which needs nine digits.
    const uint64_t size = 5ull << 30;
    MakeSparse(huge, size, size - 2, "\x4D\x5A");
    ASSERT_TRUE(v.LoadFile(platform::Utf8ToUtf16(huge.string())));
    EXPECT_EQ(v.FileSize(), size);
    EXPECT_EQ(v.OffsetDigits(), 9);
    v.setFocus();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&v, &end);
    EXPECT_EQ(v.FirstLine() + static_cast<uint64_t>(v.VisibleLines()), v.TotalLines() + 1) << "the last row is shown";
    EXPECT_FALSE(v.Render().isNull());
    // The largest address eight digits can give; its row is 0xFFFFFFFF / 16 = 0xFFFFFFF.
    v.GoToAddress(0xFFFFFFFF);
    EXPECT_EQ(v.FirstLine(), 0xFFFFFFFu);
}

TEST_F(TwkBinaryViewerTest, AFileTruncatedWhileShownPaintsAndSearchesWithoutCrashing)
{
    auto& v = Make();
    for (const uint64_t size : {uint64_t{1} << 20, uint64_t{40} << 20}) {
        const auto path = dir() / "shrinks.bin";
        std::string content(static_cast<size_t>(size), 'a');
        ASSERT_TRUE(v.LoadFile(File("shrinks.bin", content)));
        // Moves the view into the part about to be cut off, so that the next paint has to deal
        // with rows whose bytes are gone. Reading a mapped page beyond the new end of its file
        // would raise SIGBUS.
        v.GoToAddress(size / 2);
        ASSERT_EQ(::truncate(path.c_str(), 100), 0);
        EXPECT_FALSE(v.Render().isNull());
        EXPECT_FALSE(v.Search(u"62")) << size;  // no 'b' anywhere, even in the lost part
        v.GoToAddress(0);
        EXPECT_FALSE(v.Render().isNull());
    }
}

TEST_F(TwkBinaryViewerTest, FocusedItemMessageAndFailures)
{
    auto& v = Make();
    auto* item = twk_test::TestItem::Make();
    libqz::qzValue path;
    path.SetWideString(File("c.bin", "xyz"));
    item->Answer(u"Private.LocalName.Temp", S_OK, path);
    EXPECT_TRUE(v.OnFocusItemChanged(item));
    EXPECT_EQ(v.FileSize(), 3u);
    // The cast is needed because the literal has its top bit set, which makes it a failure code
    // and too large for a signed 32-bit value.
    item->Answer(u"Private.LocalName.Temp", static_cast<HRESULT>(0x80001001));
    EXPECT_FALSE(v.OnFocusItemChanged(item));
    EXPECT_EQ(v.FileSize(), 3u) << "a failed query keeps the file";
    item->Release();

    EXPECT_TRUE(v.LoadFile(File("empty.bin", ""))) << "an empty file loads and shows nothing";
    EXPECT_EQ(v.TotalLines(), 0u);
    // Unlike a failed query, a failed load drops the file shown before, and searching or painting
    // without a file must still work.
    EXPECT_FALSE(v.LoadFile(platform::Utf8ToUtf16((dir() / "missing.bin").string())));
    EXPECT_FALSE(v.HasFile());
    EXPECT_FALSE(v.Search(u"00"));
    EXPECT_FALSE(v.Render().isNull());
}

}  // namespace

TEST_F(TwkBinaryViewerTest, APlainWheelScrollsAndCtrlOrShiftWithItIsLeftToTheWindowsAround)
{
    auto& v = Make();
    // 200 rows are far more than a pane 300 pixels high can show, so the wheel has room to scroll.
    ASSERT_TRUE(v.LoadFile(File("rows.bin", std::string(16 * 200, 'r'))));
    twk_test::ExpectPlainWheelScrollsAndCtrlOrShiftWheelPassesOn(v);
}
