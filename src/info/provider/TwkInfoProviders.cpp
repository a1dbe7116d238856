/*
 * Binds each provider slot to a small function that makes the provider for it, in two lists: one
 * for item information and one for columns. The creators run later, when the lists are filled, so
 * whatever a creator needs from the core services is looked up inside it at that time. Item
 * creators are lambdas that cast to the common interface, while most column creators are instances
 * of one template. The job that reads cached values is registered between the two groups.
 */
#include "info/provider/TwkInfoProviders.h"

#include "info/provider/TwkColumnProviders.h"
#include "info/provider/TwkItemAttrInfoProvider.h"
#include "info/provider/TwkItemExifInfoProvider.h"
#include "info/provider/TwkItemHashInfoProvider.h"
#include "info/provider/TwkItemIconInfoProviders.h"
#include "info/provider/TwkItemMediaInfoProviders.h"
#include "info/provider/TwkItemStandardInfoProvider.h"
#include "info/provider/TwkItemTagInfoProvider.h"
#include "info/provider/TwkItemThumbInfoProvider.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "info/query/TwkQueryInfoReadCacheJob.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/items/TwkItemInfoProviderServer.h"
#include "core/sys/TwkSys.h"

namespace twk {

namespace {

// The return type is the interface, so every instance has the same signature and can be handed to
// RegisterCreator by name. Provider must be constructible without arguments.
template <class Provider>
TwkXColumnProvider* MakeColumnProvider()
{
    return QZ_NEW(Provider);
}

}  // namespace

void RegisterInfoProviders()
{
    using Kind = TwkItemInfoProviderKind;
    using Server = TwkItemInfoProviderServer;
    // The cast makes the lambda return the interface pointer instead of the concrete class's. This
    // provider comes from its own Make function; the other item providers are created with QZ_NEW.
    Server::RegisterCreator(Kind::Standard,
                            [] { return static_cast<TwkXItemInfoProvider*>(TwkItemStandardInfoProvider::Make()); });
    Server::RegisterCreator(Kind::Attr, [] { return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemAttrInfoProvider)); });
    // The stores belong to the core services, which fill the list after making them.
    Server::RegisterCreator(Kind::ManualTag, [] {
        // CoreSys is asked inside the creator because registration comes before the core services
        // start. Without a core object the provider is handed a null store.
        TwkSys* sys = CoreSys();
        return static_cast<TwkXItemInfoProvider*>(
            QZ_NEW(TwkItemManualTagInfoProvider, sys ? sys->fileInfoServer.get() : nullptr));
    });
    Server::RegisterCreator(Kind::SmartTag, [] {
        TwkSys* sys = CoreSys();
        // The address of the core object's own member is passed, so the provider must not use it
        // after that object is gone.
        return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemSmartTagInfoProvider, sys ? &sys->smartTags : nullptr));
    });
    Server::RegisterCreator(Kind::Thumb, [] { return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemThumbInfoProvider)); });
    Server::RegisterCreator(Kind::Tag, [] { return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemTagInfoProvider)); });
    Server::RegisterCreator(Kind::Exif, [] { return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemExifInfoProvider)); });
    // One hash provider per digest, each named after its slot.
    for (const Kind kind : {Kind::HashCrc32, Kind::HashMd5, Kind::HashSha1, Kind::HashSha256, Kind::HashSha512}) {
        // The kind is captured by value because the creator outlives the loop turn that made it; a
        // reference would dangle. The slot's name is copied into a string for the provider.
        Server::RegisterCreator(kind, [kind] {
            return static_cast<TwkXItemInfoProvider*>(
                QZ_NEW(TwkItemHashInfoProvider, std::u16string(ItemInfoProviderSlot(kind).name)));
        });
    }
    // Icons and media values.
    Server::RegisterCreator(Kind::SmallIconIndex,
                            [] { return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemSmallIconIndexInfoProvider)); });
    Server::RegisterCreator(Kind::LargeIconIndex,
                            [] { return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemLargeIconIndexInfoProvider)); });
    Server::RegisterCreator(Kind::IconOverlay,
                            [] { return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemIconOverlayInfoProvider)); });
    Server::RegisterCreator(Kind::VideoCodec,
                            [] { return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemVideoCodecInfoProvider)); });
    Server::RegisterCreator(Kind::ID3Tag, [] { return static_cast<TwkXItemInfoProvider*>(QZ_NEW(TwkItemID3TagInfoProvider)); });

    // Cached values are read back through the core services' cache.
    TwkQueryInfoReadCacheJob::Register();

    TwkColumnProviderServer::RegisterCreator(TwkColumnProviderKind::Standard, [] {
        return static_cast<TwkXColumnProvider*>(TwkStandardColumnProvider::Make());
    });
    using Column = TwkColumnProviderKind;
    // All these creators have the same type, so pairing a class with the wrong slot would still
    // compile; check the kind and the class together when adding a line.
    TwkColumnProviderServer::RegisterCreator(Column::Hash, MakeColumnProvider<TwkHashColumnProvider>);
    TwkColumnProviderServer::RegisterCreator(Column::ID3, MakeColumnProvider<TwkID3ColumnProvider>);
    TwkColumnProviderServer::RegisterCreator(Column::Exif, MakeColumnProvider<TwkExifColumnProvider>);
    TwkColumnProviderServer::RegisterCreator(Column::ExifGPS, MakeColumnProvider<TwkExifGPSColumnProvider>);
    TwkColumnProviderServer::RegisterCreator(Column::Feed, MakeColumnProvider<TwkFeedColumnProvider>);
    TwkColumnProviderServer::RegisterCreator(Column::SmileVideo, MakeColumnProvider<TwkSmileVideoColumnProvider>);
    TwkColumnProviderServer::RegisterCreator(Column::Default, MakeColumnProvider<TwkDefaultColumnProvider>);
}

}  // namespace twk
