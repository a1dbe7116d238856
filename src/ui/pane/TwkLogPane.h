#pragma once
// The log pane: the program's log lines meant for the user (the texts the log facade queues for the
// pane, TwkApp.h), a filter edit, "検索" and "クリア".
//
// The pane keeps the lines it received since the last clear in a history of at most kHistoryMax
// lines (the oldest give way) and shows those that contain the filter text taken at the last search
// (a case-sensitive substring; an empty filter shows every line). Invariant: the list shows exactly
// the history's lines that pass the filter, in order.
//
// Messages (each answers 0): 32792 take the queued lines; 32793 search (the filter edit's text
// becomes the filter and the list is filled again from the history); 32794 clear (list and
// history; the filter stays). Only taking the queue touches what the logging threads share, and
// that under the named lock for a swap of the queue: filtering and filling run outside it, so a
// search never holds up a thread that logs. A flood of lines arrives as one message per batch and is
// added to the list in one insertion.

#include "core/tab/TwkApp.h"
#include "platform/window/wnd.h"
#include "ui/base/TwkAnchoredDialog.h"

#include <QWidget>

#include <deque>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

namespace twk {

// The pane's controls on a child form: the filter edit 1184, the list 1185 (it grows with the form
// to the right and downwards), "検索" 1186 and "クリア" 1187, which send 32793 and 32794 to the pane.
class TwkLogPaneForm : public TwkAnchoredDialog {
public:
    static constexpr int kTemplateId = 490;
    static constexpr int kFilterId = 1184;
    static constexpr int kListId = 1185;
    static constexpr int kFindId = 1186;
    static constexpr int kClearId = 1187;

    // pane: the window the buttons send their messages to.
    TwkLogPaneForm(platform::WindowHandle pane, QWidget* parent);

    QLineEdit* FilterEdit() const;
    QListWidget* List() const;

    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    // A form inside a pane never ends: Enter and Escape leave it as it is.
    void OnOK() override {}
    void OnCancel() override {}

private:
    platform::WindowHandle pane_;
};

class TwkLogPane : public QWidget, public platform::Wnd {
    Q_OBJECT

public:
    static constexpr size_t kHistoryMax = TwkLogPaneQueue::kMaxTexts;

    // Drains the running application's queue (CoreLogPaneQueue).
    explicit TwkLogPane(QWidget* parent = nullptr);
    // Drains the queue given (none: no line ever arrives).
    TwkLogPane(TwkLogPaneQueue* queue, QWidget* parent);
    ~TwkLogPane() override;

    TwkLogPaneForm* Form() const { return form_; }
    const std::deque<std::u16string>& History() const { return history_; }
    const std::u16string& FilterText() const { return filter_; }
    // The lines the list shows, in order.
    std::vector<std::u16string> ShownLines() const;

    // The form's designed size (its controls are placed by hand, not by a layout).
    QSize sizeHint() const override;

    void OnUpdateLog();
    void OnFind();
    void OnClear();
    void UpdateFont();

protected:
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TwkLogPaneQueue* Queue() const;
    bool Passes(const std::u16string& line) const;
    // Appends taken lines to the history and the passing ones to the list; the oldest give way.
    void Add(std::deque<std::u16string>& lines);

    TwkLogPaneQueue* queue_ = nullptr;
    bool useCoreQueue_ = false;
    TwkLogPaneForm* form_ = nullptr;
    std::deque<std::u16string> history_;
    std::u16string filter_;
};

}  // namespace twk
