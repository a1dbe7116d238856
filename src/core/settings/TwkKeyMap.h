#pragma once
// Key maps: command name -> key sequence of up to four strokes, and the collection of typed
// strokes into a pending sequence.
//
// Two maps exist: the global one (tarnwick.keymap.xml) and the view one
// (tarnwick.view.keymap.xml). File: root "tarnwick", one "item" per binding with the children
// "command" and "key" (the short key text, "C-x C-s"), in map order. One binding per command.
//
// Used on the UI thread only; no lock.

#include "libqz/qzKeySequence.h"
#include "core/base/TwkAppFolders.h"

#include <cstdint>
#include <map>
#include <string>

namespace twk {

// The strokes typed so far and the modifier keys held.
struct TwkPendingKeys {
    libqz::qzKeySequence sequence;
    bool alt = false;
    bool shift = false;
    bool ctrl = false;
    bool win = false;
};

class TwkKeyMap {
public:
    static constexpr uint32_t kVkShift = 16;
    static constexpr uint32_t kVkCtrl = 17;
    static constexpr uint32_t kVkAlt = 18;
    static constexpr uint32_t kVkLeftWin = 91;
    static constexpr uint32_t kVkRightWin = 92;

    // Replaces the bindings with those of the file; a command keeps its first binding, items
    // whose key reads no stroke are skipped. False (map unchanged) when the file is missing,
    // unreadable or has no "tarnwick" root.
    bool Load(const std::u16string& path);
    // Writes every binding to the data folder's file (whole or not at all). False (logged) when
    // it could not be written.
    bool Save(const TwkAppFolders& folders, const std::u16string& fileName) const;

    // Start-up: the data folder's file, else the program folder's; logged either way. view
    // selects the view map's log texts.
    bool LoadAtStartUp(const TwkAppFolders& folders, const std::u16string& fileName, bool view);
    // Shut-down: save when dirty; the flag is cleared either way (nothing can be done later).
    void SaveAtShutDown(const TwkAppFolders& folders, const std::u16string& fileName);

    // Adds a binding for a command that has none; an existing binding stays.
    void Insert(const std::u16string& command, const libqz::qzKeySequence& sequence);
    void Remove(const std::u16string& command) { bindings_.erase(command); }
    bool GetKey(const std::u16string& command, libqz::qzKeySequence& out) const;
    // Replaces the binding of a bound command; nothing for an unbound one.
    void SetKey(const std::u16string& command, const libqz::qzKeySequence& sequence);
    void InsertRange(const TwkKeyMap& other);
    void Clear() { bindings_.clear(); }

    static void CopyKey(const libqz::qzKeySequence& from, libqz::qzKeySequence& to);
    static std::u16string KeyToString(const libqz::qzKeySequence& sequence);

    // Full match: true and the bound command. Partial match (a longer binding begins with every
    // pending stroke): true and an empty name. No match: false.
    bool FindCommand(const libqz::qzKeySequence& pending, std::u16string& name) const;

    // Stroke collection. held is the keyboard's modifier state at the key (qzKeySequence bits).
    static void OnKeyDown(TwkPendingKeys& pending, uint32_t virtualKey, uint32_t held);
    static void OnSysKeyDown(TwkPendingKeys& pending, uint32_t virtualKey, uint32_t held);
    static void OnKeyUp(TwkPendingKeys& pending, uint32_t virtualKey);
    static void OnSysKeyUp(TwkPendingKeys& pending, uint32_t virtualKey);
    static bool IsModifierKey(uint32_t virtualKey);

    const std::map<std::u16string, libqz::qzKeySequence>& Bindings() const { return bindings_; }
    bool IsDirty() const { return dirty_; }
    void SetDirty(bool dirty = true) { dirty_ = dirty; }

private:
    std::map<std::u16string, libqz::qzKeySequence> bindings_;
    bool dirty_ = false;
};

}  // namespace twk
