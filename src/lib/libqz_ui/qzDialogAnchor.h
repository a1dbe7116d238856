#pragma once
// Moves and stretches a dialog's controls with its client area. A control never gets smaller
// than in the design: while the dialog is not larger than at Init, the control keeps its
// design rectangle.

#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace libqz {

class qzDialogAnchor {
public:
    static constexpr uint32_t kMoveRight = 0x4;
    static constexpr uint32_t kMoveBottom = 0x8;
    static constexpr uint32_t kStretchRight = 0x10;
    static constexpr uint32_t kStretchBottom = 0x20;

    // Finds a control by id (default: a descendant whose "controlId" property is the id).
    using ControlFinder = std::function<QWidget*(int id)>;

    // The owner sets the dialog and its client rectangle before Init.
    void SetDialog(QWidget* dialog, const QRect& client, ControlFinder finder = {});
    void Add(int id, uint32_t flags);
    void Init();
    void Resize(int width, int height);

private:
    struct Rect {
        int left, top, right, bottom;  // right and bottom exclusive
    };
    struct Entry {
        int id;
        uint32_t flags;
        int left, top;
        int rightDistance, bottomDistance;
        Rect rect;
    };
    QWidget* Find(int id) const;

    std::vector<Entry> entries_;
    Rect client_{0, 0, 0, 0};
    QWidget* dialog_ = nullptr;
    ControlFinder finder_;
};

}  // namespace libqz
