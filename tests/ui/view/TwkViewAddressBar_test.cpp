#include "ui/view/TwkViewAddressBar.h"

#include "bar_test_util.h"
#include "libqz/qzObject.h"
#include "platform/ui/control_id.h"
#include "platform/ui/ui_seam.h"
#include "support/stub_folder.h"
#include "core/base/TwkAppFolders.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkFavoriteServer.h"
#include "ui/base/TwkMenuBuilder.h"
#include "ui/controls/TwkIconButton.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QResizeEvent>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using twk::TwkAddressParts;
using twk::TwkViewAddressBar;

// A folder whose address parts and two information names the test sets.
class PartsFolder : public libqz::qzObjectRoot<PartsFolder, twk_test::StubFolder> {
public:
    static constexpr libqz::qzGuid kId{0x2D5E8A11, 0x7C3B, 0x4E0F, {1, 3, 5, 7, 9, 11, 13, 15}};
    bool GetAddressParts(TwkAddressParts& out) override
    {
        if (!split) return false;
        out = parts;
        return true;
    }
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override
    {
        if (name == u"NameInFolder" && nameInFolder) {
            value.SetWideString(*nameInFolder);
            return true;
        }
        if (name == u"NameForAddress" && nameForAddress) {
            value.SetWideString(*nameForAddress);
            return true;
        }
        return false;
    }
    TwkAddressParts parts;
    bool split = true;
    std::optional<std::u16string> nameInFolder, nameForAddress;
};

TwkAddressParts Parts(std::initializer_list<const char16_t*> names)
{
    TwkAddressParts parts;
    std::u16string address = u"fs:";
    for (const char16_t* name : names) {
        address += u"/";
        address += name;
        parts.emplace_back(name, address);
    }
    return parts;
}

std::vector<int> Ids(const TwkViewAddressBar& bar)
{
    std::vector<int> ids;
    for (QWidget* b : bar.PartButtons()) ids.push_back(b->property(platform::ui::kControlIdProperty).toInt());
    return ids;
}

std::vector<QString> Texts(const TwkViewAddressBar& bar)
{
    std::vector<QString> texts;
    for (size_t i = 0; i < bar.PartButtons().size(); i += 2) texts.push_back(bar.PartButtons()[i]->text());
    return texts;
}

int CurrentIndex(const TwkViewAddressBar& bar)
{
    int current = -1;
    for (size_t i = 0; i < bar.PartButtons().size(); ++i)
        if (bar.PartButtons()[i]->IsCurrent()) {
            EXPECT_EQ(current, -1) << "two current parts";
            current = static_cast<int>(i);
        }
    return current;
}

class TwkViewAddressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = QZ_NEW(PartsFolder);
        host_.folder = folder_;
        host_.address = u"fs:/home/user";
        bar_ = std::make_unique<TwkViewAddressBar>();
        bar_->SetHost(&host_);
        bar_->SetFavoriteStore(&favorites_);
        bar_->resize(2000, 30);
        QResizeEvent size(QSize(2000, 30), QSize());
        QApplication::sendEvent(bar_.get(), &size);
    }
    void TearDown() override
    {
        platform::ui::SetTextAsker({});
        platform::ui::SetMenuRunner({});
        bar_.reset();
        folder_->Release();
    }
    // A real click on the tool button of the command.
    void ClickTool(int command) { twk_test::Click(bar_->ToolButton(command), QPoint(5, 5)); }
    // The folder changed: the view server passes 702 on.
    void NewFolder(TwkAddressParts parts)
    {
        folder_->parts = std::move(parts);
        bar_->OnViewEvent(twk::cEventControllerSetFolder, nullptr);
    }
    void AnswerMenuWith(int id)
    {
        platform::ui::SetMenuRunner([id](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* action : menu.actions())
                if (twk::MenuCommandId(action) == id) return action;
            return nullptr;
        });
    }

    PartsFolder* folder_ = nullptr;
    twk_test::RecordingBarHost host_;
    twk::TwkFavoriteServer favorites_{twk::TwkAppFolders{}};
    std::unique_ptr<TwkViewAddressBar> bar_;
};

TEST_F(TwkViewAddressBarTest, ToolButtonsAndTheirCommands)
{
    bar_->OnInitialUpdate();
    struct Tool {
        int command, image, x;
        const char16_t* tip;
    };
    const Tool tools[] = {
        {415, 36, 2, u"戻る"},
        {416, 34, 30, u"進む"},
        {417, 35, 58, u"上の階層に移動する"},
        {487, 67, 2000 - 3 * 28, u"アドレスを開く"},
        {488, 69, 2000 - 2 * 28, u"お気に入りに追加する"},
        {418, 99, 2000 - 28, u"アクション"},
    };
    for (const Tool& t : tools) {
        twk::TwkIconButton* button = bar_->ToolButton(t.command);
        ASSERT_NE(button, nullptr) << t.command;
        EXPECT_EQ(button->ImageIndex(), t.image) << t.command;
        EXPECT_EQ(button->geometry(), QRect(t.x, 2, 26, 26)) << t.command;
        EXPECT_EQ(button->toolTip().toStdU16String(), t.tip);
    }
    EXPECT_EQ(bar_->PartsStart(), 58 + 26 + 2);

    bar_->show();
    ClickTool(415);
    ClickTool(416);
    ClickTool(417);
    EXPECT_EQ(host_.calls, (std::vector<std::u16string>{u"back", u"forward", u"up"}));

    // Open address: a special folder needs no dialog and goes to the controller.
    AnswerMenuWith(33549);
    ClickTool(487);
    ASSERT_EQ(host_.addresses.size(), 1u);
    EXPECT_FALSE(host_.addresses[0].empty());

    // Action menu: copy address.
    folder_->nameForAddress = u"/home/user";
    AnswerMenuWith(32775);
    ClickTool(418);
    EXPECT_EQ(QApplication::clipboard()->text().toStdU16String(), u"/home/user");
}

TEST_F(TwkViewAddressBarTest, PartGeometryIdsAndTooltips)
{
    const std::u16string longName(60, u'W');
    folder_->parts = {{u"Root", u"fs:/"}, {u"home", u"fs:/home"}, {longName, u"fs:/home/W"}, {u"x", u"fs:/home/W/x"}};
    bar_->OnInitialUpdate();
    const auto& buttons = bar_->PartButtons();
    ASSERT_EQ(buttons.size(), 7u);
    EXPECT_EQ(Ids(*bar_), (std::vector<int>{310, 1, 311, 1, 312, 1, 313}));
    EXPECT_EQ(CurrentIndex(*bar_), 6);
    EXPECT_EQ(buttons[0]->x(), bar_->PartsStart());
    for (size_t i = 0; i + 2 < buttons.size(); i += 2) {
        const QWidget* part = buttons[i];
        const twk::TwkAddressPartButton* separator = buttons[i + 1];
        // The separator sits at the part's right edge; the next part 16 pixels right of the part.
        EXPECT_EQ(separator->size(), QSize(16, 16));
        EXPECT_EQ(separator->x(), part->x() + part->width());
        EXPECT_FALSE(separator->isEnabled());
        EXPECT_EQ(separator->ImageIndex(), TwkViewAddressBar::kSeparatorImage);
        EXPECT_EQ(buttons[i + 2]->x(), part->x() + part->width() + 16);
        // Centred in the bar's height.
        EXPECT_EQ(part->y(), 30 / 2 - part->height() / 2);
    }
    // Only the part wider than the limit is cut, with its whole text as the tooltip.
    EXPECT_EQ(buttons[4]->width(), 120);
    EXPECT_EQ(buttons[4]->toolTip().toStdU16String(), longName);
    EXPECT_LT(buttons[0]->width(), 120);
    EXPECT_TRUE(buttons[0]->toolTip().isEmpty());
    // A part's button is its text's width and height plus 8.
    const QSize text = QFontMetrics(bar_->BarFont()).size(Qt::TextSingleLine, "Root");
    EXPECT_EQ(buttons[0]->size(), text + QSize(8, 8));

    // One part: one button, current, no separator.
    NewFolder({{u"Root", u"fs:/"}});
    EXPECT_EQ(Ids(*bar_), (std::vector<int>{310}));
    EXPECT_EQ(CurrentIndex(*bar_), 0);

    // A folder that cannot split its address: no part buttons; the tools still work.
    folder_->split = false;
    NewFolder({});
    EXPECT_TRUE(bar_->PartButtons().empty());

    // Part buttons past the 101st get ids above 410 and do nothing.
    folder_->split = true;
    TwkAddressParts many;
    for (int i = 0; i < 103; ++i) many.emplace_back(u"p", u"fs:/p" + std::u16string(1, char16_t(u'0' + i % 10)));
    NewFolder(many);
    EXPECT_EQ(Ids(*bar_).back(), 412);
    twk_test::Click(bar_->PartButtons()[2 * 101], QPoint(3, 3));  // id 411
    EXPECT_TRUE(host_.addresses.empty());
    twk_test::Click(bar_->PartButtons()[2 * 100], QPoint(3, 3));  // id 410
    EXPECT_EQ(host_.addresses, (std::vector<std::u16string>{many[100].second}));
}

TEST_F(TwkViewAddressBarTest, PartClicksKeepTheRowUntilAnotherFolderComes)
{
    folder_->parts = Parts({u"a", u"b", u"c", u"d", u"e"});
    bar_->OnInitialUpdate();
    bar_->show();
    QApplication::processEvents();

    // A real click on the second part hands its address to the controller.
    twk_test::Click(bar_->PartButtons()[2], QPoint(3, 3));
    EXPECT_EQ(host_.addresses, (std::vector<std::u16string>{u"fs:/a/b"}));
    EXPECT_EQ(bar_->PendingIndex(), 2);
    // The navigation arrives: five parts stay, the second is current.
    NewFolder(Parts({u"a", u"b"}));
    EXPECT_EQ(Texts(*bar_), (std::vector<QString>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(CurrentIndex(*bar_), 2);
    EXPECT_EQ(bar_->PendingIndex(), -1);
    // Any later folder rebuilds.
    NewFolder(Parts({u"a", u"b", u"x"}));
    EXPECT_EQ(Texts(*bar_), (std::vector<QString>{"a", "b", "x"}));
    EXPECT_EQ(CurrentIndex(*bar_), 4);

    // A click whose navigation fails, then another folder by other means: the new folder's parts.
    twk_test::Click(bar_->PartButtons()[0], QPoint(3, 3));
    EXPECT_EQ(bar_->PendingIndex(), 0);
    NewFolder(Parts({u"other", u"place"}));
    EXPECT_EQ(Texts(*bar_), (std::vector<QString>{"other", "place"}));
    EXPECT_EQ(CurrentIndex(*bar_), 2);

    // A font change while a click is pending only moves the current look.
    NewFolder(Parts({u"a", u"b", u"c"}));
    twk_test::Click(bar_->PartButtons()[2], QPoint(3, 3));
    bar_->Send(twk::TwkMsgUpdateFonts, 0, 0);
    EXPECT_EQ(Texts(*bar_), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_EQ(CurrentIndex(*bar_), 2);

    // Pixels: the current part is drawn darker than the bar's face.
    NewFolder(Parts({u"a", u"b", u"c"}));
    QApplication::processEvents();
    const QImage shot = bar_->grab().toImage();
    const QWidget* current = bar_->PartButtons()[4];
    const QColor face = bar_->palette().color(QPalette::Button);
    EXPECT_EQ(shot.pixelColor(current->x(), current->y() + current->height() / 2),
              twk::TwkIconButton::Scale(face, 80));  // its frame
    EXPECT_EQ(shot.pixelColor(current->x() + 2, current->y() + 2), twk::TwkIconButton::Scale(face, 95));
    EXPECT_EQ(shot.pixelColor(bar_->width() / 2, 28), face);
}

TEST_F(TwkViewAddressBarTest, AddFavorite)
{
    bar_->OnInitialUpdate();
    bar_->show();
    std::deque<std::optional<QString>> answers;
    std::vector<QString> proposals;
    platform::ui::SetTextAsker([&](QWidget*, const QString&, const QString& prompt, const QString& text) {
        EXPECT_EQ(prompt.toStdU16String(), u"お気に入りの名前を入力してください");
        proposals.push_back(text);
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    });

    // The folder does not answer its name: an error box, no dialog.
    ClickTool(488);
    EXPECT_EQ(host_.errors, (std::vector<std::u16string>{u"お気に入りに追加できません"}));
    EXPECT_TRUE(proposals.empty());

    // An empty name is refused and asked again; cancelling adds nothing.
    folder_->nameInFolder = u"user";
    host_.errors.clear();
    answers = {QString(), QString(), std::nullopt};
    ClickTool(488);
    EXPECT_EQ(host_.errors, (std::vector<std::u16string>(2, u"名前を入力してください")));
    EXPECT_EQ(proposals, (std::vector<QString>(3, "user")));
    EXPECT_TRUE(favorites_.Records().empty());
    EXPECT_TRUE(host_.broadcasts.empty());

    answers = {QString(), QString("My home")};
    ClickTool(488);
    ASSERT_EQ(favorites_.Records().size(), 1u);
    EXPECT_EQ(favorites_.Records()[0]->name, u"My home");
    EXPECT_EQ(favorites_.Records()[0]->address, u"fs:/home/user");
    EXPECT_TRUE(favorites_.IsDirty());
    EXPECT_EQ(host_.broadcasts, (std::vector<UINT>{twk::TwkMsgUpdateFavorites}));

    // Without a folder nothing happens at all.
    host_.folder = nullptr;
    ClickTool(488);
    EXPECT_EQ(favorites_.Records().size(), 1u);
}

}  // namespace
