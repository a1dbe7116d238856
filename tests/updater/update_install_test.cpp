/*
 * Runs the updater against a local test server and a scratch install folder, from the comparison
 * of file lists to the files on disk. The first suites go through UpdateInfo, which loads the
 * remote information, decides whether anything is out of date and installs it. The last suite
 * drives UpdateTransaction directly in its required order: Add, Stage, Commit, then RollBack when
 * the commit fails. Most failure tests end the same way: the old bytes are still there and no work
 * files are left. The commit hook and the download limits are set through static or free
 * functions, so they are not tied to one object.
 */
#include "updater/UpdateInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "updater/InstallFiles.h"
#include "updater/UpdaterSettings.h"
#include "updater_fixture.h"

namespace {

using namespace updater_test;
using updater::UpdateEntry;
using updater::UpdateInfo;
using updater::UpdateRecord;
using updater::UpdateTransaction;

// The hook belongs to the class and not to one transaction, so it would stay set for later tests.
// Clearing it in a destructor also covers an ASSERT that returns from the test early.
struct HookReset {
    ~HookReset() { UpdateTransaction::SetCommitHook({}); }
};

TEST(UpdateInfoTest, HasUpdateComparesNamesIgnoringCaseAndDigestsExactly)
{
    auto record = [](std::vector<UpdateEntry> files) {
        UpdateRecord r;
        r.files = std::move(files);
        return r;
    };
    // The remote list drives the comparison: each of its entries needs a local one with the same
    // name and digest. In the last case local a/XX comes before A/AA and both match the name a.
    // The first is taken, XX differs from AA, and the result is an update although the second
    // would have matched.
    const struct {
        const char* what;
        std::vector<UpdateEntry> local, remote;
        bool update;
    } cases[] = {
        {"missing local file", {{u"a", u"", u"AA"}}, {{u"a", u"", u"AA"}, {u"b", u"", u"BB"}}, true},
        {"other case, same digest", {{u"Bin/Prog", u"", u"AA"}}, {{u"bin\\prog", u"", u"AA"}}, false},
        {"digest differs", {{u"a", u"", u"AA"}}, {{u"a", u"", u"AB"}}, true},
        {"empty remote list", {{u"a", u"", u"AA"}}, {}, false},
        {"extra local files play no part", {{u"a", u"", u"AA"}, {u"z", u"", u"ZZ"}}, {{u"a", u"", u"AA"}}, false},
        {"first local match decides", {{u"a", u"", u"XX"}, {u"A", u"", u"AA"}}, {{u"a", u"", u"AA"}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateInfo::HasUpdate(record(c.local), record(c.remote)), c.update) << c.what;
}

TEST(UpdateInfoTest, OnlyNamesInsideTheInstallFolderAreAccepted)
{
    // Backslashes count as separators and come out as slashes. Names with empty or dot parts, such
    // as a//b, ./a and dir/, are refused instead of being tidied up. Three dots are an ordinary
    // file name, so only the exact parts . and .. are special.
    const struct {
        const char16_t* name;
        const char* path;  // null: refused
    } cases[] = {
        {u"a.txt", "a.txt"},
        {u"lib\\x.so", "lib/x.so"},
        {u"a/b/c", "a/b/c"},
        {u"", nullptr},
        {u"/etc/passwd", nullptr},
        {u"\\etc\\passwd", nullptr},
        {u"..\\..\\.bashrc", nullptr},
        {u"a/../../b", nullptr},
        {u"a//b", nullptr},
        {u"./a", nullptr},
        {u"C:\\x", nullptr},
        {u"a\nb", nullptr},
        {u"dir/", nullptr},
        {u"..", nullptr},
        {u"...", "..."},
    };
    for (const auto& c : cases) {
        const auto got = updater::InstallRelativePath(c.name);
        if (c.path) {
            // This has to be an ASSERT, because the next line reads the optional and that is
            // undefined when it is empty.
            ASSERT_TRUE(got.has_value()) << c.path;
            EXPECT_EQ(*got, c.path);
        } else {
            // A refused name has no path to print, so the message gives its length in UTF-16
            // units, for example 2 for the name made of two dots.
            EXPECT_FALSE(got.has_value()) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).size();
        }
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class UpdateInstallTest : public UpdaterFixture {};

TEST_F(UpdateInstallTest, ChecksByScanningTheInstallFolder)
{
    Put("keep.txt", "same");
    Put("sub/Old.bin", "old");
    ServeInfo("2.0", {Publish("keep.txt", "/f/keep", "same"), Publish("sub\\old.bin", "/f/old", "old", true),
                      Publish("added.txt", "/f/added", "added")});
    UpdateInfo info;
    // The empty first argument means there is no local copy of the update information, so the
    // local list comes from the files found in the install folder. sub/Old.bin on disk has to pair
    // with sub\old.bin in the remote list.
    ASSERT_TRUE(info.LoadForFiles({}, InfoUrl(), Install()));
    EXPECT_TRUE(info.loaded);
    EXPECT_TRUE(UpdateInfo::HasUpdate(info.local, info.remote));  // only added.txt is missing
    EXPECT_EQ(info.GetChangeLogText(), u"new things\n\n");

    // Without the added file every entry matches (names ignoring case, digests upper-cased).
    ServeInfo("2.0", {Publish("keep.txt", "/f/keep", "same"), Publish("SUB/old.bin", "/f/old", "old", true)});
    UpdateInfo again;
    ASSERT_TRUE(again.LoadForFiles({}, InfoUrl(), Install()));
    EXPECT_FALSE(UpdateInfo::HasUpdate(again.local, again.remote));

    // Information sent without a length, from a missing folder, or no document at all: no load.
    twk_test::HttpAnswer chunked;
    // The body is well-formed XML, so a parse error cannot be the reason for the refusal below.
    chunked.body = "<updateInfo><files/></updateInfo>";
    chunked.chunked = true;
    server_.Set("/chunked.xml", chunked);
    UpdateInfo a, b, c;
    EXPECT_FALSE(a.LoadForFiles({}, U16(server_.Url("/chunked.xml")), Install()));
    EXPECT_FALSE(b.LoadForFiles({}, InfoUrl(), (dir() / "nowhere").u16string()));
    EXPECT_FALSE(c.LoadForFiles({}, U16(server_.Url("/none.xml")), Install()));
}

TEST_F(UpdateInstallTest, InstallsReplacesKeepsModesAndWritesTheLocalCopy)
{
    // The two files get different modes, so a replacement that gave every file one fixed mode
    // would fail on at least one of them.
    Put("prog", "old program", 0755);
    Put("data/a.txt", "old a", 0600);
    Put("same.txt", "same");
    ServeInfo("2.0", {Publish("prog", "/f/prog", "new program"), Publish("data\\a.txt", "/f/a", "new a"),
                      Publish("same.txt", "/f/same", "same"), Publish("new/dir/n.txt", "/f/n", "")});
    UpdateInfo info;
    ASSERT_TRUE(info.LoadForFiles({}, InfoUrl(), Install()));
    // The conf folder is missing at this point, so this call shows that an unwritable local copy
    // does not turn a finished installation into a failure.
    ASSERT_TRUE(info.Install(InfoUrl(), Install(), u"conf\\local.xml", true));
    EXPECT_EQ(ReadBytes(install_ / "prog"), "new program");
    // The mask leaves only the permission bits, so set-user-id, set-group-id and sticky bits play
    // no part in the comparison.
    EXPECT_EQ(fs::status(install_ / "prog").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(ReadBytes(install_ / "data/a.txt"), "new a");
    EXPECT_EQ(fs::status(install_ / "data/a.txt").permissions() & fs::perms::all, fs::perms(0600));
    ASSERT_TRUE(fs::exists(install_ / "new/dir/n.txt"));
    // An empty file is a valid download: it must be created, together with both missing parent
    // folders, and not be taken for a failed fetch.
    EXPECT_EQ(fs::file_size(install_ / "new/dir/n.txt"), 0u);
    EXPECT_EQ(server_.Requests("/f/same"), 0) << "an unchanged file is not fetched";
    EXPECT_TRUE(Leftovers().empty());
    // No local copy is written into a folder that does not exist; the installation still counts.
    EXPECT_FALSE(fs::exists(install_ / "conf/local.xml"));

    fs::create_directories(install_ / "conf");
    ServeInfo("3.0", {Publish("prog", "/f/prog3", "third program")});
    UpdateInfo third;
    // No LoadForFiles comes first here: Install fetches the remote information itself when the
    // object has not loaded any.
    ASSERT_TRUE(third.Install(InfoUrl(), Install(), u"conf\\local.xml", true));
    UpdateRecord saved;
    ASSERT_TRUE(saved.Read(updater::LoadWellFormedXmlFile((install_ / "conf/local.xml").u16string()).get()));
    // The served version 3.0 is written out with four parts, the absent ones as zero.
    EXPECT_EQ(saved.version.Format(), u"3.0.0.0");

    // The local copy now decides: it names prog with the new digest, so nothing is out of date.
    UpdateInfo fourth;
    ASSERT_TRUE(fourth.LoadForFiles((install_ / "conf/local.xml").u16string(), InfoUrl(), Install()));
    EXPECT_FALSE(UpdateInfo::HasUpdate(fourth.local, fourth.remote));
}

TEST_F(UpdateInstallTest, AFailedCommitRestoresEveryFileByteForByte)
{
    // The explicit length 9 keeps the bytes after the embedded zero: five for the text, two for
    // the line end, the zero and the x. Without it the string would end at the zero, and a restore
    // that cut the file there would go unnoticed.
    const std::string oldA(70000, 'a'), oldB("old b\r\n\0x", 9), oldC = "old c", oldE = "old e";
    Put("a.bin", oldA);
    Put("sub/b.bin", oldB);
    Put("c.bin", oldC);
    Put("e.bin", oldE);
    ServeInfo("2.0", {Publish("a.bin", "/f/a", "new a"), Publish("sub/b.bin", "/f/b", "new b"),
                      Publish("c.bin", "/f/c", "new c"), Publish("added/d.bin", "/f/d", "new d"),
                      Publish("e.bin", "/f/e", "new e")});
    HookReset reset;
    // With the larger index the commit gets further before it stops, so more has to be undone. The
    // second round also relies on the first having restored everything, since the files are put in
    // place only once.
    for (size_t failAt : {size_t(2), size_t(4)}) {
        SCOPED_TRACE(failAt);
        // failAt is captured by value because the stored hook outlives the loop variable; it is
        // cleared only when reset goes out of scope.
        UpdateTransaction::SetCommitHook([failAt](size_t index, const std::string&) { return index != failAt; });
        UpdateInfo info;
        ASSERT_TRUE(info.LoadForFiles({}, InfoUrl(), Install()));
        EXPECT_FALSE(info.Install(InfoUrl(), Install(), {}, false));
        EXPECT_EQ(ReadBytes(install_ / "a.bin"), oldA);
        EXPECT_EQ(ReadBytes(install_ / "sub/b.bin"), oldB);
        EXPECT_EQ(ReadBytes(install_ / "c.bin"), oldC);
        EXPECT_EQ(ReadBytes(install_ / "e.bin"), oldE);
        EXPECT_FALSE(fs::exists(install_ / "added")) << "an added file and its folder go again";
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(UpdateInstallTest, BadEntriesAndBadDownloadsTouchNothing)
{
    Put("a.txt", "old a");
    const fs::path outside = dir() / "outside.txt";
    struct Case {
        const char* what;
        std::vector<std::string> entries;
    };
    // The valid entry comes first in every case. If entries were put in place one by one, a.txt
    // would already be new by the time the bad entry was met.
    const std::string good = Publish("a.txt", "/f/a", "new a");
    std::string wrongDigest = Publish("b.txt", "/f/b", "b");
    // Skips the five characters of the opening tag and changes the first digit of the digest: 0
    // becomes 1 and anything else becomes 0, so the result differs whatever the digest was.
    wrongDigest.replace(wrongDigest.find("<md5>") + 5, 1, wrongDigest[wrongDigest.find("<md5>") + 5] == '0' ? "1" : "0");
    std::string noDigest = Publish("b.txt", "/f/b", "b");
    // Removes the whole element, from its opening tag to the end of the six-character closing tag,
    // so the entry has no digest at all instead of an empty one.
    noDigest.erase(noDigest.find("<md5>"), noDigest.find("</md5>") + 6 - noDigest.find("<md5>"));
    const Case cases[] = {
        // clang-format off
        {"traversal", {good, Publish("..\\outside.txt", "/f/o1", "evil")}},
        {"absolute", {good, Publish(outside.string(), "/f/o2", "evil")}},
        {"hidden traversal", {good, Publish("x/../../outside.txt", "/f/o3", "evil")}},
        {"digest mismatch", {good, wrongDigest}},
        {"no digest", {good, noDigest}},
        {"missing file", {good, "<entry><filename>m.txt</filename><url>" + server_.Url("/f/missing") +
                                    "</url><md5>D41D8CD98F00B204E9800998ECF8427E</md5></entry>"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServeInfo("2.0", c.entries);
        // The server's count runs on through all cases, so only the difference from this value
        // tells whether the present case fetched the file.
        const int before = server_.Requests("/f/a");
        UpdateInfo info;
        EXPECT_FALSE(info.Install(InfoUrl(), Install(), {}, false));
        EXPECT_EQ(ReadBytes(install_ / "a.txt"), "old a");
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_TRUE(Leftovers().empty());
        if (std::string(c.what).find("traversal") != std::string::npos || std::string(c.what) == "absolute") {
            EXPECT_EQ(server_.Requests("/f/a"), before) << "nothing is fetched before every name is checked";
        }
    }

    // A link planted in the install folder is never written through.
    fs::create_directories(dir() / "elsewhere");
    // The name linked/x.txt has no forbidden part and passes the check on names. The refusal has
    // to come from looking at what is really on disk.
    fs::create_directory_symlink(dir() / "elsewhere", install_ / "linked");
    ServeInfo("2.0", {Publish("linked/x.txt", "/f/x", "x")});
    UpdateInfo info;
    EXPECT_FALSE(info.Install(InfoUrl(), Install(), {}, false));
    EXPECT_FALSE(fs::exists(dir() / "elsewhere/x.txt"));
}

TEST_F(UpdateInstallTest, AStalledServerEndsWithinTheTimeOut)
{
    Put("a.txt", "old a");
    twk_test::HttpAnswer stalled;
    stalled.body = "new a";
    stalled.stall = std::chrono::minutes(5);
    server_.Set("/f/slow", stalled);
    ServeInfo("2.0", {"<entry><filename>a.txt</filename><url>" + server_.Url("/f/slow") + "</url><md5>" +
                      Md5Hex("new a") + "</md5></entry>"});
    updater::SetDownloadLimits({std::chrono::milliseconds(5000), std::chrono::seconds(2)});
    const auto start = std::chrono::steady_clock::now();
    UpdateInfo info;
    EXPECT_FALSE(info.Install(InfoUrl(), Install(), {}, false));
    // The server would hold its answer for five minutes, so an end within 60 seconds can only come
    // from the limits set above. The wide margin over those few seconds keeps slow machines from
    // failing the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(ReadBytes(install_ / "a.txt"), "old a");
    EXPECT_TRUE(Leftovers().empty());
    server_.Stop();
}

TEST_F(UpdateInstallTest, AnInstallerIsHandedOnOnlyWhenItsDigestMatches)
{
    ServeInfo("2.0", {Publish("setup.run", "/f/setup", "installer bytes")});
    UpdateInfo info;
    EXPECT_TRUE(info.LoadRemoteForVersion(InfoUrl(), updater::UpdateVersion::Parse(u"1.2")));
    std::string started;
    // The callback stands in for starting the program. It gets the path of the downloaded file,
    // and its result becomes the result of RunInstaller.
    ASSERT_TRUE(info.RunInstaller([&started](const std::string& path) {
        started = path;
        return true;
    }));
    EXPECT_EQ(ReadBytes(started), "installer bytes");
    // Two levels up is the temporary folder, so the installer lies in a subfolder of its own and
    // not directly among other temporary files.
    EXPECT_EQ(fs::path(started).parent_path().parent_path(), temp_);

    std::string bad = Publish("setup.run", "/f/setup2", "installer bytes");
    // Swaps only the text between the url tags: it starts five characters after the opening tag
    // begins, and the same five are taken off the length. The digest still belongs to the original
    // bytes, while the new address serves different ones.
    bad.replace(bad.find("<url>") + 5, bad.find("</url>") - bad.find("<url>") - 5, server_.Url("/f/other"));
    server_.Set("/f/other", Answer(200, "tampered"));
    ServeInfo("2.0", {bad});
    UpdateInfo tampered;
    EXPECT_TRUE(tampered.LoadRemoteForVersion(InfoUrl(), updater::UpdateVersion::Parse(u"1.2")));
    bool called = false;
    // The lambda assigns and returns true, so had it been called, both this check and the next
    // would fail.
    EXPECT_FALSE(tampered.RunInstaller([&called](const std::string&) { return called = true; }));
    EXPECT_FALSE(called);

    UpdateInfo empty;
    ServeInfo("2.0", {});
    // Loading succeeds because 2.0 is newer than 1.2, even with no files listed. The lack of an
    // installer shows only in RunInstaller.
    EXPECT_TRUE(empty.LoadRemoteForVersion(InfoUrl(), updater::UpdateVersion::Parse(u"1.2")));
    EXPECT_FALSE(empty.RunInstaller([](const std::string&) { return true; }));
    // Equal versions are not an update.
    UpdateInfo same;
    EXPECT_FALSE(same.LoadRemoteForVersion(InfoUrl(), updater::UpdateVersion::Parse(u"2.0.0.0")));
}

}  // namespace

namespace {

using namespace updater_test;
using updater::UpdateEntry;
using updater::UpdateInfo;
using updater::UpdateTransaction;

class UpdateTransactionTest : public UpdaterFixture {
protected:
    // Serves the bytes and returns an entry whose digest matches them, so a transaction can be fed
    // without any update document. The size is left at its default.
    UpdateEntry Entry(const std::string& name, const std::string& path, const std::string& bytes)
    {
        server_.Set(path, Answer(200, bytes));
        return {U16(name), U16(server_.Url(path)), U16(Md5Hex(bytes))};
    }
};

// What happens in the install folder between staging and commit is judged again at commit: a file
// that appeared where a new one goes, or a link put in place of a staged file, stops the commit, and
// what stood there keeps its bytes.
TEST_F(UpdateTransactionTest, TheCommitJudgesTheTargetsAgain)
{
    const fs::path victim = dir() / "victim.txt";
    // The two functions of a case run on either side of the commit: between changes the folder
    // after staging has succeeded, and check looks at what is left after the rollback.
    struct Case {
        const char* what;
        std::function<void()> between;  // what changes after staging
        std::function<void()> check;
    } cases[] = {
        {"a file appeared where a new one goes",
         [this] { std::ofstream(install_ / "new.txt") << "the user's own"; },
         [this] {
             EXPECT_EQ(ReadBytes(install_ / "new.txt"), "the user's own");
             EXPECT_EQ(ReadBytes(install_ / "a.txt"), "old a");
         }},
        {"a link replaced a staged file",
         [this, victim] {
             fs::remove(install_ / "a.txt");
             fs::create_symlink(victim, install_ / "a.txt");
         },
         [this, victim] {
             EXPECT_EQ(ReadBytes(victim), "victim");
             EXPECT_TRUE(fs::is_symlink(install_ / "a.txt"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, such as the user's file. A link is removed itself
        // and its target is left alone.
        for (const auto& e : fs::directory_iterator(install_)) fs::remove_all(e.path());
        std::ofstream(victim) << "victim";
        Put("a.txt", "old a");
        UpdateTransaction t(install_.string(), nullptr);
        ASSERT_TRUE(t.Add(Entry("a.txt", "/f/a", "new a")));
        ASSERT_TRUE(t.Add(Entry("new.txt", "/f/new", "new file")));
        ASSERT_TRUE(t.Stage());
        // Staging has accepted both targets by now, so the failure below can only come from a
        // second look during the commit.
        c.between();
        EXPECT_FALSE(t.Commit());
        // A failed Commit leaves the undoing to its caller: first RollBack, then DeleteWorkFolder.
        // The rollback must also leave alone what appeared in between, which check confirms.
        t.RollBack();
        t.DeleteWorkFolder();
        c.check();
        EXPECT_FALSE(t.Reason().empty());
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(UpdateTransactionTest, ACancelFetchesNothingMoreAndPutsNothingInPlace)
{
    Put("a.txt", "old a");
    // Declared outside the blocks because each transaction keeps a pointer to it and must not
    // outlive it.
    std::atomic<bool> cancel{false};
    {  // cancelled before staging: nothing is asked of the server
        cancel = true;
        UpdateTransaction t(install_.string(), &cancel);
        ASSERT_TRUE(t.Add(Entry("a.txt", "/f/a", "new a")));
        EXPECT_FALSE(t.Stage());
        EXPECT_EQ(server_.Requests("/f/a"), 0);
    }
    {  // cancelled while the second file trickles in: the staging ends at once
        cancel = false;
        twk_test::HttpAnswer slow;
        // One byte goes out every 200 ms, so the 200 bytes would take 40 seconds. An end within
        // the 20 seconds allowed below therefore shows that the cancel cut the download short.
        slow.body = std::string(200, 'x');
        slow.trickle = std::chrono::milliseconds(200);
        server_.Set("/f/slow", slow);
        UpdateTransaction t(install_.string(), &cancel);
        ASSERT_TRUE(t.Add(Entry("a.txt", "/f/a2", "new a")));
        ASSERT_TRUE(t.Add({u"b.txt", U16(server_.Url("/f/slow")), U16(Md5Hex(slow.body))}));
        // Waits until the server has seen the request for the second file, so the flag is raised
        // during that download and not before it. The wait gives up after 30 seconds.
        std::thread canceller([this, &cancel] {
            twk_test::PumpUntil([this] { return server_.Requests("/f/slow") > 0; }, std::chrono::seconds(30));
            cancel = true;
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(t.Stage());
        // The thread must be joined before its object goes out of scope, or the program would be
        // terminated. For that reason the check before it is an EXPECT, which does not leave the
        // test.
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
    {  // cancelled once staged: nothing is put in place
        cancel = false;
        UpdateTransaction t(install_.string(), &cancel);
        ASSERT_TRUE(t.Add(Entry("a.txt", "/f/a3", "new a")));
        ASSERT_TRUE(t.Add(Entry("c.txt", "/f/c", "new c")));
        ASSERT_TRUE(t.Stage());
        cancel = true;
        // Commit reads the flag as well, so a cancel still counts when every file has already been
        // downloaded.
        EXPECT_FALSE(t.Commit());
        t.RollBack();
    }
    EXPECT_EQ(ReadBytes(install_ / "a.txt"), "old a");
    EXPECT_FALSE(fs::exists(install_ / "b.txt"));
    EXPECT_FALSE(fs::exists(install_ / "c.txt"));
    // None of the blocks calls DeleteWorkFolder, so the work folders must be gone once the
    // transactions have been destroyed.
    EXPECT_TRUE(Leftovers().empty());
}

// Every download ends by the overall deadline however steadily its bytes trickle, and is never
// larger than the size the update information gives.
TEST_F(UpdateTransactionTest, DownloadsKeepTheirDeadlineAndTheirSize)
{
    Put("a.txt", "old a");
    std::ofstream(install_ / "Updater.ini") << "[Setting]\r\nDownloadTimeout=2\r\n";
    updater::UpdaterSettings settings = updater::UpdaterSettings::ReadFrom(Install());
    EXPECT_EQ(settings.downloadTimeout, 2);
    EXPECT_EQ(updater::UpdaterSettings::ReadFrom((dir() / "none").u16string()).downloadTimeout, 600) << "the default";
    // The 60 seconds are far above the overall deadline of 2, so a steady trickle can only be
    // ended by the deadline. The last value is the cap for entries without a size, 2147483648
    // bytes. The announced 1000000000 stay below it, so the first case is not refused for its
    // size.
    updater::SetDownloadLimits({std::chrono::milliseconds(5000), std::chrono::seconds(60),
                                std::chrono::seconds(settings.downloadTimeout), uint64_t(2) << 30});

    twk_test::HttpAnswer trickle;  // 2 bytes a second of an announced gigabyte, for 40 s
    trickle.body = std::string(80, 'x');
    trickle.announced = 1'000'000'000;
    trickle.trickle = std::chrono::milliseconds(500);
    server_.Set("/f/trickle", trickle);
    twk_test::HttpAnswer unannounced;  // more than the entry's size, with no length given
    unannounced.body = std::string(5000, 'y');
    unannounced.noLength = true;
    server_.Set("/f/long", unannounced);
    // A size of -1 means that the entry gives none. With a size of 100, the first file is refused
    // on its announced length, and the second, which announces nothing, once more than 100 of its
    // 5000 bytes arrive.
    struct Case {
        const char* what;
        std::string path;
        int64_t size;
        const char* error;
    } cases[] = {
        {"past the deadline", "/f/trickle", -1, "12002"},
        {"announced above its size", "/f/trickle", 100, "エラー 8"},
        {"sent above its size", "/f/long", 100, "エラー 8"},
        {"above the default cap", "/f/long", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lowers the cap to 1000 bytes, below the 5000 that are sent, for an entry that has no
        // size of its own. The limits stay changed, so this case has to be the last.
        if (std::string(c.what) == "above the default cap")
            updater::SetDownloadLimits({std::chrono::milliseconds(5000), std::chrono::seconds(60), std::chrono::seconds(2), 1000});
        UpdateTransaction t(install_.string(), nullptr);
        UpdateEntry e{u"a.txt", U16(server_.Url(c.path)), U16(Md5Hex("x")), c.size};
        ASSERT_TRUE(t.Add(e));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(t.Stage());
        // Left alone, the trickle would run for 40 seconds, so the bound of 20 tells a kept
        // deadline from a download that simply finished.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_NE(t.Reason().find(c.error), std::string::npos) << t.Reason();
    }
    EXPECT_EQ(ReadBytes(install_ / "a.txt"), "old a");
    EXPECT_TRUE(Leftovers().empty());
    server_.Stop();
}

TEST_F(UpdateTransactionTest, TheSizeOfAnEntryIsReadFromTheUpdateInformation)
{
    const struct {
        const char16_t* text;
        // Blanks around the number are allowed, but a sign, a trailing letter or an empty text
        // gives -1, the same as no size. The last text has twenty digits and exceeds the largest
        // int64_t, 9223372036854775807, so it gives -1 instead of wrapping round. Zero remains a
        // real size.
        int64_t size;
    } cases[] = {{u"1234", 1234}, {u" 0 ", 0}, {u"", -1}, {u"-5", -1}, {u"12k", -1}, {u"99999999999999999999", -1}};
    for (const auto& c : cases) EXPECT_EQ(updater::ParseSize(c.text), c.size);
    ServeInfo("2.0", {"<entry><filename>a</filename><url>u</url><md5>m</md5><size>42</size></entry>"});
    UpdateInfo info;
    ASSERT_TRUE(info.LoadRemoteForVersion(InfoUrl(), updater::UpdateVersion::Parse(u"1")));
    ASSERT_EQ(info.remote.files.size(), 1u);
    EXPECT_EQ(info.remote.files[0].size, 42);
}

// The local copy of the update information lies inside the install folder like every installed
// file: a setting that leads outside is refused, and nothing is read or written there.
TEST_F(UpdateTransactionTest, ALocalCopyOutsideTheInstallFolderIsRefused)
{
    const fs::path outside = dir() / "outside.xml";
    const std::string outsideText = "<updateInfo><version>9.0</version></updateInfo>";
    ServeInfo("2.0", {Publish("a.txt", "/f/a", "new a")});
    // Three ways out of the folder: a relative path with a backslash, an absolute path, and one
    // that starts inside and climbs out later.
    for (const std::u16string& setting : {std::u16string(u"..\\outside.xml"), outside.u16string(), std::u16string(u"sub/../../outside.xml")}) {
        SCOPED_TRACE(std::string(setting.begin(), setting.end()));
        std::ofstream(outside) << outsideText;
        Put("a.txt", "old a");
        EXPECT_FALSE(updater::LocalXmlPath(Install(), setting).has_value());
        UpdateInfo info;
        // Unlike a missing conf folder, a setting that leads outside fails the whole installation
        // before a.txt is touched, and the failure text names the setting.
        EXPECT_FALSE(info.Install(InfoUrl(), Install(), setting, true));
        EXPECT_NE(info.Failure().find("LocalXml"), std::string::npos) << info.Failure();
        EXPECT_EQ(ReadBytes(outside), outsideText);
        EXPECT_EQ(ReadBytes(install_ / "a.txt"), "old a");
    }
    EXPECT_EQ(updater::LocalXmlPath(Install(), u"conf\\local.xml"), (install_ / "conf/local.xml").u16string());
    // An empty setting gives an empty path and not an empty optional: no local copy is wanted,
    // which is different from a refusal.
    EXPECT_EQ(updater::LocalXmlPath(Install(), u""), std::u16string());
    // A link put where the local copy goes is not written through.
    Put("a.txt", "old a");
    fs::create_symlink(outside, install_ / "local.xml");
    UpdateInfo info;
    // The installation still succeeds: a local copy that cannot be written is left out, and the
    // file behind the link keeps its text.
    EXPECT_TRUE(info.Install(InfoUrl(), Install(), u"local.xml", true));
    EXPECT_EQ(ReadBytes(outside), outsideText);
}

}  // namespace
