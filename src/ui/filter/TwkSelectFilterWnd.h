#pragma once
// The filter palette: saved view filters as small rounded boxes, grouped into collapsible sections
// by category, that the user selects (click, Ctrl+click, rubber band) and drags onto a filter bar
// or a filter edit. Embedded by the main frame's "Filter" tool window and by the filter dialogs.
//
// The content is laid out in content coordinates (client coordinates + (0, scroll offset)); it is
// drawn into a back buffer that is drawn again only when dirty. Every rebuild of the sections
// collapses them all. The drag data is "Tarnwick.FilterItems" (count and ids of the selected items,
// in list order) with the selected filters' query texts beside it as plain text, so a drop on
// another program's text field inserts readable text. UI thread only.

#include "platform/window/wnd.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/view/TwkViewFilterItemList.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

namespace twk {

class TwkSelectFilterWnd : public QAbstractScrollArea, public platform::Wnd {
    Q_OBJECT

public:
    static constexpr int kMargin = 6;
    static constexpr int kItemInset = 12;
    static constexpr int kGap = 6;
    static constexpr int kSectionTail = 12;
    static constexpr int kBandAlpha = 32;
    static constexpr int kMenuExpandAll = 1;
    static constexpr int kMenuCollapseAll = 2;
    static constexpr int kMenuFirstSection = 3;
    static constexpr uint32_t kMkControl = 0x8;

    struct Section {
        std::u16string name;
        QRect rect;  // content coordinates
        bool expanded = false;
    };
    // The measured box of an item whose label is laid out in the given area (the text extent grown
    // by 3 pixels on every side, placed at the area's top left) and whether it fits on one line.
    using Measure = std::function<util::TwkFilterLayout(const TwkFilterItem& item, const QRect& area)>;

    explicit TwkSelectFilterWnd(QWidget* parent = nullptr);
    ~TwkSelectFilterWnd() override;

    // Where LoadItems takes the saved filters from; default: the core's filter store.
    void SetStore(const TwkFilterItemServer* store);
    // The colours of the boxes; default: the core's theme store.
    void SetTheme(const util::TwkXLabelTheme* theme);

    void Refresh();
    void BuildSections();
    void Layout();
    void UpdateScrollBar();
    void LoadItems();

    // The section and item placement for a client width: every item's rectangle (empty when its
    // section is collapsed), each section's rectangle; answers the content height.
    static int LayoutContent(std::vector<Section>& sections, TwkViewFilterItemList& list, int clientWidth,
                             int headerHeight, const Measure& measure);

    // The program's messages heard from the main frame: 32780 theme, 32781 filters, 32801 options,
    // 32802 fonts.
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The mouse in client coordinates; flags carry kMkControl while Ctrl is held.
    void OnLButtonDown(uint32_t flags, QPoint point);
    void OnMouseMove(uint32_t flags, QPoint point);
    void OnLButtonUp(uint32_t flags, QPoint point);
    // A choice of the context menu (1 all open, 2 all closed, 3 + i section i).
    void OnMenuCommand(int id);
    // Scrolling as the scroll bar's actions ask it (QAbstractSlider::SliderAction) and by wheel
    // units (120 a notch, positive upwards).
    void OnScrollAction(int action);
    void OnWheel(int delta);

    // The drag data of the selected items: the filter-item block and the query texts.
    std::unique_ptr<QMimeData> CreateDragMimeData() const;

    TwkViewFilterItemList& List() { return list_; }
    const TwkViewFilterItemList& List() const { return list_; }
    const std::vector<Section>& Sections() const { return sections_; }
    std::vector<Section>& Sections() { return sections_; }
    int HeaderHeight() const { return headerHeight_; }
    int ContentHeight() const { return contentHeight_; }
    int ScrollOffset() const { return scroll_; }
    int HoverIndex() const { return hover_; }
    bool HasSelection() const { return selection_; }
    bool IsBanding() const { return band_; }
    bool IsDirty() const { return dirty_; }
    const QFont& HeaderFont() const { return headerFont_; }
    const QFont& ItemFont() const { return itemFont_; }
    util::TwkLabelColors Colors() const { return colors_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void CreateFonts();
    void ResolveColors(std::u16string_view key);
    void Repaint();
    void Render();
    void SetOffset(int offset);
    void StartDrag();
    void ResetState();
    int MaxOffset() const;
    QRect BandRect() const;
    const TwkFilterItemServer* Store() const;
    const util::TwkXLabelTheme& Theme() const;

    bool created_ = false;
    bool dirty_ = true;
    QFont headerFont_;
    QFont itemFont_;
    int headerHeight_ = 12;
    QRect client_;
    int contentHeight_ = 0;
    int scroll_ = 0;
    bool syncingBar_ = false;
    std::vector<Section> sections_;
    QImage buffer_;
    util::TwkLabelColors colors_;
    int hover_ = -1;
    bool down_ = false;
    bool ctrl_ = false;
    int downItem_ = -1;
    QPoint downPoint_;
    bool band_ = false;
    QPoint bandEnd_;
    bool selection_ = false;
    TwkViewFilterItemList list_;
    const TwkFilterItemServer* store_ = nullptr;
    const util::TwkXLabelTheme* theme_ = nullptr;
    std::unique_ptr<util::TwkXLabelTheme> ownTheme_;
};

}  // namespace twk
