#pragma once
// A private home for shell tests: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into the test's
// temporary folder, so special folders and the home trash are the test's own.

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_util.h"

namespace twk_test {

class ShellEnvTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Resolve symbolic links so paths compare with what the namespace reports.
        root_ = std::filesystem::canonical(dir());
        home_ = root_ / "home";
        std::filesystem::create_directories(home_);
        env_.Set("HOME", home_.string());
        env_.Unset("XDG_CONFIG_HOME");
        env_.Unset("XDG_DATA_HOME");
        env_.Unset("XDG_CACHE_HOME");
    }
    void WriteUserDirs(const std::string& text)
    {
        std::filesystem::create_directories(home_ / ".config");
        std::ofstream(home_ / ".config" / "user-dirs.dirs") << text;
    }
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& home() const { return home_; }
    ScopedEnv env_;

private:
    std::filesystem::path root_;
    std::filesystem::path home_;
};

}  // namespace twk_test
