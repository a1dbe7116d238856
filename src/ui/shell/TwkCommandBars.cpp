/*
 * Builds the bars that take a search text, a typed line, a command or a slider position, on a base
 * that supplies the row, the key handling and the close button. A constructor adds its controls
 * from left to right and ends with Finish. Plain Escape, Return and F3 in an edit come through its
 * key hook to OnEditKey, where a bar handles its own keys and hands others to its base. Button
 * clicks leave through the command callback and results through the raise callback, while closing
 * is only requested by a message to the owner. InitBar readies a bar for use and gives its control
 * the focus.
 */
#include "ui/shell/TwkCommandBars.h"

#include "platform/window/window.h"
#include "core/base/TwkCodes.h"
#include "ui/base/TwkOwnImages.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/window/keys.h"
#include "ui/controls/TwkCustomSliderCtrl.h"
#include "ui/controls/TwkIconButton.h"
#include "ui/controls/TwkKeyHookEdit.h"
#include "libqz_ui/qzAutoComplete.h"
#include "xml/XmlReader.h"
#include "xml/XmlTag.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCompleter>
#include <QStringListModel>

#include <algorithm>

namespace twk {

namespace {

// Qt reports the keypad's Enter apart from Return, so both are listed; the hook path through
// BarKeyOf yields Return only.
bool IsBarKey(int key)
{
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F3;
}

// The bar's keys by their virtual-key codes; 0 for the keys the bar leaves to the edit.
int BarKeyOf(uint32_t vk)
{
    switch (vk) {
    case 27: return Qt::Key_Escape;
    case 13: return Qt::Key_Return;
    case 114: return Qt::Key_F3;
    default: return 0;
    }
}

}  // namespace

// ---- TwkCommandBar

TwkCommandBar::TwkCommandBar(int barId, const QString& caption, platform::WindowHandle owner, Raise raise, Command command,
                             QWidget* parent)
    : QFrame(parent), barId_(barId), owner_(owner), raise_(std::move(raise)), command_(std::move(command))
{
    setObjectName(QString::number(barId));
    setWindowTitle(caption);
    setFrameShape(QFrame::StyledPanel);
    // The height stays at the size hint; only the width follows the window.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(4, 1, 2, 1);
    row_->setSpacing(4);
}

void TwkCommandBar::BuildRow(const QString& label, int labelId, int editId, int editWidth)
{
    label_ = new QLabel(label, this);
    // An id of 0 leaves the label without an object name, as in the search bars and the command
    // line.
    if (labelId) label_->setObjectName(QString::number(labelId));
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_->setMinimumWidth(60);
    row_->addWidget(label_);
    auto* edit = new TwkKeyHookEdit(this);
    // Keys with modifiers stay the edit's (and the window's shortcuts').
    edit->SetKeyDownHook([this, edit](uint32_t vk) -> uint32_t {
        const int key = BarKeyOf(vk);
        // The answer is 1 only when the bar used the key. In the input bar, code 27 becomes
        // Escape, closes the bar and gives 1, while code 114 becomes F3, which that bar does not
        // take, and gives 0.
        return key && edit->HookModifiers() == 0 &&
               OnEditKey(key);
    });
    edit_ = edit;
    edit_->setObjectName(QString::number(editId));
    edit_->setFixedWidth(editWidth);
    // The hook covers the key presses; the filter adds the focus changes and the claim on
    // shortcuts.
    edit_->installEventFilter(this);
    row_->addWidget(edit_);
}

QPushButton* TwkCommandBar::AddButton(int id, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::number(id));
    // A click leaves the focus in the edit, so typing can go on and the input-focus state does not
    // change.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, id] { SendCommand(id); });
    row_->addWidget(button);
    return button;
}

// Must come after the other controls: the stretch pushes the close button to the right end, and a
// widget added later would land behind it.
void TwkCommandBar::Finish()
{
    row_->addStretch(1);
    auto* close = new TwkIconButton(this);
    close->setObjectName(QString::number(kCloseButtonId));
    close->SetImageIndex(50);  // the program's close picture
    close->FitSize();
    close->setFixedSize(close->size());
    // Unlike Escape, a click does not call Close; it sends the button's id, and the receiver of
    // the command decides.
    connect(close, &TwkIconButton::clicked, this, [this] { SendCommand(kCloseButtonId); });
    row_->addWidget(close);
}

void TwkCommandBar::SendCommand(int id, int notification)
{
    if (command_) command_(id, notification);
}

// Derived bars fill the edit before they call this, so the selection covers the new text and the
// first typed character replaces it.
void TwkCommandBar::InitBar()
{
    if (!edit_) return;
    edit_->selectAll();
    edit_->setFocus(Qt::OtherFocusReason);
}

// The request is posted, so the key handler that called this can finish before the owner acts on
// it. The result is true even without an owner, which makes Escape count as used.
bool TwkCommandBar::Close()
{
    if (owner_) platform::PostMessage(owner_, TwkMsgCloseCmdBar, 0, 0);
    return true;
}

void TwkCommandBar::RaiseEvent(uint32_t code, uintptr_t payload) const
{
    if (raise_) raise_(code, payload);
}

bool TwkCommandBar::OnEditKey(int key)
{
    // Close runs only for Escape; any other key stops at the comparison and is reported as unused.
    return key == Qt::Key_Escape && Close();
}

// For controls that have no key hook, such as the slider. The stored pointers are only compared
// with the watched object, never followed.
void TwkCommandBar::CloseOnEscape(QWidget* control)
{
    escapeControls_.push_back(control);
    control->installEventFilter(this);
}

bool TwkCommandBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edit_) {
        if (std::find(escapeControls_.begin(), escapeControls_.end(), watched) == escapeControls_.end()) return false;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        key->accept();
        // One stroke can arrive twice, first as ShortcutOverride and then as KeyPress. Accepting
        // the first keeps a window shortcut from taking Escape; only the second closes, so the
        // request is posted once.
        return event->type() == QEvent::KeyPress && Close();
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        // Bars with an edit share this one state value. When the focus moves from one bar's edit
        // to another's, Qt reports the loss first, so the value goes from 0 back to 1.
        util::SetStateInt(kInputFocusKey, 1);
        break;
    case QEvent::FocusOut:
        util::SetStateInt(kInputFocusKey, 0);
        break;
    case QEvent::ShortcutOverride: {
        // The bar's keys are the bar's: no window shortcut takes them first.
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsBarKey(key->key()) && key->modifiers() == Qt::NoModifier) key->accept();
        break;
    }
    default:
        break;
    }
    // The edit must still get these events itself, for example to show its caret on FocusIn.
    return false;
}

// ---- The search bars

void TwkSearchCmdBar::AddStatus(int id, int width)
{
    // A search bar's constructor has to call this, because InitBar and SetStatus use the label
    // without a null check.
    status_ = new QLabel(this);
    status_->setObjectName(QString::number(id));
    status_->setFixedWidth(width);
    row_->addWidget(status_);
}

void TwkSearchCmdBar::InitBar()
{
    status_->clear();
    // Setting the text emits textChanged when it differs from the edit's present text, so opening
    // the incremental bar can also send its change command.
    edit_->setText(QString::fromStdU16String(record_.text));
    TwkCommandBar::InitBar();
}

void TwkSearchCmdBar::SetStatus(const QString& text)
{
    status_->setText(text);
}

void TwkSearchCmdBar::TakeText()
{
    record_.text = edit_->text().toStdU16String();
}

void TwkSearchCmdBar::Search(uint32_t code)
{
    // The record is filled before the event goes out, so receivers find the current text in it.
    // The focus is set last, in case a receiver moved it.
    TakeText();
    RaiseEvent(code);
    edit_->setFocus(Qt::OtherFocusReason);
}

void TwkSearchCmdBar::ShowOptionMenu()
{
    TwkSearchState::ShowOptionMenu(record_, this);
}

// Return is left to the derived bars, which differ: the quick bar starts a search, the incremental
// one takes the key and does nothing.
bool TwkSearchCmdBar::OnEditKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        TakeText();  // the receivers may still read it before the bar goes
        return Close();
    case Qt::Key_F3:
        Search(TwkMsgFindNext);
        return true;
    default:
        return false;
    }
}

TwkQSearchCmdBar::TwkQSearchCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent)
    : TwkSearchCmdBar(kBarId, QStringLiteral("検索"), owner, std::move(raise), std::move(command), parent)
{
    record_.kind = TwkSearchBarValues::kQuick;
    BuildRow(QStringLiteral("search"), 0, kEditId, 150);
    AddButton(kSearchId, QStringLiteral("検索"));
    AddButton(kFindNextId, QStringLiteral("次を検索"));
    AddButton(kSettingsId, QStringLiteral("設定"));
    AddStatus(kStatusId, 246);
    Finish();
}

// False means that the message is none of this bar's. The find-next message ends in the same call
// as F3 in the edit.
bool TwkQSearchCmdBar::OnBarMessage(UINT msg)
{
    switch (msg) {
    case TwkMsgQSearch: Search(TwkMsgQSearch); return true;
    case TwkMsgFindNext: Search(TwkMsgFindNext); return true;
    case TwkMsgQSearchSetting: ShowOptionMenu(); return true;
    default: return false;
    }
}

bool TwkQSearchCmdBar::OnEditKey(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Search(TwkMsgQSearch);
        return true;
    }
    return TwkSearchCmdBar::OnEditKey(key);
}

TwkISearchCmdBar::TwkISearchCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent)
    : TwkSearchCmdBar(kBarId, QStringLiteral("検索"), owner, std::move(raise), std::move(command), parent)
{
    record_.kind = TwkSearchBarValues::kIncremental;
    BuildRow(QStringLiteral("isearch"), 0, kEditId, 150);
    AddButton(kSettingsId, QStringLiteral("設定"));
    AddStatus(kStatusId, 204);
    Finish();
    // Every change of the text reaches the frame, which hands it back as TwkMsgISearchChange.
    connect(edit_, &QLineEdit::textChanged, this, [this] { SendCommand(kEditId, kEnChange); });
}

bool TwkISearchCmdBar::OnBarMessage(UINT msg)
{
    switch (msg) {
    case TwkMsgISearchChange: Search(TwkMsgISearchChange); return true;
    case TwkMsgFindNext: Search(TwkMsgFindNext); return true;
    case TwkMsgISearchSetting: ShowOptionMenu(); return true;
    default: return false;
    }
}

bool TwkISearchCmdBar::OnEditKey(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;  // the text searched as it was typed
    return TwkSearchCmdBar::OnEditKey(key);
}

// ---- The input bar

TwkInputCmdBar::TwkInputCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent)
    : TwkCommandBar(kBarId, QStringLiteral("inputcmdbar"), owner, std::move(raise), std::move(command), parent)
{
    // The label starts empty; SetLabel gives it the prompt and TermBar clears it, so an old prompt
    // does not show at the next use.
    BuildRow(QString(), kLabelId, kEditId, 210);
    Finish();
}

void TwkInputCmdBar::TermBar()
{
    label_->clear();
}

void TwkInputCmdBar::SetLabel(const QString& text)
{
    label_->setText(text);
}

QString TwkInputCmdBar::Label() const
{
    return label_->text();
}

bool TwkInputCmdBar::OnEditKey(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The text is stored before the event, and the event goes out before the close request, so
        // a receiver can read the answer while the bar still stands. The tag travels along as the
        // payload. Escape closes without this event, so a cancelled input reports nothing.
        typed_ = edit_->text().toStdU16String();
        RaiseEvent(TwkMsgInputDone, tag_);
        return Close();
    }
    return TwkCommandBar::OnEditKey(key);
}

// ---- The command line

TwkCommandCmdBar::TwkCommandCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent,
                                   std::u16string commandFile, std::vector<std::u16string> externalCommands)
    : TwkCommandBar(kBarId, QStringLiteral("コマンド"), owner, std::move(raise), std::move(command), parent),
      commandFile_(std::move(commandFile)), externalCommands_(std::move(externalCommands))
{
    BuildRow(QStringLiteral("command"), 0, kEditId, 150);
    Finish();
}

TwkCommandCmdBar::~TwkCommandCmdBar() = default;

void TwkCommandCmdBar::InitBar()
{
    if (!completionTried_) {
        // Set before loading, so the file is read once per bar, at the first opening, and a failed
        // load is not tried again.
        completionTried_ = true;
        // A file that is missing, broken or without the root gives no completion.
        libtwk_xml::XmlLoader loader;
        // Owns the whole tree; the root and row pointers below are valid only as long as it lives.
        const std::unique_ptr<libtwk_xml::XmlTag> document = commandFile_.empty() ? nullptr : loader.Load(commandFile_);
        const libtwk_xml::XmlTag* root = document && loader.WellFormed() ? document->FindChild(u"tarnwick") : nullptr;
        if (root) {
            completion_ = std::make_unique<libqz::qzAutoComplete>();
            for (const std::unique_ptr<libtwk_xml::XmlTag>& row : root->children) {
                if (row->name != u"command") continue;
                // The command list names its commands in a "name" child, as the command store reads
                // it; a "name" attribute counts too.
                std::u16string name;
                for (const auto& [key, value] : row->attributes)
                    if (key == u"name") name = value;
                // The attribute wins: with the attribute "a" and a child "b" the name is "a". A
                // missing or empty attribute falls back to the child, and a row with neither is
                // skipped.
                if (name.empty()) name = row->GetChildText(u"name");
                if (!name.empty()) completion_->GetSource()->Add(name);
            }
            for (const std::u16string& command : externalCommands_)
                if (!command.empty()) completion_->GetSource()->Add(command);
            completion_->Init(edit_);
            completion_->SetOptions();
        }
    }
    TwkCommandBar::InitBar();
}

// Reads the names back from the completer's model; the list is empty before the first InitBar,
// after a failed load, or when the model is not a string list.
QStringList TwkCommandCmdBar::Completions() const
{
    if (!completion_) return {};
    const auto* model = qobject_cast<const QStringListModel*>(completion_->GetCompleter()->model());
    return model ? model->stringList() : QStringList();
}

bool TwkCommandCmdBar::OnEditKey(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Kept in a member because the owner handles the posted message later.
        typed_ = edit_->text().toStdU16String();
        if (Owner()) platform::PostMessage(Owner(), TwkMsgExecCmdBarCommand, 0, 0);
        // The key counts as unused, so the edit gets Return as well, and the bar does not ask to
        // be closed here.
        return false;
    }
    return TwkCommandBar::OnEditKey(key);
}

// ---- The slider

TwkSlideCmdBar::TwkSlideCmdBar(platform::WindowHandle owner, Raise raise, Command command, QWidget* parent)
    : TwkCommandBar(kBarId, QStringLiteral("slidecmdbar"), owner, std::move(raise), std::move(command), parent)
{
    label_ = new QLabel(this);
    label_->setMinimumWidth(60);
    row_->addWidget(label_);
    slider_ = new TwkCustomSliderCtrl(this);
    slider_->setObjectName(QString::number(kSliderId));
    slider_->setOrientation(Qt::Horizontal);
    slider_->setFixedWidth(294);
    row_->addWidget(slider_);
    // This bar does not call BuildRow and so has no key hook; Escape on the slider goes through
    // the event filter instead.
    CloseOnEscape(slider_);
    Finish();
    connect(slider_, &QSlider::valueChanged, this, &TwkSlideCmdBar::OnMoved);
}

void TwkSlideCmdBar::InitBar()
{
    slider_->SetColors();
    {
        // Without the blocker, setting the range and the value could raise a slide event before
        // the user has moved anything.
        const QSignalBlocker quiet(slider_);  // setting it up is no move
        slider_->setRange(kMinimum, kMaximum);
        slider_->setValue(kStart);
    }
    slider_->setTickInterval(1);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->update();
    // OnMoved did not run while the signals were blocked, so the stored position is set by hand.
    position_ = kStart;
    slider_->setFocus(Qt::OtherFocusReason);
}

void TwkSlideCmdBar::OnMoved(int position)
{
    position_ = std::clamp(position, kMinimum, kMaximum);
    // The payload is the address of the member, not the position itself. It stays valid after the
    // call, but the next move overwrites the value, so a receiver that needs this position later
    // must copy it.
    RaiseEvent(TwkMsgSlide, reinterpret_cast<uintptr_t>(&position_));
}

}  // namespace twk
