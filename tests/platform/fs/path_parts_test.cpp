/*
 * Checks, from one table, how paths lose their trailing slashes and how the parent folder is then
 * derived from the shortened path.
 */
#include "platform/fs/path_parts.h"

#include <gtest/gtest.h>

#include <string>

TEST(PathParts, TrailingSlashesGoAndTheRootStays)
{
    struct Case {
        std::string path, trimmed, parent;
    };
    const Case cases[] = {
        {"", "", "."},
        {"/", "/", "/"},
        {"///", "/", "/"},
        {"/home", "/home", "/"},
        {"/home/", "/home", "/"},
        {"/home/user//", "/home/user", "/home"},
        {"/a//b", "/a//b", "/a/"},  // only trailing slashes are touched
        {"name", "name", "."},
        {"name/", "name", "."},
        {"dir/name", "dir/name", "dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::WithoutTrailingSlashes(c.path), c.trimmed);
        // Trimming comes first: "/home/user//" becomes "/home/user", whose parent is "/home".
        EXPECT_EQ(platform::ParentFolder(platform::WithoutTrailingSlashes(c.path)), c.parent);
    }
}
