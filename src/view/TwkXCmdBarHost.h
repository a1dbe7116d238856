#pragma once
// What views and viewers use of the main frame's command bars (the quick-search and incremental-
// search bars): showing one, receiving its events, reading what it holds and setting its status
// text. The main frame implements it; tests give a stand-in.

#include "view/TwkSearchState.h"

#include <cstdint>
#include <functional>
#include <string>

namespace twk {

// Events of the command-bar signal.
inline constexpr uint32_t kCmdBarClosed = 32771;
inline constexpr uint32_t kCmdBarQuickSearch = 32773;
inline constexpr uint32_t kCmdBarIncrementalChanged = 32777;
inline constexpr uint32_t kCmdBarFindNext = 32778;

class TwkXCmdBarHost {
public:
    virtual ~TwkXCmdBarHost() = default;
    // Each hides the current bar first (its receivers get kCmdBarClosed and are dropped).
    virtual void ShowQSearchCmdBar() = 0;
    virtual void ShowISearchCmdBar() = 0;
    // Connects a receiver of the bar's events until the bar closes or the owner disconnects.
    virtual void ConnectCmdBarEvent(const void* owner, std::function<void(uint32_t code)> receiver) = 0;
    virtual void DisconnectCmdBarEvent(const void* owner) = 0;
    // The shown search bar's options and text (kind kNone when no search bar is shown).
    virtual TwkSearchBarValues CurrentSearchBar() const = 0;
    // The shown search bar's status text (control 1086 of the quick bar, 1085 of the incremental).
    virtual void SetSearchBarStatus(const std::u16string& text) = 0;
};

}  // namespace twk
