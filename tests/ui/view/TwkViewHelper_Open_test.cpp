// The view helper's open, tag and external-program operations on a real folder: execute-item
// browses or opens through the open seam, tags are stored normalised in a real store, and external
// programs get exactly the argument vector the template names, whatever the file names hold.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ui/shell_open.h"
#include "support/fake_folder.h"
#include "core/items/TwkXFtpFolder.h"
#include "support/argv_recorder.h"
#include "core/settings/TwkExternalProgramServer.h"
#include "core/settings/TwkFileInfoServer.h"
#include "core/sys/TwkUtil_Item.h"
#include "ui/view/fs_tab_fixture.h"

namespace {

namespace fs = std::filesystem;
using twk::TwkViewHelper;
using Strings = std::vector<std::u16string>;

// Fixture that replaces the outside effects, opening an item and asking the user, with recorders.
// A test that needs the real open removes the opener again and then relies on the message box
// answer to allow or refuse the start.
class OpenTest : public twk_test::FsTabTest {
protected:
    void SetUp() override
    {
        FsTabTest::SetUp();
        // Reports success without starting anything, so a test can compare the target and the
        // working directory.
        platform::shell::SetItemOpener([this](const std::string& target, const std::string& dir) {
            opened.emplace_back(target, dir);
            return true;
        });
        // Reads answer at the moment a box is shown, so a test can switch from No to Yes between
        // two calls.
        platform::ui::SetMessageBoxRunner([this](QWidget*, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return answer;
        });
        tab = root / "tab";
        fs::create_directories(tab);
    }
    // The hooks are static and their lambdas refer to this fixture or to locals of a test, as do
    // the program list and the store. They are cleared here so that the next test doesn't call
    // into objects that are gone.
    void TearDown() override
    {
        platform::shell::SetItemOpener({});
        platform::ui::SetMessageBoxRunner({});
        TwkViewHelper::SetExternalPrograms(nullptr);
        TwkViewHelper::SetFileInfoServer(nullptr);
        TwkViewHelper::SetTagDialog({});
        TwkViewHelper::SetPermissionDialog({});
        FsTabTest::TearDown();
        TearDownOutside();
    }
    // Needs a name that exists in the open folder, since the item is used without a null check.
    std::u16string AddressOf(const std::u16string& name)
    {
        twk::TwkXItem* item = folder->GetItemById(Id(name));
        const std::u16string address = twk::util::QueryInfoString(item, u"Private.Address");
        item->Release();
        return address;
    }

    // A folder of this test's own outside every temporary and download folder (below the build
    // tree the tests run in, else below the home folder), removed at the end; empty when neither
    // lies outside them.
    fs::path OutsideFolder(const std::string& name)
    {
        fs::path base = fs::current_path();
        // Asks about an invented file "x", because the question is about a file inside the folder,
        // and the file need not exist. The home folder is tried when the current folder is ruled
        // out; the next line then judges whichever base was left.
        if (platform::shell::IsFromElsewhere((base / "x").string()) && std::getenv("HOME")) base = std::getenv("HOME");
        if (platform::shell::IsFromElsewhere((base / "x").string())) return {};
        // The process id keeps test processes that run at the same time apart. The path is stored
        // before the folder is made, so TearDown can remove it even if the test stops early.
        outside = base / (name + "-" + std::to_string(::getpid()));
        fs::create_directories(outside);
        return outside;
    }
    void TearDownOutside()
    {
        // Stays empty in tests that didn't ask for an outside folder, and then nothing is removed.
        if (!outside.empty()) fs::remove_all(outside);
    }

    fs::path tab;
    fs::path outside;
    int answer = IDYES;
    std::vector<std::pair<std::string, std::string>> opened;
    std::vector<QString> boxes;
};

// One folder is browsed in the same tab and must not reach the opener. Two folders go to the
// opener one by one, each with the open folder as working directory.
TEST_F(OpenTest, ExecuteItemBrowsesOneFolderOpensSeveralAndStartsALinkThroughItsTarget)
{
    fs::create_directories(tab / "d1");
    fs::create_directories(tab / "d2");
    std::ofstream(tab / "t.txt") << "t";
    // The link's target is relative, so the helper has to resolve it: the opener must get the full
    // path of t.txt and not that of l.lnk.
    fs::create_symlink("t.txt", tab / "l.lnk");
    Open(tab, 4);

    helper->ExecuteItems(Ids({u"d1"}));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(document.GetController().GetPendingAddress(), AddressOf(u"d1")) << "browsed into";

    helper->ExecuteItems(Ids({u"d1", u"d2"}));
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{(tab / "d1").string(), tab.string()},
                                                                        {(tab / "d2").string(), tab.string()}}));

    opened.clear();
    helper->ExecuteItems(Ids({u"l.lnk"}));
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{(tab / "t.txt").string(), tab.string()}}));
    opened.clear();
    // Neither an empty list nor an id without an item may open anything.
    helper->ExecuteItems({});
    helper->ExecuteItems({9999999});
    EXPECT_TRUE(opened.empty());
}

// Archives are extracted into the program's run folder; made where $TMPDIR pointed at start, it
// may lie outside every system temporary folder once $TMPDIR changes: a program started from
// there is still asked for.
TEST_F(OpenTest, AProgramInTheRunFolderOutsideTheTemporaryFoldersIsAskedFor)
{
    const fs::path mine = OutsideFolder("view-open-run");
    if (mine.empty()) GTEST_SKIP() << "neither the build tree nor the home folder lies outside the temporary folders";
    fs::create_directories(mine / "parent");
    {
        // TMPDIR is changed for the length of this block only, so the run folder is made below
        // "parent" while later checks see the usual temporary folders.
        twk_test::ScopedEnv env;
        env.Set("TMPDIR", (mine / "parent").string());
        sys.SetFolders({platform::Utf8ToUtf16((root / "data").string()), platform::Utf8ToUtf16((root / "prog").string()) + u"/"});
        sys.ServerSteps().clear();
        sys.SupportSteps().clear();
        ASSERT_TRUE(sys.Init());
    }
    const fs::path run = platform::Utf16ToUtf8(sys.TempFolder());
    // Proves that Init put the run folder under the changed TMPDIR; otherwise the rest would test
    // an ordinary temporary folder.
    ASSERT_EQ(run.parent_path(), mine / "parent");
    twk_test::ArgvRecorder program(run, "extracted");
    // A question that appears below can therefore not come from the check on system folders and
    // must come from knowing the run folder.
    EXPECT_FALSE(platform::shell::IsFromElsewhere(program.Script().string())) << "no system folder covers it";
    Open(run, 3);                        // "extracted", "icon", "thumb"
    platform::shell::SetItemOpener({});  // the real open, which asks before a program from elsewhere

    answer = IDNO;
    helper->ExecuteItems(Ids({u"extracted"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QString::fromStdString(program.Script().string())));
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral(u"実行しますか？")));
    // A short wait, as a program started by mistake would leave its record only after a moment.
    EXPECT_FALSE(program.Wait(std::chrono::milliseconds(300))) << "No starts nothing";

    answer = IDYES;
    helper->ExecuteItems(Ids({u"extracted"}));
    EXPECT_EQ(boxes.size(), 2u);
    const auto argv = program.Wait();
    ASSERT_TRUE(argv);
    // The recorder puts the working directory first and the arguments after it. One entry means
    // that the program ran in its folder without arguments.
    EXPECT_EQ(*argv, std::vector<std::string>{run.string()}) << "started in its folder after the yes";
    sys.Term();
}

// The download folder the user named (XDG_DOWNLOAD_DIR), wherever it lies: its programs are
// asked for; before it was named, the same folder was one of the user's own.
TEST_F(OpenTest, AProgramInTheNamedDownloadFolderIsAskedFor)
{
    const fs::path mine = OutsideFolder("view-open-download");
    if (mine.empty()) GTEST_SKIP() << "neither the build tree nor the home folder lies outside the temporary folders";
    fs::create_directories(mine / "config");
    fs::create_directories(mine / "Incoming");
    // Names the download folder in a user-dirs file, which has no effect until XDG_CONFIG_HOME
    // points to its folder further down.
    std::ofstream(mine / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << (mine / "Incoming").string() << "\"\n";
    twk_test::ArgvRecorder program(mine / "Incoming", "setup");
    Open(mine / "Incoming", 1);
    platform::shell::SetItemOpener({});  // the real open, which asks before a program from elsewhere
    // With No as the answer, a question asked in the first half would also keep the program from
    // starting, so both checks there would fail.
    answer = IDNO;

    helper->ExecuteItems(Ids({u"setup"}));
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(program.Wait()) << "a folder of the user's own: started at once";
    // Drops the record of the first run, which would otherwise pass for a start after the refusal.
    program.Reset();

    twk_test::ScopedEnv env;
    // Folder, item and helper stay the same and only the environment changes, so the download
    // folder has to be looked up at the time of the open and not remembered from the first one.
    env.Set("XDG_CONFIG_HOME", (mine / "config").string());
    helper->ExecuteItems(Ids({u"setup"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral(u"実行しますか？")));
    EXPECT_FALSE(program.Wait(std::chrono::milliseconds(300))) << "No starts nothing";
}

TEST(ExternalProgramArgs, TemplatesExpandIntoExactArgumentVectors)
{
    // Holds quotes and slashes that would split it if the command were built as one string. Its
    // last slash also matters: $FS takes what follows it, so this path gives ".profile".
    const std::u16string hostile1 = u"/h/x\" --output \"/home/u/.profile";
    const std::u16string hostile2 = u"/h/a;b $(touch pwned) `id` 'q'.txt";
    // The two results differ on purpose. For u"pre$MSpost" with 1.txt and 2.txt the vector holds
    // pre1.txtpost and pre2.txtpost, while the text expands the macro in place to "pre1.txt
    // 2.txtpost". Words that expand to nothing leave the vector but their spaces stay in the text,
    // so three unknown pairs give no argument and two spaces. A quoted empty word remains an
    // argument.
    struct Case {
        const char* what;
        std::u16string argTemplate;
        Strings paths;
        std::u16string dc;
        Strings args;
        std::u16string text;  // the one-line form for the log
    } cases[] = {
        // clang-format off
        {"@MF quotes each path in the text form", u"@MF", {u"C:/a b.txt", u"C:/c.txt"}, u"", {u"C:/a b.txt", u"C:/c.txt"}, u"\"C:/a b.txt\" \"C:/c.txt\""},
        {"$FX.bak", u"$FX.bak", {u"C:/d/e.txt"}, u"", {u"e.bak"}, u"e.bak"},
        {"doubled and plain characters", u"$$ @@ $x", {}, u"", {u"$", u"@", u"x"}, u"$ @ x"},
        {"unknown pairs give nothing", u"$FQ $MZ $DX", {u"/p"}, u"", {}, u"  "},
        {"no items: F and M give nothing", u"$FF --x $MF", {}, u"/cur", {u"--x"}, u" --x "},
        {"quotes group a word", u"-o \"$FS out\" $MS", {u"/p/x y.txt", u"/p/z"}, u"", {u"-o", u"x y.txt out", u"x y.txt", u"z"},
         u"-o \"x y.txt out\" x y.txt z"},
        {"an M macro in a word repeats the word", u"pre$MSpost", {u"/a/1.txt", u"/a/2.txt"}, u"", {u"pre1.txtpost", u"pre2.txtpost"},
         u"pre1.txt 2.txtpost"},
        {"DC", u"--dir=$DC $DC", {}, u"/cur dir", {u"--dir=/cur dir", u"/cur dir"}, u"--dir=/cur dir /cur dir"},
        {"an empty quoted word is an argument", u"\"\" x", {}, u"", {u"", u"x"}, u"\"\" x"},
        {"a macro cut at the end", u"a $F", {u"/p"}, u"", {u"a"}, u"a "},
        {"hostile names stay whole", u"@MF $FS", {hostile1, hostile2}, u"", {hostile1, hostile2, u".profile"},
         u"\"" + hostile1 + u"\" \"" + hostile2 + u"\" .profile"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TwkViewHelper::ExternalCommand command = TwkViewHelper::ExpandExternalArgs(c.argTemplate, c.paths, c.dc);
        // The vector has to match element by element, because a joined comparison would not notice
        // a path that was split or merged.
        EXPECT_EQ(command.args, c.args);
        EXPECT_EQ(command.text, c.text);
    }
}

// Runs a real script on files whose names contain quotes, separators and command substitutions,
// and compares what the script received with the paths of the items.
TEST_F(OpenTest, ExternalProgramGetsEachHostileNameAsOneArgumentWithoutAShell)
{
    const std::vector<std::string> names = {"x\" --output \"y.txt", "a;b $(touch pwned) `touch pwned2`.txt", "plain"};
    for (const auto& n : names) std::ofstream(tab / n) << "x";
    fs::create_directories(root / "work");
    twk_test::ArgvRecorder recorder(root);
    Open(tab, names.size());
    Select({u"plain", platform::Utf8ToUtf16(names[0]), platform::Utf8ToUtf16(names[1])});
    std::vector<uint32_t> ids;
    // The expected order comes from the helper's selection, not from the names above, because $FF
    // takes the first id and @MF follows the order of the ids.
    helper->GetSelectedIds(ids);
    ASSERT_EQ(ids.size(), 3u);
    std::vector<std::string> paths;
    for (uint32_t id : ids) {
        twk::TwkXItem* item = folder->GetItemById(id);
        paths.push_back(platform::Utf16ToUtf8(twk::util::QueryInfoString(item, u"File.ParseName")));
        item->Release();
    }

    // Ownership passes to the shared pointer in the list below; the raw pointer remains usable as
    // long as that list lives.
    auto* program = new twk::TwkExternalProgram;
    program->name = u"record";
    program->path = platform::Utf8ToUtf16(recorder.Script().string());
    // With three files this becomes six arguments: --first, the first path for $FF, all three
    // paths for @MF, and --dir= joined with the open folder for $DC.
    program->args = u"--first $FF @MF --dir=$DC";
    program->workdir = platform::Utf8ToUtf16((root / "work").string());
    const TwkViewHelper::ExternalProgramList programs{libqz::qzSharedPtr<twk::TwkExternalProgram>(program)};
    // Takes the address of the list, so programs has to stay alive while the helper runs a
    // program.
    TwkViewHelper::SetExternalPrograms(&programs);
    // An identity is turned into an index into the list: the single program is at 0, and an
    // identity that isn't found gives -1.
    EXPECT_EQ(TwkViewHelper::FindExternalProgram(program->identity), 0);
    EXPECT_EQ(TwkViewHelper::FindExternalProgram(0), -1);

    // Index 1 is one past the single program. The call must fail without a question, since one box
    // is counted for both calls together.
    EXPECT_FALSE(helper->RunExternalProgram(ids, 1)) << "past the end";
    ASSERT_TRUE(helper->RunExternalProgram(ids, 0));
    const auto argv = recorder.Wait();
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{(root / "work").string(), "--first", paths[0], paths[0], paths[1], paths[2],
                                               "--dir=" + tab.string()}));
    EXPECT_EQ(boxes.size(), 1u) << "a program in a temporary folder is asked for";
    // A shell would have run the touch commands in the working directory, so that is where the
    // files would have appeared.
    EXPECT_FALSE(fs::exists(root / "work" / "pwned"));
    EXPECT_FALSE(fs::exists(root / "work" / "pwned2"));
}

// Words are split at spaces, repeated ones are dropped and the rest are sorted. A double space
// yields no empty tag, and text made of nothing but spaces becomes empty.
TEST(Tags, Normalisation)
{
    EXPECT_EQ(TwkViewHelper::NormalizeTags(u"travel 写真 travel  a"), u"a travel 写真");
    // Sorting goes by character code, so "B" (0x42) comes before "a" (0x61), and "b" and "B"
    // remain two tags.
    EXPECT_EQ(TwkViewHelper::NormalizeTags(u"b B a"), u"B a b") << "ordinal order";
    EXPECT_EQ(TwkViewHelper::NormalizeTags(u"   "), u"");
    EXPECT_EQ(TwkViewHelper::NormalizeTags(u""), u"");
}

TEST_F(OpenTest, TagsAreStoredNormalisedAndAnEmptyTextRemovesEveryRow)
{
    std::ofstream(tab / "a.txt") << "a";
    std::ofstream(tab / "b.txt") << "b";
    Open(tab, 2);
    fs::create_directories(root / "db");
    twk::TwkFileInfoServer store(platform::Utf8ToUtf16((root / "db").string()));
    ASSERT_TRUE(store.Open());
    TwkViewHelper::SetFileInfoServer(&store);
    std::vector<std::u16string> shownTexts;
    // Hides the fixture's answer of the same name: here an empty optional stands for Cancel, and a
    // text, even a blank one, for OK.
    std::optional<std::u16string> answer;
    TwkViewHelper::SetTagDialog([&](QWidget*, const std::u16string& text) {
        shownTexts.push_back(text);
        return answer;
    });
    // Reads the stored tag by the item's address. An item without a stored tag gives nullopt,
    // which is different from an empty text.
    const auto tagOf = [&](const std::u16string& name) -> std::optional<std::u16string> {
        libqz::qzValue value;
        if (store.Get(AddressOf(name), twk::TwkFileInfoServer::kTagName, value) != S_OK) return std::nullopt;
        return std::u16string(value.WideStringView());
    };

    answer = u"travel 写真 travel  a";
    helper->EditTags(Ids({u"a.txt", u"b.txt"}));
    EXPECT_EQ(tagOf(u"a.txt"), u"a travel 写真");
    EXPECT_EQ(tagOf(u"b.txt"), u"a travel 写真");
    EXPECT_EQ(shownTexts.back(), u"") << "several items start empty";

    // One item: the dialog starts with its tags. A text that looks like SQL is just words.
    answer = u"x'); DROP TABLE twk_fileinfo_table; --";
    helper->EditTags(Ids({u"a.txt"}));
    EXPECT_EQ(shownTexts.back(), u"a travel 写真");
    // The five words come back sorted: "-" is before "D", "D" before "T", and the lower-case words
    // follow. The intact table and the unchanged tag of b.txt show that the text was stored as
    // data.
    EXPECT_EQ(tagOf(u"a.txt"), u"-- DROP TABLE twk_fileinfo_table; x');");
    EXPECT_EQ(tagOf(u"b.txt"), u"a travel 写真");
    // Collects words over the stored rows: one of these two comes from b.txt and the other from
    // a.txt.
    const std::u16string words = store.GetTagWords();
    EXPECT_NE(words.find(u"写真"), std::u16string::npos);
    EXPECT_NE(words.find(u"DROP"), std::u16string::npos);

    // Cancel changes nothing; an empty text removes the rows of every selected item.
    answer.reset();
    helper->EditTags(Ids({u"a.txt", u"b.txt"}));
    EXPECT_EQ(tagOf(u"b.txt"), u"a travel 写真");
    // Two spaces normalise to an empty text, which must delete the row instead of storing an empty
    // tag; Find then answers S_FALSE.
    answer = u"  ";
    helper->EditTags(Ids({u"a.txt", u"b.txt"}));
    EXPECT_EQ(store.Find(AddressOf(u"a.txt"), twk::TwkFileInfoServer::kTagName), S_FALSE);
    EXPECT_EQ(store.Find(AddressOf(u"b.txt"), twk::TwkFileInfoServer::kTagName), S_FALSE);
    const size_t asked = shownTexts.size();
    helper->EditTags({});
    EXPECT_EQ(shownTexts.size(), asked) << "no items: no dialog";
    store.Close();
}

// A file is selected, so the refusal must come from the kind of folder, and it must come before
// the dialog is shown.
TEST_F(OpenTest, PermissionsAreForFtpFoldersOnly)
{
    std::ofstream(tab / "a.txt") << "a";
    Open(tab, 1);
    bool asked = false;
    TwkViewHelper::SetPermissionDialog([&](QWidget*, uint32_t) -> std::optional<uint32_t> {
        asked = true;
        return 0644;
    });
    Select({u"a.txt"});
    EXPECT_FALSE(helper->ModifyPermission());
    EXPECT_FALSE(asked);
}

// A folder of the fake kind that answers the FTP face: it records the permission changes and fails
// for the item named "locked".
class FtpFake : public twk_test::FakeFolder, public twk::TwkXFtpFolder {
public:
    static FtpFake* Make(const std::u16string& address)
    {
        FtpFake* folder = QZ_NEW(FtpFake);
        folder->SetAddress(address);
        return folder;
    }
    // Both base classes declare these methods. Sending them to FakeFolder gives the object one
    // reference count, whichever face a caller holds.
    int32_t AddRef() override { return FakeFolder::AddRef(); }
    int32_t Release() override { return FakeFolder::Release(); }
    const char* GetInterfaceId() override { return FakeFolder::GetInterfaceId(); }
    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override
    {
        // The cast is needed because the FTP face lies at another address within the object than
        // the folder face. The caller gets a reference of its own and must release it.
        if (out && id == twk::TwkXFtpFolder::kId) {
            *out = static_cast<twk::TwkXFtpFolder*>(this);
            AddRef();
            return S_OK;
        }
        return FakeFolder::QueryInterface(id, out);
    }
    void Close() override { FakeFolder::Close(); }
    HRESULT SetPermission(uint32_t itemId, uint32_t mode) override
    {
        // Recorded before the result is decided, so a change that fails is also in the list.
        changes.emplace_back(itemId, mode);
        twk::TwkXItem* item = GetItemById(itemId);
        libqz::qzValue name;
        // An id without an item is not treated as locked, so it is recorded and succeeds.
        const bool locked = item && item->GetInfo(u"File.Name", name) && std::u16string(name.WideStringView()) == u"locked";
        if (item) item->Release();
        return locked ? E_FAIL : S_OK;
    }
    std::vector<std::pair<uint32_t, uint32_t>> changes;
};

// The same fake, which offers the FTP face in both rounds, is used with an FTP address and with
// another one. The address alone must therefore decide whether permissions can be changed.
TEST_F(OpenTest, PermissionsOfFtpItemsStopAtTheFirstFailure)
{
    for (const char16_t* address : {u"ftp:host:21:/dir", u"fake:not-ftp"}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(address));
        const bool ftp = address[0] == u'f' && address[1] == u't';
        FtpFake* fake = FtpFake::Make(address);
        std::vector<twk::TwkXItem*> items;
        // The failing item stands in the middle, so the test can tell that the one before it was
        // changed and the one after it was not tried.
        for (const char16_t* name : {u"a", u"locked", u"z"}) {
            items.push_back(twk_test::FakeItem::Make(name));
            fake->AddItem(items.back());
        }
        twk::CTwkDoc doc;
        doc.SetFolder(fake);
        twk::TwkViewServer view;
        ASSERT_TRUE(twk_test::ShowItems(view, fake, items));
        TwkViewHelper h;
        h.document = &doc;
        h.viewServer = &view;
        int dialogs = 0;
        std::optional<uint32_t> answer;
        TwkViewHelper::SetPermissionDialog([&](QWidget*, uint32_t mode) {
            ++dialogs;
            // The dialog must start from 0777 here.
            EXPECT_EQ(mode, 0777u);
            return answer;
        });

        // An empty selection is refused before the dialog, for the FTP address too.
        EXPECT_FALSE(h.ModifyPermission()) << "nothing selected";
        EXPECT_EQ(dialogs, 0);
        for (uint32_t p = 0; p < view.GetItemCount(); ++p) h.SelectAt(p);
        boxes.clear();
        // The empty optional cancels the dialog. On the FTP folder the result is still true, while
        // the other folder answers false without asking.
        EXPECT_EQ(h.ModifyPermission(), ftp) << "Cancel still showed the dialog";
        EXPECT_EQ(dialogs, ftp ? 1 : 0);
        EXPECT_TRUE(fake->changes.empty());
        answer = 0640;
        // False in both rounds for different reasons: the FTP folder fails at "locked", the other
        // one is refused as before.
        EXPECT_FALSE(h.ModifyPermission());
        if (ftp) {
            // One entry for "a" and one for the failed "locked"; "z" would have been a third.
            ASSERT_EQ(fake->changes.size(), 2u) << "stops at the item that failed";
            EXPECT_EQ(fake->changes[0], std::make_pair(items[0]->GetItemId(), 0640u));
            // One box for the whole operation, naming the item at which it stopped.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], QStringLiteral(u"パーミッションの変更に失敗しました。\nfilename[locked]"));
        } else {
            EXPECT_TRUE(fake->changes.empty());
            EXPECT_TRUE(boxes.empty());
        }
        // The folder is detached, closed and released before the test gives back its references to
        // the items.
        doc.SetFolder(nullptr);
        fake->Close();
        fake->Release();
        for (twk::TwkXItem* item : items) item->Release();
    }
}

}  // namespace
