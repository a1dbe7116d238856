/*
 * Writes, checks and takes apart item-id lists as bytes. ValidateFraming is the gate for reading:
 * decoding raw memory, splitting a list into ids and unpacking a list array all pass through it,
 * and it has every payload checked against its kind. MakeId, AllocList and ListSize check nothing
 * and rely on well-formed input. Class ids tie the virtual roots to their bytes and to their GUID
 * text, with the enum value as the index into the table.
 */
#include "platform/shell/item_id.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace platform::shell {

namespace {

// The class ids of the virtual roots, in VirtualRoot order, stored in text order.
constexpr std::array<ClassId, 4> kRootIds = {{
    {0x20, 0xD0, 0x4F, 0xE0, 0x3A, 0xEA, 0x10, 0x69, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D},
    {0x64, 0x5F, 0xF0, 0x40, 0x50, 0x81, 0x10, 0x1B, 0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E},
    {0xF0, 0x2C, 0x1A, 0x0D, 0xBE, 0x21, 0x43, 0x50, 0x88, 0xB0, 0x73, 0x67, 0xFC, 0x96, 0xEF, 0x3C},
    {0x59, 0x03, 0x1A, 0x47, 0x3F, 0x72, 0x44, 0xA7, 0x89, 0xC5, 0x55, 0x95, 0xFE, 0x6B, 0x30, 0xEE},
}};

// Put together byte by byte, so the position needs no alignment and the host's byte order does not
// matter.
uint16_t ReadSize(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsName(std::string_view s)
{
    // Refuses what could not be one path component: an empty name, the two dot entries, a slash or
    // a zero byte.
    return !s.empty() && s.size() <= kMaxNameBytes && s != "." && s != ".." &&
           s.find('/') == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

// An absolute, normalised mount path: "/" or "/a/b" with proper names only.
bool IsMountPath(std::string_view s)
{
    if (s.empty() || s.size() > kMaxMountBytes || s[0] != '/') return false;
    if (s == "/") return true;
    size_t pos = 1;
    // Running up to and including the size makes a trailing slash fail: for "/home/" the last
    // round starts at 6, finds an empty part, and IsName refuses it. "/home" ends after one round.
    while (pos <= s.size()) {
        size_t end = s.find('/', pos);
        if (end == std::string_view::npos) end = s.size();
        if (!IsName(s.substr(pos, end - pos))) return false;
        pos = end + 1;
    }
    return true;
}

bool PayloadValid(IdKind kind, std::string_view payload)
{
    switch (kind) {
    case IdKind::VirtualRoot: return payload.size() == 16 && VirtualRootFromClassId(payload).has_value();
    case IdKind::MountRoot: return IsMountPath(payload);
    case IdKind::Directory:
    case IdKind::File: return IsName(payload);
    }
    return false;
}

// The mask lets a caller pass a whole byte to get its low digit.
char HexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(std::string_view s, size_t pos)
{
    uint32_t v = 0;
    // Going through unsigned char prevents sign extension; a byte of 0x80 would otherwise set all
    // the higher bits too.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
    return v;
}

// The list starting at offset, validated and ending inside the block.
std::optional<std::string> ListAt(std::string_view block, size_t offset)
{
    // Must come before the subtraction below, which would wrap for an offset past the end.
    if (offset >= block.size()) return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(block.data() + offset);
    const auto size = ValidateFraming(data, block.size() - offset);
    if (!size) return std::nullopt;
    return std::string(block.substr(offset, *size));
}

}  // namespace

// The enum value is used unchecked as the index, so VirtualRoot and the table must keep the same
// order.
const ClassId& VirtualRootClassId(VirtualRoot root) { return kRootIds[static_cast<size_t>(root)]; }

std::optional<VirtualRoot> VirtualRootFromClassId(std::string_view bytes16)
{
    if (bytes16.size() != 16) return std::nullopt;
    for (size_t i = 0; i < kRootIds.size(); ++i)
        if (std::memcmp(kRootIds[i].data(), bytes16.data(), 16) == 0) return static_cast<VirtualRoot>(i);
    return std::nullopt;
}

std::string VirtualRootGuidText(VirtualRoot root)
{
    const ClassId& id = VirtualRootClassId(root);
    std::string out = "{";
    for (size_t i = 0; i < id.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 digit groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(HexDigit(id[i] >> 4));
        out.push_back(HexDigit(id[i]));
    }
    out.push_back('}');
    return out;
}

std::optional<VirtualRoot> VirtualRootFromGuidText(std::string_view text)
{
    for (VirtualRoot r : {VirtualRoot::Computer, VirtualRoot::Trash, VirtualRoot::Network, VirtualRoot::Home}) {
        std::string g = VirtualRootGuidText(r);
        // The lengths are compared first because std::equal reads as many characters of the text
        // as the GUID has. Only the given text is raised to upper case, as the generated one
        // already is; the braces are required.
        if (text.size() == g.size() &&
            std::equal(g.begin(), g.end(), text.begin(), [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
            return r;
    }
    return std::nullopt;
}

std::string MakeId(IdKind kind, std::string_view payload)
{
    // The size covers its own two bytes and the kind: a File named "a" becomes 04 00 04 61. The
    // field has 16 bits, so header and payload together must stay below 65536.
    const size_t size = kIdHeaderSize + payload.size();
    std::string id;
    id.reserve(size);
    id.push_back(static_cast<char>(size & 0xFF));
    id.push_back(static_cast<char>((size >> 8) & 0xFF));
    id.push_back(static_cast<char>(kind));
    id.append(payload);
    return id;
}

std::string MakeRootId(VirtualRoot root)
{
    const ClassId& id = VirtualRootClassId(root);
    return MakeId(IdKind::VirtualRoot, std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

std::optional<size_t> ValidateFraming(const uint8_t* data, size_t available)
{
    if (!data) return std::nullopt;
    size_t pos = 0;
    for (;;) {
        // The subtraction cannot wrap, as each earlier id was checked to end within the available
        // bytes.
        if (available - pos < 2) return std::nullopt;  // truncated: no room for the next size
        const uint16_t size = ReadSize(data + pos);
        // A zero size ends the list, and what follows it is not looked at. An immediate terminator
        // is valid and gives 0, the empty list.
        if (size == 0) return pos;
        // Refusing sizes below 3 also guarantees progress, as every accepted id moves the position
        // forward.
        if (size < kIdHeaderSize || size > available - pos || pos + size > kMaxListBytes) return std::nullopt;
        const auto kind = static_cast<IdKind>(data[pos + 2]);
        const std::string_view payload(reinterpret_cast<const char*>(data + pos + kIdHeaderSize), size - kIdHeaderSize);
        if (kind < IdKind::VirtualRoot || kind > IdKind::File || !PayloadValid(kind, payload)) return std::nullopt;
        pos += size;
    }
}

PIDL DecodeItemIdList(const uint8_t* data, size_t available)
{
    // Null means either an invalid list or a failed allocation. Only the bytes up to the
    // terminator are copied; the caller frees the result with FreeList.
    const auto size = ValidateFraming(data, available);
    if (!size) return nullptr;
    return AllocList(std::string_view(reinterpret_cast<const char*>(data), *size));
}

std::optional<std::vector<IdView>> SplitIds(std::string_view list)
{
    // The validator needs a terminator, which the callers' byte strings lack, so a copy gets one.
    std::string framed(list);
    framed.append(2, '\0');
    // Comparing with the full length also refuses a zero size in the middle, where validation
    // would stop early and succeed with a smaller number.
    if (ValidateFraming(reinterpret_cast<const uint8_t*>(framed.data()), framed.size()) != list.size())
        return std::nullopt;
    std::vector<IdView> ids;
    size_t pos = 0;
    while (pos < list.size()) {
        const uint16_t size = ReadSize(reinterpret_cast<const uint8_t*>(list.data() + pos));
        // The views point into the caller's bytes, not into the framed copy, so those bytes must
        // outlive the result.
        ids.push_back({static_cast<IdKind>(list[pos + 2]), list.substr(pos + kIdHeaderSize, size - kIdHeaderSize),
                       list.substr(pos, size)});
        pos += size;
    }
    return ids;
}

size_t ListSize(PCIDL list)
{
    if (!list) return 0;
    // There is no bound here: the list must end with its two zero bytes.
    size_t pos = 0;
    while (uint16_t size = ReadSize(list + pos)) pos += size;
    return pos;
}

std::string_view ListBytes(PCIDL list) { return {reinterpret_cast<const char*>(list), ListSize(list)}; }

PIDL AllocList(std::string_view bytes)
{
    // The two extra bytes hold the terminator; the bytes passed in must not include one.
    auto* p = static_cast<uint8_t*>(std::malloc(bytes.size() + 2));
    if (!p) return nullptr;
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = 0;
    p[bytes.size() + 1] = 0;
    return p;
}

void FreeList(PCIDL list) { std::free(const_cast<uint8_t*>(list)); }

std::string EncodeIdListArray(std::string_view parent, const std::vector<std::string>& children)
{
    const size_t count = children.size();
    std::string body;
    std::vector<uint32_t> offsets;
    // One count, one parent offset and one offset per child, 4 bytes each. With two children the
    // header is 16 bytes, so the parent starts at 16; an empty parent takes only its terminator,
    // and the first child starts at 18.
    const size_t header = 4 * (count + 2);
    auto add = [&](std::string_view list) {
        offsets.push_back(static_cast<uint32_t>(header + body.size()));
        body.append(list);
        body.append(2, '\0');
    };
    add(parent);
    for (const std::string& c : children) add(c);
    std::string out;
    PutU32(out, static_cast<uint32_t>(count));
    for (uint32_t o : offsets) PutU32(out, o);
    return out + body;
}

bool DecodeIdListArray(std::string_view block, std::string& parent, std::vector<std::string>& children)
{
    // The count and the parent's offset are the least a block can hold; this also keeps the next
    // subtraction from wrapping.
    if (block.size() < 8) return false;
    const uint32_t count = GetU32(block, 0);
    // Dividing the block instead of multiplying the count avoids overflow. A 16-byte block has
    // room for (16 - 4) / 4 - 1 = 2 children.
    if (count > (block.size() - 4) / 4 - 1) return false;
    // Collected aside, so a bad list leaves the caller's parent and children untouched.
    std::vector<std::string> lists;
    for (uint32_t i = 0; i <= count; ++i) {
        auto list = ListAt(block, GetU32(block, 4 + 4 * static_cast<size_t>(i)));
        if (!list) return false;
        lists.push_back(std::move(*list));
    }
    parent = std::move(lists[0]);
    children.assign(std::make_move_iterator(lists.begin() + 1), std::make_move_iterator(lists.end()));
    return true;
}

}  // namespace platform::shell
