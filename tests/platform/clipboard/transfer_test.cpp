/*
 * Checks the forms in which file lists travel over the clipboard or a drag. Binary blocks are
 * built by the Make functions and compared byte by byte, then read back; damaged blocks must be
 * refused. Text forms, such as URI lists and the GNOME list, go through the same round trip. The
 * last test puts the pieces together: WriteTransferData spreads one TransferData over several MIME
 * types, and ReadTransferData rebuilds it from them or from what another program wrote.
 */
#include "platform/clipboard/transfer.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clipboard/formats.h"
#include "platform/clipboard/mime_data.h"
#include "platform/shell/item_id.h"

namespace {

using namespace platform::clipboard;
using Bytes = std::vector<unsigned>;

// Builds a string from numbers, so expected blocks can contain zero bytes and values above 127
// without the literal ending early.
std::string B(const Bytes& bytes)
{
    std::string out;
    for (unsigned b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

TEST(TransferBlocks, ExactBytesAndReadBack)
{
    // File-drop list of two paths: header, each path wide with its NUL, one more NUL.
    const std::vector<std::u16string> paths = {u"/a", u"/b\u00E9"};
    // The first field, 20, is the offset of the names, and the 1 at byte 16 says that they are
    // wide. Numbers are little-endian.
    const std::string hdrop = MakeHDropBlock(paths);
    EXPECT_EQ(hdrop, B({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  //
                        '/', 0, 'a', 0, 0, 0, '/', 0, 'b', 0, 0xE9, 0, 0, 0, 0, 0}));
    // With their NULs the paths take 3 and 4 units, so the size is 20 + 2 * 7 + 2 = 36 bytes.
    EXPECT_EQ(hdrop.size(), 20u + 2 * (2 + 1 + 3 + 1) + 2);
    std::vector<std::u16string> read;
    ASSERT_TRUE(ReadHDropBlock(hdrop, read));
    EXPECT_EQ(read, paths);

    // Drop items: count, each address with its NUL, one more NUL.
    const std::vector<std::u16string> addresses = {u"ftp:h", u"x:1"};
    const std::string items = MakeDropItemsBlock(addresses);
    EXPECT_EQ(items, B({2, 0, 0, 0, 'f', 0, 't', 0, 'p', 0, ':', 0, 'h', 0, 0, 0, 'x', 0, ':', 0, '1', 0, 0, 0, 0, 0}));
    // The addresses take 6 and 4 units with their NULs: 4 + 2 * 10 + 2 = 26 bytes.
    EXPECT_EQ(items.size(), 4u + 2 * (5 + 3 + 2) + 2);
    ASSERT_TRUE(ReadDropItemsBlock(items, read));
    EXPECT_EQ(read, addresses);

    // Item-id list array: count, parent offset 4n+8, child offsets, then the lists with terminators.
    const std::string parent = platform::shell::MakeId(platform::shell::IdKind::Directory, "p");
    const std::vector<std::string> children = {platform::shell::MakeId(platform::shell::IdKind::File, "a"),
                                               platform::shell::MakeId(platform::shell::IdKind::File, "bc")};
    // With two children the parent starts at 4 * 2 + 8 = 16. Its id is a two-byte length that
    // counts itself, a kind byte and the name, so "p" has length 4. Two terminator bytes make 6,
    // which puts the children at 22 and 28.
    const std::string array = platform::shell::EncodeIdListArray(parent, children);
    EXPECT_EQ(array, B({2, 0, 0, 0, 16, 0, 0, 0, 22, 0, 0, 0, 28, 0, 0, 0,  //
                        4, 0, 3, 'p', 0, 0,                                 //
                        4, 0, 4, 'a', 0, 0,                                 //
                        5, 0, 4, 'b', 'c', 0, 0}));
    std::string p;
    std::vector<std::string> c;
    ASSERT_TRUE(platform::shell::DecodeIdListArray(array, p, c));
    EXPECT_EQ(p, parent);
    EXPECT_EQ(c, children);

    EXPECT_EQ(MakeDropEffectBlock(2), B({2, 0, 0, 0}));
    uint32_t effect = 0;
    ASSERT_TRUE(ReadDropEffectBlock(MakeDropEffectBlock(1), effect));
    EXPECT_EQ(effect, 1u);

    EXPECT_TRUE(MakeHDropBlock({}).empty());
    EXPECT_TRUE(MakeDropItemsBlock({}).empty());
    EXPECT_TRUE(MakeDropItemsBlock({u"a", u""}).empty());  // an empty entry would end the list early
}

TEST(TransferBlocks, MalformedBlocksAreRefused)
{
    // A valid header with offset 20 and the wide flag set, so that the rows built on it fail
    // because of what follows the header.
    const std::string header = B({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    const struct {
        const char* what;
        std::string block;
    } hdrops[] = {
        {"shorter than the header", header.substr(0, 19)},
        {"header only", header},
        {"offset past the end", B({200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0})},
        {"offset inside the header", B({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0})},
        {"narrow names", B({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 0})},
        {"name without terminator", header + B({'/', 0, 'a', 0})},
        {"list without terminator", header + B({'/', 0, 0, 0})},
        {"odd byte at the end", header + B({'/', 0, 0, 0, 0})},
    };
    for (const auto& c : hdrops) {
        // The old entry shows that a refused block also empties the output, so a caller cannot go
        // on with paths from an earlier read.
        std::vector<std::u16string> paths = {u"stale"};
        EXPECT_FALSE(ReadHDropBlock(c.block, paths)) << c.what;
        EXPECT_TRUE(paths.empty()) << c.what;
    }

    // The count has to agree with the entries in both directions, and the final NUL is required
    // even for an empty list: six zero bytes are accepted, four are not. A huge count must be
    // refused although the block holds just one entry.
    const struct {
        const char* what;
        std::string block;
        bool ok;
        size_t count;
    } items[] = {
        {"count 0", B({0, 0, 0, 0, 0, 0}), true, 0},
        {"no count", B({1, 0, 0}), false, 0},
        {"count 0 without the list's end", B({0, 0, 0, 0}), false, 0},
        {"count too large", B({0xFF, 0xFF, 0xFF, 0xFF, 'a', 0, 0, 0, 0, 0}), false, 0},
        {"count 2, one entry", B({2, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0}), false, 0},
        {"count 1, two entries", B({1, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}), false, 0},
        {"missing terminator", B({1, 0, 0, 0, 'a', 0, 'b', 0}), false, 0},
        {"missing list end", B({1, 0, 0, 0, 'a', 0, 0, 0}), false, 0},
        {"one entry", B({1, 0, 0, 0, 'a', 0, 0, 0, 0, 0}), true, 1},
    };
    for (const auto& c : items) {
        std::vector<std::u16string> addresses = {u"stale"};
        EXPECT_EQ(ReadDropItemsBlock(c.block, addresses), c.ok) << c.what;
        EXPECT_EQ(addresses.size(), c.count) << c.what;
    }

    const std::string good = platform::shell::EncodeIdListArray(platform::shell::MakeId(platform::shell::IdKind::Directory, "p"),
                                                                {platform::shell::MakeId(platform::shell::IdKind::File, "a")});
    std::string badOffset = good;
    // With one child, bytes 8 to 11 hold the child's offset. Changing the low byte from 18 to 240
    // points it past the end of the 24-byte block.
    badOffset[8] = static_cast<char>(0xF0);
    std::string hugeCount = good;
    // Byte 3 is the top byte of the count, so 1 becomes 0x7F000001, far more offsets than the
    // block can hold.
    hugeCount[3] = 0x7F;
    // Seven bytes are too few even for the count and the parent offset, which need eight.
    for (const std::string& block : {badOffset, hugeCount, std::string(good, 0, 7)}) {
        std::string p;
        std::vector<std::string> c;
        EXPECT_FALSE(platform::shell::DecodeIdListArray(block, p, c));
    }

    // The starting value 7 shows that a block of the wrong size sets the result to 0 and does not
    // leave it alone.
    uint32_t effect = 7;
    EXPECT_FALSE(ReadDropEffectBlock(B({1, 0, 0}), effect));
    EXPECT_EQ(effect, 0u);

    // Every cut of a good block is refused (and read nothing outside it).
    const std::string hdrop = MakeHDropBlock({u"/x/y", u"/z"});
    const std::string drop = MakeDropItemsBlock({u"fs:/x", u"fs:/y"});
    // The longest cut lacks a single byte, half of the final NUL, and must fail as well.
    for (size_t n = 0; n < hdrop.size(); ++n) {
        std::vector<std::u16string> out;
        EXPECT_FALSE(ReadHDropBlock(std::string_view(hdrop).substr(0, n), out)) << n;
    }
    for (size_t n = 0; n < drop.size(); ++n) {
        std::vector<std::u16string> out;
        EXPECT_FALSE(ReadDropItemsBlock(std::string_view(drop).substr(0, n), out)) << n;
    }
}

TEST(TransferTexts, UriListsKeepEveryNameByteExact)
{
    // Each of these names breaks if written raw into a URL: % starts an escape, # and ? start the
    // fragment and the query, and \xFF\xFE is not valid UTF-8. Names must therefore be escaped
    // byte by byte and not as decoded text.
    const std::vector<std::string> paths = {"/tmp/a b.txt", "/tmp/100%;\"x\".txt", "/tmp/\xFF\xFE raw", "/tmp/#hash?q"};
    const std::string list = MakeUriList(paths);
    EXPECT_EQ(list.substr(0, list.find("\r\n")), "file:///tmp/a%20b.txt");
    EXPECT_EQ(ParseUriList(list), paths);

    // Skipped are the comment, the blank line, the http address, the file on another host, the
    // broken escape %zz and the name with an escaped NUL. Accepted are localhost, the form with
    // one slash, an upper-case scheme and lines that end in a bare LF. One bad line does not spoil
    // the rest of the list.
    const std::string foreign =
        "# comment\r\nfile:///home/u/x.txt\r\nhttp://example.com/y\r\nfile://otherhost/z\r\n\r\n"
        "file://localhost/home/u/%E3%81%82\nfile:/short/form\nfile:///bad%zz\nfile:///nul%00name\nFILE:///upper\n";
    EXPECT_EQ(ParseUriList(foreign),
              (std::vector<std::string>{"/home/u/x.txt", "/home/u/\xE3\x81\x82", "/short/form", "/upper"}));

    uint32_t effect = 0;
    std::vector<std::string> read;
    // The flag true writes the "cut" form, which reads back as a move.
    ASSERT_TRUE(ParseGnomeCopiedFiles(MakeGnomeCopiedFiles(paths, true), effect, read));
    EXPECT_EQ(effect, kDropEffectMove);
    EXPECT_EQ(read, paths);
    ASSERT_TRUE(ParseGnomeCopiedFiles("copy\nfile:///a", effect, read));
    EXPECT_EQ(effect, kDropEffectCopy);
    // A first line other than cut or copy makes the whole text invalid, even though its URL is
    // good.
    EXPECT_FALSE(ParseGnomeCopiedFiles("link\nfile:///a", effect, read));
    EXPECT_FALSE(ParseGnomeCopiedFiles("", effect, read));
}

TEST(TransferTexts, FtpPasswordsStayInTheProcess)
{
    // The fourth field of an ftp: address is emptied but its colon stays, so the port and later
    // fields keep their positions. An escaped colon does not end a field, which is why us\:er
    // counts as one. Addresses with another prefix stay unchanged, even when ftp: appears inside
    // the path.
    const struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"ftp:host:user:U2VjcmV0:21::sjis:pub/:a.txt", u"ftp:host:user::21::sjis:pub/:a.txt"},
        {u"ftp:host:us\\:er:*plain:21", u"ftp:host:us\\:er::21"},
        {u"ftp:host:user:pass", u"ftp:host:user:"},
        {u"ftp:host:user", u"ftp:host:user"},
        {u"ftp:host", u"ftp:host"},
        {u"fs:/home/u/ftp:host:user:pass", u"fs:/home/u/ftp:host:user:pass"},
        {u"archive:/a.zip:x", u"archive:/a.zip:x"},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressForTransfer(c.in), c.out);
}

TEST(TransferMimeData, WrittenAndReadBack)
{
    TransferData out;
    out.hdrop = MakeHDropBlock({u"/tmp/a b", u"/tmp/c"});
    out.dropItems = MakeDropItemsBlock({u"fs:/tmp/a b"});
    // The length is given because a string made from the bare literal would stop at the first zero
    // byte and be empty.
    out.idListArray = std::string("\x00\x00\x00\x00", 4);
    out.dropEffect = kDropEffectMove;
    QMimeData data;
    WriteTransferData(out, data);
    // The paths come out of the hdrop block. The URI list ends each line with CR LF, while the
    // GNOME form puts plain LF between lines and none at the end.
    EXPECT_EQ(data.data(kUriListMimeType).toStdString(), "file:///tmp/a%20b\r\nfile:///tmp/c\r\n");
    EXPECT_EQ(data.data(kGnomeCopiedFilesMimeType).toStdString(), "cut\nfile:///tmp/a%20b\nfile:///tmp/c");
    EXPECT_EQ(data.data(kKdeCutSelectionMimeType).toStdString(), "1");
    EXPECT_EQ(data.data(kPreferredDropEffectMimeType).toStdString(), B({2, 0, 0, 0}));
    EXPECT_EQ(data.urls().size(), 2);

    const TransferData in = ReadTransferData(data);
    EXPECT_EQ(in.hdrop, out.hdrop);
    EXPECT_EQ(in.dropItems, out.dropItems);
    EXPECT_EQ(in.idListArray, out.idListArray);
    EXPECT_EQ(in.dropEffect, out.dropEffect);

    // What other programs write: the desktop's cut markers, or file URLs alone (a copy).
    const struct {
        const char* type;
        const char* bytes;
        uint32_t effect;
    } foreign[] = {
        {kGnomeCopiedFilesMimeType, "cut\nfile:///tmp/x", kDropEffectMove},
        {kGnomeCopiedFilesMimeType, "copy\nfile:///tmp/x", kDropEffectCopy},
        {kUriListMimeType, "file:///tmp/x\r\n", kDropEffectCopy},
    };
    for (const auto& f : foreign) {
        QMimeData other;
        other.setData(f.type, f.bytes);
        const TransferData read = ReadTransferData(other);
        std::vector<std::u16string> paths;
        // The data has no hdrop block; the reader builds one from the URLs, so callers handle
        // files from other programs in the same way.
        ASSERT_TRUE(read.hdrop && ReadHDropBlock(*read.hdrop, paths)) << f.bytes;
        EXPECT_EQ(paths, std::vector<std::u16string>{u"/tmp/x"});
        EXPECT_EQ(read.dropEffect, f.effect) << f.bytes;
    }
    QMimeData kde;
    kde.setData(kUriListMimeType, "file:///tmp/x\r\n");
    // The same URI list without this marker was read as a copy above; the "1" turns it into a
    // move.
    kde.setData(kKdeCutSelectionMimeType, "1");
    EXPECT_EQ(ReadTransferData(kde).dropEffect, kDropEffectMove);
    QMimeData text;
    text.setText("just text");
    const TransferData none = ReadTransferData(text);
    EXPECT_FALSE(none.hdrop || none.dropItems || none.idListArray || none.dropEffect);

    // No GUI application here: there is no clipboard to write to or read from.
    EXPECT_FALSE(SetClipboardData(new QMimeData));
    EXPECT_EQ(ClipboardData(), nullptr);
}

}  // namespace
