// Row drawing of the details view, painted into images: the colour precedence of a row, the sort
// column, the row frame, the waiting sign, tag chips and the drive capacity bar; the drive-space
// cache that keeps painting from waiting on a file system.

#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_util.h"
#include "core/base/TwkAppFolders.h"
#include "libqz/qzFile.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/view/TwkDetailDraw.h"
#include "ui/view/TwkDriveSpaceCache.h"

using namespace std::chrono_literals;
using twk::TwkDetailDrawColumn;
using twk::TwkDetailRowItem;
using twk::TwkDetailRowPainter;
using twk::TwkDetailRowState;

namespace {

// Renders single rows of the details view into off-screen images and reads pixels back to learn
// which theme colour won. The fixture loads theme entries whose backgrounds all differ and points
// the painter at that theme; the drawing tests then vary the row state, the theme or the item and
// paint again. Chip and bar layout functions are called directly with made-up text sizes, so their
// results can be checked as exact rectangles. The drive-space cache is exercised apart from the
// painter, with a question function that can be made to hang.
constexpr COLORREF Rgb(int r, int g, int b) { return twk::util::MakeColor(r, g, b); }

// These colours are pairwise different, and none is the black that PaintRow fills with, so one
// sampled pixel is enough to name the entry that painted it. A new colour has to keep that
// property.
constexpr COLORREF kPlain = Rgb(250, 250, 250);
constexpr COLORREF kSelect = Rgb(20, 40, 200);
constexpr COLORREF kTargetWindow = Rgb(200, 20, 20);
constexpr COLORREF kTargetItem = Rgb(20, 200, 20);
constexpr COLORREF kItem2 = Rgb(230, 230, 180);
constexpr COLORREF kFocus = Rgb(120, 0, 120);
constexpr COLORREF kActive = Rgb(0, 130, 130);
constexpr COLORREF kBarBack = Rgb(255, 255, 255);
constexpr COLORREF kBarFore = Rgb(0, 0, 255);
constexpr COLORREF kTagBack = Rgb(255, 200, 0);

class DetailDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Entry(u"item.view", Rgb(0, 0, 0), kPlain);
        Entry(u"select.item.view", Rgb(255, 255, 255), kSelect);
        Entry(u"target.window.view", Rgb(0, 0, 0), kTargetWindow);
        Entry(u"target.item.view", Rgb(0, 0, 0), kTargetItem);
        Entry(u"item2.view", Rgb(0, 0, 0), kItem2);
        Entry(u"focus.item.view", Rgb(0, 0, 0), kFocus);
        Entry(u"active.view", Rgb(0, 0, 0), kActive);
        Entry(u"bar.size.view.detail", kBarFore, kBarBack);
        Entry(u"tag.item.view", Rgb(0, 0, 0), kTagBack);
        // The painter holds a plain pointer, so a test can swap in another theme, as the palette
        // test does. Whatever it points to must live until the last paint.
        painter.themes = &themes;
    }
    // Can also be called in the middle of a test: the next PaintRow already sees the new entry,
    // which the row frame test relies on.
    void Entry(const std::u16string& name, COLORREF fore, COLORREF back)
    {
        twk::TwkThemeEntry entry;
        entry.name = name;
        entry.fore = fore;
        entry.back = back;
        themes.SetEntry(entry);
    }
    // Paints one row of two empty columns (the second one sorting when asked) into a fresh image.
    QImage PaintRow(const TwkDetailRowState& state, bool sortSecond = false, TwkDetailRowItem item = {})
    {
        QImage image(300, 24, QImage::Format_RGB32);
        // A pixel the painter leaves out stays black and so fails the comparison with an expected
        // background.
        image.fill(Qt::black);
        QPainter p(&image);
        // The columns meet at x = 150, so x = 75 and x = 225, which the tests sample, are the
        // middles of the two cells.
        std::vector<TwkDetailDrawColumn> columns = {{u"File.Name", 0, 0, 150, false},
                                                    {u"File.Size", 1, 150, 150, sortSecond}};
        // There must be one text per column. Empty texts keep glyphs away from the sampled cell
        // middles.
        if (item.texts.empty()) item.texts = {u"", u""};
        painter.Draw(p, QRect(0, 0, 300, 24), columns, state, item);
        return image;
    }
    static COLORREF At(const QImage& image, int x, int y)
    {
        const QColor c = image.pixelColor(x, y);
        return Rgb(c.red(), c.green(), c.blue());
    }
    // Counts exact matches, so pixels blended at the edge of a glyph or shape drop out. Callers
    // therefore compare with zero or with a generous lower bound, not with an exact area.
    static int Count(const QImage& image, const QRect& area, COLORREF color)
    {
        int n = 0;
        for (int y = area.y(); y < area.y() + area.height(); ++y)
            for (int x = area.x(); x < area.x() + area.width(); ++x) n += At(image, x, y) == color;
        return n;
    }

    twk::TwkAppFolders folders;
    // Built from folders, so folders has to stay declared before it: members are initialised in
    // the order of their declaration.
    twk::TwkThemeServer themes{folders};
    TwkDetailRowPainter painter;
};

TEST_F(DetailDrawTest, RowColoursFollowTheirPrecedence)
{
    struct Case {
        const char* what;
        TwkDetailRowState state;
        COLORREF expected;
    };
    // The flags are positional: row, selected, focused, drop highlight, program focus, drop on
    // folder, drop index.
    auto st = [](int row, bool sel, bool focus, bool drop, bool app, bool onFolder, bool dropIndex) {
        TwkDetailRowState s;
        s.row = row;
        s.selected = sel;
        s.focused = focus;
        s.dropHighlighted = drop;
        s.appHasFocus = app;
        s.dropOnFolder = onFolder;
        s.isDropIndex = dropIndex;
        return s;
    };
    // Several cases set two competing conditions to fix which one wins. Row 1 with the folder as
    // target expects kTargetWindow and not the alternating kItem2, and row 3 selected without
    // program focus falls back to kItem2, as if it were not selected.
    const Case cases[] = {
        {"plain row 0", st(0, false, false, false, true, false, false), kPlain},
        {"row 1 alternates", st(1, false, false, false, true, false, false), kItem2},
        {"selected with program focus", st(1, true, false, false, true, false, false), kSelect},
        {"selected without program focus is plain", st(0, true, false, false, false, false, false), kPlain},
        {"selected odd row without program focus alternates", st(3, true, false, false, false, false, false), kItem2},
        {"drop highlight looks selected without focus", st(0, false, false, true, false, false, false), kSelect},
        {"folder is the drop target", st(1, false, false, false, true, true, false), kTargetWindow},
        {"selection beats the folder target", st(0, true, false, false, true, true, false), kSelect},
        {"row is the drop index", st(1, false, false, false, true, false, true), kTargetItem},
        {"focus overlay on top of the selection", st(0, true, true, false, true, false, false), kFocus},
        {"focus without program focus adds nothing", st(0, false, true, false, false, false, false), kPlain},
    };
    for (const Case& c : cases) {
        const QImage image = PaintRow(c.state);
        EXPECT_EQ(At(image, 75, 12), c.expected) << c.what;
        // The second cell is sampled too, because the background has to span the row and not just
        // its first column.
        EXPECT_EQ(At(image, 225, 12), c.expected) << c.what;
    }
}

// The shipped theme names none of the row states: each is still shown, in the palette's highlight.
TEST_F(DetailDrawTest, StatesWithoutThemeEntriesShowInThePalettesHighlight)
{
    // Holds nothing but "item.view", so each state colour expected below has to come from the
    // palette.
    twk::TwkThemeServer bare{folders};
    twk::TwkThemeEntry entry;
    entry.name = u"item.view";
    entry.back = kPlain;
    bare.SetEntry(entry);
    painter.themes = &bare;
    const QColor highlight(10, 100, 200);
    painter.palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
    painter.palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    const COLORREF hl = Rgb(10, 100, 200);
    // A factor of 170 divides the brightness by 1.7, taking the blue of 200 to about 118. Asking
    // Qt for the expected value avoids repeating its rounding here.
    const QColor dark = highlight.darker(170);
    const COLORREF darker = Rgb(dark.red(), dark.green(), dark.blue());

    struct Case {
        const char* what;
        bool selected, focused, dropHighlighted, appHasFocus, dropOnFolder, isDropIndex;
        COLORREF inside, edge;  // a cell's middle and the row's first pixel
    };
    // Where inside and edge are equal, no frame is expected. The two drop cases stay
    // distinguishable: the drop row blends with 40 and has a frame, while the folder target blends
    // with 20 and has none.
    const Case cases[] = {
        {"plain", false, false, false, true, false, false, kPlain, kPlain},
        {"selected", true, false, false, true, false, false, hl, hl},
        {"selected without program focus", true, false, false, false, false, false, kPlain, kPlain},
        {"drop highlight", false, false, true, false, false, false, hl, hl},
        {"drop row: tinted and framed", false, false, false, true, false, true, libqz::qzBlendColor(hl, 40, kPlain), hl},
        {"folder is the target: tinted", false, false, false, true, true, false, libqz::qzBlendColor(hl, 20, kPlain),
         libqz::qzBlendColor(hl, 20, kPlain)},
        {"focus: framed", false, true, false, true, false, false, kPlain, hl},
        {"focus on a selected row: darker frame", true, true, false, true, false, false, hl, darker},
        {"focus without program focus", false, true, false, false, false, false, kPlain, kPlain},
    };
    for (const Case& c : cases) {
        TwkDetailRowState state;
        state.row = 1;  // an odd row: no alternating entry either
        state.selected = c.selected;
        state.focused = c.focused;
        state.dropHighlighted = c.dropHighlighted;
        state.appHasFocus = c.appHasFocus;
        state.dropOnFolder = c.dropOnFolder;
        state.isDropIndex = c.isDropIndex;
        const QImage image = PaintRow(state);
        EXPECT_EQ(At(image, 75, 12), c.inside) << c.what;
        EXPECT_EQ(At(image, 225, 12), c.inside) << c.what;
        // The first and the last pixel are opposite corners of the 300 by 24 row, so a frame must
        // reach both ends.
        EXPECT_EQ(At(image, 0, 0), c.edge) << c.what;
        EXPECT_EQ(At(image, 299, 23), c.edge) << c.what;
    }

    // A theme that names a state keeps its own colours for it.
    entry.name = u"select";
    entry.back = kSelect;
    // The entry is called just "select", while the fixture's theme uses "select.item.view". The
    // expectation below holds only if the shorter name is found for a row as well.
    bare.SetEntry(entry);
    TwkDetailRowState selected;
    // Both flags are needed: without program focus a selected row is painted like a plain one.
    selected.selected = selected.appHasFocus = true;
    EXPECT_EQ(At(PaintRow(selected), 75, 12), kSelect);
}

// The sort colour belongs to one cell, so the first column must keep the row's own background. A
// shown selection covers the sort column as well.
TEST_F(DetailDrawTest, SortColumnIsActiveOnlyInRowsNotShownSelected)
{
    TwkDetailRowState plain;
    QImage image = PaintRow(plain, true);
    EXPECT_EQ(At(image, 75, 12), kPlain);
    EXPECT_EQ(At(image, 225, 12), kActive);

    TwkDetailRowState selected;
    selected.selected = selected.appHasFocus = true;
    image = PaintRow(selected, true);
    EXPECT_EQ(At(image, 225, 12), kSelect);
}

TEST_F(DetailDrawTest, RowFrameOnlyWhenTheFrameColourDiffers)
{
    TwkDetailRowState plain;
    EXPECT_EQ(At(PaintRow(plain), 0, 0), kPlain);
    // The frame takes its colour from the entry's back value; fore is left at 0 here and must not
    // show up.
    Entry(u"frame.item.view", 0, Rgb(255, 0, 0));
    const QImage image = PaintRow(plain);
    EXPECT_EQ(At(image, 0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(At(image, 299, 23), Rgb(255, 0, 0));
    EXPECT_EQ(At(image, 75, 12), kPlain);
}

TEST_F(DetailDrawTest, PendingCellShowsTheWaitingSignAndNoText)
{
    TwkDetailRowItem item;
    item.texts = {u"name", twk::kPendingSign};
    const QImage image = PaintRow({}, false, item);
    // The sign starts 4 pixels into the cell, at x = 154, and must end before x = 174. The counts
    // below cover the strips on both sides of that range and the neighbouring cell.
    const int inSizeCell = Count(image, QRect(150, 0, 150, 24), twk::kWaitingSignColor);
    EXPECT_GT(inSizeCell, 30);
    // 4 pixels from the cell's left, vertically centred.
    EXPECT_EQ(Count(image, QRect(150, 0, 4, 24), twk::kWaitingSignColor), 0);
    EXPECT_EQ(Count(image, QRect(174, 0, 126, 24), twk::kWaitingSignColor), 0);
    EXPECT_EQ(Count(image, QRect(0, 0, 150, 24), twk::kWaitingSignColor), 0);
}

TEST(DetailTagChips, LayoutEndsInAnEllipsisChipWhenTagsDoNotFit)
{
    // 10 pixels a character, 12 high: a chip is 10n + 6 wide, 18 high.
    const twk::TwkTextExtent extent = [](const std::u16string& text) { return QSize(10 * int(text.size()), 12); };
    auto layout = [&](int width, const std::u16string& tags) {
        std::vector<std::u16string> texts;
        for (const twk::TwkTagChip& chip : twk::LayoutTagChips(QRect(100, 0, width, 24), tags, extent)) texts.push_back(chip.text);
        return texts;
    };
    using V = std::vector<std::u16string>;
    // The doubled space must not produce an empty chip. The last chip ends at 194, well before the
    // right edge at 300.
    EXPECT_EQ(layout(200, u"ab cd  ef"), (V{u"ab", u"cd", u"ef"}));
    // ab [100,126) cd [134,160) ef [168,194): ef would end past 190; the ellipsis fits at ef's place.
    EXPECT_EQ(layout(90, u"ab cd ef"), (V{u"ab", u"cd", u"\u2026"}));
    // Not even the ellipsis fits after cd (ends at 160 + 8 + 16 > 175): cd gives way to it.
    EXPECT_EQ(layout(75, u"ab cd ef"), (V{u"ab", u"\u2026"}));
    // Twelve characters need 126 pixels, more than the 60 available, so the ellipsis stands alone.
    EXPECT_EQ(layout(60, u"averylongtag"), (V{u"\u2026"}));
    // Even the ellipsis needs 16 pixels, so a width of 10 yields no chip at all.
    EXPECT_EQ(layout(10, u"ab"), V{});
    EXPECT_EQ(layout(60, u""), V{});

    // A row that does not start at y = 0 shows that its top is included: 10 + (30 - 18) / 2 = 16.
    const auto chips = twk::LayoutTagChips(QRect(100, 10, 200, 30), u"ab cd", extent);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].box, QRect(100, 16, 26, 18));  // centred in the row
    EXPECT_EQ(chips[1].box.x(), 134);                 // 8 pixels after the previous box
}

TEST_F(DetailDrawTest, TagCellDrawsChipsInTheTagColours)
{
    TwkDetailRowItem item;
    item.texts = {u"", u"alpha beta"};
    QImage image(300, 24, QImage::Format_RGB32);
    QPainter p(&image);
    // Painted directly because PaintRow has fixed columns, and the chips depend on the column
    // being "File.Tag".
    painter.Draw(p, QRect(0, 0, 300, 24), {{u"File.Name", 0, 0, 100, false}, {u"File.Tag", 0, 100, 200, false}}, {}, item);
    p.end();
    EXPECT_GT(Count(image, QRect(100, 0, 200, 24), kTagBack), 20);
    EXPECT_EQ(Count(image, QRect(0, 0, 100, 24), kTagBack), 0);
}

TEST(DetailCapacityBar, UsedPartIsAFractionOfTheBar)
{
    const QRect cell(10, 0, 106, 30);
    // The arguments after the cell are the text height, the total and the free space. The text box
    // is the cell less 2 pixels left and right and 1 above and below; the bar starts at y = 21 and
    // ends at 25, inside the 30-pixel cell.
    auto bar = twk::LayoutCapacityBar(cell, 12, 1000, 1000);
    EXPECT_EQ(bar.text, QRect(12, 1, 102, 28));
    EXPECT_EQ(bar.bar, QRect(12, 1 + 12 + 2 + (30 - 12 - 6) / 2, 102, 4));
    EXPECT_EQ(bar.usedWidth, 0);                                           // free equals total: empty
    // 750 of 1000 are used: 102 * 750 / 1000 = 76.5, cut to 76.
    EXPECT_EQ(twk::LayoutCapacityBar(cell, 12, 1000, 250).usedWidth, 76);  // not all or nothing
    EXPECT_EQ(twk::LayoutCapacityBar(cell, 12, 1000, 0).usedWidth, 102);
    // A total of zero must give an empty bar and not a division by zero.
    EXPECT_EQ(twk::LayoutCapacityBar(cell, 12, 0, 0).usedWidth, 0);
    // More free than total space would make the used part negative, or huge in unsigned
    // arithmetic; the bar has to stay empty.
    EXPECT_EQ(twk::LayoutCapacityBar(cell, 12, 100, 200).usedWidth, 0);
    EXPECT_EQ(twk::CapacityText(2048, 1024), u"1.00 KB / 2.00 KB");
}

TEST_F(DetailDrawTest, DriveRowDrawsTheBarOrFallsBackToText)
{
    TwkDetailRowItem item;
    item.texts = {u"", u"x"};
    item.isDrive = true;
    item.parseName = u"/mnt/data";
    std::vector<std::u16string> asked;
    bool answer = true;
    // Captures locals by reference while the painter belongs to the fixture, so nothing may paint
    // a drive row after this body has returned.
    painter.driveSpace = [&](const std::u16string& path, uint64_t& total, uint64_t& free) {
        asked.push_back(path);
        total = 1000;
        free = 500;
        return answer;
    };
    QImage image = PaintRow({}, false, item);
    EXPECT_EQ(asked, std::vector<std::u16string>{u"/mnt/data"});
    // The used half is 73 pixels wide and 4 high, about 292 pixels, so the bound of 100 leaves
    // room for rounding.
    const int used = Count(image, QRect(150, 0, 150, 24), kBarFore);
    EXPECT_GT(used, 100);  // half of a 146-pixel bar, 4 high, plus the text
    EXPECT_GT(Count(image, QRect(150, 0, 150, 24), kBarBack), 100);

    answer = false;  // an inaccessible drive: the plain size text
    image = PaintRow({}, false, item);
    // The bar's white differs from the plain row's 250 grey, so a count of zero proves that no bar
    // was drawn.
    EXPECT_EQ(Count(image, QRect(150, 0, 150, 24), kBarBack), 0);

    asked.clear();
    answer = true;
    item.parseName = u"a:\\";
    image = PaintRow({}, false, item);
    EXPECT_TRUE(asked.empty());  // floppy drives are never asked
    EXPECT_TRUE(TwkDetailRowPainter::IsFloppy(u"A:\\"));
    // The drive letter counts only at the start of the path; "A:" further on does not make a
    // floppy.
    EXPECT_FALSE(TwkDetailRowPainter::IsFloppy(u"/media/A:"));
}

TEST(DriveSpaceCache, AnswersFromWorkersAndGivesUpOnAHungDrive)
{
    // Shared with the workers: the one given up on may still run after the test has ended.
    struct Asked {
        std::atomic<bool> release{false};
        std::atomic<int> calls{0};
    };
    const auto asked = std::make_shared<Asked>();
    twk::TwkDriveSpaceCache cache(
        [asked](const std::u16string& path, uint64_t& total, uint64_t& free) {
            // Counted before the wait, so a question that hangs is included in the total.
            ++asked->calls;
            if (path == u"/hung")
                while (!asked->release) std::this_thread::sleep_for(5ms);
            // The numbers are written for "/gone" too; the returned false is what must turn that
            // path into Failed.
            total = 100;
            free = 40;
            return path != u"/gone";
        },
        200ms, 1h);
    uint64_t total = 0, free = 0;
    using State = twk::TwkDriveSpaceCache::State;
    EXPECT_EQ(cache.Lookup(u"/ok", total, free), State::Pending);
    // Lookup doubles as the poll: it is called again until the worker's answer has arrived.
    EXPECT_TRUE(twk_test::PumpUntil([&] { return cache.Lookup(u"/ok", total, free) == State::Known; }, 10s));
    EXPECT_EQ(total, 100u);
    EXPECT_EQ(free, 40u);
    cache.Lookup(u"/gone", total, free);
    EXPECT_TRUE(twk_test::PumpUntil([&] { return cache.Lookup(u"/gone", total, free) == State::Failed; }, 10s));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cache.Lookup(u"/hung", total, free), State::Pending);
    // The worker for "/hung" cannot return before release is set, so Failed here can only mean
    // that the cache stopped waiting.
    EXPECT_TRUE(twk_test::PumpUntil([&] { return cache.Lookup(u"/hung", total, free) == State::Failed; }, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);
    // The polling above calls Lookup many times, yet "/ok", "/gone" and "/hung" may each be asked
    // just once.
    EXPECT_EQ(asked->calls.load(), 3);  // one question per path, also while one hangs
    // Lets the waiting worker leave its loop, which it would otherwise keep running after the
    // test.
    asked->release = true;
}

}  // namespace
