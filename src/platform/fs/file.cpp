/*
 * Wraps one descriptor per object and turns each failing system call into a false, -1 or 0 result,
 * with errno kept in `error_`. The named opens build flags and pass through one of two private
 * openers, which first close whatever the object held. Transfers then loop until the whole count
 * is done. A success leaves `error_` as it was, so it means something only right after a failure.
 * The free functions at the end use paths and keep no descriptor after they return.
 */
#include "platform/fs/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

// Leaves -1 in the source, so its destructor closes nothing and one object owns the descriptor.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.Error()) {}

File& File::operator=(File&& other) noexcept
{
    // Without this test, self-assignment would close the very descriptor it should keep.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.Error();
    }
    return *this;
}

// Must run directly after the failing call, before anything else can change errno. The constant
// false lets callers write `call == 0 || Fail()`.
bool File::Fail()
{
    error_ = errno;
    return false;
}

bool File::Close()
{
    if (fd_ < 0) return true;
    // Never retried: the descriptor is released even when close reports a failure.
    const bool closed = ::close(fd_) == 0 || Fail();
    fd_ = -1;
    return closed;
}

bool File::Open(const std::string& path, int flags, unsigned mode)
{
    Close();
    // O_CLOEXEC is set in the open itself, so no other thread can fork and exec in between and
    // pass the descriptor on. The mode matters only with O_CREAT.
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    return fd_ >= 0 || Fail();
}

bool File::CreateAlways(const std::string& path) { return Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); }

// O_EXCL also refuses a symbolic link as the last component, even one whose target is missing.
bool File::CreateNew(const std::string& path, unsigned mode) { return Open(path, O_WRONLY | O_CREAT | O_EXCL, mode); }

bool File::OpenRead(const std::string& path) { return Open(path, O_RDONLY); }

bool File::OpenRegularNoFollow(const std::string& path, bool write)
{
    return OpenRegular(path, (write ? O_WRONLY : O_RDONLY) | O_NOFOLLOW);
}

// Nothing is truncated: writing starts at offset 0 over the existing bytes. Without O_NONBLOCK,
// opening a FIFO here waits for a reader.
bool File::OpenWriteNoFollow(const std::string& path) { return Open(path, O_WRONLY | O_NOFOLLOW); }

// The caller must close the result; a later Close or the destructor finds -1 and does nothing.
int File::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool File::OpenRegularRead(const std::string& path)
{
    return OpenRegular(path, O_RDONLY);
}

bool File::OpenRegular(const std::string& path, int flags)
{
    Close();
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail();
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // Chosen before the close, which may overwrite errno. EINVAL marks an entry that opened
        // but is not a regular file.
        error_ = statted ? EINVAL : errno;
        ::close(fd);
        return false;
    }
    // O_NONBLOCK only kept the open from waiting on a FIFO; plain files do blocking I/O.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    return true;
}

int64_t File::Read(void* buffer, size_t count)
{
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    // Asking for 10 bytes with 4 left reads 4, then 0, and returns 4. An error after a partial
    // read returns -1 although the file position has already moved.
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(), -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t File::Write(const void* buffer, size_t count)
{
    const auto* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(), -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t File::ReadAt(void* buffer, size_t count, int64_t offset)
{
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // The position is recomputed from `done`: if 60 of 100 bytes at offset 4096 arrive, the
        // next call asks for 40 at 4156.
        const ssize_t n = ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(), -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t File::WriteAt(const void* buffer, size_t count, int64_t offset)
{
    const auto* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd_, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(), -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t File::Seek(int64_t distance, int origin)
{
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) {
        error_ = EINVAL;
        return -1;
    }
    // `origin` was checked above because it indexes the table. Seek(-10, 2) on a 100-byte file
    // returns 90.
    const off_t pos = ::lseek(fd_, static_cast<off_t>(distance), kWhence[origin]);
    return pos >= 0 ? static_cast<int64_t>(pos) : (Fail(), -1);
}

int64_t File::Tell() { return Seek(0, 1); }

int64_t File::Size()
{
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : (Fail(), -1);
}

bool File::SetLength(uint64_t length)
{
    // The file position stays put, so a write after a cut below it leaves a gap that reads as
    // zeros.
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 || Fail();
}

uint64_t File::LinkCount()
{
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_nlink) : (Fail(), 0);
}

uint32_t File::Mode()
{
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<uint32_t>(st.st_mode) : (Fail(), 0u);
}

// Flushes the data and the metadata needed to read it back, such as a new size, but not
// necessarily the timestamps.
bool File::DataSync() { return ::fdatasync(fd_) == 0 || Fail(); }

void File::ReadSequentially()
{
    if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void ReadSoon(const std::string& path, uint64_t bytes)
{
    // The pages go to the system's cache, not to this descriptor, so closing it right after the
    // hint is fine. Sizes above INT64_MAX are clamped because off_t is signed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, static_cast<off_t>(std::min<uint64_t>(bytes, INT64_MAX)), POSIX_FADV_WILLNEED);
    ::close(fd);
}

bool CreateEmptyFile(const std::string& path)
{
    File f;
    return f.CreateAlways(path);
}

bool SyncFileSystemOf(const std::string& folder)
{
    // syncfs accepts any descriptor on the file system; O_DIRECTORY makes a path that is not a
    // folder fail here.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
    return synced;
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    // The kernel checks and renames in one step, so no other process can create the target in
    // between.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool AddHardLink(const std::string& existing, const std::string& newName)
{
    // With flags 0, a symbolic link at `existing` gets the new name itself, not its target.
    return ::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, newName.c_str(), 0) == 0;
}

}  // namespace platform
