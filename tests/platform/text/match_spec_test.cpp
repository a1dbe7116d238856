/*
 * Checks wildcard matching of a name against a spec, which may list several patterns separated by
 * semicolons. A table covers the matching rules, and a second test guards the running time on long
 * names.
 */
#include "platform/text/match_spec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathMatchSpec, WildcardTable)
{
    struct Case {
        const char16_t* spec;
        const char16_t* name;
        bool match;
    };
    // In "*a*b" against "abba" the name must end in b, so it fails although an a and a b occur in
    // order. "*.jpg;" matches the empty name through the empty pattern after its semicolon.
    const Case cases[] = {
        {u"*", u"", true},
        {u"*", u"File.Size", true},
        {u"*.Cacheable", u"File.Exif.Cacheable", true},
        {u"*.Cacheable", u".Cacheable", true},
        {u"*.Cacheable", u"File.Exif.Cacheable.Cache", false},
        {u"*.Cacheable", u"File.Exif.cacheable", true},  // without regard to case
        {u"FILE.*", u"file.name", true},
        {u"*.TXT", u"\u00C4.txt", true},
        {u"\u00E4*", u"\u00C4.txt", true},  // beyond ASCII too
        {u"File.?ize", u"File.Size", true},
        {u"File.?ize", u"File.ize", false},
        {u"*a*b*", u"xxaxxbxx", true},
        {u"*a*b", u"abab", true},
        {u"*a*b", u"abba", false},
        {u"a**", u"a", true},
        {u"", u"", true},
        {u"", u"a", false},
        {u"[ab]", u"a", false},  // brackets are ordinary characters
        {u"[ab]", u"[AB]", true},
        {u"*.jpg;*.png", u"a.png", true},
        {u"*.jpg; *.png", u"a.png", true},
        {u"*.jpg;*.png", u"a.gif", false},
        {u"*.jpg;", u"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::PathMatchSpec(c.name, c.spec), c.match)
            << std::string(c.spec, c.spec + std::char_traits<char16_t>::length(c.spec));
}

TEST(PathMatchSpec, LongNamesDoNotBackTrackExponentially)
{
    const std::u16string name(4000, u'a');
    // With no b in the name, a matcher that retried every placement of the seven a's among 4000
    // would practically never finish.
    EXPECT_FALSE(platform::PathMatchSpec(name, u"*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(platform::PathMatchSpec(name + u"b", u"*a*a*a*a*a*a*a*b"));
}

}  // namespace
