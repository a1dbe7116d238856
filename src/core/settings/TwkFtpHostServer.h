#pragma once
// Registered FTP hosts: connection settings the library pane lists and FTP addresses refer to.

#include "core/settings/TwkXmlStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace twk {

struct TwkFtpHost {
    std::u16string server;
    std::u16string username;
    // The stored-password text exactly as the host editor made it; the store never decrypts it.
    std::u16string password;
    std::u16string dir;  // initial remote folder
    int32_t port = 0;
    bool passive = false;
    std::u16string encoding;
};

class TwkFtpHostServer : public TwkXmlListStore<std::shared_ptr<TwkFtpHost>> {
public:
    explicit TwkFtpHostServer(const TwkAppFolders& folders);

    // The first host whose server equals the text exactly, or an empty pointer (FTP addresses
    // that name a registered host).
    std::shared_ptr<TwkFtpHost> Find(std::u16string_view server) const;

protected:
    bool ReadRecord(const libtwk_xml::XmlTag& row, std::shared_ptr<TwkFtpHost>& record) override;
    void WriteRecord(TwkXmlWriter& writer, const std::shared_ptr<TwkFtpHost>& record) const override;
};

}  // namespace twk
