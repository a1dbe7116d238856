/*
 * Builds a one-row tool bar whose buttons carry their command number in the action's data, so
 * finding, placing and running a button all go by that number. LoadButtons makes the bare bar,
 * SetupStandardButtons adds icons and the spacer, and the Insert methods add further actions at an
 * index; each of them ends by letting PlaceCloseButton size the spacer anew. A click arrives
 * through the bar's actionTriggered signal in RunCommand, which either emits a signal or calls the
 * viewer found in the parent splitter.
 */
#include "ui/viewer/TwkToolBarView.h"

#include "ui/base/TwkOwnImages.h"
#include "ui/viewer/TwkViewerCommon.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <vector>

namespace twk {

namespace {

// Gives 0 for a null action or one without data, such as a separator, so 0 can serve as "nothing
// to run".
int32_t CommandOf(const QAction* action) { return action && action->data().isValid() ? action->data().toInt() : 0; }

}  // namespace

TwkToolBarView::TwkToolBarView(QWidget* parent) : QWidget(parent)
{
    bar_ = new QToolBar(this);
    bar_->setObjectName(QStringLiteral("toolbar%1").arg(kControlId));
    bar_->setMovable(false);
    bar_->setFloatable(false);
    bar_->setIconSize(QSize(16, 16));
    bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar_->setContentsMargins(2, 3, 2, 3);
    checkGroup_ = new QActionGroup(this);
    checkGroup_->setExclusive(true);
    // One connection serves the buttons inserted later too, because the bar reports the action and
    // the command is read from its data.
    connect(bar_, &QToolBar::actionTriggered, this, [this](QAction* action) {
        if (const int32_t command = CommandOf(action)) RunCommand(command);
    });
    LoadButtons();
}

TwkToolBarView::~TwkToolBarView() = default;

QIcon TwkToolBarView::ImageIcon(int image) { return OwnImageIcon(image); }

void TwkToolBarView::LoadButtons()
{
    // actions() returns a list of its own, so taking actions off the bar does not disturb the
    // loop.
    for (QAction* action : bar_->actions()) {
        bar_->removeAction(action);
        checkGroup_->removeAction(action);
        if (action->parent() == this) delete action;
    }
    spacer_ = nullptr;  // deleted with its action
    for (const int32_t command : {kCmdMenu, kCmdClose}) {
        auto* action = new QAction(this);
        action->setData(command);
        bar_->addAction(action);
    }
    PlaceCloseButton();
}

void TwkToolBarView::SetupStandardButtons()
{
    if (QAction* close = Action(kCmdClose)) {
        close->setIcon(ImageIcon(50));
        // A repeated call only sets the icons again; after LoadButtons has cleared spacer_, a new
        // spacer is made.
        if (!spacer_) {
            spacer_ = new QWidget(bar_);
            spacer_->setFixedWidth(0);
            spacer_->setEnabled(false);
            QAction* action = bar_->insertWidget(close, spacer_);
            // With a number of its own the spacer shows up in Commands() as itself and not as 0.
            // The number lies below kCmdClose, so RunCommand refuses it.
            action->setData(kCmdSpacer);
            action->setEnabled(false);
        }
    }
    if (QAction* menu = Action(kCmdMenu)) menu->setIcon(ImageIcon(58));
    PlaceCloseButton();
}

QAction* TwkToolBarView::Insert(QAction* action, int index)
{
    const QList<QAction*> actions = bar_->actions();
    // The index counts everything on the bar, spacer and separators included; one out of range
    // appends. With menu, spacer and close on the bar, index 1 lands between menu and spacer,
    // while 3 or -1 lands after close.
    QAction* before = index >= 0 && index < actions.size() ? actions[index] : nullptr;
    bar_->insertAction(before, action);
    PlaceCloseButton();
    return action;
}

void TwkToolBarView::InsertSeparator(int index)
{
    auto* action = new QAction(this);
    action->setSeparator(true);
    Insert(action, index);
}

void TwkToolBarView::InsertButton(int image, int index, int32_t command)
{
    auto* action = new QAction(ImageIcon(image), QString(), this);
    action->setData(command);
    Insert(action, index);
}

void TwkToolBarView::InsertCheckButton(int32_t command, int index, int image)
{
    auto* action = new QAction(ImageIcon(image), QString(), this);
    action->setData(command);
    action->setCheckable(true);
    checkGroup_->addAction(action);
    Insert(action, index);
}

void TwkToolBarView::SetChecked(int32_t command)
{
    // setChecked does not trigger the action, so a viewer can show its state on the bar without
    // getting the command sent back.
    if (QAction* action = Action(command); action && action->isCheckable()) action->setChecked(true);
}

QAction* TwkToolBarView::Action(int32_t command) const
{
    // The first match from the left wins when two buttons share a command.
    for (QAction* action : bar_->actions())
        if (CommandOf(action) == command) return action;
    return nullptr;
}

QRect TwkToolBarView::ButtonRect(int32_t command) const
{
    QAction* action = Action(command);
    QWidget* button = action ? bar_->widgetForAction(action) : nullptr;
    if (!button) return {};
    return QRect(button->mapTo(this, QPoint(0, 0)), button->size());
}

std::vector<int32_t> TwkToolBarView::Commands() const
{
    std::vector<int32_t> out;
    for (QAction* action : bar_->actions()) out.push_back(action->isSeparator() ? 0 : CommandOf(action));
    return out;
}

TwkViewerWidget* TwkToolBarView::Viewer() const
{
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!splitter || splitter->count() < 2) return nullptr;
    // TwkViewerWidget is not a QObject, so the cast has to be dynamic_cast; a widget 1 of another
    // kind gives null.
    return dynamic_cast<TwkViewerWidget*>(splitter->widget(1));
}

void TwkToolBarView::RunCommand(int32_t command)
{
    // The menu command lies inside this range and goes to the viewer like its other buttons.
    if (command < kCmdClose || command > kCmdLast) return;
    if (command == kCmdClose) {
        Q_EMIT closeViewerRequested();
        return;
    }
    if (TwkViewerWidget* viewer = Viewer()) viewer->OnCommand(command);
}

void TwkToolBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceCloseButton();
}

void TwkToolBarView::PlaceCloseButton()
{
    // Stored before the early returns, so BarHeight() is set even while there is no spacer.
    height_ = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, width(), height_);
    QLayout* layout = bar_->layout();
    if (!spacer_ || !layout) return;
    // The spacer takes what the close button leaves, so close ends just before the right edge. The
    // bar's own spacing is measured with an empty spacer first, so a shrinking bar never overflows.
    spacer_->setFixedWidth(0);
    // The layout is run at once because the positions read below would otherwise still be those of
    // the previous spacer width.
    layout->invalidate();
    layout->setGeometry(bar_->rect());
    const QRect close = ButtonRect(kCmdClose);
    if (close.isEmpty()) return;
    const int spacerLeft = spacer_->mapTo(this, QPoint(0, 0)).x();
    const int gap = close.x() - spacerLeft;
    // Example: width 300, spacer at 60, close 23 wide with a gap of 2 gives 300 - 4 - 23 - 2 - 60
    // = 211. Close then starts at 60 + 211 + 2 = 273 and ends at 296, kRightGap before the edge. A
    // bar too narrow for its buttons gets a spacer of 0.
    spacer_->setFixedWidth(std::max(0, width() - kRightGap - close.width() - gap - spacerLeft));
    layout->invalidate();
    layout->setGeometry(bar_->rect());
}

}  // namespace twk
