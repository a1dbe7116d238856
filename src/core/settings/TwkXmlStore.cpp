/*
 * Moves one settings file between disk and a store's records. Load picks the folder, parses the
 * file and passes each matching row to the derived class's ReadRow; Save lets WriteRows fill a
 * temporary file and then puts that in place. The two are linked by damagedPath_: Load sets it for
 * a damaged data-folder file, and Save must make a copy before replacing that file.
 */
#include "core/settings/TwkXmlStore.h"

#include "platform/fs/atomic_file.h"
#include "platform/fs/path_kind.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "xml/XmlReader.h"

#include <cerrno>

namespace twk {

namespace {

template <typename... Args>
void LogIf(const std::u16string& format, const Args&... args)
{
    if (!format.empty()) LogMsg(format, args...);
}

}  // namespace

// Both arguments become part of format strings, so they must not contain a percent sign. The
// placeholders must match the arguments Load and Save pass, in order.
TwkStoreTexts TwkStoreTexts::Standard(std::u16string_view word, std::u16string_view className)
{
    const std::u16string w(word);
    const std::u16string c(className);
    TwkStoreTexts t;
    t.notFound = u"debug:log:" + w + u"情報ファイルが見つかりませんでした";
    t.loadFailure = u"error:log:" + w + u"情報ファイル(%s)をロードできませんでした。";
    t.invalid = u"error:log:" + w + u"情報ファイル(%s)が不正です。";
    t.damaged = u"error:log:" + w + u"情報ファイル(%s)が壊れています。読み込めた分だけを使います。";
    t.loaded = u"debug:log:" + c + u": loaded.";
    t.keptCopy = u"error:log:" + c + u".Save: Kept the damaged file as [%s].";
    t.saveFailure = u"error:log:" + c + u".Save:Could not open file. file[%s]";
    t.writeFailure = u"error:log:" + c + u".Save:Could not write file. file[%s] error[%d]";
    t.saved = u"debug:log:" + c + u": saved.";
    return t;
}

// Only a reference to the folders is kept, so they must outlive the store.
TwkXmlStore::TwkXmlStore(TwkStoreInfo info, const TwkAppFolders& folders) : info_(std::move(info)), folders_(folders) {}

// Unsaved changes are not written here; Term must run while the derived object, whose WriteRows
// does the work, still exists.
TwkXmlStore::~TwkXmlStore() = default;

std::u16string TwkXmlStore::LoadPath() const
{
    // A DataOnly store gets its data path even when no file is there, and Load then reports
    // NotFound. DataThenProgram falls through to the program folder in that case.
    if (info_.source != TwkStoreSource::ProgramOnly) {
        std::u16string path = folders_.DataPath(info_.fileName);
        if (platform::IsRegularFile(path) || info_.source == TwkStoreSource::DataOnly) return path;
    }
    return folders_.ProgramPath(info_.fileName);
}

TwkStoreLoad TwkXmlStore::Load()
{
    // Cleared first, so a failed load does not leave the path of an earlier one.
    loadedPath_.clear();
    const std::u16string path = LoadPath();
    if (!platform::IsRegularFile(path)) {
        LogIf(info_.texts.notFound);
        return TwkStoreLoad::NotFound;
    }
    libtwk_xml::XmlLoader loader;
    const std::unique_ptr<libtwk_xml::XmlTag> document = loader.Load(path);
    if (!document) {
        LogIf(info_.texts.loadFailure, path);
        return TwkStoreLoad::Unreadable;
    }
    loadedPath_ = path;
    // Whatever could not be read whole is kept before anything is saved over it. A damaged copy in
    // the program folder is never written over, so only data-folder files need it.
    const bool damaged = !loader.WellFormed() || !document->FindChild(u"tarnwick");
    // This runs before the root check, so a file reported as Invalid is also copied before the
    // next save. The path is compared because a DataThenProgram store may have read the program
    // folder's file.
    if (damaged && info_.source != TwkStoreSource::ProgramOnly && path == folders_.DataPath(info_.fileName)) {
        damagedPath_ = path;
    }

    const libtwk_xml::XmlTag* root = document->FindChild(u"tarnwick");
    if (!root) {
        LogIf(info_.texts.invalid, path);
        return TwkStoreLoad::Invalid;
    }
    // Children with other names are skipped and, as Save writes only records, do not survive the
    // next save.
    for (const auto& child : root->children)
        if (child->name == info_.rowElement) ReadRow(*child);
    if (damaged) LogIf(info_.texts.damaged, path);
    LogIf(info_.texts.loaded, path);
    return TwkStoreLoad::Loaded;
}

bool TwkXmlStore::Save()
{
    if (info_.source == TwkStoreSource::ProgramOnly) return false;
    const std::u16string path = folders_.DataPath(info_.fileName);
    TwkXmlWriter writer;
    if (!writer.Open(path)) {
        LogIf(info_.texts.saveFailure, path);
        return false;
    }
    writer.BeginTag(u"tarnwick");
    WriteRows(writer);
    writer.EndTag();

    // The copy is made after the new content is written but before Close replaces the file. If the
    // damaged file has since been removed, there is nothing to copy.
    if (damagedPath_ == path && platform::IsRegularFile(path)) {
        const std::string copy = platform::KeepCopy(platform::Utf16ToUtf8(path), ".bad");
        // Taken at once, since later calls may change errno.
        const int err = errno;
        if (copy.empty()) {
            // Without a copy the damaged file is the only record of what could not be read.
            LogIf(info_.texts.writeFailure, path, err);
            return false;  // the writer drops its temporary
        }
        LogIf(info_.texts.keptCopy, platform::Utf8ToUtf16(copy));
        damagedPath_.clear();  // one copy is enough, even when this save fails below
    }
    if (!writer.Close()) {
        LogIf(info_.texts.writeFailure, path, writer.Error());
        return false;
    }
    // Reached only when the file is in place; after any failure above a dirty store stays dirty,
    // so a later Term tries again.
    dirty_ = false;
    LogIf(info_.texts.saved, path);
    return true;
}

// This is not virtual: a store that also clears its records has its own Term, which must be called
// on the derived type.
bool TwkXmlStore::Term()
{
    return !dirty_ || Save();
}

std::u16string TwkXmlStore::ReadField(const libtwk_xml::XmlTag& row, std::u16string_view name)
{
    for (const auto& child : row.children)
        if (child->name == name) return TwkXmlWriter::RestoreText(child->text);
    return {};
}

std::vector<std::u16string> TwkXmlStore::ReadFields(const libtwk_xml::XmlTag& row, std::u16string_view name)
{
    std::vector<std::u16string> texts;
    for (const auto& child : row.children)
        if (child->name == name) texts.push_back(TwkXmlWriter::RestoreText(child->text));
    return texts;
}

}  // namespace twk
