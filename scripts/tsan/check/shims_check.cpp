// Run by scripts/tsan.sh before the suite, linked with the wrappers beside it: it fails when the
// sanitizer would miss what the wrappers are there for. Expected: exactly one report, the race
// planted at the end, by the thread that started a process.
#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

int g_guarded = 0;
int g_planted = 0;

// Timed acquisitions order what they guard (no report): taken while the other thread holds the
// mutex, so the wait goes through pthread_mutex_clocklock.
void TimedLocks()
{
    std::timed_mutex m;
    std::unique_lock first(m);
    std::thread t([&] {
        std::unique_lock lock(m, std::chrono::seconds(30));
        if (lock.owns_lock()) ++g_guarded;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++g_guarded;
    first.unlock();
    t.join();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TimedLocks();
    // Qt starts the child in the parent's memory until its exec; the thread that started it must
    // still be seen afterwards.
    QProcess child;
    child.start(QStringLiteral("true"), {});
    if (!child.waitForFinished(30000) || child.exitCode() != 0) return 2;
    std::thread t([] { g_planted = 1; });
    g_planted = 2;  // the race the sanitizer must report
    t.join();
    return g_guarded == 2 && g_planted != 0 ? 0 : 3;  // read, so that the stores stay
}
