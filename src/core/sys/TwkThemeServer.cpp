/*
 * Keeps colour rules sorted by name, stores them as XML rows, and turns a dotted name into text,
 * background and frame colours. Resolving starts from 0, applies the "base" rule, then runs one
 * rule after another, each working on the colours the previous one left, so order matters. The
 * colour objects hold a plain pointer to the rule server and must not be used after it is gone.
 */
#include "core/sys/TwkThemeServer.h"

#include "libqz/qzFile.h"
#include "libqz/qzFormat.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/base/TwkUtil_Color.h"
#include "core/base/TwkUtil_DottedName.h"
#include "core/base/TwkUtil_Number.h"
#include "xml/XmlTag.h"

#include <algorithm>

namespace twk {

COLORREF TwkThemeEntry::Step(COLORREF e, COLORREF c) const
{
    using namespace util;
    switch (mode) {
    case Replace:
        return e;
    // Integer division turns 0-255 into a percentage: 128 gives w = 50, while 255 gives 100 and so
    // passes e with 0.
    case Blend: {
        // A weight outside 0-255 (a hand-edited file) would push channels out of their byte.
        const int w = std::clamp(transparent, 0, 255) * 100 / 255;
        return libqz::qzBlendColor(e, 100 - w, c);
    }
    // The sum is computed as int, so 200 + 100 is 300 and is capped at 255 instead of wrapping to
    // 44.
    case Add: {
        const auto add = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::min(a + b, 255)); };
        return MakeColor(add(RedOf(c), RedOf(e)), add(GreenOf(c), GreenOf(e)), add(BlueOf(c), BlueOf(e)));
    }
    // Takes e away from c, not the reverse; 50 - 80 stops at 0.
    case Subtract: {
        const auto sub = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::max(a - b, 0)); };
        return MakeColor(sub(RedOf(c), RedOf(e)), sub(GreenOf(c), GreenOf(e)), sub(BlueOf(c), BlueOf(e)));
    }
    // The mode is read from the file without a range check, so an unknown number leaves the
    // running colour unchanged.
    default:
        return c;
    }
}

TwkThemeServer::TwkThemeServer(const TwkAppFolders& folders)
    : TwkXmlStore({u"tarnwick.theme.xml", u"item", TwkStoreSource::DataThenProgram,
                   TwkStoreTexts::Standard(u"テーマ", u"TwkThemeServer")},
                  folders)
{
}

TwkThemeServer::~TwkThemeServer() = default;

// Binary search by code-unit order. On a miss the result is the position that keeps the list
// sorted: with "a" and "c", looking for "b" ends at 1. Signed bounds let hi reach -1, which also
// makes an empty list return 0.
uint32_t TwkThemeServer::Search(std::u16string_view name, bool& found) const
{
    found = false;
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(entries_.size()) - 1;
    int64_t mid = 0;
    int c = 0;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        c = name.compare(entries_.at(static_cast<uint32_t>(mid))->name);
        if (c == 0) {
            found = true;
            return static_cast<uint32_t>(mid);
        }
        if (c > 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return static_cast<uint32_t>(c > 0 ? mid + 1 : mid);
}

// Replaces on an equal name, so names stay unique and the last of several rows with one name wins.
void TwkThemeServer::SetEntry(const TwkThemeEntry& entry)
{
    bool found = false;
    const uint32_t pos = Search(entry.name, found);
    if (found) *entries_.at(pos) = entry;
    else entries_.insert(pos, entry);
}

const TwkThemeEntry* TwkThemeServer::Find(std::u16string_view name) const
{
    bool found = false;
    const uint32_t pos = Search(name, found);
    return found ? entries_.at(pos) : nullptr;
}

// Drops the last dotted part until a rule matches: "a.b.c", then "a.b", then "a", then null.
const TwkThemeEntry* TwkThemeServer::FindNearest(std::u16string_view name) const
{
    for (;;) {
        if (const TwkThemeEntry* entry = Find(name)) return entry;
        const size_t dot = name.rfind(u'.');
        if (dot == std::u16string_view::npos) return nullptr;
        name = name.substr(0, dot);
    }
}

// Appends; what the list already holds stays.
void TwkThemeServer::CopyTo(std::vector<TwkThemeEntry>& list) const
{
    list.insert(list.end(), entries_.begin(), entries_.end());
}

void TwkThemeServer::Clear()
{
    entries_.clear();
}

void TwkThemeServer::ReadRow(const libtwk_xml::XmlTag& row)
{
    TwkThemeEntry entry;
    entry.name = ReadField(row, u"name");
    entry.mode = util::ParseInt32(ReadField(row, u"mode"));
    entry.fore = util::ColorFromText(ReadField(row, u"fore"));
    entry.back = util::ColorFromText(ReadField(row, u"back"));
    entry.transparent = util::ParseInt32(ReadField(row, u"transparent"));
    SetEntry(entry);
}

void TwkThemeServer::WriteRows(TwkXmlWriter& writer) const
{
    for (const TwkThemeEntry& entry : entries_) {
        BeginRow(writer);
        writer.WriteTextElement(u"name", entry.name);
        writer.WriteTextElement(u"mode", libqz::qzFormat(u"%d", entry.mode));
        writer.WriteTextElement(u"fore", util::ColorToText(entry.fore));
        writer.WriteTextElement(u"back", util::ColorToText(entry.back));
        writer.WriteTextElement(u"transparent", libqz::qzFormat(u"%d", entry.transparent));
        writer.EndTag();
    }
}

TwkThemeColor::TwkThemeColor() : server_(CoreSys() ? CoreSys()->themes.get() : nullptr) {}

// Needs back to be final, since the frame rule works on it. Without a rule the frame becomes back,
// dropping any frame set by an earlier step.
void TwkThemeColor::SetFrame(std::u16string_view key)
{
    const TwkThemeEntry* f = Find(u"frame." + std::u16string(key));
    frame = f ? f->Step(f->back, back) : back;
}

void TwkThemeColor::SetBase()
{
    fore = back = 0;
    if (const TwkThemeEntry* base = Find(u"base")) {
        fore = base->Step(base->fore, 0);
        back = base->Step(base->back, 0);
    }
    SetFrame(u"base");
}

void TwkThemeColor::Apply(std::u16string_view key)
{
    if (const TwkThemeEntry* entry = Find(key)) {
        fore = entry->Step(entry->fore, fore);
        back = entry->Step(entry->back, back);
    }
    // Runs even when the key has no colour rule, because a "frame." rule may exist alone.
    SetFrame(key);
}

void TwkThemeColor::Resolve(std::u16string_view name)
{
    SetBase();
    util::ForEachDottedPrefix(name, [this](std::u16string_view q) { Apply(q); });
}

// The prefix is never applied on its own, only joined to a part of the name.
void TwkThemeColor::ResolveWithPrefix(std::u16string_view prefix, std::u16string_view name)
{
    SetBase();
    util::ForEachDottedPrefix(name, [&](std::u16string_view q) { Apply(std::u16string(prefix) + u"." + std::u16string(q)); });
}

// Builds on the current colours without a reset. The frame is looked up under the matched rule's
// name, not the requested one; with no match nothing changes.
void TwkThemeColor::ApplyNearest(std::u16string_view name)
{
    if (!server_) return;
    if (const TwkThemeEntry* entry = server_->FindNearest(name)) Apply(entry->name);
}

// Both elements are rebuilt from this object's server, so their earlier colours are lost and they
// end up equal.
void TwkThemeColor::ResolvePair(std::u16string_view name, std::array<TwkThemeColor, 2>& pair) const
{
    for (TwkThemeColor& color : pair) {
        color = TwkThemeColor(server_);
        color.Resolve(name);
    }
}

}  // namespace twk
