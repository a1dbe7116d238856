/*
 * Covers two kinds of icon list: one that a caller owns, where adding a name appends it, and the
 * system's, where a name has one index for both sizes. The system list is shared by the whole
 * process, so its test compares indexes with each other instead of expecting fixed numbers.
 */
#include "platform/shell/image_list.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::shell;

TEST(ImageList, IndexesNamesAndBackgroundColour)
{
    ImageList list(16);
    EXPECT_EQ(list.Size(), 16);
    EXPECT_EQ(list.Add(u"folder"), 0);
    EXPECT_EQ(list.Add(u"folder"), 1);  // an own list appends, duplicates included
    EXPECT_EQ(list.Add(u"edit-find"), 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.NameAt(2), u"edit-find");
    EXPECT_TRUE(list.NameAt(3).empty());
    EXPECT_TRUE(list.NameAt(-1).empty());
    EXPECT_EQ(list.GetBkColor(), kClrNone);
    // The setter returns the colour it replaces, so the next call hands back the white stored
    // here.
    EXPECT_EQ(list.SetBkColor(0x00FFFFFF), kClrNone);
    EXPECT_EQ(list.SetBkColor(kClrNone), 0x00FFFFFFu);
}

TEST(SystemImageList, OneStableIndexPerNameSharedByBothSizes)
{
    EXPECT_EQ(SystemImageList::Small().Size(), 16);
    EXPECT_EQ(SystemImageList::Large().Size(), 32);
    const int32_t a = SystemImageList::IndexOf(u"test-image-list-a");
    const int32_t b = SystemImageList::IndexOf(u"test-image-list-b");
    EXPECT_NE(a, b);
    EXPECT_EQ(SystemImageList::IndexOf(u"test-image-list-a"), a);
    EXPECT_EQ(SystemImageList::NameAt(b), u"test-image-list-b");
    // Count is one past the last valid index, and asking for it gives an empty name.
    EXPECT_TRUE(SystemImageList::NameAt(SystemImageList::Count()).empty());

    const int32_t file = SystemImageList::GenericFileIconIndex();
    const int32_t folder = SystemImageList::FolderIconIndex();
    EXPECT_GE(file, 0);
    EXPECT_GE(folder, 0);
    EXPECT_NE(file, folder);
    EXPECT_EQ(SystemImageList::GenericFileIconIndex(), file);
    EXPECT_EQ(SystemImageList::FolderIconIndex(), folder);

    // Each size keeps its own background colour.
    const uint32_t before = SystemImageList::Large().GetBkColor();
    SystemImageList::Small().SetBkColor(0x00112233);
    EXPECT_EQ(SystemImageList::Small().GetBkColor(), 0x00112233u);
    EXPECT_EQ(SystemImageList::Large().GetBkColor(), before);
    // Small is shared, so the colour is cleared again for whatever runs next.
    SystemImageList::Small().SetBkColor(kClrNone);
}

}  // namespace
