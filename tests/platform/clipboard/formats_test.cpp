/*
 * Checks the registry that gives each clipboard format name a numeric id, and the MIME types
 * derived from the names. Registering a name again returns the id it already has, which can be
 * turned back into the name or its MIME type.
 */
#include "platform/clipboard/formats.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace platform::clipboard;

TEST(ClipboardFormats, IdsAreStablePerNameFromTheRegisteredRange)
{
    const uint16_t filter = RegisterFormat(kFilterItemsFormat);
    const uint16_t drop = RegisterFormat(kDropItemsFormat);
    const uint16_t ids = RegisterFormat(kIdListArrayFormat);
    for (uint16_t id : {filter, drop, ids}) EXPECT_GE(id, kFirstRegisteredFormat);
    EXPECT_NE(filter, drop);
    EXPECT_NE(drop, ids);
    EXPECT_NE(filter, ids);
    EXPECT_EQ(RegisterFormat(u"Tarnwick.FilterItems"), filter);
    EXPECT_EQ(RegisterFormat(u"TARNWICK.filteritems"), filter);  // names ignore letter case
    EXPECT_EQ(FormatName(filter), kFilterItemsFormat);
    // An empty name gets 0, which lies outside the registered range and so cannot be mistaken for
    // an id.
    EXPECT_EQ(RegisterFormat(u""), 0);
    EXPECT_TRUE(FormatName(0x0001).empty());
    EXPECT_TRUE(FormatName(0xFFFF).empty());

    // Many threads registering the same new name agree on one id.
    std::vector<uint16_t> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes to its own element of a vector sized beforehand, so the results need no
    // lock.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = RegisterFormat(u"Test.Concurrent"); });
    for (auto& t : threads) t.join();
    for (uint16_t id : seen) EXPECT_EQ(id, seen[0]);
}

TEST(ClipboardFormats, MimeTypes)
{
    // Letter case does not matter for the known names. Other names are lowered, and blank and
    // slash become hyphens: My Format/1 ends in my-format-1.
    const struct {
        std::u16string_view name;
        const char* mime;
    } cases[] = {
        {kFilterItemsFormat, "application/x-tarnwick-filteritems"},
        {kDropItemsFormat, "application/x-tarnwick-dropitems"},
        {kIdListArrayFormat, "application/x-tarnwick-idlist-array"},
        {u"shell idlist array", "application/x-tarnwick-idlist-array"},
        {u"My Format/1", "application/x-tarnwick-my-format-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(MimeTypeForName(c.name), c.mime);
    EXPECT_EQ(FormatMimeType(RegisterFormat(kDropItemsFormat)), "application/x-tarnwick-dropitems");
    EXPECT_TRUE(FormatMimeType(0x0002).empty());
}

}  // namespace
