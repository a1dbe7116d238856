/*
 * Runs tables of cases through the path, text and FTP helpers of twk::util, which take UTF-16 text
 * and mostly return their results through reference parameters. Several tests preset an output
 * with a marker such as "untouched", "keep" or 7, so that an output left alone can be told from
 * one that was emptied. The FTP test relies on state kept per thread: SetLastFtpResponse stores a
 * reply and GetFtpReplyCode parses it on the same thread.
 */
#include "core/base/TwkUtil_Path.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace twk::util;

// Narrows unit by unit for failure messages, which is exact only for ASCII text such as the cases
// here.
std::string N(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(TwkUtilPath, SplitAtLastSlashTakesEitherSeparator)
{
    struct Case {
        std::u16string path, folder, name;
    };
    // The later of the two separators decides. Without one the name takes the whole text and the
    // folder is not written, whereas "dir/" does write an empty name.
    const Case cases[] = {
        {u"a/b\\c.txt", u"a/b\\", u"c.txt"},
        {u"/pub/file", u"/pub/", u"file"},
        {u"dir/", u"dir/", u""},
        {u"plain", u"untouched", u"plain"},
    };
    for (const auto& c : cases) {
        std::u16string folder = u"untouched", name;
        EXPECT_TRUE(SplitAtLastSlash(c.path, folder, name));
        EXPECT_EQ(folder, c.folder) << N(c.path);
        EXPECT_EQ(name, c.name) << N(c.path);
    }
}

TEST(TwkUtilPath, SplitPathKeepsBackslashesAndLongPaths)
{
    struct Case {
        std::u16string path, folder, base, ext;
    };
    // At 5002 units this is longer than the usual 4096-byte path limit, so a buffer of that size
    // would cut it.
    const std::u16string deep = u"/" + std::u16string(5000, u'x') + u"/";
    // Only the forward slash separates here, so a backslash stays in the base. A dot that starts
    // the name begins no extension, and a dot in the folder does not count.
    const Case cases[] = {
        {u"/a/b.txt", u"/a/", u"b", u".txt"},
        {u"/a/b.tar.gz", u"/a/", u"b.tar", u".gz"},
        {u"/a/b\\c.txt", u"/a/", u"b\\c", u".txt"},
        {u"/home/u/.profile", u"/home/u/", u".profile", u""},
        {u"/a.d/noext", u"/a.d/", u"noext", u""},
        {u"name.txt", u"", u"name", u".txt"},
        {deep + u"f.c", deep, u"f", u".c"},
    };
    for (const auto& c : cases) {
        std::u16string folder, base, ext, fileName, folder2;
        ASSERT_TRUE(SplitPath3(c.path, folder, base, ext));
        EXPECT_EQ(folder, c.folder) << N(c.path.substr(0, 40));
        EXPECT_EQ(base, c.base) << N(c.path.substr(0, 40));
        EXPECT_EQ(ext, c.ext) << N(c.path.substr(0, 40));
        ASSERT_TRUE(SplitPath2(c.path, folder2, fileName));
        EXPECT_EQ(folder2, c.folder);
        EXPECT_EQ(fileName, c.base + c.ext);
    }
    std::u16string a, b, c;
    // An empty path is refused, while a bare name succeeds with an empty folder.
    EXPECT_FALSE(SplitPath3(u"", a, b, c));
}

TEST(TwkUtilPath, ExtensionOfTheLastPart)
{
    // Unlike in SplitPath3, a leading dot does start an extension here, so ".profile" is returned
    // whole. A final dot gives ".".
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"/a/b.txt", u".txt"},
        {u"/a/b.tar.gz", u".gz"},
        {u"/a.d/b", u""},
        {u"/etc/apt.d", u".d"},
        {u"/h/.profile", u".profile"},
        {u"noext", u""},
        {u"x.", u"."},
        {u"", u""},
    };
    for (const auto& [path, ext] : cases) EXPECT_EQ(FindExtension(path), ext) << N(path);
}

TEST(TwkUtilPath, CopyParentPathIgnoresTrailingSeparator)
{
    struct Case {
        const char16_t* path;
        std::u16string out;
        size_t count;
    };
    // The count is the length of the copied parent with its separator: "C:\a\" is 5. A separator
    // at the end is passed over first, so "/a/b/" yields "/a/". Text without a parent leaves the
    // output as it was, but a null path empties it.
    const Case cases[] = {
        {u"/a/b/", u"/a/", 3},
        {u"/a/b.txt", u"/a/", 3},
        {u"C:\\a\\b.txt", u"C:\\a\\", 5},
        {u"C:\\a\\", u"C:\\", 3},
        {u"noseparator", u"keep", 0},
        {u"/", u"keep", 0},
        {u"", u"keep", 0},
        {nullptr, u"", 0},
    };
    for (const auto& c : cases) {
        std::u16string out = u"keep";
        EXPECT_EQ(CopyParentPath(out, c.path), c.count) << (c.path ? N(c.path) : "null");
        EXPECT_EQ(out, c.out) << (c.path ? N(c.path) : "null");
    }
    const std::u16string longPath = u"/" + std::u16string(5000, u'd') + u"/file";
    std::u16string out;
    EXPECT_EQ(CopyParentPath(out, longPath.c_str()), 5002u);
}

TEST(TwkUtilPath, TextHelpers)
{
    std::u16string t = u"pub/a/b";
    SlashesToBackslashes(t);
    EXPECT_EQ(t, u"pub\\a\\b");
    // Only the opening bracket gets a backslash; the closing one and the slash stay.
    EXPECT_EQ(EscapeWildcardBrackets(u"a[1]/[b"), u"a\\[1]/\\[b");

    // The word already in the list shows that the call appends. Runs of blanks produce no empty
    // words, and "dir name" becomes two.
    std::vector<std::u16string> words{u"kept"};
    EXPECT_TRUE(SplitByBlanks(u"  drwxr-xr-x   2 ftp  ftp 4096 Jan 1 dir name ", words));
    const std::vector<std::u16string> expected{u"kept", u"drwxr-xr-x", u"2", u"ftp", u"ftp", u"4096",
                                               u"Jan", u"1", u"dir", u"name"};
    EXPECT_EQ(words, expected);
}

TEST(TwkUtilPath, PermissionTexts)
{
    struct Case {
        std::u16string text;
        bool ok;
        uint32_t mode;
    };
    // The mode is the nine rwx bits after the type letter: rwxr-xr-x is 111 101 101, or 0x1ED. An
    // "s" leaves the execute bit clear, giving 0x1AD, and capital letters set nothing. Text
    // without the type letter fails and leaves the preset 7.
    const Case cases[] = {
        {u"drwxr-xr-x", true, 0x1ED},
        {u"-rw-r--r--", true, 0x1A4},
        {u"lrwxrwxrwx", true, 0x1FF},
        {u"----------", true, 0},
        {u"-rwsr-xr-x", true, 0x1AD},
        {u"rwxr-xr-x", false, 7},
        {u"-RWXRWXRWX", true, 0},
    };
    for (const auto& c : cases) {
        uint32_t mode = 7;
        EXPECT_EQ(ParsePermissionString(c.text, mode), c.ok) << N(c.text);
        EXPECT_EQ(mode, c.mode) << N(c.text);
    }
}

TEST(TwkUtilPath, FtpReplyCodePerThread)
{
    // A code needs three digits followed by a blank, so "226 " passes and "550" does not. The
    // reply text is returned even when the code is -1.
    const std::pair<std::u16string, int32_t> cases[] = {
        {u"550 No such file", 550},
        {u"226 ", 226},
        {u"", -1},
        {u"550", -1},
        {u"abc def", -1},
        {u"5x0 no", -1},
    };
    for (const auto& [reply, code] : cases) {
        SetLastFtpResponse(reply);
        std::u16string out;
        EXPECT_EQ(GetFtpReplyCode(out), code) << N(reply);
        EXPECT_EQ(out, reply);
    }
    SetLastFtpResponse(u"250 ok");
    int32_t other = 0;
    std::thread([&] {
        std::u16string out;
        other = GetFtpReplyCode(out);
    }).join();
    EXPECT_EQ(other, -1);  // another thread has no reply of its own yet
}

}  // namespace
