// The option pages over a real property store: how boxes read numbers, the kinds keys are stored
// with, the named-path and column-set lists, the viewer position and the extension lists; and the
// layout of every page (no control on another, every text fits its control).

#include "ui/options/TwkOptionGeneralPages.h"
#include "ui/options/TwkOptionViewPages.h"
#include "ui/options/TwkOptionViewerPages.h"

#include "core/base/TwkCodes.h"
#include "option_test_fixture.h"
#include "platform/ui/dialog_controls.h"
#include "ui/options/TwkOptionDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace twk;
using K = libqz::qzValue::Kind;

// Pages are tested without the dialog around them: a test writes values to the store, builds a
// page, edits its controls and sends the two messages an OK would send. Collect takes the
// controls' contents into the page and Store writes them out, so the order is fixed. The pages
// with lists change their working data as soon as a button is pressed, and their tests send Store
// alone. Results are read back through Dump as pairs of kind and text. The last test uses the
// whole dialog to measure the layout.
class OptionPagesTest : public twk_test::OptionStoreTest {
protected:
    template <class PageClass>
    std::unique_ptr<PageClass> Open()
    {
        // Values a test wants shown have to be in the store before this point.
        auto page = std::make_unique<PageClass>();
        page->Create();
        return page;
    }
    // What OK does to a page: collect, then store.
    static void CollectAndStore(TwkOptionPage& page)
    {
        // Store writes what the page last collected, so sending it first would write the values
        // from before the edit.
        page.Send(TwkMsgOptionPageCollect, 0, 0);
        page.Send(TwkMsgOptionPageStore, 0, 0);
    }
    // The text is set directly, past the filter that applies to typed keys. That is how "abc" or
    // "12abc" gets into a number box.
    static void Type(TwkOptionPage& page, int id, const QString& text) { page.SetDlgItemText(id, text); }
    template <class PageClass>
    static std::function<std::unique_ptr<TwkOptionPage>()> Maker()
    {
        return [] { return std::make_unique<PageClass>(); };
    }
};

// A text outside the signed 32-bit range gives 0; it is neither clamped nor wrapped: 2147483648 is
// one too many, while -2147483648 just fits. Unsigned keys take the bits of the signed result, so
// -1 is stored as 4294967295. On the capped pages -5 becomes 4294967291 as unsigned, which is
// above 2147483647 and is cut to that.
TEST_F(OptionPagesTest, NumberBoxesStoreTheSignedReadingOfTheirTextEachPageWithItsKindAndCap)
{
    struct Case {
        std::function<std::unique_ptr<TwkOptionPage>()> make;
        int id;
        const char16_t* key;
        QString typed;
        Entry stored;
    };
    const std::u16string kMin = u"-2147483648";
    // clang-format off
    const Case cases[] = {
        // The conversion every integer box shares.
        {Maker<TwkOptionTabPage>(), 1278, u"twk.tab_width_max", "",            {K::kInt32, u"0"}},
        {Maker<TwkOptionTabPage>(), 1278, u"twk.tab_width_max", "abc",         {K::kInt32, u"0"}},
        {Maker<TwkOptionTabPage>(), 1278, u"twk.tab_width_max", "-12",         {K::kInt32, u"-12"}},
        {Maker<TwkOptionTabPage>(), 1278, u"twk.tab_width_max", "12abc",       {K::kInt32, u"12"}},
        {Maker<TwkOptionTabPage>(), 1278, u"twk.tab_width_max", " 7",          {K::kInt32, u"7"}},
        {Maker<TwkOptionTabPage>(), 1278, u"twk.tab_width_max", "2147483648",  {K::kInt32, u"0"}},
        {Maker<TwkOptionTabPage>(), 1278, u"twk.tab_width_max", "-2147483648", {K::kInt32, kMin}},
        // Shown and read signed, stored unsigned; beyond the signed range it reads as 0.
        {Maker<TwkOptionTempPage>(),       1267, u"twk.temp.limitsize",        "-1",         {K::kUInt32, u"4294967295"}},
        {Maker<TwkOptionTextViewerPage>(), 1269, u"twk.text.viewer.limitsize", "3000000000", {K::kUInt32, u"0"}},
        // The mixed, movie and SmileVideo pages cap the unsigned reading; the thumbnail view keeps it.
        {Maker<TwkOptionMixViewPage>(),        1001, u"twk.mix.view.disp.line",          "-5", {K::kInt32, u"2147483647"}},
        {Maker<TwkOptionMovieViewPage>(),      1258, u"twk.movie.view.thumbnail.count",  "-5", {K::kInt32, u"2147483647"}},
        {Maker<TwkOptionSmileVideoViewPage>(), 1260, u"twk.smilevideo.view.disp.line",   "-5", {K::kInt32, u"2147483647"}},
        {Maker<TwkOptionMixViewPage>(),        1251, u"twk.mix.view.thumbnail.size",     "96", {K::kInt32, u"96"}},
        {Maker<TwkOptionThumbViewPage>(),      1272, u"twk.thumb.view.thumb.size",       "-5", {K::kInt32, u"-5"}},
        {Maker<TwkOptionThumbPage>(),          1002, u"twk.thumb.interval",              "-5", {K::kInt32, u"-5"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::unique_ptr<TwkOptionPage> page = c.make();
        page->Create();
        Type(*page, c.id, c.typed);
        CollectAndStore(*page);
        // Indexing a key that was not stored yields an empty entry, which matches no case, so a
        // missing write fails here too.
        EXPECT_EQ(Dump()[c.key], c.stored) << c.typed.toStdString() << " in " << c.id;
    }
}

TEST_F(OptionPagesTest, StoredValuesShowAsTheirPagesReadThem)
{
    Store(u"twk.tab_width_max", Text(u"150"));  // a text reads as the number 0
    // The box shows the value as signed: 3000000000 - 4294967296 = -1294967296. Collecting turns
    // that text back into the same 32 bits, so opening the page and pressing OK does not alter a
    // large limit.
    Store(u"twk.temp.limitsize", UInt(3000000000u));
    Store(u"twk.tab_auto_color", Int(0));
    // Any value but 0 ticks the box, not just 1.
    Store(u"twk.home_on_newtab", Int(5));
    auto tab = Open<TwkOptionTabPage>();
    EXPECT_EQ(tab->GetDlgItemText(1278), QStringLiteral("0"));
    EXPECT_FALSE(tab->IsDlgButtonChecked(1216));
    EXPECT_TRUE(tab->IsDlgButtonChecked(1214));
    auto temp = Open<TwkOptionTempPage>();
    EXPECT_EQ(temp->GetDlgItemText(1267), QStringLiteral("-1294967296"));
    CollectAndStore(*temp);
    EXPECT_EQ(Dump()[u"twk.temp.limitsize"], (Entry{K::kUInt32, u"3000000000"})) << "an untouched box gives back what it showed";
    // Typing takes digits only in a number box.
    auto* box = temp->GetDlgItemAs<QLineEdit>(1267);
    box->clear();
    box->setFocus();
    // Real key events are needed here, since the filter acts on typing; the "a" is dropped and the
    // digits around it join up.
    QTest::keyClicks(box, QStringLiteral("1a2"));
    EXPECT_EQ(box->text(), QStringLiteral("12"));
}

TEST_F(OptionPagesTest, ThePathPageEditsItsWorkingListByExactNameAndStoreRewritesOnlyItsTexts)
{
    Store(u"twk.path.temp", Text(u"/var/tmp"));
    Store(u"twk.path.susie", Text(u"/opt/susie"));
    Store(u"twk.path.number", Int(7));  // not a text: never listed, never touched
    // This key begins with "twk.path" but lacks the dot after it, so it must not be taken for a
    // named path.
    Store(u"twk.pathology", Text(u"x"));
    auto page = Open<TwkOptionPathPage>();
    using Entries = TwkOptionPathPage::Entries;
    EXPECT_EQ(page->Working(), (Entries{{u"susie", u"/opt/susie"}, {u"temp", u"/var/tmp"}}));
    platform::ui::ReportList* list = page->List();
    // An assertion that stops the test, because the lines below use the second row without
    // checking that it exists.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1, 1), QStringLiteral("/var/tmp"));

    // A row that becomes current fills the boxes.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(page->GetDlgItemText(TwkOptionPathPage::kKeyId), QStringLiteral("temp"));
    EXPECT_EQ(page->GetDlgItemText(TwkOptionPathPage::kPathId), QStringLiteral("/var/tmp"));

    // The steps build on one another. The first makes the list susie, temp, Temp; the fourth
    // changes the path of susie where it stands; the fifth removes temp. The other three leave the
    // list alone.
    struct Step {
        QString key, path;
        int button;
    };
    // clang-format off
    const Step steps[] = {
        {"Temp",  "/home/u/tmp", TwkOptionPathPage::kAddId},     // case counts: a second entry
        {"temp",  "",            TwkOptionPathPage::kAddId},     // no path: nothing
        {"",      "/x",          TwkOptionPathPage::kAddId},     // no key: nothing
        {"susie", "/opt/spi",    TwkOptionPathPage::kAddId},     // update in place
        {"temp",  "",            TwkOptionPathPage::kDeleteId},  // by the key box, not the row
        {"nope",  "",            TwkOptionPathPage::kDeleteId},  // no such name: nothing
    };
    // clang-format on
    for (const Step& s : steps) {
        // Both boxes are set for every step, so nothing left from the row selected above or from
        // an earlier step takes part.
        Type(*page, TwkOptionPathPage::kKeyId, s.key);
        Type(*page, TwkOptionPathPage::kPathId, s.path);
        page->OnCommand(s.button);
    }
    // The new entry has moved up to row 1 after the removal, and the rows shown must agree with
    // the working list.
    EXPECT_EQ(page->Working(), (Entries{{u"susie", u"/opt/spi"}, {u"Temp", u"/home/u/tmp"}}));
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1, 0), QStringLiteral("Temp"));

    // No collect is sent: the buttons have already changed the working list, and whatever is still
    // in the boxes is not an entry.
    page->Send(TwkMsgOptionPageStore, 0, 0);
    const auto stored = Dump();
    // Storing has to remove the key of a deleted entry; otherwise it would be listed again the
    // next time the page opens.
    EXPECT_EQ(stored.count(u"twk.path.temp"), 0u);
    EXPECT_EQ(stored.at(u"twk.path.Temp"), (Entry{K::kWideString, u"/home/u/tmp"}));
    EXPECT_EQ(stored.at(u"twk.path.susie"), (Entry{K::kWideString, u"/opt/spi"}));
    // The number and the lookalike key show that the removal is limited to text values under the
    // exact prefix.
    EXPECT_EQ(stored.at(u"twk.path.number"), (Entry{K::kInt32, u"7"}));
    EXPECT_EQ(stored.at(u"twk.pathology"), (Entry{K::kWideString, u"x"}));
}

TEST_F(OptionPagesTest, TheColumnSetPageKeepsTheFirstPairPerSchemeAndStoresRenumberedPairs)
{
    // The sets are added out of alphabetical order so that the sorted box below proves something.
    for (const char16_t* name : {u"Photos", u"Audio"}) sys_->columnSets.Append(std::make_shared<TwkColumnSet>(TwkColumnSet{name, u"File.Name"}));
    const auto pair = [&](int i, const char16_t* scheme, const char16_t* set) {
        const std::u16string base = u"twk.detail.view.columnset.map." + Decimal(i);
        Store(base + u".scheme", Text(scheme));
        Store(base + u".columnset", Text(set));
    };
    // The count is one more than the pairs written below, which makes the page read an index that
    // has no keys.
    Store(u"twk.detail.view.columnset.map.count", Int(4));
    pair(0, u"fs", u"Photos");
    pair(1, u"ftp", u"Audio");
    pair(2, u"fs", u"Audio");  // the same scheme again: dropped
    // Pair 3 was never stored: an empty scheme with an empty set.
    auto page = Open<TwkOptionDetailViewColumnSetPage>();
    using Map = std::map<std::u16string, std::u16string>;
    // The fs entry keeps Photos from pair 0, although pair 2 names Audio for it later.
    EXPECT_EQ(page->Mapping(), (Map{{u"", u""}, {u"fs", u"Photos"}, {u"ftp", u"Audio"}}));
    platform::ui::ReportList* list = page->List();
    ASSERT_EQ(list->GetItemCount(), 3);
    // Rows start as ftp, fs and the empty scheme, the reverse of the map's order. The row numbers
    // used below rest on this.
    EXPECT_EQ(list->GetItemText(0, 0), QStringLiteral("ftp")) << "rows in descending order";
    EXPECT_EQ(list->GetItemText(2, 0), QString());

    auto* schemes = page->GetDlgItemAs<QComboBox>(TwkOptionDetailViewColumnSetPage::kSchemeId);
    auto* sets = page->GetDlgItemAs<QComboBox>(TwkOptionDetailViewColumnSetPage::kColumnSetId);
    EXPECT_EQ(schemes->currentIndex(), -1);
    EXPECT_EQ(platform::ui::BoxEntries(sets), (QStringList{"Audio", "Photos"}));
    EXPECT_EQ(platform::ui::BoxEntries(schemes).first(), QStringLiteral("archive"));
    EXPECT_EQ(schemes->count(), 13);

    page->OnCommand(TwkOptionDetailViewColumnSetPage::kAddId);  // nothing chosen: nothing
    EXPECT_EQ(page->Mapping().size(), 3u);
    schemes->setCurrentText(QStringLiteral("fs"));
    sets->setCurrentText(QStringLiteral("Audio"));
    page->OnCommand(TwkOptionDetailViewColumnSetPage::kAddId);  // mapped already: only the set changes
    EXPECT_EQ(list->GetItemCount(), 3);
    // Row 1 is fs, changed from Photos to Audio without moving.
    EXPECT_EQ(list->GetItemText(1, 1), QStringLiteral("Audio"));
    schemes->setCurrentText(QStringLiteral("tag"));
    page->OnCommand(TwkOptionDetailViewColumnSetPage::kAddId);  // new: a row at the end
    // The set box still holds Audio from the step before, so tag is mapped to Audio as well. The
    // new row goes to the end and is not sorted in.
    EXPECT_EQ(list->GetItemText(3, 0), QStringLiteral("tag"));
    schemes->setCurrentText(QStringLiteral("ftp"));
    // Deleting goes by the scheme in the box, so no row has to be selected.
    page->OnCommand(TwkOptionDetailViewColumnSetPage::kDeleteId);
    schemes->setCurrentText(QStringLiteral("grep"));
    page->OnCommand(TwkOptionDetailViewColumnSetPage::kDeleteId);  // not mapped: nothing
    // Four rows less ftp leave three; the attempt with grep changes nothing.
    EXPECT_EQ(list->GetItemCount(), 3);

    // Pairs are numbered afresh from 0 in the map's ascending order: the empty scheme, fs, tag.
    // Index 1 held ftp before and index 2 the dropped fs, so both are overwritten, and the count
    // falls from 4 to 3.
    page->Send(TwkMsgOptionPageStore, 0, 0);
    const auto stored = Dump();
    // clang-format off
    const std::pair<std::u16string, std::u16string> expected[] = {
        {u"twk.detail.view.columnset.map.count",       u"3"},
        {u"twk.detail.view.columnset.map.0.scheme",    u""},
        {u"twk.detail.view.columnset.map.0.columnset", u""},
        {u"twk.detail.view.columnset.map.1.scheme",    u"fs"},
        {u"twk.detail.view.columnset.map.1.columnset", u"Audio"},
        {u"twk.detail.view.columnset.map.2.scheme",    u"tag"},
        {u"twk.detail.view.columnset.map.2.columnset", u"Audio"},
    };
    // clang-format on
    for (const auto& [key, value] : expected) EXPECT_EQ(stored.at(key).second, value) << QString::fromStdU16String(key).toStdString();
}

TEST_F(OptionPagesTest, AHugeStoredCountReadsOnlyUpToTheStoredPairs)
{
    // Trusting this count would mean over two billion lookups. Reading ends at the highest stored
    // index, 5.
    Store(u"twk.detail.view.columnset.map.count", Int(2147483647));
    Store(u"twk.detail.view.columnset.map.5.scheme", Text(u"fs"));
    auto page = Open<TwkOptionDetailViewColumnSetPage>();
    using Map = std::map<std::u16string, std::u16string>;
    // Indexes 0 to 4 have no keys and fall together into one empty entry; index 5 has a scheme but
    // no set.
    EXPECT_EQ(page->Mapping(), (Map{{u"", u""}, {u"fs", u""}}));
}

TEST_F(OptionPagesTest, TheViewerPositionShowsZeroAndOneAsItsButtonsAndKeepsAnyOtherValueUntilOneIsTicked)
{
    struct Case {
        int32_t stored;
        int click;  // 0: none
        int32_t after;
    };
    // With 2 or -1 stored neither button is ticked, and collecting must not read that as 0. Once a
    // button is clicked its own value replaces the odd one, as in 2 with a click on 1271 giving 1.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {-1, 0, -1}, {2, 1271, 1}, {0, 1271, 1}, {1, 1270, 0}};
    for (const Case& c : cases) {
        Store(u"twk.viewer.position", Int(c.stored));
        auto page = Open<TwkOptionViewerPage>();
        EXPECT_EQ(page->IsDlgButtonChecked(1270), c.stored == 0);
        EXPECT_EQ(page->IsDlgButtonChecked(1271), c.stored == 1);
        if (c.click) page->GetDlgItemAs<QAbstractButton>(c.click)->click();
        CollectAndStore(*page);
        EXPECT_EQ(Dump()[u"twk.viewer.position"], (Entry{K::kInt32, Decimal(c.after)})) << c.stored << " " << c.click;
    }
}

TEST_F(OptionPagesTest, ExtensionListsAndItemTextsAreStoredExactlyAsTyped)
{
    struct Case {
        std::function<std::unique_ptr<TwkOptionPage>()> make;
        int id;
        const char16_t* key;
    };
    const Case cases[] = {
        {Maker<TwkOptionTextViewerPage>(), 1268, u"twk.text.viewer.ext"},
        {Maker<TwkOptionBinaryViewerPage>(), 1268, u"twk.binary.viewer.ext"},
        {Maker<TwkOptionPdfViewerPage>(), 1268, u"twk.pdf.viewer.ext"},
        {Maker<TwkOptionMixViewPage>(), 1002, u"twk.mix.view.disp.info"},
    };
    // Outer blanks, mixed case and a doubled separator: trimming, lower-casing or splitting and
    // rejoining the list would each change this text.
    const std::u16string typed = u" txt; INI ;;  md ";
    for (const Case& c : cases) {
        std::unique_ptr<TwkOptionPage> page = c.make();
        page->Create();
        Type(*page, c.id, QString::fromStdU16String(typed));
        CollectAndStore(*page);
        EXPECT_EQ(Dump()[c.key], (Entry{K::kWideString, typed})) << QString::fromStdU16String(c.key).toStdString();
    }
}

// Every page as the options dialog shows it: no two controls on one another (a group frame aside),
// and every label, box and button wide and tall enough for its text.
TEST_F(OptionPagesTest, EveryPageLaysItsControlsOutWithoutOverlapAndWithRoomForTheirTexts)
{
    TwkOptionDlg dlg;
    dlg.Create();
    dlg.show();
    for (int slot = 0; slot < TwkOptionDlg::kSlotCount; ++slot) {
        TwkOptionPage* page = dlg.Page(slot);
        if (!page) continue;
        // The page is shown directly, so its slot's tree node does not have to become current.
        dlg.ShowPage(page);
        std::vector<QWidget*> controls;
        // Only direct children are compared. A compound control has inner widgets that lie within
        // it and would count as overlaps.
        for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(page)) controls.push_back(w);
        for (size_t i = 0; i < controls.size(); ++i) {
            QWidget* a = controls[i];
            EXPECT_TRUE(page->rect().contains(a->geometry())) << slot << " " << a->metaObject()->className();
            // Starting after i tests each pair once and never a control against itself.
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(a->geometry().intersects(controls[j]->geometry()))
                    << "page " << slot << ": " << a->metaObject()->className() << " and " << controls[j]->metaObject()->className();
            QString text;
            if (auto* label = qobject_cast<QLabel*>(a)) text = label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(a)) text = button->text();
            // Controls other than labels and buttons leave the text empty; they take part in the
            // overlap check but not in the size checks.
            if (text.isEmpty()) continue;
            // The plain button rule is the default, and the next two lines replace it where it
            // does not fit: a label has no frame to allow for.
            int need = a->fontMetrics().horizontalAdvance(text) + 8;  // a push button's text and its frame
            if (qobject_cast<QLabel*>(a)) need = a->fontMetrics().horizontalAdvance(text);
            // A check box or radio button also needs room for its mark, whose size depends on the
            // style, so the control's own size hint is used.
            if (qobject_cast<QCheckBox*>(a) || qobject_cast<QRadioButton*>(a)) need = a->sizeHint().width();
            EXPECT_GE(a->width(), need) << "page " << slot << ": " << text.toStdString();
            // One line of text is the measure for the height, in keeping with the width, which is
            // also taken as if the text were on a single line.
            EXPECT_GE(a->height(), a->fontMetrics().height()) << "page " << slot << ": " << text.toStdString();
        }
    }
}

}  // namespace
