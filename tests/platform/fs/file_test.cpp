/*
 * Exercises the file, mapping, rename and search wrappers against real entries in a temporary
 * folder. Each test builds its own entries, drives one wrapper object through a chain of calls,
 * and then checks the outcome through a separate route such as reading the file back or asking
 * std::filesystem. The order inside a test matters, because one File, MappedFile or DirSearch is
 * reused after failed and successful calls alike, and later checks build on the position, length
 * or open state left before them.
 */
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/fs/mapped_file.h"

#include "platform/base/win_types.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

using platform::File;
using platform::MappedFile;

namespace {

class FsTest : public twk_test::TempDirTest {
protected:
    // The name may contain subfolders and need not exist, so the same helper serves the failure
    // cases.
    std::string P(const std::string& name) const { return (dir() / name).string(); }
};

}  // namespace

TEST_F(FsTest, PositionsAndSizesAre64Bit)
{
    // A sparse file of 3 GB takes no space but needs positions past 2^31.
    File f;
    ASSERT_TRUE(f.CreateAlways(P("big")));
    // The multiplication has to happen in 64 bits: 3 << 30 is 3221225472, more than a 32-bit int
    // can hold.
    const int64_t threeGb = int64_t{3} << 30;
    ASSERT_EQ(f.Seek(threeGb - 1, 0), threeGb - 1);
    ASSERT_EQ(f.Write("z", 1), 1);
    EXPECT_EQ(f.Size(), threeGb);
    EXPECT_EQ(f.Tell(), threeGb);
    // The second argument picks the origin: 0 is the start, 1 the current position, 2 the end.
    // Going 10 back from the end and then 5 forward lands 5 before the end. An origin of 3 is
    // refused, and the position must stay where it was.
    EXPECT_EQ(f.Seek(-10, 2), threeGb - 10);
    EXPECT_EQ(f.Seek(5, 1), threeGb - 5);
    EXPECT_EQ(f.Seek(0, 3), -1);
    EXPECT_EQ(f.Tell(), threeGb - 5);
}

TEST_F(FsTest, CreateAlwaysEmptiesAndRenameNeverReplaces)
{
    const auto path = twk_test::TempDirTest::WriteFile("ten", "0123456789");
    // The file already holds ten bytes, so success here has to mean that the old content was cut
    // to nothing.
    EXPECT_TRUE(platform::CreateEmptyFile(path.string()));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_FALSE(platform::CreateEmptyFile(P("no/such/folder/x")));

    WriteFile("a", "A");
    WriteFile("b", "B");
    EXPECT_FALSE(platform::RenameNoReplace(P("a"), P("b")));
    EXPECT_EQ(twk_test::ReadFile(P("b")), "B");
    // This second rename also proves that the refused one left "a" in place, since its content now
    // turns up under "c".
    EXPECT_TRUE(platform::RenameNoReplace(P("a"), P("c")));
    EXPECT_EQ(twk_test::ReadFile(P("c")), "A");
}

TEST_F(FsTest, NoFollowOpenTakesRegularFilesOnly)
{
    WriteFile("target", "keep");
    std::filesystem::create_symlink(P("target"), P("link"));
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
    File f;
    EXPECT_FALSE(f.OpenRegularNoFollow(P("link"), true));
    // A plain open of a fifo for reading waits until a writer appears, and here none ever does, so
    // a blocking open would hang the test.
    EXPECT_FALSE(f.OpenRegularNoFollow(P("fifo"), false));  // and does not block
    EXPECT_FALSE(f.OpenRegularNoFollow(dir().string(), false));
    ASSERT_TRUE(f.OpenRegularNoFollow(P("target"), true));
    EXPECT_EQ(f.LinkCount(), 1u);
    // The arguments are data, count and file offset. Only byte 0 changes, which turns "keep" into
    // "Keep" and shows that opening did not empty the file.
    EXPECT_EQ(f.WriteAt("K", 1, 0), 1);
    EXPECT_TRUE(f.DataSync());
    EXPECT_EQ(twk_test::ReadFile(P("target")), "Keep");
}

TEST_F(FsTest, WriteOpensCreateNewAndSetLengthReportTheSystemsErrors)
{
    WriteFile("target", "abcdef");
    std::filesystem::create_symlink(P("target"), P("link"));
    File f;
    EXPECT_TRUE(f.Close()) << "nothing open";

    EXPECT_FALSE(f.CreateNew(P("target"), 0600));
    EXPECT_EQ(f.Error(), EEXIST);
    // Exclusive creation counts the link itself as an existing entry, so it neither follows the
    // link nor touches its target.
    EXPECT_FALSE(f.CreateNew(P("link"), 0600));
    EXPECT_EQ(f.Error(), EEXIST);
    EXPECT_EQ(twk_test::ReadFile(P("target")), "abcdef");
    ASSERT_TRUE(f.CreateNew(P("new"), 0640));
    EXPECT_TRUE(S_ISREG(f.Mode()));
    // The umask may take rights away, so the exact mode is not fixed. With 0600 the expression
    // gives 0 and passes; with 0644 it would leave 04 and fail.
    EXPECT_EQ(f.Mode() & 0777 & ~0640u, 0u) << "no right beyond the mode asked for";
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.IsOpen());

    EXPECT_FALSE(f.OpenWriteNoFollow(P("link")));
    EXPECT_EQ(f.Error(), ELOOP);
    EXPECT_FALSE(f.OpenWriteNoFollow(P("missing")));
    EXPECT_EQ(f.Error(), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(P("missing")));
    // Any kind of entry opens: which kinds may be written is the caller's decision.
    EXPECT_TRUE(f.OpenWriteNoFollow("/dev/null"));
    // A character device has no length to set, so the system answers EINVAL even though the open
    // succeeded.
    EXPECT_FALSE(f.SetLength(0));
    EXPECT_EQ(f.Error(), EINVAL);

    ASSERT_TRUE(f.OpenWriteNoFollow(P("target")));
    ASSERT_TRUE(f.SetLength(3));
    EXPECT_EQ(twk_test::ReadFile(P("target")), "abc");
    // Growing fills the gap with zero bytes. From "abc" the length goes to 5, then Z lands at
    // offset 4 and offset 3 stays zero.
    ASSERT_TRUE(f.SetLength(5));
    EXPECT_EQ(f.WriteAt("Z", 1, 4), 1);
    EXPECT_TRUE(f.Close());
    // The explicit length of 5 is needed, because a string built from the bare literal would stop
    // at the zero byte.
    EXPECT_EQ(twk_test::ReadFile(P("target")), std::string("abc\0Z", 5));

    ASSERT_TRUE(f.OpenRead(P("target")));
    EXPECT_FALSE(f.SetLength(0)) << "a descriptor opened for reading";
    EXPECT_EQ(f.Error(), EINVAL);
}

TEST_F(FsTest, MappedViewsAtAnyOffset)
{
    // Three whole pages of 4096 bytes plus 100 make 12388 bytes, so the last page is only partly
    // filled.
    std::string bytes(3 * 4096 + 100, '\0');
    // Neighbouring bytes differ by 7 and wrap at 256, so a view that starts a byte or two off
    // shows the wrong content.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    WriteFile("data", bytes);
    WriteFile("empty", "");

    MappedFile m;
    EXPECT_EQ(m.MapView(0, 0), nullptr);  // nothing open
    ASSERT_TRUE(m.Open(P("data")));
    struct Case {
        uint64_t offset;
        size_t length, expect;
    };
    // A length of 0 means up to the end of the file, and a length past the end is clipped: 100
    // bytes asked for at 12385 give 3. Offsets 4097 and 5 are not on a page boundary, which mmap
    // itself demands, so the pointer returned has to lie inside the mapped page.
    for (const Case c : {Case{0, 0, bytes.size()}, Case{4097, 10, 10}, Case{5, 0, bytes.size() - 5},
                         Case{bytes.size() - 3, 100, 3}}) {
        // Views are requested one after another without closing, and each pointer is used only
        // before the next request.
        const auto* p = static_cast<const char*>(m.MapView(c.offset, c.length));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m.ViewSize(), c.expect);
        EXPECT_EQ(std::string(p, c.expect), bytes.substr(c.offset, c.expect));
    }
    // An offset equal to the size leaves no bytes to show, so the answer is null rather than an
    // empty view. The empty file below gives the same answer, although opening it succeeds.
    EXPECT_EQ(m.MapView(bytes.size(), 0), nullptr);

    MappedFile e;
    ASSERT_TRUE(e.Open(P("empty")));
    EXPECT_EQ(e.MapView(0, 0), nullptr);
    e.Close();
    e.Close();
}

TEST_F(FsTest, AViewSurvivesTheFileShrinking)
{
    WriteFile("shrinks", std::string(4 * 4096, 'x'));
    MappedFile m;
    ASSERT_TRUE(m.Open(P("shrinks")));
    // Volatile makes the compiler perform each read, so the loads after the truncation really
    // reach the mapping.
    const auto* p = static_cast<const volatile char*>(m.MapView(0, 0));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(::truncate(P("shrinks").c_str(), 100), 0);
    EXPECT_EQ(p[0], 'x');
    EXPECT_EQ(p[3 * 4096 + 5], '\0');  // the lost page reads as zeros instead of raising SIGBUS
    int sum = 0;
    for (size_t i = 0; i < m.ViewSize(); ++i) sum += p[i];
    // Only the first 100 bytes survive, giving 100 * 120 = 12000; the rest of the first page and
    // the lost pages must add nothing.
    EXPECT_EQ(sum, 100 * 'x');
}

TEST_F(FsTest, WildcardSearchIgnoresCaseAndReportsLinks)
{
    WriteFile("A.SPI", "1");
    WriteFile("b.spi", "22");
    WriteFile("c.txt", "3");
    WriteFile(".hidden.spi", "");
    std::filesystem::create_directory(dir() / "sub.spi");
    std::filesystem::create_symlink(dir() / "sub.spi", dir() / "link.spi");
    // This replaces the whole mode, leaving no write right, which is what the read-only attribute
    // below reflects.
    std::filesystem::permissions(dir() / "b.spi", std::filesystem::perms::owner_read);

    platform::DirSearch s;
    platform::FindData d;
    std::map<std::string, uint32_t> found;
    for (bool ok = s.First(P("*.spi"), d); ok; ok = s.Next(d)) found[d.name] = d.attributes;
    // The link points to a folder but carries only the reparse attribute, so the search describes
    // the link and not its target. Comparing whole maps also catches extra names such as c.txt.
    const std::map<std::string, uint32_t> want = {
        {"A.SPI", FILE_ATTRIBUTE_NORMAL},
        {"b.spi", FILE_ATTRIBUTE_READONLY},
        {".hidden.spi", FILE_ATTRIBUTE_HIDDEN},
        {"sub.spi", FILE_ATTRIBUTE_DIRECTORY},
        {"link.spi", FILE_ATTRIBUTE_REPARSE_POINT},
    };
    EXPECT_EQ(found, want);

    std::set<std::string> all;
    for (bool ok = s.First(P("*.*"), d); ok; ok = s.Next(d)) all.insert(d.name);
    EXPECT_EQ(all.count("."), 1u);
    EXPECT_EQ(all.count(".."), 1u);
    // Six entries were made above, the hidden one included, and the two dot entries bring the
    // count to 8.
    EXPECT_EQ(all.size(), 8u);
    EXPECT_TRUE(s.First(P("a.?pi"), d));
    EXPECT_EQ(d.size, 1u);
    EXPECT_GT(d.writeTime, 116444736000000000LL);
    EXPECT_FALSE(s.First(P("*.none"), d));
    EXPECT_FALSE(s.First(P("missing/*"), d));
}
