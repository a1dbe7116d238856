/*
 * Checks that errno values and Windows error codes translate into each other, and what the
 * functions return for input outside the pairs.
 */
#include "platform/base/win_error.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(WinError, ErrnoMapsBothWays)
{
    struct Case {
        int err;
        uint32_t code;
    };
    const Case cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_FILE_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Win32ErrorFromErrno(c.err), c.code);
        EXPECT_EQ(platform::ErrnoFromWin32Error(c.code), c.err);
    }
    EXPECT_EQ(platform::Win32ErrorFromErrno(EPERM), ERROR_ACCESS_DENIED);  // several errno values, one code
    EXPECT_EQ(platform::Win32ErrorFromErrno(0), ERROR_SUCCESS);
    // An unknown code gives 0 and an empty text. Success has a text of its own, so an empty one
    // does not mean success.
    EXPECT_EQ(platform::ErrnoFromWin32Error(0xDEAD), 0);
    EXPECT_TRUE(platform::Win32ErrorText(0xDEAD).empty());
    EXPECT_FALSE(platform::Win32ErrorText(ERROR_SUCCESS).empty());
}
