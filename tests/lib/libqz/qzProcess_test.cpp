/*
 * Runs the process list, the search for a running copy and the path helpers against real processes
 * and fixed tables. Child processes are started through QProcess and awaited until ready or
 * finished before a query, so the answers don't hang on start-up time. The search takes a process
 * id to leave out and the folder a match must serve, so each helper is started with a folder
 * argument. The path test needs no process; it reuses one fixed buffer, and its later checks
 * depend on what the step before left there.
 */
#include "libqz/qzProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>

#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "support/test_util.h"

namespace {

using namespace libqz;
namespace fs = std::filesystem;

class QzProcess : public twk_test::TempDirTest {
protected:
    // Names the same folder that the tests pass to qzFindRunningInstance, so a helper started with
    // these arguments differs from a match in its name at most.
    QStringList Serve() { return {"serve", QString::fromStdString(dir().string())}; }
};

TEST_F(QzProcess, ListHoldsOwnExecutableAndEmptyNamesForEndedProcesses)
{
    std::vector<uint32_t> ids;
    ASSERT_GT(qzEnumProcessIds(ids), 0u);
    const uint32_t self = static_cast<uint32_t>(::getpid());
    QProcess ended;
    ended.start("/bin/true");
    ASSERT_TRUE(ended.waitForFinished(5000));
    const uint32_t gone = static_cast<uint32_t>(ended.processId());

    std::vector<qzProcessEntry> list;
    // The result follows the order of the ids asked for, and an id without a process keeps its
    // place with empty strings instead of being dropped.
    ASSERT_TRUE(qzGetProcessList(list, {self, gone}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, self);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(list[0].path, platform::Utf8ToUtf16(exe));
    // Ties the test to the file name of its own executable: renaming the test binary breaks this
    // line.
    EXPECT_EQ(list[0].name, u"test_libqz");
    EXPECT_EQ(list[1].id, gone);
    EXPECT_TRUE(list[1].path.empty());
    EXPECT_TRUE(list[1].name.empty());
}

TEST_F(QzProcess, FindsAnotherCopyByNameOnly)
{
    // A copy under another name is not the program.
    QProcess other;
    // This helper serves the right folder, so only its name can be the reason it is not found.
    ASSERT_TRUE(twk_test::StartUntilReady(other, twk_test::CopyHelper(dir(), "Tarnwick3"), Serve()));
    EXPECT_FALSE(qzFindRunningInstance(static_cast<uint32_t>(::getpid()), dir().string()));
    other.kill();
    other.waitForFinished(2000);

    // A copy of the right name that serves another folder comes first in the list and is passed over.
    QProcess elsewhere;
    fs::create_directories(dir() / "elsewhere");
    ASSERT_TRUE(twk_test::StartUntilReady(elsewhere, twk_test::CopyHelper(dir() / "elsewhere", "Tarnwick2"),
                                          {"serve", QString::fromStdString((dir() / "elsewhere").string())}));

    QProcess copy;
    fs::create_directories(dir() / "bin");
    // Upper case shows that the name match ignores case. The executable lies in "bin" but serves
    // dir(), so the served folder decides, not where the program file is.
    ASSERT_TRUE(twk_test::StartUntilReady(copy, twk_test::CopyHelper(dir() / "bin", "TARNWICK2"), Serve()));
    const auto found = qzFindRunningInstance(static_cast<uint32_t>(::getpid()), dir().string());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, static_cast<uint32_t>(copy.processId()));
    // Seen from that copy itself, there is no other.
    EXPECT_FALSE(qzFindRunningInstance(static_cast<uint32_t>(copy.processId()), dir().string()));
    copy.kill();
    copy.waitForFinished(2000);
    // Kept alive until here so that both searches above had to pass it over.
    elsewhere.kill();
    elsewhere.waitForFinished(2000);
}

TEST(QzPath, HelpersNeverCut)
{
    char16_t buf[qzMaxPath];
    const struct {
        std::u16string path, name, want;
    } appends[] = {
        {u"/dir", u"a.txt", u"/dir/a.txt"},
        {u"/dir/", u"a.txt", u"/dir/a.txt"},
        {u"/", u"a", u"/a"},
        {u"rel", u"a", u"rel/a"},
    };
    // Each row goes through the buffer and the string overload, which must agree. A slash is added
    // only where the path lacks one: "/dir" gains it, "/dir/" and "/" do not.
    for (const auto& c : appends) {
        ASSERT_TRUE(qzCopyPath(buf, c.path));
        ASSERT_TRUE(qzPathAppend(buf, c.name));
        EXPECT_EQ(std::u16string(buf), c.want);
        std::u16string s = c.path;
        qzPathAppend(s, c.name);
        EXPECT_EQ(s, c.want);
    }
    // The cut falls at the last slash, which goes too unless it is the root: "/a.txt" leaves "/".
    // Without anything to cut the result is false and the path stays.
    const struct {
        std::u16string path;
        bool cut;
        std::u16string want;
    } removes[] = {
        {u"/dir/a.txt", true, u"/dir"},
        {u"/a.txt", true, u"/"},
        {u"/", false, u"/"},
        {u"a.txt", false, u"a.txt"},
        {u"/dir/", true, u"/dir"},
    };
    for (const auto& c : removes) {
        ASSERT_TRUE(qzCopyPath(buf, c.path));
        EXPECT_EQ(qzRemoveFileSpec(buf), c.cut);
        EXPECT_EQ(std::u16string(buf), c.want);
    }
    // Too long for the buffer: failure, and the buffer keeps what it had.
    ASSERT_TRUE(qzCopyPath(buf, u"/keep"));
    EXPECT_FALSE(qzCopyPath(buf, std::u16string(300, u'x')));
    EXPECT_EQ(std::u16string(buf), u"/keep");
    // The terminator needs a place as well: 259 characters fill 260 units, and 260 characters no
    // longer fit.
    EXPECT_TRUE(qzCopyPath(buf, std::u16string(259, u'x')));
    EXPECT_FALSE(qzCopyPath(buf, std::u16string(260, u'x')));
    ASSERT_TRUE(qzCopyPath(buf, u"/" + std::u16string(250, u'd')));
    // 251 characters, a slash and 8 more make 260, one too many once the terminator is added; the
    // failed append must not leave a stray slash.
    EXPECT_FALSE(qzPathAppend(buf, u"name.txt"));
    EXPECT_EQ(std::u16string(buf), u"/" + std::u16string(250, u'd'));
    ASSERT_TRUE(qzCopyPath(buf, u""));
    EXPECT_EQ(buf[0], 0);
    // The string overload has no such limit: 4001 + 1 + 1 = 4003.
    std::u16string longPath = u"/" + std::u16string(4000, u'd');
    qzPathAppend(longPath, u"x");
    EXPECT_EQ(longPath.size(), 4003u);
}

}  // namespace
