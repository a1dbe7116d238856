/*
 * Runs TwkSys through start and end inside a throwaway folder tree and then checks the folders,
 * files, log lines and members it leaves. Tests that call Init build the object from
 * FindFolders(), so the data folder has to be worked out from the environment that SetUp prepared.
 * Tests that look only at the step tables, the server loop or the tool lookup take the ready-made
 * folders_ and never call Init. The step tables are handed out by reference, so a test can swap or
 * wrap single steps before it starts the object.
 */
#include "core/sys/TwkSys.h"

#include "platform/clipboard/formats.h"
#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "support/test_util.h"
#include "core/settings/store_test_fixture.h"

#include <algorithm>

namespace {

using namespace twk;
namespace fs = std::filesystem;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Start-up and shut-down of the services holder in a private HOME, data, cache and temporary
// folder, with a program folder that holds what ships beside the program.
class SysInitTest : public twk_test::StoreFolderTest {
protected:
    // The base SetUp comes first because dir() and folders_ are used from here on. The environment
    // has to be in place before a test calls Init, which takes the data and temporary folders from
    // it.
    void SetUp() override
    {
        StoreFolderTest::SetUp();
        for (const char* sub : {"home", "xdg", "tmp", "cache"}) fs::create_directories(dir() / sub);
        env_.Set("HOME", (dir() / "home").string());
        env_.Set("XDG_DATA_HOME", (dir() / "xdg").string());
        env_.Set("XDG_CACHE_HOME", (dir() / "cache").string());
        env_.Set("TMPDIR", (dir() / "tmp").string());
        // copy_file creates no folders, so prog must exist by now. Each test gets its own copies
        // and may delete one, as the missing command list test does.
        for (const char* name : {"tarnwick.command.xml", "tarnwick.keymap.xml", "tarnwick.view.keymap.xml"})
            fs::copy_file(twk_test::BinFolder() / name, dir() / "prog" / name);
    }

    // Folders for Init to find: the data folder from XDG_DATA_HOME, the program folder given.
    TwkAppFolders FindFolders() const { return {u"", folders_.program}; }
    // Spells out the expected path by hand, three levels below XDG_DATA_HOME with the user name
    // last, so that it can be compared with what the object reports.
    fs::path DataFolder() const
    {
        return dir() / "xdg/tarnwick software/Tarnwick2" / Utf16ToUtf8(platform::UserName());
    }
    static fs::path Path(const std::u16string& p) { return fs::path(Utf16ToUtf8(p)); }
    // Lists one level only, in no particular order, and throws if the folder does not exist.
    // Callers therefore check just emptiness or the count.
    std::vector<fs::path> Entries(const fs::path& folder) const
    {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path());
        return found;
    }

    // A member and not a local of SetUp, so that it lives as long as the fixture and covers the
    // whole test body.
    twk_test::ScopedEnv env_;
};

std::vector<std::u16string> Names(const std::vector<TwkSysStep>& steps)
{
    std::vector<std::u16string> names;
    for (const auto& s : steps) names.push_back(s.name);
    return names;
}

// Keeps the table order of the steps it lets through, so one comparison covers both which steps
// are required and how they follow each other.
std::vector<std::u16string> RequiredNames(const std::vector<TwkSysStep>& steps)
{
    std::vector<std::u16string> names;
    for (const auto& s : steps)
        if (s.required) names.push_back(s.name);
    return names;
}

// Takes the table by value, so sorting leaves the caller's steps alone. The sort must be stable:
// steps of equal rank end in table order. Ranks 3, 1, 2, 1 for a, b, c, d give b, d, c, a.
std::vector<std::u16string> TermOrder(std::vector<TwkSysStep> steps)
{
    std::stable_sort(steps.begin(), steps.end(), [](const TwkSysStep& a, const TwkSysStep& b) { return a.termRank < b.termRank; });
    return Names(steps);
}

using Names_t = std::vector<std::u16string>;

libqz::qzValue Int(int32_t n)
{
    libqz::qzValue v;
    v.SetInt32(n);
    return v;
}

// Pins start order, required flags and end order of both real tables without running any step.
// Adding, moving or re-ranking a step means changing these lists too.
TEST_F(SysInitTest, StepTablesFollowTheDesignedOrders)
{
    TwkSys sys(folders_);
    EXPECT_EQ(Names(sys.ServerSteps()),
              (Names_t{u"sync server", u"folder factories", u"view factories", u"filters", u"smart tags", u"cache server",
                       u"file information server", u"special folders", u"favorites", u"virtual folders", u"column sets",
                       u"query-info server", u"item factories", u"theme", u"property schema", u"external programs",
                       u"text viewer languages", u"commands", u"FTP hosts", u"type names", u"fonts", u"sessions",
                       u"item information providers", u"column providers"}));
    EXPECT_EQ(RequiredNames(sys.ServerSteps()),
              (Names_t{u"folder factories", u"view factories", u"cache server", u"file information server",
                       u"special folders", u"query-info server", u"item factories", u"theme", u"property schema",
                       u"text viewer languages", u"commands", u"type names", u"item information providers",
                       u"column providers"}));
    // Ending mostly repeats the start order, with two moves: commands goes from 18th place up to
    // 13th, ahead of the theme, and the query-info server from 12th down to 22nd, after the
    // sessions.
    EXPECT_EQ(TermOrder(sys.ServerSteps()),
              (Names_t{u"sync server", u"folder factories", u"view factories", u"filters", u"smart tags", u"cache server",
                       u"file information server", u"special folders", u"favorites", u"virtual folders", u"column sets",
                       u"item factories", u"commands", u"theme", u"property schema", u"external programs",
                       u"text viewer languages", u"FTP hosts", u"type names", u"fonts", u"sessions", u"query-info server",
                       u"item information providers", u"column providers"}));
    EXPECT_EQ(Names(sys.SupportSteps()), (Names_t{u"regular expressions", u"image plug-ins", u"archivers", u"character sets",
                                                  u"audio tags", u"video information"}));
    EXPECT_EQ(RequiredNames(sys.SupportSteps()), (Names_t{u"regular expressions", u"archivers", u"character sets"}));
    // Here character sets move up to second place and the archivers, third at the start, end last.
    EXPECT_EQ(TermOrder(sys.SupportSteps()), (Names_t{u"regular expressions", u"character sets", u"image plug-ins",
                                                      u"audio tags", u"video information", u"archivers"}));
}

// Replaces the server table with four recording steps, so the loop's rules are tested apart from
// the real servers.
TEST_F(SysInitTest, FirstFailingRequiredServerStopsTheRestOptionalFailuresDoNot)
{
    struct Case {
        const char* what;
        std::vector<bool> required;
        std::vector<bool> succeeds;
        bool result;
        Names_t ran;
    };
    // In the third case b is required and fails, so c and d are not tried. In the fourth c fails
    // first, which is why d, also set to fail, does not show up in the list.
    const Case cases[] = {
        {"all succeed", {false, true, false, true}, {true, true, true, true}, true, {u"a", u"b", u"c", u"d"}},
        {"optional fails", {false, true, false, true}, {false, true, false, true}, true, {u"a", u"b", u"c", u"d"}},
        {"required fails", {false, true, false, true}, {true, false, true, true}, false, {u"a", u"b"}},
        {"two required fail", {true, true, true, true}, {true, true, false, false}, false, {u"a", u"b", u"c"}},
    };
    for (const Case& c : cases) {
        TwkSys sys(folders_);
        Names_t ran;
        Names_t ended;
        std::vector<TwkSysStep> steps;
        const char16_t* names[] = {u"a", u"b", u"c", u"d"};
        const int ranks[] = {3, 1, 2, 1};
        for (size_t i = 0; i < 4; ++i) {
            const std::u16string name = names[i];
            const bool ok = c.succeeds[i];
            // The name and the result are captured by value because they are locals of this pass;
            // the two lists are captured by reference so that the checks below see what was
            // recorded.
            steps.push_back({name, c.required[i], [&ran, name, ok] { ran.push_back(name); return ok; },
                             [&ended, name] { ended.push_back(name); }, ranks[i]});
        }
        sys.ServerSteps() = steps;
        EXPECT_EQ(sys.InitServers(), c.result) << c.what;
        EXPECT_EQ(ran, c.ran) << c.what;
        // All four steps are ended in rank order in each case, even those whose init failed or was
        // never reached. An end function must therefore cope with a step that did not start.
        EXPECT_EQ(sys.TermServers(), true);
        EXPECT_EQ(ended, (Names_t{u"b", u"d", u"c", u"a"})) << c.what;
    }
    // This line comes from the third case, the one where b is the required step that fails.
    EXPECT_TRUE(Logged(u"error:log:TwkSys.InitServers: b could not be started; the program cannot start."));
}

// Follows one object from an empty data folder through Init, a few changes and Term. The object
// stays alive after Term so that its emptied members can be inspected.
TEST_F(SysInitTest, CompleteStartAndEndOnAFirstStart)
{
    auto sys = std::make_unique<TwkSys>(FindFolders());
    // The last log line serves as the failure message; the empty check is needed because back() on
    // an empty list is undefined.
    ASSERT_TRUE(sys->Init()) << Utf16ToUtf8(log_.empty() ? u"" : log_.back());
    EXPECT_TRUE(sys->IsInitialized());

    // The three data-folder levels are made.
    EXPECT_TRUE(fs::is_directory(DataFolder()));
    EXPECT_EQ(Path(sys->DataFolder()), DataFolder());

    // Our own run folder in the temporary folder, with its two sub-folders.
    const fs::path temp = Path(sys->TempFolder());
    EXPECT_EQ(temp.parent_path(), dir() / "tmp");
    EXPECT_TRUE(fs::is_directory(temp / "thumb"));
    EXPECT_TRUE(fs::is_directory(temp / "icon"));
    std::u16string probe;
    ASSERT_TRUE(sys->MakeIconTempFile(probe));
    EXPECT_EQ(Path(probe).parent_path(), temp / "icon");
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(Path(probe).filename().string().rfind("Twk", 0), 0u);

    // Servers up.
    EXPECT_TRUE(sys->cacheServer && sys->cacheServer->IsOpen());
    EXPECT_TRUE(sys->fileInfoServer && sys->fileInfoServer->IsOpen());
    EXPECT_NE(sys->commands.Find(u"copy"), nullptr);
    // An ASSERT, because the next line indexes entry 3 and would read past the end of a shorter
    // list.
    ASSERT_EQ(sys->filters.Items().size(), 4u);  // the fixed entries, no filter file yet
    EXPECT_EQ(sys->filters.Items()[3]->id, 4);
    EXPECT_TRUE(sys->smartTags.Tags()->empty());
    EXPECT_NE(sys->propertySchema.GetRoot()->firstChild, nullptr);

    // Image lists: the own list in its fixed order; the system lists' two indexes stable.
    ASSERT_TRUE(sys->ownImages);
    EXPECT_EQ(sys->ownImages->Count(), TwkSys::kOwnImageCount);
    EXPECT_EQ(sys->ownImages->Size(), 16);
    // These checks tie positions to icon ids. An entry inserted near the front would shift 82, 93
    // and 122 and fail here.
    EXPECT_EQ(TwkSys::kOwnImageIds[0], 449);
    EXPECT_EQ(TwkSys::kOwnImageIds[82], 416);
    EXPECT_EQ(TwkSys::kOwnImageIds[93], 579);
    EXPECT_EQ(TwkSys::kOwnImageIds[122], 613);
    EXPECT_EQ(sys->ownImages->NameAt(82), u"folder");
    EXPECT_EQ(sys->ownImages->NameAt(122), u"tarnwick-613");
    // Sorting a copy brings equal ids next to each other; adjacent_find returning the end then
    // means there are no duplicates, and the table's own order is untouched.
    std::vector<int> sorted(TwkSys::kOwnImageIds.begin(), TwkSys::kOwnImageIds.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "each icon once";
    // Compares addresses: the members must point at the shared system lists themselves, not at
    // copies of them.
    EXPECT_EQ(sys->systemSmallImages, &platform::shell::SystemImageList::Small());
    EXPECT_EQ(sys->systemLargeImages, &platform::shell::SystemImageList::Large());
    EXPECT_EQ(sys->smallFileIconIndex, platform::shell::SystemImageList::GenericFileIconIndex());
    EXPECT_EQ(sys->smallFolderIconIndex, platform::shell::SystemImageList::FolderIconIndex());
    EXPECT_NE(sys->smallFileIconIndex, sys->smallFolderIconIndex);
    // Overwrites the colour first, so that the restore has something to undo. Slot 2 of the
    // remembered colours belongs to the own list.
    sys->ownImages->SetBkColor(0x00ABCDEF);
    sys->RestoreImageListBkColors();
    EXPECT_EQ(sys->ownImages->GetBkColor(), sys->imageListBkColors[2]);

    // Clipboard formats: registered ids, the same on every ask.
    EXPECT_EQ(sys->cfFilterItems, platform::clipboard::RegisterFormat(u"Tarnwick.FilterItems"));
    EXPECT_EQ(sys->cfDropItems, platform::clipboard::RegisterFormat(u"Tarnwick.DropItems"));
    EXPECT_EQ(sys->cfIdListArray, platform::clipboard::RegisterFormat(u"Shell IDList Array"));
    // Windows hands out registered clipboard format ids from 0xC000 upwards, and the same lower
    // bound is expected here.
    EXPECT_GE(sys->cfFilterItems, 0xC000);
    ASSERT_NE(sys->archivers, nullptr);
    EXPECT_NE(sys->susiePlugins, nullptr);
    EXPECT_TRUE(sys->audioTagDll.IsLoaded());
    EXPECT_TRUE(sys->videoInfoDll.IsLoaded());
    EXPECT_NE(sys->audioTagDll.CreateReader(), nullptr);
    EXPECT_TRUE(Logged(u"debug: Load keymap. file[" + folders_.ProgramPath(u"tarnwick.keymap.xml") + u"]"));

    // Changes: favorites and the global key map dirty, sessions and the view key map not.
    sys->favorites.Add(u"home", u"fs:/home");
    sys->favorites.SetDirty();
    // The name is not ASCII, so the search in the saved filter file also checks its UTF-8 form.
    sys->filters.Add({0, u"最近", u"tm:>-7d", u"日付", u"", TwkFilterItem::kSaved});
    sys->filters.SetDirty();
    sys->keyMap.Insert(u"copy", libqz::qzKeySequence());
    sys->keyMap.SetDirty();
    // No dirty mark is set for the properties, unlike the stores above, yet Term is expected to
    // write them.
    TwkSys::StoreProperty(u"twk.test.saved", sys->Properties(), Int(5));

    // Makes the type name cache answer for b.txt now, so that the empty answer after Term shows it
    // was cleared.
    EXPECT_GE(sys->smallIcons.GetSysIconIndex(u"/x/a.txt"), 0);
    EXPECT_FALSE(sys->typeNames.Find(u"b.txt").empty());

    EXPECT_TRUE(sys->Term());
    EXPECT_FALSE(fs::exists(temp)) << "the run folder is removed with its contents";
    EXPECT_TRUE(sys->typeNames.Find(u"b.txt").empty());
    EXPECT_TRUE(fs::exists(DataFolder() / "tarnwick.favorite.xml"));
    EXPECT_FALSE(fs::exists(DataFolder() / "tarnwick.session.xml"));
    EXPECT_NE(twk_test::ReadFile(DataFolder() / "tarnwick.filter.xml").find("<name>最近</name>"), std::string::npos);
    EXPECT_TRUE(sys->filters.Items().empty());
    // Smart tags, column sets, sessions and the view key map were not marked dirty, so no file may
    // appear for them, while the marked stores each leave one.
    EXPECT_FALSE(fs::exists(DataFolder() / "tarnwick.smarttag.xml"));
    EXPECT_FALSE(fs::exists(DataFolder() / "tarnwick.columnset.xml"));
    EXPECT_TRUE(fs::exists(DataFolder() / "tarnwick.keymap.xml"));
    EXPECT_FALSE(fs::exists(DataFolder() / "tarnwick.view.keymap.xml"));
    EXPECT_NE(twk_test::ReadFile(DataFolder() / "tarnwick.properties.xml").find("twk.test.saved"), std::string::npos);
    EXPECT_TRUE(sys->favorites.Records().empty());
    EXPECT_FALSE(sys->cacheServer->IsOpen());
    EXPECT_EQ(sys->ownImages, nullptr);
    EXPECT_EQ(sys->archivers, nullptr);
    EXPECT_FALSE(sys->audioTagDll.IsLoaded());
    EXPECT_FALSE(sys->videoInfoDll.IsLoaded());
}

TEST_F(SysInitTest, ConfiguredTemporaryFolderIsOnlyTheParentOfOurRunFolder)
{
    fs::create_directories(dir() / "mine");
    WriteFile("mine/user-file.txt", "keep me");
    // The settings file must be in the data folder before Init, so the test creates the folder
    // that Init would otherwise make.
    fs::create_directories(DataFolder());
    // WriteFile is given paths relative to dir(), hence the conversion of the absolute data folder
    // path.
    WriteFile(fs::relative(DataFolder() / "tarnwick.properties.xml", dir()).string(),
              std::string(twk_test::kXmlDeclaration) +
                  "<tarnwick>\r\n  <item>\r\n    <key>twk.path.temp</key>\r\n"
                  "    <valuetype>string</valuetype>\r\n    <value>" +
                  (dir() / "mine").string() +
                  "</value>\r\n  </item>\r\n</tarnwick>\r\n");

    TwkSys sys(FindFolders());
    ASSERT_TRUE(sys.Init());
    const fs::path temp = Path(sys.TempFolder());
    EXPECT_EQ(temp.parent_path(), dir() / "mine");
    EXPECT_TRUE(fs::is_directory(temp / "thumb"));
    EXPECT_TRUE(fs::is_directory(temp / "icon"));
    EXPECT_TRUE(Entries(dir() / "tmp").empty()) << "the first run folder is given up";

    sys.Term();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(twk_test::ReadFile(dir() / "mine/user-file.txt"), "keep me");
    // One remaining entry means that Term removed its own run folder and left the neighbouring
    // user file and the configured parent in place.
    EXPECT_EQ(Entries(dir() / "mine").size(), 1u);
}

TEST_F(SysInitTest, MissingCommandListEndsTheStartAndAFailedStartSavesNothing)
{
    fs::remove(dir() / "prog" / "tarnwick.command.xml");
    TwkSys sys(FindFolders());
    Names_t after;
    // Wraps each init to record its name. The original is copied out first, because the wrapper
    // takes its place in step.init and would call itself if it went through the step.
    for (TwkSysStep& step : sys.ServerSteps()) {
        auto init = step.init;
        step.init = [&after, init, name = step.name] {
            after.push_back(name);
            return init();
        };
    }
    EXPECT_FALSE(sys.Init());
    EXPECT_TRUE(Logged(u"error:log:TwkSys.InitServers: The command list could not be read. file[" +
                       folders_.ProgramPath(u"tarnwick.command.xml") + u"]"));
    EXPECT_TRUE(Logged(u"error:log:TwkSys.InitServers: commands could not be started; the program cannot start."));
    // Commands is 18th of 24 in the table, so its being last in the record proves that the six
    // later steps were skipped.
    EXPECT_EQ(after.back(), u"commands") << "nothing after the failed step runs";
    EXPECT_FALSE(sys.IsInitialized());
    EXPECT_EQ(sys.ownImages, nullptr);

    // The run folder already exists although Init failed, so Term still has work to do after a
    // failed start.
    const fs::path temp = Path(sys.TempFolder());
    EXPECT_TRUE(fs::is_directory(temp));
    // Gives Term changes that a completed start would have saved; their missing files can then be
    // put down to the failed start alone.
    sys.favorites.Add(u"x", u"fs:/x");
    sys.favorites.SetDirty();
    sys.keyMap.SetDirty();
    TwkSys::StoreProperty(u"twk.test", sys.Properties(), Int(1));
    EXPECT_TRUE(sys.Term());
    for (const char* name : {"tarnwick.favorite.xml", "tarnwick.keymap.xml", "tarnwick.properties.xml"})
        EXPECT_FALSE(fs::exists(DataFolder() / name)) << name;
    EXPECT_FALSE(fs::exists(temp)) << "the run folder is ours and still goes";
}

TEST_F(SysInitTest, AbsentRequiredLibraryEndsTheStart)
{
    TwkSys sys(FindFolders());
    // Returning false stands in for a library that is absent. The message names TwkSys.Init,
    // whereas failures in the server table are logged under TwkSys.InitServers.
    for (TwkSysStep& step : sys.SupportSteps())
        if (step.name == u"regular expressions") step.init = [] { return false; };
    EXPECT_FALSE(sys.Init());
    EXPECT_TRUE(Logged(u"error:log:TwkSys.Init: regular expressions could not be started; the program cannot start."));
    EXPECT_FALSE(sys.IsInitialized());
}

// The tool list answers with the position in externalPrograms and sees appended records without
// any Init. Both editor records carry the command edit, and the first, position 0, wins over
// position 3.
TEST_F(SysInitTest, ExternalProgramsServeKeyHandlingByCommandName)
{
    TwkSys sys(folders_);
    const struct {
        const char16_t* name;
        const char16_t* command;
    } programs[] = {{u"editor", u"edit"}, {u"none", u""}, {u"viewer", u"view"}, {u"editor 2", u"edit"}};
    for (const auto& p : programs) {
        libqz::qzSharedPtr<TwkExternalProgram> record(new TwkExternalProgram);
        record->name = p.name;
        record->command = p.command;
        sys.externalPrograms.Append(record);
    }
    const TwkUserToolList& tools = sys.userTools;
    EXPECT_EQ(tools.FindUserTool(u"edit"), 0);
    EXPECT_EQ(tools.FindUserTool(u"view"), 2);
    // Matching is case-sensitive, and an empty command finds nothing even though the record at
    // position 1 has one.
    EXPECT_EQ(tools.FindUserTool(u"View"), -1);
    EXPECT_EQ(tools.FindUserTool(u""), -1);
    EXPECT_EQ(tools.FindUserTool(u"copy"), -1);
}

}  // namespace
