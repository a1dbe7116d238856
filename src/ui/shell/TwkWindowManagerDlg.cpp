/*
 * Fills a list with the main frame's open tabs and turns the chosen rows back into tab frames to
 * activate or close. A row holds no pointer to its frame: Fill adds one row per entry of
 * ChildFrames(), in that order, and the two actions index a fresh ChildFrames() with the row
 * number. The rows must therefore match that order when a choice is acted on, which is why closing
 * ends with a refill. UpdateButtons follows each refill and selection change and sets the buttons
 * by the number of selected rows.
 */
#include "ui/shell/TwkWindowManagerDlg.h"

#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "core/tab/CTwkDoc.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/CMainFrame.h"
#include "core/items/TwkXFolder.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace twk {

TwkWindowManagerDlg::TwkWindowManagerDlg(CMainFrame& frame) : QDialog(&frame), frame_(frame)
{
    setObjectName(QStringLiteral("131"));
    setWindowTitle(QStringLiteral("ウィンドウ"));
    auto* row = new QHBoxLayout(this);
    list_ = new QListWidget(this);
    // Several rows can be chosen so that they close in one go; UpdateButtons limits activating to
    // a single one.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    row->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    activate_ = new QPushButton(QStringLiteral("アクティブにする(&A)"), this);
    close_ = new QPushButton(QStringLiteral("ウィンドウを閉じる(&C)"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    for (QPushButton* b : {activate_, close_, ok}) buttons->addWidget(b);
    buttons->addStretch(1);
    row->addLayout(buttons);
    connect(activate_, &QPushButton::clicked, this, [this] { ActivateChosen(); });
    connect(close_, &QPushButton::clicked, this, [this] { CloseChosen(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { ActivateChosen(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // Must come last: Fill uses the list and, through UpdateButtons, both buttons.
    Fill();
}

namespace {

// What names the tab's place for the user: the folder's address form (its path for the file
// system), else its address.
std::u16string PlaceOf(CTwkDoc& document)
{
    std::u16string place;
    if (libqz::qzRefPtr<TwkXFolder> folder = document.GetFolder()) {
        libqz::qzValue value;
        // A value of another kind is not read as text; place then stays empty and the tab's
        // address is returned.
        if (folder->GetInfo(u"NameForAddress", value) && value.GetKind() == libqz::qzValue::kWideString)
            place.assign(value.WideStringView());
    }
    return place.empty() ? document.GetAddress() : place;
}

}  // namespace

void TwkWindowManagerDlg::Fill()
{
    list_->clear();
    const std::vector<CChildFrame*> frames = frame_.ChildFrames();
    for (CChildFrame* frame : frames) {
        // Two tabs of one name differ by their places.
        QString text = QString::fromStdU16String(frame->GetDocument()->GetTitle());
        const std::u16string place = PlaceOf(*frame->GetDocument());
        if (!place.empty()) text += QStringLiteral("  (%1)").arg(QString::fromStdU16String(place));
        auto* item = new QListWidgetItem(frame->GetFrameIcon(), text, list_);
        item->setToolTip(QString::fromStdU16String(frame->GetDocument()->GetAddress()));
    }
    const auto active = std::find(frames.begin(), frames.end(), frame_.ActiveChildFrame());
    // Without an active frame in the list no row is made current here.
    if (active != frames.end()) list_->setCurrentRow(static_cast<int>(active - frames.begin()));
    UpdateButtons();
}

void TwkWindowManagerDlg::UpdateButtons()
{
    const int chosen = static_cast<int>(list_->selectedItems().size());
    activate_->setEnabled(chosen == 1);
    close_->setEnabled(chosen > 0);
}

void TwkWindowManagerDlg::ActivateChosen()
{
    const QList<QListWidgetItem*> chosen = list_->selectedItems();
    if (chosen.isEmpty()) return;
    const int row = list_->row(chosen.front());
    const std::vector<CChildFrame*> frames = frame_.ChildFrames();
    // A row beyond the present frames switches nothing, yet the dialog still ends.
    if (row >= 0 && row < static_cast<int>(frames.size())) frame_.TabContainer()->setCurrentWidget(frames[static_cast<size_t>(row)]);
    accept();
}

void TwkWindowManagerDlg::CloseChosen()
{
    // The list was filled in tab order from the frames as they were; close by those, not by rows.
    const std::vector<CChildFrame*> frames = frame_.ChildFrames();
    // The frames are gathered before the first one closes, so no row number is looked up in a list
    // that is already shrinking.
    std::vector<CChildFrame*> doomed;
    for (QListWidgetItem* item : list_->selectedItems()) {
        const int row = list_->row(item);
        if (row >= 0 && row < static_cast<int>(frames.size())) doomed.push_back(frames[static_cast<size_t>(row)]);
    }
    for (CChildFrame* frame : doomed) frame_.CloseTab(frame);
    Fill();
}

}  // namespace twk
