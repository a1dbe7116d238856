// The batch rename dialog as a real widget: the node table with its pages and previews, execution
// and undo through a recording folder, and real files in a temporary folder (clashes, unsafe names,
// chains and rings of names), with the preview computed on the dialog's own task.

#include "ui/job/TwkRenameItemsDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkPropertyMap.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/sys/TwkUtil_Item.h"
#include "core/tasks/TwkTaskManager.h"
#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolder.h"
#include "platform/text/utf.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"
#include "support/fake_folder.h"
#include "support/test_util.h"
#include "ui/job/TwkRenameBatch.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using twk::TwkRenameItemsDlg;
using Row = TwkRenameItemsDlg::RenameItem;

// Drives the dialog through its own controls: a test selects a node, types into a page or clicks a
// button by control id, lets the Qt event loop run until the preview has settled, and then reads
// the rows. Two kinds of folder stand behind the rows. RecordingFolder shows which renames were
// requested and can refuse chosen ones; an "fs:" folder over the temporary "tab" directory shows
// what happened to the bytes on disk. The fixture attaches the core, the query server and the task
// manager before a dialog opens and detaches them after the test. Name safety is also checked
// directly, without a dialog.
std::u16string W(const std::string& s) { return platform::Utf8ToUtf16(s); }
std::string N(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// Node indexes of the node table.
constexpr int kReplace = 0;
// A group node like kConvert: selecting it shows no page and builds no step of its own.
constexpr int kAdd = 1;
constexpr int kTextNumber = 2;
constexpr int kNumberText = 3;
constexpr int kInsertAt = 4;
constexpr int kConvert = 5;
// Has no page, so selecting it is enough to get a preview.
constexpr int k83 = 6;
constexpr int kFormat = 7;
constexpr int kRemoveHead = 9;
constexpr int kRemoveTail = 10;
constexpr int kRemoveAt = 11;

// A folder of fake items that records every rename; it refuses a name another item has (as the
// file system's no-replace rename does) and refuses the item and name pairs in `failing`.
class RecordingFolder : public libqz::qzObjectRoot<RecordingFolder, twk::TwkFolder> {
public:
    static constexpr libqz::qzGuid kId{0x1D7C2A90, 0x5E43, 0x4B1F, {0x8A, 0x62, 0x0F, 0x3B, 0x91, 0xC4, 0x27, 0xE5}};
    // Creates one fake item per name. ids[i] is the id of names[i], which lets tests pick rows by
    // position. The caller adopts the returned reference.
    static RecordingFolder* Make(const std::vector<std::u16string>& names)
    {
        RecordingFolder* folder = QZ_NEW(RecordingFolder);
        folder->SetAddress(u"fake:rename");
        for (const std::u16string& name : names) {
            auto item = libqz::qzAdopt(twk_test::FakeItem::Make(name));
            folder->AddItem(item.get());
            folder->current[item->GetItemId()] = name;
            folder->ids.push_back(item->GetItemId());
        }
        return folder;
    }
    // The items come from Make, so there is nothing to enumerate.
    twk::TwkXJob* CreateItemEnumerator() override { return nullptr; }
    bool GetInfo(const std::u16string&, libqz::qzValue&) override { return false; }
    bool GetAddressParts(twk::TwkAddressParts&) override { return false; }
    // Reports the outcome twice, through `result` and as the return value. The fake items keep
    // their own names; the state after a rename is in `current`, so tests that care where a name
    // ended up look there.
    HRESULT RenameItem(HRESULT& result, uint32_t id, const std::u16string& name) override
    {
        // Recorded before the checks, so refused requests show up in `calls` too.
        calls.emplace_back(id, name);
        // Any holder of the name counts, the item itself included. Two items can therefore not
        // swap names directly: the first of the two renames would meet TWK_E_EXISTS, and one item
        // has to step aside under another name first.
        for (const auto& [other, held] : current)
            if (held == name) return result = TWK_E_EXISTS;
        // Refuses just this pair of item and name. The same item can still take other names, which
        // leaves the way open for a detour and for putting a ring back.
        if (const auto f = failing.find(id); f != failing.end() && f->second == name) return result = E_FAIL;
        current[id] = name;
        return result = S_OK;
    }

    std::vector<uint32_t> ids;
    std::map<uint32_t, std::u16string> current;
    // Requests in the order they came, which is how tests check the row order.
    std::vector<std::pair<uint32_t, std::u16string>> calls;
    std::map<uint32_t, std::u16string> failing;  // item id -> the name it may not take

protected:
    HRESULT OnSetAddress() override { return S_OK; }
};

class RenameDlgTest : public twk_test::TempDirTest {
protected:
    // XDG_DATA_HOME is set first, so that what is looked up through it lies in the test's own
    // folder. The task manager is started before it is attached, because the dialog computes its
    // preview on a task.
    void SetUp() override
    {
        TempDirTest::SetUp();
        env_.Set("XDG_DATA_HOME", (dir() / "data").string());
        twk::RegisterFsFolderKind();
        sys_.itemFactories.Init();
        sys_.queryInfoServer.Init();
        twk::TwkQueryInfoServer::Install(&sys_.queryInfoServer);
        twk::AttachCore(&sys_, &state_);
        manager_.Start(0);
        twk::AttachTaskManager(&manager_);
        fs::create_directories(dir() / "tab");
    }
    // Takes things down against the order of SetUp: the folder is closed while the task manager
    // still runs, the manager is ended before it is detached, and the item factories go after the
    // core no longer points at sys_.
    void TearDown() override
    {
        // The runner is global and the format menu test leaves one behind that refers to its local
        // variables; it must not survive that test.
        platform::ui::SetMenuRunner({});
        if (fsFolder_) fsFolder_->Close();
        fsFolder_.Reset();
        manager_.Term();
        twk::AttachTaskManager(nullptr);
        twk::TwkQueryInfoServer::Install(nullptr);
        twk::AttachCore(nullptr, nullptr);
        sys_.itemFactories.Term();
        TempDirTest::TearDown();
    }

    // A created dialog over the items with those ids.
    std::unique_ptr<TwkRenameItemsDlg> Open(twk::TwkXFolder* folder, const std::vector<uint32_t>& ids)
    {
        // The items are handed over before Create, which builds the dialog over them. It is not
        // shown here, so tests can work with it without a window on the screen.
        auto dlg = std::make_unique<TwkRenameItemsDlg>();
        dlg->SetItems(folder, ids);
        dlg->Create();
        return dlg;
    }
    // Changing the current tree item is what makes the dialog switch the page and rebuild the
    // step; waiting here lets callers read the rows straight away.
    static void Select(TwkRenameItemsDlg& dlg, int node)
    {
        dlg.Tree()->setCurrentItem(dlg.NodeItem(node));
        Settle(dlg);
    }
    // Sets the whole text in one go, so it counts as one edit, not one per character. Control ids
    // repeat between pages, hence the page argument.
    static void Type(TwkRenameItemsDlg& dlg, int page, int id, const std::u16string& text)
    {
        dlg.Page(page)->SetDlgItemText(id, QString::fromStdU16String(text));
        Settle(dlg);
    }
    static void Click(TwkRenameItemsDlg& dlg, int id)
    {
        dlg.GetDlgItemAs<QPushButton>(id)->click();
        Settle(dlg);
    }
    // A fatal assertion leaves just this function, not the test that called it. The 30 seconds are
    // an upper limit; pumping stops as soon as the preview is done.
    static void Settle(TwkRenameItemsDlg& dlg)
    {
        ASSERT_TRUE(twk_test::PumpUntil([&] { return dlg.IsPreviewSettled(); }, 30s));
    }
    // The pointer to member picks the column: `name` is the present name, `newName` the preview,
    // `prevName` the name an undo goes back to.
    static std::vector<std::u16string> Column(TwkRenameItemsDlg& dlg, std::u16string Row::*field)
    {
        std::vector<std::u16string> out;
        for (const Row& row : dlg.Rows()) out.push_back(row.*field);
        return out;
    }
    // Values seen in the tests: 0 nothing done, 1 renamed, 2 the name is taken, 3 an unsafe name
    // or another failure.
    static std::vector<int32_t> Statuses(TwkRenameItemsDlg& dlg)
    {
        std::vector<int32_t> out;
        for (const Row& row : dlg.Rows()) out.push_back(row.status);
        return out;
    }
    // 0 is no icon and 461 a row whose preview differs from its name; after an execution 458, 460
    // and 459 go with the statuses 1, 2 and 3.
    static std::vector<int> Icons(TwkRenameItemsDlg& dlg)
    {
        std::vector<int> out;
        for (size_t i = 0; i < dlg.RowCount(); ++i) out.push_back(dlg.RowIcon(i));
        return out;
    }
    // Numbering "文字列＋連番" / "連番＋文字列" from the insert page.
    static void Number(TwkRenameItemsDlg& dlg, int node, const std::u16string& text, int start, int digits, int step)
    {
        Select(dlg, node);
        constexpr int page = twk::TwkRenameInsertPage::kTemplateId;
        // On this page 1050 is the start, 1051 the number of digits, 1053 the step and 1052 the
        // text. A preview settles after each of the four, so the last one reflects the full set.
        Type(dlg, page, 1050, std::u16string(W(std::to_string(start))));
        Type(dlg, page, 1051, std::u16string(W(std::to_string(digits))));
        Type(dlg, page, 1053, std::u16string(W(std::to_string(step))));
        Type(dlg, page, 1052, text);
    }

    // The "fs:" folder of the tab folder, listed; the ids of the named items in that order.
    twk::TwkXFolder* FsFolder()
    {
        // A second call within one test replaces the folder, so the earlier one is closed first.
        // The returned pointer is borrowed from fsFolder_ and good until the next call or
        // TearDown.
        if (fsFolder_) fsFolder_->Close();
        // Counted on disk beforehand, as the number of items to wait for; files must therefore be
        // written before this function is called.
        size_t entries = 0;
        for (auto it = fs::directory_iterator(dir() / "tab"); it != fs::directory_iterator(); ++it) ++entries;
        fsFolder_.Reset(twk::TwkFsFolder::Make(u"fs:" + W((dir() / "tab").string())));
        EXPECT_TRUE(fsFolder_);
        fsFolder_->BeginEnumerate();
        // Both conditions are needed: the count alone could match while the listing still runs,
        // and the end of the listing alone would not show that every file arrived.
        EXPECT_TRUE(twk_test::PumpUntil(
            [&] { return !fsFolder_->IsFirstEnumeration() && fsFolder_->GetItemCount() == entries; }, 60s));
        return fsFolder_.get();
    }
    // Keeps the order of `names`, which becomes the order of the rows and so decides the
    // numbering.
    std::vector<uint32_t> IdsOf(twk::TwkXFolder* folder, const std::vector<std::string>& names)
    {
        std::vector<uint32_t> ids;
        for (const std::string& name : names) {
            std::optional<uint32_t> found;
            for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
                auto item = libqz::qzAdopt(folder->GetItemByIndex(i));
                if (twk::util::QueryInfoString(item.get(), u"File.Name") == W(name)) found = item->GetItemId();
            }
            EXPECT_TRUE(found) << name;
            // A missing name still gets an entry after the reported failure, so the ids stay
            // parallel to `names`.
            ids.push_back(found.value_or(UINT32_MAX));
        }
        return ids;
    }
    // Every file of the tab folder with its bytes.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        // Keyed by name with the contents as value, so comparing two such maps reveals a lost or
        // overwritten file as well as two files whose contents changed places.
        for (auto it = fs::directory_iterator(dir() / "tab"); it != fs::directory_iterator(); ++it)
            files[it->path().filename().string()] = twk_test::ReadFile(it->path());
        return files;
    }
    void Write(const std::string& name, const std::string& bytes) const { WriteFile("tab/" + name, bytes); }

    // Attached to the core by pointer, as is state_, so both must stay alive until TearDown has
    // detached them.
    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;

private:
    twk_test::ScopedEnv env_;
    twk::TwkTaskManager manager_;
    libqz::qzRefPtr<twk::TwkFsFolder> fsFolder_;
};

TEST_F(RenameDlgTest, NumberingRenamesInRowOrderKeepsExtensionsAndStartsAgainOnEachExecution)
{
    auto folder = libqz::qzAdopt(RecordingFolder::Make({u"b.jpg", u"a.jpg", u"c"}));
    // Rows in the order handed over; an id without an item gets no row.
    const std::vector<uint32_t> ids = {folder->ids[1], folder->ids[0], 999, folder->ids[2]};
    auto dlg = Open(folder.get(), ids);
    // Four ids were given and 999 belongs to no item, so three rows remain.
    ASSERT_EQ(dlg->RowCount(), 3u);
    EXPECT_EQ(dlg->List()->model()->rowCount(), 3);
    EXPECT_EQ(Column(*dlg, &Row::name), (std::vector<std::u16string>{u"a.jpg", u"b.jpg", u"c"}));
    EXPECT_EQ(Icons(*dlg), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(dlg->ShownPage(), nullptr);

    Click(*dlg, IDOK);  // nothing selected yet: nothing happens
    EXPECT_TRUE(folder->calls.empty());

    // Counts from 1 by 1 with three digits: the row of a.jpg comes first and gets 001, although
    // b.jpg was added to the folder first.
    Number(*dlg, kTextNumber, u"img", 1, 3, 1);
    EXPECT_EQ(Column(*dlg, &Row::newName), (std::vector<std::u16string>{u"img001.jpg", u"img002.jpg", u"img003"}));
    EXPECT_EQ(Icons(*dlg), (std::vector<int>{461, 461, 461}));
    // Column 2 of the list shows the preview, so this checks the model and not just the row data.
    const QModelIndex cell = dlg->List()->model()->index(0, 2);
    EXPECT_EQ(dlg->List()->model()->data(cell).toString(), QStringLiteral("img001.jpg"));

    Click(*dlg, IDOK);
    // ids[2] is the 999 without a row, so the third request carries ids[3].
    const std::vector<std::pair<uint32_t, std::u16string>> first = {
        {ids[0], u"img001.jpg"}, {ids[1], u"img002.jpg"}, {ids[3], u"img003"}};
    EXPECT_EQ(folder->calls, first);
    EXPECT_EQ(Statuses(*dlg), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(Icons(*dlg), (std::vector<int>{458, 458, 458}));
    EXPECT_EQ(Column(*dlg, &Row::prevName), (std::vector<std::u16string>{u"a.jpg", u"b.jpg", u"c"}));
    // The preview shows what a further execution gives: the same names, numbered from 1 again.
    EXPECT_EQ(Column(*dlg, &Row::newName), (std::vector<std::u16string>{u"img001.jpg", u"img002.jpg", u"img003"}));
    EXPECT_FALSE(dlg->HasEnded());  // the dialog stays open

    // Changes the text alone; start, digits and step stay on the page, which is why the next names
    // are pic001 to pic003.
    Type(*dlg, twk::TwkRenameInsertPage::kTemplateId, 1052, u"pic");
    folder->calls.clear();
    Click(*dlg, IDOK);
    EXPECT_EQ(folder->calls, (std::vector<std::pair<uint32_t, std::u16string>>{
                                 {ids[0], u"pic001.jpg"}, {ids[1], u"pic002.jpg"}, {ids[3], u"pic003"}}));
    // One level is kept: the name before the latest execution, no longer a.jpg.
    EXPECT_EQ(Column(*dlg, &Row::prevName), (std::vector<std::u16string>{u"img001.jpg", u"img002.jpg", u"img003"}));

    // "更新" clears the icons and keeps names and previews.
    Click(*dlg, TwkRenameItemsDlg::kUpdateId);
    EXPECT_EQ(Statuses(*dlg), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(Column(*dlg, &Row::name), (std::vector<std::u16string>{u"pic001.jpg", u"pic002.jpg", u"pic003"}));

    // "戻す" undoes the last rename of each row; a second one has nothing left to undo.
    folder->calls.clear();
    Click(*dlg, TwkRenameItemsDlg::kUndoId);
    EXPECT_EQ(Column(*dlg, &Row::name), (std::vector<std::u16string>{u"img001.jpg", u"img002.jpg", u"img003"}));
    // Undo empties `prevName`, and an empty one means there is nothing to take back. That is what
    // makes the second click below send no request.
    EXPECT_EQ(Column(*dlg, &Row::prevName), (std::vector<std::u16string>{u"", u"", u""}));
    EXPECT_EQ(Statuses(*dlg), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(folder->calls.size(), 3u);
    folder->calls.clear();
    Click(*dlg, TwkRenameItemsDlg::kUndoId);
    EXPECT_TRUE(folder->calls.empty());
}

TEST_F(RenameDlgTest, OpenRunsTheDialogModallyOverTheItems)
{
    auto folder = libqz::qzAdopt(RecordingFolder::Make({u"a", u"b"}));
    std::vector<std::u16string> shown;
    // Takes the place of the modal loop, which would otherwise block the test. The rows are read
    // while the dialog is alive, since it is gone once Open returns.
    platform::ui::SetDialogRunner([&](QDialog& dialog) {
        auto* rename = dynamic_cast<TwkRenameItemsDlg*>(&dialog);
        if (rename) shown = Column(*rename, &Row::name);
        if (rename) EXPECT_EQ(rename->windowTitle(), QStringLiteral("一括名前変更"));
        dialog.reject();  // "終了"
        return QDialog::Rejected;
    });
    TwkRenameItemsDlg::Open(nullptr, {folder->ids[1], folder->ids[0]}, folder.get());
    // Reset here because the runner refers to `shown` and TearDown clears the menu runner but not
    // this one.
    platform::ui::SetDialogRunner({});
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"b", u"a"}));
    EXPECT_TRUE(folder->calls.empty());
}

TEST_F(RenameDlgTest, NodesShowTheirPagesAndPreviewAtOnce)
{
    struct Case {
        int node;
        int page;                // the page shown; 0 for none
        std::u16string in, out;  // the preview of one name (in == out: unchanged)
    };
    // Selecting a node with a page applies the page's starting values: an empty search or a zero
    // count leaves the name alone, whereas the empty format gives an empty name. Nodes 13 and 14
    // follow the removal the table shows, not the brackets in their labels.
    const Case cases[] = {
        {kReplace, twk::TwkRenameReplacePage::kTemplateId, u"a b", u"a b"},
        {k83, 0, u"LongFileName.html", u"LongFile.htm"},
        {kFormat, twk::TwkRenameConvertFormatPage::kTemplateId, u"a.txt", u""},
        {12, 0, u" a.txt ", u"a.txt"},
        {13, 0, u"p[1](2).jpg", u"p(2).jpg"},  // "(数字)": digits in square brackets
        {14, 0, u"p[1](2).jpg", u"p[1].jpg"},  // "[数字]": digits in round brackets
        {15, 0, u"[a](b).txt", u"(b).txt"},
        {16, 0, u"[a](b).txt", u"[a].txt"},
        {17, 0, u"「a」b.txt", u"b.txt"},
        {18, 0, u"【a】b.txt", u"b.txt"},
        {kRemoveHead, twk::TwkRenameRemovePage::kTemplateId, u"abc.txt", u"abc.txt"},
        {kRemoveAt, twk::TwkRenameRemove2Page::kTemplateId, u"abc.txt", u"abc.txt"},
        {kInsertAt, twk::TwkRenameInsertAtPage::kTemplateId, u"abc.txt", u"abc.txt"},
    };
    // A new dialog for every row, because a step built for one node can outlive the selection of
    // another, as the group nodes below show.
    for (const Case& c : cases) {
        auto folder = libqz::qzAdopt(RecordingFolder::Make({c.in}));
        auto dlg = Open(folder.get(), folder->ids);
        Select(*dlg, c.node);
        EXPECT_EQ(dlg->ShownPage(), c.page ? dlg->Page(c.page) : nullptr) << c.node;
        if (c.page) {
            // isVisibleTo asks whether the page would be visible if the dialog were; the dialog is
            // never shown here, so isVisible would be false.
            EXPECT_TRUE(dlg->ShownPage()->isVisibleTo(dlg.get())) << c.node;
            EXPECT_EQ(dlg->ShownPage()->pos(), dlg->GetDlgItem(TwkRenameItemsDlg::kPagePlaceId)->pos());
        }
        EXPECT_EQ(N(dlg->Rows()[0].newName), N(c.out)) << c.node;
    }

    // Group nodes hide the page and keep the step built last, which "実行" then applies.
    auto folder = libqz::qzAdopt(RecordingFolder::Make({u"abcdef.txt"}));
    auto dlg = Open(folder.get(), folder->ids);
    Select(*dlg, kAdd);  // nothing built yet
    EXPECT_EQ(dlg->ShownPage(), nullptr);
    Click(*dlg, IDOK);
    EXPECT_TRUE(folder->calls.empty());
    Select(*dlg, kRemoveTail);
    // On this page 1051 is the count: two characters off the tail of "abcdef" leave "abcd".
    Type(*dlg, twk::TwkRenameRemovePage::kTemplateId, 1051, u"2");
    EXPECT_EQ(dlg->Rows()[0].newName, u"abcd.txt");
    // Moving to a group node hides the page but keeps the removal step, so the click below still
    // renames.
    Select(*dlg, kConvert);
    EXPECT_EQ(dlg->ShownPage(), nullptr);
    Click(*dlg, IDOK);
    EXPECT_EQ(folder->calls, (std::vector<std::pair<uint32_t, std::u16string>>{{folder->ids[0], u"abcd.txt"}}));
    // After the execution on a group node no step is left: a second one does nothing.
    folder->calls.clear();
    Click(*dlg, IDOK);
    EXPECT_TRUE(folder->calls.empty());
}

TEST_F(RenameDlgTest, FormatMenuInsertsAtTheCaretAndRebuilds)
{
    auto folder = libqz::qzAdopt(RecordingFolder::Make({u"a.txt"}));
    auto dlg = Open(folder.get(), folder->ids);
    Select(*dlg, kFormat);
    twk::TwkRenamePage* page = dlg->Page(twk::TwkRenameConvertFormatPage::kTemplateId);
    auto* edit = page->GetDlgItemAs<QLineEdit>(1049);
    edit->setText(QStringLiteral("[]"));
    // The caret stands between the brackets, so the chosen code must land there and not at the
    // end.
    edit->setCursorPosition(1);
    QStringList entries;
    int choose = 2;  // "$X"
    // Replaces the popup. `choose` counts from 1, so 2 returns the second action; a value below 0
    // returns null, which stands for a menu closed without a choice.
    platform::ui::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        // The runner is called for each of the three clicks; without this the entries would pile
        // up.
        entries.clear();
        for (QAction* a : menu.actions()) entries << a->text();
        return choose >= 0 ? menu.actions().at(choose - 1) : nullptr;
    });
    page->GetDlgItemAs<QPushButton>(1048)->click();
    Settle(*dlg);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("$F - ファイル名（拡張子付）"), QStringLiteral("$X - ファイル名"),
                                    QStringLiteral("$E - 拡張子"), QStringLiteral("$$ - $")}));
    EXPECT_EQ(edit->text(), QStringLiteral("[$X]"));
    EXPECT_EQ(dlg->Rows()[0].newName, u"[a]");
    edit->setSelection(1, 2);  // "$X" replaced by the next choice
    choose = 3;
    page->GetDlgItemAs<QPushButton>(1048)->click();
    Settle(*dlg);
    EXPECT_EQ(edit->text(), QStringLiteral("[$E]"));
    EXPECT_EQ(dlg->Rows()[0].newName, u"[.txt]");
    choose = -1;  // nothing chosen
    page->GetDlgItemAs<QPushButton>(1048)->click();
    EXPECT_EQ(edit->text(), QStringLiteral("[$E]"));
}

TEST_F(RenameDlgTest, ExistingTargetsAndUnsafeNamesLeaveEveryFileAsItWas)
{
    Write("a.txt", "A");
    Write("b.txt", "B");
    Write("c.txt", "C");
    Write("img002.txt", "OLD");
    twk::TwkXFolder* folder = FsFolder();
    auto dlg = Open(folder, IdsOf(folder, {"a.txt", "b.txt", "c.txt"}));
    // Numbers belong to rows. The second row wants img002.txt, which a file outside the rows
    // holds, so it keeps b.txt; its number is not passed on and the third row still becomes
    // img003.txt.
    Number(*dlg, kTextNumber, u"img", 1, 3, 1);
    Click(*dlg, IDOK);
    EXPECT_EQ(Statuses(*dlg), (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(Icons(*dlg), (std::vector<int>{458, 460, 458}));
    EXPECT_EQ(Column(*dlg, &Row::name), (std::vector<std::u16string>{u"img001.txt", u"b.txt", u"img003.txt"}));
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                           {"img001.txt", "A"}, {"b.txt", "B"}, {"img002.txt", "OLD"}, {"img003.txt", "C"}}));

    // Names that would leave the folder or that no file system takes: status 3, nothing renamed.
    const std::map<std::string, std::string> before = Files();
    // "$X/$E" puts a slash into the name. The last two are too long in UTF-8: 256 bytes, and 86
    // characters of three bytes make 258.
    const std::u16string unsafe[] = {u"", u".", u"..", u"$X/$E", std::u16string(256, u'x'), std::u16string(86, u'あ')};
    Select(*dlg, kFormat);
    for (const std::u16string& format : unsafe) {
        // Sets the statuses back to 0 first, so the 3s checked below come from this round's click.
        Click(*dlg, TwkRenameItemsDlg::kUpdateId);
        Type(*dlg, twk::TwkRenameConvertFormatPage::kTemplateId, 1049, format);
        Click(*dlg, IDOK);
        EXPECT_EQ(Statuses(*dlg), (std::vector<int32_t>{3, 3, 3})) << N(format);
        EXPECT_EQ(Files(), before) << N(format);
    }
    // 85 three-byte characters are 255 bytes: still a name, which only the first row can take.
    Type(*dlg, twk::TwkRenameConvertFormatPage::kTemplateId, 1049, std::u16string(85, u'あ'));
    Click(*dlg, TwkRenameItemsDlg::kUpdateId);
    Click(*dlg, IDOK);
    // The format has no code in it, so all three rows want the same name: the first gets it and
    // the other two find it taken.
    EXPECT_EQ(Statuses(*dlg), (std::vector<int32_t>{1, 2, 2}));
    EXPECT_EQ(Files().size(), before.size());
}

TEST_F(RenameDlgTest, UnsafeNamesNeverReachTheFolder)
{
    auto folder = libqz::qzAdopt(RecordingFolder::Make({u"a_b", u"c"}));
    auto dlg = Open(folder.get(), folder->ids);
    Select(*dlg, kReplace);
    // 1054 is the text to find and 1047 its replacement, so "a_b" would become "a/b" while "c" has
    // no match.
    Type(*dlg, twk::TwkRenameReplacePage::kTemplateId, 1054, u"_");
    Type(*dlg, twk::TwkRenameReplacePage::kTemplateId, 1047, u"/");
    Click(*dlg, IDOK);
    // The refusal comes before the folder is asked; a check of the statuses alone would not show
    // that.
    EXPECT_TRUE(folder->calls.empty());
    EXPECT_EQ(Statuses(*dlg), (std::vector<int32_t>{3, 0}));  // the unchanged row is not touched
    EXPECT_EQ(Icons(*dlg), (std::vector<int>{459, 0}));
    Select(*dlg, kFormat);
    for (const std::u16string format : {u"", u".", u"..", u"$X/"}) {
        Type(*dlg, twk::TwkRenameConvertFormatPage::kTemplateId, 1049, format);
        Click(*dlg, IDOK);
        EXPECT_TRUE(folder->calls.empty()) << N(format);
        EXPECT_EQ(Statuses(*dlg), (std::vector<int32_t>{3, 3})) << N(format);
    }
}

TEST_F(RenameDlgTest, SwapsRingsAndChainsOfNamesLoseNoFile)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;  // file i holds "content-of-<name>"
        std::vector<std::string> rows;
        // First number; with no text, one digit and step 1 the rows are to become `start`, `start`
        // + 1 and so on.
        int start;
        std::vector<std::string> after;  // the names the files end under, in row order
        std::vector<int32_t> statuses;
    };
    // In the swap, rows "2", "1" numbered from 1 want 2->1 and 1->2. The plain chain wants 1->2
    // and 2->3, which works once 2 has moved on. With a file 3 outside the rows, 2 cannot leave,
    // so 1 cannot take its name either and both rows end as taken. The last case wants 5->3, which
    // clashes, while the ring of 1 and 2 beside it still goes through.
    const std::vector<Case> cases = {
        {"swap", {"1", "2"}, {"2", "1"}, 1, {"1", "2"}, {1, 1}},
        {"ring of three", {"1", "2", "3"}, {"3", "1", "2"}, 1, {"1", "2", "3"}, {1, 1, 1}},
        {"chain", {"1", "2"}, {"1", "2"}, 2, {"2", "3"}, {1, 1}},
        {"chain onto a file outside the rows", {"1", "2", "3"}, {"1", "2"}, 2, {"1", "2"}, {2, 2}},
        {"ring beside a clash", {"1", "2", "3", "5"}, {"2", "1", "5"}, 1, {"1", "2", "5"}, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir() / "tab");
        fs::create_directories(dir() / "tab");
        std::map<std::string, std::string> original;
        for (const std::string& name : c.files) {
            Write(name, "content-of-" + name);
            original[name] = "content-of-" + name;
        }
        twk::TwkXFolder* folder = FsFolder();
        auto dlg = Open(folder, IdsOf(folder, c.rows));
        Number(*dlg, kNumberText, u"", c.start, 1, 1);
        Click(*dlg, IDOK);
        EXPECT_EQ(Statuses(*dlg), c.statuses);
        std::map<std::string, std::string> expected = original;
        // Removing all old names has to be finished before the new ones go in. In one loop the
        // swap would first store "1" for row 0 and then erase it again as the old name of row 1.
        for (size_t i = 0; i < c.rows.size(); ++i) expected.erase(c.rows[i]);
        for (size_t i = 0; i < c.rows.size(); ++i) expected[c.after[i]] = "content-of-" + c.rows[i];
        EXPECT_EQ(Files(), expected);
        std::vector<std::u16string> names;
        for (const std::string& name : c.after) names.push_back(W(name));
        EXPECT_EQ(Column(*dlg, &Row::name), names);
        // Undo takes every file back, through the same rings and chains.
        Click(*dlg, TwkRenameItemsDlg::kUndoId);
        EXPECT_EQ(Files(), original);
        // Rows that had met a taken name go back to 0 as well, though there was nothing to undo
        // for them.
        EXPECT_EQ(Statuses(*dlg), std::vector<int32_t>(c.rows.size(), 0));
    }
}

TEST_F(RenameDlgTest, FailuresOfARingAndOfAnUndoShowInTheirRows)
{
    // The folder refuses one rename of a ring: the others go back, and every name is where it was.
    auto folder = libqz::qzAdopt(RecordingFolder::Make({u"1", u"2", u"3"}));
    const std::map<uint32_t, std::u16string> original = folder->current;
    // Item "1" may not take "2", the middle rename of the ring 3->1, 1->2, 2->3. Other names stay
    // open to it.
    folder->failing[folder->ids[0]] = u"2";
    auto dlg = Open(folder.get(), {folder->ids[2], folder->ids[0], folder->ids[1]});  // 3->1, 1->2, 2->3
    Number(*dlg, kNumberText, u"", 1, 1, 1);
    Click(*dlg, IDOK);
    EXPECT_EQ(folder->current, original);
    EXPECT_EQ(Column(*dlg, &Row::name), (std::vector<std::u16string>{u"3", u"1", u"2"}));
    // In row order: the refused rename shows 3; the two rows that were put back show 2, as their
    // targets are still held by others.
    EXPECT_EQ(Statuses(*dlg), (std::vector<int32_t>{2, 3, 2}));

    // A failed undo is shown, not reported as done.
    auto simple = libqz::qzAdopt(RecordingFolder::Make({u"a", u"b"}));
    auto dlg2 = Open(simple.get(), simple->ids);
    Select(*dlg2, kFormat);
    Type(*dlg2, twk::TwkRenameConvertFormatPage::kTemplateId, 1049, u"x$F");
    Click(*dlg2, IDOK);
    EXPECT_EQ(Statuses(*dlg2), (std::vector<int32_t>{1, 1}));
    // Set after the execution, so the rename to "xa" succeeds and just the way back to "a" is
    // refused.
    simple->failing[simple->ids[0]] = u"a";
    Click(*dlg2, TwkRenameItemsDlg::kUndoId);
    EXPECT_EQ(Statuses(*dlg2), (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(Column(*dlg2, &Row::name), (std::vector<std::u16string>{u"xa", u"b"}));
    // The failed row keeps its old name, so it still has something to undo; the row that went back
    // has it cleared.
    EXPECT_EQ(Column(*dlg2, &Row::prevName), (std::vector<std::u16string>{u"a", u""}));
}

TEST(TwkRenameBatch, SafeNames)
{
    struct Case {
        std::u16string name;
        bool safe;
    };
    // The limit is 255 bytes of UTF-8, not characters: 85 three-byte characters make exactly 255
    // and pass, 86 make 258. The name with a NUL is built with its length of 3; without it the
    // literal would end at the NUL and test plain "a".
    const Case cases[] = {
        {u"a", true}, {u"", false}, {u".", false}, {u"..", false}, {u"...", true}, {u".a", true}, {u"a/b", false}, {u"/", false}, {std::u16string(u"a\0b", 3), false}, {u"a\\b", true}, {std::u16string(255, u'x'), true}, {std::u16string(256, u'x'), false}, {std::u16string(85, u'あ'), true}, {std::u16string(86, u'あ'), false}, {u"\xD800x", false},  // a lone surrogate no byte stands for
        {std::u16string(1, char16_t(0xDC81)), true},                                                                                                                                                                                                                                                                                                        // one undecodable byte of a name
    };
    for (const Case& c : cases) EXPECT_EQ(twk::IsSafeNewName(c.name), c.safe) << N(c.name);
}

TEST_F(RenameDlgTest, RapidEditsEndWithThePreviewOfTheLastStep)
{
    std::vector<std::u16string> names;
    // Enough rows for a preview to be still running when the next edit comes.
    for (int i = 0; i < 3000; ++i) names.push_back(u"file" + W(std::to_string(i)) + u".dat");
    auto folder = libqz::qzAdopt(RecordingFolder::Make(names));
    auto dlg = Open(folder.get(), folder->ids);
    // Set directly and not through Select, which would wait for the preview; here the edits are
    // meant to overlap with it.
    dlg->Tree()->setCurrentItem(dlg->NodeItem(kTextNumber));
    auto* text = dlg->Page(twk::TwkRenameInsertPage::kTemplateId)->GetDlgItemAs<QLineEdit>(1052);
    dlg->Page(twk::TwkRenameInsertPage::kTemplateId)->SetDlgItemText(1050, QStringLiteral("5"));
    dlg->Page(twk::TwkRenameInsertPage::kTemplateId)->SetDlgItemText(1053, QStringLiteral("2"));
    // Each typed character cancels the running preview and starts the next; events run between some.
    for (int i = 0; i < 60; ++i) {
        text->insert(QStringLiteral("x"));
        // Runs for i = 0, 7, ... 56, nine times, so some edits follow each other without the event
        // loop and others let results of earlier steps arrive in between.
        if (i % 7 == 0) QCoreApplication::processEvents();
    }
    Settle(*dlg);
    const std::vector<Row> rows = dlg->Rows();
    const std::u16string prefix(60, u'x');
    // Row i must carry 60 letters and the number 5 + 2 * i: "5" for the first, "7" for the second.
    // A late result of an earlier step would show a shorter run of letters.
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].newName, prefix + W(std::to_string(5 + 2 * i)) + u".dat") << i;
}

TEST_F(RenameDlgTest, ListFollowsTheWindowAndTheRectangleIsKept)
{
    auto folder = libqz::qzAdopt(RecordingFolder::Make({u"a"}));
    QSize grown;
    {
        auto dlg = Open(folder.get(), folder->ids);
        // Qt holds back resize events of a hidden widget until it is shown, so the layout would
        // not follow the resize below.
        dlg->show();
        const QSize start = dlg->size();
        const QRect list = dlg->List()->geometry(), close = dlg->GetDlgItem(IDCANCEL)->geometry();
        const QRect run = dlg->GetDlgItem(IDOK)->geometry(), place = dlg->GetDlgItem(TwkRenameItemsDlg::kPagePlaceId)->geometry();
        dlg->resize(start + QSize(40, 30));
        // The list takes the growth in both directions, the close button moves with the lower
        // right corner, the run button stays put, and the place for the pages grows in width
        // alone.
        EXPECT_EQ(dlg->List()->geometry(), list.adjusted(0, 0, 40, 30));
        EXPECT_EQ(dlg->GetDlgItem(IDCANCEL)->geometry(), close.translated(40, 30));
        EXPECT_EQ(dlg->GetDlgItem(IDOK)->geometry(), run);
        EXPECT_EQ(dlg->GetDlgItem(TwkRenameItemsDlg::kPagePlaceId)->geometry(), place.adjusted(0, 0, 40, 0));
        grown = dlg->size();
        Click(*dlg, IDCANCEL);  // "終了"
        EXPECT_EQ(dlg->EndCode(), IDCANCEL);
    }
    EXPECT_FALSE(twk::util::GetConfigString(TwkRenameItemsDlg::kRectKey, u"").empty());
    // Opened after the first dialog is gone, so its size can come from the stored rectangle alone.
    auto again = Open(folder.get(), folder->ids);
    EXPECT_EQ(again->size(), grown);
}

TEST_F(RenameDlgTest, PagesLayTheirControlsOutInsideWithoutOverlap)
{
    auto folder = libqz::qzAdopt(RecordingFolder::Make({u"a"}));
    auto dlg = Open(folder.get(), folder->ids);
    std::vector<QWidget*> dialogs = {dlg.get()};
    // The ids of the six pages; each page is measured as a dialog of its own.
    for (int page = 457; page <= 462; ++page) dialogs.push_back(dlg->Page(page));
    for (QWidget* d : dialogs) {
        // Direct children only: a geometry is relative to the parent, so controls of a page must
        // not be compared with those of the dialog around it.
        const QList<QWidget*> controls = d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        std::vector<QWidget*> placed;
        // Leaves out helper widgets without a control id, and the pages themselves, which share
        // one place in the dialog and would overlap by design.
        for (QWidget* w : controls)
            if (w->property("controlId").isValid() && !dynamic_cast<twk::TwkRenamePage*>(w)) placed.push_back(w);
        // Without a control the loops below would pass without checking anything.
        ASSERT_FALSE(placed.empty());
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_TRUE(d->rect().contains(placed[i]->geometry())) << placed[i]->property("controlId").toInt();
            // Starts behind i, so a pair is compared once and a control is not compared with
            // itself.
            for (size_t j = i + 1; j < placed.size(); ++j) {
                if (placed[i]->property("controlId").toInt() == TwkRenameItemsDlg::kPagePlaceId ||
                    placed[j]->property("controlId").toInt() == TwkRenameItemsDlg::kPagePlaceId)
                    continue;  // the pages' place lies under the pages only
                EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                    << placed[i]->property("controlId").toInt() << " " << placed[j]->property("controlId").toInt();
            }
            const QString text = platform::ui::ControlText(placed[i]);
            // Labels and buttons cannot scroll, so text wider than the control would be cut off;
            // edit fields are left out.
            if (qobject_cast<QPushButton*>(placed[i]) || qobject_cast<QLabel*>(placed[i])) {
                EXPECT_LE(placed[i]->fontMetrics().horizontalAdvance(text), placed[i]->width()) << text.toStdString();
            }
        }
    }
}

}  // namespace
