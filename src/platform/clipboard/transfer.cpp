/*
 * Builds and parses the byte blocks and URL texts that carry file lists, item addresses and drop
 * effects between programs. The block writers append numbers and terminated texts to a string; the
 * list readers check the header fields first and then leave the texts to ReadTextList. Both URL
 * formats write through FileUrl and read through Lines and PathOfFileUrl, so they accept the same
 * URLs. No state outlives a call.
 */
#include "platform/clipboard/transfer.h"

#include "platform/text/percent.h"
#include "platform/text/utf.h"

namespace platform::clipboard {

namespace {

// Shifting puts the low byte first whatever the host's byte order: 20 becomes the bytes 20, 0, 0,
// 0.
void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller must have checked that four bytes lie at `at`; there is no check here.
uint32_t GetU32(std::string_view block, size_t at)
{
    uint32_t value = 0;
    // Going through uint8_t keeps a byte such as 0xFF from being sign-extended over the higher
    // bytes.
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(block[at + i])) << (8 * i);
    return value;
}

// The terminator is one zero UTF-16 unit, two bytes. An empty text would write nothing else and so
// read back as the end of the list.
void PutText(std::string& out, std::u16string_view text)
{
    AppendUtf16Le(out, text);
    out.append(2, '\0');
}

// Reads NUL-terminated UTF-16LE texts from `at` up to the empty text that ends the list. `limit`
// caps how many texts may come (the block's own count, or none); every unit read lies inside the
// block. False when a text or the list runs past the end or past the limit.
bool ReadTextList(std::string_view block, size_t at, size_t limit, std::vector<std::u16string>& out)
{
    out.clear();
    std::u16string text;
    while (true) {
        // The first test keeps the subtraction from wrapping below zero. A single byte left over
        // at the end is refused as well.
        if (at > block.size() || block.size() - at < 2) {
            out.clear();
            return false;
        }
        const auto unit = static_cast<char16_t>(static_cast<uint8_t>(block[at]) | (static_cast<uint8_t>(block[at + 1]) << 8));
        at += 2;
        if (unit != 0) {
            text.push_back(unit);
            continue;
        }
        if (text.empty()) return true;  // the list's own terminator
        // Tested only when a further text is complete, so a list of exactly `limit` texts still
        // reaches its terminator. With a limit of 2, the third text fails.
        if (out.size() == limit) {
            out.clear();
            return false;
        }
        out.push_back(std::move(text));
        // A moved-from string has no defined content, so it is emptied before the next text is
        // collected.
        text.clear();
    }
}

std::string FileUrl(const std::string& path) { return "file://" + PercentEncodePath(path); }

// The path of one "file:" URL, or empty when it is none we can use.
std::string PathOfFileUrl(std::string_view url)
{
    constexpr std::string_view kScheme = "file:";
    if (url.size() < kScheme.size()) return {};
    // Setting bit 0x20 turns upper-case ASCII letters into lower case, so "FILE:" matches too.
    for (size_t i = 0; i < kScheme.size(); ++i)
        if ((url[i] | 0x20) != kScheme[i] && url[i] != kScheme[i]) return {};
    url.remove_prefix(kScheme.size());
    if (url.substr(0, 2) == "//") {
        url.remove_prefix(2);
        const size_t slash = url.find('/');
        if (slash == std::string_view::npos) return {};
        const std::string_view host = url.substr(0, slash);
        if (!host.empty() && host != "localhost") return {};
        url.remove_prefix(slash);
    }
    if (url.empty() || url[0] != '/') return {};
    std::string path;
    for (size_t i = 0; i < url.size(); ++i) {
        // A bare "?" or "#" starts the query or fragment; one that belongs to a file name arrives
        // as %3F or %23.
        if (url[i] == '?' || url[i] == '#') break;
        if (url[i] != '%') {
            path.push_back(url[i]);
            continue;
        }
        // Both digits must lie inside the URL, so one that ends in "%4" is refused.
        if (i + 2 >= url.size()) return {};
        const int high = HexDigitValue(url[i + 1]);
        const int low = HexDigitValue(url[i + 2]);
        if (high < 0 || low < 0) return {};
        // %20 gives 2 * 16 + 0 = 32, a space. The bytes are taken as they are, with no check that
        // they form valid UTF-8.
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // A NUL inside a name would cut it short everywhere it goes next.
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

// The lines are views into `text`, which must outlive them. Blank lines are kept, but a final
// newline adds none: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string MakeHDropBlock(const std::vector<std::u16string>& paths)
{
    if (paths.empty()) return {};
    std::string block;
    PutU32(block, kHDropHeaderSize);  // where the list starts
    PutU32(block, 0);                 // drop point x, y
    PutU32(block, 0);
    PutU32(block, 0);  // not in the non-client area
    PutU32(block, 1);  // wide characters
    for (const std::u16string& path : paths) PutText(block, path);
    block.append(2, '\0');
    return block;
}

bool ReadHDropBlock(std::string_view block, std::vector<std::u16string>& paths)
{
    paths.clear();
    if (block.size() < kHDropHeaderSize) return false;
    const uint32_t offset = GetU32(block, 0);
    // The offset comes from the block and may lie beyond 20, but never inside the header or past
    // the end. The wide flag sits at byte 16, after four 4-byte fields.
    if (offset < kHDropHeaderSize || offset >= block.size() || GetU32(block, 16) != 1) return false;
    // The header holds no count, so only the block's length bounds the list. A list that ends at
    // once reads as true with no paths.
    return ReadTextList(block, offset, SIZE_MAX, paths);
}

std::string MakeDropItemsBlock(const std::vector<std::u16string>& addresses)
{
    if (addresses.empty()) return {};
    std::string block;
    PutU32(block, static_cast<uint32_t>(addresses.size()));
    for (const std::u16string& address : addresses) {
        // A NUL inside an address would split it in two on reading and upset the count, so one
        // such address gives up the whole block.
        if (address.empty() || address.find(u'\0') != std::u16string::npos) return {};
        PutText(block, address);
    }
    block.append(2, '\0');
    return block;
}

bool ReadDropItemsBlock(std::string_view block, std::vector<std::u16string>& addresses)
{
    addresses.clear();
    if (block.size() < 4) return false;
    const uint32_t count = GetU32(block, 0);
    // Each entry takes at least two units; a count beyond that cannot be right.
    if (count > (block.size() - 4) / 4) return false;
    if (!ReadTextList(block, 4, count, addresses)) return false;
    // ReadTextList stops only a list that is too long; this catches one that ends early, such as a
    // count of 2 followed by one text and the closing NUL.
    if (addresses.size() != count) {
        addresses.clear();
        return false;
    }
    return true;
}

std::string MakeDropEffectBlock(uint32_t effect)
{
    std::string block;
    PutU32(block, effect);
    return block;
}

bool ReadDropEffectBlock(std::string_view block, uint32_t& effect)
{
    effect = kDropEffectNone;
    if (block.size() != 4) return false;
    effect = GetU32(block, 0);
    return true;
}

std::string MakeUriList(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& path : paths) text += FileUrl(path) + "\r\n";
    return text;
}

std::vector<std::string> ParseUriList(std::string_view text)
{
    std::vector<std::string> paths;
    for (std::string_view line : Lines(text)) {
        if (line.empty() || line[0] == '#') continue;
        std::string path = PathOfFileUrl(line);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

std::string MakeGnomeCopiedFiles(const std::vector<std::string>& paths, bool cut)
{
    std::string text = cut ? "cut" : "copy";
    // The newline goes before each URL, so the text ends without one.
    for (const std::string& path : paths) text += "\n" + FileUrl(path);
    return text;
}

bool ParseGnomeCopiedFiles(std::string_view text, uint32_t& effect, std::vector<std::string>& paths)
{
    effect = kDropEffectNone;
    paths.clear();
    std::vector<std::string_view> lines = Lines(text);
    if (lines.empty()) return false;
    if (lines[0] == "copy")
        effect = kDropEffectCopy;
    else if (lines[0] == "cut")
        effect = kDropEffectMove;
    else
        return false;
    // URLs that give no local path are dropped without failing the call, so true can come with an
    // empty path list.
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string path = PathOfFileUrl(lines[i]);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return true;
}

// Counts the unescaped colons and cuts out what lies between the third and the fourth.
// "ftp:host:user:pw:/dir" becomes "ftp:host:user::/dir": both colons stay, so the later fields
// keep their positions.
std::u16string AddressForTransfer(std::u16string_view address)
{
    // "ftp" : server : username : password : ...; fields are escaped with "\", so a colon
    // after a backslash is part of its field.
    if (address.substr(0, 4) != u"ftp:") return std::u16string(address);
    size_t field = 0;
    size_t start = std::u16string_view::npos;
    // Without a fourth colon the password field runs to the end of the address, and all of it
    // goes.
    size_t end = address.size();
    for (size_t i = 0; i < address.size(); ++i) {
        if (address[i] == u'\\') {
            // Steps over the escaped character, so "\:" does not count as a separator.
            ++i;
            continue;
        }
        if (address[i] != u':') continue;
        ++field;
        if (field == 3) start = i + 1;
        if (field == 4) {
            end = i;
            break;
        }
    }
    // With fewer than three separators there is no password field to remove.
    if (start == std::u16string_view::npos || start > end) return std::u16string(address);
    std::u16string out(address.substr(0, start));
    out.append(address.substr(end));
    return out;
}

}  // namespace platform::clipboard
