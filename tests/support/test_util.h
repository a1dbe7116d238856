#pragma once
// Small helpers shared by the test programs.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace twk_test {

// Processes Qt events until pred() holds or the time-out passes; returns pred().
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A fresh private folder per test, removed with everything in it afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::filesystem::path& dir() const { return dir_; }
    // Writes bytes to dir()/name and returns the full path.
    std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path dir_;
};

// Sets environment variables for one scope and restores the previous values (or their absence).
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();
    void Set(const char* name, const std::string& value);
    void Unset(const char* name);

private:
    void Remember(const char* name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs f on a thread of its own, waits for it and returns its result (what "another thread" sees of
// a lock or an object the test holds).
template <class F>
auto OnOtherThread(F f)
{
    decltype(f()) result{};
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

// Reads a whole file as bytes (empty when missing).
std::string ReadFile(const std::filesystem::path& path);

}  // namespace twk_test
