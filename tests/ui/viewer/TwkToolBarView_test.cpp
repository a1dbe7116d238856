/*
 * Builds a toolbar and a recording viewer as neighbours in a vertical splitter, which then owns
 * both. The test checks the button order, the position of the close button at several widths, and
 * where each triggered action ends up.
 */
#include "ui/viewer/TwkToolBarView.h"

#include "ui/viewer/TwkViewerCommon.h"

#include <QAction>
#include <QApplication>
#include <QSplitter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using twk::TwkToolBarView;

// A viewer that records the commands it gets and answers none of its own.
class RecordingViewer : public QWidget, public twk::TwkViewerWidget {
public:
    bool OnCommand(int32_t id) override
    {
        commands.push_back(id);
        return false;
    }
    std::vector<int32_t> commands;
};

TEST(TwkToolBarViewTest, CloseSitsAtTheRightEdgeAndCommandsReachTheViewer)
{
    QSplitter splitter(Qt::Vertical);
    auto* bar = new TwkToolBarView;
    auto* viewer = new RecordingViewer;
    splitter.addWidget(bar);
    splitter.addWidget(viewer);
    bar->SetupStandardButtons();
    // The indices count the buttons already there. The standard set is 33019, the spacer and
    // 33016, so inserting at 1, 2, 3 and 4 in turn puts the new items between 33019 and the
    // spacer.
    bar->InsertSeparator(1);
    bar->InsertButton(26, 2, 33129);
    bar->InsertCheckButton(33157, 3, 66);
    bar->InsertCheckButton(33158, 4, 65);
    bar->SetChecked(33158);
    EXPECT_EQ(bar->Commands(), (std::vector<int32_t>{33019, 0, 33129, 33157, 33158, TwkToolBarView::kCmdSpacer, 33016}));
    EXPECT_FALSE(bar->Action(TwkToolBarView::kCmdSpacer)->isEnabled());
    splitter.resize(500, 300);
    splitter.show();
    QApplication::processEvents();
    EXPECT_GT(bar->BarHeight(), 0);

    // The widths grow and shrink, so a position worked out only once or only on growth would fail.
    for (const int width : {500, 640, 320, 700}) {
        splitter.resize(width, 300);
        QApplication::processEvents();
        const QRect close = bar->ButtonRect(TwkToolBarView::kCmdClose);
        ASSERT_FALSE(close.isEmpty());
        EXPECT_EQ(close.x() + close.width(), bar->width() - TwkToolBarView::kRightGap) << width;
    }

    // The check group: one pressed at a time.
    bar->Action(33157)->trigger();
    EXPECT_TRUE(bar->Action(33157)->isChecked());
    EXPECT_FALSE(bar->Action(33158)->isChecked());

    int closed = 0;
    QObject::connect(bar, &TwkToolBarView::closeViewerRequested, [&] { ++closed; });
    bar->Action(33129)->trigger();
    bar->Action(TwkToolBarView::kCmdClose)->trigger();
    bar->Action(TwkToolBarView::kCmdMenu)->trigger();
    // The list holds triggers in order and has no entry for SetChecked above, so checking from
    // code sends no command.
    EXPECT_EQ(viewer->commands, (std::vector<int32_t>{33157, 33129, 33019})) << "close never reaches the viewer";
    EXPECT_EQ(closed, 1) << "although the viewer has no handler for it";
}

}  // namespace
