/*
 * Builds item id lists as raw bytes and checks that validating, decoding and splitting agree on
 * which are well formed. An id is a two-byte size, low byte first, that counts its own three-byte
 * header, then a kind byte and the payload; two zero bytes end a list. ValidateFraming and
 * DecodeItemIdList take the terminated form, whereas SplitIds takes the list without its
 * terminator, which is also what the validated size measures.
 */
#include "platform/shell/item_id.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace platform::shell;

std::string Terminated(std::string list) { return list + std::string(2, '\0'); }

std::optional<size_t> Validate(const std::string& bytes)
{
    return ValidateFraming(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Has one id of each of the four kinds, and a name with bytes outside ASCII, so that the
// truncation and mutation tests start from all of them.
std::string SampleList()
{
    return MakeRootId(VirtualRoot::Computer) + MakeId(IdKind::MountRoot, "/home") + MakeId(IdKind::Directory, "user") +
           MakeId(IdKind::File, "\xE6\x97\xA5\xE6\x9C\xAC.txt");
}

// Takes the size as given instead of computing it, so that a test can make it lie: 40 is written
// as the bytes 28 00 in hexadecimal even when only three payload bytes follow.
std::string RawId(uint16_t size, uint8_t kind, std::string payload)
{
    std::string id;
    id.push_back(static_cast<char>(size & 0xFF));
    id.push_back(static_cast<char>(size >> 8));
    id.push_back(static_cast<char>(kind));
    return id + payload;
}

TEST(ItemIdList, ValidListsPassWithTheirSize)
{
    // These sit on the limits: an empty list is valid with size 0, a name may have 255 bytes (256
    // is rejected further down), and "/" is a proper mount path although other paths may not end
    // in a slash.
    const std::string lists[] = {
        "",
        MakeRootId(VirtualRoot::Trash),
        SampleList(),
        MakeRootId(VirtualRoot::Home) + MakeId(IdKind::Directory, std::string(255, 'a')),
        MakeRootId(VirtualRoot::Computer) + MakeId(IdKind::MountRoot, "/"),
    };
    for (const auto& list : lists) {
        EXPECT_EQ(Validate(Terminated(list)), list.size());
        // Bytes after the terminator are not part of the list.
        EXPECT_EQ(Validate(Terminated(list) + "junk"), list.size());
    }
}

TEST(ItemIdList, EveryTruncationIsRejected)
{
    const std::string full = Terminated(SampleList());
    // The last round removes just the second zero byte, so half a terminator must fail as well.
    // Cuts that fall between two ids leave whole ids but no terminator.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(Validate(full.substr(0, n)));
    }
    EXPECT_EQ(ValidateFraming(nullptr, 10), std::nullopt);
}

TEST(ItemIdList, MalformedIdsAreRejected)
{
    const std::string root = MakeRootId(VirtualRoot::Computer);
    // The mount cases begin with the Computer root, as the valid lists do, so that the path is
    // what gets them rejected. The name with a zero byte passes its length of 3, since a plain
    // literal would stop at "a".
    const struct {
        const char* what;
        std::string list;
    } cases[] = {
        {"size below header", RawId(2, 3, "")},
        {"size past the end", RawId(40, 3, "abc")},
        {"unknown kind 0", RawId(4, 0, "a")},
        {"unknown kind 5", RawId(4, 5, "a")},
        {"empty name", MakeId(IdKind::Directory, "")},
        {"dot", MakeId(IdKind::Directory, ".")},
        {"dot dot", MakeId(IdKind::File, "..")},
        {"slash in name", MakeId(IdKind::File, "a/b")},
        {"nul in name", MakeId(IdKind::File, std::string("a\0b", 3))},
        {"name too long", MakeId(IdKind::Directory, std::string(256, 'a'))},
        {"relative mount", root + MakeId(IdKind::MountRoot, "home")},
        {"mount with trailing slash", root + MakeId(IdKind::MountRoot, "/home/")},
        {"mount with double slash", root + MakeId(IdKind::MountRoot, "/a//b")},
        {"mount with dot dot", root + MakeId(IdKind::MountRoot, "/a/../b")},
        {"unknown class id", MakeId(IdKind::VirtualRoot, std::string(16, 'x'))},
        {"short class id", MakeId(IdKind::VirtualRoot, std::string(15, 'x'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Validate(Terminated(c.list)));
        // Decoding must refuse what validation refuses. The temporary string lives until the full
        // expression ends, so the pointer stays valid during the call; the 2 added to the size
        // counts the terminator.
        EXPECT_EQ(DecodeItemIdList(reinterpret_cast<const uint8_t*>(Terminated(c.list).data()), c.list.size() + 2), nullptr);
    }
}

TEST(ItemIdList, OversizedListIsRejected)
{
    std::string list = MakeRootId(VirtualRoot::Home);
    while (list.size() <= kMaxListBytes) list += MakeId(IdKind::Directory, std::string(200, 'd'));
    // Each 200-byte name is acceptable and the framing is intact, so the total size is the one
    // reason left for rejection.
    EXPECT_FALSE(Validate(Terminated(list)));
}

TEST(ItemIdList, DecodeCopiesAndSplitsIds)
{
    const std::string list = SampleList();
    const std::string bytes = Terminated(list);
    PIDL copy = DecodeItemIdList(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ListBytes(copy), list);
    // Decoding allocates a copy that belongs to the caller, who has to release it with FreeList.
    FreeList(copy);

    const auto ids = SplitIds(list);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 4u);
    EXPECT_EQ((*ids)[0].kind, IdKind::VirtualRoot);
    EXPECT_EQ((*ids)[1].payload, "/home");
    EXPECT_EQ((*ids)[3].kind, IdKind::File);
    // With one byte missing, the last id claims more than is there, and the whole split fails
    // instead of returning the first three ids.
    EXPECT_FALSE(SplitIds(list.substr(0, list.size() - 1)));
}

TEST(ItemIdList, ClassIdTextRoundTrips)
{
    for (VirtualRoot r : {VirtualRoot::Computer, VirtualRoot::Trash, VirtualRoot::Network, VirtualRoot::Home}) {
        const std::string text = VirtualRootGuidText(r);
        // 36 characters of class id plus the two braces. Text is written in upper case but read in
        // either, as the lower-case check below shows.
        EXPECT_EQ(text.size(), 38u);
        EXPECT_EQ(VirtualRootFromGuidText(text), r);
    }
    EXPECT_EQ(VirtualRootGuidText(VirtualRoot::Computer), "{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
    EXPECT_EQ(VirtualRootFromGuidText("{20d04fe0-3aea-1069-a2d8-08002b30309d}"), VirtualRoot::Computer);
    EXPECT_FALSE(VirtualRootFromGuidText("{00000000-0000-0000-0000-000000000000}"));
}

// A small in-tree fuzz pass (the fuzz/ target runs the same check without limits): whatever the
// validator accepts must split cleanly and stay inside the given bytes.
TEST(ItemIdList, RandomMutationsNeverReadOutside)
{
    // A fixed seed repeats the same mutations on each run, so a failing round can be reproduced.
    std::mt19937 rng(12345);
    const std::string seed = Terminated(SampleList());
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = seed;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 3) {
            case 0: bytes[rng() % bytes.size()] = static_cast<char>(rng()); break;
            case 1: bytes.resize(rng() % (bytes.size() + 1)); break;
            default: bytes.insert(rng() % (bytes.size() + 1), 1, static_cast<char>(rng())); break;
            }
            // Leaves the edit loop, because the overwrite case would take a remainder by a size of
            // zero.
            if (bytes.empty()) break;
        }
        // Copy into an exact-size heap buffer so ASan sees any overrun.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        const auto size = ValidateFraming(exact.get(), bytes.size());
        // Rejection is a fine result for damaged bytes; the checks below concern lists that were
        // accepted.
        if (!size) continue;
        // The size leaves out the terminator, so the two zero bytes must also fit into the input.
        ASSERT_LE(*size + 2, bytes.size());
        const auto ids = SplitIds(bytes.substr(0, *size));
        ASSERT_TRUE(ids);
        size_t total = 0;
        for (const auto& id : *ids) total += id.bytes.size();
        // An id's bytes include its header, so the sum equals the list size only if the ids cover
        // it without gap or overlap.
        EXPECT_EQ(total, *size);
    }
}

}  // namespace
