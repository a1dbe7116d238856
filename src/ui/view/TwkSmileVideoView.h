#pragma once
// The video-site view: cards for the items of a video-site ranking folder, which carry the
// "SmileVideo.*" values. Each card shows the video's title across its top, its thumbnail under the
// title and right of the thumbnail a header line, the description word-wrapped (and cut with an
// ellipsis when longer than its room) and a footer line of counters at the bottom. The texts come
// from a remote feed and are drawn as plain text. Items of other folder kinds answer none of those
// keys: their cards show the frame and the thumbnail alone. Mouse, keys, commands, search and zoom
// are the card view's.
//
// Keys twk.smilevideo.view.disp.* (line, title, info, header, footer, padding, space,
// thumbnail.size), fonts "title.item.view.smilevideo" and "item.view.smilevideo", theme names
// ending in "view.smilevideo".

#include "ui/view/TwkMixView.h"

#include <string>

namespace twk {

class TwkSmileVideoView : public TwkMixView {
public:
    explicit TwkSmileVideoView(QWidget* parent = nullptr);
    ~TwkSmileVideoView() override;

    const TwkSmileVideoCard& VideoCard() const { return videoCard_; }
    const std::u16string& HeaderTemplate() const { return headerTemplate_; }
    const std::u16string& FooterTemplate() const { return footerTemplate_; }

protected:
    void DrawItems(QPainter& painter) override;
    void DrawItem(QPainter& painter, int position, int x, int y) override;
    void Layout() override;
    void LoadDisplaySettings() override;

private:
    TwkSmileVideoCard videoCard_;
    std::u16string headerTemplate_;
    std::u16string footerTemplate_;
};

}  // namespace twk
