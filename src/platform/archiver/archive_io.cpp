/*
 * Lists, tests, extracts and creates archives through libarchive, whose functions are reached
 * through a table that Archive() returns or null when it is not loaded. Reading goes through
 * OpenReader, which enables the formats of one FormatSet, and then a loop over the entry headers;
 * EntryName turns each stored name into UTF-8 before it is listed, matched or extracted.
 * Extraction resolves names relative to an open root folder descriptor and puts finished files in
 * place by renaming temporary ones. Creation walks the sources with AddPath into a temporary
 * archive beside the target and renames it at the end. Results are ARC_OK or an ERROR_ code.
 */
#include "platform/archiver/archive_io.h"

#include "platform/archiver/archive_library.h"
#include "platform/archiver/archiver_api.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>

namespace platform::archiver {

namespace {

// Every archive object is made by a function of the library, so once one exists, the library is
// loaded: only the makers check.
const ArchiveLibrary& Lib() { return *Archive(); }

// unique_ptr calls a deleter only for a non-null pointer, so Lib() is reached here only after the
// library has made an object.
struct ReaderFree {
    void operator()(archive* a) const { Lib().archive_read_free(a); }
};
struct WriterFree {
    void operator()(archive* a) const { Lib().archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { Lib().archive_entry_free(e); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;
using Writer = std::unique_ptr<archive, WriterFree>;

// Sole owner of one file descriptor, closed on destruction; -1 means empty. It moves but does not
// copy, so a descriptor is not closed twice.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept
    {
        // Without this check a self-move would close the descriptor and then keep -1.
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Returns an empty Reader both when the library is absent and when the file cannot be opened, so
// callers that need to tell an unreadable file apart test access() first.
Reader OpenReader(const std::string& path, FormatSet formats)
{
    if (!Archive()) return Reader();
    Reader a(Lib().archive_read_new());
    if (!a) return a;
    Lib().archive_read_support_filter_all(a.get());
    switch (formats) {
    case FormatSet::Lha:
        Lib().archive_read_support_format_lha(a.get());
        break;
    case FormatSet::Zip:
        Lib().archive_read_support_format_zip(a.get());
        break;
    case FormatSet::Cab:
        Lib().archive_read_support_format_cab(a.get());
        break;
    case FormatSet::Tar:
        Lib().archive_read_support_format_tar(a.get());
        Lib().archive_read_support_format_gnutar(a.get());
        Lib().archive_read_support_format_raw(a.get());  // a lone .gz/.bz2 file; accepted only behind a filter
        break;
    case FormatSet::Rar:
        Lib().archive_read_support_format_rar(a.get());
        Lib().archive_read_support_format_rar5(a.get());
        break;
    // This set also takes zip archives, so the format found can differ from the set's name.
    case FormatSet::SevenZip:
        Lib().archive_read_support_format_7zip(a.get());
        Lib().archive_read_support_format_zip(a.get());
        break;
    }
    if (Lib().archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) a.reset();
    return a;
}

// A raw stream (no archive format) counts only when a compression filter was found in front of it.
bool IsBareStream(archive* a)
{
    // The count includes the plain file source at the end of the chain: an ordinary file gives 1,
    // a .gz file gives 2.
    return Lib().archive_format(a) == ARCHIVE_FORMAT_RAW && Lib().archive_filter_count(a) <= 1;
}

// The one place where entry names are made. Listing and extraction both use it, so a name taken
// from a listing matches the same entry later.
std::string EntryName(archive* a, archive_entry* e, const std::string& archivePath)
{
    if (Lib().archive_format(a) == ARCHIVE_FORMAT_RAW) {
        // A compressed single file: name it after the archive without its last extension.
        std::string base = std::filesystem::path(archivePath).filename().string();
        // "data.csv.gz" becomes "data.csv"; a name whose only dot comes first, such as ".gz", is
        // kept whole so that the result is not empty.
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos && dot > 0) base.resize(dot);
        return base;
    }
    const char* raw = Lib().archive_entry_pathname(e);
    // The first call can give null when the name does not convert to the current locale, so the
    // UTF-8 form is tried next; with neither, the name is empty.
    if (!raw) raw = Lib().archive_entry_pathname_utf8(e);
    return raw ? LegacyNameToUtf8(raw) : std::string();
}

ListedEntry Describe(archive* a, archive_entry* e, const std::string& archivePath)
{
    ListedEntry le;
    le.name = EntryName(a, e, archivePath);
    // An unrecorded size is reported as 0, just like an empty file; ReadListing replaces it for a
    // compressed single file.
    le.size = Lib().archive_entry_size_is_set(e) ? static_cast<uint64_t>(Lib().archive_entry_size(e)) : 0;
    le.modified = Lib().archive_entry_mtime_is_set(e) ? Lib().archive_entry_mtime(e) : 0;
    le.mode = Lib().archive_entry_perm(e);
    le.isDirectory = Lib().archive_entry_filetype(e) == AE_IFDIR;
    le.isSymlink = Lib().archive_entry_filetype(e) == AE_IFLNK;
    le.encrypted = Lib().archive_entry_is_encrypted(e) != 0;
    return le;
}

// Strict check that decides whether a name is kept as it is or converted. It decodes each
// sequence, so overlong forms and surrogates fail as well as broken bytes.
bool ValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The leading bits give the length: 0xE3 >> 4 is 14, so three bytes are expected. A
        // continuation byte in first place fits no case and gives 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2
                                : (c >> 4) == 14  ? 3
                                : (c >> 3) == 30  ? 4
                                                  : 0;
        if (len == 0 || i + len > s.size()) return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F)
                                 : len == 3   ? (c & 0x0F)
                                              : (c & 0x07);
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by length and rejects overlong forms: C0 AF decodes to 0x2F, which is
        // below the 0x80 that a two-byte sequence must reach.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

}  // namespace

// UTF-8 is tested first because plain ASCII and names already in UTF-8 must pass unchanged; only
// what fails is read as CP932. When the conversion is unavailable or fails, the raw bytes come
// back, so the result is not guaranteed to be UTF-8.
std::string LegacyNameToUtf8(const std::string& raw)
{
    if (ValidUtf8(raw)) return raw;
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return raw;
    // One CP932 byte yields at most three UTF-8 bytes (a half-width katakana does), so the buffer
    // cannot run out.
    std::string out(raw.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(raw.data());
    size_t inLeft = raw.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t r = ::iconv(cd, &in, &inLeft, &o, &outLeft);
    ::iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0) return raw;  // not CP932 either: keep the bytes
    out.resize(out.size() - outLeft);
    return out;
}

namespace {

// A warning still delivers a usable entry, so the reading loops go on; end of archive and real
// errors both end them, and the caller tells the two apart by r.
bool IsHeader(int r) { return r == ARCHIVE_OK || r == ARCHIVE_WARN; }

int HeaderError(int r) { return r == ARCHIVE_EOF ? ARC_OK : ERROR_HEADER_BROKEN; }

// Splits an entry name into safe components below the output folder; false for a name that would
// leave it ("..") or names nothing.
bool SafeComponents(const std::string& name, std::vector<std::string>& out)
{
    // "a//b/./c" gives {a, b, c}, and a leading slash vanishes in the same way, so "/etc/x" lands
    // at etc/x below the root. On false, out may hold the parts found so far.
    out.clear();
    size_t i = 0;
    while (i <= name.size()) {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        std::string part = name.substr(i, j - i);
        if (part == "..") return false;
        if (!part.empty() && part != ".") out.push_back(std::move(part));
        i = j + 1;
    }
    return !out.empty();
}

// Trailing slashes go first, so "a/b/" gives "b" and not an empty name.
std::string LastName(const std::string& name)
{
    std::string n = name;
    while (!n.empty() && n.back() == '/') n.pop_back();
    const size_t slash = n.rfind('/');
    return slash == std::string::npos ? n : n.substr(slash + 1);
}

// Opens the folder root/comps[0]/.../comps[count-1], creating missing folders when asked, without
// following any symbolic link on the way.
Fd OpenFolderChain(int rootFd, const std::vector<std::string>& comps, size_t count, bool create)
{
    // Works on a duplicate, so the caller's root stays open while each step closes the folder
    // before it. With count 0 the duplicate of the root itself is returned.
    Fd cur(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i < count && cur; ++i) {
        const char* part = comps[i].c_str();
        int fd = ::openat(cur.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST is accepted because another process may have made the folder in between; the
            // second open then decides whether it really is a folder and not a link.
            if (::mkdirat(cur.get(), part, 0755) != 0 && errno != EEXIST) return Fd();
            fd = ::openat(cur.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // A failed open stores -1, which ends the loop and gives the caller an empty Fd.
        cur = Fd(fd);
    }
    return cur;
}

// The process id, a counter shared by all threads and a random part keep names apart. The
// generator is per thread, so it needs no lock. Uniqueness is still not assumed: the calls that
// create the name fail if it exists.
std::string TempName()
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng(std::random_device{}());
    return ".twk-part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rng() & 0xFFFFFF);
}

// Writes the current entry's data into the open file from its start; ARC_OK or the error.
int CopyEntryData(archive* a, archive_entry* e, int fd)
{
    int result = ARC_OK;
    const void* buf = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    off_t written = 0;
    for (;;) {
        const int r = Lib().archive_read_data_block(a, &buf, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        // Codes below ARCHIVE_WARN are failures; a warning still carries a block. For an encrypted
        // entry every failure is reported as a password error, since a missing or wrong password
        // shows up here.
        if (r < ARCHIVE_WARN) return Lib().archive_entry_is_encrypted(e) ? ERROR_PASSWORD_FILE : ERROR_CANNOT_READ;
        // Blocks may skip ranges: with 4096 bytes written and the next block at 8192, the file is
        // first extended to 8192 and the gap reads as zeros.
        if (offset > written && ::ftruncate(fd, offset) != 0) return ERROR_CANNOT_WRITE;  // sparse hole
        const char* p = static_cast<const char*>(buf);
        size_t left = size;
        off_t pos = offset;
        while (left > 0) {
            // pwrite may take only part of the block, so the loop advances by what was accepted. A
            // result of 0 counts as failure, or the loop might never end.
            const ssize_t n = ::pwrite(fd, p, left, pos);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return errno == ENOSPC ? ERROR_DISK_SPACE : ERROR_CANNOT_WRITE;
            p += n;
            left -= static_cast<size_t>(n);
            pos += n;
        }
        written = std::max(written, pos);
    }
    // A hole at the end comes with no block: with a recorded size of 10000 and data ending at
    // 4096, the file is extended here to its full length.
    if (Lib().archive_entry_size_is_set(e) && Lib().archive_entry_size(e) > written &&
        ::ftruncate(fd, Lib().archive_entry_size(e)) != 0)
        result = ERROR_CANNOT_WRITE;
    return result;
}

// Writes the entry's data to dirFd/name by way of a temporary file.
int WriteFileEntry(archive* a, archive_entry* e, int dirFd, const std::string& name)
{
    std::string tmp;
    Fd out;
    // Only a name clash is worth another try; a different error, such as a read-only folder, would
    // come back each time. The file stays at mode 0600 until its data is complete.
    for (int tries = 0; tries < 16 && !out; ++tries) {
        tmp = TempName();
        out = Fd(::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out && errno != EEXIST) break;
    }
    if (!out) return ERROR_CANNOT_WRITE;
    int result = CopyEntryData(a, e, out.get());
    if (result == ARC_OK) {
        const unsigned perm = Lib().archive_entry_perm(e) & 0777;  // never set-id bits from an archive
        ::fchmod(out.get(), perm ? perm : 0644);
        // Set after the data because writing would change the time again. UTIME_OMIT leaves the
        // access time alone.
        if (Lib().archive_entry_mtime_is_set(e)) {
            const timespec times[2] = {{0, UTIME_OMIT}, {Lib().archive_entry_mtime(e), Lib().archive_entry_mtime_nsec(e)}};
            ::futimens(out.get(), times);
        }
    }
    out.reset();
    // The rename stays in one folder and replaces an existing file in a single step, so a reader
    // sees the old file or the whole new one. A link at that name is itself replaced, not
    // followed.
    if (result == ARC_OK && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) result = ERROR_CANNOT_WRITE;
    if (result != ARC_OK) ::unlinkat(dirFd, tmp.c_str(), 0);
    return result;
}

// symlinkat cannot replace an existing name, so the link is made under a temporary one and renamed
// over it. A clash of temporary names is not retried here but reported as ERROR_CANNOT_WRITE.
int WriteSymlinkEntry(archive_entry* e, int dirFd, const std::string& name)
{
    const char* target = Lib().archive_entry_symlink(e);
    if (!target) return ERROR_HEADER_BROKEN;
    const std::string tmp = TempName();
    if (::symlinkat(target, dirFd, tmp.c_str()) != 0) return ERROR_CANNOT_WRITE;
    if (::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) {
        ::unlinkat(dirFd, tmp.c_str(), 0);
        return ERROR_CANNOT_WRITE;
    }
    return ARC_OK;
}

// Whether a link made at comps (below the root) with this target stays inside the root: the
// target is relative and never climbs above it.
bool LinkStaysInside(const std::vector<std::string>& comps, const std::string& target)
{
    if (target.empty() || target[0] == '/') return false;
    // For a link at a/b/link depth starts at 2: "../../x" goes 1, 0, 1 and passes, while
    // "../../../x" reaches -1 and is refused. The test works on the text alone and looks at
    // nothing on disk.
    long depth = static_cast<long>(comps.size()) - 1;  // the folder that holds the link
    size_t i = 0;
    while (i <= target.size()) {
        size_t j = target.find('/', i);
        if (j == std::string::npos) j = target.size();
        const std::string_view part(target.data() + i, j - i);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        i = j + 1;
    }
    return true;
}

// Checks come first, then the name is split, the parent folders are made, and the entry is written
// by kind. A hard link is tested before the file type because its entry may carry any type, and
// its data comes from the file it names. Some entries are passed over with ARC_OK, so success does
// not prove that something was written.
int ExtractOne(archive* a, archive_entry* e, const std::string& name, int rootFd, bool keepFolders, bool refuseUnsafe)
{
    std::vector<std::string> comps;
    const auto type = Lib().archive_entry_filetype(e);
    const bool hardlink = Lib().archive_entry_hardlink(e) != nullptr;
    if (refuseUnsafe) {
        // Nothing is kept "inside" that named a place outside, and nothing is made that could
        // lead out later.
        if (!name.empty() && name[0] == '/') return ERROR_NOT_FILENAME;
        // Type 0 means that the archive recorded none; it is treated as a regular file here and
        // below. Devices and pipes are an error in this mode, whereas without it they are skipped
        // quietly.
        if (!hardlink && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK && type != 0) return ERROR_NOT_SUPPORT;
        if (!hardlink && type == AE_IFLNK) {
            const char* target = Lib().archive_entry_symlink(e);
            if (!SafeComponents(name, comps) || !target || !LinkStaysInside(comps, target)) return ERROR_NOT_FILENAME;
        }
    }
    if (!keepFolders) {
        // Only the last name counts when folders are not kept.
        if (type == AE_IFDIR) return ARC_OK;
        if (!SafeComponents(LastName(name), comps)) return ERROR_NOT_FILENAME;
    } else if (!SafeComponents(name, comps)) {
        return ERROR_NOT_FILENAME;
    }
    if (type == AE_IFDIR) {
        Fd dir = OpenFolderChain(rootFd, comps, comps.size(), true);
        return dir ? ARC_OK : ERROR_MAKEDIRECTORY;
    }
    Fd parent = OpenFolderChain(rootFd, comps, comps.size() - 1, true);
    if (!parent) return ERROR_MAKEDIRECTORY;
    const std::string& leaf = comps.back();
    if (hardlink) {
        std::vector<std::string> target;
        const std::string linked = Lib().archive_entry_hardlink(e);
        // The target is shortened just as the entry names were: in a flat extraction a link to
        // "a/b.txt" looks for "b.txt" in the output folder.
        if (!SafeComponents(keepFolders ? linked : LastName(linked), target)) return ERROR_NOT_FILENAME;
        // No folders are created for the target: a hard link needs a file that is already there,
        // usually extracted earlier from the same archive. A missing folder gives ERROR_NOT_EXIST.
        Fd targetDir = OpenFolderChain(rootFd, target, target.size() - 1, false);
        if (!targetDir) return ERROR_NOT_EXIST;
        const std::string tmp = TempName();
        if (::linkat(targetDir.get(), target.back().c_str(), parent.get(), tmp.c_str(), 0) != 0) return ERROR_CANNOT_WRITE;
        if (::renameat(parent.get(), tmp.c_str(), parent.get(), leaf.c_str()) != 0) {
            ::unlinkat(parent.get(), tmp.c_str(), 0);
            return ERROR_CANNOT_WRITE;
        }
        return ARC_OK;
    }
    // A flat extraction drops symbolic links, because a relative target would no longer fit the
    // new place.
    if (type == AE_IFLNK) return keepFolders ? WriteSymlinkEntry(e, parent.get(), leaf) : ARC_OK;
    if (type != AE_IFREG && type != 0) return ARC_OK;  // devices and pipes are not made from archives
    return WriteFileEntry(a, e, parent.get(), leaf);
}

// '?' stands for one byte, not one character, and '*' also crosses '/'.
bool MatchWild(const char* p, const char* s)
{
    // Iterative matcher with one backtrack point: linear in practice, no recursion on hostile names.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*s) {
        if (*p == '?' || (*p && *p != '*' && *p == *s)) {
            ++p;
            ++s;
        } else if (*p == '*') {
            star = p++;
            resume = s;
        } else if (star) {
            // On a mismatch the last '*' takes one more byte and matching resumes behind it. For
            // "*.txt" and "a.b.txt" the first '.' matches but 't' fails on 'b'; the star grows
            // until it covers "a.b", and the rest fits.
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

// Adds one file-system object (and, for a folder, everything below it) under entryName.
int AddPath(archive* w, const std::filesystem::path& path, const std::string& entryName,
            const std::function<bool(const std::string&)>& proceed)
{
    // Asked before each object, folders included; false ends the whole walk, not just this object.
    if (proceed && !proceed(entryName)) return ERROR_USER_CANCEL;
    struct stat st {};
    // lstat describes a link itself, so links are stored as links and the walk does not descend
    // through them.
    if (::lstat(path.c_str(), &st) != 0) return ERROR_NOT_EXIST;
    std::unique_ptr<archive_entry, EntryFree> e(Lib().archive_entry_new());
    Lib().archive_entry_copy_stat(e.get(), &st);
    Lib().archive_entry_set_pathname_utf8(e.get(), entryName.c_str());
    Fd in;
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return ERROR_CANNOT_READ;
        target.resize(static_cast<size_t>(n));
        Lib().archive_entry_set_symlink(e.get(), target.c_str());
        // A link or folder has no data after its header, so the size copied from stat must be
        // cleared.
        Lib().archive_entry_set_size(e.get(), 0);
    } else if (S_ISREG(st.st_mode)) {
        in = Fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in) return ERROR_FILE_OPEN;
    } else if (!S_ISDIR(st.st_mode)) {
        return ARC_OK;  // pipes and devices are not packed
    } else {
        Lib().archive_entry_set_size(e.get(), 0);
    }
    // The header has to precede the data. The input file was opened before it, so an unreadable
    // file fails without leaving a header that has no data.
    if (Lib().archive_write_header(w, e.get()) < ARCHIVE_WARN) return ERROR_CANNOT_WRITE;
    if (in) {
        std::vector<char> buf(64 * 1024);
        for (;;) {
            const ssize_t n = ::read(in.get(), buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return ERROR_CANNOT_READ;
            if (n == 0) break;
            if (Lib().archive_write_data(w, buf.data(), static_cast<size_t>(n)) < 0) return ERROR_CANNOT_WRITE;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        std::vector<std::filesystem::path> children;
        for (const auto& child : std::filesystem::directory_iterator(path, ec)) children.push_back(child.path());
        if (ec) return ERROR_CANNOT_READ;
        // Directory order depends on the file system; sorting gives the same entry order for the
        // same tree.
        std::sort(children.begin(), children.end());
        for (const auto& child : children) {
            // The first error below ends the walk at every level, so CreateArchive gets it
            // unchanged.
            const int r = AddPath(w, child, entryName + "/" + child.filename().string(), proceed);
            if (r != ARC_OK) return r;
        }
    }
    return ARC_OK;
}

}  // namespace

// A pattern also selects everything below a folder it names: "docs" and "docs/" both match
// "docs/a.txt", but not "docs2/a.txt", since the byte after the folder name must be '/'.
bool MatchEntry(const std::string& pattern, const std::string& name)
{
    if (MatchWild(pattern.c_str(), name.c_str())) return true;
    std::string folder = pattern;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return !folder.empty() && name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 &&
           name[folder.size()] == '/';
}

// Entries are added as they are read, so after an error out can hold those found before it.
// Failure before the first entry means that this is no archive; after it, that the archive is
// damaged.
int ReadListing(const std::string& path, FormatSet formats, Listing& out)
{
    out = {};
    if (::access(path.c_str(), R_OK) != 0) return ERROR_ARC_FILE_OPEN;
    Reader a = OpenReader(path, formats);
    if (!a) return ERROR_NOT_ARC_FILE;
    archive_entry* e = nullptr;
    int r;
    while (IsHeader(r = Lib().archive_read_next_header(a.get(), &e))) {
        // Only the first entry needs the test, as a raw stream consists of a single one.
        if (out.entries.empty() && IsBareStream(a.get())) return ERROR_NOT_ARC_FILE;
        if (out.format.empty() && Lib().archive_format_name(a.get())) out.format = Lib().archive_format_name(a.get());
        out.entries.push_back(Describe(a.get(), e, path));
        if (Lib().archive_format(a.get()) == ARCHIVE_FORMAT_RAW) {
            // A compressed single file tells its size only once it has been read through.
            const void* buf;
            size_t size;
            la_int64_t offset;
            uint64_t total = 0;
            int d;
            while ((d = Lib().archive_read_data_block(a.get(), &buf, &size, &offset)) == ARCHIVE_OK) total = offset + size;
            if (d != ARCHIVE_EOF) return ERROR_CANNOT_READ;
            // The end of the last block is the unpacked size: a block at offset 65536 with 100
            // bytes gives 65636.
            out.entries.back().size = total;
        }
    }
    if (r != ARCHIVE_EOF) return out.entries.empty() ? ERROR_NOT_ARC_FILE : HeaderError(r);
    return ARC_OK;
}

// Reads no further than the first header, so true does not promise that the rest is intact.
bool CanRead(const std::string& path, FormatSet formats)
{
    Reader a = OpenReader(path, formats);
    if (!a) return false;
    archive_entry* e = nullptr;
    const int r = Lib().archive_read_next_header(a.get(), &e);
    // An archive without entries ends at once but still counts when its format was recognised; an
    // empty raw stream does not.
    if (r == ARCHIVE_EOF) return Lib().archive_format(a.get()) != 0 && Lib().archive_format(a.get()) != ARCHIVE_FORMAT_RAW;
    return IsHeader(r) && !IsBareStream(a.get());
}

// One failed entry does not stop the others: the first error becomes the result, and refused hears
// of each one. A cancel ends the run at once and leaves the entries already extracted in place.
// When no entry matches the patterns, the result is still ARC_OK.
int ExtractEntries(const ExtractRequest& req, FormatSet formats)
{
    if (::access(req.archive.c_str(), R_OK) != 0) return ERROR_ARC_FILE_OPEN;
    // An empty output folder means the current one. The folder must already exist; only folders
    // below it are created.
    Fd root(::open(req.outDir.empty() ? "." : req.outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return ERROR_MAKEDIRECTORY;
    Reader a = OpenReader(req.archive, formats);
    if (!a) return ERROR_NOT_ARC_FILE;
    int result = ARC_OK;
    bool any = false;
    archive_entry* e = nullptr;
    int r;
    while (IsHeader(r = Lib().archive_read_next_header(a.get(), &e))) {
        if (!any && IsBareStream(a.get())) return ERROR_NOT_ARC_FILE;
        any = true;
        const std::string name = EntryName(a.get(), e, req.archive);
        bool wanted = req.patterns.empty();
        for (const auto& p : req.patterns) wanted = wanted || MatchEntry(p, name);
        // The data of a skipped entry needs no reading, since the next header call passes over it.
        if (!wanted) continue;
        if (req.proceed && !req.proceed(name)) return ERROR_USER_CANCEL;
        const int one = ExtractOne(a.get(), e, name, root.get(), req.keepFolders, req.refuseUnsafe);
        if (one != ARC_OK && req.refused) req.refused(name, one);
        if (one != ARC_OK && result == ARC_OK) result = one;
    }
    // A damaged archive outranks errors of single entries, so result is dropped here.
    if (r != ARCHIVE_EOF) return any ? ERROR_HEADER_BROKEN : ERROR_NOT_ARC_FILE;
    return result;
}

// The name must equal what EntryName gives, without wildcards; if it occurs twice, the first entry
// is used. The target is opened only once the entry is found, so a wrong name leaves an existing
// file untouched.
int ExtractEntryToFile(const std::string& archivePath, FormatSet formats, const std::string& entry,
                       const std::string& target)
{
    // An entry without a readable name also yields an empty string and would otherwise match.
    if (entry.empty()) return ERROR_NOT_EXIST;
    if (::access(archivePath.c_str(), R_OK) != 0) return ERROR_ARC_FILE_OPEN;
    Reader a = OpenReader(archivePath, formats);
    if (!a) return ERROR_NOT_ARC_FILE;
    bool any = false;
    archive_entry* e = nullptr;
    int r;
    while (IsHeader(r = Lib().archive_read_next_header(a.get(), &e))) {
        if (!any && IsBareStream(a.get())) return ERROR_NOT_ARC_FILE;
        any = true;
        if (EntryName(a.get(), e, archivePath) != entry) continue;
        const auto type = Lib().archive_entry_filetype(e);
        // Only a file's own data: a link, a folder or a device has none to give.
        if (Lib().archive_entry_hardlink(e) || (type != AE_IFREG && type != 0)) return ERROR_NOT_SUPPORT;
        // The target is the caller's own file: never a link it was swapped for.
        Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) return ERROR_CANNOT_WRITE;
        const int result = CopyEntryData(a.get(), e, out.get());
        if (result != ARC_OK && ::ftruncate(out.get(), 0) != 0) return ERROR_CANNOT_WRITE;  // no half an entry
        return result;
    }
    if (r != ARCHIVE_EOF) return any ? ERROR_HEADER_BROKEN : ERROR_NOT_ARC_FILE;
    return ERROR_NOT_EXIST;
}

// The format is set up first, then the sources go into a temporary file that takes the target's
// name only if every step succeeded. An existing archive therefore survives a failure or a cancel.
int CreateArchive(const CreateRequest& req)
{
    if (!Archive()) return ERROR_CANNOT_WRITE;
    Writer w(Lib().archive_write_new());
    if (!w) return ERROR_CANNOT_WRITE;
    switch (req.format) {
    case WriteFormat::Zip:
        Lib().archive_write_set_format_zip(w.get());
        Lib().archive_write_set_format_option(w.get(), "zip", "hdrcharset", "UTF-8");
        if (req.store) Lib().archive_write_set_format_option(w.get(), "zip", "compression", "store");
        if (!req.password.empty()) {
            // Both results are checked because a library built without encryption must lead to an
            // error, not to a readable archive.
            if (Lib().archive_write_set_format_option(w.get(), "zip", "encryption", "aes256") != ARCHIVE_OK ||
                Lib().archive_write_set_passphrase(w.get(), req.password.c_str()) != ARCHIVE_OK)
                return ERROR_NOT_SUPPORT;
        }
        break;
    case WriteFormat::SevenZip:
        Lib().archive_write_set_format_7zip(w.get());
        if (req.store) Lib().archive_write_set_format_option(w.get(), "7zip", "compression", "store");
        break;
    case WriteFormat::Tar:
    case WriteFormat::TarGz:
    case WriteFormat::TarBz2:
        // The three tar kinds share one format; gzip or bzip2 is only a filter on top of it.
        Lib().archive_write_set_format_pax_restricted(w.get());
        if (req.format == WriteFormat::TarGz) Lib().archive_write_add_filter_gzip(w.get());
        if (req.format == WriteFormat::TarBz2) Lib().archive_write_add_filter_bzip2(w.get());
        break;
    }
    // Only zip can keep a password; writing the other formats without it would pass an unprotected
    // archive off as protected.
    if (!req.password.empty() && req.format != WriteFormat::Zip) return ERROR_NOT_SUPPORT;

    struct stat existing {};
    // An early answer that saves packing for nothing. It cannot settle the matter, as the file may
    // appear meanwhile; RENAME_NOREPLACE below does.
    if (req.keepExisting && ::lstat(req.archive.c_str(), &existing) == 0) return ERROR_CANNOT_WRITE;

    // The temporary file sits in the target's own folder because a rename works only within one
    // file system.
    const std::filesystem::path target(req.archive);
    std::string tmpl = (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()) /
                       ("." + target.filename().string() + ".XXXXXX");
    // mkostemp writes the chosen name into tmpl, which the later rename and unlink rely on.
    Fd out(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!out) return ERROR_CANNOT_WRITE;
    int result = Lib().archive_write_open_fd(w.get(), out.get()) == ARCHIVE_OK ? ARC_OK : ERROR_CANNOT_WRITE;
    for (const auto& src : req.sources) {
        if (result != ARC_OK) break;
        std::filesystem::path p(src);
        while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();  // "dir/" -> "dir"
        // Only the last part of a source goes into the archive: "/home/x/docs" is stored as
        // "docs", with its contents below "docs/".
        result = AddPath(w.get(), p, p.filename().string(), req.proceed);
    }
    // Closing writes the end of the archive, so it must come before fsync and before the
    // descriptor is closed, and its failure counts as a write error.
    if (Lib().archive_write_close(w.get()) != ARCHIVE_OK && result == ARC_OK) result = ERROR_CANNOT_WRITE;
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (result == ARC_OK && ::fsync(out.get()) != 0) result = ERROR_CANNOT_WRITE;
    // mkostemp creates the file for its owner alone; this gives the finished archive ordinary read
    // permissions.
    if (result == ARC_OK) ::fchmod(out.get(), 0644);
    out.reset();
    if (result == ARC_OK) {
        const int moved = req.keepExisting ? ::renameat2(AT_FDCWD, tmpl.c_str(), AT_FDCWD, req.archive.c_str(), RENAME_NOREPLACE)
                                           : ::rename(tmpl.c_str(), req.archive.c_str());
        if (moved != 0) result = ERROR_CANNOT_WRITE;
    }
    if (result != ARC_OK) ::unlink(tmpl.c_str());
    return result;
}

}  // namespace platform::archiver
