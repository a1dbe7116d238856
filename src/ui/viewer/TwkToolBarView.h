#pragma once
// The tool bar above a viewer in the viewer pane. Every viewer fills it at its set-up: the viewer
// menu at the left, close at the right edge and the viewer's own buttons between. Its commands go
// to the viewer below it in the pane's splitter, except close, which asks the frame to close the
// viewer pane.

#include <QWidget>

#include <cstdint>

class QAction;
class QActionGroup;
class QToolBar;

namespace twk {

class TwkViewerWidget;

class TwkToolBarView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kControlId = 485;
    static constexpr int32_t kCmdMenu = 33019;
    static constexpr int32_t kCmdSpacer = 33014;
    static constexpr int32_t kCmdClose = 33016;
    static constexpr int32_t kCmdLast = 33516;
    // The close button's right edge keeps this far from the view's.
    static constexpr int kRightGap = 4;

    explicit TwkToolBarView(QWidget* parent = nullptr);
    ~TwkToolBarView() override;

    // The bar's own buttons again: the viewer menu and close, nothing else.
    void LoadButtons();
    // Images on the menu and close buttons, and the spacer just before close.
    void SetupStandardButtons();
    void InsertSeparator(int index);
    void InsertButton(int image, int index, int32_t command);
    // A button of the one check group on the bar (one of its buttons is pressed).
    void InsertCheckButton(int32_t command, int index, int image);
    // Presses a check button (the others of the group come up).
    void SetChecked(int32_t command);

    // The bar's height, which the pane gives the tool-bar row.
    int BarHeight() const { return height_; }
    QToolBar* Bar() const { return bar_; }
    // The button of a command (null when the bar has none); its place in the view's coordinates.
    QAction* Action(int32_t command) const;
    QRect ButtonRect(int32_t command) const;
    // The commands of the bar's buttons from left to right (0 for separators).
    std::vector<int32_t> Commands() const;
    // A button's command: close asks the frame; the others go to the viewer below.
    void RunCommand(int32_t command);
    // The viewer in the row below the bar in the pane's splitter (null when there is none).
    TwkViewerWidget* Viewer() const;

    // The icon behind a number of the program's shared image list.
    static QIcon ImageIcon(int image);

Q_SIGNALS:
    // Close: the frame closes the viewer pane.
    void closeViewerRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* Insert(QAction* action, int index);
    void PlaceCloseButton();

    QToolBar* bar_ = nullptr;
    QActionGroup* checkGroup_ = nullptr;
    QWidget* spacer_ = nullptr;
    int height_ = 0;
};

}  // namespace twk
