/*
 * Defines the option pages for general settings in two styles. Six of them are pure data: the
 * constructor passes a control layout, a table of keys and sometimes anchors to
 * TwkOptionTablePage, which loads, collects and stores without further code here. The path page
 * handles a list of open length and has its own logic: it reads the entries into loaded_, lets the
 * buttons change working_, and replaces the one by the other in the configuration when the page
 * stores. Control ids need to be unique within a page but repeat between pages.
 */
#include "ui/options/TwkOptionGeneralPages.h"

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "ui/options/TwkOptionTemplates.h"

#include <algorithm>

namespace twk {

using namespace option_layout;
using K = TwkOptionKind;
using A = libqz::qzDialogAnchor;

// clang-format off
TwkOptionGeneralPage::TwkOptionGeneralPage(QWidget* parent)
    : TwkOptionTablePage(Page(611, {
          Check(1214, u"ソフトウェアの更新を確認する", 7, 7, 250),
      }),
      {{u"twk.check_update", K::Bool, 1214, 1}}, {}, parent)
{
}

// The control id joins the layout to the key table. The row for "twk.tab_width_max" names box
// 1278, which shows 120 while the key is absent. An id changed in one table has to be changed in
// the other.
TwkOptionTabPage::TwkOptionTabPage(QWidget* parent)
    : TwkOptionTablePage(Page(612, {
          Check(1214, u"新規タブを開いたときにホームフォルダを開く", 7, 7, 280),
          Label(u"タブ幅の最大値 :", 7, 26, 100), Edit(1278, 110, 24, 50),
          Check(1216, u"自動で色付けをする *", 7, 45, 250),
      }),
      {{u"twk.home_on_newtab", K::Bool, 1214, 1},
       {u"twk.tab_width_max", K::Int, 1278, 120},
       {u"twk.tab_auto_color", K::Bool, 1216, 1}}, {}, parent)
{
}

// The number is signed and no range is applied, so a negative width typed here is stored as it is.
TwkOptionAddressBarPage::TwkOptionAddressBarPage(QWidget* parent)
    : TwkOptionTablePage(Page(613, {
          Label(u"アドレスの部分最大幅 :", 7, 9, 110), Edit(1279, 120, 7, 50),
      }),
      {{u"twk.addressbar.part_width_max", K::Int, 1279, 120}}, {}, parent)
{
}

// The one unsigned field among these pages; 500000 is shown while the key is absent.
TwkOptionTempPage::TwkOptionTempPage(QWidget* parent)
    : TwkOptionTablePage(Page(572, {
          Label(u"一時ファイルを作成するファイルの最大サイズ :", 7, 9, 200), Number(1267, 210, 7, 70),
      }),
      {{u"twk.temp.limitsize", K::UInt, 1267, 500000}}, {}, parent)
{
}

// The five indented boxes look dependent on the first, but no code links them: clearing the first
// leaves the others enabled and unchanged, and each is stored under its own key.
TwkOptionCachePage::TwkOptionCachePage(QWidget* parent)
    : TwkOptionTablePage(Page(570, {
          Check(1214, u"キャッシュを有効にする", 7, 7, 250),
          Check(1216, u"サムネイル", 19, 21, 200),
          Check(1221, u"Exif", 19, 34, 200),
          Check(1218, u"ID3", 19, 47, 200),
          Check(1219, u"ハッシュ", 19, 60, 200),
          Check(1286, u"動画コーデック", 19, 73, 200),
      }),
      {{u"twk.cache.enable", K::Bool, 1214, 1},
       {u"twk.cache.thumb", K::Bool, 1216, 1},
       {u"twk.cache.exif", K::Bool, 1221, 1},
       {u"twk.cache.id3", K::Bool, 1218, 1},
       {u"twk.cache.hash", K::Bool, 1219, 1},
       {u"twk.cache.videocodec", K::Bool, 1286, 1}}, {}, parent)
{
}

// Both groups use the same captions, so the ids tell the boxes apart: 1221, 1218 and 1264 belong
// to the movie keys, 1214, 1219 and 1216 to the image keys. In a Text row the number is an unused
// 0 and the default follows as the fifth value. The extension list is kept as one string, exactly
// as typed.
TwkOptionThumbPage::TwkOptionThumbPage(QWidget* parent)
    : TwkOptionTablePage(Page(571, {
          Label(u"サムネイルのサイズ :", 7, 9, 110), Edit(1263, 120, 7, 50),
          Label(u"サムネイルの数 :", 7, 27, 110), Edit(1001, 120, 25, 50),
          Label(u"間隔 :", 7, 45, 110), Edit(1002, 120, 43, 50),
          Line(1266, 7, 63, 288),
          Label(u"動画 :", 7, 70, 40),
          Check(1221, u"作成する", 50, 70, 200),
          Check(1218, u"拡張子を指定する", 50, 84, 200),
          Edit(1264, 50, 97, 245),
          Label(u"画像 :", 7, 118, 40),
          Check(1214, u"作成する", 50, 118, 200),
          Check(1219, u"拡張子を指定する", 50, 132, 200),
          Edit(1216, 50, 145, 245),
      }),
      {{u"twk.thumb.size", K::Int, 1263, 120},
       {u"twk.thumb.count", K::Int, 1001, 3},
       {u"twk.thumb.interval", K::Int, 1002, 0},
       {u"twk.thumb.movie.enable", K::Bool, 1221, 1},
       {u"twk.thumb.movie.ext.enable", K::Bool, 1218, 1},
       {u"twk.thumb.movie.ext", K::Text, 1264, 0, u"avi;flv;mpg;mpeg;wmv;mp4;mov;divx"},
       {u"twk.thumb.image.enable", K::Bool, 1214, 1},
       {u"twk.thumb.image.ext.enable", K::Bool, 1219, 0},
       {u"twk.thumb.image.ext", K::Text, 1216, 0, u""}},
      {{1264, A::kStretchRight}, {1216, A::kStretchRight}, {1266, A::kStretchRight}}, parent)
{
}

// The two captions are written out with ids of their own, where other pages use Label, because
// OnInitDialog has to anchor them to the bottom edge.
TwkOptionPathPage::TwkOptionPathPage(QWidget* parent)
    : TwkOptionPage(Page(kTemplateId, {
          {kListId, ControlKind::ReportList, {}, 7, 7, 288, 110, platform::ui::kSingleSelect},
          {1281, ControlKind::Static, QStringLiteral("key :"), 7, 123, 30, 10, 0},
          Edit(kKeyId, 40, 121, 255),
          {1283, ControlKind::Static, QStringLiteral("path :"), 7, 141, 30, 10, 0},
          {kPathId, ControlKind::BrowseEdit, {}, 40, 139, 255, 14, 0},
          Button(kAddId, u"新規 / 更新", 40, 157, 60),
          Button(kDeleteId, u"削除", 104, 157, 50),
      }), parent)
{
}
// clang-format on

TwkOptionPathPage::~TwkOptionPathPage()
{
    // The list may still report a current row while it goes: nothing here listens any more.
    if (QWidget* list = GetDlgItem(kListId)) list->disconnect(this);
}

platform::ui::ReportList* TwkOptionPathPage::List() const { return GetDlgItemAs<platform::ui::ReportList>(kListId); }

// The order matters: the entries are read before the list is filled from them, and the columns
// exist before FillList sets texts in column 1.
bool TwkOptionPathPage::OnInitDialog()
{
    constexpr uint32_t kFollowBottom = A::kMoveBottom;
    AnchorControls({{kListId, A::kStretchRight | A::kStretchBottom},
                    {1281, kFollowBottom},
                    {1283, kFollowBottom},
                    {kAddId, kFollowBottom},
                    {kDeleteId, kFollowBottom},
                    {kKeyId, kFollowBottom | A::kStretchRight},
                    {kPathId, kFollowBottom | A::kStretchRight}});
    loaded_.clear();
    const std::u16string prefix = kPrefix;
    if (TwkSys* sys = CoreSys()) {
        for (const auto& [key, value] : sys->Properties().Snapshot()) {
            // Compares just the first nine characters, so "twk.path.home" passes and is kept under
            // the name "home". A key shorter than the prefix simply compares unequal.
            if (key.compare(0, prefix.size(), prefix) != 0) continue;
            // Only texts are paths; anything else stays out of both lists and is never rewritten.
            if (value.GetKind() != libqz::qzValue::kWideString) continue;
            // The text is copied because the view refers to storage held by the value.
            loaded_.emplace_back(key.substr(prefix.size()), std::u16string(value.WideStringView()));
        }
    }
    // From here the two lists part: the buttons change working_, while loaded_ keeps the names
    // that OnPageStore must remove.
    working_ = loaded_;
    if (platform::ui::ReportList* list = List()) {
        list->InsertColumn(0, QStringLiteral("key"), 100);
        list->InsertColumn(1, QStringLiteral("path"), 300);
        connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* current) {
            // The current item is null when the list loses its last row; the boxes then keep their
            // text.
            if (current) OnRowChanged(list->indexOfTopLevelItem(current));
        });
    }
    FillList();
    if (auto* path = GetDlgItemAs<platform::ui::BrowseEdit>(kPathId)) path->SetBrowseTitle(QStringLiteral("フォルダを選択してください"));
    return false;
}

// Rebuilds the whole list from working_, so that row order and entry order agree. Signals are
// blocked meanwhile, because a change of the current row during the rebuild would reach
// OnRowChanged and overwrite what the user has in the key and path boxes.
void TwkOptionPathPage::FillList()
{
    platform::ui::ReportList* list = List();
    if (!list) return;
    const QSignalBlocker quiet(list);
    list->DeleteAllItems();
    for (size_t i = 0; i < working_.size(); ++i) {
        const int row = list->InsertItem(static_cast<int>(i), platform::ToQString(working_[i].first));
        list->SetItemText(row, 1, platform::ToQString(working_[i].second));
    }
}

// Finds the entry by the name in column 0 and not by its position. The range check also covers the
// -1 that Qt returns for an item that is not at the top level.
void TwkOptionPathPage::OnRowChanged(int row)
{
    platform::ui::ReportList* list = List();
    if (!list || row < 0 || row >= list->GetItemCount()) return;
    const std::u16string name = platform::FromQString(list->GetItemText(row, 0));
    for (const auto& [entryName, path] : working_) {
        if (entryName != name) continue;
        SetDlgItemText(kKeyId, platform::ToQString(entryName));
        SetDlgItemText(kPathId, platform::ToQString(path));
    }
}

bool TwkOptionPathPage::OnCommand(int id)
{
    switch (id) {
    case kAddId: OnAddOrUpdate(); return true;
    case kDeleteId: OnDelete(); return true;
    default: return false;
    }
}

// An empty key or path makes the button do nothing. With the entry "docs" in the list, the key
// "docs" replaces its path in place, while "Docs" is appended as a new entry. The configuration is
// untouched until the page stores.
void TwkOptionPathPage::OnAddOrUpdate()
{
    const std::u16string key = platform::FromQString(GetDlgItemText(kKeyId));
    const std::u16string path = platform::FromQString(GetDlgItemText(kPathId));
    if (key.empty() || path.empty()) return;
    const auto it = std::find_if(working_.begin(), working_.end(), [&](const auto& e) { return e.first == key; });
    if (it != working_.end()) it->second = path;
    else working_.emplace_back(key, path);
    FillList();
}

// Works from the key box, not from the selected row, so a name typed by hand can be deleted too.
// The boxes keep their text, and pressing the add button right afterwards brings the entry back,
// at the end of the list.
void TwkOptionPathPage::OnDelete()
{
    const std::u16string key = platform::FromQString(GetDlgItemText(kKeyId));
    if (key.empty()) return;
    const auto it = std::find_if(working_.begin(), working_.end(), [&](const auto& e) { return e.first == key; });
    if (it == working_.end()) return;
    working_.erase(it);
    FillList();
}

// Text left in the boxes without pressing the add button is not stored, since working_ is the sole
// source here.
void TwkOptionPathPage::OnPageStore()
{
    const std::u16string prefix = kPrefix;
    // Removing comes first, because writing alone would leave deleted names behind. With a and b
    // loaded and a and c in the working list, a and b are removed, then a and c are written.
    if (TwkSys* sys = CoreSys())
        for (const auto& [name, path] : loaded_) sys->Properties().Remove(prefix + name);
    for (const auto& [name, path] : working_) util::SetConfigString(prefix + name, path);
}

}  // namespace twk
