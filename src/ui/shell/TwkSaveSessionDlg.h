#pragma once
// Stores the addresses of all open tabs as a named session, asking before it replaces a session
// of the same name.

#include "ui/base/TwkAnchoredDialog.h"

#include <string>

namespace twk {

class TwkSessionServer;

namespace util {
// Stores the addresses of all open tabs (tabs without an address are left out) under the name:
// into the first session of exactly that name, else as a new session at the end. The store is
// marked changed. Nothing without a session store.
void SaveSession(const std::u16string& name);
}  // namespace util

class TwkSaveSessionDlg : public platform::ui::Dialog {
public:
    static constexpr int kTemplateId = 617;
    static constexpr int kNameId = 1220;

    explicit TwkSaveSessionDlg(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
};

}  // namespace twk
