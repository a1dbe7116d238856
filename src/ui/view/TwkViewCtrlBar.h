#pragma once
// The control bar, third of the three bars above a tab's item view: buttons for the view kind
// (with its lock), the sort property and the sort direction, the counters of the tab's view server
// as tags ("item : n", "total : n", ...) and a marquee at the right end while the server works.
//
// Threads: OnViewEventEvent runs on whatever thread raised the event (the server's filter and sort
// threads too). There it only sets the pending flag and posts cMsgNotify to the bar's own message
// window, which drops posts once the bar is gone; counters and widgets are touched on the UI thread
// only. The receiver is disconnected under the global event lock, which every raise holds, so no
// raise is still inside the bar when it is destroyed. The first 607/608 starts a one-second timer
// and every other until it fires is absorbed, so a folder adding thousands of items refreshes the
// counters once a second.

#include "libqz/qzSignal.h"
#include "ui/view/TwkViewBar.h"

#include <QFont>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QProgressBar;

namespace twk {

class TwkIconButton;
class TwkViewServer;
class TwkXBarHost;
namespace util {
class TwkXLabelTheme;
}

class TwkViewCtrlBar : public TwkViewBar {
    Q_OBJECT

public:
    static constexpr int kCmdViewKind = 423;
    static constexpr int kCmdSortProperty = 424;
    static constexpr int kCmdSortDirection = 425;
    static constexpr int kProgressId = 2;
    static constexpr int kRefreshTimer = 1;
    static constexpr int kRefreshMs = 1000;
    static constexpr int kMenuLock = 1;
    static constexpr int kMenuFirstFactory = 2;
    // cMsgNotify codes: pending changed, refresh the counters, an item was added or removed.
    static constexpr WPARAM kNotifyPending = 0;
    static constexpr WPARAM kNotifyRefresh = 1;
    static constexpr WPARAM kNotifyItems = 2;

    explicit TwkViewCtrlBar(QWidget* parent = nullptr);
    ~TwkViewCtrlBar() override;

    void SetHost(TwkXBarHost* host) { host_ = host; }
    void SetTheme(const util::TwkXLabelTheme* theme) { theme_ = theme; }

    // Connects to the view server, makes the font, the buttons and the hidden marquee.
    void OnInitialUpdate() override;

    // Any thread.
    void OnViewEventEvent(uint32_t code, void* payload);
    // The refresh timer's tick: the counters are refreshed (through cMsgNotify).
    void OnTimer(uintptr_t id) override;
    // The item views report their selected count here.
    void SetSelectCount(uint32_t count);

    bool IsViewKindLocked() const { return locked_; }
    bool IsPending() const { return pending_.load(); }
    bool IsTimerRunning() const { return timerRunning_; }
    // How often the refresh timer was started.
    uint32_t TimerStarts() const { return timerStarts_; }
    uint32_t ShownCount() const { return shown_; }
    uint32_t TotalCount() const { return total_; }
    uint32_t FilterCount() const { return waitFilter_; }
    uint32_t SortCount() const { return waitSort_; }
    uint32_t SelectCount() const { return selected_; }
    // How often the counters were read from the server.
    uint32_t RefreshCount() const { return refreshes_; }
    // The tag texts in drawing order, as they would be drawn now.
    std::vector<std::u16string> TagTexts() const;
    TwkIconButton* Button(int command) const;
    QProgressBar* Progress() const { return progress_; }
    const QFont& BarFont() const { return font_; }
    int CountersStart() const { return countersStart_; }

protected:
    // cMsgNotify here, the broadcasts in the bars' shared map.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The marquee stays at the right end.
    void OnSize(UINT type, int cx, int cy) override;
    void OnTwkMsgUpdateFonts() override;
    // The buttons' commands 423-425.
    bool OnCommand(int command) override;
    void OnDraw(QPainter& dc) override;

private:
    struct Tag {
        std::u16string text;
        const char16_t* theme;
    };
    std::vector<Tag> Tags() const;
    void OnNotify(WPARAM code);
    void RefreshCounters();
    void ClearCounters();
    void UpdateDirectionImage();
    void CreateFont();
    void ShowViewKindMenu();
    void ShowSortPropertyMenu();
    bool PostNotify(WPARAM code);  // false when the bar has no window yet
    bool OnUiThread() const;

    TwkXBarHost* host_ = nullptr;
    TwkViewServer* server_ = nullptr;
    libqz::qzSignal::Handle connection_ = nullptr;
    const util::TwkXLabelTheme* theme_ = nullptr;
    std::unique_ptr<util::TwkXLabelTheme> ownTheme_;
    // The liveness token that worker threads post to.
    std::atomic<platform::WindowHandle> msgHandle_{0};

    TwkIconButton* viewKind_ = nullptr;
    TwkIconButton* sortProperty_ = nullptr;
    TwkIconButton* sortDirection_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QFont font_;
    int countersStart_ = 0;
    bool created_ = false;
    std::atomic<bool> pending_{false};
    bool locked_ = false;
    bool timerRunning_ = false;
    bool itemsNotifyQueued_ = false;  // a start of the refresh timer is posted; the bar's thread only
    uint32_t timerStarts_ = 0;

    uint32_t shown_ = 0, total_ = 0, waitFilter_ = 0, waitSort_ = 0, selected_ = 0;
    uint32_t refreshes_ = 0;
};

}  // namespace twk
