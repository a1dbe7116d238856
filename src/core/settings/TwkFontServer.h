#pragma once
// Fonts by dotted names: a window asks for the font of a name such as "view.list" and gets the
// record of the longest leading part of the name that the store holds, else the default font.

#include "core/settings/TwkXmlStore.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace twk {

struct TwkFontItem {
    std::u16string name;  // dotted
    std::u16string face;  // the typeface name as the user chose it (Windows names included)
    int32_t point = 0;    // size in points; 0 lets the system choose
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// tarnwick.font.xml: one "item" per font with "name", "face", "point" and "style" ("bold",
// "italic", "underline" joined by commas, in that order, for the flags that are set).
class TwkFontServer : public TwkXmlListStore<TwkFontItem> {
public:
    explicit TwkFontServer(const TwkAppFolders& folders);

    // "base", "ＭＳ Ｐゴシック", 9 points, plain; never in the list and never saved.
    const TwkFontItem& DefaultFont() const { return default_; }

    // Walks the name's dotted prefixes, shortest first; each one that names a record (the first of
    // that name in list order) replaces the result. The default font when none does. Never null;
    // the record stays the store's.
    const TwkFontItem* GetFont(std::u16string_view name) const;

    static std::u16string StyleToText(const TwkFontItem& font);
    // Sets the flags named by the comma-separated words (exact); other words are ignored.
    static void StyleFromText(std::u16string_view text, TwkFontItem& font);

protected:
    bool ReadRecord(const libtwk_xml::XmlTag& row, TwkFontItem& record) override;
    void WriteRecord(TwkXmlWriter& writer, const TwkFontItem& record) const override;

private:
    TwkFontItem default_;
};

}  // namespace twk
