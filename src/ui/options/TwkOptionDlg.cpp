/*
 * Builds the options dialog from a fixed table of slots and moves the user between its pages. The
 * slot number ties everything together: the same index finds the table row, the page in pages_ and
 * the tree node in nodes_. OnInitDialog makes the pages first, then the tree, and selecting a node
 * runs through OnTreeSelChanged into ShowPage, which alone changes which page is visible. OnOK
 * first collects the visible page and then has the pages store, because storing writes collected
 * values and not what the boxes show.
 */
#include "ui/options/TwkOptionDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "ui/options/TwkOptionGeneralPages.h"
#include "ui/options/TwkOptionPage.h"
#include "ui/options/TwkOptionViewPages.h"
#include "ui/options/TwkOptionViewerPages.h"

#include <QTreeWidget>

namespace twk {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using A = libqz::qzDialogAnchor;

// The page area is a hidden control that serves as a placeholder: it takes part in anchoring like
// the others, and ShowPage and OnSize copy its rectangle to the page.
DialogTemplate OptionTemplate()
{
    DialogTemplate t;
    t.id = TwkOptionDlg::kTemplateId;
    t.caption = QStringLiteral("オプション");
    t.w = 407;
    t.h = 235;
    t.resizable = true;
    // clang-format off
    t.controls = {
        {IDOK,                    ControlKind::DefButton, QStringLiteral("OK"),         292, 212, 50, 14, 0},
        {IDCANCEL,                ControlKind::Button,    QStringLiteral("キャンセル"), 346, 212, 50, 14, 0},
        {TwkOptionDlg::kTreeId,     ControlKind::Tree,       {}, 4,   4,   92,  200, 0},
        {TwkOptionDlg::kPageAreaId, ControlKind::Static,     {}, 100, 4,   300, 196, platform::ui::kHidden},
        {TwkOptionDlg::kLineId,     ControlKind::EtchedLine, {}, 100, 204, 300, 1,   0},
    };
    // clang-format on
    return t;
}

// Gives page classes of different types one common function signature, so that the slot table can
// hold them side by side.
template <class PageClass>
TwkOptionPage* Make(QWidget* parent)
{
    return new PageClass(parent);
}

}  // namespace

// A parent number is an index into this same table and has to be smaller than the row's own index,
// since the tree is built in one pass. For example, row 10 names parent 9, which itself names
// parent 8. A row inserted in the middle shifts the rows after it, so the parent numbers that
// point past it must be raised too. The row order is also the order in which pages store.
const std::array<TwkOptionDlg::Slot, TwkOptionDlg::kSlotCount>& TwkOptionDlg::Slots()
{
    // The folder, Everything, FTP, library and folder-tree pages are not part of this program yet:
    // their nodes are there and show an empty page area, as the group nodes do.
    // clang-format off
    static const std::array<Slot, kSlotCount> slots = {{
        {u"一般",          -1, Make<TwkOptionGeneralPage>},
        {u"タブ",          -1, Make<TwkOptionTabPage>},
        {u"フォルダ",      -1, {}},
        {u"Etp",            2, {}},
        {u"Ftp",            2, {}},
        {u"Host",           4, {}},
        {u"環境",           4, {}},
        {u"アドレスバー",  -1, Make<TwkOptionAddressBarPage>},
        {u"ビュー",        -1, {}},
        {u"詳細",           8, Make<TwkOptionDetailViewPage>},
        {u"カラムセット",   9, Make<TwkOptionDetailViewColumnSetPage>},
        {u"サムネイル",     8, Make<TwkOptionThumbViewPage>},
        {u"ミックス",       8, Make<TwkOptionMixViewPage>},
        {u"ムービー",       8, Make<TwkOptionMovieViewPage>},
        {u"ニコニコ動画",   8, Make<TwkOptionSmileVideoViewPage>},
        {u"ビューア",      -1, Make<TwkOptionViewerPage>},
        {u"テキスト",      15, Make<TwkOptionTextViewerPage>},
        {u"バイナリ",      15, Make<TwkOptionBinaryViewerPage>},
        {u"画像",          15, Make<TwkOptionImageViewerPage>},
        {u"Webブラウザ",   15, Make<TwkOptionWebBrowserPage>},
        {u"MediaPlayer",   15, Make<TwkOptionMediaPlayerPage>},
        {u"PDF",           15, Make<TwkOptionPdfViewerPage>},
        {u"ペイン",        -1, {}},
        {u"ライブラリ",    22, {}},
        {u"フォルダ",      22, {}},
        {u"サムネイル",    -1, Make<TwkOptionThumbPage>},
        {u"キャッシュ",    -1, Make<TwkOptionCachePage>},
        {u"一時ファイル",  -1, Make<TwkOptionTempPage>},
        {u"パス",          -1, Make<TwkOptionPathPage>},
    }};
    // clang-format on
    return slots;
}

TwkOptionDlg::TwkOptionDlg(QWidget* parent) : TwkAnchoredDialog(OptionTemplate(), parent)
{
    // setWindowFlags replaces the whole set, so Qt::Dialog has to be named again beside the title
    // bar buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

TwkOptionDlg::~TwkOptionDlg()
{
    // The tree may still report a current node while it goes: nothing here listens any more.
    if (QWidget* tree = GetDlgItem(kTreeId)) tree->disconnect(this);
    // current_ is a plain pointer into pages_, so it is cleared before the pages go. Deleting a
    // page also takes it out of the dialog's Qt children, so Qt does not delete it a second time.
    current_ = nullptr;
    for (std::unique_ptr<TwkOptionPage>& page : pages_) page.reset();
}

// Null means either a number out of range or a slot without a page.
TwkOptionPage* TwkOptionDlg::Page(int slot) const { return slot >= 0 && slot < kSlotCount ? pages_[slot].get() : nullptr; }

// Null until OnInitDialog has built the tree. The item belongs to the tree, not to the caller.
QTreeWidgetItem* TwkOptionDlg::Node(int slot) const { return slot >= 0 && slot < kSlotCount ? nodes_[slot] : nullptr; }

bool TwkOptionDlg::OnInitDialog()
{
    AnchorControls({{kTreeId, A::kStretchBottom},
                    {kPageAreaId, A::kStretchRight | A::kStretchBottom},
                    {kLineId, A::kMoveBottom | A::kStretchRight},
                    {IDOK, A::kMoveRight | A::kMoveBottom},
                    {IDCANCEL, A::kMoveRight | A::kMoveBottom}});
    // Every page reads its keys now, whether it is ever shown or not.
    for (int i = 0; i < kSlotCount; ++i) {
        // Slots without a maker keep a null page, which the loops and ShowPage have to allow for.
        if (!Slots()[i].create) continue;
        pages_[i].reset(Slots()[i].create(this));
        pages_[i]->CreateAsChild(this);
    }
    auto* tree = GetDlgItemAs<QTreeWidget>(kTreeId);
    if (!tree) return true;
    for (int i = 0; i < kSlotCount; ++i) {
        const Slot& slot = Slots()[i];
        auto* node = new QTreeWidgetItem(QStringList(QString::fromUtf16(slot.text)));
        // The tree or the parent item takes ownership here; nodes_ just remembers the address for
        // the lookup in OnTreeSelChanged.
        if (slot.parent < 0) tree->addTopLevelItem(node);
        else nodes_[slot.parent]->addChild(node);
        nodes_[i] = node;
    }
    // Connected before the first selection, so that setCurrentItem below opens the first page
    // through the normal path. The pages must exist by then.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { OnTreeSelChanged(item); });
    // The first node is current as the tree takes the focus, which shows the General page.
    tree->setCurrentItem(nodes_[0]);
    tree->setFocus();
    return false;
}

// A group node is found here and passes its null page on, which empties the page area. That
// differs from a null or foreign item, which finds no slot and falls back to slot 0.
void TwkOptionDlg::OnTreeSelChanged(QTreeWidgetItem* item)
{
    for (int i = 0; i < kSlotCount; ++i) {
        if (item && nodes_[i] == item) {
            ShowPage(pages_[i].get());
            return;
        }
    }
    ShowPage(pages_[0].get());
}

void TwkOptionDlg::ShowPage(TwkOptionPage* page)
{
    // Asking for the page already shown skips the collecting but still places and shows it again.
    // Going from slot 0 to group slot 8 collects and hides page 0, leaves current_ null and stops
    // at the check below.
    if (page != current_) {
        if (current_) {
            current_->Send(TwkMsgOptionPageCollect, 0, 0);
            current_->hide();
            current_ = nullptr;
        }
        current_ = page;
    }
    if (!current_) return;
    // The rectangle is used unconverted, which relies on the page and the placeholder both lying
    // directly in the dialog.
    if (QWidget* area = GetDlgItem(kPageAreaId)) current_->setGeometry(area->geometry());
    current_->show();
    current_->Send(TwkMsgOptionPageShow, 0, 0);
}

void TwkOptionDlg::OnOK()
{
    // Pages left earlier were collected on leaving; this does the same for the one still open.
    // Without it, its last edits would not reach the store.
    ShowPage(nullptr);
    for (const std::unique_ptr<TwkOptionPage>& page : pages_)
        if (page) page->Send(TwkMsgOptionPageStore, 0, 0);
    // Comes after the stores, so that the core works from the new values.
    if (TwkSys* sys = CoreSys()) sys->UpdateProperties();
    TwkAnchoredDialog::OnOK();
}

// The base class runs first because it moves the placeholder whose rectangle is read below. Hidden
// pages are not resized here; ShowPage places them when their turn comes.
void TwkOptionDlg::OnSize(int width, int height)
{
    TwkAnchoredDialog::OnSize(width, height);
    update();
    if (!current_) return;
    if (QWidget* area = GetDlgItem(kPageAreaId)) current_->setGeometry(area->geometry());
}

bool RunOptionDialog(QWidget* parent)
{
    // The dialog lives on the stack, so the pages and their collected values are gone on return,
    // however it ended.
    TwkOptionDlg dialog(parent);
    return dialog.DoModal() == IDOK;
}

}  // namespace twk
