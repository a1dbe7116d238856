#pragma once
// Small helpers shared by the test programs.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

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

// Reads a whole file as bytes (empty when missing).
std::string ReadFile(const std::filesystem::path& path);

}  // namespace twk_test
