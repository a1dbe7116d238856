#pragma once
// Overwriting files before deleting them. Every function returns true on success and false at the
// first failure, leaving the file as far as it got; nothing is reported beyond that.
//
// Safety rules of this layer: a file is opened without following a symbolic link and must be a
// regular file with the owner's write bit (else errno EACCES) and a single name (else EMLINK), so a
// wipe never overwrites a link's target or the same data under another name. A symbolic link given to a whole wipe is renamed
// and removed as itself. The final rename never replaces an existing file. Each random pass has its
// own generator, so other threads drawing random numbers cannot disturb its verification.
//
// Each pass is flushed to the disk once, after its last block and before the next pass starts.
// On copy-on-write file systems and SSDs an overwrite in place need not reach the old blocks: the
// passes promise "overwritten", not "unrecoverable".
//
// A cancel test, when given, is asked before each block: true stops at once with errno ECANCELED,
// the file left as far as it got (partly overwritten, under its own name).

#include <cstdint>
#include <functional>
#include <string>

namespace libqz {

inline constexpr size_t kWipeBlockSize = 4096;

using qzWipeCancel = std::function<bool()>;

// The pseudo-random sequence of the passes: state x 214013 + 2531011, bits 16..30 of the state.
class qzWipeRandom {
public:
    explicit qzWipeRandom(uint32_t seed) : state_(seed) {}
    int Next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }
    uint8_t NextByte() { return static_cast<uint8_t>(Next() % 255); }

private:
    uint32_t state_;
};

// Rewrites every byte of the file with fill, block by block, then syncs it; the size stays.
bool qzOverwriteFile(const std::u16string& path, uint8_t fill, const qzWipeCancel& cancelled = {});
// The same with random bytes (0..254) from a generator seeded with the current time; the seed is
// stored in seedOut when given.
bool qzOverwriteFileRandom(uint32_t* seedOut, const std::u16string& path, const qzWipeCancel& cancelled = {});
// True when the file holds exactly what the random pass with this seed wrote.
bool qzVerifyRandomFile(const std::u16string& path, uint32_t seed, const qzWipeCancel& cancelled = {});
// 0x00, 0xFF, then random (verified).
bool qzWipe3Sequence(const std::u16string& path, const qzWipeCancel& cancelled = {});
bool qzWipeFile3Pass(const std::u16string& path, const qzWipeCancel& cancelled = {});
// 0xF6, then the three-pass sequence twice.
bool qzWipeFile7Pass(const std::u16string& path, const qzWipeCancel& cancelled = {});
// Moves the file (or link) to a temporary name "___XXXX.tmp" in its own folder, announces the
// rename, deletes it and announces the deletion. Fails without touching anything when a file of
// that name exists. If the delete fails the file stays under the temporary name.
bool qzRenameAndDeleteFile(const std::u16string& path);

// Test seam: called after the move and before the delete with the temporary path. Pass {} to remove.
void qzSetWipeBeforeDeleteHook(std::function<void(const std::string& tempPath)> hook);

}  // namespace libqz
