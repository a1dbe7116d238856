// The property pane as a real widget under the offscreen platform: the items text, the values of a
// focused item through the query road and the standard column provider, pending values that a
// finish event raised on a worker thread turns into values, the refresh pacing (the timer's
// schedule is read and its tick run by the test), focus changes, the tool bar's commands, the
// setting dialog answered through the dialog seam, colours and the stored text.

#include "ui/pane/TwkPropertyPane.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkPropertySchema.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkThemeServer.h"
#include "core/sys/TwkUtil_Config.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_seam.h"
#include "support/named_item.h"
#include "support/test_util.h"
#include "ui/base/TwkPropertiesSettingDlg.h"

#include <QAction>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using twk::TwkPropertyPane;
using twk_test::PumpUntil;

namespace {

// An item that answers each key from a script the test changes while the pane looks: a value, a
// pending code or a failure; and raises the finish event (201) on a thread of its own.
class ScriptItem : public libqz::qzObjectRoot<ScriptItem, twk_test::NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x5C0E1A2B, 0x7D31, 0x4E55, {0x9B, 0x02, 0x6A, 0x44, 0x17, 0xC3, 0x8E, 0x21}};
    static libqz::qzRefPtr<ScriptItem> Make() { return libqz::qzAdopt(QZ_NEW(ScriptItem)); }

    void Answer(const std::u16string& key, HRESULT code)
    {
        std::lock_guard guard(lock_);
        codes_[key] = code;
    }
    void AnswerText(const std::u16string& key, const std::u16string& text)
    {
        libqz::qzValue value;
        value.SetWideString(text);
        AnswerValue(key, value);
    }
    void AnswerValue(const std::u16string& key, const libqz::qzValue& value)
    {
        std::lock_guard guard(lock_);
        codes_.erase(key);
        values_[key] = value;
    }
    void RaiseFinishOnThread(int times = 1)
    {
        std::thread([this, times] {
            for (int i = 0; i < times; ++i) GetEventReceiver()->SendEvent(twk::cEventItemQueryInfoFinish, nullptr);
        }).join();
    }
    int Queries() const { return queries_.load(); }

    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        ++queries_;
        std::lock_guard guard(lock_);
        if (auto it = codes_.find(args.name); it != codes_.end()) return it->second;
        if (auto it = values_.find(args.name); it != values_.end()) {
            args.value = it->second;
            return S_OK;
        }
        return TWK_E_QUERYINFO_NOTFOUND;
    }

private:
    std::mutex lock_;
    std::map<std::u16string, HRESULT> codes_;
    std::map<std::u16string, libqz::qzValue> values_;
    std::atomic<int> queries_{0};
};

QString Title(std::u16string_view key)
{
    const twk::TwkPropertyDefinition* row = twk::TwkPropertySchema::FindByPrefix(key);
    return row ? QString::fromStdU16String(std::u16string(row->title)) : QString::fromStdU16String(std::u16string(key));
}

class PropertyPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twk::AttachCore(&sys_, &state_);
        twk::TwkStandardColumnProvider* provider = twk::TwkStandardColumnProvider::Make();
        sys_.columnProviders.AddProvider(provider);
        provider->Release();
        sys_.themes = std::make_unique<twk::TwkThemeServer>(sys_.Folders());
    }
    void TearDown() override
    {
        platform::ui::SetDialogRunner({});
        twk::AttachCore(nullptr, nullptr);
    }
    // Sends the focus report as a view does: lParam points to a variable holding the item.
    static void Focus(TwkPropertyPane& pane, twk::TwkXItem* item)
    {
        twk::TwkXItem* held = item;
        pane.Send(twk::TwkMsgFocusItemChanged, 0, reinterpret_cast<LPARAM>(&held));
    }
    // The value shown beside a caption (the first row with it).
    static QString ValueOf(const TwkPropertyPane& pane, const QString& caption)
    {
        for (const auto& [shown, value] : pane.ShownRows())
            if (shown == caption) return value;
        return QStringLiteral("<no row>");
    }

    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
};

TEST(PropertyItems, GroupsAndKeysOfTheItemsText)
{
    using Groups = std::vector<twk::TwkPropertyGroup>;
    struct Case {
        std::u16string text;
        Groups groups;
    };
    const Case cases[] = {
        {u"** 名前\nA\n*名前\nB", {{u"名前", {u"A"}}, {u"名前", {u"B"}}}},
        {u"* G\n File.Size \n\n   \nFile.Name", {{u"G", {u"File.Size", u"File.Name"}}}},
        {u"Before.Key\n* G\nAfter.Key", {{u"G", {u"After.Key"}}}},
        {u"File.Name\nFile.Size", {}},
        {u"", {}},
        {u" * 空白の後 \nK\n*\nL\n", {{u"空白の後", {u"K"}}, {u"", {u"L"}}}},
        {u"* G\r\nK\r\n", {{u"G\r", {u"K\r"}}}},  // only line feeds part lines
    };
    for (const Case& c : cases)
        EXPECT_EQ(twk::ParsePropertyItems(c.text), c.groups) << QString::fromStdU16String(c.text).toStdString();
    const Groups defaults = twk::ParsePropertyItems(TwkPropertyPane::DefaultItemsText());
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0].name, u"標準");
    EXPECT_EQ(defaults[0].keys.size(), 7u);
}

TEST_F(PropertyPaneTest, TheDefaultGridIsOneGroupOfSevenRowsCaptionedByTheSchema)
{
    TwkPropertyPane pane;
    const auto rows = pane.ShownRows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].first, QStringLiteral("標準"));
    const std::u16string keys[] = {u"File.Name", u"File.Size", u"File.TypeName", u"File.ParseName",
                                   u"File.CreationTime", u"File.LastAccessTime", u"File.LastWriteTime"};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(rows[i + 1].first, Title(keys[i]));
        EXPECT_TRUE(rows[i + 1].second.isEmpty());
    }
    EXPECT_NE(Title(u"File.Size"), QStringLiteral("File.Size"));  // the schema knows the key

    twk::util::SetConfigString(TwkPropertyPane::kItemsKey, u"No.Group\nKeys.Only");
    TwkPropertyPane empty;
    EXPECT_TRUE(empty.ShownRows().empty());
    twk::util::SetConfigInt(TwkPropertyPane::kItemsKey, 5);  // not a text: the default
    TwkPropertyPane fallback;
    EXPECT_EQ(fallback.ShownRows().size(), 8u);
}

TEST_F(PropertyPaneTest, FocusedValuesPendingOnesAndTheirArrivalOnAWorkerThread)
{
    twk::util::SetConfigString(TwkPropertyPane::kItemsKey, u"* G\nFile.Name\nFile.Size\nFile.Hash\nTest.Plain\nTest.Gone");
    TwkPropertyPane pane;
    auto item = ScriptItem::Make();
    item->AnswerText(u"File.Name", u"写真.jpg");
    item->Answer(u"File.Size", TWK_E_QUERYINFO_JOB);
    item->Answer(u"File.Hash", TWK_E_QUERYINFO_JOBRUNNING);
    item->AnswerText(u"Test.Plain", u"no provider formats this");
    item->Answer(u"Test.Gone", TWK_E_QUERYINFO_INCOMPLETE);

    Focus(pane, item.get());
    // The values come from a posted message, after the focus report was handled.
    EXPECT_EQ(ValueOf(pane, Title(u"File.Name")), QString());
    ASSERT_TRUE(PumpUntil([&] { return pane.RefreshCount() >= 2; }));
    EXPECT_EQ(ValueOf(pane, Title(u"File.Name")), QStringLiteral("写真.jpg"));
    EXPECT_EQ(ValueOf(pane, Title(u"File.Size")), QStringLiteral("調査中"));
    EXPECT_EQ(ValueOf(pane, Title(u"File.Hash")), QStringLiteral("調査中"));
    EXPECT_EQ(ValueOf(pane, QStringLiteral("Test.Gone")), QStringLiteral("調査中"));
    EXPECT_EQ(ValueOf(pane, QStringLiteral("Test.Plain")), QString());  // no provider: left as it was
    EXPECT_TRUE(pane.IsPending());

    // The size arrives, the hash query ends without a value, the third stays pending.
    libqz::qzValue size;
    size.SetUInt64(2048);
    item->AnswerValue(u"File.Size", size);
    item->Answer(u"File.Hash", TWK_E_QUERYINFO_NOTFOUND);
    item->RaiseFinishOnThread();
    ASSERT_TRUE(PumpUntil([&] { return pane.TimerInterval(TwkPropertyPane::kRefreshTimer) == 1000; }));
    const uint64_t before = pane.RefreshCount();
    pane.OnTimer(TwkPropertyPane::kRefreshTimer);
    EXPECT_EQ(pane.RefreshCount(), before + 1);
    EXPECT_NE(ValueOf(pane, Title(u"File.Size")), QStringLiteral("調査中"));
    EXPECT_FALSE(ValueOf(pane, Title(u"File.Size")).isEmpty());
    EXPECT_EQ(ValueOf(pane, Title(u"File.Hash")), QString());  // the failure, not "調査中"
    EXPECT_EQ(ValueOf(pane, QStringLiteral("Test.Gone")), QStringLiteral("調査中"));
    // Still pending: asked again within a second though no finish event comes.
    EXPECT_EQ(pane.TimerInterval(TwkPropertyPane::kRefreshTimer), 1000);

    item->Answer(u"Test.Gone", TWK_E_QUERYINFO_NOTFOUND);
    pane.OnTimer(TwkPropertyPane::kRefreshTimer);
    EXPECT_EQ(ValueOf(pane, QStringLiteral("Test.Gone")), QString());
    EXPECT_FALSE(pane.IsPending());
    EXPECT_EQ(pane.TimerInterval(TwkPropertyPane::kRefreshTimer), -1);  // nothing pending: no more refreshes
}

TEST_F(PropertyPaneTest, FinishEventsInAFloodRefreshAtMostOnceASecond)
{
    TwkPropertyPane pane;
    auto item = ScriptItem::Make();
    item->Answer(u"File.Size", TWK_E_QUERYINFO_JOBRUNNING);
    Focus(pane, item.get());
    ASSERT_TRUE(PumpUntil([&] { return pane.IsPending(); }));
    const uint64_t start = pane.RefreshCount();
    // Three seconds of finish events every 10 ms: each second the timer ticks once.
    for (int second = 0; second < 3; ++second) {
        item->RaiseFinishOnThread(100);
        QCoreApplication::processEvents();
        EXPECT_EQ(pane.RefreshCount(), start + static_cast<uint64_t>(second));
        EXPECT_EQ(pane.TimerInterval(TwkPropertyPane::kRefreshTimer), 1000);
        pane.OnTimer(TwkPropertyPane::kRefreshTimer);
    }
    EXPECT_EQ(pane.RefreshCount(), start + 3);
    item->Answer(u"File.Size", TWK_E_QUERYINFO_NOTFOUND);
    pane.OnTimer(TwkPropertyPane::kRefreshTimer);
    EXPECT_FALSE(pane.IsPending());
    item->RaiseFinishOnThread(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.TimerInterval(TwkPropertyPane::kRefreshTimer), -1);  // nothing pending: events are ignored
    EXPECT_EQ(pane.RefreshCount(), start + 4);
}

TEST_F(PropertyPaneTest, AFocusChangeLetsTheOldItemGoAndANullFocusEmptiesEveryValue)
{
    TwkPropertyPane pane;
    auto first = ScriptItem::Make();
    auto second = ScriptItem::Make();
    first->AnswerText(u"File.Name", u"first");
    second->AnswerText(u"File.Name", u"second");
    Focus(pane, first.get());
    ASSERT_TRUE(PumpUntil([&] { return ValueOf(pane, Title(u"File.Name")) == QStringLiteral("first"); }));
    EXPECT_EQ(first->GetConnectable()->GetSignal().ConnectionCount(), 1u);

    Focus(pane, second.get());
    EXPECT_EQ(first->GetConnectable()->GetSignal().ConnectionCount(), 0u);
    EXPECT_EQ(second->GetConnectable()->GetSignal().ConnectionCount(), 1u);
    EXPECT_EQ(pane.HeldItem(), second.get());
    ASSERT_TRUE(PumpUntil([&] { return ValueOf(pane, Title(u"File.Name")) == QStringLiteral("second"); }));

    // A finish event of the old item reaches nothing.
    const uint64_t refreshes = pane.RefreshCount();
    first->Answer(u"File.Name", TWK_E_QUERYINFO_JOB);
    first->RaiseFinishOnThread();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.RefreshCount(), refreshes);
    EXPECT_EQ(pane.TimerInterval(TwkPropertyPane::kRefreshTimer), -1);

    Focus(pane, nullptr);
    EXPECT_EQ(second->GetConnectable()->GetSignal().ConnectionCount(), 0u);
    EXPECT_EQ(pane.HeldItem(), nullptr);
    for (const auto& [caption, value] : pane.ShownRows()) EXPECT_TRUE(value.isEmpty()) << caption.toStdString();
}

TEST_F(PropertyPaneTest, AnItemThatOutlivesThePaneRaisesIntoNothing)
{
    auto item = ScriptItem::Make();
    item->Answer(u"File.Size", TWK_E_QUERYINFO_JOB);
    {
        TwkPropertyPane pane;
        Focus(pane, item.get());
        ASSERT_TRUE(PumpUntil([&] { return pane.IsPending(); }));
    }
    EXPECT_EQ(item->GetConnectable()->GetSignal().ConnectionCount(), 0u);
    item->RaiseFinishOnThread();
    QCoreApplication::processEvents();
}

TEST_F(PropertyPaneTest, ToolBarOrderAndTheSettingDialogRebuildWithValues)
{
    twk::util::SetConfigString(TwkPropertyPane::kItemsKey, u"* B群\nFile.Size\n* A群\nFile.Name");
    TwkPropertyPane pane;
    auto item = ScriptItem::Make();
    item->AnswerText(u"File.Name", u"名前");
    Focus(pane, item.get());
    ASSERT_TRUE(PumpUntil([&] { return ValueOf(pane, Title(u"File.Name")) == QStringLiteral("名前"); }));

    // Alphabetical order: the rows without their headings, sorted by caption; the button pressed.
    QAction* alphabetic = nullptr;
    for (QAction* action : pane.ToolBar()->actions())
        if (action->data().toUInt() == TwkPropertyPane::kCmdAlphabetic) alphabetic = action;
    ASSERT_NE(alphabetic, nullptr);
    alphabetic->trigger();
    EXPECT_TRUE(alphabetic->isChecked());
    auto rows = pane.ShownRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LE(QString::compare(rows[0].first, rows[1].first, Qt::CaseInsensitive), 0);
    EXPECT_EQ(ValueOf(pane, Title(u"File.Name")), QStringLiteral("名前"));
    alphabetic->trigger();
    EXPECT_FALSE(alphabetic->isChecked());
    EXPECT_EQ(pane.ShownRows().size(), 4u);

    // The dialog gets the text with "\r\n"; Cancel changes nothing, OK rebuilds and refreshes at once.
    std::u16string offered;
    std::u16string answer = u"* 新\r\nFile.Name\r\nTest.Extra";
    int code = IDCANCEL;
    platform::ui::SetDialogRunner([&](QDialog& dialog) {
        auto& setting = dynamic_cast<twk::TwkPropertiesSettingDlg&>(dialog);
        offered = setting.text;
        setting.text = answer;
        return code;
    });
    pane.OnCommand(TwkPropertyPane::kCmdEditItems);
    EXPECT_EQ(offered, u"* B群\r\nFile.Size\r\n* A群\r\nFile.Name");
    EXPECT_EQ(pane.ItemsText(), u"* B群\nFile.Size\n* A群\nFile.Name");
    code = IDOK;
    pane.OnCommand(TwkPropertyPane::kCmdEditItems);
    EXPECT_EQ(pane.ItemsText(), u"* 新\nFile.Name\nTest.Extra");
    rows = pane.ShownRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, QStringLiteral("新"));
    EXPECT_EQ(ValueOf(pane, Title(u"File.Name")), QStringLiteral("名前"));  // no blank rows until the next focus
    EXPECT_EQ(twk::util::GetConfigString(TwkPropertyPane::kItemsKey, u""), u"* B群\nFile.Size\n* A群\nFile.Name");

    pane.Send(twk::TwkMsgClose, 0, 0);
    EXPECT_EQ(twk::util::GetConfigString(TwkPropertyPane::kItemsKey, u""), u"* 新\nFile.Name\nTest.Extra");
}

TEST_F(PropertyPaneTest, AThemeOfWindowPaneColoursOnlyTheGridBackgroundAndText)
{
    TwkPropertyPane pane;
    const TwkPropertyPane::GridColors defaults = pane.DefaultColors();
    twk::TwkThemeEntry entry;
    entry.name = u"window.pane";
    entry.fore = twk::util::MakeColor(10, 20, 30);
    entry.back = twk::util::MakeColor(200, 210, 220);
    sys_.themes->SetEntry(entry);
    pane.Send(twk::TwkMsgUpdateTheme, 0, 0);
    const TwkPropertyPane::GridColors colors = pane.Colors();
    EXPECT_EQ(colors.back, QColor(200, 210, 220));
    EXPECT_EQ(colors.text, QColor(10, 20, 30));
    EXPECT_EQ(pane.Grid()->palette().color(QPalette::Base), QColor(200, 210, 220));
    EXPECT_EQ(colors.groupBack, defaults.groupBack);
    EXPECT_EQ(colors.groupText, defaults.groupText);
    EXPECT_EQ(colors.descriptionBack, defaults.descriptionBack);
    EXPECT_EQ(colors.line, defaults.line);
}

}  // namespace
