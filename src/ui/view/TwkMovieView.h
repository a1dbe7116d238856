#pragma once
// The movie view: cards for folders of videos. Each card shows a title line across its top, under
// it a strip of frames of the item (thumbnails 0, 1, ... as the frame grabber made them) and the
// labelled values right of the strip. Mouse, keys, commands, search and zoom are the card view's.
//
// Keys twk.movie.view.disp.* (line, title, info, thumbnail.size, thumbnail.count, padding, space),
// fonts "title.item.view.movie" and "item.view.movie", theme names ending in "view.movie".

#include "ui/view/TwkMixView.h"

namespace twk {

class TwkMovieView : public TwkMixView {
public:
    // The most frames a card shows, however many the setting asks for.
    static constexpr int kMaxFrames = 16;

    explicit TwkMovieView(QWidget* parent = nullptr);
    ~TwkMovieView() override;

    const TwkMovieCard& MovieCard() const { return movieCard_; }
    int FrameCount() const { return frameCount_; }

protected:
    void DrawItems(QPainter& painter) override;
    void DrawItem(QPainter& painter, int position, int x, int y) override;
    void Layout() override;
    void LoadDisplaySettings() override;

private:
    TwkMovieCard movieCard_;
    int frameCount_ = 3;
};

}  // namespace twk
