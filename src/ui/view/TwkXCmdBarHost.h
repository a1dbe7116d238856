#pragma once
// What views and viewers use of the main frame's command bars (the quick-search, incremental-search
// and input bars): showing one, receiving its events, reading what it holds and setting its status
// text or label. The main frame implements it; tests give a stand-in.

#include "ui/view/TwkSearchState.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace twk {

// Events of the command-bar signal.
inline constexpr uint32_t kCmdBarClosed = 32771;
inline constexpr uint32_t kCmdBarQuickSearch = 32773;
// Handled by the details view as a quick search; no bar of ours raises it today.
inline constexpr uint32_t kCmdBarQuickSearchAgain = 32775;
inline constexpr uint32_t kCmdBarIncrementalChanged = 32777;
inline constexpr uint32_t kCmdBarFindNext = 32778;
// Enter in the input bar; its payload is the bar's tag (see TwkInputBarValues::tag).
inline constexpr uint32_t kCmdBarInputDone = 32779;
// The slider bar's slider moved; CurrentSlideBar() has the new position.
inline constexpr uint32_t kCmdBarSlide = 32800;

// What the input bar holds; shown false when the current bar is not the input bar.
struct TwkInputBarValues {
    bool shown = false;
    // The question the input answers, set by the opener; the payload of kCmdBarInputDone.
    uint32_t tag = 0;
    // The text typed into the bar (stored when Enter is pressed).
    std::u16string text;
};

// What the slider bar holds; shown false when the current bar is not the slider bar.
struct TwkSlideBarValues {
    bool shown = false;
    int32_t position = 0;
};

// How an opener sets up the shown slider bar.
struct TwkSlideBarSetup {
    std::u16string label;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t position = 0;
    std::vector<int32_t> ticks;  // the ticks replace those the bar had
};

class TwkXCmdBarHost {
public:
    virtual ~TwkXCmdBarHost() = default;
    // Each hides the current bar first (its receivers get kCmdBarClosed and are dropped).
    virtual void ShowQSearchCmdBar() = 0;
    virtual void ShowISearchCmdBar() = 0;
    virtual void ShowInputCmdBar() = 0;
    // Connects a receiver of the bar's events until the bar closes or the owner disconnects.
    virtual void ConnectCmdBarEvent(const void* owner, std::function<void(uint32_t code)> receiver) = 0;
    virtual void DisconnectCmdBarEvent(const void* owner) = 0;
    // The shown search bar's options and text (kind kNone when no search bar is shown).
    virtual TwkSearchBarValues CurrentSearchBar() const = 0;
    // The shown search bar's status text (control 1086 of the quick bar, 1085 of the incremental).
    virtual void SetSearchBarStatus(const std::u16string& text) = 0;
    // The shown input bar: its label (control 1172), its tag, and what it holds. Setting either
    // does nothing while the input bar is not shown.
    virtual void SetInputBarLabel(const std::u16string& label) = 0;
    virtual void SetInputBarTag(uint32_t tag) = 0;
    virtual TwkInputBarValues CurrentInputBar() const = 0;
    // The slider bar: shown like the others; setting it up does nothing while it is not shown. A
    // host without a slider bar shows none and reports none shown.
    virtual void ShowSlideCmdBar() {}
    virtual void SetSlideBar(const TwkSlideBarSetup& setup) { (void)setup; }
    virtual TwkSlideBarValues CurrentSlideBar() const { return {}; }
};

// The main frame's bars, for the item views (there is one main frame): the frame installs itself
// when it is made and null before it goes. Null: the views open no bar.
void SetMainCmdBarHost(TwkXCmdBarHost* host);
TwkXCmdBarHost* MainCmdBarHost();

}  // namespace twk
