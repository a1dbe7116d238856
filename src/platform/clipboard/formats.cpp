/*
 * Gives clipboard format names 16-bit ids for the life of the process and turns names into MIME
 * types. Ids are positions in one mutex-guarded list that only grows, so an id keeps its name once
 * given. FormatMimeType goes from id to name to type.
 */
#include "platform/clipboard/formats.h"

#include <mutex>
#include <vector>

namespace platform::clipboard {

namespace {

// Folds ASCII letters only, so matching does not depend on the locale.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

struct Registry {
    std::mutex lock;
    std::vector<std::u16string> names;  // id = kFirstRegisteredFormat + position
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

uint16_t RegisterFormat(std::u16string_view name)
{
    if (name.empty()) return 0;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // A name already listed in another letter case gets the existing id, and the first spelling
    // stays.
    for (size_t i = 0; i < r.names.size(); ++i)
        if (EqualsNoCase(r.names[i], name)) return static_cast<uint16_t>(kFirstRegisteredFormat + i);
    // The last id is 0xFFFF; one more would wrap in the 16-bit cast, so a full list yields 0.
    if (r.names.size() >= 0x10000u - kFirstRegisteredFormat) return 0;
    r.names.emplace_back(name);
    return static_cast<uint16_t>(kFirstRegisteredFormat + r.names.size() - 1);
}

std::u16string FormatName(uint16_t id)
{
    if (id < kFirstRegisteredFormat) return {};
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    const size_t index = id - kFirstRegisteredFormat;
    return index < r.names.size() ? r.names[index] : std::u16string();
}

std::string MimeTypeForName(std::u16string_view name)
{
    if (EqualsNoCase(name, kFilterItemsFormat)) return kFilterItemsMimeType;
    if (EqualsNoCase(name, kDropItemsFormat)) return kDropItemsMimeType;
    if (EqualsNoCase(name, kIdListArrayFormat)) return kIdListArrayMimeType;
    if (EqualsNoCase(name, kPreferredDropEffectFormat)) return kPreferredDropEffectMimeType;
    std::string type = "application/x-tarnwick-";
    // Each other UTF-16 unit becomes one hyphen: "My Format 2" ends the type as "my-format-2".
    for (char16_t c : name) {
        c = Lower(c);
        type += (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ? static_cast<char>(c) : '-';
    }
    return type;
}

std::string FormatMimeType(uint16_t id)
{
    const std::u16string name = FormatName(id);
    return name.empty() ? std::string() : MimeTypeForName(name);
}

}  // namespace platform::clipboard
