#pragma once
// A file descriptor owned by one object, with 64-bit positions and sizes and reads and writes that
// carry on after interruptions and partial transfers. Paths are bytes as the file system names them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class File {
public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Creates the file, or empties an existing one, for writing (mode 0644 before the umask).
    bool CreateAlways(const std::string& path);
    // Creates a file that must not exist yet (EEXIST otherwise), for writing; mode before the umask.
    bool CreateNew(const std::string& path, unsigned mode);
    bool OpenRead(const std::string& path);
    // Opens an existing file without following a symbolic link in the last component; fails for
    // anything but a regular file (a FIFO never blocks the open).
    bool OpenRegularNoFollow(const std::string& path, bool write);
    // Opens an existing entry for writing without following a symbolic link in the last component,
    // whatever its kind (the caller has checked it, or the write itself is to fail).
    bool OpenWriteNoFollow(const std::string& path);
    // Opens a regular file for reading, through symbolic links; fails for anything else (a FIFO
    // never blocks the open, a device is never read).
    bool OpenRegularRead(const std::string& path);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // errno of the last failed call.
    int Error() const { return error_.load(std::memory_order_relaxed); }
    // False (with Error()) when the system reports a failure at the close, such as a write the
    // file system could not complete; the descriptor is gone either way. True when none was open.
    bool Close();
    // Gives up the descriptor without closing it (to hand it to a stream); -1 when none was open.
    int Release();

    // Bytes transferred (short only at the end of the file for reads), or -1.
    int64_t Read(void* buffer, size_t count);
    int64_t Write(const void* buffer, size_t count);
    // Reads at a position without moving the file's own; several threads may read at once.
    int64_t ReadAt(void* buffer, size_t count, int64_t offset);
    int64_t WriteAt(const void* buffer, size_t count, int64_t offset);

    // origin 0 from the start, 1 from the current position, 2 from the end; the new position or -1.
    int64_t Seek(int64_t distance, int origin);
    int64_t Tell();
    int64_t Size();
    // Cuts the file to `length` bytes or extends it with zeros.
    bool SetLength(uint64_t length);
    // Number of names of the file, 0 on failure.
    uint64_t LinkCount();
    // st_mode of the open file, 0 on failure.
    uint32_t Mode();
    bool DataSync();
    // Tells the system the file is about to be read from start to end, so it reads further ahead.
    void ReadSequentially();

private:
    bool Fail();
    bool Open(const std::string& path, int flags, unsigned mode = 0);
    bool OpenRegular(const std::string& path, int flags);

    int fd_ = -1;
    std::atomic<int> error_ = 0;  // atomic: concurrent positional reads may each record a failure
};

// Asks the system to start reading the first `bytes` of the file at path into memory and returns
// without waiting for the reads. A link in the last component is not followed. Meant for regular
// files about to be read (the open does not wait on a FIFO, but a device should not be named here).
void ReadSoon(const std::string& path, uint64_t bytes);

// Creates path or empties an existing file; false when neither is possible.
bool CreateEmptyFile(const std::string& path);

// Writes back everything pending on the file system that holds the folder; false when the folder
// cannot be opened or the system refuses.
bool SyncFileSystemOf(const std::string& folder);

// Renames without ever replacing an existing target (renameat2 with RENAME_NOREPLACE); false with
// errno set when the target exists or the rename fails.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Gives the file at existing one more name (a hard link; the new name is never followed or
// replaced); false with errno set when it exists or the system refuses.
bool AddHardLink(const std::string& existing, const std::string& newName);

}  // namespace platform
