/*
 * Runs the wipe functions on real files in a temporary directory and judges them by what is left
 * on disk. Single passes are compared byte for byte with the fill value, or with a qzWipeRandom
 * stream rebuilt from the seed the pass handed out. A whole wipe deletes its file, so the hook
 * called before the deletion is the one place where its last content can be read. The other tests
 * cover refused, missing, changed and cancelled files, which must keep their names.
 */
#include "libqz/qzWipe.h"

#include "libqz/qzFormat.h"
#include "platform/fs/change_notify.h"
#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

using namespace libqz;

namespace {

class WipeTest : public twk_test::TempDirTest {
protected:
    void TearDown() override
    {
        // The hook outlives the fixture and may hold references to locals of a finished test body,
        // so an empty one replaces it here.
        qzSetWipeBeforeDeleteHook({});
        TempDirTest::TearDown();
    }
    std::u16string W(const std::string& name) const { return platform::Utf8ToUtf16((dir() / name).string()); }
    // Content that no pass writes: every byte 0x5A.
    std::string Original(size_t n) const { return std::string(n, '\x5A'); }
    size_t FileCount() const
    {
        // The {} becomes the default-constructed end iterator. Links and folders count as one
        // entry each, and folders are not entered.
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir()), {}));
    }
};

}  // namespace

TEST(QzWipeRandom, FollowsTheDesignedSequence)
{
    qzWipeRandom r(1);
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
    qzWipeRandom bytes(7);
    // The upper bound is exclusive: draws lie in 0 to 254, and 255 must never turn up.
    for (int i = 0; i < 10000; ++i) EXPECT_LT(bytes.NextByte(), 255);
}

TEST_F(WipeTest, EachPassRewritesEveryBlockAndKeepsTheSize)
{
    // 5000 is 4096 plus 904, so a pass that rounded its last write up to a full 4096 would show as
    // a longer file.
    WriteFile("f", Original(5000));
    struct Pass {
        uint8_t fill;
    };
    for (const Pass p : {Pass{0x00}, Pass{0xFF}, Pass{0xF6}}) {
        ASSERT_TRUE(qzOverwriteFile(W("f"), p.fill));
        EXPECT_EQ(twk_test::ReadFile(dir() / "f"), std::string(5000, static_cast<char>(p.fill)));
    }
    uint32_t seed = 0;
    ASSERT_TRUE(qzOverwriteFileRandom(&seed, W("f")));
    const std::string random = twk_test::ReadFile(dir() / "f");
    ASSERT_EQ(random.size(), 5000u);
    // One generator runs over the whole file: byte i must be draw i + 1 of the seed, with no
    // restart at a block boundary.
    qzWipeRandom expect(seed);
    for (size_t i = 0; i < random.size(); ++i) ASSERT_EQ(static_cast<uint8_t>(random[i]), expect.NextByte()) << i;
    EXPECT_TRUE(qzVerifyRandomFile(W("f"), seed));
    EXPECT_FALSE(qzVerifyRandomFile(W("f"), seed + 1));
}

TEST_F(WipeTest, VerificationIgnoresOtherThreadsDrawingRandomNumbers)
{
    WriteFile("f", Original(3 * 4096 + 17));
    std::atomic<bool> stop{false};
    // std::rand has one state for the whole process. If the passes or their check drew from it,
    // this thread would disturb the stream that has to be repeated from the seed.
    std::thread noise([&] {
        while (!stop) std::rand();
    });
    // The sequence leaves the file in place, so the same name works three times. EXPECT is used
    // because an early return would destroy a thread not yet joined, which ends the process.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(qzWipe3Sequence(W("f")));
    stop = true;
    noise.join();
}

TEST_F(WipeTest, AFileChangedBeforeItsCheckFailsAndStays)
{
    WriteFile("f", Original(5000));
    uint32_t seed = 0;
    ASSERT_TRUE(qzOverwriteFileRandom(&seed, W("f")));
    std::string changed = twk_test::ReadFile(dir() / "f");
    // Flips one bit of the last byte, so the check has to read to the very end to notice it.
    changed[4999] = static_cast<char>(static_cast<uint8_t>(changed[4999]) ^ 1);
    WriteFile("f", changed);
    EXPECT_FALSE(qzVerifyRandomFile(W("f"), seed));
    EXPECT_FALSE(qzVerifyRandomFile(W("missing"), seed));
}

TEST_F(WipeTest, WipesLeaveNoOriginalByteAndRemoveTheFile)
{
    for (bool seven : {false, true}) {
        WriteFile("secret", Original(9000));
        std::string seen;
        // Runs once the file has its temporary name and its final content. The copy must be taken
        // now, because the file is gone when the wipe returns.
        qzSetWipeBeforeDeleteHook([&](const std::string& temp) {
            EXPECT_NE(temp.find("/___"), std::string::npos);
            seen = twk_test::ReadFile(temp);
        });
        std::vector<uint32_t> events;
        const int id = platform::AddChangeListener(
            [&](uint32_t e, const std::string&, const std::string&) { events.push_back(e); });
        const auto before = static_cast<uint32_t>(std::time(nullptr));
        EXPECT_TRUE(seven ? qzWipeFile7Pass(W("secret")) : qzWipeFile3Pass(W("secret")));
        const auto after = static_cast<uint32_t>(std::time(nullptr));
        platform::RemoveChangeListener(id);
        // Every byte on disk is the last random pass's: the stream of a seed taken during the wipe.
        ASSERT_EQ(seen.size(), 9000u);
        bool matched = false;
        // The whole wipes don't hand out their seed, so each second between the two clock readings
        // is tried. With before 100 and after 101, the seeds 100 and 101 are tested, each with a
        // fresh generator.
        for (uint32_t seed = before; seed <= after && !matched; ++seed) {
            qzWipeRandom r(seed);
            matched = std::all_of(seen.begin(), seen.end(), [&](char c) { return static_cast<uint8_t>(c) == r.NextByte(); });
        }
        EXPECT_TRUE(matched);
        EXPECT_EQ(events, (std::vector<uint32_t>{platform::SHCNE_RENAMEITEM, platform::SHCNE_DELETE}));
        EXPECT_EQ(FileCount(), 0u);
    }
}

TEST_F(WipeTest, AnEmptyFileIsMovedAndDeleted)
{
    WriteFile("empty", "");
    EXPECT_TRUE(qzWipeFile3Pass(W("empty")));
    EXPECT_EQ(FileCount(), 0u);
}

TEST_F(WipeTest, ALinkIsRemovedAndItsTargetKept)
{
    WriteFile("target", Original(100));
    std::filesystem::create_symlink(dir() / "target", dir() / "link");
    // A single pass refuses a link instead of following it, while the whole wipe succeeds by
    // removing the link itself.
    EXPECT_FALSE(qzOverwriteFile(W("link"), 0));
    EXPECT_TRUE(qzWipeFile7Pass(W("link")));
    EXPECT_FALSE(std::filesystem::is_symlink(dir() / "link"));
    EXPECT_EQ(twk_test::ReadFile(dir() / "target"), Original(100));
    EXPECT_EQ(FileCount(), 1u);
}

TEST_F(WipeTest, RefusedFilesStayUntouched)
{
    // Read-only (no owner write bit), a second name, and a folder: every wipe fails with no rename.
    WriteFile("readonly", Original(10));
    std::filesystem::permissions(dir() / "readonly", std::filesystem::perms::owner_read);
    WriteFile("linked", Original(10));
    // Both names share one content, so overwriting "linked" would also destroy what "other name"
    // shows.
    ASSERT_EQ(::link((dir() / "linked").c_str(), (dir() / "other name").c_str()), 0);
    std::filesystem::create_directory(dir() / "folder");
    for (const char* name : {"readonly", "linked", "folder", "missing"}) {
        EXPECT_FALSE(qzWipeFile3Pass(W(name))) << name;
        EXPECT_FALSE(qzWipeFile7Pass(W(name))) << name;
    }
    // errno says why, for the caller's message (the owner's missing write bit counts for root too).
    struct Why {
        const char* name;
        int err;
    };
    for (const Why& w : {Why{"readonly", EACCES}, Why{"linked", EMLINK}, Why{"missing", ENOENT}}) {
        // Cleared first, so that a value left by an earlier call cannot satisfy the comparison.
        errno = 0;
        EXPECT_FALSE(qzOverwriteFile(W(w.name), 0)) << w.name;
        EXPECT_EQ(errno, w.err) << w.name;
    }
    EXPECT_EQ(twk_test::ReadFile(dir() / "readonly"), Original(10));
    EXPECT_EQ(twk_test::ReadFile(dir() / "other name"), Original(10));
    EXPECT_EQ(FileCount(), 4u);
}

TEST_F(WipeTest, AnExistingTemporaryNameIsNeverReplaced)
{
    // Occupy every name the next seconds could form.
    const auto now = static_cast<uint64_t>(std::time(nullptr));
    for (uint64_t t = now; t < now + 3; ++t) {
        // The temporary name is built from the clock. At second 1000000 the value is 1000001, or
        // 0xF4241, whose low 16 bits give "___4241.tmp".
        const uint32_t unique = static_cast<uint32_t>(t % 4294967294u) + 1;
        WriteFile(platform::Utf16ToUtf8(qzFormat(u"___%X.tmp", unique & 0xFFFF)), "occupied");
    }
    WriteFile("victim", "v");
    EXPECT_FALSE(qzRenameAndDeleteFile(W("victim")));
    EXPECT_EQ(twk_test::ReadFile(dir() / "victim"), "v");
    for (const auto& e : std::filesystem::directory_iterator(dir())) {
        if (e.path().filename() == "victim") continue;
        EXPECT_EQ(twk_test::ReadFile(e.path()), "occupied");
    }
}

TEST_F(WipeTest, ACancelStopsBetweenBlocksAndLeavesTheFileWhereItIs)
{
    // Ten blocks; the cancel test answers yes at its n-th question (asked before each block, and
    // before each block the check of a random pass reads).
    constexpr size_t kBlocks = 10;
    struct Case {
        const char* what;
        std::function<bool(const qzWipeCancel&)> wipe;
        int cancelAt;
        size_t blocksWritten;  // by the first pass, before the cancel
    };
    // The question comes before the block, so a yes at question 4 leaves 3 blocks written. In the
    // last case questions 1 to 30 belong to the three passes and 31 and 32 to the check, so all 10
    // blocks are written.
    const Case cases[] = {
        {"zero pass", [&](const qzWipeCancel& c) { return qzOverwriteFile(W("f"), 0x00, c); }, 4, 3},
        {"random pass", [&](const qzWipeCancel& c) { return qzOverwriteFileRandom(nullptr, W("f"), c); }, 1, 0},
        {"three passes", [&](const qzWipeCancel& c) { return qzWipeFile3Pass(W("f"), c); }, 7, 6},
        {"seven passes", [&](const qzWipeCancel& c) { return qzWipeFile7Pass(W("f"), c); }, 2, 1},
        // After the three passes, in the check of the random one: the whole file is written.
        {"three passes, in the check", [&](const qzWipeCancel& c) { return qzWipeFile3Pass(W("f"), c); },
         3 * kBlocks + 2, kBlocks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("f", Original(kBlocks * kWipeBlockSize));
        int asked = 0;
        errno = 0;
        EXPECT_FALSE(c.wipe([&] { return ++asked == c.cancelAt; }));
        EXPECT_EQ(errno, ECANCELED);
        EXPECT_EQ(asked, c.cancelAt);  // nothing asked after the cancel
        // Still under its own name, its size kept; the blocks after the cancel hold what they held.
        const std::string now = twk_test::ReadFile(dir() / "f");
        ASSERT_EQ(now.size(), kBlocks * kWipeBlockSize);
        EXPECT_EQ(FileCount(), 1u);
        const size_t split = c.blocksWritten * kWipeBlockSize;
        // When every block was written, split equals the size; substr then gives an empty string,
        // which matches Original(0).
        EXPECT_EQ(now.substr(split), Original(now.size() - split));
        for (size_t block = 0; block < c.blocksWritten; ++block)
            EXPECT_NE(now.substr(block * kWipeBlockSize, kWipeBlockSize), Original(kWipeBlockSize)) << block;
    }
}
