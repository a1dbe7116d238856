#pragma once
// Copying and moving files and folder trees, the file manager's own engine.
//
// Guarantees:
// - Nothing that exists is replaced unless askOverwrite answered Replace for it; without a callback
//   an existing file is left alone and reported (or the new item is renamed on a collision when
//   asked to). Folders meeting folders are merged, item by item.
// - A file's data goes to a temporary name in the target folder first and is renamed into place
//   only when complete, so a failed or cancelled copy never leaves a half file under a final name.
// - Symbolic links are copied as links and never followed inside a tree; FIFOs, sockets and device
//   nodes are refused and reported; an unreadable item is reported and the rest goes on.
// - Names of one file (hard links) within the copied tree stay names of one file in the copy; the
//   owner and group are kept where the system lets us (all of it as root), as a careful copy does.
// - A move renames on one file system; across file systems it copies everything first and deletes
//   the source only when the whole copy succeeded (what changed under the source meanwhile stays).
// - Each failure carries one result code: the DE_* numbers of the file-operation table where one
//   fits, else the Windows error number, with ERRORONDEST when the destination side failed.
//
// Paths are bytes as the file system names them.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int32_t DE_SAMEFILE = 113;
inline constexpr int32_t DE_ROOTDIR = 116;
inline constexpr int32_t DE_OPCANCELED = 117;
inline constexpr int32_t DE_DESTSUBTREE = 118;
inline constexpr int32_t DE_ACCESSDENIEDSRC = 120;
inline constexpr int32_t DE_PATHTOODEEP = 121;
inline constexpr int32_t DE_INVALIDFILES = 124;
inline constexpr int32_t DE_FLDDESTISFILE = 126;
inline constexpr int32_t DE_FILEDESTISFLD = 128;
inline constexpr int32_t DE_FILENAMETOOLONG = 129;
inline constexpr int32_t DE_FILE_TOO_LARGE = 133;
inline constexpr int32_t DE_UNKNOWN = 0x402;
inline constexpr int32_t ERRORONDEST = 0x10000;

// Operation flags callers pass through (the rest of the design's flag word is implied here: no
// confirmation dialogs, no question before creating folders, no progress window).
inline constexpr uint32_t FOF_RENAMEONCOLLISION = 0x8;
inline constexpr uint32_t FOF_NOCONFIRMATION = 0x10;
inline constexpr uint32_t FOF_SILENT = 0x4;
inline constexpr uint32_t FOF_NOCONFIRMMKDIR = 0x200;

enum class OverwriteAnswer { Replace,
                             Skip,
                             Cancel };

struct CopyProgress {
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;  // of the plan; files that grow while copied go past it
    uint64_t itemsDone = 0;
    uint64_t itemsTotal = 0;
    std::string_view current;  // source path of the item in work
};

// What a caller has just looked at, so that the engine does not look again: the source's lstat,
// and that the destination names the target itself and was missing from an existing real folder.
// (A target made since then is still never replaced: the placement refuses an existing name.)
struct CopySeen {
    struct stat source {};
    bool destinationAbsent = false;
};
// Gives target (through a link) the owner (as far as the system lets us) and the permission bits
// of source, and target itself the access and modification times of source (neither followed when
// a link); false when source cannot be looked at. What the system refuses of target is left as it is.
bool CopyModeAndTimes(const std::string& source, const std::string& target);
// The same in two steps, for a source that changes in between (a folder whose content is moved out):
// what it was when read is what the target gets.
struct ModeAndTimes {
    struct stat st {};
};
bool ReadModeAndTimes(const std::string& source, ModeAndTimes& out);
void ApplyModeAndTimes(const ModeAndTimes& from, const std::string& target);
// Only the access and modification times.
void ApplyTimes(const ModeAndTimes& from, const std::string& target);

// Fills seen.source with the source's own status (a link not followed); false when the source
// cannot be looked at.
bool SeeSource(const std::string& source, CopySeen& seen);

struct CopyMoveOptions {
    // An existing top-level target gets the first free name "name - コピー.ext",
    // "name - コピー (2).ext", ... instead of a question.
    bool renameOnCollision = false;
    // Asked for every existing non-folder target (source, target); no callback = never replace.
    std::function<OverwriteAnswer(const std::string& source, const std::string& target)> askOverwrite;
    // Called between items and between data blocks of large files; false cancels (DE_OPCANCELED).
    std::function<bool(const CopyProgress&)> progress;
    const CopySeen* seen = nullptr;
};

struct CopyProblem {
    std::string path;  // the source item
    int32_t code = 0;
};

struct CopyMoveResult {
    int32_t code = 0;                   // the first problem's code (DE_OPCANCELED when cancelled), 0 when all done
    bool aborted = false;               // some item was skipped by an answer, or the operation was cancelled
    std::string target;                 // the top-level target path used (after renaming on collision)
    bool folder = false;                // the top-level item is a folder
    std::vector<CopyProblem> problems;  // every item left undone, in order
};

// Copies source (file, link or folder tree) to destination, or into destination when that is an
// existing folder. Missing folders above the target are created.
CopyMoveResult CopyItem(const std::string& source, const std::string& destination,
                        const CopyMoveOptions& options = {});
// Moves the same way.
CopyMoveResult MoveItem(const std::string& source, const std::string& destination,
                        const CopyMoveOptions& options = {});

// The first free collision name for path (see renameOnCollision); folders keep their whole name.
std::string CollisionName(const std::string& path, bool folder);

// The result code of an errno value on the source or the destination side (path decides between a
// too-long name part and a too-long path for ENAMETOOLONG).
int32_t CopyResultFromErrno(int err, bool onDestination, std::string_view path = {});

// Test seams, process-wide ({} removes them). rename: an errno to fail a rename with (EXDEV acts as
// a move across file systems), 0 to rename for real. copyData: an errno to fail the data copy of a
// source file with, 0 to copy. namedTemporaries: the data always goes through a named temporary,
// as on file systems without unnamed files. step: called after each finishing step of a copied
// item ("sync" before a replacing placement, "close", "chmod", "times") with the target path; an
// errno fails that step as the system would, 0 keeps its own result. withoutNoReplace: renames go
// as on file systems that lack the no-replace flag. block: called after each block of a file's data
// with the source path (a test holds a copy in the middle of a file with it).
struct CopyMoveHooks {
    std::function<int(const std::string& from, const std::string& to)> rename;
    std::function<int(const std::string& source)> copyData;
    bool namedTemporaries = false;
    std::function<int(std::string_view step, const std::string& target)> step = nullptr;
    bool withoutNoReplace = false;
    std::function<void(const std::string& source)> block = nullptr;
};
void SetCopyMoveHooks(CopyMoveHooks hooks);

}  // namespace platform
