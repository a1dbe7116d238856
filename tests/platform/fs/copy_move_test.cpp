/*
 * Checks CopyItem and MoveItem on real trees: what arrives at the target, what stays at the
 * source, and which code, problems and abort flag the result carries. Process-wide hooks make
 * steps fail, let a target appear midway, switch to named temporaries or pretend that a rename
 * crosses file systems. Many tests run a table of cases through one body that rebuilds its files
 * each time. Nearly all of them end by looking for temporaries left behind. The hooks are reset
 * after each test.
 */
#include "platform/fs/copy_move.h"

#include "platform/base/win_error.h"
#include "support/test_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

namespace {

namespace fs = std::filesystem;
using platform::CopyItem;
using platform::CopyMoveOptions;
using platform::CopyMoveResult;
using platform::MoveItem;
using platform::OverwriteAnswer;

// A collision is a problem of the target, so the code carries the bit for the destination side;
// the refusal below has none.
constexpr int32_t kExists = static_cast<int32_t>(ERROR_FILE_EXISTS) | platform::ERRORONDEST;
constexpr int32_t kRefused = static_cast<int32_t>(ERROR_NOT_SUPPORTED);

class CopyMoveTest : public twk_test::TempDirTest {
protected:
    void TearDown() override
    {
        // The hooks act on every copy and move in the process, so a test that set them must not
        // hand them on.
        platform::SetCopyMoveHooks({});
        TempDirTest::TearDown();
    }
    std::string P(const std::string& rel) const { return (dir() / rel).string(); }
    std::string Read(const std::string& rel) const { return twk_test::ReadFile(dir() / rel); }
    // symlink_status looks at the link itself, so a dangling link counts as a link too.
    bool IsLink(const std::string& rel) const { return fs::is_symlink(fs::symlink_status(dir() / rel)); }
    std::string LinkTarget(const std::string& rel) const { return fs::read_symlink(dir() / rel).string(); }

    // src: two files, a folder, a relative link to a file, a link to a folder, a dangling link and
    // a FIFO.
    void MakeTree(const std::string& root = "src")
    {
        WriteFile(root + "/a.txt", "alpha");
        WriteFile(root + "/sub/b.txt", "beta");
        ASSERT_EQ(::chmod(P(root + "/sub/b.txt").c_str(), 0640), 0);
        // Access time first, then modification time. The 500 ns show whether a copy keeps more
        // than whole seconds.
        const timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
        ASSERT_EQ(::utimensat(AT_FDCWD, P(root + "/sub/b.txt").c_str(), times, 0), 0);
        // The link text is relative and is resolved from the folder of the link, so an unchanged
        // copy points into the copied tree.
        fs::create_symlink("a.txt", dir() / root / "link");
        fs::create_directory_symlink("sub", dir() / root / "dirlink");
        fs::create_symlink("nowhere", dir() / root / "dangling");
        ASSERT_EQ(::mkfifo(P(root + "/fifo").c_str(), 0600), 0);
    }

    // Every name below the test folder that an unfinished copy would leave.
    std::vector<std::string> Leftovers() const
    {
        // The iterator does not follow folder links by default, so dirlink is not entered and no
        // file is seen twice.
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir()))
            if (e.path().filename().string().rfind(".twk-", 0) == 0) found.push_back(e.path().string());
        return found;
    }

    // Reduces the problems to bare names but keeps their order, which the tests compare too.
    static std::vector<std::string> ProblemNames(const CopyMoveResult& r)
    {
        std::vector<std::string> names;
        for (const auto& p : r.problems) names.push_back(fs::path(p.path).filename().string());
        return names;
    }
};

TEST_F(CopyMoveTest, TreeCopyKeepsLinksRefusesFifoAndReplacesNothingUnasked)
{
    MakeTree();
    WriteFile("dst/src/a.txt", "old");  // a collision inside a merged folder

    const CopyMoveResult r = CopyItem(P("src"), P("dst"));

    // Since dst already exists as a folder, the source goes into it under its own name and merges
    // with the src found there.
    EXPECT_EQ(r.target, P("dst/src"));
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(ProblemNames(r), (std::vector<std::string>{"a.txt", "fifo"}));
    EXPECT_EQ(r.problems[0].code, kExists);
    EXPECT_EQ(r.problems[1].code, kRefused);
    // The result's code is that of the first problem here; the refused FIFO is found only in the
    // list.
    EXPECT_EQ(r.code, kExists);
    // A collision without a callback to ask is a reported problem, not an abort: the rest of the
    // tree is still copied.
    EXPECT_FALSE(r.aborted);

    EXPECT_EQ(Read("dst/src/a.txt"), "old");
    EXPECT_EQ(Read("dst/src/sub/b.txt"), "beta");
    // Asks for the entry itself, so a link placed there instead of the FIFO would be noticed even
    // if it led nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "dst/src/fifo")));
    for (const auto& [name, target] : {std::pair{"link", "a.txt"}, {"dirlink", "sub"}, {"dangling", "nowhere"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsLink(std::string("dst/src/") + name));
        EXPECT_EQ(LinkTarget(std::string("dst/src/") + name), target);
    }
    // Rights and times come along.
    struct stat st {};
    ASSERT_EQ(::stat(P("dst/src/sub/b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
    EXPECT_TRUE(Leftovers().empty());
    // The source is untouched.
    EXPECT_EQ(Read("src/a.txt"), "alpha");
}

TEST_F(CopyMoveTest, UnreadableFileIsReportedAndTheRestCopied)
{
    WriteFile("src/readable", "r");
    WriteFile("src/secret", "s");
    ASSERT_EQ(::chmod(P("src/secret").c_str(), 0), 0);
    // Shared by both branches below. As dst does not exist, the copied folder itself takes that
    // name, and the files lie directly in dst.
    const auto copyReportsSecret = [this] {
        const CopyMoveResult r = CopyItem(P("src"), P("dst"));
        return r.problems.size() == 1 && r.problems[0].path == P("src/secret") &&
               r.problems[0].code == platform::DE_ACCESSDENIEDSRC;
    };
    // A user other than root cannot open a file of mode 000, even as its owner.
    if (::geteuid() != 0) {
        EXPECT_TRUE(copyReportsSecret());
    } else {
        // Root reads a file of mode 000: the copy runs in a child under the id of "nobody".
        ASSERT_EQ(::chmod(dir().c_str(), 0777), 0);
        // The child has another user id and must be able to create dst in the test folder and to
        // list src.
        ASSERT_EQ(::chmod(P("src").c_str(), 0777), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves by _exit, so it never returns into the test runner. Status 0 means the
        // expected report, 1 a different one and 2 that the id could not be changed.
        if (pid == 0) {
            // The group has to change first: after setuid the process no longer has the right to
            // do it.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            ::_exit(copyReportsSecret() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "running as root and unable to take another user id";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(Read("dst/readable"), "r");
    EXPECT_FALSE(fs::exists(dir() / "dst/secret"));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(CopyMoveTest, OverwriteOnlyOnTheAnswer)
{
    struct Case {
        const char* what;
        std::optional<OverwriteAnswer> answer;  // none: no callback
        std::string content;
        int32_t code;
        bool aborted;
    };
    // Skip and Cancel both set the abort flag and keep the old file; only Cancel also gives a
    // code. Without a callback it is the other way round: a code and no abort.
    const Case cases[] = {
        {"no callback", std::nullopt, "old", kExists, false},
        {"skip", OverwriteAnswer::Skip, "old", 0, true},
        {"replace", OverwriteAnswer::Replace, "new", 0, false},
        {"cancel", OverwriteAnswer::Cancel, "old", platform::DE_OPCANCELED, true},
    };
    struct Run {
        // Refers to an element of the array above, which lives longer than the runs.
        const Case& c;
        bool named;
        std::string source;  // an empty source has no data to copy and must follow the answer all the same
        bool stale;          // the caller saw the target missing just before it came
    };
    // Two kinds of temporary, two sources, two states of the caller's knowledge and four answers
    // make 32 runs.
    std::vector<Run> runs;
    for (const bool named : {false, true})
        for (const std::string source : {"new", ""})
            for (const bool stale : {false, true})
                for (const auto& c : cases) runs.push_back({c, named, source, stale});
    for (const auto& [c, named, source, stale] : runs) {
        SCOPED_TRACE(std::string(c.what) + (named ? ", named temporary" : "") + (source.empty() ? ", empty source" : "") +
                     (stale ? ", seen missing before" : ""));
        platform::SetCopyMoveHooks({{}, {}, named});
        WriteFile("new.txt", source);
        WriteFile("t/new.txt", "old");
        ASSERT_EQ(::chmod(P("t/new.txt").c_str(), 0444), 0);  // read-only targets are asked the same
        CopyMoveOptions options;
        // What the caller claims to have seen earlier: the true state of the source, but a target
        // that was missing. In the stale runs the claim is wrong by the time of the copy.
        platform::CopySeen seen;
        ASSERT_EQ(::lstat(P("new.txt").c_str(), &seen.source), 0);
        seen.destinationAbsent = true;
        if (stale) options.seen = &seen;
        int asked = 0;
        if (c.answer)
            options.askOverwrite = [&](const std::string& s, const std::string& t) {
                ++asked;
                EXPECT_EQ(s, P("new.txt"));
                EXPECT_EQ(t, P("t/new.txt"));
                return *c.answer;
            };
        // The claim is about the destination as passed, so stale runs name the target file itself;
        // the folder t plainly exists.
        const CopyMoveResult r = CopyItem(P("new.txt"), stale ? P("t/new.txt") : P("t"), options);
        // Content "new" stands for whatever the source holds, so an empty source must leave an
        // empty target after Replace.
        EXPECT_EQ(Read("t/new.txt"), c.content == "new" ? source : c.content);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.aborted, c.aborted);
        // Exactly one question per collision, even when the target is discovered late.
        EXPECT_EQ(asked, c.answer ? 1 : 0);
        EXPECT_TRUE(Leftovers().empty());
        fs::remove_all(dir() / "t");
    }
}

TEST_F(CopyMoveTest, SparseFileStaysSparse)
{
    // 256 MiB, while each case holds at most 8 KiB of data, so filled holes cannot go unnoticed.
    constexpr off_t kSize = off_t{256} << 20;
    struct Case {
        const char* what;
        std::vector<off_t> data;  // offsets of 4 KiB data blocks; the rest is holes
    };
    const Case cases[] = {
        {"holes around data", {off_t{64} << 20, off_t{200} << 20}},
        {"data at both ends", {0, kSize - 4096}},
        {"only a hole", {}},
    };
    for (const bool named : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named temporary" : ""));
            platform::SetCopyMoveHooks({{}, {}, named});
            const std::string src = P("sparse.img");
            {
                const int fd = ::open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::ftruncate(fd, kSize), 0);
                for (const off_t at : c.data) {
                    // The letter follows from the offset, so data at a wrong place is detected: 64
                    // MiB leaves 16 when divided by 23 and gives 'q', 200 MiB leaves 4 and gives
                    // 'e'.
                    const std::string block(4096, static_cast<char>('a' + at % 23));
                    ASSERT_EQ(::pwrite(fd, block.data(), block.size(), at), 4096);
                }
                ::close(fd);
            }
            struct stat ss {};
            ASSERT_EQ(::stat(src.c_str(), &ss), 0);
            // st_blocks counts units of 512 bytes. If they already add up to the full size, the
            // source has no holes and there is nothing to compare.
            if (ss.st_blocks * 512 >= kSize) GTEST_SKIP() << "this file system keeps no holes";
            uint64_t done = 0;
            CopyMoveOptions options;
            options.progress = [&](const platform::CopyProgress& p) {
                done = p.bytesDone;
                return true;
            };
            const CopyMoveResult r = CopyItem(src, P("copy.img"), options);
            ASSERT_EQ(r.code, 0);
            struct stat cs {};
            ASSERT_EQ(::stat(P("copy.img").c_str(), &cs), 0);
            EXPECT_EQ(cs.st_size, kSize);
            // Up to 128 units more, which is 64 KiB, are accepted as a difference in how the file
            // system allocates.
            EXPECT_LE(cs.st_blocks, ss.st_blocks + 128) << "the holes were filled";
            // Holes count as done work, so the progress reaches the full size even for a file that
            // is only a hole.
            EXPECT_EQ(done, static_cast<uint64_t>(kSize));
            // The data blocks are where they were, and the holes read as zeros.
            const int fd = ::open(P("copy.img").c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            std::string block(4096, '\0');
            for (const off_t at : c.data) {
                ASSERT_EQ(::pread(fd, block.data(), block.size(), at), 4096);
                EXPECT_EQ(block, std::string(4096, static_cast<char>('a' + at % 23)));
            }
            // 128 MiB lies in a hole in all three cases.
            ASSERT_EQ(::pread(fd, block.data(), block.size(), off_t{128} << 20), 4096);
            EXPECT_EQ(block, std::string(4096, '\0'));
            ::close(fd);
            // Otherwise the next case would collide with this copy.
            fs::remove(P("copy.img"));
            EXPECT_TRUE(Leftovers().empty());
        }
    }
}

TEST_F(CopyMoveTest, FinishingStepsAreCheckedAndReported)
{
    // failStep is matched against the step names the hook receives, and an empty one matches none.
    // The negative code is a marker that the check below turns into the real one.
    struct Case {
        const char* what;
        bool named;
        std::string failStep;  // the step failed with failErr ("" for none)
        int failErr;
        bool race;             // the target appears while the data is copied; the answer is Replace
        std::string expected;  // the target's content afterwards ("-" for no target)
        int code;              // of the result; -1 for EIO on the target
    };
    const Case cases[] = {
        {"replace after a race syncs first", false, "", 0, true, "new", 0},
        {"replace after a race syncs first, named", true, "", 0, true, "new", 0},
        {"a failed sync keeps the old file", false, "sync", EIO, true, "intruder", -1},
        {"close failing after the placement keeps the new file", false, "close", EIO, false, "new", -1},
        {"close failing before the placement places nothing", true, "close", EIO, false, "-", -1},
        {"rights not set are reported", false, "chmod", EIO, false, "new", -1},
        {"times not set are reported", true, "times", EIO, false, "new", -1},
        {"rights the file system cannot keep are no failure", false, "chmod", EPERM, false, "new", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir() / "t");
        WriteFile("new.txt", "new");
        fs::create_directories(dir() / "t");
        std::vector<std::string> steps;
        platform::CopyMoveHooks hooks;
        hooks.namedTemporaries = c.named;
        if (c.race)
            hooks.copyData = [&](const std::string&) {
                // Runs when the target was already found free, so the collision shows only at
                // placement. Returning 0 lets the data copy go on.
                WriteFile("t/new.txt", "intruder");
                return 0;
            };
        // Called with the name of each finishing step; a value other than 0 makes that step fail
        // with this errno. The names are recorded for the check on "sync".
        hooks.step = [&](std::string_view step, const std::string& target) {
            EXPECT_EQ(target, P("t/new.txt"));
            steps.emplace_back(step);
            return step == c.failStep ? c.failErr : 0;
        };
        platform::SetCopyMoveHooks(hooks);
        CopyMoveOptions options;
        // Matters only in the cases with a race, where the late target is then replaced.
        options.askOverwrite = [](const std::string&, const std::string&) { return OverwriteAnswer::Replace; };
        const CopyMoveResult r = CopyItem(P("new.txt"), P("t"), options);
        EXPECT_EQ(r.code, c.code < 0 ? platform::CopyResultFromErrno(EIO, true, P("t/new.txt")) : c.code);
        if (c.expected == "-") {
            EXPECT_FALSE(fs::exists(dir() / "t/new.txt"));
        } else {
            EXPECT_EQ(Read("t/new.txt"), c.expected);
        }
        if (c.race) {
            // When an existing file is replaced, the new data must be synced, or the old content
            // could be given up for data that is not on the disk yet.
            EXPECT_NE(std::find(steps.begin(), steps.end(), "sync"), steps.end());
        }
        EXPECT_TRUE(Leftovers().empty());
    }

    // A copied folder whose rights cannot be set is reported too.
    WriteFile("tree/in", "i");
    platform::CopyMoveHooks hooks;
    // Fails for the copied folder alone; the file inside it gets its rights as usual.
    hooks.step = [&](std::string_view step, const std::string& target) {
        return step == "chmod" && target == P("out") ? EIO : 0;
    };
    platform::SetCopyMoveHooks(hooks);
    const CopyMoveResult r = CopyItem(P("tree"), P("out"));
    ASSERT_EQ(r.problems.size(), 1u);
    // The failure happened on the target, yet the problem names the source item, so a caller can
    // tell which item it concerns.
    EXPECT_EQ(r.problems[0].path, P("tree"));
    EXPECT_EQ(Read("out/in"), "i");
}

TEST_F(CopyMoveTest, RenameOnCollisionNames)
{
    WriteFile("d/a.txt", "a");
    WriteFile("d/.profile", "p");
    WriteFile("d/folder.x/in", "i");
    CopyMoveOptions rename;
    rename.renameOnCollision = true;
    struct Case {
        std::string source;
        std::string expected;
    };
    // The order matters: each copy stays in d, so the same source gets no number, then (2), then
    // (3). The addition goes before the extension, but the leading dot of .profile and the dot in
    // a folder's name do not start one.
    const Case cases[] = {
        {"d/a.txt", "d/a - コピー.txt"},
        {"d/a.txt", "d/a - コピー (2).txt"},
        {"d/a.txt", "d/a - コピー (3).txt"},
        {"d/.profile", "d/.profile - コピー"},
        {"d/folder.x", "d/folder.x - コピー"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const CopyMoveResult r = CopyItem(P(c.source), P("d"), rename);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.target, P(c.expected));
        // Folders are compared by the file in them.
        const std::string inside = fs::is_directory(dir() / c.source) ? "/in" : "";
        EXPECT_EQ(Read(c.expected + inside), Read(c.source + inside));
    }
    // Without the flag, a copy onto itself is refused.
    EXPECT_EQ(CopyItem(P("d/a.txt"), P("d")).code, platform::DE_SAMEFILE);
    // The flag makes new names for copies only; a move onto itself stays refused.
    EXPECT_EQ(MoveItem(P("d/a.txt"), P("d"), rename).code, platform::DE_SAMEFILE);
}

TEST_F(CopyMoveTest, RefusedOperationsChangeNothing)
{
    WriteFile("tree/x/f", "f");
    WriteFile("file", "1");
    WriteFile("has/file/keep", "folder in the way");
    WriteFile("has2/tree", "file in the way");
    // One character more than a single name may have, while the path as a whole stays short.
    const std::string longName(NAME_MAX + 1, 'n');
    // Grows by 201 characters per round, each part being a valid name, until the total reaches
    // PATH_MAX. So only the length of the whole path can be the reason for the refusal.
    std::string deep = P("deep");
    while (deep.size() < PATH_MAX) deep += "/" + std::string(200, 'd');
    struct Case {
        const char* what;
        std::string source, destination;
        int32_t code;
        bool move;
    };
    // An existing folder as destination takes the source under its name: the file meets the folder
    // has/file, the tree meets the file has2/tree, and moving tree onto tree means tree/tree,
    // which lies inside the source.
    const Case cases[] = {
        {"into itself", P("tree"), P("tree/x"), platform::DE_DESTSUBTREE, false},
        {"onto itself as a folder", P("tree"), P("tree"), platform::DE_DESTSUBTREE, true},
        {"move into itself", P("tree"), P("tree/x/y"), platform::DE_DESTSUBTREE, true},
        {"missing source", P("missing"), P("out"), platform::DE_INVALIDFILES, false},
        {"file onto a folder", P("file"), P("has"), platform::DE_FILEDESTISFLD, false},
        {"folder onto a file", P("tree"), P("has2"), platform::DE_FLDDESTISFILE, false},
        {"name part too long", P("file"), P(longName), platform::DE_FILENAMETOOLONG, false},
        {"path too long", P("file"), deep, platform::DE_PATHTOODEEP, true},
        {"root", "/", P("out"), platform::DE_ROOTDIR, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CopyMoveResult r = c.move ? MoveItem(c.source, c.destination) : CopyItem(c.source, c.destination);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(Read("tree/x/f"), "f");
        EXPECT_EQ(Read("file"), "1");
        EXPECT_EQ(Read("has/file/keep"), "folder in the way");
        EXPECT_EQ(Read("has2/tree"), "file in the way");
        EXPECT_FALSE(fs::exists(dir() / "out"));
        // This is where a copy of the tree into its own subfolder would have begun.
        EXPECT_FALSE(fs::exists(dir() / "tree/x/tree"));
        EXPECT_FALSE(fs::exists(dir() / "deep"));
    }
}

TEST_F(CopyMoveTest, ErrnoMapsToOneCode)
{
    // ENAMETOOLONG stands for a long name as well as a long path; the path decides. With a part
    // above NAME_MAX it becomes the code for a name, with /a/b the one for the path.
    const std::string longPart = "/a/" + std::string(NAME_MAX + 1, 'x');
    struct Case {
        int err;
        bool dest;
        std::string path;
        int32_t code;
    };
    // The same errno gives different codes for the two sides: EACCES at the source has a code of
    // its own, while at the target it is the system code with the destination bit.
    const Case cases[] = {
        {EACCES, false, "", platform::DE_ACCESSDENIEDSRC},
        {EACCES, true, "", static_cast<int32_t>(ERROR_ACCESS_DENIED) | platform::ERRORONDEST},
        {ENOENT, false, "", platform::DE_INVALIDFILES},
        {ENOSPC, true, "", static_cast<int32_t>(ERROR_DISK_FULL) | platform::ERRORONDEST},
        {EFBIG, true, "", platform::DE_FILE_TOO_LARGE | platform::ERRORONDEST},
        {ENAMETOOLONG, true, longPart, platform::DE_FILENAMETOOLONG | platform::ERRORONDEST},
        {ENAMETOOLONG, false, "/a/b", platform::DE_PATHTOODEEP},
        {EIO, false, "", platform::DE_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(platform::CopyResultFromErrno(c.err, c.dest, c.path), c.code);
    }
}

TEST_F(CopyMoveTest, ProgressReportsAndCancelLeavesNoHalfFile)
{
    const std::string big(9u << 20, 'z');  // more than one copy block
    WriteFile("src/big", big);
    WriteFile("src/small", "s");
    std::vector<platform::CopyProgress> seen;
    CopyMoveOptions all;
    all.progress = [&](const platform::CopyProgress& p) {
        seen.push_back(p);
        // False only once all items are done, that is, in the closing report; the copy must still
        // count as a success.
        return p.itemsDone < p.itemsTotal;  // a "stop" in the closing report comes too late to cancel
    };
    ASSERT_EQ(CopyItem(P("src"), P("whole"), all).code, 0);
    ASSERT_FALSE(seen.empty());
    // The 9 MiB of the big file plus the single byte of the small one.
    EXPECT_EQ(seen.back().bytesDone, big.size() + 1);
    EXPECT_EQ(seen.back().bytesTotal, big.size() + 1);
    // The folder counts as an item besides its two files.
    EXPECT_EQ(seen.back().itemsDone, 3u);
    EXPECT_EQ(seen.back().itemsTotal, 3u);
    // Equal neighbours are allowed: an item without data raises the item count and not the bytes.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(),
                               [](const auto& a, const auto& b) { return a.bytesDone < b.bytesDone; }));
    EXPECT_EQ(Read("whole/big").size(), big.size());

    // Stop in the middle of the big file's data.
    CopyMoveOptions stop;
    // Goes on until the first report that includes copied data, then asks to stop.
    stop.progress = [](const platform::CopyProgress& p) { return p.bytesDone == 0; };
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        platform::SetCopyMoveHooks({{}, {}, named});
        const CopyMoveResult r = CopyItem(P("src"), P("part"), stop);
        EXPECT_EQ(r.code, platform::DE_OPCANCELED);
        EXPECT_TRUE(r.aborted);
        EXPECT_FALSE(fs::exists(dir() / "part/big"));
        // Missing whichever file came first: a cancel ends the whole operation and not just the
        // current file.
        EXPECT_FALSE(fs::exists(dir() / "part/small"));
        // A small file is copied in one piece; stopped after that piece, it is not placed either.
        const CopyMoveResult lone = CopyItem(P("src/small"), P("lone"), stop);
        EXPECT_EQ(lone.code, platform::DE_OPCANCELED);
        EXPECT_FALSE(fs::exists(dir() / "lone"));
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(CopyMoveTest, MoveOnOneFileSystemRenames)
{
    MakeTree();
    struct stat before {};
    ASSERT_EQ(::stat(P("src/sub/b.txt").c_str(), &before), 0);
    const CopyMoveResult r = MoveItem(P("src"), P("moved"));
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "src")));
    struct stat after {};
    ASSERT_EQ(::stat(P("moved/sub/b.txt").c_str(), &after), 0);
    // The same inode proves a rename; a copy would have got a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(IsLink("moved/link"));
    // A FIFO moved by rename is no data copy; it goes along.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir() / "moved/fifo")));
}

TEST_F(CopyMoveTest, MoveWithoutTheNoReplaceFlagStillMovesEverything)
{
    MakeTree();
    platform::CopyMoveHooks hooks;
    // Acts as a file system whose rename cannot refuse an existing target by itself, so the move
    // has to reach the free name in another way.
    hooks.withoutNoReplace = true;
    platform::SetCopyMoveHooks(hooks);
    struct stat before {};
    ASSERT_EQ(::stat(P("src/sub/b.txt").c_str(), &before), 0);
    // A file, a link and a folder each to a new name; the file keeps its identity.
    EXPECT_EQ(MoveItem(P("src/a.txt"), P("moved.txt")).code, 0);
    // The link is moved as a link, with its text unchanged, although a.txt has already left the
    // folder.
    EXPECT_EQ(MoveItem(P("src/link"), P("moved-link")).code, 0);
    EXPECT_EQ(MoveItem(P("src"), P("moved")).code, 0);
    EXPECT_EQ(Read("moved.txt"), "alpha");
    EXPECT_EQ(LinkTarget("moved-link"), "a.txt");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "src")));
    struct stat after {};
    ASSERT_EQ(::stat(P("moved/sub/b.txt").c_str(), &after), 0);
    // Taken before the first move and compared after the last, so the folder too was renamed
    // rather than copied.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Copies place their data the same way.
    EXPECT_EQ(CopyItem(P("moved.txt"), P("copied.txt")).code, 0);
    EXPECT_EQ(Read("copied.txt"), "alpha");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(CopyMoveTest, MoveMergesIntoExistingFolderAskingForCollisions)
{
    WriteFile("src/t/a", "new a");
    WriteFile("src/t/b", "new b");
    WriteFile("src/t/c", "new c");
    WriteFile("dst/t/a", "old a");
    WriteFile("dst/t/b", "old b");
    CopyMoveOptions options;
    // Asked for a and b only; c has no counterpart in the target and moves without a question.
    options.askOverwrite = [&](const std::string& s, const std::string&) {
        return fs::path(s).filename() == "a" ? OverwriteAnswer::Replace : OverwriteAnswer::Skip;
    };
    const CopyMoveResult r = MoveItem(P("src/t"), P("dst"), options);
    EXPECT_EQ(r.code, 0);
    // Skipping is no error, so the code stays 0, and the flag alone tells the caller that
    // something was left out.
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(Read("dst/t/a"), "new a");
    EXPECT_EQ(Read("dst/t/b"), "old b");
    EXPECT_EQ(Read("dst/t/c"), "new c");
    // The skipped item keeps its source, and so does its folder.
    EXPECT_EQ(Read("src/t/b"), "new b");
    EXPECT_FALSE(fs::exists(dir() / "src/t/a"));
}

TEST_F(CopyMoveTest, MoveLeavesTheTargetAloneUnlessReplaceIsAnswered)
{
    struct Case {
        const char* what;
        std::optional<OverwriteAnswer> answer;  // none: no callback
        bool crossDevice;
        bool appears;      // the target appears between the look-up and the rename
        bool withoutFlag;  // a file system without the no-replace flag
    };
    std::vector<Case> cases;
    // Two by two by two by three makes 24 cases, each run with a full and an empty source. Replace
    // is left out, since it is the one answer that may change the target.
    for (const bool crossDevice : {false, true})
        for (const bool appears : {false, true})
            for (const bool withoutFlag : {false, true})
                for (const auto answer : {std::optional<OverwriteAnswer>{}, std::optional{OverwriteAnswer::Skip},
                                          std::optional{OverwriteAnswer::Cancel}})
                    cases.push_back({"", answer, crossDevice, appears, withoutFlag});
    for (const std::string source : {"new", ""}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "answer " << (c.answer ? static_cast<int>(*c.answer) : -1)
                                            << (c.crossDevice ? ", across file systems" : "")
                                            << (c.appears ? ", target appears" : "")
                                            << (c.withoutFlag ? ", no no-replace flag" : "")
                                            << (source.empty() ? ", empty source" : ""));
            fs::remove_all(dir() / "t");
            WriteFile("new.txt", source);
            // Without this file the look-up finds the name free; the rename hook then creates it.
            if (!c.appears) WriteFile("t/new.txt", "old");
            fs::create_directories(dir() / "t");
            platform::CopyMoveHooks hooks;
            // Runs just before the rename. EXDEV makes the move fall back to copying and deleting,
            // 0 lets the real rename take place.
            hooks.rename = [&](const std::string&, const std::string& to) {
                if (c.appears && !fs::exists(to)) WriteFile("t/new.txt", "old");
                return c.crossDevice ? EXDEV : 0;
            };
            hooks.withoutNoReplace = c.withoutFlag;
            platform::SetCopyMoveHooks(hooks);
            CopyMoveOptions options;
            if (c.answer) options.askOverwrite = [&](const std::string&, const std::string&) { return *c.answer; };
            const CopyMoveResult r = MoveItem(P("new.txt"), P("t"), options);
            // Skip is shown by the flag alone and a missing callback by the code, so either one
            // will do.
            EXPECT_TRUE(r.code != 0 || r.aborted);
            EXPECT_EQ(Read("t/new.txt"), "old");
            EXPECT_TRUE(fs::exists(dir() / "new.txt"));
            EXPECT_EQ(Read("new.txt"), source);
            EXPECT_TRUE(Leftovers().empty());
        }
    }
}

// Moves across file systems, with the rename failing as it does between two mounts.
class CrossDeviceMove : public CopyMoveTest {
protected:
    void SetUp() override
    {
        CopyMoveTest::SetUp();
        // EXDEV is what rename gives between two file systems, so each move here has to copy and
        // then delete.
        platform::SetCopyMoveHooks({[](const std::string&, const std::string&) { return EXDEV; }, {}});
    }
    std::vector<std::string> SourceFiles() const
    {
        // Lists folders, links and other entries as well as files, relative to the test folder and
        // sorted, so that two listings can be compared.
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir() / "src"))
            names.push_back(fs::relative(e.path(), dir()).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CrossDeviceMove, CopiesAllThenDeletesTheSource)
{
    WriteFile("src/a", "a");
    WriteFile("src/sub/b", "b");
    fs::create_symlink("a", dir() / "src/link");
    const auto before = SourceFiles();
    int copied = 0;
    // While any data is copied, the source is still whole.
    platform::SetCopyMoveHooks({[](const std::string&, const std::string&) { return EXDEV; },
                                [&](const std::string&) {
                                    ++copied;
                                    EXPECT_EQ(SourceFiles(), before);
                                    return 0;
                                }});
    const CopyMoveResult r = MoveItem(P("src"), P("dst"));
    EXPECT_EQ(r.code, 0);
    // Only the two regular files have data to copy; the link is made anew and does not reach this
    // hook.
    EXPECT_EQ(copied, 2);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "src")));
    EXPECT_EQ(Read("dst/a"), "a");
    EXPECT_EQ(Read("dst/sub/b"), "b");
    EXPECT_TRUE(IsLink("dst/link"));
}

TEST_F(CrossDeviceMove, AnyFailureLeavesTheSourceWhole)
{
    struct Case {
        const char* what;
        // Runs after the source is built and may replace the hooks or add entries on either side.
        std::function<void()> spoil;  // makes one item fail
        int32_t code;
    };
    const Case cases[] = {
        {"disk full midway",
         [] {
             platform::SetCopyMoveHooks({[](const std::string&, const std::string&) { return EXDEV; },
                                         [](const std::string& s) {
                                             return fs::path(s).filename() == "m" ? ENOSPC : 0;
                                         }});
         },
         static_cast<int32_t>(ERROR_DISK_FULL) | platform::ERRORONDEST},
        {"a FIFO in the tree", [this] { ASSERT_EQ(::mkfifo(P("src/sub/fifo").c_str(), 0600), 0); }, kRefused},
        {"an existing target not to be replaced", [this] { WriteFile("dst/src/sub/z", "keep"); }, kExists},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir() / "src");
        fs::remove_all(dir() / "dst");
        // Resets what the first case installed; otherwise its full disk would also hit the later
        // ones.
        platform::SetCopyMoveHooks({[](const std::string&, const std::string&) { return EXDEV; }, {}});
        WriteFile("src/a", "a");
        WriteFile("src/sub/m", "m");
        WriteFile("src/sub/z", "z");
        c.spoil();
        // Listed after the spoiling, because the FIFO is then part of the source that must
        // survive.
        const auto before = SourceFiles();
        const CopyMoveResult r = MoveItem(P("src"), P("dst"));
        EXPECT_EQ(r.code, c.code);
        // Items copied before the failure must still be at the source as well: deleting starts
        // only after everything has arrived.
        EXPECT_EQ(SourceFiles(), before);
        EXPECT_EQ(Read("src/sub/m"), "m");
        EXPECT_EQ(Read("src/sub/z"), "z");
        EXPECT_TRUE(Leftovers().empty());
    }
}

// Names of one file within the copied tree stay names of one file, a name outside the tree does not
// come along, and owner and group stay as they were (seen when the test runs as root): for a copy
// and for a move across file systems.
TEST_F(CrossDeviceMove, CopyAndMoveKeepHardLinksAndTheOwner)
{
    // Only root may give files to other owners, so the owner checks are left out for other users.
    const bool root = ::geteuid() == 0;
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        fs::remove_all(dir() / "src");
        fs::remove_all(dir() / "dst");
        fs::remove_all(dir() / "outside");
        WriteFile("src/a", "shared");
        fs::create_directories(dir() / "src" / "sub");
        fs::create_hard_link(dir() / "src" / "a", dir() / "src" / "sub" / "a2");
        fs::create_hard_link(dir() / "src" / "a", dir() / "src" / "sub" / "a3");
        WriteFile("src/b", "b");
        // The second name of b lies outside the tree and must neither be copied nor disturbed.
        fs::create_hard_link(dir() / "src" / "b", dir() / "outside");
        fs::create_symlink("a", dir() / "src" / "link");
        if (root) {
            ASSERT_EQ(::chown(P("src/a").c_str(), 12345, 12346), 0);
            ASSERT_EQ(::chown(P("src/sub").c_str(), 12347, 12348), 0);
            // lchown changes the link itself; chown would follow it to a and overwrite the ids set
            // above.
            ASSERT_EQ(::lchown(P("src/link").c_str(), 12349, 12350), 0);
        }
        const CopyMoveResult r = move ? MoveItem(P("src"), P("dst")) : CopyItem(P("src"), P("dst"));
        ASSERT_EQ(r.code, 0);
        struct stat a {
        }, a2{}, a3{}, b{}, sub{}, link{};
        ASSERT_EQ(::lstat(P("dst/a").c_str(), &a), 0);
        ASSERT_EQ(::lstat(P("dst/sub/a2").c_str(), &a2), 0);
        ASSERT_EQ(::lstat(P("dst/sub/a3").c_str(), &a3), 0);
        ASSERT_EQ(::lstat(P("dst/b").c_str(), &b), 0);
        ASSERT_EQ(::lstat(P("dst/sub").c_str(), &sub), 0);
        ASSERT_EQ(::lstat(P("dst/link").c_str(), &link), 0);
        EXPECT_EQ(a.st_ino, a2.st_ino);
        EXPECT_EQ(a.st_ino, a3.st_ino);
        // The names a, a2 and a3 make three, so no further name, such as that of a temporary,
        // still refers to the file.
        EXPECT_EQ(a.st_nlink, 3u);
        // At the source b has two names, but just one is in the tree, so its copy stands alone.
        EXPECT_EQ(b.st_nlink, 1u);
        EXPECT_EQ(Read("dst/sub/a3"), "shared");
        if (root) {
            EXPECT_EQ(a.st_uid, 12345u);
            EXPECT_EQ(a.st_gid, 12346u);
            EXPECT_EQ(sub.st_uid, 12347u);
            EXPECT_EQ(sub.st_gid, 12348u);
            EXPECT_EQ(link.st_uid, 12349u);
            EXPECT_EQ(link.st_gid, 12350u);
        }
        // The source is there after a copy and gone after a move.
        EXPECT_EQ(fs::exists(dir() / "src"), !move);
        EXPECT_EQ(Read("outside"), "b");
    }
}

TEST_F(CopyMoveTest, MoveToARealSecondFileSystem)
{
    // /dev/shm is a tmpfs on most systems; without a second file system there is nothing to test.
    struct stat here {
    }, shm{};
    // Equal device numbers mean that both places are on one file system, where the move would be a
    // plain rename.
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 ||
        ::stat(dir().c_str(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no writable second file system at /dev/shm";
    std::string other = "/dev/shm/twk-move-XXXXXX";
    // mkdtemp replaces the X characters in place with the same number of others, so the string
    // then holds the real name.
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    WriteFile("src/a", "a");
    WriteFile("src/sub/b", "b");
    fs::create_symlink("sub", dir() / "src/link");
    const CopyMoveResult r = MoveItem(P("src"), other);
    EXPECT_EQ(r.code, 0);
    // The new folder exists, so src is placed inside it.
    EXPECT_EQ(r.target, other + "/src");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "src")));
    EXPECT_EQ(twk_test::ReadFile(other + "/src/sub/b"), "b");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(other + "/src/link")));
    // This folder lies outside the test folder, so the test has to remove it itself.
    fs::remove_all(other);
}

}  // namespace
