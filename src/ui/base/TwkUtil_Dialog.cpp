/*
 * Reads and sets dialog controls by their numeric id and runs the pop-up menu of tag words. The id
 * helpers all go through GetDlgItem, and a missing control reads as empty or unchecked and is
 * skipped when set. The radio functions build on the two button helpers, and the server form of
 * PopupWordMenu only supplies the words to the other one.
 */
#include "ui/base/TwkUtil_Dialog.h"

#include "platform/text/qstring.h"
#include "platform/ui/control_id.h"
#include "platform/ui/ui_seam.h"
#include "core/settings/TwkFileInfoServer.h"
#include "core/base/TwkUtil_Convert.h"
#include "core/base/TwkUtil_Word.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <vector>

namespace twk::util {

namespace {

// CheckDlgButton: an exclusive radio button (auto-exclusive or in an exclusive group) refuses to
// be unchecked directly, so exclusivity is lifted while its state is set.
void CheckButton(QWidget* dialog, int id, bool checked)
{
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, id));
    if (!button || button->isChecked() == checked) return;
    // Checking needs no such detour: an exclusive button accepts it, and Qt unchecks its
    // neighbours.
    if (checked) {
        button->setChecked(true);
        return;
    }
    QButtonGroup* group = button->group();
    // Both kinds of exclusivity are remembered, because either alone blocks the unchecking.
    // Putting them back checks nothing, so a group may end with no button checked.
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    if (groupExclusive) group->setExclusive(false);
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(autoExclusive);
    if (groupExclusive) group->setExclusive(true);
}

bool IsButtonChecked(QWidget* dialog, int id)
{
    const auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, id));
    return button && button->isChecked();
}

}  // namespace

void SetDlgItemId(QWidget* control, int id) { platform::ui::SetControlId(control, id); }

QWidget* GetDlgItem(QWidget* dialog, int id) { return platform::ui::FindControl(dialog, id); }

std::u16string GetDlgItemString(QWidget* dialog, int id)
{
    // None of the tested classes derives from another, so the order of the casts does not affect
    // the result.
    QWidget* w = GetDlgItem(dialog, id);
    if (!w) return {};
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return platform::FromQString(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(w)) return platform::FromQString(combo->currentText());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return platform::FromQString(button->text());
    if (auto* label = qobject_cast<QLabel*>(w)) return platform::FromQString(label->text());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return platform::FromQString(plain->toPlainText());
    if (auto* rich = qobject_cast<QTextEdit*>(w)) return platform::FromQString(rich->toPlainText());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return platform::FromQString(spin->text());
    return platform::FromQString(w->windowTitle());
}

void SetRadioIndex(int index, QWidget* dialog)
{
    // Unchecking first, so that an exclusive pair never refuses the new state.
    CheckButton(dialog, kRadioViewerRight, false);
    CheckButton(dialog, kRadioViewerBottom, false);
    // SetRadioIndex(5) checks neither button, and GetRadioIndex then answers -1, not 5.
    if (index == 0) CheckButton(dialog, kRadioViewerRight, true);
    if (index == 1) CheckButton(dialog, kRadioViewerBottom, true);
}

int GetRadioIndex(QWidget* dialog)
{
    // The first button wins should both be checked, which is possible when they are not exclusive.
    if (IsButtonChecked(dialog, kRadioViewerRight)) return 0;
    if (IsButtonChecked(dialog, kRadioViewerBottom)) return 1;
    return -1;
}

void FillEncodingCombo(QComboBox* combo)
{
    if (!combo) return;
    // Position = encoding number; number 0 is offered as "automatic detection".
    combo->addItem(QStringLiteral(u"自動認識"));
    // Codes 1 to 7 land at positions 1 to 7 only if the combo was empty before; items are appended
    // and nothing is cleared.
    for (int32_t code = 1; code < 8; ++code)
        combo->addItem(QString::fromStdU16String(EncodingNameFromCode(code)));
}

std::u16string PopupWordMenu(QWidget* owner, std::u16string_view words)
{
    // Empty words are dropped before numbering, so the ids have no gaps and id - 1 is the index
    // into this list.
    std::vector<std::u16string> items;
    for (std::u16string& w : SplitWordList(words))
        if (!w.empty()) items.push_back(std::move(w));
    if (items.empty()) return {};

    QMenu menu(owner);
    for (size_t i = 0; i < items.size(); ++i) {
        // A tag word is shown as it is: "&" would otherwise mark a mnemonic.
        QString text = QString::fromStdU16String(items[i]);
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Ids start at 1 because toInt() gives 0 for an action without data, which the range check
        // below rejects.
        menu.addAction(text)->setData(static_cast<int>(i + 1));
    }
    // The action belongs to the menu, so its id has to be read while the menu still exists.
    const QAction* chosen = platform::ui::RunMenu(menu, QCursor::pos());
    if (!chosen) return {};
    const int id = chosen->data().toInt();
    if (id < 1 || static_cast<size_t>(id) > items.size()) return {};
    // The word comes from the list and not from the action, whose text has doubled ampersands:
    // "R&B" is shown through "R&&B" but returned as "R&B".
    return items[static_cast<size_t>(id) - 1];
}

std::u16string PopupWordMenu(QWidget* owner, TwkFileInfoServer* server)
{
    if (!server) return {};
    return PopupWordMenu(owner, server->GetTagWords());
}

}  // namespace twk::util
