#include "platform/process/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"

namespace platform::process {

namespace {

std::mutex g_checkMutex;
PeerCheck g_check;

// A folder of ours that nobody else may enter.
bool PrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

void PutU32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const QByteArray& in, int pos)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    return v;
}

constexpr int kConnectionTimeoutMs = 5000;

}  // namespace

std::string InstanceNameFor(std::string_view base) { return std::string(base) + std::to_string(::getuid()); }

std::string InstanceName() { return InstanceNameFor("Tarnwick2_Oijngeoi"); }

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
    if (path.size() < sizeof(sockaddr_un::sun_path)) return path;
    const std::string shortFolder = "/tmp/tarnwick2-" + std::to_string(::getuid());
    if (!PrivateFolder(shortFolder)) return {};
    // FNV-1a of the long path: the same folder always meets the same socket, others their own.
    uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char c : path) hash = (hash ^ c) * 1099511628211ULL;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return shortFolder + "/" + name.substr(0, 40) + "-" + hex;
}

void SetPeerCheck(PeerCheck check)
{
    std::lock_guard<std::mutex> lock(g_checkMutex);
    g_check = std::move(check);
}

bool PeerAllowed(int socketFd, pid_t* peerPid)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    if (socketFd < 0 || ::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    if (peerPid) *peerPid = cred.pid;
    std::lock_guard<std::mutex> lock(g_checkMutex);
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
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
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // drops the probe's own lock
    return held;
}

void InstanceLock::Release()
{
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    fd_ = -1;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return false;
    const std::string socket = InstanceSocketPath(folder, name);
    if (socket.empty()) return false;
    const QString path = QFile::decodeName(QByteArray::fromStdString(socket));
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

std::string InstanceServer::SocketPath() const { return QFile::encodeName(server_->fullServerName()).toStdString(); }

void InstanceServer::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerAllowed(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void InstanceServer::OnReadyRead(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < 8) return;
    const QByteArray header = socket->peek(8);
    const uint32_t message = GetU32(header, 0);
    const uint32_t bytes = GetU32(header, 4);
    if (bytes > kMaxMessageBytes || bytes % 2 != 0) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 8 + static_cast<qint64>(bytes)) return;
    socket->read(8);
    const QByteArray body = socket->read(bytes);
    const std::u16string text = Utf16LeToText(body.constData(), static_cast<size_t>(body.size()));
    uint8_t answer = answerer_ ? answerer_(message, text) : 1;
    if (answer == 0) answer = 1;
    const char byte = static_cast<char>(answer);
    socket->write(&byte, 1);  // the sender waits for this before it quits
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT MessageReceived(message, text);
}

static std::optional<uint8_t> AskPeer(const std::string& socketPath, uint32_t message, const std::u16string& text,
                                      std::chrono::milliseconds timeout, pid_t* serverPid)
{
    if (text.size() * 2 > InstanceServer::kMaxMessageBytes) return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(QFile::decodeName(QByteArray::fromStdString(socketPath)));
    if (!socket.waitForConnected(static_cast<int>(timeout.count()))) return std::nullopt;
    if (!PeerAllowed(static_cast<int>(socket.socketDescriptor()), serverPid)) {
        socket.abort();
        return std::nullopt;
    }
    QByteArray out;
    PutU32(out, message);
    PutU32(out, static_cast<uint32_t>(text.size() * 2));
    AppendUtf16Le(out, text);
    socket.write(out);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(static_cast<int>(timeout.count()))) return std::nullopt;
    // The receiver answers one byte once it has taken the message; a refusal just closes.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(static_cast<int>(timeout.count()))) return std::nullopt;
    char answer = 0;
    if (socket.read(&answer, 1) != 1 || answer == 0) return std::nullopt;
    return static_cast<uint8_t>(answer);
}

std::optional<uint8_t> AskInstance(const std::string& socketPath, uint32_t message, const std::u16string& text,
                                   std::chrono::milliseconds timeout)
{
    return AskPeer(socketPath, message, text, timeout, nullptr);
}

bool SendToInstance(const std::string& socketPath, uint32_t message, const std::u16string& text,
                    std::chrono::milliseconds timeout, pid_t* serverPid)
{
    return AskPeer(socketPath, message, text, timeout, serverPid) == uint8_t(1);
}

bool ProbeInstance(const std::string& socketPath, pid_t* serverPid, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(QFile::decodeName(QByteArray::fromStdString(socketPath)));
    if (!socket.waitForConnected(static_cast<int>(timeout.count()))) return false;
    const bool allowed = PeerAllowed(static_cast<int>(socket.socketDescriptor()), serverPid);
    socket.abort();
    return allowed;
}

}  // namespace platform::process
