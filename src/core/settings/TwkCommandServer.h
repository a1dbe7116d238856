#pragma once
// The descriptions of the program's commands, for the command bar's completion and the key-map
// dialog. The file ships beside the program and is only read: the data folder is never looked at
// and nothing is ever written.

#include "core/settings/TwkXmlStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace twk {

struct TwkCommand {
    TwkCommand() : identity(reinterpret_cast<uintptr_t>(this)) {}
    uintptr_t identity;
    std::u16string category;
    std::u16string name;
    std::u16string description;
};

class TwkCommandServer : public TwkXmlListStore<std::shared_ptr<TwkCommand>> {
public:
    explicit TwkCommandServer(const TwkAppFolders& folders);

    // Replaces the list with the rows of the program folder's file. False when the file is missing
    // or unreadable: start-up cannot go on without it. A file without the root element gives an
    // empty list and true.
    bool Load();
    // The first command whose name equals the text exactly, or an empty pointer.
    std::shared_ptr<TwkCommand> Find(std::u16string_view name) const;

protected:
    bool ReadRecord(const libtwk_xml::XmlTag& row, std::shared_ptr<TwkCommand>& record) override;
    void WriteRecord(TwkXmlWriter& writer, const std::shared_ptr<TwkCommand>& record) const override;
};

}  // namespace twk
