// The view helper's context menu and its shell bindings, on a real folder and on a folder without a
// shell binding whose items carry full item-id lists.

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "support/fake_folder.h"
#include "core/items/TwkItemBase.h"
#include "core/sys/TwkUtil_Item.h"
#include "ui/view/fs_tab_fixture.h"

namespace {

namespace fs = std::filesystem;
using twk::TwkViewHelper;

// What a menu looked like when it was shown.
struct Shown {
    std::vector<QString> texts;  // separators as "-", submenus as "name>entry|entry"
    // Runs parallel to texts: ids[i] belongs to texts[i]. A separator gets -1, so it can't be
    // taken for a command.
    std::vector<int> ids;
};

// Copies texts and ids out of the menu while it is alive, so the tests can check them after the
// helper has destroyed it. It goes one submenu level deep: a menu "A" with the entries "x" and "y"
// becomes "A>x|y", and the entries' own ids are not recorded.
Shown Describe(QMenu& menu)
{
    Shown s;
    for (QAction* a : menu.actions()) {
        QString text = a->isSeparator() ? QStringLiteral("-") : a->text();
        if (a->menu()) {
            text += QStringLiteral(">");
            QStringList entries;
            for (QAction* e : a->menu()->actions()) entries << e->text();
            text += entries.join(QStringLiteral("|"));
        }
        s.texts.push_back(text);
        s.ids.push_back(a->isSeparator() ? -1 : a->data().toInt());
    }
    return s;
}

// Fixture with a private applications folder and a tab folder of known content. The menu is
// answered by a runner instead of a user, so each test states its choice with Answer before it
// calls ShowContextMenu.
class ContextMenuTest : public twk_test::FsTabTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because every path below is built from root.
        FsTabTest::SetUp();
        // "Open with" reads the test's own applications.
        apps = root / "xdg" / "data" / "applications";
        fs::create_directories(apps);
        env.Set("XDG_DATA_HOME", (root / "xdg" / "data").string());
        env.Set("XDG_DATA_DIRS", (root / "xdg" / "system").string() + ":/usr/share");  // the MIME database
        env.Set("XDG_CONFIG_HOME", (root / "xdg" / "config").string());
        // Two applications with different MIME types: one matches note.txt and must appear under
        // "Open with", the other must stay out of it.
        std::ofstream(apps / "test-viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=test-viewer %F\nMimeType=text/plain;\n";
        std::ofstream(apps / "png-viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=PNG Viewer\nExec=png-viewer %F\nMimeType=image/png;\n";

        tab = root / "tab";
        // Three folders and one text file make the 4 items that the tests expect when they call
        // Open(tab, 4).
        for (const char* d : {"d1", "d2", "d3"}) fs::create_directories(tab / d);
        std::ofstream(tab / "note.txt") << "plain text\n";
    }
    // Answers the next menu with the action of the id (0: none) and records what it showed.
    void Answer(int id)
    {
        // The runner stands in for the modal menu and stays installed until the next Answer. It
        // records the menu before it chooses, so cancelled menus are counted too. The returned
        // action belongs to the menu, and nullptr means that nothing was chosen.
        platform::ui::SetMenuRunner([this, id](QMenu& menu, const QPoint&) -> QAction* {
            shown.push_back(Describe(menu));
            // Separators are passed over because one without data would also read as id 0.
            for (QAction* a : menu.actions())
                if (!a->isSeparator() && a->data().toInt() == id) return a;
            return nullptr;
        });
    }

    twk_test::ScopedEnv env;
    fs::path apps, tab;
    std::vector<Shown> shown;
};

// Checks the layout from the top: own entry, separator, then the shell's entries. The two menus
// shown here, one cancelled and one answered, are also the baseline for the last check, where an
// empty selection must not add a third.
TEST_F(ContextMenuTest, OwnEntryOnTopThenTheShellMenuWithOpenWith)
{
    Open(tab, 4);
    Select({u"note.txt"});
    Answer(0);
    EXPECT_EQ(helper->ShowContextMenu(), 0);
    ASSERT_EQ(shown.size(), 1u);
    const Shown& menu = shown[0];
    // Guards the fixed indexes 0 to 3 used below; a shorter menu ends the test here instead of
    // reading past the vector.
    ASSERT_GE(menu.texts.size(), 5u);
    EXPECT_EQ(menu.texts[0], QStringLiteral(u"新しいタブで開く"));
    EXPECT_EQ(menu.ids[0], 0x7000);
    EXPECT_EQ(menu.texts[1], QStringLiteral("-"));
    EXPECT_EQ(menu.texts[2], QStringLiteral(u"開く(&O)"));
    // A prefix is compared because further applications installed on the machine may follow the
    // test's own.
    EXPECT_TRUE(menu.texts[3].startsWith(QStringLiteral(u"プログラムから開く>Test Viewer"))) << "the user's own first";
    EXPECT_FALSE(menu.texts[3].contains(QStringLiteral("PNG Viewer"))) << "only the applications of text/plain";
    // These verbs are looked up anywhere in the menu, so their order and the entries between them
    // are left open.
    for (const char16_t* verb : {u"切り取り(&T)", u"コピー(&C)", u"ゴミ箱へ移動(&V)", u"削除(&D)", u"名前の変更(&M)"})
        EXPECT_NE(std::find(menu.texts.begin(), menu.texts.end(), QString::fromStdU16String(verb)), menu.texts.end());
    EXPECT_EQ(helper->contextMenu.GetMenu(), nullptr) << "destroyed after tracking";

    // The own entry answers 1; a file is no tab.
    Answer(0x7000);
    // The result tells that the own entry was chosen, not that a tab was opened: with just
    // note.txt selected it is 1 while the list of opened tabs stays empty.
    EXPECT_EQ(helper->ShowContextMenu(), 1);
    EXPECT_TRUE(tabs.opened.empty());

    // Nothing selected: no menu.
    helper->ClearSelection();
    EXPECT_EQ(helper->ShowContextMenu(), -1);
    EXPECT_EQ(shown.size(), 2u);
}

// The expected addresses are gathered from GetSelectedIds rather than from the names given to
// Select, so the tabs have to open in the order in which the helper reports the selection.
TEST_F(ContextMenuTest, OpenInNewTabOpensTheSelectedFoldersAndSkipsFiles)
{
    Open(tab, 4);
    Select({u"d1", u"note.txt", u"d2", u"d3"});
    Answer(0x7000);
    EXPECT_EQ(helper->ShowContextMenu(), 1);
    std::vector<std::u16string> expected;
    std::vector<uint32_t> ids;
    helper->GetSelectedIds(ids);
    for (uint32_t id : ids) {
        twk::TwkXItem* item = folder->GetItemById(id);
        if (twk::util::QueryInfoBool(item, u"Private.Browsable")) expected.push_back(twk::util::QueryInfoString(item, u"Private.Address"));
        // GetItemById hands out a reference that the caller has to give back, also for items that
        // are not browsable.
        item->Release();
    }
    // Three of the four selected items are folders. Without this check an empty expectation could
    // match an empty result.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(tabs.opened, expected);

    // Called directly, mixed ids give the same.
    tabs.opened.clear();
    helper->OpenInNewTab(Ids({u"note.txt", u"d3"}));
    twk::TwkXItem* d3 = folder->GetItemById(Id(u"d3"));
    EXPECT_EQ(tabs.opened, std::vector<std::u16string>{twk::util::QueryInfoString(d3, u"Private.Address")});
    d3->Release();
}

TEST_F(ContextMenuTest, ShellFolderOfEachAddressKind)
{
    Open(tab, 4);
    // Receives the folder's absolute item-id list. The caller owns it and frees it with FreeList.
    platform::shell::PIDL absolute = nullptr;
    libqz::qzShellFolderPtr shell = helper->GetShellFolder(&absolute);
    ASSERT_TRUE(shell);
    ASSERT_NE(absolute, nullptr);
    EXPECT_EQ(platform::shell::FileSystemPath(platform::shell::ListBytes(absolute)), tab.string());
    EXPECT_EQ(shell->List(), platform::shell::ListBytes(absolute));
    platform::shell::FreeList(absolute);

    std::vector<platform::shell::PIDL> lists;
    EXPECT_TRUE(helper->GetItemIdLists(Ids({u"d1", u"note.txt"}), lists));
    ASSERT_EQ(lists.size(), 2u);
    // The lists from GetItemIdLists are relative to the folder: the folder's bytes followed by the
    // item's bytes must locate note.txt, the second id asked for.
    EXPECT_TRUE(platform::shell::Locate(shell->List() + std::string(platform::shell::ListBytes(lists[1]))));
    // Frees the lists and also empties the vector, which the next call then reuses.
    TwkViewHelper::FreeItemIdLists(lists);
    EXPECT_TRUE(lists.empty());
    EXPECT_FALSE(helper->GetItemIdLists({9999999}, lists)) << "an id without an item";
    EXPECT_TRUE(lists.empty());

    // No menu has been shown in this test, so both messages must be reported as not handled.
    EXPECT_FALSE(helper->HandleMenuMessage(43, 0, 0, nullptr));
    EXPECT_FALSE(helper->HandleMenuMessage(279, 0, 0, nullptr));

    // The other address kinds, on folders of the tests' own kind that carry those addresses.
    std::string home;
    ASSERT_EQ(platform::shell::GetSpecialFolderLocation(platform::shell::CSIDL_PROFILE, home), S_OK);
    const std::string tabList = *platform::shell::ListFromPath(tab.string());
    // An empty list and a missing list mean different things here: std::string() expects a bound
    // folder whose list has no bytes, std::nullopt expects no folder at all.
    struct Case {
        std::u16string address;
        std::optional<std::string> list;  // the bound folder's list, nothing for no shell folder
    } cases[] = {
        {u"itemidlist:" + twk::util::PathToItemIdListString(platform::Utf8ToUtf16(tab.string())), tabList},
        {u"itemidlist:", std::string()},  // the desktop
        {u"itemidlist:bm90IGEgbGlzdA==", std::nullopt},
        {u"csidl:CSIDL_PROFILE", home},
        {u"csidl:NoSuchFolder", std::nullopt},
        {Address(root / "gone"), std::nullopt},
        {u"virtual:x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.address));
        twk_test::FakeFolder* fake = twk_test::FakeFolder::Make(c.address);
        twk::CTwkDoc doc;
        doc.SetFolder(fake);
        TwkViewHelper h;
        h.document = &doc;
        // Starts as null so that FreeList below gets a defined value even when nothing is bound.
        platform::shell::PIDL list = nullptr;
        const libqz::qzShellFolderPtr bound = h.GetShellFolder(&list);
        EXPECT_EQ(bound != nullptr, c.list.has_value());
        if (bound && c.list) {
            EXPECT_EQ(bound->List(), *c.list);
            EXPECT_EQ(platform::shell::ListBytes(list), *c.list);
        }
        platform::shell::FreeList(list);
        // The document lets go of the fake before it is closed and its reference is given back, so
        // the document is not left pointing at a released folder.
        doc.SetFolder(nullptr);
        fake->Close();
        fake->Release();
    }
}

// Items of a folder kind without a shell binding, answering a full item-id list (or not) and an
// address.
class ListItem : public libqz::qzObjectRoot<ListItem, twk::TwkItemBase> {
public:
    static constexpr libqz::qzGuid kId{0x41B0C2D7, 0x6E3A, 0x4F55, {0x9A, 0x10, 0x2C, 0x7B, 0x81, 0xE4, 0x5D, 0x03}};
    // Returns an item whose reference the test must release. The name is stored as item info,
    // while the full list is worked out from the path on request.
    static ListItem* Make(const fs::path& path, bool withList = true)
    {
        ListItem* item = QZ_NEW(ListItem);
        item->path_ = path;
        item->withList_ = withList;
        libqz::qzValue name;
        name.SetWideString(platform::Utf8ToUtf16(path.filename().string()));
        item->SetInfo(u"File.Name", name);
        return item;
    }
    // Answers one name only. An item made without a list gives the same "not found" as an unknown
    // name, which is how the helper sees a missing list.
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        if (args.name == u"File.FullItemIdList" && withList_) {
            args.value.SetWideString(twk::util::PathToItemIdListString(platform::Utf8ToUtf16(path_.string())));
            return S_OK;
        }
        return TWK_E_QUERYINFO_NOTFOUND;
    }

private:
    fs::path path_;
    bool withList_ = true;
};

// When the address gives no shell folder, the menu has to be built from the items' full lists.
// That works if they all name the same parent, and otherwise no menu may be shown.
TEST_F(ContextMenuTest, WithoutAShellBindingTheItemsMustShareOneParent)
{
    std::ofstream(root / "other.txt") << "x";
    struct Case {
        const char* what;
        const char16_t* address;
        std::vector<fs::path> paths;
        int missingList;  // index of an item without a full list, or -1
        int expected;     // what the menu answers when its own entry is chosen
    } cases[] = {
        {"one parent, unknown special folder name", u"csidl:NoSuchFolder", {tab / "note.txt", tab / "d1"}, -1, 1},
        {"one parent, a virtual folder", u"virtual:x", {tab / "d2", tab / "d3"}, -1, 1},
        {"two parents", u"virtual:x", {tab / "note.txt", root / "other.txt"}, -1, -1},
        {"an item without a list", u"virtual:x", {tab / "d1", tab / "d2"}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        twk_test::FakeFolder* fake = twk_test::FakeFolder::Make(c.address);
        std::vector<ListItem*> items;
        for (size_t i = 0; i < c.paths.size(); ++i) {
            // With missingList -1 no index matches and each item carries a list; with 1 the second
            // item is made without one.
            items.push_back(ListItem::Make(c.paths[i], static_cast<int>(i) != c.missingList));
            fake->AddItem(items.back());
        }
        twk::CTwkDoc doc;
        doc.SetFolder(fake);
        twk::TwkViewServer view;
        ASSERT_TRUE(twk_test::ShowItems(view, fake, std::vector<twk::TwkXItem*>(items.begin(), items.end())));

        TwkViewHelper h;
        h.document = &doc;
        h.viewServer = &view;
        for (uint32_t p = 0; p < view.GetItemCount(); ++p) h.SelectAt(p);
        // Confirms that the case really takes the path through the item lists.
        EXPECT_FALSE(h.GetShellFolder());
        shown.clear();
        Answer(0x7000);
        EXPECT_EQ(h.ShowContextMenu(), c.expected);
        // An answer of -1 must come without a menu having been shown, not from a menu that was
        // cancelled.
        EXPECT_EQ(shown.size(), c.expected == 1 ? 1u : 0u);
        if (!shown.empty()) EXPECT_EQ(shown[0].texts[0], QStringLiteral(u"新しいタブで開く"));

        doc.SetFolder(nullptr);
        fake->Close();
        fake->Release();
        // Gives back the references from ListItem::Make, after the folder that held the items is
        // gone.
        for (ListItem* item : items) item->Release();
    }
}

}  // namespace
