/*
 * Lets a starting copy of the program find one already running for the same user and hand it a
 * message over a Unix domain socket. InstanceLock decides who is first through a lock file, and
 * its holder calls InstanceServer::Listen, which needs the lock because it removes whatever socket
 * is at the path. The sending side connects, checks the peer's user, sends an 8-byte header with
 * the UTF-16 text, and waits for a one-byte answer. On the server each accepted Connection gathers
 * bytes until TakeMessage can settle them. Both ends judge the other through PeerAllowed.
 */
#include "platform/process/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"

namespace platform::process {

namespace {

// Guards g_check, which one thread may replace while another is checking a peer.
std::mutex g_checkMutex;
PeerCheck g_check;

// A folder of ours that nobody else may enter.
bool PrivateFolder(const std::string& path)
{
    // An existing folder is fine at this point; the test below decides whether it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow a link, so a link put in the folder's place is refused. Any group or
    // other permission refuses too: 0755 & 077 leaves 055, while 0700 leaves 0.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

void PutU32(QByteArray& out, uint32_t v)
{
    // Lowest byte first whatever the machine's order: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller makes sure that four bytes are present from pos on.
uint32_t GetU32(const QByteArray& in, int pos)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    return v;
}

constexpr int kConnectionTimeoutMs = 5000;

}  // namespace

// The user id at the end keeps the names of two users apart even in a shared folder.
std::string InstanceNameFor(std::string_view base) { return std::string(base) + std::to_string(::getuid()); }

std::string InstanceName() { return InstanceNameFor("Tarnwick2_Oijngeoi"); }

// Tries the runtime folder, then the data folder, then "run" inside it, and returns the first that
// is private. An empty result means none was, and unwritable then names the folder to tell the
// user about.
std::string InstanceFolder(std::string* unwritable)
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string folder = std::string(runtime) + "/tarnwick2";
        if (PrivateFolder(folder)) return folder;
    }
    const std::string data = Utf16ToUtf8(DataFolder(true));
    if (data.empty()) {
        if (unwritable) *unwritable = Utf16ToUtf8(DataFolder(false));
        return {};
    }
    if (PrivateFolder(data)) return data;
    // A data folder that others may enter (made by hand, or an older copy): a private one inside.
    const std::string own = data + "/run";
    if (PrivateFolder(own)) return own;
    // A data folder that refuses the new folder is the one to name.
    if (unwritable) *unwritable = errno == EACCES || errno == EPERM || errno == EROFS ? data : own;
    return {};
}

std::string InstanceSocketPath(const std::string& folder, const std::string& name)
{
    std::string path = folder + "/" + name;
    // The strict comparison leaves room for the closing zero in sun_path; longer paths move to a
    // short folder under /tmp.
    if (path.size() < sizeof(sockaddr_un::sun_path)) return path;
    const std::string shortFolder = "/tmp/tarnwick2-" + std::to_string(::getuid());
    if (!PrivateFolder(shortFolder)) return {};
    // FNV-1a of the long path: the same folder always meets the same socket, others their own.
    uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char c : path) hash = (hash ^ c) * 1099511628211ULL;
    // Sixteen hex digits and the closing zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    // The cut to 40 characters bounds the result: 15 for the prefix, at most 10 for the user id,
    // 1, 40, 1 and 16 make 83, which fits sun_path.
    return shortFolder + "/" + name.substr(0, 40) + "-" + hex;
}

void SetPeerCheck(PeerCheck check)
{
    std::lock_guard<std::mutex> lock(g_checkMutex);
    g_check = std::move(check);
}

bool PeerAllowed(int socketFd, pid_t* peerPid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (socketFd < 0 || ::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    // Written before the verdict, so the caller learns the process id even of a peer that is
    // refused.
    if (peerPid) *peerPid = cred.pid;
    std::lock_guard<std::mutex> lock(g_checkMutex);
    // The check runs with the mutex held, so it must not call SetPeerCheck or PeerAllowed itself.
    // Without one, only the same user passes.
    return g_check ? g_check(cred.uid) : cred.uid == ::getuid();
}

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string& folder, const std::string& name, int tries,
                           std::chrono::milliseconds interval)
{
    Release();
    error_ = 0;
    if (folder.empty()) {
        error_ = ENOENT;
        return false;
    }
    const std::string path = folder + "/" + name + ".lock";
    // O_CLOEXEC matters for the lock: a started child would otherwise inherit the open file and
    // keep the lock after this process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    // Sleeps only between tries: 3 tries at 100 ms wait 200 ms at most. When all fail, error_ is
    // still 0, which tells a lock held elsewhere from a file that could not be opened.
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(interval);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
    }
    ::close(fd);
    return false;
}

bool InstanceLock::AcquireShared(const std::string& folder, const std::string& name)
{
    Release();
    if (folder.empty()) return false;
    const std::string path = folder + "/" + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Several shared holders can coexist, but none beside an exclusive one. There is a single try,
    // and error_ is not set.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool LockHeld(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return false;
    const std::string path = folder + "/" + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;  // never made: nobody holds it
    // An exclusive try fails against a shared holder as well as an exclusive one, so both count as
    // held. flock belongs to the opened file, so a lock taken by this same process through another
    // descriptor is seen too.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // drops the probe's own lock
    return held;
}

void InstanceLock::Release()
{
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    fd_ = -1;
}

// One accepted connection: the bytes it sent so far. It is dropped when its message is taken, when
// the peer closes, or after kConnectionTimeoutMs.
class InstanceServer::Connection : public QObject {
public:
    // The server is the QObject parent, so connections still open go with it, and the server
    // pointer in the lambda below cannot outlive its object.
    Connection(int fd, InstanceServer* server) : QObject(server), fd_(fd), readable_(fd, QSocketNotifier::Read)
    {
        connect(&readable_, &QSocketNotifier::activated, this, [this, server] { OnReadable(*server); });
        QTimer::singleShot(kConnectionTimeoutMs, this, [this] { Drop(); });
    }
    ~Connection() override
    {
        // Switched off before the descriptor closes, since the notifier member is destroyed only
        // after this body.
        readable_.setEnabled(false);
        ::close(fd_);
    }
    int Fd() const { return fd_; }
    const QByteArray& Bytes() const { return bytes_; }
    void Drop()
    {
        readable_.setEnabled(false);
        // Drop is reached from inside the notifier's own signal; deleting at once would destroy
        // the notifier while it is still emitting.
        deleteLater();
    }

private:
    void OnReadable(InstanceServer& server)
    {
        char buffer[4096];
        bool ended = false;
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                bytes_.append(buffer, static_cast<qsizetype>(n));
                // Limits what a peer can make the server hold to one largest message plus at most
                // one further buffer.
                if (bytes_.size() > 8 + static_cast<qsizetype>(kMaxMessageBytes)) break;  // the header decides
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Would-block only means that nothing more is here yet; a return of 0 (the peer
            // closed) or another error is the end.
            ended = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
        // TakeMessage comes first, so a peer that sent a whole message and then closed is still
        // served. When it returns true it has already dropped the connection.
        if (!server.TakeMessage(*this) && ended) Drop();
    }

    int fd_;
    QSocketNotifier readable_;
    QByteArray bytes_;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() { Close(); }

void InstanceServer::Close()
{
    // The notifier goes before the descriptor it watches, whose number the system may hand out
    // again once closed.
    delete notifier_;
    notifier_ = nullptr;
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    // path_ is set only by a Listen that succeeded, so a socket file this server did not make is
    // not removed.
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

bool InstanceServer::Listen(const std::string& folder, const std::string& name)
{
    Close();
    if (folder.empty()) return false;
    const std::string socket = InstanceSocketPath(folder, name);
    sockaddr_un address{};
    // Also guarantees that the copy below fits together with its closing zero.
    if (socket.empty() || socket.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    ::unlink(socket.c_str());  // a stale socket of a copy that ended: the caller holds the lock
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // Only this user may connect, whatever the folder allows.
    if (::chmod(socket.c_str(), 0700) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        ::unlink(socket.c_str());
        return false;
    }
    listenFd_ = fd;
    path_ = socket;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InstanceServer::OnNewConnection);
    return true;
}

std::string InstanceServer::SocketPath() const { return path_; }

void InstanceServer::OnNewConnection()
{
    // One activation can stand for several waiting peers, so the loop accepts until the
    // non-blocking socket has none left.
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting
        }
        if (!PeerAllowed(fd)) {
            ::close(fd);
            continue;
        }
        // Not leaked: the server owns it as parent, and it deletes itself through Drop.
        new Connection(fd, this);
    }
}

// False means that more bytes are needed; true means the connection is settled, whether its
// message was taken or refused.
bool InstanceServer::TakeMessage(Connection& connection)
{
    const QByteArray& in = connection.Bytes();
    if (in.size() < 8) return false;
    const uint32_t message = GetU32(in, 0);
    const uint32_t bytes = GetU32(in, 4);
    // An odd count cannot be UTF-16 text. A refusal sends no byte, so the sender sees the
    // connection close and gets no answer.
    if (bytes > kMaxMessageBytes || bytes % 2 != 0) {
        connection.Drop();
        return true;
    }
    // The length counts bytes, not characters: "ab" has a length of 4 and needs 12 bytes with the
    // header.
    if (in.size() < 8 + static_cast<qsizetype>(bytes)) return false;
    const std::u16string text = Utf16LeToText(in.constData() + 8, bytes);
    // Runs before the reply, so its time counts against the sender's timeout. Without an answerer
    // the reply is 1.
    uint8_t answer = answerer_ ? answerer_(message, text) : 1;
    // The sender treats 0 as no answer, so it must not go out.
    if (answer == 0) answer = 1;
    // The sender waits for this byte before it quits; one byte always fits the socket's buffer.
    [[maybe_unused]] const ssize_t sent = ::send(connection.Fd(), &answer, 1, MSG_NOSIGNAL);
    ::shutdown(connection.Fd(), SHUT_RDWR);
    connection.Drop();
    // Emitted after the reply, so slow receivers of the signal do not keep the sender waiting.
    Q_EMIT MessageReceived(message, text);
    return true;
}

namespace {

// The socket end that closes its descriptor.
struct ClientFd {
    int fd = -1;
    ~ClientFd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Waits until fd is ready for events, at most timeout.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Worked out anew each round, so an interrupted poll does not restart the full wait.
        // Negative rests become 0 because poll would take them as no limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        // poll also wakes for errors and hang-ups; without the wanted event among them the wait
        // has failed.
        if (r > 0) return (p.revents & events) != 0;
        if (r == 0 || errno != EINTR) return false;
    }
}

// Connects to the socket at path within timeout (a full backlog is retried); the descriptor or -1.
int ConnectTo(const std::string& path, std::chrono::milliseconds timeout)
{
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        const int err = errno;
        ::close(fd);
        // EAGAIN is a full backlog and worth another try with a new socket. A missing or dead
        // socket fails at once, so a start with no other copy running does not wait.
        if ((err != EAGAIN && err != EINTR) || std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

static std::optional<uint8_t> AskPeer(const std::string& socketPath, uint32_t message, const std::u16string& text,
                                      std::chrono::milliseconds timeout, pid_t* serverPid)
{
    // The same limit TakeMessage applies, checked here before connecting.
    if (text.size() * 2 > InstanceServer::kMaxMessageBytes) return std::nullopt;
    ClientFd socket{ConnectTo(socketPath, timeout)};
    // The peer is checked before anything is sent, so the text does not reach a process of a user
    // the check refuses.
    if (socket.fd < 0 || !PeerAllowed(socket.fd, serverPid)) return std::nullopt;
    QByteArray out;
    PutU32(out, message);
    PutU32(out, static_cast<uint32_t>(text.size() * 2));
    AppendUtf16Le(out, text);
    for (qsizetype done = 0; done < out.size();) {
        // A send may take only part of the data; done marks where the next one goes on.
        const ssize_t n = ::send(socket.fd, out.constData() + done, static_cast<size_t>(out.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The timeout bounds each wait by itself, for connecting, for buffer room and for the
            // answer, so the whole call can last longer than one timeout.
            if (!WaitFor(socket.fd, POLLOUT, timeout)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // The receiver answers one byte once it has taken the message; a refusal just closes.
    for (;;) {
        if (!WaitFor(socket.fd, POLLIN, timeout)) return std::nullopt;
        uint8_t answer = 0;
        const ssize_t n = ::recv(socket.fd, &answer, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // A read of 0 bytes is a peer that closed without answering, which is how a refusal looks.
        if (n != 1 || answer == 0) return std::nullopt;
        return answer;
    }
}

std::optional<uint8_t> AskInstance(const std::string& socketPath, uint32_t message, const std::u16string& text,
                                   std::chrono::milliseconds timeout)
{
    return AskPeer(socketPath, message, text, timeout, nullptr);
}

bool SendToInstance(const std::string& socketPath, uint32_t message, const std::u16string& text,
                    std::chrono::milliseconds timeout, pid_t* serverPid)
{
    // Only the answer 1 counts: an answer of 2 gives false although the message was taken, and so
    // does no answer.
    return AskPeer(socketPath, message, text, timeout, serverPid) == uint8_t(1);
}

bool ProbeInstance(const std::string& socketPath, pid_t* serverPid, std::chrono::milliseconds timeout)
{
    const ClientFd socket{ConnectTo(socketPath, timeout)};
    // Nothing is sent; the server sees a connection that closes empty and drops it.
    return socket.fd >= 0 && PeerAllowed(socket.fd, serverPid);
}

}  // namespace platform::process
