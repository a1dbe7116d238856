/*
 * Reads or creates a small file of secret random bytes and reports how that went. CreateKeyFile
 * writes a complete temporary file and links it to the final name; when the name is already taken
 * it goes through ReadKeyFile, so another process's file meets the same checks. Both functions
 * empty out first and fill it only on Ok.
 */
#include "platform/crypto/key_file.h"

#include "platform/crypto/aes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::crypto {

namespace {

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// write() may take fewer bytes than asked or be interrupted by a signal, so it is repeated until
// nothing is left.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

KeyFileResult ReadKeyFile(const std::string& path, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. O_NOFOLLOW makes a link
    // as the last path part fail with ELOOP.
    Fd f{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) {
        if (errno == ENOENT) return KeyFileResult::Missing;
        return errno == ELOOP ? KeyFileResult::Refused : KeyFileResult::Failed;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return KeyFileResult::Failed;
    // The checks use the open descriptor, so they hold for the very file that is read. The mask
    // 077 lets 0600 pass and refuses 0640.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 || st.st_size != off_t(size))
        return KeyFileResult::Refused;
    std::vector<uint8_t> bytes(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(f.fd, bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file got shorter after its size was checked.
        if (n <= 0) {
            Cleanse(bytes.data(), bytes.size());
            return KeyFileResult::Failed;
        }
        got += size_t(n);
    }
    out = std::move(bytes);
    return KeyFileResult::Ok;
}

KeyFileResult CreateKeyFile(const std::string& path, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    std::vector<uint8_t> bytes(size);
    if (!RandomBytes(bytes.data(), size)) return KeyFileResult::Failed;
    const std::string temp = path + ".new." + std::to_string(::getpid());
    ::unlink(temp.c_str());  // a leftover of an earlier run of this process id
    bool written = false;
    {
        // The chain ends with fsync, so the bytes are flushed before the file gets its final name.
        // The inner block closes the descriptor before that.
        Fd f{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        // The mode is set again in case the umask took bits away; it can never add any.
        written = f.fd >= 0 && ::fchmod(f.fd, 0600) == 0 && WriteAll(f.fd, bytes.data(), size) && ::fsync(f.fd) == 0;
    }
    if (!written) {
        ::unlink(temp.c_str());
        Cleanse(bytes.data(), bytes.size());
        return KeyFileResult::Failed;
    }
    // link() never replaces: whoever links first wins, the others read the winner's key.
    const int linked = ::link(temp.c_str(), path.c_str());
    // Saved at once, because the unlink below may change errno.
    const int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        // This key never got its final name, so it is wiped and the existing file decides.
        Cleanse(bytes.data(), bytes.size());
        return linkErrno == EEXIST ? ReadKeyFile(path, size, out) : KeyFileResult::Failed;
    }
    out = std::move(bytes);
    return KeyFileResult::Ok;
}

}  // namespace platform::crypto
