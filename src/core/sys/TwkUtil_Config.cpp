/*
 * Reads and writes typed settings in property maps, and builds histories, rectangles and the last
 * session out of those single values. The configuration readers look up the attached core's map
 * and pass it to the matching property reader; the writers wrap their value and send it through
 * one store helper. The state accessors do the same with the core's state map. A history and the
 * session each span several keys, so a count or marker must agree with the texts stored beside it.
 */
#include "core/sys/TwkUtil_Config.h"

#include "libqz/qzFormat.h"
#include "libqz/qzString.h"
#include "libqz/qzValueOf.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/base/TwkUtil_Number.h"

#include <algorithm>

namespace twk::util {

namespace {

// These two belong together: the second tells LoadLastSession how to split the first, so whatever
// writes one must write the other.
const char16_t kLastSession[] = u"twk.last_session";
const char16_t kLastSessionEscaped[] = u"twk.last_session.escaped";

// Looked up afresh on each call and not kept, so accessors follow the core that is attached at
// that moment.
TwkPropertyMap* Store()
{
    TwkSys* sys = CoreSys();
    return sys ? &sys->Properties() : nullptr;
}

// Writes go through TwkSys::StoreProperty and not straight into the map. A null map, meaning no
// core, drops the value.
void StoreValue(TwkPropertyMap* map, const std::u16string& key, const libqz::qzValue& value)
{
    if (map) TwkSys::StoreProperty(key, *map, value);
}

}  // namespace

std::u16string GetPropertyString(const TwkPropertyMap& map, const std::u16string& key, const std::u16string& def)
{
    libqz::qzValue value;
    // The kind is checked before the wide-string view is taken. A stored empty string is returned
    // as such, not replaced by the default.
    if (!map.Find(key, value) || value.GetKind() != libqz::qzValue::kWideString) return def;
    return std::u16string(value.WideStringView());
}

// The default covers a missing key alone. With a default of 7, a missing key gives 7 but a stored
// string gives 0.
int32_t GetPropertyInt(const TwkPropertyMap& map, const std::u16string& key, int32_t def)
{
    libqz::qzValue value;
    return map.Find(key, value) ? value.ToInt32() : def;
}

uint32_t GetPropertyUInt(const TwkPropertyMap& map, const std::u16string& key, uint32_t def)
{
    libqz::qzValue value;
    return map.Find(key, value) ? value.ToUInt32() : def;
}

bool GetPropertyBool(const TwkPropertyMap& map, const std::u16string& key, bool def)
{
    libqz::qzValue value;
    // Any nonzero number counts as true, not just the 1 that SetConfigBool writes.
    return map.Find(key, value) ? value.ToInt32() != 0 : def;
}

std::u16string GetConfigString(const std::u16string& key, const std::u16string& def)
{
    const TwkPropertyMap* map = Store();
    return map ? GetPropertyString(*map, key, def) : def;
}

int32_t GetConfigInt(const std::u16string& key, int32_t def)
{
    const TwkPropertyMap* map = Store();
    return map ? GetPropertyInt(*map, key, def) : def;
}

uint32_t GetConfigUInt(const std::u16string& key, uint32_t def)
{
    const TwkPropertyMap* map = Store();
    return map ? GetPropertyUInt(*map, key, def) : def;
}

bool GetConfigBool(const std::u16string& key, bool def)
{
    const TwkPropertyMap* map = Store();
    return map ? GetPropertyBool(*map, key, def) : def;
}

void SetConfigString(const std::u16string& key, const std::u16string& value)
{
    libqz::qzValue v;
    v.SetWideString(value);
    StoreValue(Store(), key, v);
}

void SetConfigInt(const std::u16string& key, int32_t value)
{
    StoreValue(Store(), key, libqz::qzInt32Value(value));
}

void SetConfigUInt(const std::u16string& key, uint32_t value)
{
    libqz::qzValue v;
    v.SetUInt32(value);
    StoreValue(Store(), key, v);
}

void SetConfigBool(const std::u16string& key, bool value)
{
    StoreValue(Store(), key, libqz::qzInt32Value(value ? 1 : 0));
}

int32_t GetStateInt(const std::u16string& key)
{
    const TwkPropertyMap* map = CoreStateMap();
    return map ? GetPropertyInt(*map, key, 0) : 0;
}

void SetStateInt(const std::u16string& key, int32_t value)
{
    StoreValue(CoreStateMap(), key, libqz::qzInt32Value(value));
}

std::vector<std::u16string> LoadHistory(const std::u16string& key)
{
    std::vector<std::u16string> entries;
    // A missing or negative count runs no loop. Blank or missing entries are skipped, so the
    // result can be shorter than the count: with 3 counted and ".1" empty, entries 0 and 2 come
    // back.
    const int32_t count = GetConfigInt(key + u".count", 0);
    for (int32_t i = 0; i < count; ++i) {
        std::u16string text = GetConfigString(key + u"." + libqz::qzFormat(u"%d", i), u"");
        if (!text.empty()) entries.push_back(std::move(text));
    }
    return entries;
}

// With entries a, b, a, c, a limit of 3 and "d" typed, the first three are looked at: a goes to
// ".0", b to ".1", the second a is skipped, d goes to ".2" and the count is 3. The limit does not
// cover the typed text.
void SaveHistory(const std::u16string& key, const std::vector<std::u16string>& entries, const std::u16string& typed,
                 int32_t limit)
{
    std::vector<std::u16string> stored;
    // A negative limit is raised to 0 before the cast, which would otherwise make it a huge
    // unsigned number.
    const size_t m = std::min(entries.size(), static_cast<size_t>(std::max(limit, 0)));
    auto remember = [&](const std::u16string& text) {
        if (std::find(stored.begin(), stored.end(), text) != stored.end()) return;
        // Numbered by what is stored so far, not by list position, so skipped duplicates leave no
        // gaps.
        SetConfigString(key + u"." + libqz::qzFormat(u"%d", static_cast<int32_t>(stored.size())), text);
        stored.push_back(text);
    };
    for (size_t i = 0; i < m; ++i) remember(entries[i]);
    if (!typed.empty()) remember(typed);  // the typed text comes after the list entries
    // Entries of a longer earlier list stay in the store, but LoadHistory stops at this count.
    SetConfigInt(key + u".count", static_cast<int32_t>(stored.size()));
}

void SaveRect(const std::u16string& key, const QRect& rect)
{
    // Width and height are stored, not right and bottom, to match the QRect constructor LoadRect
    // uses.
    SetConfigString(key, libqz::qzFormat(u"%d,%d,%d,%d", rect.left(), rect.top(), rect.width(), rect.height()));
}

bool LoadRect(const std::u16string& key, QRect& rect)
{
    const std::vector<std::u16string> fields = libqz::qzSplit(GetConfigString(key, u""), u',');
    // Checked before rect is assigned, so a failure leaves the caller's value. Fields beyond the
    // fourth are ignored.
    if (fields.size() < 4) return false;
    rect = QRect(ParseInt32(fields[0]), ParseInt32(fields[1]), ParseInt32(fields[2]), ParseInt32(fields[3]));
    return true;
}

// A window at 2000,100 of 800 by 600, with one screen of 1920 by 1080 at 0,0, shows nothing there
// and moves to 1120,100 with its size kept.
QRect KeepOnScreens(const QRect& rect, const std::vector<QRect>& screens)
{
    if (screens.empty()) return rect;
    // Enough to grab the window by its title bar and drag it further.
    const int gripWidth = std::min(rect.width(), 64);
    // A window smaller than the grip must be wholly visible in that direction, as it can never
    // show more than its own size.
    const int gripHeight = std::min(rect.height(), 32);
    for (const QRect& screen : screens) {
        const QRect seen = rect.intersected(screen);
        // The tests against 0 matter for an empty rect, whose grip is 0 and would pass without
        // being visible.
        if (seen.width() >= gripWidth && seen.height() >= gripHeight && seen.width() > 0 && seen.height() > 0) return rect;
    }
    const QRect& home = screens.front();
    // Size comes before position: once the window is no larger than the screen, the upper bounds
    // for left and top do not fall below the lower ones, as std::clamp requires.
    const int width = std::clamp(rect.width(), 1, std::max(home.width(), 1));
    const int height = std::clamp(rect.height(), 1, std::max(home.height(), 1));
    const int left = std::clamp(rect.left(), home.left(), home.left() + home.width() - width);
    const int top = std::clamp(rect.top(), home.top(), home.top() + home.height() - height);
    return QRect(left, top, width, height);
}

void SaveLastSession(const std::vector<std::u16string>& addresses)
{
    std::u16string joined;
    for (const std::u16string& address : addresses) {
        // Skipped before the separator is added, so an empty address leaves no stray blank.
        if (address.empty()) continue;
        if (!joined.empty()) joined += u' ';
        for (char16_t c : address) {
            // This escaping lies on top of the address's own: fs:/a\:b is stored as fs:/a\\:b, and
            // reading removes one layer, giving the address back intact.
            if (c == u' ' || c == u'\\') joined += u'\\';
            joined += c;
        }
    }
    SetConfigString(kLastSession, joined);
    SetConfigInt(kLastSessionEscaped, 1);
}

std::vector<std::u16string> LoadLastSession()
{
    const std::u16string stored = GetConfigString(kLastSession, u"");
    std::vector<std::u16string> addresses;
    // The marker decides, since the text alone cannot show whether a backslash is an escape or
    // part of an address.
    if (GetConfigInt(kLastSessionEscaped, 0) != 0) {
        libqz::qzTokenizer tokens(stored, u' ', u'\\');
        while (!tokens.AtEnd()) {
            std::u16string address = tokens.Next();
            if (!address.empty()) addresses.push_back(std::move(address));
        }
    } else {
        for (std::u16string& address : libqz::qzSplit(stored, u' '))  // written before addresses were escaped
            if (!address.empty()) addresses.push_back(std::move(address));
    }
    return addresses;
}

}  // namespace twk::util
