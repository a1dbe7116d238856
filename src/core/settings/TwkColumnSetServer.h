#pragma once
// Named column sets of the detail view.

#include "core/settings/TwkXmlStore.h"

#include <memory>
#include <string>
#include <string_view>

namespace twk {

struct TwkColumnSet {
    std::u16string name;
    std::u16string columns;  // property keys in column order, separated by single blanks
};

class TwkColumnSetServer : public TwkXmlListStore<std::shared_ptr<TwkColumnSet>> {
public:
    explicit TwkColumnSetServer(const TwkAppFolders& folders);

    // The first set whose name equals the text exactly; borrowed, or null.
    TwkColumnSet* Find(std::u16string_view name) const;

protected:
    bool ReadRecord(const libtwk_xml::XmlTag& row, std::shared_ptr<TwkColumnSet>& record) override;
    void WriteRecord(TwkXmlWriter& writer, const std::shared_ptr<TwkColumnSet>& record) const override;
};

}  // namespace twk
