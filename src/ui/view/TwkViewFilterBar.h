#pragma once
// The filter bar, second of the three bars above a tab's item view: the tab's active filters as
// small rounded boxes, then the four fixed entries "新規", "参照", "保存" and "クリア", which act as
// buttons. The active filters make the tab's filter text (each query followed by one blank); when
// they change the bar stores the new text and hands 615 to the tab's controller, so the view server
// filters again.
//
// Filters arrive by a drop of "Tarnwick.FilterItems" (from the filter palette) or from the filter
// editor ("新規"); they leave when dragged out of the bar or on "クリア". UI thread only.

#include "ui/view/TwkViewBar.h"
#include "ui/view/TwkViewFilterItemList.h"

#include <QFont>
#include <QImage>
#include <QPoint>

#include <memory>
#include <string>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;

namespace libqz {
template <class T>
class qzMfcDropTarget;
}

namespace twk {

class TwkXBarHost;
namespace util {
class TwkXLabelTheme;
}

class TwkViewFilterBar : public TwkViewBar {
    Q_OBJECT

public:
    static constexpr int kBoundsInset = 6;
    static constexpr int kItemGap = 6;
    static constexpr int kWrapStep = 20;
    static constexpr int kBandAlpha = 32;

    explicit TwkViewFilterBar(QWidget* parent = nullptr);
    ~TwkViewFilterBar() override;

    // The face the entries are written in (its substitutes registered), and the fixed entries' names
    // in one text.
    static QFont ItemFont();
    static QString FixedItemText();

    // Links set by the tab's frame before the initial update.
    void SetHost(TwkXBarHost* host) { host_ = host; }
    // The filter store the fixed entries and dropped ids come from; default: the core's.
    void SetStore(const TwkFilterItemServer* store)
    {
        list_.SetStore(store);
        store_ = store;
    }
    // The theme the boxes are coloured from; default: the core's theme store.
    void SetTheme(const util::TwkXLabelTheme* theme) { theme_ = theme; }

    // The font, the fixed entries of the store and the (empty) filter text; registers the text as
    // the view server's filter source.
    void OnInitialUpdate() override;

    std::u16string GetFilterText() const { return filterText_; }
    void LayoutItems();
    void Redraw(bool dirty);
    void UpdateFilter();

    // Drop target of "Tarnwick.FilterItems".
    bool OnDragEnter(QDragEnterEvent* event);
    bool OnDragMove(QDragMoveEvent* event);
    bool OnDragLeave(QDragLeaveEvent* event);
    bool OnDrop(QDropEvent* event);

    TwkViewFilterItemList& List() { return list_; }
    int HoverIndex() const { return hover_; }
    bool IsInitialised() const { return initialised_; }
    // The picture following the cursor while filters are dragged (null when none).
    const QLabel* DragImageWindow() const { return dragWindow_.get(); }
    const QFont& BarFont() const { return font_; }

protected:
    // The left button and mouse moves go to OnLButtonDown, OnMouseMove and OnLButtonUp with the
    // MK_* flags and the client point; the second press of a double click is not a press here.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void OnSize(UINT type, int cx, int cy) override;
    // Nothing: the back buffer covers the window.
    bool OnEraseBkgnd(QPainter& dc) override;
    void OnDraw(QPainter& dc) override;

private:
    void OnLButtonDown(WPARAM flags, QPoint point);
    void OnMouseMove(WPARAM flags, QPoint point);
    void OnLButtonUp(WPARAM flags, QPoint point);
    void RunFixedEntry(const std::u16string& name);
    void ResetPress();
    void SetHover(int index);
    void PaintBuffer();
    void ShowDragImage();
    void MoveDragImage();
    void EndDragImage();
    const TwkFilterItemServer* Store() const;
    QRect BandRect() const;

    TwkXBarHost* host_ = nullptr;
    const TwkFilterItemServer* store_ = nullptr;
    const util::TwkXLabelTheme* theme_ = nullptr;
    std::unique_ptr<util::TwkXLabelTheme> ownTheme_;
    std::unique_ptr<libqz::qzMfcDropTarget<TwkViewFilterBar>> dropTarget_;

    TwkViewFilterItemList list_;
    QFont font_;
    QRect client_;
    QImage buffer_;
    bool bufferMade_ = false;
    bool dirty_ = false;
    bool initialised_ = false;
    int hover_ = -1;

    bool pressed_ = false;
    bool ctrlPressed_ = false;
    QPoint pressPoint_;
    bool captured_ = false;
    bool band_ = false;
    QPoint bandEnd_;
    bool pressOnFilter_ = false;
    std::unique_ptr<QLabel> dragWindow_;

    std::u16string filterText_;
};

}  // namespace twk
