#pragma once
// Module registries: the ordered lists of factories that TwkSys holds for the life of the program.
//
// TwkModuleServer owns one reference to each module, in registration order. The three factory
// registries fill their lists from a fixed table of kinds (Init) and answer "which factory takes
// this address" with the first one in that order that accepts it. A factory handed out by a find
// carries one reference for the caller and stays valid after the registry's Term.
//
// The factories themselves live with the folder kinds and views, above this library: each kind
// registers its creator for its fixed slot (RegisterCreator) before TwkSys starts its servers, so
// the asking order never depends on the order in which kinds were registered. A slot without a
// creator, or whose creator gives null, is simply missing from the list.
//
// The lists are filled at start-up and emptied at shut-down on the UI thread; finds may come from
// any thread and walk a snapshot, so a Term in between never pulls a module from under them.

#include "libqz/qzRefPtr.h"
#include "core/base/TwkSlotCreators.h"
#include "core/items/TwkXFactory.h"

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace twk {

class TwkModuleServer {
public:
    TwkModuleServer() = default;
    virtual ~TwkModuleServer();
    TwkModuleServer(const TwkModuleServer&) = delete;
    TwkModuleServer& operator=(const TwkModuleServer&) = delete;

    // Appends a module; the registry adds its own reference.
    void Add(TwkXModule* module);
    // Releases every module in list order and empties the list.
    void Term();
    size_t GetCount() const;

protected:
    // The first module, in list order, that answers F's identifier and passes test; the result
    // carries one reference for the caller. Null when none does.
    template <class F, class Test>
    F* FindFirst(Test&& test) const
    {
        for (const libqz::qzRefPtr<TwkXModule>& module : Snapshot()) {
            libqz::qzRefPtr<F> factory = libqz::qzQueryInterface<F>(module.get());
            if (factory && test(*factory)) return factory.Detach();  // the caller's reference
        }
        return nullptr;
    }

private:
    std::vector<libqz::qzRefPtr<TwkXModule>> Snapshot() const;

    mutable std::mutex mutex_;
    std::vector<libqz::qzRefPtr<TwkXModule>> modules_;
};

// The common part of the three factory registries: a fixed table of Count slots of kind Kind.
template <class Factory, class Kind, size_t Count>
class TwkFactoryServer : public TwkModuleServer {
public:
    using Slots = TwkSlotCreators<Factory, Kind, Count>;
    using Creator = typename Slots::Creator;  // a new factory (count 1) or null

    // Installs (or with an empty function removes) the creator of one slot, process-wide.
    static void RegisterCreator(Kind kind, Creator create) { Slots::Register(kind, std::move(create)); }

    // Creates and registers a factory for each slot with a creator, in slot order. Always true.
    bool Init()
    {
        Slots::CreateAll([this](Factory* factory) { Add(factory); });
        return true;
    }
};

// Folder factories in the order they are asked (the address prefix each one takes).
enum class TwkFolderFactoryKind {
    Fs,          // TwkFsFolderFactory "fs:"
    ItemIdList,  // TwkItemIdListFolderFactory "itemidlist:"
    Csidl,       // TwkCsidlFolderFactory "csidl:"
    Ftp,         // TwkFtpFolderFactory "ftp:"
    Etp,         // TwkEtpFolderFactory "etp:"
    Http,        // TwkHttpFolderFactory "http:"
    Archive,     // TwkArchiveFolderFactory "archive:"
    Feed,        // TwkFeedFolderFactory "feed:"
    SmileVideo,  // TwkSmileVideoFolderFactory "niconico:"
    Virtual,     // TwkVirtualFolderFactory "virtual:"
    Search,      // TwkSearchFolderFactory "search:"
    Grep,        // TwkGrepFolderFactory "grep:"
    Tag,         // TwkTagFolderFactory "tag:"
    Count
};

// Item factories in the order they are asked.
enum class TwkItemFactoryKind {
    Fs,             // TwkFsItemFactory "fs:"
    ItemIdList,     // TwkItemIdListItemFactory "itemidlist:"
    Csidl,          // TwkCsidlItemFactory "csidl:"
    Ftp,            // TwkFtpItemFactory "ftp:"
    ArchiveFolder,  // TwkArchiveFolderItemFactory "archive:"
    Count
};

// View factories in the order they are asked (the name each one reports).
enum class TwkViewFactoryKind {
    Detail,      // TwkDetailViewFactory "Details"
    Thumb,       // TwkThumbViewFactory "Thumbnails"
    Html,        // TwkHtmlViewFactory "Html"
    Mix,         // TwkMixViewFactory "Mix"
    Movie,       // TwkMovieViewFactory "Movie"
    SmileVideo,  // TwkSmileVideoViewFactory "SmileVideo"
    Count
};

class TwkFolderFactoryServer
    : public TwkFactoryServer<TwkXFolderFactory, TwkFolderFactoryKind, static_cast<size_t>(TwkFolderFactoryKind::Count)> {
public:
    // The first factory whose CanHandle accepts the address, with a reference for the caller.
    TwkXFolderFactory* FindFactory(const std::u16string& address) const;
};

class TwkItemFactoryServer
    : public TwkFactoryServer<TwkXItemFactory, TwkItemFactoryKind, static_cast<size_t>(TwkItemFactoryKind::Count)> {
public:
    TwkXItemFactory* FindFactory(const std::u16string& address) const;
};

class TwkViewFactoryServer
    : public TwkFactoryServer<TwkXViewFactory, TwkViewFactoryKind, static_cast<size_t>(TwkViewFactoryKind::Count)> {
public:
    // The first factory whose SupportsAddress accepts the address.
    TwkXViewFactory* FindFactory(const std::u16string& address) const;
    // The factory whose GetName equals name exactly (case-sensitive).
    TwkXViewFactory* FindFactoryByName(const std::u16string& name) const;
    // The name of every registered view factory, in registration order.
    std::vector<std::u16string> GetNames() const;
};

}  // namespace twk
