/*
 * Gives option pages their common behaviour inside the options dialog. Three messages from the
 * dialog are turned into virtual calls, and OK, Cancel and a plain Enter are handed up to the
 * owner, since a page must not close by itself. A table page keeps a value for each field between
 * its control and its key: initialisation fills key to value to control, collecting goes from
 * control to value, and storing from value to key.
 */
#include "ui/options/TwkOptionPage.h"

#include "core/base/TwkCodes.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/text/qstring.h"

#include <QKeyEvent>

#include <algorithm>
#include <limits>

namespace twk {

// Ends the owning dialog in place of the page. If the parent is not such a dialog, nothing
// happens.
void TwkOptionPage::OnOK()
{
    if (auto* owner = dynamic_cast<platform::ui::Dialog*>(parentWidget())) owner->OnOK();
}

// Escape inside a page must not hide just the page, so cancelling goes to the owner as well.
void TwkOptionPage::OnCancel()
{
    if (auto* owner = dynamic_cast<platform::ui::Dialog*>(parentWidget())) owner->OnCancel();
}

void TwkOptionPage::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier, so that bit is masked out before the
    // test. Ignoring the event lets Qt offer it to the parent dialog; Enter with Shift, Ctrl or
    // Alt takes the base class's path.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->ignore();
        return;
    }
    TwkAnchoredDialog::keyPressEvent(event);
}

bool TwkOptionPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case TwkMsgOptionPageShow: OnPageShow(); break;
    case TwkMsgOptionPageCollect: OnPageCollect(); break;
    case TwkMsgOptionPageStore: OnPageStore(); break;
    default: return TwkAnchoredDialog::OnMessage(msg, wParam, lParam, result);
    }
    // Reached by the three page messages alone; true marks them as handled.
    result = 0;
    return true;
}

TwkOptionTablePage::TwkOptionTablePage(platform::ui::DialogTemplate tpl, std::vector<TwkOptionField> fields,
                                       std::vector<std::pair<int, uint32_t>> anchors, QWidget* parent)
    : TwkOptionPage(std::move(tpl), parent), fields_(std::move(fields)), anchors_(std::move(anchors))
{
}

bool TwkOptionTablePage::OnInitDialog()
{
    if (!anchors_.empty()) AnchorControls(anchors_);
    // One value for each field at the same index. They are filled here, so a page that is never
    // shown still has valid values to store.
    values_.assign(fields_.size(), {});
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TwkOptionField& f = fields_[i];
        Value& v = values_[i];
        switch (f.kind) {
        case TwkOptionKind::Bool:
            v.number = util::GetConfigBool(f.key, f.number != 0) ? 1 : 0;
            CheckDlgButton(f.controlId, v.number != 0);
            break;
        case TwkOptionKind::Int:
        case TwkOptionKind::IntCapped:
            v.number = util::GetConfigInt(f.key, static_cast<int32_t>(f.number));
            SetDlgItemInt(f.controlId, static_cast<int32_t>(v.number));
            break;
        case TwkOptionKind::UInt:
            v.number = util::GetConfigUInt(f.key, static_cast<uint32_t>(f.number));
            // The box takes a signed number, so 3000000000 goes in as -1294967296. The cast to
            // unsigned in OnPageCollect maps that number back to 3000000000.
            SetDlgItemInt(f.controlId, static_cast<int32_t>(static_cast<uint32_t>(v.number)));
            break;
        case TwkOptionKind::Text:
            v.text = util::GetConfigString(f.key, f.text);
            SetDlgItemText(f.controlId, platform::ToQString(v.text));
            break;
        }
    }
    // A hidden page takes no focus: the dialog's tree keeps it.
    return false;
}

void TwkOptionTablePage::OnPageCollect()
{
    // The cap is 2147483647. For IntCapped, -1 turns into 4294967295 and is cut to the cap, while
    // 500 stays 500.
    constexpr uint32_t kSignedMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TwkOptionField& f = fields_[i];
        Value& v = values_[i];
        switch (f.kind) {
        case TwkOptionKind::Bool: v.number = IsDlgButtonChecked(f.controlId) ? 1 : 0; break;
        case TwkOptionKind::Int: v.number = GetDlgItemInt(f.controlId); break;
        case TwkOptionKind::IntCapped:
            // A negative number reads as a large unsigned one and ends at the cap.
            v.number = std::min(static_cast<uint32_t>(GetDlgItemInt(f.controlId)), kSignedMax);
            break;
        case TwkOptionKind::UInt: v.number = static_cast<uint32_t>(GetDlgItemInt(f.controlId)); break;
        case TwkOptionKind::Text: v.text = platform::FromQString(GetDlgItemText(f.controlId)); break;
        }
    }
}

// Reads the values and not the controls, so OnPageCollect must have run after the last edit.
void TwkOptionTablePage::OnPageStore()
{
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TwkOptionField& f = fields_[i];
        const Value& v = values_[i];
        switch (f.kind) {
        case TwkOptionKind::Bool: util::SetConfigBool(f.key, v.number != 0); break;
        case TwkOptionKind::Int:
        case TwkOptionKind::IntCapped: util::SetConfigInt(f.key, static_cast<int32_t>(v.number)); break;
        case TwkOptionKind::UInt: util::SetConfigUInt(f.key, static_cast<uint32_t>(v.number)); break;
        case TwkOptionKind::Text: util::SetConfigString(f.key, v.text); break;
        }
    }
}

}  // namespace twk
