#pragma once
// The core services holder: the one object that holds the program's services for its whole life.
//
// This part holds the folders, the property store with its file, the cached flags that the
// workers test on every item, and the factory registries. The application core makes one TwkSys
// at start-up and attaches it (AttachCore) so the configuration accessors reach its store.
//
// The property store maps dotted configuration keys to tagged values and lives in
// tarnwick.properties.xml: root "tarnwick", one "item" per key in ascending code-unit order with
// the children "key", "valuetype" ("sint", "uint" or "string") and "value". Values of other kinds
// are written as an empty "item", which reading skips.

#include "tool/TwkAppFolders.h"
#include "tool/TwkModuleServer.h"
#include "tool/TwkPropertyMap.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace twk {

class TwkPropertyFile;

class TwkSys {
public:
    TwkSys();
    explicit TwkSys(TwkAppFolders folders);
    virtual ~TwkSys();
    TwkSys(const TwkSys&) = delete;
    TwkSys& operator=(const TwkSys&) = delete;

    // Dictionary operations over any property map.
    // A copy of the value of key; throws libqz::qz_dict_exception when the map has none.
    static libqz::qzValue LookupProperty(const std::u16string& key, const TwkPropertyMap& map);
    static bool HasProperty(const std::u16string& key, const TwkPropertyMap& map);
    // Inserts the pair, or replaces the value of an existing key.
    static void StoreProperty(const std::u16string& key, TwkPropertyMap& map, const libqz::qzValue& value);
    // Removes the key; false when there was none.
    static bool RemoveProperty(const std::u16string& key, TwkPropertyMap& map);

    // Reads tarnwick.properties.xml from the data folder, else the program folder, into the store.
    // True also when there is no file; false when a file could not be read or has no root.
    bool LoadProperties();
    // Writes the store to the data folder's file, whole or not at all; false (logged) when it could
    // not be written, the previous file then stays.
    bool SaveProperties();
    // The viewer position, read once at start-up.
    void UpdatePropertiesOneTime();
    // The seven cached flags; at start-up and again after the options dialog stored new values.
    void UpdateProperties();

    TwkPropertyMap& Properties() { return properties_; }
    const TwkPropertyMap& Properties() const { return properties_; }
    const TwkAppFolders& Folders() const { return folders_; }
    void SetFolders(TwkAppFolders folders) { folders_ = std::move(folders); }

    // Cached flags (UpdateProperties); read by workers on every item, hence atomic.
    std::atomic<bool> cacheEnable{true};
    std::atomic<bool> cacheThumb{true};
    std::atomic<bool> cacheExif{true};
    std::atomic<bool> cacheId3{true};
    std::atomic<bool> cacheHash{true};
    std::atomic<bool> cacheVideoCodec{true};
    std::atomic<bool> sortMix{false};
    // 0 right of the view, 1 below it (UpdatePropertiesOneTime).
    int32_t viewerPosition = 0;

    TwkFolderFactoryServer folderFactories;
    TwkItemFactoryServer itemFactories;
    TwkViewFactoryServer viewFactories;

private:
    TwkPropertyFile& PropertyFile();

    TwkAppFolders folders_;
    TwkPropertyMap properties_;
    std::unique_ptr<TwkPropertyFile> propertyFile_;  // remembers a damaged file between load and save
};

}  // namespace twk
