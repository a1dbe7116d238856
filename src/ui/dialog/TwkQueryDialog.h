#pragma once
// The base of the dialogs that edit search queries (the filter manager, the filter editor and the
// smart-tag manager): a query edit that takes filters dropped from the filter palette, the palette
// itself shown on request as a floating tool window, and the operator, variable and category menus
// that put their words into the edits.
//
// The palette exists from construction (its item list is the filter dialogs' working copy); its
// tool window appears the first time it is asked for, 320 x 240 pixels at the mouse cursor, and
// goes with the dialog. While the dialog runs modally the tool window, a child of the dialog, still
// takes input, so filters can be dragged from it onto the query edit.

#include "ui/base/TwkAnchoredDialog.h"

#include <string>

class QLineEdit;

namespace twk {

class TwkFilterEdit;
class TwkSelectFilterWnd;

namespace util {
// Puts the widget in the place of the dialog's control with the id (its rectangle, its id and its
// place in the focus order) and deletes that control. Returns the widget.
QWidget* ReplaceDlgItem(platform::ui::Dialog& dialog, int id, QWidget* replacement);
}  // namespace util

class TwkQueryDialog : public TwkAnchoredDialog {
public:
    // The query edit replaces the template's control queryId.
    TwkQueryDialog(platform::ui::DialogTemplate tpl, int queryId, QWidget* parent);
    ~TwkQueryDialog() override;

    TwkFilterEdit* QueryEdit() const;
    TwkSelectFilterWnd* Palette() const { return palette_; }
    // The palette's tool window, null until it was first shown.
    QWidget* PaletteWindow() const { return paletteShown_ ? tool_ : nullptr; }

    // "参照..." beside the query: shows the palette's tool window (refreshing the palette first
    // when the dialog fills the palette's list itself).
    void ShowPalette();
    // "演算子...": the operator menu at the cursor; the chosen word goes in at the query's caret.
    void ShowOperatorMenu();
    // "変数...": the property schema's menu at the cursor; "$." and the chosen row's key go in at
    // the query's caret.
    void ShowVariableMenu();
    // "参照..." beside the category: the categories of the palette's items in the order they first
    // appear; the chosen one replaces the text of the category edit.
    void ShowCategoryMenu(int categoryEditId);

    // The words the menus put in: operator 1-19 of the search-query language, schema row 1-100.
    // Other ids insert nothing.
    void InsertOperator(int id);
    void InsertVariable(int row);

    bool OnInitDialog() override;
    void OnDestroy() override;

protected:
    // The filter dialogs number the palette's items themselves and refresh it before it is shown;
    // the smart-tag dialog leaves the palette to load the filter store's filters.
    void SetRefreshPaletteOnShow(bool on) { refreshPaletteOnShow_ = on; }
    std::u16string EditText(int id) const;
    void SetEditText(int id, const std::u16string& text);

private:
    int queryId_;
    QWidget* tool_ = nullptr;
    TwkSelectFilterWnd* palette_ = nullptr;
    bool paletteShown_ = false;
    bool refreshPaletteOnShow_ = false;
};

}  // namespace twk
