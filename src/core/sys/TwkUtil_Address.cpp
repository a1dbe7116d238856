/*
 * Builds, splits and classifies address texts and converts shell item-id lists to and from text.
 * The building functions pass each field through EscapeAddressField, and the splitting functions
 * undo that with a tokenizer using the same separator and escape, so a field survives the round
 * trip. CacheAddress chains both directions to rewrite one field. The item-id list functions hand
 * over blocks that the caller frees, and the scheme and icon lookups compare an address with small
 * tables or configured lists. No state is kept between calls.
 */
#include "core/sys/TwkUtil_Address.h"

#include "libqz/qzBase64.h"
#include "libqz/qzString.h"
#include "platform/shell/file_icon.h"
#include "platform/shell/mime.h"
#include "platform/shell/namespace.h"
#include "core/settings/TwkIconServer.h"
#include "core/sys/TwkUtil_Config.h"

namespace twk::util {

namespace {

// Writer and reader share these two: the tokenizers split and unescape with them, so changing one
// alters how addresses already stored are read.
constexpr char16_t kSeparator = u':';
constexpr char16_t kEscape = u'\\';

// The Windows SDK's CSIDL names and numbers, kept as they are: stored addresses use them.
constexpr CsidlEntry kCsidl[] = {
    {u"CSIDL_ADMINTOOLS", 0x30},
    {u"CSIDL_ALTSTARTUP", 0x1D},
    {u"CSIDL_APPDATA", 0x1A},
    {u"CSIDL_BITBUCKET", 0x0A},
    {u"CSIDL_CDBURN_AREA", 0x3B},
    {u"CSIDL_COMMON_ADMINTOOLS", 0x2F},
    {u"CSIDL_COMMON_ALTSTARTUP", 0x1E},
    {u"CSIDL_COMMON_APPDATA", 0x23},
    {u"CSIDL_COMMON_DESKTOPDIRECTORY", 0x19},
    {u"CSIDL_COMMON_DOCUMENTS", 0x2E},
    {u"CSIDL_COMMON_FAVORITES", 0x1F},
    {u"CSIDL_COMMON_MUSIC", 0x35},
    {u"CSIDL_COMMON_OEM_LINKS", 0x3A},
    {u"CSIDL_COMMON_PICTURES", 0x36},
    {u"CSIDL_COMMON_PROGRAMS", 0x17},
    {u"CSIDL_COMMON_STARTMENU", 0x16},
    {u"CSIDL_COMMON_STARTUP", 0x18},
    {u"CSIDL_COMMON_TEMPLATES", 0x2D},
    {u"CSIDL_COMMON_VIDEO", 0x37},
    {u"CSIDL_COMPUTERSNEARME", 0x3D},
    {u"CSIDL_CONNECTIONS", 0x31},
    {u"CSIDL_CONTROLS", 0x03},
    {u"CSIDL_COOKIES", 0x21},
    {u"CSIDL_DESKTOP", 0x00},
    {u"CSIDL_DESKTOPDIRECTORY", 0x10},
    {u"CSIDL_DRIVES", 0x11},
    {u"CSIDL_FAVORITES", 0x06},
    {u"CSIDL_FONTS", 0x14},
    {u"CSIDL_HISTORY", 0x22},
    {u"CSIDL_INTERNET", 0x01},
    {u"CSIDL_INTERNET_CACHE", 0x20},
    {u"CSIDL_LOCAL_APPDATA", 0x1C},
    {u"CSIDL_MYDOCUMENTS", 0x05},
    {u"CSIDL_MYMUSIC", 0x0D},
    {u"CSIDL_MYPICTURES", 0x27},
    {u"CSIDL_MYVIDEO", 0x0E},
    {u"CSIDL_NETHOOD", 0x13},
    {u"CSIDL_NETWORK", 0x12},
    {u"CSIDL_PERSONAL", 0x05},
    {u"CSIDL_PRINTERS", 0x04},
    {u"CSIDL_PRINTHOOD", 0x1B},
    {u"CSIDL_PROFILE", 0x28},
    {u"CSIDL_PROGRAM_FILES", 0x26},
    {u"CSIDL_PROGRAM_FILESX86", 0x2A},
    {u"CSIDL_PROGRAM_FILES_COMMON", 0x2B},
    {u"CSIDL_PROGRAM_FILES_COMMONX86", 0x2C},
    {u"CSIDL_PROGRAMS", 0x02},
    {u"CSIDL_RECENT", 0x08},
    {u"CSIDL_RESOURCES", 0x38},
    {u"CSIDL_RESOURCES_LOCALIZED", 0x39},
    {u"CSIDL_SENDTO", 0x09},
    {u"CSIDL_STARTMENU", 0x0B},
    {u"CSIDL_STARTUP", 0x07},
    {u"CSIDL_SYSTEM", 0x25},
    {u"CSIDL_SYSTEMX86", 0x29},
    {u"CSIDL_TEMPLATES", 0x15},
    {u"CSIDL_WINDOWS", 0x24},
};

}  // namespace

// Both replacements work on the whole field. For example a\b:c first becomes a\\b:c and then
// a\\b\:c, which a tokenizer reads back as the single field a\b:c.
std::u16string EscapeAddressField(std::u16string_view field)
{
    // Most fields (plain paths) hold neither: nothing to escape.
    if (field.find_first_of(u"\\:") == std::u16string_view::npos) return std::u16string(field);
    // The search and the replacement below spell the two characters as literals; this stops the
    // build if the constants change without them.
    static_assert(kSeparator == u':' && kEscape == u'\\');
    // Backslashes first, so the escapes of the colons are not doubled.
    return libqz::qzEscapeChar(libqz::qzReplaceAll(field, u"\\", u"\\\\"), kSeparator);
}

// The scheme takes the place of the address built so far, so it goes in unescaped and must not
// contain a colon or backslash itself.
std::u16string MakeAddress(std::u16string_view scheme, std::u16string_view field)
{
    return AppendAddressField(scheme, field);
}

// The address on the left is taken as finished text. Escaping it again would turn its separators
// into field content: "archive:/tmp/a.zip" plus "dir/b" must give "archive:/tmp/a.zip:dir/b".
std::u16string AppendAddressField(std::u16string_view address, std::u16string_view field)
{
    std::u16string out(address);
    out.push_back(kSeparator);
    out += EscapeAddressField(field);
    return out;
}

std::u16string MakeAddress2(std::u16string_view scheme, std::u16string_view field1, std::u16string_view field2)
{
    std::u16string out = MakeAddress(scheme, field1);
    // An empty second field adds no colon, so "fs" with "/a" and "" gives "fs:/a" and not
    // "fs:/a:".
    if (!field2.empty()) out = AppendAddressField(out, field2);
    return out;
}

// Expects fields in plain, unescaped form, as SplitAddress returns them. An empty field still
// writes its colon, which keeps the fields after it in position; CacheAddress depends on that.
std::u16string JoinAddress(std::u16string_view scheme, const std::vector<std::u16string>& fields)
{
    std::u16string out(scheme);
    for (const auto& f : fields) {
        out.push_back(kSeparator);
        out += EscapeAddressField(f);
    }
    return out;
}

// No inner path and an empty one give different texts: "archive:/tmp/a.zip" against
// "archive:/tmp/a.zip:". Hence the optional, where MakeAddress2 would drop the empty field.
std::u16string MakeArchiveAddress(std::u16string_view archivePath, std::optional<std::u16string_view> innerPath)
{
    std::u16string out = MakeAddress(u"archive", archivePath);
    if (innerPath) out = AppendAddressField(out, *innerPath);
    return out;
}

void SplitAddress3(std::u16string_view address, std::u16string& scheme, std::u16string& field1,
                   std::u16string& field2)
{
    // The tokenizer unescapes as it reads, so the outputs are plain fields that need escaping
    // again before they go into an address.
    libqz::qzTokenizer tokens(address, kSeparator, kEscape);
    if (!tokens.AtEnd()) scheme = tokens.Next();
    if (!tokens.AtEnd()) field1 = tokens.Next();
    if (!tokens.AtEnd()) field2 = tokens.Next();
}

// Nothing is cleared first: rest keeps what it already held, so callers wanting just this
// address's fields pass an empty vector.
void SplitAddress(std::u16string_view address, std::u16string& scheme, std::u16string& field1,
                  std::vector<std::u16string>& rest)
{
    libqz::qzTokenizer tokens(address, kSeparator, kEscape);
    if (!tokens.AtEnd()) scheme = tokens.Next();
    if (!tokens.AtEnd()) field1 = tokens.Next();
    while (!tokens.AtEnd()) rest.push_back(tokens.Next());
}

std::u16string CacheAddress(std::u16string_view address)
{
    std::u16string scheme, server;
    std::vector<std::u16string> rest;  // username, password, port, ...
    SplitAddress(address, scheme, server, rest);
    // Without a non-empty password the text is returned unchanged, not rebuilt from its fields.
    if (scheme != u"ftp" || rest.size() < 2 || rest[1].empty()) return std::u16string(address);
    // The field is emptied, not erased, so the port and later fields stay in place.
    // "ftp:host:me:pw:21" splits into host and {me, pw, 21}, and comes out as "ftp:host:me::21".
    rest[1].clear();
    // JoinAddress takes every field after the scheme from one vector, so the server goes back in
    // front.
    rest.insert(rest.begin(), std::move(server));
    return JoinAddress(scheme, rest);
}

std::u16string ItemIdListToString(platform::shell::PCIDL list)
{
    std::u16string text;
    if (!list) return text;
    // The ids and the two terminator bytes.
    const size_t size = platform::shell::ListSize(list) + 2;
    libqz::qzBase64Encode(size, text, list);
    return text;
}

platform::shell::PIDL StringToItemIdList(std::u16string_view text)
{
    if (text.empty()) return nullptr;
    // Roomier than the decoded bytes need: 8 characters decode to at most 6 bytes, and 12 are
    // reserved. The size is also passed to the decoder as the limit.
    std::vector<uint8_t> bytes((text.size() + 2) / 3 * 4);
    const size_t count = libqz::qzBase64Decode(text, bytes.size(), bytes.data());
    // Every count inside the bytes, well-formed ids, and the terminating zero count as the last two
    // bytes (anything behind it means the text is not one list).
    const auto size = platform::shell::ValidateFraming(bytes.data(), count);
    // The validated size leaves out the terminator: ids of 20 bytes must come from exactly 22
    // decoded ones. A larger count means bytes follow the list.
    if (!size || *size + 2 != count) return nullptr;
    return platform::shell::AllocList(std::string_view(reinterpret_cast<const char*>(bytes.data()), *size));
}

platform::shell::PIDL PathToItemIdList(std::u16string_view path)
{
    std::string list;
    // The parser writes the id bytes into a string; they are then put into a block of the kind
    // FreeList releases.
    if (FAILED(platform::shell::Folder::Desktop()->ParseDisplayName(path, list))) return nullptr;
    return platform::shell::AllocList(list);
}

std::u16string PathToItemIdListString(std::u16string_view path)
{
    platform::shell::PIDL list = PathToItemIdList(path);
    // A path that did not parse gives a null list, which becomes the empty text. The text owns its
    // characters, so the list can be freed right after.
    std::u16string text = ItemIdListToString(list);
    platform::shell::FreeList(list);
    return text;
}

std::span<const CsidlEntry> CsidlTable() { return kCsidl; }

// Failure must be tested as -1, not 0, because CSIDL_DESKTOP is 0. Two names may share a number:
// CSIDL_MYDOCUMENTS and CSIDL_PERSONAL both give 5.
int32_t CsidlFromName(std::u16string_view name)
{
    for (const auto& e : kCsidl) {
        if (e.name == name) return e.csidl;
    }
    return -1;
}

bool IsSchemeInList(std::u16string_view list, std::u16string_view address)
{
    std::u16string scheme, field1, field2;
    // Only the scheme matters here; the two fields are read because SplitAddress3 requires
    // somewhere to put them.
    SplitAddress3(address, scheme, field1, field2);
    for (const auto& entry : libqz::qzSplit(list, u',')) {
        if (entry == scheme) return true;
    }
    return false;
}

bool IsSchemeInConfigList(const std::u16string& key, std::u16string_view address)
{
    // GetConfigString accepts just string values, so a number stored under the key counts as an
    // empty list, like a missing key.
    return IsSchemeInList(GetConfigString(key, u""), address);
}

bool IsShellNamespaceAddress(std::u16string_view address)
{
    // The colon belongs to each prefix, so a longer scheme that merely starts with "fs" does not
    // match. An address shorter than the prefix compares unequal, as substr then yields what there
    // is.
    for (std::u16string_view scheme : {u"fs:", u"itemidlist:", u"csidl:"})
        if (address.substr(0, scheme.size()) == scheme) return true;
    return false;
}

int32_t GetAddressKindImage(std::u16string_view address)
{
    // Prefixes carry no colon, so "http" covers "https" addresses too. No prefix begins another
    // one, so the order of rows does not affect the result.
    static constexpr struct {
        std::u16string_view prefix;
        int32_t image;
    } kImages[] = {
        {u"fs", 82},
        {u"itemidlist", 82},
        {u"archive", 82},
        {u"virtual", 86},
        {u"http", 83},
        {u"ftp", 77},
        {u"feed", 84},
        {u"niconico", 81},
        {u"search", 76},
        {u"etp", 75},
        {u"grep", 70},
    };
    for (const auto& i : kImages) {
        if (libqz::qzStartsWith(i.prefix, address)) return i.image;
    }
    // Schemes without a row, such as "csidl" and "tag", end here.
    return 1;
}

// Chooses an icon name from the most specific thing known about the place: its last path name,
// then a mount, then a virtual root. A location with none of these is the desktop. The name is
// then looked up in the system image list.
int32_t GetItemIdListSmallIcon(platform::shell::PCIDL list)
{
    if (!list) return -1;
    const auto location = platform::shell::Locate(platform::shell::ListBytes(list));
    if (!location) return -1;
    std::u16string name;
    if (!location->names.empty()) {
        if (location->lastIsFile) {
            // The type is judged by the last name alone, without opening the file.
            name = platform::shell::MimeInfoForName(location->names.back()).iconName;
            if (name.empty()) name = u"unknown";
        } else {
            // The home folder's own folders (desktop, music, ...) have pictures of their own.
            const auto path = platform::shell::FileSystemPath(platform::shell::ListBytes(list));
            if (path) name = platform::shell::SpecialFolderIconName(*path);
            if (name.empty()) name = u"folder";
        }
    } else if (!location->mount.empty()) {
        // The root mount gets the system disk's picture; other mounts share the plain disk.
        name = location->mount == "/" ? u"drive-harddisk-system" : u"drive-harddisk";
    } else if (!location->root) {
        name = u"user-desktop";
    } else {
        // The optional is known to be set here, since the branch before took the case without a
        // root.
        switch (*location->root) {
        case platform::shell::VirtualRoot::Computer: name = u"computer"; break;
        case platform::shell::VirtualRoot::Trash: name = u"user-trash"; break;
        case platform::shell::VirtualRoot::Network: name = u"network-workgroup"; break;
        case platform::shell::VirtualRoot::Home: name = u"user-home"; break;
        }
    }
    return TwkSysImageList::Instance().IndexOf(name);
}

}  // namespace twk::util
