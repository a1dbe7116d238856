#pragma once
// A small real program for launch tests: a script that writes its working directory and every
// argument it got, each ended by a NUL byte, to a file beside it (written under a temporary name,
// then renamed, so a reader never sees half of it). The script itself reads its arguments only
// as "$@", so whatever arrives is what the launcher passed.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace twk_test {

class ArgvRecorder {
public:
    explicit ArgvRecorder(const std::filesystem::path& folder, const std::string& name = "record-argv")
        : script_(folder / name), out_(folder / (name + ".out"))
    {
        std::ofstream(script_) << "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > '" << out_.string() << ".part' && mv '"
                               << out_.string() << ".part' '" << out_.string() << "'\n";
        ::chmod(script_.c_str(), 0755);
    }
    const std::filesystem::path& Script() const { return script_; }
    const std::filesystem::path& Output() const { return out_; }

    // The working directory, then the arguments, once the program ran; nothing after the time-out.
    std::optional<std::vector<std::string>> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        if (!PumpUntil([&] { return std::filesystem::exists(out_); }, timeout)) return std::nullopt;
        const std::string bytes = ReadFile(out_);
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\0') {
                parts.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        return parts;
    }
    // Forgets the last run.
    void Reset() const { std::filesystem::remove(out_); }
    bool Ran() const { return std::filesystem::exists(out_); }

private:
    std::filesystem::path script_;
    std::filesystem::path out_;
};

}  // namespace twk_test
