#pragma once
// Dotted names ("item.view.detail") whose leading parts name ever more general settings.

#include <string_view>

namespace twk::util {

// Calls f with each leading part of the name that ends at a point, shortest first, then with the
// whole name: "a", "a.b", "a.b.c".
template <class F>
void ForEachDottedPrefix(std::u16string_view name, F f)
{
    for (size_t dot = name.find(u'.'); dot != std::u16string_view::npos; dot = name.find(u'.', dot + 1))
        f(name.substr(0, dot));
    f(name);
}

}  // namespace twk::util
