/*
 * Checks that version information is found for the executable that is now running and for no other
 * file, and that the version text is well formed. The first test reaches the same program by
 * several paths and sets these against files that must be refused, then reuses one object to see
 * that its state is reset.
 */
#include "core/base/TwkFileVersionInfo.h"

#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using twk::TwkFileVersionInfo;

class FileVersionTest : public twk_test::TempDirTest {};

TEST_F(FileVersionTest, OnlyTheRunningProgramHasAVersion)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::filesystem::create_symlink(self, dir() / "link-to-self");
    // Identical content must not be enough: a check that compared bytes would wrongly accept this
    // copy.
    std::filesystem::copy_file(self, dir() / "copy-of-self");  // the same bytes, another file
    WriteFile("other", "x");
    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {self, true},
        {"/proc/self/exe", true},
        {(dir() / "link-to-self").string(), true},
        {(dir() / "copy-of-self").string(), false},
        {(dir() / "other").string(), false},
        {(dir() / "missing").string(), false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh object for each case keeps an earlier success from hiding a failed Open.
        TwkFileVersionInfo info;
        EXPECT_EQ(info.Open(platform::Utf8ToUtf16(c.path)), c.opens);
        EXPECT_EQ(info.GetFileVersion(), c.opens ? std::u16string(TwkFileVersionInfo::ProgramVersion()) : u"");
    }
    // A failed Open forgets what an earlier one found.
    TwkFileVersionInfo info;
    ASSERT_TRUE(info.Open(platform::Utf8ToUtf16(self)));
    EXPECT_FALSE(info.Open(platform::Utf8ToUtf16((dir() / "other").string())));
    EXPECT_EQ(info.GetFileVersion(), u"");
}

TEST(TwkFileVersionInfo, VersionIsTheProjectVersion)
{
    const std::u16string v = TwkFileVersionInfo::ProgramVersion();
    // Dotted decimal numbers, as the project states them.
    ASSERT_FALSE(v.empty());
    // Starts at one because a text with n dots has n + 1 parts: "1.2" has one dot and counts as 2.
    int parts = 1;
    for (char16_t c : v) {
        if (c == u'.') ++parts;
        else EXPECT_TRUE(c >= u'0' && c <= u'9');
    }
    EXPECT_GE(parts, 2);
    // Calling front() and back() on an empty string is undefined, so this relies on the ASSERT at
    // the top having ended the test in that case.
    EXPECT_EQ(v.front() != u'.' && v.back() != u'.', true);
}

}  // namespace
