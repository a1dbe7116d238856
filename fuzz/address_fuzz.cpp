// Fuzz target for address texts and item-id list texts, which arrive from settings files, the
// address bar and the command line: splitting stays inside the text, the parts join back into a
// text that splits into the same parts, and an item-id list text is refused or gives one whole list.
//
// Built with -DTWK_BUILD_FUZZ=ON. With clang and -fsanitize=fuzzer this is a libFuzzer target;
// with any other compiler replay_main.cpp replays the files named on the command line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shell/item_id.h"
#include "platform/text/utf.h"
#include "core/sys/TwkUtil_Address.h"

namespace {

// The scheme and the fields of a text. A field is never longer than the text, so a longer value
// left in place tells that no first field was written.
void Split(std::u16string_view text, std::u16string& scheme, std::vector<std::u16string>& fields)
{
    const std::u16string none(text.size() + 1, u'x');
    std::u16string field1 = none;
    std::vector<std::u16string> rest;
    twk::util::SplitAddress(text, scheme, field1, rest);
    if (field1 != none) fields.push_back(field1);
    fields.insert(fields.end(), rest.begin(), rest.end());
}

void Check(std::u16string_view text)
{
    using namespace twk::util;
    std::u16string scheme;
    std::vector<std::u16string> fields;
    Split(text, scheme, fields);
    size_t total = scheme.size();
    for (const auto& f : fields) total += f.size();
    if (total > text.size()) std::abort();

    // Written again (the scheme escaped too) and read back: the same parts, less an empty last field.
    std::u16string again = EscapeAddressField(scheme);
    for (const auto& f : fields) again = AppendAddressField(again, f);
    if (!fields.empty() && fields.back().empty()) fields.pop_back();
    std::u16string scheme2;
    std::vector<std::u16string> fields2;
    Split(again, scheme2, fields2);
    if (scheme2 != scheme || fields2 != fields) std::abort();

    if (platform::shell::PIDL list = StringToItemIdList(text)) {
        const size_t size = platform::shell::ListSize(list);
        if (platform::shell::ValidateFraming(list, size + 2) != size) std::abort();
        platform::shell::PIDL again2 = StringToItemIdList(ItemIdListToString(list));
        if (!again2 || platform::shell::ListBytes(again2) != platform::shell::ListBytes(list)) std::abort();
        platform::shell::FreeList(again2);
        platform::shell::FreeList(list);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes as UTF-16 units and as UTF-8 text.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    Check(units);
    Check(platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
