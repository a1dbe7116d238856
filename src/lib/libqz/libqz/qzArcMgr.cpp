/*
 * Keeps the list of loaded archiver modules and runs listing, opening and extraction through their
 * bound entry points. Register loads a module and appends a record, and the setters then add its
 * switches. FindArchiver or IndexOf turns a path or a format id into an index, which the other
 * calls take. Listing needs OpenArchive first, then FindFirst and FindNext, then CloseArchive, all
 * sharing the handle kept in the record. Extract and ExtractEntryToFile take the archive's path
 * instead and do not use that handle.
 */
#include "libqz/qzArcMgr.h"

#include "platform/archiver/command_line.h"
#include "platform/text/utf.h"

namespace libqz {

namespace {

constexpr size_t kMaxDllName = 259;

// Folds ASCII letters only, so 'L' (76) becomes 'l' (108); other characters must match exactly.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The text after the last dot of the last path element; empty when there is none.
std::u16string_view Extension(std::u16string_view path)
{
    // The folder part is cut off first, so a dot in a folder name does not count: "/a.b/file" has
    // no extension, and "/a.b/c.tar.gz" has "gz".
    const size_t slash = path.rfind(u'/');
    const std::u16string_view leaf = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = leaf.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : leaf.substr(dot + 1);
}

// True when text splits into `min`..`max` arguments none of which reads as a switch.
bool PlainArguments(const std::string& text, size_t min, size_t max)
{
    // A text that cannot be split is refused like one with the wrong number of arguments. A
    // leading '-' or '@' is refused only outside quotes: -x fails, while "-x" in double quotes
    // passes as a name.
    const auto args = platform::archiver::SplitCommandLine(text);
    if (!args || args->size() < min || args->size() > max) return false;
    for (const auto& a : *args)
        if (!a.quoted && !a.text.empty() && (a.text[0] == '-' || a.text[0] == '@')) return false;
    return true;
}

// One row of the default table. RegisterDefaults passes the first fields to Register and the
// switch texts to SetSwitches and SetQuietSwitch; an empty text means that the archiver has no
// such switch.
struct DefaultArchiver {
    const char16_t* dll;
    const char* prefix;
    const char16_t* extensions;
    int id;
    const char* flat;
    const char* withFolders;
    const char* quiet;
    const char* outputPrefix;
};

// GCA and YZ1 have no module here and so never load; they stay in the table to keep the order.
constexpr DefaultArchiver kDefaults[] = {
    {u"UNLHA32.dll", "Unlha", u"lzh", 1, "e", "x", "-n1", ""},
    {u"UNZIP32.dll", "UnZip", u"zip", 2, "-x -j", "-x", "--i", ""},
    {u"CAB32.dll", "Cab", u"cab", 3, "-x -j", "-x", "-i", ""},
    {u"TAR32.dll", "Tar", u"tar;bz2;gz", 4, "-x --use-directory=0", "-x", "--display-dialog=0", ""},
    {u"UNRAR32.dll", "Unrar", u"rar", 5, "-e", "-x", "-q", ""},
    {u"7-zip32.dll", "SevenZip", u"7z", 6, "e", "x", "-hide", "-o"},
    {u"UnGCA32.dll", "UnGCA", u"gca", 7, "ex -xx0", "e", "-sx0", ""},
    {u"Yz1.dll", "Yz1", u"yz1", 8, "x -x0 -z1", "x -z1", "", ""},
    {u"ZIP32J.dll", "Zip", u"", 9, "", "", "", ""},
};

}  // namespace

qzArcMgr::Archiver::~Archiver()
{
    // This body runs before the members are destroyed, so the entry points and the module are
    // still there for the close.
    if (archive && ep.CloseArchive) ep.CloseArchive(archive);
    archive = nullptr;
}

int qzArcMgr::Archiver::FindFirst(const char* wildcard, IndividualInfo* info)
{
    if (!archive || !ep.FindFirst) return -1;
    return ep.FindFirst(archive, wildcard, info);
}

int qzArcMgr::Archiver::GetAttribute()
{
    if (!archive || !ep.GetAttribute) return 0;
    return ep.GetAttribute(archive);
}

// Nothing is appended when the module does not load, so the returned index is always the record's
// place in the list. Neither name nor id is checked for duplicates; lookups find the earlier
// record.
int qzArcMgr::Register(std::u16string_view dllFileName, std::string_view prefix, std::u16string_view extensions, int id)
{
    auto module = platform::archiver::LoadModule(platform::Utf16ToUtf8(dllFileName));
    if (!module) return -1;
    auto rec = std::make_shared<Archiver>();
    rec->module = module;
    rec->ep = module->Bind(std::string(prefix));
    // The module was loaded by its full name; only the stored copy is cut, and ExtractEntryToFile
    // later looks up the formats by that copy.
    rec->dllName = std::u16string(dllFileName.substr(0, kMaxDllName));
    rec->id = id;
    rec->extensions = std::u16string(extensions);
    list_.push_back(std::move(rec));
    return static_cast<int>(list_.size()) - 1;
}

bool qzArcMgr::SetSwitches(int index, std::string_view flat, std::string_view withFolders, std::string_view outputPrefix)
{
    Archiver* a = GetArchiver(index);
    if (!a) return false;
    a->flatSwitch = flat;
    a->folderSwitch = withFolders;
    a->outputPrefix = outputPrefix;
    return true;
}

bool qzArcMgr::SetQuietSwitch(int index, std::string_view quiet)
{
    Archiver* a = GetArchiver(index);
    if (!a) return false;
    a->quietSwitch = quiet;
    return true;
}

bool qzArcMgr::RegisterDefaults()
{
    for (const DefaultArchiver& d : kDefaults) {
        const int index = Register(d.dll, d.prefix, d.extensions, d.id);
        // A module that does not load takes no index. If only UNLHA32.dll failed in an empty
        // manager, UNZIP32.dll would get index 0 while keeping id 2.
        if (index < 0) continue;
        SetSwitches(index, d.flat, d.withFolders, d.outputPrefix);
        SetQuietSwitch(index, d.quiet);
    }
    // The result is true even when no module loaded; Count tells how many did.
    return true;
}

// Returns the index of the first suitable record, or -1. Extensions decide for everything but
// "exe", where the modules themselves are asked.
int qzArcMgr::FindArchiver(std::u16string_view path) const
{
    const std::u16string_view ext = Extension(path);
    if (ext.empty()) return -1;
    if (!EqualsNoCase(ext, u"exe")) {
        for (size_t i = 0; i < list_.size(); ++i) {
            std::u16string_view rest = list_[i]->extensions;
            while (!rest.empty()) {
                const size_t semi = rest.find(u';');
                // With "tar;bz2;gz" the pieces are "tar", "bz2" and "gz"; at the last one semi is
                // npos, so substr takes all that is left. A record with an empty list, such as
                // ZIP32J.dll, never matches here.
                const std::u16string_view one = rest.substr(0, semi);
                if (!one.empty() && EqualsNoCase(one, ext)) return static_cast<int>(i);
                rest = semi == std::u16string_view::npos ? std::u16string_view() : rest.substr(semi + 1);
            }
        }
        return -1;
    }
    // A self-extracting program: the first module whose check accepts it in both modes.
    const std::string narrow = platform::Utf16ToUtf8(path);
    for (size_t i = 0; i < list_.size(); ++i) {
        const auto& check = list_[i]->ep.CheckArchive;
        if (check && check(narrow.c_str(), 0) && check(narrow.c_str(), 1)) return static_cast<int>(i);
    }
    return -1;
}

int qzArcMgr::IndexOf(int id) const
{
    for (size_t i = 0; i < list_.size(); ++i)
        if (list_[i]->id == id) return static_cast<int>(i);
    return -1;
}

// The pointer is borrowed from the list and stays good only while the manager keeps the record.
// Index -1 gives null, so a failed lookup can be passed straight on.
qzArcMgr::Archiver* qzArcMgr::GetArchiver(int index) const
{
    if (index < 0 || index >= static_cast<int>(list_.size())) return nullptr;
    return list_[static_cast<size_t>(index)].get();
}

bool qzArcMgr::OpenArchive(std::u16string_view path, int index)
{
    Archiver* a = GetArchiver(index);
    // A record holds one archive at a time. Opening another before CloseArchive fails here, as
    // overwriting the handle would lose the first one.
    if (!a || a->archive || !a->ep.OpenArchive) return false;
    const std::string narrow = platform::Utf16ToUtf8(path);
    a->archive = a->ep.OpenArchive(nullptr, narrow.c_str(), 1);
    return a->archive != nullptr;
}

int qzArcMgr::CloseArchive(int index)
{
    Archiver* a = GetArchiver(index);
    if (!a || !a->archive || !a->ep.CloseArchive) return -1;
    const int r = a->ep.CloseArchive(a->archive);
    // The handle is dropped whatever the module answered, so the record can open again and its
    // destructor does not close twice.
    a->archive = nullptr;
    return r;
}

bool qzArcMgr::FindFirst(int index, IndividualInfo* info)
{
    Archiver* a = GetArchiver(index);
    const int r = a ? a->FindFirst("*", info) : -1;
    if (r == 0) return true;
    // Only a failure is stored: after a success LastResult still gives the code of an earlier
    // failure, or its initial -1.
    lastResult_ = r;
    return false;
}

bool qzArcMgr::FindNext(int index, IndividualInfo* info)
{
    Archiver* a = GetArchiver(index);
    // A missing record, open archive or entry point counts as -1, the same as in FindFirst; any
    // other nonzero value comes from the module.
    const int r = a && a->archive && a->ep.FindNext ? a->ep.FindNext(a->archive, info) : -1;
    if (r == 0) return true;
    lastResult_ = r;
    return false;
}

std::string qzArcMgr::ExtractCommandLine(std::u16string_view archive, int index, std::u16string_view files,
                                         std::u16string_view outputFolder) const
{
    const Archiver* a = GetArchiver(index);
    if (!a) return {};
    const std::string arc = platform::Utf16ToUtf8(archive);
    const std::string out = platform::Utf16ToUtf8(outputFolder);
    const std::string names = platform::Utf16ToUtf8(files);
    // The archive and the output folder must each be exactly one argument, while the file list
    // needs at least one. An empty file list is therefore refused and does not mean the whole
    // archive.
    if (!PlainArguments(arc, 1, 1) || !PlainArguments(out, 1, 1) || !PlainArguments(names, 1, SIZE_MAX)) return {};
    std::string line = a->flatSwitch;
    if (quiet_) line += " " + a->quietSwitch;
    // With the 7-zip32.dll switches and quiet set, the line reads: e -hide "/a.7z" -o "/out"
    // "b.txt". The prefix stays a separate argument, and an empty one just leaves two blanks.
    line += " " + arc + " " + a->outputPrefix + " " + out + " " + names;
    return line;
}

bool qzArcMgr::Extract(HWND owner, std::u16string_view archive, int index, std::u16string_view files,
                       std::u16string_view outputFolder)
{
    Archiver* a = GetArchiver(index);
    if (!a || !a->ep.Command) return false;
    const std::string line = ExtractCommandLine(archive, index, files, outputFolder);
    // An empty line means that the arguments were refused, so the module must not be run with it.
    if (line.empty()) return false;
    return a->ep.Command(owner, line.c_str(), nullptr, 0) == 0;
}

int qzArcMgr::ExtractEntryToFile(int index, std::u16string_view archive, std::u16string_view entry,
                                 std::u16string_view target) const
{
    const Archiver* a = GetArchiver(index);
    platform::archiver::FormatSet formats{};
    // Only the formats tied to the record's DLL name are used, so neither the module's command
    // entry point nor its switches matter here.
    if (!a || !platform::archiver::ModuleFormats(platform::Utf16ToUtf8(a->dllName), formats))
        return platform::archiver::ERROR_NOT_SUPPORT;
    return platform::archiver::ExtractEntryToFile(platform::Utf16ToUtf8(archive), formats, platform::Utf16ToUtf8(entry),
                                                  platform::Utf16ToUtf8(target));
}

}  // namespace libqz
