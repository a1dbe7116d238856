#pragma once
// The core services holder: the one object that holds the program's services for its whole life.
//
// It holds the folders, the property store with its file, the cached flags that the workers test on
// every item, the factory registries, the settings stores, the databases, the icon and type-name
// servers, the image lists, the clipboard format ids, the support libraries and the key maps. The
// application core makes one TwkSys at start-up, attaches it (AttachCore) so the configuration
// accessors reach its store, and calls Init before the worker pool starts and Term after the task
// manager has ended, so no job runs while servers are made or ended.
//
// Init, in this order (a required step that fails ends the start with false, reason logged):
//   folders, first half (data folder levels made; a per-run temporary folder) - required;
//   properties loaded and applied; folders, second half (twk.path.temp / twk.path.susie, the
//   "thumb" and "icon" sub-folders); the servers (ServerSteps, in table order); the image lists;
//   the clipboard formats and the support libraries (SupportSteps); the key maps.
// Term (only after a complete Init; a TwkSys whose Init failed saves nothing): the servers end in
// their own order (each step's termRank), each settings store saving only when dirty; the image
// lists are let go; the support libraries are released; dirty key maps and the properties are
// saved; the per-run temporary folder is removed with everything in it.
//
// The server and support steps are data (a name, whether the start needs it, what it does at start
// and at the end), so a new server is one row in MakeServerSteps and tests can replace rows.
//
// The property store maps dotted configuration keys to tagged values and lives in
// tarnwick.properties.xml: root "tarnwick", one "item" per key in ascending code-unit order with
// the children "key", "valuetype" ("sint", "uint" or "string") and "value". Values of other kinds
// are written as an empty "item", which reading skips.

#include "libqz/qzArcMgr.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzSusiePluginMgr.h"
#include "platform/shell/image_list.h"
#include "core/base/TwkAppFolders.h"
#include "core/settings/TwkCacheServer.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/settings/TwkColumnSetServer.h"
#include "core/settings/TwkCommandServer.h"
#include "core/base/TwkCsidlTable.h"
#include "core/settings/TwkExternalProgramServer.h"
#include "core/settings/TwkFavoriteServer.h"
#include "core/settings/TwkFileInfoServer.h"
#include "core/settings/TwkFilterItemServer.h"
#include "core/settings/TwkFontServer.h"
#include "core/settings/TwkFtpHostServer.h"
#include "core/settings/TwkIconServer.h"
#include "core/items/TwkItemInfoProviderServer.h"
#include "core/settings/TwkKeyMap.h"
#include "core/base/TwkMediaLibraries.h"
#include "core/items/TwkModuleServer.h"
#include "core/base/TwkPropertyMap.h"
#include "core/base/TwkPropertySchema.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/settings/TwkSessionServer.h"
#include "core/settings/TwkSmartTagServer.h"
#include "core/settings/TwkTextViewerLang.h"
#include "core/sys/TwkThemeServer.h"
#include "core/settings/TwkUserTools.h"
#include "core/settings/TwkVirtualFolderServer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

class TwkPropertyFile;

// One start-up step with its shut-down counterpart.
struct TwkSysStep {
    std::u16string name;
    bool required = false;       // its failure ends the start
    std::function<bool()> init;  // false: failed
    std::function<void()> term;  // may be empty
    int termRank = 0;            // the end runs the steps by ascending rank, table order within one
};

class TwkSys {
public:
    static constexpr const char16_t* kKeyMapFile = u"tarnwick.keymap.xml";
    static constexpr const char16_t* kViewKeyMapFile = u"tarnwick.view.keymap.xml";
    static constexpr int kOwnImageCount = 123;
    // The icon resource ids of the program's own image list, index by index; other parts name
    // these images by index (82 is the folder-like address kinds' image, 93 the waiting image).
    static const std::array<int, kOwnImageCount> kOwnImageIds;

    // Folders found by Init: the data folder from the XDG data home, the program folder of the
    // running program.
    TwkSys();
    // Given folders (an empty one is still found by Init).
    explicit TwkSys(TwkAppFolders folders);
    virtual ~TwkSys();
    TwkSys(const TwkSys&) = delete;
    TwkSys& operator=(const TwkSys&) = delete;

    bool Init();
    // Always true. Does nothing (saves nothing) unless Init completed; the run folder is removed
    // either way.
    bool Term();
    bool InitServers();
    bool TermServers();

    // The tables Init and Term walk; tests replace or wrap rows before Init.
    std::vector<TwkSysStep>& ServerSteps() { return serverSteps_; }
    std::vector<TwkSysStep>& SupportSteps() { return supportSteps_; }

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
    // A new provider list (an earlier one let go) filled from the registered providers in their
    // fixed order, and handed to the query-info server. True.
    bool InitItemInfoProviders();

    // Puts the three background colours recorded at start-up back on the system small list, the
    // system large list and the own list (the folder tree changes them while it draws).
    void RestoreImageListBkColors();
    // A new empty file "Twk......" in the temporary folder's "icon" sub-folder (made exclusively);
    // false when there is no temporary folder or the file cannot be made.
    bool MakeIconTempFile(std::u16string& path);

    TwkPropertyMap& Properties() { return properties_; }
    const TwkPropertyMap& Properties() const { return properties_; }
    const TwkAppFolders& Folders() const { return folders_; }
    void SetFolders(TwkAppFolders folders) { folders_ = std::move(folders); }
    const std::u16string& DataFolder() const { return folders_.data; }
    const std::u16string& TempFolder() const { return tempFolder_; }
    const std::u16string& SusieFolder() const { return susieFolder_; }
    bool IsInitialized() const { return initialized_; }

private:
    // The folders come first: the settings stores keep a reference to them from construction on.
    TwkAppFolders folders_;
    std::u16string tempFolder_;   // our own per-run folder, empty when none could be made
    std::u16string susieFolder_;  // empty unless configured

public:
    TwkFolderFactoryServer folderFactories;
    TwkFilterItemServer filters;
    TwkSmartTagServer smartTags;  // also read by worker threads (snapshots)
    TwkViewFactoryServer viewFactories;
    std::unique_ptr<TwkCacheServer> cacheServer;        // made with the data folder at start-up
    std::unique_ptr<TwkFileInfoServer> fileInfoServer;  // likewise
    TwkCsidlTable csidlTable;
    TwkFavoriteServer favorites;
    TwkVirtualFolderServer virtualFolders;
    TwkColumnSetServer columnSets;
    // Answers what items do not; installed as every item's query-info server at start-up.
    TwkQueryInfoServer queryInfoServer;
    TwkItemFactoryServer itemFactories;
    TwkCommandServer commands;
    std::unique_ptr<TwkThemeServer> themes;  // made at start-up, deleted at shut-down
    TwkPropertySchema propertySchema;
    TwkExternalProgramServer externalPrograms;
    TwkExternalProgramTools userTools;  // the external programs as key handling asks for them
    TwkTextViewerLangList textViewerLangs;
    TwkFtpHostServer ftpHosts;
    TwkTypeNameServer typeNames;
    TwkFontServer fonts;
    TwkSessionServer sessions;
    libqz::qzRefPtr<TwkItemInfoProviderServer> itemInfoProviders;  // from start-up on
    // Formats and orders the values of the view columns.
    TwkColumnProviderServer columnProviders;
    TwkIconServer smallIcons;
    // The system lists are attached, not owned; both share one index table.
    platform::shell::SystemImageList* systemSmallImages = nullptr;
    int32_t smallFileIconIndex = -1;
    int32_t smallFolderIconIndex = -1;
    TwkIconServer largeIcons;
    platform::shell::SystemImageList* systemLargeImages = nullptr;
    int32_t largeFileIconIndex = -1;
    int32_t largeFolderIconIndex = -1;
    std::unique_ptr<platform::shell::ImageList> ownImages;  // 16 x 16, kOwnImageCount icons
    // Background colours of the system small list, the system large list and the own list.
    std::array<uint32_t, 3> imageListBkColors{platform::shell::kClrNone, platform::shell::kClrNone,
                                              platform::shell::kClrNone};
    uint16_t cfFilterItems = 0;  // "Tarnwick.FilterItems"
    uint16_t cfDropItems = 0;    // "Tarnwick.DropItems"
    uint16_t cfIdListArray = 0;  // "Shell IDList Array"
    // Milliseconds of the steady clock when this object was made (32 bits, wrapping).
    uint32_t startTime = 0;
    libqz::qzRefPtr<libqz::qzSusiePluginMgr> susiePlugins;  // from start-up on
    std::unique_ptr<libqz::qzArcMgr> archivers;
    TwkAudioTagDll audioTagDll;    // audio tags for the ID3 values
    TwkVideoInfoDll videoInfoDll;  // stream descriptions for "File.VideoCodec"

private:
    TwkPropertyMap properties_;

public:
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

    TwkKeyMap keyMap;      // tarnwick.keymap.xml
    TwkKeyMap viewKeyMap;  // tarnwick.view.keymap.xml

private:
    TwkPropertyFile& PropertyFile();
    bool InitFoldersFirstHalf();
    void InitFoldersSecondHalf();
    bool InitImageLists();
    bool InitClipboardAndSupport();
    void InitKeyMaps();
    void ReleaseImageLists();
    void RemoveTempFolder();
    std::vector<TwkSysStep> MakeServerSteps();
    std::vector<TwkSysStep> MakeSupportSteps();

    std::vector<TwkSysStep> serverSteps_;
    std::vector<TwkSysStep> supportSteps_;
    std::unique_ptr<TwkPropertyFile> propertyFile_;  // remembers a damaged file between load and save
    bool initialized_ = false;
};

}  // namespace twk
