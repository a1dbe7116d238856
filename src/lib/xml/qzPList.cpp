/*
 * Turns XML parser events into a tree of property-list items and lets callers visit and search it.
 * Load and LoadMemory both go through Run, whose Parse calls back into StartElement, Characters
 * and EndElement. These gather plain nodes in stack_ and top_, and Convert then builds the items.
 * That state belongs to one load at a time, so a loader can be reused but not shared by two loads
 * at once.
 */
#include "xml/qzPList.h"

#include <cstring>

#include "platform/text/utf.h"

namespace libqz {

namespace {

std::u16string Wide(const char* utf8, size_t length) { return platform::Utf8ToUtf16(std::string_view(utf8, length)); }

// The result is that of the last child visited: a 1 from an earlier child is overwritten by the
// next, while a 2 ends the loop and travels up through each enclosing pair, array and dict. Null
// children count as 0.
template <typename Item>
int AcceptChildren(const std::vector<std::shared_ptr<Item>>& children, qzPListVisitor& visitor)
{
    int result = 0;
    for (const auto& child : children) {
        result = child ? child->Accept(visitor) : 0;
        if (result == 2) break;
    }
    return result;
}

template <typename Item>
std::shared_ptr<Item> At(const std::vector<std::shared_ptr<Item>>& items, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
    return items[static_cast<size_t>(index)];
}

// Recurses once per nesting level. For a dict holding key a, key b, string x, string y, the key b
// is skipped because a is pending, x completes the pair a = x, and y finds no pending key.
qzPListItemPtr Convert(const qzPListTreeItem& node)
{
    if (node.name == u"dict") {
        auto dict = std::make_shared<qzPListDict>();
        std::shared_ptr<qzPListPair> pending;
        for (const auto& child : node.children) {
            if (child->name == u"key") {
                // The first of two keys in a row wins.
                if (!pending) {
                    pending = std::make_shared<qzPListPair>();
                    pending->key = child->text;
                }
            } else if (pending) {
                pending->value = Convert(*child);
                dict->pairs.push_back(std::move(pending));
                pending.reset();
            }
            // A value without a key, and a key without a value at the end, are dropped.
        }
        return dict;
    }
    if (node.name == u"array") {
        auto array = std::make_shared<qzPListArray>();
        for (const auto& child : node.children) array->elements.push_back(Convert(*child));
        return array;
    }
    // The element's name is not kept, so an empty true element gives an empty string.
    auto string = std::make_shared<qzPListString>();
    string->text = node.text;
    return string;
}

}  // namespace

int qzPListString::Accept(qzPListVisitor& visitor) { return visitor.VisitString(*this); }

int qzPListPair::Accept(qzPListVisitor& visitor)
{
    if (const int result = visitor.VisitPair(*this)) return result;
    return value ? value->Accept(visitor) : 0;
}

int qzPListArray::Accept(qzPListVisitor& visitor)
{
    if (const int result = visitor.VisitArray(*this)) return result;
    return AcceptChildren(elements, visitor);
}

int qzPListDict::Accept(qzPListVisitor& visitor)
{
    if (const int result = visitor.VisitDict(*this)) return result;
    return AcceptChildren(pairs, visitor);
}

qzPListItemPtr qzPListArray::GetAt(int index) const { return At(elements, index); }

std::shared_ptr<qzPListPair> qzPListDict::GetAt(int index) const { return At(pairs, index); }

// A dict's pairs can only match kPair, so a dict that is a value inside another dict is not found,
// while one inside nested arrays is.
qzPListItemPtr FindByType(const qzPListItemPtr& item, int type)
{
    if (!item) return nullptr;
    if (item->GetType() == type) return item;
    if (item->GetType() == qzPListItem::kArray) {
        for (const auto& element : static_cast<const qzPListArray&>(*item).elements)
            if (auto found = FindByType(element, type)) return found;
    } else if (item->GetType() == qzPListItem::kDict) {
        for (const auto& pair : static_cast<const qzPListDict&>(*item).pairs)
            if (pair && pair->GetType() == type) return pair;
    }
    return nullptr;
}

std::shared_ptr<qzPListDict> qzPListLoader::GetRootItem(const std::shared_ptr<qzPListContainer>& container)
{
    if (!container) return nullptr;
    for (const auto& item : *container)
        if (auto found = FindByType(item, qzPListItem::kDict)) return std::static_pointer_cast<qzPListDict>(found);
    return nullptr;
}

std::shared_ptr<qzPListContainer> qzPListLoader::Load(std::u16string_view path)
{
    if (!OpenFile(path)) return nullptr;
    auto container = Run();
    CloseFile();
    return container;
}

std::shared_ptr<qzPListContainer> qzPListLoader::LoadMemory(const void* bytes, size_t size)
{
    SetMemory(bytes, size);
    auto container = Run();
    ClearMemory();
    return container;
}

// Needs the source already set by Load or LoadMemory. The flag is reset because a broken document
// can end with inside_plist_ still true.
std::shared_ptr<qzPListContainer> qzPListLoader::Run()
{
    top_.clear();
    stack_.clear();
    inside_plist_ = false;
    // A parse error keeps the nodes closed before it.
    Parse(nullptr);
    stack_.clear();
    if (top_.empty()) return nullptr;
    auto container = std::make_shared<qzPListContainer>();
    for (const auto& node : top_) container->push_back(Convert(*node));
    top_.clear();
    return container;
}

int qzPListLoader::StartElement(const char*, const char*, const char* qname, const libtwk_xml::XmlAttributeList*)
{
    if (std::strcmp(qname, "plist") == 0) {
        inside_plist_ = true;
    } else if (inside_plist_) {
        auto node = std::make_shared<qzPListTreeItem>();
        node->name = Wide(qname, std::strlen(qname));
        stack_.push_back(std::move(node));
    }
    return 0;
}

int qzPListLoader::EndElement(const char*, const char*, const char* qname)
{
    if (std::strcmp(qname, "plist") == 0) {
        inside_plist_ = false;
    } else if (inside_plist_ && !stack_.empty()) {
        // Moved out before pop_back, which would otherwise drop the node. After the pop, the back
        // of the stack is its parent; an empty stack means the node is top-level.
        auto node = std::move(stack_.back());
        stack_.pop_back();
        (stack_.empty() ? top_ : stack_.back()->children).push_back(std::move(node));
    }
    return 0;
}

int qzPListLoader::Characters(const char* chars, int length)
{
    // Assigned, not appended, so the last call for an element stands. White space between a dict's
    // children lands in the dict's text too, where Convert ignores it.
    if (inside_plist_ && !stack_.empty() && length >= 0) stack_.back()->text = Wide(chars, static_cast<size_t>(length));
    return 0;
}

}  // namespace libqz
