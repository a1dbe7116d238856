#pragma once
// The view pages of the options dialog: the details, thumbnail, mixed, movie and SmileVideo views
// (tables of keys; the mixed, movie and SmileVideo pages collect their numbers as the unsigned
// reading limited to 2147483647), and the map from address scheme to the details view's column set.

#include "ui/options/TwkOptionPage.h"

#include <map>
#include <string>

namespace platform::ui {
class ReportList;
}

namespace twk {

class TwkOptionDetailViewPage : public TwkOptionTablePage {
public:
    explicit TwkOptionDetailViewPage(QWidget* parent = nullptr);
};

class TwkOptionThumbViewPage : public TwkOptionTablePage {
public:
    explicit TwkOptionThumbViewPage(QWidget* parent = nullptr);
};

// The line and the two item boxes follow the page's width, here and on the next two pages.
class TwkOptionMixViewPage : public TwkOptionTablePage {
public:
    explicit TwkOptionMixViewPage(QWidget* parent = nullptr);
};

class TwkOptionMovieViewPage : public TwkOptionTablePage {
public:
    explicit TwkOptionMovieViewPage(QWidget* parent = nullptr);
};

class TwkOptionSmileVideoViewPage : public TwkOptionTablePage {
public:
    explicit TwkOptionSmileVideoViewPage(QWidget* parent = nullptr);
};

// Scheme -> column-set name, kept ordered by scheme (code units). Stored as
// "twk.detail.view.columnset.map.count" and the pairs "twk.detail.view.columnset.map.<i>.scheme" /
// ".columnset" numbered from 0 in scheme order; pairs stored earlier beyond the count stay in the
// store unread. When the stored pairs name a scheme twice, the first pair wins.
class TwkOptionDetailViewColumnSetPage : public TwkOptionPage {
public:
    static constexpr int kTemplateId = 563;
    static constexpr int kListId = 1240;
    static constexpr int kSchemeId = 1220;
    static constexpr int kColumnSetId = 1222;
    static constexpr int kAddId = 1201;
    static constexpr int kDeleteId = 1202;
    static constexpr const char16_t* kCountKey = u"twk.detail.view.columnset.map.count";
    static constexpr const char16_t* kPairPrefix = u"twk.detail.view.columnset.map.";

    explicit TwkOptionDetailViewColumnSetPage(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnPageStore() override;

    const std::map<std::u16string, std::u16string>& Mapping() const { return mapping_; }
    platform::ui::ReportList* List() const;

private:
    void OnAddOrUpdate();
    void OnDelete();
    // The first row whose first column is the scheme, or -1.
    int FindRow(const std::u16string& scheme) const;

    std::map<std::u16string, std::u16string> mapping_;
};

}  // namespace twk
