#pragma once
// The pages of the options dialog and their protocol. A page is a dialog of the kit created as a
// hidden child of the options dialog; it reads its keys when it is created (OnInitDialog), keeps
// the values in fields of its own while the user edits, and hears three messages, sent at once:
//   32795 TwkMsgOptionPageShow: it was placed and shown (nothing to do);
//   32796 TwkMsgOptionPageCollect: copy the controls into the fields (before it is hidden, and on OK);
//   32797 TwkMsgOptionPageStore: write the fields to the property store (on OK, every page).
// Each answers 0. Pages whose state lives in working lists that their buttons edit collect nothing.
//
// Most pages are tables: one field per key (key, kind, default, control), read, collected and stored
// by one routine (TwkOptionTablePage).

#include "ui/base/TwkAnchoredDialog.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace twk {

class TwkOptionPage : public TwkAnchoredDialog {
public:
    // The size every page template has, in dialog units.
    static constexpr int kPageWidth = 316;
    static constexpr int kPageHeight = 180;

    using TwkAnchoredDialog::TwkAnchoredDialog;

    virtual void OnPageShow() {}
    virtual void OnPageCollect() {}
    virtual void OnPageStore() {}

    // Enter and Escape inside a page end the options dialog around it, not the page.
    void OnOK() override;
    void OnCancel() override;

protected:
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Enter goes on to the options dialog, whose default button is OK.
    void keyPressEvent(QKeyEvent* event) override;
};

// How a key is held, shown and stored.
enum class TwkOptionKind {
    Bool,       // check box; stored as the signed values 0 and 1
    Int,        // signed number in an edit box; stored signed
    IntCapped,  // as Int, but collected as the unsigned reading limited to 2147483647
    UInt,       // shown and read back as a signed number, stored unsigned
    Text,       // edit box, whole text; stored as a wide string
};

struct TwkOptionField {
    const char16_t* key;
    TwkOptionKind kind;
    int controlId;
    int64_t number = 0;          // default of the numeric and boolean kinds
    const char16_t* text = u"";  // default of Text
};

class TwkOptionTablePage : public TwkOptionPage {
public:
    // The value of one field: `number` for Bool (0/1), Int, IntCapped and UInt (as its 32 bits),
    // `text` for Text.
    struct Value {
        int64_t number = 0;
        std::u16string text;
    };

    TwkOptionTablePage(platform::ui::DialogTemplate tpl, std::vector<TwkOptionField> fields,
                       std::vector<std::pair<int, uint32_t>> anchors, QWidget* parent);

    bool OnInitDialog() override;
    void OnPageCollect() override;
    void OnPageStore() override;

    const std::vector<TwkOptionField>& Fields() const { return fields_; }
    const std::vector<Value>& Values() const { return values_; }

private:
    std::vector<TwkOptionField> fields_;
    std::vector<std::pair<int, uint32_t>> anchors_;
    std::vector<Value> values_;
};

}  // namespace twk
