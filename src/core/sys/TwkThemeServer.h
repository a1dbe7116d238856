#pragma once
// Theme colours by dotted names. A window resolves the colours of a name such as "item.view":
// the "base" entry first, then each leading part of the name ("item", then "item.view"), each
// entry combining its colours with those resolved so far by its mode. An entry "frame." + n gives
// the frame colour of n from its back colour; without one the frame is the back colour.

#include "libqz/qzPartitionList.h"
#include "core/settings/TwkXmlStore.h"
#include "core/base/TwkUtil_Color.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

struct TwkThemeEntry {
    enum Mode : int32_t { Replace = 0,
                          Blend = 1,
                          Add = 2,
                          Subtract = 3 };

    std::u16string name;  // dotted
    COLORREF fore = 0;
    COLORREF back = 0;
    int32_t transparent = 0;  // 0-255: in Blend, the weight of the colour underneath
    int32_t mode = Replace;

    // e applied onto the current colour c by the entry's mode, per red, green and blue: Replace
    // gives e; Blend mixes with w = transparent x 100 / 255 percent of c; Add and Subtract stay
    // within 0-255; any other mode leaves c.
    COLORREF Step(COLORREF e, COLORREF c) const;
};

// tarnwick.theme.xml: one "item" per entry with "name", "mode", "fore", "back" ("#rrggbb") and
// "transparent". The entries are kept sorted by name (code-unit order), each name once; a later row
// of a name replaces an earlier one.
class TwkThemeServer : public TwkXmlStore {
public:
    explicit TwkThemeServer(const TwkAppFolders& folders);
    ~TwkThemeServer() override;

    // Inserts the entry at its sorted place, or replaces the entry of that name.
    void SetEntry(const TwkThemeEntry& entry);
    // The entry of exactly that name, or null; borrowed until the entries change.
    const TwkThemeEntry* Find(std::u16string_view name) const;
    // The entry of the longest dotted leading part of the name that has one ("a.b.c", "a.b", "a"),
    // or null.
    const TwkThemeEntry* FindNearest(std::u16string_view name) const;
    // Appends a copy of every entry, in name order (for the theme manager).
    void CopyTo(std::vector<TwkThemeEntry>& list) const;
    // The theme manager empties the store before it stores its entries.
    void Clear();
    uint32_t Count() const { return entries_.size(); }

protected:
    void ReadRow(const libtwk_xml::XmlTag& row) override;
    void WriteRows(TwkXmlWriter& writer) const override;

private:
    // Binary search: the position of the entry of that name, else where it belongs (found false).
    uint32_t Search(std::u16string_view name, bool& found) const;

    libqz::qz_partition_list<TwkThemeEntry> entries_;
};

// The colours of one name: fore, back and frame. Every lookup reads one theme server, the
// program's (TwkSys) unless another is given; with none, every lookup finds nothing.
class TwkThemeColor {
public:
    TwkThemeColor();
    explicit TwkThemeColor(const TwkThemeServer* server) : server_(server) {}

    COLORREF fore = 0;
    COLORREF back = 0;
    COLORREF frame = 0;

    // The "base" entry onto black (black without one), and its frame.
    void SetBase();
    // SetBase, then Apply for each dotted leading part of the name, shortest first.
    void Resolve(std::u16string_view name);
    // SetBase, then Apply(prefix + "." + q) for each dotted leading part q of the name.
    void ResolveWithPrefix(std::u16string_view prefix, std::u16string_view name);
    // One Apply with the longest leading part of the name that has an entry, on the current
    // colours; nothing when none has.
    void ApplyNearest(std::u16string_view name);
    // The entry of key (when there is one) onto fore and back; then the frame: the back colour of
    // "frame." + key onto back when that entry exists, else back.
    void Apply(std::u16string_view key);
    // Resolve(name) into both colours of the pair.
    void ResolvePair(std::u16string_view name, std::array<TwkThemeColor, 2>& pair) const;

private:
    const TwkThemeEntry* Find(std::u16string_view name) const { return server_ ? server_->Find(name) : nullptr; }
    void SetFrame(std::u16string_view key);

    const TwkThemeServer* server_;
};

}  // namespace twk
