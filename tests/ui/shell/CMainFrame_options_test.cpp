// The options the main window applies itself when the options broadcast goes out: the largest tab
// width on the open tab bar and the viewer's place in every open tab, without a restart.

#include "ui/shell/CMainFrame.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"
#include "ui/options/TwkOptionDlg.h"
#include "ui/options/TwkOptionPage.h"
#include "libqz_ui/qzFlatSplitter.h"
#include "ui/shell/CChildFrame.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace twk;

// Runs one options change from dialog to window: tabs are opened, a scripted dialog runner edits
// two pages and confirms, and the broadcast makes the open window take up the new values. The
// attached core and the dialog runner outlast a single call, so TearDown has to clear both.
class MainFrameOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { AttachCore(&sys_, &state_); }
    void TearDown() override
    {
        // The window goes first, while the core it was built on is still attached.
        frame_.reset();
        platform::ui::SetDialogRunner({});
        AttachCore(nullptr, nullptr);
    }

    TwkSys sys_;
    TwkPropertyMap state_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(MainFrameOptionsTest, AChangedTabWidthAndViewerPositionApplyToTheOpenWindowAfterOk)
{
    frame_ = std::make_unique<CMainFrame>();
    frame_->NewTab();
    frame_->NewTab();
    frame_->resize(1400, 700);
    frame_->show();
    QTabBar* bar = frame_->TabContainer()->tabBar();
    // A caption far wider than either limit, so the maximum decides the tab's width and not the
    // text.
    bar->setTabText(0, QString(80, QLatin1Char('W')));
    QApplication::processEvents();
    const int before = bar->tabRect(0).width();
    EXPECT_LT(before, 200) << "at most 120 pixels of text by default";
    for (CChildFrame* tab : frame_->ChildFrames()) EXPECT_FALSE(tab->IsViewerBelow());

    // The options command: the dialog through the seam, OK, then the options broadcast.
    platform::ui::SetDialogRunner([](QDialog& shown) {
        // The reference cast throws if some other dialog is shown, which fails the test.
        auto& dlg = dynamic_cast<TwkOptionDlg&>(shown);
        auto* tree = dlg.GetDlgItemAs<QTreeWidget>(TwkOptionDlg::kTreeId);
        tree->setCurrentItem(dlg.Node(1));
        dlg.Page(1)->SetDlgItemText(1278, QStringLiteral("400"));
        tree->setCurrentItem(dlg.Node(15));
        dlg.Page(15)->CheckDlgButton(1271, true);
        dlg.OnOK();
        return dlg.EndCode();
    });
    ASSERT_TRUE(RunOptionDialog(frame_.get()));
    frame_->Broadcast(TwkMsgUpdateOptions);
    QApplication::processEvents();

    // The text limit rises from 120 to 400 pixels, 280 more at most; asking for 150 leaves slack.
    EXPECT_GT(bar->tabRect(0).width(), before + 150);
    for (CChildFrame* tab : frame_->ChildFrames()) {
        EXPECT_TRUE(tab->IsViewerBelow());
        // A vertical splitter stacks its parts top to bottom.
        EXPECT_EQ(tab->GetWorkArea()->orientation(), Qt::Vertical);
    }
    // This tab missed the broadcast, so its viewer's place must come from the stored option.
    frame_->NewTab();
    EXPECT_TRUE(frame_->ChildFrames().back()->IsViewerBelow()) << "a new tab follows the new place";
}

}  // namespace
