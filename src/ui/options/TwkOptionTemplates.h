#pragma once
// The pieces the option pages' templates are made of: every page is 316 x 180 dialog units, a
// child that is not visible when created, its controls in a column of labels at the left and the
// boxes beside or under them.

#include "ui/options/TwkOptionPage.h"

#include <QString>

#include <vector>

namespace twk::option_layout {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;

inline DialogTemplate Page(int id, std::vector<ControlTemplate> controls)
{
    DialogTemplate t;
    t.id = id;
    t.w = TwkOptionPage::kPageWidth;
    t.h = TwkOptionPage::kPageHeight;
    // The options dialog sizes its pages to its page area.
    t.resizable = true;
    t.controls = std::move(controls);
    return t;
}

// A label whose text sits level with a box of 14 units at y - 2.
inline ControlTemplate Label(const char16_t* text, int x, int y, int w) { return {-1, ControlKind::Static, QString::fromUtf16(text), x, y, w, 10, 0}; }
inline ControlTemplate Edit(int id, int x, int y, int w, uint32_t style = 0, int h = 14) { return {id, ControlKind::Edit, {}, x, y, w, h, style}; }
// An edit box that takes only digits when typed.
inline ControlTemplate Number(int id, int x, int y, int w = 50) { return Edit(id, x, y, w, platform::ui::kDigitsOnly); }
inline ControlTemplate Check(int id, const char16_t* text, int x, int y, int w) { return {id, ControlKind::CheckBox, QString::fromUtf16(text), x, y, w, 10, 0}; }
inline ControlTemplate Button(int id, const char16_t* text, int x, int y, int w) { return {id, ControlKind::Button, QString::fromUtf16(text), x, y, w, 14, 0}; }
inline ControlTemplate Line(int id, int x, int y, int w) { return {id, ControlKind::EtchedLine, {}, x, y, w, 1, 0}; }

}  // namespace twk::option_layout
