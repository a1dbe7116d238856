/*
 * Offers a fixed set of archiver modules under their DLL names, all served by one class that
 * differs only by a row of a table. A caller loads a module by file name and binds its entry
 * points by prefix, then either sends a command line or opens an archive and walks it. Commands
 * pass through the splitter and parser and end in an extraction or a creation. Opening reads the
 * whole listing into a heap object behind the handle, and the find calls move a cursor in it that
 * the per-entry getters read. The handle belongs to the caller until it is closed.
 */
#include "platform/archiver/module.h"

#include "platform/archiver/archive_io.h"
#include "platform/archiver/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <strings.h>

namespace platform::archiver {

namespace {

// What a module can write for an add command; nullopt when it writes nothing.
using WriteChooser = std::optional<WriteFormat> (*)(const ArchiverCommand&);

std::optional<WriteFormat> WritesNothing(const ArchiverCommand&) { return std::nullopt; }
std::optional<WriteFormat> WritesZip(const ArchiverCommand&) { return WriteFormat::Zip; }
// When both switches are given, gzip wins over bzip2.
std::optional<WriteFormat> WritesTar(const ArchiverCommand& c)
{
    return c.gzip ? WriteFormat::TarGz : c.bzip2 ? WriteFormat::TarBz2
                                                 : WriteFormat::Tar;
}
// No type means 7z. The comparison is case-sensitive, and an unknown type yields nullopt, which
// the caller reports as ERROR_NOT_SUPPORT.
std::optional<WriteFormat> WritesSevenZip(const ArchiverCommand& c)
{
    if (c.type.empty() || c.type == "7z") return WriteFormat::SevenZip;
    if (c.type == "zip") return WriteFormat::Zip;
    return std::nullopt;
}

// One row per module. The file name is matched without regard to case, the prefix exactly.
struct ModuleSpec {
    const char* fileName;
    const char* prefix;
    FormatSet formats;
    WriteChooser writes;
};

// Modules keep a reference to their row, so the table must have static lifetime.
constexpr ModuleSpec kModules[] = {
    {"UNLHA32.dll", "Unlha", FormatSet::Lha, WritesNothing},
    {"UNZIP32.dll", "UnZip", FormatSet::Zip, WritesNothing},
    {"CAB32.dll", "Cab", FormatSet::Cab, WritesNothing},
    {"TAR32.dll", "Tar", FormatSet::Tar, WritesTar},
    {"UNRAR32.dll", "Unrar", FormatSet::Rar, WritesNothing},
    {"7-zip32.dll", "SevenZip", FormatSet::SevenZip, WritesSevenZip},
    {"ZIP32J.dll", "Zip", FormatSet::Zip, WritesZip},
};

constexpr uint16_t kVersion = 200;
// 64 MiB; a list file above this makes the whole add fail.
constexpr uint64_t kMaxListFile = 64u << 20;

struct DosStamp {
    uint16_t date = 0x21;  // 1980-01-01, the earliest DOS date
    uint16_t time = 0;
};

// Packs local time into DOS fields: 7 bits of year from 1980, 4 of month, 5 of day; then 5 of
// hour, 6 of minute, 5 of seconds halved. 2024-03-15 13:45:30 gives 44, 3, 15, so date 0x586F, and
// 13, 45, 15, so time 0x6DAF. Years outside 1980 to 2107 do not fit 7 bits and return the default
// stamp.
DosStamp ToDos(int64_t t)
{
    DosStamp d;
    const time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm) || tm.tm_year < 80 || tm.tm_year > 207) return d;
    d.date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    d.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return d;
}

uint32_t Clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// An empty original would divide by zero and gives 0. The cap of 1000 matters for small archives,
// whose headers can outweigh their content.
uint16_t Ratio(uint64_t packed, uint64_t original)
{
    if (original == 0) return 0;
    return static_cast<uint16_t>(std::min<uint64_t>(1000, packed * 1000 / original));
}

// Copies text into a fixed buffer, cut at a UTF-8 character boundary; returns 0 or -1 when it had
// to be cut.
int CopyText(const std::string& text, char* buf, size_t size)
{
    if (!buf || size == 0) return -1;
    // One byte is kept for the terminator. If the cut falls inside a character, n steps back over
    // continuation bytes (10xxxxxx) to its first byte: "aéé" is 5 bytes, and a buffer of 5 starts
    // with n = 4, steps to 3 and stores "aé".
    size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return n == text.size() ? 0 : -1;
}

int Attributes(const ListedEntry& e)
{
    int a = 0;
    if (e.isDirectory) a |= FA_DIREC;
    else a |= FA_ARCH;
    // A mode of 0 is taken as unknown, not as read-only; otherwise the owner's write bit decides.
    if (e.mode != 0 && !(e.mode & 0200)) a |= FA_RDONLY;
    // The search starts before the last byte so that a folder's trailing slash is not taken for
    // the separator. For "docs/.git/" it finds the slash at 4, the last part starts at 5 with a
    // dot, and the entry is hidden.
    const size_t slash = e.name.find_last_of('/', e.name.size() > 1 ? e.name.size() - 2 : 0);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (start < e.name.size() && e.name[start] == '.') a |= FA_HIDDEN;
    if (e.encrypted) a |= FA_ENCRYPTED;
    return a;
}

void Fill(const ListedEntry& e, IndividualInfo& info)
{
    // Callers may reuse one record for many entries, so it is reset first. Fields not set below,
    // such as compressedSize, stay 0.
    info = IndividualInfo{};
    info.name = e.name;
    info.originalSize = e.size;
    info.modified = e.modified;
    info.attributes = Attributes(e);
    info.isDirectory = e.isDirectory;
    info.dwOriginalSize = Clamp32(e.size);
    const DosStamp d = ToDos(e.modified);
    info.wDate = d.date;
    info.wTime = d.time;
    CopyText(e.name, info.szFileName, sizeof info.szFileName);
    // Each attribute has a fixed column, with '-' where it is absent: a read-only file shows as
    // R---A-. The six letters leave the zeroed end of szAttribute as terminator.
    static constexpr struct {
        int bit;
        char letter;
    } kLetters[] = {{FA_RDONLY, 'R'}, {FA_HIDDEN, 'H'}, {FA_SYSTEM, 'S'}, {FA_DIREC, 'D'}, {FA_ARCH, 'A'}, {FA_ENCRYPTED, 'E'}};
    for (size_t i = 0; i < std::size(kLetters); ++i)
        info.szAttribute[i] = (info.attributes & kLetters[i].bit) ? kLetters[i].letter : '-';
}

// An archive opened through OpenArchive: its listing, read once, and the find cursor.
struct OpenedArchive {
    std::string path;
    Listing listing;
    uint64_t fileSize = 0;
    int64_t fileTime = 0;
    bool sfx = false;
    std::string wildcard;
    size_t next = 0;                // where FindNext continues
    std::optional<size_t> current;  // the entry the last find reported
};

// Bound entry points that use module state capture this, so the module must outlive the table that
// Bind returned. The flags are atomic because entry points may be called from several threads. Of
// these, only running_ changes what a command does; the others are stored and handed back.
class BuiltinModule final : public Module {
public:
    explicit BuiltinModule(const ModuleSpec& spec) : spec_(spec), fileName_(spec.fileName) {}
    const std::string& FileName() const override { return fileName_; }
    EntryPoints Bind(const std::string& prefix) override;

private:
    int RunCommand(const char* line, char* output, DWORD size);
    int RunParsed(const ArchiverCommand& cmd);

    const ModuleSpec& spec_;
    std::string fileName_;
    std::atomic<bool> running_{false};
    std::atomic<bool> background_{false};
    std::atomic<bool> cursor_{false};
    std::atomic<uint16_t> cursorInterval_{80};
    std::atomic<bool> unicode_{false};
};

// The cast is unchecked: h must be null or a handle from OpenArchive that has not been closed.
OpenedArchive* Opened(HARC h) { return static_cast<OpenedArchive*>(h); }

// Null without a handle, before the first find and after a find has reached the end. The pointer
// refers into the listing and dies with the handle.
const ListedEntry* Current(HARC h)
{
    OpenedArchive* a = Opened(h);
    if (!a || !a->current) return nullptr;
    return &a->listing.entries[*a->current];
}

// Shared by both find calls; continues at next and leaves it one past the match. With a.txt,
// b.png, c.txt and *.txt, the first call reports 0 and sets next to 1, the second skips 1 and
// reports 2, the third returns ARC_END. At the end current is cleared, so the getters do not go on
// describing the last match.
int FindFrom(OpenedArchive* a, IndividualInfo* info)
{
    if (!a) return ERROR_HARC_ISNOT_OPENED;
    for (; a->next < a->listing.entries.size(); ++a->next) {
        const ListedEntry& e = a->listing.entries[a->next];
        if (a->wildcard.empty() || a->wildcard == "*" || MatchEntry(a->wildcard, e.name)) {
            a->current = a->next++;
            if (info) Fill(e, *info);
            return ARC_OK;
        }
    }
    a->current.reset();
    return ARC_END;
}

int BuiltinModule::RunParsed(const ArchiverCommand& cmd)
{
    if (cmd.mode == ArchiverCommand::Mode::Extract) {
        ExtractRequest req;
        req.archive = cmd.archive;
        req.outDir = cmd.outDir;
        req.patterns = cmd.files;
        req.keepFolders = cmd.keepFolders;
        return ExtractEntries(req, spec_.formats);
    }
    // Chosen before any list file is opened, so a module that cannot write refuses at once.
    const std::optional<WriteFormat> format = spec_.writes(cmd);
    if (!format) return ERROR_NOT_SUPPORT;
    CreateRequest req;
    req.archive = cmd.archive;
    req.format = *format;
    req.store = cmd.store;
    req.password = cmd.password;
    req.sources = cmd.files;
    // Paths from list files follow those of the command line. One list that cannot be opened fails
    // the add before an archive is begun.
    for (const auto& list : cmd.listFiles) {
        std::ifstream in(list, std::ios::binary);
        if (!in) return ERROR_FILE_OPEN;
        std::string content;
        content.assign(std::istreambuf_iterator<char>(in), {});
        if (content.size() > kMaxListFile) return ERROR_FILE_OPEN;
        for (auto& p : ParseListFile(content)) req.sources.push_back(std::move(p));
    }
    if (req.sources.empty()) return ERROR_NOT_EXIST;
    return CreateArchive(req);
}

int BuiltinModule::RunCommand(const char* line, char* output, DWORD size)
{
    // Runs ahead of the busy test, so a refused call also leaves an empty string. No other text is
    // written to output; the outcome is the return value.
    if (output && size > 0) output[0] = '\0';
    // exchange sets the flag and returns its old value in one step, so of two simultaneous calls
    // exactly one goes on and the other is refused without waiting.
    if (running_.exchange(true)) return ERROR_ALREADY_RUNNING;
    // Clears the flag on every way out, exceptions included. It is created after the busy test
    // because a refused call would otherwise clear the flag of the command still running.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{running_};
    if (!line) return ERROR_COMMAND_NAME;
    const auto args = SplitCommandLine(line);
    if (!args) return ERROR_COMMAND_NAME;
    const auto cmd = ParseArchiverCommand(*args);
    if (!cmd) return ERROR_COMMAND_NAME;
    return RunParsed(*cmd);
}

EntryPoints BuiltinModule::Bind(const std::string& prefix)
{
    // Extract, GetCreateTime and GetAccessTime are never assigned, so they stay empty and count as
    // not offered. A wrong prefix returns a table with nothing in it.
    EntryPoints ep;
    if (prefix != spec_.prefix) return ep;
    // Copied so that the lambdas that only read archives need not capture the module.
    const FormatSet formats = spec_.formats;

    ep.GetVersion = [] { return kVersion; };
    ep.Command = [this](HWND, const char* line, char* out, DWORD size) { return RunCommand(line, out, size); };
    ep.CheckArchive = [formats](const char* path, int) -> BOOL { return path && CanRead(path, formats); };
    ep.GetRunning = [this]() -> BOOL { return running_.load(); };
    ep.GetBackGroundMode = [this]() -> BOOL { return background_.load(); };
    ep.SetBackGroundMode = [this](BOOL on) -> BOOL { background_ = on != 0; return 1; };
    ep.GetCursorMode = [this]() -> BOOL { return cursor_.load(); };
    ep.SetCursorMode = [this](BOOL on) -> BOOL { cursor_ = on != 0; return 1; };
    ep.GetCursorInterval = [this] { return cursorInterval_.load(); };
    ep.SetCursorInterval = [this](uint16_t ms) -> BOOL { cursorInterval_ = ms; return 1; };
    ep.SetUnicodeMode = [this](BOOL on) -> BOOL { unicode_ = on != 0; return 1; };  // texts are UTF-8 either way

    // The unique_ptr frees the object when the listing fails. Once the listing is read, later
    // failures do not stop the opening.
    ep.OpenArchive = [formats](HWND, const char* path, DWORD) -> HARC {
        if (!path) return nullptr;
        auto a = std::make_unique<OpenedArchive>();
        a->path = path;
        if (ReadListing(a->path, formats, a->listing) != ARC_OK) return nullptr;
        struct stat st {};
        // If stat fails, size and time stay 0 and the archive is still usable.
        if (::stat(path, &st) == 0) {
            a->fileSize = static_cast<uint64_t>(st.st_size);
            a->fileTime = st.st_mtime;
        }
        char head[2] = {};
        if (FILE* f = std::fopen(path, "rb")) {
            // "MZ" opens DOS and Windows executables, so an archive readable behind it is taken as
            // self-extracting.
            a->sfx = std::fread(head, 1, 2, f) == 2 && head[0] == 'M' && head[1] == 'Z';
            std::fclose(f);
        }
        return a.release();
    };
    // Frees the listing with the handle, so neither the handle nor an entry pointer from it may be
    // used afterwards.
    ep.CloseArchive = [](HARC h) {
        if (!h) return ERROR_HARC_ISNOT_OPENED;
        delete Opened(h);
        return ARC_OK;
    };
    // Restarts the walk; a null wildcard selects every entry. The cursor lives in the handle, so
    // two walks over one handle disturb each other.
    ep.FindFirst = [](HARC h, const char* wildcard, IndividualInfo* info) {
        OpenedArchive* a = Opened(h);
        if (!a) return ERROR_HARC_ISNOT_OPENED;
        a->wildcard = wildcard ? wildcard : "*";
        a->next = 0;
        return FindFrom(a, info);
    };
    ep.FindNext = [](HARC h, IndividualInfo* info) { return FindFrom(Opened(h), info); };

    ep.GetArcFileName = [](HARC h, char* buf, int size) {
        // The sign is tested before the cast, since a negative size would turn into a huge size_t.
        return Opened(h) && size > 0 ? CopyText(Opened(h)->path, buf, static_cast<size_t>(size)) : -1;
    };
    ep.GetArcFileSize = [](HARC h) -> DWORD { return Opened(h) ? Clamp32(Opened(h)->fileSize) : 0; };
    // Adds up in 64 bits and leaves clamping to the caller, so the ratio is computed from the
    // unclamped total.
    const auto originalTotal = [](HARC h) {
        uint64_t sum = 0;
        if (Opened(h))
            for (const auto& e : Opened(h)->listing.entries) sum += e.size;
        return sum;
    };
    ep.GetArcOriginalSize = [originalTotal](HARC h) -> DWORD { return Clamp32(originalTotal(h)); };
    // The size of the archive file, headers included, serves as the compressed total: 4000 bytes
    // holding 10000 give a ratio of 400.
    ep.GetArcCompressedSize = [](HARC h) -> DWORD { return Opened(h) ? Clamp32(Opened(h)->fileSize) : 0; };
    ep.GetArcRatio = [originalTotal](HARC h) -> uint16_t {
        return Opened(h) ? Ratio(Opened(h)->fileSize, originalTotal(h)) : 0;
    };
    ep.GetArcDate = [](HARC h) -> uint16_t { return Opened(h) ? ToDos(Opened(h)->fileTime).date : 0; };
    ep.GetArcTime = [](HARC h) -> uint16_t { return Opened(h) ? ToDos(Opened(h)->fileTime).time : 0; };
    ep.GetArcOSType = [](HARC) -> unsigned { return 0; };
    ep.IsSFXFile = [](HARC h) { return Opened(h) && Opened(h)->sfx ? 1 : 0; };

    ep.GetFileName = [](HARC h, char* buf, int size) {
        const ListedEntry* e = Current(h);
        return e && size > 0 ? CopyText(e->name, buf, static_cast<size_t>(size)) : -1;
    };
    ep.GetOriginalSize = [](HARC h) { const ListedEntry* e = Current(h); return e ? static_cast<int>(Clamp32(e->size)) : -1; };
    // The listing holds no packed size per entry, so 0 stands for unknown and -1 for no current
    // entry.
    ep.GetCompressedSize = [](HARC h) { return Current(h) ? 0 : -1; };
    ep.GetRatio = [](HARC) -> uint16_t { return 0; };
    // 0 means no current entry; an entry whose time does not fit DOS fields gives 0x21 instead.
    ep.GetDate = [](HARC h) -> uint16_t { const ListedEntry* e = Current(h); return e ? ToDos(e->modified).date : 0; };
    ep.GetTime = [](HARC h) -> uint16_t { const ListedEntry* e = Current(h); return e ? ToDos(e->modified).time : 0; };
    ep.GetWriteTime = [](HARC h, int64_t* t) -> BOOL {
        const ListedEntry* e = Current(h);
        if (!e || !t) return 0;
        *t = e->modified;
        return 1;
    };
    ep.GetCRC = [](HARC) -> DWORD { return 0; };
    ep.GetAttribute = [](HARC h) { const ListedEntry* e = Current(h); return e ? Attributes(*e) : 0; };
    ep.GetOSType = [](HARC) -> unsigned { return 0; };
    // Reports the format name of the whole archive, so it needs an open handle but no preceding
    // find.
    ep.GetMethod = [](HARC h, char* buf, int size) {
        return Opened(h) && size > 0 ? CopyText(Opened(h)->listing.format, buf, static_cast<size_t>(size)) : -1;
    };
    return ep;
}

}  // namespace

// Each call builds a new module with its own running flag, so the busy test covers callers that
// share one module, not all users of a DLL name. Unknown names give null.
std::shared_ptr<Module> LoadModule(const std::string& dllFileName)
{
    for (const ModuleSpec& spec : kModules)
        if (strcasecmp(spec.fileName, dllFileName.c_str()) == 0) return std::make_shared<BuiltinModule>(spec);
    return nullptr;
}

// Looks up the formats without building a module; formats is left untouched when the result is
// false.
bool ModuleFormats(const std::string& dllFileName, FormatSet& formats)
{
    for (const ModuleSpec& spec : kModules) {
        if (strcasecmp(spec.fileName, dllFileName.c_str()) == 0) {
            formats = spec.formats;
            return true;
        }
    }
    return false;
}

}  // namespace platform::archiver
