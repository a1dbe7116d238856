#pragma once
// An edit that takes filters dragged from the filter palette: a drop inserts the filters' query
// texts at the caret (replacing the selection), one blank between two, so the queries stay apart.
// The palette's drag carries the texts themselves; a drag with the ids alone is resolved through
// the palette's list (its own numbering, else the filter store), skipping ids nobody knows. Only
// filter drags are taken.

#include <QLineEdit>

#include <cstdint>
#include <optional>
#include <string>

class QMimeData;

namespace twk {

class TwkFilterItemServer;
class TwkSelectFilterWnd;

class TwkFilterEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TwkFilterEdit(QWidget* parent = nullptr);

    // The palette whose list resolves dropped ids; without one they go to the filter store.
    void SetPalette(const TwkSelectFilterWnd* palette) { palette_ = palette; }
    // The store ids are resolved in without a palette; default: the core's.
    void SetStore(const TwkFilterItemServer* store) { store_ = store; }

    static bool OffersFilterItems(const QMimeData* data);
    // The text a drop of the data inserts; nothing when it is no (readable) filter drag.
    std::optional<QString> DropText(const QMimeData* data) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    const TwkSelectFilterWnd* palette_ = nullptr;
    const TwkFilterItemServer* store_ = nullptr;
};

}  // namespace twk
