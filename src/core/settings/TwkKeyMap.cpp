/*
 * Holds the bindings of one key map, loads and saves them as XML, and matches typed strokes
 * against them. The stroke functions are static and work on the caller's TwkPendingKeys, so one
 * pending sequence can be looked up in more than one map. FindCommand reads that sequence but does
 * not reset it; that is left to the caller. Changing bindings does not set the dirty flag either:
 * without a call to SetDirty, SaveAtShutDown writes nothing.
 */
#include "core/settings/TwkKeyMap.h"

#include "core/base/TwkAppLink.h"
#include "core/settings/TwkXmlWriter.h"
#include "xml/XmlReader.h"

#include <filesystem>

#include "platform/text/utf.h"

namespace twk {

using libqz::qzKeySequence;

bool TwkKeyMap::Load(const std::u16string& path)
{
    std::error_code ec;
    // With the error code argument, a file system error gives false here instead of an exception.
    if (path.empty() || !std::filesystem::is_regular_file(platform::Utf16ToUtf8(path), ec)) return false;
    libtwk_xml::XmlLoader loader;
    const auto document = loader.Load(path);
    if (!document) {
        LogMsg(u"debug:TwkKeyMap.Load: Failed to load keymap. file[%s]", path);
        return false;
    }
    const libtwk_xml::XmlTag* root = document->FindChild(u"tarnwick");
    if (!root) {
        LogMsg(u"debug:TwkKeyMap.Load: Invalid keymap. file[%s]", path);
        return false;
    }
    // Cleared only once the root is found, so that a failed load leaves the present bindings in
    // place.
    bindings_.clear();
    for (const auto& item : root->children) {
        if (item->name != u"item") continue;
        qzKeySequence sequence;
        if (!qzKeySequence::Parse(TwkXmlWriter::RestoreText(item->GetChildText(u"key")), sequence)) continue;
        bindings_.emplace(TwkXmlWriter::RestoreText(item->GetChildText(u"command")), sequence);
    }
    return true;
}

bool TwkKeyMap::Save(const TwkAppFolders& folders, const std::u16string& fileName) const
{
    const std::u16string path = folders.DataPath(fileName);
    TwkXmlWriter writer;
    if (path.empty() || !writer.Open(path)) {
        LogMsg(u"error:log:TwkKeyMap.Save:Could not open file. file[%s]", path);
        return false;
    }
    writer.BeginTag(u"tarnwick");
    for (const auto& [command, sequence] : bindings_) {
        writer.BeginTag(u"item");
        writer.WriteTextElement(u"command", command);
        writer.WriteTextElement(u"key", KeyToString(sequence));
        writer.EndTag();
    }
    // The file counts as saved only when closing succeeds too.
    if (!writer.Close()) {
        LogMsg(u"error:log:TwkKeyMap.Save:Could not open file. file[%s]", path);
        return false;
    }
    LogMsg(u"debug:log:TwkKeyMap.Save: saved.");
    return true;
}

bool TwkKeyMap::LoadAtStartUp(const TwkAppFolders& folders, const std::u16string& fileName, bool view)
{
    std::u16string path = folders.DataPath(fileName);
    bool loaded = Load(path);
    if (!loaded) {
        // The program folder is tried only when the first load fails. A data file with a valid
        // root but no items counts as loaded and leaves the map empty. When both fail, the log
        // names this second path.
        path = folders.ProgramPath(fileName);
        loaded = Load(path);
    }
    if (loaded)
        LogMsg(view ? u"debug: Load view keymap. file[%s]" : u"debug: Load keymap. file[%s]", path);
    else
        LogMsg(view ? u"error:log: Failed to load view keymap. file[%s]" : u"error:log: Failed to load keymap. file[%s]", path);
    return loaded;
}

void TwkKeyMap::SaveAtShutDown(const TwkAppFolders& folders, const std::u16string& fileName)
{
    if (!dirty_) return;
    Save(folders, fileName);
    dirty_ = false;
}

void TwkKeyMap::Insert(const std::u16string& command, const qzKeySequence& sequence)
{
    bindings_.emplace(command, sequence);
}

bool TwkKeyMap::GetKey(const std::u16string& command, qzKeySequence& out) const
{
    const auto it = bindings_.find(command);
    // The output is left untouched for an unbound command.
    if (it == bindings_.end()) return false;
    CopyKey(it->second, out);
    return true;
}

void TwkKeyMap::SetKey(const std::u16string& command, const qzKeySequence& sequence)
{
    const auto it = bindings_.find(command);
    if (it != bindings_.end()) CopyKey(sequence, it->second);
}

void TwkKeyMap::InsertRange(const TwkKeyMap& other)
{
    // Commands bound in both maps keep the binding they have here.
    for (const auto& [command, sequence] : other.bindings_) Insert(command, sequence);
}

void TwkKeyMap::CopyKey(const qzKeySequence& from, qzKeySequence& to)
{
    to = from;
}

std::u16string TwkKeyMap::KeyToString(const qzKeySequence& sequence)
{
    return qzKeySequence::ToString(sequence, true);
}

bool TwkKeyMap::FindCommand(const qzKeySequence& pending, std::u16string& name) const
{
    // The cap keeps the index below within the stroke array.
    const uint32_t count = std::min(pending.count_, qzKeySequence::kMaxStrokes);
    const auto begins = [&](const qzKeySequence& binding) {
        for (uint32_t i = 0; i < count; ++i)
            if (!(binding.strokes_[i] == pending.strokes_[i])) return false;
        return true;
    };
    bool partial = false;
    for (const auto& [command, binding] : bindings_) {
        // A full match ends the search at once, even after a partial one was seen. With "C-x" and
        // "C-x C-s" both bound, typing C-x runs the first and the longer one is not reached. If
        // two commands share a sequence, the one whose name sorts first wins.
        if (binding.count_ == count && begins(binding)) {
            name = command;
            return true;
        }
        // Pending "C-x" against a binding "C-x C-s" lands here: one stroke of two agrees. An empty
        // pending sequence is a partial match of any binding that has strokes.
        if (binding.count_ > count && begins(binding)) partial = true;
    }
    if (partial) name.clear();
    return partial;
}

bool TwkKeyMap::IsModifierKey(uint32_t vk)
{
    return vk == kVkShift || vk == kVkCtrl || vk == kVkAlt || vk == kVkLeftWin || vk == kVkRightWin;
}

void TwkKeyMap::OnKeyDown(TwkPendingKeys& pending, uint32_t vk, uint32_t held)
{
    if (vk == kVkShift) {
        pending.shift = true;
        return;
    }
    if (vk == kVkCtrl) {
        pending.ctrl = true;
        return;
    }
    if (vk == kVkLeftWin || vk == kVkRightWin) {
        pending.win = true;
        return;
    }
    // A key that cannot form a stroke leaves the sequence as it was.
    if (!qzKeySequence::IsValidKey(vk)) return;
    qzKeySequence& seq = pending.sequence;
    // A full sequence is started over: the new stroke goes to index 0 and the count becomes 1.
    if (seq.count_ >= qzKeySequence::kMaxStrokes) seq.count_ = 0;
    // The flags are taken anew from the state at this key, so a modifier release that was not seen
    // cannot slip into the stroke.
    pending.alt = (held & qzKeySequence::kAlt) != 0;
    pending.shift = (held & qzKeySequence::kShift) != 0;
    pending.ctrl = (held & qzKeySequence::kCtrl) != 0;
    pending.win = (held & qzKeySequence::kWin) != 0;
    const uint32_t modifiers = (pending.shift ? qzKeySequence::kShift : 0) | (pending.ctrl ? qzKeySequence::kCtrl : 0) |
                               (pending.alt ? qzKeySequence::kAlt : 0) | (pending.win ? qzKeySequence::kWin : 0);
    seq.strokes_[seq.count_] = {vk, modifiers};
    ++seq.count_;
}

void TwkKeyMap::OnSysKeyDown(TwkPendingKeys& pending, uint32_t vk, uint32_t held)
{
    if (vk == kVkAlt) {
        pending.alt = true;
        return;
    }
    // Other keys pressed with Alt arrive as sys messages too; they become strokes in the same way,
    // with Alt taken from the held bits.
    OnKeyDown(pending, vk, held);
}

void TwkKeyMap::OnKeyUp(TwkPendingKeys& pending, uint32_t vk)
{
    if (vk == kVkShift) pending.shift = false;
    else if (vk == kVkCtrl) pending.ctrl = false;
    else if (vk == kVkLeftWin || vk == kVkRightWin) pending.win = false;
}

void TwkKeyMap::OnSysKeyUp(TwkPendingKeys& pending, uint32_t vk)
{
    if (vk == kVkAlt) pending.alt = false;
    else OnKeyUp(pending, vk);
}

}  // namespace twk
