#pragma once
// The library pane: a fixed tree of places to open under the root "ライブラリ": the desktop with the
// special folders below it, the drives (the mount points of the real file systems), a home entry,
// the favorites, the FTP hosts and the virtual folders. A branch is shown only when its
// "twk.library.<branch>.visible" key is exactly 1.
//
// Choosing an entry (a selection change, by mouse or keys) opens its address in the active tab, or
// in a new tab when there is none or "twk.library.open_newtab_always" is 1; the root is selected
// again afterwards, so choosing the same entry later opens it again. Headers and the root open
// nothing. The context menu of an entry: the shell's menu with "新しいタブで開く" on top for shell
// places ("itemidlist", "csidl" and "fs" addresses), "新しいタブで開く" and "ブラウザで開く" for web
// addresses, "新しいタブで開く" for the others. The browser gets only http and https addresses.
//
// Each branch's entries live as long as the branch: a rebuilt branch drops its old entries, and
// keeps its expansion. The tree's images: 15 fixed slots (kImage...), then the icons of the special
// folders and drives, each icon once.
//
// Messages (each answers 0): 32807 the drives changed (from the mount table's change notification)
// rebuilds the drives; 32786 the virtual folders, 32787 the favorites; 32801 the font, then the
// whole tree; 32780 colours; 32802 font and item height.

#include "platform/window/wnd.h"

#include <QIcon>
#include <QUrl>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace twk {

class TwkLibraryPane : public QWidget, public platform::Wnd {
    Q_OBJECT

public:
    static constexpr int kTreeId = 1;
    // The fixed images.
    static constexpr int kImageDesktop = 0;
    static constexpr int kImageDrives = 1;
    static constexpr int kImageHome = 2;
    static constexpr int kImageFolder = 3;
    static constexpr int kImageVirtual = 4;
    static constexpr int kImageSearch = 5;
    static constexpr int kImageEtp = 6;
    static constexpr int kImageGrep = 7;
    static constexpr int kImageHttp = 8;
    static constexpr int kImageFtp = 9;
    static constexpr int kImageFeed = 10;
    static constexpr int kImageNiconico = 11;
    static constexpr int kImageFavorites = 13;
    static constexpr int kImageRoot = 14;
    static constexpr int kFixedImages = 15;
    // Commands of the pane's own menus.
    static constexpr int kCmdOpenInNewTab = 1;
    static constexpr int kCmdOpenInBrowser = 2;
    static constexpr int kMinItemHeight = 18;

    enum class Branch { Desktop,
                        Drives,
                        Home,
                        Favorites,
                        Ftp,
                        Virtual };
    static constexpr int kBranches = 6;

    struct Item {
        std::u16string name;
        std::u16string address;
        int image = 0;
        Branch branch = Branch::Desktop;
    };

    explicit TwkLibraryPane(QWidget* parent = nullptr);
    ~TwkLibraryPane() override;

    QTreeWidget* Tree() const { return tree_; }
    QTreeWidgetItem* Root() const { return root_; }
    // The header of a shown branch (the desktop's is its entry); null when the branch is not shown.
    QTreeWidgetItem* Header(Branch branch) const { return headers_[static_cast<size_t>(branch)]; }
    // The entry of a tree item; null for headers, the root and items of no entry.
    const Item* ItemOf(const QTreeWidgetItem* treeItem) const;
    size_t ItemCount() const { return items_.size(); }
    int ImageCount() const { return static_cast<int>(images_.size()); }
    QIcon Image(int index) const;

    // The image of a favorite by the beginning of its address.
    static int FavoriteImage(std::u16string_view address);
    // A favorite's web address as the browser takes it: the address's fields joined again (an
    // escaped colon unescaped), accepted only as a valid http or https URL with a host.
    static std::optional<QUrl> WebUrl(const std::u16string& address);
    // Hands the address to the desktop's browser; false (and nothing opened) for anything but a
    // web address.
    static bool OpenInBrowser(const std::u16string& address);

    void Rebuild();
    void BuildDesktop();
    void BuildDrives();
    void BuildHome();
    void BuildFavorites();
    void BuildFtpHosts();
    void BuildVirtualFolders();
    // Builds the branch's children again (when it is shown), keeping its expansion.
    void RebuildBranch(Branch branch);
    void OpenItem(QTreeWidgetItem* chosen);
    void OpenInNewTab(const std::u16string& address);
    // The context menu of a tree item at a screen point; nothing for headers and the root.
    void ShowContextMenu(QTreeWidgetItem* at, const QPoint& screenPoint);
    void UpdateColors();
    void UpdateFont();
    void UpdateItemHeight();

protected:
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    QTreeWidgetItem* AddEntry(QTreeWidgetItem* parent, Branch branch, const std::u16string& name, const std::u16string& address, int image);
    QTreeWidgetItem* AddHeader(Branch branch, const QString& text, int image);
    // Removes the branch's children and their entries; the header stays.
    void ClearBranch(Branch branch);
    // The pane image of a system image list index (appended once); fallback when there is none.
    int SystemImage(int32_t systemIndex, int fallback);
    void SelectRoot();
    bool ShowShellMenu(const Item& item, const QPoint& screenPoint);
    bool ShowWebMenu(const Item& item, const QPoint& screenPoint);
    void ShowPlainMenu(const Item& item, const QPoint& screenPoint);

    QTreeWidget* tree_ = nullptr;
    QTreeWidgetItem* root_ = nullptr;
    std::array<QTreeWidgetItem*, kBranches> headers_{};
    std::vector<std::unique_ptr<Item>> items_;
    std::vector<QIcon> images_;
    std::map<int32_t, int> systemImages_;  // system image list index -> pane image
    uint32_t driveNotify_ = 0;
    int itemHeight_ = kMinItemHeight;
    bool ready_ = false;
    bool building_ = false;  // selection changes made by the pane itself open nothing
};

}  // namespace twk
