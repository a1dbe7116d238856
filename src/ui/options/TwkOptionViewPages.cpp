/*
 * Builds the option pages of the five folder views and the page that maps address schemes to
 * column sets of the details view. The five view pages are constructors only: each hands a
 * template, a table tying keys to control ids and a list of anchors to the table page base, which
 * reads, collects and stores the values. The map page keeps an ordered map of its own instead.
 * OnInitDialog fills the map and the list from the store, the two buttons change map and list
 * together, and OnPageStore writes the map back, so edits reach the property store only at that
 * last step.
 */
#include "ui/options/TwkOptionViewPages.h"

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "ui/options/TwkOptionTemplates.h"

#include <QComboBox>

#include <algorithm>
#include <charconv>

namespace twk {

using namespace option_layout;
using K = TwkOptionKind;
using A = libqz::qzDialogAnchor;

// clang-format off
TwkOptionDetailViewPage::TwkOptionDetailViewPage(QWidget* parent)
    : TwkOptionTablePage(Page(562, {
          Label(u"スキーム :", 7, 9, 100), Edit(1239, 110, 7, 185),
          Label(u"その他 :", 7, 27, 100), Check(1238, u"カラム幅を記憶する", 110, 27, 185),
      }),
      {{u"twk.detail.view.support.scheme", K::Text, 1239, 0, u"fs,csidl,itemidlist,archive,ftp,etp,feed,virtual,search,tag,grep"},
       {u"twk.detail.view.save_column_width", K::Bool, 1238, 1}}, {}, parent)
{
}

// The size is a plain Int here, so a negative number in the box stays negative. The IntCapped
// sizes of the next three pages would turn the same input into 2147483647: -1 reads as 4294967295
// unsigned and is then limited.
TwkOptionThumbViewPage::TwkOptionThumbViewPage(QWidget* parent)
    : TwkOptionTablePage(Page(564, {
          Label(u"スキーム :", 7, 9, 100), Edit(1241, 110, 7, 185),
          Label(u"サムネイルの大きさ :", 7, 27, 100), Number(1272, 110, 25),
      }),
      {{u"twk.thumb.view.support.scheme", K::Text, 1241, 0, u""},
       {u"twk.thumb.view.thumb.size", K::Int, 1272, 120}}, {}, parent)
{
}

// The ids tie the three tables together: a box's id stands in the template and in its field, and
// for 1003 and 1002 in the anchors as well. Changing an id in one place only would cut the key or
// the anchor off from its control. The line needs a real id, 1252, just because it is anchored.
TwkOptionMixViewPage::TwkOptionMixViewPage(QWidget* parent)
    : TwkOptionTablePage(Page(567, {
          Label(u"スキーム :", 7, 9, 100), Edit(1248, 110, 7, 185),
          Label(u"サムネイルの大きさ :", 7, 27, 100), Number(1251, 110, 25),
          Label(u"表示行数 :", 7, 45, 100), Number(1001, 110, 43),
          Line(1252, 7, 63, 288),
          Label(u"タイトルに表示する項目 :", 7, 70, 200), Edit(1003, 7, 81, 288),
          Label(u"表示する項目 :", 7, 100, 200), Edit(1002, 7, 111, 288, platform::ui::kMultiLine, 40),
      }),
      {{u"twk.mix.view.support.scheme", K::Text, 1248, 0, u""},
       {u"twk.mix.view.thumbnail.size", K::IntCapped, 1251, 80},
       {u"twk.mix.view.disp.line", K::IntCapped, 1001, 2},
       {u"twk.mix.view.disp.title", K::Text, 1003, 0, u"File.DisplayName"},
       {u"twk.mix.view.disp.info", K::Text, 1002, 0, u"File.Size File.LastWriteTime <br> File.Tag"}},
      {{1252, A::kStretchRight}, {1003, A::kStretchRight}, {1002, A::kStretchRight}}, parent)
{
}

// The id 1258 is the box for the thumbnail count here and the etched line on the SmileVideo page.
// Ids have to differ only within one page, since each page is a dialog of its own.
TwkOptionMovieViewPage::TwkOptionMovieViewPage(QWidget* parent)
    : TwkOptionTablePage(Page(568, {
          Label(u"スキーム :", 7, 9, 100), Edit(1249, 110, 7, 185),
          Label(u"サムネイルの大きさ :", 7, 27, 100), Number(1253, 110, 25),
          Label(u"サムネイルの数 :", 7, 45, 100), Number(1258, 110, 43),
          Label(u"表示行数 :", 7, 63, 100), Number(1255, 110, 61),
          Line(1254, 7, 81, 288),
          Label(u"タイトルに表示する項目 :", 7, 87, 200), Edit(1256, 7, 98, 288),
          Label(u"表示する項目 :", 7, 116, 200), Edit(1257, 7, 127, 288, platform::ui::kMultiLine, 40),
      }),
      {{u"twk.movie.view.support.scheme", K::Text, 1249, 0, u""},
       {u"twk.movie.view.thumbnail.size", K::IntCapped, 1253, 80},
       {u"twk.movie.view.thumbnail.count", K::IntCapped, 1258, 3},
       {u"twk.movie.view.disp.line", K::IntCapped, 1255, 2},
       {u"twk.movie.view.disp.title", K::Text, 1256, 0, u"File.DisplayName"},
       {u"twk.movie.view.disp.info", K::Text, 1257, 0, u"File.Size File.LastWriteTime <br> File.Tag"}},
      {{1254, A::kStretchRight}, {1256, A::kStretchRight}, {1257, A::kStretchRight}}, parent)
{
}

// Four item boxes share the page's 180 units, and the last one ends at 163 + 14 = 177. The
// multi-line box therefore keeps the default height of 14: with the 40 units it has on the two
// pages before, it would reach 147 and cover the header label at 124 and the box at 135.
TwkOptionSmileVideoViewPage::TwkOptionSmileVideoViewPage(QWidget* parent)
    : TwkOptionTablePage(Page(569, {
          Label(u"スキーム :", 7, 9, 100), Edit(1250, 110, 7, 185),
          Label(u"サムネイルの大きさ :", 7, 27, 100), Number(1259, 110, 25),
          Label(u"表示行数 :", 7, 45, 100), Number(1260, 110, 43),
          Line(1258, 7, 63, 288),
          Label(u"タイトルに表示する項目 :", 7, 68, 200), Edit(1261, 7, 79, 288),
          Label(u"表示する項目 :", 7, 96, 200), Edit(1262, 7, 107, 288, platform::ui::kMultiLine),
          Label(u"ヘッダーに表示する項目 :", 7, 124, 200), Edit(1263, 7, 135, 288),
          Label(u"フッターに表示する項目 :", 7, 152, 200), Edit(1264, 7, 163, 288),
      }),
      {{u"twk.smilevideo.view.support.scheme", K::Text, 1250, 0, u"niconico"},
       {u"twk.smilevideo.view.thumbnail.size", K::IntCapped, 1259, 80},
       {u"twk.smilevideo.view.disp.line", K::IntCapped, 1260, 6},
       {u"twk.smilevideo.view.disp.title", K::Text, 1261, 0, u"SmileVideo.Title"},
       {u"twk.smilevideo.view.disp.info", K::Text, 1262, 0, u"SmileVideo.Thumb.description"},
       {u"twk.smilevideo.view.disp.header", K::Text, 1263, 0, u"SmileVideo.Thumb.first_retrieve"},
       {u"twk.smilevideo.view.disp.footer", K::Text, 1264, 0, u"SmileVideo.Thumb.view_counter SmileVideo.Thumb.comment_num SmileVideo.Thumb.mylist_counter"}},
      {{1258, A::kStretchRight}, {1261, A::kStretchRight}, {1262, A::kStretchRight}}, parent)
{
}

// Not a table page, because the number of keys varies with the map. Both combo boxes are drop-down
// lists, so a scheme or set name is picked from the entries that OnInitDialog adds, not typed.
// OnPageCollect is not overridden: the buttons have already put each edit into mapping_.
TwkOptionDetailViewColumnSetPage::TwkOptionDetailViewColumnSetPage(QWidget* parent)
    : TwkOptionPage(Page(kTemplateId, {
          {kListId, ControlKind::ReportList, {}, 7, 7, 288, 110, platform::ui::kSingleSelect},
          Label(u"スキーマ :", 7, 125, 70),
          {kSchemeId, ControlKind::ComboBox, {}, 80, 123, 100, 100, platform::ui::kDropDownList | platform::ui::kSorted},
          Label(u"カラムセット :", 7, 143, 70),
          {kColumnSetId, ControlKind::ComboBox, {}, 80, 141, 100, 100, platform::ui::kDropDownList | platform::ui::kSorted},
          Button(kAddId, u"追加 / 更新", 190, 123, 60),
          Button(kDeleteId, u"削除", 190, 141, 60),
      }), parent)
{
}
// clang-format on

namespace {

// The address schemes the details view may be chosen for.
constexpr const char16_t* kSchemes[] = {u"fs", u"csidl", u"itemidlist", u"ftp", u"etp", u"search", u"grep",
                                        u"http", u"feed", u"niconico", u"virtual", u"archive", u"tag"};

// The key of one half of a pair: index 3 with ".scheme" gives
// "twk.detail.view.columnset.map.3.scheme". Reading and storing both build their keys here, so the
// two cannot drift apart.
std::u16string PairKey(size_t index, const char16_t* field)
{
    char digits[16];
    // to_chars writes no terminating zero, so the end pointer it returns is what bounds the
    // digits. A 32-bit count needs ten of the sixteen places at most.
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    std::u16string key = TwkOptionDetailViewColumnSetPage::kPairPrefix;
    // The range form of append widens each char to char16_t, which leaves the digits' values as
    // they are.
    key.append(digits, end);
    return key + field;
}

// The highest index of a stored pair key ("....map.<i>.scheme" or ".columnset"), or -1.
int64_t HighestStoredPair()
{
    // -1 makes "highest + 1" come out as 0 when no pair is stored, so the caller then walks over
    // nothing.
    int64_t highest = -1;
    TwkSys* sys = CoreSys();
    if (!sys) return highest;
    const std::u16string prefix = TwkOptionDetailViewColumnSetPage::kPairPrefix;
    for (const auto& [key, value] : sys->Properties().Snapshot()) {
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        int64_t index = 0;
        size_t i = prefix.size();
        // The limit on index ends the loop before a long run of digits can overflow the 64-bit
        // number. A run cut short this way leaves a digit at key[i], and the test below then drops
        // the key.
        for (; i < key.size() && key[i] >= u'0' && key[i] <= u'9' && index < INT32_MAX; ++i) index = index * 10 + (key[i] - u'0');
        // At least one digit and then a dot are required. The count key shares the prefix but goes
        // on with "count", so it is passed over, while "12.scheme" after the prefix yields 12.
        if (i > prefix.size() && i < key.size() && key[i] == u'.') highest = std::max(highest, index);
    }
    return highest;
}

}  // namespace

platform::ui::ReportList* TwkOptionDetailViewColumnSetPage::List() const { return GetDlgItemAs<platform::ui::ReportList>(kListId); }

bool TwkOptionDetailViewColumnSetPage::OnInitDialog()
{
    mapping_.clear();
    // A missing count reads as 0 and gives an empty map. A negative one does too: it becomes the
    // smaller value in the minimum below, so the loop does not run and no empty pair is added.
    const int64_t count = util::GetConfigInt(kCountKey, 0);
    // Every pair past the highest stored one reads as the same empty pair, so the walk ends there
    // and a damaged count costs nothing.
    const int64_t walk = std::min(count, HighestStoredPair() + 1);
    // emplace leaves an existing entry alone, which is what lets the first of two pairs with the
    // same scheme win.
    for (int64_t i = 0; i < walk; ++i)
        mapping_.emplace(util::GetConfigString(PairKey(i, u".scheme"), u""), util::GetConfigString(PairKey(i, u".columnset"), u""));
    // One empty pair stands for all those past the walk, since the map would merge them anyway.
    // With a count of 5 and 1 as the highest stored index, pairs 0 and 1 are read and this adds
    // the rest as one.
    if (count > walk) mapping_.emplace(u"", u"");

    if (platform::ui::ReportList* list = List()) {
        list->InsertColumn(0, QStringLiteral("スキーム"), 100);
        list->InsertColumn(1, QStringLiteral("カラムセット"), 100);
        // Each row goes in at the top: the list shows the schemes in descending order.
        for (const auto& [scheme, set] : mapping_) {
            // With archive, fs and tag in the map, the rows end up as tag, fs, archive. The new
            // row is always row 0, so the set name goes there too.
            list->InsertItem(0, platform::ToQString(scheme));
            list->SetItemText(0, 1, platform::ToQString(set));
        }
    }
    if (auto* schemes = GetDlgItemAs<QComboBox>(kSchemeId)) {
        for (const char16_t* scheme : kSchemes) platform::ui::AddString(schemes, QString::fromUtf16(scheme));
        // Adding to an empty combo box makes Qt select an entry. Index -1 undoes that, and both
        // buttons do nothing until the user has picked a scheme.
        schemes->setCurrentIndex(-1);
    }
    if (auto* sets = GetDlgItemAs<QComboBox>(kColumnSetId)) {
        if (TwkSys* sys = CoreSys())
            for (const auto& set : sys->columnSets.Records())
                if (set) platform::ui::AddString(sets, platform::ToQString(set->name));
        sets->setCurrentIndex(-1);
    }
    return false;
}

// Rows must be searched by text: the list starts in descending order and added schemes go to the
// bottom, so a row number says nothing about the place in the map.
int TwkOptionDetailViewColumnSetPage::FindRow(const std::u16string& scheme) const
{
    const platform::ui::ReportList* list = List();
    if (!list) return -1;
    const QString text = platform::ToQString(scheme);
    for (int row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row, 0) == text) return row;
    return -1;
}

bool TwkOptionDetailViewColumnSetPage::OnCommand(int id)
{
    switch (id) {
    case kAddId: OnAddOrUpdate(); return true;
    case kDeleteId: OnDelete(); return true;
    default: return false;
    }
}

// Adds a pair or changes the set of a scheme already mapped, in the map and the list alike. Both
// boxes need a selection; otherwise nothing changes.
void TwkOptionDetailViewColumnSetPage::OnAddOrUpdate()
{
    auto* schemes = GetDlgItemAs<QComboBox>(kSchemeId);
    auto* sets = GetDlgItemAs<QComboBox>(kColumnSetId);
    platform::ui::ReportList* list = List();
    if (!schemes || !sets || !list || schemes->currentIndex() < 0 || sets->currentIndex() < 0) return;
    const std::u16string scheme = platform::FromQString(schemes->currentText());
    const std::u16string set = platform::FromQString(sets->currentText());
    const auto [it, added] = mapping_.emplace(scheme, set);
    if (added) {
        const int row = list->InsertItem(list->GetItemCount(), platform::ToQString(scheme));
        list->SetItemText(row, 1, platform::ToQString(set));
        return;
    }
    // emplace did not touch the existing entry, so the new set name has to be assigned through the
    // iterator it returned.
    it->second = set;
    const int row = FindRow(scheme);
    if (row >= 0) list->SetItemText(row, 1, platform::ToQString(set));
}

// Removes the pair of the scheme chosen in the combo box; the row selected in the list plays no
// part.
void TwkOptionDetailViewColumnSetPage::OnDelete()
{
    auto* schemes = GetDlgItemAs<QComboBox>(kSchemeId);
    if (!schemes || schemes->currentIndex() < 0) return;
    const std::u16string scheme = platform::FromQString(schemes->currentText());
    // A scheme without a pair ends here, before the list is searched for a row it does not have.
    if (mapping_.erase(scheme) == 0) return;
    if (platform::ui::ReportList* list = List()) list->DeleteItem(FindRow(scheme));
}

// Numbers the pairs afresh from 0 in map order, so a deletion leaves no gap. After going from
// three pairs to two, the count is 2 and pairs 0 and 1 are rewritten; the old pair 2 stays, but
// the count keeps the next walk from reaching it.
void TwkOptionDetailViewColumnSetPage::OnPageStore()
{
    util::SetConfigInt(kCountKey, static_cast<int32_t>(mapping_.size()));
    size_t i = 0;
    for (const auto& [scheme, set] : mapping_) {
        util::SetConfigString(PairKey(i, u".scheme"), scheme);
        util::SetConfigString(PairKey(i, u".columnset"), set);
        ++i;
    }
}

}  // namespace twk
