/*
 * Checks address text such as "archive:/a.zip:dir", in which a backslash escapes colons and
 * backslashes inside a field, and the Base64 text of shell item id lists that an itemidlist
 * address carries. Fixed tables pin exact results in both directions. Seeded random tests then
 * build or damage texts and demand that what is read can be written and read again unchanged. The
 * fixed seeds make a failure repeat on the next run. The list tests hold each decoded list in
 * ListHolder, which frees it when a check leaves the test early.
 */
#include "core/sys/TwkUtil_Address.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "libqz/qzBase64.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"

namespace {

using namespace twk::util;

std::string Narrow(std::u16string_view s) { return platform::Utf16ToUtf8(s); }

// The defaulted equality compares the scheme and then the fields in order, so a lost or shifted
// field makes two values unequal.
struct Parts {
    std::u16string scheme;
    std::vector<std::u16string> fields;
    bool operator==(const Parts&) const = default;
};

// Stands for "no field was written"; no test text contains it.
constexpr std::u16string_view kNone = u"\x01none";

// The scheme and every field, as SplitAddress reads them.
Parts Split(std::u16string_view address)
{
    Parts p;
    // SplitAddress leaves the first field untouched when the text has none, so the marker tells
    // "no field" from "empty field": "fs:" yields no fields, while "a::b" yields an empty one
    // followed by "b".
    std::u16string field1(kNone);
    std::vector<std::u16string> rest;
    SplitAddress(address, p.scheme, field1, rest);
    if (field1 != kNone) p.fields.push_back(field1);
    p.fields.insert(p.fields.end(), rest.begin(), rest.end());
    return p;
}

// Each row is used in both directions: joining the fields must give the exact text, and splitting
// that text must give the same fields. For example, C:\a:b becomes C\:\\a\:b after "fs:", with a
// backslash added before both colons and before the backslash. A slash, a blank or a Japanese
// character passes through as it is, and so do unpaired surrogates.
TEST(Address, JoinsAndSplitsEverySchemeWithEscapes)
{
    const struct {
        std::u16string scheme;
        std::vector<std::u16string> fields;
        std::u16string text;
    } cases[] = {
        {u"fs", {u"C:\\a:b"}, u"fs:C\\:\\\\a\\:b"},
        {u"fs", {u"/home/user/書類"}, u"fs:/home/user/書類"},
        {u"fs", {u"/tmp/ends with\\"}, u"fs:/tmp/ends with\\\\"},
        {u"fs", {u"\\:\\\\::"}, u"fs:\\\\\\:\\\\\\\\\\:\\:"},
        {u"itemidlist", {u"FAAfUOBP0CBpEDqiCAArMDCdAAA="}, u"itemidlist:FAAfUOBP0CBpEDqiCAArMDCdAAA="},
        {u"csidl", {u"CSIDL_DRIVES"}, u"csidl:CSIDL_DRIVES"},
        {u"ftp", {u"サーバー:1"}, u"ftp:サーバー\\:1"},
        {u"etp", {u"host", u"/path"}, u"etp:host:/path"},
        {u"archive", {u"/tmp/a.zip", u"dir\\b.txt"}, u"archive:/tmp/a.zip:dir\\\\b.txt"},
        {u"archive", {u"/tmp/a.zip", u"", u"x"}, u"archive:/tmp/a.zip::x"},
        {u"feed", {u"http://example.com/rss?a=1"}, u"feed:http\\://example.com/rss?a=1"},
        {u"niconico", {u"ranking", u"日本語"}, u"niconico:ranking:日本語"},
        {u"virtual", {u"お気に入り"}, u"virtual:お気に入り"},
        {u"search", {u"", u"*.txt"}, u"search::*.txt"},
        {u"grep", {u"/src", u"a\\b", u"c:d"}, u"grep:/src:a\\\\b:c\\:d"},
        {u"tag", {u"赤"}, u"tag:赤"},
        {u"fs", {u"\xDC93\xDCFA.txt"}, u"fs:\xDC93\xDCFA.txt"},  // bytes of a name that is not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(JoinAddress(c.scheme, c.fields), c.text);
        const Parts back = Split(c.text);
        EXPECT_EQ(back.scheme, c.scheme);
        EXPECT_EQ(back.fields, c.fields);

        // The three-part reader takes the scheme and at most two fields. For the grep row it gives
        // "/src" and "a\b" and drops "c:d". With a single field the second output must keep its
        // earlier value, which "unset" makes visible.
        std::u16string scheme, f1 = u"unset", f2 = u"unset";
        SplitAddress3(c.text, scheme, f1, f2);
        EXPECT_EQ(scheme, c.scheme);
        EXPECT_EQ(f1, c.fields[0]);
        EXPECT_EQ(f2, c.fields.size() > 1 ? c.fields[1] : u"unset");
    }
}

// An output is written when the text has that part and otherwise keeps what the caller put there,
// so callers must set their defaults first. This holds even for the scheme when the text is empty.
// The scheme is unescaped like a field: "fs\:x:y" gives the scheme "fs:x" and the field "y".
TEST(Address, SplitWritesOnlyWhatTheTextHas)
{
    const struct {
        std::u16string_view text;
        std::u16string scheme, f1, f2;
    } cases[] = {
        {u"fs:", u"fs", u"-", u"-"},  // a final colon adds no empty field
        {u"csidl:CSIDL_DRIVES", u"csidl", u"CSIDL_DRIVES", u"-"},
        {u"nocolon", u"nocolon", u"-", u"-"},
        {u"", u"-", u"-", u"-"},
        {u"a::b", u"a", u"", u"b"},
        {u"a:b:c:d", u"a", u"b", u"c"},
        {u"fs:abc\\", u"fs", u"abc", u"-"},  // a backslash at the very end is dropped
        {u"fs\\:x:y", u"fs:x", u"y", u"-"},
        {u"http://example.com/a", u"http", u"//example.com/a", u"-"},
    };
    for (const auto& c : cases) {
        std::u16string scheme = u"-", f1 = u"-", f2 = u"-";
        SplitAddress3(c.text, scheme, f1, f2);
        EXPECT_EQ(scheme, c.scheme) << Narrow(c.text);
        EXPECT_EQ(f1, c.f1) << Narrow(c.text);
        EXPECT_EQ(f2, c.f2) << Narrow(c.text);
    }
    std::u16string scheme, f1;
    // Later fields are appended to the vector and never replace its content, so a caller that
    // reuses one must clear it. Here "b" goes to the first field, and "c", the empty field and "e"
    // follow "kept".
    std::vector<std::u16string> rest{u"kept"};
    SplitAddress(u"a:b:c::e", scheme, f1, rest);
    EXPECT_EQ(rest, (std::vector<std::u16string>{u"kept", u"c", u"", u"e"}));
}

// The builders differ in how they treat an empty last field. MakeAddress2 leaves it out with its
// colon, while MakeArchiveAddress writes the colon when an inner path is passed, even an empty
// one. Both forms read back as the same fields, because a final colon adds none, but the texts are
// not equal when compared as strings.
TEST(Address, BuildersKeepEmptyFieldsWhereAsked)
{
    EXPECT_EQ(MakeAddress(u"fs", u"/a:b"), u"fs:/a\\:b");
    EXPECT_EQ(MakeAddress(u"fs", u""), u"fs:");
    EXPECT_EQ(AppendAddressField(u"archive:/a.zip", u"in\\side"), u"archive:/a.zip:in\\\\side");
    EXPECT_EQ(MakeAddress2(u"etp", u"h", u""), u"etp:h");
    EXPECT_EQ(MakeAddress2(u"etp", u"h", u"p:q"), u"etp:h:p\\:q");
    // With no fields at all there is no colon, which differs from "grep:".
    EXPECT_EQ(JoinAddress(u"grep", {}), u"grep");
    EXPECT_EQ(JoinAddress(u"grep", {u"a", u"", u"b"}), u"grep:a::b");
    EXPECT_EQ(MakeArchiveAddress(u"/t/a.zip"), u"archive:/t/a.zip");
    EXPECT_EQ(MakeArchiveAddress(u"/t/a.zip", u""), u"archive:/t/a.zip:");
    EXPECT_EQ(MakeArchiveAddress(u"/t/a:b.zip", u"c/d"), u"archive:/t/a\\:b.zip:c/d");
}

// Units that matter to the escaping, plus ordinary, Japanese and escaped-byte ones.
constexpr char16_t kUnits[] = {u':', u'\\', u'a', u' ', u'/', u'あ', 0xDC93, 0xD83D, u'\0'};

// Returns between 0 and maxLength units, both ends included. Empty fields therefore turn up often,
// and they are the hard case for joining.
std::u16string RandomField(std::mt19937& rng, size_t maxLength)
{
    std::u16string s(rng() % (maxLength + 1), u'a');
    for (auto& c : s) c = kUnits[rng() % std::size(kUnits)];
    return s;
}

// Joins one to four fields of up to six units each and expects the same fields back. The units
// include the separator, the escape sign, lone surrogates and a zero unit, so neither direction
// may stop at a zero or repair the text.
TEST(Address, RandomFieldsRoundTrip)
{
    std::mt19937 rng(2150);
    for (int round = 0; round < 5000; ++round) {
        std::vector<std::u16string> fields(1 + rng() % 4);
        for (auto& f : fields) f = RandomField(rng, 6);
        const std::u16string text = JoinAddress(u"scheme", fields);
        // The designed exception: a last field that is empty leaves only a final colon, which adds
        // no field when read.
        if (fields.back().empty()) fields.pop_back();
        // A single field is lost however many empty ones stand at the end: the fields "a", "" and
        // "" join to "scheme:a::", which reads back as "a" and "".
        const Parts got = Split(text);
        ASSERT_EQ(got.scheme, u"scheme");
        ASSERT_EQ(got.fields, fields) << Narrow(text);
    }
}

// Starts from well-formed and borderline texts, damages each with one to four edits, and checks
// that any result still splits into parts that survive another round. No exact parts are expected,
// since a damaged text may mean something else than its seed did.
TEST(Address, MutatedTextsSplitIntoStableParts)
{
    std::mt19937 rng(2151);
    const std::u16string seeds[] = {u"fs:C\\:\\\\a\\:b", u"archive:/a.zip:in\\\\", u"a::b", u"fs:", u"\\", u":"};
    for (int round = 0; round < 20000; ++round) {
        std::u16string text = seeds[rng() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length. An insertion then appends, erasing is skipped,
            // and a cut there changes nothing.
            const size_t pos = text.empty() ? 0 : rng() % (text.size() + 1);
            switch (rng() % 3) {
            case 0:
                text.insert(pos, 1, kUnits[rng() % std::size(kUnits)]);
                break;
            case 1:
                if (pos < text.size()) text.erase(pos, 1);
                break;
            default:
                text.resize(pos);  // cut anywhere, also right behind an escape
                break;
            }
        }
        const Parts parts = Split(text);
        // Splitting removes separators and escape signs and adds nothing, so the parts together
        // can never be longer than the text. A larger sum would mean that units were duplicated.
        size_t total = parts.scheme.size();
        for (const auto& f : parts.fields) total += f.size();
        ASSERT_LE(total, text.size()) << Narrow(text);
        // Writing the parts again (the scheme escaped too, since a mutated one may hold a colon) and
        // reading that gives the same parts, up to the designed loss of an empty last field.
        std::u16string again = EscapeAddressField(parts.scheme);
        for (const auto& f : parts.fields) again = AppendAddressField(again, f);
        Parts expected = parts;
        // The last field read can itself be empty: "a::" gives one empty field, which is written
        // again as "a:" and then reads as no field at all.
        if (!expected.fields.empty() && expected.fields.back().empty()) expected.fields.pop_back();
        ASSERT_EQ(Split(again), expected) << Narrow(text);
    }
}

// The names are the unique keys of the table, not the numbers: CSIDL_PERSONAL and
// CSIDL_MYDOCUMENTS both give 5.
TEST(Address, CsidlTable)
{
    const auto table = CsidlTable();
    ASSERT_EQ(table.size(), 57u);
    // A set drops duplicates, so its size equals that of the table only if no name occurs twice.
    std::set<std::u16string_view> names;
    for (const auto& e : table) names.insert(e.name);
    EXPECT_EQ(names.size(), 57u);
    EXPECT_EQ(table.front().name, u"CSIDL_ADMINTOOLS");
    EXPECT_EQ(table.back().name, u"CSIDL_WINDOWS");

    const struct {
        std::u16string_view name;
        int32_t csidl;
    } cases[] = {
        {u"CSIDL_DRIVES", 17},
        {u"CSIDL_PERSONAL", 5},
        {u"CSIDL_MYDOCUMENTS", 5},
        {u"CSIDL_DESKTOP", 0},
        {u"CSIDL_BITBUCKET", 10},
        {u"CSIDL_COMPUTERSNEARME", 61},
        {u"CSIDL_CDBURN_AREA", 59},
        {u"CSIDL_MYPICTURES", 39},
        {u"CSIDL_PROFILE", 40},
        {u"csidl_drives", -1},
        {u"CSIDL_DRIVES ", -1},
        {u"", -1},
    };
    // The lookup needs the exact name, so another case or a trailing blank gives -1. Zero is a
    // valid answer, that of CSIDL_DESKTOP, so a caller must test for -1 and not for zero.
    for (const auto& c : cases) EXPECT_EQ(CsidlFromName(c.name), c.csidl) << Narrow(c.name);
}

// The address's scheme must equal a whole entry of the comma-separated list. In "fs, ftp" the
// second entry begins with a blank, so "ftp:server" does not match it while "fs:/" still matches
// the first.
TEST(Address, SchemeLists)
{
    EXPECT_TRUE(IsSchemeInList(u"fs,ftp", u"ftp:server"));
    EXPECT_TRUE(IsSchemeInList(u"fs,csidl,itemidlist,archive,ftp,etp,feed,virtual,search,tag,grep", u"tag:赤"));
    EXPECT_FALSE(IsSchemeInList(u"fs, ftp", u"ftp:server"));  // entries are not trimmed
    EXPECT_TRUE(IsSchemeInList(u"fs, ftp", u"fs:/"));
    EXPECT_FALSE(IsSchemeInList(u"", u"fs:/"));
    EXPECT_FALSE(IsSchemeInList(u"fs", u"fsx:/"));
    EXPECT_FALSE(IsSchemeInList(u"fs", u"http://x"));
}

// The scheme must match in full, in lower case and together with its colon: "csidl" alone is
// refused, while "fs:" passes although it has no field.
TEST(Address, ShellNamespaceAddresses)
{
    for (std::u16string_view address : {u"fs:/home/a", u"fs:", u"itemidlist:AAA=", u"csidl:CSIDL_DESKTOP"})
        EXPECT_TRUE(IsShellNamespaceAddress(address)) << Narrow(address);
    for (std::u16string_view address : {u"", u"fs", u"fsx:/a", u"FS:/a", u"archive:/tmp/a.zip:b", u"ftp://fs:/a", u"csidl"})
        EXPECT_FALSE(IsShellNamespaceAddress(address)) << Narrow(address);
}

TEST(Address, SchemeListsFromTheConfiguration)
{
    twk::TwkSys sys;
    twk::TwkPropertyMap state;
    // The configuration functions work on the attached core, so this has to come before the lists
    // are stored.
    twk::AttachCore(&sys, &state);
    SetConfigString(u"twk.detail.view.support.scheme", u"fs,csidl,itemidlist");
    SetConfigString(u"twk.thumb.view.support.scheme", u"fs, ftp");
    EXPECT_TRUE(IsSchemeInConfigList(u"twk.detail.view.support.scheme", u"itemidlist:AAA="));
    EXPECT_FALSE(IsSchemeInConfigList(u"twk.detail.view.support.scheme", u"ftp:server"));
    EXPECT_TRUE(IsSchemeInConfigList(u"twk.thumb.view.support.scheme", u"fs:/"));
    EXPECT_FALSE(IsSchemeInConfigList(u"twk.thumb.view.support.scheme", u"ftp:server"));
    EXPECT_FALSE(IsSchemeInConfigList(u"twk.movie.view.support.scheme", u"fs:/"));  // missing key
    // Detaching comes before the local objects are destroyed, because the configuration functions
    // would otherwise keep using them. With no core attached even a list stored earlier matches
    // nothing.
    twk::AttachCore(nullptr, nullptr);
    EXPECT_FALSE(IsSchemeInConfigList(u"twk.detail.view.support.scheme", u"fs:/"));
}

// The image follows from how the address begins, not from its whole scheme: "feedback:" gets the
// same image as "feed:", and "fsomething" the same as "fs:". Addresses that match no beginning,
// the empty one among them, get 1.
TEST(Address, KindImages)
{
    const struct {
        std::u16string_view address;
        int32_t image;
    } cases[] = {
        {u"fs:/", 82},
        {u"itemidlist:AAA=", 82},
        {u"archive:/a.zip", 82},
        {u"virtual:v", 86},
        {u"http://x", 83},
        {u"https://x", 83},
        {u"ftp:host", 77},
        {u"feed:u", 84},
        {u"feedback:", 84},
        {u"niconico:r", 81},
        {u"search:q", 76},
        {u"etp:h", 75},
        {u"grep:/", 70},
        {u"csidl:CSIDL_DRIVES", 1},
        {u"tag:t", 1},
        {u"", 1},
        {u"fsomething", 82},
    };
    for (const auto& c : cases) EXPECT_EQ(GetAddressKindImage(c.address), c.image) << Narrow(c.address);
}

}  // namespace

namespace {

using platform::shell::PIDL;

// Frees a list at the end of the scope.
struct ListHolder {
    PIDL list;
    // Takes over the list, so the caller must not free it as well. The list may be null: the
    // mutation test below wraps the null of a refused text too.
    explicit ListHolder(PIDL l) : list(l) {}
    ~ListHolder() { platform::shell::FreeList(list); }
    // A copy would free the same list a second time, so copying and assigning are ruled out.
    ListHolder(const ListHolder&) = delete;
    ListHolder& operator=(const ListHolder&) = delete;
};

// Passes the length explicitly, because the bytes of a list contain zeros at which a C string
// would end.
std::u16string Encode(const std::string& bytes)
{
    std::u16string text;
    libqz::qzBase64Encode(bytes.size(), text, reinterpret_cast<const uint8_t*>(bytes.data()));
    return text;
}

class ItemIdText : public twk_test::TempDirTest {};

// Needs real files and folders, since a path that does not exist gives no list. The names hold a
// blank, a colon, a backslash and Japanese text, which must pass through the UTF-8 and UTF-16
// conversions and the list unchanged.
TEST_F(ItemIdText, PathsAndRootsRoundTrip)
{
    const auto folder = twk_test::TempDirTest::dir() / "書類 a:b";
    std::filesystem::create_directories(folder);
    const auto file = twk_test::TempDirTest::WriteFile("書類 a:b/報告\\1.txt", "x");
    for (const auto& path : {folder, file, std::filesystem::path("/")}) {
        const std::u16string wide = platform::Utf8ToUtf16(path.string());
        const std::u16string text = PathToItemIdListString(wide);
        ASSERT_FALSE(text.empty()) << path;
        // The text survives an address and comes back as the same place.
        const std::u16string address = MakeAddress(u"itemidlist", text);
        std::u16string scheme, field, unused;
        // Base64 text has neither colons nor backslashes, so the address holds it unescaped as its
        // single field and the third output stays empty.
        SplitAddress3(address, scheme, field, unused);
        ListHolder list(StringToItemIdList(field));
        ASSERT_NE(list.list, nullptr) << path;
        EXPECT_EQ(platform::shell::FileSystemPath(platform::shell::ListBytes(list.list)), path.string());
        EXPECT_EQ(ItemIdListToString(list.list), text);
    }
    for (auto root : {platform::shell::VirtualRoot::Computer, platform::shell::VirtualRoot::Trash,
                      platform::shell::VirtualRoot::Network, platform::shell::VirtualRoot::Home}) {
        // RootList gives the ids without the two zero bytes that end a list. They are added for
        // the encoded form, and ListBytes leaves them out again below.
        const std::string bytes = platform::shell::RootList(root) + std::string(2, '\0');
        ListHolder list(StringToItemIdList(Encode(bytes)));
        ASSERT_NE(list.list, nullptr);
        EXPECT_EQ(platform::shell::ListBytes(list.list), platform::shell::RootList(root));
    }
    // A list without ids is valid and must not be confused with null: its size is 0 and it has a
    // text of its own, while null gives the empty text.
    ListHolder desktop(StringToItemIdList(u"AAA="));
    ASSERT_NE(desktop.list, nullptr);
    EXPECT_EQ(platform::shell::ListSize(desktop.list), 0u);
    EXPECT_EQ(ItemIdListToString(desktop.list), u"AAA=");

    EXPECT_EQ(ItemIdListToString(nullptr), u"");
    EXPECT_EQ(PathToItemIdList(platform::Utf8ToUtf16((dir() / "missing").string())), nullptr);
    EXPECT_EQ(PathToItemIdListString(u"relative/path"), u"");
}

// Each row breaks one rule of the encoded list, and any break refuses the whole text, with no
// partial list returned. The row "count past the end" claims 64 bytes for an id (0x40) when 8 are
// left, terminator included.
TEST(ItemIdTextDecode, MalformedTextsGiveNull)
{
    const std::string dirId = platform::shell::MakeId(platform::shell::IdKind::Directory, "abc");
    // Has no terminator yet, so the rows can leave it out, halve it or put bytes behind it.
    const std::string good = platform::shell::RootList(platform::shell::VirtualRoot::Home) + dirId;
    // Where "abc" follows a hex escape it is a separate literal, because a, b and c are hex digits
    // and would be read as part of the escape.
    const struct {
        const char* what;
        std::u16string text;
    } cases[] = {
        {"empty", u""},
        {"not Base64", u"!!!!"},
        {"one byte", Encode(std::string(1, '\0'))},
        {"no terminator", Encode(good)},
        {"half a terminator", Encode(good + std::string(1, '\0'))},
        {"truncated inside an id", Encode(good.substr(0, good.size() - 2))},
        {"count past the end", Encode(std::string("\x40\x00\x03", 3) + "abc" + std::string(2, '\0'))},
        {"count below the header", Encode(std::string("\x02\x00", 2) + std::string(2, '\0'))},
        {"unknown kind", Encode(std::string("\x04\x00\x09x", 4) + std::string(2, '\0'))},
        {"bytes behind the terminator", Encode(good + std::string(2, '\0') + "zz")},
        {"cut text", Encode(good + std::string(2, '\0')).substr(0, 10)},
    };
    for (const auto& c : cases) EXPECT_EQ(StringToItemIdList(c.text), nullptr) << c.what;
    // The undamaged list with its terminator must be accepted, which shows that the rows above
    // fail through their damage and not through the ids they share.
    ListHolder ok(StringToItemIdList(Encode(good + std::string(2, '\0'))));
    EXPECT_NE(ok.list, nullptr);
}

// Damages a valid list of a root, a mount, a folder and a file with one to three byte edits.
// Refusal is a fine outcome. Whatever is accepted must encode back from its own bytes and split
// into ids.
TEST(ItemIdTextDecode, MutatedListsAreRefusedOrComeBackWhole)
{
    std::mt19937 rng(2152);
    const std::string seed = platform::shell::RootList(platform::shell::VirtualRoot::Computer) +
                             platform::shell::MakeId(platform::shell::IdKind::MountRoot, "/") +
                             platform::shell::MakeId(platform::shell::IdKind::Directory, "home") +
                             platform::shell::MakeId(platform::shell::IdKind::File, "a.txt") + std::string(2, '\0');
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = seed;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            const size_t pos = rng() % (bytes.size() + 1);
            switch (rng() % 4) {
            case 0:
                if (pos < bytes.size()) bytes[pos] = static_cast<char>(rng());
                break;
            case 1:
                bytes.resize(pos);
                break;
            case 2:
                bytes.insert(pos, 1, static_cast<char>(rng() % 8));
                break;
            default:
                if (pos < bytes.size()) bytes.erase(pos, 1);
                break;
            }
        }
        std::u16string text = Encode(bytes);
        // About a quarter of the texts are also cut after encoding, by at least one character, so
        // that the Base64 layer is damaged too. An empty text is left alone, as the remainder by
        // its length would divide by zero.
        if (rng() % 4 == 0 && !text.empty()) text.resize(rng() % text.size());
        ListHolder list(StringToItemIdList(text));
        if (!list.list) continue;
        ++accepted;
        // What is accepted is exactly the text's bytes, and a list that the program can walk.
        const std::string back = std::string(platform::shell::ListBytes(list.list)) + std::string(2, '\0');
        ASSERT_EQ(ItemIdListToString(list.list), Encode(back));
        ASSERT_TRUE(platform::shell::SplitIds(platform::shell::ListBytes(list.list)).has_value());
    }
    // If every text were refused, the checks in the loop would never run and the test would pass
    // without proving anything.
    EXPECT_GT(accepted, 0);
}

}  // namespace
