/*
 * Tears down XmlTag trees without deep recursion and finds descendants by a path of names
 * separated by blanks.
 */
#include "xml/XmlTag.h"

namespace libtwk_xml {

XmlTag::~XmlTag()
{
    // Flatten the tree into a work list so that each node dies with no children left.
    std::vector<std::unique_ptr<XmlTag>> pending = std::move(children);
    // Leaving children to their own destructors would nest one call per level, and a very deep
    // document could exhaust the stack.
    while (!pending.empty()) {
        std::unique_ptr<XmlTag> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children) pending.push_back(std::move(child));
        node->children.clear();
    }
}

// "a b" takes the first child named "a", then its first child "b". There is no going back: a
// second "a" is not tried.
XmlTag* XmlTag::FindChild(std::u16string_view path) const
{
    const XmlTag* node = this;
    for (;;) {
        const size_t blank = path.find(u' ');
        const std::u16string_view head = path.substr(0, blank);
        const XmlTag* found = nullptr;
        for (const auto& child : node->children) {
            if (child->name == head) {
                found = child.get();
                break;
            }
        }
        if (!found) return nullptr;
        if (blank == std::u16string_view::npos) return const_cast<XmlTag*>(found);
        node = found;
        path.remove_prefix(blank + 1);
    }
}

std::u16string XmlTag::GetChildText(std::u16string_view path) const
{
    const XmlTag* node = FindChild(path);
    return node ? node->text : std::u16string();
}

}  // namespace libtwk_xml
