#include "ui/viewer/TwkTextViewer.h"

#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/test_item.h"
#include "core/sys/TwkSys.h"
#include "ui/base/TwkMenuBuilder.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/view/TwkXCmdBarHost.h"
#include "ui/view/fake_cmd_bars.h"
#include "ui/viewer/viewer_wheel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using twk::TwkTextViewer;
using Pos = TwkTextViewer::Position;

// ---- rows

using Rows = std::vector<std::pair<size_t, size_t>>;

// Returns just the rows; the widest row that WrapLine() also reports is dropped.
Rows Wrap(std::u16string_view line, int64_t wrap, int tab = 4)
{
    Rows rows;
    int64_t widest = 0;
    twk::WrapLine(line, wrap, tab, rows, widest);
    return rows;
}

// Wrapping counts columns while rows are stored in UTF-16 units, and the cases are chosen where
// the two part. In "abcd漢x" at wrap 5 the wide character would need columns 4 and 5, so it moves
// down and the second row is 2 units but 3 columns. In "abc\tde" the tab runs from column 3 to 4,
// which leaves room for "d" on the first row.
TEST(TwkTextLayoutTest, RowsAndColumns)
{
    struct Case {
        const char* what;
        std::u16string line;
        int64_t wrap;
        Rows rows;
    } cases[] = {
        {"an empty line is one empty row", u"", 10, {{0, 0}}},
        {"wrap at 10", u"abcdefghijkl", 10, {{0, 10}, {10, 2}}},
        {"one Japanese character a row at wrap 1", u"日本語", 1, {{0, 1}, {1, 1}, {2, 1}}},
        {"a two-column character at the boundary moves to the next row", u"abcd漢x", 5, {{0, 4}, {4, 2}}},
        {"a surrogate pair is one two-column character, never cut", u"a😀b", 2, {{0, 1}, {1, 2}, {3, 1}}},
        {"a pair alone wider than the wrap keeps its row", u"😀😀", 1, {{0, 2}, {2, 2}}},
        {"a tab stays on the row it starts on", u"abcd\tx", 5, {{0, 5}, {5, 1}}},
        {"a tab that fits", u"abc\tde", 5, {{0, 5}, {5, 1}}},
        {"no wrap", u"abcdefghijkl", twk::TwkTextLayout::kNoWrap, {{0, 12}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Wrap(c.line, c.wrap), c.rows) << c.what;

    // Tab stops lie at multiples of 4: from column 3 a tab is one column wide, and from column 4
    // it is four.
    EXPECT_EQ(twk::CountColumns(u"abc\t", 4, 4), 4) << "a tab at column 3";
    EXPECT_EQ(twk::CountColumns(u"abcd\t", 5, 4), 8) << "a tab at column 4";
    // One column for the letter and two each for the pair and the kanji, though the pair is two
    // units and the kanji one.
    EXPECT_EQ(twk::CountColumns(u"a😀漢", 4, 4), 5);
    EXPECT_EQ(twk::IndexAtColumn(u"a漢b", 2, 4), 1u) << "the second column of a wide character";
    EXPECT_EQ(twk::IndexAtColumn(u"a漢b", 3, 4), 2u);
    // A column past the end gives the length of the line.
    EXPECT_EQ(twk::IndexAtColumn(u"a漢b", 9, 4), 3u);
}

// ---- the viewer in a plain host window

using twk_test::FakeCmdBars;

// Builds a minimal grammar file. The types and patterns go in as they are, so the caller passes
// finished XML elements.
std::string PList(const std::string& name, const std::string& types, const std::string& patterns = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>name</key><string>" +
           name + "</string><key>fileTypes</key><array>" + types +
           "</array>"
           "<key>patterns</key><array>" +
           patterns + "</array></dict></plist>\n";
}

// Holds one viewer at a time, along with what it points to: the languages, the themes and the fake
// command bars. Those are declared before the viewer and so outlive it.
class TwkTextViewerTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        themes = std::make_unique<twk::TwkThemeServer>(twk::TwkAppFolders{});
        themes->SetEntry({u"window", 0x000000, 0xFFFFFF, 0, twk::TwkThemeEntry::Replace});
        // Pure green marks the selection, so a test can find selected cells by pixel colour.
        themes->SetEntry({u"select.window", 0xFFFFFF, 0x00FF00, 0, twk::TwkThemeEntry::Replace});
    }
    void TearDown() override
    {
        // The viewer is a child of the host. If the host went first it would delete the viewer,
        // and the unique_ptr would then delete it again.
        viewer.reset();
        host.reset();
        // The prompt hook is global and its function captures this fixture, so it must not stay
        // behind for the next test.
        platform::ui::SetTextAsker({});
        platform::ui::SetMenuRunner({});
        TempDirTest::TearDown();
    }
    // May be called more than once in a test; each call destroys the earlier viewer, so references
    // from before are no longer valid.
    TwkTextViewer& Make(int width = 400, int height = 300)
    {
        viewer.reset();  // before its parent, which would delete it too
        host = std::make_unique<QWidget>();
        host->resize(width, height);
        viewer = std::make_unique<TwkTextViewer>(host.get(), &langs, themes.get());
        viewer->setGeometry(0, 0, width, height);
        viewer->SetCmdBarHost(&bars);
        host->show();
        QApplication::processEvents();
        return *viewer;
    }
    std::u16string File(const std::string& name, const std::string& bytes)
    {
        return platform::Utf8ToUtf16(WriteFile(name, bytes).string());
    }
    // Reads the grammar files in the folder at this moment, so they have to be written first.
    void LoadLanguages() { langs.LoadSyntaxes(platform::Utf8ToUtf16((dir() / "syntaxes").string())); }
    // Answers every text prompt with the same string until it is replaced, and records the titles
    // so a test can tell which prompt was shown.
    void AnswerText(const QString& answer)
    {
        platform::ui::SetTextAsker([answer, this](QWidget*, const QString& title, const QString&, const QString&) {
            askedTitles.push_back(title);
            return std::optional<QString>(answer);
        });
    }

    twk::TwkTextViewerLangList langs;
    std::unique_ptr<twk::TwkThemeServer> themes;
    FakeCmdBars bars;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TwkTextViewer> viewer;
    std::vector<QString> askedTitles;
};

// An encoding chosen by command holds for the file being shown: the next focused file is detected
// afresh, even when it is the same path. Choosing the code already in use must not reload, which
// the unchanged document pointer shows.
TEST_F(TwkTextViewerTest, EncodingCommandsReloadAndTheNextFileDetectsAgain)
{
    auto& v = Make();
    const std::u16string path = File("bom.txt",
                                     "\xEF\xBB\xBF"
                                     "テキスト\n");
    ASSERT_TRUE(v.OpenFocusedPath(path));
    EXPECT_EQ(v.EncodingCode(), 6);
    EXPECT_EQ(v.RowText(0), u"テキスト");

    v.OnCommand(TwkTextViewer::kCmdEncodingSjis);
    EXPECT_EQ(v.EncodingCode(), 2);
    EXPECT_NE(v.RowText(0), u"テキスト");
    const auto* doc = v.Document();
    v.OnCommand(TwkTextViewer::kCmdEncodingSjis);
    EXPECT_EQ(v.Document(), doc) << "the same code again does nothing";

    v.OnCommand(TwkTextViewer::kCmdEncodingUtf16Be);
    QMenu menu;
    v.BuildTextMenu(menu);
    std::vector<int32_t> ticked;
    // The ticked entries sit in submenus, so the walk calls itself and collects ids in menu order:
    // one each for encoding, wrap and tab width.
    std::function<void(QMenu&)> walk = [&](QMenu& m) {
        for (QAction* a : m.actions()) {
            if (a->menu()) walk(*a->menu());
            else if (a->isChecked()) ticked.push_back(twk::MenuCommandId(a));
        }
    };
    walk(menu);
    EXPECT_EQ(ticked, (std::vector<int32_t>{TwkTextViewer::kCmdEncodingUtf16Be, TwkTextViewer::kCmdWrapOff, TwkTextViewer::kCmdTab4}));

    ASSERT_TRUE(v.OpenFocusedPath(path));
    EXPECT_EQ(v.EncodingCode(), 6) << "a new focused item is detected again";
    EXPECT_FALSE(v.OpenFocusedPath(File("empty.txt", "")));
    // A file with nothing to show clears the viewer; the earlier text does not stay.
    EXPECT_EQ(v.RowCount(), 0u);
}

TEST_F(TwkTextViewerTest, FocusedItemMessageShowsItsLocalFile)
{
    auto& v = Make();
    const std::u16string first = File("first.txt",
                                      "\xEF\xBB\xBF"
                                      "first\n");
    ASSERT_TRUE(v.LoadPath(first));
    // Leaves a chosen encoding behind, so the next check can tell whether the message led to a new
    // detection.
    v.OnCommand(TwkTextViewer::kCmdEncodingUtf16Be);

    auto* item = twk_test::TestItem::Make();
    libqz::qzValue path;
    path.SetWideString(File("second.txt", "second\n"));
    item->Answer(u"Private.LocalName.Temp", S_OK, path);
    // The message carries the item face, not the object start (they differ for every kind).
    platform::SendMessage(v.MessageWindow(), TwkTextViewer::kMsgFocusItemChanged, 0,
                          reinterpret_cast<LPARAM>(static_cast<twk::TwkXItem*>(item)));
    EXPECT_EQ(v.RowText(0), u"second");
    EXPECT_EQ(v.EncodingCode(), 2) << "detected again (plain ASCII reads as Shift_JIS)";

    // A copy still being made, or none, keeps what is shown.
    item->Answer(u"Private.LocalName.Temp", static_cast<HRESULT>(0x80001001));
    // Returns false and leaves path and text alone; the null item after it is treated the same
    // way.
    EXPECT_FALSE(v.OnFocusItemChanged(item));
    EXPECT_EQ(v.Path(), platform::Utf8ToUtf16((dir() / "second.txt").string()));
    EXPECT_FALSE(v.OnFocusItemChanged(nullptr));
    EXPECT_EQ(v.RowText(0), u"second");
    item->Release();
}

TEST_F(TwkTextViewerTest, SizeLimitSetting)
{
    twk::TwkSys sys;
    // The setting is written through the attached core, so attaching comes first. The core is a
    // local object and is detached again before it goes out of scope.
    twk::AttachCore(&sys, nullptr);
    twk::util::SetConfigUInt(u"twk.text.viewer.limitsize", 1000);
    auto& v = Make();
    ASSERT_TRUE(v.OpenFocusedPath(File("big.txt", std::string(5000, 'x'))));
    twk::AttachCore(nullptr, nullptr);
    // The file is one line of 5000 characters, so the length of the first row is the number of
    // bytes read.
    EXPECT_EQ(v.RowText(0).size(), 1000u);
}

// Covers three things: the extension picks the language whatever its case, a new file puts wrap
// and tab width back to off and 4, and a language command counts from kCmdLanguageFirst, so + 1 is
// the second one, JS.
TEST_F(TwkTextViewerTest, LanguageByExtensionAndANewFileResetsWrapAndTabs)
{
    std::filesystem::create_directories(dir() / "syntaxes");
    WriteFile("syntaxes/a.plist", PList("Text", "<string>txt</string>"));
    WriteFile("syntaxes/b.plist", PList("JS", "<string>js</string><string>json</string>",
                                        "<dict><key>name</key><string>keyword</string><key>match</key><string>var</string></dict>"));
    LoadLanguages();
    auto& v = Make();
    ASSERT_TRUE(v.OpenFocusedPath(File("a.JSON", "var x = 1;\n")));
    EXPECT_EQ(v.LanguageName(), u"JS");

    AnswerText("40");
    v.OnCommand(TwkTextViewer::kCmdWrapWidth);
    v.OnCommand(TwkTextViewer::kCmdTab8);
    EXPECT_TRUE(v.IsWrapOn());
    EXPECT_EQ(v.WrapWidth(), 40);
    EXPECT_EQ(v.TabWidth(), 8);

    ASSERT_TRUE(v.OpenFocusedPath(File("b.dat", "x\n")));
    EXPECT_EQ(v.LanguageName(), u"");
    EXPECT_FALSE(v.IsWrapOn());
    EXPECT_EQ(v.TabWidth(), 4);

    // Choosing a language from the menu by its position.
    QMenu menu;
    v.BuildTextMenu(menu);
    v.OnCommand(TwkTextViewer::kCmdLanguageFirst + 1);
    EXPECT_EQ(v.LanguageName(), u"JS");
}

// Language commands have a fixed range of ids with other commands after it. With 102 languages the
// menu must stop at 101 entries, the last being kCmdLanguageLast; one more would take the id of
// another command.
TEST_F(TwkTextViewerTest, LanguageEntriesStopBeforeTheSearchCommands)
{
    std::filesystem::create_directories(dir() / "syntaxes");
    for (int i = 0; i < 102; ++i) {
        char name[32];
        // The zero-padded number keeps the file names in numeric order.
        std::snprintf(name, sizeof name, "syntaxes/l%03d.plist", i);
        WriteFile(name, PList("L" + std::to_string(i), "<string>x" + std::to_string(i) + "</string>"));
    }
    LoadLanguages();
    ASSERT_EQ(langs.Languages().size(), 102u);
    auto& v = Make();
    ASSERT_TRUE(v.OpenFocusedPath(File("f.txt", "text\n")));
    QMenu menu;
    v.BuildTextMenu(menu);
    QMenu* languages = nullptr;
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == QStringLiteral("言語")) languages = a->menu();
    ASSERT_TRUE(languages);
    ASSERT_EQ(languages->actions().size(), 101);
    EXPECT_EQ(twk::MenuCommandId(languages->actions().back()), TwkTextViewer::kCmdLanguageLast);

    bars.bar = {twk::TwkSearchBarValues::kQuick, false, false, false, u"text"};
    v.OnCommand(TwkTextViewer::kCmdQuickSearch);
    EXPECT_EQ(v.LanguageName(), u"") << "the quick search command is no language";
    // The command makes the viewer the bar's receiver, which shows that it was handled as a
    // search.
    EXPECT_EQ(bars.receivers.size(), 1u);
}

// Compares pixels with the layout, so painting and wrapping cannot drift apart. At wrap 5 the wide
// character does not fit after "abcd", which leaves the fifth cell of the first row blank; marking
// that cell would mean the painter placed characters by its own count.
TEST_F(TwkTextViewerTest, PaintedCellsAreTheLaidOutCells)
{
    auto& v = Make();
    ASSERT_TRUE(v.OpenFocusedPath(File("w.txt",
                                       "\xEF\xBB\xBF"
                                       "abcd漢x\n")));
    AnswerText("5");
    v.OnCommand(TwkTextViewer::kCmdWrapWidth);
    ASSERT_EQ(v.RowCount(), 3u);  // "abcd", "漢x", the empty last line
    EXPECT_EQ(v.RowText(1), u"漢x");
    // Select the wide character alone: it is drawn at the start of the second row, not the end of the first.
    v.SetSelection(TwkTextViewer::kSelectStream, {1, 0}, {1, 2});
    const QImage image = v.Render();
    const auto cellPixel = [&](uint64_t row, int column) {
        // The cell's last pixel row lies below every glyph (the line height has one pixel more).
        return QColor(image.pixel(v.TextLeft() + 1 + column * v.CharWidth() + 1, TwkTextViewer::kMargin + int(row + 1) * v.LineHeight() - 1));
    };
    EXPECT_EQ(cellPixel(1, 0), QColor(0, 255, 0));
    EXPECT_EQ(cellPixel(1, 1), QColor(0, 255, 0));
    EXPECT_NE(cellPixel(0, 4), QColor(0, 255, 0));
    // The third cell is the "x", just outside the selection.
    EXPECT_NE(cellPixel(1, 2), QColor(0, 255, 0));
    EXPECT_EQ(v.SelectedText(), u"漢");
}

// Copied text follows the file and not the rows: a break is written as CR LF where a line ends and
// nothing is added where a line is wrapped. With no selection the whole text is copied.
TEST_F(TwkTextViewerTest, Copy)
{
    auto& v = Make();
    ASSERT_TRUE(v.OpenFocusedPath(File("c.txt", "first line\nsecond\nthird is long")));
    v.OnCommand(TwkTextViewer::kCmdCopy);
    EXPECT_EQ(QApplication::clipboard()->text().toStdU16String(), u"first line\r\nsecond\r\nthird is long");

    AnswerText("5");
    v.OnCommand(TwkTextViewer::kCmdWrapWidth);
    // Rows: "first", " line", "secon", "d", "third", " is l", "ong".
    ASSERT_EQ(v.RowCount(), 7u);
    // Positions refer to the seven rows above. From {1, 1} to {4, 2} the copy takes "line" from
    // the second row, joins "secon" and "d", and ends with "th". Row mode ignores columns and
    // includes the end row, so rows 4 to 6 give all of the third line.
    struct Case {
        const char* what;
        TwkTextViewer::SelectionMode mode;
        Pos start, end;
        std::u16string text;
    } cases[] = {
        // clang-format off
        {"an empty stream selection copies everything", TwkTextViewer::kSelectStream, {2, 1}, {2, 1},
         u"first line\r\nsecond\r\nthird is long"},
        {"stream within a row", TwkTextViewer::kSelectStream, {0, 1}, {0, 3}, u"ir"},
        {"stream across wrapped rows and lines", TwkTextViewer::kSelectStream, {1, 1}, {4, 2}, u"line\r\nsecond\r\nth"},
        {"stream given end first", TwkTextViewer::kSelectStream, {4, 2}, {1, 1}, u"line\r\nsecond\r\nth"},
        {"a line-end mark at the end adds no break: no next line begins", TwkTextViewer::kSelectStream, {3, 0}, {3, 2}, u"d"},
        {"rows across a wrapped line join without a break", TwkTextViewer::kSelectRows, {4, 0}, {6, 0}, u"third is long"},
        {"rows over two lines", TwkTextViewer::kSelectRows, {1, 0}, {2, 0}, u" line\r\nsecon"},
    };
    // clang-format on
    for (const Case& c : cases) {
        v.SetSelection(c.mode, c.start, c.end);
        v.OnCommand(TwkTextViewer::kCmdCopy);
        EXPECT_EQ(QApplication::clipboard()->text().toStdU16String(), c.text) << c.what;
    }
}

TEST_F(TwkTextViewerTest, FindNext)
{
    auto& v = Make();
    ASSERT_TRUE(v.OpenFocusedPath(File("f.txt", "foo bar foo\nfoofoo foo\nend")));
    // Case matters and whole words are asked for, so "foofoo" must be passed over.
    bars.bar = {twk::TwkSearchBarValues::kQuick, false, true, false, u"foo"};
    // Opens the bar and makes the viewer its receiver; the search itself starts with the event
    // raised next.
    v.OnCommand(TwkTextViewer::kCmdQuickSearch);
    bars.Raise(twk::kCmdBarQuickSearch);
    const auto selection = [&] {
        Pos s, e;
        EXPECT_EQ(v.Selection(s, e), TwkTextViewer::kSelectStream);
        return std::tuple(s.row, s.column, e.row, e.column);
    };
    using T = std::tuple<uint64_t, int64_t, uint64_t, int64_t>;
    EXPECT_EQ(selection(), (T{0, 0, 0, 3}));
    EXPECT_EQ(bars.status, u"");
    bars.Raise(twk::kCmdBarFindNext);
    EXPECT_EQ(selection(), (T{0, 8, 0, 3 + 8})) << "whole word moves on along the line";
    v.OnCommand(TwkTextViewer::kCmdFindNext);
    EXPECT_EQ(selection(), (T{1, 7, 1, 10})) << "foofoo is no whole word";
    EXPECT_EQ(v.SelectedText(), u"foo");
    // At the end the selection is dropped and a message is shown. The failed call is what sends
    // the next one back to the top.
    EXPECT_FALSE(v.FindNext());
    EXPECT_EQ(bars.status, u"最後まで検索しました。");
    Pos s, e;
    EXPECT_EQ(v.Selection(s, e), TwkTextViewer::kSelectNone);
    EXPECT_TRUE(v.FindNext());
    EXPECT_EQ(selection(), (T{0, 0, 0, 3})) << "after the end the search starts again at row 1";

    // Plain text, several matches on one line, and a match on a wrapped row.
    AnswerText("4");
    v.OnCommand(TwkTextViewer::kCmdWrapWidth);
    // Now ignoring case and not limited to whole words, so both halves of "foofoo" count.
    bars.bar = {twk::TwkSearchBarValues::kIncremental, true, false, false, u"FOO"};
    bars.Raise(twk::kCmdBarIncrementalChanged);
    EXPECT_EQ(selection(), (T{0, 0, 0, 3}));
    std::vector<T> found;
    std::vector<std::u16string> texts;
    while (v.FindNext()) {
        found.push_back(selection());
        texts.push_back(v.SelectedText());
    }
    // Rows: "foo ", "bar ", "foo", "foof", "oo f", "oo", "end"; "foo" at 0 and 8 of line 1, at 0, 3 and 7 of line 2.
    EXPECT_EQ(found, (std::vector<T>{{2, 0, 2, 3}, {3, 0, 3, 3}, {3, 3, 4, 2}, {4, 3, 5, 2}}));
    EXPECT_EQ(texts, (std::vector<std::u16string>(4, u"foo"))) << "a match across wrapped rows copies as it stands";
    // The loop above ended on a failed search, so this call starts again from the first row.
    v.FindNext();
    EXPECT_EQ(selection(), (T{0, 0, 0, 3})) << "ignoring case, from the start again";

    // Closing the bar forgets the search.
    bars.Close();
    EXPECT_TRUE(v.Search().text.empty());
}

// Row numbers are entered from 1 while FirstRow() counts from 0, so 10 gives 9. Values outside the
// range go to the nearest end. The last row can stand at the top of the window even though nothing
// follows it. The low window makes sure that there is something to scroll.
TEST_F(TwkTextViewerTest, GoToRow)
{
    auto& v = Make(400, 120);
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(v.OpenFocusedPath(File("g.txt", text)));
    ASSERT_EQ(v.RowCount(), 31u);
    ASSERT_LT(v.VisibleRows(), 30);
    AnswerText("10");
    v.OnCommand(TwkTextViewer::kCmdGoToRow);
    EXPECT_EQ(askedTitles.back(), QStringLiteral("指定行へ移動"));
    EXPECT_EQ(v.FirstRow(), 9u);
    v.GoToRow(0);
    EXPECT_EQ(v.FirstRow(), 0u);
    v.GoToRow(1000);
    EXPECT_EQ(v.FirstRow(), 30u) << "the last row";
}

// Sends mouse events straight to the viewport. Where the press lands decides the kind of
// selection: over the text it is a stream, over the row numbers it is whole rows.
TEST_F(TwkTextViewerTest, MouseSelectionAndAutoScroll)
{
    auto& v = Make(400, 120);
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(v.OpenFocusedPath(File("m.txt", text)));
    QWidget* port = v.viewport();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), port->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(port, &e);
    };
    // Half a line height puts the pointer in the middle of the first row, clear of its edges.
    const int y0 = TwkTextViewer::kMargin + v.LineHeight() / 2;
    // Stream: from the second character of row 1 to the fourth of row 2.
    send(QEvent::MouseButtonPress, {v.TextLeft() + v.CharWidth() + 1, y0}, Qt::LeftButton);
    send(QEvent::MouseMove, {v.TextLeft() + 3 * v.CharWidth() + 1, y0 + v.LineHeight()}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {v.TextLeft() + 3 * v.CharWidth() + 1, y0 + v.LineHeight()}, Qt::NoButton);
    EXPECT_EQ(v.SelectedText(), u"ine 1\r\nlin");
    // Rows: over the row numbers.
    send(QEvent::MouseButtonPress, {5, y0 + v.LineHeight()}, Qt::LeftButton);
    // Dragged upwards, from the second row to the first; the copied text still comes in file
    // order.
    send(QEvent::MouseMove, {5, y0}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {5, y0}, Qt::NoButton);
    EXPECT_EQ(v.SelectedText(), u"line 1\r\nline 2");

    // Dragging below the window scrolls until the button is let go.
    send(QEvent::MouseButtonPress, {v.TextLeft() + 1, y0}, Qt::LeftButton);
    send(QEvent::MouseMove, {v.TextLeft() + 1, port->height() + 3 * v.LineHeight()}, Qt::LeftButton);
    // No more move events are sent, so the scrolling has to keep itself going while events are
    // pumped.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return v.FirstRow() >= 5; }, std::chrono::seconds(20)));
    send(QEvent::MouseButtonRelease, {v.TextLeft() + 1, port->height() + 3 * v.LineHeight()}, Qt::NoButton);
    const uint64_t stopped = v.FirstRow();
    // The condition is never met, so this runs the event loop for the full 200 ms, in which a
    // scroll that had not stopped would show.
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(v.FirstRow(), stopped);
    Pos s, e;
    ASSERT_EQ(v.Selection(s, e), TwkTextViewer::kSelectStream);
    // The start stays at the row that was pressed, although that row has scrolled out of view.
    EXPECT_EQ(s.row, 0u);
    EXPECT_GT(e.row, 5u);

    // An empty viewer ignores clicks.
    EXPECT_FALSE(v.OpenFocusedPath(File("none.txt", "")));
    send(QEvent::MouseButtonPress, {v.TextLeft() + 1, y0}, Qt::LeftButton);
    EXPECT_EQ(v.Selection(s, e), TwkTextViewer::kSelectNone);
}

// Runs once with a text small enough to lay out again at once and once with a large one that is
// laid out later. Each line is 60 columns, which wrap at 400 pixels and fit at 1600, so widening
// must bring the count back to one row a line plus the empty last row.
TEST_F(TwkTextViewerTest, WrappingAtTheWindowWidthFollowsTheWindow)
{
    for (const size_t lines : {size_t(3), size_t(40000)}) {
        SCOPED_TRACE(lines);
        std::string text;
        for (size_t i = 0; i < lines; ++i) text += std::string(60, 'x') + "\n";
        auto& v = Make(400, 300);
        ASSERT_TRUE(v.OpenFocusedPath(File("wrap.txt", text)));
        // Waits for the whole text to be indexed before wrapping; otherwise the count read next
        // could be that of a part.
        ASSERT_TRUE(twk_test::PumpUntil([&] { return v.RowCount() == lines + 1; }, std::chrono::seconds(60)));
        v.OnCommand(TwkTextViewer::kCmdWrapWindow);
        const uint64_t narrow = v.RowCount();
        EXPECT_GT(narrow, lines + 1) << "60 columns do not fit into 400 pixels";
        host->resize(1600, 300);
        // No layout ties the viewer to its host, so both are resized by hand.
        v.resize(1600, 300);
        // Small texts at once, large ones a moment after the size settles.
        if (lines < 100) EXPECT_EQ(v.RowCount(), lines + 1);
        EXPECT_TRUE(twk_test::PumpUntil([&] { return v.RowCount() == lines + 1; }, std::chrono::seconds(60)));
    }
}

// Measuring every row of a large text at load would be slow, so the widest row is known only once
// it is painted. The first line is 100000 characters long, yet the horizontal range is 0 until the
// first render.
TEST_F(TwkTextViewerTest, LargeTextLearnsItsWidestRowFromWhatIsShown)
{
    // Beyond the size measured at load, the horizontal extent grows as wider rows are painted.
    std::string text = std::string(100000, 'x') + "\n";
    while (text.size() <= twk::TwkTextLayout::kMeasureAllBytes) text += "short line\n";
    auto& v = Make();
    ASSERT_TRUE(v.OpenFocusedPath(File("wide.txt", text)));
    QScrollBar* h = v.horizontalScrollBar();
    EXPECT_EQ(h->maximum(), 0);
    (void)v.Render();
    // One column more than the text, plus the left margin, less the width of the viewport. The
    // range changes through the event loop, so the test pumps until it does.
    const int expected = 100001 * v.CharWidth() + v.TextLeft() - v.viewport()->width();
    EXPECT_TRUE(twk_test::PumpUntil([&] { return h->maximum() == expected; })) << h->maximum() << " " << expected;
}

// Rows are there directly after opening and grow with the index; the final count is compared once
// the document is complete and the viewer has caught up.
TEST_F(TwkTextViewerTest, LargeFileGrowsWhileIndexed)
{
    std::string text;
    for (int i = 0; text.size() < 4 * 1024 * 1024; ++i) text += "line " + std::to_string(i) + "\n";
    auto& v = Make();
    ASSERT_TRUE(v.OpenFocusedPath(File("large.txt", text)));
    EXPECT_GT(v.RowCount(), 0u);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return v.Document()->IsComplete() && v.RowCount() == v.Document()->LineCount(); },
                                    std::chrono::seconds(60)));
    v.GoToRow(static_cast<int64_t>(v.RowCount()));
    // The text ends in a line end, so the last row is empty and the row before it holds the last
    // number. Line i is at row i counted from 0, so the row index gives the expected text.
    EXPECT_EQ(v.RowText(v.RowCount() - 2), u"line " + platform::Utf8ToUtf16(std::to_string(v.RowCount() - 2)));
    (void)v.Render();
}

}  // namespace

// Uses the check shared with other viewers in viewer_wheel.h. The 300 lines give the plain wheel
// room to scroll.
TEST_F(TwkTextViewerTest, APlainWheelScrollsAndCtrlOrShiftWithItIsLeftToTheWindowsAround)
{
    auto& v = Make();
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(v.LoadPath(File("rows.txt", text)));
    twk_test::ExpectPlainWheelScrollsAndCtrlOrShiftWheelPassesOn(v);
}
