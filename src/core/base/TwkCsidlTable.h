#pragma once
// The item-id lists of the eleven special folders the program offers, read once at start-up and
// read-only afterwards (no lock needed). A folder that does not exist here stays null.

#include <array>
#include <optional>
#include <string>

namespace twk {

class TwkCsidlTable {
public:
    // Desktop, drives, network, personal, pictures, music, video, favorites, recent, send-to,
    // recycle bin.
    static constexpr std::array<int, 11> kCsidls = {0, 17, 18, 5, 39, 13, 14, 6, 8, 9, 10};

    bool Build();
    // The borrowed list of a special folder, or null for other numbers and missing folders.
    const std::string* Get(int csidl) const;
    void Release();

private:
    std::array<std::optional<std::string>, kCsidls.size()> lists_;
};

}  // namespace twk
