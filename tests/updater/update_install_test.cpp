#include "updater/UpdateInfo.h"

#include <gtest/gtest.h>

#include <chrono>

#include "updater/InstallFiles.h"
#include "updater_fixture.h"

namespace {

using namespace updater_test;
using updater::UpdateEntry;
using updater::UpdateInfo;
using updater::UpdateRecord;
using updater::UpdateTransaction;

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
    const struct {
        const char16_t* name;
        const char* path;  // null: refused
    } cases[] = {
        {u"a.txt", "a.txt"},        {u"lib\\x.so", "lib/x.so"}, {u"a/b/c", "a/b/c"},
        {u"", nullptr},             {u"/etc/passwd", nullptr},  {u"\\etc\\passwd", nullptr},
        {u"..\\..\\.bashrc", nullptr}, {u"a/../../b", nullptr}, {u"a//b", nullptr},
        {u"./a", nullptr},          {u"C:\\x", nullptr},       {u"a\nb", nullptr},
        {u"dir/", nullptr},         {u"..", nullptr},           {u"...", "..."},
    };
    for (const auto& c : cases) {
        const auto got = updater::InstallRelativePath(c.name);
        if (c.path) {
            ASSERT_TRUE(got.has_value()) << c.path;
            EXPECT_EQ(*got, c.path);
        } else {
            EXPECT_FALSE(got.has_value()) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).size();
        }
    }
}

class UpdateInstallTest : public UpdaterFixture {};

TEST_F(UpdateInstallTest, ChecksByScanningTheInstallFolder)
{
    Put("keep.txt", "same");
    Put("sub/Old.bin", "old");
    ServeInfo("2.0", {Publish("keep.txt", "/f/keep", "same"), Publish("sub\\old.bin", "/f/old", "old", true),
                      Publish("added.txt", "/f/added", "added")});
    UpdateInfo info;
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
    Put("prog", "old program", 0755);
    Put("data/a.txt", "old a", 0600);
    Put("same.txt", "same");
    ServeInfo("2.0", {Publish("prog", "/f/prog", "new program"), Publish("data\\a.txt", "/f/a", "new a"),
                      Publish("same.txt", "/f/same", "same"), Publish("new/dir/n.txt", "/f/n", "")});
    UpdateInfo info;
    ASSERT_TRUE(info.LoadForFiles({}, InfoUrl(), Install()));
    ASSERT_TRUE(info.Install(InfoUrl(), Install(), u"conf\\local.xml", true));
    EXPECT_EQ(ReadBytes(install_ / "prog"), "new program");
    EXPECT_EQ(fs::status(install_ / "prog").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(ReadBytes(install_ / "data/a.txt"), "new a");
    EXPECT_EQ(fs::status(install_ / "data/a.txt").permissions() & fs::perms::all, fs::perms(0600));
    ASSERT_TRUE(fs::exists(install_ / "new/dir/n.txt"));
    EXPECT_EQ(fs::file_size(install_ / "new/dir/n.txt"), 0u);
    EXPECT_EQ(server_.Requests("/f/same"), 0) << "an unchanged file is not fetched";
    EXPECT_TRUE(Leftovers().empty());
    // No local copy is written into a folder that does not exist; the installation still counts.
    EXPECT_FALSE(fs::exists(install_ / "conf/local.xml"));

    fs::create_directories(install_ / "conf");
    ServeInfo("3.0", {Publish("prog", "/f/prog3", "third program")});
    UpdateInfo third;
    ASSERT_TRUE(third.Install(InfoUrl(), Install(), u"conf\\local.xml", true));
    UpdateRecord saved;
    ASSERT_TRUE(saved.Read(updater::LoadWellFormedXmlFile((install_ / "conf/local.xml").u16string()).get()));
    EXPECT_EQ(saved.version.Format(), u"3.0.0.0");

    // The local copy now decides: it names prog with the new digest, so nothing is out of date.
    UpdateInfo fourth;
    ASSERT_TRUE(fourth.LoadForFiles((install_ / "conf/local.xml").u16string(), InfoUrl(), Install()));
    EXPECT_FALSE(UpdateInfo::HasUpdate(fourth.local, fourth.remote));
}

TEST_F(UpdateInstallTest, AFailedCommitRestoresEveryFileByteForByte)
{
    const std::string oldA(70000, 'a'), oldB("old b\r\n\0x", 9), oldC = "old c", oldE = "old e";
    Put("a.bin", oldA);
    Put("sub/b.bin", oldB);
    Put("c.bin", oldC);
    Put("e.bin", oldE);
    ServeInfo("2.0", {Publish("a.bin", "/f/a", "new a"), Publish("sub/b.bin", "/f/b", "new b"),
                      Publish("c.bin", "/f/c", "new c"), Publish("added/d.bin", "/f/d", "new d"),
                      Publish("e.bin", "/f/e", "new e")});
    HookReset reset;
    for (size_t failAt : {size_t(2), size_t(4)}) {
        SCOPED_TRACE(failAt);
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
    const std::string good = Publish("a.txt", "/f/a", "new a");
    std::string wrongDigest = Publish("b.txt", "/f/b", "b");
    wrongDigest.replace(wrongDigest.find("<md5>") + 5, 1, wrongDigest[wrongDigest.find("<md5>") + 5] == '0' ? "1" : "0");
    std::string noDigest = Publish("b.txt", "/f/b", "b");
    noDigest.erase(noDigest.find("<md5>"), noDigest.find("</md5>") + 6 - noDigest.find("<md5>"));
    const Case cases[] = {
        {"traversal", {good, Publish("..\\outside.txt", "/f/o1", "evil")}},
        {"absolute", {good, Publish(outside.string(), "/f/o2", "evil")}},
        {"hidden traversal", {good, Publish("x/../../outside.txt", "/f/o3", "evil")}},
        {"digest mismatch", {good, wrongDigest}},
        {"no digest", {good, noDigest}},
        {"missing file", {good, "<entry><filename>m.txt</filename><url>" + server_.Url("/f/missing") +
                                    "</url><md5>D41D8CD98F00B204E9800998ECF8427E</md5></entry>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServeInfo("2.0", c.entries);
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
    ASSERT_TRUE(info.RunInstaller([&started](const std::string& path) {
        started = path;
        return true;
    }));
    EXPECT_EQ(ReadBytes(started), "installer bytes");
    EXPECT_EQ(fs::path(started).parent_path().parent_path(), temp_);

    std::string bad = Publish("setup.run", "/f/setup2", "installer bytes");
    bad.replace(bad.find("<url>") + 5, bad.find("</url>") - bad.find("<url>") - 5, server_.Url("/f/other"));
    server_.Set("/f/other", Answer(200, "tampered"));
    ServeInfo("2.0", {bad});
    UpdateInfo tampered;
    EXPECT_TRUE(tampered.LoadRemoteForVersion(InfoUrl(), updater::UpdateVersion::Parse(u"1.2")));
    bool called = false;
    EXPECT_FALSE(tampered.RunInstaller([&called](const std::string&) { return called = true; }));
    EXPECT_FALSE(called);

    UpdateInfo empty;
    ServeInfo("2.0", {});
    EXPECT_TRUE(empty.LoadRemoteForVersion(InfoUrl(), updater::UpdateVersion::Parse(u"1.2")));
    EXPECT_FALSE(empty.RunInstaller([](const std::string&) { return true; }));
    // Equal versions are not an update.
    UpdateInfo same;
    EXPECT_FALSE(same.LoadRemoteForVersion(InfoUrl(), updater::UpdateVersion::Parse(u"2.0.0.0")));
}

}  // namespace
