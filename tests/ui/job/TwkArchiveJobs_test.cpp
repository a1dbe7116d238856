// The pack and unpack jobs on real files and real archives: what the jobs write is read back by
// bsdtar (and 7-Zip for the password), archives they read are made by bsdtar or, for names no tool
// would store, by libarchive's writer; hostile entries never write outside the job's folder.

#include "ui/job/TwkArchiveJobs.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "job_test_fixture.h"
#include "support/tool_util.h"

namespace {

namespace fs = std::filesystem;
using twk::TwkPackJob;
using twk::TwkUnpackJob;
using twk_test::ReadFile;
using twk_test::W;

struct RawEntry {
    std::string name;
    std::string content;
    std::string symlink;  // non-empty: a link to this
    bool device = false;
};

void WriteRawTar(const fs::path& path, const std::vector<RawEntry>& entries)
{
    archive* w = archive_write_new();
    archive_write_set_format_pax_restricted(w);
    ASSERT_EQ(archive_write_open_filename(w, path.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* ae = archive_entry_new();
        archive_entry_set_pathname(ae, e.name.c_str());
        archive_entry_set_mtime(ae, 1588748890, 0);
        if (e.device) {
            archive_entry_set_filetype(ae, AE_IFCHR);
            archive_entry_set_perm(ae, 0666);
            archive_entry_set_rdev(ae, makedev(1, 3));
        } else if (!e.symlink.empty()) {
            archive_entry_set_filetype(ae, AE_IFLNK);
            archive_entry_set_perm(ae, 0777);
            archive_entry_set_symlink(ae, e.symlink.c_str());
        } else {
            archive_entry_set_filetype(ae, AE_IFREG);
            archive_entry_set_perm(ae, 0644);
            archive_entry_set_size(ae, static_cast<la_int64_t>(e.content.size()));
        }
        ASSERT_EQ(archive_write_header(w, ae), ARCHIVE_OK) << e.name;
        if (e.symlink.empty() && !e.device) archive_write_data(w, e.content.data(), e.content.size());
        archive_entry_free(ae);
    }
    archive_write_close(w);
    archive_write_free(w);
}

// Every entry below a folder with its content or link target, sorted.
std::vector<std::string> Contents(const fs::path& root)
{
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string line = fs::relative(it->path(), root).string();
        if (it->is_symlink()) line += " -> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) line += " = " + ReadFile(it->path());
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class ArchiveJobsTest : public twk_test::FileJobTest {
protected:
    void SetUp() override
    {
        FileJobTest::SetUp();
        WriteFile("src/docs/a.txt", std::string(5000, 'a'));
        WriteFile("src/docs/sub/b.txt", "bee");
        fs::create_symlink("a.txt", dir() / "src" / "docs" / "link");
        WriteFile("src/single.txt", "single");
        out_ = Folder(dir() / "out");
    }

    TwkPackJob* Pack(const TwkPackJob::Options& options, const std::vector<fs::path>& sources)
    {
        TwkPackJob* job = TwkPackJob::Create(options);
        job->SetTargetFolder(out_);
        job->SetSourceAddresses(Addresses(sources));
        Run(job);
        return job;
    }
    TwkUnpackJob* Unpack(const std::vector<fs::path>& archives, twk::TwkXFolder* target = nullptr)
    {
        TwkUnpackJob* job = TwkUnpackJob::Create();
        job->SetTargetFolder(target ? target : out_);
        job->SetSourceAddresses(Addresses(archives));
        Run(job);
        return job;
    }
    // Extracts with bsdtar into a fresh folder and returns it.
    fs::path ReadBack(const fs::path& archive, const std::vector<std::string>& extra = {})
    {
        const fs::path into = dir() / ("back-" + std::to_string(++backs_));
        fs::create_directories(into);
        std::vector<std::string> argv = {"bsdtar"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"-xf", archive.string(), "-C", into.string()});
        const auto r = twk_test::RunTool(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return into;
    }

    twk::TwkXFolder* out_ = nullptr;
    int backs_ = 0;
};

TEST_F(ArchiveJobsTest, EveryWritableFormatReadsBackWithTheSameContents)
{
    const std::vector<std::string> expected = Contents(dir() / "src");
    struct Case {
        int32_t format;
        const char* name;
    };
    for (const Case& c : {Case{0, "all.zip"}, Case{3, "all.7z"}, Case{4, "all.tar"}, Case{5, "all.bz2"}, Case{6, "all"}}) {
        SCOPED_TRACE(c.name);
        TwkPackJob::Options options;
        options.archiveName = platform::Utf8ToUtf16(c.name);
        options.format = c.format;
        auto* job = Pack(options, {dir() / "src" / "single.txt", dir() / "src" / "docs"});
        EXPECT_TRUE(job->GetFailures().empty());
        job->Release();
        // A name without an extension takes the format's.
        const fs::path archive = dir() / "out" / (c.format == 6 ? std::string("all.tgz") : c.name);
        ASSERT_TRUE(fs::exists(archive));
        EXPECT_EQ(Contents(ReadBack(archive)), expected);
    }
    EXPECT_EQ(ErrorBoxes(), 0u);
}

TEST_F(ArchiveJobsTest, StorePasswordAndFormatsThatCannotBeWritten)
{
    // Level 0 stores: the archive is larger than what it holds; the default compresses.
    for (int32_t level : {0, -1}) {
        TwkPackJob::Options options;
        options.archiveName = level == 0 ? u"stored.zip" : u"packed.zip";
        options.level = level;
        Pack(options, {dir() / "src" / "docs"})->Release();
    }
    EXPECT_GT(fs::file_size(dir() / "out" / "stored.zip"), 5000u);
    EXPECT_LT(fs::file_size(dir() / "out" / "packed.zip"), 2000u);

    // A zip password is AES: readable with it, not without.
    TwkPackJob::Options secret;
    secret.archiveName = u"secret.zip";
    secret.password = u"pass word -sdel";
    Pack(secret, {dir() / "src" / "single.txt"})->Release();
    EXPECT_EQ(Contents(ReadBack(dir() / "out" / "secret.zip", {"--passphrase", "pass word -sdel"})),
              (std::vector<std::string>{"single.txt = single"}));
    const auto without = twk_test::RunTool({"bsdtar", "-xOf", (dir() / "out" / "secret.zip").string()});
    EXPECT_NE(without.out, "single");
    EXPECT_EQ(ReadFile(dir() / "src" / "single.txt"), "single");

    // Refused, with the reason, and nothing written: 7z with a password, lzh, cab.
    struct Case {
        int32_t format;
        std::u16string password;
        std::u16string text;
    };
    const Case cases[] = {
        {3, u"pw", u"書庫作成に失敗しました。（この形式の書庫にはパスワードを設定できません）"},
        {1, u"", u"書庫作成に失敗しました。（対応する DLL が見つかりませんでした）"},
        {2, u"", u"書庫作成に失敗しました。（対応する DLL が見つかりませんでした）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TwkPackJob::Options options;
        options.archiveName = u"refused";
        options.format = c.format;
        options.password = c.password;
        auto* job = Pack(options, {dir() / "src" / "single.txt"});
        ASSERT_EQ(job->GetFailures().size(), 1u);
        EXPECT_EQ(job->GetMessages().back(), c.text);
        job->Release();
    }
    EXPECT_EQ(Tree(dir() / "out"), (std::vector<std::string>{"packed.zip", "secret.zip", "stored.zip"}));
}

TEST_F(ArchiveJobsTest, SeparateNamesAndAnExistingArchiveIsNeverAddedTo)
{
    struct Name {
        const char16_t* file;
        int32_t format;
        const char16_t* archive;
    };
    // clang-format off
    const Name names[] = {
        {u"a.txt", 0, u"a.zip"},      {u"a.zip", 0, u"a.zip.zip"}, {u"b.ZIP", 0, u"b.ZIP.zip"},
        {u"noext", 4, u"noext.tar"},  {u".hidden", 0, u".hidden.zip"}, {u"x.tar", 6, u"x.tgz"},
    };
    // clang-format on
    for (const Name& n : names) EXPECT_EQ(TwkPackJob::SeparateArchiveName(n.file, n.format), n.archive) << platform::Utf16ToUtf8(n.file);

    WriteFile("src/a.zip", "not really a zip");
    TwkPackJob::Options options;
    options.separately = true;
    auto* job = Pack(options, {dir() / "src" / "single.txt", dir() / "src" / "a.zip"});
    EXPECT_TRUE(job->GetFailures().empty());
    job->Release();
    EXPECT_EQ(Tree(dir() / "out"), (std::vector<std::string>{"a.zip.zip", "single.zip"}));
    EXPECT_EQ(Contents(ReadBack(dir() / "out" / "a.zip.zip")), (std::vector<std::string>{"a.zip = not really a zip"}));

    // Packing to a name that exists asks nothing and changes nothing: it is refused.
    WriteFile("out/keep.zip", "keep");
    options = {};
    options.archiveName = u"keep.zip";
    job = Pack(options, {dir() / "src" / "single.txt"});
    ASSERT_EQ(job->GetFailures().size(), 1u);
    EXPECT_EQ(ReadFile(dir() / "out" / "keep.zip"), "keep");
    job->Release();
}

TEST_F(ArchiveJobsTest, UnpackChoosesAFreshFolderAndNeverScattersOrOverwrites)
{
    // x.zip holds one folder x; y.zip holds loose entries; z.tar.gz a folder z.
    WriteFile("make/x/in.txt", "x inside");
    WriteFile("make/loose.txt", "loose");
    WriteFile("make/b/c.txt", "c");
    WriteFile("make/z/zz.txt", "zz");
    const auto tool = [&](std::vector<std::string> argv) {
        const auto r = twk_test::RunTool(argv, dir() / "make");
        ASSERT_EQ(r.exitCode, 0) << r.err;
    };
    tool({"bsdtar", "-a", "-cf", (dir() / "x.zip").string(), "x"});
    tool({"bsdtar", "-a", "-cf", (dir() / "y.zip").string(), "loose.txt", "b"});
    tool({"bsdtar", "-a", "-cf", (dir() / "z.tar.gz").string(), "z"});

    auto* job = Unpack({dir() / "x.zip", dir() / "y.zip", dir() / "z.tar.gz"});
    EXPECT_TRUE(job->GetFailures().empty());
    job->Release();
    EXPECT_EQ(Contents(dir() / "out"), (std::vector<std::string>{"x", "x/in.txt = x inside", "y", "y/b", "y/b/c.txt = c",
                                                                 "y/loose.txt = loose", "z", "z/zz.txt = zz"}));

    // Again: the folders exist, so fresh names are taken and what exists is untouched.
    WriteFile("out/x/in.txt", "mine");
    job = Unpack({dir() / "x.zip", dir() / "y.zip"});
    job->Release();
    EXPECT_EQ(ReadFile(dir() / "out" / "x" / "in.txt"), "mine");
    EXPECT_EQ(ReadFile(dir() / "out" / "x (1)" / "in.txt"), "x inside");
    EXPECT_EQ(ReadFile(dir() / "out" / "y (1)" / "loose.txt"), "loose");
    // No staging folder is left behind.
    for (const auto& name : Tree(dir() / "out")) EXPECT_EQ(name.find(".twk-unpack-"), std::string::npos) << name;

    // An archive no reader handles stops the job after its error box; one that is no archive is
    // skipped with its own.
    WriteFile("notes.doc", "doc");
    WriteFile("broken.zip", "this is no zip");
    const size_t before = ErrorBoxes();
    job = Unpack({dir() / "notes.doc", dir() / "broken.zip"});
    ASSERT_EQ(job->GetFailures().size(), 2u);
    EXPECT_EQ(ErrorBoxes() - before, 1u);
    job->Release();
    job = Unpack({dir() / "broken.zip", dir() / "notes.doc"});  // the .doc is handled first: the job stops
    EXPECT_EQ(job->GetFailures().size(), 1u);
    job->Release();
}

TEST_F(ArchiveJobsTest, HostileEntriesWriteNothingOutsideTheFolder)
{
    const fs::path absolute = fs::path("/tmp") / ("twk-hostile-" + std::to_string(::getpid()));
    fs::create_directories(dir() / "outside");
    WriteRawTar(dir() / "evil.tar", {
                                        {"../escaped.txt", "dotdot", ""},
                                        {"a/../../escaped2.txt", "dotdot", ""},
                                        {absolute.string(), "absolute", ""},
                                        {"up", "", "../../outside"},
                                        {"up/through.txt", "through the link", ""},
                                        {"abs-link", "", "/etc"},
                                        {"null", "", "", true},
                                        {"good.txt", "good", ""},
                                    });
    const std::vector<std::string> before = Tree(dir());
    auto* job = Unpack({dir() / "evil.tar"});
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists(dir() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir() / "out" / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir() / "escaped2.txt"));
    EXPECT_TRUE(fs::is_empty(dir() / "outside"));
    // The refused link is no way out: the entry below its name lands in a real folder inside.
    EXPECT_EQ(Contents(dir() / "out" / "evil"),
              (std::vector<std::string>{"good.txt = good", "up", "up/through.txt = through the link"}));
    // Each refused entry is named: the two climbing names, the absolute one, both links out and
    // the device.
    EXPECT_EQ(job->GetFailures().size(), 6u);
    EXPECT_EQ(ErrorBoxes(), 1u);
    job->Release();
    std::vector<std::string> after = Tree(dir());
    after.erase(std::remove_if(after.begin(), after.end(), [](const std::string& n) { return n.rfind("out/evil", 0) == 0; }), after.end());
    EXPECT_EQ(after, before);
}

}  // namespace
