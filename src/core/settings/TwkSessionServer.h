#pragma once
// Saved sessions: a name and the addresses of the tabs that were open, reopened from the session
// menu. Only the data folder's file is read; nothing ships beside the program.

#include "core/settings/TwkXmlStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace twk {

struct TwkSession {
    TwkSession() : identity(reinterpret_cast<uintptr_t>(this)) {}
    uintptr_t identity;  // the record's own address, for the windows that list it
    std::u16string name;
    std::vector<std::u16string> addresses;  // tab order
};

// A row of a name and repeated addresses, shared by the session and virtual-folder files: each
// "name" child replaces the name, each "address" child appends, others are ignored.
void ReadNamedAddresses(const libtwk_xml::XmlTag& row, std::u16string& name, std::vector<std::u16string>& addresses);
void WriteNamedAddresses(TwkXmlWriter& writer, const std::u16string& name, const std::vector<std::u16string>& addresses);

class TwkSessionServer : public TwkXmlListStore<std::shared_ptr<TwkSession>> {
public:
    explicit TwkSessionServer(const TwkAppFolders& folders);

protected:
    // A session without a name is dropped; one without addresses is kept.
    bool ReadRecord(const libtwk_xml::XmlTag& row, std::shared_ptr<TwkSession>& record) override;
    void WriteRecord(TwkXmlWriter& writer, const std::shared_ptr<TwkSession>& record) const override;
};

}  // namespace twk
