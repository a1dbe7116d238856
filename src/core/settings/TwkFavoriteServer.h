#pragma once
// Favorites: one named address each, listed in the library pane.

#include "libqz/qzSharedPtr.h"
#include "core/settings/TwkXmlStore.h"

#include <cstdint>
#include <string>

namespace twk {

struct TwkFavoriteItem {
    TwkFavoriteItem() : identity(reinterpret_cast<uintptr_t>(this)) {}
    uintptr_t identity;  // the record's own address
    std::u16string name;
    std::u16string address;
};

class TwkFavoriteServer : public TwkXmlListStore<libqz::qzSharedPtr<TwkFavoriteItem>> {
public:
    explicit TwkFavoriteServer(const TwkAppFolders& folders);

    // Appends a favorite; the caller sets the dirty flag and tells the views.
    void Add(const std::u16string& name, const std::u16string& address);

protected:
    // Every row is kept, also one with an empty name or address.
    bool ReadRecord(const libtwk_xml::XmlTag& row, libqz::qzSharedPtr<TwkFavoriteItem>& record) override;
    void WriteRecord(TwkXmlWriter& writer, const libqz::qzSharedPtr<TwkFavoriteItem>& record) const override;
};

}  // namespace twk
