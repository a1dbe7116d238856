#include "ui/job/TwkRenameAlgo.h"

#include <algorithm>
#include <array>

#include "libqz/qzString.h"
#include "regex/Onig.h"

namespace twk {

namespace {

// Dollar groups, conditionals and case escapes in the replacement; the first match only.
constexpr uint32_t kReplaceFlags = libtwk_onig::kReplaceDollarRefs | libtwk_onig::kReplaceConditionals |
                                   libtwk_onig::kReplaceCaseConversion;

// The decimal text of the value with at least `digits` digits after its sign (printf's precision:
// a negative precision counts as none, which is 1; precision 0 prints nothing for 0).
std::u16string FormatCounter(int32_t value, int32_t digits)
{
    const int32_t precision = digits < 0 ? 1 : digits;
    if (value == 0 && precision == 0) return {};
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    std::u16string reversed;
    do {
        reversed.push_back(static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude);
    std::u16string text;
    if (value < 0) text.push_back(u'-');
    if (static_cast<size_t>(precision) > reversed.size()) text.append(static_cast<size_t>(precision) - reversed.size(), u'0');
    text.append(reversed.rbegin(), reversed.rend());
    return text;
}

// The removal patterns of kinds 4-9, matched as written.
// clang-format off
constexpr std::array<const char16_t*, 6> kBracketPatterns = {
    u"[\\[［][0-9０１２３４５６７８９]+[\\]］]",  // 4: digits in square brackets
    u"[\\(（][0-9０１２３４５６７８９]+[\\)）]",  // 5: digits in round brackets
    u"[\\[［][^\\]]+[\\]］]",                     // 6: any text in square brackets
    u"[\\(（][^\\)）]+[\\)）]",                   // 7: any text in round brackets
    u"「[^」]+」",                                // 8: corner brackets
    u"【[^】]+】",                                // 9: black lenticular brackets
};
// clang-format on

bool IsTrimmedBlank(char16_t c) { return c == u' ' || c == u'\u3000'; }

}  // namespace

size_t RenameExtensionPos(std::u16string_view name)
{
    size_t dot = name.size();
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == u'.') dot = i;
        else if (name[i] == u' ') dot = name.size();
    }
    return dot;
}

void TwkRenameReplace::Apply(std::u16string& name)
{
    if (regex) {
        // A failed compile or search leaves the name as it was.
        libtwk_onig::Replace(find, name, ignoreCase ? kReplaceFlags | libtwk_onig::kReplaceIgnoreCase : kReplaceFlags,
                             replacement);
        return;
    }
    if (find.empty() || name.empty()) return;
    name = ignoreCase ? libqz::qzReplaceAllNoCase(name, find, replacement) : libqz::qzReplaceAll(name, find, replacement);
}

void TwkRenameInsert::Apply(std::u16string& name)
{
    const size_t ext = RenameExtensionPos(name);
    switch (kind) {
    case 0:
    case 1: {
        const std::u16string counter = FormatCounter(number, digits);
        std::u16string result = kind == 0 ? text + counter : counter + text;
        result.append(name, ext);
        name = std::move(result);
        // The counter wraps instead of overflowing.
        number = static_cast<int32_t>(static_cast<uint32_t>(number) + static_cast<uint32_t>(step));
        break;
    }
    case 2: {
        const int64_t length = static_cast<int64_t>(ext);
        const int64_t at = number >= 0 ? std::min<int64_t>(number, length) : std::max<int64_t>(length + number, 0);
        name.insert(static_cast<size_t>(at), text);
        break;
    }
    default: break;
    }
}

void TwkRenameConvert83::Apply(std::u16string& name)
{
    const size_t ext = RenameExtensionPos(name);
    std::u16string result = name.substr(0, std::min<size_t>(ext, 8));
    result.append(name, ext, 4);
    name = std::move(result);
}

void TwkRenameConvertFormat::Apply(std::u16string& name)
{
    const size_t ext = RenameExtensionPos(name);
    const std::u16string_view whole = name;
    const std::u16string_view base = whole.substr(0, ext);
    const std::u16string_view extension = whole.substr(ext);
    std::u16string result;
    result.reserve(260);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'$') {
            result.push_back(format[i]);
            continue;
        }
        const char16_t next = i + 1 < format.size() ? format[i + 1] : u'\0';
        switch (next) {
        case u'F': result += whole; break;
        case u'X': result += base; break;
        case u'E': result += extension; break;
        case u'$': result.push_back(u'$'); break;
        default: continue;  // the "$" alone is dropped; the next character is read as text
        }
        ++i;
    }
    name = std::move(result);
}

void TwkRenameRemove::Apply(std::u16string& name)
{
    const size_t length = RenameExtensionPos(name);
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    switch (kind) {
    case 0:
    case 2: {
        const size_t start = position > 0 && static_cast<size_t>(position) < length ? static_cast<size_t>(position) : 0;
        name.erase(start, std::min(wanted, length - start));
        break;
    }
    case 1: {
        const int64_t end64 = static_cast<int64_t>(length) - position;
        const size_t end = end64 <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(end64, static_cast<int64_t>(length)));
        const size_t removed = std::min(wanted, end);
        name.erase(end - removed, removed);
        break;
    }
    case 3: {
        size_t first = 0, last = name.size();
        while (first < last && IsTrimmedBlank(name[first])) ++first;
        while (last > first && IsTrimmedBlank(name[last - 1])) --last;
        name = name.substr(first, last - first);
        break;
    }
    default:
        if (kind >= 4 && kind <= 9) {
            // A pattern that cannot be compiled leaves the name as it was.
            libtwk_onig::Replace(kBracketPatterns[static_cast<size_t>(kind - 4)], name, kReplaceFlags, u"");
        }
        break;
    }
}

}  // namespace twk
