// A stand-in for a copy of the program in the single-instance tests. The tests copy it under the
// program's name. Usage:
//   instance_helper serve FOLDER      take the lock, listen, print "ready", print the first message
//   instance_helper send FOLDER TEXT  as a later copy: find the lock taken, hand TEXT over, quit
//   instance_helper ask FOLDER MESSAGE TEXT
//                                     as another program of the user: send message number MESSAGE
//                                     with TEXT to the running copy, print "answer N" (0: none)
//   instance_helper window TITLE close|stay
//                                     as a running copy with a main window titled TITLE, in the
//                                     user's instance folder: answer close requests; "close" quits
//                                     after a matching one, "stay" keeps running (its user declined)
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/process/instance.h"
#include "platform/text/utf.h"

using namespace platform::process;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 64;
    const std::string mode = argv[1], folder = argv[2];
    InstanceLock lock;
    if (mode == "serve") {
        if (!lock.Acquire(folder, InstanceName(), 1)) return 3;
        InstanceServer server;
        if (!server.Listen(folder, InstanceName())) return 5;
        QObject::connect(&server, &InstanceServer::MessageReceived, [&](uint32_t message, const std::u16string& text) {
            std::printf("got %u %s\n", message, platform::Utf16ToUtf8(text).c_str());
            std::fflush(stdout);
            app.exit(0);
        });
        // Generous: a loaded test machine can take seconds to start the sender.
        QTimer::singleShot(30000, [&] { app.exit(2); });
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    }
    if (mode == "ask" && argc >= 5) {
        const std::optional<uint8_t> answer =
            AskInstance(InstanceSocketPath(folder, InstanceName()), static_cast<uint32_t>(std::stoul(argv[3])),
                        platform::Utf8ToUtf16(argv[4]), std::chrono::milliseconds(10000));
        std::printf("answer %d\n", answer ? int(*answer) : 0);
        return 0;
    }
    if (mode == "window" && argc >= 4) {
        const QString title = QString::fromUtf8(argv[2]);
        const bool closes = std::string(argv[3]) == "close";
        const std::string own = InstanceFolder();
        if (!lock.Acquire(own, InstanceName(), 1)) return 3;
        InstanceServer server;
        if (!server.Listen(own, InstanceName())) return 5;
        server.SetAnswerer([&](uint32_t message, const std::u16string& text) -> uint8_t {
            if (message != kInstanceCloseRequest) return 1;
            if (text.empty() || !title.contains(QString::fromStdU16String(text))) return kAnswerNoWindow;
            if (closes) QTimer::singleShot(200, [&] { app.exit(0); });
            return kAnswerClosing;
        });
        QTimer::singleShot(60000, [&] { app.exit(2); });
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    }
    if (mode == "send" && argc >= 4) {
        if (lock.Acquire(folder, InstanceName(), 2, std::chrono::milliseconds(50))) {
            std::printf("first\n");
            return 3;
        }
        const bool sent = SendToInstance(InstanceSocketPath(folder, InstanceName()), 32803, platform::Utf8ToUtf16(argv[3]),
                                         std::chrono::milliseconds(10000));
        std::printf(sent ? "sent\n" : "failed\n");
        return sent ? 0 : 4;
    }
    return 64;
}
