/*
 * Shows the folder's path as a row of clickable parts between tool buttons, and turns clicks and
 * menu choices into calls on the host. OnInitialUpdate connects to the view server and places the
 * left tool buttons before the first RebuildParts, which starts the row at partsStart_. When the
 * server reports a new folder, RebuildParts either replaces the row or, after a click on a part,
 * keeps it and moves the highlight. That choice rests on pendingIndex_ and pendingParts_, which
 * OnPartClicked stores and the next RebuildParts uses up. Buttons carry command ids that OnCommand
 * sorts by range.
 */
#include "ui/view/TwkViewAddressBar.h"

#include "libqz/qzRefPtr.h"
#include "platform/ui/control_id.h"
#include "libqz_ui/qzUiHelpers.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/settings/TwkFavoriteServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/base/TwkUtil_FontUi.h"
#include "ui/base/TwkUtil_OpenAddress.h"
#include "ui/controls/TwkIconButton.h"
#include "ui/view/TwkViewServer.h"
#include "ui/view/TwkXBarHost.h"

#include <QFontMetrics>
#include <QMenu>

namespace twk {

namespace {

constexpr char16_t kPromptFavorite[] = u"お気に入りの名前を入力してください";
constexpr char16_t kErrNoName[] = u"名前を入力してください";
constexpr char16_t kErrCannotAdd[] = u"お気に入りに追加できません";

// A text answer of a folder's information; nothing when it does not answer a text.
std::optional<std::u16string> FolderText(TwkXFolder* folder, const std::u16string& name)
{
    libqz::qzValue value;
    // A null folder is accepted, so callers may pass HostFolder's answer on unchecked.
    if (!folder || !folder->GetInfo(name, value) || value.GetKind() != libqz::qzValue::kWideString) return std::nullopt;
    return std::u16string(value.WideStringView());
}

// The current folder of the tab, or null.
libqz::qzRefPtr<TwkXFolder> HostFolder(TwkXBarHost* host) { return host ? host->GetFolder() : nullptr; }

}  // namespace

TwkViewAddressBar::TwkViewAddressBar(QWidget* parent) : TwkViewBar(parent) {}

TwkViewAddressBar::~TwkViewAddressBar()
{
    DestroyParts();
    if (server_ && connection_) {
        TwkEventLockGuard lock;
        // The connected callback captures this, so the connection has to end before the bar is
        // gone.
        server_->Disconnect(connection_);
    }
}

void TwkViewAddressBar::CreateFont()
{
    const TwkFontItem* item = CoreSys() ? CoreSys()->fonts.GetFont(u"bar.address.view") : nullptr;
    font_ = item ? util::FontItemToQFont(*item) : QFont();
}

void TwkViewAddressBar::OnInitialUpdate()
{
    CreateFont();
    server_ = host_ ? host_->GetViewServer() : nullptr;
    if (server_) connection_ = server_->Connect([this](uint32_t code, void* payload) { OnViewEvent(code, payload); });

    struct Tool {
        int command;
        int image;
        const char16_t* tip;
    };
    static constexpr Tool kTools[] = {
        {kCmdBack, 36, u"戻る"},
        {kCmdForward, 34, u"進む"},
        {kCmdUp, 35, u"上の階層に移動する"},
        {kCmdOpenAddress, 67, u"アドレスを開く"},
        {kCmdAddFavorite, 69, u"お気に入りに追加する"},
        {kCmdAction, 99, u"アクション"},
    };
    for (const Tool& tool : kTools) {
        // The bar is the Qt parent and deletes these buttons; the destructor removes the path
        // parts alone.
        auto* button = new TwkIconButton(this);
        platform::ui::SetControlId(button, tool.command);
        button->FitSize();
        button->SetImageIndex(tool.image);
        button->SetToolTipText(QString::fromStdU16String(tool.tip));
        ConnectCommand(button, tool.command);
        button->show();
        toolButtons_.push_back(button);
    }
    // Used without a null check because the loop above has just made a button for each of these
    // commands.
    TwkIconButton* back = ToolButton(kCmdBack);
    TwkIconButton* forward = ToolButton(kCmdForward);
    TwkIconButton* up = ToolButton(kCmdUp);
    // With buttons 24 wide, back sits at 2, forward at 28 and up at 54, and the path starts at 80.
    back->move(2, 2);
    forward->move(back->width() + 4, 2);
    up->move(forward->x() + forward->width() + 2, 2);
    partsStart_ = up->x() + up->width() + 2;
    // The parts are built once the tool buttons have their places, so the first row never lies
    // under the back button.
    RebuildParts();
}

TwkIconButton* TwkViewAddressBar::ToolButton(int command) const
{
    for (TwkIconButton* button : toolButtons_)
        if (button->property(platform::ui::kControlIdProperty).toInt() == command) return button;
    return nullptr;
}

void TwkViewAddressBar::OnViewEvent(uint32_t code, void*)
{
    if (code == cEventControllerSetFolder) RebuildParts();
}

void TwkViewAddressBar::DestroyParts()
{
    // The list holds the separators as well as the parts, so both go.
    for (TwkAddressPartButton* button : partButtons_) delete button;
    partButtons_.clear();
    parts_.clear();
}

bool TwkViewAddressBar::KeepRowFor(const TwkAddressParts& newParts) const
{
    // The row alternates parts and separators, so part n is button 2n and halving gives the part
    // back: button 4 is part 2.
    const size_t clicked = static_cast<size_t>(pendingIndex_ / 2);
    if (clicked >= pendingParts_.size()) return false;
    if (newParts == pendingParts_) return true;  // the same folder (fonts changed meanwhile)
    // Keeps the row when the new path is the old one cut after the clicked part. With A, B, C and
    // a click on B, clicked is 1 and a new path of A, B fits; any other path rebuilds the row.
    return newParts.size() == clicked + 1 && std::equal(newParts.begin(), newParts.end(), pendingParts_.begin());
}

void TwkViewAddressBar::RebuildParts()
{
    libqz::qzRefPtr<TwkXFolder> folder = HostFolder(host_);
    TwkAddressParts newParts;
    // False without a folder as well as for one that gives no parts; either way the row ends up
    // empty.
    const bool split = folder && folder->GetAddressParts(newParts);

    if (pendingIndex_ >= 0) {
        const int pending = pendingIndex_;
        // Has to be worked out before the pending values are cleared, as KeepRowFor reads them.
        const bool keep = split && KeepRowFor(newParts);
        // Cleared whether or not the row is kept, so one click affects one rebuild and a later
        // folder change is judged afresh.
        pendingIndex_ = -1;
        pendingParts_.clear();
        if (keep && pending < static_cast<int>(partButtons_.size())) {
            for (TwkAddressPartButton* button : partButtons_) button->SetCurrent(false);
            partButtons_[pending]->SetCurrent(true);
            // parts_ keeps the longer path, matching the buttons still shown, so the parts after
            // the current one can be clicked to go down again.
            return;
        }
    }

    DestroyParts();
    if (!split) {
        LayoutButtons();
        return;
    }
    parts_ = std::move(newParts);

    const int limit = util::GetConfigInt(u"twk.addressbar.part_width_max", kDefaultPartWidthMax);
    const QFontMetrics metrics(font_);
    int x = partsStart_;
    for (size_t i = 0; i < parts_.size(); ++i) {
        const QString text = QString::fromStdU16String(parts_[i].first);
        const QSize size = metrics.size(Qt::TextSingleLine, text);
        int width = size.width() + 8;
        const int height = size.height() + 8;
        // The limit applies to the padded width: a text of 200 becomes 208, and under a limit of
        // 150 the button is 150 wide and carries the whole text as its tooltip.
        const bool truncated = width > limit;
        if (truncated) width = limit;

        auto* button = new TwkAddressPartButton(this);
        button->setText(text);
        button->setFont(font_);
        button->setGeometry(x, 2, width, height);
        // OnCommand subtracts kCmdFirstPart again to get the index into parts_.
        const int id = kCmdFirstPart + static_cast<int>(i);
        platform::ui::SetControlId(button, id);
        ConnectCommand(button, id);
        if (truncated) button->SetToolTipText(text);
        button->show();
        partButtons_.push_back(button);
        // The last part is the folder shown: it is marked as current and gets no separator after
        // it.
        if (i + 1 == parts_.size()) {
            button->SetCurrent(true);
            break;
        }
        // Leaves room for the separator, 16 wide: a part at 80 that is 60 wide puts the separator
        // at 140 and the next part at 156.
        x += width + 16;
        auto* separator = new TwkAddressPartButton(this);
        separator->setFont(font_);
        separator->setGeometry(button->x() + button->width(), 2, 16, 16);
        platform::ui::SetControlId(separator, kSeparatorId);
        // Separators share one id and are not connected to a command; they are there to be seen.
        separator->setEnabled(false);
        separator->SetImageIndex(kSeparatorImage);
        separator->show();
        partButtons_.push_back(separator);
    }
    LayoutButtons();
}

void TwkViewAddressBar::LayoutButtons()
{
    // A resize can come before OnInitialUpdate has made the buttons, and ToolButton would then
    // answer null.
    if (toolButtons_.empty()) return;
    TwkIconButton* action = ToolButton(kCmdAction);
    TwkIconButton* favorite = ToolButton(kCmdAddFavorite);
    TwkIconButton* open = ToolButton(kCmdOpenAddress);
    // Placed from the right edge inwards, each by the one before it: in a bar 400 wide with
    // buttons of 24, action is at 374, favorite at 348 and open at 322.
    action->move(width() - action->width() - 2, 2);
    favorite->move(action->x() - favorite->width() - 2, 2);
    open->move(favorite->x() - open->width() - 2, 2);
    for (TwkAddressPartButton* button : partButtons_) {
        // Parts are centred by height and keep the x that RebuildParts gave them, so a resize does
        // not shift the row sideways.
        button->move(button->x(), height() / 2 - button->height() / 2);
        button->UpdateToolTipRect();
    }
}

void TwkViewAddressBar::OnSize(UINT, int, int)
{
    LayoutButtons();
}

void TwkViewAddressBar::OnTwkMsgUpdateFonts()
{
    // The new font comes first, because RebuildParts measures the texts with it.
    CreateFont();
    RebuildParts();
}

bool TwkViewAddressBar::OnCommand(int command)
{
    if (command >= kCmdFirstPart && command <= kCmdLastPart) {
        OnPartClicked(static_cast<size_t>(command - kCmdFirstPart));
        return true;
    }
    if (command >= kCmdFirstOpen && command <= kCmdLastOpen) {
        // A relative path is typed from the folder the tab shows.
        std::u16string base;
        {
            // The inner block lets go of the folder before the user is asked for an address.
            libqz::qzRefPtr<TwkXFolder> folder = HostFolder(host_);
            base = FolderText(folder.get(), u"NameForParse").value_or(std::u16string());
        }
        const std::u16string address = util::AskAddress(command, this, base);
        // An empty answer leaves the tab where it is.
        if (!address.empty() && host_) host_->SetAddress(address);
        return true;
    }
    switch (command) {
    case kCmdBack:
        if (host_) host_->GoBack();
        break;
    case kCmdForward:
        if (host_) host_->GoForward();
        break;
    case kCmdUp:
        if (host_) host_->BrowseParent();
        break;
    case kCmdAction: ShowActionMenu(); break;
    case kCmdOpenAddress: ShowOpenAddressMenu(); break;
    case kCmdAddFavorite: AddFavorite(); break;
    case kCmdCopyAddress: CopyAddress(); break;
    default: return false;
    }
    return true;
}

void TwkViewAddressBar::OnPartClicked(size_t part)
{
    // The command range is not tied to the length of the path, so an id without a part is ignored
    // here.
    if (part >= parts_.size()) return;
    pendingIndex_ = static_cast<int>(2 * part);
    // Both pending values are stored before SetAddress, so they are in place even if the folder
    // event arrives during that call.
    pendingParts_ = parts_;
    if (host_) host_->SetAddress(parts_[part].second);
}

void TwkViewAddressBar::ShowActionMenu()
{
    QMenu menu(this);
    menu.addAction(QString::fromStdU16String(u"アドレスをコピー"))->setData(kCmdCopyAddress);
    RunCommandMenu(menu);
}

void TwkViewAddressBar::ShowOpenAddressMenu()
{
    QMenu menu(this);
    util::FillOpenAddressMenu(menu);
    RunCommandMenu(menu);
}

void TwkViewAddressBar::AddFavorite()
{
    libqz::qzRefPtr<TwkXFolder> folder = HostFolder(host_);
    if (!folder) return;
    const std::optional<std::u16string> proposed = FolderText(folder.get(), u"NameInFolder");
    // A folder that gives no text for its name is reported and the user is not prompted.
    if (!proposed) {
        if (host_) host_->ErrMsg(kErrCannotAdd);
        return;
    }
    // A store set on the bar goes before the application's own; with neither the pointer is null.
    TwkFavoriteServer* store = favorites_ ? favorites_ : (CoreSys() ? &CoreSys()->favorites : nullptr);
    const QString prompt = QString::fromStdU16String(kPromptFavorite);
    // Asks until a name is given or the prompt is cancelled; after an empty answer the folder's
    // own name is proposed again.
    for (;;) {
        const std::optional<QString> name = platform::ui::AskText(this, prompt, prompt, QString::fromStdU16String(*proposed));
        if (!name) return;
        if (name->isEmpty()) {
            if (host_) host_->ErrMsg(kErrNoName);
            continue;
        }
        if (!store) return;
        store->Add(name->toStdU16String(), host_ ? host_->GetAddress() : std::u16string());
        store->SetDirty();
        if (host_) host_->Broadcast(TwkMsgUpdateFavorites);
        return;
    }
}

void TwkViewAddressBar::CopyAddress()
{
    libqz::qzRefPtr<TwkXFolder> folder = HostFolder(host_);
    // When the folder gives no address text, the clipboard keeps what it held.
    if (const std::optional<std::u16string> text = FolderText(folder.get(), u"NameForAddress")) libqz::qzSetClipboardText(*text);
}

}  // namespace twk
