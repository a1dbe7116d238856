/*
 * Feeds the strings of an enumerator into a completer through a string list model and adds inline
 * completion on top. Typed text reaches OnTextEdited through a signal, while Up and Down are
 * caught by the event filter. Both stay inactive until SetOptions has been called.
 */
#include "libqz_ui/qzAutoComplete.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

#include <cstdlib>

namespace libqz {

qzAutoComplete::qzAutoComplete()
    : source_(qzEnumString::Create()), model_(new QStringListModel(this)), completer_(new QCompleter(model_, this))
{
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
}

qzAutoComplete::~qzAutoComplete()
{
    // Null when the edit was destroyed first, because the lambda connected in Init clears it.
    if (edit_) {
        edit_->removeEventFilter(this);
        edit_->setCompleter(nullptr);
    }
    if (source_) source_->Release();
}

bool qzAutoComplete::Init(QLineEdit* edit)
{
    if (!edit || !source_) return false;
    edit_ = edit;
    edit_->setCompleter(completer_);
    edit_->installEventFilter(this);
    // textEdited is not emitted for setText, so the completion written by OnTextEdited does not
    // trigger itself.
    connect(edit_, &QLineEdit::textEdited, this, &qzAutoComplete::OnTextEdited);
    connect(edit_, &QObject::destroyed, this, [this] { edit_ = nullptr; });
    Refresh();
    return true;
}

void qzAutoComplete::Refresh()
{
    QStringList items;
    source_->Reset();
    char16_t* text = nullptr;
    uint32_t fetched = 0;
    while (source_->Next(1, &text, &fetched) == S_OK && fetched == 1) {
        if (text) items.push_back(QString::fromUtf16(text));
        // Each string fetched is owned here and must be freed, even on the last round.
        std::free(text);
    }
    model_->setStringList(items);
}

HRESULT qzAutoComplete::SetOptions()
{
    append_ = (kOptions & 0x2) != 0;
    upDownOpens_ = (kOptions & 0x20) != 0;
    completer_->setCompletionMode((kOptions & 0x1) ? QCompleter::PopupCompletion : QCompleter::InlineCompletion);
    return S_OK;
}

void qzAutoComplete::OnTextEdited(const QString& text)
{
    // Completes only at the end of the text, so an edit in the middle is left alone.
    if (!append_ || !edit_ || text.isEmpty() || edit_->cursorPosition() != text.size()) return;
    completer_->setCompletionPrefix(text);
    if (completer_->completionCount() == 0) return;
    const QString first = completer_->currentCompletion();
    if (first.size() <= text.size() || !first.startsWith(text, Qt::CaseInsensitive)) return;
    // What was typed stays as typed; the rest is appended and selected, so typing replaces it.
    const QString rest = first.mid(text.size());
    // With "ab" typed and "Abcd" suggested, the edit shows "abcd" with "cd" selected from position
    // 2.
    edit_->setText(text + rest);
    edit_->setSelection(static_cast<int>(text.size()), static_cast<int>(rest.size()));
}

bool qzAutoComplete::eventFilter(QObject* watched, QEvent* event)
{
    if (upDownOpens_ && watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && !completer_->popup()->isVisible()) {
            // The prefix stops where the selection starts, so an appended tail is not searched
            // for: "ab" plus selected "cd" looks up "ab". Without a selection the start is -1 and
            // the whole text counts.
            completer_->setCompletionPrefix(edit_->text().left(edit_->selectionStart() >= 0 ? edit_->selectionStart() : edit_->text().size()));
            completer_->complete();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace libqz
