#pragma once
// The filter editor: edits one filter record (name, category, query, theme). The filter bar opens
// it for "新規" (a filter the bar keeps for itself) and "保存" (the bar's query kept as a new
// saved filter, with the store flag set). OK refuses a name that any filter of the store has, the
// four fixed entries included; otherwise the record takes the four texts and kind 1 and, with the
// store flag, a copy goes into the filter store. Cancel leaves the record as the caller set it.

#include "core/settings/TwkFilterItemServer.h"
#include "ui/dialog/TwkQueryDialog.h"

#include <optional>
#include <string>

namespace twk {

class TwkEditFilterDlg : public TwkQueryDialog {
public:
    static constexpr int kTemplateId = 561;
    static constexpr int kNameId = 1108;
    static constexpr int kCategoryId = 1101;
    static constexpr int kCategoryMenuId = 1102;
    static constexpr int kQueryId = 1105;
    static constexpr int kPaletteId = 1116;
    static constexpr int kOperatorMenuId = 1115;
    static constexpr int kVariableMenuId = 1106;
    static constexpr int kThemeId = 1107;

    explicit TwkEditFilterDlg(QWidget* parent = nullptr);

    TwkFilterItem filter;     // kind 1
    bool addToStore = false;  // OK also stores a copy in the filter store

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
};

// The filter bar's editor: runs the dialog modally over the owner with the query preset (when not
// empty); with addToStore OK also stores a copy in the filter store. The filter made, or nothing
// when cancelled.
std::optional<TwkFilterItem> RunEditFilterDlg(QWidget* owner, const std::u16string& query, bool addToStore);

}  // namespace twk
