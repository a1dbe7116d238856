// The view helper's drag and drop: the effect table, the item flags, the redraw events, what a
// drop starts, the drag itself through the drag seam, and a drop on a program with hostile names.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMenu>
#include <QMimeData>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/job/TwkFileOperationLaunch.h"
#include "ui/job/job_test_fixture.h"
#include "platform/clipboard/formats.h"
#include "platform/clipboard/mime_data.h"
#include "platform/clipboard/transfer.h"
#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkXFolder.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/view/view_helper_fixture.h"

namespace {

namespace clip = platform::clipboard;
namespace fs = std::filesystem;
namespace sh = platform::shell;
using twk::TwkFileOperationKind;
using twk::TwkFileOperationRequest;
using twk::TwkViewHelper;
using twk_test::BoolValue;
using twk_test::FsAddress;
using twk_test::HelperItem;
using twk_test::TabFixture;
using twk_test::TextValue;
using twk_test::W;

// The masks are single bits of one key state, so a test can pass kCtrl | kAlt for both keys held
// at once.
constexpr uint32_t kCtrl = TwkViewHelper::kKeyCtrl;
constexpr uint32_t kAlt = TwkViewHelper::kKeyAlt;
constexpr uint32_t kShift = TwkViewHelper::kKeyShift;

// A fixed mount table, so expected effects do not depend on the machine. "/" and "/home" are
// separate entries: a path under /home has to be matched to "/home" although "/" is also a prefix
// of it. That is what puts /srv/b.txt on another root than /home/u/target.
std::vector<sh::Drive> Drives()
{
    // clang-format off
    return {{"/", "ext4", "/dev/sda1", sh::DRIVE_FIXED},          {"/home", "ext4", "/dev/sda2", sh::DRIVE_FIXED},
            {"/media/usb", "vfat", "/dev/sdb1", sh::DRIVE_REMOVABLE}, {"/media/cd", "iso9660", "/dev/sr0", sh::DRIVE_CDROM},
            {"/net", "nfs", "srv:/x", sh::DRIVE_REMOTE},             {"/dev/shm", "tmpfs", "tmpfs", sh::DRIVE_RAMDISK}};
    // clang-format on
}

// A file list as another program drops it.
std::unique_ptr<QMimeData> FilesFrom(const std::vector<std::string>& paths)
{
    auto data = std::make_unique<QMimeData>();
    // Only the URI list is set, without the drop items block or the id list array that a drag from
    // the view itself can carry, so the helper has nothing but the paths to judge by.
    data->setData(clip::kUriListMimeType, QByteArray::fromStdString(clip::MakeUriList(paths)));
    return data;
}

TEST(DragEffects, TableOfSourcesAndKeys)
{
    const std::u16string target = u"/home/u/target";
    // Expected results of Pick for each key state. The numbers are the arguments handed to
    // FolderEffects below: 1 copy, 2 move, 4 link.
    const struct {
        const char* source;
        uint32_t plain, ctrl, alt;
    } rows[] = {
        {"/home/u/a.txt", 2, 1, 4},     // same root: move, Ctrl copies, Alt links
        {"/srv/b.txt", 1, 2, 4},        // another root: copy, Ctrl moves
        {"/media/cd/c.txt", 1, 1, 1},   // CD-ROM: copy whatever is held
        {"/media/usb/d.txt", 1, 2, 1},  // removable: no shortcut, Alt gives the plain effect
        {"/net/e.txt", 1, 2, 4},        // network
        {"/dev/shm/f", 1, 2, 1},        // RAM disk counts as removable
    };
    for (const auto& row : rows) {
        const auto sources = TwkViewHelper::AnalyseDragSources({W(std::string(row.source))}, target, Drives());
        // Copy, move and link get distinct values, so the number that Pick returns tells which of
        // the three was chosen.
        const auto triple = TwkViewHelper::FolderEffects(1, 2, 4, sources);
        EXPECT_EQ(triple.Pick(0), row.plain) << row.source;
        EXPECT_EQ(triple.Pick(kCtrl), row.ctrl) << row.source;
        EXPECT_EQ(triple.Pick(kAlt), row.alt) << row.source;
        EXPECT_EQ(triple.Pick(kCtrl | kAlt), row.ctrl) << row.source;  // Ctrl wins
    }
    // A folder that refuses moves shows no effect where a move would be.
    const auto same = TwkViewHelper::AnalyseDragSources({u"/home/x"}, target, Drives());
    // Source and target are both on /home, so the plain effect is a move. With the move value
    // given as 0 the result is 0: it does not fall back to the copy value 1.
    EXPECT_EQ(TwkViewHelper::FolderEffects(1, 0, 4, same).Pick(0), 0u);
    // The first file on a known volume decides.
    const auto mixed = TwkViewHelper::AnalyseDragSources({u"relative", u"/media/cd/x", u"/home/y"}, target, Drives());
    // "relative" lies on no mount and is passed over, so /media/cd/x decides. Had the last path
    // counted, /home/y would have made sameRoot true.
    EXPECT_TRUE(mixed.sourceOnCdRom);
    EXPECT_FALSE(mixed.sameRoot);
}

// A tab in a real folder whose items and own item carry the flags a test gives them; the view's
// answers to 903-905 come from a hit row and a selected set.
class DragTest : public twk_test::FileJobTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because dir() and sys_ are used right after it.
        FileJobTest::SetUp();
        sys_.folderFactories.Init();  // a drop on a folder item opens that folder
        // Addresses are compared as text later, so the folder is reduced to one spelling with
        // symbolic links resolved.
        root_ = fs::canonical(dir());
        // The seams set here are static and most of their callbacks capture this fixture, so each
        // one has to be cleared again in TearDown.
        TwkViewHelper::SetDriveTableSource([] { return Drives(); });
        // The request holds no reference to its target: its address is read while it lives.
        TwkViewHelper::SetFileOperationLauncher([this](const TwkFileOperationRequest& request) {
            launched.push_back(request);
            libqz::qzValue address;
            // A request without a target, or with one that has no address, still adds an empty
            // string. That keeps targets and launched in step: targets[i] belongs to launched[i].
            targets.push_back(request.target && request.target->GetInfo(u"Address", address)
                                  ? std::u16string(address.WideStringView())
                                  : std::u16string());
            return true;
        });
        // Stands in for showing a menu: it records each entry's text and enabled state, then
        // returns the entry whose data equals menuChoice. It does not look at the enabled state,
        // so a greyed entry can be picked too. Without a match it returns null, which is how a
        // closed menu looks to the helper.
        platform::ui::SetMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
            std::vector<std::pair<std::u16string, bool>> entries;
            for (QAction* action : menu.actions()) entries.emplace_back(action->text().toStdU16String(), action->isEnabled());
            menus.push_back(entries);
            for (QAction* action : menu.actions())
                if (action->data().toInt() == menuChoice) return action;
            return nullptr;
        });
    }
    void TearDown() override
    {
        // The order matters: the signal handler uses helper_ and tab_, and the helper holds plain
        // pointers into the tab. So the handler goes first, then the helper, then the tab, and the
        // folder factories end only when no tab is left.
        if (helper_) helper_->signal.Disconnect(connection_);
        helper_.reset();
        tab_.reset();
        platform::ui::SetMenuRunner({});
        platform::ui::SetDragRunner({});
        TwkViewHelper::SetDriveTableSource({});
        TwkViewHelper::SetFileOperationLauncher({});
        sys_.folderFactories.Term();
        FileJobTest::TearDown();
    }

    // The tab at /home/u/target (as the drive table sees it) with items by name and flags.
    TwkViewHelper& Open(const std::vector<std::pair<std::u16string, std::vector<std::u16string>>>& items,
                        const std::vector<std::u16string>& ownFlags = {u"Private.DropAcceptable"},
                        const std::vector<std::u16string>& folderCaps = {u"CanCopyTo", u"CanMoveTo", u"CanCreateItem"})
    {
        // A test may call Open several times. The old helper is taken down before tab_ is
        // replaced, because its document and viewServer point into the old tab.
        if (helper_) helper_->signal.Disconnect(connection_);
        helper_.reset();
        tab_ = std::make_unique<TabFixture>(FsAddress(root_));
        for (const auto& [name, flags] : items) {
            HelperItem* item = tab_->Add(name, 1, true, FsAddress(root_ / platform::Utf16ToUtf8(name)));
            // Only the listed flags are set, all to true. A flag that is not listed is absent
            // rather than false, and the tests use that for "refuses".
            for (const std::u16string& flag : flags) item->SetInfo(flag, BoolValue(true));
        }
        EXPECT_TRUE(tab_->Show());
        HelperItem* own = HelperItem::Make(u"own", 0);
        for (const std::u16string& flag : ownFlags) own->SetInfo(flag, BoolValue(true));
        tab_->folder->SetFolderItem(own);
        // Gives up the reference from Make once the folder has been handed the item, so own must
        // not be used after this line.
        own->Release();
        for (const std::u16string& cap : folderCaps) tab_->folder->SetFolderInfo(cap, BoolValue(true));
        // The folder has two identities on purpose. Its address is the real temporary folder,
        // which launch targets are compared with, while this parse name places it under /home for
        // the drive table. That is why /home/u/a counts as the same root.
        tab_->folder->SetFolderInfo(u"NameForParse", TextValue(u"/home/u/target"));

        helper_ = std::make_unique<TwkViewHelper>();
        helper_->document = &tab_->document;
        helper_->viewServer = tab_->server.get();
        // Plays the part of the view. The helper raises an event and then reads the answer from
        // its own fields, so the handler must fill them before it returns. Each event is recorded
        // first, with its payload read as a plain integer.
        connection_ = helper_->signal.Connect([this](uint32_t code, void* payload) {
            events.emplace_back(code, static_cast<int>(reinterpret_cast<intptr_t>(payload)));
            switch (code) {
            case twk::cEventViewHelperHitTest: helper_->hitIndex = hitRow; break;
            case twk::cEventViewHelperDropHighlight:
                // For the background dropIndex is negative, and there is no item id to look up.
                if (helper_->dropIndex >= 0) helper_->dropItemId = tab_->server->GetItemId(static_cast<uint32_t>(helper_->dropIndex));
                break;
            case twk::cEventViewHelperQuerySelected: helper_->queryIndexSelected = selectedRows.count(helper_->queryIndex) != 0; break;
            default: break;
            }
        });
        return *helper_;
    }
    // Enters with files from the source and moves over the row (-1: the background).
    uint32_t Over(const std::string& source, int row, uint32_t keys)
    {
        auto data = FilesFrom({source});
        // Each call enters anew, so the sources are analysed afresh and one test can go from /home
        // to /srv without leaving the view in between. The point passed to OnDragOver has no
        // influence on the hit, since the handler answers from hitRow.
        helper_->OnDragEnter(data.get());
        hitRow = row;
        return helper_->OnDragOver(data.get(), keys, QPoint(5, 5));
    }
    std::u16string Address(const std::string& name) const { return FsAddress(root_ / name); }

    fs::path root_;
    std::unique_ptr<TabFixture> tab_;
    std::unique_ptr<TwkViewHelper> helper_;
    libqz::qzSignal::Handle connection_ = nullptr;
    // The row the next hit test reports; it must be set before OnDragOver or OnDrop is called. -1
    // is the background.
    int hitRow = -1;
    std::set<int32_t> selectedRows;
    // The data value of the menu entry to pick: 1 copy, 2 move, 3 shortcut. 0 matches none of them
    // and closes the menu.
    int menuChoice = 0;
    // One element per menu shown, so an empty vector proves that no menu appeared.
    std::vector<std::vector<std::pair<std::u16string, bool>>> menus;
    std::vector<std::pair<uint32_t, int>> events;
    std::vector<TwkFileOperationRequest> launched;
    std::vector<std::u16string> targets;
};

TEST_F(DragTest, BackgroundEffectsFollowTheDrivesTheFolderAndItsOwnItem)
{
    Open({});
    EXPECT_EQ(Over("/home/u/a", -1, 0), 2u);
    EXPECT_EQ(helper_->sameRoot, 1u);
    EXPECT_EQ(Over("/home/u/a", -1, kCtrl), 1u);
    EXPECT_EQ(Over("/srv/b", -1, 0), 1u);
    EXPECT_EQ(Over("/media/cd/c", -1, kAlt), 1u);
    // The CD-ROM source rules links out altogether, which is why Alt above gave a copy (1) and not
    // a link (4).
    EXPECT_EQ(helper_->linkAllowed, 0u);
    EXPECT_EQ(Over("/media/usb/d", -1, kAlt), 1u);
    EXPECT_EQ(helper_->sourceOnRemovable, 1u);
    EXPECT_EQ(Over("/home/u/a", -1, kAlt), 4u);
    EXPECT_EQ(helper_->dropOnFolder, 1u);

    // Without a file list nothing can be dropped, whatever else the data carries.
    auto itemsOnly = std::make_unique<QMimeData>();
    itemsOnly->setData(clip::kDropItemsMimeType, QByteArray::fromStdString(clip::MakeDropItemsBlock({u"ftp:h"})));
    helper_->OnDragEnter(itemsOnly.get());
    EXPECT_EQ(helper_->OnDragOver(itemsOnly.get(), 0, QPoint()), 0u);

    // A folder item that takes only moves moves for every key; one that refuses drops shows none;
    // a folder without the move capability has nothing where a move would be.
    Open({}, {u"Private.DropAcceptable", u"Private.DropMoveOnly"});
    // By the drive table /srv/b would be copied (1). The move-only flag overrides that, and Ctrl
    // does not change it back.
    EXPECT_EQ(Over("/srv/b", -1, 0), 2u);
    EXPECT_EQ(Over("/srv/b", -1, kCtrl), 2u);
    // The folder's own item now lacks the acceptable flag. That alone gives 0, although the folder
    // still has all its capabilities.
    Open({}, {});
    EXPECT_EQ(Over("/home/u/a", -1, 0), 0u);
    Open({}, {u"Private.DropAcceptable"}, {u"CanCopyTo"});
    // Without CanMoveTo the same-root move becomes 0, while Ctrl still finds the copy, because
    // each of the effects is blanked on its own.
    EXPECT_EQ(Over("/home/u/a", -1, 0), 0u);
    EXPECT_EQ(Over("/home/u/a", -1, kCtrl), 1u);
}

TEST_F(DragTest, ItemFlagsDecideTheEffectOverAnItem)
{
    const std::u16string acceptable = u"Private.DropAcceptable";
    Open({{u"a-plain", {acceptable}},
          {u"b-copyfirst", {acceptable, u"Private.DropCopyFirst"}},
          {u"c-refuses", {}},
          {u"d-program", {acceptable, u"Private.Executable"}},
          {u"e-moveonly", {acceptable, u"Private.DropMoveOnly"}}});
    // The effects expected over each item for a source on the same root, with row as the index
    // into the items above. The last two rows repeat items 0 and 1 as a drag that began in this
    // view.
    const struct {
        int row;
        bool own;
        uint32_t plain, ctrl, alt;
    } rows[] = {
        {0, false, 2, 1, 4},  // the drive table: same root
        {1, false, 1, 2, 4},  // copy first
        {2, false, 0, 0, 0},  // refuses drops
        {3, false, 2, 2, 2},  // a program: dropping launches, shown as move
        {4, false, 2, 2, 2},  // moves only
        {0, true, 2, 1, 4},   // own drag
        {1, true, 2, 1, 4},   // own drag over copy-first: own drags move
    };
    for (const auto& row : rows) {
        // Set before Over, because the effect depends on who started the drag: over the copy-first
        // item a foreign drag gives 1 and an own drag gives 2.
        helper_->ownDrag = row.own;
        EXPECT_EQ(Over("/home/u/x", row.row, 0), row.plain) << row.row << row.own;
        // The row under the pointer stays the drop index even when the effect is 0, as with the
        // item that refuses drops.
        EXPECT_EQ(helper_->dropIndex, row.row);
        EXPECT_EQ(helper_->dropOnFolder, 0u);
        EXPECT_EQ(Over("/home/u/x", row.row, kCtrl), row.ctrl) << row.row << row.own;
        EXPECT_EQ(Over("/home/u/x", row.row, kAlt), row.alt) << row.row << row.own;
    }
    // From another root the plain drag over an ordinary item copies.
    helper_->ownDrag = 0;
    EXPECT_EQ(Over("/srv/x", 0, 0), 1u);
    // The view's own selected items are no target at all.
    helper_->ownDrag = 1;
    // Row 0 is hit but also selected, so during an own drag the helper treats it as no target:
    // effect 0 and dropIndex -1. Row 1 is not selected and still takes a move.
    selectedRows = {0};
    EXPECT_EQ(Over("/home/u/x", 0, 0), 0u);
    EXPECT_EQ(helper_->dropIndex, -1);
    EXPECT_EQ(Over("/home/u/x", 1, 0), 2u);
}

TEST_F(DragTest, RedrawEventsFollowTheTarget)
{
    const std::u16string acceptable = u"Private.DropAcceptable";
    Open({{u"a", {acceptable}}, {u"b", {acceptable}}});
    auto data = FilesFrom({"/home/u/x"});
    helper_->OnDragEnter(data.get());
    // Moves the drag over a row and returns only the two redraw events of that single step, since
    // hit tests and highlight queries are recorded in the same list.
    const auto moveTo = [&](int row) {
        hitRow = row;
        events.clear();
        helper_->OnDragOver(data.get(), 0, QPoint());
        std::vector<std::pair<uint32_t, int>> redraws;
        for (const auto& e : events)
            if (e.first == twk::cEventViewHelperDropRedraw || e.first == twk::cEventViewHelperDropItemRedraw) redraws.push_back(e);
        return redraws;
    };
    using R = std::vector<std::pair<uint32_t, int>>;
    // Event 901 arrives with payload 0 and announces the new target; 902 carries the row that is
    // being left. Staying on a row raises neither. Going from row 0 to row 1 gives 902 for row 0
    // and then 901, in that order.
    EXPECT_EQ(moveTo(0), (R{{901, 0}}));
    EXPECT_EQ(moveTo(0), R{});
    EXPECT_EQ(moveTo(1), (R{{902, 0}, {901, 0}}));
    EXPECT_EQ(moveTo(-1), (R{{902, 1}, {901, 0}}));
    events.clear();
    helper_->ResetDropTarget();
    // Resetting clears what was last marked: the background gives 901, while row 1 further down
    // gives only 902 with its index, as no new target follows.
    EXPECT_EQ(events, (R{{901, 0}}));
    EXPECT_EQ(helper_->dragEntered, 0u);
    moveTo(1);
    events.clear();
    helper_->ResetDropTarget();
    EXPECT_EQ(events, (R{{902, 1}}));
}

TEST_F(DragTest, WhatADropStarts)
{
    const std::u16string acceptable = u"Private.DropAcceptable";
    // A drop on a folder item opens that folder, so "sub" must really exist. The dropped files
    // need not, because the launcher only records the request.
    fs::create_directories(root_ / "sub");
    Open({{u"prog", {acceptable, u"Private.Executable"}}, {u"sub", {acceptable}}});
    // The space in the second name has to survive the way into the URI list and back out to an
    // address.
    const std::vector<std::string> sources = {(root_ / "x.txt").string(), (root_ / "y z.txt").string()};
    const std::vector<std::u16string> addresses = {Address("x.txt"), Address("y z.txt")};

    struct Row {
        const char* what;
        int row;  // -1 background
        uint32_t keys;
        bool right, own;
        // Passed straight to OnDrop. It need not be what OnDragOver returned, so each case can
        // choose copy, move or link freely.
        uint32_t effect;
        int choice;  // menu entry to pick
        bool menu;   // a menu was shown
        // Empty when the drop must start nothing.
        std::optional<TwkFileOperationKind> kind;
        std::u16string targetAddress;  // "" : the tab's folder
    };
    const std::u16string sub = Address("sub");
    const Row rows[] = {
        {"background, menu copy", -1, 0, false, false, 1, 1, true, TwkFileOperationKind::Copy, u""},
        {"background, menu move", -1, 0, false, false, 2, 2, true, TwkFileOperationKind::Move, u""},
        {"background, menu shortcut", -1, 0, false, false, 4, 3, true, TwkFileOperationKind::CreateLink, u""},
        {"background, menu closed", -1, 0, false, false, 1, 0, true, std::nullopt, u""},
        {"shift on an item asks; the tab's folder is the target", 1, kShift, false, false, 2, 2, true,
         TwkFileOperationKind::Move, u""},
        {"right drag asks", 1, 0, true, false, 1, 1, true, TwkFileOperationKind::Copy, u""},
        {"own copy onto the background copies at once", -1, 0, false, true, 1, 1, false, TwkFileOperationKind::Copy, u""},
        {"own move onto the background asks", -1, 0, false, true, 2, 2, true, TwkFileOperationKind::Move, u""},
        {"copy onto a folder item", 1, 0, false, false, 1, 0, false, TwkFileOperationKind::Copy, sub},
        {"move onto a folder item", 1, 0, false, false, 2, 0, false, TwkFileOperationKind::Move, sub},
        {"shortcut onto a folder item", 1, 0, false, false, 4, 0, false, TwkFileOperationKind::CreateLink, sub},
        {"onto a program: launch", 0, 0, false, false, 2, 0, false, TwkFileOperationKind::Launch, u""},
    };
    for (const Row& r : rows) {
        launched.clear();
        targets.clear();
        menus.clear();
        menuChoice = r.choice;
        helper_->rightDrag = r.right;
        helper_->ownDrag = r.own;
        auto data = FilesFrom(sources);
        helper_->OnDragEnter(data.get());
        hitRow = r.row;
        // Called for its side effect: it stores the target row that OnDrop then works on. The
        // returned effect is not needed here.
        helper_->OnDragOver(data.get(), r.keys, QPoint());
        helper_->OnDrop(data.get(), r.effect, QPoint(), r.keys);
        // The own copy onto the background has choice 1 but expects no menu, so its launch cannot
        // have come from a menu pick.
        EXPECT_EQ(!menus.empty(), r.menu) << r.what;
        if (!menus.empty())
            EXPECT_EQ(menus[0], (std::vector<std::pair<std::u16string, bool>>{
                                    {u"ここにコピー", true}, {u"ここに移動", true}, {u"ここにショートカット作成", true}}))
                << r.what;
        // Must stop the test on a mismatch, because launched[0] and targets[0] are read below.
        ASSERT_EQ(launched.size(), r.kind ? 1u : 0u) << r.what;
        // The drag state is cleared after every drop, also when the menu was closed without a
        // choice.
        EXPECT_EQ(helper_->dropIndex, -1) << r.what;
        EXPECT_EQ(helper_->dragEntered, 0u) << r.what;
        if (!r.kind) continue;
        const TwkFileOperationRequest& request = launched[0];
        EXPECT_EQ(request.kind, *r.kind) << r.what;
        EXPECT_EQ(request.sources, addresses) << r.what;
        // A launch also has the tab's folder as its target; the program itself travels in
        // sourceAddress.
        EXPECT_EQ(targets[0], r.targetAddress.empty() ? FsAddress(root_) : r.targetAddress) << r.what;
        if (*r.kind == TwkFileOperationKind::Launch) EXPECT_EQ(request.sourceAddress, Address("prog"));
        // The own copy makes duplicates under new names.
        EXPECT_EQ(request.conflictMode, r.own && r.effect == 1 ? twk::TWK_CONFLICT_RENAME : 0u) << r.what;
    }
    EXPECT_EQ(std::u16string(twk::FileOperationCaption(TwkFileOperationKind::Launch)), u"起動中");

    // The own copy-drop leaves the clipboard as the user had it.
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    // Repeats the own copy onto the background, the case that runs without a menu, now with text
    // on the clipboard to show that the copy does not go through it.
    helper_->ownDrag = 1;
    auto data = FilesFrom(sources);
    hitRow = -1;
    helper_->OnDragEnter(data.get());
    helper_->OnDragOver(data.get(), 0, QPoint());
    helper_->OnDrop(data.get(), 1, QPoint(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
    helper_->ownDrag = 0;

    // An Alt drop swallows the next Alt release.
    menuChoice = 0;
    // menuChoice is 0, so no entry is picked should a menu appear; only the flag left behind by
    // the Alt key is of interest.
    helper_->OnDrop(data.get(), 4, QPoint(), kAlt);
    EXPECT_EQ(helper_->swallowAltUp, 1u);

    // A folder that refuses drops shows the three entries greyed, and nothing starts.
    Open({}, {});
    launched.clear();
    menus.clear();
    // The menu runner would return the greyed copy entry for this choice, so the helper itself has
    // to refuse the drop for launched to stay empty.
    menuChoice = 1;
    helper_->OnDrop(data.get(), 1, QPoint(), 0);
    ASSERT_EQ(menus.size(), 1u);
    for (const auto& entry : menus[0]) EXPECT_FALSE(entry.second);
    EXPECT_EQ(menus[0].size(), 3u);
    EXPECT_TRUE(launched.empty());
}

TEST_F(DragTest, ADropOnAProgramStartsItWithOneArgumentPerFileAndNoShell)
{
    // Clears the recording launcher from SetUp, so this drop really starts a process.
    TwkViewHelper::SetFileOperationLauncher({});
    const fs::path out = root_ / "argv.out";
    // The script prints each argument on a line of its own into a ".part" file and renames it when
    // done. The test waits for argv.out to exist, so the rename keeps it from reading a
    // half-written list.
    const fs::path program = WriteFile("prog.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                                      out.string() + ".part\"\nmv \"" + out.string() + ".part\" \"" +
                                                      out.string() + "\"\n");
    ::chmod(program.c_str(), 0755);
    Open({{u"prog.sh", {u"Private.DropAcceptable", u"Private.Executable"}}});
    tab_->items[0]->SetInfo(u"Private.LocalName", TextValue(W(program)));
    // The program lies in a temporary folder: it runs only after the question is answered yes.
    std::vector<QString> asked;
    // Answers yes to the question and keeps its text, so the test can check that it was asked
    // exactly once.
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString& text, const QString&, UINT) {
        asked.push_back(text);
        return IDYES;
    });
    // A space, both kinds of quotes, a command substitution and a leading dash. A shell reading
    // the third name would run touch and create "pwned". None has a line break, so one output line
    // stands for one argument. The files are never created; only their paths are passed on.
    const std::vector<std::string> names = {"a b.txt", "q\"uote'.txt", "semi;$(touch pwned).txt", "-dash"};
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back((root_ / name).string());
    auto data = FilesFrom(paths);
    helper_->OnDragEnter(data.get());
    hitRow = 0;
    EXPECT_EQ(helper_->OnDragOver(data.get(), 0, QPoint()), 2u);
    helper_->OnDrop(data.get(), 2, QPoint(), 0);
    // Events have to be pumped while waiting. The long limit only matters on failure, since the
    // wait ends as soon as the file appears.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return fs::exists(out); }, std::chrono::seconds(60)));
    std::string expected;
    for (const std::string& path : paths) expected += path + "\n";
    // Equal text means every path arrived whole, unquoted and in the order it was dropped.
    EXPECT_EQ(twk_test::ReadFile(out), expected);
    // A stray "pwned" would land in the working directory of whatever ran the command, so both the
    // tab's folder and the test's own directory are checked.
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    platform::ui::SetMessageBoxRunner({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].startsWith(QString::fromStdString(program.string()))) << asked[0].toStdString();
}

TEST_F(DragTest, DragOffersTheThreeFormatsThroughTheSeamAndAnOwnDropRunsInsideIt)
{
    Open({{u"a.txt", {}}, {u"b.txt", {u"Private.CanMove"}}});
    for (HelperItem* item : tab_->items) {
        const fs::path path = root_ / platform::Utf16ToUtf8(item->Name());
        WriteFile(path.filename().string(), "x");
        // The two values feed different formats: the path goes into the URI list, the item id list
        // into the id list array. Clearing both at the end of the test leaves just the drop items.
        item->SetInfo(u"File.ParseName", TextValue(W(path)));
        item->SetInfo(u"File.FullItemIdList", TextValue(twk::util::PathToItemIdListString(W(path))));
    }
    const std::vector<uint32_t> ids = {tab_->Id(0), tab_->Id(1)};
    // Copy is allowed for both items, and b.txt alone can be moved; one movable item is enough to
    // give 1 | 2 = 3. Below, the unknown id 999999 adds nothing, so a.txt alone leaves 1.
    EXPECT_EQ(helper_->GetAllowedEffects(ids), 3u);
    EXPECT_EQ(helper_->GetAllowedEffects({tab_->Id(0), 999999}), 1u);

    std::vector<std::string> offered;
    Qt::DropActions supported;
    // Replaces the blocking drag loop. The whole drop runs inside this callback, before StartDrag
    // returns, while the drag's mime data still exists.
    platform::ui::SetDragRunner([&](QDrag& drag, Qt::DropActions actions, Qt::DropAction) {
        offered.clear();
        for (const QString& format : drag.mimeData()->formats()) offered.push_back(format.toStdString());
        // Sorted because the order of the formats is not under test; the expected list below is
        // written in sorted order for the same reason.
        std::sort(offered.begin(), offered.end());
        supported = actions;
        // Dropped back onto the same view's background (from another root: a copy): duplicates, no menu.
        hitRow = -1;
        helper_->OnDragEnter(drag.mimeData());
        const uint32_t effect = helper_->OnDragOver(drag.mimeData(), 0, QPoint());
        helper_->OnDrop(drag.mimeData(), effect, QPoint(), 0);
        // The cast works because the effect numbers match Qt's: 1 is CopyAction, 2 is MoveAction
        // and 4 is LinkAction.
        return static_cast<Qt::DropAction>(effect);
    });
    // Must be set before StartDrag, since the drop is handled inside that call. It makes the copy
    // run at once, without a menu and with renaming on conflict.
    helper_->ownDrag = 1;
    EXPECT_EQ(helper_->StartDrag(ids, 3), 1u);
    helper_->ownDrag = 0;
    // The allowed effects 3 passed to StartDrag split into copy (1) and move (2); link is not
    // offered.
    EXPECT_EQ(supported, Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(offered, (std::vector<std::string>{clip::kDropItemsMimeType, clip::kIdListArrayMimeType, clip::kUriListMimeType}));
    EXPECT_TRUE(menus.empty());
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].kind, TwkFileOperationKind::Copy);
    EXPECT_EQ(launched[0].conflictMode, twk::TWK_CONFLICT_RENAME);
    EXPECT_EQ(launched[0].sources, (std::vector<std::u16string>{Address("a.txt"), Address("b.txt")}));

    // Items with no path and no list offer the drop items alone; items with nothing offer no drag.
    for (HelperItem* item : tab_->items) {
        // An empty value takes the place of the path, so the item no longer contributes to the URI
        // list.
        item->SetInfo(u"File.ParseName", libqz::qzValue());
        item->SetInfo(u"File.FullItemIdList", libqz::qzValue());
    }
    platform::ui::SetDragRunner([&](QDrag& drag, Qt::DropActions, Qt::DropAction) {
        offered.clear();
        for (const QString& format : drag.mimeData()->formats()) offered.push_back(format.toStdString());
        return Qt::IgnoreAction;
    });
    // The runner ignores the drag, and StartDrag reports that as 0. The formats were still
    // collected, so the drag itself did take place.
    EXPECT_EQ(helper_->StartDrag(ids, 1), 0u);
    EXPECT_EQ(offered, std::vector<std::string>{clip::kDropItemsMimeType});
}

}  // namespace
