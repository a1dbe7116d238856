/*
 * Starts and stops the program's shared services and holds its property store. Init settles the
 * folders, loads the properties, applies the configured folders, then runs two tables of steps,
 * with the image lists between them and the key maps last. Each table row can pair an init with a
 * term and a rank; rows start in table order and end in rank order. Term does the full shut-down
 * only when Init got through. The properties live in one map that TwkPropertyFile reads and
 * writes, and UpdateProperties copies some of them into members.
 */
#include "core/sys/TwkSys.h"

#include "charset/Charset.h"
#include "libqz/qzRefPtr.h"
#include "platform/clipboard/formats.h"
#include "platform/fs/app_folders.h"
#include "platform/fs/temp_folder.h"
#include "regex/Onig.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkSyncLock.h"
#include "core/settings/TwkXmlStore.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/base/TwkUtil_Number.h"
#include "xml/XmlTag.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace twk {

// tarnwick.properties.xml on the settings-store pattern, with the property store's own texts.
class TwkPropertyFile : public TwkXmlStore {
public:
    // Texts has to be static, because it runs before the base class is constructed. The map stays
    // the caller's and must outlive this object.
    TwkPropertyFile(const TwkAppFolders& folders, TwkPropertyMap& map)
        : TwkXmlStore({u"tarnwick.properties.xml", u"item", TwkStoreSource::DataThenProgram, Texts()}, folders), map_(map)
    {
    }

protected:
    // Turns one row into one property: key twk.viewer.position with type sint and text 1 becomes
    // the Int32 value 1. The type text has to match exactly, so it must stay in step with what
    // WriteRows writes.
    void ReadRow(const libtwk_xml::XmlTag& row) override
    {
        const std::u16string key = ReadField(row, u"key");
        const std::u16string type = ReadField(row, u"valuetype");
        const std::u16string text = ReadField(row, u"value");
        libqz::qzValue value;
        if (type == u"string") {
            value.SetWideString(text);
            LogMsg(u"debug:TwkSys.LoadProperties: Item key[%s] type[string] value[%s]", key, text);
        } else if (type == u"sint") {
            value.SetInt32(util::ParseInt32(text));
            LogMsg(u"debug:TwkSys.LoadProperties: Item key[%s] type[sint] value[%d]", key, value.ToInt32());
        } else if (type == u"uint") {
            value.SetUInt32(util::ParseUInt32(text));
            LogMsg(u"debug:TwkSys.LoadProperties: Item key[%s] type[uint] value[%u]", key, value.ToUInt32());
        } else {
            return;  // unknown kinds, and the empty items written for them, are skipped silently
        }
        TwkSys::StoreProperty(key, map_, value);
    }

    void WriteRows(TwkXmlWriter& writer) const override
    {
        for (const auto& [key, value] : map_.Snapshot()) {  // std::map: ascending code-unit order
            // The row is opened before the kind is known, so an unsupported value leaves an item
            // with no fields. ReadRow finds no known type in it and skips it, which means such a
            // property does not survive a save and a load.
            BeginRow(writer);
            switch (value.GetKind()) {
            case libqz::qzValue::kInt32:
                writer.WriteTextElement(u"key", key);
                writer.WriteTextElement(u"valuetype", u"sint");
                writer.WriteTextElement(u"value", libqz::qzFormat(u"%d", value.ToInt32()));
                break;
            case libqz::qzValue::kUInt32:
                writer.WriteTextElement(u"key", key);
                writer.WriteTextElement(u"valuetype", u"uint");
                writer.WriteTextElement(u"value", libqz::qzFormat(u"%u", value.ToUInt32()));
                break;
            case libqz::qzValue::kWideString:
                writer.WriteTextElement(u"key", key);
                writer.WriteTextElement(u"valuetype", u"string");
                writer.WriteTextElement(u"value", value.WideStringView());
                break;
            default:
                break;  // a kind the file cannot carry: an empty item
            }
            writer.EndTag();
        }
    }

private:
    static TwkStoreTexts Texts()
    {
        TwkStoreTexts t;
        t.notFound = u"error:log:TwkSys.LoadProperties: Not found xml file.";
        t.loadFailure = u"error:log:TwkSys.LoadProperties: Failed to load properties.";
        t.invalid = u"error:log:TwkSys.LoadProperties: Not found 'tarnwick' tag.";
        t.damaged = u"error:log:TwkSys.LoadProperties: Damaged file, only the items before the damage were read. file[%s]";
        t.loaded = u"debug:TwkSys.LoadProperties: Loaded. file[%s]";
        t.keptCopy = u"error:log:TwkSys.SaveProperties: Kept the damaged file as [%s].";
        t.saveFailure = u"error:log:TwkSys.SaveProperties:Could not save properties. file[%s]";
        t.writeFailure = u"error:log:TwkSys.SaveProperties:Could not save properties. file[%s] error[%d]";
        return t;
    }

    TwkPropertyMap& map_;
};

namespace {

namespace fs_names {
constexpr const char16_t* kThumb = u"thumb";
constexpr const char16_t* kIcon = u"icon";
}  // namespace fs_names

// Cut to 32 bits, the count wraps about every 49.7 days. Elapsed time must therefore be taken as
// an unsigned 32-bit difference: a start of 4294967290 and a present of 10 give 16 ms.
uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Icon theme names for the own list's images whose use is known; the others are named after their
// resource id, so an icon theme shipped with the program can supply them.
std::u16string OwnIconName(int id)
{
    static const std::pair<int, const char16_t*> kKnown[] = {
        {416, u"folder"},               // file-system, item-id-list and archive addresses
        {441, u"folder"},               // other addresses
        {571, u"folder-saved-search"},  // virtual folders
        {430, u"text-html"},            // http
        {567, u"folder-remote"},        // ftp
        {431, u"application-rss+xml"},  // feeds
        {570, u"video-x-generic"},      // video rankings
        {565, u"system-search"},        // search
        {566, u"network-server"},       // search servers
        {560, u"edit-find"},            // text search
        {579, u"process-working"},      // waiting
    };
    // The first match wins and ids may share a name: 416 and 441 both give folder, while 449 is
    // not listed and gives tarnwick-449.
    for (const auto& [known, name] : kKnown)
        if (known == id) return name;
    return libqz::qzFormat(u"tarnwick-%d", id);
}

}  // namespace

// The position in this table is the image's index in ownImages, because InitImageLists adds the
// images in this order: index 82 is id 416. Inserting or removing an id in the middle shifts the
// indexes after it.
const std::array<int, TwkSys::kOwnImageCount> TwkSys::kOwnImageIds = {
    449, 441, 448, 446, 447, 464, 438, 440, 442, 435,  // 0-9
    445, 439, 451, 456, 436, 437, 450, 412, 498, 499,  // 10-19
    500, 525, 501, 524, 502, 503, 504, 505, 522, 518,  // 20-29
    520, 519, 521, 515, 434, 432, 433, 523, 506, 507,  // 30-39
    508, 509, 510, 514, 511, 512, 513, 497, 516, 529,  // 40-49
    530, 531, 532, 533, 534, 535, 536, 537, 528, 540,  // 50-59
    541, 542, 543, 544, 539, 545, 546, 552, 553, 554,  // 60-69
    560, 561, 562, 563, 564, 566, 565, 567, 568, 569,  // 70-79
    414, 570, 416, 430, 431, 411, 571, 573, 572, 576,  // 80-89
    577, 578, 575, 579, 580, 474, 481, 479, 480, 421,  // 90-99
    587, 588, 595, 596, 597, 598, 599, 461, 462, 600,  // 100-109
    601, 603, 602, 607, 605, 417, 415, 488, 609, 608,  // 110-119
    611, 614, 613,                                     // 120-122
};

// Folders left empty here are filled in with the platform's own by InitFoldersFirstHalf.
TwkSys::TwkSys() : TwkSys(TwkAppFolders{}) {}

// Members are built in the order the class declares them, not the order listed here, so folders_
// has to be declared before the stores that take it. The lambda reaches smallIcons only when it is
// called, so nothing may call it during construction.
TwkSys::TwkSys(TwkAppFolders folders)
    : folders_(std::move(folders)), filters(folders_), smartTags(folders_), favorites(folders_),
      virtualFolders(folders_), columnSets(folders_), commands(folders_),
      externalPrograms(folders_, [this](const std::u16string& path) { return smallIcons.GetSysIconIndex(path); }),
      userTools(externalPrograms), ftpHosts(folders_), fonts(folders_), sessions(folders_), smallIcons(&typeNames),
      largeIcons(&typeNames), startTime(SteadyMilliseconds())
{
    // The steps capture this, so the object must stay where it was built for as long as the tables
    // are used.
    serverSteps_ = MakeServerSteps();
    supportSteps_ = MakeSupportSteps();
}

// Runs no term steps and saves no settings; that is Term's work. After a completed Term the run
// folder path is already empty and its removal does nothing.
TwkSys::~TwkSys()
{
    // A start that failed saves nothing, but the run folder is ours alone and goes.
    RemoveTempFolder();
    susiePlugins.Reset();
    // The query-info server gives its reference back first, so the Reset below drops the last one
    // held inside this object.
    queryInfoServer.SetProviderServer(nullptr);
    itemInfoProviders.Reset();
}

// A row holds the name for the log, whether a failure ends the start, the init, the term and the
// rank. Shut-down is not simply start-up reversed: item factories start after the query-info
// server and end before it, rank 10 against 18, but the sync server starts first and also ends
// first.
std::vector<TwkSysStep> TwkSys::MakeServerSteps()
{
    // Rows in start-up order; termRank gives the shut-down order. Servers whose kinds are not part
    // of this program yet have no row.
    std::vector<TwkSysStep> steps;
    steps.push_back({u"sync server", false, [] { TwkSyncServer::Instance().Init(); return true; },
                     [] { TwkSyncServer::Instance().Term(); }, 1});
    steps.push_back({u"folder factories", true, [this] { return folderFactories.Init(); },
                     [this] { folderFactories.Term(); }, 2});
    steps.push_back({u"view factories", true, [this] { return viewFactories.Init(); },
                     [this] { viewFactories.Term(); }, 2});
    steps.push_back({u"filters", false,
                     [this] {
                         // Init can run again after Term, and clearing first keeps the fixed items
                         // from being added twice.
                         filters.Clear();
                         filters.AddFixedItems();  // first, so they keep ids 1 to 4
                         // Anything but Loaded, a missing file included, counts as a failed step.
                         // The row is not required, so the start goes on after one debug line. The
                         // other optional stores below answer the same way.
                         return filters.Load() == TwkStoreLoad::Loaded;
                     },
                     [this] { filters.Term(); }, 4});
    steps.push_back({u"smart tags", false, [this] { return smartTags.Load() == TwkStoreLoad::Loaded; },
                     [this] { smartTags.Term(); }, 4});
    steps.push_back({u"cache server", true,
                     [this] {
                         // Made here and not in the constructor, because the data folder may be
                         // unknown until InitFoldersFirstHalf has run.
                         cacheServer = std::make_unique<TwkCacheServer>(folders_.data);
                         return cacheServer->Open();
                     },
                     [this] {
                         if (cacheServer) cacheServer->Close();
                     },
                     5});
    steps.push_back({u"file information server", true,
                     [this] {
                         fileInfoServer = std::make_unique<TwkFileInfoServer>(folders_.data);
                         return fileInfoServer->Open();
                     },
                     [this] {
                         if (fileInfoServer) fileInfoServer->Close();
                     },
                     5});
    steps.push_back({u"special folders", true, [this] { return csidlTable.Build(); }, [this] { csidlTable.Release(); }, 7});
    steps.push_back({u"favorites", false, [this] { return favorites.Load() == TwkStoreLoad::Loaded; },
                     [this] {
                         favorites.Term();
                         favorites.Clear();
                     },
                     8});
    steps.push_back({u"virtual folders", false, [this] { return virtualFolders.Load() == TwkStoreLoad::Loaded; },
                     [this] {
                         virtualFolders.Term();  // saves when dirty, then lets the records go
                         virtualFolders.SetDirty(false);
                     },
                     8});
    steps.push_back({u"column sets", false, [this] { return columnSets.Load() == TwkStoreLoad::Loaded; },
                     [this] {
                         columnSets.Term();
                         columnSets.Clear();
                     },
                     9});
    steps.push_back({u"query-info server", true,
                     [this] {
                         // The server gets a pointer to the member, so a change made by
                         // UpdateProperties takes effect at the next query. The providers come
                         // only with a later row; until then a name that the item cannot answer
                         // itself ends as not found.
                         queryInfoServer.SetCacheSwitch(&cacheEnable);
                         TwkQueryInfoServer::Install(&queryInfoServer);
                         return queryInfoServer.Init();
                     },
                     [this] {
                         if (TwkQueryInfoServer::Installed() == &queryInfoServer) TwkQueryInfoServer::Install(nullptr);
                     },
                     18});
    steps.push_back({u"item factories", true, [this] { return itemFactories.Init(); }, [this] { itemFactories.Term(); }, 10});
    steps.push_back({u"theme", true,
                     [this] {
                         themes = std::make_unique<TwkThemeServer>(folders_);
                         // The row is marked as required, yet a failed load does not end the
                         // start, since the result of Load is not used.
                         themes->Load();  // no file or a damaged one: the colours resolve from what there is
                         return true;
                     },
                     [this] {
                         if (!themes) return;
                         themes->Term();
                         themes.reset();
                     },
                     12});
    steps.push_back({u"property schema", true, [this] { return propertySchema.BuildTree(); },
                     [this] { propertySchema.Clear(); }, 13});
    steps.push_back({u"external programs", false, [this] { return externalPrograms.Load() == TwkStoreLoad::Loaded; },
                     [this] { externalPrograms.Term(); }, 14});
    steps.push_back({u"text viewer languages", true, [this] { return textViewerLangs.LoadSyntaxes(folders_); },
                     [this] { textViewerLangs.Clear(); }, 14});
    steps.push_back({u"commands", true,
                     [this] {
                         if (commands.Load()) return true;
                         // Without the command list the program cannot run; say where it was looked for.
                         LogMsg(u"error:log:TwkSys.InitServers: The command list could not be read. file[%s]",
                                folders_.ProgramPath(u"tarnwick.command.xml"));
                         return false;
                     },
                     [this] { commands.Clear(); }, 11});
    steps.push_back({u"FTP hosts", false, [this] { return ftpHosts.Load() == TwkStoreLoad::Loaded; },
                     [this] { ftpHosts.Term(); }, 15});
    steps.push_back({u"type names", true, [this] { return typeNames.Init(); }, [this] { typeNames.Clear(); }, 16});
    steps.push_back({u"fonts", false, [this] { return fonts.Load() == TwkStoreLoad::Loaded; },
                     [this] { fonts.Term(); }, 17});
    steps.push_back({u"sessions", false, [this] { return sessions.Load() == TwkStoreLoad::Loaded; },
                     [this] { sessions.Term(); }, 17});
    steps.push_back({u"item information providers", true, [this] { return InitItemInfoProviders(); },
                     [this] {
                         // Rank 19 comes after 18, so items have stopped handing over queries
                         // before the providers are let go. Two references have to go: the
                         // server's and this object's.
                         queryInfoServer.SetProviderServer(nullptr);
                         itemInfoProviders.Reset();
                     },
                     19});
    steps.push_back({u"column providers", true, [this] { return columnProviders.Init(); },
                     [this] { columnProviders.Term(); }, 19});
    return steps;
}

// These steps start after the servers and the image lists and end after them too. Their ranks are
// compared only with one another, not with those of the server table.
std::vector<TwkSysStep> TwkSys::MakeSupportSteps()
{
    // The libraries are linked in; Load readies them. Rows in start-up order, termRank the release
    // order.
    std::vector<TwkSysStep> steps;
    steps.push_back({u"regular expressions", true, [] { return libtwk_onig::Load(); }, [] { libtwk_onig::Unload(); }, 2});
    steps.push_back({u"image plug-ins", false,
                     [this] {
                         // The configured folder, else the program folder (the place shipped plug-ins go).
                         const std::u16string folder = platform::IsFolder(susieFolder_) ? susieFolder_ : folders_.program;
                         // Each start gets a new manager. If its Init fails, no folder is loaded
                         // and the step still reports success, so the program goes on without
                         // plug-ins.
                         susiePlugins.Reset(QZ_NEW(libqz::qzSusiePluginMgr));
                         if (susiePlugins->Init()) susiePlugins->LoadFolder(folder.c_str());
                         return true;
                     },
                     [this] {
                         if (!susiePlugins) return;
                         susiePlugins->Term();
                         susiePlugins.Reset();
                     },
                     4});
    steps.push_back({u"archivers", true,
                     [this] {
                         archivers = std::make_unique<libqz::qzArcMgr>();
                         return archivers->RegisterDefaults();
                     },
                     [this] { archivers.reset(); }, 5});
    // No term is given, so RunTermSteps passes over the row and its rank has no effect.
    steps.push_back({u"character sets", true, [] { return libtwk_iconv::Load(); }, {}, 3});
    steps.push_back({u"audio tags", false, [this] { return audioTagDll.Load(); }, [this] { audioTagDll.Unload(); }, 4});
    steps.push_back({u"video information", false, [this] { return videoInfoDll.Load(); },
                     [this] { videoInfoDll.Unload(); }, 4});
    return steps;
}

namespace {

// Runs the steps' init in table order; the first required failure stops the walk with false.
bool RunInitSteps(const std::vector<TwkSysStep>& steps, const char16_t* where)
{
    for (const TwkSysStep& step : steps) {
        const bool ok = !step.init || step.init();
        if (ok) continue;
        if (step.required) {
            LogMsg(u"error:log:%s: %s could not be started; the program cannot start.", where, step.name);
            return false;
        }
        LogMsg(u"debug:%s: %s could not be started; going on without it.", where, step.name);
    }
    return true;
}

void RunTermSteps(const std::vector<TwkSysStep>& steps)
{
    // Pointers are sorted, so the table itself keeps its start-up order for a later Init. The sort
    // has to be stable: favorites and virtual folders share rank 8 and end in table order.
    std::vector<const TwkSysStep*> order;
    for (const TwkSysStep& step : steps) order.push_back(&step);
    std::stable_sort(order.begin(), order.end(), [](const TwkSysStep* a, const TwkSysStep* b) { return a->termRank < b->termRank; });
    for (const TwkSysStep* step : order)
        if (step->term) step->term();
}

}  // namespace

bool TwkSys::InitItemInfoProviders()
{
    auto providers = libqz::qzAdopt(QZ_NEW(TwkItemInfoProviderServer));
    if (!providers) return false;
    providers->Init();
    // The query-info server is given the pointer before the move, which leaves providers empty.
    queryInfoServer.SetProviderServer(providers.get());
    itemInfoProviders = std::move(providers);
    return true;
}

// The order follows from what each stage reads. The property file needs the folders, the second
// folder half needs the properties, and the plug-in step needs the folder that half chose.
// initialized_ is set only at the very end, so Term can tell a complete start from one that
// stopped half-way.
bool TwkSys::Init()
{
    if (initialized_) return true;
    if (!InitFoldersFirstHalf()) return false;
    LoadProperties();  // a damaged or missing file leaves the defaults
    UpdatePropertiesOneTime();
    UpdateProperties();
    InitFoldersSecondHalf();
    if (!InitServers()) return false;
    if (!InitImageLists()) return false;
    if (!InitClipboardAndSupport()) return false;
    InitKeyMaps();
    initialized_ = true;
    return true;
}

// Settles the folders that are needed before the properties can be read. A folder given to the
// constructor is kept; only empty ones come from the platform. Without a data folder the start
// ends, because later steps are given it to work in.
bool TwkSys::InitFoldersFirstHalf()
{
    if (folders_.program.empty()) folders_.program = platform::ProgramFolder();
    if (folders_.data.empty()) {
        folders_.data = platform::DataFolder(true);
        if (folders_.data.empty()) {
            LogMsg(u"error:log:TwkSys.Init: The data folder could not be made. folder[%s]", platform::DataFolder(false));
            return false;
        }
    } else if (!platform::EnsureFolder(folders_.data)) {
        LogMsg(u"error:log:TwkSys.Init: The data folder could not be made. folder[%s]", folders_.data);
        return false;
    }
    // Our own folder, so only what this run made is ever deleted; a missing temporary folder does
    // not end the start.
    tempFolder_ = platform::MakeRunFolder();
    if (tempFolder_.empty()) LogMsg(u"error:file[%s] line[%d]", u"tool/TwkSys", __LINE__);
    susieFolder_.clear();
    return true;
}

void TwkSys::InitFoldersSecondHalf()
{
    libqz::qzValue value;
    // A configured temporary folder is the parent of our run folder, never a folder we empty.
    if (properties_.Find(u"twk.path.temp", value) && value.GetKind() == libqz::qzValue::kWideString) {
        const std::u16string parent(value.WideStringView());
        // A path that is not an existing folder is passed over without a message, and the run
        // folder from the first half stays in use.
        if (platform::IsFolder(parent)) {
            const std::u16string configured = platform::MakeUniqueFolder(parent, "Tar");
            if (!configured.empty()) {
                // The first run folder is removed only now that the new one exists, so a failure
                // above leaves the earlier one in use.
                RemoveTempFolder();
                tempFolder_ = configured;
            } else {
                LogMsg(u"error:log:TwkSys.Init: No temporary folder could be made in the configured folder. folder[%s]", parent);
            }
        }
    }
    if (properties_.Find(u"twk.path.susie", value) && value.GetKind() == libqz::qzValue::kWideString) {
        const std::u16string folder(value.WideStringView());
        if (platform::IsFolder(folder)) susieFolder_ = folder;
    }
    // Done last, so the subfolders are made in whichever run folder won. MakeIconTempFile puts its
    // files into the icon one.
    if (!tempFolder_.empty()) {
        platform::EnsureFolder(platform::JoinPath(tempFolder_, fs_names::kThumb));
        platform::EnsureFolder(platform::JoinPath(tempFolder_, fs_names::kIcon));
    }
}

bool TwkSys::InitServers()
{
    return RunInitSteps(serverSteps_, u"TwkSys.InitServers");
}

bool TwkSys::TermServers()
{
    RunTermSteps(serverSteps_);
    return true;
}

bool TwkSys::InitImageLists()
{
    systemSmallImages = &platform::shell::SystemImageList::Small();
    systemLargeImages = &platform::shell::SystemImageList::Large();
    // The lists share one index table, so both sizes give the same two indexes.
    smallFileIconIndex = largeFileIconIndex = platform::shell::SystemImageList::GenericFileIconIndex();
    smallFolderIconIndex = largeFolderIconIndex = platform::shell::SystemImageList::FolderIconIndex();
    ownImages = std::make_unique<platform::shell::ImageList>(16);
    for (int id : kOwnImageIds) ownImages->Add(OwnIconName(id));
    // Remembered in the order small, large, own, which RestoreImageListBkColors relies on for its
    // indexes 0 to 2.
    imageListBkColors = {systemSmallImages->GetBkColor(), systemLargeImages->GetBkColor(), ownImages->GetBkColor()};
    return true;
}

void TwkSys::ReleaseImageLists()
{
    systemSmallImages = nullptr;  // the system's, not ours
    systemLargeImages = nullptr;
    ownImages.reset();
}

bool TwkSys::InitClipboardAndSupport()
{
    cfFilterItems = platform::clipboard::RegisterFormat(platform::clipboard::kFilterItemsFormat);
    cfDropItems = platform::clipboard::RegisterFormat(platform::clipboard::kDropItemsFormat);
    cfIdListArray = platform::clipboard::RegisterFormat(platform::clipboard::kIdListArrayFormat);
    return RunInitSteps(supportSteps_, u"TwkSys.Init");
}

// Returns nothing to Init, so a key map that does not load is no reason to end the start.
void TwkSys::InitKeyMaps()
{
    keyMap.LoadAtStartUp(folders_, kKeyMapFile, false);
    viewKeyMap.LoadAtStartUp(folders_, kViewKeyMapFile, true);
}

// Servers end first, while the support libraries are still loaded. The properties are saved after
// both tables have ended, so a value that a step stores while ending is still written. The run
// folder goes last. Clearing initialized_ lets Init run again.
bool TwkSys::Term()
{
    // After a start that did not finish, the settings may be only partly loaded, so nothing is
    // saved over the files; only the run folder goes.
    if (!initialized_) {
        RemoveTempFolder();
        return true;
    }
    TermServers();
    ReleaseImageLists();
    RunTermSteps(supportSteps_);
    keyMap.SaveAtShutDown(folders_, kKeyMapFile);
    viewKeyMap.SaveAtShutDown(folders_, kViewKeyMapFile);
    SaveProperties();
    RemoveTempFolder();
    initialized_ = false;
    return true;
}

void TwkSys::RemoveTempFolder()
{
    // Term, the destructor and InitFoldersSecondHalf may all call this in one run; an empty path
    // turns the extra calls into no-ops.
    if (tempFolder_.empty()) return;
    if (!platform::RemoveTree(tempFolder_))
        LogMsg(u"error:TwkSys: The temporary folder could not be removed. folder[%s]", tempFolder_);
    // Forgotten even when the removal failed, so the failure is logged once and not tried again.
    tempFolder_.clear();
}

void TwkSys::RestoreImageListBkColors()
{
    if (systemSmallImages) systemSmallImages->SetBkColor(imageListBkColors[0]);
    if (systemLargeImages) systemLargeImages->SetBkColor(imageListBkColors[1]);
    if (ownImages) ownImages->SetBkColor(imageListBkColors[2]);
}

// The path is written only on success. The file is already created in the icon subfolder, so its
// name is taken, and it goes with the run folder at the end.
bool TwkSys::MakeIconTempFile(std::u16string& path)
{
    if (tempFolder_.empty()) return false;
    std::u16string made = platform::MakeUniqueFile(platform::JoinPath(tempFolder_, fs_names::kIcon), "Twk");
    if (made.empty()) return false;
    path = std::move(made);
    return true;
}

libqz::qzValue TwkSys::LookupProperty(const std::u16string& key, const TwkPropertyMap& map)
{
    libqz::qzValue value;
    // A missing key is an exception here, not an empty value. Callers that expect gaps can ask
    // HasProperty first.
    if (!map.Find(key, value)) throw libqz::qz_dict_exception();
    return value;
}

bool TwkSys::HasProperty(const std::u16string& key, const TwkPropertyMap& map)
{
    return map.Has(key);
}

void TwkSys::StoreProperty(const std::u16string& key, TwkPropertyMap& map, const libqz::qzValue& value)
{
    map.Store(key, value);
}

bool TwkSys::RemoveProperty(const std::u16string& key, TwkPropertyMap& map)
{
    return map.Remove(key);
}

TwkPropertyFile& TwkSys::PropertyFile()
{
    // Made on first use and then kept, so loading and saving go through one object, and anything
    // the store base notes while loading is still there when saving.
    if (!propertyFile_) propertyFile_ = std::make_unique<TwkPropertyFile>(folders_, properties_);
    return *propertyFile_;
}

bool TwkSys::LoadProperties()
{
    const TwkStoreLoad result = PropertyFile().Load();
    // A missing file is normal on a first start and counts as success. A damaged one gives false,
    // yet the rows read before the damage stay in effect.
    return result == TwkStoreLoad::Loaded || result == TwkStoreLoad::NotFound;
}

bool TwkSys::SaveProperties()
{
    return PropertyFile().Save();
}

void TwkSys::UpdatePropertiesOneTime()
{
    viewerPosition = util::GetPropertyInt(properties_, u"twk.viewer.position", 0);
    LogMsg(u"debug:TwkSys.UpdatePropertiesOneTime");
}

// Runs in Init and can be repeated after an options change; a repeated call overwrites each
// member. A key missing from the store leaves its cache switch on, sortMix false and the viewer
// position at 0.
void TwkSys::UpdateProperties()
{
    cacheEnable = util::GetPropertyBool(properties_, u"twk.cache.enable", true);
    cacheThumb = util::GetPropertyBool(properties_, u"twk.cache.thumb", true);
    cacheExif = util::GetPropertyBool(properties_, u"twk.cache.exif", true);
    cacheId3 = util::GetPropertyBool(properties_, u"twk.cache.id3", true);
    cacheHash = util::GetPropertyBool(properties_, u"twk.cache.hash", true);
    cacheVideoCodec = util::GetPropertyBool(properties_, u"twk.cache.videocodec", true);
    sortMix = util::GetPropertyBool(properties_, u"twk.sort_mix", false);
    // The open tabs move their viewer when the options change (the main frame's options broadcast),
    // so the viewer position follows the store here too.
    viewerPosition = util::GetPropertyInt(properties_, u"twk.viewer.position", 0);
    LogMsg(u"debug:TwkSys.UpdateProperties");
}

}  // namespace twk
