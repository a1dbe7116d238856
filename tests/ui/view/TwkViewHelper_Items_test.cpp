// The view helper's item commands on real files in a temporary folder: create one and many items,
// rename without ever replacing, the delete questions, the delete-mode dialog as a real widget, and
// deletion through a delete job (with its progress dialog) or through the folder itself. The name
// dialog, the message boxes and the modal run of dialogs go through the ui seam.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolder.h"
#include "folder/fs/TwkItemIdListFactories.h"
#include "folder/fs/TwkItemIdListFolder.h"
#include "platform/shell/namespace.h"
#include "platform/shell/trash.h"
#include "ui/job/TwkSimpleProgressJobDlg.h"
#include "core/tab/CTwkDoc.h"
#include "platform/text/utf.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_seam.h"
#include "support/fake_folder.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/items/TwkXFolder.h"
#include "core/sys/TwkUtil_Item.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/view/TwkViewServer.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using twk::TwkViewHelper;
using twk_test::ReadFile;

std::u16string W(const std::string& s) { return platform::Utf8ToUtf16(s); }
// Builds the string from pointer and length, so the result owns its text and does not depend on
// the QString.
std::u16string U(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

// A folder of another kind (not local files): records what it is asked to delete.
class RecordingFolder : public libqz::qzObjectRoot<RecordingFolder, twk::TwkFolder> {
public:
    static constexpr libqz::qzGuid kId{0x6B2E0C51, 0x1F7D, 0x4A93, {0x9E, 0x28, 0x55, 0x0C, 0x3A, 0x71, 0xD4, 0x86}};
    // The caller gets the reference from creation and must close and release the folder. The
    // address ends in a slash, and the test later builds its items' addresses under it.
    static RecordingFolder* Make()
    {
        RecordingFolder* folder = QZ_NEW(RecordingFolder);
        folder->SetAddress(u"ftp://host/dir/");
        return folder;
    }
    // There is nothing to list: the test puts its items in with AddItem.
    twk::TwkXJob* CreateItemEnumerator() override { return nullptr; }
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override
    {
        if (name != u"Address") return false;
        value.SetWideString(GetAddress());
        return true;
    }
    bool GetAddressParts(twk::TwkAddressParts&) override { return false; }
    // Success is given both through the out parameter and as the return value, and the item stays
    // in the folder. The test therefore judges only the recorded pairs of id and flags.
    HRESULT DeleteItem(HRESULT& result, uint32_t id, uint32_t flags) override
    {
        deleted.emplace_back(id, flags);
        return result = S_OK;
    }
    std::vector<std::pair<uint32_t, uint32_t>> deleted;

protected:
    HRESULT OnSetAddress() override { return S_OK; }
};

class ViewHelperItemsTest : public twk_test::TempDirTest {
protected:
    // Builds the surroundings the commands need: a private data directory, the folder kinds and
    // item information, a running task manager for delete jobs, a list of progress dialogs, and
    // scripted answers for every dialog. TearDown takes them apart again.
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The trash lives under XDG_DATA_HOME, so this sends deleted files into the temporary
        // folder instead of the trash of the user who runs the tests. It has to be set before a
        // test moves anything to the trash.
        env_.Set("XDG_DATA_HOME", (dir() / "data").string());
        twk::RegisterFsFolderKind();
        sys_.itemFactories.Init();
        sys_.queryInfoServer.Init();
        twk::TwkQueryInfoServer::Install(&sys_.queryInfoServer);
        twk::AttachCore(&sys_, nullptr);
        manager_.Start(0);
        twk::AttachTaskManager(&manager_);
        twk::TwkProgressDialogList::SetCurrent(&dialogs_);
        fs::create_directories(dir() / "tab");

        // Each ask is logged with the text offered, then answered from the front of the queue. An
        // empty queue answers like Cancel, so one ask more than expected ends the command instead
        // of repeating it for ever, and the extra entry shows in the log.
        platform::ui::SetTextAsker([this](QWidget*, const QString& title, const QString& prompt,
                                          const QString& text) -> std::optional<QString> {
            asked.push_back(U(title) + u"|" + U(prompt) + u"|" + U(text));
            if (typed.empty()) return std::nullopt;
            std::optional<std::u16string> next = typed.front();
            typed.pop_front();
            if (!next) return std::nullopt;
            return QString::fromStdU16String(*next);
        });
        platform::ui::SetMessageBoxRunner([this](QWidget*, const QString& text, const QString& caption, UINT style) {
            boxes.push_back(U(caption) + u"|" + U(text));
            // The mask strips the icon and default-button bits from the style, leaving the button
            // set. Yes/No questions follow answerYes; other boxes are simply acknowledged with OK.
            if ((style & MB_TYPEMASK) == MB_YESNO) return answerYes ? IDYES : IDNO;
            return IDOK;
        });
        platform::ui::SetDialogRunner([this](QDialog& dialog) { return RunModeDialog(dialog); });
    }
    // The dialog hooks go first because they capture this fixture or locals of a test. Next the
    // tab lets go of the folder, and only then is the folder closed and released.
    void TearDown() override
    {
        platform::ui::SetTextAsker({});
        platform::ui::SetMessageBoxRunner({});
        platform::ui::SetDialogRunner({});
        TwkViewHelper::SetCreateItemsDialog({});
        TwkViewHelper::SetRenameItemsDialog({});
        CloseTab();
        if (folder_) {
            folder_->Close();
            folder_->Release();
        }
        // A delete job may still be running on its own thread. Waiting until its progress dialog
        // has left the list keeps the list and the task manager alive for as long as the job needs
        // them.
        twk_test::PumpUntil([&] { return dialogs_.Count() == 0; }, 60s);
        twk::TwkProgressDialogList::SetCurrent(nullptr);
        manager_.Term();
        twk::AttachTaskManager(nullptr);
        twk::TwkQueryInfoServer::Install(nullptr);
        twk::AttachCore(nullptr, nullptr);
        sys_.itemFactories.Term();
        TempDirTest::TearDown();
    }

    // The delete-mode dialog as the user sees it: its rows are recorded, then the row with the
    // wanted text is ticked and OK pressed (no wanted row: Cancel).
    int RunModeDialog(QDialog& dialog)
    {
        // Runs in place of the modal loop, on a dialog that is already built. Everything is
        // recorded before a button is clicked, so the rows show the dialog's opening state.
        modeDialogTitle = U(dialog.windowTitle());
        modeRows.clear();
        QRadioButton* wanted = nullptr;
        for (QRadioButton* button : dialog.findChildren<QRadioButton*>()) {
            // The star marks the row that is ticked when the dialog opens: "削除*" means plain
            // deletion is the default.
            modeRows.push_back(U(button->text()) + (button->isChecked() ? u"*" : u""));
            if (modeChoice && U(button->text()) == *modeChoice) wanted = button;
        }
        // Only the platform dialog has the control lookup and the end code used below; another
        // kind of dialog counts as cancelled.
        auto* kit = dynamic_cast<platform::ui::Dialog*>(&dialog);
        if (!kit) return QDialog::Rejected;
        if (wanted) wanted->click();
        // Clicking the real buttons sends the choice through the dialog's own handlers. A wanted
        // text that matches no row also ends in Cancel, so a misspelt mode shows up as nothing
        // deleted.
        kit->GetDlgItemAs<QAbstractButton>(wanted ? IDOK : IDCANCEL)->click();
        // No modal loop runs here, so the result is read from the dialog after the click has ended
        // it.
        return kit->EndCode();
    }

    // The "fs:" folder of the tab folder, listed (one reference held by the fixture).
    twk::TwkFsFolder* Folder()
    {
        // A second call closes the folder of the first, so a pointer or an id kept from an earlier
        // call must not be used afterwards.
        if (folder_) {
            folder_->Close();
            folder_->Release();
        }
        // The entries on disk are counted before listing and serve as the target of the wait, so
        // files a test needs in the listing must be written before this call.
        size_t entries = 0;
        for (auto it = fs::directory_iterator(dir() / "tab"); it != fs::directory_iterator(); ++it) ++entries;
        folder_ = twk::TwkFsFolder::Make(u"fs:" + W((dir() / "tab").string()));
        EXPECT_NE(folder_, nullptr);
        folder_->BeginEnumerate();
        // Both conditions matter: the first listing must be over, and the folder must hold as many
        // items as were counted on disk.
        EXPECT_TRUE(twk_test::PumpUntil(
            [&] { return !folder_->IsFirstEnumeration() && folder_->GetItemCount() == entries; }, 60s));
        return folder_;
    }
    uint32_t IdOf(twk::TwkXFolder* folder, const std::u16string& name)
    {
        for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
            // GetItemByIndex hands out a reference, so the name and id are read first and the item
            // is released before the possible return.
            twk::TwkXItem* item = folder->GetItemByIndex(i);
            const bool match = twk::util::QueryInfoString(item, u"File.Name") == name;
            const uint32_t id = item->GetItemId();
            item->Release();
            if (match) return id;
        }
        // A missing name is recorded as a failure but does not stop the test, which then goes on
        // with id 0.
        ADD_FAILURE() << "no item " << platform::Utf16ToUtf8(name);
        return 0;
    }

    // Shows the folder's items in a tab (document, view server) and selects the named ones.
    void OpenTab(twk::TwkXFolder* folder, const std::vector<std::u16string>& selected)
    {
        // Each call makes a new view server. The folder has already been listed, so its events are
        // replayed by hand below: begin, one create for each item, end.
        server_ = std::make_unique<twk::TwkViewServer>();
        server_->Attach();
        server_->SetSortMix(false);
        // Columns are compared by plain value order, whatever the column name.
        server_->SetCompare([](const std::u16string&, const libqz::qzValue& a, const libqz::qzValue& b) {
            return libqz::qzValue::Compare(a, b);
        });
        server_->SetFolder(folder);
        document_.SetFolder(folder);
        document_.SetViewServer(server_.get());
        server_->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
        for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
            twk::TwkXItem* item = folder->GetItemByIndex(i);
            // The event carries only the folder and the id, so the item can be released before the
            // event is delivered.
            twk::TwkFolderEvent event{folder, item->GetItemId()};
            item->Release();
            server_->OnFolderEvent(twk::cEventFolderCreateItem, &event);
        }
        server_->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
        // Filtering and sorting may finish later. BuildItems has to wait until nothing is pending,
        // because the positions used for the selection below come from the built list.
        server_->FilterItems();
        ASSERT_TRUE(twk_test::PumpUntil(
            [&] { return !server_->HasPendingItem() && server_->GetPendingSortItemCount() == 0; }, 60s));
        server_->BuildItems();
        helper.document = &document_;
        helper.viewServer = server_.get();
        // Selection works by position in the sorted view, which need not follow the folder's
        // order, so each position is matched by its file name.
        for (uint32_t position = 0; position < server_->GetItemCount(); ++position) {
            twk::TwkXItem* item = server_->GetItem(position);
            const std::u16string name = twk::util::QueryInfoString(item, u"File.Name");
            item->Release();
            if (std::find(selected.begin(), selected.end(), name) != selected.end()) ASSERT_TRUE(helper.SelectAt(position));
        }
    }
    // The helper's pointers are cleared before the view server they refer to is destroyed, and the
    // document then drops the folder. Calling it twice does no harm, which matters because some
    // tests call it before TearDown does.
    void CloseTab()
    {
        helper.document = nullptr;
        helper.viewServer = nullptr;
        server_.reset();
        document_.SetFolder(nullptr);
    }

    // Every name in the tab folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (auto it = fs::directory_iterator(dir() / "tab"); it != fs::directory_iterator(); ++it)
            names.push_back(it->path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to make them comparable
        // with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path Tab(const std::string& name) const { return dir() / "tab" / name; }
    void Write(const std::string& name, const std::string& bytes) const { WriteFile("tab/" + name, bytes); }

    TwkViewHelper helper;
    std::deque<std::optional<std::u16string>> typed;  // answers of the name dialog, in order
    std::vector<std::u16string> asked;                // "title|prompt|text" of each name dialog
    std::vector<std::u16string> boxes;                // "caption|text" of each message box
    // The answer to Yes/No questions; the delete questions are of that kind.
    bool answerYes = true;
    std::optional<std::u16string> modeChoice;  // the delete mode row to choose; none: Cancel
    std::u16string modeDialogTitle;
    std::vector<std::u16string> modeRows;

private:
    twk_test::ScopedEnv env_;
    twk::TwkSys sys_;
    twk::TwkTaskManager manager_;
    twk::TwkProgressDialogList dialogs_;
    twk::TwkFsFolder* folder_ = nullptr;
    std::unique_ptr<twk::TwkViewServer> server_;
    twk::CTwkDoc document_;

protected:
    twk::TwkProgressDialogList& Dialogs() { return dialogs_; }
};

// ---- create

TEST_F(ViewHelperItemsTest, CreateItemsTemplateTable)
{
    using Options = TwkViewHelper::CreateItemsOptions;
    // Sets only the numbering fields and leaves the others at their defaults. For start 9, step 2,
    // length 2 and count 2 the numbers are "09" and "11".
    const auto numbered = [](std::u16string tmpl, int64_t start, int64_t step, int32_t length, uint32_t count) {
        Options o;
        o.several = true;
        o.nameTemplate = std::move(tmpl);
        o.start = start;
        o.step = step;
        o.length = length;
        o.count = count;
        return o;
    };
    struct Case {
        const char* name;
        Options options;
        std::vector<std::string> before;  // files there first (content "old")
        std::vector<std::string> after;   // every name afterwards
        std::vector<std::u16string> boxes;
    };
    // The numbers are 7 and 12, to be four digits long. 7 lacks three digits and gives "ababab7";
    // 12 lacks two and gives "abab12". The padded text may thus be longer than the length asked
    // for.
    Options padX = numbered(u"p$Name", 7, 5, 4, 2);
    padX.pad = u"ab";  // the pad text once per missing digit
    // The first name would be "../esc1", beside the tab folder instead of in it.
    Options escape = numbered(u"../esc$Name", 1, 1, 1, 2);
    // The count covers the numbers tried, not the files made: with img002.txt present, three items
    // end at img003.txt and do not go on to img004.txt. Without $Name all three tries give the
    // same name, so one file results and no message appears. A doubled $$ stands for a single $.
    const std::vector<Case> cases = {
        // clang-format off
        {"numbered", numbered(u"img$Name.txt", 1, 1, 3, 3), {}, {"img001.txt", "img002.txt", "img003.txt"}, {}},
        {"existing number skipped", numbered(u"img$Name.txt", 1, 1, 3, 3), {"img002.txt"},
         {"img001.txt", "img002.txt", "img003.txt"}, {}},
        {"no $Name: one item, the rest count as existing", numbered(u"plain.txt", 1, 1, 3, 3), {}, {"plain.txt"}, {}},
        {"$$ after $Name", numbered(u"a$$b$Name.txt", 9, 2, 2, 2), {}, {"a$b09.txt", "a$b11.txt"}, {}},
        {"pad text once per missing digit", padX, {}, {"pabab12", "pababab7"}, {}},
        {"a name leaving the folder", escape, {}, {},
         {u"エラー|この名前は使えません。\n空の名前、「/」を含む名前、「.」と「..」は付けられません。"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty directory and a newly listed folder, so files of an
        // earlier case cannot count as existing.
        fs::remove_all(dir() / "tab");
        fs::create_directories(dir() / "tab");
        for (const std::string& name : c.before) Write(name, "old");
        twk::TwkXFolder* folder = Folder();
        boxes.clear();
        TwkViewHelper::SetCreateItemsDialog([&](QWidget*, bool folders) -> std::optional<Options> {
            EXPECT_FALSE(folders);
            return c.options;
        });
        helper.CreateItems(folder, false);
        EXPECT_EQ(Names(), c.after);
        EXPECT_EQ(boxes, c.boxes);
        // Files that were there before must keep their content, which shows that a taken name is
        // skipped and not written over.
        for (const std::string& name : c.before) EXPECT_EQ(ReadFile(Tab(name)), "old");
        // This is where "../esc1" would have landed.
        EXPECT_FALSE(fs::exists(dir() / "esc1"));
    }
}

TEST_F(ViewHelperItemsTest, RandomNamesAreRefusedWithoutCharactersAndGiveUpWhenNoNameIsLeft)
{
    using Options = TwkViewHelper::CreateItemsOptions;
    Options o;
    o.several = true;
    o.random = true;
    o.nameTemplate = u"r$Name";
    o.length = 1;
    // With no kind of character allowed there is nothing to draw a name from. The command must
    // refuse with a single message before it makes the first file.
    o.digits = o.lower = o.upper = false;
    o.count = 3;
    // The options are captured by reference, so the changes made further down apply to the second
    // call without installing the dialog again.
    TwkViewHelper::SetCreateItemsDialog([&](QWidget*, bool) -> std::optional<Options> { return o; });
    twk::TwkXFolder* folder = Folder();
    helper.CreateItems(folder, false);
    EXPECT_TRUE(Names().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"エラー|ランダムな名前に使う文字の種類と長さを指定してください。");

    // One digit gives ten names: eleven items fill them and then fail instead of looping for ever.
    boxes.clear();
    o.digits = true;
    o.count = 11;
    helper.CreateItems(folder, false);
    // The ten possible names are r0 to r9. Files already made stay when the eleventh fails, and
    // the failure is reported once.
    EXPECT_EQ(Names().size(), 10u);
    EXPECT_EQ(boxes, (std::vector<std::u16string>{u"エラー|ファイルの作成に失敗しました。"}));
}

TEST_F(ViewHelperItemsTest, CreatedFileContentFollowsTheDialog)
{
    using Options = TwkViewHelper::CreateItemsOptions;
    Write("template.bin", "TEMPLATE\x01\x02");
    twk::TwkXFolder* folder = Folder();
    struct Case {
        const char* name;
        bool copy, sized, randomFill;
        uint8_t fill;
        std::string expected;  // "?" : random bytes of the size
    };
    // The size is 3 times 1024, that is 3072 bytes. The first case has both the copy and the size
    // set and still expects the bare template, so copying takes precedence over sizing.
    const std::vector<Case> cases = {
        {"copy of the template", true, true, false, 0x41, "TEMPLATE\x01\x02"},
        {"sized, given byte", false, true, false, 0x41, std::string(3072, 'A')},
        {"sized, byte 0", false, true, false, 0, std::string(3072, '\0')},
        {"sized, random", false, true, true, 0x41, "?"},
        {"empty", false, false, false, 0x41, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        // The cases make f1 to f5 in order; the check after the loop relies on f2 being the one
        // filled with 'A'.
        o.name = u"f" + platform::Utf8ToUtf16(std::to_string(++n));
        o.copyTemplate = c.copy;
        o.templatePath = W(Tab("template.bin").string());
        o.sized = c.sized;
        o.sizeValue = 3;
        o.unitFactor = 1024;
        o.fillByte = c.fill;
        o.randomFill = c.randomFill;
        TwkViewHelper::SetCreateItemsDialog([&](QWidget*, bool) -> std::optional<Options> { return o; });
        helper.CreateItems(folder, false);
        const std::string bytes = ReadFile(Tab("f" + std::to_string(n)));
        if (c.expected == "?") {
            // Random content cannot be compared with a literal, so the size is checked and the two
            // uniform fills are ruled out. The case also sets fill byte 0x41, which shows that the
            // random fill wins over it.
            EXPECT_EQ(bytes.size(), 3072u);
            EXPECT_NE(bytes, std::string(3072, 'A'));
            EXPECT_NE(bytes, std::string(3072, '\0'));
        } else {
            EXPECT_EQ(bytes, c.expected);
        }
    }
    // The single name that exists already: reported, the file untouched.
    Options again;
    // f2 holds 3072 times 'A' from the second case. The size asked for now differs, so writing
    // over the file would show in its content.
    again.name = u"f2";
    again.sized = true;
    again.sizeValue = 1;
    TwkViewHelper::SetCreateItemsDialog([&](QWidget*, bool) -> std::optional<Options> { return again; });
    helper.CreateItems(folder, false);
    EXPECT_EQ(ReadFile(Tab("f2")), std::string(3072, 'A'));
    EXPECT_EQ(boxes, (std::vector<std::u16string>{u"エラー|同名のファイルが存在します"}));

    // Folders: numbered folders; the file fields do not apply.
    Options dirs;
    dirs.several = true;
    dirs.nameTemplate = u"d$Name";
    dirs.count = 2;
    // The size fields are filled in on purpose: the results must still be directories. Start and
    // step keep their defaults, which give d1 and d2.
    dirs.sized = true;
    dirs.sizeValue = 5;
    TwkViewHelper::SetCreateItemsDialog([&](QWidget*, bool folders) -> std::optional<Options> {
        EXPECT_TRUE(folders);
        return dirs;
    });
    helper.CreateItems(folder, true);
    EXPECT_TRUE(fs::is_directory(Tab("d1")));
    EXPECT_TRUE(fs::is_directory(Tab("d2")));
}

TEST_F(ViewHelperItemsTest, CreateFileItemAsksAgainWhileTheNameExistsOrIsRefused)
{
    Write("a.txt", "keep");
    fs::create_directories(Tab("sub"));
    twk::TwkXFolder* folder = Folder();
    // One answer for each path: a taken name, a name that leaves the folder, and a good one. The
    // first two each bring a message and another ask.
    typed = {u"a.txt", u"../out.txt", u"b.txt"};
    helper.CreateFileItem(folder);
    // The last part of each entry is the text offered in the dialog. It is empty at first and then
    // the name just turned down, so the user can correct it instead of typing it again.
    EXPECT_EQ(asked, (std::vector<std::u16string>{
                         u"新規ファイルの名前を入力してください|新規ファイルの名前を入力してください|",
                         u"新規ファイルの名前を入力してください|新規ファイルの名前を入力してください|a.txt",
                         u"新規ファイルの名前を入力してください|新規ファイルの名前を入力してください|../out.txt",
                     }));
    EXPECT_EQ(boxes, (std::vector<std::u16string>{
                         u"確認|同名のファイルが存在します。",
                         u"エラー|この名前は使えません。\n空の名前、「/」を含む名前、「.」と「..」は付けられません。",
                     }));
    EXPECT_EQ(ReadFile(Tab("a.txt")), "keep");
    EXPECT_TRUE(fs::is_regular_file(Tab("b.txt")));
    // The place "../out.txt" points to from the tab folder.
    EXPECT_FALSE(fs::exists(dir() / "out.txt"));

    // A folder: the folder texts; Cancel on the second ask ends without anything new.
    asked.clear();
    boxes.clear();
    // The name of an existing folder, then Cancel. The loop must end there without another
    // message.
    typed = {u"sub", std::nullopt};
    helper.CreateFolderItem(folder);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], u"新規フォルダの名前を入力してください|新規フォルダの名前を入力してください|sub");
    EXPECT_EQ(boxes, (std::vector<std::u16string>{u"確認|同名のフォルダが存在します。"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "sub"}));
    typed = {u"newdir"};
    helper.CreateFolderItem(folder);
    EXPECT_TRUE(fs::is_directory(Tab("newdir")));
}

// ---- rename

TEST_F(ViewHelperItemsTest, RenameOntoAnExistingNameAsksAgainAndLeavesTheOtherFileIntact)
{
    // The length is given explicitly because the text holds a zero byte: 5 + 1 + 5 + 1 makes 12.
    // Without it the string would stop after "other" and the comparison would miss damage behind
    // the zero.
    const std::string other = std::string("other\0bytes\xff", 12);
    Write("x.txt", "xx");
    Write("y.txt", other);
    twk::TwkXFolder* folder = Folder();
    // The id stays with the item through a rename: it is used again below when the file is already
    // called z.txt.
    const uint32_t x = IdOf(folder, u"x.txt");
    // An existing name, a name with a slash, and a free one. The first two are turned down with
    // different messages, and each is offered again in the next ask.
    typed = {u"y.txt", u"a/b", u"z.txt"};
    helper.RenameItem({x}, folder);
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"名前の変更|名前の変更|x.txt", u"名前の変更|名前の変更|y.txt",
                                                  u"名前の変更|名前の変更|a/b"}));
    EXPECT_EQ(boxes, (std::vector<std::u16string>{
                         u"確認|同名のファイルが既に存在します。",
                         u"エラー|この名前は使えません。\n空の名前、「/」を含む名前、「.」と「..」は付けられません。",
                     }));
    EXPECT_EQ(ReadFile(Tab("y.txt")), other);
    EXPECT_EQ(ReadFile(Tab("z.txt")), "xx");
    EXPECT_FALSE(fs::exists(Tab("x.txt")));

    // Another program makes the name between the test and the rename: still never replaced.
    boxes.clear();
    asked.clear();
    twk::TwkFsFolder::SetBeforeRenameHook([](const std::string&, const std::string& to) {
        // The suffix "/race.txt" is nine characters long, and the size test keeps the subtraction
        // from wrapping on shorter paths. The leading slash restricts the match to exactly this
        // file name.
        if (to.size() >= 9 && to.compare(to.size() - 9, 9, "/race.txt") == 0) std::ofstream(to) << "raced";
    });
    // The first try meets the file the hook has just made, and Cancel then ends the second ask.
    // The message is the same as for a name that was taken from the start.
    typed = {u"race.txt", std::nullopt};
    helper.RenameItem({x}, folder);
    // The hook is static, so it is removed as soon as the raced rename is over and does not run
    // for later ones.
    twk::TwkFsFolder::SetBeforeRenameHook(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::u16string>{u"確認|同名のファイルが既に存在します。"}));
    EXPECT_EQ(asked.back(), u"名前の変更|名前の変更|race.txt");
    EXPECT_EQ(ReadFile(Tab("race.txt")), "raced");
    EXPECT_EQ(ReadFile(Tab("z.txt")), "xx");
    // Removed so that the final list of names holds only the two files of the rename itself.
    fs::remove(Tab("race.txt"));

    // OK on the unchanged name, and Cancel, rename nothing and ask nothing more.
    boxes.clear();
    typed = {u"z.txt"};
    helper.RenameItem({x}, folder);
    typed = {std::nullopt};
    helper.RenameItem({x}, folder);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"y.txt", "z.txt"}));
}

TEST_F(ViewHelperItemsTest, RenameItemsHandsTheIdsAndTheFolderToItsDialog)
{
    Write("a", "");
    twk::TwkXFolder* folder = Folder();
    helper.RenameItems({IdOf(folder, u"a")}, folder);  // no dialog installed: nothing happens
    std::vector<uint32_t> given;
    twk::TwkXFolder* givenFolder = nullptr;
    // The hook stores into locals of this test. Nothing calls it after the last command here, and
    // TearDown clears it.
    TwkViewHelper::SetRenameItemsDialog([&](QWidget*, const std::vector<uint32_t>& ids, twk::TwkXFolder* f) {
        given = ids;
        givenFolder = f;
    });
    // No item has the id 77. It must still arrive, which shows that the ids are passed on in order
    // and without filtering.
    helper.RenameItems({IdOf(folder, u"a"), 77}, folder);
    EXPECT_EQ(given, (std::vector<uint32_t>{IdOf(folder, u"a"), 77}));
    EXPECT_EQ(givenFolder, folder);
}

// ---- delete

TEST_F(ViewHelperItemsTest, DeleteQuestionTable)
{
    Write("photo one.jpg", "");
    Write("b", "");
    twk::TwkXFolder* folder = Folder();
    const uint32_t one = IdOf(folder, u"photo one.jpg");
    const uint32_t b = IdOf(folder, u"b");
    struct Case {
        std::vector<uint32_t> ids;
        bool recycle;
        std::u16string text;
    };
    // A single id the folder knows is asked about by name. A single unknown id such as 9999 has no
    // name to show, so the count is used instead. With several ids the count is that of the list,
    // unknown ones included: one, b and 9999 make 3.
    const std::vector<Case> cases = {
        {{one}, false, u"photo one.jpg\nを削除します。よろしいですか？"},
        {{one}, true, u"photo one.jpg\nをゴミ箱に移動します。よろしいですか？"},
        {{9999}, false, u"1 個のアイテムを削除します。よろしいですか？"},
        {{9999}, true, u"1 個のアイテムをゴミ箱に移動します。よろしいですか？"},
        {{one, b, 9999}, false, u"3 個のアイテムを削除します。よろしいですか？"},
        {{one, b}, true, u"2 個のアイテムをゴミ箱に移動します。よろしいですか？"},
    };
    for (const Case& c : cases) EXPECT_EQ(TwkViewHelper::DeleteQuestion(c.ids, folder, c.recycle), c.text);
}

TEST_F(ViewHelperItemsTest, ShredWithYesThenCancelDeletesNothing)
{
    Write("secret", "data");
    Write("gone", "data");
    twk::TwkXFolder* folder = Folder();
    const uint32_t id = IdOf(folder, u"secret");
    // The picture views' erase, and the details view's shred-item (delete with the mode asked).
    helper.EraseItemsNow({id}, folder);
    EXPECT_EQ(boxes, (std::vector<std::u16string>{u"確認|secret\nを削除します。よろしいですか？"}));
    EXPECT_EQ(modeDialogTitle, u"アイテム削除");
    EXPECT_EQ(modeRows, (std::vector<std::u16string>{u"ゴミ箱へ", u"削除*", u"0x00 で上書き削除", u"0xFF で上書き削除",
                                                     u"乱数 で上書き削除", u"DoD 5220-20.M Short", u"DoD 5220-20.M"}));
    EXPECT_EQ(ReadFile(Tab("secret")), "data");
    // Yes and a mode: erased through the folder.
    modeChoice = u"0xFF で上書き削除";
    // The same call as before with a mode chosen. It goes through the folder directly, so the file
    // is gone when the call returns and no waiting is needed.
    helper.EraseItemsNow({IdOf(folder, u"gone")}, folder);
    EXPECT_FALSE(fs::exists(Tab("gone")));

    modeChoice.reset();
    OpenTab(folder, {u"secret"});
    // The second argument asks for the delete mode. With the choice reset the dialog is cancelled,
    // and false reports that nothing was started.
    EXPECT_FALSE(helper.DeleteItems(false, true));
    EXPECT_EQ(ReadFile(Tab("secret")), "data");
    // No in the question asks no mode.
    modeRows.clear();
    answerYes = false;
    EXPECT_FALSE(helper.DeleteItems(false, true));
    // The rows were cleared beforehand, so an empty list proves that the mode dialog was not run
    // after No.
    EXPECT_TRUE(modeRows.empty());
    EXPECT_EQ(ReadFile(Tab("secret")), "data");
    EXPECT_EQ(Dialogs().Count(), 0u);
}

TEST_F(ViewHelperItemsTest, AFileSystemTabDeletesThroughAJobIntoTheTrash)
{
    Write("one.txt", "1");
    Write("dir/two.txt", "22");
    Write("stay.txt", "3");
    twk::TwkXFolder* folder = Folder();
    OpenTab(folder, {u"one.txt", u"dir"});
    // True means here that the deletion was started, not that it is over: the files go later,
    // which is why the test pumps events before it looks at the disk.
    ASSERT_TRUE(helper.DeleteItems(true, false));
    EXPECT_EQ(boxes, (std::vector<std::u16string>{u"確認|2 個のアイテムを削除します。よろしいですか？"}));
    // The job runs on its own thread with a progress dialog that goes at its end.
    EXPECT_TRUE(twk_test::PumpUntil([&] { return Dialogs().Count() == 0 && !fs::exists(Tab("dir")); }, 60s));
    EXPECT_EQ(Names(), (std::vector<std::string>{"stay.txt"}));
    // The trash under the XDG_DATA_HOME set by the fixture. An entry has two parts, the file or
    // folder itself in "files" and its record in "info", and both are checked.
    const fs::path trash = dir() / "data" / "Trash";
    EXPECT_EQ(ReadFile(trash / "files" / "one.txt"), "1");
    EXPECT_EQ(ReadFile(trash / "files" / "dir" / "two.txt"), "22");  // a folder goes whole
    EXPECT_TRUE(fs::exists(trash / "info" / "one.txt.trashinfo"));
    EXPECT_TRUE(fs::exists(trash / "info" / "dir.trashinfo"));
}

TEST_F(ViewHelperItemsTest, TheTrashTabDeletesForGoodThroughItsFolderWithTheItemsInformation)
{
    Write("old.txt", "1");
    // Puts the file into the fixture's private trash, so the listing below can count on exactly
    // one item.
    ASSERT_TRUE(platform::shell::MoveToTrash(Tab("old.txt").string()));
    // qzAdopt takes over the reference that Make returns, so the test closes this folder at the
    // end but does not release it. The fixture's Folder() and TearDown do not know about it.
    auto trash = libqz::qzAdopt(
        twk::TwkItemIdListFolder::Make(twk::ItemIdListAddress(platform::shell::RootList(platform::shell::VirtualRoot::Trash))));
    ASSERT_TRUE(trash);
    trash->BeginEnumerate();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return !trash->IsFirstEnumeration() && trash->GetItemCount() == 1; }, 60s));
    OpenTab(trash.get(), {u"old.txt"});
    // The same arguments as for the file system tab, but here the trash folder itself does the
    // work: the results are checked right after the call, without waiting and with no progress
    // dialog.
    ASSERT_TRUE(helper.DeleteItems(true, false));
    const fs::path bin = dir() / "data" / "Trash";
    EXPECT_FALSE(fs::exists(bin / "files" / "old.txt"));
    // The record has to go together with the file; otherwise the trash would keep an entry with
    // nothing behind it.
    EXPECT_FALSE(fs::exists(bin / "info" / "old.txt.trashinfo"));
    EXPECT_EQ(trash->GetItemCount(), 0u);
    EXPECT_EQ(Dialogs().Count(), 0u);
    // The tab still refers to the trash folder, so it lets go before the folder is closed.
    CloseTab();
    trash->Close();
}

TEST_F(ViewHelperItemsTest, AnotherKindOfFolderIsAskedDirectlyWithTheMode)
{
    RecordingFolder* folder = RecordingFolder::Make();
    std::vector<twk_test::FakeItem*> items;
    for (const char16_t* name : {u"a", u"b", u"c"}) {
        items.push_back(twk_test::FakeItem::Make(name));
        libqz::qzValue display;
        display.SetWideString(name);
        // The display name is what the delete question shows for a single item, as the texts
        // expected further down confirm.
        items.back()->SetInfo(u"File.DisplayName", display);
        // The test keeps its own reference to each item beside the folder, because it goes on
        // using them; they are released at the very end.
        folder->AddItem(items.back());
    }
    OpenTab(folder, {u"a", u"c"});
    // Without addresses nothing is deleted.
    EXPECT_FALSE(helper.DeleteItems(false, false));
    // The missing addresses are noticed before anything is asked, so no question appears for a
    // deletion that cannot take place.
    EXPECT_TRUE(boxes.empty());
    for (twk_test::FakeItem* item : items) {
        libqz::qzValue address;
        address.SetWideString(u"ftp://host/dir/" + item->Name());
        item->SetInfo(u"Private.Address", address);
    }
    modeChoice = u"乱数 で上書き削除";
    // This folder is not made of local files, so DeleteItem is called on it directly, once for
    // each selected item and with the chosen mode as flags. No job and no progress dialog are
    // involved.
    ASSERT_TRUE(helper.DeleteItems(false, true));
    // Items 0 and 2 are the selected a and c; b must not appear.
    std::vector<std::pair<uint32_t, uint32_t>> expected{{items[0]->GetItemId(), twk::TWK_DELETE_ERASE_RANDOM},
                                                        {items[2]->GetItemId(), twk::TWK_DELETE_ERASE_RANDOM}};
    // Both lists are brought into id order as far as the recorded one goes, so the test does not
    // depend on the order in which the items are deleted.
    std::sort(folder->deleted.begin(), folder->deleted.end());
    EXPECT_EQ(folder->deleted, expected);
    EXPECT_EQ(Dialogs().Count(), 0u);
    // The picture views' delete and recycle: the folder with mode 0 and 1, after the Trash question.
    folder->deleted.clear();
    boxes.clear();
    // These two take ids and a folder instead of the selection, so b is deleted although it is not
    // selected.
    helper.DeleteItemsNow({items[1]->GetItemId()}, folder);
    helper.RecycleItemsNow({items[1]->GetItemId()}, folder);
    // Here the order counts: flags 0 from the delete comes first, then 1 from the recycle.
    EXPECT_EQ(folder->deleted, (std::vector<std::pair<uint32_t, uint32_t>>{{items[1]->GetItemId(), 0},
                                                                           {items[1]->GetItemId(), 1}}));
    EXPECT_EQ(boxes, (std::vector<std::u16string>{u"確認|b\nを削除します。よろしいですか？",
                                                  u"確認|b\nをゴミ箱に移動します。よろしいですか？"}));
    // Take-down runs from user to owner: the tab drops the folder, the folder is closed and
    // released, and the test's own item references go last.
    CloseTab();
    folder->Close();
    folder->Release();
    for (twk_test::FakeItem* item : items) item->Release();
}

}  // namespace
