/*
 * Describes the item information providers in a fixed table and keeps the list of live ones that
 * is asked who can answer a query. Each table row gives a provider's name, its id, the query name
 * it stands for and optional prefixes, which Accepts matches against a queried name. Init creates
 * the registered providers and passes them to Add, and FindProvider returns the first in the list
 * that says it can handle the query. Nothing here takes a lock, so the list must be complete
 * before several threads search it.
 */
#include "core/items/TwkItemInfoProviderServer.h"

#include "libqz/qzRefPtr.h"
#include "core/items/TwkQueryInfo.h"

namespace twk {

namespace {

using libqz::qzGuid;

// Shared by the five hash rows of the table, so this id alone does not tell which hash is meant.
constexpr qzGuid kHashProviderId{0x2CC498FF, 0xC0DC, 0x4E8B, {0xA3, 0x5A, 0x5B, 0xE7, 0x00, 0xEC, 0x13, 0x12}};

}  // namespace

bool TwkItemInfoProviderSlot::Accepts(std::u16string_view queryName) const
{
    // Without prefixes only the exact name counts: the File.Tag row takes "File.Tag" but not
    // "File.Tag.X".
    if (prefixes.empty()) return queryName == name;
    // With prefixes the row's own name is not compared. The File.Thumb row takes "File.Thumb.X"
    // because it lists that prefix, while the first row does not take its own name
    // "File.Standard". A prefix also covers longer words, so "File.Name" lets "File.NameExt"
    // through.
    for (const std::u16string_view prefix : prefixes)
        if (queryName.starts_with(prefix)) return true;
    return false;
}

const std::array<TwkItemInfoProviderSlot, kItemInfoProviderKindCount>& ItemInfoProviderSlots()
{
    // Built once, on the first call, and valid until the program ends, so callers may keep
    // references and pointers into it. Rows are found by position: they must stand in the order of
    // TwkItemInfoProviderKind, and a new kind needs its row at the same place.
    static const std::array<TwkItemInfoProviderSlot, kItemInfoProviderKindCount> slots{{
        {u"TwkItemStandardInfoProvider",
         {0xF42AE9CF, 0x2481, 0x4118, {0xBA, 0x30, 0xC6, 0x03, 0x4E, 0x8A, 0x54, 0x6A}},
         u"File.Standard",
         // The standard provider's keys; their order decides which key a name falls under.
         {u"Name", u"Date", u"File.Name", u"File.ParseName", u"File.DisplayName", u"File.Size", u"File.TypeName",
          u"File.CreationTime", u"File.LastAccessTime", u"File.LastWriteTime", u"File.Attribute", u"File.Attribute2",
          u"File.NameExt", u"File.FullItemIdList", u"File.ItemIdList", u"File.FindData", u"File.Permission"}},
        {u"TwkItemSmallIconIndexInfoProvider",
         {0x8F5868E9, 0xB238, 0x458B, {0x8B, 0x65, 0x3D, 0xF5, 0x26, 0xA2, 0xC8, 0xA6}},
         u"File.SysSmallIconIndex",
         {}},
        {u"TwkItemLargeIconIndexInfoProvider",
         {0xBA55BD1A, 0x22C1, 0x4357, {0xB5, 0x0A, 0xBF, 0xB5, 0x54, 0x6F, 0xC8, 0x45}},
         u"File.SysLargeIconIndex",
         {}},
        {u"TwkItemIconOverlayInfoProvider",
         {0xF300C258, 0xD386, 0x4F1A, {0xAD, 0xE9, 0xDE, 0xB1, 0x68, 0x88, 0xB4, 0xC8}},
         u"File.SysIconOverlay",
         {}},
        {u"TwkItemThumbInfoProvider",
         {0xFB9A1C75, 0x91AC, 0x41AE, {0xA4, 0x50, 0x56, 0xFA, 0xF9, 0xEB, 0xD8, 0x13}},
         u"File.Thumb",
         {u"File.Thumb"}},
        {u"TwkItemVideoCodecInfoProvider",
         {0xB174FE3B, 0xE428, 0x4D37, {0xA0, 0x16, 0xEC, 0x6F, 0x6F, 0x59, 0x1A, 0xD7}},
         u"File.VideoCodec",
         {}},
        {u"TwkItemID3TagInfoProvider",
         {0x610B2C6E, 0x27EB, 0x404B, {0x88, 0x38, 0x40, 0xE4, 0xC9, 0x93, 0x69, 0xF6}},
         u"File.ID3",
         {u"File.ID3"}},
        {u"TwkItemExifInfoProvider",
         {0xE6BC871E, 0xD859, 0x4837, {0xB4, 0xDA, 0x54, 0x39, 0x83, 0xDD, 0x34, 0x68}},
         u"File.Exif",
         {u"File.Exif"}},
        {u"TwkItemSmartTagInfoProvider",
         {0x94F02DBC, 0x7CC3, 0x4629, {0xA9, 0xEC, 0x2C, 0xA7, 0x70, 0xE6, 0xE4, 0x2F}},
         u"File.SmartTag",
         {}},
        {u"TwkItemManualTagInfoProvider",
         {0x1E2DBC64, 0xAB08, 0x4336, {0x9F, 0x46, 0xAD, 0x9D, 0x3A, 0x1C, 0x22, 0xB7}},
         u"File.ManualTag",
         {}},
        {u"TwkItemTagInfoProvider",
         {0xD7046D5D, 0x5540, 0x4433, {0x99, 0x23, 0xF4, 0x8B, 0x19, 0x64, 0xCE, 0x66}},
         u"File.Tag",
         {}},
        {u"TwkItemHashInfoProvider", kHashProviderId, u"File.Hash.Crc32", {}},
        {u"TwkItemHashInfoProvider", kHashProviderId, u"File.Hash.Md5", {}},
        {u"TwkItemHashInfoProvider", kHashProviderId, u"File.Hash.Sha1", {}},
        {u"TwkItemHashInfoProvider", kHashProviderId, u"File.Hash.Sha256", {}},
        {u"TwkItemHashInfoProvider", kHashProviderId, u"File.Hash.Sha512", {}},
        {u"TwkItemAttrInfoProvider",
         {0xF48BA174, 0xE254, 0x4864, {0x87, 0x1C, 0xF7, 0xAC, 0x83, 0xAD, 0xBE, 0x4F}},
         u"Attribute",
         {u"File.IsDir", u"File.IsFile", u"File.IsDrive"}},
        {u"TwkItemSmileVideoInfoProvider",
         {0x7C80FD27, 0x2BE5, 0x4D31, {0xB3, 0x6D, 0xC3, 0x03, 0xBA, 0xFC, 0xB8, 0x32}},
         u"SmileVideo.Thumb",
         {u"SmileVideo.Thumb"}},
    }};
    return slots;
}

const TwkItemInfoProviderSlot& ItemInfoProviderSlot(TwkItemInfoProviderKind kind)
{
    // The index is not range-checked, so kind must be the value of a real slot.
    return ItemInfoProviderSlots()[static_cast<size_t>(kind)];
}

void TwkItemInfoProviderServer::RegisterCreator(TwkItemInfoProviderKind kind, Creator create)
{
    Slots::Register(kind, std::move(create));
}

bool TwkItemInfoProviderServer::Init()
{
    // The order in which the providers arrive here is the order in which FindProvider asks them.
    Slots::CreateAll([this](TwkXItemInfoProvider* provider) { Add(provider); });
    return true;
}

void TwkItemInfoProviderServer::Add(TwkXItemInfoProvider* provider)
{
    // A null provider is ignored, which lets FindProvider call each entry without a test.
    if (!provider) return;
    providers_.push_back(libqz::qzShare(provider));
}

TwkXItemInfoProvider* TwkItemInfoProviderServer::FindProvider(TwkQueryInfoArgs& args)
{
    // Several providers may be able to handle a query; the earliest added wins. Copy takes an
    // extra reference and Detach hands it over, so the caller must release the result, and the
    // server's own reference stays in the list.
    for (const libqz::qzRefPtr<TwkXItemInfoProvider>& provider : providers_)
        if (provider->CanHandle(args)) return provider.Copy().Detach();  // the caller's reference
    return nullptr;
}

TwkItemInfoProviderServer::~TwkItemInfoProviderServer() = default;

}  // namespace twk
