// A tab with the real core, factories and details view opens the places of the shell namespace by
// their addresses: the computer from the address bar's open menu (its drives from a mount-table
// fixture), the desktop from the address bar's first part, and back again.

#include "real_tab_core.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "folder/fs/TwkItemIdListFactories.h"
#include "platform/shell/drives.h"
#include "platform/shell/namespace.h"
#include "platform/ui/ui_seam.h"
#include "core/tab/CTwkDoc.h"
#include "ui/base/TwkMenuBuilder.h"
#include "ui/base/TwkUtil_OpenAddress.h"
#include "ui/controls/TwkIconButton.h"
#include "ui/view/TwkViewAddressBar.h"

namespace {

namespace fs = std::filesystem;
namespace sh = platform::shell;
using namespace twk;
using twk_test::PumpUntil;

// A left click as Qt delivers it.
void Click(QWidget* widget, QPoint point)
{
    const QPointF local(point), global(widget->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class TabNamespace : public twk_test::RealTabCoreTest {
protected:
    void SetUp() override
    {
        RealTabCoreTest::SetUp();
        fs::create_directories(dir() / "home");
        env_.Set("HOME", (dir() / "home").string());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) env_.Unset(name);
        fs::create_directories(dir() / "disk");
        fs::create_directories(dir() / "share");
        const std::string d = dir().string();
        sh::SetMountTableText("20 1 0:50 / " + d + "/share rw - cifs //server/share rw\n" +
                              "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + "23 22 8:2 / " + d + "/disk rw - ext4 /dev/sda2 rw\n");
        twk::util::SetConfigString(TwkDetailViewFactory::kSchemeKey, u"fs,itemidlist");

        tabs_ = std::make_unique<QTabWidget>();
        frame_ = new CChildFrame(std::make_unique<CTwkDoc>());
        ASSERT_TRUE(frame_->OnCreateClient());
        tabs_->addTab(frame_, QStringLiteral("tab"));
        tabs_->resize(1000, 700);
        tabs_->show();
        ASSERT_TRUE(PumpUntil([&] { return frame_->isVisible(); }));
    }
    void TearDown() override
    {
        tabs_.reset();
        platform::ui::SetMenuRunner({});
        sh::SetMountTableText(std::nullopt);
        RealTabCoreTest::TearDown();
    }
    bool WaitForRows(size_t rows)
    {
        const bool ok = PumpUntil([&] { return Rows(frame_) == rows; }, std::chrono::seconds(20));
        if (!ok) ADD_FAILURE() << "rows " << Rows(frame_);
        return ok;
    }
    std::vector<std::u16string> PartNames() const
    {
        std::vector<std::u16string> names;
        for (const auto& part : frame_->GetAddressBar()->Parts()) names.push_back(part.first);
        return names;
    }

    twk_test::ScopedEnv env_;
    std::unique_ptr<QTabWidget> tabs_;
    CChildFrame* frame_ = nullptr;
};

TEST_F(TabNamespace, TheComputerAndTheDesktopOpenFromTheAddressBarByTheirAddresses)
{
    TwkViewAddressBar* bar = frame_->GetAddressBar();
    ASSERT_NE(bar, nullptr);
    platform::ui::SetMenuRunner([](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* action : menu.actions())
            if (twk::MenuCommandId(action) == util::cCmdOpenDrives) return action;
        return nullptr;
    });
    Click(bar->ToolButton(TwkViewAddressBar::kCmdOpenAddress), QPoint(5, 5));

    // The drives, local first; the tab is named by the computer's list from then on.
    ASSERT_TRUE(WaitForRows(3));
    const std::u16string computer = ItemIdListAddress(sh::RootList(sh::VirtualRoot::Computer));
    EXPECT_EQ(frame_->GetDocument()->GetAddress(), computer);
    ASSERT_TRUE(PumpUntil([&] { return PartNames().size() == 2; }));
    EXPECT_EQ(PartNames(), (std::vector<std::u16string>{u"デスクトップ", u"マイ コンピュータ"}));

    // The first part is the desktop: its places, no desktop folder in this home.
    const auto& buttons = bar->PartButtons();
    ASSERT_FALSE(buttons.empty());
    Click(buttons[0], QPoint(5, 5));
    ASSERT_TRUE(WaitForRows(4));
    EXPECT_EQ(frame_->GetDocument()->GetAddress(), u"itemidlist:AAA=");

    frame_->GetDocument()->GetController().GoBack();
    EXPECT_TRUE(WaitForRows(3));
    EXPECT_EQ(frame_->GetDocument()->GetAddress(), computer);
}

}  // namespace
