#pragma once
// The public item-information keys: one constant table (id, key, short name, title, value type,
// group, column alignment and default width), a tree of the keys by group built once at start-up,
// and a menu builder that turns the tree into nested menus. The menus are plain data here; the views
// turn them into real menus, so this stays usable without a display.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// One row. All texts point to static storage; an empty text means "none".
struct TwkPropertyDefinition {
    int32_t id;               // equal to the row index; also the menu command id
    std::u16string_view key;  // full dotted key
    std::u16string_view shortName;
    std::u16string_view title;  // Japanese display title
    std::u16string_view type;   // "string", "date", "uint", "sint", "float"; empty for a group row
    std::u16string_view group;  // key of the group row, or empty
    int alignment;              // list-column format: 0 left, 1 right
    int width;                  // default column width in pixels, -1 for none

    bool HasType() const { return !type.empty(); }
};

struct TwkPropertyTreeNode {
    const TwkPropertyDefinition* definition = nullptr;  // null for the root
    TwkPropertyTreeNode* firstChild = nullptr;
    TwkPropertyTreeNode* nextSibling = nullptr;
};

// A menu as data: a popup has entries, a command has an id.
struct TwkMenuEntry {
    std::u16string text;
    int32_t commandId = 0;
    bool popup = false;
    std::vector<TwkMenuEntry> entries;
};

class TwkPropertySchema {
public:
    TwkPropertySchema();
    ~TwkPropertySchema();
    TwkPropertySchema(const TwkPropertySchema&) = delete;
    TwkPropertySchema& operator=(const TwkPropertySchema&) = delete;

    static constexpr int32_t cCount = 101;

    // The table is constant and may be read from any thread.
    static int32_t GetCount() { return cCount; }
    static const TwkPropertyDefinition* GetAt(int32_t index);
    // Exact, case-sensitive match of the whole key ("null" finds row 0).
    static const TwkPropertyDefinition* Find(std::u16string_view key);
    // The typed row describing a key or one of its variants: the exact key first, else the longest
    // typed key that the name continues with a point ("File.Size.kbyte" -> "File.Size"). A bare
    // prefix without the point does not count, so "File.NameExt" is not taken for "File.Name".
    static const TwkPropertyDefinition* FindByPrefix(std::u16string_view name);

    // The tree is built once and read on the UI thread only.
    bool BuildTree();
    void Clear();
    const TwkPropertyTreeNode* GetRoot() const { return &root_; }

    // Appends the children of the node to the menu, recursively: groups as popups titled with their
    // short name, leaves as "title\tshort : type" with the row id as command id.
    static void BuildMenu(const TwkPropertyTreeNode* node, TwkMenuEntry& menu);

private:
    TwkPropertyTreeNode* NewNode(TwkPropertyTreeNode* parent, int32_t id);

    TwkPropertyTreeNode root_;
    std::vector<std::unique_ptr<TwkPropertyTreeNode>> nodes_;
};

}  // namespace twk
