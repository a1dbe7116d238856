#pragma once
// Virtual-folder profiles: a name used in "virtual:" addresses and the member folders whose items
// the virtual folder shows together.

#include "libqz/qzSharedPtr.h"
#include "core/settings/TwkXmlStore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

struct TwkVirtualFolderItem {
    TwkVirtualFolderItem() : identity(reinterpret_cast<uintptr_t>(this)) {}
    uintptr_t identity;  // the record's own address
    std::u16string name;
    std::vector<std::u16string> addresses;
};

class TwkVirtualFolderServer : public TwkXmlListStore<libqz::qzSharedPtr<TwkVirtualFolderItem>> {
public:
    explicit TwkVirtualFolderServer(const TwkAppFolders& folders);

    void Add(const std::u16string& name, const std::vector<std::u16string>& addresses);
    // The first profile whose name equals the text exactly (case-sensitive); borrowed, or null.
    TwkVirtualFolderItem* Find(std::u16string_view name) const;
    // Saves when dirty, then releases every profile.
    bool Term();

protected:
    // A row needs a name and at least one address.
    bool ReadRecord(const libtwk_xml::XmlTag& row, libqz::qzSharedPtr<TwkVirtualFolderItem>& record) override;
    void WriteRecord(TwkXmlWriter& writer, const libqz::qzSharedPtr<TwkVirtualFolderItem>& record) const override;
};

}  // namespace twk
