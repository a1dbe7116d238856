/*
 * Maps each shell verb to its fixed name and Japanese menu text, and a name back to its verb,
 * through one constant table.
 */
#include "platform/shell/verbs.h"

#include <cstring>

namespace platform::shell {

namespace {

struct VerbInfo {
    const char* name;
    const char16_t* text;
};

// The enum value is the row index, so rows must follow the order of Verb: Verb::Copy is 2 and
// reads the third row.
constexpr VerbInfo kVerbs[kVerbCount] = {
    {"open", u"開く(&O)"},
    {"cut", u"切り取り(&T)"},
    {"copy", u"コピー(&C)"},
    {"trash", u"ゴミ箱へ移動(&V)"},
    {"delete", u"削除(&D)"},
    {"rename", u"名前の変更(&M)"},
    {"properties", u"プロパティ(&R)"},
};

}  // namespace

const char* VerbName(Verb verb) { return kVerbs[static_cast<int>(verb)].name; }
std::u16string VerbMenuText(Verb verb) { return kVerbs[static_cast<int>(verb)].text; }

std::optional<Verb> VerbFromName(std::string_view name)
{
    for (int i = 0; i < kVerbCount; ++i)
        if (name == kVerbs[i].name) return static_cast<Verb>(i);
    return std::nullopt;
}

}  // namespace platform::shell
