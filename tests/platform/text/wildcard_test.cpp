#include "platform/text/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathMatchSpecTest, MatchesLikeTheShell)
{
    struct Case {
        std::u16string_view name, spec;
        bool match;
    } cases[] = {
        {u"a.txt", u"*.TXT", true},
        {u"A.TXT", u"a.txt", true},
        {u"a.txt", u"*.jpg;*.txt", true},
        {u"a.txt", u"*.jpg;   *.txt", true},  // blanks before a pattern are skipped
        {u"a.txt", u"*.jpg;", false},
        {u"README", u"*.*", true},  // "*.*" matches names without a dot too
        {u"README", u"*.", false},
        {u"", u"*", true},
        {u"abc", u"", false},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"日本.txt", u"??.txt", true},  // '?' is one UTF-16 unit
        {u"Äpfel", u"ä*", true},         // letters beyond ASCII fold too
        {u"aXbXc", u"a*b*c", true},
        {u"abcabd", u"*abd", true},
        {u"[x]", u"[x]", true},  // brackets are ordinary
        {u"x", u"[x]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::PathMatchSpec(c.name, c.spec), c.match)
            << std::string(c.name.begin(), c.name.end()) << " / " << std::string(c.spec.begin(), c.spec.end());
    EXPECT_FALSE(platform::MatchWildcardPattern(u"*.TXT", u"a.txt", false));
    EXPECT_TRUE(platform::MatchWildcardPattern(u"*.txt", u"a.txt", false));
}

}  // namespace
