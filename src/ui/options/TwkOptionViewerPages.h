#pragma once
// The viewer pages of the options dialog: where the viewer pane stands beside the folder view, and
// the extension lists (and the text viewer's read size) that choose a viewer for a focused file.
// Extension lists are stored exactly as typed.

#include "ui/options/TwkOptionPage.h"

#include <cstdint>

namespace twk {

// "twk.viewer.position": 0 right of the folder view (1270 "右"), 1 below it (1271 "下"). A stored
// value that neither button shows ticks neither, and is kept as it is unless a button is ticked.
class TwkOptionViewerPage : public TwkOptionPage {
public:
    static constexpr int kTemplateId = 575;
    static constexpr const char16_t* kKey = u"twk.viewer.position";

    explicit TwkOptionViewerPage(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnPageCollect() override;
    void OnPageStore() override;

    int32_t Position() const { return position_; }

private:
    int32_t position_ = 0;
};

class TwkOptionTextViewerPage : public TwkOptionTablePage {
public:
    explicit TwkOptionTextViewerPage(QWidget* parent = nullptr);
};

// The five pages of one template (574): an extension box and nothing else.
class TwkOptionBinaryViewerPage : public TwkOptionTablePage {
public:
    explicit TwkOptionBinaryViewerPage(QWidget* parent = nullptr);
};

class TwkOptionImageViewerPage : public TwkOptionTablePage {
public:
    explicit TwkOptionImageViewerPage(QWidget* parent = nullptr);
};

class TwkOptionWebBrowserPage : public TwkOptionTablePage {
public:
    explicit TwkOptionWebBrowserPage(QWidget* parent = nullptr);
};

class TwkOptionMediaPlayerPage : public TwkOptionTablePage {
public:
    explicit TwkOptionMediaPlayerPage(QWidget* parent = nullptr);
};

class TwkOptionPdfViewerPage : public TwkOptionTablePage {
public:
    explicit TwkOptionPdfViewerPage(QWidget* parent = nullptr);
};

}  // namespace twk
