#pragma once
// The main frame's command bars as the views and viewers see them: one bar at a time, events raised
// by hand, what the bars hold set by the test.

#include "ui/view/TwkXCmdBarHost.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace twk_test {

class FakeCmdBars : public twk::TwkXCmdBarHost {
public:
    void ShowQSearchCmdBar() override { Close(), bar.kind = twk::TwkSearchBarValues::kQuick; }
    void ShowISearchCmdBar() override { Close(), bar.kind = twk::TwkSearchBarValues::kIncremental; }
    void ShowInputCmdBar() override { Close(), bar.kind = twk::TwkSearchBarValues::kNone, input.shown = true; }
    void ShowSlideCmdBar() override { Close(), bar.kind = twk::TwkSearchBarValues::kNone, slide.shown = true; }
    void SetSlideBar(const twk::TwkSlideBarSetup& setup) override
    {
        if (!slide.shown) return;
        slideSetup = setup;
        slide.position = setup.position;
    }
    twk::TwkSlideBarValues CurrentSlideBar() const override { return slide; }
    void ConnectCmdBarEvent(const void* owner, std::function<void(uint32_t)> r) override { receivers.emplace_back(owner, r); }
    void DisconnectCmdBarEvent(const void* owner) override
    {
        std::erase_if(receivers, [owner](const auto& p) { return p.first == owner; });
    }
    twk::TwkSearchBarValues CurrentSearchBar() const override { return bar; }
    void SetSearchBarStatus(const std::u16string& text) override { status = text; }
    void SetInputBarLabel(const std::u16string& text) override
    {
        if (input.shown) label = text;
    }
    void SetInputBarTag(uint32_t tag) override
    {
        if (input.shown) input.tag = tag;
    }
    twk::TwkInputBarValues CurrentInputBar() const override { return input; }
    void Raise(uint32_t code)
    {
        auto copy = receivers;
        for (auto& [owner, r] : copy) r(code);
    }
    void Close()
    {
        Raise(twk::kCmdBarClosed);
        receivers.clear();
        // The search bar's record stays, so a test may fill it before the command shows the bar.
        input = {};
        label.clear();
        slide = {};
        slideSetup = {};
    }

    twk::TwkSearchBarValues bar;
    twk::TwkInputBarValues input;
    twk::TwkSlideBarValues slide;
    twk::TwkSlideBarSetup slideSetup;
    std::u16string label;
    std::u16string status = u"(untouched)";
    std::vector<std::pair<const void*, std::function<void(uint32_t)>>> receivers;
};

}  // namespace twk_test
