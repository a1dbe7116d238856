#pragma once
// The configuration accessors: every part of the program reads and writes its settings through
// these, naming a key and supplying its own default, so a missing key is never an error.
//
// Stored kinds: strings as wide strings, signed integers and booleans (0 or 1) as signed 32-bit,
// unsigned integers as unsigned 32-bit values. Readers convert numbers of any kind; a string read
// as a number is 0, a number read as a string gives the default.
//
// The plain accessors reach the property store of the attached TwkSys (AttachCore); with none
// attached, readers give their defaults and writers do nothing. The Property forms take any map.
//
// Composite forms:
// - history list under K: K + ".count" (signed) and the entries K + ".0", K + ".1", ... (strings);
// - window rectangle under K: "left,top,width,height";
// - the last session: the tab addresses joined by single blanks in "twk.last_session"; a blank or
//   backslash inside an address is escaped with a backslash, and "twk.last_session.escaped" = 1
//   marks the escaped form (values without it are split at blanks as they stand).

#include "core/base/TwkPropertyMap.h"
#include "platform/window/screens.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace twk::util {

std::u16string GetPropertyString(const TwkPropertyMap& map, const std::u16string& key, const std::u16string& def);
int32_t GetPropertyInt(const TwkPropertyMap& map, const std::u16string& key, int32_t def);
uint32_t GetPropertyUInt(const TwkPropertyMap& map, const std::u16string& key, uint32_t def);
bool GetPropertyBool(const TwkPropertyMap& map, const std::u16string& key, bool def);

std::u16string GetConfigString(const std::u16string& key, const std::u16string& def);
int32_t GetConfigInt(const std::u16string& key, int32_t def);
uint32_t GetConfigUInt(const std::u16string& key, uint32_t def);
bool GetConfigBool(const std::u16string& key, bool def);

void SetConfigString(const std::u16string& key, const std::u16string& value);
void SetConfigInt(const std::u16string& key, int32_t value);
void SetConfigUInt(const std::u16string& key, uint32_t value);
void SetConfigBool(const std::u16string& key, bool value);

// The never-saved state map of the application core (0 when absent).
int32_t GetStateInt(const std::u16string& key);
void SetStateInt(const std::u16string& key, int32_t value);

// History lists: the non-empty entries in stored order.
std::vector<std::u16string> LoadHistory(const std::u16string& key);
// Stores up to limit list entries (each text once, first occurrence first), then the typed text
// when it is not empty and not among them; the count is what was stored.
void SaveHistory(const std::u16string& key, const std::vector<std::u16string>& entries, const std::u16string& typed,
                 int32_t limit);

// Window rectangles in screen coordinates.
void SaveRect(const std::u16string& key, const QRect& rect);
// False (rect untouched) when the key is missing or holds fewer than four fields; a field that is
// no number reads as 0.
bool LoadRect(const std::u16string& key, QRect& rect);
// Moves rect onto the screens when less than a grip of it would be visible (a monitor that is no
// longer there): the size is kept as far as the screen allows. No screens: rect as it is.
QRect KeepOnScreens(const QRect& rect, const std::vector<QRect>& screens);

// The last session's addresses.
void SaveLastSession(const std::vector<std::u16string>& addresses);
std::vector<std::u16string> LoadLastSession();

// Widget forms: Combo is a combo box (count, itemText, currentText, addItem), Window a top-level
// widget (geometry, setGeometry). Templates, so that the core itself never needs the widget library.
template <class Combo>
void LoadHistoryCombo(const std::u16string& key, Combo* combo)
{
    if (!combo) return;
    for (const std::u16string& text : LoadHistory(key)) combo->addItem(QString::fromStdU16String(text));
}

// The dialog layer finds the combo box by its control id; a missing control writes nothing.
template <class Combo>
void SaveHistoryCombo(const Combo* combo, const std::u16string& key, int32_t limit)
{
    if (!combo) return;
    std::vector<std::u16string> entries;
    for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i).toStdU16String());
    SaveHistory(key, entries, combo->currentText().toStdU16String(), limit);
}

template <class Window>
void SaveWindowRect(const Window* window, const std::u16string& key)
{
    if (window) SaveRect(key, window->geometry());
}

template <class Window>
void LoadWindowRect(const std::u16string& key, Window* window)
{
    QRect rect;
    if (window && LoadRect(key, rect)) window->setGeometry(KeepOnScreens(rect, platform::AvailableScreenAreas()));
}

}  // namespace twk::util
