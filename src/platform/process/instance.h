#pragma once
// One running copy of the program per user: an exclusive lock on a file in the user's runtime
// folder, and a local socket beside it on which the first copy receives what later copies hand
// over (a path to open). Both ends check that the peer runs as the same user; a message carries
// only text that the receiver treats as an address, never as a command.

#include <sys/types.h>

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace platform::process {

// A lock or endpoint name of this user: base + the user id (names in the runtime folder are per user).
std::string InstanceNameFor(std::string_view base);
// "Tarnwick2_Oijngeoi" + the user id: the lock file and the socket are named after it.
std::string InstanceName();
// $XDG_RUNTIME_DIR/tarnwick2 (made with mode 0700), else the data folder, else (when the data
// folder is open to others) its sub-folder "run"; empty when none can be made, and then
// unwritable (when given) names the folder that could not be made or used. A folder that is not
// ours or open to others is never used.
std::string InstanceFolder(std::string* unwritable = nullptr);

// Where the socket of folder/name lies: there when the path fits a socket address (107 bytes),
// else in the user's private folder /tmp/tarnwick2-UID (mode 0700) under a name made from the
// path, so a deep home folder still gets a socket. Empty when that folder is not the user's own.
std::string InstanceSocketPath(const std::string& folder, const std::string& name);

// Decides whether a peer with this user id may talk to us. Tests replace it to see a refusal.
using PeerCheck = std::function<bool(uid_t peerUid)>;
void SetPeerCheck(PeerCheck check);  // an empty check restores "same user only"
bool PeerAllowed(int socketFd, pid_t* peerPid = nullptr);

// The exclusive lock: flock on folder/name.lock, tried `tries` times `interval` apart.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool Acquire(const std::string& folder, const std::string& name, int tries = 2,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
    // A shared lock, as every copy of a program takes to say that it runs (never refused by other
    // shared holders); false when the file cannot be made or someone holds it exclusively.
    bool AcquireShared(const std::string& folder, const std::string& name);
    bool Held() const { return fd_ >= 0; }
    // Why the last Acquire failed: 0 when another holder has the lock, else the errno of making
    // the lock file (the folder cannot be written).
    int Error() const { return error_; }
    void Release();

private:
    int fd_ = -1;
    int error_ = 0;
};

// Whether any process holds a lock (shared or exclusive) on folder/name.lock. A holder that ended
// holds nothing, whatever way it ended.
bool LockHeld(const std::string& folder, const std::string& name);

// A request to close the main window, handed to the first copy by another program of the user (the
// updater before an installation); the text is what the window's title must contain.
inline constexpr uint32_t kInstanceCloseRequest = 16;
// Answers to it: the window is being closed; no window with that title.
inline constexpr uint8_t kAnswerClosing = 1;
inline constexpr uint8_t kAnswerNoWindow = 2;

// The first copy's end. One message per connection: 4-byte little-endian message number, 4-byte
// little-endian byte count (at most kMaxMessageBytes), then UTF-16LE text; the server answers the
// byte 1 when it has taken the message.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kMaxMessageBytes = 65536;
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on InstanceSocketPath(folder, name); a stale socket of a copy that ended is replaced
    // (call it while holding the InstanceLock, so no live copy owns it).
    bool Listen(const std::string& folder, const std::string& name);
    std::string SocketPath() const;
    // Decides the answer byte of a message (non-zero), on the receiving thread before
    // MessageReceived; without one every message is answered 1.
    using Answerer = std::function<uint8_t(uint32_t message, const std::u16string& text)>;
    void SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }

Q_SIGNALS:
    void MessageReceived(uint32_t message, const std::u16string& text);

private:
    class Connection;
    void Close();
    void OnNewConnection();
    // Takes the message once it is whole: answers, closes and raises MessageReceived. False while
    // more bytes are awaited.
    bool TakeMessage(Connection& connection);

    int listenFd_ = -1;
    std::string path_;
    QSocketNotifier* notifier_ = nullptr;
    Answerer answerer_;
};

// The later copy's end: connects, checks the server's user, sends one message and waits for the
// answer. False when nobody listens, the peer is refused or the message was not taken.
bool SendToInstance(const std::string& socketPath, uint32_t message, const std::u16string& text,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000), pid_t* serverPid = nullptr);

// The same, giving the answer byte; nothing when the message was not taken.
std::optional<uint8_t> AskInstance(const std::string& socketPath, uint32_t message, const std::u16string& text,
                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

// Connects without sending anything: true when a server of an allowed user listens there.
bool ProbeInstance(const std::string& socketPath, pid_t* serverPid,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

}  // namespace platform::process
