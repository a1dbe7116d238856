#pragma once
// The general pages of the options dialog: update check, tabs, address bar, temporary files, cache,
// thumbnails (tables of keys), and the named paths "twk.path.<name>".
//
// No page checks ranges or formats: whatever a box holds is stored (a number box that reads no
// number, or one outside the signed 32-bit range, stores 0).

#include "ui/options/TwkOptionPage.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class ReportList;
}

namespace twk {

class TwkOptionGeneralPage : public TwkOptionTablePage {
public:
    explicit TwkOptionGeneralPage(QWidget* parent = nullptr);
};

class TwkOptionTabPage : public TwkOptionTablePage {
public:
    explicit TwkOptionTabPage(QWidget* parent = nullptr);
};

class TwkOptionAddressBarPage : public TwkOptionTablePage {
public:
    explicit TwkOptionAddressBarPage(QWidget* parent = nullptr);
};

class TwkOptionTempPage : public TwkOptionTablePage {
public:
    explicit TwkOptionTempPage(QWidget* parent = nullptr);
};

class TwkOptionCachePage : public TwkOptionTablePage {
public:
    explicit TwkOptionCachePage(QWidget* parent = nullptr);
};

// The extension boxes and the line between the groups follow the page's width.
class TwkOptionThumbPage : public TwkOptionTablePage {
public:
    explicit TwkOptionThumbPage(QWidget* parent = nullptr);
};

// The named paths: every "twk.path.<name>" entry whose value is a text, in key order. The buttons
// edit a working list; OK removes every key that was loaded and writes the working list in order.
// Names compare exactly (letter case counts). An entry whose value is not a text is in neither list,
// so the page never touches it.
class TwkOptionPathPage : public TwkOptionPage {
public:
    static constexpr int kTemplateId = 614;
    static constexpr int kListId = 1280;
    static constexpr int kKeyId = 1282;
    static constexpr int kPathId = 1001;
    static constexpr int kAddId = 1201;
    static constexpr int kDeleteId = 1202;
    static constexpr const char16_t* kPrefix = u"twk.path.";

    using Entries = std::vector<std::pair<std::u16string, std::u16string>>;  // (name, path)

    explicit TwkOptionPathPage(QWidget* parent = nullptr);
    ~TwkOptionPathPage() override;

    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnPageStore() override;
    // A row became the current one: its entry goes into the key and path boxes.
    void OnRowChanged(int row);

    const Entries& Loaded() const { return loaded_; }
    const Entries& Working() const { return working_; }
    platform::ui::ReportList* List() const;

private:
    void FillList();
    void OnAddOrUpdate();
    void OnDelete();

    Entries loaded_;
    Entries working_;
};

}  // namespace twk
