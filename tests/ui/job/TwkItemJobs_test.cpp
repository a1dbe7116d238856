// The attribute, time-stamp, shortcut and launch jobs on real files: the attribute formula under the
// platform's mapping (and the bits it cannot represent), exact time stamps on files, folders and
// links, shortcut names with their numbering, and the launch's argument vector through a stub
// spawner (one argument per file, nothing after a cancel or for a link that leads nowhere).

#include "ui/job/TwkItemJobs.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "job_test_fixture.h"
#include "platform/fs/attributes.h"
#include "platform/shell/namespace.h"

namespace {

namespace fs = std::filesystem;
using twk_test::ReadFile;
using twk_test::W;

struct statx StatxOf(const fs::path& p)
{
    struct statx sx {};
    EXPECT_EQ(::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx), 0) << p;
    return sx;
}

int64_t FileTimeOf(const struct statx_timestamp& t) { return t.tv_sec * 10000000LL + t.tv_nsec / 100 + 116444736000000000LL; }

// The names in a folder, sorted; links are not followed.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ItemJobsTest : public twk_test::FileJobTest {
protected:
    uint32_t Attributes(const fs::path& p)
    {
        uint32_t bits = 0;
        EXPECT_TRUE(platform::ReadEntryAttributes(p.string(), bits)) << p;
        return bits;
    }
    mode_t Mode(const fs::path& p)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
};

// ---- attributes

TEST_F(ItemJobsTest, TheAttributeFormulaUnderTheMapping)
{
    struct Case {
        const char* name;
        mode_t mode;
        uint32_t value, mask;
        mode_t wantMode;
        uint32_t wantStored;  // archive and system kept beside the file
        bool fails;
    };
    // clang-format off
    const Case cases[] = {
        {"mask0.txt",  0644, 0x23, 0x00, 0644, 0x00, false},  // mask 0 changes nothing
        {"ro.txt",     0664, 0x01, 0x03, 0444, 0x00, false},  // read-only set, hidden cleared (it is not)
        {"rw.txt",     0444, 0x00, 0x01, 0644, 0x00, false},  // read-only cleared: the owner may write
        {"arch.txt",   0644, 0x21, 0x21, 0444, 0x20, false},  // archive kept, then read-only
        {".hidden",    0644, 0x01, 0x03, 0644, 0x00, true},   // hidden cannot be cleared but by a rename
        {"plain.txt",  0644, 0x02, 0x02, 0644, 0x00, true},   // nor set
        {"dirbit.txt", 0644, 0x10, 0x10, 0644, 0x00, true},   // a file cannot become a folder
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = WriteFile(c.name, "x");
        ::chmod(file.c_str(), c.mode);
        auto* job = twk::TwkModifyItemAttribJob::Create(c.value, c.mask, true);
        job->SetSourceAddresses(Addresses({file}));
        const size_t boxes = ErrorBoxes();
        Run(job);
        EXPECT_EQ(Mode(file), c.wantMode);
        EXPECT_EQ(Attributes(file) & platform::kStoredAttributeBits, c.wantStored);
        EXPECT_EQ(job->GetFailures().size(), c.fails ? 1u : 0u);
        EXPECT_EQ(ErrorBoxes() - boxes, c.fails ? 1u : 0u);
        if (c.fails) {
            const auto messages = job->GetMessages();
            EXPECT_EQ(messages.back().rfind(u"[" + W(file) + u"] 失敗。(", 0), 0u);
        }
        ::chmod(file.c_str(), 0644);
        job->Release();
    }
}

TEST_F(ItemJobsTest, AttributesGoIntoFoldersOnlyWhenAskedAndNeverThroughALink)
{
    for (bool recurse : {false, true}) {
        SCOPED_TRACE(recurse);
        WriteFile("tree/a.txt", "a");
        WriteFile("outside.txt", "o");
        auto* job = twk::TwkModifyItemAttribJob::Create(0x01, 0x01, recurse);
        job->SetSourceAddresses(Addresses({dir() / "tree"}));
        Run(job);
        EXPECT_EQ(Mode(dir() / "tree"), 0555);
        EXPECT_EQ(Mode(dir() / "tree" / "a.txt"), recurse ? 0444 : 0644);
        EXPECT_TRUE(job->GetFailures().empty());
        job->Release();
        ::chmod((dir() / "tree").c_str(), 0755);
        fs::remove_all(dir() / "tree");
    }
    // A link inside takes no permissions of its own: it fails, and its target keeps its own.
    WriteFile("tree/z.txt", "z");
    fs::create_symlink(dir() / "outside.txt", dir() / "tree" / "link");
    auto* job = twk::TwkModifyItemAttribJob::Create(0x01, 0x01, true);
    job->SetSourceAddresses(Addresses({dir() / "tree" / "link"}));
    Run(job);
    EXPECT_EQ(Mode(dir() / "outside.txt"), 0644);
    ASSERT_EQ(job->GetFailures().size(), 1u);
    EXPECT_EQ(job->GetFailures()[0].localName, W(dir() / "tree" / "link"));
    job->Release();
}

// ---- time stamps

TEST_F(ItemJobsTest, TouchSetsAccessAndWriteTimesOfEveryEntryToTheJobsMoment)
{
    WriteFile("t/file.txt", "f");
    WriteFile("t/sub/deep.txt", "d");
    const fs::path target = WriteFile("target.txt", "t");
    fs::create_symlink(target, dir() / "t" / "link");
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* p : {"t", "t/file.txt", "t/sub", "t/sub/deep.txt", "target.txt"})
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir() / p).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    const struct statx birthBefore = StatxOf(dir() / "t" / "file.txt");

    auto* job = twk::TwkTouchItemJob::Create();
    job->SetSourceAddresses(Addresses({dir() / "t"}));
    Run(job);
    EXPECT_TRUE(job->GetFailures().empty());
    for (const char* p : {"t", "t/file.txt", "t/sub", "t/sub/deep.txt", "t/link"}) {
        SCOPED_TRACE(p);
        const struct statx sx = StatxOf(dir() / p);
        EXPECT_EQ(FileTimeOf(sx.stx_atime), job->GetTime());
        EXPECT_EQ(FileTimeOf(sx.stx_mtime), job->GetTime());
    }
    // The link's target is not touched through it; the birth time stays.
    EXPECT_EQ(StatxOf(target).stx_mtime.tv_sec, 1000000000);
    const struct statx birthAfter = StatxOf(dir() / "t" / "file.txt");
    if (birthBefore.stx_mask & STATX_BTIME) {
        EXPECT_EQ(birthAfter.stx_btime.tv_sec, birthBefore.stx_btime.tv_sec);
        EXPECT_EQ(birthAfter.stx_btime.tv_nsec, birthBefore.stx_btime.tv_nsec);
    }
    job->Release();
}

// ---- shortcuts

TEST_F(ItemJobsTest, ShortcutNamesAndNumbers)
{
    struct Case {
        const char* name;
        bool link;
        const char16_t* base;
    };
    const Case cases[] = {
        {"a.txt", false, u"a.txt へのショートカット"},
        {"b.lnk", true, u"b"},
        {"c", true, u"c"},
        {".profile", true, u".profile"},
        {"folder.d", false, u"folder.d へのショートカット"},
    };
    for (const Case& c : cases) EXPECT_EQ(twk::TwkCreateLinkJob::LinkBaseName(platform::Utf8ToUtf16(c.name), c.link), c.base);

    const fs::path a = WriteFile("src/a.txt", "a");
    fs::create_symlink(a, dir() / "src" / "b.lnk");
    twk::TwkXFolder* links = Folder(dir() / "links");
    for (int round = 0; round < 2; ++round) {
        auto* job = twk::TwkCreateLinkJob::Create();
        job->SetTargetFolder(links);
        job->SetSourceAddresses(Addresses({a, dir() / "src" / "b.lnk"}));
        Run(job);
        EXPECT_TRUE(job->GetFailures().empty());
        job->Release();
    }
    EXPECT_EQ(Names(dir() / "links"), (std::vector<std::string>{"a.txt へのショートカット (1).lnk", "a.txt へのショートカット.lnk",
                                                                "b (1).lnk", "b.lnk"}));
    EXPECT_EQ(fs::read_symlink(dir() / "links" / "a.txt へのショートカット.lnk"), a);
    EXPECT_EQ(fs::read_symlink(dir() / "links" / "b (1).lnk"), dir() / "src" / "b.lnk");
    EXPECT_EQ(ReadFile(dir() / "links" / "b.lnk"), "a");

    // Every number taken up to 98 ("(1)" is the link of the second round): the error, and the walk
    // stops there.
    for (int n = 2; n <= twk::TwkCreateLinkJob::kMaxNumber; ++n)
        WriteFile("links/a.txt へのショートカット (" + std::to_string(n) + ").lnk", "");
    const fs::path later = WriteFile("src/later.txt", "l");
    auto* job = twk::TwkCreateLinkJob::Create();
    job->SetTargetFolder(links);
    job->SetSourceAddresses(Addresses({later, a}));  // a first (newest first)
    Run(job);
    ASSERT_EQ(job->GetFailures().size(), 1u);
    const auto messages = job->GetMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), u"ユニークなショートカット名をつけることができませんでした。\nオリジナル：" + W(a)),
              messages.end());
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "links" / "later.txt へのショートカット.lnk")));
    EXPECT_EQ(ErrorBoxes(), 1u);
    job->Release();
}

TEST_F(ItemJobsTest, ShortcutsForAFolderLieSideBySideAndATargetWithoutAFolderIsRefused)
{
    WriteFile("tree/one.txt", "1");
    WriteFile("tree/sub/two.txt", "2");
    twk::TwkXFolder* links = Folder(dir() / "links");
    auto* job = twk::TwkCreateLinkJob::Create();
    job->SetTargetFolder(links);
    job->SetSourceAddresses(Addresses({dir() / "tree"}));
    Run(job);
    EXPECT_EQ(Names(dir() / "links"), (std::vector<std::string>{"one.txt へのショートカット.lnk", "sub へのショートカット.lnk",
                                                                "tree へのショートカット.lnk", "two.txt へのショートカット.lnk"}));
    job->Release();

    // A target folder whose path is gone.
    twk::TwkXFolder* gone = Folder(dir() / "gone");
    fs::remove(dir() / "gone");
    job = twk::TwkCreateLinkJob::Create();
    job->SetTargetFolder(gone);
    job->SetSourceAddresses(Addresses({dir() / "tree"}));
    Run(job);
    ASSERT_FALSE(answers_.Asked().empty());
    EXPECT_EQ(answers_.Asked().back().text, u"対象のフォルダにはショートカットを作成することは出来ません。");
    EXPECT_EQ(job->GetTotal(), 0u);
    job->Release();
}

// ---- launch

class LaunchJobTest : public ItemJobsTest {
protected:
    void SetUp() override
    {
        ItemJobsTest::SetUp();
        twk::TwkLaunchItemJob::SetSpawner([this](const std::string& program, const std::vector<std::string>& args) {
            std::lock_guard guard(lock_);
            spawned_.push_back({program, args});
            return spawnResult_;
        });
        program_ = WriteFile("bin/prog.sh", "#!/bin/sh\nexit 0\n");
        ::chmod(program_.c_str(), 0755);
        // The test folder lies in the system's temporary folder: the program "comes from elsewhere"
        // and its start is asked; the first button runs it.
        answers_.SetFallback(twk::kBoxOverwrite);
    }
    void TearDown() override
    {
        twk::TwkLaunchItemJob::SetSpawner({});
        ItemJobsTest::TearDown();
    }
    struct Spawn {
        std::string program;
        std::vector<std::string> args;
    };
    twk::TwkLaunchItemJob* Make(const fs::path& program, const std::vector<fs::path>& sources)
    {
        auto* job = twk::TwkLaunchItemJob::Create(twk_test::FsAddress(program));
        job->SetSourceAddresses(Addresses(sources));
        return job;
    }
    std::vector<Spawn> Spawned()
    {
        std::lock_guard guard(lock_);
        return spawned_;
    }

    fs::path program_;
    std::mutex lock_;
    std::vector<Spawn> spawned_;
    bool spawnResult_ = true;
};

TEST_F(LaunchJobTest, EveryDroppedFileIsOneArgumentAsItIs)
{
    const fs::path quoted = WriteFile("drop/say \"hi\" -rf.txt", "q");
    const fs::path inner = WriteFile("drop/sub/inner.txt", "i");
    const fs::path single = WriteFile("single.txt", "s");
    auto* job = Make(program_, {single, dir() / "drop"});
    Run(job);
    const auto spawned = Spawned();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].program, program_.string());
    std::vector<std::string> args = spawned[0].args;
    // Newest source first; the folder gives its files, not itself.
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args.back(), single.string());
    std::sort(args.begin(), args.end() - 1);
    EXPECT_EQ(args[0], quoted.string());
    EXPECT_EQ(args[1], inner.string());
    EXPECT_TRUE(job->GetFailures().empty());
    job->Release();
}

TEST_F(LaunchJobTest, NothingStartsAfterACancelOrForALinkThatLeadsNowhereOrWhenTheStartIsDeclined)
{
    const fs::path file = WriteFile("f.txt", "f");
    // Cancelled before it ran.
    auto* job = Make(program_, {file});
    job->Cancel();
    Run(job);
    EXPECT_TRUE(Spawned().empty());
    job->Release();

    // A link as the program starts what it points at; a dangling one starts nothing.
    fs::create_symlink(program_, dir() / "bin" / "good");
    fs::create_symlink(dir() / "bin" / "missing", dir() / "bin" / "dangling");
    job = Make(dir() / "bin" / "dangling", {file});
    Run(job);
    EXPECT_TRUE(Spawned().empty());
    ASSERT_EQ(job->GetFailures().size(), 1u);
    EXPECT_EQ(answers_.Asked().back().caption, u"エラー");
    EXPECT_NE(answers_.Asked().back().text.find(u"ショートカットのリンク先が見つかりません"), std::u16string::npos);
    job->Release();

    // The question about a program from elsewhere answered no.
    answers_.SetFallback(twk::kBoxSkip);
    job = Make(dir() / "bin" / "good", {file});
    Run(job);
    EXPECT_TRUE(Spawned().empty());
    job->Release();

    answers_.SetFallback(twk::kBoxOverwrite);
    job = Make(dir() / "bin" / "good", {file});
    Run(job);
    ASSERT_EQ(Spawned().size(), 1u);
    EXPECT_EQ(Spawned()[0].program, program_.string());
    job->Release();
}

TEST_F(LaunchJobTest, AFailedStartIsReportedNotSwallowed)
{
    spawnResult_ = false;
    const fs::path file = WriteFile("f.txt", "f");
    auto* job = Make(program_, {file});
    Run(job);
    ASSERT_EQ(job->GetFailures().size(), 1u);
    EXPECT_EQ(job->GetFailures()[0].reason, u"プログラムを起動できませんでした");
    EXPECT_EQ(ErrorBoxes(), 1u);
    job->Release();
}

}  // namespace
