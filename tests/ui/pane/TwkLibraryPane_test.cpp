// The library pane as a real widget under the offscreen platform, over a home folder and XDG user
// folders in a temporary folder and a mount table handed in as text: the branches shown by their
// visibility keys with the addresses of their entries, opening in the active or a new tab, the
// menus and the browser hand-over (web addresses only), and branch rebuilds that keep expansion.

#include "ui/pane/TwkLibraryPane.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/shell/drives.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/window.h"
#include "support/test_util.h"
#include "ui/base/TwkUtil_Tabs.h"

#include <QDesktopServices>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sh = platform::shell;
using twk::TwkLibraryPane;
using Branch = TwkLibraryPane::Branch;

// The main frame as the pane sees it: the addresses sent to the active tab and to new tabs.
class RecordingTabHost : public twk::util::TwkXTabHost {
public:
    std::vector<platform::WindowHandle> AllViewWindows() const override { return {}; }
    platform::WindowHandle ActiveViewWindow() const override { return 0; }
    std::optional<std::u16string> ActiveFolderNameForParse() const override { return std::nullopt; }
    QTabWidget* TabContainer() const override { return nullptr; }
    bool OpenAddressInNewTab(const std::u16string& address) override
    {
        newTabs.push_back(address);
        return true;
    }
    bool OpenAddressInActiveTab(const std::u16string& address) override
    {
        if (!hasActiveTab) return false;
        activeTab.push_back(address);
        return true;
    }
    bool hasActiveTab = true;
    std::vector<std::u16string> activeTab, newTabs;
};

// Takes what the pane hands to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    std::vector<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.push_back(url); }
};

class LibraryPaneTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        fs::create_directories(dir() / "home/Pictures");
        fs::create_directories(dir() / "home/Documents");
        env_.Set("HOME", (dir() / "home").string());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) env_.Unset(name);
        fs::create_directories(dir() / "usb");
        fs::create_directories(dir() / "disk");
        SetMounts({"usb"});
        twk::AttachCore(&sys_, &state_);
        twk::util::SetTabHost(&host_);
    }
    void TearDown() override
    {
        pane_.reset();
        twk::util::SetTabHost(nullptr);
        platform::ui::SetMenuRunner({});
        sh::SetMountTableText(std::nullopt);
        twk::AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }
    // The root file system and the named folders of dir() as further drives.
    void SetMounts(const std::vector<std::string>& names)
    {
        std::string table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string minor = std::to_string(i + 2);
            table += "2" + minor + " 22 8:" + minor + " / " + (dir() / names[i]).string() + " rw - ext4 /dev/sdx rw\n";
        }
        sh::SetMountTableText(table);
    }
    void MakePane() { pane_ = std::make_unique<TwkLibraryPane>(); }
    // The texts of a tree item's children.
    static QStringList Children(const QTreeWidgetItem* item)
    {
        QStringList texts;
        for (int i = 0; item && i < item->childCount(); ++i) texts << item->child(i)->text(0);
        return texts;
    }
    QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) const
    {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text) return parent->child(i);
        return nullptr;
    }
    std::u16string AddressOf(const QTreeWidgetItem* item) const
    {
        const TwkLibraryPane::Item* entry = pane_->ItemOf(item);
        return entry ? entry->address : u"(none)";
    }
    std::u16string DriveAddress(const std::string& name) const
    {
        return twk::util::MakeAddress(u"itemidlist", twk::util::PathToItemIdListString((dir() / name).u16string()));
    }
    // Chooses a tree item as a click or an arrow key does: the selection changes.
    void Choose(QTreeWidgetItem* item) { pane_->Tree()->setCurrentItem(item); }
    // The menu the pane shows next: its entries' texts are noted and the one with the text chosen.
    void AnswerMenu(const QString& choice)
    {
        platform::ui::SetMenuRunner([this, choice](QMenu& menu, const QPoint&) -> QAction* {
            menuTexts_.clear();
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                menuTexts_ << (action->isSeparator() ? QStringLiteral("-") : action->text());
                if (action->text() == choice) chosen = action;
            }
            return chosen;
        });
    }

    twk_test::ScopedEnv env_;
    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
    RecordingTabHost host_;
    std::unique_ptr<TwkLibraryPane> pane_;
    QStringList menuTexts_;
};

TEST_F(LibraryPaneTest, EachBranchIsShownOnlyWhenItsKeyIsOneWithTheAddressesOfItsEntries)
{
    sys_.favorites.Add(u"pics", u"fs:/srv/pics");
    auto host = std::make_shared<twk::TwkFtpHost>();
    host->server = u"ftp.example.org:2121";
    sys_.ftpHosts.Append(host);
    sys_.virtualFolders.Add(u"all:docs", {u"fs:/a"});
    struct Key {
        const char16_t* key;
        Branch branch;
        const char* header;
    };
    const Key keys[] = {
        {u"twk.library.desktop.visible", Branch::Desktop, "デスクトップ"},
        {u"twk.library.drives.visible", Branch::Drives, "ドライブ"},
        {u"twk.library.home.visible", Branch::Home, "ホーム"},
        {u"twk.library.favorite.visible", Branch::Favorites, "お気に入り"},
        {u"twk.library.ftp.visible", Branch::Ftp, "Ftp"},
        {u"twk.library.virtual.visible", Branch::Virtual, "仮想フォルダ"},
    };
    // Every branch alone with 1 (and the others absent, which counts as 1, or 0 or 2, which hide).
    for (const Key& shown : keys) {
        for (int other : {0, 2}) {
            for (const Key& k : keys) twk::util::SetConfigInt(k.key, &k == &shown ? 1 : other);
            MakePane();
            SCOPED_TRACE(shown.header);
            EXPECT_EQ(pane_->Root()->text(0), QStringLiteral("ライブラリ"));
            EXPECT_EQ(Children(pane_->Root()), QStringList{QString::fromUtf8(shown.header)});
            for (const Key& k : keys) EXPECT_EQ(pane_->Header(k.branch) != nullptr, &k == &shown);
        }
    }

    for (const Key& k : keys) twk::util::SetConfigInt(k.key, 1);
    MakePane();
    EXPECT_EQ(Children(pane_->Root()), (QStringList{"デスクトップ", "ドライブ", "ホーム", "お気に入り", "Ftp", "仮想フォルダ"}));
    EXPECT_TRUE(pane_->Root()->isExpanded());
    EXPECT_EQ(pane_->Tree()->currentItem(), pane_->Root());

    QTreeWidgetItem* desktop = pane_->Header(Branch::Desktop);
    EXPECT_EQ(AddressOf(desktop), u"csidl:CSIDL_DESKTOP");
    EXPECT_EQ(Children(desktop), (QStringList{"マイ ドキュメント", "マイ コンピュータ", "マイ ネットワーク"}));
    QTreeWidgetItem* documents = Child(desktop, QStringLiteral("マイ ドキュメント"));
    EXPECT_EQ(Children(documents), (QStringList{"マイ ピクチャ", "マイ ビデオ", "マイ ミュージック"}));
    EXPECT_EQ(AddressOf(documents), u"csidl:CSIDL_PERSONAL");
    EXPECT_EQ(AddressOf(Child(documents, QStringLiteral("マイ ピクチャ"))), u"csidl:CSIDL_MYPICTURES");
    EXPECT_EQ(AddressOf(Child(documents, QStringLiteral("マイ ビデオ"))), u"csidl:CSIDL_MYVIDEO");
    EXPECT_EQ(AddressOf(Child(documents, QStringLiteral("マイ ミュージック"))), u"csidl:CSIDL_MYMUSIC");
    EXPECT_EQ(AddressOf(Child(desktop, QStringLiteral("マイ コンピュータ"))), u"csidl:CSIDL_DRIVES");
    EXPECT_EQ(AddressOf(Child(desktop, QStringLiteral("マイ ネットワーク"))), u"csidl:CSIDL_NETWORK");

    // The drives: the mount table's real file systems, by their item-id lists.
    QTreeWidgetItem* drives = pane_->Header(Branch::Drives);
    EXPECT_EQ(pane_->ItemOf(drives), nullptr);
    ASSERT_EQ(drives->childCount(), 2);
    EXPECT_EQ(AddressOf(drives->child(0)), DriveAddress("/"));
    EXPECT_EQ(AddressOf(drives->child(1)), DriveAddress("usb"));

    EXPECT_EQ(AddressOf(pane_->Header(Branch::Home)), u"csidl:CSIDL_PERSONAL");
    EXPECT_EQ(pane_->Header(Branch::Home)->childCount(), 0);
    EXPECT_EQ(AddressOf(pane_->Header(Branch::Favorites)->child(0)), u"fs:/srv/pics");
    EXPECT_EQ(pane_->Header(Branch::Ftp)->child(0)->text(0), QStringLiteral("ftp.example.org:2121"));
    EXPECT_EQ(AddressOf(pane_->Header(Branch::Ftp)->child(0)), u"ftp:ftp.example.org\\:2121");
    EXPECT_EQ(AddressOf(pane_->Header(Branch::Virtual)->child(0)), u"virtual:all\\:docs");

    // With every key at 0 only the root is left, and the branch broadcasts add nothing.
    for (const Key& k : keys) twk::util::SetConfigInt(k.key, 0);
    platform::SendMessage(pane_->GetSafeHwnd(), twk::TwkMsgUpdateOptions, 0, 0);
    for (UINT msg : {twk::TwkMsgUpdateVirtualFolders, twk::TwkMsgUpdateFavorites, twk::TwkMsgLibraryChangeNotify})
        platform::SendMessage(pane_->GetSafeHwnd(), msg, 0, 0);
    EXPECT_EQ(pane_->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(pane_->Root()->childCount(), 0);
    EXPECT_EQ(pane_->ItemCount(), 0u);
}

TEST_F(LibraryPaneTest, AChosenEntryOpensInTheActiveTabOrANewTabAndTheRootIsSelectedAgain)
{
    sys_.favorites.Add(u"pics", u"fs:/srv/pics");
    struct Case {
        int newTabAlways;  // -1: the key is absent
        bool hasActiveTab;
        bool inActiveTab;
    };
    const Case cases[] = {{-1, true, true}, {0, true, true}, {1, true, false}, {-1, false, false}, {2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newTabAlways);
        if (c.newTabAlways >= 0) twk::util::SetConfigInt(u"twk.library.open_newtab_always", c.newTabAlways);
        host_ = RecordingTabHost();
        host_.hasActiveTab = c.hasActiveTab;
        MakePane();
        QTreeWidgetItem* favorite = pane_->Header(Branch::Favorites)->child(0);
        // Twice: the root is chosen again in between, so the same entry opens again.
        Choose(favorite);
        EXPECT_EQ(pane_->Tree()->currentItem(), pane_->Root());
        Choose(favorite);
        const std::vector<std::u16string> twice{u"fs:/srv/pics", u"fs:/srv/pics"};
        EXPECT_EQ(c.inActiveTab ? host_.activeTab : host_.newTabs, twice);
        EXPECT_TRUE((c.inActiveTab ? host_.newTabs : host_.activeTab).empty());
    }

    // Headers and the root open nothing; the arrow keys choose as the mouse does.
    twk::util::SetConfigInt(u"twk.library.open_newtab_always", 0);
    host_ = RecordingTabHost();
    MakePane();
    for (Branch b : {Branch::Drives, Branch::Favorites, Branch::Ftp, Branch::Virtual}) Choose(pane_->Header(b));
    Choose(pane_->Root());
    EXPECT_TRUE(host_.activeTab.empty());
    EXPECT_TRUE(host_.newTabs.empty());
    pane_->Tree()->setCurrentItem(pane_->Root());
    QTest::keyClick(pane_->Tree(), Qt::Key_Down);
    EXPECT_EQ(host_.activeTab, (std::vector<std::u16string>{u"csidl:CSIDL_DESKTOP"}));
    EXPECT_EQ(pane_->Tree()->currentItem(), pane_->Root());
}

TEST_F(LibraryPaneTest, FavoritesTakeTheirImageAndMenuByTheBeginningOfTheirAddress)
{
    struct Case {
        const char16_t* address;
        int image;
        const char* menu;
    };
    // clang-format off
    const Case cases[] = {
        {u"https://example.org/", TwkLibraryPane::kImageHttp,     "新しいタブで開く|ブラウザで開く"},
        {u"http://host\\:8080/a", TwkLibraryPane::kImageHttp,     "新しいタブで開く|ブラウザで開く"},
        {u"tag:music",            TwkLibraryPane::kImageFolder,   "新しいタブで開く"},
        {u"virtual:all",          TwkLibraryPane::kImageVirtual,  "新しいタブで開く"},
        {u"feed:x",               TwkLibraryPane::kImageFeed,     "新しいタブで開く"},
        {u"grep:x",               TwkLibraryPane::kImageGrep,     "新しいタブで開く"},
        {u"ftp:host",             TwkLibraryPane::kImageFtp,      "新しいタブで開く"},
        {u"archive:/a.zip",       TwkLibraryPane::kImageFolder,   "新しいタブで開く"},
    };
    // clang-format on
    for (const Case& c : cases) sys_.favorites.Add(c.address, c.address);
    sys_.favorites.Add(u"csidl", u"csidl:CSIDL_PERSONAL");
    MakePane();
    QTreeWidgetItem* favorites = pane_->Header(Branch::Favorites);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(QString::fromStdU16String(cases[i].address).toStdString());
        QTreeWidgetItem* item = favorites->child(static_cast<int>(i));
        EXPECT_EQ(pane_->ItemOf(item)->image, cases[i].image);
        EXPECT_EQ(TwkLibraryPane::FavoriteImage(cases[i].address), cases[i].image);
        AnswerMenu(QStringLiteral("新しいタブで開く"));
        host_.newTabs.clear();
        pane_->ShowContextMenu(item, QPoint());
        EXPECT_EQ(menuTexts_.join(u'|'), QString::fromUtf8(cases[i].menu));
        EXPECT_EQ(host_.newTabs, std::vector<std::u16string>{cases[i].address});
    }
    // A shell place: the shell's menu with the pane's own command on top.
    QTreeWidgetItem* csidl = favorites->child(static_cast<int>(std::size(cases)));
    EXPECT_EQ(pane_->ItemOf(csidl)->image, TwkLibraryPane::kImageFolder);
    AnswerMenu(QStringLiteral("新しいタブで開く"));
    host_.newTabs.clear();
    pane_->ShowContextMenu(csidl, QPoint());
    ASSERT_GE(menuTexts_.size(), 3);
    EXPECT_EQ(menuTexts_[0], QStringLiteral("新しいタブで開く"));
    EXPECT_EQ(menuTexts_[1], QStringLiteral("-"));
    EXPECT_EQ(host_.newTabs, std::vector<std::u16string>{u"csidl:CSIDL_PERSONAL"});
    // "マイ コンピュータ" has the shell's menu too; a special folder that does not exist here (no
    // videos folder), headers and the root have none.
    AnswerMenu({});
    pane_->ShowContextMenu(Child(pane_->Header(Branch::Desktop), QStringLiteral("マイ コンピュータ")), QPoint());
    ASSERT_GE(menuTexts_.size(), 3);
    EXPECT_EQ(menuTexts_[0], QStringLiteral("新しいタブで開く"));
    menuTexts_.clear();
    QTreeWidgetItem* documents = Child(pane_->Header(Branch::Desktop), QStringLiteral("マイ ドキュメント"));
    pane_->ShowContextMenu(Child(documents, QStringLiteral("マイ ビデオ")), QPoint());
    pane_->ShowContextMenu(pane_->Header(Branch::Drives), QPoint());
    pane_->ShowContextMenu(pane_->Root(), QPoint());
    EXPECT_TRUE(menuTexts_.isEmpty());
}

TEST_F(LibraryPaneTest, TheBrowserGetsOnlyWebAddresses)
{
    // Every scheme of the cases is caught, so a handed-over address shows whatever its scheme.
    UrlCatcher catcher;
    const QStringList schemes{"http", "https", "httpx", "ftp", "fs", "file"};
    for (const QString& scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    struct Case {
        const char16_t* address;
        const char* url;  // null: refused
    };
    // clang-format off
    const Case cases[] = {
        {u"https://example.org/a?b=1",  "https://example.org/a?b=1"},
        {u"http://host\\:8080/path",    "http://host:8080/path"},    // the program's escaped form
        {u"http://host:8080/path",      "http://host:8080/path"},    // typed as it is
        {u"httpx://example.org/",       nullptr},
        {u"http:/etc/passwd",           nullptr},                    // no host
        {u"fs:/usr/bin/xterm",          nullptr},
        {u"ftp://example.org/",         nullptr},
        {u"http",                       nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.address).toStdString());
        catcher.urls.clear();
        EXPECT_EQ(TwkLibraryPane::OpenInBrowser(c.address), c.url != nullptr);
        if (c.url) {
            EXPECT_EQ(catcher.urls, std::vector<QUrl>{QUrl(QString::fromUtf8(c.url))});
        } else {
            EXPECT_TRUE(catcher.urls.empty());
        }
    }
    // Through the web menu of a favorite.
    sys_.favorites.Add(u"site", u"https://example.org/");
    sys_.favorites.Add(u"odd", u"httpfoo:bar");
    MakePane();
    catcher.urls.clear();
    AnswerMenu(QStringLiteral("ブラウザで開く"));
    pane_->ShowContextMenu(pane_->Header(Branch::Favorites)->child(0), QPoint());
    pane_->ShowContextMenu(pane_->Header(Branch::Favorites)->child(1), QPoint());
    EXPECT_EQ(catcher.urls, std::vector<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
    for (const QString& scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(LibraryPaneTest, ABranchRebuildKeepsItsExpansionAndDropsItsOldEntries)
{
    sys_.favorites.Add(u"one", u"fs:/1");
    sys_.virtualFolders.Add(u"v1", {u"fs:/1"});
    MakePane();
    QTreeWidgetItem* favorites = pane_->Header(Branch::Favorites);
    QTreeWidgetItem* virtuals = pane_->Header(Branch::Virtual);
    QTreeWidgetItem* drives = pane_->Header(Branch::Drives);
    favorites->setExpanded(true);
    drives->setExpanded(true);
    const size_t entries = pane_->ItemCount();
    const int images = pane_->ImageCount();

    sys_.favorites.Add(u"two", u"fs:/2");
    sys_.virtualFolders.Add(u"v2", {u"fs:/2"});
    SetMounts({"usb", "disk"});
    for (int round = 0; round < 3; ++round)
        for (UINT msg : {twk::TwkMsgUpdateFavorites, twk::TwkMsgUpdateVirtualFolders, twk::TwkMsgLibraryChangeNotify})
            platform::SendMessage(pane_->GetSafeHwnd(), msg, 0, 0);

    EXPECT_EQ(Children(favorites), (QStringList{"one", "two"}));
    EXPECT_TRUE(favorites->isExpanded());
    EXPECT_EQ(Children(virtuals), (QStringList{"v1", "v2"}));
    EXPECT_FALSE(virtuals->isExpanded());
    ASSERT_EQ(drives->childCount(), 3);
    EXPECT_EQ(AddressOf(drives->child(2)), DriveAddress("disk"));
    EXPECT_TRUE(drives->isExpanded());
    // Three added entries, whatever the number of rebuilds; a drive's icon is kept once.
    EXPECT_EQ(pane_->ItemCount(), entries + 3);
    EXPECT_EQ(pane_->ImageCount(), images);
    // The headers still work after the rebuilds: a new entry opens.
    Choose(favorites->child(1));
    EXPECT_EQ(host_.activeTab, std::vector<std::u16string>{u"fs:/2"});
}

}  // namespace

#include "TwkLibraryPane_test.moc"
