#pragma once
// What a tab's frame gives every item view it makes, before the view's initial update: the tab's
// document (not owned), through which the view reaches the tab's view server and controller.

namespace twk {

class CTwkDoc;

class TwkDocumentView {
public:
    virtual ~TwkDocumentView() = default;

    void SetDocument(CTwkDoc* document) { document_ = document; }
    CTwkDoc* GetDocument() const { return document_; }

protected:
    CTwkDoc* document_ = nullptr;
};

}  // namespace twk
