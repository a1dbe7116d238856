// The smart-tag manager over a real smart-tag store: queries that do not parse are refused, OK
// publishes the compiled list at once (a reader thread sees the old list or the new one, never a
// part), and Cancel in any manage dialog leaves every store and its changed flag as they were.

#include "ui/dialog/TwkManageFilterDlg.h"
#include "ui/dialog/TwkManageSmartTagDlg.h"
#include "ui/dialog/TwkManageThemeDlg.h"

#include "dialog_test_util.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/ui/dialog_controls.h"
#include "ui/filter/TwkFilterEdit.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace twk;
using Dlg = TwkManageSmartTagDlg;

// Drives the smart-tag manager against a store of two tags, then runs all three manage dialogs
// through Cancel and through the saving of their window rectangles. The manager edits a working
// list; OK compiles it and publishes it to the store, while Cancel drops it. Tests either call a
// dialog's handlers directly or set a dialog runner before calling the Run function. Readers take
// a snapshot of the store's tags, which lets one test read from a second thread while OK replaces
// the list.
class ManageSmartTagTest : public twk_test::ManageDialogTest {
protected:
    void SetUp() override
    {
        ManageDialogTest::SetUp();
        AddSmartTag(u"写真", u"$.Type = image", u"tag.photo");
        AddSmartTag(u"大物", u"$.Size > 1000");
        // Adding the tags must not count as a change when a test asks IsDirty later.
        sys_.smartTags.SetDirty(false);
    }
    struct Tag {
        std::u16string name, query, theme;
        // Tells only whether the tag has a compiled query, not what it was compiled to.
        bool compiled;
        bool operator==(const Tag&) const = default;
    };
    std::vector<Tag> Stored() const
    {
        std::vector<Tag> out;
        for (const auto& t : *sys_.smartTags.Tags())
            out.push_back({t->GetName(), t->GetQuery(), t->GetTheme(), t->CompiledQuery() != nullptr});
        return out;
    }
    static void Type(Dlg& dlg, const std::u16string& name, const std::u16string& query, const std::u16string& theme)
    {
        dlg.SetDlgItemText(Dlg::kNameId, QString::fromStdU16String(name));
        dlg.SetDlgItemText(Dlg::kQueryId, QString::fromStdU16String(query));
        dlg.SetDlgItemText(Dlg::kThemeId, QString::fromStdU16String(theme));
    }
    static std::vector<std::u16string> Rows(Dlg& dlg)
    {
        std::vector<std::u16string> rows;
        for (int i = 0; i < dlg.List()->GetItemCount(); ++i) rows.push_back(dlg.List()->GetItemText(i, 0).toStdU16String());
        return rows;
    }
};

TEST_F(ManageSmartTagTest, NewUpdateAndDeleteWorkOnTheListAndOkStoresItCompiled)
{
    platform::ui::SetDialogRunner([](QDialog& d) {
        auto& dlg = dynamic_cast<Dlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("スマートタグ管理"));
        EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"写真", u"大物"}));
        // Selecting a row fills the edits from it, the theme included.
        dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::kQueryId), QStringLiteral("$.Type = image"));
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::kThemeId), QStringLiteral("tag.photo"));
        Type(dlg, u"動画", u"$.Type = video", u"tag.video");
        dlg.OnNew();
        // The name finds the tag, and the empty theme is written too: "tag.photo" is gone from the
        // stored result.
        Type(dlg, u"写真", u"$.Type = picture", u"");
        dlg.OnUpdate();
        Type(dlg, u"大物", u"", u"");
        dlg.OnDelete();
        // The edits keep their texts after a delete.
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::kNameId), QStringLiteral("大物"));
        EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"写真", u"動画"}));
        dlg.GetDlgItemAs<QPushButton>(IDOK)->click();
        return QDialog::Accepted;
    });
    EXPECT_EQ(RunManageSmartTagDlg(nullptr), IDOK);
    // The updated tag keeps its place, and the new one follows it. Both must have a compiled
    // query, so the publishing has to compile them and not just copy the texts.
    EXPECT_EQ(Stored(), (std::vector<Tag>{{u"写真", u"$.Type = picture", u"", true}, {u"動画", u"$.Type = video", u"tag.video", true}}));
    EXPECT_TRUE(sys_.smartTags.IsDirty());
}

TEST_F(ManageSmartTagTest, RefusalsShowTheirMessageAndLeaveTheList)
{
    const struct {
        const char* what;
        std::u16string name, query;
        void (Dlg::*button)();
        std::u16string text, caption;
        // A bad query or a name in use is an error; a tag that is not found is only information.
        UINT icon;
    } cases[] = {
        {"new, query does not parse", u"新", u"$.a = 1 )", &Dlg::OnNew, u"検索クエリーが不正です", u"エラー", MB_ICONERROR},
        {"update, query does not parse", u"写真", u"( $.a = 1", &Dlg::OnUpdate, u"検索クエリーが不正です", u"エラー", MB_ICONERROR},
        {"new, name in use", u"写真", u"$.a = 1", &Dlg::OnNew, u"既にその名前は使われています", u"エラー", MB_ICONERROR},
        {"update, unknown name", u"ない", u"$.a = 1", &Dlg::OnUpdate, u"指定のタグが見つかりませんでした。", u"報告", MB_ICONINFORMATION},
        {"delete, unknown name", u"ない", u"", &Dlg::OnDelete, u"指定のタグが見つかりませんでした。", u"報告", MB_ICONINFORMATION},
    };
    for (const auto& c : cases) {
        Dlg dlg;
        dlg.Create();
        boxes_.clear();
        // The theme "t" is in no stored tag, so a refused update that wrote some of its fields
        // would show up in the checks below.
        Type(dlg, c.name, c.query, u"t");
        (dlg.*c.button)();
        ASSERT_EQ(boxes_.size(), 1u) << c.what;
        EXPECT_EQ(boxes_[0].text, c.text) << c.what;
        EXPECT_EQ(boxes_[0].caption, c.caption) << c.what;
        EXPECT_EQ(boxes_[0].style, MB_OK | c.icon) << c.what;
        EXPECT_EQ(Rows(dlg), (std::vector<std::u16string>{u"写真", u"大物"})) << c.what;
        // The working list is checked besides the rows, as a handler could change one without the
        // other.
        ASSERT_EQ(dlg.Working().size(), 2u) << c.what;
        EXPECT_EQ(dlg.Working()[0].query, u"$.Type = image") << c.what;
        EXPECT_EQ(dlg.Working()[0].theme, u"tag.photo") << c.what;
    }
}

TEST_F(ManageSmartTagTest, DroppedFiltersAreLookedUpInTheFilterStore)
{
    // These get ids 5 and 6, behind the four fixed entries.
    AddFilter(u"画像", u"$.Type = image");
    AddFilter(u"大きい", u"$.Size > 100");
    Dlg dlg;
    dlg.Create();
    TwkFilterEdit* query = dlg.QueryEdit();
    query->setText(QStringLiteral("()"));
    query->setCursorPosition(1);
    // Store ids apply here, as this dialog has no filters of its own: 6 is "大きい" and goes in
    // first, then 5, both between the brackets.
    ASSERT_TRUE(Drop(*query, *FilterIds({6, 5})));
    EXPECT_EQ(query->text(), QStringLiteral("($.Size > 100 $.Type = image)"));
}

TEST_F(ManageSmartTagTest, OkPublishesTheWholeListWhileAReaderWalksIt)
{
    // Many tags, so that a reader seeing a half-filled list would notice.
    for (int i = 0; i < 200; ++i) AddSmartTag(u"old" + QString::number(i).toStdU16String(), u"$.Size > 1");
    // Two tags from the setup and 200 more make 202. The reader accepts this size or 3, nothing
    // between.
    const size_t oldCount = sys_.smartTags.Tags()->size();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // One snapshot is held for the whole pass, so the count and the size belong to the
            // same list. Calling Tags() again for the size could compare an old list with a new
            // one.
            const TwkSmartTagServer::Snapshot tags = sys_.smartTags.Tags();
            size_t compiled = 0;
            for (const TwkSmartTagServer::Tag& tag : *tags)
                if (tag->CompiledQuery() && !tag->GetName().empty()) ++compiled;
            // Torn means a tag without a name or a compiled query, or a list of a size that was
            // never published.
            if (compiled != tags->size() || (tags->size() != oldCount && tags->size() != 3)) ++torn;
            ++reads;
        }
    });
    Dlg dlg;
    dlg.Create();
    // Keep three: delete all the others.
    while (dlg.Working().size() > 3) {
        // The names are unique, so each round removes exactly one tag from the end. 199 rounds
        // leave "写真", "大物" and "old0"; the store still has all 202 until OK.
        Type(dlg, dlg.Working().back().name, {}, {});
        dlg.OnDelete();
    }
    while (reads.load() < 10) std::this_thread::yield();
    // At least ten passes are done by now, so the reader is known to be running when the list is
    // replaced.
    dlg.OnOK();
    while (reads.load() < 20) std::this_thread::yield();
    // Must be set before the join, since the reader's loop ends on nothing else.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(sys_.smartTags.Tags()->size(), 3u);
}

// ---- Cancel, in every manage dialog

TEST_F(ManageSmartTagTest, CancelLeavesEveryStoreAndItsFlagUntouched)
{
    AddFilter(u"画像", u"$.Type = image");
    sys_.themes->SetEntry({u"item", 0x112233, 0x445566, 0, TwkThemeEntry::Replace});
    // Flattens the three stores into one string, so a single comparison finds a changed text, a
    // lost entry or a new order.
    const auto snapshot = [this] {
        std::u16string s;
        for (const auto& f : sys_.filters.Items()) s += QString::number(f->id).toStdU16String() + f->name + f->query + u";";
        for (const auto& t : *sys_.smartTags.Tags()) s += t->GetName() + t->GetQuery() + t->GetTheme() + u";";
        std::vector<TwkThemeEntry> themes;
        sys_.themes->CopyTo(themes);
        for (const auto& e : themes) s += e.name + QString::number(e.fore).toStdU16String() + QString::number(e.mode).toStdU16String() + u";";
        return s;
    };
    const struct {
        const char* what;
        std::function<int()> run;
        // Each edit makes a change that OK would store. Without one, an unchanged store would
        // prove nothing about Cancel.
        std::function<void(QDialog&)> edit;
    } cases[] = {
        {"filters", [] { return RunManageFilterDlg(nullptr); },
         [](QDialog& d) {
             auto& dlg = dynamic_cast<TwkManageFilterDlg&>(d);
             dlg.SetDlgItemText(TwkManageFilterDlg::kNameId, QStringLiteral("画像"));
             dlg.OnDelete();
         }},
        {"smart tags", [] { return RunManageSmartTagDlg(nullptr); },
         [](QDialog& d) {
             auto& dlg = dynamic_cast<Dlg&>(d);
             Type(dlg, u"新", u"$.a = 1", {});
             dlg.OnNew();
         }},
        {"themes", [] { return RunManageThemeDlg(nullptr); },
         [](QDialog& d) {
             auto& dlg = dynamic_cast<TwkManageThemeDlg&>(d);
             dlg.SetDlgItemText(TwkManageThemeDlg::kNameId, QStringLiteral("item"));
             dlg.OnDelete();
         }},
    };
    for (const auto& c : cases) {
        for (const bool byEscape : {false, true}) {
            // The flags are cleared in each round, so one that is set afterwards comes from this
            // round's dialog.
            sys_.filters.SetDirty(false);
            sys_.smartTags.SetDirty(false);
            sys_.themes->SetDirty(false);
            const std::u16string before = snapshot();
            platform::ui::SetDialogRunner([&](QDialog& d) {
                c.edit(d);
                // QDialog turns the Escape key into reject(), so this call takes the key's path
                // while the other branch presses the button.
                if (byEscape) d.reject();
                else dynamic_cast<platform::ui::Dialog&>(d).GetDlgItemAs<QPushButton>(IDCANCEL)->click();
                return QDialog::Rejected;
            });
            // Both ways out must give the caller the same result.
            EXPECT_EQ(c.run(), IDCANCEL) << c.what;
            EXPECT_EQ(snapshot(), before) << c.what;
            EXPECT_FALSE(sys_.filters.IsDirty()) << c.what;
            EXPECT_FALSE(sys_.smartTags.IsDirty()) << c.what;
            EXPECT_FALSE(sys_.themes->IsDirty()) << c.what;
        }
    }
}

TEST_F(ManageSmartTagTest, EachManagerKeepsItsWindowRectangleUnderItsOwnKey)
{
    const struct {
        const char16_t* key;
        std::function<std::unique_ptr<platform::ui::Dialog>()> make;
    } cases[] = {
        {u"filter.manage.dialog.rect", [] { return std::make_unique<TwkManageFilterDlg>(); }},
        {u"smarttag.manage.dialog.rect", [] { return std::make_unique<Dlg>(); }},
        {u"theme.manage.dialog.rect", [] { return std::make_unique<TwkManageThemeDlg>(); }},
    };
    for (const auto& c : cases) {
        QRect stored;
        // Nothing is stored under this key yet. For the second and third dialog this also shows
        // that the ones before did not write to it.
        EXPECT_FALSE(util::LoadRect(c.key, stored));
        const QRect place(40, 50, 700, 520);
        {
            auto dlg = c.make();
            dlg->Create();
            dlg->setGeometry(place);
            // Cancel throws away the edits but still saves the rectangle.
            dlg->OnCancel();
        }
        ASSERT_TRUE(util::LoadRect(c.key, stored));
        // Compares the size, 700 by 520, and leaves the position out.
        EXPECT_EQ(stored.size(), place.size());
        // The next run opens where the last one ended.
        auto dlg = c.make();
        dlg->Create();
        EXPECT_EQ(dlg->size(), place.size());
    }
}

}  // namespace
