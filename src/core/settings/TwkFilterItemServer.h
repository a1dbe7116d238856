#pragma once
// View filters: named search queries offered by the filter bar and the filter palette.
//
// The list starts with four fixed entries made by the program (the bar's command buttons "新規",
// "参照", "保存", "クリア"), followed by the user's filters in file order. Ids are given by the store,
// unique for the run and never written: the file identifies filters by position. Only the user's
// filters (kind 1) are saved.

#include "libqz/qzSharedPtr.h"
#include "core/settings/TwkXmlStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace twk {

struct TwkFilterItem {
    static constexpr int32_t kFixed = 0;  // made by the program, never saved
    static constexpr int32_t kSaved = 1;  // loaded from the file or made by the user

    int32_t id = 0;
    std::u16string name;      // the button text
    std::u16string query;     // a search query, parsed by the view when the filter is applied
    std::u16string category;  // the palette's group; empty for none
    std::u16string theme;     // theme entry that colours the button; empty for none
    int32_t kind = kSaved;
};

class TwkFilterItemServer : public TwkXmlStore {
public:
    using Item = libqz::qzSharedPtr<TwkFilterItem>;

    explicit TwkFilterItemServer(const TwkAppFolders& folders);

    // Appends the four fixed entries, each under the next id. Start-up calls it before Load, so the
    // fixed entries come first with ids 1 to 4.
    void AddFixedItems();
    // Appends a copy of the filter under the next id; the caller's id is not kept.
    void Add(const TwkFilterItem& item);
    // The filter with that id, borrowed, or null.
    TwkFilterItem* FindById(int32_t id) const;
    // Removes every filter; the next id is 1 again.
    void Clear();
    // Saves when dirty, then clears.
    bool Term();

    // In display order: the fixed entries, then the user's filters.
    const std::vector<Item>& Items() const { return items_; }

protected:
    void ReadRow(const libtwk_xml::XmlTag& row) override;
    void WriteRows(TwkXmlWriter& writer) const override;

private:
    std::vector<Item> items_;
    int32_t nextId_ = 1;
};

}  // namespace twk
