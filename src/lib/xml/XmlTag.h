#pragma once
// One element of a loaded XML document.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace libtwk_xml {

// An element node: its qualified name as written, its text, its children in document order and its
// attributes in document order (a repeated name is not merged).
//
// Text rule: each run of character data replaces the text, so a leaf keeps its whole content and an
// element with children keeps the last run inside it (usually the white space before its end tag).
//
// A load returns a nameless document node whose children are the top-level elements; the root
// element is looked up by name from there ("tarnwick"). The destructor frees the tree without
// recursion, so no nesting depth can exhaust the stack.
class XmlTag {
public:
    XmlTag() = default;
    virtual ~XmlTag();
    XmlTag(const XmlTag&) = delete;
    XmlTag& operator=(const XmlTag&) = delete;

    // The first child matching a path of element names separated by one blank ("tarnwick version").
    // Only the first child of each name is followed: a later sibling of the same name is never tried.
    // Null when not found; the pointer is borrowed from this tree.
    XmlTag* FindChild(std::u16string_view path) const;
    // The text of FindChild(path), or empty when there is none. Never reads attributes.
    std::u16string GetChildText(std::u16string_view path) const;

    std::u16string name;
    std::u16string text;
    std::vector<std::unique_ptr<XmlTag>> children;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
};

}  // namespace libtwk_xml
