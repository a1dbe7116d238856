#pragma once
// The shell's file-spec wildcard test: "*" matches any run of code units (also none), "?" exactly
// one; every other code unit matches itself without regard to case ("[" has no meaning here). A
// spec may list several patterns separated by ";" (blanks before a pattern are skipped); the name
// matches when one of them does.

#include <string_view>

namespace platform {

bool PathMatchSpec(std::u16string_view name, std::u16string_view spec);

}  // namespace platform
