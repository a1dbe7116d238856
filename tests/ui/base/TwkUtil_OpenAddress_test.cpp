/*
 * Checks the way from an "open address" menu command to the address string it yields, and the menu
 * that offers those commands. AskAddress takes a command number and answers with a fixed address,
 * with one made from a line of typed text, or with the result of a dialog registered for that
 * number; an empty string means there is nothing to open. The fixture scripts the text question,
 * while the last test drives Qt's own input dialog. The text asker, menu runner, registered
 * dialogs and main frame handle outlive a single test, so a test that sets one has to put it back.
 */
#include "ui/base/TwkUtil_OpenAddress.h"

#include "platform/shell/xdg.h"
#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/window.h"
#include "support/command_sink.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkUtil_Address.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

using twk::util::AskAddress;

// Both string types hold UTF-16, so the code units are copied by length without any conversion.
std::u16string U(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// Answers every one-line question with the next scripted answer and records what was asked.
class OpenAddressTest : public twk_test::TempDirTest {
protected:
    // The asker takes the place of the input dialog, so no window opens and no test blocks. It
    // captures this fixture, which is why TearDown has to remove it before the fixture is
    // destroyed.
    void SetUp() override
    {
        TempDirTest::SetUp();
        platform::ui::SetTextAsker([this](QWidget*, const QString& title, const QString& prompt, const QString&) {
            asked.push_back({U(title), U(prompt)});
            return answer;
        });
    }
    void TearDown() override
    {
        platform::ui::SetTextAsker(nullptr);
        platform::ui::SetMenuRunner(nullptr);
        TempDirTest::TearDown();
    }
    // No value stands for a cancelled question, an empty string for OK with nothing typed. The
    // same answer is given again until a test changes it.
    std::optional<QString> answer;
    std::vector<std::pair<std::u16string, std::u16string>> asked;
};

TEST_F(OpenAddressTest, MenuListsTheCommandsInMenuOrder)
{
    QMenu menu;
    twk::util::FillOpenAddressMenu(menu);
    std::vector<std::pair<int, std::u16string>> items;
    for (QAction* a : menu.actions()) items.emplace_back(a->data().toInt(), U(a->text()));
    // The order is that of the menu, not of the numbers: 33554 comes between 33550 and 33551. A
    // separator would show up here as an extra entry with number 0 and no text.
    const std::vector<std::pair<int, std::u16string>> expected = {
        {33548, u"フォルダ..."},
        {33549, u"デスクトップ"},
        {33550, u"マイ コンピュータ"},
        {33554, u"マイ ドキュメント"},
        {33551, u"マイ ピクチャ"},
        {33552, u"マイ ミュージック"},
        {33553, u"マイ ビデオ"},
        {33555, u"ファイル検索..."},
        {33556, u"ファイル検索(Everything)..."},
        {33557, u"Ftp..."},
        {33558, u"Grep..."},
        {33559, u"Web..."},
        {33560, u"フィード..."},
        {33561, u"ニコニコ動画..."},
        {33562, u"タグ..."},
        {33563, u"仮想フォルダ..."},
        {33564, u"直接入力..."},
    };
    EXPECT_EQ(items, expected);
}

TEST_F(OpenAddressTest, AddressesByCommand)
{
    // The colon in this name and the backslash in the missing one are awkward inside an address,
    // where a colon also ends the scheme. The first folder exists and must become an "itemidlist"
    // address; the second is not created and must fall back to "fs".
    std::filesystem::create_directory(dir() / "日本:dir");
    const std::u16string existing = platform::Utf8ToUtf16((dir() / "日本:dir").string());
    const std::u16string missing = platform::Utf8ToUtf16((dir() / "no\\such").string());
    struct Case {
        int command;
        std::optional<std::u16string> answer;
        std::u16string address;
        std::u16string prompt;  // empty: nothing is asked
    };
    // Fixed places need no answer, and commands without a question must ignore the one that is
    // scripted: for command 1 the "x" must not turn up in the result. Cancelling and entering
    // nothing both give an empty address.
    const Case cases[] = {
        {33549, std::nullopt, u"csidl:CSIDL_DESKTOP", u""},
        {33550, std::nullopt, u"csidl:CSIDL_DRIVES", u""},
        {33551, std::nullopt, u"csidl:CSIDL_MYPICTURES", u""},
        {33552, std::nullopt, u"csidl:CSIDL_MYMUSIC", u""},
        {33553, std::nullopt, u"csidl:CSIDL_MYVIDEO", u""},
        {33554, std::nullopt, u"csidl:CSIDL_PERSONAL", u""},
        {33548, existing, twk::util::MakeAddress(u"itemidlist", twk::util::PathToItemIdListString(existing)),
         u"フォルダを指定してください"},
        {33548, missing, twk::util::MakeAddress(u"fs", missing), u"フォルダを指定してください"},
        {33548, std::nullopt, u"", u"フォルダを指定してください"},
        {33548, u"", u"", u"フォルダを指定してください"},
        {33557, u"my:host", twk::util::MakeAddress(u"ftp", u"my:host"), u"FTP のプロファイル名を入力してください"},
        {33559, u"http://example.org/a", u"http://example.org/a", u"URL を指定してください"},
        {33560, u"http://example.org/rss", twk::util::MakeAddress(u"feed", u"http://example.org/rss"),
         u"フィードの URL を指定してください"},
        {33563, u"音楽", u"virtual:音楽", u"仮想フォルダ名を入力してください"},
        {33564, u"tag:a", u"tag:a", u"アドレスを入力してください"},
        {33564, u"ftp:host", u"ftp:host", u"アドレスを入力してください"},
        {33564, u"https://example.org/", u"https://example.org/", u"アドレスを入力してください"},
        // A path typed as an address opens as the folder question opens it.
        {33564, existing, twk::util::MakeAddress(u"itemidlist", twk::util::PathToItemIdListString(existing)),
         u"アドレスを入力してください"},
        {33564, missing, twk::util::MakeAddress(u"fs", missing), u"アドレスを入力してください"},
        {33564, u"C:\\temp", twk::util::MakeAddress(u"fs", u"C:\\temp"), u"アドレスを入力してください"},
        {33564, std::nullopt, u"", u"アドレスを入力してください"},
        {33555, u"x", u"", u""},  // its dialog is not registered
        {1, u"x", u"", u""},
        {33565, u"x", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Emptied for each case, so that the count below covers this one call.
        asked.clear();
        answer = c.answer ? std::optional<QString>(Q(*c.answer)) : std::nullopt;
        EXPECT_EQ(AskAddress(c.command), c.address);
        if (c.prompt.empty()) {
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].second, c.prompt);
        }
    }
    // The addresses of the folder question read back to what was entered.
    answer = Q(missing);
    std::u16string scheme, field;
    // Splitting has to undo whatever MakeAddress did to the backslash, so that the typed path
    // comes back unchanged.
    twk::util::SplitAddress3(AskAddress(33548), scheme, field, field);
    EXPECT_EQ(scheme, u"fs");
    EXPECT_EQ(field, missing);
}

TEST_F(OpenAddressTest, TypedPathsAreTakenFromTheHomeFolderAndTheShownFolder)
{
    const std::u16string home = platform::Utf8ToUtf16(platform::shell::HomeDir());
    struct Case {
        std::u16string typed, base, path;
    };
    // An absolute path ignores the base. "~" is the home folder only when it stands alone or
    // before a slash, so "~other/x" is an ordinary relative name. The join adds no second slash
    // after "/", and ".." stays in the text unresolved. A base that is empty or is an address such
    // as "ftp:host" leaves the typed text as it was.
    const Case cases[] = {
        {u"/usr/share/doc", u"/srv", u"/usr/share/doc"},
        {u"~", u"/srv", home},
        {u"~/Documents", u"/srv", home + u"/Documents"},
        {u"~other/x", u"/srv", u"/srv/~other/x"},
        {u"docs/a", u"/srv", u"/srv/docs/a"},
        {u"docs", u"/", u"/docs"},
        {u"../up", u"/srv/x", u"/srv/x/../up"},
        {u"docs", u"", u"docs"},  // nothing to take it from: refused where it is opened
        {u"docs", u"ftp:host", u"docs"},
    };
    for (const Case& c : cases) EXPECT_EQ(twk::util::ExpandPath(c.typed, c.base), c.path) << platform::Utf16ToUtf8(c.typed);

    // Through the question: a relative path below the shown folder.
    std::filesystem::create_directories(dir() / "shown" / "sub");
    const std::u16string shown = platform::Utf8ToUtf16((dir() / "shown").string());
    const std::u16string sub = platform::Utf8ToUtf16((dir() / "shown" / "sub").string());
    // The folder question and the typed address must both expand "sub" against the shown folder.
    // The result exists on disk, hence the "itemidlist" form and not "fs".
    for (int command : {33548, 33564}) {
        answer = Q(u"sub");
        EXPECT_EQ(AskAddress(command, nullptr, shown), twk::util::MakeAddress(u"itemidlist", twk::util::PathToItemIdListString(sub)));
    }
}

TEST_F(OpenAddressTest, FolderKindDialogsAreRegistered)
{
    QWidget owner;
    QWidget* seenOwner = nullptr;
    // A registered dialog gets the owner that was passed to AskAddress, and its return value
    // becomes the address as it is.
    twk::util::SetAddressDialog(33562, [&](QWidget* o) {
        seenOwner = o;
        return std::u16string(u"tag:旅行");
    });
    twk::util::SetAddressDialog(33558, [](QWidget*) { return std::u16string(); });  // cancelled
    EXPECT_EQ(AskAddress(33562, &owner), u"tag:旅行");
    EXPECT_EQ(seenOwner, &owner);
    EXPECT_EQ(AskAddress(33558), u"");
    // Registering nullptr removes a dialog. It has to happen here because the first callback
    // refers to a local variable of this test; afterwards the command answers with an empty string
    // and does not fall back to the text question.
    twk::util::SetAddressDialog(33562, nullptr);
    twk::util::SetAddressDialog(33558, nullptr);
    EXPECT_EQ(AskAddress(33562), u"");
    EXPECT_TRUE(asked.empty());
}

TEST_F(OpenAddressTest, MenuChoiceGoesToTheMainFrame)
{
    twk_test::CommandSink frame;
    twk::SetMainFrameWindow(frame.GetHandle());
    int shown = 0;
    // Stands in for the popup: returning an action is a choice, returning nullptr is a menu closed
    // without one. Only this runner counts its calls, so the count is still 1 after the second
    // menu.
    platform::ui::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        ++shown;
        for (QAction* a : menu.actions())
            if (a->data().toInt() == 33554) return a;
        return nullptr;
    });
    EXPECT_EQ(twk::util::ShowOpenAddressMenu(), 33554);
    // The command reaches the frame through the event loop, so events are pumped for up to two
    // seconds until it arrives.
    EXPECT_TRUE(twk_test::PumpUntil([&] { return !frame.commands.empty(); }, std::chrono::seconds(2)));
    EXPECT_EQ(frame.commands, std::vector<WPARAM>{33554});

    platform::ui::SetMenuRunner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
    EXPECT_EQ(twk::util::ShowOpenAddressMenu(), 0);
    // Gives a command sent by mistake the chance to arrive before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.commands.size(), 1u);
    EXPECT_EQ(shown, 1);
    // The frame window is a local of this test, so its handle must not stay registered once the
    // window is gone.
    twk::SetMainFrameWindow(0);
}

// The real input dialog, answered as a user would: typed text and OK, then Cancel.
TEST(OpenAddressDialog, RealInputDialogOkAndCancel)
{
    // AskAddress blocks inside the modal dialog, so the reply has to be queued before the call.
    // The zero timer fires once the dialog's own event loop runs, when the dialog is the active
    // modal widget.
    auto answerNext = [](bool ok, const QString& text) {
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->labelText(), QStringLiteral("フィードの URL を指定してください"));
            dialog->setTextValue(text);
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
    };
    answerNext(true, QStringLiteral("http://example.org/feed"));
    EXPECT_EQ(AskAddress(33560), twk::util::MakeAddress(u"feed", u"http://example.org/feed"));
    // The text is filled in before the dialog is rejected, so the empty result shows that Cancel
    // discards what was typed.
    answerNext(false, QStringLiteral("http://example.org/other"));
    EXPECT_EQ(AskAddress(33560), u"");
}

}  // namespace
