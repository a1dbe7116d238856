#pragma once
// What the bar tests share: a tab that records what the bars ask of it, and a theme of fixed,
// distinct colours so that pixels can be told apart.

#include "libqz/qzRefPtr.h"
#include "core/items/TwkXFolder.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/view/TwkXBarHost.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace twk_test {

class RecordingBarHost : public twk::TwkXBarHost {
public:
    libqz::qzRefPtr<twk::TwkXFolder> GetFolder() override { return libqz::qzShare(folder); }
    std::u16string GetAddress() override { return address; }
    twk::TwkViewServer* GetViewServer() override { return server; }
    void SetAddress(const std::u16string& a) override { addresses.push_back(a); }
    void GoBack() override { calls.push_back(u"back"); }
    void GoForward() override { calls.push_back(u"forward"); }
    void BrowseParent() override { calls.push_back(u"up"); }
    void OnEventReceive(uint32_t code, void*) override { events.push_back(code); }
    void UpdateView() override
    {
        calls.push_back(u"view");
        if (onUpdateView) onUpdateView();
    }
    void Broadcast(UINT message) override { broadcasts.push_back(message); }
    void ShowFilterWindow() override { calls.push_back(u"filters"); }
    void ErrMsg(const std::u16string& text) override { errors.push_back(text); }
    std::optional<twk::TwkFilterItem> EditFilter(QWidget*, const std::u16string& query, bool addToStore) override
    {
        edits.push_back({query, addToStore});
        return editResult;
    }

    twk::TwkXFolder* folder = nullptr;  // borrowed
    std::u16string address;
    twk::TwkViewServer* server = nullptr;
    std::function<void()> onUpdateView;
    std::optional<twk::TwkFilterItem> editResult;

    std::vector<std::u16string> addresses, calls, errors;
    std::vector<uint32_t> events;
    std::vector<UINT> broadcasts;
    std::vector<std::pair<std::u16string, bool>> edits;
};

// Every name gets the same colours, except the bar's background and the rubber band.
class FixedTheme : public twk::util::TwkXLabelTheme {
public:
    static constexpr COLORREF kBackground = 0x00203040;  // r 0x40, g 0x30, b 0x20
    static constexpr COLORREF kItemBack = 0x00F0E0D0;
    static constexpr COLORREF kItemFrame = 0x00000080;
    static constexpr COLORREF kBand = 0x0000FF00;

    twk::util::TwkLabelColors Resolve(std::u16string_view name) const override
    {
        if (name == u"window.view.filter") return {0, kBackground, kBackground};
        if (name == u"selection.view.filter") return {0, kBand, kBand};
        return {0x00000000, kItemBack, kItemFrame};
    }
    void ApplyNearest(twk::util::TwkLabelColors&, std::u16string_view) const override {}
};

// A real left click as Qt delivers it: press and release at the widget's point.
inline void Click(QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF local(point), global(widget->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(widget, &release);
}

}  // namespace twk_test
