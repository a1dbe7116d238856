/*
 * Supports tests with event pumping, a temporary folder, environment changes and file reading. The
 * folder and the environment are undone by TearDown and the ScopedEnv destructor, each working
 * from what was recorded before the change.
 */
#include "support/test_util.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace twk_test {

bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        // One last check after the deadline, so a condition met during the final pass still counts
        // as success.
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning.
        QThread::msleep(1);
    }
    return true;
}

void TempDirTest::SetUp()
{
    // mkdtemp overwrites the six X's in place, so it needs this writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "twk-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    // On failure dir_ stays empty, and TearDown then removes nothing.
    ASSERT_NE(made, nullptr);
    dir_ = made;
}

void TempDirTest::TearDown()
{
    std::error_code ec;
    if (!dir_.empty()) {
        // Make read-only leftovers removable before cleaning up.
        for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
            if (!e.is_symlink()) std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                                              std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }
}

std::filesystem::path TempDirTest::WriteFile(const std::string& name, const std::string& bytes) const
{
    auto path = dir_ / name;
    // Lets name contain folders, such as "a/b.txt".
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

ScopedEnv::~ScopedEnv()
{
    // Newest first, so a variable changed twice ends at its first value: unset, then "1", then "2"
    // saves (unset, "1") and restores "1", then unset.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
        else unsetenv(it->first.c_str());
    }
}

void ScopedEnv::Remember(const char* name)
{
    const char* old = getenv(name);
    // Copied into a string because the coming setenv or unsetenv may invalidate the pointer from
    // getenv.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::Set(const char* name, const std::string& value)
{
    Remember(name);
    setenv(name, value.c_str(), 1);
}

void ScopedEnv::Unset(const char* name)
{
    Remember(name);
    unsetenv(name);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace twk_test
