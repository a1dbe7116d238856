#pragma once
// Extra image formats through Susie image plug-ins: shared objects named "*.spi" loaded from one
// folder, each asked in load order whether it decodes a file (by its first 2048 bytes), the first
// that does decoding it into a device-independent bitmap, which is validated and turned into a
// QImage.
//
// Plug-ins are not re-entrant: the list lock (re-entrant) serialises the IsSupported scan and each
// GetPicture call, and guards the one shared head buffer from its fill until a plug-in is chosen.
// Loading and unloading happen at start-up and exit only, when no decode runs.

#include "libqz/qzObject.h"
#include "platform/image_plugin/shared_object.h"
#include "platform/image_plugin/susie_api.h"

#include <QImage>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace libqz {

// A component object: QueryInterface answers its own identifier and qzObject's with itself.
class qzSusiePluginMgr : public qzObject {
public:
    // {DE864286-EFA0-4FB2-8D2F-328BE25A0DCF}
    static constexpr qzGuid kId{0xDE864286, 0xEFA0, 0x4FB2, {0x8D, 0x2F, 0x32, 0x8B, 0xE2, 0x5A, 0x0D, 0xCF}};

    static constexpr size_t kHeadSize = 2048;

    struct Plugin {
        platform::image_plugin::SharedObject module;
        SusieGetPluginInfoFn GetPluginInfo = nullptr;
        SusieIsSupportedFn IsSupported = nullptr;
        SusieGetPictureInfoFn GetPictureInfo = nullptr;
        SusieGetPictureFn GetPicture = nullptr;
        std::u16string path;
    };

    qzSusiePluginMgr() = default;

    const char* GetInterfaceId() override { return qzGuidText<kId>(); }
    HRESULT QueryInterface(const qzGuid& id, void** out) override
    {
        if (out && id == kId) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return qzObject::QueryInterface(id, out);
    }

    // Creates the plug-in list and its lock when there is none yet; true when the list exists.
    bool Init();
    // Loads every "*.spi" of the folder, in name order. False for a null folder, a manager without a
    // list, or a folder that cannot be searched; a folder without plug-ins gives true.
    bool LoadFolder(const char16_t* folder);
    // Loads one plug-in; false when it does not load or lacks one of the four functions.
    bool LoadPlugin(std::u16string_view path);
    // The first plug-in in load order that accepts the file with the current head buffer, or null.
    Plugin* FindPlugin(const char* fileName);
    // Decodes the file; a null image when it cannot be read, no plug-in accepts it, the plug-in
    // fails or its bitmap is malformed. header gets the bitmap's 40-byte header on success.
    QImage LoadBitmap(std::u16string_view path, SusieBitmapInfoHeader* header);
    // Frees every plug-in and the list; true.
    bool Term();

    size_t PluginCount() const { return list_ ? list_->plugins.size() : 0; }

protected:
    ~qzSusiePluginMgr() override { Term(); }

private:
    struct List {
        std::vector<std::unique_ptr<Plugin>> plugins;
        std::recursive_mutex lock;
        unsigned char head[kHeadSize] = {};
    };
    std::unique_ptr<List> list_;
};

}  // namespace libqz
