/*
 * Runs a table of extension lists and paths through MatchExt and compares its answer with the one
 * each row expects.
 */
#include "util/TwkUtil_Item.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TwkUtilItem, MatchExtTable)
{
    struct Case {
        std::u16string list, path;
        bool withoutDot, match;
    };
    const Case cases[] = {
        {u"mp3;ogg", u"/m/a.MP3", true, true},
        {u"mp3;ogg", u"/m/b.ogg", true, true},
        {u"mp3;ogg", u"/m/a.mp3x", true, false},
        {u"mp3;ogg", u"/m/mp3", true, false},
        {u"mp3;ogg", u"/m/noext", true, false},
        {u"mp3;ogg", u"/m.mp3/noext", true, false},  // a point in a folder name is no extension
        {u"mp3;ogg", u"/m/a.mp3", false, false},     // without the flag entries carry the point
        {u".mp3;.ogg", u"/m/a.Mp3", false, true},
        {u"mp3;;ogg", u"/m/noext", true, false},
        {u"gz", u"/m/a.tar.gz", true, true},
        {u"tar.gz", u"/m/a.tar.gz", true, false},
        {u"mp3|ogg", u"/m/a.ogg", true, true},
        {u"ÄBC", u"/m/a.äbc", true, false},  // only A-Z fold
    };
    for (const auto& c : cases) {
        // Only a list that contains '|' is split there; the others use ';'. A list with one entry,
        // such as "gz", also gets ';', which does not occur in it, so the whole text counts as a
        // single entry.
        const char16_t sep = c.list.find(u'|') != std::u16string::npos ? u'|' : u';';
        EXPECT_EQ(twk::util::MatchExt(c.list, c.path, sep, c.withoutDot), c.match)
            << std::string(c.path.begin(), c.path.end()) << " flag " << c.withoutDot;
    }
}

}  // namespace
