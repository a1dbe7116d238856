#include "platform/text/qstring.h"

#include <gtest/gtest.h>

namespace {

// Every code unit crosses as it stands: escaped file-name bytes (lone surrogates), pairs, NULs,
// and a view that is not terminated where it ends.
TEST(QStringText, UnitsCrossBothWaysUnchanged)
{
    const std::u16string texts[] = {
        u"",
        u"abc",
        u"日本",
        u"\U0001F600",
        u"a\xDC80z",
        u"\xD800",
        std::u16string(u"a\0b", 3),
    };
    for (const std::u16string& text : texts) {
        const QString q = platform::ToQString(text);
        EXPECT_EQ(static_cast<size_t>(q.size()), text.size());
        EXPECT_EQ(platform::FromQString(q), text);
    }
    const std::u16string whole = u"folder/name";
    EXPECT_EQ(platform::ToQString(std::u16string_view(whole).substr(0, 6)), QStringLiteral("folder"));
}

}  // namespace
