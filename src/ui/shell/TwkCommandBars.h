#pragma once
// The one-line command bars the main frame shows above its tab area, one at a time: the command
// line, the quick search, the incremental search, the one-line input and the size slider. A bar is made anew each time it is shown,
// so no bar keeps state from one showing to the next.
//
// A bar talks to the main frame in two ways: its buttons and its edit's changes go to the frame's
// commands (the `command` function it is given: control id and notification), which the frame hands
// back to the bar as the bar's own messages (OnBarMessage); and the bar raises events for the
// views through the frame's command-bar signal (the `raise` function it is given). Close() posts
// TwkMsgCloseCmdBar to the frame; the frame then destroys the bar.
//
// Keys of a bar's edit: Escape closes the bar (a search bar keeps the typed text in its record
// first); Enter searches (quick), does nothing (incremental) or answers the input (input: the text
// is kept, 32779 is raised with the bar's tag, then the bar closes); F3 finds the next match in
// both search bars; Enter in the command line keeps the text and posts TwkMsgExecCmdBarCommand to
// the frame, which runs it. While the edit has the focus the state key twk.cmdbar.input.focus is 1,
// so the tab routes no key strokes to its view. Escape on the slider closes its bar too.

#include "platform/base/win_types.h"
#include "platform/window/window.h"
#include "ui/view/TwkSearchState.h"

#include <QFrame>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace libqz {
class qzAutoComplete;
}

namespace twk {

class TwkCustomSliderCtrl;

class TwkCommandBar : public QFrame {
public:
    // Raises an event (code, payload value) on the main frame's command-bar signal.
    using Raise = std::function<void(uint32_t code, uintptr_t payload)>;
    // Runs a command of the frame: the control's id and its notification (0 for a click).
    using Command = std::function<void(int id, int notification)>;
    static constexpr int kCloseButtonId = 491;
    // The notification of the edit's text change.
    static constexpr int kEnChange = 0x0300;
    // The state key that is 1 while a bar's edit has the focus.
    static constexpr const char16_t* kInputFocusKey = u"twk.cmdbar.input.focus";

    TwkCommandBar(int barId, const QString& caption, platform::WindowHandle owner, Raise raise, Command command,
                  QWidget* parent);

    int BarId() const { return barId_; }
    // Takes its controls in hand once the frame shows it (the edit gets the focus and its text
    // selected), and lets them go before the frame hides it.
    virtual void InitBar();
    virtual void TermBar() {}
    // Asks the frame to close the bar (posted, so the bar never goes inside its own handler).
    bool Close();
    // The bar's own messages, forwarded by the frame; false when the bar does not take it.
    virtual bool OnBarMessage(UINT msg) { return false; }
    QLineEdit* Edit() const { return edit_; }

protected:
    // Adds the label, the edit (control ids) and the close button at the right end.
    void BuildRow(const QString& label, int labelId, int editId, int editWidth);
    // Adds a button that runs the frame's command id.
    QPushButton* AddButton(int id, const QString& text);
    void Finish();
    void SendCommand(int id, int notification = 0);
    // A key of the edit: true when consumed. Escape closes.
    virtual bool OnEditKey(int key);
    void RaiseEvent(uint32_t code, uintptr_t payload = 0) const;
    // Escape on this control (one that is not the edit) closes the bar.
    void CloseOnEscape(QWidget* control);
    platform::WindowHandle Owner() const { return owner_; }

    QHBoxLayout* row_ = nullptr;
    QLabel* label_ = nullptr;
    QLineEdit* edit_ = nullptr;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    int barId_;
    std::vector<QWidget*> escapeControls_;
    platform::WindowHandle owner_;
    Raise raise_;
    Command command_;
};

// What both search bars share: the search record, the option menu and the status text.
class TwkSearchCmdBar : public TwkCommandBar {
public:
    TwkSearchBarValues Values() const { return record_; }
    void SetStatus(const QString& text);
    QLabel* Status() const { return status_; }
    // The option menu at the cursor: each choice toggles its flag.
    void ShowOptionMenu();

protected:
    using TwkCommandBar::TwkCommandBar;
    void InitBar() override;
    void TakeText();
    // Copies the text, raises the event and gives the edit the focus again.
    void Search(uint32_t code);
    void AddStatus(int id, int width);
    bool OnEditKey(int key) override;

    TwkSearchBarValues record_;
    QLabel* status_ = nullptr;
};

class TwkQSearchCmdBar : public TwkSearchCmdBar {
public:
    static constexpr int kBarId = 469;
    static constexpr int kEditId = 1080, kSearchId = 1083, kFindNextId = 1084, kSettingsId = 1078, kStatusId = 1086;
    TwkQSearchCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent);
    bool OnBarMessage(UINT msg) override;

protected:
    bool OnEditKey(int key) override;
};

class TwkISearchCmdBar : public TwkSearchCmdBar {
public:
    static constexpr int kBarId = 468;
    static constexpr int kEditId = 1081, kSettingsId = 1076, kStatusId = 1085;
    TwkISearchCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent);
    bool OnBarMessage(UINT msg) override;

protected:
    bool OnEditKey(int key) override;
};

class TwkInputCmdBar : public TwkCommandBar {
public:
    static constexpr int kBarId = 479;
    static constexpr int kLabelId = 1172, kEditId = 1000;
    TwkInputCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent);
    void TermBar() override;

    void SetLabel(const QString& text);
    QString Label() const;
    // Which question the input answers (the payload of 32779); 0 until the opener sets it.
    void SetTag(uint32_t tag) { tag_ = tag; }
    uint32_t Tag() const { return tag_; }
    // The text the user confirmed with Enter (empty until then).
    const std::u16string& TypedText() const { return typed_; }

protected:
    bool OnEditKey(int key) override;

private:
    uint32_t tag_ = 0;
    std::u16string typed_;
};

class TwkCommandCmdBar : public TwkCommandBar {
public:
    static constexpr int kBarId = 103;
    static constexpr int kEditId = 1075;
    // commandFile: the command list beside the program ("tarnwick.command.xml"); externalCommands:
    // the external programs' command names in store order. Both only feed the completion.
    TwkCommandCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent, std::u16string commandFile,
                     std::vector<std::u16string> externalCommands);
    ~TwkCommandCmdBar() override;
    // The completion comes first: the command names of the file (root "tarnwick", each "command"
    // row's name, in file order), then the external programs' command names. A file that is missing,
    // unreadable or without that root gives no completion at all.
    void InitBar() override;

    // The text the user confirmed with Enter (empty until then).
    const std::u16string& TypedText() const { return typed_; }
    // The completion's texts in order; empty when the bar has no completion.
    QStringList Completions() const;

protected:
    bool OnEditKey(int key) override;

private:
    std::u16string commandFile_;
    std::vector<std::u16string> externalCommands_;
    std::unique_ptr<libqz::qzAutoComplete> completion_;
    bool completionTried_ = false;
    std::u16string typed_;
};

class TwkSlideCmdBar : public TwkCommandBar {
public:
    static constexpr int kBarId = 565;
    static constexpr int kSliderId = 1242;
    static constexpr int kMinimum = 0, kMaximum = 32, kStart = 16;
    TwkSlideCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent);
    // Range 0..32, position 16, a tick per step; the slider takes the focus.
    void InitBar() override;
    TwkCustomSliderCtrl* Slider() const { return slider_; }
    // The position the last TwkMsgSlide pointed to.
    int32_t Position() const { return position_; }

private:
    // Each move of the slider (dragging, keys, clicks) raises TwkMsgSlide with a pointer to the
    // position.
    void OnMoved(int position);

    TwkCustomSliderCtrl* slider_ = nullptr;
    int32_t position_ = kStart;
    bool started_ = false;
};

}  // namespace twk
