#include "regex/Onig.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/text/utf.h"

namespace {

using namespace libtwk_onig;

std::string Narrow(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

TEST(OnigReplace, TemplateTable)
{
    ASSERT_TRUE(Load());
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        uint32_t flags;
        const char16_t* replacement;
        const char16_t* expected;
    };
    const Case cases[] = {
        // Matching and stepping.
        {u"x*", u"ab", 0x10, u"-", u"-a-b"},
        {u"x*", u"", 0x10, u"-", u"-"},  // an empty subject is searched like any other
        {u"^$", u"", 0x10, u"empty", u"empty"},
        {u"a", u"aaa", 14, u"b", u"baa"},
        {u"a", u"aaa", 14 | 0x10, u"b", u"bbb"},
        {u"z", u"aaa", 14 | 0x10, u"b", u"aaa"},
        {u"x*", u"\U0001F600", 0x10, u"-", u"-\U0001F600"},  // never steps into a surrogate pair
        // Dollar references (flags 14).
        {u"(a)(b)?", u"ac", 14, u"$1-$2", u"a-c"},
        {u"(a)", u"xay", 14, u"[$1$]", u"x[a]y"},
        {u"(a)", u"a", 14, u"\\$1", u"$1"},
        {u"(a)", u"a", 14, u"$10", u"a0"},
        {u"(a)", u"a", 14, u"$x$", u"x"},
        {u"(a)", u"a", 14, u"$１", u""},  // a digit other than 0-9 names no group
        {u"(a)", u"a", 14, u"\\\\\\n\\1", u"\\\\n\\1"},
        {u"(.*)", u"x$1y", 14, u"[$1]", u"[x$1y]"},  // inserted text is not expanded again
        {u"(日本)(語)", u"日本語テキスト", 14, u"$2$1", u"語日本テキスト"},
        // Case conversion.
        {u"(\\w+) (\\w+)", u"abc def", 14, u"\\U$1\\E-$2", u"ABC-def"},
        {u"(\\w+)", u"abc", 14, u"\\u$1", u"Abc"},
        {u"(\\w+)", u"hELLO", 14, u"\\L\\u$1", u"Hello"},
        {u"(\\w+)", u"ÀbÇ", 14, u"\\U$1", u"ÀBÇ"},  // ASCII letters only
        {u"(a)(b)?", u"a", 14, u"\\u$2$1", u"a"},   // a failed reference drops \u
        {u"(abc)", u"xABCx", 46, u"\\L$1", u"xabcx"},
        {u"(abc)", u"xABCx", 14, u"\\L$1", u"xABCx"},  // 14 is case-sensitive
        // Conditional parts.
        {u"(a)?b", u"ab", 14, u"(?1:yes:no)", u"yes"},
        {u"(a)?b", u"b", 14, u"(?1:yes:no)", u"no"},
        {u"(a)?b", u"b", 14, u"[(?1:yes)]", u"[]"},
        {u"(a)?b", u"ab", 14, u"[(?1)]", u"[]"},
        {u"(a)?b", u"ab", 14, u"\\(?1:a:b)", u"(?1:a:b)"},
        {u"(a)?b", u"ab", 14, u"(?1:a\\:b:c)", u"a:b"},
        {u"(a)?b", u"ab", 14, u"(?1:x:y:z)w", u"xz)w"},
        {u"(a)?b", u"ab", 14, u"x(?1:y", u"x"},
        {u"(a)?b", u"ab", 14, u"((?1:y)", u"((?1:y)"},
        {u"(a)?b", u"ab", 14, u"(?1:<$1>:-)", u"<a>"},
        {u"(a)?b", u"ab", 14, u"(?0:all)", u"all"},
        // Backslash references with case conversion, every match.
        {u"(\\w)(\\w)", u"ab cd", 0x1 | 0x8 | 0x10, u"\\2\\u\\1", u"bA dC"},
        {u"(\\w)", u"a", 0x1, u"\\U\\1", u"\\Ua"},  // no conversion without 0x8
        // No expansion bits: the template is used as written.
        {u"(a)", u"a", 0x10, u"$1\\1", u"$1\\1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern) + " / " + Narrow(c.text) + " / " + Narrow(c.replacement));
        std::u16string text = c.text;
        EXPECT_TRUE(Replace(c.pattern, text, c.flags, c.replacement));
        EXPECT_EQ(Narrow(text), Narrow(c.expected));
    }
}

TEST(OnigReplace, OptionFlagsReachTheCompiler)
{
    struct Case {
        uint32_t flags;
        const char16_t* pattern;
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0x10, u"a.b", u"a\nb", u"a\nb"},
        {0x10 | 0x200, u"a.b", u"a\nb", u"X"},
        {0x10, u"a b", u"ab", u"ab"},
        {0x10 | 0x400, u"a b # comment", u"ab", u"X"},
        {0x10 | 0x40 | 0x2, u"(a)", u"a", u""},  // no capture: $1 names nothing
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        EXPECT_TRUE(Replace(c.pattern, text, c.flags, c.flags & 0x2 ? u"$1" : u"X"));
        EXPECT_EQ(text, c.expected) << Narrow(c.pattern);
    }
}

TEST(OnigPattern, InvalidPatternGivesNoMatcher)
{
    Pattern bad(u"(");
    EXPECT_FALSE(bad.IsCompiled());
    EXPECT_EQ(bad.CreateMatcher(u"x"), nullptr);
    std::u16string text = u"keep";
    EXPECT_FALSE(Replace(u"[", text, 0x10, u"x"));
    EXPECT_EQ(text, u"keep");

    Pattern good(u"a+");
    EXPECT_EQ(good.Text(), u"a+");
    const char16_t bad_text[] = u"(";
    EXPECT_FALSE(good.Compile(bad_text, bad_text + 1));
    EXPECT_TRUE(good.Text().empty());
    EXPECT_EQ(good.CreateMatcher(), nullptr);
}

TEST(OnigMatcher, PositionsAreInUtf16Units)
{
    Pattern p(u"(b)(x)?|(c)");
    const std::u16string subject = u"\U0001F600b日c";
    auto m = p.CreateMatcher(subject);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Find());
    EXPECT_EQ(m->GroupStart(0), 2);
    EXPECT_EQ(m->GroupEnd(0), 3);
    EXPECT_EQ(m->Group(1), u"b");
    EXPECT_FALSE(m->IsGroupMatched(2));
    EXPECT_EQ(m->GroupStart(2), -1);
    EXPECT_EQ(m->Group(2), u"");
    for (int bad : {-1, 4, 100}) {
        EXPECT_FALSE(m->IsGroupMatched(bad));
        EXPECT_EQ(m->GroupEnd(bad), -1);
        EXPECT_EQ(m->Group(bad), u"");
    }
    ASSERT_TRUE(m->Find());
    EXPECT_EQ(m->GroupStart(3), 4);
    EXPECT_FALSE(m->Find());
    EXPECT_FALSE(m->Find());

    // Reset starts over on another subject.
    const std::u16string other = u"cc";
    m->Reset(other.data(), other.data() + other.size());
    int found = 0;
    while (m->Find()) ++found;
    EXPECT_EQ(found, 2);
    EXPECT_FALSE(p.CreateMatcher()->Find());  // the empty subject
}

TEST(OnigMatcher, AnEmptySubjectIsSearchedOnce)
{
    const std::u16string empty;
    struct Case {
        const char16_t* pattern;
        bool found;
    };
    const Case cases[] = {{u"", true}, {u"^$", true}, {u"\\A\\z", true}, {u"x*", true}, {u"x", false}, {u".", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern));
        Pattern p(c.pattern);
        std::unique_ptr<Matcher> matchers[] = {p.CreateMatcher(), p.CreateMatcher(empty), p.CreateMatcher(empty.data(), empty.data())};
        for (auto& m : matchers) {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->Find(), c.found);
            if (c.found) {
                EXPECT_EQ(m->GroupStart(0), 0);
                EXPECT_EQ(m->GroupEnd(0), 0);
            }
            EXPECT_FALSE(m->Find());  // once only
            EXPECT_FALSE(m->Failed());
            // Reset to an empty subject searches it again.
            m->Reset(nullptr, nullptr);
            EXPECT_EQ(m->Find(), c.found);
        }
    }
    // A non-empty subject still gets no search at its end: "x*" over "a" matches before "a" only.
    Pattern star(u"x*");
    const std::u16string a = u"a";
    auto m = star.CreateMatcher(a);
    ASSERT_TRUE(m->Find());
    EXPECT_EQ(m->GroupStart(0), 0);
    EXPECT_FALSE(m->Find());
}

TEST(OnigMatcher, ThreadsShareTheLibrary)
{
    // Compiles, searches and frees from several threads at once, as the view servers and workers do.
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                std::u16string text = u"file-" + std::u16string(1, static_cast<char16_t>(u'a' + t)) + u".txt";
                if (!Replace(u"(\\w+)-(\\w)", text, 14, u"\\U$2\\E_$1") ||
                    text != u"" + std::u16string(1, static_cast<char16_t>(u'A' + t)) + u"_file.txt")
                    ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(OnigMatcher, ASearchOutOfRetriesFailsInsteadOfAnsweringNoMatch)
{
    // Exponential backtracking: without the limit this would run for longer than the universe. The
    // last subject does hold a match ("xxy"), which the search never reaches.
    struct Case {
        const char16_t* pattern;
        std::u16string subject;
    };
    const Case cases[] = {
        {u"^(\\w+\\s?)*$", std::u16string(5000, u'a') + u"!"},
        {u"(a|a)*$", std::u16string(5000, u'a') + u"!"},
        {u"(x+x+)+y", std::u16string(40, u'x') + u"z xxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern));
        Pattern p(c.pattern);
        auto m = p.CreateMatcher(c.subject);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->Find());
        EXPECT_TRUE(m->Failed());
        EXPECT_NE(m->Error(), 0);
        EXPECT_EQ(m->ErrorText(), "the search ran out of its backtracking limit");
        EXPECT_FALSE(m->Find());  // the matches are over
        std::u16string text = c.subject;
        EXPECT_FALSE(Replace(c.pattern, text, 0x10, u"x"));
        EXPECT_EQ(text, c.subject);
        // A new subject clears the failure, and a plain "no match" is none.
        const std::u16string other = u"!";
        m->Reset(other.data(), other.data() + other.size());
        EXPECT_FALSE(m->Failed());
        while (m->Find()) {
        }
        EXPECT_FALSE(m->Failed());
    }
}

}  // namespace
