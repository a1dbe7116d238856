#include "core/base/TwkUtil_Word.h"

#include <gtest/gtest.h>

namespace {

TEST(TwkUtilWord, AddWordToListTable)
{
    struct Case {
        const char16_t* list;
        const char16_t* word;
        const char16_t* result;
    };
    const Case cases[] = {
        {u"", u"赤", u"赤"},                 // empty list: the word alone
        {u"赤 青", u"緑", u"赤 青 緑"},      // appended at the end
        {u"赤 青 緑", u"青", u"赤 青 緑"},   // present: the same words
        {u"赤 青", u"青い", u"赤 青 青い"},  // only whole words count
        {u"Red", u"red", u"Red red"},        // exact, case included
        {u"a  b", u"c", u"a  b c"},          // doubled blank: an empty word, kept
        {u"a b ", u"c", u"a b c"},           // a trailing blank is no word
        {u"a b ", u"b", u"a b"},             // re-joined even when nothing is added
        {u"a b", u"", u"a b"},               // an empty word is not appended
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(twk::util::AddWordToList(c.list, c.word), c.result);
    }
}

TEST(TwkUtilWord, SplitKeepsListOrder)
{
    EXPECT_EQ(twk::util::SplitWordList(u"b a c"), (std::vector<std::u16string>{u"b", u"a", u"c"}));
    EXPECT_TRUE(twk::util::SplitWordList(u"").empty());
}

}  // namespace
