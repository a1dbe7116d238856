#pragma once
// New files and folders from a set of options, file lengths and the texts of file-operation result
// codes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace platform {
struct CopySeen;
struct CopyProgress;
}  // namespace platform

namespace twk::file_util {

struct CreateOptions {
    bool folder = false;
    bool fill = false;
    bool randomFill = false;
    bool fromTemplate = false;
    bool allowExisting = false;
    bool setAttributes = false;
    bool notifyShell = false;
    uint32_t attributes = 0;  // Windows attribute bits; read-only is the one that maps here
    uint8_t fillByte = 0;
    std::u16string templatePath;
    uint64_t size = 0;
};

// Logs the text of a file-operation result code (and the destination-error line for bit 0x10000).
void LogShFileOperationResult(int32_t code);
// The text of a result code without the destination bit, or empty for a code outside the table.
std::u16string_view ShFileOperationResultText(int32_t code);

// Copies or moves a file or folder tree to destination (into it when that is an existing folder).
// Existing targets are replaced without asking, as the design's "no confirmation" mode does;
// extraFlags adds FOF_RENAMEONCOLLISION (0x8) to give a colliding copy a new name instead. A failure
// of any item logs "twk.file_util.Copy failed." (or Move) with the result text and gives E_FAIL;
// E_ABORT when a part was cancelled or skipped; else S_OK. Links are copied as links, FIFOs and
// devices are refused, and a move across file systems deletes the source only after the whole copy.
// seen: what the caller has just looked at (see platform::CopySeen), or nullptr.
HRESULT Copy(std::u16string_view source, std::u16string_view destination, uint32_t extraFlags = 0,
             const platform::CopySeen* seen = nullptr);
HRESULT Move(std::u16string_view source, std::u16string_view destination, uint32_t extraFlags = 0,
             const platform::CopySeen* seen = nullptr);

// What Copy and Move report while they run on this thread, for as long as the scope lives (an inner
// scope stands in for an outer one): called between items and between blocks of a file's data;
// false cancels the operation within the file under way (its partial data is removed). Folder
// kinds that copy through Copy and Move pass their caller's progress on this way.
class ScopedCopyProgress {
public:
    using Sink = std::function<bool(const platform::CopyProgress&)>;
    explicit ScopedCopyProgress(Sink sink);
    ~ScopedCopyProgress();
    ScopedCopyProgress(const ScopedCopyProgress&) = delete;
    ScopedCopyProgress& operator=(const ScopedCopyProgress&) = delete;

private:
    Sink sink_;
    ScopedCopyProgress* outer_;
};

// Sets the length of an existing file (extending with zeros or cutting): S_OK or E_FAIL.
HRESULT SetFileLength(std::u16string_view path, uint64_t length);
// Creates a folder or a file as the options say. An existing path gives TWK_E_EXISTS and is left
// alone unless allowExisting is set; then an existing file keeps its content up to the new size.
HRESULT CreateItem(std::u16string_view path, const CreateOptions& options);
// Creates the item under a new unique "Twk" name in the program's temporary folder (the system's
// while no core is attached); its path on success.
HRESULT CreateTempItem(const CreateOptions& options, std::u16string& path);
bool IsExistingFolder(std::u16string_view path);

}  // namespace twk::file_util
